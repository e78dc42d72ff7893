#pragma once
// A region of interest drawn on one image: a length line, a rectangle, an oval, an open or
// closed polygon, an arrow, a point or a text label, with its measurement.
//
// Points are image coordinates in pixels (x to the right, y down; pixel (i, j) covers
// [i, i+1) x [j, j+1)). Measurements use the pixel spacing of the ROI's image (`pix`): lengths
// are centimetres and areas square centimetres (the host's unit); the text shown in the viewer
// is in millimetres when the host preference "ROIPreferMM" is set. Without a pixel spacing the
// measurements are 0 and the text gives pixels.
//
// Area ROIs (roiArea) are the rectangle, the oval, the polygons (an open polygon's area is the
// one its last side closes), the pencil and plain areas and the filled area (types 6, 9, 10,
// 11, 15, 20, 31). A rectangle or oval is held as its rectangle (`rect`); its points are its
// outline (the four corners, or points around the oval).
//
// Every change of points, name or mode posts CorviaROIChangeNotification with the ROI as object.
// The image view posts it once more with the details {"action": "mouseUp"} when the user releases
// an ROI drawn or edited, and when a polygon ends.
//
// An ROI is shown on the slices whose lists hold it. A plug-in may put one ROI into every slice
// list (an aliased ROI); it keeps the image it was made on (`pix`, its home image) for its
// measurements, and the alias flags only record that. The key-images and window flags are kept
// for the plug-ins that set them; this host has no key-images window and stores no window.
// Main thread only.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DCMPix;
class DCMView;
class ROIDisplay;

// The host's ROI type numbers.
enum ROIType : long {
  tLength = 5,  // a line of two points
  tRectangle = 6,
  tOval = 9,
  tOPolygon = 10,  // open polygon
  tCPolygon = 11,  // closed polygon
  tText = 13,      // a text label at one point, drawn at its thickness in pixels
  tArrow = 14,     // a line of two points with its head at the first point
  tPencil = 15,
  t2DPoint = 19,
  tPlain = 20,
  tFilledArea = 31,  // an area given by its outline
};

// The drawing state of an ROI.
enum ROIMode : long {
  ROI_sleep = 0,
  ROI_drawing = 1,  // still being drawn by the user
  ROI_selected = 2,
  ROI_selectedModify = 3,
};

class ROI : public QObject {
  Q_OBJECT
 public:
  // `pix` is the image the ROI lies on (not owned; it must outlive the ROI's measurements).
  ROI(long type, DCMPix* pix, QObject* parent = nullptr);
  ~ROI() override;

  // The name a new ROI gets, whatever its type: the host's "Unnamed" in the user's language
  // (HostApplication::localizedString). The viewer does not show it.
  static QString defaultNameForType(long type);
  // True for a name the viewer does not show: empty, "Unnamed" or the host's translation of it.
  static bool isUnnamed(const QString& name);

  long type() const { return m_type; }
  QString name() const { return m_name; }
  void setName(const QString& name);

  const QList<QPointF>& points() const { return m_points; }
  void setPoints(const QList<QPointF>& points);
  void addPoint(const QPointF& point);
  QPointF pointAtIndex(int index) const { return m_points.value(index); }

  // For rectangles and ovals, their rectangle (normalized; setting it also sets the outline
  // points). For text and point ROIs, the rectangle whose centre is the ROI's position.
  QRectF rect() const;
  void setROIRect(const QRectF& rect);

  long ROImode() const { return m_mode; }
  void setROIMode(long mode);

  DCMPix* pix() const { return m_pix; }
  void setPix(DCMPix* pix) { m_pix = pix; }
  // The view that shows the ROI (null when none does, or once it is gone). A view is set as what
  // the ROI asks of it (ROIDisplay.h): the image view is one.
  DCMView* curView() const;
  void setCurView(ROIDisplay* view);

  QStringList& stringTags() { return m_stringTags; }
  const QStringList& stringTags() const { return m_stringTags; }

