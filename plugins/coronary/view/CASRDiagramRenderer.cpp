#include "CASRDiagramRenderer.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "CASRArtwork.h"
#include "CASRDiagramController.h"
#include "CASRFonts.h"
#include "CASRIndicatorButton.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStenosisButton.h"
#include "foundation/Log.h"
#include "kit/DisjointDrawing.h"
#include "kit/LayerCache.h"
#include "kit/PoolThreads.h"
#include "kit/StringMemo.h"

namespace casr {

namespace {

// A drag over the tree lights one segment after another: the images of the last few states are
// kept, so that going back and forth between two segments paints no tree again.
constexpr size_t kKeptImages = 3;

}  // namespace

// What one marker's drawing depends on; equal looks draw equal pixels at the same place.
struct CASRDiagramRenderer::MarkerLook {
  const CASRIndicatorRepresentation* marker = nullptr;
  QRectF frame;
  QRectF contour;  // a drawing elsewhere (the PDF icon) leaves another contour to redraw
  int index = 0;
  qint64 stenosis = 0;
  n2::Color color;
  QString label;
  double opacity = 0;
  bool selected = false, outside = false, displayLabel = false;
  n2::Color selection;
  bool operator==(const MarkerLook&) const = default;
};

// One setting's kept pixels: a layer cache, and what its kept layer shows.
struct CASRDiagramRenderer::Kept {
  bool valid = false;  // the layer shows what follows
  QTransform device;   // the painter's device transform (y-up view to device pixels)
  QTransform fit;      // the controller's design-to-view transform
  QRect deviceRect;    // the view's bounds in device pixels
  QPainter::RenderHints hints;
  n2::Color background;
  QList<quint64> states;
  QString cadrads;
  // The markers drawn into the kept layer, in drawing order.
  QList<MarkerLook> markers;
  kit::LayerCache cache;
};

// What the painting under way draws.
struct CASRDiagramRenderer::Frame {
  CASRDiagramController* diagram = nullptr;
  QRectF bounds;
  n2::Color background;
  bool drawButtons = true;
  QList<CASRIndicatorRepresentation*> kept;  // into the kept layer
  QList<CASRIndicatorRepresentation*> over;  // over it, at every painting
};

CASRDiagramRenderer::CASRDiagramRenderer() = default;
CASRDiagramRenderer::~CASRDiagramRenderer() = default;

std::unique_ptr<CASRDiagramRenderer::Kept> CASRDiagramRenderer::newKept() {
  auto kept = std::make_unique<Kept>();
  kit::LayerCache& cache = kept->cache;
  cache.addLayer(QStringLiteral("tree"), [this](QPainter& p, const QRectF&) {
    const Frame& f = *m_frame;
    p.fillRect(f.bounds, f.background.toQColor());
    p.setTransform(f.diagram->transform(), true);
    drawTree(p, f);
  });
  cache.addLayer(
      QStringLiteral("moving"),
      [this](QPainter& p, const QRectF&) {
        const Frame& f = *m_frame;
        p.save();
        p.setTransform(f.diagram->transform(), true);
        for (CASRIndicatorRepresentation* marker : f.over)
          marker->draw(p, f.diagram->selectionColor());
        if (f.drawButtons) drawStenosisButtons(p, *f.diagram);
        p.restore();  // back to view units
        if (f.drawButtons) drawIndicatorButtons(p, *f.diagram, f.bounds.width());
      },
      kit::LayerCache::Kind::Live);
  // A full painting has no clip: neither do the layers, so that the pixels are its pixels.
  cache.setClipped(0, false);
  cache.setClipped(1, false);
  return kept;
}

QImage CASRDiagramRenderer::lastKeptImage() const {
  return m_kept.empty() ? QImage() : m_kept.front()->cache.layerImage(0);
}

void CASRDiagramRenderer::invalidate() {
  for (const auto& kept : m_kept) {
    kept->valid = false;
    kept->cache.invalidateAll();
  }
}

void CASRDiagramRenderer::setKeepsBitmap(bool keeps) {
  // The bitmaps stay: what changed meanwhile is found at the next painting through them.
  m_keepsBitmap = keeps;
}

void CASRDiagramRenderer::drawView(QPainter& painter, const QRectF& bounds,
                                   const n2::Color& background, CASRDiagramController& diagram,
                                   bool drawButtons) {
  painter.save();
  m_lastReused = false;
  // The markers' labels and looks ask the same few texts many times.
  const kit::StringMemo strings;
  try {
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_keepsBitmap || !drawKept(painter, bounds, background, diagram, drawButtons)) {
      painter.fillRect(bounds, background.toQColor());
      draw(painter, diagram, bounds.width(), drawButtons);
    }
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("Coronary Angiography Report: %1").arg(QString::fromUtf8(e.what())));
  }
  painter.restore();
}

