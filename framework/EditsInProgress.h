#pragma once
// What the user is typing into a report window: taken before the window goes or writes
// anything, as leaving the field would take it, and what the window refused of it kept in front
// of the user until it has been seen.
//
// Taking (take): a cell's open editor is committed and closed as a Tab out of it would; a field
// read when it is left (editingFinished) is told that it was, when its text changed and is one it
// takes. What the window refuses is told in a note under the field (EditRefusalBanner); take
// answers false when something was told meanwhile.
//
// Refusals not seen: when the user goes to another window (a viewer, its Plugins menu, another
// report) the focus leaves the report window with the typing, and the editor commits then: a
// refusal of it is told in a window that is no longer in front. Such a refusal keeps the window
// from closing or being switched away from (mayGo) until it has been seen: the close that meets
// it brings the window to the front instead (restored when minimised), where the note tells it,
// as a refusal at the close box does; the next close goes through once the window was shown.
// Activating the window shows it as well.
//
// Tab: past a table's last cell (Shift+Tab before its first), also from a cell being edited, the
// cell's edit is kept and the focus goes on to the next (previous) field of the window instead
// of back into the table. An application event filter: the editor's delegate takes the key before
// any filter on the editor or the table could.
//
// Main thread only. Lives as long as its window (a child of it).

#include <QHash>
#include <QObject>
#include <QPointer>

#include "ReportFrameworkNamespace.h"

class QKeyEvent;
class QMainWindow;
class QTableView;
class QWidget;

namespace CORVIA_FW_NS {

class EditRefusalBanner;

class EditsInProgress : public QObject {
  Q_OBJECT
 public:
  explicit EditsInProgress(QMainWindow* window);
  ~EditsInProgress() override;

  // Takes what is being typed (see above). False when some of it was refused: the window tells
  // why, and the user decides.
  bool take();
  // Whether the window may close or be left: what is being typed is taken (take) and nothing is
  // refused now, and no refusal is waiting to be seen. Otherwise the window is brought to the
  // front to show it (restored when minimised; counted as seen once it is on the screen) and the
  // answer is false.
  bool mayGo();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The table of the window that `receiver` (the table or one of its cell editors) belongs to,
  // when its current cell is its last (`forward`) or first one; else null.
  QTableView* tableAtItsEdge(QObject* receiver, bool forward) const;
  bool leaveTable(QTableView* table, QWidget* editor, QKeyEvent* key);

  QPointer<QMainWindow> m_window;
  bool m_leavingTable = false;
  // The notes a go brought the window back on the screen for, each with its tell count then:
  // seen once the window is exposed.
  QHash<const EditRefusalBanner*, quint64> m_toSeeOnceShown;
};

}  // namespace CORVIA_FW_NS
