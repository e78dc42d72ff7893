#include "LSRDiagramRenderer.h"

#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QTransform>
#include <cmath>
#include <exception>

#include "LSRArtwork.h"
#include "LSRDiagramController.h"
#include "LSRLesion.h"
#include "LSRLesionRepresentation.h"
#include "LSRSegment.h"
#include "foundation/Log.h"

namespace lsr {

namespace {

constexpr double kSegmentLineWidth = 0.5;
const n2::Color kSegmentStroke = n2::Color::white(0, 0.5);

// Room around an icon's frame for its border (half of 4 units when selected, and a unit of
// antialiasing), or for its outside badge (a disc of radius up to 15 whose centre lies on the
// frame's diagonal), in design units.
constexpr double kIconMargin = 3;
constexpr double kBadgeMargin = 16;
// Positions within a device pixel are told apart to this fraction.
constexpr int kSubpixelSteps = 4;
constexpr int kMaxKeptHighlights = 12;
constexpr qsizetype kIconBudgetBytes = 32 * 1024 * 1024;
// Icon pictures prepared per idle step.
constexpr int kIconsPerStep = 16;

struct IconKey {
  qint64 diagnostic;
  float iconSize;
  qint32 number;
  bool selected;
  bool outside;
  double opacity;
  quint64 selection;
  double scale;
  int qx, qy;
  friend bool operator==(const IconKey&, const IconKey&) = default;
};

size_t qHash(const IconKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.diagnostic, k.iconSize, k.number, k.selected, k.outside, k.opacity,
                    k.selection, k.scale, k.qx, k.qy);
}

// Draws `draw` with the segments of `mask` lit and the others normal; the states are put back.
void withLitSegments(const QList<LSRSegment*>& segments, quint32 mask,
                     const std::function<void()>& draw) {
  QList<quint64> states;
  for (int i = 0; i < segments.size(); ++i) {
    states.append(segments[i]->state());
    segments[i]->setState(mask & (1u << i) ? LSRSegmentStateHighlighted : LSRSegmentStateNormal);
  }
  draw();
  for (int i = 0; i < segments.size(); ++i) segments[i]->setState(states[i]);
}

quint32 litMask(const QList<LSRSegment*>& segments) {
  quint32 mask = 0;
  for (int i = 0; i < segments.size() && i < 32; ++i)
    if (segments[i]->state() == LSRSegmentStateHighlighted) mask |= 1u << i;
  return mask;
}

// Where one icon's picture goes: its look, the whole device pixel of its top left and the
// design area it covers.
struct IconPlacement {
  IconKey key;
  QPoint pixel;
  QRectF frame;
  QRectF area;
  double x, y;  // the area's top left in device pixels
};

IconPlacement placeIcon(LSRLesion* lesion, const QTransform& fit, const LSRIconColors& colors) {
  LSRLesionRepresentation* icon = lesion->representation();
  IconPlacement p;
  p.frame = icon->drawingRect();
  const double margin = icon->outside() ? kBadgeMargin : kIconMargin;
  p.area = p.frame.adjusted(-margin, -margin, margin, margin);
  // The device position of the area's top left (its highest y), split into whole pixels and
  // quarters.
  p.x = fit.m11() * p.area.left() + fit.dx();
  p.y = fit.m22() * (p.area.top() + p.area.height()) + fit.dy();
  p.pixel = QPoint(int(std::floor(p.x)), int(std::floor(p.y)));
  int qx = int(std::lround((p.x - p.pixel.x()) * kSubpixelSteps));
  int qy = int(std::lround((p.y - p.pixel.y()) * kSubpixelSteps));
  if (qx == kSubpixelSteps) p.pixel.rx() += 1, qx = 0;
  if (qy == kSubpixelSteps) p.pixel.ry() += 1, qy = 0;
  p.key = IconKey{lesion->diagnostic(),
                  lesion->iconSize(),
                  lesion->number(),
                  icon->selected(),
                  icon->outside(),
                  icon->opacity(),
                  colors.selection.toQColor().rgba64(),
                  fit.m11(),
                  qx,
                  qy};
  return p;
}

QImage drawIconPicture(LSRLesion* lesion, const IconPlacement& p, const QTransform& fit,
                       const LSRIconColors& colors) {
  const double scale = fit.m11();
  const QSize size(int(std::ceil(scale * p.area.width())) + 2,
                   int(std::ceil(scale * p.area.height())) + 2);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(fit * QTransform::fromTranslate(-p.x + double(p.key.qx) / kSubpixelSteps,
                                                       -p.y + double(p.key.qy) / kSubpixelSteps));
  LSRLesionRepresentationPainter::drawInRect(painter, *lesion->representation(), p.frame, colors);
  return image;
}

}  // namespace

