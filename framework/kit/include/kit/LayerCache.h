#pragma once
// A view's painting as a stack of layers, each kept as a bitmap at the device's resolution, so
// that a change repaints only the layer it touches (and, when the caller says where, only that
// part of it), and the others are composed from their kept pixels. Made for diagrams, whose
// painting is a few passes of which one or two change at a time: fixed artwork, region fills,
// findings, a highlight, the marks of the gesture under way.
//
// Layers
// - addLayer() puts a layer on top of those added before; a layer is known by its index (the
//   order of addition, from 0) or its name. Each has a draw callback that paints the whole
//   layer: `draw(painter, area)`, given to addLayer or, for one paint, to paint() (a renderer
//   whose passes take what they draw as an argument binds it there, so that nothing holds the
//   state of one paint for the callbacks to read). The painter is in the coordinates of the painter
//   handed to paint() (its world transform, at its device's resolution) with its render hints,
//   default pen, brush and font, and clipped to the part being drawn; `area` is that part in the
//   same coordinates (the whole `bounds` when the whole layer is drawn). A callback may skip what
//   lies outside `area`, as it cannot show. It paints on transparent pixels: it must not fill
//   its layer with anything it would not paint directly (a bottom layer paints the background).
//   Layers are always drawn clipped to one rectangle, `bounds` at the least, on bitmaps and
//   directly alike: Qt rasterizes strokes thinner than a device pixel a little apart with and
//   without a clip (or under a clip of several rectangles), and clipped to a rectangle a part
//   drawn again is to the bit what a whole drawing gives. Nothing of a layer shows outside
//   `bounds`.
// - A Kept layer is drawn only when it has to be: at the first paint, after invalidate(), or when
//   the setting changed (below). A Live layer is drawn straight onto the device at every paint,
//   over the kept layers; Live layers therefore come after every Kept one (addLayer refuses
//   a Kept layer above a Live or Overlay one). They suit what changes at every mouse move.
// - An Overlay layer is kept like a Kept layer (drawn only when it has to be, with the Kept
//   layers, into a bitmap of its own), but is not part of their composition: it is put onto the
//   device in its place among the Live layers, source-over, only where it holds any paint. It
//   suits what is kept but lies above something drawn at every paint (the findings after the one
//   being dragged). Overlay and Live layers may come in any order after the Kept ones.
//
// Changes
// - invalidate(layer) redraws the whole layer at the next paint; invalidate(layer, area)
//   redraws only `area` (in the coordinates of paint()'s painter, as it will be at the next
//   paint; it must cover every pixel the change touches, strokes included: the cache adds two
//   device pixels all around for antialiasing). Parts that overlap or touch are drawn as one
//   rectangle, each in a call of the callback of its own. invalidateAll() redraws everything.
// - The callbacks read whatever state they paint from; the cache never looks at it. Whoever
//   changes that state says which layer (and where) with invalidate().
//
// Painting
// - paint(painter, bounds) paints the layers within `bounds` (painter coordinates). The bitmaps
//   are used when the painter paints into a QImage (a widget's backing store, an image) with a
//   device transform without rotation or shear that maps `bounds` onto whole device pixels.
//   On any other device (PDF, printer, SVG, a rotated painter) every layer is painted straight
//   onto it, in order, as paintDirect() does: the cache changes how fast, never what.
// - The setting is everything the bitmaps depend on besides the callbacks' state: the device
//   transform up to a move by whole pixels, the size of `bounds` in device pixels, the render
//   hints and the logical resolution of the device. When it differs from the last paint, every
//   Kept layer is drawn again.
// - What a paint did is in lastPaint() (for tests and benchmarks).
// - With setDefersFirstDrawing(true), a paint that would draw every Kept and Overlay layer whole
//   (the first paint, a new setting, after invalidateAll()) paints every layer straight onto the
//   device instead, as paintDirect() does, and the layers owe their drawing (hasDeferredDrawing()):
//   prepare() draws them into their bitmaps without painting anything (the caller runs it in idle
//   time), or a later paint that does not defer does. A first frame then costs one painting, not
//   the layers' bitmaps, their clearing and their composition as well. It differs from the kept
//   composition only by the rounding below (Fidelity); the frames after it are the composition.
//
// Fidelity: composing transparent layers with source-over is painting them in order, but 8-bit
// premultiplied arithmetic rounds apart where a layer's pixel is partly transparent and lies
// over another layer's paint (antialiased edges, translucent fills over a lower layer's pixels).
// There a composed pixel differs from a direct painting by at most 3 of 255 per channel;
// everywhere else (each layer's pixel transparent or opaque there) it is the same to the bit.
//
// Threads: paint() is called on one thread (the GUI thread for a widget). A deferred paint onto a
// QImage (a widget's backing store) runs every layer's callback, the Live ones too, on a thread of
// Qt's pool with a painter of its own over the device's pixels, clipped where the device paints,
// while paint()'s thread waits (kit/PoolThreads.h: on the GUI thread Qt would hand the fills to
// the pool and back). Kept layers (and Overlay
// layers) are drawn, and composed, on threads of Qt's global thread pool while that thread waits:
// Qt 6 spreads every antialiased fill of more than a few rows over that pool, unless it already
// paints on one of its threads, and for a diagram's many small paths the hand-overs cost several
// times the painting. So a Kept or Overlay layer's callback runs on another thread than paint()'s,
// with paint()'s thread blocked: it may read whatever state it draws and paint text, but must not
// touch objects bound to a thread (widgets, the GUI palette, timers, signals to them). By default
// one callback runs at a time. With setConcurrent(true) the Kept layers to draw, when they are much
// to draw (a quarter of a million pixels or more), are drawn at the same time on up to one thread
// per processor (each layer's parts in turn on one of them), then the composition is made in bands
// of rows at the same time; the pixels are those of a drawing one layer at a time. The callbacks of
// different layers then run at once: none may write what another reads, and no two may paint the
// same QPainterPath object or ask it its bounds (Qt fills a path's caches the first time it is
// painted or measured; give each layer its own copy, made before paint()). Exceptions thrown by a
// callback come out of paint() (the first, once every drawing has ended), and every Kept layer is
// drawn again at the next paint. Live layers and paintDirect() run on the calling thread.
//
// Memory: one ARGB32 premultiplied bitmap per Kept or Overlay layer plus one for the composition
// (none with a single Kept layer: its bitmap is put as it is), each the size of `bounds` in
// device pixels. invalidate() and invalidateAll() keep them: a new
// bitmap is made only when the size changes. After a layer is drawn whole, its painted pixels are
// found (per row, a read of its bitmap): its next drawing clears only those, and the composition
// blends it only within them; a part drawn again widens them.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <functional>
#include <utility>
#include <vector>

