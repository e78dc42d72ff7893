#include "kit/LayerCache.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "kit/PoolThreads.h"

namespace kit {

namespace {

bool isWhole(double v) {
  return v == std::round(v);
}

int dotsPerMeter(int dpi) {
  return int(std::lround(dpi / 0.0254));
}

// Below this many pixels drawn (or composed) everything is done on one thread: for the small
// parts a gesture or an edit redraws, the hand-overs would cost more than they save.
constexpr qint64 kConcurrentPixels = 256 * 1024;

// Rows [top, top + height) of `image` as a read-only image of their own, sharing its pixels.
QImage rowsOf(const QImage& image, int top, int height) {
  return QImage(image.constScanLine(top), image.width(), height, image.bytesPerLine(),
                image.format());
}

// The pixels of a premultiplied bitmap that hold any paint (a transparent pixel is all zero), and
// per row the first and last of them (first > last: none). Most of an overlay is transparent: a
// row is first compared whole with a transparent one (the C library's comparison reads many
// bytes at a time).
QRect paintedExtent(const QImage& image, std::vector<std::pair<int, int>>* spans) {
  const int width = image.width();
  spans->assign(size_t(image.height()), {width, -1});
  const std::vector<uchar> transparentRow(size_t(width) * 4, 0);
  int top = -1, bottom = -1, left = width, right = -1;
  for (int y = 0; y < image.height(); ++y) {
    const quint32* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    if (std::memcmp(row, transparentRow.data(), transparentRow.size()) == 0) continue;
    int first = 0;
    while (row[first] == 0) ++first;
    int last = width - 1;
    while (row[last] == 0) --last;
    (*spans)[size_t(y)] = {first, last};
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

int LayerCache::addLayer(const QString& name, Draw draw, Kind kind) {
  return draw ? add(name, std::move(draw), kind) : -1;
}

int LayerCache::addLayer(const QString& name, Kind kind) {
  return add(name, Draw(), kind);
}

int LayerCache::add(const QString& name, Draw draw, Kind kind) {
  if (name.isEmpty() || indexOf(name) >= 0) return -1;
  if (kind == Kind::Kept && !m_layers.empty() && m_layers.back().kind != Kind::Kept) return -1;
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
  if (!l.whole && l.kind != Kind::Live) l.areas.append(area);
}

void LayerCache::invalidateAll() {
  // The bitmaps stay allocated for the next paint of the same size.
  for (Layer& l : m_layers) {
    l.whole = true;
    l.areas.clear();
  }
}

void LayerCache::setOpaque(bool opaque) {
  m_opaque = opaque;
}

void LayerCache::setClipped(int layer, bool clipped) {
  if (layer >= 0 && layer < layerCount()) m_layers[size_t(layer)].clipped = clipped;
}

void LayerCache::setCoversBounds(int layer, bool covers) {
  if (layer >= 0 && layer < layerCount()) m_layers[size_t(layer)].covers = covers;
}

void LayerCache::setConcurrent(bool concurrent, int threads) {
  m_concurrent = concurrent;
  m_threads = std::max(threads, 0);
}

void LayerCache::setDefersFirstDrawing(bool defers) {
  m_defersFirst = defers;
}

void LayerCache::setEnabled(bool enabled) {
  m_enabled = enabled;
  if (enabled) return;
  m_haveSetting = false;
  m_deferred = false;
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

bool LayerCache::keepsOn(QPainter& painter, const QRectF& bounds) {
  Setting setting;
  QPoint origin;
  return settingFor(painter, bounds, &setting, &origin);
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
  paintDirect(painter, bounds, drawingsFor({}));
}

void LayerCache::paintDirect(QPainter& painter, const QRectF& bounds,
                             const std::vector<Draw>& draws) const {
  paintDirect(painter, bounds, drawingsFor(draws));
}

void LayerCache::paintDirect(QPainter& painter, const QRectF& bounds,
                             const Drawings& drawings) const {
  for (size_t i = 0; i < m_layers.size(); ++i)
    drawClipped(m_layers[i], *drawings[i], painter, bounds);
}

void LayerCache::drawClipped(const Layer& layer, const Draw& draw, QPainter& painter,
                             const QRectF& bounds) {
  if (!draw) return;
  painter.save();
  if (layer.clipped) painter.setClipRect(bounds, Qt::IntersectClip);
  draw(painter, bounds);
  painter.restore();
}

void LayerCache::paint(QPainter& painter, const QRectF& bounds) {
  paint(painter, bounds, {});
}

void LayerCache::paint(QPainter& painter, const QRectF& bounds, const std::vector<Draw>& draws) {
  m_stats = PaintStats();
  const Drawings drawings = drawingsFor(draws);
  Setting setting;
  QPoint origin;
  if (!m_enabled || !settingFor(painter, bounds, &setting, &origin)) {
    paintDirect(painter, bounds, drawings);
    return;
  }
  m_stats.kept = true;
  // With a single Kept layer its bitmap is the composition: nothing is composed or copied.
  const Layer* single = singleKeptLayer();
  if (!m_haveSetting || !(setting == m_setting)) adoptSetting(setting, single != nullptr);
  m_device = painter.deviceTransform();
  if (m_defersFirst && owesEverything()) {
    // One painting now; the bitmaps, their clearing and their composition wait for prepare().
    m_stats.kept = false;
    m_stats.deferred = true;
    m_deferred = true;
    if (painter.hasClipping())
      paintDirect(painter, bounds, drawings);
    else
      paintDirectOnPool(painter, bounds, drawings);
    return;
  }
  m_deferred = false;
  const std::vector<QList<QRect>> parts = takePartsToDraw();
  if (std::any_of(parts.begin(), parts.end(), [](const QList<QRect>& p) { return !p.isEmpty(); }))
    drawParts(parts, bounds, drawings, single != nullptr);
  putOnDevice(painter, bounds, origin, single, drawings);
}

void LayerCache::prepare(const QRectF& bounds, const std::vector<Draw>& draws) {
  m_deferred = false;
  if (!m_enabled || !m_haveSetting) return;
  m_stats = PaintStats();
  m_stats.kept = true;
  const std::vector<QList<QRect>> parts = takePartsToDraw();
  if (std::any_of(parts.begin(), parts.end(), [](const QList<QRect>& p) { return !p.isEmpty(); }))
    drawParts(parts, bounds, drawingsFor(draws), singleKeptLayer() != nullptr);
}

bool LayerCache::defersOn(QPainter& painter, const QRectF& bounds) const {
  Setting setting;
  QPoint origin;
  if (!m_enabled || !m_defersFirst || !settingFor(painter, bounds, &setting, &origin)) return false;
  return !m_haveSetting || !(setting == m_setting) || owesEverything();
}

bool LayerCache::owesEverything() const {
  bool any = false;
  for (const Layer& l : m_layers) {
    if (l.kind == Kind::Live) continue;
    if (!l.whole) return false;
    any = true;
  }
  return any;
}

void LayerCache::paintDirectOnPool(QPainter& painter, const QRectF& bounds,
                                   const Drawings& drawings) const {
  // paint() found the device a QImage. A painter of its own over the same pixels, in the device's
  // pixels as the bitmaps are, clipped where the device paints (a widget's exposed region).
  QPaintEngine* engine = painter.paintEngine();
  const auto* pixels = static_cast<const QImage*>(engine->paintDevice());
  const QRegion clip = engine->systemClip();
  const QTransform device = painter.deviceTransform();
  const QPainter::RenderHints hints = painter.renderHints();
  const int dpiX = m_setting.dpiX, dpiY = m_setting.dpiY;
  runOnPoolThread([&] {
    QImage same(const_cast<uchar*>(pixels->constBits()), pixels->width(), pixels->height(),
                pixels->bytesPerLine(), pixels->format());
    same.setDotsPerMeterX(dotsPerMeter(dpiX));
    same.setDotsPerMeterY(dotsPerMeter(dpiY));
    QPainter p(&same);
    if (!clip.isEmpty()) p.setClipRegion(clip);
    p.setRenderHints(hints);
    p.setWorldTransform(device);
    paintDirect(p, bounds, drawings);
  });
}

LayerCache::Drawings LayerCache::drawingsFor(const std::vector<Draw>& draws) const {
  Drawings drawings(m_layers.size());
  for (size_t i = 0; i < m_layers.size(); ++i)
    drawings[i] = i < draws.size() && draws[i] ? &draws[i] : &m_layers[i].draw;
  return drawings;
}

const LayerCache::Layer* LayerCache::singleKeptLayer() const {
  const Layer* single = nullptr;
  for (const Layer& l : m_layers) {
    if (l.kind != Kind::Kept) continue;
    if (single) return nullptr;
    single = &l;
  }
  return single;
}

void LayerCache::adoptSetting(const Setting& setting, bool single) {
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
  if (single)
    m_composite = QImage();
  else
    blank(m_composite);
  for (Layer& l : m_layers) {
    if (l.kind != Kind::Live) {
      if (l.image.size() != setting.size) l.forgetPainted(QRect(QPoint(0, 0), setting.size));
      blank(l.image);
    }
    l.whole = true;
    l.areas.clear();
  }
}

std::vector<QList<QRect>> LayerCache::takePartsToDraw() {
  const QRect full(QPoint(0, 0), m_setting.size);
  std::vector<QList<QRect>> parts(m_layers.size());
  for (size_t i = 0; i < m_layers.size(); ++i) {
    Layer& l = m_layers[i];
    if (l.kind == Kind::Live) continue;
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
  }
  return parts;
}

void LayerCache::notePainted(Layer& layer, const QList<QRect>& parts) {
  const QRect full(QPoint(0, 0), m_setting.size);
  // Where the bitmap holds paint now: found for an Overlay (it is put only there) and for a layer
  // drawn whole; a part drawn again widens what was known.
  if (layer.covers) {
    layer.forgetPainted(full);
  } else if (layer.kind == Kind::Overlay || parts == QList<QRect>{full}) {
    layer.extent = paintedExtent(layer.image, &layer.spans);
  } else if (layer.spans.size() == size_t(full.height())) {
    for (const QRect& r : parts) {
      layer.extent |= r;
      for (int y = r.top(); y <= r.bottom(); ++y) {
        auto& [first, last] = layer.spans[size_t(y)];
        first = std::min(first, r.left());
        last = std::max(last, r.right());
      }
    }
  } else {
    layer.forgetPainted(full);
  }
}

void LayerCache::drawParts(const std::vector<QList<QRect>>& parts, const QRectF& bounds,
                           const Drawings& drawings, bool single) {
  const QRect full(QPoint(0, 0), m_setting.size);
  QRegion changed;
  std::vector<size_t> order;
  for (size_t i = 0; i < m_layers.size(); ++i) {
    if (parts[i].isEmpty()) continue;
    for (const QRect& r : parts[i]) {
      m_stats.pixelsDrawn += qint64(r.width()) * r.height();
      if (m_layers[i].kind == Kind::Kept) changed += r;  // an Overlay is not composed
    }
    m_stats.layersDrawn += 1;
    m_stats.drawnLayers.append(int(i));
    order.push_back(i);
  }
  // The costliest first, so that the last to end starts early.
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return m_layers[a].cost > m_layers[b].cost; });
  std::vector<std::function<void()>> draws;
  for (size_t i : order) {
    // A layer's parts in turn, on one thread; layers at the same time when concurrent.
    draws.push_back([this, i, &parts, &bounds, &drawings] {
      QElapsedTimer timer;
      timer.start();
      Layer& layer = m_layers[i];
      for (const QRect& r : parts[i]) drawLayerPart(layer, *drawings[i], r, bounds);
      notePainted(layer, parts[i]);
      layer.cost = timer.nsecsElapsed();
    });
  }
  if (single) changed = QRegion();
  for (const QRect& r : changed) m_stats.pixelsComposed += qint64(r.width()) * r.height();
  int threads = 1;
  if (m_concurrent && m_stats.pixelsDrawn >= kConcurrentPixels)
    threads = m_threads > 0 ? m_threads : paintingThreads();
  const std::vector<std::function<void()>> composition = compositionJobs(
      changed, threads > 1 && m_stats.pixelsComposed >= kConcurrentPixels ? threads : 1);
  try {
    if (threads > 1) {
      runOnPoolThreads(draws, threads);
      runOnPoolThreads(composition, threads);
    } else {
      runOnPoolThreads({[&draws, &composition] {
                         for (const auto& job : draws) job();
                         for (const auto& job : composition) job();
                       }},
                       1);
    }
  } catch (...) {
    // What was half drawn is drawn again at the next paint, wherever it may have painted.
    for (Layer& l : m_layers) {
      l.whole = true;
      l.forgetPainted(full);
    }
    throw;
  }
}

std::vector<std::function<void()>> LayerCache::compositionJobs(const QRegion& changed, int bands) {
  std::vector<std::function<void()>> jobs;
  if (changed.isEmpty()) return jobs;
  const QRect full(QPoint(0, 0), m_setting.size);
  if (bands <= 1) {
    uchar* rows = m_composite.scanLine(0);
    jobs.push_back([this, rows, full, changed] { compose(rows, full, changed); });
    return jobs;
  }
  // Bands of rows, composed at the same time.
  const int height = (full.height() + bands - 1) / bands;
  for (int top = 0; top < full.height(); top += height) {
    const QRect band(0, top, full.width(), std::min(height, full.height() - top));
    const QRegion part = changed.intersected(band);
    if (part.isEmpty()) continue;
    // Reached here, on one thread: the composition's pixels, without a copy.
    uchar* rows = m_composite.scanLine(band.top());
    jobs.push_back([this, rows, band, part] { compose(rows, band, part); });
  }
  return jobs;
}

void LayerCache::put(QPainter& painter, const QPoint& origin, const QImage& image,
                     const QRect& source, bool opaque) const {
  // Bitmap pixel p lands on device pixel p + origin, whatever redirection or pixel ratio the
  // painter has: no scaling, so the pixels arrive as they are.
  painter.save();
  const QTransform redirection = painter.worldTransform().inverted() * m_device;
  painter.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) *
                            redirection.inverted());
  painter.setOpacity(1);
  // Opaque pixels laid over the device are those pixels: copied, not blended.
  painter.setCompositionMode(opaque ? QPainter::CompositionMode_Source
                                    : QPainter::CompositionMode_SourceOver);
  painter.drawImage(QPointF(source.topLeft()), image, source);
  painter.restore();
}

void LayerCache::putOnDevice(QPainter& painter, const QRectF& bounds, const QPoint& origin,
                             const Layer* single, const Drawings& drawings) const {
  const QRect full(QPoint(0, 0), m_setting.size);
  if (single)
    put(painter, origin, single->image, full, m_opaque);
  else if (std::any_of(m_layers.begin(), m_layers.end(),
                       [](const Layer& l) { return l.kind == Kind::Kept; }))
    put(painter, origin, m_composite, full, m_opaque);
  for (size_t i = 0; i < m_layers.size(); ++i) {
    const Layer& l = m_layers[i];
    if (l.kind == Kind::Live)
      drawClipped(l, *drawings[i], painter, bounds);
    else if (l.kind == Kind::Overlay && !l.extent.isEmpty())
      put(painter, origin, l.image, l.extent, false);
  }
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

void LayerCache::drawLayerPart(Layer& layer, const Draw& draw, const QRect& part,
                               const QRectF& bounds) {
  const bool whole = part == QRect(QPoint(0, 0), m_setting.size);
  // A layer that covers what it draws with opaque paint first needs no clearing.
  if (whole && !layer.covers) {
    // Only where the last drawing left paint, when that is known: elsewhere the pixels are
    // transparent already.
    if (layer.spans.size() != size_t(layer.image.height())) {
      layer.image.fill(Qt::transparent);
    } else {
      uchar* bits = layer.image.bits();
      const qsizetype line = layer.image.bytesPerLine();
      for (int y = layer.extent.top(); y <= layer.extent.bottom(); ++y) {
        const auto [first, last] = layer.spans[size_t(y)];
        if (first <= last)
          std::memset(bits + y * line + qsizetype(first) * 4, 0, size_t(last - first + 1) * 4);
      }
    }
  }
  QPainter p(&layer.image);
  if (!whole && !layer.covers) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(part, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // Always clipped to a rectangle (device pixels, so before the transform): Qt rasterizes strokes
  // thinner than a pixel apart with and without a clip, or under a clip of several rectangles;
  // under one rectangle a part drawn again is to the bit what a whole drawing gives. A layer
  // drawn whole without a clip gives the pixels of its drawing without one.
  if (!whole || layer.clipped) p.setClipRect(part);
  p.setRenderHints(m_setting.hints);
  p.setTransform(m_setting.local);
  const QRectF area =
      whole ? bounds : m_setting.local.inverted().mapRect(QRectF(part)).intersected(bounds);
  if (draw) draw(p, area);
}

void LayerCache::compose(uchar* rows, const QRect& band, const QRegion& region) const {
  const Layer* bottom = nullptr;
  for (const Layer& l : m_layers)
    if (l.kind == Kind::Kept) {
      bottom = &l;
      break;
    }
  if (!bottom) return;
  // The band's rows of every bitmap, as images of their own: bands are composed at the same time.
  const auto layerRows = [&band](const QImage& image) {
    return rowsOf(image, band.top(), band.height());
  };
  QImage target(rows, m_composite.width(), band.height(), m_composite.bytesPerLine(),
                m_composite.format());
  const QPoint shift(0, -band.top());
  QPainter p(&target);
  for (const QRect& area : region) {
    const QRect r = area.translated(shift);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(r.topLeft(), layerRows(bottom->image), r);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Each upper layer where it holds paint (elsewhere its pixels change nothing).
    for (const Layer& l : m_layers) {
      if (l.kind != Kind::Kept || &l == bottom) continue;
      const QRect painted = (area & l.extent).translated(shift);
      if (!painted.isEmpty()) p.drawImage(painted.topLeft(), layerRows(l.image), painted);
    }
  }
}

}  // namespace kit