struct LSRDiagramRenderer::Kept {
  struct Fit {
    QRect deviceRect;  // the view's bounds in device pixels
    QTransform fit;    // design to the artwork's pixels (the device, shifted to deviceRect)
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  struct Highlight {
    quint32 mask;
    QRect rect;  // in the artwork's pixels
    QImage image;
  };

  // The fit of the last painting that could use kept pixels, and the one the artwork is for.
  Fit wanted;
  Fit built;
  QImage artwork;
  QList<Highlight> highlights;  // least recently used first
  LSRIconColors colors;         // of the last painting

  QHash<IconKey, QImage> icons;
  QList<IconKey> iconOrder;  // least recently used first
  qsizetype iconBytes = 0;

  bool artworkReady() const { return !artwork.isNull() && built == wanted; }

  // The artwork (passes 1 to 4) on white, with the segments of `mask` lit, of the part `rect` of
  // the artwork's pixels.
  QImage drawArtwork(const QList<LSRSegment*>& segments, quint32 mask, const QRect& rect) const {
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(built.fit * QTransform::fromTranslate(-rect.left(), -rect.top()));
    withLitSegments(segments, mask, [&] { LSRDiagramRenderer::drawArtwork(painter, segments); });
    return image;
  }

  void buildArtwork(const QList<LSRSegment*>& segments) {
    built = wanted;
    highlights.clear();
    artwork = drawArtwork(segments, 0, QRect(QPoint(0, 0), built.deviceRect.size()));
  }

  bool hasHighlight(quint32 mask) const {
    for (const Highlight& h : highlights)
      if (h.mask == mask) return true;
    return false;
  }

  const Highlight& highlight(const QList<LSRSegment*>& segments, quint32 mask) {
    for (int i = 0; i < highlights.size(); ++i) {
      if (highlights[i].mask != mask) continue;
      highlights.append(highlights.takeAt(i));
      return highlights.last();
    }
    QRect rect;
    for (int i = 0; i < segments.size(); ++i) {
      if (!(mask & (1u << i))) continue;
      rect |= built.fit.mapRect(segments[i]->path().boundingRect())
                  .toAlignedRect()
                  .adjusted(-2, -2, 2, 2);
    }
    rect &= QRect(QPoint(0, 0), artwork.size());
    if (highlights.size() >= kMaxKeptHighlights) highlights.removeFirst();
    highlights.append({mask, rect, rect.isEmpty() ? QImage() : drawArtwork(segments, mask, rect)});
    return highlights.last();
  }

  const QImage* findIcon(const IconKey& key) {
    auto it = icons.find(key);
    if (it == icons.end()) return nullptr;
    iconOrder.removeOne(key);
    iconOrder.append(key);
    return &it.value();
  }

