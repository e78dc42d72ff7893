#include "PSRMapRenderer.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <exception>

#include "PSRArtwork.h"
#include "PSRDiagramController.h"
#include "PSRLesion.h"
#include "PSRLesionRepresentation.h"
#include "PSRLesionRepresentationPainter.h"
#include "PSRSegment.h"
#include "foundation/Log.h"
#include "kit/Strings.h"

namespace psr {

namespace {

constexpr double kSegmentLineWidth = 0.5;

// The sector stroke: width 0.5, round join, otherwise the platform's defaults.
QPen segmentPen(const n2::Color& color) {
  QPen pen(color.toQColor(), kSegmentLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  return pen;
}

void fillPath(QPainter& painter, const QPainterPath& path, const n2::Color& color) {
  if (color.a == 0) return;  // nothing to paint
  painter.fillPath(path, color.toQColor());
}

}  // namespace

// What one kept ellipse looks like: everything its painting depends on.
struct PSRMapRenderer::LesionLook {
  QRectF rect;
  n2::Color base;
  double opacity = 0;
  bool selected = false;
  bool outside = false;
  QString label;
  float fontSize = 0;
  bool operator==(const LesionLook&) const = default;
};

struct PSRMapRenderer::Kept {
  QImage image;
  QTransform device;  // the painter's device transform (y-up view to device pixels)
  QTransform map;     // the controller's fit
  QRect deviceRect;   // the view's bounds in device pixels
  QPainter::RenderHints hints;
  n2::Color background;
  PSRMapColors colors;
  QList<quint64> states;  // sectors, then location segments
  n2::Color selection;
  QString language;
  QList<LesionLook> lesions;
};

namespace {

bool sameColors(const PSRMapColors& a, const PSRMapColors& b) {
  return a.background == b.background && a.segmentTitleFontColor == b.segmentTitleFontColor &&
         a.segmentFontColor == b.segmentFontColor && a.segmentStrokeColor == b.segmentStrokeColor &&
         a.primaryStrokeColor == b.primaryStrokeColor &&
         a.secondaryStrokeColor == b.secondaryStrokeColor &&
         a.unknownZoneSegmentColor == b.unknownZoneSegmentColor &&
         a.transitionZoneSegmentColor == b.transitionZoneSegmentColor &&
         a.peripheralZoneSegmentColor == b.peripheralZoneSegmentColor;
}

bool isWhole(double v) {
  return v == std::round(v);
}

// The bitmap the painter draws into, when it is one.
QImage* rasterTarget(QPainter& painter) {
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return nullptr;
  return static_cast<QImage*>(device);
}

// The selected-text background of the current appearance (a highlighted sector's fill, half
// transparent); the model's light default without a GUI.
n2::Color appearanceSelection() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QColor c = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return n2::Color::rgba(c.redF(), c.greenF(), c.blueF(), 1.0);
  }
  return PSRSegment::defaultSelectionColor();
}

n2::Color selectionColor() {
  PSRSegment probe;
  probe.highlight();
  return probe.backgroundColor(appearanceSelection());
}

}  // namespace

PSRMapRenderer::PSRMapRenderer() = default;
PSRMapRenderer::~PSRMapRenderer() = default;

void PSRMapRenderer::invalidate() {
  m_kept.reset();
}

void PSRMapRenderer::setKeepsBitmap(bool keeps) {
  m_keepsBitmap = keeps;
  if (!keeps) m_kept.reset();
}

void PSRMapRenderer::drawView(QPainter& painter, const QRectF& bounds, const n2::Color& background,
                              const PSRMapColors& colors, PSRDiagramController& map) {
  painter.save();
  try {
    painter.setRenderHint(QPainter::Antialiasing);
    m_lastKeptLesions = 0;
    if (!m_keepsBitmap || !drawKept(painter, bounds, background, colors, map)) {
      painter.fillRect(bounds, background.toQColor());
      draw(painter, colors, map);
    }
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("PI-RADS Report : %1").arg(QString::fromUtf8(e.what())));
  }
  painter.restore();
}

