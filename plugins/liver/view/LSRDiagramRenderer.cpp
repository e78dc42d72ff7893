#include "LSRDiagramRenderer.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "LSRArtwork.h"
#include "LSRDiagramController.h"
#include "LSRLesion.h"
#include "LSRLesionRepresentation.h"
#include "LSRLiverGeometry.h"
#include "LSRSegment.h"
#include "foundation/Log.h"
#include "kit/DiagramFonts.h"
#include "kit/DisjointDrawing.h"
#include "kit/LayerCache.h"
#include "kit/PoolThreads.h"

namespace lsr {

namespace rendering {  // this file's own pieces, named so the renderer's members may hold them

constexpr double kSegmentLineWidth = 0.5;
const n2::Color kSegmentStroke = n2::Color::white(0, 0.5);

QPen segmentPen() {
  QPen pen(kSegmentStroke.toQColor(), kSegmentLineWidth);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

void drawSegment(QPainter& painter, const LSRSegment& segment, const QPen& pen,
                 const n2::Color& fill) {
  painter.strokePath(segment.path(), pen);
  // A normal segment's fill is the clear colour, which paints nothing.
  if (fill.a > 0) painter.fillPath(segment.path(), fill.toQColor());
}

// A segment's extent, outline included, kept with the path it was found for.
struct SegmentBounds {
  QPainterPath path;
  QRectF bounds;
};

// Passes 1 to 4 as one list of items in drawing order, each drawn by itself: the contours, the
// segments (each stroked, then filled with its fill), the decorations, the titles. A painting in
// one pass draws them in turn; a kept one draws those whose device pixels lie apart at the same
// time (drawArtworkApart).
class ArtworkItems {
 public:
  ArtworkItems(const QList<LSRSegment*>& segments, const QList<n2::Color>& fills)
      : m_segments(segments), m_fills(fills), m_pen(segmentPen()) {}

  int count() const {
    return kContours + int(m_segments.size()) + kDecorations +
           int(LSRLiverGeometry::titles().size());
  }

  void draw(QPainter& painter, int item) const {
    if (item < kContours) return LSRArtwork::drawContour(painter, item + 1);
    item -= kContours;
    if (item < m_segments.size())
      return drawSegment(painter, *m_segments[item], m_pen, m_fills[item]);
    item -= int(m_segments.size());
    if (item < kDecorations) return LSRArtwork::drawDecoration(painter, item + 1);
    LSRArtwork::drawTitle(painter, item - kDecorations + 1);
  }

  // Where item `item` may paint (painter units); the segments' extents are kept in `known` with
  // the paths they were found for.
  QRectF reach(int item, std::vector<SegmentBounds>& known) const {
    if (item < kContours) return LSRArtwork::contourBounds(item + 1);
    item -= kContours;
    if (item < m_segments.size()) {
      known.resize(size_t(m_segments.size()));
      SegmentBounds& k = known[size_t(item)];
      // The same path unless the segment's was replaced (an implicitly shared copy compares fast).
      if (k.bounds.isNull() || !(k.path == m_segments[item]->path())) {
        k.path = m_segments[item]->path();
        k.bounds = kit::strokeBounds(k.path, m_pen);
      }
      return k.bounds;
    }
    item -= int(m_segments.size());
    if (item < kDecorations) return LSRArtwork::decorationBounds(item + 1);
    return LSRArtwork::titleBounds(item - kDecorations + 1);
  }

 private:
  static constexpr int kContours = LSRLiverGeometry::kOutlineCount;
  static constexpr int kDecorations = LSRLiverGeometry::kDecorationCount;
  const QList<LSRSegment*>& m_segments;
  const QList<n2::Color>& m_fills;
  const QPen m_pen;
};

// The artwork's items whose device pixels lie apart (the two figures) drawn at the same time into
// the painter's bitmap (kit/DisjointDrawing.h), to the pixels of drawing them in turn.
void drawArtworkApart(QPainter& painter, const QList<LSRSegment*>& segments,
                      const QList<n2::Color>& fills, std::vector<SegmentBounds>& known) {
  const ArtworkItems artwork(segments, fills);
  kit::DisjointItems items(painter.deviceTransform());
  for (int i = 0; i < artwork.count(); ++i) items.add(artwork.reach(i, known));
  kit::drawDisjoint(painter, items, kit::paintingThreads(),
                    [&](QPainter& p, const std::function<bool(size_t)>& takes) {
                      for (int i = 0; i < artwork.count(); ++i)
                        if (takes(size_t(i))) artwork.draw(p, i);
                    });
}

// Room around an icon's frame for its border (half of 4 units when selected, and a unit of
// antialiasing), or for its outside badge (a disc of radius up to 15 whose centre lies on the
// frame's diagonal), in design units.
constexpr double kIconMargin = 3;
constexpr double kBadgeMargin = 16;
// Positions within a device pixel are told apart to this fraction.
constexpr int kSubpixelSteps = 4;
constexpr int kMaxKeptHighlights = 12;
constexpr qsizetype kIconBudgetBytes = 32 * 1024 * 1024;
// From this many icon pictures to draw at once, they are drawn on other threads.
constexpr size_t kIconsAtOnce = 8;

int iconThreads() {
  return std::clamp(QThread::idealThreadCount() - 2, 1, 6);
}

struct IconKey {
  qint64 diagnostic;
  float iconSize;
  qint32 number;
  bool selected;
  bool outside;
  double opacity;
  quint64 selection;
  double scale;
  int qx, qy;
  friend bool operator==(const IconKey&, const IconKey&) = default;
};

size_t qHash(const IconKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.diagnostic, k.iconSize, k.number, k.selected, k.outside, k.opacity,
                    k.selection, k.scale, k.qx, k.qy);
}

// Each segment's fill with the segments of `mask` lit and the others normal, asked of the
// segments themselves (whose states are put back). Main thread.
QList<n2::Color> segmentFills(const QList<LSRSegment*>& segments, quint32 mask) {
  QList<n2::Color> fills;
  for (LSRSegment* segment : segments) {
    const quint64 state = segment->state();
    segment->setState(fills.size() < 32 && (mask & (1u << fills.size()))
                          ? LSRSegmentStateHighlighted
                          : LSRSegmentStateNormal);
    fills.append(segment->backgroundColor());
    segment->setState(state);
  }
  return fills;
}

quint32 litMask(const QList<LSRSegment*>& segments) {
  quint32 mask = 0;
  for (int i = 0; i < segments.size() && i < 32; ++i)
    if (segments[i]->state() == LSRSegmentStateHighlighted) mask |= 1u << i;
  return mask;
}

// Where one icon's picture goes: its look, the whole device pixel of its top left and the
// design area it covers.
struct IconPlacement {
  IconKey key;
  QPoint pixel;
  QRectF frame;
  QRectF area;
  double x, y;  // the area's top left in device pixels
};

IconPlacement placeIcon(LSRLesion* lesion, const QTransform& fit, const LSRIconColors& colors) {
  LSRLesionRepresentation* icon = lesion->representation();
  IconPlacement p;
  p.frame = icon->drawingRect();
  const double margin = icon->outside() ? kBadgeMargin : kIconMargin;
  p.area = p.frame.adjusted(-margin, -margin, margin, margin);
  // The device position of the area's top left (its highest y), split into whole pixels and
  // quarters.
  p.x = fit.m11() * p.area.left() + fit.dx();
  p.y = fit.m22() * (p.area.top() + p.area.height()) + fit.dy();
  p.pixel = QPoint(int(std::floor(p.x)), int(std::floor(p.y)));
  int qx = int(std::lround((p.x - p.pixel.x()) * kSubpixelSteps));
  int qy = int(std::lround((p.y - p.pixel.y()) * kSubpixelSteps));
  if (qx == kSubpixelSteps) p.pixel.rx() += 1, qx = 0;
  if (qy == kSubpixelSteps) p.pixel.ry() += 1, qy = 0;
  p.key = IconKey{lesion->diagnostic(),
                  lesion->iconSize(),
                  lesion->number(),
                  icon->selected(),
                  icon->outside(),
                  icon->opacity(),
                  colors.selection.toQColor().rgba64(),
                  fit.m11(),
                  qx,
                  qy};
  return p;
}

// The size of an icon's picture, in device pixels.
QSize iconPictureSize(const IconPlacement& p, const QTransform& fit) {
  const double scale = fit.m11();
  return QSize(int(std::ceil(scale * p.area.width())) + 2,
               int(std::ceil(scale * p.area.height())) + 2);
}

// Draws an icon onto `painter`, whose device is a picture's pixels with their top left at (0, 0):
// an antialiased painter with its default state.
void drawIconAtPictureOrigin(QPainter& painter, LSRLesion* lesion, const IconPlacement& p,
                             const QTransform& fit, const LSRIconColors& colors) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(fit * QTransform::fromTranslate(-p.x + double(p.key.qx) / kSubpixelSteps,
                                                       -p.y + double(p.key.qy) / kSubpixelSteps));
  LSRLesionRepresentationPainter::drawInRect(painter, *lesion->representation(), p.frame, colors);
}

// An icon's picture: the pixels of `image` within `rect` (a bitmap of its own, or the sheet that
// holds the pictures a first painting drew).
struct IconPicture {
  QImage image;
  QRect rect;
  // What keeping it costs, as a bitmap of its own.
  qsizetype bytes() const { return qsizetype(rect.width()) * rect.height() * 4; }
};

// The largest icon, in design units (an icon size of 100: 100 / 100 x 90 + 30), with room for its
// badge on either side.
constexpr double kLargestIconArea = 120 + 2 * kBadgeMargin;

// Draws icons' pictures one after another with one painter, each at the top left of a scratch
// bitmap with the transform a bitmap of its own would have: a painter made for every picture cost
// more than the drawing. The scratch is as large as the largest picture at the fit's scale, so
// that every picture at a scale is drawn on a device of one size whichever painting draws it. An
// icon paints within its picture (the margins are made for that): clearing the part the last
// picture took leaves the scratch clear for the next. One thread at a time.
class IconPictureDrawer {
 public:
  IconPictureDrawer(const QTransform& fit, const LSRIconColors& colors)
      : m_fit(fit), m_colors(colors) {}
  IconPictureDrawer(const IconPictureDrawer&) = delete;
  IconPictureDrawer& operator=(const IconPictureDrawer&) = delete;

