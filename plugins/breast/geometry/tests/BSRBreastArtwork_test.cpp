// The fixed drawing of the breast diagram: the two outlines held against their description
// (extent, elements, mirror symmetry, the segments' outer edges), the stroke passes and their
// styles, and the fourteen texts with their report-language lookup.

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "BSRBreastArtwork.h"
#include "BSRBreastGeometry.h"
#include "BreastTestSupport.h"
#include "kit/testing/OutlineChecks.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace bsr;
using kit::testing::RecordingPaintDevice;
using P = QPointF;

namespace {

class BSRBreastArtworkTest : public test::BreastTest {
 protected:
  void SetUp() override {
    test::guiApplication();
    BreastTest::SetUp();
  }

  struct Recording {
    QVector<RecordingPaintDevice::Op> ops;
    QVector<RecordingPaintDevice::Text> texts;
  };
  template <typename Draw>
  static Recording record(Draw draw) {
    RecordingPaintDevice device(
        QSizeF(BSRBreastGeometry::kDesignWidth, BSRBreastGeometry::kDesignHeight));
    QPainter painter(&device);
    draw(painter);
    painter.end();
    return {device.ops(), device.texts()};
  }
};

// The outline's right and left halves as separate closed runs are not kept; the whole outline
// mirrored about the centre line falls on itself.
TEST(BSRBreastOutlines, ExtentElementsAndSymmetry) {
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  struct Row {
    const kit::Path* outline;
    double axis;
    kit::testing::Extent extent;
    kit::Path::Counts counts;
  };
  const Row rows[] = {
      {&g.obliqueOutline(),
       BSRBreastGeometry::kObliqueCentreX,
       {1.91, 352.67, 40.21, 301.67},
       {1, 4, 18, 1}},
      {&g.craniocaudalOutline(),
       BSRBreastGeometry::kCraniocaudalCentreX,
       {417.08, 735.99, 30.12, 300.12},
       {1, 0, 12, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kit::testing::describeOutline(*r.outline));
    EXPECT_TRUE(kit::testing::hasElementCounts(*r.outline, r.counts));
    EXPECT_TRUE(kit::testing::hasTightBounds(*r.outline, r.extent, 0.02));
    EXPECT_LT(kit::testing::mirrorDistance(*r.outline, r.axis, *r.outline), 0.02);
  }
  // Anchor points: the upper corners, the apex and the foot of the chest wall of the oblique
  // view; the ends of each view's centre line; the nipple tips.
  auto onOutline = [](const kit::Path& outline, P p) {
    return kit::testing::distanceToPolyline(p, outline.sample(256));
  };
  for (const P& p : {P(118.62, 301.67), P(235.96, 301.67), P(177.29, 128.14), P(164.95, 40.33),
                     P(177.29, 40.21), P(189.62, 40.33)}) {
    EXPECT_LT(onOutline(g.obliqueOutline(), p), 0.03) << p.x() << ", " << p.y();
  }
  // The nipple tips as given lie a twentieth inside the bump that reaches x = 1.91.
  for (const P& p : {P(1.96, 112), P(352.62, 112)}) {
    EXPECT_LT(onOutline(g.obliqueOutline(), p), 0.06) << p.x() << ", " << p.y();
  }
  for (const P& p : {P(576.54, 300.12), P(576.54, 30.13), P(417.08, 165.19), P(735.99, 165.19)}) {
    EXPECT_LT(onOutline(g.craniocaudalOutline(), p), 0.02) << p.x() << ", " << p.y();
  }
  // The nipple bumps: the outline reaches beyond the breast only between their heights.
  for (double y : {105.0, 118.5}) {
    EXPECT_GT(onOutline(g.obliqueOutline(), P(3, y)), 1) << y;
  }
}

TEST(BSRBreastOutlines, TheSegmentsOuterEdgesRunAlongTheOutlines) {
  // Every point of the outline lies on some segment's boundary, and every point of a segment's
  // boundary lies on the outline or inside it.
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  const struct {
    const kit::Path* outline;
    const QVector<BSRBreastGeometry::Segment>* segments;
  } views[] = {{&g.obliqueOutline(), &g.obliqueSegments()},
               {&g.craniocaudalOutline(), &g.craniocaudalSegments()}};
  for (const auto& v : views) {
    kit::Path all;
    for (const auto& s : *v.segments) all = all.isEmpty() ? s.path : all.appended(s.path);
    EXPECT_LT(kit::testing::largestDistance(*v.outline, all), 0.01);
    const QPainterPath inside = kit::testing::finelyFlattened(*v.outline);
    for (const auto& s : *v.segments) {
      for (const P& p : s.path.sample(16)) {
        const bool on = kit::testing::distanceToPolyline(p, v.outline->sample(64)) < 0.01;
        EXPECT_TRUE(on || inside.contains(p))
            << s.name.toStdString() << " " << p.x() << ", " << p.y();
      }
    }
  }
}

TEST_F(BSRBreastArtworkTest, ObliquePassStrokesOutlineCentreLineAndSixDashedPectoralLines) {
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  const Recording device = record(BSRBreastArtwork::drawObliqueDiagram);
  ASSERT_EQ(device.ops.size(), 8);
  QVector<QRectF> expected = {g.obliqueOutline().tightBounds(),
                              g.obliqueCentreLine().tightBounds()};
  for (const kit::Path& line : g.pectoralLines()) expected.append(line.tightBounds());
  EXPECT_EQ(g.obliqueCentreLine().tightBounds(), QRectF(P(177.28, 0.67), P(177.28, 328.67)));
  const QPair<P, P> pectoral[6] = {
      {{135.35, 285.04}, {176.77, 130.08}}, {{150.85, 288.78}, {176.96, 130.12}},
      {{165.29, 290.21}, {177.14, 130.14}}, {{188.29, 290.39}, {177.42, 130.14}},
      {{203.26, 288.96}, {177.61, 130.12}}, {{219.12, 285.22}, {177.80, 130.08}}};
  for (int i = 0; i < 8; ++i) {
    const RecordingPaintDevice::Op& op = device.ops[i];
    SCOPED_TRACE(i);
    EXPECT_FALSE(op.fill);
    EXPECT_EQ(op.pen.color(), QColor(Qt::black));
    EXPECT_EQ(op.pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(op.pen.joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(op.pen.miterLimit(), 4);
    EXPECT_EQ(op.path.boundingRect(), expected[i]);
    if (i < 2) {
      EXPECT_EQ(op.pen.widthF(), 1);
      EXPECT_EQ(op.pen.style(), Qt::SolidLine);
    } else {
      // 2, 2, 2, 2 design units at width 0.5: Qt counts dashes in pen widths.
      EXPECT_EQ(op.pen.widthF(), 0.5);
      EXPECT_EQ(op.pen.dashPattern(), QVector<qreal>({4, 4, 4, 4}));
      EXPECT_EQ(op.pen.dashOffset(), 0);
      const kit::Path& line = g.pectoralLines()[i - 2];
      EXPECT_EQ(line.start(), pectoral[i - 2].first);
      EXPECT_EQ(line.end(), pectoral[i - 2].second);
      EXPECT_TRUE(kit::testing::hasElementCounts(line, {1, 1, 0, 0}));
    }
  }
}

TEST_F(BSRBreastArtworkTest, CraniocaudalPassStrokesCentreLineThenOutline) {
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  const Recording device = record(BSRBreastArtwork::drawCraniocaudalDiagram);
  ASSERT_EQ(device.ops.size(), 2);
  EXPECT_EQ(device.ops[0].path.boundingRect(), QRectF(P(576.54, 0.67), P(576.54, 328.67)));
  EXPECT_EQ(device.ops[1].path.boundingRect(), g.craniocaudalOutline().tightBounds());
  for (const RecordingPaintDevice::Op& op : device.ops) {
    EXPECT_FALSE(op.fill);
    EXPECT_EQ(op.pen.widthF(), 1);
    EXPECT_EQ(op.pen.style(), Qt::SolidLine);
  }
}

TEST_F(BSRBreastArtworkTest, FourteenTextsInOrderInTheirRectangles) {
  const Recording device = record([](QPainter& p) {
    BSRBreastArtwork::drawObliqueTitles(p);
    BSRBreastArtwork::drawCraniocaudalTitles(p);
  });
  struct Row {
    const char* text;
    double x, y, w, h;
    bool bold;
  };
  const Row rows[] = {
      {"Oblique", 153, 334, 98, 28, true}, {"Right", 52, 304, 70, 28, true},
      {"Left", 275, 304, 56, 28, true},    {"Sup.", 52, 291, 48, 24, false},
      {"Sup.", 274, 291, 48, 24, false},   {"Inf.", 52, 30.1, 48, 24, false},
      {"Inf.", 275, 30.1, 48, 24, false},  {"Craniocaudal", 532, 334, 168, 28, true},
      {"Right", 452, 304, 70, 28, true},   {"Left", 675, 304, 56, 28, true},
      {"Ext.", 452, 291, 48, 24, false},   {"Ext.", 675, 291, 48, 24, false},
      {"Int.", 452, 30.1, 48, 24, false},  {"Int.", 675, 30.1, 48, 24, false},
  };
  ASSERT_EQ(device.texts.size(), 14);
  for (int i = 0; i < 14; ++i) {
    const Row& r = rows[i];
    const RecordingPaintDevice::Text& t = device.texts[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(t.text, r.text);
    EXPECT_EQ(t.font.pixelSize(), r.bold ? 14 : 12);
    EXPECT_EQ(t.font.bold(), r.bold);
    EXPECT_EQ(t.font.family(), r.bold ? "HelveticaNeue" : "HelveticaNeue");
    // Drawn from the top of the rectangle lifted by 3 (titles) or 4 (labels), left-aligned; the
    // text is drawn with a local flip, so its box's lower device y is the rectangle's top.
    const double top = r.y + r.h + (r.bold ? 3 : 4);
    EXPECT_NEAR(t.rect.left(), r.x, 1.5);
    EXPECT_LE(t.rect.bottom(), top + 1e-6);
    EXPECT_GT(t.rect.bottom(), top - 4);
  }
}

TEST_F(BSRBreastArtworkTest, TextsComeFromTheReportLanguageAndFallBackToEnglish) {
  useReportLanguage("fr");
  Recording device = record(BSRBreastArtwork::drawObliqueTitles);
  ASSERT_EQ(device.texts.size(), 7);
  EXPECT_EQ(device.texts[0].text, "Oblique (fr)");
  EXPECT_EQ(device.texts[1].text, "Droit");
  EXPECT_EQ(device.texts[3].text, "Sup.");  // no entry: the English text, never empty
  // A language without a folder, or no valid name at all, uses the bundle's own table.
  for (const char* language : {"de", "../fr", ""}) {
    useReportLanguage(language);
    device = record(BSRBreastArtwork::drawObliqueTitles);
    EXPECT_EQ(device.texts[0].text, "Oblique") << language;
  }
}

}  // namespace
