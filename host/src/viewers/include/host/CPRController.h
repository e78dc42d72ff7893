#pragma once
// The curved MPR viewer (opened from a 2D viewer's Viewers menu,
// ViewerController::openCPRViewer): the user clicks a path along a vessel on a plane of the
// series (`selectedView`; the Path tool, scrolling between clicks), and the viewer shows the
// vessel along that path, stretched or straightened (`cprView()->reformationView()`), and three
// planes across the path (top, middle and bottom transverse views) 10 mm apart, whose positions
// the reformation marks with its transverse lines. Dragging the middle line, or scrolling a
// transverse view, moves them along the path.
//
// The path is a spline through the clicked points (a point repeated at the same place counts
// once). Changing the path removes the ROIs of the reformation and transverse views, each with
// CorviaRemoveROINotification; changing the plane's orientation removes the ROIs of that plane.
// The window closes with its 2D viewer. Main thread only.

#include <QList>
#include <QVector3D>
#include <QWidget>
#include <memory>

#include "host/CRVWindow.h"
#include "host/DCMView.h"

class CPRView;
class SeriesVolume;
class ViewerController;

// A curved reformation view; its images lie on a curved surface and have no orientation
// letters. Its transverse lines mark the three transverse planes (at annotation level 1 and
// above, while displayTransverseLines is on; on at start).
class CPRReformationView : public DCMView {
  Q_OBJECT
 public:
  using DCMView::DCMView;
  virtual bool displayTransverseLines() const { return m_displayTransverseLines; }
  virtual void setDisplayTransverseLines(bool display);

 signals:
  // The user drags the middle transverse line to image row `row`.
  void transverseLineDragged(double row);

 protected:
  void drawOverlays(QPainter& painter) override;
  bool overlayMousePress(QMouseEvent* event) override;
  void overlayMouseMove(QMouseEvent* event) override;
  void overlayMouseRelease(QMouseEvent* event) override;

 private:
  bool m_displayTransverseLines = true;
};

// The vessel kept in its own shape along one direction (the row direction of the plane the path
// was drawn on): rows follow the path's length seen across that direction.
class CPRStretchedView : public CPRReformationView {
  Q_OBJECT
 public:
  using CPRReformationView::CPRReformationView;
};

// The vessel straightened: row r lies on the path at r pixels from its first point, columns run
// across it.
class CPRStraightenedView : public CPRReformationView {
  Q_OBJECT
 public:
  using CPRReformationView::CPRReformationView;
};

// The reformation area of the curved MPR viewer: one of its two reformation views is shown.
class CPRView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // The reformation view shown now (a CPRStretchedView or a CPRStraightenedView).
  virtual DCMView* reformationView() const = 0;
  virtual CPRStretchedView* stretchedView() const = 0;
  virtual CPRStraightenedView* straightenedView() const = 0;
};

class CPRController : public CRVWindow {
  Q_OBJECT
 public:
  // Host internal: use ViewerController::openCPRViewer.
  static CPRController* create(ViewerController* viewer, std::shared_ptr<const SeriesVolume> volume,
                               QString* error);
  ~CPRController() override;

  // The plane the path is clicked on (axial, coronal or sagittal, coronal at start).
  virtual DCMView* selectedView() const;
  virtual CPRView* cprView() const;
  virtual DCMView* topTransverseView() const;
  virtual DCMView* middleTransverseView() const;
  virtual DCMView* bottomTransverseView() const;
  ViewerController* viewer() const;

  // The clicked path points (patient millimetres), in order.
  QList<QVector3D> pathPoints() const;
  // Replaces the path; a point at the same place as the one before it is dropped.
  void setPathPoints(const QList<QVector3D>& points);
  void addPathPoint(const QVector3D& point);
  void removeLastPathPoint();
  // The length of the spline (mm); 0 without a path of two distinct points.
  double pathLength() const;

  // Which reformation is shown.
  bool isStretched() const;
  void setStretched(bool stretched);

  // The middle transverse plane's distance from the path's first point (mm).
  double transversePosition() const;
  void setTransversePosition(double mm);
  // The distance between the top, middle and bottom transverse planes (mm).
  static constexpr double kTransverseGap = 10.0;

  // The plane of `selectedView`: 0 axial, 1 coronal, 2 sagittal (of the series' own axes).
  int planeOrientation() const;
  void setPlaneOrientation(int orientation);

 private:
  CPRController();
  struct Impl;
  std::unique_ptr<Impl> d;
  friend class CPRPlaneView;
  friend class CPRViewImpl;
};