  // Draws the picture of `lesion`'s icon placed at `p`: its pixels are scratch() within the
  // rectangle returned, until the next drawing.
  QRect draw(LSRLesion* lesion, const IconPlacement& p) {
    const QRect rect(QPoint(0, 0), iconPictureSize(p, m_fit));
    const int largest = int(std::ceil(m_fit.m11() * kLargestIconArea)) + 2;
    const QSize needed = rect.size().expandedTo(QSize(largest, largest));
    if (m_scratch.width() < needed.width() || m_scratch.height() < needed.height()) {
      m_painter.reset();
      m_scratch = QImage(needed.expandedTo(m_scratch.size()), QImage::Format_ARGB32_Premultiplied);
      m_scratch.fill(Qt::transparent);
      m_bits = m_scratch.bits();  // the scratch is this drawer's alone: no copy is made
      m_painter.emplace(&m_scratch);
    } else {
      // Transparent is all zero bytes.
      for (int y = m_used.top(); y <= m_used.bottom(); ++y)
        std::memset(m_bits + qsizetype(y) * m_scratch.bytesPerLine() + qsizetype(m_used.left()) * 4,
                    0, size_t(m_used.width()) * 4);
    }
    drawIconAtPictureOrigin(*m_painter, lesion, p, m_fit, m_colors);
    m_used = rect;
    return rect;
  }
  const QImage& scratch() const { return m_scratch; }
  // The picture in `rect` of the scratch as a bitmap of its own.
  IconPicture copy(const QRect& rect) const {
    return {m_scratch.copy(rect), QRect(QPoint(0, 0), rect.size())};
  }

