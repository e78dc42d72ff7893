/*
 * Paints one lesion icon in the painter's y-up design space. `draw` passes the icon's own drawing
 * rect to `drawInRect`, which records that rect on the icon, then fills the contour, strokes the
 * border, centres the number and adds the outside badge. One save/restore around all of it leaves
 * the caller's painter as it was.
 */
#include "LSRLesionRepresentationPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "LSRLesion.h"
#include "LSRLesionRepresentation.h"

namespace lsr {

namespace {

constexpr double kLineWidth = 2.0;

// "Helvetica" at `size` design units on the painter's device (type sizes are fractional).
QFont numberFont(const QPainter& painter, double size) {
  QFont font(QStringLiteral("Helvetica"));
  // Converts design units to points for the device's DPI, so the type ends up `size` units tall:
  // size 20 at 96 dpi gives 15 points, which is 20 device units. With no device, 72 dpi makes
  // points equal units.
  const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
  font.setPointSizeF(size * 72.0 / dpi);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace

void LSRLesionRepresentationPainter::draw(QPainter& painter, LSRLesionRepresentation& icon,
                                          const LSRIconColors& colors) {
  drawInRect(painter, icon, icon.drawingRect(), colors);
}

void LSRLesionRepresentationPainter::drawInRect(QPainter& painter, LSRLesionRepresentation& icon,
                                                const QRectF& rect, const LSRIconColors& colors) {
  // Comes first so that the `contourPath()` and `frame()` read below reflect `rect`.
  icon.setDrawnRect(rect);
  const LSRLesion* lesion = icon.lesion();
  // An icon with no lesion is coloured as indeterminate.
  const qint64 diagnostic = lesion ? lesion->diagnostic() : LSRDiagnosticIndeterminate;
  const std::optional<n2::Color> fill = LSRLesion::colorForDiagnostic(diagnostic);
  // A diagnostic without a colour paints with none (nothing shows but the number and badge).
  const n2::Color c = fill.value_or(n2::Color::clear());
  const double opacity = icon.opacity();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath& contour = icon.contourPath();
  // With no diagnostic colour the alpha is 0. Otherwise the colour's alpha is scaled by opacity:
  // alpha 1 at opacity 0.5 fills at 0.5.
  painter.fillPath(contour, c.withAlpha(fill ? c.a * opacity : 0).toQColor());

  n2::Color border = c.blended(0.2, n2::Color::rgba(0, 0, 0, 1));
  double lineWidth = kLineWidth;
  if (icon.selected()) {
    border = colors.selection;
    lineWidth = 2 * kLineWidth;
  }
  // An unselected icon without a diagnostic colour gets no border.
  if (fill || icon.selected()) {
    QPen pen(border.withAlpha(opacity).toQColor(), lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(contour, pen);
  }

  const QRectF frame = icon.frame();
  // A negative number means no numeral is drawn.
  if (lesion && lesion->number() >= 0) {
    const QFont font = numberFont(painter, icon.numberFontSize());
    const QString text = QString::number(lesion->number());
    const QSizeF size = QFontMetricsF(font, painter.device()).size(Qt::TextSingleLine, text);
    // Centres the text in the frame: a 12-wide text in a 40-wide frame starts 14 units in.
    const QRectF box(frame.x() + (frame.width() - size.width()) / 2,
                     frame.y() + (frame.height() - size.height()) / 2, size.width(), size.height());
    painter.save();
    // The design space is y-up; the text is laid out y-down from the box's top edge.
    painter.translate(box.left(), box.top() + box.height());
    painter.scale(1, -1);
    painter.setFont(font);
    // Picks the text colour against the fully opaque fill, whatever the icon's opacity.
    painter.setPen(LSRLesion::textColorForBackgroundColor(c.withAlpha(1)).toQColor());
    painter.drawText(QRectF(QPointF(0, 0), box.size()), int(Qt::AlignHCenter | Qt::AlignTop), text);
    painter.restore();
  }

  if (icon.outside()) {
    const LSRLesionRepresentation::Badge badge = icon.outsideBadge();
    QPainterPath disc;
    disc.addEllipse(badge.center, badge.radius, badge.radius);
    painter.fillPath(disc, Qt::black);
    // y upwards: the rectangle's lower-left corner is Qt's topLeft.
    QPainterPath cross;
    // Draws the X as two separate diagonals of the cross rectangle.
    cross.moveTo(badge.cross.topLeft());
    cross.lineTo(badge.cross.bottomRight());
    cross.moveTo(badge.cross.bottomLeft());
    cross.lineTo(badge.cross.topRight());
    QPen pen(Qt::white, kLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(cross, pen);
  }
  painter.restore();
}

}  // namespace lsr
