// The 2D diagram's kept painting (LSRDiagramRenderer::paint through its layer cache): a painting
// that reuses what earlier ones kept is the first painting of the same scene to the bit; it is
// every pass drawn directly on white but for the icons' edges; its bitmaps outlive an
// invalidation; any device the bitmaps cannot serve gets every pass directly.

#include <QPainter>
#include <QRandomGenerator>
#include <functional>

#include "ViewTestSupport.h"
#include "kit/LayerCache.h"

namespace lsr::test {
namespace {

constexpr int kWidth = 1257;
constexpr int kHeight = 521;
// Text too large for Qt's glyph caches (the segment numbers at a pixel ratio of 2) is drawn from
// outlines whose rounding depends on what the drawing thread drew before (text at another scale):
// the kept painting draws on pool threads, so there the text's edge pixels may differ from a
// drawing on another thread. Comparisons leave the text out at a pixel ratio of 2.

struct Difference {
  int pixels = 0;
  int largest = 0;  // of a channel, 0..255
};

// Where `a` and `b` (same size) differ; with `region`, only inside it (or only outside).
Difference difference(const QImage& a, const QImage& b, const QRegion& region = {},
                      bool inside = false) {
  Difference d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (p == q || (!region.isEmpty() && region.contains(QPoint(x, y)) != inside)) continue;
      ++d.pixels;
      for (const int shift : {0, 8, 16, 24})
        d.largest =
            std::max(d.largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
    }
  return d;
}

class LSRDiagramKeptPaintingTest : public DiagramTest {
 protected:
  void SetUp() override {
    DiagramTest::SetUp();
    QRandomGenerator random(11);
    for (int i = 0; i < 40; ++i) {
      std::unique_ptr<LSRLesion> refused;
      lesions.addRandom(diagram.segments(), refused, &random);
    }
    lesions.setSelectionIndexes({7});
  }

