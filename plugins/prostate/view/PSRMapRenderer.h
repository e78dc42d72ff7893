#pragma once
// The drawing passes of the prostate map, shared by the screen, the PDF, the bitmaps and the
// benchmarks: background, artwork fills, sectors, location segments, artwork outlines,
// highlighted sectors, titles and sector labels, lesion ellipses (selected ones on top, the one
// being created last).
//
// Every drawing places a lesion that has a sector but no position yet at the centre of its
// sector's bounds, records each ellipse's drawn geometry and brings its overlapped-sector list up
// to date (PSRDiagramController::updateOverlappedSegmentsForLesion), whatever it repaints.
//
// Layers: the map is painted again at every mouse move over it, and most of it does not change
// between two paintings. The passes are the layers of a kit::LayerCache, bottom up:
//   "artwork"    background and artwork fills          colour set, fit
//   "sectors"    sector outlines and lit sector fills  sector states
//   "location"   lit location segments                 location states (the hover)
//   "outlines"   axial sections' artwork outlines      colour set, fit
//   "view outlines"  location views' outlines, dashes  colour set, fit
//   "highlight"  lit sectors over the outlines         sector states
//   "labels"     titles and sector labels              colour set, report language
//   "lesions"    the unselected ellipses               their geometry, colour, letter
//   "marks"      selected ellipses, the one created    (drawn at every painting)
// drawView compares what each layer shows with what it showed at the last painting and redraws
// only the layers, and the parts of them, that changed: a hover redraws two location segments,
// a table edit one ellipse. The colour set, the selection colour, the fit and the report
// language redraw everything; so does invalidate() (after a change of fonts or string tables).
// Painting that cannot keep bitmaps (a PDF) paints every pass directly, as does drawView with
// `keep` false. The kept layers are drawn at the same time on a few threads of Qt's pool while
// the GUI thread waits (kit/LayerCache.h, concurrent): their passes only read the map and the
// lesions, take the appearance's colours from drawView, never from the GUI, and no two of them
// paint the same path (the lit sectors are copies made by drawView; the "lesions" layer alone
// touches the unselected lesions). The outlines, the costliest pass, are two layers for that.
//
// Any exception raised while drawing is logged as "PI-RADS Report : <reason>" and ends that
// drawing. Main thread only.

#include <QHash>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include "PSRMapColors.h"
#include "kit/LayerCache.h"

namespace psr {

class PSRDiagramController;
class PSRLesion;

class PSRMapRenderer {
 public:
  PSRMapRenderer();
  PSRMapRenderer(const PSRMapRenderer&) = delete;
  PSRMapRenderer& operator=(const PSRMapRenderer&) = delete;

  // The view's whole drawing. `painter` is in y-up view coordinates; `bounds` (same
  // coordinates, the whole view) is filled with `background` first. Then the passes in design
  // units through the controller's transform, with `colors`. With `keep` false every pass is
  // painted directly and the kept layers are left as they are (renderings for PDF, images).
  // The location views light only under the pointer (a hover, or a gesture's sector): with
  // `interactive` false they are drawn unlit whatever their state, as every rendering that is
  // not the window on screen must be (a report, an export, the clipboard, the database image
  // show findings only).
  void drawView(QPainter& painter, const QRectF& bounds, const n2::Color& background,
                const PSRMapColors& colors, PSRDiagramController& map, bool keep = true,
                bool interactive = true);

  // Forgets every kept layer.
  void invalidate();
  // On by default; off paints every pass directly every time.
  void setKeepsLayers(bool keeps);
  // The layers (what the last drawing redrew: layers().lastPaint()).
  const kit::LayerCache& layers() const { return m_layers; }

  // --- The passes, painting directly in design units ---
  // `selection` is the appearance's selected-text background (a lit segment's fill, half
  // transparent); `designArea`, when given, the part to draw (what lies wholly outside is left).
  static void drawSectors(QPainter& painter, const PSRMapColors& colors,
                          const PSRDiagramController& map, const n2::Color& selection,
                          const QRectF& designArea = {});
  static void drawLocationSegments(QPainter& painter, const PSRDiagramController& map,
                                   const n2::Color& selection);
  // A highlighted sector as the "highlight" pass paints it: its own copy of the outline, its
  // extent (stroke included) and its fill colour.
  struct LitSector {
    QPainterPath path;
    QRectF extent;
    n2::Color color;
  };
  // The highlighted sectors, in map order. On the thread that owns the map.
  static QList<LitSector> litSectors(const PSRDiagramController& map, const n2::Color& selection);
  static void drawHighlightedSegments(QPainter& painter, const QList<LitSector>& lit,
                                      const QRectF& designArea = {});
  static void drawTexts(QPainter& painter, const PSRMapColors& colors);
  // The selected-text background of the current appearance (the model's light default without
  // a GUI). GUI thread only.
  static n2::Color appearanceSelection();

 private:
  // What the layers showed at the last kept drawing.
  struct Shown {
    bool valid = false;
    n2::Color background;
    PSRMapColors colors;
    n2::Color selection;
    QString language;
    QTransform fit;
    QList<quint64> sectorStates;
    QList<quint64> locationStates;  // as drawn: all normal when not interactive
    struct Ellipse {
      const PSRLesion* lesion = nullptr;
      QRectF rect;
      n2::Color base;
      double opacity = 0;
      bool outside = false;
      QString label;
      float fontSize = 0;
      bool operator==(const Ellipse&) const = default;
    };
    QList<Ellipse> ellipses;  // the "lesions" layer, in drawing order
  };

  void addLayers();
  // Places unplaced lesions, records every ellipse's geometry and overlaps; answers the lesions
  // the passes draw, in order.
  static QList<PSRLesion*> prepareLesions(PSRDiagramController& map);
  Shown shownNow() const;
  // Invalidates what changed between m_shown and `now`.
  void invalidateChanges(const Shown& now);
  // A design rectangle in view coordinates (the painter's), through the fit.
  QRectF viewArea(const QRectF& design) const;
  QRectF designArea(const QRectF& view) const;

  kit::LayerCache m_layers;
  Shown m_shown;
  // The drawing under way, for the layers' callbacks.
  struct Frame {
    n2::Color background;
    PSRMapColors colors;
    n2::Color selection;
    PSRDiagramController* map = nullptr;
    bool interactive = true;       // the "location" layer shows the location states
    QList<LitSector> lit;          // the "highlight" layer
    QList<PSRLesion*> unselected;  // the "lesions" layer
    QList<PSRLesion*> selected;    // the "marks" layer
  } m_frame;
};

}  // namespace psr
