#pragma once
// The drawing passes of the prostate map, shared by the screen, the PDF, the bitmap and the
// benchmarks: background, artwork fills, sectors and location segments, artwork outlines,
// highlighted sectors, titles and sector labels, lesion ellipses (selected ones on top, the one
// being created last).
//
// The lesion pass places a lesion that has a sector but no position yet at the centre of its
// sector's bounds, records each ellipse's drawn geometry and brings its overlapped-sector list up
// to date (PSRDiagramController::updateOverlappedSegmentsForLesion), as every drawing must.
//
// Kept bitmap: the map is painted again at every mouse move over it, and most of it does not
// change between two paintings. When the painter draws into a bitmap (the widget's backing store
// or a QImage) with a device transform that is a whole-pixel translation of the same fit, the
// renderer keeps the pixels of everything up to and including the leading unselected lesions,
// with what they depend on (sizes, transforms, colour set, sector and location states, selection
// colour, report language, and each kept ellipse's appearance). A later painting that depends on
// the same copies those pixels and paints only the rest. The copy is exact (same format, no
// scaling), so the result is the pixels a full painting would give. (Repainting only the region
// of changed segments, clipped, is not: Qt's dashes and antialiasing differ slightly under a
// clip, so any change of state paints the kept bitmap in full.) Any other device (PDF) is
// painted in full. invalidate() forgets the bitmap (e.g. after a change of string tables).
//
// Any exception raised while drawing is logged as "PI-RADS Report : <reason>" and ends that
// drawing. Main thread only.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <memory>

#include "PSRMapColors.h"

namespace psr {

class PSRDiagramController;
class PSRLesion;

class PSRMapRenderer {
 public:
  PSRMapRenderer();
  ~PSRMapRenderer();
  PSRMapRenderer(const PSRMapRenderer&) = delete;
  PSRMapRenderer& operator=(const PSRMapRenderer&) = delete;

  // The view's whole drawing. `painter` is in y-up view coordinates; `bounds` (same
  // coordinates, the whole view) is filled with `background` first. Then the passes of draw()
  // with the controller's transform and `colors`.
  void drawView(QPainter& painter, const QRectF& bounds, const n2::Color& background,
                const PSRMapColors& colors, PSRDiagramController& map);

  // Forgets the kept bitmap.
  void invalidate();
  // On by default; off paints everything every time.
  void setKeepsBitmap(bool keeps);
  // Lesions painted from the kept bitmap by the last drawView (for tests and benchmarks).
  int lastKeptLesionCount() const { return m_lastKeptLesions; }

  // --- The passes, painting directly ---
  // All passes after concatenating the controller's transform (design units from there on).
  static void draw(QPainter& painter, const PSRMapColors& colors, PSRDiagramController& map);
  static void drawSegments(QPainter& painter, const PSRMapColors& colors,
                           const PSRDiagramController& map);
  static void drawHighlightedSegments(QPainter& painter, const PSRDiagramController& map);
  static void drawTexts(QPainter& painter, const PSRMapColors& colors);
  static void drawLesions(QPainter& painter, PSRDiagramController& map);

 private:
  struct Kept;
  struct LesionLook;

  // The static passes (everything before the lesions), in design units.
  static void drawStaticPasses(QPainter& painter, const PSRMapColors& colors,
                               const PSRDiagramController& map);
  // Places unplaced lesions and answers the lesions the pass draws, in order.
  static QList<PSRLesion*> lesionsToDraw(PSRDiagramController& map);
  static void drawLesion(QPainter& painter, PSRLesion* lesion, PSRDiagramController& map);

  // Paints the kept layers (background, static passes, the first `keptCount` lesions) into the
  // kept bitmap's painter.
  static void paintKeptLayers(QPainter& keep, const QTransform& device, const QRect& deviceRect,
                              const QRectF& bounds, const n2::Color& background,
                              const PSRMapColors& colors, PSRDiagramController& map,
                              const QList<PSRLesion*>& lesions, qsizetype keptCount,
                              QPainter::RenderHints hints);

  bool drawKept(QPainter& painter, const QRectF& bounds, const n2::Color& background,
                const PSRMapColors& colors, PSRDiagramController& map);

  std::unique_ptr<Kept> m_kept;
  bool m_keepsBitmap = true;
  int m_lastKeptLesions = 0;
};

}  // namespace psr