  static QImage blank(qreal ratio, const QColor& fill = Qt::transparent) {
    QImage image(QSize(kWidth, kHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(fill);
    return image;
  }
  // As the widget paints: antialiased, y flipped once, the view's bounds.
  static void begin(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, kHeight);
    painter.scale(1, -1);
  }
  QImage kept(LSRDiagramRenderer& renderer, qreal ratio, const QTransform& fit = QTransform()) {
    QImage image = blank(ratio);
    QPainter painter(&image);
    begin(painter);
    EXPECT_TRUE(
        renderer.paint(painter, QRectF(0, 0, kWidth, kHeight), fit, diagram, LSRIconColors()));
    return image;
  }
  // What the view's idle time does after a first painting.
  void keep(LSRDiagramRenderer& renderer, const QTransform& fit = QTransform()) {
    EXPECT_TRUE(renderer.keepPixels(QRectF(0, 0, kWidth, kHeight), fit, diagram, LSRIconColors()));
  }
  // The kept painting as the view shows it once idle time has kept what a first painting left.
  QImage settled(LSRDiagramRenderer& renderer, qreal ratio) {
    const QImage image = kept(renderer, ratio);
    if (!renderer.owesPixels()) return image;
    keep(renderer);
    return kept(renderer, ratio);
  }
  QImage direct(qreal ratio) {
    QImage image = blank(ratio, Qt::white);
    QPainter painter(&image);
    begin(painter);
    EXPECT_TRUE(LSRDiagramRenderer::drawView(painter, QTransform(), diagram, LSRIconColors()));
    return image;
  }

  void light(const QStringList& names) {
    for (LSRSegment* s : diagram.segments())
      s->setState(names.contains(s->name()) ? LSRSegmentStateHighlighted : LSRSegmentStateNormal);
  }
  LSRLesion* selected() { return lesions.selectedObjects().first(); }

  // Design rectangles as device pixels (y down) at `ratio`.
  static QRect devicePixels(const QRectF& design, qreal ratio) {
    return QRectF(design.left() * ratio, (kHeight - design.bottom()) * ratio,
                  design.width() * ratio, design.height() * ratio)
        .toAlignedRect();
  }
  // The icons' areas, with room for their borders and badges.
  QRegion iconAreas(qreal ratio) {
    QRegion icons;
    for (LSRLesion* lesion : LSRDiagramRenderer::lesionsToDraw(diagram))
      icons +=
          devicePixels(lesion->representation()->drawingRect().adjusted(-17, -17, 17, 17), ratio);
    return icons;
  }
  static QRegion titleAreas(qreal ratio) {
    QRegion titles;
    for (const LSRLiverGeometry::Title& title : LSRLiverGeometry::titles())
      titles += devicePixels(title.rect.adjusted(-4, -4, 4, 6), ratio);
    return titles;
  }
};

// One renderer goes through the scenes in turn, reusing what it kept; each scene is also painted
// by a renderer of its own, once it has kept its first painting's pixels. Scenes: lit segments come
// and go, the selected icon moves by fractions of a pixel, a diagnostic changes.
TEST_F(LSRDiagramKeptPaintingTest, ReusedPixelsAreThoseOfAFirstPainting) {
  struct Scene {
    const char* name;
    QStringList lit;
    QPointF move;
    int diagnosticStep;
  };
  const Scene scenes[] = {
      {"plain", {}, {}, 0},
      {"5 lit", {"5"}, {}, 0},
      {"8 and 1 lit", {"8", "1"}, {}, 0},
      {"dragged a quarter", {"8", "1"}, {0.25, -0.25}, 0},
      {"dragged on", {"6"}, {3.6, 1.1}, 0},
      {"edited", {}, {}, 1},
      {"plain again", {}, {}, 0},
  };
  for (const qreal ratio : {1.0, 2.0}) {
    LSRDiagramRenderer reusing;
    LSRLesionRepresentation* icon = selected()->representation();
    const QPointF home = icon->center();
    LSRLesion* edited = lesions.arrangedObjects()[3];
    const qint64 diagnostic = edited->diagnostic();
    for (const Scene& scene : scenes) {
      SCOPED_TRACE(QStringLiteral("%1 at %2x").arg(scene.name).arg(ratio).toStdString());
      light(scene.lit);
      icon->setCenter(home + scene.move);
      edited->setDiagnostic((diagnostic + scene.diagnosticStep) % 4);
      const QImage reused = settled(reusing, ratio);
      LSRDiagramRenderer fresh;
      const QRegion text = ratio == 1 ? QRegion() : titleAreas(ratio) + iconAreas(ratio);
      const Difference d = difference(settled(fresh, ratio), reused, text, false);
      EXPECT_EQ(d.pixels, 0);
      ASSERT_NE(reusing.layers(), nullptr);
      EXPECT_TRUE(reusing.layers()->lastPaint().kept);
    }
    icon->setCenter(home);
    edited->setDiagnostic(diagnostic);
    light({});
    EXPECT_GE(reusing.keptHighlightCount(), 3);
  }
}

// Off the icons (and the text, at a pixel ratio of 2), the kept painting is every pass drawn on
// white; the icons' pictures, laid to a quarter of a pixel, may differ. The first painting is every
// pass drawn on white, the icons where their pictures lie. The lit segments' part is
// drawn apart on a bitmap of its own, whose rounding is a few pixels apart at most (a part left
// unlit or lit wrongly would differ in thousands).
TEST_F(LSRDiagramKeptPaintingTest, OnlyTheIconsDifferFromEveryPassDrawnDirectly) {
  for (const qreal ratio : {1.0, 2.0}) {
    for (const QStringList& lit : {QStringList{}, QStringList{"4a"}, QStringList{"8", "1"}}) {
      SCOPED_TRACE(QStringLiteral("%1 lit at %2x").arg(lit.join('+')).arg(ratio).toStdString());
      light(lit);
      LSRDiagramRenderer renderer;
      const QImage first = kept(renderer, ratio);
      const QImage a = settled(renderer, ratio);
      const QImage b = direct(ratio);
      const QRegion icons = iconAreas(ratio);
      QRect part;
      for (LSRSegment* s : diagram.segments())
        if (lit.contains(s->name()))
          part |= devicePixels(s->path().boundingRect(), ratio).adjusted(-2, -2, 2, 2);
      const QRegion text = ratio == 1 ? icons : icons + titleAreas(ratio);
      EXPECT_EQ(difference(a, b, text + part, false).pixels, 0);
      EXPECT_EQ(difference(first, b, text, false).pixels, 0);
      if (!part.isEmpty()) {
        EXPECT_LE(difference(a, b, QRegion(part) - text, true).pixels,
                  part.width() * part.height() / 200);
      }
      EXPECT_GT(difference(a, b, icons, true).pixels, 0);  // the comparison sees the icons at all
    }
  }
  light({});
}

// A first painting (of a size or fit, or after invalidate()) is every pass, directly, and keeps
// nothing; idle time then draws the artwork's bitmap and keeps the icons' pictures, which the
// paintings after it put together, drawing no artwork. The bitmaps outlive an invalidation.
TEST_F(LSRDiagramKeptPaintingTest, AFirstPaintingIsDirectAndIdleTimeKeepsItsPixels) {
  LSRDiagramRenderer renderer;
  kept(renderer, 1);
  const kit::LayerCache& layers = *renderer.layers();
  EXPECT_TRUE(layers.lastPaint().deferred);
  EXPECT_TRUE(renderer.owesPixels());
  EXPECT_EQ(renderer.keptIconCount(), 0);
  keep(renderer);
  EXPECT_FALSE(renderer.owesPixels());
  EXPECT_EQ(layers.lastPaint().drawnLayers, QList<int>{0});
  const uchar* bits = layers.layerImage(0).constBits();
  const int icons = renderer.keptIconCount();
  EXPECT_EQ(icons, 40);
  const QImage settledOnce = kept(renderer, 1);
  EXPECT_TRUE(layers.lastPaint().kept);
  EXPECT_TRUE(layers.lastPaint().drawnLayers.isEmpty());  // a repaint draws no artwork
  EXPECT_EQ(kept(renderer, 1), settledOnce);

  renderer.invalidate();
  EXPECT_EQ(renderer.keptIconCount(), 0);
  kept(renderer, 1);
  EXPECT_TRUE(layers.lastPaint().deferred);
  keep(renderer);
  EXPECT_EQ(layers.lastPaint().drawnLayers, QList<int>{0});
  EXPECT_EQ(layers.layerImage(0).constBits(), bits);  // the same bitmap, drawn again
  EXPECT_EQ(renderer.keptIconCount(), icons);
  EXPECT_EQ(kept(renderer, 1), settledOnce);

  kept(renderer, 2);
  EXPECT_TRUE(layers.lastPaint().settingChanged);
  EXPECT_TRUE(layers.lastPaint().deferred);
  keep(renderer);
  EXPECT_EQ(layers.layerImage(0).size(), QSize(2 * kWidth, 2 * kHeight));
  kept(renderer, 2);
  EXPECT_TRUE(layers.lastPaint().drawnLayers.isEmpty());
}

// The diagram full (the benchmark's scene), where some icons' numbers lie on a rounding edge of
// Qt's text rasterization: the frame that replaces the first painting in idle time differs from it
// only by the rounding of the icons' edges (3 of 255 at most), where a number drawn a pixel apart
// would differ by far more; also with the diagram moved so that icons begin off the device's left
// edge. At a pixel ratio of 2 the text of the artwork is left out (see the top).
class LSRDiagramFullFirstFrameTest : public LSRDiagramKeptPaintingTest {
 protected:
  void SetUp() override {
    DiagramTest::SetUp();
    QRandomGenerator random(27);
    for (int i = 0; i < LSRMaxLesionCount; ++i) {
      std::unique_ptr<LSRLesion> refused;
      lesions.addRandom(diagram.segments(), refused, &random);
    }
    lesions.setSelectionIndexes({40});
  }
};

TEST_F(LSRDiagramFullFirstFrameTest, TheKeptFrameMovesNoTextOfTheFirst) {
  for (const qreal ratio : {1.0, 2.0})
    for (const QTransform& fit : {QTransform(), QTransform::fromTranslate(-40, 0)}) {
      SCOPED_TRACE(QStringLiteral("at %1x, moved by %2").arg(ratio).arg(fit.dx()).toStdString());
      LSRDiagramRenderer renderer;
      const QImage first = kept(renderer, ratio, fit);
      ASSERT_TRUE(renderer.owesPixels());
      keep(renderer, fit);
      const QImage settled = kept(renderer, ratio, fit);
      ASSERT_TRUE(renderer.layers()->lastPaint().kept);
      const QRegion text = ratio == 1 ? QRegion() : titleAreas(ratio).translated(fit.dx() * 2, 0);
      EXPECT_LE(difference(first, settled, text).largest, 3);
    }
}

// A rotated painter (as a printer's landscape page may be) gets every pass directly, without the
// white the kept painting puts behind the diagram.
TEST_F(LSRDiagramKeptPaintingTest, ADeviceTheBitmapsCannotServeGetsEveryPassDirectly) {
  const auto rotated = [&](const std::function<void(QPainter&)>& draw) {
    QImage image(kHeight, kWidth, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kHeight, 0);
    painter.rotate(90);
    painter.translate(0, kHeight);
    painter.scale(1, -1);
    draw(painter);
    return image;
  };
  LSRDiagramRenderer renderer;
  const QImage viaRenderer = rotated([&](QPainter& p) {
    renderer.paint(p, QRectF(0, 0, kWidth, kHeight), QTransform(), diagram, LSRIconColors());
  });
  const QImage passes = rotated([&](QPainter& p) {
    LSRDiagramRenderer::drawView(p, QTransform(), diagram, LSRIconColors());
  });
  EXPECT_TRUE(viaRenderer == passes);
  EXPECT_EQ(viaRenderer.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(renderer.layers(), nullptr);  // nothing kept
}

}  // namespace
}  // namespace lsr::test
