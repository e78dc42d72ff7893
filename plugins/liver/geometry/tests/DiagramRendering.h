#pragma once
// Test and inspection helpers: the 2D diagram drawn the way the diagram view draws it (contours,
// segments, decoration, titles), rendered to images and SVG with the kit's testing tools.

#include <QImage>
#include <QPainter>
#include <QPen>
#include <functional>

#include "kit/testing/Rendering.h"

#include "LSRArtwork.h"
#include "LSRLiverGeometry.h"
#include "LSRSegment.h"

namespace lsr::testing {

inline QSizeF designSize() {
  return QSizeF(LSRLiverGeometry::kDesignWidth, LSRLiverGeometry::kDesignHeight);
}

struct RenderOptions {
  bool contours = true, segments = true, deco = true, titles = true, vertexMarks = false;
  QString highlighted;                   // name of a segment drawn highlighted
  std::function<void(QPainter&)> extra;  // drawn last (lesion icons)
};

// The view's drawing order: contours, segments (0.5 wide, black at half alpha, highlight fill),
// decoration, titles, then whatever `extra` draws.
inline void drawDiagram(QPainter& p, const RenderOptions& o = {}) {
  const LSRLiverGeometry& g = LSRLiverGeometry::shared();
  if (o.contours) LSRArtwork::drawContours(p);
  if (o.segments) {
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.5), 0.5);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    for (int n = 1; n <= LSRLiverGeometry::kSegmentCount; ++n) {
      const QPainterPath path = g.segment(n).toPainterPath();
      p.strokePath(path, pen);
      LSRSegment segment;
      if (LSRLiverGeometry::segmentName(n) == o.highlighted) segment.setState(1);
      p.fillPath(path, segment.backgroundColor().toQColor());
    }
  }
  if (o.deco) LSRArtwork::drawDeco(p);
  if (o.titles) LSRArtwork::drawTitles(p);
  if (o.vertexMarks) {
    auto mark = [&](const kit::Path& path, const QColor& c, double r) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      for (const kit::Path::Element& e : path.elements()) {
        if (e.kind != kit::Path::Close) p.drawEllipse(e.p, r, r);
      }
    };
    for (int n = 1; n <= LSRLiverGeometry::kOutlineCount; ++n) mark(g.outline(n), Qt::red, 1.6);
    for (int n = 1; n <= LSRLiverGeometry::kSegmentCount; ++n) {
      mark(g.segment(n), Qt::blue, 0.9);
    }
    for (int n = 1; n <= LSRLiverGeometry::kDecorationCount; ++n) {
      mark(g.decoration(n), QColor(0, 160, 0), 0.6);
    }
  }
  if (o.extra) o.extra(p);
}

inline QImage renderImage(double scale, const RenderOptions& o = {}) {
  return kit::testing::renderImage(designSize(), scale, Qt::white,
                                   [&](QPainter& p) { drawDiagram(p, o); });
}

// A part of the diagram, `rect` in design units (y-up), at `scale` pixels per unit.
inline QImage renderRegion(double scale, const QRectF& rect, const RenderOptions& o = {}) {
  return kit::testing::renderRegion(rect, scale, Qt::white,
                                    [&](QPainter& p) { drawDiagram(p, o); });
}

inline QByteArray renderSvg(const RenderOptions& o = {}) {
  return kit::testing::renderSvg(designSize(), [&](QPainter& p) { drawDiagram(p, o); });
}

}  // namespace lsr::testing
