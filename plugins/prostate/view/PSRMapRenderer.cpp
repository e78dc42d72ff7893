/*
 * Paints the prostate map as named layers in a kit::LayerCache, each callback reading the
 * per-drawing m_frame that drawView fills before painting. With keep, drawView snapshots what the
 * layers will show (Shown) and compares it with m_shown from the last kept drawing. It then
 * invalidates only the layers or view rectangles whose inputs changed. Without keep, every layer
 * is painted directly and the comparison state is left alone. prepareLesions runs at every drawing
 * and writes back into the lesions and the controller. The static passes can also be called on
 * their own, in design units.
 */
#include "PSRMapRenderer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <exception>

#include "PSRArtwork.h"
#include "PSRDiagramController.h"
#include "PSRLesion.h"
#include "PSRLesionRepresentation.h"
#include "PSRLesionRepresentationPainter.h"
#include "PSRMapGeometry.h"
#include "PSRSegment.h"
#include "foundation/Log.h"
#include "kit/Strings.h"

namespace psr {

namespace {

// In design units, since every pass paints after the controller's transform is applied.
constexpr double kSegmentLineWidth = 0.5;
// Around a sector's outline: half its stroke, and some room for the round joins.
constexpr double kSectorMargin = 0.5;

// The sector stroke: width 0.5, round join, otherwise the platform's defaults.
QPen segmentPen(const n2::Color& color) {
  // Built anew at each call. drawHighlightedSegments makes one per lit sector because that stroke
  // takes the sector's own fill colour.
  QPen pen(color.toQColor(), kSegmentLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  return pen;
}

void fillPath(QPainter& painter, const QPainterPath& path, const n2::Color& color) {
  if (color.a == 0) return;  // nothing to paint
  painter.fillPath(path, color.toQColor());
}

QRectF sectorExtent(const PSRSegment* s) {
  // The outline's bounds are grown by half a unit on each side, so the invalidated area also
  // covers the stroke. For example, bounds (10, 20, 30 x 40) become (9.5, 19.5, 31 x 41).
  return s->path().boundingRect().adjusted(-kSectorMargin, -kSectorMargin, kSectorMargin,
                                           kSectorMargin);
}

bool touches(const QRectF& designArea, const QRectF& extent) {
  // An empty design area is the default argument {}, meaning no clip, so everything counts as
  // touching. Otherwise a bounding-box test decides, which may draw a little more than needed but
  // nothing less within the extent.
  return designArea.isEmpty() || designArea.intersects(extent);
}

// Everything an ellipse paints: its frame, the border, the letter (which may be wider than a
// small ellipse) and the outside badge on the frame's corner.
QRectF ellipseExtent(const QRectF& rect, float fontSize) {
  // The margin grows with the label font. With fontSize 12 the frame grows by 16 units on every
  // side, so a 20 x 10 frame gives a 52 x 42 extent.
  const double m = 4 + double(fontSize);
  return rect.adjusted(-m, -m, m, m);
}

bool sameColors(const PSRMapColors& a, const PSRMapColors& b) {
  // Only these nine colours decide a full redraw in invalidateChanges. A colour left out of this
  // list would not redraw the kept layers when it changes.
  return a.background == b.background && a.segmentTitleFontColor == b.segmentTitleFontColor &&
         a.segmentFontColor == b.segmentFontColor && a.segmentStrokeColor == b.segmentStrokeColor &&
         a.primaryStrokeColor == b.primaryStrokeColor &&
         a.secondaryStrokeColor == b.secondaryStrokeColor &&
         a.unknownZoneSegmentColor == b.unknownZoneSegmentColor &&
         a.transitionZoneSegmentColor == b.transitionZoneSegmentColor &&
         a.peripheralZoneSegmentColor == b.peripheralZoneSegmentColor;
}

}  // namespace

PSRMapRenderer::PSRMapRenderer() {
  // Before any layer is drawn on another thread: the substitution table is written once.
  PSRArtwork::installFontSubstitutions();
  // Layers are registered before concurrency is switched on. The registration order matches the
  // bottom-up stacking the header lists.
  addLayers();
  m_layers.setConcurrent(true);
}

n2::Color PSRMapRenderer::appearanceSelection() {
  // A plain QCoreApplication makes qobject_cast return null, and then there is no palette to read.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QColor c = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // Alpha is forced to 1 whatever the palette holds.
    return n2::Color::rgba(c.redF(), c.greenF(), c.blueF(), 1.0);
  }
  return PSRSegment::defaultSelectionColor();
}

void PSRMapRenderer::addLayers() {
  using Kind = kit::LayerCache::Kind;
  // Each callback paints from m_frame, set by drawView for the drawing under way.
  m_layers.addLayer(QStringLiteral("artwork"), [this](QPainter& p, const QRectF& area) {
    // Only this layer fills the area with the background. The others paint just their shapes.
    p.fillRect(area, m_frame.background.toQColor());
    // The second argument combines the fit with the painter's y-up view transform, so the callback
    // draws in design units.
    p.setTransform(m_frame.map->transform(), true);
    PSRArtwork::drawDiagram(p, m_frame.colors, /*strokes*/ false, /*fill*/ true);
  });
  m_layers.addLayer(QStringLiteral("sectors"), [this](QPainter& p, const QRectF& area) {
    p.setTransform(m_frame.map->transform(), true);
    // The area handed in, in view coordinates, is mapped back to design units so that sectors
    // outside it are skipped.
    drawSectors(p, m_frame.colors, *m_frame.map, m_frame.selection, designArea(area));
  });
  m_layers.addLayer(QStringLiteral("location"), [this](QPainter& p, const QRectF&) {
    // Non-interactive renderings leave this layer empty, which matches the all-normal
    // locationStates recorded by shownNow.
    if (!m_frame.interactive) return;
    p.setTransform(m_frame.map->transform(), true);
    drawLocationSegments(p, *m_frame.map, m_frame.selection);
  });
  // The outlines are the costliest pass: two layers, drawn at the same time.
  m_layers.addLayer(QStringLiteral("outlines"), [this](QPainter& p, const QRectF&) {
    p.setTransform(m_frame.map->transform(), true);
    // The next layer starts its range at kAxialShapeCount + 1, so the two layers together cover
    // the outlines up to kShapeCount.
    PSRArtwork::drawDiagramShapes(p, m_frame.colors, /*strokes*/ true, /*fill*/ false, 1,
                                  PSRMapGeometry::kAxialShapeCount);
  });
  m_layers.addLayer(QStringLiteral("view outlines"), [this](QPainter& p, const QRectF&) {
    p.setTransform(m_frame.map->transform(), true);
    PSRArtwork::drawDiagramShapes(p, m_frame.colors, /*strokes*/ true, /*fill*/ false,
                                  PSRMapGeometry::kAxialShapeCount + 1,
                                  PSRMapGeometry::kShapeCount);
  });
  m_layers.addLayer(QStringLiteral("highlight"), [this](QPainter& p, const QRectF& area) {
    p.setTransform(m_frame.map->transform(), true);
    // Paints m_frame.lit, fixed at the start of drawView, so a sector state that changes
    // afterwards shows only at the next drawing.
    drawHighlightedSegments(p, m_frame.lit, designArea(area));
  });
  m_layers.addLayer(QStringLiteral("labels"), [this](QPainter& p, const QRectF&) {
    p.setTransform(m_frame.map->transform(), true);
    drawTexts(p, m_frame.colors);
  });
  m_layers.addLayer(QStringLiteral("lesions"), [this](QPainter& p, const QRectF& area) {
    p.setTransform(m_frame.map->transform(), true);
    const QRectF design = designArea(area);
    const quint64 scoreType = m_frame.map->scoreType();
    for (PSRLesion* lesion : std::as_const(m_frame.unselected)) {
      PSRLesionRepresentation* r = lesion->representation();
      // The skip test uses the same extent that invalidateChanges invalidates. A repainted
      // rectangle therefore redraws every ellipse that reaches into it.
      if (!touches(design, ellipseExtent(r->drawingRect(), r->labelFontSize()))) continue;
      PSRLesionRepresentationPainter::draw(p, *r, scoreType);
    }
  });
  m_layers.addLayer(
      QStringLiteral("marks"),
      [this](QPainter& p, const QRectF&) {
        p.setTransform(m_frame.map->transform(), true);
        const quint64 scoreType = m_frame.map->scoreType();
        // Drawn after the "lesions" layer's ellipses, so selected ellipses lie over the unselected
        // ones.
        for (PSRLesion* lesion : std::as_const(m_frame.selected))
          PSRLesionRepresentationPainter::draw(p, *lesion->representation(), scoreType);
        // The ellipse being created, if any, is drawn last, above even the selected ones.
        if (PSRLesionRepresentation* created = m_frame.map->createdLesionRepresentation())
          PSRLesionRepresentationPainter::draw(p, *created, scoreType);
      },
      Kind::Live);
}

void PSRMapRenderer::invalidate() {
  m_layers.invalidateAll();
  // m_shown is reset too, so the next kept drawing finds nothing valid to compare with and
  // invalidates everything.
  m_shown = Shown();
}

void PSRMapRenderer::setKeepsLayers(bool keeps) {
  m_layers.setEnabled(keeps);
  // Switching either way drops the comparison state, so the next kept drawing starts with a full
  // redraw.
  m_shown = Shown();
}

QRectF PSRMapRenderer::viewArea(const QRectF& design) const {
  // mapRect returns the bounding box of the mapped corners, so under a rotation the view area is
  // larger than the design rectangle.
  return m_frame.map->transform().mapRect(design);
}

QRectF PSRMapRenderer::designArea(const QRectF& view) const {
  // The fit is inverted at every call. QTransform::inverted returns the identity when the fit
  // cannot be inverted.
  return m_frame.map->transform().inverted().mapRect(view);
}

void PSRMapRenderer::drawView(QPainter& painter, const QRectF& bounds, const n2::Color& background,
                              const PSRMapColors& colors, PSRDiagramController& map, bool keep,
                              bool interactive) {
  // The restore sits outside the try, so the painter's state is restored even when a pass throws.
  painter.save();
  try {
    painter.setRenderHint(QPainter::Antialiasing);
    m_frame.background = background;
    m_frame.colors = colors;
    m_frame.selection = appearanceSelection();
    m_frame.map = &map;
    m_frame.interactive = interactive;
    // Must follow the selection colour, because each lit copy carries a fill computed from it.
    m_frame.lit = litSectors(map, m_frame.selection);
    m_frame.unselected.clear();
    m_frame.selected.clear();
    // prepareLesions runs whether or not anything is repainted. The selected flag is read after
    // it, putting each lesion into exactly one of the two lists.
    for (PSRLesion* lesion : prepareLesions(map))
      (lesion->representation()->selected() ? m_frame.selected : m_frame.unselected).append(lesion);
    if (keep) {
      // Taken only once m_frame is complete, since shownNow reads the lesion lists and the
      // interactive flag from it.
      const Shown now = shownNow();
      // Invalidation must come before paint. m_shown is replaced only afterwards, because
      // invalidateChanges reads the previous drawing through it.
      invalidateChanges(now);
      m_shown = now;
      m_layers.paint(painter, bounds);
      // Bitmaps that could not be kept (another device) show nothing to compare with later.
      if (!m_layers.lastPaint().kept) m_shown = Shown();
    } else {
      // Neither m_shown nor the kept bitmaps change, so the next kept drawing still compares
      // against the last kept painting.
      m_layers.paintDirect(painter, bounds);
    }
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("PI-RADS Report : %1").arg(QString::fromUtf8(e.what())));
    // What was half painted cannot be trusted.
    invalidate();
  }
  painter.restore();
}