 private:
  const QTransform m_fit;
  const LSRIconColors m_colors;
  QImage m_scratch;
  uchar* m_bits = nullptr;            // m_scratch's pixels
  std::optional<QPainter> m_painter;  // on m_scratch, ended before it goes
  QRect m_used;
};

// The pictures a first painting draws, copied one by one from the drawer's scratch into one
// bitmap (in rows), so that keeping them costs one allocation; the kept pictures share it. The
// bitmap of an earlier sheet whose pictures are all gone (an invalidation) is used again, as the
// layers' bitmaps are: a new one costs the system's zeroing of its pages on top of the copies.
class IconSheet {
 public:
  // Room for pictures of `sizes`, in that order; `spare` is used when it is large enough and no
  // picture holds it any more, and becomes this sheet's bitmap.
  IconSheet(const std::vector<QSize>& sizes, QImage& spare) {
    constexpr int kRow = 1024;
    int width = kRow;
    for (const QSize& size : sizes) width = std::max(width, size.width());
    QPoint at(0, 0);
    int rowHeight = 0;
    for (const QSize& size : sizes) {
      if (at.x() + size.width() > width) at = QPoint(0, at.y() + std::exchange(rowHeight, 0));
      m_places.emplace_back(at, size);
      at.rx() += size.width();
      rowHeight = std::max(rowHeight, size.height());
    }
    if (sizes.empty()) return;
    const QSize size(width, at.y() + rowHeight);
    if (spare.isDetached() && spare.width() == size.width() && spare.height() >= size.height())
      m_sheet = spare;
    else
      m_sheet = QImage(size, QImage::Format_ARGB32_Premultiplied);
    spare = QImage();  // held by this sheet alone while it is written
    m_spare = &spare;
  }
  ~IconSheet() {
    if (m_spare) *m_spare = m_sheet;
  }
  IconSheet(const IconSheet&) = delete;
  IconSheet& operator=(const IconSheet&) = delete;

