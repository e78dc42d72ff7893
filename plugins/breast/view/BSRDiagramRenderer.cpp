#include "BSRDiagramRenderer.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "BSRBreastArtwork.h"
#include "BSRButton.h"
#include "BSRButtonPainter.h"
#include "BSRDiagramController.h"
#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"
#include "BSRLesionRepresentationPainter.h"
#include "BSRSegment.h"
#include "BSRText.h"
#include "foundation/Log.h"
#include "kit/StringMemo.h"
#include "kit/Strings.h"

namespace bsr {

namespace rendering {  // this file's own pieces, named so the renderer's members may hold them

const n2::Color kBackground = n2::Color::white(1);

// The platform's default stroke (butt caps, miter joins) in black at half alpha, width 0.5,
// with the segment's own miter limit.
QPen segmentPen(const BSRSegment& segment) {
  QPen pen(QColor::fromRgbF(0, 0, 0, 0.5), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(segment.miterLimit());
  return pen;
}

void strokeSegment(QPainter& painter, const BSRSegment& segment) {
  painter.strokePath(segment.path(), segmentPen(segment));
}

void fillSegment(QPainter& painter, const BSRSegment& segment) {
  const n2::Color color = segment.backgroundColor();
  if (color.a > 0) painter.fillPath(segment.path(), color.toQColor());
}

void drawOutlines(QPainter& painter) {
  BSRBreastArtwork::drawObliqueDiagram(painter);
  BSRBreastArtwork::drawCraniocaudalDiagram(painter);
}

// What one marker's drawing depends on.
struct MarkerLook {
  QRectF rect;
  qint64 type = -1;
  qint64 characterization = -1;
  quint64 index = 0;
  double opacity = 1;
  n2::Color icon;
  bool outside = false;
  float distance = 0;
  QString units;
  QPointF nipple;
  bool operator==(const MarkerLook&) const = default;
};

MarkerLook lookOf(const BSRDiagramRenderer::PlacedMarker& placed) {
  MarkerLook look;
  look.rect = placed.rect;
  const BSRLesionRepresentation& m = *placed.marker;
  look.opacity = m.opacity();
  look.icon = m.iconColor();
  look.outside = m.outside();
  look.nipple = m.nipplePoint();
  if (const BSRLesion* lesion = placed.lesion) {
    look.type = lesion->type();
    look.characterization = lesion->characterization();
    look.index = lesion->index();
    look.distance = lesion->nippleDistance();
    look.units = lesion->units();
  }
  return look;
}

// Whether a marker is painted every time: its lesion is selected, or it is the one pressed.
bool isLive(const BSRDiagramRenderer::PlacedMarker& placed, const QList<BSRLesion*>& selected,
            const BSRLesionRepresentation* pressed) {
  return placed.marker == pressed || selected.contains(placed.lesion);
}

// What one lesion-type button's drawing depends on.
struct ButtonLook {
  QRectF rect;
  bool hidden = false;
  bool enabled = true;
  bool mouseOver = false;
  QString name;
  bool operator==(const ButtonLook&) const = default;
};

// The kept markers' layers, per view.
const QString kMarkersBefore[2] = {QStringLiteral("markers before"),
                                   QStringLiteral("markers before, craniocaudal")};
const QString kMarkersAfter[2] = {QStringLiteral("markers after"),
                                  QStringLiteral("markers after, craniocaudal")};
const QString kLabels[2] = {QStringLiteral("labels"), QStringLiteral("labels, craniocaudal")};

// Whether paint within `a` and within `b` (design coordinates) lies apart on the device, with
// room for antialiasing.
bool apart(const QRectF& a, const QRectF& b, const QTransform& device) {
  return !device.mapRect(a).adjusted(-3, -3, 3, 3).intersects(device.mapRect(b));
}

// Where a marker's drawing may put paint (design coordinates): its disc with the badge and the
// outside sign at its corners, and its line to the nipple, with room for strokes.
QRectF markerReach(const BSRLesionRepresentation& marker) {
  const QRectF frame = marker.frame();
  const double w = frame.width(), h = frame.height();
  QRectF reach = frame.adjusted(-w / 2 - 8, -h / 2 - 8, w / 2 + 8, h / 2 + 8);
  if (BSRLesionRepresentationPainter::hasNippleDistance(marker))
    reach |= QRectF(marker.nipplePoint(), frame.center()).normalized().adjusted(-3, -3, 3, 3);
  return reach;
}

}  // namespace rendering
using namespace rendering;

// ===== The passes =====

// What the kept layers show: any change redraws the layers that show it.
struct BSRDiagramRenderer::Shown {
  QTransform fit;
  QString language;
  QList<quint64> states;
  QList<MarkerLook> under, over, labels;
  QList<ButtonLook> buttons;
  bool split = false;
  bool labelsSplit = false;
};

// What one painting draws, made before any pass runs. The passes only read it (and the diagram's
// recorded drawings), so that kept ones may run on other threads.
struct BSRDiagramRenderer::Scene {
  BSRDiagramController* diagram = nullptr;
  QRectF bounds;
  QList<PlacedMarker> markers;
  // Per marker: of a selected lesion, or pressed.
  QList<bool> live;
  // Whether the kept markers of the two views are drawn by passes of their own (their pixels lie
  // apart, so that the order between the views does not matter), and per marker its view (0 for
  // the oblique one). Otherwise the first pass of each run draws them all, in list order.
  bool split = false;
  QList<int> view;
  // The same for the distance labels that are not live.
  bool labelsSplit = false;
  // The markers from the first to the last live one are painted every time (none: first > last).
  qsizetype firstLive = 0, lastLive = -1;
  QList<QRectF> buttonRects;
};

// One pass of the drawing: a layer of the cache when the layers are kept, drawn in its turn when
// the view is painted in one pass.
struct BSRDiagramRenderer::Pass {
  QString name;
  kit::LayerCache::Kind kind;
  void (*draw)(BSRDiagramRenderer& renderer, QPainter& painter, const Scene& scene, int view);
  int view = 0;
};

void BSRDiagramRenderer::drawKeptMarkers(QPainter& p, const Scene& s, qsizetype from, qsizetype to,
                                         int view) {
  if (!s.split && view != 0) return;
  p.setTransform(s.diagram->transform(), true);
  for (qsizetype i = std::max<qsizetype>(from, 0); i < to && i < s.markers.size(); ++i)
    if (!s.split || s.view[i] == view)
      BSRLesionRepresentationPainter::drawRecorded(p, *s.markers[i].marker);
}

const std::vector<BSRDiagramRenderer::Pass>& BSRDiagramRenderer::passes() {
  using Kind = kit::LayerCache::Kind;
  static const std::vector<Pass> list = [] {
    std::vector<Pass> l;
    // The background, the outlines, the segments and the titles.
    l.push_back({QStringLiteral("base"), Kind::Kept,
                 [](BSRDiagramRenderer&, QPainter& p, const Scene& s, int) {
                   p.fillRect(s.bounds, kBackground.toQColor());
                   p.setTransform(s.diagram->transform(), true);
                   drawOutlines(p);
                   drawSegments(p, *s.diagram);
                   drawTexts(p);
                 }});
    for (int view = 0; view < 2; ++view)
      l.push_back({kMarkersBefore[view], Kind::Kept,
                   [](BSRDiagramRenderer&, QPainter& p, const Scene& s, int v) {
                     drawKeptMarkers(p, s, 0, s.firstLive, v);
                   },
                   view});
    l.push_back({QStringLiteral("live markers"), Kind::Live,
                 [](BSRDiagramRenderer&, QPainter& p, const Scene& s, int) {
                   p.setTransform(s.diagram->transform(), true);
                   for (qsizetype i = s.firstLive; i <= s.lastLive; ++i)
                     BSRLesionRepresentationPainter::drawInRect(p, *s.markers[i].marker,
                                                                s.markers[i].rect);
                 }});
    for (int view = 0; view < 2; ++view)
      l.push_back({kMarkersAfter[view], Kind::Overlay,
                   [](BSRDiagramRenderer&, QPainter& p, const Scene& s, int v) {
                     if (s.lastLive >= 0)
                       drawKeptMarkers(p, s, s.lastLive + 1, s.markers.size(), v);
                   },
                   view});
    for (int view = 0; view < 2; ++view)
      l.push_back({kLabels[view], Kind::Overlay,
                   [](BSRDiagramRenderer&, QPainter& p, const Scene& s, int v) {
                     drawNippleLabels(p, s, false, v);
                   },
                   view});
    // The live markers' distance labels, the info boxes, the created marker and the
    // characterization buttons.
    l.push_back({QStringLiteral("live"), Kind::Live,
                 [](BSRDiagramRenderer& r, QPainter& p, const Scene& s, int) {
                   drawNippleLabels(p, s, true, 0);
                   p.setTransform(s.diagram->transform(), true);
                   for (const PlacedMarker& m : s.markers) r.drawInfo(p, *m.marker, *s.diagram);
                   if (BSRLesionRepresentation* created = s.diagram->createdLesionRepresentation())
                     BSRLesionRepresentationPainter::draw(p, *created);
                   drawCharacterizationButtons(p, *s.diagram);
                 }});
    // View coordinates.
    l.push_back({QStringLiteral("type buttons"), Kind::Overlay,
                 [](BSRDiagramRenderer&, QPainter& p, const Scene& s, int) {
                   int i = 0;
                   for (const auto& button : s.diagram->lesionButtons())
                     BSRButtonPainter::drawInRect(p, *button, s.buttonRects[i++]);
                 }});
    return l;
  }();
  return list;
}

BSRDiagramRenderer::BSRDiagramRenderer() {
  for (const Pass& pass : passes()) m_cache.addLayer(pass.name, pass.kind);
  // The kept layers paint only what the scene recorded first (markers' frames, buttons' faces),
  // each marker and button on one layer: they may be drawn at the same time.
  m_cache.setConcurrent(true);
  // The base paints the background over all it draws first.
  m_cache.setOpaque(true);
  m_cache.setCoversBounds(0, true);
  // A first painting is one pass, straight onto the device; the layers are drawn in idle time.
  m_cache.setDefersFirstDrawing(true);
}

BSRDiagramRenderer::~BSRDiagramRenderer() = default;

void BSRDiagramRenderer::invalidate() {
  m_cache.invalidateAll();
  m_infoBoxes.clear();
}

void BSRDiagramRenderer::setKeepsLayers(bool keeps) {
  // The bitmaps stay: what changed meanwhile is found at the next painting through them.
  m_keepsLayers = keeps;
}

void BSRDiagramRenderer::drawView(QPainter& painter, const QRectF& bounds,
                                  BSRDiagramController& diagram) {
  painter.save();
  m_lastUsedLayers = false;
  // The titles, labels and info boxes ask the same few texts many times.
  const kit::StringMemo strings;
  try {
    painter.setRenderHint(QPainter::Antialiasing);
    const bool kept = m_keepsLayers && kit::LayerCache::keepsOn(painter, bounds);
    const Scene scene = sceneFor(painter.deviceTransform(), bounds, diagram, kept);
    if (kept) {
      paintLayers(painter, scene);
      m_lastUsedLayers = !m_cache.lastPaint().deferred;
    } else {
      for (const Pass& pass : passes()) {
        painter.save();
        pass.draw(*this, painter, scene, pass.view);
        painter.restore();
      }
    }
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("BI-RADS Report: %1").arg(QString::fromUtf8(e.what())));
  }
  painter.restore();
}

void BSRDiagramRenderer::drawSegments(QPainter& painter, const BSRDiagramController& diagram) {
  for (const BSRSegment* segment : diagram.segments()) {
    strokeSegment(painter, *segment);
    fillSegment(painter, *segment);
  }
}

void BSRDiagramRenderer::drawTexts(QPainter& painter) {
  BSRBreastArtwork::drawObliqueTitles(painter);
  BSRBreastArtwork::drawCraniocaudalTitles(painter);
}

QList<BSRDiagramRenderer::PlacedMarker> BSRDiagramRenderer::markersToDraw(
    const BSRDiagramController& diagram) {
  QList<PlacedMarker> placed;
  const QSizeF size = BSRLesionRepresentation::viewSize();
  auto add = [&](BSRLesion* lesion, const BSRSegment* segment, BSRLesionRepresentation* marker) {
    if (!segment) return;
    const QRectF rect = marker->isAtDefaultPosition() ? BSRLesion::defaultMarkerFrame(*segment)
                                                      : QRectF(marker->frame().topLeft(), size);
    placed.append({lesion, marker, rect});
  };
  for (BSRLesion* lesion : diagram.lesions()) {
    add(lesion, lesion->obliqueSegment(), lesion->obliqueRepresentation().get());
    add(lesion, lesion->craniocaudalSegment(), lesion->craniocaudalRepresentation().get());
  }
  return placed;
}

void BSRDiagramRenderer::drawNippleLabels(QPainter& painter, const Scene& scene, bool live,
                                          int view) {
  if (!live && !scene.labelsSplit && view != 0) return;
  painter.save();
  painter.setTransform(scene.diagram->transform(), true);
  for (qsizetype i = 0; i < scene.markers.size(); ++i)
    if (scene.live[i] == live && (live || !scene.labelsSplit || scene.view[i] == view))
      BSRLesionRepresentationPainter::drawNippleLabel(painter, *scene.markers[i].marker);
  painter.restore();
}

double BSRDiagramRenderer::infoBoxFloor(const BSRDiagramController& diagram) {
  bool shown = false;
  for (const auto& button : diagram.lesionButtons()) shown = shown || !button->hidden();
  if (!shown) return -std::numeric_limits<double>::infinity();
  const double top = BSRDiagramController::kLesionButtonGap / 2 +
                     BSRDiagramController::kLesionButtonSize +
                     BSRDiagramController::kLesionButtonGap / 2;
  return diagram.invertedTransform().map(QPointF(0, top)).y();
}

QRectF BSRDiagramRenderer::infoBoxRect(const BSRLesionRepresentation& marker, const QString& text,
                                       double floor, double clearance) {
  const QRectF frame = marker.frame();
  const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6|%7")
                          .arg(frame.x())
                          .arg(frame.y())
                          .arg(frame.width())
                          .arg(frame.height())
                          .arg(floor)
                          .arg(clearance)
                          .arg(text);
  auto found = m_infoBoxes.constFind(key);
  if (found != m_infoBoxes.constEnd()) return *found;
  if (m_infoBoxes.size() > 256) m_infoBoxes.clear();
  const QRectF box = BSRLesionRepresentationPainter::infoBoxRect(frame, text, floor, clearance);
  m_infoBoxes.insert(key, box);
  return box;
}

void BSRDiagramRenderer::drawInfo(QPainter& painter, const BSRLesionRepresentation& marker,
                                  const BSRDiagramController& diagram) {
  if (!marker.mouseOver()) return;
  const QStringList lines = BSRLesionRepresentationPainter::infoLines(marker);
  if (lines.isEmpty()) return;
  const QString info = lines.join(QLatin1Char('\n'));
  // Put over the marker, the box stands above the characterization buttons when they show there.
  double clearance = 5;
  if (diagram.characterizationAnchor() == &marker &&
      !diagram.characterizationButtons().front()->hidden())
    clearance = BSRDiagramController::kCharacterizationButtonMargin +
                BSRDiagramController::kCharacterizationButtonSize + 5;
  const QRectF box = infoBoxRect(marker, info, infoBoxFloor(diagram), clearance);
  QPainterPath outline;
  outline.addRect(box);
  painter.fillPath(outline, n2::Color::white(0.95).toQColor());
  QPen pen(n2::Color::white(0.5).toQColor(), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.strokePath(outline, pen);
  text::draw(painter, info, box.adjusted(5, 5, -5, -5), text::font(QStringLiteral("Helvetica"), 8),
             n2::Color::white(0.2), Qt::AlignLeft);
}

void BSRDiagramRenderer::drawCharacterizationButtons(QPainter& painter,
                                                     BSRDiagramController& diagram) {
  const BSRLesionRepresentation* anchor = diagram.characterizationAnchor();
  if (!anchor) return;
  const QRectF frame = anchor->frame();
  int i = 0;
  for (const auto& button : diagram.characterizationButtons())
    BSRButtonPainter::drawInRect(painter, *button,
                                 BSRDiagramController::characterizationButtonRect(frame, i++));
}

QList<QRectF> BSRDiagramRenderer::lesionButtonRects(const BSRDiagramController& diagram,
                                                    double viewWidth) {
  QList<QRectF> rects;
  const double x = BSRDiagramController::lesionButtonRowX(viewWidth);
  const double size = BSRDiagramController::kLesionButtonSize;
  const double y = BSRDiagramController::kLesionButtonGap / 2;
  double offset = 0;
  for (const auto& button : diagram.lesionButtons()) {
    rects.append(QRectF(x + offset, y, size, size));
    const double width = button->hidden() ? button->frame().width() : size;
    offset += width + BSRDiagramController::kLesionButtonGap;
  }
  return rects;
}

// ===== Layers =====

BSRDiagramRenderer::Scene BSRDiagramRenderer::sceneFor(const QTransform& device,
                                                       const QRectF& bounds,
                                                       BSRDiagramController& diagram, bool kept) {
  // The font substitutions are installed here, on the painting thread, before kept layers are
  // drawn on others.
  text::font(QStringLiteral("Helvetica"), 8);
  Scene s;
  s.diagram = &diagram;
  s.bounds = bounds;
  s.markers = markersToDraw(diagram);
  // Markers: those of selected lesions and the pressed one are live; the runs before the first
  // and after the last live one are kept.
  const QList<BSRLesion*> selected = diagram.selectedLesions();
  const BSRLesionRepresentation* pressed = diagram.selectedLesionRepresentation();
  s.firstLive = s.markers.size();
  for (qsizetype i = 0; i < s.markers.size(); ++i) {
    s.live.append(isLive(s.markers[i], selected, pressed));
    if (s.live[i]) {
      s.firstLive = std::min(s.firstLive, i);
      s.lastLive = i;
    }
  }
  // Every marker and shown button records its drawing here, as a painting would, whether a pass
  // draws it again or not (the labels stand at their markers' frames).
  for (const PlacedMarker& m : s.markers) m.marker->setDrawnRect(m.rect);
  QRectF reach[2];
  for (const PlacedMarker& m : s.markers) {
    const int view = m.marker->isObliqueRepresentation() ? 0 : 1;
    s.view.append(view);
    reach[view] |= markerReach(*m.marker);
  }
  // Kept, the views' markers are split when their reaches, in device pixels with room for
  // antialiasing, lie apart. In one pass they are drawn in list order.
  s.split = kept && apart(reach[0], reach[1], diagram.transform() * device);
  diagram.updateLesionButtonsFromSelection();
  s.buttonRects = lesionButtonRects(diagram, bounds.width());
  int i = 0;
  for (const auto& button : diagram.lesionButtons()) {
    const QRectF& rect = s.buttonRects[i++];
    if (button->hidden() || !button->lesionRepresentation()) continue;
    button->lesionRepresentation()->setOpacity(button->enabled() ? 1.0 : 0.3);
    button->lesionRepresentation()->setDrawnRect(rect);
  }
  return s;
}

void BSRDiagramRenderer::paintLayers(QPainter& painter, const Scene& scene) {
  m_device = painter.deviceTransform();
  if (m_cache.defersOn(painter, scene.bounds)) {
    // Nothing kept to start from: one pass now. keepLayers() finds what the layers show (the
    // labels' reaches take measuring their texts).
    m_shown.reset();
    m_cache.paint(painter, scene.bounds, drawsFor(scene));
    return;
  }
  const Scene labelled = keptScene(scene, m_device);
  m_cache.paint(painter, scene.bounds, drawsFor(labelled));
}

void BSRDiagramRenderer::keepLayers(const QRectF& bounds, BSRDiagramController& diagram) {
  if (!m_cache.hasDeferredDrawing()) return;
  const kit::StringMemo strings;
  try {
    const Scene scene = sceneFor(m_device, bounds, diagram, true);
    const Scene labelled = keptScene(scene, m_device);
    m_cache.prepare(bounds, drawsFor(labelled));
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("BI-RADS Report: %1").arg(QString::fromUtf8(e.what())));
  }
}

std::vector<kit::LayerCache::Draw> BSRDiagramRenderer::drawsFor(const Scene& labelled) {
  // Each layer is its pass, given the scene it draws.
  std::vector<kit::LayerCache::Draw> draws;
  for (const Pass& pass : passes())
    draws.push_back([this, &pass, &labelled](QPainter& p, const QRectF&) {
      pass.draw(*this, p, labelled, pass.view);
    });
  return draws;
}

BSRDiagramRenderer::Scene BSRDiagramRenderer::keptScene(const Scene& scene,
                                                        const QTransform& device) {
  const BSRDiagramController& diagram = *scene.diagram;
  Shown now;
  now.fit = diagram.transform();
  now.language = kit::reportLanguage();
  for (const BSRSegment* segment : diagram.segments()) now.states.append(segment->state());
  for (qsizetype i = 0; i < scene.firstLive; ++i) now.under.append(lookOf(scene.markers[i]));
  for (qsizetype i = scene.lastLive + 1; i < scene.markers.size() && scene.lastLive >= 0; ++i)
    now.over.append(lookOf(scene.markers[i]));
  for (qsizetype i = 0; i < scene.markers.size(); ++i) {
    if (!scene.live[i] &&
        BSRLesionRepresentationPainter::hasNippleDistance(*scene.markers[i].marker))
      now.labels.append(lookOf(scene.markers[i]));
  }
  int b = 0;
  for (const auto& button : diagram.lesionButtons()) {
    ButtonLook look;
    look.rect = scene.buttonRects[b++];
    look.hidden = button->hidden();
    look.enabled = button->enabled();
    look.mouseOver = button->mouseOver();
    if (look.mouseOver && !look.hidden) look.name = button->name();
    now.buttons.append(look);
  }
  now.split = scene.split;
  // The labels' reaches take measuring their texts: only when the labels are to be drawn again.
  const Shown* was = m_shown.get();
  if (!was || was->fit != now.fit || was->language != now.language || was->labels != now.labels) {
    QRectF labelReach[2];
    for (qsizetype i = 0; i < scene.markers.size(); ++i)
      if (!scene.live[i])
        labelReach[scene.view[i]] |=
            BSRLesionRepresentationPainter::nippleLabelReach(*scene.markers[i].marker);
    now.labelsSplit = apart(labelReach[0], labelReach[1], diagram.transform() * device);
  } else {
    now.labelsSplit = was->labelsSplit;
  }
  invalidateChanges(now, diagram);
  m_shown = std::make_unique<Shown>(now);
  Scene labelled = scene;
  labelled.labelsSplit = now.labelsSplit;
  return labelled;
}

void BSRDiagramRenderer::invalidateChanges(const Shown& now, const BSRDiagramController& diagram) {
  const Shown* was = m_shown.get();
  if (!was || was->fit != now.fit || was->language != now.language) {
    m_cache.invalidateAll();
    return;
  }
  if (was->states != now.states) {
    // Only where a segment changed its fill: its outline, with room for the stroke's joins.
    const QList<BSRSegment*>& segments = diagram.segments();
    if (was->states.size() != segments.size()) {
      m_cache.invalidate(QStringLiteral("base"));
    } else {
      for (qsizetype i = 0; i < segments.size(); ++i) {
        if (was->states[i] == now.states[i]) continue;
        const double reach = 0.5 * std::max(1.0, segments[i]->miterLimit()) + 1;
        m_cache.invalidate(QStringLiteral("base"),
                           now.fit.mapRect(segments[i]->path().boundingRect().adjusted(
                               -reach, -reach, reach, reach)));
      }
    }
  }
  for (int view = 0; view < 2; ++view) {
    if (was->under != now.under || was->split != now.split)
      m_cache.invalidate(kMarkersBefore[view]);
    if (was->over != now.over || was->split != now.split) m_cache.invalidate(kMarkersAfter[view]);
  }
  if (was->labels != now.labels || was->labelsSplit != now.labelsSplit) {
    for (const QString& layer : kLabels) m_cache.invalidate(layer);
  }
  if (was->buttons != now.buttons) m_cache.invalidate(QStringLiteral("type buttons"));
}

}  // namespace bsr
