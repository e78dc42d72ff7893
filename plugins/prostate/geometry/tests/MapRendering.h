#pragma once
// Test and inspection helpers: the map drawn the way the view draws it, a paint device that
// records every fill and stroke, and rendering to images and SVG.

#include <QBuffer>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgGenerator>
#include <QVector>

#include "PSRArtwork.h"
#include "PSRMapGeometry.h"
#include "PSRSegment.h"

namespace psr::testing {

// Maps the y-up design space onto a device `scale` times its size.
inline void applyDesignTransform(QPainter& p, double scale) {
  p.translate(0, PSRMapGeometry::kDesignHeight * scale);
  p.scale(scale, -scale);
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
    auto mark = [&](const PSRPath& path, const QColor& c, double r) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      for (const PSRPath::Element& e : path.elements()) {
        if (e.kind != PSRPath::Close) p.drawEllipse(e.p, r, r);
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
  QImage image(int(PSRMapGeometry::kDesignWidth * scale),
               int(PSRMapGeometry::kDesignHeight * scale), QImage::Format_ARGB32);
  image.fill(colors.background.toQColor());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  applyDesignTransform(p, scale);
  drawMap(p, colors, o);
  p.end();
  return image;
}

// A part of the map, `rect` in design units (y-up), at `scale` pixels per unit.
inline QImage renderRegion(const PSRMapColors& colors, double scale, const QRectF& rect,
                           const RenderOptions& o = {}) {
  QImage image(int(rect.width() * scale), int(rect.height() * scale), QImage::Format_ARGB32);
  image.fill(colors.background.toQColor());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-rect.left() * scale, rect.bottom() * scale);
  p.scale(scale, -scale);
  drawMap(p, colors, o);
  p.end();
  return image;
}

inline QByteArray renderSvg(const PSRMapColors& colors) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(int(PSRMapGeometry::kDesignWidth), int(PSRMapGeometry::kDesignHeight)));
  svg.setViewBox(QRectF(0, 0, PSRMapGeometry::kDesignWidth, PSRMapGeometry::kDesignHeight));
  svg.setResolution(72);
  QPainter p(&svg);
  applyDesignTransform(p, 1);
  drawMap(p, colors);
  p.end();
  return buffer.data();
}

// Metrics of a 254 x 290 design space at 72 dpi, for paint devices that only record.
inline int designSpaceMetric(QPaintDevice::PaintDeviceMetric m) {
  switch (m) {
    case QPaintDevice::PdmWidth:
      return 254;
    case QPaintDevice::PdmHeight:
      return 290;
    case QPaintDevice::PdmDpiX:
    case QPaintDevice::PdmDpiY:
    case QPaintDevice::PdmPhysicalDpiX:
    case QPaintDevice::PdmPhysicalDpiY:
      return 72;
    case QPaintDevice::PdmDepth:
      return 32;
    case QPaintDevice::PdmDevicePixelRatio:
      return 1;
    case QPaintDevice::PdmDevicePixelRatioScaled:
      return int(QPaintDevice::devicePixelRatioFScale());
    default:
      return 0;
  }
}

// A paint device that records every path it is asked to fill or stroke.
class RecordingPaintDevice : public QPaintDevice {
 public:
  struct Op {
    bool fill;          // else stroke
    QPainterPath path;  // in device coordinates
    QPen pen;
    QBrush brush;
  };

  RecordingPaintDevice() : m_engine(this) {}
  QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }
  const QVector<Op>& ops() const { return m_ops; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    return designSpaceMetric(m);
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(RecordingPaintDevice* d) : QPaintEngine(AllFeatures), m_device(d) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& s) override {
      if (s.state() & DirtyPen) m_pen = s.pen();
      if (s.state() & DirtyBrush) m_brush = s.brush();
      if (s.state() & DirtyTransform) m_transform = s.transform();
    }
    void drawPath(const QPainterPath& path) override {
      const bool fills = m_brush.style() != Qt::NoBrush;
      const bool strokes = m_pen.style() != Qt::NoPen;
      if (fills) m_device->m_ops.append({true, m_transform.map(path), m_pen, m_brush});
      if (strokes) m_device->m_ops.append({false, m_transform.map(path), m_pen, m_brush});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    Type type() const override { return User; }

   private:
    RecordingPaintDevice* m_device;
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
  };

  Engine m_engine;
  QVector<Op> m_ops;
};

// The ops recorded for one drawing pass in design coordinates.
inline QVector<RecordingPaintDevice::Op> recordPass(const PSRMapColors& colors, bool strokes,
                                                    bool fill) {
  RecordingPaintDevice device;
  QPainter p(&device);
  PSRArtwork::drawDiagram(p, colors, strokes, fill);
  p.end();
  return device.ops();
}

}  // namespace psr::testing
