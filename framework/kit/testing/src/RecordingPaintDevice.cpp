/*
 * Records what a QPainter draws, for tests to inspect afterwards. QPainter hands each shape to
 * Engine, which maps it through the last transform it was given and appends it to the device's op
 * list, or to its text list for text. The device reports its size, a resolution of 72 dpi, 32-bit
 * depth and a pixel ratio of 1. clear() empties both lists, so one device can record several
 * paintings.
 */
#include "kit/testing/RecordingPaintDevice.h"

#include <QTextItem>
#include <QTransform>
#include <cmath>
#include <limits>

namespace kit::testing {

class RecordingPaintDevice::Engine : public QPaintEngine {
 public:
  explicit Engine(RecordingPaintDevice* device) : QPaintEngine(AllFeatures), m_device(device) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Only the parts flagged dirty are copied. Pen, brush, transform and font keep whatever was last
  // set until QPainter reports a change.
  void updateState(const QPaintEngineState& s) override {
    if (s.state() & DirtyPen) m_pen = s.pen();
    if (s.state() & DirtyBrush) m_brush = s.brush();
    if (s.state() & DirtyTransform) m_transform = s.transform();
    if (s.state() & DirtyFont) m_font = s.font();
  }
  // Each op is stored in device coordinates. A shape with both a brush and a pen yields two ops,
  // fill first and then stroke. A shape with neither records nothing.
  void drawPath(const QPainterPath& path) override {
    const QPainterPath mapped = m_transform.map(path);
    if (m_brush.style() != Qt::NoBrush) m_device->m_ops.append({true, mapped, m_pen, m_brush});
    if (m_pen.style() != Qt::NoPen) m_device->m_ops.append({false, mapped, m_pen, m_brush});
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPainterPath path;
    if (count <= 0) return;
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    if (mode != PolylineMode) path.closeSubpath();
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    const QBrush brush = m_brush;
    // A polyline is open, so the brush is dropped for its single drawPath call and then restored.
    // It records only a stroke.
    if (mode == PolylineMode) m_brush = Qt::NoBrush;
    drawPath(path);
    m_brush = brush;
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    // The box runs up from the baseline by the ascent and down by the descent. A baseline at y 100
    // with ascent 8 and descent 2 gives a top of 92 and a height of 10.
    const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    m_device->m_texts.append(
        {item.text(), item.font(), m_transform.mapRect(box), m_transform.map(p)});
  }
  Type type() const override { return User; }

 private:
  RecordingPaintDevice* m_device;
  QPen m_pen;
  QBrush m_brush;
  QFont m_font;
  QTransform m_transform;
};

RecordingPaintDevice::RecordingPaintDevice(QSizeF designSize)
    : m_size(int(std::lround(designSize.width())), int(std::lround(designSize.height()))),
      m_engine(std::make_unique<Engine>(this)) {}

RecordingPaintDevice::~RecordingPaintDevice() = default;

QPaintEngine* RecordingPaintDevice::paintEngine() const {
  return m_engine.get();
}

void RecordingPaintDevice::clear() {
  m_ops.clear();
  m_texts.clear();
}

int RecordingPaintDevice::metric(PaintDeviceMetric m) const {
  switch (m) {
    case PdmWidth:
    case PdmWidthMM:
      // Sizes are in points at 72 per inch. A width of 595 reads as 595 * 25.4 / 72 = 209.9,
      // rounded to 210 mm.
      return m == PdmWidth ? m_size.width() : int(std::lround(m_size.width() * 25.4 / 72));
    case PdmHeight:
    case PdmHeightMM:
      return m == PdmHeight ? m_size.height() : int(std::lround(m_size.height() * 25.4 / 72));
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 72;
    case PdmDepth:
      return 32;
    case PdmNumColors:
      return std::numeric_limits<int>::max();
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return int(QPaintDevice::devicePixelRatioFScale());
  }
  return 0;
}

}  // namespace kit::testing