  // The next picture: `rect` of `scratch` copied into its place.
  void add(const QImage& scratch, const QRect& rect) {
    const QRect& place = m_places[m_added++];
    Q_ASSERT(place.size() == rect.size());
    const size_t bytes = size_t(rect.width()) * 4;
    uchar* to = m_sheet.bits() + qsizetype(place.top()) * m_sheet.bytesPerLine() +
                qsizetype(place.left()) * 4;
    for (int y = 0; y < rect.height(); ++y, to += m_sheet.bytesPerLine())
      std::memcpy(to, scratch.constScanLine(rect.top() + y) + qsizetype(rect.left()) * 4, bytes);
  }
  // The pictures added, in order.
  std::vector<IconPicture> pictures() const {
    std::vector<IconPicture> out;
    for (size_t i = 0; i < m_added; ++i) out.push_back({m_sheet, m_places[i]});
    return out;
  }

 private:
  std::vector<QRect> m_places;
  size_t m_added = 0;
  QImage m_sheet;
  QImage* m_spare = nullptr;
};

// Lays bitmaps pixel for pixel at device pixels onto a painter, whose world transform, and what
// lies between it and the device (the pixel ratio, the widget's offset in its window's backing
// store), is undone while this lives.
class DevicePixels {
 public:
  explicit DevicePixels(QPainter& painter) : m_painter(painter) {
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
  }
  ~DevicePixels() { m_painter.restore(); }
  DevicePixels(const DevicePixels&) = delete;
  DevicePixels& operator=(const DevicePixels&) = delete;

  // `source` of `image` with its top left at device pixel `pixel`.
  void put(const QPoint& pixel, const QImage& image, const QRect& source,
           QPainter::CompositionMode mode) {
    if (m_painter.compositionMode() != mode) m_painter.setCompositionMode(mode);
    m_painter.drawImage(pixel, image, source);
  }
  void put(const QPoint& pixel, const IconPicture& picture) {
    put(pixel, picture.image, picture.rect, QPainter::CompositionMode_SourceOver);
  }

 private:
  QPainter& m_painter;
};

// Icon pictures drawn at the same time on threads of Qt's global pool, while the painting thread
// has the layer cache draw the artwork (on another of them). Each picture is drawn into its own
// image by one thread; an icon's representation is touched only by the thread drawing it. wait()
// (also run by the destructor, so that nothing is left drawing on the stack's data) rethrows the
// first exception of a drawing.
class IconJobs {
 public:
  struct Job {
    LSRLesion* lesion;
    IconPlacement placement;
    IconPicture picture;
  };

  IconJobs(std::vector<Job> jobs, const QTransform& fit, const LSRIconColors& colors)
      : m_jobs(std::move(jobs)), m_fit(fit), m_colors(colors) {}
  ~IconJobs() { waitForAll(); }
  IconJobs(const IconJobs&) = delete;
  IconJobs& operator=(const IconJobs&) = delete;

  // On `threads` pool threads (at the most one per picture), or on this one.
  void start(int threads) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int workers = std::min(threads, int(m_jobs.size()));
    if (workers < 2 || pool->contains(QThread::currentThread())) {
      work();
      return;
    }
    for (int w = 0; w < workers; ++w) {
      ++m_started;
      pool->reserveThread();  // a thread even when the pool is busy
      pool->startOnReservedThread([this] {
        work();
        m_done.release();
      });
    }
  }

  // Draws what no thread has taken yet on this one, then waits for the others.
  std::vector<Job>& wait() {
    work();
    waitForAll();
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    return m_jobs;
  }

 private:
  void work() {
    std::optional<IconPictureDrawer> drawer;
    for (size_t i = m_next++; i < m_jobs.size(); i = m_next++) {
      Job& job = m_jobs[i];
      try {
        if (!drawer) drawer.emplace(m_fit, m_colors);
        job.picture = drawer->copy(drawer->draw(job.lesion, job.placement));
      } catch (...) {
        drawer.reset();  // its painter's state is not known any more
        const std::lock_guard<std::mutex> lock(m_failureLock);
        if (!m_failure) m_failure = std::current_exception();
      }
    }
  }
  void waitForAll() {
    m_done.acquire(m_started);
    m_started = 0;
  }

  std::vector<Job> m_jobs;
  const QTransform m_fit;
  const LSRIconColors m_colors;
  std::atomic<size_t> m_next{0};

