#pragma once
// What the model and the window ask of the 2D Couinaud diagram without knowing the widget: the
// diagram view makes itself the current one when it is constructed and clears that in its
// destructor, so nothing ever reaches a destroyed diagram. With no current diagram every request
// does nothing. Main thread only.

#include <QList>

namespace lsr {

class LSRSegment;

class LSRDiagramAccess {
 public:
  virtual ~LSRDiagramAccess();

  // Schedules a repaint of the whole diagram (must not re-enter the model synchronously).
  virtual void refresh() = 0;
  // Every segment back to normal, then refresh. Lesions are not touched.
  virtual void reset() = 0;
  // The diagram's segments in creation order ("2", "8", "1", "7", "4a", "5", "3", "6", "4b");
  // the diagram owns them.
  virtual QList<LSRSegment*> segments() const = 0;

  // The diagram constructed last, or nullptr when there is none (any more).
  static LSRDiagramAccess* current();
  // Makes `diagram` the current one (its constructor calls it).
  static void setCurrent(LSRDiagramAccess* diagram);
  // Forgets `diagram` when it is the current one (its destructor calls it; this base destructor
  // does too, as a safety net).
  static void clearCurrent(LSRDiagramAccess* diagram);

  // refresh() on the current diagram, if there is one.
  static void refreshCurrent();
  // segments() of the current diagram; empty when there is none.
  static QList<LSRSegment*> currentSegments();
};

}  // namespace lsr
