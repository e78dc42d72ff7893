#include "CASRDiagramRenderer.h"

#include <QPaintEngine>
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

struct CASRDiagramRenderer::Kept {
  QImage image;
  QTransform device;  // the painter's device transform (y-up view to device pixels)
  QTransform fit;     // the controller's design-to-view transform
  QRect deviceRect;   // the view's bounds in device pixels
  QPainter::RenderHints hints;
  n2::Color background;
  QList<quint64> states;
  QString cadrads;
};

CASRDiagramRenderer::CASRDiagramRenderer() = default;
CASRDiagramRenderer::~CASRDiagramRenderer() = default;

void CASRDiagramRenderer::invalidate() {
  m_kept.reset();
}

void CASRDiagramRenderer::setKeepsBitmap(bool keeps) {
  m_keepsBitmap = keeps;
  if (!keeps) m_kept.reset();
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

  const Kept* kept = m_kept.get();
  const bool same = kept && kept->image.format() == target->format() &&
                    kept->image.size() == deviceRect.size() && kept->device == device &&
                    kept->deviceRect == deviceRect && kept->fit == diagram.transform() &&
                    kept->hints == painter.renderHints() && kept->background == background &&
                    kept->states == states && kept->cadrads == diagram.cadrads() &&
                    kept->image.dotsPerMeterX() == target->dotsPerMeterX() &&
                    kept->image.dotsPerMeterY() == target->dotsPerMeterY();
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

  drawMovingParts(painter, diagram, bounds.width(), drawButtons);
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
  const QSizeF size = CASRIndicatorRepresentation::viewSize();
  for (CASRIndicator* indicator : diagram.indicatorsArray()) {
    const CASRSegment* segment = indicator->segment();
    CASRIndicatorRepresentation* marker = indicator->representation();
    if (!segment || !marker) continue;
    if (marker->isAtDefaultPosition()) {
      const QRectF b = segment->bounds();
      marker->drawAtPoint(
          painter,
          QPointF(b.x() + (b.width() - size.width()) / 2, b.y() + (b.height() - size.height()) / 2),
          selection);
    } else {
      marker->draw(painter, selection);
    }
  }
  if (CASRIndicatorRepresentation* created = diagram.createdIndicatorRepresentation())
    created->draw(painter, selection);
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
