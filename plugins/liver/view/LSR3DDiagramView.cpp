#include "LSR3DDiagramView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "LSR3DGeometry.h"
#include "foundation/Log.h"
#include "kit/DiagramFonts.h"
#include "kit/PoolThreads.h"

namespace lsr {

namespace {

constexpr double kLabelFontSize = 38.7;
constexpr double kMiterLimit = 10;

const n2::Color kContour = n2::Color::rgba(0, 0, 0, 1);
const n2::Color kLight = n2::Color::rgba(0.641, 0.348, 0.357, 0.7);
const n2::Color kDark = n2::Color::rgba(0.391, 0.172, 0.183, 0.7);
const n2::Color kText = n2::Color::rgba(1, 1, 1, 1);
const n2::Color kLightVesselBlue = n2::Color::rgba(0.622, 0.851, 0.931, 1);
const n2::Color kDarkVesselBlue = n2::Color::rgba(0.289, 0.434, 0.713, 1);

// The full-strength colour, or the same with its alpha (read back in single precision) halved.
n2::Color strength(const n2::Color& full, bool highlighted) {
  if (highlighted) return full;
  return full.withAlpha(double(float(full.a)) * 0.5);
}

// A transparent bitmap of `size` pixels. Its memory comes zeroed from the allocator (for a
// bitmap this large, pages the system maps in as they are first touched) rather than cleared
// here: clearing touches every page of fresh memory at once, which for a view of 1588 x 1000
// pixels cost half as much as painting it.
QImage transparentBitmap(const QSize& size) {
  const qsizetype line = qsizetype(size.width()) * 4;
  void* pixels = std::calloc(size_t(line) * size_t(size.height()), 1);
  if (!pixels) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
  }
  return QImage(
      static_cast<uchar*>(pixels), size.width(), size.height(), line,
      QImage::Format_ARGB32_Premultiplied, [](void* p) { std::free(p); }, pixels);
}

QPen strokePen(const n2::Color& color, double width) {
  QPen pen(color.toQColor(), width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(kMiterLimit);
  return pen;
}

}  // namespace

LSR3DDiagramView::LSR3DDiagramView(QWidget* parent)
    : CORVIA_FW_NS::TDYStructuredReportDiagramView(parent), m_prerender(new QTimer(this)) {
  m_prerender->setSingleShot(true);
  connect(m_prerender, &QTimer::timeout, this, &LSR3DDiagramView::prerenderNext);
  LSR3DDiagramAccess::setCurrent(this);
  setHighlightedSegment(0);
  refresh();
}

LSR3DDiagramView::~LSR3DDiagramView() {
  // Nothing may reach the view through the class-wide reference once it is gone.
  LSR3DDiagramAccess::clearCurrent(this);
}

LSR3DDiagramView* LSR3DDiagramView::view() {
  return dynamic_cast<LSR3DDiagramView*>(LSR3DDiagramAccess::current());
}

QSizeF LSR3DDiagramView::initialSize() const {
  return QSizeF(LSR3DGeometry::kDesignWidth, LSR3DGeometry::kDesignHeight);
}

void LSR3DDiagramView::awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) {
  CORVIA_FW_NS::TDYStructuredReportDiagramView::awakeFromNib(controller);
  // Grows and shrinks with the window in both directions; every resize refits the drawing.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LSR3DDiagramView::highlightSegmentWithName(const QString& name) {
  setHighlightedSegment(highlightIndexForSegmentName(name));
  refresh();
}

void LSR3DDiagramView::refresh() {
  update();
}

void LSR3DDiagramView::copy() {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("application/pdf"), dataWithPDFInsideRect(bounds()));
  QGuiApplication::clipboard()->setMimeData(data);
}

void LSR3DDiagramView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
  Q_UNUSED(dirtyRect);
  painter.save();
  try {
    draw(painter);
  } catch (const n2::Exception& e) {
    // What was painted stays; the rest of this pass is skipped.
    m_passFailed = true;
    n2::logLine(QStringLiteral("Liver Structured Report: %1").arg(e.reason()));
  }
  painter.restore();
}

void LSR3DDiagramView::paintEvent(QPaintEvent* event) {
  if (!keptBitmapsFit()) return;
  if (const QImage* bitmap = keptBitmap(highlightedSegment())) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), *bitmap);
    return;
  }
  // Not kept yet: the passes painted directly. A bitmap painted now would cost this painting more
  // (new memory, whose first touch costs more than the painting); idle time paints it.
  paintDirectly(event);
  if (!m_prerender->isActive()) m_prerender->start(kPrerenderDelayMs);
}

