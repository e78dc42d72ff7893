#include "LSRArtwork.h"

#include <QPainter>
#include <QPen>

#include "LSRLiverGeometry.h"
#include "LSRSegment.h"
#include "foundation/Color.h"
#include "kit/DiagramFonts.h"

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

void LSRArtwork::drawContours(QPainter& painter) {
  const LSRLiverGeometry& geometry = LSRLiverGeometry::shared();
  painter.save();
  QPen pen(kContourColor.toQColor(), kContourWidth);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(kMiterLimit);
  for (int n = 1; n <= LSRLiverGeometry::kOutlineCount; ++n) {
    painter.strokePath(geometry.outline(n).toPainterPath(), pen);
  }
  painter.restore();
}

void LSRArtwork::drawDeco(QPainter& painter) {
  const LSRLiverGeometry& geometry = LSRLiverGeometry::shared();
  painter.save();
  for (int n = 1; n <= LSRLiverGeometry::kDecorationCount; ++n) {
    const n2::Color& color = LSRLiverGeometry::decorationFill(n) == LSRLiverGeometry::Light
                                 ? kLightDecoration
                                 : kDarkDecoration;
    painter.fillPath(geometry.decoration(n).toPainterPath(), color.toQColor());
  }
  painter.restore();
}

QFont LSRArtwork::titleFont() {
  // "HelveticaNeue-Medium": the diagram face in its medium weight. The face that stands in for
  // it has no medium weight; the nearest, its regular one, is taken.
  QFont font = kit::diagramFont(kit::kDiagramFontFamily, kTitleFontSize);
  font.setWeight(QFont::Medium);
  return font;
}

void LSRArtwork::drawTitles(QPainter& painter) {
  const QFont font = titleFont();
  for (const LSRLiverGeometry::Title& title : LSRLiverGeometry::titles()) {
    const QRectF rect = title.rect.translated(0, 1);
    painter.save();
    // The design space is y-up; the text is laid out y-down from the rectangle's top edge.
    painter.translate(rect.left(), rect.top() + rect.height());
    painter.scale(1, -1);
    painter.setFont(font);
    painter.setPen(kTitleColor.toQColor());
    painter.drawText(QRectF(0, 0, rect.width(), rect.height()),
                     int(Qt::AlignLeft | Qt::AlignTop) | Qt::TextWordWrap, title.text);
    painter.restore();
  }
}

}  // namespace lsr
