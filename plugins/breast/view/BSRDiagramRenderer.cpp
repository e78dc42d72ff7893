#include "BSRDiagramRenderer.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstring>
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
#include "kit/Strings.h"

namespace bsr {

namespace {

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

// Puts `image` (device pixels; its pixel (0, 0) at `origin`) onto the painter's device, pixel
// for pixel, whatever the painter's current transform. `source` limits it to a part.
void blit(QPainter& painter, const QImage& image, const QPoint& origin,
          QPainter::CompositionMode mode, const QRect& source = QRect()) {
  painter.save();
  const QTransform redirection = painter.worldTransform().inverted() * painter.deviceTransform();
  painter.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) *
                            redirection.inverted());
  painter.setCompositionMode(mode);
  if (source.isNull())
    painter.drawImage(QPointF(0, 0), image);
  else
    painter.drawImage(QPointF(source.topLeft()), image, source);
  painter.restore();
}

}  // namespace

// ===== Kept layers =====

struct BSRDiagramRenderer::Layers {
  // What every layer was drawn with; any change drops them all.
  struct Setting {
    QTransform device;  // the painter's device transform (y-up view to device pixels)
    QRect deviceRect;   // the view's bounds in device pixels
    QImage::Format format = QImage::Format_Invalid;
    int dotsPerMeterX = 0, dotsPerMeterY = 0;
    QPainter::RenderHints hints;
    QTransform fit;
    QString language;
    bool operator==(const Setting&) const = default;
  } setting;

  QImage outlines;  // background and outlines
  QImage strokes;   // the same with the segment strokes

  QImage under;  // transparent: the markers before the first live one
  QList<MarkerLook> underLooks;
  bool underValid = false;
  int underGeneration = 0;

  QImage over;  // transparent: the markers after the last live one
  QList<MarkerLook> overLooks;
  bool overValid = false;

  QImage labels;  // transparent: the distance labels of the markers that are not live
  QList<MarkerLook> labelLooks;
  bool labelsValid = false;

  QImage base;  // outlines, segments, titles, `under`
  QList<quint64> baseStates;
  int baseUnderGeneration = -1;

  QImage buttons;  // transparent: the lesion-type buttons
  QList<ButtonLook> buttonLooks;
  bool buttonsValid = false;
  QRect buttonsArea;  // device pixels of `buttons` that hold anything

  // A painter on a layer image: the view's y-up coordinates, as the device has them.
  QTransform layerTransform() const {
    return setting.device *
           QTransform::fromTranslate(-setting.deviceRect.x(), -setting.deviceRect.y());
  }
  // `image` made a transparent picture of the view's size, in place when it already is one (a
  // new bitmap of several megabytes costs more than clearing one).
  void clear(QImage& image, QImage::Format format) const {
    if (image.size() != setting.deviceRect.size() || image.format() != format) {
      image = QImage(setting.deviceRect.size(), format);
      image.setDotsPerMeterX(setting.dotsPerMeterX);
      image.setDotsPerMeterY(setting.dotsPerMeterY);
    }
    image.fill(Qt::transparent);
  }
  // `image` made a copy of `source`, in place when it can be.
  static void copy(QImage& image, const QImage& source) {
    if (image.size() != source.size() || image.format() != source.format() ||
        image.bytesPerLine() != source.bytesPerLine()) {
      image = source.copy();
      return;
    }
    std::memcpy(image.bits(), source.constBits(), size_t(source.sizeInBytes()));
  }
  void begin(QPainter& p) const {
    p.setRenderHints(setting.hints);
    p.setTransform(layerTransform());
  }
};

BSRDiagramRenderer::BSRDiagramRenderer() = default;
BSRDiagramRenderer::~BSRDiagramRenderer() = default;

void BSRDiagramRenderer::invalidate() {
  m_layers.reset();
  m_infoBoxes.clear();
}

void BSRDiagramRenderer::setKeepsLayers(bool keeps) {
  m_keepsLayers = keeps;
  if (!keeps) m_layers.reset();
}

void BSRDiagramRenderer::drawView(QPainter& painter, const QRectF& bounds,
                                  BSRDiagramController& diagram) {
  painter.save();
  m_lastUsedLayers = false;
  try {
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_keepsLayers && drawWithLayers(painter, bounds, diagram))
      m_lastUsedLayers = true;
    else
      draw(painter, bounds, diagram);
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("BI-RADS Report: %1").arg(QString::fromUtf8(e.what())));
  }
  painter.restore();
}

// ===== One pass =====

