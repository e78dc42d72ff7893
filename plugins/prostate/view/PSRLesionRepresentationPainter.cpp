/*
 * Paints one lesion representation through a painter that already maps the y-up design space. draw
 * first stores the representation's drawing rectangle, then fills and strokes its contour in the
 * score colour, centres the lesion's name inside it, and adds the corner badge or the anchor
 * paths. The anonymous helpers size the label font and draw the badge. selectionColor and shadow
 * give the border colour for the selected and unselected cases.
 */
#include "PSRLesionRepresentationPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <cmath>

#include "PSRLesion.h"
#include "PSRLesionRepresentation.h"

namespace psr {

namespace {

constexpr double kBorderWidth = 0.3;
constexpr double kSelectedBorderWidth = 0.6;
constexpr double kShadowLevel = 0.2;
constexpr double kBadgeRadius = 3;
constexpr double kBadgeCrossWidth = 0.75;

// A font whose em is `size` design units on this painter's device.
QFont labelFont(const QPainter& painter, double size) {
  QFont font = QGuiApplication::font();
  const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
  font.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 72));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

void drawBadge(QPainter& painter, const QRectF& frame) {
  // d = (√2 − 1)·r is the distance along the diagonal from the square's corner to its inscribed
  // circle. Stepping d/√2 in x and −d/√2 in y puts the badge centre on that circle. For width 10:
  // r = 5, d ≈ 2.07, offsets ≈ 1.46.
  const QPointF corner(frame.x(), frame.y() + frame.height());
  const double r = frame.width() / 2;
  const double d = (std::sqrt(2.0) - 1) * r;
  const QPointF c(corner.x() + 0.70710678118 * d, corner.y() - 0.70710678118 * d);

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(Qt::black));
  painter.drawEllipse(
      QRectF(c.x() - kBadgeRadius, c.y() - kBadgeRadius, 2 * kBadgeRadius, 2 * kBadgeRadius));

  // k ≈ 3.818, so s = c + 0.818 and q ≈ −1.637. Each stroke runs from c + 0.818 back to c − 0.818,
  // which gives a cross centred on c well inside the radius-3 disk.
  const double k = 3 * std::sqrt(2.0) * 0.9;
  const QPointF s(c.x() - 3 + k, c.y() - 3 + k);
  const double q = 6 - 2 * k;
  QPainterPath cross;
  cross.moveTo(s);
  cross.lineTo(s.x() + q, s.y() + q);
  cross.moveTo(s.x(), s.y() + q);
  cross.lineTo(s.x() + q, s.y());
  QPen pen(QColor(Qt::white), kBadgeCrossWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(pen);
  painter.drawPath(cross);
}

}  // namespace

n2::Color PSRLesionRepresentationPainter::selectionColor() {
  // The palette is read only when the application is a QGuiApplication. Otherwise a fixed opaque
  // colour is returned.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QColor c = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return n2::Color::rgba(c.redF(), c.greenF(), c.blueF(), 1.0);
  }
  return n2::Color::rgba(0.0, 0.388235, 0.882353, 1.0);
}

n2::Color PSRLesionRepresentationPainter::shadow(const n2::Color& color, double level) {
  // Each colour channel is scaled by (1 − level). With level 0.2, a channel of 0.5 becomes 0.4.
  return n2::Color::rgba(color.r * (1 - level), color.g * (1 - level), color.b * (1 - level),
                         color.a);
}

void PSRLesionRepresentationPainter::draw(QPainter& painter,
                                          PSRLesionRepresentation& representation,
                                          quint64 scoreType) {
  const QRectF rect = representation.drawingRect();
  // The rectangle is stored before any painting so later readers see the rectangle of this
  // drawing.
  representation.setDrawnRect(rect);
  const QPainterPath& contour = *representation.contourPath();
  PSRLesion* lesion = representation.lesion();
  // Without a lesion the fill is opaque white.
  const n2::Color base = lesion ? lesion->colorForScoreType(scoreType) : n2::Color::white(1);
  const double opacity = representation.opacity();

  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(base.withAlpha(opacity).toQColor());
  painter.drawPath(contour);

  const bool selected = representation.selected();
  const n2::Color border =
      (selected ? selectionColor() : shadow(base, kShadowLevel)).withAlpha(opacity);
  QPen borderPen(border.toQColor(), selected ? kSelectedBorderWidth : kBorderWidth, Qt::SolidLine,
                 Qt::FlatCap, Qt::MiterJoin);
  borderPen.setMiterLimit(10);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(borderPen);
  painter.drawPath(contour);

  // Indices outside 1..26 get no label.
  if (lesion && lesion->index() >= 1 && lesion->index() <= 26) {
    const QString text = lesion->name();
    const QFont font = labelFont(painter, representation.labelFontSize());
    const QFontMetricsF metrics(font, painter.device());
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
    // The box is centred in rect. For example, a rect of width 20 and text width 6 puts the box's
    // x at rect.x + 7.
    const QRectF box(rect.x() + (rect.width() - tw) / 2, rect.y() + (rect.height() - th) / 2, tw,
                     th);
    painter.save();
    // The design space is y-up; the text is laid out y-down from the box's top edge.
    painter.translate(box.left(), box.top() + box.height());
    painter.scale(1, -1);
    painter.setFont(font);
    painter.setPen(PSRLesion::textColorForBackgroundColor(base).toQColor());
    painter.drawText(QRectF(0, 0, tw, th), Qt::AlignHCenter | Qt::AlignTop, text);
    painter.restore();
  }

  // The badge is drawn after the label, so it lies on top of it.
  if (representation.outside()) drawBadge(painter, representation.frame());

  // A representation that is outside shows only the badge and never anchors. The anchors are
  // filled in the border colour.
  if (selected && !representation.outside()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(border.toQColor());
    for (const QPainterPath& anchor : representation.anchorPointsPaths()) painter.drawPath(anchor);
  }
  painter.restore();
}

}  // namespace psr
