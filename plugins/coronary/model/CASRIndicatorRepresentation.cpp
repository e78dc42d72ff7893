/*
 * Draws an indicator's round marker and hit-tests it. Each drawInRect stores its rectangle as the
 * frame and its oval as the contour, and the hit tests read these until the next drawing.
 * containsPoint tests a view point against the mapped contour. intersectsSegment samples points on
 * a circle around the frame's centre and asks the segment about each one, after a cheap
 * bounding-box rejection. drawInRect calls the virtual colour, index, icon and label hooks in a
 * fixed order so that subclasses change only their parts. drawingBounds predicts the area that
 * drawing touches, and PDFIconData renders one marker onto a PDF page and then restores the frame.
 */
#include "CASRIndicatorRepresentation.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

#include "CASRColors.h"
#include "CASRIndicator.h"
#include "CASRSegment.h"
#include "CASRTextDrawing.h"

namespace casr {

namespace {

// The platform's default stroke: butt caps, miter joins.
QPen strokePen(const n2::Color& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
  QPen pen(color.toQColor(), width);
  pen.setCapStyle(cap);
  // Round caps get round joins; every other cap gets miter joins with a limit of 10.
  pen.setJoinStyle(cap == Qt::RoundCap ? Qt::RoundJoin : Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

QPainterPath oval(const QRectF& rect) {
  QPainterPath path;
  path.addEllipse(rect);
  return path;
}

// A rectangle grown by a hair, so that a test against it only ever rejects points that lie
// clearly outside (the path's own answer decides everything near the edge).
QRectF grown(const QRectF& rect) {
  // The margin grows with the rectangle; a 35 × 35 rectangle gets d = 1e-6 × 71 = 7.1e-5.
  const double d = 1e-6 * (1 + std::abs(rect.width()) + std::abs(rect.height()));
  return rect.adjusted(-d, -d, d, d);
}

}  // namespace

CASRIndicatorRepresentation::CASRIndicatorRepresentation(CASRIndicator* indicator)
    : m_indicator(indicator) {}

CASRIndicatorRepresentation::~CASRIndicatorRepresentation() = default;

bool CASRIndicatorRepresentation::containsPoint(const QPointF& p,
                                                const QTransform& designToView) const {
  // Before the first drawing the contour is empty, so nothing is hit.
  if (m_contourPath.isEmpty()) return false;
  // The mapped contour lies inside its mapped control points' box: points outside it are out.
  if (!grown(designToView.mapRect(m_contourPath.controlPointRect())).contains(p)) return false;
  // The whole path is mapped into view space here; the box test above only spares this work for
  // distant points.
  return designToView.map(m_contourPath).contains(p);
}

bool CASRIndicatorRepresentation::intersectsSegment(const CASRSegment* segment) const {
  // The radius is half the frame's width, 17.5 for a 35-wide frame. At the default position the
  // width is 0, so every sample is the frame's centre.
  return intersectsSegment(segment, float(m_frame.width() / 2));
}

bool CASRIndicatorRepresentation::isNearSegment(const CASRSegment* segment) const {
  // The radius equals the frame's width, 35 for a normal marker.
  return intersectsSegment(segment, float(float(m_frame.width() / 2) * 2));
}

QVector<QPointF> CASRIndicatorRepresentation::proximityPoints(const QPointF& center, float radius) {
  // Stepped in single precision, as the reference does: exactly 100 angles stay below 2pi.
  const float twoPi = 6.2831855f;
  const float step = twoPi / 100.0f;
  QVector<QPointF> points;
  points.reserve(100);
  for (float a = 0.0f; a < twoPi; a += step) {
    // Angle 0 gives (cx + radius, cy), and later points go round counter-clockwise in y-up
    // coordinates.
    points.append(QPointF(center.x() + std::cos(double(a)) * double(radius),
                          center.y() + std::sin(double(a)) * double(radius)));
  }
  return points;
}

bool CASRIndicatorRepresentation::intersectsSegment(const CASRSegment* segment,
                                                    float distance) const {
  if (!segment) return false;
  // Every sample point lies on the circle: a segment whose bounds miss the circle's box has none.
  const QPointF c = m_frame.center();
  // The absolute value keeps the box valid for a negative distance. A negative radius samples the
  // same circle starting from the opposite side.
  const double r = std::abs(double(distance));
  // Both boxes are grown, so bounds that only touch along an edge still go on to the point test.
  if (!grown(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)).intersects(grown(segment->bounds())))
    return false;
  for (const QPointF& p : proximityPoints(c, distance)) {
    // The first sample inside the segment decides, and the rest are skipped.
    if (segment->containsPoint(p)) return true;
  }
  return false;
}

n2::Color CASRIndicatorRepresentation::color() const {
  return n2::Color::rgba(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0);
}

n2::Color CASRIndicatorRepresentation::labelTextColor() const {
  return kBlack;
}

n2::Color CASRIndicatorRepresentation::labelBackgroundColor() const {
  return kWhite;
}

n2::Color CASRIndicatorRepresentation::labelBorderColor() const {
  return kBlack;
}

void CASRIndicatorRepresentation::draw(QPainter& painter, const n2::Color& selectionColor) {
  // Keeps the frame's origin but forces the size to 35 × 35. A marker at the default position is
  // drawn at (0, 0).
  drawAtPoint(painter, m_frame.topLeft(), selectionColor);
}

void CASRIndicatorRepresentation::drawAtPoint(QPainter& painter, const QPointF& point,
                                              const n2::Color& selectionColor) {
  // The fixed marker size, whatever viewSize() answers.
  drawInRect(painter, QRectF(point, QSizeF(35, 35)), selectionColor);
}

void CASRIndicatorRepresentation::drawInRect(QPainter& painter, const QRectF& rect,
                                             const n2::Color& selectionColor) {
  // The stroke is 1 wide for a plain border and 3 wide for the selection ring.
  double lineWidth = 1.0;
  const n2::Color fill = color().withAlpha(m_opacity);
  n2::Color border = color().blended(0.2, kBlack);

  // The frame and contour are updated before anything is painted, so hit tests follow this drawing
  // wherever the painter clips it.
  m_frame = rect;
  m_contourPath = oval(m_frame);
  QPainterPath borderPath = m_contourPath;
  if (m_selected) {
    border = selectionColor;
    lineWidth *= 3;
    const double grow = lineWidth / 2;
    // The ring's oval is grown by half its width, 1.5, so the inner edge of the 3-wide stroke lies
    // on the disc's edge. A 35 × 35 frame gets a 38 × 38 ring oval.
    borderPath = oval(m_frame.adjusted(-grow, -grow, grow, grow));
  }

  // save and restore keep the pens and brushes used by the parts from leaking into the caller's
  // painter.
  painter.save();
  // The number first, so that the disc covers the part of it that overlaps.
  drawIndexInRect(painter, QRectF(rect.x() + rect.width(), rect.y() + 16, 16, 16));
  painter.fillPath(m_contourPath, fill.toQColor());
  painter.strokePath(borderPath, strokePen(border.withAlpha(m_opacity), lineWidth));
  drawIconInRect(painter, m_frame);
  if (m_outside) drawOutsideBadge(painter);
  if (m_displayLabel) {
    const double width = 2 * m_frame.width(), height = 0.65 * m_frame.height();
    // The label box is twice the marker's width and 0.65 of its height, centred horizontally. For
    // (0, 0, 35, 35) it is (−17.5, −22.75, 70, 22.75).
    drawLabelInRect(painter, QRectF(m_frame.x() - (width - m_frame.width()) / 2,
                                    m_frame.y() - height, width, height));
  }
  painter.restore();
}

QRectF CASRIndicatorRepresentation::drawingBounds() const {
  // Repeats drawInRect's geometry for each part, so a change to a part's placement there must be
  // matched here.
  const QRectF f = m_frame;
  // The ring is an oval grown by 1.5 and stroked 3 wide; the plain border is stroked 1 wide.
  const double border = m_selected ? 3 : 0.5;
  QRectF bounds = f.adjusted(-border, -border, border, border);
  bounds |= QRectF(f.x() + f.width(), f.y() + 16, 16, 16);          // the number
  // A 15-unit square round the frame corner at (x, y + height) covers the badge's 14-unit disc.
  bounds |= QRectF(f.x() - 7.5, f.y() + f.height() - 7.5, 15, 15);  // the outside badge
  if (m_displayLabel && m_indicator) {
    const double width = 2 * f.width(), height = 0.65 * f.height();
    const QRectF labelRect(f.x() - (width - f.width()) / 2, f.y() - height, width, height);
    const CASRTextAttributes attributes{QStringLiteral("Helvetica"), 12, kBlack, Qt::AlignHCenter};
    // Measured with the same name, rectangle, font and padding as drawLabelInRect. The text colour
    // does not affect size, so black stands in for the subclass's colour here.
    bounds |= CASRLabelBoxRect(m_indicator->name(), labelRect, attributes, {2, 4, 2, 4})
                  .adjusted(-0.25, -0.25, 0.25, 0.25);
  }
  // Antialiasing, and text measured on another device than the one drawn on.
  return bounds.adjusted(-2, -2, 2, 2);
}

void CASRIndicatorRepresentation::drawOutsideBadge(QPainter& painter) {
  // The badge is a black disc of radius 7 centred on the frame's corner at (x, y + height).
  const QPointF c(m_frame.x(), m_frame.y() + m_frame.height());
  painter.fillPath(oval(QRectF(c.x() - 7, c.y() - 7, 14, 14)), QColor(Qt::black));
  // The inset is 7√2 − 7 + 1 ≈ 3.9, which leaves a cross about 6.2 units square in the middle of
  // the disc.
  const double d = 7 * std::sqrt(2.0) - 7 + 1;
  const QRectF x(c.x() - 7 + d, c.y() - 7 + d, 14 - 2 * d, 14 - 2 * d);
  QPainterPath cross;
  cross.moveTo(x.left(), x.top());  // lower left (y upwards)
  cross.lineTo(x.right(), x.bottom());
  cross.moveTo(x.left(), x.bottom());
  cross.lineTo(x.right(), x.top());
  painter.strokePath(cross, strokePen(kWhite, 1.0, Qt::RoundCap));
}

void CASRIndicatorRepresentation::drawIndexInRect(QPainter& painter, const QRectF& rect) {
  // With no indicator, or an unlisted one still numbered −1, no number is drawn; button prototypes
  // are drawn this way.
  const int index = m_indicator ? m_indicator->index() : -1;
  if (index < 0) return;
  // A white disc is drawn behind the digits; the text box itself is drawn with clear background
  // and border.
  painter.fillPath(oval(rect), QColor(Qt::white));
  const CASRTextAttributes attributes{QStringLiteral("Helvetica"), 12, kBlack, Qt::AlignHCenter};
  CASRDrawLabelBox(painter, QString::number(index), rect, attributes, {}, n2::Color::clear(),
                   n2::Color::clear());
}

// The base marker draws no icon; subclasses override this hook.
void CASRIndicatorRepresentation::drawIconInRect(QPainter&, const QRectF&) {}

void CASRIndicatorRepresentation::drawIconString(QPainter& painter, const QString& text,
                                                 const QRectF& rect) {
  const CASRTextAttributes attributes{QStringLiteral("Helvetica-Bold"), 28, kWhite,
                                      Qt::AlignHCenter};
  CASRDrawLabelBox(painter, text, rect, attributes, {}, n2::Color::clear(), n2::Color::clear());
}

void CASRIndicatorRepresentation::drawLabelInRect(QPainter& painter, const QRectF& rect) {
  // A marker without an indicator has no name to show, so no label box is drawn.
  if (!m_indicator) return;
  const CASRTextAttributes attributes{QStringLiteral("Helvetica"), 12, labelTextColor(),
                                      Qt::AlignHCenter};
  CASRDrawLabelBox(painter, m_indicator->name(), rect, attributes, {2, 4, 2, 4},
                   labelBackgroundColor().withAlpha(0.8), labelBorderColor().withAlpha(0.8));
}

QByteArray CASRIndicatorRepresentation::PDFIconData(const n2::Color& selectionColor) {
  // At 72 dpi one point is one design unit, so the 35 × 35 marker gets a 39 × 39 point page.
  const float w = float(viewSize().width()), h = float(viewSize().height());
  // drawInRect overwrites the frame, so the frame is kept here and put back afterwards.
  const QRectF remembered = m_frame;
  QByteArray data;
  {
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(double(w) + 4, double(h) + 4), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    // The page is y-up like the design space.
    painter.translate(0, double(h) + 4);
    painter.scale(1, -1);
    drawInRect(painter, QRectF(1, 1, double(w), double(h)), selectionColor);
    painter.end();
  }
  m_frame = remembered;
  return data;
}

}  // namespace casr
