#pragma once
// The drawing of the breast diagram, shared by the screen, the PDF, the bitmap and the
// benchmarks. In this order, in y-up view coordinates:
//   background (white); then in design coordinates: the outlines of both views, the segments
//   (each stroked, then filled with its state colour), the titles, the markers of every lesion in
//   list order (oblique then craniocaudal; an unplaced marker drawn, and so placed, at the centre
//   of its segment's bounds), the distance labels on the nipple lines (over every marker, those
//   of the live markers last), the info boxes (under the marker, or over it where the lesion-type
//   buttons would cover them), the marker being created, the characterization buttons over the
//   selected marker; then, back in view coordinates, the nine lesion-type buttons centred along
//   the bottom edge.
// Every drawing records where markers and buttons were drawn (their frames and hit regions),
// before any of it is painted. The drawing is one list of passes, each given what it draws (the
// scene of that painting) as an argument; the kept layers below are those passes, and a painting
// in one pass draws them in turn.
//
// Kept layers. With 99 lesions the markers alone take tens of milliseconds, and most of the
// picture does not change between two paintings (a drag step, a hover, a table edit). When the
// painter draws into a bitmap (the widget's backing store or a QImage) with a device transform
// that is a whole-pixel translation and scale, the renderer paints through a kit::LayerCache
// whose bitmaps are kept from one painting to the next (and across invalidate()), each layer
// redrawn only when what it shows changed, bottom up:
//   - base: the background, the outlines, the segments (stroke, then state fill) and the titles;
//     a change of segment states redraws only the changed segments' area;
//   - the markers drawn before the first "live" one (a marker of a selected lesion, or the marker
//     pressed);
//   - live, painted every time: the markers from the first to the last live one;
//   - kept over those: the markers drawn after the last live one; the distance labels of the
//     markers that are not live;
//   - live: the live markers' distance labels, the info boxes, the created marker and the
//     characterization buttons;
//   - kept over those: the lesion-type buttons.
// A first painting through them (none kept yet, another size or fit, after invalidate()) is one
// pass, painted straight onto the device on a thread of Qt's pool while the painting thread waits
// (see kit/LayerCache.h): the layers are then owed (owesLayers()), and keepLayers() draws them,
// in idle time; a painting before that is one pass again. Kept layers are drawn on threads of
// Qt's pool too. Layers are put together with source-over, which may differ from a painting in
// one pass (the first frame) by a unit of rounding in a few antialiased pixels. Any other device (a
// PDF) is painted in one pass, directly. invalidate() redraws every layer at the next painting
// (after a change of fonts or tables); the bitmaps stay.
//
// An exception raised while drawing is logged as "BI-RADS Report: <reason>" and ends that
// drawing. Main thread only.

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <memory>
#include <vector>

#include "kit/LayerCache.h"

namespace bsr {

class BSRDiagramController;
class BSRLesion;
class BSRLesionRepresentation;

class BSRDiagramRenderer {
 public:
  BSRDiagramRenderer();
  ~BSRDiagramRenderer();
  BSRDiagramRenderer(const BSRDiagramRenderer&) = delete;
  BSRDiagramRenderer& operator=(const BSRDiagramRenderer&) = delete;

  // The view's whole drawing: `painter` is in y-up view coordinates, `bounds` the whole view.
  void drawView(QPainter& painter, const QRectF& bounds, BSRDiagramController& diagram);

  // Redraws every kept layer at the next painting.
  void invalidate();
  // Whether the last painting through the kept layers was a first one, painted in one pass, and
  // left the layers to keepLayers().
  bool owesLayers() const { return m_cache.hasDeferredDrawing(); }
  // Draws the layers a first painting left (for idle time), for the same view and device as
  // that painting: the next painting then only puts them together. Paints nothing.
  void keepLayers(const QRectF& bounds, BSRDiagramController& diagram);
  // On by default; off paints everything every time.
  void setKeepsLayers(bool keeps);
  // Whether the last drawView put kept layers together (for tests and benchmarks): false for a
  // painting in one pass, a first one too.
  bool lastDrawingUsedLayers() const { return m_lastUsedLayers; }
  // The kept layers (for tests and benchmarks).
  const kit::LayerCache& layers() const { return m_cache; }

  // A marker the lesion pass draws, and the rectangle it is drawn in.
  struct PlacedMarker {
    BSRLesion* lesion = nullptr;
    BSRLesionRepresentation* marker = nullptr;
    QRectF rect;
  };
  // The markers of the lesion pass in drawing order: for each lesion of the list, its oblique
  // marker when it has an oblique segment, then its craniocaudal marker when it has a
  // craniocaudal segment.
  static QList<PlacedMarker> markersToDraw(const BSRDiagramController& diagram);
  // The rectangles the lesion-type buttons are drawn in, in a view `viewWidth` wide: from the
  // row's x, each button 10 after the previous one's frame (30 once drawn; a hidden button keeps
  // its last frame).
  static QList<QRectF> lesionButtonRects(const BSRDiagramController& diagram, double viewWidth);

  static void drawSegments(QPainter& painter, const BSRDiagramController& diagram);
  static void drawTexts(QPainter& painter);
  // The info box of a marker the pointer rests on (the box's measure is kept per text), kept
  // above the lesion-type buttons and clear of the characterization buttons.
  void drawInfo(QPainter& painter, const BSRLesionRepresentation& marker,
                const BSRDiagramController& diagram);
  // The lowest design y an info box may reach: the top of the lesion-type buttons' row, with a
  // gap, while they show; minus infinity while they are hidden.
  static double infoBoxFloor(const BSRDiagramController& diagram);
  static void drawCharacterizationButtons(QPainter& painter, BSRDiagramController& diagram);

 private:
  struct Shown;
  struct Scene;  // what one painting draws
  struct Pass;

  // The drawing's passes, in order: each is a layer of the cache when the layers are kept, and
  // the painting in one pass draws them in turn.
  static const std::vector<Pass>& passes();
  // What a painting draws: the markers placed and their drawings recorded, the buttons updated.
  // `kept`: for the kept layers (the views' markers then on passes of their own when apart).
  static Scene sceneFor(const QTransform& device, const QRectF& bounds,
                        BSRDiagramController& diagram, bool kept);
  // The scene through the kept layers, redrawing those whose picture changed.
  void paintLayers(QPainter& painter, const Scene& scene);
  // What the kept layers show now, the cache told what changed since they were drawn: the scene
  // with its labels' split, for a device of transform `device`.
  Scene keptScene(const Scene& scene, const QTransform& device);
  // Each layer's drawing of `labelled`: its pass.
  std::vector<kit::LayerCache::Draw> drawsFor(const Scene& labelled);
  static void drawKeptMarkers(QPainter& painter, const Scene& scene, qsizetype from, qsizetype to,
                              int view);
  // The distance labels of the live markers, or of the others (those of `view` when split).
  static void drawNippleLabels(QPainter& painter, const Scene& scene, bool live, int view);
  // Tells the cache which layers what is to be shown now changes.
  void invalidateChanges(const Shown& now, const BSRDiagramController& diagram);
  QRectF infoBoxRect(const BSRLesionRepresentation& marker, const QString& text, double floor,
                     double clearance);

  kit::LayerCache m_cache;
  // The device transform of the last painting through the kept layers.
  QTransform m_device;
  // What the kept layers show (null before the first painting through them).
  std::unique_ptr<Shown> m_shown;
  bool m_keepsLayers = true;
  bool m_lastUsedLayers = false;
  // The info box's measure by frame and text (the widening takes up to 50 layouts).
  QHash<QString, QRectF> m_infoBoxes;
};

}  // namespace bsr
