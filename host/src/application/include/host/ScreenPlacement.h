#pragma once
// Keeps a top-level window whole on its screen: shown, its frame is kept inside the screen's
// available area (shrunk and moved as little as needed, never below its least size), placed again
// once the window system has framed it (the title bar's height is known only then), again when
// the program resizes it later, and whenever the window system leaves it with a frame no user
// gives a window (larger than the screen's free area, its title bar above it: a window manager
// answering, after the placement, a size the program asked for before), so that a small screen
// shows the whole window, title bar and every edge, on the first start as on later ones. The
// user's own moves and resizes are kept.
// The viewers (CRVWindow) and the database window keep themselves so; a window that goes
// somewhere of its own on the screen (a plug-in's panel beside a viewer) gives the rule for it,
// which is then what each of these placements applies.
//
// It watches the window's events (a child of the window). Main thread only.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

class QWidget;
class QWindow;

class ScreenPlacement : public QObject {
  Q_OBJECT
 public:
  // Where a window's frame goes: given its frame as it stands, its least frame size and the
  // screen's available area (global coordinates), the frame it takes. Without one, the frame
  // shrunk and moved as little as needed to lie inside the available area.
  using Rule = std::function<QRect(const QRect& frame, const QSize& least, const QRect& available)>;

  explicit ScreenPlacement(QWidget* window, Rule rule = {});

  // `wanted`, the size a window asks for before it is first shown, bounded by the available area
  // of the screen it will show on (its own, else the primary one): shown at a size that fits from
  // its first frame on.
  static QSize sizeForScreen(const QWidget* window, const QSize& wanted);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMargins frameMargins() const;
  // The least size of the window's frame: its own least size and its borders.
  QSize leastFrameSize() const;
  // Whether the frame is one a user could have given the window: no larger than the screen's free
  // area (unless the window's least size is), its title bar not above it.
  bool reachable() const;
  void keepInsideScreen();
  void placeWhenFramed();

  QWidget* m_window;
  QPointer<QWindow> m_watchedNative;  // the window's native window, once shown
  Rule m_rule;
  bool m_placementPending = false;
  bool m_resizedByProgram = false;          // since the last placement
  std::optional<QMargins> m_placedMargins;  // none until first placed
};
