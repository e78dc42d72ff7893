/*
 * Implements an ROI's shape, notifications and measurements. Rectangles and ovals are kept as a
 * normalized bounding rect plus an outline derived from it; every other type keeps its raw points.
 * Shape and name setters post the ROI change notification through the default NotificationCenter,
 * while colour, thickness and text settings only ask the showing ROIDisplay to redraw. Deletion
 * goes through that display when there is one, and otherwise posts removal and deletes later.
 * Lengths and areas are worked out in pixel coordinates and scaled by the image's pixel spacing
 * when it has one.
 */
#include "host/ROI.h"

#include <QLocale>
#include <cmath>

#include "foundation/UserDefaults.h"
#include "host/DCMPix.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/ROIDisplay.h"

// Every type gets the same localized default name; the type is not used.
QString ROI::defaultNameForType(long) {
  return HostApplication::localizedString(QStringLiteral("Unnamed"));
}

bool ROI::isUnnamed(const QString& name) {
  // Empty, the untranslated default and its localized form all count as unnamed.
  return name.isEmpty() || name == QLatin1String("Unnamed") ||
         name == HostApplication::localizedString(QStringLiteral("Unnamed"));
}

namespace {

bool isClosedShape(long type) {
  // For these shapes the length includes the side from the last point back to the first.
  return type == tCPolygon || type == tRectangle || type == tOval || type == tPencil ||
         type == tPlain || type == tFilledArea;
}

bool isRectShape(long type) {
  return type == tRectangle || type == tOval;
}

// The outline of a rectangle (its corners) or of the oval inside it.
QList<QPointF> outlineOf(long type, const QRectF& r) {
  if (type == tRectangle) return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
  QList<QPointF> points;
  constexpr int kSteps = 36;  // every 10 degrees, so the extremes are outline points
  for (int i = 0; i < kSteps; ++i) {
    const double a = 2 * M_PI * i / kSteps;
    points.append(r.center() + QPointF(r.width() / 2 * std::cos(a), r.height() / 2 * std::sin(a)));
  }
  return points;
}

QRectF boundsOf(const QList<QPointF>& points) {
  if (points.isEmpty()) return {};
  // Bounds start at the first point, so a single point gives a zero-size rect at that point.
  double l = points[0].x(), r = l, t = points[0].y(), b = t;
  for (const QPointF& p : points) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  return QRectF(QPointF(l, t), QPointF(r, b));
}

// Perimeter of a rectangle or oval whose sides are w and h (any unit).
double rectPerimeter(long type, double w, double h) {
  if (type == tRectangle) return 2 * (w + h);
  // For a circle of diameter 2, a = b = 1 and the result is π × (6 − √16) = 2π.
  const double a = w / 2, b = h / 2;  // Ramanujan's approximation, exact for a circle
  return M_PI * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
}

QString fixed(double v, int decimals) {
  return QString::number(v, 'f', decimals);
}

}  // namespace

ROI::ROI(long type, DCMPix* pix, QObject* parent)
    : QObject(parent),
      m_type(type),
      m_pix(pix),
      m_name(defaultNameForType(type)),
      m_thickness(type == tText ? 14.0 : 2.0) {}

ROI::~ROI() = default;

void ROI::roiChanged(const QVariantMap& details) {
  NotificationCenter::defaultCenter().postNotification(CorviaROIChangeNotification, this, details);
}

void ROI::deleteROI(ROI* roi) {
  if (!roi) return;
  // A shown ROI is left to the display's removeROI; this function then neither posts nor deletes
  // it itself.
  if (ROIDisplay* display = roi->shownBy()) {
    display->removeROI(roi, true);
    return;
  }
  NotificationCenter::defaultCenter().postNotification(CorviaRemoveROINotification, roi);
  roi->deleteLater();
}