QList<PSRLesion*> PSRMapRenderer::prepareLesions(PSRDiagramController& map) {
  QList<PSRLesion*> drawn;
  // Lesions without a sector are left out of every pass and out of the overlap update. The order
  // of sortedLesions becomes the drawing order that invalidateChanges compares.
  for (PSRLesion* lesion : map.sortedLesions()) {
    const PSRSegment* sector = lesion->segment();
    if (!sector) continue;
    PSRLesionRepresentation* r = lesion->representation();
    // Placement comes first, so the recorded rectangle is the placed one.
    lesion->placeInSegmentIfUnplaced();
    // What the painting will draw, recorded whether or not the ellipse is painted again.
    r->setDrawnRect(r->drawingRect());
    // Runs after the drawn rectangle is recorded, since the overlaps are measured from the
    // representation's frame.
    map.updateOverlappedSegmentsForLesion(lesion);
    drawn.append(lesion);
  }
  // The created representation gets its rectangle recorded but is not returned. Only the "marks"
  // layer draws it, and no overlaps are computed for it.
  if (PSRLesionRepresentation* created = map.createdLesionRepresentation())
    created->setDrawnRect(created->drawingRect());
  return drawn;
}

PSRMapRenderer::Shown PSRMapRenderer::shownNow() const {
  const PSRDiagramController& map = *m_frame.map;
  Shown now;
  now.valid = true;
  now.background = m_frame.background;
  now.colors = m_frame.colors;
  now.selection = m_frame.selection;
  now.language = kit::reportLanguage();
  now.fit = map.transform();
  // States are recorded by index, so invalidateChanges pairs sectors by position; a different
  // count forces a full redraw.
  for (const PSRSegment* s : map.segments()) now.sectorStates.append(s->state());
  for (const PSRSegment* s : map.segmentsLocation())
    now.locationStates.append(m_frame.interactive ? s->state() : quint64(PSRSegmentStateNormal));
  for (const PSRLesion* lesion : m_frame.unselected) {
    const PSRLesionRepresentation* r = lesion->representation();
    // Only lesions numbered 1 to 26 record their name. Index 0 or 27, for example, records an
    // empty label.
    const bool labelled = lesion->index() >= 1 && lesion->index() <= 26;
    now.ellipses.append({lesion, r->drawingRect(), lesion->colorForScoreType(map.scoreType()),
                         r->opacity(), r->outside(), labelled ? lesion->name() : QString(),
                         r->labelFontSize()});
  }
  return now;
}

