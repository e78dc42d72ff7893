/*
 * An ROI holds a type, a list of points in pixel coordinates and display settings, and measures
 * itself from those points and the pixel spacing of its DCMPix. Changes to name, points or mode
 * post CorviaROIChangeNotification through the default NotificationCenter. Color, thickness and
 * text display only repaint the current view. Lengths and areas come in pixels or, when the image
 * has pixel spacing, in centimetres, and measurementText() formats them by type and by the
 * ROIPreferMM default.
 */
#include "host/ROI.h"

#include <QLocale>
#include <cmath>

#include "foundation/UserDefaults.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/NotificationCenter.h"

QString ROI::defaultNameForType(long type) {
  switch (type) {
    case tLength:
      return QStringLiteral("Length");
    case tOPolygon:
      return QStringLiteral("Open polygon");
    case tCPolygon:
      return QStringLiteral("Closed polygon");
    case tText:
      return QStringLiteral("Text");
    case t2DPoint:
      return QStringLiteral("Point");
    case tRectangle:
      return QStringLiteral("Rectangle");
    case tOval:
      return QStringLiteral("Oval");
    default:
      return QStringLiteral("ROI");
  }
}

namespace {

// Shapes whose outline returns to its first point: their length counts the closing side, and only
// they get an area.
bool isClosedShape(long type) {
  return type == tCPolygon || type == tRectangle || type == tOval || type == tPencil ||
         type == tPlain;
}

QString fixed(double v, int decimals) {
  return QString::number(v, 'f', decimals);
}

}  // namespace

ROI::ROI(long type, DCMPix* pix, QObject* parent)
    : QObject(parent), m_type(type), m_pix(pix), m_name(defaultNameForType(type)) {}

ROI::~ROI() = default;

void ROI::roiChanged() {
  NotificationCenter::defaultCenter().postNotification(CorviaROIChangeNotification, this);
}

void ROI::setName(const QString& name) {
  if (name == m_name) return;
  m_name = name;
  roiChanged();
}

void ROI::setPoints(const QList<QPointF>& points) {
  m_points = points;
  roiChanged();
}

void ROI::addPoint(const QPointF& point) {
  m_points.append(point);
  roiChanged();
}

// Only the first point, as a zero-size rectangle; empty when there are no points.
QRectF ROI::rect() const {
  if (m_points.isEmpty()) return {};
  return QRectF(m_points.first(), QSizeF(0, 0));
}

// Stores the rectangle's center as the single point, so rect() afterwards gives that center with
// zero size.
void ROI::setROIRect(const QRectF& rect) {
  setPoints({rect.center()});
}

void ROI::setROIMode(long mode) {
  if (mode == m_mode) return;
  m_mode = mode;
  roiChanged();
}

DCMView* ROI::curView() const {
  return m_curView.data();
}

void ROI::setCurView(DCMView* view) {
  m_curView = view;
}

void ROI::setColor(const QColor& color) {
  m_color = color;
  if (m_curView) m_curView->update();
}

void ROI::setThickness(double thickness) {
  m_thickness = thickness;
  if (m_curView) m_curView->update();
}

void ROI::setDisplayTextualData(bool display) {
  m_displayTextualData = display;
  if (m_curView) m_curView->update();
}

namespace {
// Side lengths in millimetres (sx, sy mm per pixel) or pixels (sx = sy = 1).
double polylineLength(const QList<QPointF>& p, bool closed, double sx, double sy) {
  double total = 0;
  const qsizetype n = p.size();
  if (n < 2) return 0;
  // An open line of n points has n − 1 sides; a closed one of more than two points adds the side
  // from the last back to the first. The triangle (0,0), (3,0), (3,4) gives 3 + 4 + 5 = 12 closed
  // and 7 open.
  const qsizetype sides = closed && n > 2 ? n : n - 1;
  for (qsizetype i = 0; i < sides; ++i) {
    const QPointF a = p[i], b = p[(i + 1) % n];
    total += std::hypot((b.x() - a.x()) * sx, (b.y() - a.y()) * sy);
  }
  return total;
}
}  // namespace

// Length with unit spacing; text and point ROIs have none.
double ROI::lengthInPixels() const {
  if (m_type == tText || m_type == t2DPoint) return 0;
  return polylineLength(m_points, isClosedShape(m_type), 1, 1);
}

// Spacing is in mm per pixel, so the sum is in mm and dividing by 10 gives cm: 50 pixels at 0.5 mm
// is 25 mm, or 2.5 cm. Zero without spacing.
float ROI::MesureLength() const {
  if (m_type == tText || m_type == t2DPoint || !m_pix || !m_pix->hasPixelSpacing()) return 0;
  const double mm = polylineLength(m_points, isClosedShape(m_type), m_pix->pixelSpacingX(),
                                   m_pix->pixelSpacingY());
  return static_cast<float>(mm / 10.0);
}

float ROI::roiArea() const {
  if (!isClosedShape(m_type) || m_points.size() < 3 || !m_pix || !m_pix->hasPixelSpacing())
    return 0;
  double twice = 0;  // shoelace formula, in pixels squared
  const qsizetype n = m_points.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QPointF a = m_points[i], b = m_points[(i + 1) % n];
    twice += a.x() * b.y() - b.x() * a.y();
  }
  // Half the absolute cross sum is the area in pixels, so either winding order works; times both
  // spacings gives mm², and dividing by 100 gives cm². A 10 × 10 pixel square at 0.5 mm is 100
  // px², 25 mm² and 0.25 cm².
  const double mm2 = std::abs(twice) / 2 * m_pix->pixelSpacingX() * m_pix->pixelSpacingY();
  return static_cast<float>(mm2 / 100.0);
}

QString ROI::measurementText() const {
  // With ROIPreferMM set, lengths show in mm and areas in mm²; the measures themselves are in cm
  // and cm² and are scaled back here.
  const bool mm = n2::UserDefaults::standard().boolForKey(QStringLiteral("ROIPreferMM"));
  const bool calibrated = m_pix && m_pix->hasPixelSpacing();
  auto lengthText = [&] {
    if (!calibrated) return QStringLiteral("Length: %1 pix").arg(fixed(lengthInPixels(), 1));
    const double cm = MesureLength();
    return mm ? QStringLiteral("Length: %1 mm").arg(fixed(cm * 10, 2))
              : QStringLiteral("Length: %1 cm").arg(fixed(cm, 3));
  };
  switch (m_type) {
    case tText:
      return m_name;
    case t2DPoint: {
      if (m_points.isEmpty() || !m_pix) return m_name;
      const QPointF p = m_points.first();
      // Floors to the pixel holding the point: (12.7, 3.2) reads pixel (12, 3).
      const float v = m_pix->getPixelValue(static_cast<int>(std::floor(p.x())),
                                           static_cast<int>(std::floor(p.y())));
      return QStringLiteral("Value: %1").arg(fixed(v, 1));
    }
    case tLength:
    case tOPolygon:
      return lengthText();
    // Every other type: without spacing only the pixel length, with it the area and then the
    // length, as in "Area: 0.250 cm²  Length: 2.000 cm" for the 10 × 10 square at 0.5 mm.
    default: {
      if (!calibrated) return lengthText();
      const double cm2 = roiArea();
      const QString area = mm ? QStringLiteral("Area: %1 mm²").arg(fixed(cm2 * 100, 1))
                              : QStringLiteral("Area: %1 cm²").arg(fixed(cm2, 3));
      return area + QStringLiteral("  ") + lengthText();
    }
  }
}