void BSRDiagramRenderer::draw(QPainter& painter, const QRectF& bounds,
                              BSRDiagramController& diagram) {
  painter.fillRect(bounds, kBackground.toQColor());
  painter.save();
  painter.setTransform(diagram.transform(), true);
  drawOutlines(painter);
  drawSegments(painter, diagram);
  drawTexts(painter);
  drawLesions(painter, diagram);
  drawCharacterizationButtons(painter, diagram);
  painter.restore();
  drawLesionButtons(painter, diagram, bounds.width());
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

void BSRDiagramRenderer::drawLesions(QPainter& painter, BSRDiagramController& diagram) {
  const QList<PlacedMarker> markers = markersToDraw(diagram);
  for (const PlacedMarker& p : markers)
    BSRLesionRepresentationPainter::drawInRect(painter, *p.marker, p.rect);
  drawNippleLabels(painter, markers, diagram, false);
  drawNippleLabels(painter, markers, diagram, true);
  for (const PlacedMarker& p : markers) drawInfo(painter, *p.marker, diagram);
  if (BSRLesionRepresentation* created = diagram.createdLesionRepresentation())
    BSRLesionRepresentationPainter::draw(painter, *created);
}

void BSRDiagramRenderer::drawNippleLabels(QPainter& painter, const QList<PlacedMarker>& markers,
                                          const BSRDiagramController& diagram, bool live) {
  const QList<BSRLesion*> selected = diagram.selectedLesions();
  const BSRLesionRepresentation* pressed = diagram.selectedLesionRepresentation();
  for (const PlacedMarker& p : markers)
    if (isLive(p, selected, pressed) == live)
      BSRLesionRepresentationPainter::drawNippleLabel(painter, *p.marker);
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

void BSRDiagramRenderer::drawLesionButtons(QPainter& painter, BSRDiagramController& diagram,
                                           double viewWidth) {
  diagram.updateLesionButtonsFromSelection();
  const QList<QRectF> rects = lesionButtonRects(diagram, viewWidth);
  int i = 0;
  for (const auto& button : diagram.lesionButtons())
    BSRButtonPainter::drawInRect(painter, *button, rects[i++]);
}

// ===== Layers =====

bool BSRDiagramRenderer::drawWithLayers(QPainter& painter, const QRectF& bounds,
                                        BSRDiagramController& diagram) {
  QImage* target = rasterTarget(painter);
  if (!target) return false;
  const QTransform device = painter.deviceTransform();
  if (device.type() > QTransform::TxScale) return false;
  const QRectF area = device.mapRect(bounds);
  if (!isWhole(area.x()) || !isWhole(area.y()) || !isWhole(area.width()) ||
      !isWhole(area.height()) || area.isEmpty())
    return false;

  Layers::Setting setting;
  setting.device = device;
  setting.deviceRect = area.toRect();
  setting.format = target->format();
  setting.dotsPerMeterX = target->dotsPerMeterX();
  setting.dotsPerMeterY = target->dotsPerMeterY();
  setting.hints = painter.renderHints();
  setting.fit = diagram.transform();
  setting.language = kit::reportLanguage();
  if (!m_layers || !(m_layers->setting == setting)) {
    m_layers = std::make_unique<Layers>();
    m_layers->setting = setting;
  }
  Layers& L = *m_layers;
  const QTransform fit = diagram.transform();

  // The fixed parts.
  if (L.outlines.isNull()) {
    L.clear(L.outlines, setting.format);
    QPainter p(&L.outlines);
    L.begin(p);
    p.fillRect(bounds, kBackground.toQColor());
    p.setTransform(fit, true);
    drawOutlines(p);
  }
  if (L.strokes.isNull()) {
    Layers::copy(L.strokes, L.outlines);
    QPainter p(&L.strokes);
    L.begin(p);
    p.setTransform(fit, true);
    for (const BSRSegment* segment : diagram.segments()) strokeSegment(p, *segment);
  }

  // Markers: those of selected lesions and the pressed one are live; the runs before the first
  // and after the last live one are kept.
  const QList<PlacedMarker> markers = markersToDraw(diagram);
  const QList<BSRLesion*> selected = diagram.selectedLesions();
  const BSRLesionRepresentation* pressed = diagram.selectedLesionRepresentation();
  qsizetype firstLive = markers.size(), lastLive = -1;
  for (qsizetype i = 0; i < markers.size(); ++i) {
    if (markers[i].marker == pressed || selected.contains(markers[i].lesion)) {
      firstLive = std::min(firstLive, i);
      lastLive = i;
    }
  }
  QList<MarkerLook> underLooks, overLooks, labelLooks;
  for (qsizetype i = 0; i < firstLive; ++i) underLooks.append(lookOf(markers[i]));
  for (qsizetype i = lastLive + 1; i < markers.size() && lastLive >= 0; ++i)
    overLooks.append(lookOf(markers[i]));
  for (const PlacedMarker& m : markers) {
    if (!isLive(m, selected, pressed) &&
        BSRLesionRepresentationPainter::hasNippleDistance(*m.marker))
      labelLooks.append(lookOf(m));
  }

  auto paintMarkers = [&](QImage& image, qsizetype from, qsizetype to) {
    L.clear(image, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    L.begin(p);
    p.setTransform(fit, true);
    for (qsizetype i = from; i < to; ++i)
      BSRLesionRepresentationPainter::drawInRect(p, *markers[i].marker, markers[i].rect);
  };
  if (!L.underValid || L.underLooks != underLooks) {
    paintMarkers(L.under, 0, firstLive);
    L.underLooks = underLooks;
    L.underValid = true;
    ++L.underGeneration;
  }
  if (!L.overValid || L.overLooks != overLooks) {
    if (lastLive >= 0)
      paintMarkers(L.over, lastLive + 1, markers.size());
    else
      L.over = QImage();
    L.overLooks = overLooks;
    L.overValid = true;
  }
  // The labels stand at their markers' frames: every marker records its drawing first.
  for (const PlacedMarker& m : markers)
    if (m.marker->frame() != m.rect) m.marker->setDrawnRect(m.rect);
  if (!L.labelsValid || L.labelLooks != labelLooks) {
    if (labelLooks.isEmpty()) {
      L.labels = QImage();
    } else {
      L.clear(L.labels, QImage::Format_ARGB32_Premultiplied);
      QPainter p(&L.labels);
      L.begin(p);
      p.setTransform(fit, true);
      drawNippleLabels(p, markers, diagram, false);
    }
    L.labelLooks = labelLooks;
    L.labelsValid = true;
  }

  QList<quint64> states;
  bool anyState = false;
  for (const BSRSegment* segment : diagram.segments()) {
    states.append(segment->state());
    anyState = anyState || segment->state() != BSRSegmentStateNormal;
  }
  if (L.base.isNull() || L.baseStates != states || L.baseUnderGeneration != L.underGeneration) {
    Layers::copy(L.base, anyState ? L.outlines : L.strokes);
    QPainter p(&L.base);
    L.begin(p);
    p.setTransform(fit, true);
    if (anyState) drawSegments(p, diagram);
    drawTexts(p);
    blit(p, L.under, QPoint(0, 0), QPainter::CompositionMode_SourceOver);
    L.baseStates = states;
    L.baseUnderGeneration = L.underGeneration;
  }

  // Put together: the base, the live markers, the later markers, then what is drawn each time.
  blit(painter, L.base, setting.deviceRect.topLeft(), QPainter::CompositionMode_Source);
  painter.save();
  painter.setTransform(fit, true);
  for (qsizetype i = 0; i < markers.size(); ++i) {
    const PlacedMarker& m = markers[i];
    if (i >= firstLive && i <= lastLive)
      BSRLesionRepresentationPainter::drawInRect(painter, *m.marker, m.rect);
    else
      m.marker->setDrawnRect(m.rect);  // kept: recorded as a drawing would
  }
  if (!L.over.isNull())
    blit(painter, L.over, setting.deviceRect.topLeft(), QPainter::CompositionMode_SourceOver);
  if (!L.labels.isNull())
    blit(painter, L.labels, setting.deviceRect.topLeft(), QPainter::CompositionMode_SourceOver);
  drawNippleLabels(painter, markers, diagram, true);
  for (const PlacedMarker& m : markers) drawInfo(painter, *m.marker, diagram);
  if (BSRLesionRepresentation* created = diagram.createdLesionRepresentation())
    BSRLesionRepresentationPainter::draw(painter, *created);
  drawCharacterizationButtons(painter, diagram);
  painter.restore();

  // The lesion-type buttons.
  diagram.updateLesionButtonsFromSelection();
  const QList<QRectF> rects = lesionButtonRects(diagram, bounds.width());
  QList<ButtonLook> buttonLooks;
  int i = 0;
  for (const auto& button : diagram.lesionButtons()) {
    ButtonLook look;
    look.rect = rects[i++];
    look.hidden = button->hidden();
    look.enabled = button->enabled();
    look.mouseOver = button->mouseOver();
    if (look.mouseOver && !look.hidden) look.name = button->name();
    buttonLooks.append(look);
  }
  if (!L.buttonsValid || L.buttonLooks != buttonLooks) {
    L.clear(L.buttons, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&L.buttons);
    L.begin(p);
    QRectF drawn;
    i = 0;
    for (const auto& button : diagram.lesionButtons()) {
      const QRectF rect = rects[i++];
      if (button->hidden()) continue;
      BSRButtonPainter::drawInRect(p, *button, rect);
      drawn |= rect;
      if (button->mouseOver()) drawn |= BSRButtonPainter::nameLabelRect(*button, rect, nullptr);
    }
    L.buttonsArea = drawn.isEmpty() ? QRect()
                                    : L.layerTransform()
                                          .mapRect(drawn.adjusted(-2, -2, 2, 2))
                                          .toAlignedRect()
                                          .intersected(L.buttons.rect());
    L.buttonLooks = buttonLooks;
    L.buttonsValid = true;
  } else {
    // Kept: each shown button records its drawing as the painter would.
    i = 0;
    for (const auto& button : diagram.lesionButtons()) {
      const QRectF rect = rects[i++];
      if (button->hidden() || !button->lesionRepresentation()) continue;
      button->lesionRepresentation()->setOpacity(button->enabled() ? 1.0 : 0.3);
      button->lesionRepresentation()->setDrawnRect(rect);
    }
  }
  if (!L.buttonsArea.isEmpty())
    blit(painter, L.buttons, setting.deviceRect.topLeft(), QPainter::CompositionMode_SourceOver,
         L.buttonsArea);
  return true;
}

}  // namespace bsr
