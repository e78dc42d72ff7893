#include "LSRArtwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include "LSRLiverGeometry.h"
#include "LSRSegment.h"
#include "foundation/Color.h"
#include "kit/DiagramFonts.h"
#include "kit/DisjointDrawing.h"

namespace lsr {

namespace {

constexpr int kTitleFontSize = 36;
constexpr double kContourWidth = 1;
constexpr double kMiterLimit = 10;  // the platform's default stroke

const n2::Color kContourColor = n2::Color::rgba(0, 0, 0, 1);
const n2::Color kDarkDecoration = n2::Color::rgba(0.3, 0.3, 0.3, 1);
const n2::Color kLightDecoration = n2::Color::rgba(0.9, 0.9, 0.9, 1);
const n2::Color kTitleColor = n2::Color::rgba(0, 0, 0, 1);

}  // namespace

void LSRArtwork::createSegments(QList<LSRSegment*>& segments, QObject* parent) {
  const LSRLiverGeometry& geometry = LSRLiverGeometry::shared();
  for (int n = 1; n <= LSRLiverGeometry::kSegmentCount; ++n) {
    auto* segment = new LSRSegment(parent);
    segment->setPath(geometry.segment(n).toPainterPath());
    segment->setName(LSRLiverGeometry::segmentName(n));
    segments.append(segment);
  }
}

namespace {

QPen contourPen() {
  QPen pen(kContourColor.toQColor(), kContourWidth);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(kMiterLimit);
  return pen;
}

}  // namespace

void LSRArtwork::drawContour(QPainter& painter, int n) {
  painter.strokePath(LSRLiverGeometry::shared().outline(n).toPainterPath(), contourPen());
}

void LSRArtwork::drawContours(QPainter& painter) {
  painter.save();
  for (int n = 1; n <= LSRLiverGeometry::kOutlineCount; ++n) drawContour(painter, n);
  painter.restore();
}

void LSRArtwork::drawDecoration(QPainter& painter, int n) {
  const n2::Color& color = LSRLiverGeometry::decorationFill(n) == LSRLiverGeometry::Light
                               ? kLightDecoration
                               : kDarkDecoration;
  painter.fillPath(LSRLiverGeometry::shared().decoration(n).toPainterPath(), color.toQColor());
}

void LSRArtwork::drawDeco(QPainter& painter) {
  painter.save();
  for (int n = 1; n <= LSRLiverGeometry::kDecorationCount; ++n) drawDecoration(painter, n);
  painter.restore();
}

QFont LSRArtwork::titleFont() {
  // "HelveticaNeue-Medium": the diagram face in its medium weight. The face that stands in for
  // it has no medium weight; the nearest, its regular one, is taken.
  QFont font = kit::diagramFont(kit::kDiagramFontFamily, kTitleFontSize);
  font.setWeight(QFont::Medium);
  return font;
}

namespace {

// A title's rectangle, as it is drawn.
QRectF titleRect(int n) {
  return LSRLiverGeometry::titles()[n - 1].rect.translated(0, 1);
}

constexpr int kTitleFlags = int(Qt::AlignLeft | Qt::AlignTop) | Qt::TextWordWrap;

}  // namespace

void LSRArtwork::drawTitle(QPainter& painter, int n) {
  const QRectF rect = titleRect(n);
  painter.save();
  // The design space is y-up; the text is laid out y-down from the rectangle's top edge.
  painter.translate(rect.left(), rect.top() + rect.height());
  painter.scale(1, -1);
  painter.setFont(titleFont());
  painter.setPen(kTitleColor.toQColor());
  painter.drawText(QRectF(0, 0, rect.width(), rect.height()), kTitleFlags,
                   LSRLiverGeometry::titles()[n - 1].text);
  painter.restore();
}

void LSRArtwork::drawTitles(QPainter& painter) {
  for (int n = 1; n <= LSRLiverGeometry::titles().size(); ++n) drawTitle(painter, n);
}

namespace {

// The text as laid out in its rectangle (it is not clipped there), and a quarter of the type's
// size around it for glyphs drawn past their advances. Laid out y-down, so flipped into the
// rectangle.
QRectF measuredTitleBounds(int n) {
  const QRectF rect = titleRect(n);
  const QRectF laid = QFontMetricsF(LSRArtwork::titleFont())
                          .boundingRect(QRectF(0, 0, rect.width(), rect.height()), kTitleFlags,
                                        LSRLiverGeometry::titles()[n - 1].text);
  const QRectF text(rect.left() + laid.left(), rect.bottom() - laid.bottom(), laid.width(),
                    laid.height());
  const double m = kTitleFontSize / 4.0;
  return (text | rect).adjusted(-m, -m, m, m);
}

// The fixed items' extents, found once.
struct FixedBounds {
  QVector<QRectF> contours, decorations, titles;
};

const FixedBounds& fixedBounds() {
  static const FixedBounds bounds = [] {
    const LSRLiverGeometry& geometry = LSRLiverGeometry::shared();
    FixedBounds b;
    for (int n = 1; n <= LSRLiverGeometry::kOutlineCount; ++n)
      b.contours.append(kit::strokeBounds(geometry.outline(n).toPainterPath(), contourPen()));
    for (int n = 1; n <= LSRLiverGeometry::kDecorationCount; ++n)
      b.decorations.append(geometry.decoration(n).toPainterPath().boundingRect());
    for (int n = 1; n <= LSRLiverGeometry::titles().size(); ++n)
      b.titles.append(measuredTitleBounds(n));
    return b;
  }();
  return bounds;
}

}  // namespace

QRectF LSRArtwork::contourBounds(int n) {
  return fixedBounds().contours[n - 1];
}

QRectF LSRArtwork::decorationBounds(int n) {
  return fixedBounds().decorations[n - 1];
}

QRectF LSRArtwork::titleBounds(int n) {
  return fixedBounds().titles[n - 1];
}

}  // namespace lsr
