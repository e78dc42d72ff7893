/*
 * Turns one score value into its look and draws it. kindOfValue classifies the QVariant,
 * appearance maps that kind to text and colours, and draw paints the background, disk, and symbol
 * or text. diskRectInRect is shared by draw and diskContainsPoint, so the painted disk and the hit
 * area always coincide. Coordinates are y-down.
 */
#include "PSRLesionScoreDisk.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

#include "PSRLesion.h"
#include "foundation/Numbers.h"

namespace psr {

namespace {

// A 24-unit box inset by 3 on each side gives the 18 x 18 disk.
constexpr double kBoxSide = 24;
constexpr double kInset = 3;
constexpr double kFontSize = 14;
constexpr double kSymbolLineWidth = 1.5;
const n2::Color kHighlightBackground = n2::Color::white(2.0 / 3.0, 0.2);  // light grey
const n2::Color kNoneTextColor = n2::Color::white(0.5);                   // grey

// draw compares the appearance text with these three strings. A match is stroked as lines instead
// of rendered with the font.
QString minusSign() {
  return QStringLiteral("-");
}
QString plusSign() {
  return QStringLiteral("+");
}
QString crossSign() {
  return QStringLiteral("\u00D7");
}

}  // namespace

PSRLesionScoreDisk::ValueKind PSRLesionScoreDisk::kindOfValue(const QVariant& value) {
  // Null is tested first, so a null number counts as None.
  if (!value.isValid() || value.isNull()) return ValueKind::None;
  // Booleans count as numbers, so true and false become scores 1 and 0.
  if (n2::isNumber(value, n2::Booleans::AreNumbers)) return ValueKind::Number;
  // Other gets empty text and no disk, so draw paints only the background.
  return value.typeId() == QMetaType::QString ? ValueKind::Text : ValueKind::Other;
}

PSRLesionScoreDisk::Appearance PSRLesionScoreDisk::appearance(const QVariant& value,
                                                              quint64 scoreType) {
  switch (kindOfValue(value)) {
    case ValueKind::None:
      // A single space with drawsDisk true keeps the disk outline and takes the text path without
      // showing a glyph.
      return {QStringLiteral(" "), n2::Color::white(1, 0), kNoneTextColor, true};
    case ValueKind::Number: {
      // The 64-bit value is narrowed to int.
      const int score = int(value.toLongLong());
      const n2::Color disk = PSRLesion::colorForScore(score, scoreType);
      return {PSRLesion::stringForScore(score, scoreType), disk,
              PSRLesion::textColorForBackgroundColor(disk), true};
    }
    case ValueKind::Text:
      return {value.toString(), n2::Color::clear(), n2::Color::white(0), false};
    case ValueKind::Other:
      break;
  }
  return {QString(), n2::Color::clear(), n2::Color::white(0), false};
}

// Example: a 24 x 30 rect insets to 18 x 24. The height is longer by 6, so y moves down 3 and the
// height becomes 18.
QRectF PSRLesionScoreDisk::smallestCenteredSquareInRect(const QRectF& rect) {
  QRectF r = rect.adjusted(kInset, kInset, -kInset, -kInset);
  if (r.width() > r.height()) {
    const double cut = r.width() - r.height();
    r.setX(r.x() + cut / 2);
    r.setWidth(r.height());
  } else if (r.height() > r.width()) {
    const double cut = r.height() - r.width();
    r.setY(r.y() + cut / 2);
    r.setHeight(r.width());
  }
  return r;
}

QRectF PSRLesionScoreDisk::diskRectInRect(const QRectF& frame) {
  const QPointF c = frame.center();
  // The frame's size is ignored: the 24-unit box is centred on the frame's centre.
  return smallestCenteredSquareInRect(
      QRectF(c.x() - kBoxSide / 2, c.y() - kBoxSide / 2, kBoxSide, kBoxSide));
}

bool PSRLesionScoreDisk::diskContainsPoint(const QRectF& frame, const QPointF& point) {
  QPainterPath oval;
  oval.addEllipse(diskRectInRect(frame));
  // This is an ellipse test, so points in the square's corners miss.
  return oval.contains(point);
}

void PSRLesionScoreDisk::draw(QPainter& painter, const QRectF& frame, const QVariant& value,
                              quint64 scoreType, bool highlighted, double lift) {
  const Appearance look = appearance(value, scoreType);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The highlight covers the whole frame, beneath the disk.
  if (highlighted) painter.fillRect(frame, kHighlightBackground.toQColor());

  const QRectF d = diskRectInRect(frame);
  if (look.drawsDisk) {
    // Border at width 1, then the fill over its inner half.
    QPen border(look.diskColor.blended(0.5, look.textColor).toQColor(), 1.0);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.diskColor.toQColor());
    painter.drawEllipse(d);
  }

  QPainterPath symbol;
  const double midY = d.center().y(), midX = d.center().x();
  if (look.text == minusSign() || look.text == plusSign()) {
    // On the 18-unit disk, a plus keeps 4.5 of margin, giving 9-unit strokes. A minus keeps 5.4,
    // giving a 7.2-unit stroke.
    const double m = (look.text == plusSign() ? 0.25 : 0.3) * d.width();
    symbol.moveTo(d.left() + m, midY);
    symbol.lineTo(d.right() - m, midY);
    if (look.text == plusSign()) {
      symbol.moveTo(midX, d.top() + m);
      symbol.lineTo(midX, d.bottom() - m);
    }
  } else if (look.text == crossSign()) {
    const double m = 0.3 * d.width();
    symbol.moveTo(d.left() + m, d.top() + m);
    symbol.lineTo(d.right() - m, d.bottom() - m);
    symbol.moveTo(d.left() + m, d.bottom() - m);
    symbol.lineTo(d.right() - m, d.top() + m);
  }
  // The path is non-empty only for the three symbol texts. Any other non-empty text is drawn with
  // the font.
  if (!symbol.isEmpty()) {
    QPen pen(look.textColor.toQColor(), kSymbolLineWidth, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(symbol);
  } else if (!look.text.isEmpty()) {
    QFont font = QGuiApplication::font();
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // The font is sized at 14 units with the same DPI conversion used for lesion labels.
    font.setPointSizeF(kFontSize * 72.0 / (dpi > 0 ? dpi : 72));
    const QFontMetricsF metrics(font, painter.device());
    const double tw = metrics.horizontalAdvance(look.text);
    const double th = metrics.height();
    // In y-down coordinates, subtracting lift raises the text.
    const QRectF box(d.left() + (d.width() - tw) / 2, d.top() + (d.height() - th) / 2 - lift, tw,
                     th);
    painter.setFont(font);
    painter.setPen(look.textColor.toQColor());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, look.text);
  }
  painter.restore();
}

// None and Other leave the value text empty, so the result ends with a space.
QString PSRLesionScoreDisk::description(const QString& className, const QVariant& value,
                                        quint64 scoreType) {
  QString valueText;
  switch (kindOfValue(value)) {
    case ValueKind::Number:
      valueText = PSRLesion::stringForScore(int(value.toLongLong()), scoreType);
      break;
    case ValueKind::Text:
      valueText = value.toString();
      break;
    default:
      break;
  }
  return QStringLiteral("%1 %2 %3")
      .arg(className, PSRLesion::sequenceNameForScoreType(scoreType), valueText);
}

}  // namespace psr