void PSRMapRenderer::invalidateChanges(const Shown& now) {
  const Shown& was = m_shown;
  // Any change of a global input, or in the number of sectors or location segments, redraws every
  // layer and skips the finer comparison.
  if (!was.valid || was.background != now.background || !sameColors(was.colors, now.colors) ||
      was.selection != now.selection || was.language != now.language || was.fit != now.fit ||
      was.sectorStates.size() != now.sectorStates.size() ||
      was.locationStates.size() != now.locationStates.size()) {
    m_layers.invalidateAll();
    return;
  }
  const PSRDiagramController& map = *m_frame.map;
  for (qsizetype i = 0; i < now.sectorStates.size(); ++i) {
    if (was.sectorStates[i] == now.sectorStates[i]) continue;
    // The sector's extent, mapped into view coordinates, is invalidated in both layers that paint
    // sector state.
    const QRectF area = viewArea(sectorExtent(map.segments()[i]));
    m_layers.invalidate(QStringLiteral("sectors"), area);
    m_layers.invalidate(QStringLiteral("highlight"), area);
  }
  for (qsizetype i = 0; i < now.locationStates.size(); ++i) {
    if (was.locationStates[i] != now.locationStates[i])
      m_layers.invalidate(QStringLiteral("location"),
                          viewArea(sectorExtent(map.segmentsLocation()[i])));
  }

  // The ellipses: the lesions both drawings show must keep their order (else the overlaps
  // change everywhere); then only those that changed, came or went are painted again.
  QHash<const PSRLesion*, qsizetype> wasAt, nowAt;
  // Positions are keyed by lesion pointer, each lesion mapping to its index in its own list.
  for (qsizetype i = 0; i < was.ellipses.size(); ++i) wasAt.insert(was.ellipses[i].lesion, i);
  for (qsizetype i = 0; i < now.ellipses.size(); ++i) nowAt.insert(now.ellipses[i].lesion, i);
  qsizetype last = -1;
  for (const Shown::Ellipse& e : now.ellipses) {
    // Lesions new since the last drawing are ignored here. Only lesions present in both lists must
    // keep their relative order.
    const qsizetype at = wasAt.value(e.lesion, -1);
    if (at < 0) continue;
    // For example, if the order was A, B, C and is now C, A, then C maps to 2 and A to 0, which is
    // below 2, so the whole "lesions" layer is invalidated.
    if (at < last) {
      m_layers.invalidate(QStringLiteral("lesions"));
      return;
    }
    last = at;
  }
  const auto repaint = [this](const Shown::Ellipse& e) {
    m_layers.invalidate(QStringLiteral("lesions"), viewArea(ellipseExtent(e.rect, e.fontSize)));
  };
  // Lesions that went or changed have their old rectangle repainted, erasing the former ellipse.
  for (const Shown::Ellipse& e : was.ellipses) {
    const qsizetype at = nowAt.value(e.lesion, -1);
    if (at < 0 || !(now.ellipses[at] == e)) repaint(e);
  }
  // Lesions that came or changed have their new rectangle repainted. A moved ellipse thus
  // invalidates both its old and its new extent.
  for (const Shown::Ellipse& e : now.ellipses) {
    const qsizetype at = wasAt.value(e.lesion, -1);
    if (at < 0 || !(was.ellipses[at] == e)) repaint(e);
  }
}

