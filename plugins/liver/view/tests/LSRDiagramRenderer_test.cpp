// The 2D diagram's drawing: the passes in their order, which icons are drawn and in what order,
// unplaced icons centred on their segment, and a failing pass.

#include <QPainter>

#include "LSRArtwork.h"
#include "ViewTestSupport.h"
#include "kit/testing/RecordingPaintDevice.h"

namespace lsr::test {
namespace {

using kit::testing::RecordingPaintDevice;

class LSRDiagramRendererTest : public DiagramTest {
 protected:
  // The texts drawn, in order (the nine segment numbers, then the icons' numbers).
  QStringList drawnTexts() {
    RecordingPaintDevice device(QSizeF(1257, 521));
    {
      QPainter painter(&device);
      LSRDiagramRenderer::draw(painter, diagram, LSRIconColors());
    }
    QStringList texts;
    for (const auto& t : device.texts()) texts << t.text;
    return texts;
  }
};

TEST_F(LSRDiagramRendererTest, PassesComeInTheirOrderWithTheLitSegmentFilled) {
  segment("4b")->setState(LSRSegmentStateHighlighted);
  place("4b", pointIn("4b"));
  RecordingPaintDevice device(QSizeF(1257, 521));
  {
    QPainter painter(&device);
    LSRDiagramRenderer::draw(painter, diagram, LSRIconColors());
  }
  const auto& ops = device.ops();
  // 2 contour strokes, 9 segment strokes and the one lit fill, 8 decoration fills, then the
  // icon (its disc and its border).
  ASSERT_GE(ops.size(), 2 + 9 + 1 + 8 + 2);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(ops[i].fill) << i;
  int i = 2;
  for (const LSRSegment* s : diagram.segments()) {
    EXPECT_FALSE(ops[i].fill);
    EXPECT_DOUBLE_EQ(ops[i].pen.widthF(), 0.5);
    EXPECT_EQ(ops[i].pen.color(), QColor::fromRgbF(0, 0, 0, 0.5));
    ++i;
    if (s->name() == QStringLiteral("4b")) {
      EXPECT_TRUE(ops[i].fill);
      EXPECT_EQ(ops[i].brush.color(), QColor::fromRgbF(0.6f, 0, 1, 0.2f));
      ++i;
    }
  }
  for (int d = 0; d < 8; ++d, ++i) EXPECT_TRUE(ops[i].fill) << i;
  EXPECT_TRUE(ops[i].fill);  // the icon's disc comes last
  EXPECT_EQ(ops.size(), i + 2);
  EXPECT_EQ(device.texts().size(), 9 + 1);
}

TEST_F(LSRDiagramRendererTest, IconsGoUnselectedFirstTheCreatedOneLastLesionsWithoutSegmentNever) {
  LSRLesion* one = place("5", pointIn("5"));
  place("6", pointIn("6"));
  LSRLesion* three = place("7", pointIn("7"));
  three->setSegment(nullptr);
  lesions.setSelectedObjects({one});
  const QStringList titles = drawnTexts().mid(0, 9);
  EXPECT_EQ(drawnTexts().mid(9), (QStringList{"2", "1"}));

  // A lesion being created, pressed in "2", is drawn last, after the selected one.
  diagram.mouseDown(pointIn("2"));
  EXPECT_EQ(drawnTexts().mid(9), (QStringList{"1", "2", "4"}));
  diagram.mouseUp(pointIn("2"));
  EXPECT_EQ(drawnTexts().mid(0, 9), titles);
}

TEST_F(LSRDiagramRendererTest, AnUnplacedIconTakesTheMiddleOfItsSegmentsBounds) {
  LSRLesion* lesion = place("6");
  paint();
  const QPointF c = lesion->representation()->center();
  EXPECT_NEAR(c.x(), 768.725, 0.005);
  EXPECT_NEAR(c.y(), 85.39, 0.005);
  // It stays there, and is hit there.
  paint();
  EXPECT_EQ(lesion->representation()->center(), c);
  EXPECT_TRUE(diagram.lesionAtPoint(c) == lesion);
}

TEST_F(LSRDiagramRendererTest, AFailingPassIsLoggedOnceAndLeavesThePainterAsItWas) {
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  const QTransform before = painter.transform();
  int after = 0;
  const bool ok = LSRDiagramRenderer::guarded(painter, [&](QPainter& p) {
    p.scale(2, 2);
    p.fillRect(QRectF(0, 0, 10, 10), Qt::black);
    throw n2::Exception(QStringLiteral("NSGenericException"), QStringLiteral("no outline"));
    ++after;
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(painter.transform(), before);
  painter.end();
  EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::black));  // what was painted stays
  EXPECT_EQ(logLines, QStringList{"Liver Structured Report: no outline"});
}

}  // namespace
}  // namespace lsr::test