namespace {

CASRDiagramRenderer::MarkerLook lookOf(const CASRIndicatorRepresentation* marker,
                                       const n2::Color& selection) {
  CASRDiagramRenderer::MarkerLook look;
  look.marker = marker;
  look.frame = marker->frame();
  look.contour = marker->contourPath().boundingRect();
  const CASRIndicator* indicator = marker->indicator();
  look.index = indicator ? indicator->index() : -1;
  if (const auto* lesion = qobject_cast<const CASRLesion*>(indicator))
    look.stenosis = lesion->stenosis();
  else
    look.stenosis = -1;
  look.color = marker->color();
  look.label = indicator ? indicator->name() : QString();
  look.opacity = marker->opacity();
  look.selected = marker->selected();
  look.outside = marker->outside();
  look.displayLabel = marker->displayLabel();
  look.selection = selection;
  return look;
}

}  // namespace

QList<CASRIndicatorRepresentation*> CASRDiagramRenderer::markersToDraw(
    CASRDiagramController& diagram) {
  QList<CASRIndicatorRepresentation*> markers;
  for (CASRIndicator* indicator : diagram.indicatorsArray()) {
    const CASRSegment* segment = indicator->segment();
    CASRIndicatorRepresentation* marker = indicator->representation();
    if (!segment || !marker) continue;
    // An unplaced marker is drawn centred on its segment, which places it there: its frame is
    // the rectangle of that drawing from then on.
    indicator->placeOnSegmentIfUnplaced();
    markers.append(marker);
  }
  if (CASRIndicatorRepresentation* created = diagram.createdIndicatorRepresentation())
    markers.append(created);
  return markers;
}