namespace kit {

class LayerCache {
 public:
  enum class Kind { Kept, Live, Overlay };
  using Draw = std::function<void(QPainter& painter, const QRectF& area)>;

  struct PaintStats {
    bool kept = false;            // the bitmaps were used (false: every layer painted directly)
    bool settingChanged = false;  // every Kept layer was drawn again
    int layersDrawn = 0;          // Kept layers drawn, wholly or in part
    QList<int> drawnLayers;       // their indexes, bottom up
    qint64 pixelsDrawn = 0;       // device pixels of Kept layers drawn again (overlaps twice)
    qint64 pixelsComposed = 0;    // device pixels of the composition made again (none with a
                                  // single Kept layer)
    bool deferred = false;        // painted directly, the layers' drawing left to prepare()
  };

  LayerCache() = default;
  LayerCache(const LayerCache&) = delete;
  LayerCache& operator=(const LayerCache&) = delete;

  // Adds a layer on top; returns its index. A Kept layer above a Live or Overlay one, an empty
  // name, a name already taken or an empty `draw` is refused: -1.
  int addLayer(const QString& name, Draw draw, Kind kind = Kind::Kept);
  // A layer that draws what paint() is given for it (nothing when it is given nothing).
  int addLayer(const QString& name, Kind kind);
  int layerCount() const { return int(m_layers.size()); }
  // The index of the layer of that name, or -1.
  int indexOf(const QString& name) const;
  QString name(int layer) const;
  Kind kind(int layer) const;

