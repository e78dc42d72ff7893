#pragma once
// The image area of a viewer: shows one image of its source (the series of a 2D viewer, or a
// reformation of one, see DCMViewSource.h) with its window level, moves through the positions
// (mouse wheel, arrow keys, Page Up/Down, Home/End), adjusts the window (right-button drag, or
// left drag with the window-level tool), zooms (Ctrl + wheel) and pans (middle-button drag),
// and draws and selects ROIs with the current tool.
//
// Tools: 0 is window level / selection; any other value is the ROI type (ROI.h) that a click
// creates: tLength, tRectangle and tOval (press, drag, release), tOPolygon and tCPolygon (one
// click per point; double-click, Return or a right click ends; Escape cancels), t2DPoint (one
// click) and tText (one click, then the text is asked for). With tool 0 a click selects an
// ROI; dragging one of its handles moves that point (a corner of a rectangle or oval), dragging
// its outline moves it whole. Delete or Backspace removes the selected ROI. Releasing the mouse
// on an ROI drawn or edited, and ending a polygon, post CorviaROIChangeNotification with the
// details {"action": "mouseUp"}.
//
// The status text (statusText) tells the ROI being drawn, edited or selected, or the pixel under
// the mouse. Told of an ROI, it tells it as it stands: again once the observers of a release have
// had it (they may have put a point back), and no more once the ROI is removed, however it goes
// (the Delete key, an observer refusing a new line): then it is cleared.
//
// Annotation levels (annotationType): 0 shows the image alone; 1 adds the ROI outlines (and a
// viewer's own lines, such as the transverse lines of a curved reformation); 2 adds the ROI
// texts, the orientation letters at the middle of each edge and the position and window texts;
// 3 (the default) adds the patient name and the series description.
// Main thread only.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "host/ROIDisplay.h"

class DCMPix;
class DCMViewSource;
class QMouseEvent;
class QPainter;
class DicomStudy;
class ROI;
class ViewerController;

class DCMView : public QWidget, public ROIDisplay {
  Q_OBJECT
 public:
  // The image view of a 2D viewer (its source is the viewer).
  explicit DCMView(ViewerController* viewer, QWidget* parent = nullptr);
  // A view of any source (not owned; it must outlive the view).
  explicit DCMView(DCMViewSource* source, QWidget* parent = nullptr);
  ~DCMView() override;

  DCMViewSource* source() const { return m_source; }
  // The 2D viewer whose series the view shows; null for the views of a reformation.
  ViewerController* viewer() const { return m_viewer; }
  // The images the source holds (see DCMViewSource::pixList) and its ROI lists.
  QList<DCMPix*> dcmPixList() const;
  QList<QList<ROI*>>& dcmRoiList() const;
  DicomStudy* studyObj() const;

  // The index of the shown position, and the image shown there (null when there is none).
  int curImage() const { return m_index; }
  DCMPix* curDCM() const;
  // Shows position `index` (clamped to the source); posts CorviaDCMViewIndexChangedNotification
  // when it changes.
  void setIndex(int index);
  // The source's images changed in place (a turned plane, a new path): drops what the view
  // kept of them, clamps the index and repaints.
  void imagesChanged();

  // The window applied to every image of the source.
  double curWL() const;
  double curWW() const;
  void setWLWW(double wl, double ww);
  // How the corner text tells the shown image's display: "WL: 40 WW: 400" (whole numbers, or
  // three significant digits for values with fractions, or six and an exponent beyond 15
  // digits), with " (sigmoid)" or " (exact)" for those functions, or "VOI LUT" (": " and its
  // explanation) while the image shows its file's VOI LUT. Empty without an image.
  QString displayText() const;
  // Where the view writes its top-left corner text (the image counter and the window), in view
  // coordinates; empty when it writes none (no image, or an annotation level below 2). A window
  // opened over the view keeps clear of it.
  QRect topLeftTextRect() const;

  long currentTool() const { return m_tool; }
  // Ends a polygon being drawn and emits toolChanged when the tool changes.
  void setCurrentTool(long tool);

  // Zoom (view pixels per image pixel) and pan (offset of the image centre from the view centre,
  // in view pixels). Both post their change notices. `scaleToFit` undoes both.
  double scaleValue() const { return m_scale; }
  void setScaleValue(double scale);
  QPointF origin() const { return m_origin; }
  void setOrigin(const QPointF& origin);
  void scaleToFit();

  // Coordinate mapping between the widget and the image (pixels, see ROI.h). The view shows the
  // image unrotated and unflipped, y down in both.
  QPointF imageToView(const QPointF& p) const;
  QPointF viewToImage(const QPointF& p) const;
  // The nine orientation values (row, column, normal) of the shown image as the view shows it:
  // the image's own, since the view never rotates or flips it. Zeros without an image.
  void orientationCorrectedToView(float out[9]) const;

  // The ROI the user selected on the shown image, or null.
  ROI* selectedROI() const;

  // Ends the polygon being drawn (as double-click does); false when none was being drawn.
  bool finishDrawing();
  // Ends the drawing or the point editing of the ROI in progress, as releasing the mouse would
  // (with its "mouseUp" notice). Nothing without `force` or without an ROI in progress.
  void stopROIEditingForce(bool force);
  // Drops every reference to `roi` (called by the source before the ROI goes away).
  void forgetROI(ROI* roi);