bool CASRDiagramRenderer::drawKept(QPainter& painter, const QRectF& bounds,
                                   const n2::Color& background, CASRDiagramController& diagram,
                                   bool drawButtons) {
  if (!kit::LayerCache::keepsOn(painter, bounds)) return false;
  // The font substitutions are installed here, on the painting thread, before the kept layer is
  // drawn on another.
  CASRFont(QStringLiteral("Helvetica"), 12);
  const QTransform device = painter.deviceTransform();
  const QRect deviceRect = device.mapRect(bounds).toRect();

  QList<quint64> states;
  states.reserve(diagram.segments().size());
  for (const CASRSegment* s : diagram.segments()) states.append(s->state());

  // The markers a gesture moves or marks are drawn over the kept pixels at every painting; so is
  // every later marker that overlaps one of them, so that the drawing order stays the full
  // painting's. The others are kept.
  auto frame = std::make_unique<Frame>();
  Frame& f = *frame;
  f.diagram = &diagram;
  f.bounds = bounds;
  f.background = background;
  f.drawButtons = drawButtons;
  const QList<CASRIndicatorRepresentation*> markers = markersToDraw(diagram);
  const CASRIndicatorRepresentation* selected = diagram.selectedIndicatorRepresentation();
  const CASRIndicatorRepresentation* created = diagram.createdIndicatorRepresentation();
  const QTransform toDevice = diagram.transform() * device;
  QList<QRectF> drawnOver;
  QList<MarkerLook> keptLooks;
  for (CASRIndicatorRepresentation* marker : markers) {
    const QRectF reach = toDevice.mapRect(marker->drawingBounds()).adjusted(-2, -2, 2, 2);
    bool moving = marker == selected || marker == created;
    for (const QRectF& r : drawnOver) moving = moving || r.intersects(reach);
    if (moving) {
      f.over.append(marker);
      drawnOver.append(reach);
    } else {
      f.kept.append(marker);
      keptLooks.append(lookOf(marker, diagram.selectionColor()));
    }
  }

  auto matches = [&](const Kept& k) {
    return k.valid && k.device == device && k.deviceRect == deviceRect &&
           k.fit == diagram.transform() && k.hints == painter.renderHints() &&
           k.background == background && k.states == states && k.cadrads == diagram.cadrads() &&
           k.markers == keptLooks;
  };
  // The matching cache, most recently used first. Otherwise this setting is drawn, in the bitmaps
  // it has, by a cache that shows nothing (invalidated) of the same size, or a new one while there
  // are fewer than three, or the least recently used one.
  size_t found = m_kept.size();
  for (size_t i = 0; i < m_kept.size() && found == m_kept.size(); ++i)
    if (matches(*m_kept[i])) found = i;
  const bool match = found < m_kept.size();
  for (size_t i = 0; i < m_kept.size() && found == m_kept.size(); ++i)
    if (!m_kept[i]->valid && m_kept[i]->deviceRect.size() == deviceRect.size()) found = i;
  if (found == m_kept.size()) {
    if (m_kept.size() < kKeptImages) m_kept.push_back(newKept());
    found = m_kept.size() - 1;
  }
  if (!match) {
    Kept& k = *m_kept[found];
    k.valid = false;
    k.device = device;
    k.fit = diagram.transform();
    k.deviceRect = deviceRect;
    k.hints = painter.renderHints();
    k.background = background;
    k.states = states;
    k.cadrads = diagram.cadrads();
    k.cache.invalidateAll();
  }
  std::rotate(m_kept.begin(), m_kept.begin() + qsizetype(found),
              m_kept.begin() + qsizetype(found) + 1);
  Kept& k = *m_kept.front();

  m_frame = std::move(frame);
  // The tree layer paints the background first.
  k.cache.setOpaque(background.a >= 1);
  k.cache.setCoversBounds(0, background.a >= 1);
  try {
    k.cache.paint(painter, bounds);
  } catch (...) {
    k.valid = false;
    m_frame.reset();
    throw;
  }
  const bool drawn = !k.cache.lastPaint().drawnLayers.isEmpty();
  if (drawn) {
    // Drawing gave the markers their frames and contours: their looks as kept.
    for (qsizetype i = 0; i < keptLooks.size(); ++i) {
      const CASRIndicatorRepresentation* marker = m_frame->kept[i];
      keptLooks[i].frame = marker->frame();
      keptLooks[i].contour = marker->contourPath().boundingRect();
    }
    k.markers = std::move(keptLooks);
    k.valid = true;
  }
  m_frame.reset();
  m_lastReused = !drawn;
  return true;
}