  // Redraw the whole layer, or `area` of it (paint()'s coordinates), at the next paint. Unknown
  // layers and Live layers are ignored.
  void invalidate(int layer);
  void invalidate(int layer, const QRectF& area);
  void invalidate(const QString& name) { invalidate(indexOf(name)); }
  void invalidate(const QString& name, const QRectF& area) { invalidate(indexOf(name), area); }
  // The next paint draws everything (the bitmaps stay allocated).
  void invalidateAll();

  // On by default; off, paint() paints every layer directly (and the bitmaps are freed).
  void setEnabled(bool enabled);
  bool isEnabled() const { return m_enabled; }
  // Off by default; on, the Kept layers to draw are drawn at the same time on up to one thread per
  // processor, or on `threads` threads when it is above 0, and a large composition is made in bands
  // at the same time (see Threads above).
  void setConcurrent(bool concurrent, int threads = 0);
  // On by default. Off, the layer is drawn without a clip whenever it is drawn whole (on its
  // bitmap, or directly for a Live layer or paintDirect()), so that its pixels are to the bit
  // those of the same drawing made without the cache and without a clip; a part drawn again is
  // still clipped to it. For a view whose pictures must equal its own painting without a clip.
  // Its callback must then keep within `bounds` (on a bitmap, nothing outside shows).
  void setClipped(int layer, bool clipped);
  // Off by default. On, the caller promises that the layer's drawing first covers all it is asked
  // to draw (`bounds`, or the part under its clip) with opaque paint, as a bottom layer painting
  // a background does: its bitmap is then not cleared before it is drawn, which is the same
  // picture, faster.
  void setCoversBounds(int layer, bool covers);
  // Off by default. On, the caller promises that the Kept layers cover every pixel of `bounds`
  // opaquely (the bottom one paints a background): the kept pixels are then copied onto the
  // device rather than blended over it, which is the same picture, faster.
  void setOpaque(bool opaque);
  bool isConcurrent() const { return m_concurrent; }
  // Off by default. On, a paint that would draw every Kept and Overlay layer whole paints directly
  // and leaves their drawing to prepare() (see Painting above).
  void setDefersFirstDrawing(bool defers);
  // Whether the last paint deferred the layers' drawing and prepare() has not drawn them since.
  bool hasDeferredDrawing() const { return m_deferred; }
  // Whether paint() on this painter would paint directly and defer the layers' drawing, as things
  // stand (a caller may then skip what only the kept layers need).
  bool defersOn(QPainter& painter, const QRectF& bounds) const;
  // Draws what the layers owe into their bitmaps, and the composition, for the setting of the last
  // paint through the bitmaps (nothing before one), with `draws` as paint() takes them; paints
  // nothing. A later paint in the same setting then only puts them on its device.
  void prepare(const QRectF& bounds, const std::vector<Draw>& draws = {});

  // Paints every layer within `bounds` (painter coordinates), from the bitmaps when the device
  // allows it. The painter's state is as it was afterwards.
  void paint(QPainter& painter, const QRectF& bounds);
  // The same with the layers' drawings of this paint, one per layer in order; where one is empty
  // (or missing), the layer's own from addLayer. Each is called only during this paint.
  void paint(QPainter& painter, const QRectF& bounds, const std::vector<Draw>& draws);
  // Paints every layer straight onto the painter, in order (with `draws` as paint() takes them).
  void paintDirect(QPainter& painter, const QRectF& bounds) const;
  void paintDirect(QPainter& painter, const QRectF& bounds, const std::vector<Draw>& draws) const;
  // Whether paint() would use the bitmaps on this painter (a bitmap device, a transform without
  // rotation or shear that maps `bounds` onto whole device pixels), as opposed to painting
  // every layer directly.
  static bool keepsOn(QPainter& painter, const QRectF& bounds);

  const PaintStats& lastPaint() const { return m_stats; }
  // A Kept layer's bitmap as the last paint left it (null when none): device pixels of `bounds`,
  // transparent where the layer paints nothing. For tests.
  QImage layerImage(int layer) const;

