/*
 * Turns the shared diagram geometry into the view's segment objects and paints the diagram's fixed
 * layers: decorations, segments, limit strokes and text rows. They can be drawn as four whole
 * passes or one item at a time through a single flat index whose ranges follow that same drawing
 * order. fixedItemCount, drawFixedItem and fixedItemBounds split the index the same way, so the
 * bounds for a number belong to the item drawn under it. The CAD-RADS title passes through
 * titleText, which puts the value on one line and drops a repeated prefix, and then titleFontSize,
 * which shrinks the type in quarter-unit steps until the line fits its row. Each pass or item
 * saves and restores the painter around its drawing.
 */
#include "CASRArtwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "CASRDiagramGeometry.h"
#include "CASRFonts.h"
#include "CASRSegment.h"
#include "CASRTextDrawing.h"
#include "kit/DisjointDrawing.h"

namespace casr {

namespace {

// The platform's default stroke: butt caps, miter joins, miter limit 10.
QPen platformPen(const n2::Color& color, double width) {
  // segmentPen and limitPen both come from here, and fixedItemBounds measures with these same
  // pens, so the measured outlines match the drawn ones.
  QPen pen(color.toQColor(), width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

}  // namespace

// Numbers start at 1 because the geometry's segments are asked for by their number. Each segment
// gets its own painter path and its number as its name. A second call appends a second set.
void CASRArtwork::createSegments(QList<CASRSegment*>& segments, QObject* parent) {
  const CASRDiagramGeometry& geometry = CASRDiagramGeometry::shared();
  for (int n = 1; n <= CASRDiagramGeometry::kSegmentCount; ++n) {
    auto* segment = new CASRSegment(parent);
    segment->setPath(geometry.segment(n).toPainterPath());
    segment->setName(QString::number(n));
    segments.append(segment);
  }
}

namespace {

void drawDecoration(QPainter& painter, int n) {
  painter.fillPath(CASRDiagramGeometry::shared().decoration(n).toPainterPath(),
                   QBrush(CASRArtwork::decorationColor().toQColor()));
}

QPen segmentPen() {
  return platformPen(CASRArtwork::segmentStrokeColor(), 1.0);
}

void drawSegment(QPainter& painter, const CASRSegment& segment) {
  QPainterPath path = segment.path();
  // Under the non-zero rule, overlapping sub-paths of one segment fill as a union instead of
  // cutting holes where they cross; Qt's path default is odd-even.
  path.setFillRule(Qt::WindingFill);
  // The order matters. The white fill hides the decorations beneath, the outline follows, and the
  // highlight tint goes last, over the fill and the inner half of the outline.
  painter.fillPath(path, QBrush(Qt::white));
  painter.strokePath(path, segmentPen());
  if (segment.state() == CASRSegmentStateHighlighted)
    painter.fillPath(path, QBrush(segment.backgroundColor().toQColor()));
}

QPen limitPen() {
  return platformPen(CASRArtwork::limitColor(), CASRArtwork::limitLineWidth());
}

void drawLimit(QPainter& painter, int n) {
  painter.strokePath(CASRDiagramGeometry::shared().limit(n).toPainterPath(), limitPen());
}

}  // namespace

// Saving and restoring around the pass leaves the caller's painter as it was.
void CASRArtwork::drawDeco(QPainter& painter) {
  painter.save();
  for (int n = 1; n <= CASRDiagramGeometry::kDecorationCount; ++n) drawDecoration(painter, n);
  painter.restore();
}

void CASRArtwork::drawSegments(QPainter& painter, const QList<CASRSegment*>& segments) {
  painter.save();
  for (const CASRSegment* segment : segments) drawSegment(painter, *segment);
  painter.restore();
}

void CASRArtwork::drawLimits(QPainter& painter) {
  painter.save();
  for (int n = 1; n <= CASRDiagramGeometry::kLimitCount; ++n) drawLimit(painter, n);
  painter.restore();
}

QString CASRArtwork::titleText(const QString& cadrads) {
  // The title is one line: a line break stored in the value (pasted before the field took only
  // one line) is a blank there.
  QString value = cadrads;
  // Each of these becomes one blank, and blanks are not merged: a CR LF pair between "4" and "A"
  // gives "4  A".
  for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(u'\u0085'), QChar(u'\u2028'),
                        QChar(u'\u2029'), QChar(u'\v'), QChar(u'\f')})
    value.replace(c, QLatin1Char(' '));
  // "CAD-RADS 4A", as the field's hint invites, is printed once: the prefix is the title's own.
  static const QRegularExpression prefix(QStringLiteral("^\\s*CAD-RADS(?=\\s|$)\\s*"),
                                         QRegularExpression::CaseInsensitiveOption);
  value.remove(prefix);
  // The pattern is anchored at the start, so it matches at most once: "CAD-RADS CAD-RADS 4A" keeps
  // its second prefix.
  return QStringLiteral("CAD-RADS ") + value;
}

namespace {

// The width the title's text takes on one line at `size` design units.
double titleWidth(const QString& text, double size) {
  const QFont font = CASRFont(QStringLiteral("HelveticaNeue-Bold"), size);
  return QFontMetricsF(font).horizontalAdvance(text);
}

// The width the title may take: its rectangle's, less a little for the devices whose text
// layout rounds differently from the measure's.
double titleRoom() {
  // kTitleRow counts from one, as drawTitle's i + 1 test also shows, hence the minus one. A
  // rectangle 400 units wide leaves a room of 392.
  const CASRDiagramGeometry::TextRow& row =
      CASRDiagramGeometry::textRows()[CASRDiagramGeometry::kTitleRow - 1];
  return row.rect.width() * 0.98;
}

}  // namespace

double CASRArtwork::titleFontSize(const QString& cadrads) {
  const QString text = titleText(cadrads);
  const double room = titleRoom();
  const double full = titleWidth(text, kTitleFontSize);
  // A title that fits at 24 keeps 24. Otherwise the first guess is the proportional size rounded
  // down to a quarter: at a width of 480 against a room of 392, 24 × 392 / 480 = 19.6, times four
  // is 78.4, floored to 78, giving 19.5. From there the size steps down a quarter while the title
  // is still too wide.
  if (full <= room) return kTitleFontSize;
  // Widths follow the size (unhinted type); a quarter unit at a time finds the rounding's last.
  double size = std::floor(kTitleFontSize * room / full * 4) / 4;
  while (size > kTitleMinimumFontSize && titleWidth(text, size) > room) size -= 0.25;
  // If the guess already lies at or below 12, the loop never runs and the clamp returns 12. A
  // title too wide even at 12 also ends at 12.
  return std::max(size, kTitleMinimumFontSize);
}

// Measures the cleaned one-line title at the smallest size against the same room titleFontSize
// uses.
bool CASRArtwork::titleFits(const QString& cadrads) {
  return titleWidth(titleText(cadrads), kTitleMinimumFontSize) <= titleRoom();
}

namespace {

// i counts rows from zero. Every other row draws its table text at its table size. On the title
// row, titleText replaces the row's own text, and an empty value leaves the row blank.
void drawTitle(QPainter& painter, int i, const QString& cadrads) {
  const CASRDiagramGeometry::TextRow& row = CASRDiagramGeometry::textRows()[i];
  CASRTextAttributes attributes;
  attributes.fontName = QStringLiteral("HelveticaNeue-Bold");
  attributes.fontSize = row.fontSize;
  attributes.color = n2::Color::rgba(0, 0, 0, 1);
  attributes.alignment = Qt::AlignLeft;
  QString text = row.text;
  if (i + 1 == CASRDiagramGeometry::kTitleRow) {
    if (cadrads.isEmpty()) return;
    text = CASRArtwork::titleText(cadrads);
    attributes.fontSize = CASRArtwork::titleFontSize(cadrads);
  }
  // Clipped to its rectangle.
  CASRDrawText(painter, text, CASRDiagramGeometry::drawnRect(row), attributes);
}

}  // namespace

void CASRArtwork::drawTitles(QPainter& painter, const QString& cadrads) {
  for (int i = 0; i < CASRDiagramGeometry::textRows().size(); ++i) drawTitle(painter, i, cadrads);
}

// The sum must cover the same four ranges, in the same order, that drawFixedItem and
// fixedItemBounds walk.
int CASRArtwork::fixedItemCount(const QList<CASRSegment*>& segments) {
  return CASRDiagramGeometry::kDecorationCount + int(segments.size()) +
         CASRDiagramGeometry::kLimitCount + int(CASRDiagramGeometry::textRows().size());
}

void CASRArtwork::drawFixedItem(QPainter& painter, int item, const QList<CASRSegment*>& segments,
                                const QString& cadrads) {
  painter.save();
  int i = item;
  // i is cut down range by range. With the six decorations and 16 segments, item 6 is segments[0],
  // item 22 is limit 1 and item 36 is text row 0. An index past the last range draws nothing.
  if (i < CASRDiagramGeometry::kDecorationCount) {
    drawDecoration(painter, i + 1);
  } else if ((i -= CASRDiagramGeometry::kDecorationCount) < segments.size()) {
    drawSegment(painter, *segments[i]);
  } else if ((i -= int(segments.size())) < CASRDiagramGeometry::kLimitCount) {
    drawLimit(painter, i + 1);
  } else if ((i -= CASRDiagramGeometry::kLimitCount) < CASRDiagramGeometry::textRows().size()) {
    drawTitle(painter, i, cadrads);
  }
  painter.restore();
}

QRectF CASRArtwork::fixedItemBounds(int item, const QList<CASRSegment*>& segments) {
  const CASRDiagramGeometry& geometry = CASRDiagramGeometry::shared();
  // The fixed shapes' extents, found once.
  static const QVector<QRectF> limits = [&geometry] {
    QVector<QRectF> rects;
    for (int n = 1; n <= CASRDiagramGeometry::kLimitCount; ++n)
      rects.append(kit::strokeBounds(geometry.limit(n).toPainterPath(), limitPen()));
    return rects;
  }();
  int i = item;
  if (i < CASRDiagramGeometry::kDecorationCount)
    return geometry.decoration(i + 1).toPainterPath().boundingRect();
  if ((i -= CASRDiagramGeometry::kDecorationCount) < segments.size())
    return kit::strokeBounds(segments[i]->path(), segmentPen());
  if ((i -= int(segments.size())) < CASRDiagramGeometry::kLimitCount) return limits[i];
  if ((i -= CASRDiagramGeometry::kLimitCount) < CASRDiagramGeometry::textRows().size())
    return CASRDiagramGeometry::drawnRect(CASRDiagramGeometry::textRows()[i]);
  // Past the last range the result is an empty rectangle.
  return QRectF();
}

}  // namespace casr
