// The three fixed drawing passes of the 2D diagram as a painter receives them: what is stroked,
// filled and written, in which order, style, colour and type.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>

#include "DiagramRendering.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace lsr;
using kit::testing::RecordingPaintDevice;

namespace {

class LSRArtworkPasses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "liver_artwork_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }

  // Records one pass drawn with the painter in design coordinates.
  static RecordingPaintDevice* record(void (*pass)(QPainter&)) {
    static RecordingPaintDevice* device = nullptr;
    delete device;
    device = new RecordingPaintDevice(lsr::testing::designSize());
    QPainter p(device);
    pass(p);
    p.end();
    return device;
  }
};

bool sameColor(const QColor& c, double r, double g, double b, double a) {
  return std::abs(c.redF() - r) < 1e-3 && std::abs(c.greenF() - g) < 1e-3 &&
         std::abs(c.blueF() - b) < 1e-3 && std::abs(c.alphaF() - a) < 1e-3;
}

}  // namespace

TEST_F(LSRArtworkPasses, ContoursStrokeTheTwoOutlinesBlackOneUnitWide) {
  const LSRLiverGeometry& g = LSRLiverGeometry::shared();
  const auto& ops = record(&LSRArtwork::drawContours)->ops();
  ASSERT_EQ(ops.size(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(ops[i].fill);
    EXPECT_EQ(ops[i].path, g.outline(i + 1).toPainterPath());
    EXPECT_TRUE(sameColor(ops[i].pen.color(), 0, 0, 0, 1));
    EXPECT_DOUBLE_EQ(ops[i].pen.widthF(), 1);
    EXPECT_EQ(ops[i].pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(ops[i].pen.joinStyle(), Qt::MiterJoin);
    EXPECT_DOUBLE_EQ(ops[i].pen.miterLimit(), 10);
  }
}

TEST_F(LSRArtworkPasses, DecorationFillsEightShapesInOrderWithoutStrokes) {
  const LSRLiverGeometry& g = LSRLiverGeometry::shared();
  const auto& ops = record(&LSRArtwork::drawDeco)->ops();
  ASSERT_EQ(ops.size(), LSRLiverGeometry::kDecorationCount);
  for (int n = 1; n <= LSRLiverGeometry::kDecorationCount; ++n) {
    SCOPED_TRACE(n);
    const auto& op = ops[n - 1];
    EXPECT_TRUE(op.fill);
    EXPECT_EQ(op.path, g.decoration(n).toPainterPath());
    EXPECT_EQ(op.path.fillRule(), Qt::WindingFill);
    const double level = n == 3 ? 0.9 : 0.3;
    EXPECT_TRUE(sameColor(op.brush.color(), level, level, level, 1));
  }
}

TEST_F(LSRArtworkPasses, TitlesAreWrittenTopLeftInTheirRectanglesMovedUpByOne) {
  const auto& texts = record(&LSRArtwork::drawTitles)->texts();
  const QVector<LSRLiverGeometry::Title>& titles = LSRLiverGeometry::titles();
  ASSERT_EQ(texts.size(), titles.size());
  for (int i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(titles[i].text.toStdString());
    EXPECT_EQ(texts[i].text, titles[i].text);
    EXPECT_EQ(texts[i].font.pixelSize(), 36);
    EXPECT_EQ(texts[i].font.family(), "HelveticaNeue");
    EXPECT_EQ(texts[i].font.weight(), QFont::Medium);
    // Recorded in the painter's device space, which is the design space here: the text's box
    // hangs from the moved rectangle's top edge (y upwards: the larger y) at its left edge.
    const QRectF moved = titles[i].rect.translated(0, 1);
    const QRectF box = texts[i].rect.normalized();
    EXPECT_NEAR(box.left(), moved.left(), 0.5);
    EXPECT_NEAR(box.bottom(), moved.top() + moved.height(), 0.5);
    EXPECT_LE(box.width(), moved.width());
  }
  // The name stands for a Helvetica-metric face.
  const QFontInfo info(LSRArtwork::titleFont());
  EXPECT_TRUE(info.family().contains("Nimbus Sans")) << info.family().toStdString();
}
