// The outline checks catch what they are meant to: wrong counts and extents, runs that leave a
// shared edge, broken mirror images, and overlaps and gaps in a partition.

#include <gtest/gtest.h>

#include "kit/testing/OutlineChecks.h"

using kit::Path;
using namespace kit::testing;
using P = QPointF;

namespace {

Path square(double x, double y, double side) {
  return Path::closedOutline(
      {Path::polyline({P(x, y), P(x + side, y), P(x + side, y + side), P(x, y + side), P(x, y)})},
      true);
}

}  // namespace

TEST(KitOutlineChecks, CountsAndBoundsAgainstARow) {
  const Path arch = Path::closedOutline(
      {Path::curve(P(0, 0), P(0, 4), P(4, 4), P(4, 0)), Path::line(P(4, 0), P(0, 0))});
  EXPECT_TRUE(hasElementCounts(arch, {1, 1, 1, 1}));
  const auto wrong = hasElementCounts(arch, {1, 0, 1, 1});
  EXPECT_FALSE(wrong);
  EXPECT_NE(std::string(wrong.message()).find("1/1/1/1"), std::string::npos) << wrong.message();

  // The arch peaks at y = 3 (tight bounds), though its control points reach 4.
  EXPECT_TRUE(hasTightBounds(arch, {0, 4, 0, 3}, 1e-9));
  const auto low = hasTightBounds(arch, {0, 4, 0, 3.05}, 0.02);
  EXPECT_FALSE(low);
  EXPECT_NE(std::string(low.message()).find("highest y"), std::string::npos) << low.message();
  // A range (control points included) holds the outline; a range it leaves does not.
  EXPECT_TRUE(tightBoundsWithin(arch, {0, 4, 0, 4}, 0));
  EXPECT_TRUE(tightBoundsWithin(arch, {0.01, 4, 0, 4}, 0.02));
  EXPECT_FALSE(tightBoundsWithin(arch, {0.05, 4, 0, 4}, 0.02));
  EXPECT_FALSE(tightBoundsWithin(arch, {0, 4, 0, 2.9}, 0.02));
}

TEST(KitOutlineChecks, DistanceBetweenRunsFindsWhereOneLeavesTheOther) {
  const Path edge = Path::smooth({P(0, 0), P(3, 2), P(6, 1), P(9, 4)});
  const Path outline = Path::closedOutline({edge, Path::line(P(9, 4), P(0, 0))});
  // An edge shared by the outline lies on it; the outline's closing line does not lie on the edge.
  EXPECT_LT(largestDistance(edge, outline), 1e-9);
  EXPECT_GT(largestDistance(outline, edge), 1);
  // A copy moved by 0.03 is 0.03 away (within the sampling of the second run).
  EXPECT_NEAR(largestDistance(edge.translated(P(0, 0.03)), edge), 0.03, 0.005);
  // Its reverse is the same run.
  EXPECT_LT(largestDistance(edge.reversed(), edge), 1e-9);
}

TEST(KitOutlineChecks, MirrorCheck) {
  const Path right = Path::smooth({P(1, 0), P(3, 2), P(2, 5)});
  const Path left = Path::smooth({P(9, 0), P(7, 2), P(8, 5)});
  EXPECT_LT(mirrorDistance(right, 5, left), 1e-9);
  EXPECT_GT(mirrorDistance(right, 5.5, left), 0.9);
  EXPECT_GT(mirrorDistance(right, 5, right), 1);
  // A shape symmetric in itself.
  EXPECT_LT(mirrorDistance(square(2, 2, 6), 5, square(2, 2, 6)), 1e-9);
}

TEST(KitOutlineChecks, PartitionFindsOverlapsAndGaps) {
  const QPainterPath region = square(0, 0, 10).toPainterPath();
  PartitionOptions sampling;
  sampling.step = 0.1;
  sampling.offset = 0.0537;
  struct Case {
    const char* name;
    QVector<Path> parts;
    double overlap, gap;
  };
  const Case cases[] = {
      {"tiling", {square(0, 0, 5), square(5, 0, 5), square(0, 5, 5), square(5, 5, 5)}, 0, 0},
      {"one overlaps", {square(0, 0, 6), square(5, 0, 5), square(0, 5, 5), square(5, 5, 5)}, 11, 0},
      {"one missing", {square(0, 0, 5), square(5, 0, 5), square(0, 5, 5)}, 0, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVector<QPainterPath> parts;
    for (const Path& p : c.parts) parts.append(p.toPainterPath());
    const PartitionResult r = checkPartition(parts, region, sampling);
    EXPECT_NEAR(r.overlapArea(), c.overlap, 0.05);
    EXPECT_NEAR(r.gapArea(), c.gap, 0.05);
  }
  // Overlaps are told apart by the parts that share them.
  QVector<QPainterPath> parts;
  for (const Path& p : {square(0, 0, 6), square(5, 0, 5), square(0, 5, 5), square(5, 5, 5)})
    parts.append(p.toPainterPath());
  const PartitionResult r = checkPartition(parts, region, sampling);
  ASSERT_EQ(r.overlaps.size(), 3u);
  EXPECT_NEAR(r.overlaps.at({0, 1}).samples * r.sampleArea, 5, 0.02);
  EXPECT_NEAR(r.overlaps.at({0, 2}).samples * r.sampleArea, 5, 0.02);
  EXPECT_NEAR(r.overlaps.at({0, 3}).samples * r.sampleArea, 1, 0.02);
  EXPECT_TRUE(QRectF(5, 0, 1, 6).contains(r.overlaps.at({0, 1}).somewhere));
  // Ignored samples count as neither; without a region nothing is a gap.
  sampling.ignore = [](QPointF p) { return p.x() > 5 && p.y() > 5; };
  EXPECT_NEAR(checkPartition(parts, region, sampling).overlapArea(), 10, 0.02);
  EXPECT_EQ(checkPartition(parts.mid(0, 1), QPainterPath(), sampling).gap.samples, 0);
}

TEST(KitOutlineChecks, FineFlatteningKeepsTheCurvesShape) {
  // A circle of four curves: the fine polygon's area is within a hundredth of pi r^2.
  const double r = 10, k = 0.5523 * r;
  Path circle;
  circle.moveTo(P(r, 0))
      .curveTo(P(r, k), P(k, r), P(0, r))
      .curveTo(P(-k, r), P(-r, k), P(-r, 0))
      .curveTo(P(-r, -k), P(-k, -r), P(0, -r))
      .curveTo(P(k, -r), P(r, -k), P(r, 0))
      .close();
  const QPolygonF polygon = finelyFlattened(circle).toFillPolygon();
  double area = 0;
  for (int i = 0; i + 1 < polygon.size(); ++i)
    area += polygon[i].x() * polygon[i + 1].y() - polygon[i + 1].x() * polygon[i].y();
  EXPECT_NEAR(area / 2 / (M_PI * r * r), 1, 0.01);
  EXPECT_GE(polygon.size(), 4 * 8);
  EXPECT_EQ(finelyFlattened(circle).fillRule(), Qt::WindingFill);
}