void ROI::deleteROIs(const QList<ROI*>& rois, bool postNotification) {
  // Nulls and duplicates are dropped, so each ROI is removed and scheduled for deletion once.
  QList<ROI*> once;
  for (ROI* roi : rois)
    if (roi && !once.contains(roi)) once << roi;
  for (ROI* roi : once) {
    if (postNotification) {
      deleteROI(roi);
      continue;
    }
    // Without the notification, a shown ROI leaves its display with `false`, and every ROI is
    // deleted later either way.
    if (ROIDisplay* display = roi->shownBy()) display->removeROI(roi, false);
    roi->deleteLater();
  }
}

void ROI::setName(const QString& name) {
  // Setting the same name posts nothing.
  if (name == m_name) return;
  m_name = name;
  roiChanged();
}

void ROI::setPoints(const QList<QPointF>& points) {
  if (isRectShape(m_type)) {
    // Only the bounds of the given points are kept; the points are then replaced by the outline
    // (four corners, or 36 oval points). No points give an empty rect and no outline.
    m_rect = boundsOf(points);
    m_points = points.isEmpty() ? QList<QPointF>() : outlineOf(m_type, m_rect);
  } else {
    m_points = points;
  }
  roiChanged();
}

void ROI::addPoint(const QPointF& point) {
  if (isRectShape(m_type)) {
    // A point added to a rectangle or oval joins its current outline, and the new bounds are taken
    // from all of them, so the shape can only grow.
    QList<QPointF> points = m_points;
    points.append(point);
    setPoints(points);
    return;
  }
  m_points.append(point);
  roiChanged();
}

QRectF ROI::rect() const {
  if (isRectShape(m_type)) return m_rect;
  if (m_points.isEmpty()) return {};
  // Other types report a zero-size rect at their first point.
  return QRectF(m_points.first(), QSizeF(0, 0));
}

void ROI::setROIRect(const QRectF& rect) {
  if (isRectShape(m_type)) {
    m_rect = rect.normalized();
    m_points = outlineOf(m_type, m_rect);
    roiChanged();
    return;
  }
  // For other types the rect collapses to its centre as the only point.
  setPoints({rect.center()});
}

void ROI::setROIMode(long mode) {
  if (mode == m_mode) return;
  m_mode = mode;
  roiChanged();
}

DCMView* ROI::curView() const {
  ROIDisplay* shown = shownBy();
  return shown ? shown->displayingView() : nullptr;
}

void ROI::setCurView(ROIDisplay* view) {
  m_display = view;
  // shownBy returns the display only while this display object is non-null.
  m_curView = view ? view->displayObject() : nullptr;
}

ROIDisplay* ROI::shownBy() const {
  return m_curView ? m_display : nullptr;
}

void ROI::setColor(const QColor& color) {
  m_color = color;
  // Colour, thickness and text display post no change notification; they only redraw.
  if (ROIDisplay* shown = shownBy()) shown->redrawROIs();
}

void ROI::setThickness(double thickness) {
  m_thickness = thickness;
  if (ROIDisplay* shown = shownBy()) shown->redrawROIs();
}

void ROI::setDisplayTextualData(bool display) {
  m_displayTextualData = display;
  if (ROIDisplay* shown = shownBy()) shown->redrawROIs();
}

namespace {
// Side lengths in millimetres (sx, sy mm per pixel) or pixels (sx = sy = 1).
double polylineLength(const QList<QPointF>& p, bool closed, double sx, double sy) {
  double total = 0;
  const qsizetype n = p.size();
  // A closed shape of more than two points gets its closing side: 3 points closed give 3 sides,
  // open 2; two points give one side, so it is not counted twice.
  if (n < 2) return 0;
  const qsizetype sides = closed && n > 2 ? n : n - 1;
  for (qsizetype i = 0; i < sides; ++i) {
    const QPointF a = p[i], b = p[(i + 1) % n];
    // A side from (0,0) to (3,4) with unit spacing adds 5.
    total += std::hypot((b.x() - a.x()) * sx, (b.y() - a.y()) * sy);
  }
  return total;
}
}  // namespace

double ROI::lengthInPixels() const {
  // Text and point ROIs have no length.
  if (m_type == tText || m_type == t2DPoint) return 0;
  if (isRectShape(m_type)) return rectPerimeter(m_type, m_rect.width(), m_rect.height());
  return polylineLength(m_points, isClosedShape(m_type), 1, 1);
}