 public:
 private:
  QSemaphore m_done;
  int m_started = 0;
  std::mutex m_failureLock;
  std::exception_ptr m_failure;
};

}  // namespace rendering
using namespace rendering;

struct LSRDiagramRenderer::Kept {
  struct Fit {
    QRect deviceRect;  // the view's bounds in device pixels
    QTransform fit;    // design to the artwork's pixels (the device, shifted to deviceRect)
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  struct Highlight {
    quint32 mask;
    QRect rect;  // in the artwork's pixels
    QImage image;
  };
  // What the painting under way draws, for the layers' callbacks.
  struct Frame {
    QRectF bounds;
    QTransform designToView;
    QTransform deviceFit;  // design to device pixels
    QRect deviceRect;
    const QList<LSRSegment*>* segments = nullptr;
    quint32 mask = 0;
    QList<n2::Color> unlitFills;  // the segments' fills with none lit
    QList<IconPlacement> icons;   // in drawing order
    QList<LSRLesion*> lesions;    // the same order
    IconJobs* jobs = nullptr;     // the pictures being drawn meanwhile
    LSRIconColors colors;
  };

  Kept();

  // Layers: the artwork with no segment lit, on white (kept); the lit segments' part of the
  // artwork, and the icons' pictures (both laid from their own kept images at every painting).
  kit::LayerCache layers;
  int artworkLayer = -1;
  std::vector<SegmentBounds> segmentBounds;  // the artwork layer's, drawn on its thread
  Fit built;                                 // the fit the kept artwork and highlights are for
  bool haveBuilt = false;
  QTransform device;  // the last kept painting's painter to device pixels, for keepPixels()

  QList<Highlight> highlights;  // least recently used first

  QHash<IconKey, IconPicture> icons;
  QList<IconKey> iconOrder;  // least recently used first
  // The pictures the last first painting drew, kept once it is followed (keepPixels()).
  QHash<IconKey, IconPicture> pictures;
  qsizetype iconBytes = 0;
  QImage spareSheet;  // the last first painting's sheet (IconSheet)

  // The artwork (passes 1 to 4) on white, with the segments of `mask` lit, of the part `rect` of
  // the artwork's pixels.
  QImage drawArtwork(const QList<LSRSegment*>& segments, quint32 mask, const QRect& rect) const {
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(built.fit * QTransform::fromTranslate(-rect.left(), -rect.top()));
    LSRDiagramRenderer::drawArtwork(painter, segments, segmentFills(segments, mask));
    return image;
  }

  const Highlight& highlight(const QList<LSRSegment*>& segments, quint32 mask) {
    for (int i = 0; i < highlights.size(); ++i) {
      if (highlights[i].mask != mask) continue;
      highlights.append(highlights.takeAt(i));
      return highlights.last();
    }
    QRect rect;
    for (int i = 0; i < segments.size(); ++i) {
      if (!(mask & (1u << i))) continue;
      rect |= built.fit.mapRect(segments[i]->path().boundingRect())
                  .toAlignedRect()
                  .adjusted(-2, -2, 2, 2);
    }
    rect &= QRect(QPoint(0, 0), built.deviceRect.size());
    if (highlights.size() >= kMaxKeptHighlights) highlights.removeFirst();
    highlights.append({mask, rect, rect.isEmpty() ? QImage() : drawArtwork(segments, mask, rect)});
    return highlights.last();
  }

  const IconPicture* findIcon(const IconKey& key) {
    auto it = icons.find(key);
    if (it == icons.end()) return nullptr;
    iconOrder.removeOne(key);
    iconOrder.append(key);
    return &it.value();
  }

  // Pictures of a sheet count as bitmaps of their own; the sheet goes with the last of them.
  const IconPicture& addIcon(const IconKey& key, const IconPicture& picture) {
    const qsizetype bytes = picture.bytes();
    while (!iconOrder.isEmpty() && iconBytes + bytes > kIconBudgetBytes)
      iconBytes -= icons.take(iconOrder.takeFirst()).bytes();
    iconOrder.append(key);
    iconBytes += bytes;
    return icons.insert(key, picture).value();
  }

  void drawHighlight(QPainter& painter, const Frame& f) {
    if (!f.mask) return;
    const Highlight& lit = highlight(*f.segments, f.mask);
    if (!lit.image.isNull())
      DevicePixels(painter).put(f.deviceRect.topLeft() + lit.rect.topLeft(), lit.image,
                                lit.image.rect(), QPainter::CompositionMode_Source);
  }