void LSR3DDiagramView::paintDirectly(QPaintEvent* event) {
  QPainter painter(this);
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
  const QTransform device = painter.deviceTransform();
  if (!target || target->devType() != QInternal::Image || device.type() > QTransform::TxScale) {
    painter.end();
    TDYStructuredReportDiagramView::paintEvent(event);
    return;
  }
  // The base's painting, made on a pool thread while this one waits (as a bitmap is, and for the
  // same reason) with a painter of its own over the pixels this one paints, clipped where it is.
  const auto* pixels = static_cast<const QImage*>(target);
  const QRegion clip = engine->systemClip();
  painter.end();
  transform();
  labelFont(nullptr);
  const double viewHeight = height();
  const QRectF dirty = event->rect();
  const QRectF area(dirty.left(), viewHeight - dirty.bottom() - 1, dirty.width(), dirty.height());
  kit::runOnPoolThread([&] {
    QImage same(const_cast<uchar*>(pixels->constBits()), pixels->width(), pixels->height(),
                pixels->bytesPerLine(), pixels->format());
    same.setDotsPerMeterX(pixels->dotsPerMeterX());
    same.setDotsPerMeterY(pixels->dotsPerMeterY());
    QPainter p(&same);
    if (!clip.isEmpty()) p.setClipRegion(clip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setWorldTransform(device);
    p.translate(0, viewHeight);
    p.scale(1, -1);
    drawRect(p, area);
  });
}

int LSR3DDiagramView::keptBitmapCount() const {
  return int(m_kept.size());
}

bool LSR3DDiagramView::keptBitmapsFit() {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
  if (pixels.isEmpty()) return false;
  const QTransform fit = transform();
  if (pixels != m_keptSize || ratio != m_keptRatio || fit != m_keptTransform) {
    m_kept.clear();
    m_keptSize = pixels;
    m_keptRatio = ratio;
    m_keptTransform = fit;
    m_prerender->start(kPrerenderDelayMs);
  }
  return true;
}

QImage LSR3DDiagramView::paintBitmap(qint64 index) {
  // The passes exactly as the base paints the widget: antialiased, y flipped once.
  QImage bitmap = transparentBitmap(m_keptSize);
  bitmap.setDevicePixelRatio(m_keptRatio);
  const qint64 current = m_highlightedSegment;
  m_highlightedSegment = index;
  m_passFailed = false;
  // Drawn on a pool thread while this one waits: on the GUI thread Qt hands every fill of the
  // picture's many paths out to the pool and back, which takes longer than the painting. The
  // passes read only the geometry and this view's members; the fit and the font substitutions
  // are settled here first.
  transform();
  labelFont(nullptr);
  const double viewHeight = height();
  const QRectF area = bounds();
  kit::runOnPoolThread([&] {
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, viewHeight);
    painter.scale(1, -1);
    drawRect(painter, area);
  });
  m_highlightedSegment = current;
  if (m_passFailed) return bitmap;  // not kept: the next painting tries again
  const qsizetype each = bitmap.sizeInBytes();
  while (!m_kept.isEmpty() && (m_kept.size() + 1) * each > kBitmapBudget) m_kept.removeFirst();
  m_kept.append({index, bitmap});
  return bitmap;
}

const QImage* LSR3DDiagramView::keptBitmap(qint64 index) {
  for (int i = 0; i < m_kept.size(); ++i) {
    if (m_kept[i].index != index) continue;
    m_kept.append(m_kept.takeAt(i));  // the most recently used last
    return &m_kept.last().bitmap;
  }
  return nullptr;
}

QImage LSR3DDiagramView::bitmapForCurrentHighlight() {
  if (!keptBitmapsFit()) return QImage();
  const qint64 index = highlightedSegment();
  if (const QImage* bitmap = keptBitmap(index)) return *bitmap;
  return paintBitmap(index);
}

void LSR3DDiagramView::prerenderNext() {
  if (!isVisible() || !keptBitmapsFit()) return;
  if (m_prerender->isActive()) return;  // the size changed again: wait
  const qsizetype each = qsizetype(m_keptSize.width()) * m_keptSize.height() * 4;
  if ((m_kept.size() + 1) * each > kBitmapBudget) return;
  // The highlight shown first, then the others in order.
  const qint64 shown = highlightedSegment();
  for (qint64 k = -1; k <= LSR3DGeometry::kSegmentCount; ++k) {
    const qint64 index = k < 0 ? shown : k;
    if (index < 0 || index > LSR3DGeometry::kSegmentCount || (k >= 0 && index == shown)) continue;
    const bool kept = std::any_of(m_kept.begin(), m_kept.end(),
                                  [index](const Kept& e) { return e.index == index; });
    if (kept) continue;
    paintBitmap(index);
    // The others least recently used, so that the highlights actually shown stay longest.
    if (index != shown && !m_kept.isEmpty() && m_kept.last().index == index)
      m_kept.prepend(m_kept.takeLast());
    m_prerender->start(0);
    return;
  }
}

