#include "CASRDiagramRenderer.h"

#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <exception>

#include "CASRArtwork.h"
#include "CASRDiagramController.h"
#include "CASRIndicatorButton.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStenosisButton.h"
#include "foundation/Log.h"

namespace casr {

namespace {

// A drag over the tree lights one segment after another: the images of the last few states are
// kept, so that going back and forth between two segments paints no tree again.
constexpr size_t kKeptImages = 3;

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

struct CASRDiagramRenderer::Kept {
  QImage image;
  QTransform device;  // the painter's device transform (y-up view to device pixels)
  QTransform fit;     // the controller's design-to-view transform
  QRect deviceRect;   // the view's bounds in device pixels
  QPainter::RenderHints hints;
  n2::Color background;
  QList<quint64> states;
  QString cadrads;
  // The markers drawn into the image, in drawing order.
  QList<MarkerLook> markers;
};

CASRDiagramRenderer::CASRDiagramRenderer() = default;
CASRDiagramRenderer::~CASRDiagramRenderer() = default;

void CASRDiagramRenderer::invalidate() {
  m_kept.clear();
}

void CASRDiagramRenderer::setKeepsBitmap(bool keeps) {
  m_keepsBitmap = keeps;
  if (!keeps) m_kept.clear();
}

void CASRDiagramRenderer::drawView(QPainter& painter, const QRectF& bounds,
                                   const n2::Color& background, CASRDiagramController& diagram,
                                   bool drawButtons) {
  painter.save();
  m_lastReused = false;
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
  QImage* target = rasterTarget(painter);
  if (!target) return false;
  const QTransform device = painter.deviceTransform();
  if (device.type() > QTransform::TxScale) return false;
  const QRectF area = device.mapRect(bounds);
  if (!isWhole(area.x()) || !isWhole(area.y()) || !isWhole(area.width()) ||
      !isWhole(area.height()) || area.isEmpty())
    return false;
  const QRect deviceRect = area.toRect();

  QList<quint64> states;
  states.reserve(diagram.segments().size());
  for (const CASRSegment* s : diagram.segments()) states.append(s->state());

  // The markers a gesture moves or marks are drawn over the kept image at every painting; so is
  // every later marker that overlaps one of them, so that the drawing order stays the full
  // painting's. The others go into the image.
  const QList<CASRIndicatorRepresentation*> markers = markersToDraw(diagram);
  const CASRIndicatorRepresentation* selected = diagram.selectedIndicatorRepresentation();
  const CASRIndicatorRepresentation* created = diagram.createdIndicatorRepresentation();
  const QTransform toDevice = diagram.transform() * device;
  QList<QRectF> drawnOver;
  QList<CASRIndicatorRepresentation*> over;
  QList<MarkerLook> keptLooks;
  QList<CASRIndicatorRepresentation*> kept;
  for (CASRIndicatorRepresentation* marker : markers) {
    const QRectF reach = toDevice.mapRect(marker->drawingBounds()).adjusted(-2, -2, 2, 2);
    bool moving = marker == selected || marker == created;
    for (const QRectF& r : drawnOver) moving = moving || r.intersects(reach);
    if (moving) {
      over.append(marker);
      drawnOver.append(reach);
    } else {
      kept.append(marker);
      keptLooks.append(lookOf(marker, diagram.selectionColor()));
    }
  }

  auto matches = [&](const Kept& k) {
    return k.image.format() == target->format() && k.image.size() == deviceRect.size() &&
           k.device == device && k.deviceRect == deviceRect && k.fit == diagram.transform() &&
           k.hints == painter.renderHints() && k.background == background && k.states == states &&
           k.cadrads == diagram.cadrads() && k.image.dotsPerMeterX() == target->dotsPerMeterX() &&
           k.image.dotsPerMeterY() == target->dotsPerMeterY() && k.markers == keptLooks;
  };
  const Kept* k = nullptr;
  for (size_t i = 0; i < m_kept.size(); ++i) {
    if (!matches(*m_kept[i])) continue;
    // Most recently used first.
    if (i > 0)
      std::rotate(m_kept.begin(), m_kept.begin() + qsizetype(i), m_kept.begin() + qsizetype(i) + 1);
    k = m_kept.front().get();
    break;
  }
  const bool same = k != nullptr;
  m_lastReused = same;
  if (!same) {
    auto fresh = std::make_unique<Kept>();
    fresh->device = device;
    fresh->fit = diagram.transform();
    fresh->deviceRect = deviceRect;
    fresh->hints = painter.renderHints();
    fresh->background = background;
    fresh->states = states;
    fresh->cadrads = diagram.cadrads();
    fresh->image = QImage(deviceRect.size(), target->format());
    fresh->image.setDotsPerMeterX(target->dotsPerMeterX());
    fresh->image.setDotsPerMeterY(target->dotsPerMeterY());
    {
      QPainter keep(&fresh->image);
      keep.setRenderHints(fresh->hints);
      // The same device transform, moved by whole pixels to the bitmap's origin.
      keep.setTransform(device * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
      keep.fillRect(bounds, background.toQColor());
      keep.setTransform(diagram.transform(), true);
      drawFixedPasses(keep, diagram);
      for (CASRIndicatorRepresentation* marker : kept) marker->draw(keep, diagram.selectionColor());
    }
    // Drawing gave the markers their contours: their looks as kept.
    for (CASRIndicatorRepresentation* marker : kept)
      fresh->markers.append(lookOf(marker, diagram.selectionColor()));
    m_kept.insert(m_kept.begin(), std::move(fresh));
    if (m_kept.size() > kKeptImages) m_kept.pop_back();
    k = m_kept.front().get();
  }

  // Copy the kept pixels exactly: image pixel p lands on device pixel p + origin.
  painter.save();
  const QTransform redirection = painter.worldTransform().inverted() * device;
  painter.setWorldTransform(QTransform::fromTranslate(deviceRect.x(), deviceRect.y()) *
                            redirection.inverted());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), k->image);
  painter.restore();

  painter.save();
  painter.setTransform(diagram.transform(), true);
  for (CASRIndicatorRepresentation* marker : over) marker->draw(painter, diagram.selectionColor());
  if (drawButtons) drawStenosisButtons(painter, diagram);
  painter.restore();  // back to view units
  if (drawButtons) drawIndicatorButtons(painter, diagram, bounds.width());
  return true;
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
