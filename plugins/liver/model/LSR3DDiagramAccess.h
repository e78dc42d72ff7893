#pragma once
// What the 2D diagram's segments ask of the 3D segment view: highlight the segment of a name.
// The 3D view makes itself the current one when it is constructed and clears that in its
// destructor, so a highlight after the window has gone does nothing. Main thread only.

#include <QString>

namespace lsr {

class LSR3DDiagramAccess {
 public:
  virtual ~LSR3DDiagramAccess();

  // "1", "2", "3", "4a", "4b", "5", "6", "7", "8" (exact, case-sensitive) highlight that
  // segment; any other text, and a null one, clear the highlight. Then the view redraws.
  virtual void highlightSegmentWithName(const QString& name) = 0;

  // The 3D view constructed last, or nullptr when there is none (any more).
  static LSR3DDiagramAccess* current();
  // Makes `view` the current one (its constructor calls it).
  static void setCurrent(LSR3DDiagramAccess* view);
  // Forgets `view` when it is the current one (its destructor calls it; this base destructor
  // does too, as a safety net).
  static void clearCurrent(LSR3DDiagramAccess* view);

  // highlightSegmentWithName(name) on the current view, if there is one.
  static void highlightCurrent(const QString& name);

  // The view's highlight index of a segment name: "1", "2", "3", "4a", "4b", "5", "6", "7", "8"
  // give 1 to 9 in that order (exact match); any other text, and a null one, give 0 (none).
  static int highlightIndexForSegmentName(const QString& name);
};

}  // namespace lsr
