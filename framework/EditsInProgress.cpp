#include "EditsInProgress.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QWindow>

#include "EditRefusalBanner.h"
#include "foundation/Log.h"
#include "host/HostApplication.h"

namespace CORVIA_FW_NS {

namespace {

// What `editor` holds for the view's current cell, given to the model, and the editor closed.
void commitAndCloseEditor(QAbstractItemView* view, QWidget* editor) {
  if (QAbstractItemDelegate* delegate = view->itemDelegateForIndex(view->currentIndex())) {
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

}  // namespace

EditsInProgress::EditsInProgress(QMainWindow* window) : QObject(window), m_window(window) {
  qApp->installEventFilter(this);
}

EditsInProgress::~EditsInProgress() {
  qApp->removeEventFilter(this);
}

bool EditsInProgress::take() {
  if (!m_window) return true;
  const auto banners = m_window->findChildren<EditRefusalBanner*>();
  auto told = [&banners] {
    quint64 n = 0;
    for (const EditRefusalBanner* banner : banners) n += banner->toldCount();
    return n;
  };
  const quint64 before = told();
  // A cell's editor is the only widget a table shows on a cell: committed and closed as a Tab
  // out of it does.
  for (QAbstractItemView* view : m_window->findChildren<QAbstractItemView*>()) {
    const QModelIndex current = view->currentIndex();
    QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr;
    if (editor) commitAndCloseEditor(view, editor);
  }
  // A field read when it is left (editingFinished), with typing not yet read.
  if (auto* field = qobject_cast<QLineEdit*>(m_window->focusWidget())) {
    const bool inView = field->parentWidget() &&
                        qobject_cast<QAbstractItemView*>(field->parentWidget()->parentWidget());
    if (!inView && field->isModified() && field->hasAcceptableInput())
      emit field->editingFinished();
  }
  return told() == before;
}

bool EditsInProgress::mayGo() {
  if (!m_window) return true;
  const bool taken = take();
  // A window on the screen shows its note once raised. One minimised (or on its way back, not
  // exposed yet) shows it only once the window system has put it back on the screen, or the
  // user activated it (EditRefusalBanner): a go asked for before then is refused again.
  const QWindow* native = m_window->windowHandle();
  const bool shown = HostApplication::isWindowVisible(m_window) && native && native->isExposed();
  QStringList unseen;
  for (EditRefusalBanner* banner : m_window->findChildren<EditRefusalBanner*>()) {
    if (!banner->isToldUnseen()) continue;
    unseen << banner->text();
    if (shown)
      banner->markSeen();
    else
      m_toSeeOnceShown.insert(banner, banner->toldCount());
  }
  if (taken && unseen.isEmpty()) return true;
  // Refused now, or told while the user was at another window: shown before the window goes.
  if (!unseen.isEmpty())
    N2LogError(QStringLiteral("\"%1\": kept open to show what was refused while the user was at "
                              "another window: %2")
                   .arg(m_window->windowTitle(), unseen.join(QStringLiteral("; "))));
  if (!m_window->isActiveWindow() || !shown) HostApplication::bringToFront(m_window);
  return false;
}

QTableView* EditsInProgress::tableAtItsEdge(QObject* receiver, bool forward) const {
  auto* widget = qobject_cast<QWidget*>(receiver);
  if (!widget || !m_window || widget->window() != m_window) return nullptr;
  // The table itself, or a cell's editor on its viewport.
  auto* table = qobject_cast<QTableView*>(widget);
  if (!table && widget->parentWidget())
    table = qobject_cast<QTableView*>(widget->parentWidget()->parentWidget());
  if (!table || (table != widget && widget->parentWidget() != table->viewport())) return nullptr;
  const QAbstractItemModel* model = table->model();
  const QModelIndex current = table->currentIndex();
  if (!model || !current.isValid()) return nullptr;
  // The first or last row and column as shown (hidden ones skipped).
  auto edge = [forward](const QHeaderView* header, int count) {
    for (int i = 0; i < count; ++i) {
      const int logical = header->logicalIndex(forward ? count - 1 - i : i);
      if (!header->isSectionHidden(logical)) return logical;
    }
    return -1;
  };
  const int row = edge(table->verticalHeader(), model->rowCount(table->rootIndex()));
  const int column = edge(table->horizontalHeader(), model->columnCount(table->rootIndex()));
  return current.row() == row && current.column() == column ? table : nullptr;
}

bool EditsInProgress::leaveTable(QTableView* table, QWidget* editor, QKeyEvent* key) {
  if (editor && editor != table) {
    // What was typed is kept, as a Tab between cells keeps it.
    commitAndCloseEditor(table, editor);
  }
  // The view's own Tab moves between cells and, past the last, back to the first: without its
  // cell navigation, the key takes the focus to the next field of the window.
  const bool navigation = table->tabKeyNavigation();
  table->setTabKeyNavigation(false);
  QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
  m_leavingTable = true;
  QCoreApplication::sendEvent(table, &copy);
  m_leavingTable = false;
  table->setTabKeyNavigation(navigation);
  return true;
}

bool EditsInProgress::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && !m_toSeeOnceShown.isEmpty() && m_window &&
      watched == m_window->windowHandle() && m_window->windowHandle()->isExposed() &&
      !m_window->isMinimized()) {
    // Back on the screen: the notes it was brought back for are seen (unless told anew since).
    for (EditRefusalBanner* banner : m_window->findChildren<EditRefusalBanner*>())
      if (m_toSeeOnceShown.value(banner) == banner->toldCount() && banner->isToldUnseen())
        banner->markSeen();
    m_toSeeOnceShown.clear();
  }
  if (event->type() == QEvent::KeyPress && watched != m_window && !m_leavingTable) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & ~Qt::KeypadModifier);
    const bool backtab = key->key() == Qt::Key_Backtab;
    if (tab || backtab) {
      if (QTableView* table = tableAtItsEdge(watched, tab))
        return leaveTable(table, static_cast<QWidget*>(watched), key);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace CORVIA_FW_NS

#include "moc_EditsInProgress.cpp"
