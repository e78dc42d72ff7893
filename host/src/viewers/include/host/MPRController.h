#pragma once
// The MPR viewer: three perpendicular planes through a series (opened from a 2D viewer's
// Viewers menu, ViewerController::openMPRViewer), each a DCMView on a stack of resliced planes.
//
// The planes start as the acquisition plane (axial for an axial series), coronal and sagittal,
// meeting at the centre of the volume. Each view draws where the two other planes cut it (at
// annotation level 2 and above). With the WL/Select tool, dragging the centre of the cross moves
// it (the other planes follow); dragging a line away from the centre turns the other two planes
// about this view's normal. The wheel and the arrow keys move a plane along its normal. ROIs
// are kept per plane position; turning a plane removes its ROIs (each with
// CorviaRemoveROINotification). The window closes with its 2D viewer. Main thread only.

#include <QList>
#include <QVector3D>
#include <atomic>
#include <memory>

#include "host/CRVWindow.h"

class DCMView;
class SeriesVolume;
class ViewerController;

class MPRController : public CRVWindow {
  Q_OBJECT
 public:
  // Host internal: use ViewerController::openMPRViewer. A window (not shown) on `volume`, the
  // series of `viewer`; null with `error` set when it cannot be made.
  static MPRController* create(ViewerController* viewer, std::shared_ptr<const SeriesVolume> volume,
                               QString* error);
  // What the window needs before its first frame, made on any thread (the Viewers menu makes it
  // on a thread of the host's long work): the VTK module loaded, the reslicer, and with `planes`
  // the first image of each plane. Null with `error` set when reformation is not available, or
  // once `cancelled` is set.
  struct Preparation;
  static std::shared_ptr<Preparation> prepare(std::shared_ptr<const SeriesVolume> volume,
                                              bool planes, QString* error,
                                              const std::atomic<bool>* cancelled = nullptr);
  // The window made of a preparation (main thread).
  static MPRController* create(ViewerController* viewer, std::shared_ptr<Preparation> prepared);
  ~MPRController() override;

  // The view of the plane the user last clicked; the first plane before any click.
  virtual DCMView* selectedView() const;

  // The three plane views (0, 1, 2: acquisition plane, coronal, sagittal at start).
  DCMView* mprView(int plane) const;
  // The 2D viewer it was opened from (null once that viewer is gone).
  ViewerController* viewer() const;

  // The point where the three planes meet (patient millimetres).
  QVector3D crossCenter() const;
  // Moves the planes so they meet at `point` (each to its nearest position).
  void setCrossCenter(const QVector3D& point);
  // Turns the two other planes by `degrees` about the normal of `plane` (right-handed), around
  // the cross centre, as dragging one of its lines does. Their ROIs are removed.
  void rotatePlanes(int plane, double degrees);
  // The unit normal of a plane (row direction x column direction).
  QVector3D planeNormal(int plane) const;
  // Back to the planes and centre of the start.
  void resetPlanes();

 private:
  MPRController();
  // The planes of the start, with the images prepared for them when there are.
  void placePlanes(Preparation* prepared);
  struct Impl;
  std::unique_ptr<Impl> d;
  friend class MPRPlaneView;
};