  void drawIcons(QPainter& painter, const Frame& f) {
    if (f.jobs)
      for (IconJobs::Job& job : f.jobs->wait())
        if (!icons.contains(job.placement.key)) addIcon(job.placement.key, job.picture);
    std::optional<IconPictureDrawer> drawer;
    DevicePixels device(painter);
    for (qsizetype i = 0; i < f.icons.size(); ++i) {
      const IconPlacement& p = f.icons[i];
      const IconPicture* picture = findIcon(p.key);
      if (!picture) {
        if (!drawer) drawer.emplace(f.deviceFit, f.colors);
        picture = &addIcon(p.key, drawer->copy(drawer->draw(f.lesions[i], p)));
      }
      device.put(p.pixel, *picture);
    }
  }

  // The layers' drawings of the painting of `f`, in the layers' order.
  std::vector<kit::LayerCache::Draw> drawsFor(const Frame& f) {
    return {[this, &f](QPainter& p, const QRectF&) {
              p.fillRect(f.bounds, Qt::white);
              p.setTransform(f.designToView, true);
              drawArtworkApart(p, *f.segments, f.unlitFills, segmentBounds);
            },
            [this, &f](QPainter& p, const QRectF&) { drawHighlight(p, f); },
            [this, &f](QPainter& p, const QRectF&) { drawIcons(p, f); }};
  }
};

LSRDiagramRenderer::Kept::Kept() {
  using Kind = kit::LayerCache::Kind;
  // Each painting gives the layers their drawings (drawsFor).
  artworkLayer = layers.addLayer(QStringLiteral("artwork"), Kind::Kept);
  const int highlight = layers.addLayer(QStringLiteral("highlight"), Kind::Live);
  const int iconLayer = layers.addLayer(QStringLiteral("icons"), Kind::Live);
  // Each layer's pixels are those of its drawing without a clip, as the kept images are.
  for (const int layer : {artworkLayer, highlight, iconLayer}) layers.setClipped(layer, false);
  layers.setOpaque(true);  // the artwork puts the bounds on white
  // A first painting is every pass, straight onto the device; keepPixels() keeps the rest.
  layers.setDefersFirstDrawing(true);
}

LSRDiagramRenderer::LSRDiagramRenderer() = default;

LSRDiagramRenderer::~LSRDiagramRenderer() = default;

void LSRDiagramRenderer::invalidate() {
  if (!m_kept) return;
  // The bitmaps stay; what they show is drawn again.
  m_kept->layers.invalidateAll();
  m_kept->haveBuilt = false;
  m_kept->highlights.clear();
  m_kept->icons.clear();
  m_kept->pictures.clear();
  m_kept->iconOrder.clear();
  m_kept->iconBytes = 0;
}

void LSRDiagramRenderer::setKeepsPixels(bool keeps) {
  m_keepsPixels = keeps;
  if (!keeps) m_kept.reset();
}

int LSRDiagramRenderer::keptHighlightCount() const {
  return m_kept ? int(m_kept->highlights.size()) : 0;
}

int LSRDiagramRenderer::keptIconCount() const {
  return m_kept ? int(m_kept->icons.size()) : 0;
}

const kit::LayerCache* LSRDiagramRenderer::layers() const {
  return m_kept ? &m_kept->layers : nullptr;
}

bool LSRDiagramRenderer::paint(QPainter& painter, const QRectF& bounds,
                               const QTransform& designToView, LSRDiagramController& diagram,
                               const LSRIconColors& colors) {
  if (m_keepsPixels) {
    bool kept = false;
    const bool ok = guarded(
        painter, [&](QPainter& p) { kept = paintKept(p, bounds, designToView, diagram, colors); });
    if (kept || !ok) return ok;
  }
  return drawView(painter, designToView, diagram, colors);
}

bool LSRDiagramRenderer::owesPixels() const {
  return m_kept && m_kept->layers.hasDeferredDrawing();
}

bool LSRDiagramRenderer::keepPixels(const QRectF& bounds, const QTransform& designToView,
                                    LSRDiagramController& diagram, const LSRIconColors& colors) {
  if (!owesPixels()) return true;
  try {
    keep(nullptr, m_kept->device, bounds, designToView, diagram, colors);
  } catch (const n2::Exception& e) {
    n2::logLine(QStringLiteral("Liver Structured Report: %1").arg(e.reason()));
    return false;
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("Liver Structured Report: %1").arg(QString::fromUtf8(e.what())));
    return false;
  }
  return true;
}

bool LSRDiagramRenderer::paintKept(QPainter& painter, const QRectF& bounds,
                                   const QTransform& designToView, LSRDiagramController& diagram,
                                   const LSRIconColors& colors) {
  if (!kit::LayerCache::keepsOn(painter, bounds)) return false;
  // The painter's whole transform, from its coordinates to device pixels (pixel ratio included).
  return keep(&painter, painter.deviceTransform(), bounds, designToView, diagram, colors);
}