void LSR3DDiagramView::draw(QPainter& painter) {
  concatTransform(painter);
  const bool none = highlightedSegment() == 0;
  drawSegment1Highlighted(painter, none || highlightedSegment() == 1);
  drawVessels(painter);
  drawSegment2Highlighted(painter, none || highlightedSegment() == 2);
  drawSegment3Highlighted(painter, none || highlightedSegment() == 3);
  drawSegment4aHighlighted(painter, none || highlightedSegment() == 4);
  drawSegment4bHighlighted(painter, none || highlightedSegment() == 5);
  drawSegment5Highlighted(painter, none || highlightedSegment() == 6);
  drawSegment6Highlighted(painter, none || highlightedSegment() == 7);
  drawSegment7Highlighted(painter, none || highlightedSegment() == 8);
  drawSegment8Highlighted(painter, none || highlightedSegment() == 9);
}

void LSR3DDiagramView::drawSegment1Highlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 1, highlighted);
}
void LSR3DDiagramView::drawSegment2Highlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 2, highlighted);
}
void LSR3DDiagramView::drawSegment3Highlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 3, highlighted);
}
void LSR3DDiagramView::drawSegment4aHighlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 4, highlighted);
}
void LSR3DDiagramView::drawSegment4bHighlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 5, highlighted);
}
void LSR3DDiagramView::drawSegment5Highlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 6, highlighted);
}
void LSR3DDiagramView::drawSegment6Highlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 7, highlighted);
}
void LSR3DDiagramView::drawSegment7Highlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 8, highlighted);
}
void LSR3DDiagramView::drawSegment8Highlighted(QPainter& painter, bool highlighted) {
  drawSegment(painter, 9, highlighted);
}

void LSR3DDiagramView::drawSegment(QPainter& painter, int index, bool highlighted) {
  const LSR3DGeometry::Segment& segment = LSR3DGeometry::shared().segment(index);
  // Faces, then contours, in the member's order.
  for (const LSR3DGeometry::SegmentPath& p : segment.paths) {
    switch (p.paint) {
      case LSR3DGeometry::Paint::LightFace:
        painter.fillPath(p.painterPath, lightColorForHighlightedSegment(highlighted).toQColor());
        break;
      case LSR3DGeometry::Paint::DarkFace:
        painter.fillPath(p.painterPath, darkColorForHighlightedSegment(highlighted).toQColor());
        break;
      case LSR3DGeometry::Paint::Contour:
        painter.strokePath(p.painterPath,
                           strokePen(contourColorForHighlightedSegment(highlighted), 1));
        break;
    }
  }
  // The label, left-aligned, its first line at the rectangle's top.
  painter.setPen(textColorForHighlightedSegment(highlighted).toQColor());
  painter.setFont(labelFont(painter.device()));
  drawText(painter, segment.labelRect, Qt::AlignLeft | Qt::AlignTop, segment.name);
}

void LSR3DDiagramView::drawVessels(QPainter& painter) {
  for (const LSR3DGeometry::VesselPath& v : LSR3DGeometry::shared().vessels()) {
    const QPainterPath& path = v.painterPath;
    const bool dark = v.paint == LSR3DGeometry::VesselPaint::Dark;
    painter.fillPath(path, (dark ? kDarkVesselBlue : kLightVesselBlue).toQColor());
    if (v.paint == LSR3DGeometry::VesselPaint::LightWithDarkStroke) {
      painter.strokePath(path, strokePen(kDarkVesselBlue, 0.5));
    }
  }
}

n2::Color LSR3DDiagramView::contourColorForHighlightedSegment(bool highlighted) const {
  return strength(kContour, highlighted);
}

n2::Color LSR3DDiagramView::lightColorForHighlightedSegment(bool highlighted) const {
  return strength(kLight, highlighted);
}

n2::Color LSR3DDiagramView::darkColorForHighlightedSegment(bool highlighted) const {
  return strength(kDark, highlighted);
}

n2::Color LSR3DDiagramView::textColorForHighlightedSegment(bool highlighted) const {
  return strength(kText, highlighted);
}

QFont LSR3DDiagramView::labelFont(const QPaintDevice* device) {
  // "HelveticaNeue-Medium": the kit's diagram face in its medium weight (the face that stands in
  // for it has only its regular weight, which is taken). The size is in design units whatever
  // the device's resolution.
  kit::installFontSubstitutions();
  QFont font(kit::kDiagramFontFamily);
  font.setWeight(QFont::Medium);
  font.setHintingPreference(QFont::PreferNoHinting);
  const int dpi = device ? device->logicalDpiY() : 72;
  font.setPointSizeF(kLabelFontSize * 72.0 / (dpi > 0 ? dpi : 72));
  return font;
}

}  // namespace lsr

#include "moc_LSR3DDiagramView.cpp"
