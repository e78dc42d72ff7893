#pragma once
// The drawing passes of the 2D liver diagram, shared by the screen, the PDF, the bitmap and the
// benchmark. In order, in design units after the fit is concatenated:
//   1. the two figure outlines (LSRArtwork::drawContours);
//   2. the nine segments: each stroked 0.5 wide in black at half alpha, then filled with its
//      background colour (clear, or translucent violet while highlighted);
//   3. the decoration (LSRArtwork::drawDeco) and 4. the segment numbers (LSRArtwork::drawTitles);
//   5. the lesion icons: every listed lesion with a segment in sorted order (selected ones last),
//      an icon still unplaced being first centred on its segment's bounds (which becomes its
//      centre), then the icon of the lesion being created, once, on top.
// The passes paint no background: the white behind the diagram is the window's.
//
// Drawing an icon records its frame, which the hit tests use (LSRDiagramController). Passes 1 to 4
// are one list of items (the contours, the segments, the decorations, the titles), which a
// painting in one pass draws in turn and a kept one draws spread over threads.
//
// Kept pixels (paint()). The screen repaints the diagram at every step of a drag, and most of it
// has not changed. When the painter draws into a bitmap (the widget's backing store, a QImage;
// kit::LayerCache::keepsOn) through a fit that is a uniform scale with y flipped, paint() puts
// the view's bounds on white and draws through a kit::LayerCache of three layers:
//   - "artwork" (kept): passes 1 to 4 with no segment lit, in a bitmap the cache keeps (and
//     reuses across invalidations) for the current device size and fit;
//   - "highlight" (live): for the set of lit segments, the part of the artwork within those
//     segments' bounds drawn with them lit (the same passes on a bitmap shifted by whole pixels,
//     so the pixels are those of a whole drawing), kept per set;
//   - "icons" (live): each icon's picture, kept by everything its look depends on (diagnostic,
//     icon size, number, selection and its colour, outside mark, opacity, scale, and its
//     position within a device pixel to a quarter pixel), drawn once with the icon painter and
//     then copied: the number texts are laid out once per look. Pictures are drawn one after
//     another with one painter on a scratch bitmap as large as the largest picture at the scale
//     (a painter for every picture cost more than the drawing), the same way on every path.
// A painting copies the artwork and its lit part and lays the icons' pictures over it; a lit set
// or icon picture not kept yet is drawn and kept on the way. The first painting of a fit (or after
// invalidate()) is every pass on white, straight onto the device on one of Qt's pool threads
// (kit::LayerCache's deferred first drawing): no artwork bitmap, the icons' pictures drawn (those
// not kept, copied into one sheet that the kept ones then share) and put in their places, with
// one painter state for all the puts; keepPixels(), in idle time, keeps those pictures and draws
// the artwork's bitmap, and a painting before that is a first one again. The pictures of the
// first painting are the ones kept because Qt rasterizes large text (an icon's number at a pixel
// ratio of 2) a little apart on a thread that drew the same font at another scale before: a
// picture drawn again on another pool thread could show its number's edges apart. The result
// differs from drawing every pass at most in the rounding of the icons' edge pixels. Any
// other device (PDF, SVG, a rotated painter) gets every pass drawn directly, and no white.
// invalidate() forgets what is kept (after a change of fonts or palette); the bitmaps stay.
//
// Any exception raised while drawing (n2::Exception or another std::exception) is logged as
// "Liver Structured Report: <reason>" and ends that pass; the painter's state is restored.
// Main thread only; the drawings it hands to pool threads end before paint() returns.

#include <QList>
#include <functional>
#include <memory>

#include "LSRLesionRepresentationPainter.h"

class QPainter;
class QRectF;
class QTransform;

namespace kit {
class LayerCache;
}

namespace lsr {

class LSRDiagramController;
class LSRLesion;
class LSRSegment;

class LSRDiagramRenderer {
 public:
  LSRDiagramRenderer();
  ~LSRDiagramRenderer();
  LSRDiagramRenderer(const LSRDiagramRenderer&) = delete;
  LSRDiagramRenderer& operator=(const LSRDiagramRenderer&) = delete;

  // The view's painting: `painter` is in y-up view coordinates, `bounds` the view's rectangle in
  // them. With what is kept (above), or every pass drawn. False when a pass failed (logged).
  bool paint(QPainter& painter, const QRectF& bounds, const QTransform& designToView,
             LSRDiagramController& diagram, const LSRIconColors& colors);
  // Forgets what is kept.
  void invalidate();
  // Whether the last kept painting was a first one, painted directly, and left the artwork's
  // bitmap and the icons' pictures to keepPixels().
  bool owesPixels() const;
  // Draws what a first painting left (for idle time), for the fit and device of that painting;
  // paints nothing. False when a pass failed (logged).
  bool keepPixels(const QRectF& bounds, const QTransform& designToView,
                  LSRDiagramController& diagram, const LSRIconColors& colors);
  // On by default; off draws every pass every time.
  void setKeepsPixels(bool keeps);
  // For tests and benchmarks: the lit-segment sets and icon pictures kept, and the layers of the
  // last kept painting (null before one).
  int keptHighlightCount() const;
  int keptIconCount() const;
  const kit::LayerCache* layers() const;

  // The whole diagram into `painter` (y-up view coordinates): `designToView` concatenated, then
  // every pass. False when a pass failed (logged).
  static bool drawView(QPainter& painter, const QTransform& designToView,
                       LSRDiagramController& diagram, const LSRIconColors& colors);
  // Runs `draw` with `painter`, catching what it throws (logged, false); the painter's state is
  // restored either way.
  static bool guarded(QPainter& painter, const std::function<void(QPainter&)>& draw);

  // The passes, in design units.
  static void draw(QPainter& painter, LSRDiagramController& diagram, const LSRIconColors& colors);
  // Passes 1 to 4, each segment filled with its background colour, or with `fills` (one a
  // segment, in order): the segments are then only read, so any thread may draw them.
  static void drawArtwork(QPainter& painter, const QList<LSRSegment*>& segments);
  static void drawArtwork(QPainter& painter, const QList<LSRSegment*>& segments,
                          const QList<n2::Color>& fills);
  static void drawLesions(QPainter& painter, LSRDiagramController& diagram,
                          const LSRIconColors& colors);
  // The lesions drawLesions paints, in order, after centring unplaced icons on their segments.
  static QList<LSRLesion*> lesionsToDraw(LSRDiagramController& diagram);

 private:
  struct Kept;
  // The kept painting onto `painter`, or with none (idle time) what a first painting left.
  bool keep(QPainter* painter, const QTransform& toDevice, const QRectF& bounds,
            const QTransform& designToView, LSRDiagramController& diagram,
            const LSRIconColors& colors);
  bool paintKept(QPainter& painter, const QRectF& bounds, const QTransform& designToView,
                 LSRDiagramController& diagram, const LSRIconColors& colors);

  std::unique_ptr<Kept> m_kept;
  bool m_keepsPixels = true;
};

}  // namespace lsr
