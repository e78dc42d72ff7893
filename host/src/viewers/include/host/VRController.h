#pragma once
// The 3D viewer: a volume rendering of a series (opened from a 2D viewer's Viewers menu,
// ViewerController::openVRViewer), shown by a VRView. It needs a display: VTK's render window
// is an X window here (drawn off screen), and VTK aborts the process when none can be opened,
// so nothing creates one without DISPLAY (canRender). The window closes with its 2D viewer.
// Main thread only.

#include <QImage>
#include <QWidget>
#include <memory>

#include "host/CRVWindow.h"

class SeriesVolume;
class ViewerController;

// The rendering of a volume from a camera that turns around it. The camera starts in front of
// the patient (anterior), head up. Dragging with the left button turns it around the patient's
// head-foot axis (left-right) and up or down (cranial-caudal), Shift + drag rolls it, the wheel
// zooms, and the Home key goes back to the front view. While a drag turns it (from its first move
// until the button is released, as VTK's interactor turns a view, pauses included) the view shows
// coarser frames that follow the mouse (sampled as VTK samples a view its interactor turns, at
// its interactive rate); the full-quality frame once the drag ends (also when its window hides or
// loses the keyboard, which the release may then never reach). Pictures asked for (nsimage) are
// always full quality.
//
// Frames are drawn on a thread of their own, one at a time for every view of the process, never
// on the GUI thread: a view shows its last frame (or that it prepares) until the one it asked for
// is in, paints that one as soon as it is, and every window answers meanwhile. A frame shows the
// camera as it was when the frame was asked for: a turn made while it is drawn brings the next.
// A picture asked for with nsimage is drawn before the frames not begun yet, and waited for.
//
// Angles are read from the camera's direction of projection and view-up, in degrees:
// LR (LROrientationInDegrees) is the azimuth from anterior, positive towards the patient's left
// (LAO), negative to the right (RAO); SI is the elevation, positive cranial, negative caudal;
// Roll is the turn of the view-up about the direction of projection from the patient's head
// direction as seen in the picture (positive as the view-up turns clockwise on screen).
class VRView : public QWidget {
  Q_OBJECT
 public:
  // A view of `volume`. Without a display it renders nothing (nsimage is null) but its camera
  // works.
  explicit VRView(std::shared_ptr<const SeriesVolume> volume, QWidget* parent = nullptr);
  ~VRView() override;

  // The rendered picture at the view's size in pixels (device pixel ratio 1). With `rerender`
  // a frame is rendered first with the current camera; otherwise the last frame shown when it is
  // a full-quality frame of the current camera and size (rendered now when there is none). Null
  // without a display. Waits for the preparation and the frame.
  virtual QImage nsimage(bool rerender);

  virtual float SIOrientationInDegrees() const;
  virtual float LROrientationInDegrees() const;
  virtual float RollOrientationInDegrees() const;

  // Camera moves: around the patient's head-foot axis (LR), up or down (SI), about the
  // direction of projection (roll), all about the volume centre; back to the front view.
  void azimuth(double degrees);
  void elevation(double degrees);
  void roll(double degrees);
  void resetCamera();

  // Whether this process can render: a DISPLAY that can be opened. `why` says what is missing.
  static bool canRender(QString* why = nullptr);
  // What the first frame needs over the whole volume is made on a thread of the host's long work
  // when the view is made (seconds for a large series); until then the view shows that it
  // prepares and takes no drag. While a view of the process is turned, the preparations wait. A
  // picture asked for meanwhile waits for it. A view destroyed meanwhile stops its preparation at
  // the next slice, which then lets its memory go.
  bool isPrepared() const;
  // The preparations of this process started and not yet ended (those of views gone included,
  // until they have stopped and let their memory go), and those that stopped before their end.
  static int preparationsUnderway();
  static int preparationsStopped();
  // Whether the frame shown is the one the camera and size of the moment ask for (coarse while
  // turning, or full quality).
  bool showsCurrentFrame() const;
  // Of the frame shown: whether it is a coarse frame drawn while the view turned, and the
  // distance between its rays in pixels (1: a ray a pixel; 0 without a frame).
  bool showsTurningFrame() const;
  double shownRaySpacing() const;

 signals:
  void cameraChanged();
  // How far the preparation got (steps done of `total`), now and then while it runs.
  void preparationProgress(int done, int total);
  // The preparation is done.
  void preparedChanged();
  // A frame asked for came in from the frames' thread (the view paints it next).
  void frameDrawn();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void scheduleRender();
  // The drag ended: full quality again (the frame on screen drawn again at it).
  void endTurn();
  struct Impl;
  std::unique_ptr<Impl> d;
};

class VRController : public CRVWindow {
  Q_OBJECT
 public:
  // Host internal: use ViewerController::openVRViewer. Null, with `error` set, without a
  // display.
  static VRController* create(ViewerController* viewer, std::shared_ptr<const SeriesVolume> volume,
                              QString* error);
  ~VRController() override;

  // The volume-rendering view.
  virtual VRView* view() const;
  ViewerController* viewer() const;
  static bool canRender(QString* why = nullptr) { return VRView::canRender(why); }

 private:
  VRController();
  struct Impl;
  std::unique_ptr<Impl> d;
};