  const QImage& addIcon(const IconKey& key, const QImage& image) {
    const qsizetype bytes = image.sizeInBytes();
    while (!iconOrder.isEmpty() && iconBytes + bytes > kIconBudgetBytes)
      iconBytes -= icons.take(iconOrder.takeFirst()).sizeInBytes();
    iconOrder.append(key);
    iconBytes += bytes;
    return icons.insert(key, image).value();
  }
};

LSRDiagramRenderer::LSRDiagramRenderer() = default;

LSRDiagramRenderer::~LSRDiagramRenderer() = default;

void LSRDiagramRenderer::invalidate() {
  m_kept.reset();
}

void LSRDiagramRenderer::setKeepsPixels(bool keeps) {
  m_keepsPixels = keeps;
  if (!keeps) invalidate();
}

int LSRDiagramRenderer::keptHighlightCount() const {
  return m_kept ? int(m_kept->highlights.size()) : 0;
}

int LSRDiagramRenderer::keptIconCount() const {
  return m_kept ? int(m_kept->icons.size()) : 0;
}

bool LSRDiagramRenderer::needsPreparation() const {
  return m_keepsPixels && m_kept && !m_kept->wanted.deviceRect.isEmpty() && !m_kept->artworkReady();
}

bool LSRDiagramRenderer::paint(QPainter& painter, const QRectF& bounds,
                               const QTransform& designToView, LSRDiagramController& diagram,
                               const LSRIconColors& colors) {
  if (m_keepsPixels) {
    bool kept = false;
    const bool ok = guarded(
        painter, [&](QPainter& p) { kept = paintKept(p, bounds, designToView, diagram, colors); });
    if (kept || !ok) return ok;
  }
  return drawView(painter, designToView, diagram, colors);
}

bool LSRDiagramRenderer::paintKept(QPainter& painter, const QRectF& bounds,
                                   const QTransform& designToView, LSRDiagramController& diagram,
                                   const LSRIconColors& colors) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !painter.device()) return false;
  // The painter's whole transform, from its coordinates to device pixels (pixel ratio included).
  const QTransform toDevice = painter.deviceTransform();
  const QTransform fit = designToView * toDevice;
  // Only a uniform scale with y flipped, and a translation.
  if (fit.m12() != 0 || fit.m21() != 0 || fit.m13() != 0 || fit.m23() != 0 || !(fit.m11() > 0) ||
      std::abs(fit.m22() + fit.m11()) > 1e-12 * fit.m11())
    return false;
  const QRect deviceRect = toDevice.mapRect(bounds).toAlignedRect();
  if (deviceRect.isEmpty()) return false;

  if (!m_kept) m_kept = std::make_unique<Kept>();
  Kept& kept = *m_kept;
  kept.wanted = {deviceRect,
                 fit * QTransform::fromTranslate(-deviceRect.left(), -deviceRect.top())};
  kept.colors = colors;
  // A fit not seen before (the window is being resized) is drawn in full; its pixels are kept
  // once the view is idle (prepareNext).
  if (!kept.artworkReady()) return false;

  const QList<LSRSegment*>& segments = diagram.segments();
  const quint32 mask = litMask(segments);
  const Kept::Highlight* lit = mask ? &kept.highlight(segments, mask) : nullptr;

  // Everything below is laid in device pixels: what lies between the painter's world and the
  // device (the pixel ratio, and the widget's offset in its window's backing store) is undone,
  // so that every image is copied pixel for pixel at its place.
  const QTransform worldToDevice = painter.worldTransform().inverted() * toDevice;
  painter.save();
  painter.setWorldTransform(worldToDevice.inverted());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(deviceRect.topLeft(), kept.artwork);
  if (lit && !lit->image.isNull())
    painter.drawImage(deviceRect.topLeft() + lit->rect.topLeft(), lit->image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  for (LSRLesion* lesion : lesionsToDraw(diagram)) {
    const IconPlacement p = placeIcon(lesion, fit, colors);
    lesion->representation()->setDrawnRect(p.frame);
    const QImage* picture = kept.findIcon(p.key);
    if (!picture) picture = &kept.addIcon(p.key, drawIconPicture(lesion, p, fit, colors));
    painter.drawImage(p.pixel, *picture);
  }
  painter.restore();
  return true;
}