void CASRDiagramRenderer::drawTree(QPainter& painter, const Frame& f) {
  // The fixed items and the kept markers, in drawing order, each with the device pixels it may
  // shade: the two coronary trees and their markers lie apart, and are drawn at the same time.
  const QList<CASRSegment*>& segments = f.diagram->segments();
  const int fixed = CASRArtwork::fixedItemCount(segments);
  kit::DisjointItems items(painter.deviceTransform());
  for (int i = 0; i < fixed; ++i) items.add(CASRArtwork::fixedItemBounds(i, segments));
  for (const CASRIndicatorRepresentation* marker : f.kept) {
    // A marker is drawn 35 units wide and high from its frame's corner. One whose frame has
    // another size reaches what its drawing will make of it: everything is then drawn in one
    // group.
    const bool sized = marker->frame().size() == QSizeF(35, 35);
    items.add(sized ? marker->drawingBounds() : QRectF(-1e6, -1e6, 2e6, 2e6));
  }
  const n2::Color selection = f.diagram->selectionColor();
  const QString cadrads = f.diagram->cadrads();
  kit::drawDisjoint(painter, items, kit::paintingThreads(),
                    [&](QPainter& p, const std::function<bool(size_t)>& takes) {
                      for (int i = 0; i < fixed; ++i)
                        if (takes(size_t(i))) CASRArtwork::drawFixedItem(p, i, segments, cadrads);
                      for (qsizetype m = 0; m < f.kept.size(); ++m)
                        if (takes(size_t(fixed + m))) f.kept[m]->draw(p, selection);
                    });
}

void CASRDiagramRenderer::draw(QPainter& painter, CASRDiagramController& diagram, double viewWidth,
                               bool drawButtons) {
  painter.save();
  painter.setTransform(diagram.transform(), true);
  drawFixedPasses(painter, diagram);
  painter.restore();
  drawMovingParts(painter, diagram, viewWidth, drawButtons);
}

void CASRDiagramRenderer::drawMovingParts(QPainter& painter, CASRDiagramController& diagram,
                                          double viewWidth, bool drawButtons) {
  painter.save();
  painter.setTransform(diagram.transform(), true);
  drawIndicators(painter, diagram);
  if (drawButtons) drawStenosisButtons(painter, diagram);
  painter.restore();  // back to view units
  if (drawButtons) drawIndicatorButtons(painter, diagram, viewWidth);
}

void CASRDiagramRenderer::drawFixedPasses(QPainter& painter, const CASRDiagramController& diagram) {
  CASRArtwork::drawDeco(painter);
  CASRArtwork::drawSegments(painter, diagram.segments());
  CASRArtwork::drawLimits(painter);
  CASRArtwork::drawTitles(painter, diagram.cadrads());
}

void CASRDiagramRenderer::drawIndicators(QPainter& painter, CASRDiagramController& diagram) {
  const n2::Color selection = diagram.selectionColor();
  for (CASRIndicatorRepresentation* marker : markersToDraw(diagram))
    marker->draw(painter, selection);
}

void CASRDiagramRenderer::drawStenosisButtons(QPainter& painter, CASRDiagramController& diagram) {
  const CASRLesion* lesion = diagram.stenosisRowLesion();
  if (!lesion) return;
  const QList<CASRStenosisButton*> buttons = diagram.stenosisButtons();
  QPointF at = CASRDiagramController::stenosisRowOrigin(lesion->representation()->frame(),
                                                        int(buttons.size()));
  const double side = CASRDiagramController::kStenosisButtonSide;
  for (CASRStenosisButton* button : buttons) {
    button->drawInRect(painter, QRectF(at, QSizeF(side, side)));
    at.rx() += side + CASRDiagramController::kStenosisButtonGap;
  }
}

void CASRDiagramRenderer::drawIndicatorButtons(QPainter& painter, CASRDiagramController& diagram,
                                               double viewWidth) {
  diagram.enableAllIndicatorButtons();
  const QList<CASRIndicatorButton*> buttons = diagram.indicatorButtons();
  const QPointF origin = CASRDiagramController::indicatorRowOrigin(viewWidth, int(buttons.size()));
  const double side = CASRDiagramController::kIndicatorButtonSide;
  double advance = 0;
  for (CASRIndicatorButton* button : buttons) {
    button->drawInRect(painter, QRectF(origin.x() + advance, origin.y(), side, side));
    // A hidden button keeps the frame of its last drawing.
    advance += button->frame().width() + CASRDiagramController::kIndicatorButtonSpacing;
  }
}

}  // namespace casr
