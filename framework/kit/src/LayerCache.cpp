#include "kit/LayerCache.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <cmath>
#include <exception>

namespace kit {

namespace {

bool isWhole(double v) {
  return v == std::round(v);
}

int dotsPerMeter(int dpi) {
  return int(std::lround(dpi / 0.0254));
}

// Runs `work` on a thread of Qt's global pool while this thread waits. Qt 6 spreads every
// antialiased fill of more than a few rows over that pool unless it is painting on one of its
// threads; for a diagram's many small paths the hand-overs cost several times the painting.
void runOnPoolThread(const std::function<void()>& work) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool->contains(QThread::currentThread())) {
    work();
    return;
  }
  std::exception_ptr failure;
  QSemaphore done;
  pool->reserveThread();  // a thread even when the pool is busy
  pool->startOnReservedThread([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.release();
  });
  done.acquire();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

int LayerCache::addLayer(const QString& name, Draw draw, Kind kind) {
  if (name.isEmpty() || indexOf(name) >= 0 || !draw) return -1;
  if (kind == Kind::Kept && !m_layers.empty() && m_layers.back().kind == Kind::Live) return -1;
  Layer layer;
  layer.name = name;
  layer.draw = std::move(draw);
  layer.kind = kind;
  m_layers.push_back(std::move(layer));
  return int(m_layers.size()) - 1;
}

int LayerCache::indexOf(const QString& name) const {
  for (size_t i = 0; i < m_layers.size(); ++i)
    if (m_layers[i].name == name) return int(i);
  return -1;
}

QString LayerCache::name(int layer) const {
  return layer >= 0 && layer < layerCount() ? m_layers[size_t(layer)].name : QString();
}

LayerCache::Kind LayerCache::kind(int layer) const {
  return layer >= 0 && layer < layerCount() ? m_layers[size_t(layer)].kind : Kind::Live;
}

void LayerCache::invalidate(int layer) {
  if (layer < 0 || layer >= layerCount()) return;
  Layer& l = m_layers[size_t(layer)];
  l.whole = true;
  l.areas.clear();
}

void LayerCache::invalidate(int layer, const QRectF& area) {
  if (layer < 0 || layer >= layerCount() || area.isEmpty()) return;
  Layer& l = m_layers[size_t(layer)];
  if (!l.whole && l.kind == Kind::Kept) l.areas.append(area);
}

void LayerCache::invalidateAll() {
  // The bitmaps stay allocated for the next paint of the same size.
  for (Layer& l : m_layers) {
    l.whole = true;
    l.areas.clear();
  }
}

void LayerCache::setEnabled(bool enabled) {
  m_enabled = enabled;
  if (enabled) return;
  m_haveSetting = false;
  m_composite = QImage();
  for (Layer& l : m_layers) {
    l.image = QImage();
    l.whole = true;
    l.areas.clear();
  }
}

QImage LayerCache::layerImage(int layer) const {
  return layer >= 0 && layer < layerCount() ? m_layers[size_t(layer)].image : QImage();
}

bool LayerCache::settingFor(QPainter& painter, const QRectF& bounds, Setting* setting,
                            QPoint* origin) {
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
  if (!target || target->devType() != QInternal::Image || !painter.device()) return false;
  const QTransform device = painter.deviceTransform();
  if (device.type() > QTransform::TxScale) return false;
  const QRectF area = device.mapRect(bounds);
  if (area.isEmpty() || !isWhole(area.x()) || !isWhole(area.y()) || !isWhole(area.width()) ||
      !isWhole(area.height()))
    return false;
  *origin = area.topLeft().toPoint();
  setting->local = device * QTransform::fromTranslate(-origin->x(), -origin->y());
  setting->size = area.size().toSize();
  setting->hints = painter.renderHints();
  // The callbacks size their text by the device they are told of (a widget, an image).
  setting->dpiX = painter.device()->logicalDpiX();
  setting->dpiY = painter.device()->logicalDpiY();
  return true;
}

void LayerCache::paintDirect(QPainter& painter, const QRectF& bounds) const {
  for (const Layer& l : m_layers) drawClipped(l, painter, bounds);
}

void LayerCache::drawClipped(const Layer& layer, QPainter& painter, const QRectF& bounds) {
  painter.save();
  painter.setClipRect(bounds, Qt::IntersectClip);
  layer.draw(painter, bounds);
  painter.restore();
}

void LayerCache::paint(QPainter& painter, const QRectF& bounds) {
  m_stats = PaintStats();
  Setting setting;
  QPoint origin;
  if (!m_enabled || !settingFor(painter, bounds, &setting, &origin)) {
    paintDirect(painter, bounds);
    return;
  }
  m_stats.kept = true;
  if (!m_haveSetting || !(setting == m_setting)) {
    m_setting = setting;
    m_haveSetting = true;
    m_stats.settingChanged = true;
    // Every pixel is drawn (or cleared) and composed before it is shown.
    const auto blank = [&setting](QImage& image) {
      if (image.size() != setting.size)
        image = QImage(setting.size, QImage::Format_ARGB32_Premultiplied);
      image.setDotsPerMeterX(dotsPerMeter(setting.dpiX));
      image.setDotsPerMeterY(dotsPerMeter(setting.dpiY));
    };
    blank(m_composite);
    for (Layer& l : m_layers) {
      if (l.kind == Kind::Kept) blank(l.image);
      l.whole = true;
      l.areas.clear();
    }
  }
  m_device = painter.deviceTransform();

  const QRect full(QPoint(0, 0), m_setting.size);
  // What each Kept layer must draw.
  std::vector<QList<QRect>> parts(m_layers.size());
  bool any = false;
  for (size_t i = 0; i < m_layers.size(); ++i) {
    Layer& l = m_layers[i];
    if (l.kind != Kind::Kept) continue;
    if (l.whole) {
      parts[i] = {full};
    } else {
      // Outward to whole pixels, and two more for antialiasing (Qt's strokes thinner than a
      // pixel shade the pixels beside the one a line crosses).
      for (const QRectF& a : std::as_const(l.areas)) {
        const QRect r = m_setting.local.mapRect(a).toAlignedRect().adjusted(-2, -2, 2, 2) & full;
        if (!r.isEmpty()) parts[i].append(r);
      }
      parts[i] = mergedRects(std::move(parts[i]));
    }
    l.whole = false;
    l.areas.clear();
    any = any || !parts[i].isEmpty();
  }
  if (any) {
    runOnPoolThread([&] {
      QRegion changed;
      for (size_t i = 0; i < m_layers.size(); ++i) {
        if (parts[i].isEmpty()) continue;
        for (const QRect& r : std::as_const(parts[i])) {
          drawLayerPart(m_layers[i], r, bounds);
          m_stats.pixelsDrawn += qint64(r.width()) * r.height();
          changed += r;
        }
        m_stats.layersDrawn += 1;
        m_stats.drawnLayers.append(int(i));
      }
      compose(changed);
    });
  }

  bool anyKept = false;
  for (const Layer& l : m_layers) anyKept = anyKept || l.kind == Kind::Kept;
  if (anyKept) {
    // Bitmap pixel p lands on device pixel p + origin, whatever redirection or pixel ratio the
    // painter has: no scaling, so the pixels arrive as they are.
    painter.save();
    const QTransform redirection = painter.worldTransform().inverted() * m_device;
    painter.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) *
                              redirection.inverted());
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), m_composite);
    painter.restore();
  }
  for (const Layer& l : m_layers)
    if (l.kind == Kind::Live) drawClipped(l, painter, bounds);
}