bool LSRDiagramRenderer::prepareNext(LSRDiagramController& diagram) {
  if (!m_keepsPixels || !m_kept || m_kept->wanted.deviceRect.isEmpty()) return false;
  Kept& kept = *m_kept;
  const QList<LSRSegment*>& segments = diagram.segments();
  if (!kept.artworkReady()) {
    kept.buildArtwork(segments);
    return true;
  }
  // The device fit of the kept artwork, for the icons.
  const QTransform fit = kept.built.fit * QTransform::fromTranslate(kept.built.deviceRect.left(),
                                                                    kept.built.deviceRect.top());
  int drawn = 0;
  for (LSRLesion* lesion : lesionsToDraw(diagram)) {
    const IconPlacement p = placeIcon(lesion, fit, kept.colors);
    if (kept.icons.contains(p.key)) continue;
    kept.addIcon(p.key, drawIconPicture(lesion, p, fit, kept.colors));
    if (++drawn == kIconsPerStep) return true;
  }
  if (drawn > 0) return true;
  QList<quint32> masks;
  quint32 pair = 0;
  for (int i = 0; i < segments.size() && i < 32; ++i) {
    masks.append(1u << i);
    if (segments[i]->name() == QLatin1String("8") || segments[i]->name() == QLatin1String("1"))
      pair |= 1u << i;
  }
  masks.append(pair);
  for (quint32 mask : masks) {
    if (kept.hasHighlight(mask)) continue;
    if (kept.highlights.size() >= kMaxKeptHighlights) return false;
    kept.highlight(segments, mask);
    // Prepared ones count as least recently used.
    kept.highlights.prepend(kept.highlights.takeLast());
    return true;
  }
  return false;
}

bool LSRDiagramRenderer::drawView(QPainter& painter, const QTransform& designToView,
                                  LSRDiagramController& diagram, const LSRIconColors& colors) {
  return guarded(painter, [&](QPainter& p) {
    p.setTransform(designToView, true);
    draw(p, diagram, colors);
  });
}

bool LSRDiagramRenderer::guarded(QPainter& painter, const std::function<void(QPainter&)>& draw) {
  painter.save();
  bool ok = true;
  try {
    draw(painter);
  } catch (const n2::Exception& e) {
    n2::logLine(QStringLiteral("Liver Structured Report: %1").arg(e.reason()));
    ok = false;
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("Liver Structured Report: %1").arg(QString::fromUtf8(e.what())));
    ok = false;
  }
  painter.restore();
  return ok;
}

void LSRDiagramRenderer::draw(QPainter& painter, LSRDiagramController& diagram,
                              const LSRIconColors& colors) {
  drawArtwork(painter, diagram.segments());
  drawLesions(painter, diagram, colors);
}

void LSRDiagramRenderer::drawArtwork(QPainter& painter, const QList<LSRSegment*>& segments) {
  LSRArtwork::drawContours(painter);
  drawSegments(painter, segments);
  LSRArtwork::drawDeco(painter);
  LSRArtwork::drawTitles(painter);
}

void LSRDiagramRenderer::drawSegments(QPainter& painter, const QList<LSRSegment*>& segments) {
  QPen pen(kSegmentStroke.toQColor(), kSegmentLineWidth);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  for (const LSRSegment* segment : segments) {
    painter.strokePath(segment->path(), pen);
    // A normal segment's fill is the clear colour, which paints nothing.
    const n2::Color fill = segment->backgroundColor();
    if (fill.a > 0) painter.fillPath(segment->path(), fill.toQColor());
  }
}

QList<LSRLesion*> LSRDiagramRenderer::lesionsToDraw(LSRDiagramController& diagram) {
  QList<LSRLesion*> out;
  for (LSRLesion* lesion : diagram.sortedLesions()) {
    const LSRSegment* segment = lesion->segment();
    if (!segment) continue;
    lesion->placeInSegmentIfUnplaced();
    out.append(lesion);
  }
  if (LSRLesionRepresentation* created = diagram.createdLesionRepresentation())
    out.append(created->lesion());
  return out;
}

void LSRDiagramRenderer::drawLesions(QPainter& painter, LSRDiagramController& diagram,
                                     const LSRIconColors& colors) {
  for (LSRLesion* lesion : lesionsToDraw(diagram))
    LSRLesionRepresentationPainter::draw(painter, *lesion->representation(), colors);
}

}  // namespace lsr
