#pragma once
// Test and inspection helpers: the map drawn the way the view draws it, rendered to images and
// SVG and recorded pass by pass with the kit's testing tools.

#include <QImage>
#include <QPainter>
#include <QVector>

#include "kit/testing/RecordingPaintDevice.h"
#include "kit/testing/Rendering.h"

#include "PSRArtwork.h"
#include "PSRMapGeometry.h"
#include "PSRSegment.h"

namespace psr::testing {

inline QSizeF mapDesignSize() {
  return QSizeF(PSRMapGeometry::kDesignWidth, PSRMapGeometry::kDesignHeight);
}

// Maps the y-up design space onto a device `scale` times its size.
inline void applyDesignTransform(QPainter& p, double scale) {
  kit::testing::applyDesignTransform(p, PSRMapGeometry::kDesignHeight, scale);
}

struct RenderOptions {
  bool fill = true, sectors = true, strokes = true, texts = true, vertexMarks = false;
};

// The view's drawing order: fill pass, sectors and location segments, stroke pass, texts.
inline void drawMap(QPainter& p, const PSRMapColors& colors, const RenderOptions& o = {}) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  if (o.fill) PSRArtwork::drawDiagram(p, colors, false, true);
  if (o.sectors) {
    QPen pen(colors.segmentStrokeColor.toQColor(), 0.5);
    pen.setJoinStyle(Qt::RoundJoin);
    for (int n = 1; n <= PSRMapGeometry::kSectorCount; ++n) {
      p.strokePath(g.sector(n).toPainterPath(), pen);
    }
  }
  if (o.strokes) PSRArtwork::drawDiagram(p, colors, true, false);
  if (o.texts) {
    PSRArtwork::drawTitles(p, colors);
    PSRArtwork::drawSegmentsTitles(p, colors);
  }
  if (o.vertexMarks) {
    auto mark = [&](const kit::Path& path, const QColor& c, double r) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      for (const kit::Path::Element& e : path.elements()) {
        if (e.kind != kit::Path::Close) p.drawEllipse(e.p, r, r);
      }
    };
    for (int n = 1; n <= PSRMapGeometry::kShapeCount; ++n) mark(g.shape(n), Qt::red, 0.28);
    for (int n = 1; n <= PSRMapGeometry::kSectorCount; ++n) mark(g.sector(n), Qt::blue, 0.16);
    for (int n = 1; n <= PSRMapGeometry::kLocationSegmentCount; ++n) {
      mark(g.locationSegment(n), QColor(0, 160, 0), 0.16);
    }
  }
}

inline QImage renderImage(const PSRMapColors& colors, double scale, const RenderOptions& o = {}) {
  return kit::testing::renderImage(mapDesignSize(), scale, colors.background.toQColor(),
                                   [&](QPainter& p) { drawMap(p, colors, o); });
}

// A part of the map, `rect` in design units (y-up), at `scale` pixels per unit.
inline QImage renderRegion(const PSRMapColors& colors, double scale, const QRectF& rect,
                           const RenderOptions& o = {}) {
  return kit::testing::renderRegion(rect, scale, colors.background.toQColor(),
                                    [&](QPainter& p) { drawMap(p, colors, o); });
}

inline QByteArray renderSvg(const PSRMapColors& colors) {
  return kit::testing::renderSvg(mapDesignSize(), [&](QPainter& p) { drawMap(p, colors); });
}

using kit::testing::RecordingPaintDevice;

// The ops recorded for one drawing pass in design coordinates.
inline QVector<RecordingPaintDevice::Op> recordPass(const PSRMapColors& colors, bool strokes,
                                                    bool fill) {
  RecordingPaintDevice device(mapDesignSize());
  QPainter p(&device);
  PSRArtwork::drawDiagram(p, colors, strokes, fill);
  p.end();
  return device.ops();
}

}  // namespace psr::testing