bool PSRMapRenderer::drawKept(QPainter& painter, const QRectF& bounds, const n2::Color& background,
                              const PSRMapColors& colors, PSRDiagramController& map) {
  QImage* target = rasterTarget(painter);
  if (!target) return false;
  const QTransform device = painter.deviceTransform();
  if (device.type() > QTransform::TxScale) return false;
  const QRectF area = device.mapRect(bounds);
  if (!isWhole(area.x()) || !isWhole(area.y()) || !isWhole(area.width()) ||
      !isWhole(area.height()) || area.isEmpty())
    return false;
  const QRect deviceRect = area.toRect();

  // What the kept pixels must have been drawn with.
  QList<quint64> states;
  for (const PSRSegment* s : map.segments()) states.append(s->state());
  for (const PSRSegment* s : map.segmentsLocation()) states.append(s->state());
  const QList<PSRLesion*> lesions = lesionsToDraw(map);
  QList<LesionLook> looks;
  for (PSRLesion* lesion : lesions) {
    const PSRLesionRepresentation* r = lesion->representation();
    const bool labelled = lesion->index() >= 1 && lesion->index() <= 26;
    looks.append({r->drawingRect(), lesion->colorForScoreType(map.scoreType()), r->opacity(),
                  r->selected(), r->outside(), labelled ? lesion->name() : QString(),
                  r->labelFontSize()});
  }

  const Kept* kept = m_kept.get();
  const bool sameSetting =
      kept && kept->image.format() == target->format() && kept->image.size() == deviceRect.size() &&
      kept->device == device && kept->deviceRect == deviceRect && kept->map == map.transform() &&
      kept->hints == painter.renderHints() && kept->background == background &&
      sameColors(kept->colors, colors) && kept->states.size() == states.size() &&
      kept->selection == selectionColor() && kept->language == kit::reportLanguage() &&
      kept->image.dotsPerMeterX() == target->dotsPerMeterX() &&
      kept->image.dotsPerMeterY() == target->dotsPerMeterY() &&
      kept->lesions.size() <= looks.size() &&
      std::equal(kept->lesions.begin(), kept->lesions.end(), looks.begin());
  if (!sameSetting || kept->states != states) {
    auto fresh = std::make_unique<Kept>();
    fresh->device = device;
    fresh->map = map.transform();
    fresh->deviceRect = deviceRect;
    fresh->hints = painter.renderHints();
    fresh->background = background;
    fresh->colors = colors;
    fresh->states = states;
    fresh->selection = selectionColor();
    fresh->language = kit::reportLanguage();
    // The leading unselected ellipses: the ones a gesture does not touch.
    for (qsizetype i = 0; i < looks.size() && !looks[i].selected; ++i)
      fresh->lesions.append(looks[i]);
    fresh->image = QImage(deviceRect.size(), target->format());
    fresh->image.setDotsPerMeterX(target->dotsPerMeterX());
    fresh->image.setDotsPerMeterY(target->dotsPerMeterY());
    {
      QPainter keep(&fresh->image);
      paintKeptLayers(keep, device, deviceRect, bounds, background, colors, map, lesions,
                      fresh->lesions.size(), fresh->hints);
    }
    m_kept = std::move(fresh);
    kept = m_kept.get();
  }

  // Copy the kept pixels exactly: image pixel p lands on device pixel p + origin.
  painter.save();
  const QTransform redirection = painter.worldTransform().inverted() * device;
  painter.setWorldTransform(QTransform::fromTranslate(deviceRect.x(), deviceRect.y()) *
                            redirection.inverted());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), kept->image);
  painter.restore();

  // The kept ellipses still record their geometry and overlaps; the rest are painted.
  const qsizetype keptCount = kept->lesions.size();
  m_lastKeptLesions = int(keptCount);
  painter.save();
  painter.setTransform(map.transform(), true);
  for (qsizetype i = 0; i < lesions.size(); ++i) {
    if (i < keptCount) {
      PSRLesionRepresentation* r = lesions[i]->representation();
      r->setDrawnRect(r->drawingRect());
      map.updateOverlappedSegmentsForLesion(lesions[i]);
    } else {
      drawLesion(painter, lesions[i], map);
    }
  }
  if (PSRLesionRepresentation* created = map.createdLesionRepresentation())
    PSRLesionRepresentationPainter::draw(painter, *created, map.scoreType());
  painter.restore();
  return true;
}

