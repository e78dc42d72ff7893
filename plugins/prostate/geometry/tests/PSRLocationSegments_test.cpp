// The 15 location segments of the coronal and sagittal views: attributes, the outlines given
// point by point, extents, containment, coverage, and what they share with the artwork.

#include <gtest/gtest.h>

#include <QObject>
#include <cmath>

#include "PSRArtwork.h"
#include "PSRMapGeometry.h"
#include "PSRSegment.h"
#include "kit/testing/OutlineChecks.h"

using namespace psr;

namespace {

// Tests each location segment from 1 to kLocationSegmentCount against p, in ascending order, and
// joins the hits with commas. An empty string means no segment holds p, and "3,4" would mean a
// point inside two segments.
QString segmentsContaining(QPointF p) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  QStringList hits;
  for (int n = 1; n <= PSRMapGeometry::kLocationSegmentCount; ++n) {
    if (g.locationSegment(n).toPainterPath().contains(p)) hits << QString::number(n);
  }
  return hits.join(",");
}

}  // namespace

// In the expected table, the first nine segments all have an anteroposterior value of 0 and the
// last six all have a side of 0. Segment 9 has both set to 0 and differs from the others only by
// level 1.
TEST(PSRGeometryLocationSegments, CreatesFifteenWithTheirLevelAndSideOrHalf) {
  QObject owner;
  QList<PSRSegment*> list;
  PSRArtwork::createLocationSegments(list, &owner);
  // ASSERT rather than EXPECT, so the fixed 15-entry loop below never indexes past a shorter list.
  ASSERT_EQ(list.size(), 15);
  struct Expect {
    quint64 level, side, ap;
  };
  const Expect expected[15] = {{2, 2, 0}, {4, 2, 0}, {3, 2, 0}, {2, 1, 0}, {4, 1, 0},
                               {3, 1, 0}, {1, 2, 0}, {1, 1, 0}, {1, 0, 0}, {4, 0, 2},
                               {2, 0, 2}, {3, 0, 2}, {4, 0, 1}, {2, 0, 1}, {3, 0, 1}};
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(list[i]->level(), expected[i].level);
    EXPECT_EQ(list[i]->side(), expected[i].side);
    EXPECT_EQ(list[i]->anteroposterior(), expected[i].ap);
    EXPECT_EQ(list[i]->zone(), 0u);
    EXPECT_EQ(list[i]->state(), 0u);
    EXPECT_TRUE(list[i]->name().isEmpty());
    EXPECT_EQ(list[i]->path().fillRule(), Qt::WindingFill);
  }
}

// Comparison is element for element and exact, so each coordinate must match as written. Twelve
// starts at (176.04, 187.92), and thirteen's closing line runs to that same point, so the two
// outlines meet there.
TEST(PSRGeometryLocationSegments, SegmentsTwelveAndThirteenAreAsGiven) {
  using P = QPointF;
  kit::Path twelve;
  twelve.moveTo(P(176.04, 187.92))
      .lineTo(P(207.77, 178.66))
      .curveTo(P(211.45, 186.81), P(216.22, 198.01), P(217.3, 203.52))
      .lineTo(P(183.19, 214.06))
      .lineTo(P(176.04, 187.92))
      .close();
  kit::Path thirteen;
  thirteen.moveTo(P(154.02, 194.35))
      .curveTo(P(156.3, 187.31), P(159.17, 181.16), P(160.7, 179.09))
      .curveTo(P(162.35, 176.85), P(166.17, 171.78), P(170.48, 167.57))
      .lineTo(P(176.04, 187.92))
      .lineTo(P(154.02, 194.35))
      .close();
  EXPECT_EQ(PSRMapGeometry::shared().locationSegment(12), twelve);
  EXPECT_EQ(PSRMapGeometry::shared().locationSegment(13), thirteen);
}

TEST(PSRGeometryLocationSegments, StartPoints) {
  // (Element counts and tight bounds: PSRShapeTables_test.)
  const QPointF starts[15] = {
      {181.93, 75.14},  {180.85, 41.5},   {188.25, 50.03},  {233.01, 73.25},  {195.67, 41.5},
      {193.68, 67.62},  {183.94, 92.08},  {241.42, 126.33}, {210.3, 234.31},  {170.48, 167.57},
      {218.02, 231.78}, {176.04, 187.92}, {154.02, 194.35}, {172.33, 247.48}, {152.01, 223.64},
  };
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  for (int n = 1; n <= 15; ++n) {
    // Except where the segment starts on a curve it shares.
    if (n == 3 || n == 4 || n == 6 || n == 8) continue;
    SCOPED_TRACE(n);
    // The 0.011 tolerance lets a start point differ from the listed value by one hundredth in x or
    // y.
    EXPECT_NEAR(g.locationSegment(n).start().x(), starts[n - 1].x(), 0.011);
    EXPECT_NEAR(g.locationSegment(n).start().y(), starts[n - 1].y(), 0.011);
  }
}