QList<QRect> LayerCache::mergedRects(QList<QRect> rects) {
  // Parts that overlap or touch are drawn as one: fewer passes over the layer's callback.
  for (bool merged = true; merged;) {
    merged = false;
    for (qsizetype i = 0; i < rects.size() && !merged; ++i)
      for (qsizetype j = i + 1; j < rects.size() && !merged; ++j)
        if (rects[i].adjusted(-1, -1, 1, 1).intersects(rects[j])) {
          rects[i] |= rects[j];
          rects.removeAt(j);
          merged = true;
        }
  }
  return rects;
}

void LayerCache::drawLayerPart(Layer& layer, const QRect& part, const QRectF& bounds) {
  const bool whole = part == QRect(QPoint(0, 0), m_setting.size);
  if (whole) layer.image.fill(Qt::transparent);
  QPainter p(&layer.image);
  if (!whole) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(part, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // Always clipped to a rectangle (device pixels, so before the transform): Qt rasterizes strokes
  // thinner than a pixel apart with and without a clip, or under a clip of several rectangles;
  // under one rectangle a part drawn again is to the bit what a whole drawing gives.
  p.setClipRect(part);
  p.setRenderHints(m_setting.hints);
  p.setTransform(m_setting.local);
  const QRectF area =
      whole ? bounds : m_setting.local.inverted().mapRect(QRectF(part)).intersected(bounds);
  layer.draw(p, area);
}

void LayerCache::compose(const QRegion& region) {
  const Layer* bottom = nullptr;
  for (const Layer& l : m_layers)
    if (l.kind == Kind::Kept) {
      bottom = &l;
      break;
    }
  if (!bottom) return;
  QPainter p(&m_composite);
  for (const QRect& r : region) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(r.topLeft(), bottom->image, r);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Layer& l : m_layers)
      if (l.kind == Kind::Kept && &l != bottom) p.drawImage(r.topLeft(), l.image, r);
    m_stats.pixelsComposed += qint64(r.width()) * r.height();
  }
}

}  // namespace kit