bool LSRDiagramRenderer::keep(QPainter* painter, const QTransform& toDevice, const QRectF& bounds,
                              const QTransform& designToView, LSRDiagramController& diagram,
                              const LSRIconColors& colors) {
  const QTransform fit = designToView * toDevice;
  // Only a uniform scale with y flipped, and a translation.
  if (fit.m12() != 0 || fit.m21() != 0 || fit.m13() != 0 || fit.m23() != 0 || !(fit.m11() > 0) ||
      std::abs(fit.m22() + fit.m11()) > 1e-12 * fit.m11())
    return false;
  const QRect deviceRect = toDevice.mapRect(bounds).toAlignedRect();
  if (deviceRect.isEmpty()) return false;

  if (!m_kept) m_kept = std::make_unique<Kept>();
  Kept& kept = *m_kept;
  const Kept::Fit wanted{deviceRect,
                         fit * QTransform::fromTranslate(-deviceRect.left(), -deviceRect.top())};
  // Idle time keeps what the first painting left only for the fit it was painted with.
  if (!painter && !(kept.haveBuilt && kept.built == wanted)) return true;
  if (painter) kept.device = toDevice;
  if (!kept.haveBuilt || !(kept.built == wanted)) {
    // Another size or fit: the artwork and the lit parts are drawn again for it (in the bitmaps
    // the cache has); the icons' pictures are kept by their look and place within a pixel.
    kept.layers.invalidateAll();
    kept.highlights.clear();
    kept.built = wanted;
    kept.haveBuilt = true;
  }
  // The fonts' substitutions are installed here, on the painting thread, before anything is
  // drawn on another.
  kit::installFontSubstitutions();
  const bool first = painter && kept.layers.defersOn(*painter, bounds);
  if (!first) {
    // The pictures a first painting put on the device are those kept.
    for (auto it = kept.pictures.cbegin(); it != kept.pictures.cend(); ++it)
      if (!kept.icons.contains(it.key())) kept.addIcon(it.key(), it.value());
    kept.pictures.clear();
  }

  Kept::Frame frame;
  frame.bounds = bounds;
  frame.designToView = designToView;
  frame.deviceFit = fit;
  frame.deviceRect = deviceRect;
  frame.segments = &diagram.segments();
  frame.mask = litMask(diagram.segments());
  frame.unlitFills = segmentFills(diagram.segments(), 0);
  frame.colors = colors;
  // Every icon is placed (which records its frame for the hit tests) before any is drawn.
  std::vector<IconJobs::Job> missing;
  QSet<IconKey> queued;
  for (LSRLesion* lesion : lesionsToDraw(diagram)) {
    const IconPlacement p = placeIcon(lesion, fit, colors);
    lesion->representation()->setDrawnRect(p.frame);
    frame.icons.append(p);
    frame.lesions.append(lesion);
    if (!kept.icons.contains(p.key) && !queued.contains(p.key)) {
      queued.insert(p.key);
      missing.push_back({lesion, p, IconPicture()});
    }
  }
  if (first) {
    // Nothing kept to start from: every pass straight onto the device, on white, with the icons
    // where they were placed; no artwork bitmap (keepPixels() draws it).
    // The icons' pictures are drawn (those not kept yet) and put where they go; keepPixels()
    // keeps these very pictures instead of drawing them again, so that the frame replacing this
    // one shows the same pixels of every icon: Qt rasterizes large text from outlines a little
    // apart on a thread that drew the same font at another scale before, and the pool threads'
    // pasts differ. They are drawn with one painter and copied into one sheet, each put from the
    // drawer's scratch as it is drawn.
    std::vector<const IconPicture*> keptPictures;
    std::vector<QSize> sizes;
    for (const IconPlacement& at : frame.icons) {
      keptPictures.push_back(kept.findIcon(at.key));
      if (!keptPictures.back()) sizes.push_back(iconPictureSize(at, fit));
    }
    kept.pictures.clear();
    IconSheet sheet(sizes, kept.spareSheet);
    const std::vector<kit::LayerCache::Draw> direct = {
        [&](QPainter& p, const QRectF&) {
          p.fillRect(bounds, Qt::white);
          p.setTransform(designToView, true);
          drawArtwork(p, *frame.segments);
        },
        {},
        [&](QPainter& p, const QRectF&) {
          std::optional<IconPictureDrawer> drawer;
          DevicePixels device(p);
          for (size_t i = 0; i < keptPictures.size(); ++i) {
            const IconPlacement& at = frame.icons[qsizetype(i)];
            if (keptPictures[i]) {
              device.put(at.pixel, *keptPictures[i]);
              continue;
            }
            if (!drawer) drawer.emplace(fit, colors);
            const QRect drawn = drawer->draw(frame.lesions[qsizetype(i)], at);
            device.put(at.pixel, drawer->scratch(), drawn, QPainter::CompositionMode_SourceOver);
            sheet.add(drawer->scratch(), drawn);
          }
        }};
    kept.layers.paint(*painter, bounds, direct);
    const std::vector<IconPicture> drawn = sheet.pictures();
    for (size_t i = 0, d = 0; i < keptPictures.size() && d < drawn.size(); ++i)
      if (!keptPictures[i]) kept.pictures.insert(frame.icons[qsizetype(i)].key, drawn[d++]);
    return true;
  }
  // Many pictures to draw (a first painting, a change of fonts or palette): they are drawn on
  // other threads while the artwork is drawn; a few (a drag, an edit) are drawn in place.
  std::optional<IconJobs> jobs;
  if (missing.size() >= kIconsAtOnce) {
    jobs.emplace(std::move(missing), fit, colors);
    frame.jobs = &*jobs;
  }
  if (jobs) jobs->start(iconThreads());
  if (painter) {
    kept.layers.paint(*painter, bounds, kept.drawsFor(frame));
    return true;
  }
  // Idle time: the artwork into its bitmap and the icons' pictures, nothing painted.
  kept.layers.prepare(bounds, kept.drawsFor(frame));
  if (jobs)
    for (IconJobs::Job& job : jobs->wait())
      if (!kept.icons.contains(job.placement.key)) kept.addIcon(job.placement.key, job.picture);
  std::optional<IconPictureDrawer> drawer;
  for (qsizetype i = 0; i < frame.icons.size(); ++i) {
    if (kept.icons.contains(frame.icons[i].key)) continue;
    if (!drawer) drawer.emplace(frame.deviceFit, colors);
    kept.addIcon(frame.icons[i].key, drawer->copy(drawer->draw(frame.lesions[i], frame.icons[i])));
  }
  return true;
}

