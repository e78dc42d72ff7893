#pragma once
// The drawing of the coronary diagram, shared by the screen, the PDF, the bitmap and the DICOM
// image of the view, and by the benchmarks. One pass, in this order:
//   background; then in design units: decoration, segments, limit strokes, titles (with the
//   CAD-RADS value), the markers (stents, then lesions, then the marker being created), the
//   stenosis row over the one selected lesion; then in view units: the indicator button row,
//   centred in the whole view width, 5 above its bottom edge.
// A marker whose indicator has no segment is not drawn; one at its default position is drawn
// centred on its segment's tight bounds, which places it (its frame is kept from then on).
//
// Button rows. `drawButtons` off leaves both rows out whatever their state: every rendering that
// leaves the window (clipboard, exports, the database image, the report picture) is drawn so.
//
// Kept bitmap. The view is painted again at every hover change and drag step, and most of it
// does not change between two paintings. When the painter draws into a bitmap (the window's
// backing store, a QImage) whose device transform is a whole-pixel translation and scale, the
// renderer paints through a kit::LayerCache that keeps the pixels of the background, the four
// fixed passes and the markers a gesture does not touch, with what they depend on (sizes,
// transforms, render hints, segment states, the CAD-RADS value, each kept marker's look), into
// bitmaps kept across invalidate(); that layer is drawn on threads of Qt's pool while the
// painting thread waits: its items (decorations, segments, limits, texts, markers) whose device
// pixels lie apart, the two coronary trees and their markers mostly, are drawn at the same time
// into the one bitmap (kit/DisjointDrawing.h), each pixel getting the same blends in the same
// order as in a full painting. The selected and the created marker are drawn over the kept pixels
// at every painting, and so is every marker after them in the drawing order whose reach overlaps
// theirs, so that the order of the full painting holds where markers overlap. The kept pixels are
// put unchanged (no scaling), so the result is the pixels a full painting gives. The caches of the
// last three settings are kept (a drag lights one segment after another). Any other device (PDF,
// SVG) is painted in full, directly. invalidate() draws everything again at the next painting
// (fonts, styles); the bitmaps stay.
//
// An exception raised while drawing is logged as "Coronary Angiography Report: <reason>" and
// ends that drawing. Main thread only.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <memory>
#include <vector>

#include "foundation/Color.h"

namespace casr {

class CASRDiagramController;
class CASRIndicatorRepresentation;

class CASRDiagramRenderer {
 public:
  CASRDiagramRenderer();
  ~CASRDiagramRenderer();
  CASRDiagramRenderer(const CASRDiagramRenderer&) = delete;
  CASRDiagramRenderer& operator=(const CASRDiagramRenderer&) = delete;

  // The view's whole drawing: `painter` is in y-up view coordinates and `bounds` (the whole view,
  // same coordinates) is filled with `background` first; then the passes of draw().
  void drawView(QPainter& painter, const QRectF& bounds, const n2::Color& background,
                CASRDiagramController& diagram, bool drawButtons = true);

  // Draws the kept pixels again at the next painting.
  void invalidate();
  // On by default; off paints everything every time.
  void setKeepsBitmap(bool keeps);
  // Whether the last drawView reused the kept bitmap as it was (for tests and benchmarks).
  bool lastDrawReusedKeptBitmap() const { return m_lastReused; }
  // The kept layer's pixels of the last painting through the kept bitmaps (null when none; for
  // tests).
  QImage lastKeptImage() const;

  // --- The passes, painting directly ---
  // Every pass after the background; `viewWidth` places the indicator row.
  static void draw(QPainter& painter, CASRDiagramController& diagram, double viewWidth,
                   bool drawButtons = true);
  // Decoration, segments, limits and titles, in design units.
  static void drawFixedPasses(QPainter& painter, const CASRDiagramController& diagram);
  // Markers, then the stenosis row, in design units.
  static void drawIndicators(QPainter& painter, CASRDiagramController& diagram);
  static void drawStenosisButtons(QPainter& painter, CASRDiagramController& diagram);
  // The indicator row in view units (enables every indicator button first).
  static void drawIndicatorButtons(QPainter& painter, CASRDiagramController& diagram,
                                   double viewWidth);

  // What a kept marker's pixels depend on.
  struct MarkerLook;

 private:
  struct Kept;
  struct Frame;
  std::unique_ptr<Kept> newKept();
  // The markers of one painting in drawing order (stents, lesions, the created one), the
  // unplaced ones placed centred on their segment's tight bounds.
  static QList<CASRIndicatorRepresentation*> markersToDraw(CASRDiagramController& diagram);
  // The markers and buttons over the fixed passes (design units first, then view units).
  static void drawMovingParts(QPainter& painter, CASRDiagramController& diagram, double viewWidth,
                              bool drawButtons);
  // The kept layer's drawing after the background: the fixed passes and the kept markers.
  static void drawTree(QPainter& painter, const Frame& f);
  bool drawKept(QPainter& painter, const QRectF& bounds, const n2::Color& background,
                CASRDiagramController& diagram, bool drawButtons);

  std::vector<std::unique_ptr<Kept>> m_kept;  // most recently used first
  // What the painting under way draws; the layers' callbacks read it.
  std::unique_ptr<Frame> m_frame;
  bool m_keepsBitmap = true;
  bool m_lastReused = false;
};

}  // namespace casr
