#include "host/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

// One axis: a span of `length` starting at `start`, moved into [low, low + room); one too long
// keeps its start (the title bar, the left edge) in reach.
int startInside(int start, int length, int low, int room) {
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

}  // namespace

ScreenPlacement::ScreenPlacement(QWidget* window, Rule rule)
    : QObject(window), m_window(window), m_rule(std::move(rule)) {
  window->installEventFilter(this);
}

QSize ScreenPlacement::sizeForScreen(const QWidget* window, const QSize& wanted) {
  const QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return wanted;
  return wanted.boundedTo(screen->availableGeometry().size());
}

QMargins ScreenPlacement::frameMargins() const {
  const QRect frame = m_window->frameGeometry();
  const QRect inside = m_window->geometry();
  return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
          frame.bottom() - inside.bottom()};
}

bool ScreenPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window) {
    switch (event->type()) {
      case QEvent::Resize:
        // A size the program sets once the window is shown (a viewer's contents, read in the
        // background, ask for theirs) is kept inside the screen as the first one was. The window
        // system's resizes (the user's, the frame's arrival) come spontaneous and are left alone.
        if (!event->spontaneous() && m_window->isVisible()) m_resizedByProgram = true;
        placeWhenFramed();
        break;
      case QEvent::Show:
        // A window the window system frames where the program put it (a tool window that it
        // does not place itself) gets no move as its frame arrives: its native window's exposure
        // tells it then.
        if (QWindow* native = m_window->windowHandle(); native && native != m_watchedNative) {
          native->installEventFilter(this);
          m_watchedNative = native;
        }
        placeWhenFramed();
        break;
      case QEvent::Move:
        placeWhenFramed();
        break;
      default:
        break;
    }
  } else if (watched == m_watchedNative && event->type() == QEvent::Expose) {
    placeWhenFramed();
  }
  return QObject::eventFilter(watched, event);
}

void ScreenPlacement::placeWhenFramed() {
  // Queued: once the showing is through (during it the window's position does not yet stand
  // for its frame), and never in the middle of the window system's own move or resize. Placed
  // the first time, again whenever the frame's margins differ from those it was placed with
  // (the frame arrives after the first showing), after the program resized the shown window, and
  // whenever the window system gives it a frame no user could have given it: larger than the
  // screen's free area, or its title bar above it (a window manager that maps a window with a
  // size the program asked for before it placed it, its answers coming after the placement).
  // The user's moves and resizes keep them.
  if (m_placementPending || !m_window->isVisible()) return;
  m_placementPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_placementPending = false;
        const bool resized = std::exchange(m_resizedByProgram, false);
        if (m_window->isVisible() && !m_window->isMaximized() && !m_window->isFullScreen() &&
            (resized || m_placedMargins != frameMargins() || !reachable()))
          keepInsideScreen();
      },
      Qt::QueuedConnection);
}

QSize ScreenPlacement::leastFrameSize() const {
  return m_window->minimumSize().expandedTo(m_window->minimumSizeHint()) +
         (m_window->frameGeometry().size() - m_window->geometry().size());
}

bool ScreenPlacement::reachable() const {
  const QScreen* s = m_window->screen();
  if (!s) return true;
  const QRect available = s->availableGeometry();
  const QRect frame = m_window->frameGeometry();
  const QSize least = leastFrameSize();
  // A window that cannot be smaller than the screen has it at its least size, at the top.
  const bool fits = frame.width() <= std::max(available.width(), least.width()) &&
                    frame.height() <= std::max(available.height(), least.height());
  return available.isEmpty() || (fits && frame.top() >= available.top());
}

void ScreenPlacement::keepInsideScreen() {
  m_placedMargins = frameMargins();
  const QScreen* s = m_window->screen();
  if (!s) return;
  const QRect available = s->availableGeometry();
  const QRect frame = m_window->frameGeometry();
  if (available.isEmpty() || frame.isEmpty()) return;
  const QSize borders = frame.size() - m_window->geometry().size();
  const QSize least = leastFrameSize();
  QSize size = frame.size().boundedTo(available.size()).expandedTo(least);
  QPoint at(startInside(frame.x(), size.width(), available.x(), available.width()),
            startInside(frame.y(), size.height(), available.y(), available.height()));
  if (m_rule) {
    const QRect placed = m_rule(frame, least, available);
    size = placed.size();
    at = placed.topLeft();
  }
  if (size != frame.size()) m_window->resize(size - borders);
  // Moved by the difference from pos(), which stands for the frame as move() takes it, also
  // before the window system has framed the window.
  if (at != frame.topLeft()) m_window->move(m_window->pos() + (at - frame.topLeft()));
}

#include "host/moc_ScreenPlacement.cpp"