  // ---- Calls of the report plug-ins (virtual so their tests can stand in for a view) ----

  // True when this view is the one its window gives the keyboard focus to: the window's focus
  // widget, or the widget that had the focus when the window was last active. It stays true
  // while another window (a plug-in's report window) is active.
  virtual bool isKeyView() const;
  // The ROIs on the shown image, in the order they were added.
  virtual QList<ROI*> curRoiList() const;
  // The annotation level (see above), 3 at start; values outside 0..3 are clamped.
  virtual long annotationType() const { return m_annotationType; }
  virtual void setAnnotationType(long level);
  // The view's picture as displayed now, with the current annotation level, ROI text flags and
  // viewer lines, but without the marks of editing (the handles of a selected ROI or of one
  // being drawn): the widget's size in pixels at a device pixel ratio of 1. A null image when
  // the view shows no image.
  virtual QImage nsimage();
  // The patient directions at the middle of the left, right, top and bottom edges, each up to
  // three of "R", "L", "A", "P", "H", "F" (strongest first): "R", "L", "A", "P" for an axial
  // image. An empty list when the image has no orientation or lies on a curved surface.
  virtual QStringList getOrientationStrings() const;

 signals:
  void indexChanged(int index);
  void statusText(const QString& text);
  // The user pressed a mouse button in the view (before the press is handled).
  void clicked();
  // The current tool changed (setCurrentTool).
  void toolChanged(long tool);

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

  // Hooks of the reformation viewers: lines drawn over the image and the ROIs (at annotation
  // level 1 and above), and mouse gestures on them. A press hook that answers true takes the
  // press, and the moves and release until the button goes up.
  virtual void drawOverlays(QPainter& painter);
  virtual bool overlayMousePress(QMouseEvent* event);
  virtual void overlayMouseMove(QMouseEvent* event);
  virtual void overlayMouseRelease(QMouseEvent* event);

 private:
  // What the ROIs it shows ask of it (ROIDisplay.h).
  DCMView* displayingView() override { return this; }
  QObject* displayObject() override { return this; }
  void redrawROIs() override { update(); }
  void removeROI(ROI* roi, bool postNotification) override;

  void init();
  void paintContents(QPainter& p);
  const QImage& displayImage(DCMPix* pix);
  void drawROI(QPainter& p, ROI* roi);
  void drawOrientationLetters(QPainter& p);
  QFont cornerTextFont() const;
  QFont orientationLetterFont() const;
  // How wide a line of a corner text of the top or bottom edge may be: up to the orientation
  // letter in the middle of that edge, keeping a gap; the view's width without letters.
  int cornerTextRoom(Qt::Edge edge) const;
  // The top-left corner text for `pix`: the image counter, then the window, each line within
  // the corner's room.
  QString topLeftText(const DCMPix* pix) const;
  ROI* roiAt(const QPointF& viewPoint) const;
  QList<QPointF> handlesOf(ROI* roi) const;
  void selectROI(ROI* roi);
  void cancelDrawing();
  // Takes the handle of the selected ROI under `pos` for editing; false when there is none.
  bool grabSelectedHandle(QPointF pos);
  void beginEditing();
  void endEditing();
  // Posts the mouse-up notice of `roi`, then tells it in the status bar as the notice's observers
  // left it (`text` of it, while it stands; forgetROI clears the status bar when they removed it).
  void release(ROI* roi, QString (*text)(const ROI*));
  // Emits statusText(text), of the ROI `about` (null: of no ROI).
  void tellStatus(const QString& text, ROI* about = nullptr);

  DCMViewSource* m_source;
  ViewerController* m_viewer = nullptr;
  int m_index = 0;
  long m_tool = 0;
  long m_annotationType = 3;
  double m_scale = 1;
  bool m_userZoomed = false;
  bool m_overlayGesture = false;
  QPointF m_origin;
  ROI* m_drawing = nullptr;      // the ROI being drawn
  bool m_takingPicture = false;  // nsimage is drawing: no editing marks
  QPointF m_drawStart;           // where a rectangle or oval started (image coordinates)
  QPointF m_rubber;              // mouse position while a polygon is drawn (image coordinates)
  bool m_hasRubber = false;
  Qt::MouseButton m_dragButton = Qt::NoButton;
  QPointF m_dragStart;
  double m_dragWL = 0, m_dragWW = 0;
  QPointF m_dragOrigin;
  ROI* m_editing = nullptr;   // the ROI whose point (m_editPoint) or whole shape (-1) is dragged
  QPointer<ROI> m_statusROI;  // the ROI the status text tells, while it stands
  int m_editPoint = -1;
  QList<QPointF> m_editStartPoints;
  QRectF m_editStartRect;
  // The shown image in display form, kept while image, window and generation stay.
  QImage m_cached;
  const DCMPix* m_cachedPix = nullptr;
  int m_cachedIndex = -1;
  double m_cachedWL = 0, m_cachedWW = 0;
  bool m_cachedVoiLut = false;
  quint64 m_cachedGeneration = 0;
};