void PSRMapRenderer::paintKeptLayers(QPainter& keep, const QTransform& device,
                                     const QRect& deviceRect, const QRectF& bounds,
                                     const n2::Color& background, const PSRMapColors& colors,
                                     PSRDiagramController& map, const QList<PSRLesion*>& lesions,
                                     qsizetype keptCount, QPainter::RenderHints hints) {
  keep.setRenderHints(hints);
  // The same device transform, moved by whole pixels to the bitmap's origin.
  keep.setTransform(device * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
  keep.fillRect(bounds, background.toQColor());
  keep.setTransform(map.transform(), true);
  drawStaticPasses(keep, colors, map);
  for (qsizetype i = 0; i < keptCount; ++i) drawLesion(keep, lesions[i], map);
}

void PSRMapRenderer::draw(QPainter& painter, const PSRMapColors& colors,
                          PSRDiagramController& map) {
  painter.save();
  painter.setTransform(map.transform(), true);
  drawStaticPasses(painter, colors, map);
  drawLesions(painter, map);
  painter.restore();
}

void PSRMapRenderer::drawStaticPasses(QPainter& painter, const PSRMapColors& colors,
                                      const PSRDiagramController& map) {
  PSRArtwork::drawDiagram(painter, colors, /*strokes*/ false, /*fill*/ true);
  drawSegments(painter, colors, map);
  PSRArtwork::drawDiagram(painter, colors, /*strokes*/ true, /*fill*/ false);
  drawHighlightedSegments(painter, map);
  drawTexts(painter, colors);
}

void PSRMapRenderer::drawSegments(QPainter& painter, const PSRMapColors& colors,
                                  const PSRDiagramController& map) {
  const QPen stroke = segmentPen(colors.segmentStrokeColor);
  const n2::Color selection = appearanceSelection();
  painter.save();
  for (const PSRSegment* sector : map.segments()) {
    fillPath(painter, sector->path(), sector->backgroundColor(selection));
    painter.strokePath(sector->path(), stroke);
  }
  for (const PSRSegment* location : map.segmentsLocation())
    fillPath(painter, location->path(), location->backgroundColor(selection));
  painter.restore();
}

void PSRMapRenderer::drawHighlightedSegments(QPainter& painter, const PSRDiagramController& map) {
  const n2::Color selection = appearanceSelection();
  painter.save();
  for (const PSRSegment* sector : map.segments()) {
    if (sector->state() != PSRSegmentStateHighlighted) continue;
    const n2::Color color = sector->backgroundColor(selection);
    fillPath(painter, sector->path(), color);
    painter.strokePath(sector->path(), segmentPen(color));
  }
  painter.restore();
}

void PSRMapRenderer::drawTexts(QPainter& painter, const PSRMapColors& colors) {
  PSRArtwork::drawTitles(painter, colors);
  PSRArtwork::drawSegmentsTitles(painter, colors);
}

QList<PSRLesion*> PSRMapRenderer::lesionsToDraw(PSRDiagramController& map) {
  QList<PSRLesion*> drawn;
  for (PSRLesion* lesion : map.sortedLesions()) {
    const PSRSegment* sector = lesion->segment();
    if (!sector) continue;
    PSRLesionRepresentation* r = lesion->representation();
    if (r->isAtDefaultPosition()) r->setCenter(sector->path().boundingRect().center());
    drawn.append(lesion);
  }
  return drawn;
}

void PSRMapRenderer::drawLesion(QPainter& painter, PSRLesion* lesion, PSRDiagramController& map) {
  PSRLesionRepresentationPainter::draw(painter, *lesion->representation(), map.scoreType());
  map.updateOverlappedSegmentsForLesion(lesion);
}

void PSRMapRenderer::drawLesions(QPainter& painter, PSRDiagramController& map) {
  for (PSRLesion* lesion : lesionsToDraw(map)) drawLesion(painter, lesion, map);
  if (PSRLesionRepresentation* created = map.createdLesionRepresentation())
    PSRLesionRepresentationPainter::draw(painter, *created, map.scoreType());
}

}  // namespace psr
