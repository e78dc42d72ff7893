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
// Drawing an icon records its frame, which the hit tests use (LSRDiagramController).
//
// Kept pixels (paint()). The screen repaints the diagram at every step of a drag, and most of it
// has not changed. When the painter draws into a bitmap (the widget's backing store, a QImage)
// through a fit that is a uniform scale with y flipped, paint() puts the view's bounds on white
// and keeps, for the current device size and fit:
//   - the artwork (passes 1 to 4) with no segment lit, and, for each set of lit segments met, the
//     part of the artwork within those segments' bounds drawn with them lit (the same passes on
//     a bitmap shifted by whole pixels, so the pixels are those of a whole drawing);
//   - each icon's picture, by everything its look depends on (diagnostic, icon size, number,
//     selection and its colour, outside mark, opacity, scale, and its position within a device
//     pixel to a quarter pixel), drawn once with the icon painter and then copied: the number
//     texts are laid out once per look.
// A painting then copies the artwork and its lit part and lays the icons' pictures over it; a
// lit set or icon picture not kept yet is drawn and kept on the way. The result differs from
// drawing every pass at most in the rounding of the icons' edge pixels. A painting for a size or
// fit whose artwork is not kept (the window is being resized) draws every pass, as does any
// other device (PDF, SVG); the view keeps that fit's pixels while it is idle (prepareNext).
// invalidate() forgets everything kept (after a change of fonts or palette).
//
// Any exception raised while drawing (n2::Exception or another std::exception) is logged as
// "Liver Structured Report: <reason>" and ends that pass; the painter's state is restored.
// Main thread only (fonts).

#include <QList>
#include <functional>
#include <memory>

#include "LSRLesionRepresentationPainter.h"

class QPainter;
class QRectF;
class QTransform;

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
  // On by default; off draws every pass every time.
  void setKeepsPixels(bool keeps);
  // Whether the last painting was drawn in full for want of kept pixels for its fit.
  bool needsPreparation() const;
  // One step of keeping pixels for the fit of the last painting, in this order: the artwork,
  // the pictures of the icons now shown (a few at a time), then the sets of lit segments the
  // diagram is likely to show next (each segment alone, and "8" with "1"). False when there is
  // nothing left to do (the view calls it while idle).
  bool prepareNext(LSRDiagramController& diagram);
  // For tests and benchmarks: the lit-segment sets and icon pictures kept.
  int keptHighlightCount() const;
  int keptIconCount() const;

  // The whole diagram into `painter` (y-up view coordinates): `designToView` concatenated, then
  // every pass. False when a pass failed (logged).
  static bool drawView(QPainter& painter, const QTransform& designToView,
                       LSRDiagramController& diagram, const LSRIconColors& colors);
  // Runs `draw` with `painter`, catching what it throws (logged, false); the painter's state is
  // restored either way.
  static bool guarded(QPainter& painter, const std::function<void(QPainter&)>& draw);

  // The passes, in design units.
  static void draw(QPainter& painter, LSRDiagramController& diagram, const LSRIconColors& colors);
  // Passes 1 to 4.
  static void drawArtwork(QPainter& painter, const QList<LSRSegment*>& segments);
  static void drawSegments(QPainter& painter, const QList<LSRSegment*>& segments);
  static void drawLesions(QPainter& painter, LSRDiagramController& diagram,
                          const LSRIconColors& colors);
  // The lesions drawLesions paints, in order, after centring unplaced icons on their segments.
  static QList<LSRLesion*> lesionsToDraw(LSRDiagramController& diagram);

 private:
  struct Kept;
  bool paintKept(QPainter& painter, const QRectF& bounds, const QTransform& designToView,
                 LSRDiagramController& diagram, const LSRIconColors& colors);

  std::unique_ptr<Kept> m_kept;
  bool m_keepsPixels = true;
};

}  // namespace lsr