void PSRMapRenderer::drawSectors(QPainter& painter, const PSRMapColors& colors,
                                 const PSRDiagramController& map, const n2::Color& selection,
                                 const QRectF& designArea) {
  const QPen stroke = segmentPen(colors.segmentStrokeColor);
  painter.save();
  for (const PSRSegment* sector : map.segments()) {
    // The test uses the same half-unit margin as the rectangle invalidateChanges gives this layer.
    if (!touches(designArea, sectorExtent(sector))) continue;
    // Fill before stroke, so the outline stays over the sector's fill.
    fillPath(painter, sector->path(), sector->backgroundColor(selection));
    painter.strokePath(sector->path(), stroke);
  }
  painter.restore();
}

void PSRMapRenderer::drawLocationSegments(QPainter& painter, const PSRDiagramController& map,
                                          const n2::Color& selection) {
  // Filled only, never stroked, and drawn without an area test.
  for (const PSRSegment* location : map.segmentsLocation())
    fillPath(painter, location->path(), location->backgroundColor(selection));
}

QList<PSRMapRenderer::LitSector> PSRMapRenderer::litSectors(const PSRDiagramController& map,
                                                            const n2::Color& selection) {
  QList<LitSector> lit;
  for (const PSRSegment* sector : map.segments()) {
    // Only the exact highlighted state counts, as in PSRLocationViews.
    if (sector->state() != PSRSegmentStateHighlighted) continue;
    // A copy of its own: the "sectors" layer paints the sector's path at the same time.
    QPainterPath path;
    // Copied element by element, then given the source's fill rule so that the copy fills the same
    // region.
    path.addPath(sector->path());
    path.setFillRule(sector->path().fillRule());
    lit.append({path, sectorExtent(sector), sector->backgroundColor(selection)});
  }
  return lit;
}

void PSRMapRenderer::drawHighlightedSegments(QPainter& painter, const QList<LitSector>& lit,
                                             const QRectF& designArea) {
  painter.save();
  for (const LitSector& sector : lit) {
    if (!touches(designArea, sector.extent)) continue;
    fillPath(painter, sector.path, sector.color);
    // The stroke uses the fill colour, so the lit sector's outline drawn over the artwork outlines
    // takes the highlight colour.
    painter.strokePath(sector.path, segmentPen(sector.color));
  }
  painter.restore();
}

void PSRMapRenderer::drawTexts(QPainter& painter, const PSRMapColors& colors) {
  PSRArtwork::drawTitles(painter, colors);
  PSRArtwork::drawSegmentsTitles(painter, colors);
}

}  // namespace psr