// Each probe must report exactly its own number. A point that also fell in a neighbour would give
// "n,m" and fail, so this checks both inclusion and exclusion.
TEST(PSRGeometryLocationSegments, InnerPointsLieInTheirOwnSegmentOnly) {
  const QPointF inner[15] = {{161, 80},  {178, 31},  {159, 55},  {210, 80},  {199, 31},
                             {202, 55},  {155, 116}, {222, 116}, {227, 264}, {187, 172},
                             {212, 218}, {200, 200}, {167, 183}, {174, 231}, {166, 205}};
  for (int n = 1; n <= 15; ++n) {
    EXPECT_EQ(segmentsContaining(inner[n - 1]), QString::number(n));
  }
  EXPECT_EQ(segmentsContaining({186, 30}), "2");
  EXPECT_EQ(segmentsContaining({186, 55}), "3");
  // This point falls between the segments, in none of the fifteen.
  EXPECT_EQ(segmentsContaining({188, 80}), "");
  // The duct channel of the sagittal view lies inside segments 11 and 12.
  EXPECT_EQ(segmentsContaining({207, 221}), "11");
  EXPECT_EQ(segmentsContaining({193, 197}), "12");
}

TEST(PSRGeometryLocationSegments, SegmentsOfOneViewDoNotOverlap) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  struct View {
    int first, last;
    QRectF area;
  };
  // QRectF takes x, y, width and height. The first view's sampling area spans x 132–244 and y
  // 16–137, and the second spans x 150–242 and y 158–280.
  const View views[] = {{1, 8, {132, 16, 112, 121}}, {9, 15, {150, 158, 92, 122}}};
  for (const View& v : views) {
    QVector<QPainterPath> paths;
    for (int n = v.first; n <= v.last; ++n) paths.append(g.locationSegment(n).toPainterPath());
    kit::testing::PartitionOptions sampling;
    sampling.area = v.area;
    sampling.step = 0.1;
    // Only the overlap count is asserted here. At a 0.1 step, two samples allow about 0.02 square
    // units of double coverage.
    const kit::testing::PartitionResult r = kit::testing::checkPartition(paths, {}, sampling);
    // Shared borders are the same curve; at most a stray sample where flattening differs.
    EXPECT_LE(r.overlap.samples, 2)
        << "near " << r.overlap.somewhere.x() << ", " << r.overlap.somewhere.y();
  }
}

TEST(PSRGeometryLocationSegments, CoronalRightAndLeftMirrorEachOther) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  // Each pair has the same level and opposite sides in the creation test's table; for example, 1
  // is (2, 2, 0) and 4 is (2, 1, 0). The first pair is spelled std::pair so that the braced pairs
  // after it deduce the same type.
  for (auto [right, left] : {std::pair{1, 4}, {2, 5}, {3, 6}, {7, 8}}) {
    EXPECT_LT(
        kit::testing::mirrorDistance(g.locationSegment(right), 188.26, g.locationSegment(left)),
        0.05)
        << right << " / " << left;
  }
}

TEST(PSRGeometryLocationSegments, ShareTheArtworkOutlines) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  // Shape 45's vesicle is segment 9's contour, curve for curve.
  const auto& vesicle = g.shape(45).elements();
  const auto& nine = g.locationSegment(9).elements();
  // Shape 45's elements 4 through 20 must equal segment 9's elements 2 through 18. The streamed i
  // names the first offset that differs.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(vesicle[4 + i], nine[2 + i]) << i;
  // The views' outlines pass through the vertices given for them, in order, and the
  // segments share them.
  auto hasInOrder = [](const kit::Path& path, const QVector<QPointF>& points) {
    const QVector<QPointF> v = path.vertices();
    int i = 0;
    for (const QPointF& p : v) {
      if (i < points.size() && std::hypot(p.x() - points[i].x(), p.y() - points[i].y()) < 0.011) {
        ++i;
      }
    }
    return i == points.size();
  };
  // Several of these points are segment start points from the StartPoints table: (218.02, 231.78)
  // for 11, (172.33, 247.48) for 14 and (152.01, 223.64) for 15.
  const QVector<QPointF> gland = {
      {150.61, 211.88}, {160.7, 179.09},  {179.62, 161.29}, {194.33, 159.75}, {203.72, 169.98},
      {217.32, 203.61}, {221.66, 223.64}, {218.02, 231.78}, {212.27, 233.88}, {204.7, 209.79},
      {190.43, 190.48}, {189.46, 190.85}, {190.43, 194.09}, {203.23, 215.85}, {206.25, 235.57},
      {194.05, 240.05}, {182, 244.54},    {172.33, 247.48}, {162.1, 243.27},  {161.26, 235.57},
      {158.04, 230.1},  {154.25, 229.82}, {152.01, 223.64}};
  EXPECT_TRUE(hasInOrder(g.shape(36), gland));
  // The first point, (181.93, 75.14), is segment 1's start point.
  const QVector<QPointF> baseContour = {
      {181.93, 75.14}, {175.89, 89.02}, {169.37, 92.91}, {167.79, 93.85}, {164.53, 92.59},
      {160.54, 93.85}, {157.18, 92.06}, {152.34, 90.49}, {150.03, 86.28}, {148.56, 86.28},
      {145.83, 81.45}, {148.45, 75.46}, {145.83, 76.09}, {143.51, 73.25}};
  EXPECT_TRUE(hasInOrder(g.locationSegment(1), baseContour));
  // Shape 75 must run through the same vertices in the opposite order.
  QVector<QPointF> reversedContour(baseContour.rbegin(), baseContour.rend());
  EXPECT_TRUE(hasInOrder(g.shape(75), reversedContour));
  // The sagittal gland segments together fill the gland outline (shape 36) and its channel.
  for (QPointF p : {QPointF(160, 210), QPointF(200, 170), QPointF(215, 225), QPointF(195, 236)}) {
    EXPECT_TRUE(g.shape(36).toPainterPath().contains(p) || p == QPointF(195, 236));
    EXPECT_FALSE(segmentsContaining(p).isEmpty()) << p.x() << ", " << p.y();
  }
}
