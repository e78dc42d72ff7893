/*
 * Lays out and paints a lesion marker and its two overlay passes, the nipple distance label and
 * the hover info box. draw, drawAtPoint and drawInRect each reduce to a rectangle, record it in
 * the marker with setDrawnRect, and hand over to drawRecorded, which only reads the marker.
 * drawRecorded paints in a fixed order: nipple line, disc fill and outline, pictogram, badge, then
 * the outside sign, each over the one before. nippleLabelRect and infoBoxRect compute the overlay
 * rectangles. nippleLabelReach repeats drawNippleLabel's measurement, so both must use the same
 * font and width limit.
 */
#include "BSRLesionRepresentationPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>

#include "BSRBundle.h"
#include "BSRLesion.h"
#include "BSRLesionIcons.h"
#include "BSRLesionRepresentation.h"
#include "BSRText.h"
#include "foundation/StringExtensions.h"

namespace bsr {

namespace {

constexpr double kArtboard = BSRLesionIcons::kArtboardSize;
const n2::Color kBlack = n2::Color::white(0);
const n2::Color kWhite = n2::Color::white(1);

// The platform's default stroke: butt caps, miter joins, miter limit 10.
QPen lesionPen(const n2::Color& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
  // Flat caps unless a caller asks otherwise; the nipple line and the outside cross ask for round
  // caps.
  QPen p(color.toQColor(), width, Qt::SolidLine, cap, Qt::MiterJoin);
  p.setMiterLimit(10);
  return p;
}

// A marker without a lesion still gets a colour, the default characterization's.
n2::Color characterizationColor(const BSRLesion* lesion) {
  return lesion ? BSRLesion::colorForCharacterization(lesion->characterization())
                : BSRLesion::defaultColorForCharacterization();
}

// A length with its unit as the lesion table and the report write it ("9,95 cm" in a French
// report).
QString lengthText(float value, const QString& units) {
  return BSRLesion::lengthFormatter(units).stringForValue(double(value));
}

QPainterPath oval(const QRectF& rect) {
  QPainterPath path;
  path.addEllipse(rect);
  return path;
}

void drawOutsideSign(QPainter& painter, const QRectF& frame) {
  const QPointF corner(frame.x(), frame.y() + frame.height());
  painter.fillPath(oval(QRectF(corner.x() - 6, corner.y() - 6, 12, 12)), kBlack.toQColor());
  // k is about 3.49, so the cross fits a square about 5.03 units wide centred on the corner, and
  // its ends lie about 3.56 from the centre, well inside the disc of radius 6.
  const double k = 6 * std::sqrt(2.0) - 6 + 1;
  const QRectF cross(corner.x() - 6 + k, corner.y() - 6 + k, 12 - 2 * k, 12 - 2 * k);
  QPainterPath diagonals;
  diagonals.moveTo(cross.left(), cross.top());  // y up: top() is the lower edge
  diagonals.lineTo(cross.right(), cross.bottom());
  diagonals.moveTo(cross.left(), cross.bottom());
  diagonals.lineTo(cross.right(), cross.top());
  painter.strokePath(diagonals, lesionPen(kWhite, 1, Qt::RoundCap));
}

void drawBadge(QPainter& painter, const QRectF& frame, quint64 index) {
  const double w = frame.width(), h = frame.height();
  // Half the frame's size, overhanging the right edge in the upper half (y up). A 20 x 20 frame at
  // (x, y) gives a 10 x 10 badge at (x + 19.5, y + 10.5).
  const QRectF badge(frame.x() + w - 0.5, frame.y() + h / 2 + 0.5, w / 2, h / 2);
  painter.fillPath(oval(badge), kWhite.toQColor());
  text::draw(painter, QString::number(index), badge, text::font(QStringLiteral("Helvetica"), 7),
             kBlack, Qt::AlignHCenter);
}

QString nippleLabelText(const BSRLesion& lesion) {
  return lengthText(lesion.nippleDistance(), lesion.units());
}

}  // namespace

void BSRLesionRepresentationPainter::draw(QPainter& painter, BSRLesionRepresentation& marker) {
  // With y upwards, topLeft() is the frame's lower-left corner (x, y), so the marker is redrawn
  // where it stands.
  drawAtPoint(painter, marker, marker.frame().topLeft());
}

void BSRLesionRepresentationPainter::drawAtPoint(QPainter& painter, BSRLesionRepresentation& marker,
                                                 const QPointF& at) {
  drawInRect(painter, marker, QRectF(at, BSRLesionRepresentation::viewSize()));
}

void BSRLesionRepresentationPainter::drawInRect(QPainter& painter, BSRLesionRepresentation& marker,
                                                const QRectF& rect) {
  // Recording comes first, because drawRecorded reads its frame and contour back from the marker.
  marker.setDrawnRect(rect);
  drawRecorded(painter, marker);
}

void BSRLesionRepresentationPainter::drawRecorded(QPainter& painter,
                                                  const BSRLesionRepresentation& marker) {
  const QRectF rect = marker.frame();
  // Falls back to an oval filling the frame when no contour has been recorded.
  const QPainterPath contour = marker.contourPath() ? *marker.contourPath() : oval(rect);
  // Drawn first so that the disc covers the line's end at the centre.
  drawNippleLine(painter, marker);

  const BSRLesion* lesion = marker.lesion();
  const n2::Color color = characterizationColor(lesion);
  painter.fillPath(contour, color.withAlpha(marker.opacity()).toQColor());
  // Outline 20% towards black, with the same opacity as the fill.
  painter.strokePath(contour, lesionPen(color.blended(0.2, kBlack).withAlpha(marker.opacity()), 1));

  // The pictogram's 29 x 29 artboard fills the marker's rectangle.
  painter.save();
  painter.translate(rect.x(), rect.y());
  // A 20 x 20 frame scales by 20 / 29, about 0.69. The save/restore pair undoes this for the badge
  // and the sign.
  painter.scale(rect.width() / kArtboard, rect.height() / kArtboard);
  // A missing lesion passes -1, which draws no pictogram.
  BSRLesionIcons::drawIconForType(painter, lesion ? lesion->type() : -1, marker.iconColor());
  painter.restore();

  if (lesion && lesion->isNumbered()) drawBadge(painter, rect, lesion->index());
  if (marker.outside()) drawOutsideSign(painter, marker.frame());
}

QRectF BSRLesionRepresentationPainter::nippleLabelRect(const QRectF& frame, const QPointF& nipple,
                                                       const QSizeF& text) {
  const QPointF centre = frame.center();
  const QPointF middle = (nipple + centre) / 2;
  QRectF label(middle.x() - text.width() / 2, middle.y() - text.height() / 2, text.width(),
               text.height());
  const double halfLineWidth = std::abs(centre.x() - nipple.x()) / 2;
  const double halfLineHeight = std::abs(centre.y() - nipple.y()) / 2;
  // The label is padded by 6 across and 4 up, as its box is. It overlaps when its half-extent plus
  // the frame's half-extent exceeds half the line's extent on both axes.
  const bool overlaps = (text.width() + 6) / 2 + frame.width() / 2 > halfLineWidth &&
                        (text.height() + 4) / 2 + frame.height() / 2 > halfLineHeight;
  if (overlaps) {
    const double under = frame.y() - text.height() - 5;
    const double over = frame.y() + frame.height() + 5;
    // Take a frame of 20 x 20 at (90, 90), a nipple at (140, 100) and a text of 30 x 10. The
    // label's y is 95, under is 75 and over is 115. Both are 20 away, and ties go over.
    const double y = std::abs(under - label.y()) < std::abs(over - label.y()) ? under : over;
    label.moveTop(y);
  }
  return label;
}

QRectF BSRLesionRepresentationPainter::nippleLabelReach(const BSRLesionRepresentation& marker) {
  if (!hasNippleDistance(marker)) return QRectF();
  const QRectF frame = marker.frame();
  // The same font and width limit (8 x frame width) as drawNippleLabel, or the reach stops
  // covering the drawn label.
  const QSizeF size = text::measure(nippleLabelText(*marker.lesion()),
                                    text::font(QStringLiteral("Helvetica"), 8), 8 * frame.width());
  const QRectF t = nippleLabelRect(frame, marker.nipplePoint(), size);
  // The box drawn around the text (3 to each side and below, 1 above) and its stroke.
  return t.adjusted(-5, -5, 5, 3);
}

bool BSRLesionRepresentationPainter::hasNippleDistance(const BSRLesionRepresentation& marker) {
  const BSRLesion* lesion = marker.lesion();
  // All four must hold. A zero distance, a null nipple point or a drag outside hides both the line
  // and the label.
  return lesion && !marker.outside() && lesion->nippleDistance() > 0 &&
         !marker.nipplePoint().isNull();
}

void BSRLesionRepresentationPainter::drawNippleLine(QPainter& painter,
                                                    const BSRLesionRepresentation& marker) {
  if (!hasNippleDistance(marker)) return;
  // The same 20%-towards-white colour that drawNippleLabel gives the box outline, so the box
  // matches the line.
  const n2::Color lineColor = characterizationColor(marker.lesion()).blended(0.2, kWhite);
  QPainterPath line;
  line.moveTo(marker.nipplePoint());
  line.lineTo(marker.frame().center());
  painter.strokePath(line, lesionPen(lineColor, 2, Qt::RoundCap));
}

void BSRLesionRepresentationPainter::drawNippleLabel(QPainter& painter,
                                                     const BSRLesionRepresentation& marker) {
  if (!hasNippleDistance(marker)) return;
  const BSRLesion* lesion = marker.lesion();
  const QPointF nipple = marker.nipplePoint();
  const n2::Color color = characterizationColor(lesion);
  const n2::Color textColor = color.blended(0.7, kBlack);
  const n2::Color labelFill = color.blended(0.8, kWhite);
  const n2::Color lineColor = color.blended(0.2, kWhite);
  const QRectF frame = marker.frame();

  const QString label = nippleLabelText(*lesion);
  const QFont font = text::font(QStringLiteral("Helvetica"), 8);
  const QSizeF size = text::measure(label, font, 8 * frame.width());
  const QRectF t = nippleLabelRect(frame, nipple, size);

  QPainterPath box;
  // Padding of 3 left, right and below, and 1 above the text (y up).
  box.addRoundedRect(QRectF(t.x() - 3, t.y() - 3, t.width() + 6, t.height() + 4), 3, 3);
  painter.strokePath(box, lesionPen(lineColor, 0.5));
  // Filling after stroking covers the inner half of the 0.5 stroke.
  painter.fillPath(box, labelFill.toQColor());
  text::draw(painter, label, t, font, textColor, Qt::AlignLeft);
}

QString BSRLesionRepresentationPainter::shortenedComment(const QString& comment) {
  // Exactly 100 characters stay whole. A 150-character comment becomes 99 characters plus "...",
  // 102 in all.
  if (comment.size() <= 100) return comment;
  qsizetype keep = 99;
  // If the 99th and 100th units form a surrogate pair, only 98 are kept.
  if (comment.at(keep - 1).isHighSurrogate() && comment.at(keep).isLowSurrogate()) --keep;
  return comment.left(keep) + QStringLiteral("...");
}

QStringList BSRLesionRepresentationPainter::infoLines(const BSRLesionRepresentation& marker) {
  const BSRLesion* lesion = marker.lesion();
  if (!lesion) return {};
  // Each label with its colon as the user's language writes it.
  const QString language = pluginBundle().userLanguage();
  auto label = [&language](const char* key) {
    return n2::string::withColon(localizedString(QString::fromLatin1(key)), language);
  };
  QStringList lines;
  if (lesion->isNumbered()) {
    lines << QStringLiteral("%1 %2").arg(label("Index"), QString::number(lesion->index()));
  }
  // -1 marks an unset type, and likewise an unset characterization below.
  if (lesion->type() != -1) {
    lines << QStringLiteral("%1 %2").arg(label("Type"), text::unbreakable(lesion->typeString()));
  }
  if (lesion->characterization() != -1) {
    lines << QStringLiteral("%1 %2").arg(label("Characterization"),
                                         text::unbreakable(lesion->characterizationString()));
  }
  // Zero sizes and distances are left out rather than shown as "0".
  if (lesion->size() > 0) {
    lines << QStringLiteral("%1 %2").arg(label("Size"),
                                         lengthText(lesion->size(), lesion->units()));
  }
  if (lesion->nippleDistance() > 0) {
    lines << QStringLiteral("%1 %2").arg(label("Distance"),
                                         lengthText(lesion->nippleDistance(), lesion->units()));
  }
  if (!lesion->comment().isEmpty()) {
    lines << QStringLiteral("%1 %2").arg(label("Comment"), shortenedComment(lesion->comment()));
  }
  return lines;
}

QRectF BSRLesionRepresentationPainter::infoBoxRect(const QRectF& frame, const QString& text,
                                                   double floor, double clearance) {
  const QFont font = text::font(QStringLiteral("Helvetica"), 8);
  const QSizeF first = text::measure(text, font, frame.width() * 8);
  auto widened = [&](bool low) {
    QSizeF size = first;
    // Each pass measures again at 1.5 times the last measured width. A text measuring 100 x 120 is
    // measured again at width 150.
    for (int widening = 0; widening < 49; ++widening) {
      const bool tooTall = size.height() > size.width();
      // The box's lower edge lies at frame.y - 5 - height - 10, so this keeps that edge at y >= 0.
      const bool tooLow = low && frame.y() - 5 - size.height() < 10;
      if (!tooTall && !tooLow) break;
      size = text::measure(text, font, size.width() * 1.5);
    }
    return size;
  };
  const QSizeF size = widened(true);
  const QRectF under(frame.x(), frame.y() - 5 - (size.height() + 10), size.width() + 10,
                     size.height() + 10);
  // With the default floor of minus infinity, the box is always placed under the marker.
  if (under.y() >= floor) return under;
  // The buttons along the bottom edge would cover it: over the marker.
  const QSizeF over = widened(false);
  return QRectF(frame.x(), frame.y() + frame.height() + clearance, over.width() + 10,
                over.height() + 10);
}

void BSRLesionRepresentationPainter::drawInfo(QPainter& painter,
                                              const BSRLesionRepresentation& marker) {
  if (!marker.mouseOver()) return;
  const QStringList lines = infoLines(marker);
  if (lines.isEmpty()) return;
  const QString info = lines.join(QLatin1Char('\n'));
  // Default floor and clearance, so the box always sits under the marker.
  const QRectF box = infoBoxRect(marker.frame(), info);
  QPainterPath outline;
  outline.addRect(box);
  painter.fillPath(outline, n2::Color::white(0.95).toQColor());
  painter.strokePath(outline, lesionPen(n2::Color::white(0.5), 0.5));
  // The 5-unit inset undoes the 10 units of padding infoBoxRect added to the measured text.
  text::draw(painter, info, box.adjusted(5, 5, -5, -5), text::font(QStringLiteral("Helvetica"), 8),
             n2::Color::white(0.2), Qt::AlignLeft);
}

}  // namespace bsr
