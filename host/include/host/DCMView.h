#pragma once
// The image area of a 2D viewer: shows one slice of the viewer's series with its window level,
// scrolls through the slices (mouse wheel, arrow keys, Page Up/Down, Home/End), adjusts the
// window (right-button drag, or left drag with the window-level tool), zooms (Ctrl + wheel) and
// pans (middle-button drag), and draws and selects ROIs with the current tool.
//
// Tools: 0 is window level / selection; any other value is the ROI type (ROI.h) that a click
// creates: tLength (press, drag, release), tOPolygon and tCPolygon (one click per point;
// double-click, Return or a right click ends; Escape cancels), t2DPoint (one click) and tText
// (one click, then the text is asked for). With tool 0 a click selects an ROI; dragging one of
// its handles moves that point, dragging its outline moves it whole. Delete or Backspace
// removes the selected ROI.
// Main thread only.

#include <QList>
#include <QPointF>
#include <QWidget>

class DCMPix;
class DicomStudy;
class ROI;
class ViewerController;

class DCMView : public QWidget {
  Q_OBJECT
 public:
  explicit DCMView(ViewerController* viewer, QWidget* parent = nullptr);
  ~DCMView() override;

  ViewerController* viewer() const { return m_viewer; }
  QList<DCMPix*> dcmPixList() const;
  QList<QList<ROI*>>& dcmRoiList() const;
  DicomStudy* studyObj() const;

  // The index of the shown slice, and the image shown there (null when the series is empty).
  int curImage() const { return m_index; }
  DCMPix* curDCM() const;
  // Shows slice `index` (clamped to the series); posts CorviaDCMViewIndexChangedNotification
  // when it changes.
  void setIndex(int index);

  // The window applied to every image of the series.
  double curWL() const;
  double curWW() const;
  void setWLWW(double wl, double ww);

  long currentTool() const { return m_tool; }
  void setCurrentTool(long tool);

  // Zoom (view pixels per image pixel) and pan (offset of the image centre from the view centre,
  // in view pixels). Both post their change notices. `scaleToFit` undoes both.
  double scaleValue() const { return m_scale; }
  void setScaleValue(double scale);
  QPointF origin() const { return m_origin; }
  void setOrigin(const QPointF& origin);
  void scaleToFit();

  // Coordinate mapping between the widget and the image (pixels, see ROI.h).
  QPointF imageToView(const QPointF& p) const;
  QPointF viewToImage(const QPointF& p) const;

  // The ROI the user selected on the shown slice, or null.
  ROI* selectedROI() const;

  // Ends the polygon being drawn (as double-click does); false when none was being drawn.
  bool finishDrawing();
  // Drops every reference to `roi` (called by the viewer before the ROI goes away).
  void forgetROI(ROI* roi);

 signals:
  void indexChanged(int index);
  void statusText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Asks the user for the text of a new text ROI; an empty answer drops the ROI.
  virtual QString askTextForNewROI();

 private:
  void drawROI(class QPainter& p, ROI* roi);
  ROI* roiAt(const QPointF& viewPoint) const;
  void selectROI(ROI* roi);
  void cancelDrawing();

  ViewerController* m_viewer;
  int m_index = 0;
  long m_tool = 0;
  double m_scale = 1;
  bool m_userZoomed = false;
  QPointF m_origin;
  ROI* m_drawing = nullptr;  // the ROI being drawn
  QPointF m_rubber;          // mouse position while a polygon is drawn (image coordinates)
  bool m_hasRubber = false;
  Qt::MouseButton m_dragButton = Qt::NoButton;
  QPointF m_dragStart;
  double m_dragWL = 0, m_dragWW = 0;
  QPointF m_dragOrigin;
  ROI* m_editing = nullptr;  // the ROI whose point (m_editPoint) or whole shape (-1) is dragged
  int m_editPoint = -1;
  QList<QPointF> m_editStartPoints;
};
