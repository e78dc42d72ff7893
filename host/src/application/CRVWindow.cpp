#include "host/CRVWindow.h"

#include <QEvent>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "host/HostApplication.h"

namespace {

// One axis: a span of `length` starting at `start`, moved into [low, low + room); one too long
// keeps its start (the title bar, the left edge) in reach.
int startInside(int start, int length, int low, int room) {
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

}  // namespace

CRVWindow::CRVWindow(QWidget* parent) : QMainWindow(parent) {
  HostApplication::startWindowOrderTracking();
}

CRVWindow::~CRVWindow() = default;

QObject* CRVWindow::windowController() {
  return this;
}

QMargins CRVWindow::frameMargins() const {
  const QRect frame = frameGeometry();
  const QRect inside = geometry();
  return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
          frame.bottom() - inside.bottom()};
}

bool CRVWindow::event(QEvent* event) {
  const bool done = QMainWindow::event(event);
  switch (event->type()) {
    case QEvent::Resize:
      // A size the program sets once the window is shown (a viewer's contents, read in the
      // background, ask for theirs) is kept inside the screen as the first one was. The window
      // system's resizes (the user's, the frame's arrival) come spontaneous and are left alone.
      if (!event->spontaneous() && isVisible()) m_resizedByProgram = true;
      placeWhenFramed();
      break;
    case QEvent::Show:
    case QEvent::Move:
      placeWhenFramed();
      break;
    default:
      break;
  }
  return done;
}

void CRVWindow::placeWhenFramed() {
  // Queued: once the showing is through (during it the window's position does not yet stand
  // for its frame), and never in the middle of the window system's own move or resize. Placed
  // the first time, again whenever the frame's margins differ from those it was placed with
  // (the frame arrives after the first showing), and after the program resized the shown window;
  // the user's moves and resizes keep them.
  if (m_placementPending || !isVisible()) return;
  m_placementPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_placementPending = false;
        const bool resized = std::exchange(m_resizedByProgram, false);
        if (isVisible() && !isMaximized() && !isFullScreen() &&
            (resized || m_placedMargins != frameMargins()))
          keepInsideScreen();
      },
      Qt::QueuedConnection);
}

void CRVWindow::keepInsideScreen() {
  m_placedMargins = frameMargins();
  const QScreen* s = screen();
  if (!s) return;
  const QRect available = s->availableGeometry();
  const QRect frame = frameGeometry();
  if (available.isEmpty() || frame.isEmpty()) return;
  const QSize borders = frame.size() - geometry().size();
  const QSize least = minimumSize().expandedTo(minimumSizeHint()) + borders;
  const QSize size = frame.size().boundedTo(available.size()).expandedTo(least);
  const QPoint at(startInside(frame.x(), size.width(), available.x(), available.width()),
                  startInside(frame.y(), size.height(), available.y(), available.height()));
  if (size != frame.size()) resize(size - borders);
  // Moved by the difference from pos(), which stands for the frame as move() takes it, also
  // before the window system has framed the window.
  if (at != frame.topLeft()) move(pos() + (at - frame.topLeft()));
}

#include "host/moc_CRVWindow.cpp"