 private:
  struct Layer {
    QString name;
    Draw draw;
    Kind kind = Kind::Kept;
    QImage image;
    bool whole = true;    // the whole layer must be drawn
    QList<QRectF> areas;  // parts to draw, painter coordinates
    qint64 cost = 0;      // nanoseconds its last drawing took: the costliest start first
    QRect extent;         // the bitmap's pixels that may hold paint (an Overlay's: that do)
    // Per row of the bitmap, the first and last pixel that may hold paint (first > last: none);
    // empty when not known.
    std::vector<std::pair<int, int>> spans;
    void forgetPainted(const QRect& all) {
      extent = all;
      spans.clear();
    }
    bool clipped = true;  // drawn whole under a clip to `bounds`
    bool covers = false;  // paints opaquely over all it draws first: not cleared
  };
  struct Setting {
    QTransform local;  // device transform moved to the bitmap's origin
    QSize size;
    QPainter::RenderHints hints;
    int dpiX = 0, dpiY = 0;
    bool operator==(const Setting&) const = default;
  };

  // Per layer, the drawing of the paint under way.
  using Drawings = std::vector<const Draw*>;

  int add(const QString& name, Draw draw, Kind kind);
  // The steps of a paint, in order.
  Drawings drawingsFor(const std::vector<Draw>& draws) const;
  // Whether the bitmaps can serve this painter; the setting and the device origin when they can.
  static bool settingFor(QPainter& painter, const QRectF& bounds, Setting* setting, QPoint* origin);
  // The only Kept layer, or null when there are none or several.
  const Layer* singleKeptLayer() const;
  // A new setting: bitmaps of its size, every Kept layer to be drawn whole.
  void adoptSetting(const Setting& setting, bool single);
  // What each Kept and Overlay layer must draw now (bitmap pixels), which it then owes no more.
  std::vector<QList<QRect>> takePartsToDraw();
  // Draws those parts into the layers' bitmaps and composes the Kept ones where they changed.
  void drawParts(const std::vector<QList<QRect>>& parts, const QRectF& bounds,
                 const Drawings& drawings, bool single);
  // The composition, bitmaps in the order of the layers, onto the device; the Live layers drawn
  // and the Overlay ones put in their places.
  void putOnDevice(QPainter& painter, const QRectF& bounds, const QPoint& origin,
                   const Layer* single, const Drawings& drawings) const;

  void paintDirect(QPainter& painter, const QRectF& bounds, const Drawings& drawings) const;
  // Whether every Kept and Overlay layer is to be drawn whole at the next paint.
  bool owesEverything() const;
  // The layers straight onto the painter's device pixels (a QImage), on a pool thread.
  void paintDirectOnPool(QPainter& painter, const QRectF& bounds, const Drawings& drawings) const;
  static QList<QRect> mergedRects(QList<QRect> rects);
  void drawLayerPart(Layer& layer, const Draw& draw, const QRect& part, const QRectF& bounds);
  // Where the layer's bitmap holds paint after `parts` of it were drawn.
  void notePainted(Layer& layer, const QList<QRect>& parts);
  // The composition of `changed` as jobs over `bands` bands of rows (one job when 1).
  std::vector<std::function<void()>> compositionJobs(const QRegion& changed, int bands);
  // `source` of `image` onto device pixels from `origin`, copied when `opaque`, else blended.
  void put(QPainter& painter, const QPoint& origin, const QImage& image, const QRect& source,
           bool opaque) const;
  // A layer straight onto the painter, clipped to `bounds`.
  static void drawClipped(const Layer& layer, const Draw& draw, QPainter& painter,
                          const QRectF& bounds);
  // `region` (bitmap pixels within `band`) of the kept layers onto the composition, whose first
  // row of the band is at `rows`. Bands apart may be composed at the same time.
  void compose(uchar* rows, const QRect& band, const QRegion& region) const;

  std::vector<Layer> m_layers;
  bool m_enabled = true;
  bool m_concurrent = false;
  int m_threads = 0;  // 0: one per processor
  bool m_opaque = false;
  bool m_defersFirst = false;
  bool m_deferred = false;
  bool m_haveSetting = false;
  Setting m_setting;
  QTransform m_device;  // the last paint's full device transform
  QImage m_composite;
  PaintStats m_stats;
};

}  // namespace kit