bool LSRDiagramRenderer::drawView(QPainter& painter, const QTransform& designToView,
                                  LSRDiagramController& diagram, const LSRIconColors& colors) {
  return guarded(painter, [&](QPainter& p) {
    p.setTransform(designToView, true);
    draw(p, diagram, colors);
  });
}

bool LSRDiagramRenderer::guarded(QPainter& painter, const std::function<void(QPainter&)>& draw) {
  painter.save();
  bool ok = true;
  try {
    draw(painter);
  } catch (const n2::Exception& e) {
    n2::logLine(QStringLiteral("Liver Structured Report: %1").arg(e.reason()));
    ok = false;
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("Liver Structured Report: %1").arg(QString::fromUtf8(e.what())));
    ok = false;
  }
  painter.restore();
  return ok;
}

void LSRDiagramRenderer::draw(QPainter& painter, LSRDiagramController& diagram,
                              const LSRIconColors& colors) {
  drawArtwork(painter, diagram.segments());
  drawLesions(painter, diagram, colors);
}

void LSRDiagramRenderer::drawArtwork(QPainter& painter, const QList<LSRSegment*>& segments) {
  QList<n2::Color> fills;
  for (const LSRSegment* segment : segments) fills.append(segment->backgroundColor());
  drawArtwork(painter, segments, fills);
}

void LSRDiagramRenderer::drawArtwork(QPainter& painter, const QList<LSRSegment*>& segments,
                                     const QList<n2::Color>& fills) {
  const ArtworkItems artwork(segments, fills);
  for (int i = 0; i < artwork.count(); ++i) artwork.draw(painter, i);
}

QList<LSRLesion*> LSRDiagramRenderer::lesionsToDraw(LSRDiagramController& diagram) {
  QList<LSRLesion*> out;
  for (LSRLesion* lesion : diagram.sortedLesions()) {
    const LSRSegment* segment = lesion->segment();
    if (!segment) continue;
    lesion->placeInSegmentIfUnplaced();
    out.append(lesion);
  }
  if (LSRLesionRepresentation* created = diagram.createdLesionRepresentation())
    out.append(created->lesion());
  return out;
}

void LSRDiagramRenderer::drawLesions(QPainter& painter, LSRDiagramController& diagram,
                                     const LSRIconColors& colors) {
  for (LSRLesion* lesion : lesionsToDraw(diagram))
    LSRLesionRepresentationPainter::draw(painter, *lesion->representation(), colors);
}

}  // namespace lsr