  QColor color() const { return m_color; }
  void setColor(const QColor& color);
  // The line width in view pixels; for a text ROI, the height of its letters (14 by default).
  double thickness() const { return m_thickness; }
  void setThickness(double thickness);
  bool displayTextualData() const { return m_displayTextualData; }
  void setDisplayTextualData(bool display);
  bool selectable() const { return m_selectable; }
  void setSelectable(bool selectable) { m_selectable = selectable; }

  // Shown on every slice (the caller puts it into every slice list), with its home slice.
  bool isAliased() const { return m_aliased; }
  void setIsAliased(bool aliased) { m_aliased = aliased; }
  int originalIndexForAlias() const { return m_originalIndexForAlias; }
  void setOriginalIndexForAlias(int index) { m_originalIndexForAlias = index; }
  bool dontDisplayInKeyImagesWindow() const { return m_dontDisplayInKeyImagesWindow; }
  void setDontDisplayInKeyImagesWindow(bool value) { m_dontDisplayInKeyImagesWindow = value; }
  bool dontSavePreferredWLWW() const { return m_dontSavePreferredWLWW; }
  void setDontSavePreferredWLWW(bool value) { m_dontSavePreferredWLWW = value; }

  // Removes `roi` from the lists of the source its view shows (CorviaRemoveROINotification
  // first) and deletes it later. An ROI that no view shows is only deleted later.
  static void deleteROI(ROI* roi);
  // The same for every ROI of `rois` (an ROI may be listed more than once; it goes once), with
  // or without the notices.
  static void deleteROIs(const QList<ROI*>& rois, bool postNotification);

  // Length of the line or polyline (closed shapes include the closing side; the perimeter of
  // a rectangle or oval), in centimetres; 0 for points and texts and without pixel spacing.
  float MesureLength() const;
  float length() const { return MesureLength(); }
  // Enclosed area of the area ROIs (see above), in square centimetres; else 0.
  float roiArea() const;
  // The same length in pixels (for images without spacing).
  double lengthInPixels() const;

  // The measurement as the viewer shows it, e.g. "Length: 12.35 mm" (or "1.235 cm"),
  // "Area: 3.142 cm²  Length: 6.283 cm", "Value: 140.0" for a point; a text ROI shows its name.
  QString measurementText() const;

  // The smoothed curve through the control points (closed for closed polygons), in pixel
  // coordinates: see splineThroughPoints. `segments`, when given, receives for each curve point
  // the index of the control point that starts its segment.
  QList<QPointF> splinePoints(double scale = 1.0, QList<int>* segments = nullptr) const;
  // A Catmull-Rom curve through `points`: every segment starts exactly at its control point and
  // is cut into ceil(chord length x `scale`) steps (at least 1, at most 4096); an open curve
  // ends with the last control point. Fewer than two points give the points themselves.
  static QList<QPointF> splineThroughPoints(const QList<QPointF>& points, bool closed, double scale,
                                            QList<int>* segments = nullptr);
  // `number` points spread evenly by arc length along the polyline `points` (closed: along the
  // closed loop, starting at the first point). An open result keeps both ends. Empty for an
  // empty list or a number below 1.
  static QList<QPointF> resamplePoints(const QList<QPointF>& points, int number, bool closed);

  // Posts CorviaROIChangeNotification for this ROI (done by every setter) with `details`.
  void roiChanged(const QVariantMap& details = {});

 private:
  long m_type;
  DCMPix* m_pix;
  // The view that shows the ROI; m_display is valid while m_curView is not null.
  ROIDisplay* shownBy() const;
  QPointer<QObject> m_curView;
  ROIDisplay* m_display = nullptr;
  QString m_name;
  QList<QPointF> m_points;
  QRectF m_rect;  // rectangles and ovals
  QStringList m_stringTags;
  long m_mode = ROI_sleep;
  QColor m_color{255, 210, 0};
  double m_thickness = 2.0;
  bool m_displayTextualData = true;
  bool m_selectable = true;
  bool m_aliased = false;
  int m_originalIndexForAlias = 0;
  bool m_dontDisplayInKeyImagesWindow = false;
  bool m_dontSavePreferredWLWW = false;
};