float ROI::MesureLength() const {
  // The result is in centimetres, and 0 without pixel spacing.
  if (m_type == tText || m_type == t2DPoint || !m_pix || !m_pix->hasPixelSpacing()) return 0;
  const double sx = m_pix->pixelSpacingX(), sy = m_pix->pixelSpacingY();
  const double mm = isRectShape(m_type)
                        ? rectPerimeter(m_type, m_rect.width() * sx, m_rect.height() * sy)
                        : polylineLength(m_points, isClosedShape(m_type), sx, sy);
  return static_cast<float>(mm / 10.0);
}

float ROI::roiArea() const {
  if (!m_pix || !m_pix->hasPixelSpacing()) return 0;
  const double sx = m_pix->pixelSpacingX(), sy = m_pix->pixelSpacingY();
  if (isRectShape(m_type)) {
    double mm2 = m_rect.width() * sx * m_rect.height() * sy;
    // An oval covers π/4 of its bounding box: a 10 × 10 mm box gives 78.5 mm², returned as 0.785
    // cm².
    if (m_type == tOval) mm2 *= M_PI / 4;
    return static_cast<float>(mm2 / 100.0);
  }
  // An open polygon encloses the area its last side closes.
  if (!(isClosedShape(m_type) || m_type == tOPolygon) || m_points.size() < 3) return 0;
  double twice = 0;  // shoelace formula, in pixels squared
  const qsizetype n = m_points.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QPointF a = m_points[i], b = m_points[(i + 1) % n];
    // For the unit square (0,0), (1,0), (1,1), (0,1) the sum is 2, giving area 1; the absolute
    // value makes the winding direction irrelevant.
    twice += a.x() * b.y() - b.x() * a.y();
  }
  const double mm2 = std::abs(twice) / 2 * m_pix->pixelSpacingX() * m_pix->pixelSpacingY();
  return static_cast<float>(mm2 / 100.0);
}

QString ROI::measurementText() const {
  // The ROIPreferMM default picks millimetres over centimetres.
  const bool mm = n2::UserDefaults::standard().boolForKey(QStringLiteral("ROIPreferMM"));
  const bool calibrated = m_pix && m_pix->hasPixelSpacing();
  auto lengthText = [&] {
    // Without pixel spacing, lengths are given in pixels with one decimal.
    if (!calibrated) return QStringLiteral("Length: %1 pix").arg(fixed(lengthInPixels(), 1));
    const double cm = MesureLength();
    // MesureLength is in centimetres, hence ×10 for millimetres.
    return mm ? QStringLiteral("Length: %1 mm").arg(fixed(cm * 10, 2))
              : QStringLiteral("Length: %1 cm").arg(fixed(cm, 3));
  };
  switch (m_type) {
    case tText:
      return m_name;
    case tArrow:
      return ROI::isUnnamed(m_name) ? QString() : m_name;
    case t2DPoint: {
      if (m_points.isEmpty() || !m_pix) return m_name;
      const QPointF p = m_points.first();
      // The point's coordinates are floored to pick the pixel: (3.7, 2.2) reads pixel (3, 2).
      const float v = m_pix->getPixelValue(static_cast<int>(std::floor(p.x())),
                                           static_cast<int>(std::floor(p.y())));
      return QStringLiteral("Value: %1").arg(fixed(v, 1));
    }
    case tLength:
    case tOPolygon:
      return lengthText();
    default: {
      // An uncalibrated area shape shows only its length in pixels.
      if (!calibrated) return lengthText();
      const double cm2 = roiArea();
      // roiArea is in cm², hence ×100 for mm².
      const QString area = mm ? QStringLiteral("Area: %1 mm²").arg(fixed(cm2 * 100, 1))
                              : QStringLiteral("Area: %1 cm²").arg(fixed(cm2, 3));
      return area + QStringLiteral("  ") + lengthText();
    }
  }
}

#include "host/moc_ROI.cpp"
