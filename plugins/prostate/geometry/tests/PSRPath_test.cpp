// The path data type the map's geometry is built from.

#include <gtest/gtest.h>

#include "PSRPath.h"

using psr::PSRPath;
using P = QPointF;

// The path is a curve from (0,0) to (4,0) followed by a line to (5,1). Reversing it puts the line
// first and swaps each curve's control points, so c1 becomes (3,2) and c2 becomes (1,2). Reversing
// twice must give back the original exactly.
TEST(PSRGeometryPath, ReversedRunsTheSameCurvesBackwards) {
  const PSRPath e =
      PSRPath::curve(P(0, 0), P(1, 2), P(3, 2), P(4, 0)).then(PSRPath::line(P(4, 0), P(5, 1)));
  const PSRPath r = e.reversed();
  EXPECT_EQ(r.start(), P(5, 1));
  EXPECT_EQ(r.end(), P(0, 0));
  // The ASSERT guards the [1] index below.
  ASSERT_EQ(r.elements().size(), 2);
  EXPECT_EQ(r.elements()[0].kind, PSRPath::Line);
  EXPECT_EQ(r.elements()[1].c1, P(3, 2));
  EXPECT_EQ(r.elements()[1].c2, P(1, 2));
  EXPECT_EQ(r.reversed(), e);
}

// The result matches reflection about x = 10. For example, 1 maps to 2·10 − 1 = 19 and 8 maps to
// 12. The vertex at x 10.01 matches the second argument within the 0.005 tolerance, so it stays
// where it is.
TEST(PSRGeometryPath, MirrorKeepsPointsOnTheDivide) {
  const PSRPath e = PSRPath::polyline({P(1, 0), P(10.01, 5), P(8, 9)});
  const PSRPath m = e.mirrored(10, 10.01, 0.005);
  EXPECT_EQ(m.vertices(), (QVector<P>{P(19, 0), P(10.01, 5), P(12, 9)}));
}

TEST(PSRGeometryPath, SliceAndClosedOutlineCount) {
  // Four points give one curve per consecutive pair, three in all.
  const PSRPath chain = PSRPath::smooth({P(0, 0), P(2, 3), P(5, 4), P(9, 1)});
  EXPECT_EQ(chain.counts().curves, 3);
  // slice(1, 3) takes elements 1 and 2, from (2,3) to (5,4) and from (5,4) to (9,1). The end index
  // is therefore exclusive.
  EXPECT_EQ(chain.slice(1, 3).start(), P(2, 3));
  EXPECT_EQ(chain.slice(1, 3).end(), P(9, 1));
  // With true, the final line back to the start is absorbed into the close. The counts then show
  // no lines, only the three curves.
  const PSRPath outline = PSRPath::closedOutline({chain, PSRPath::line(P(9, 1), P(0, 0))}, true);
  const PSRPath::Counts c = outline.counts();
  EXPECT_EQ(c.moves, 1);
  EXPECT_EQ(c.lines, 0);  // the closing line is the close
  EXPECT_EQ(c.curves, 3);
  EXPECT_EQ(c.closes, 1);
  EXPECT_TRUE(outline.isClosed());
  EXPECT_EQ(outline.toPainterPath().fillRule(), Qt::WindingFill);
}

TEST(PSRGeometryPath, SmoothRunStaysWithinItsPoints) {
  // A run through a peak and a trough: tangents level there, so the extent is the points'.
  const PSRPath run = PSRPath::smooth({P(0, 0), P(3, 5), P(6, -2), P(9, 1), P(7, 4)});
  // tightBounds covers the curve itself rather than its control points, so the extent is exactly x
  // 0–9 and y −2–5.
  const QRectF b = run.tightBounds();
  EXPECT_NEAR(b.left(), 0, 1e-9);
  EXPECT_NEAR(b.right(), 9, 1e-9);
  EXPECT_NEAR(b.top(), -2, 1e-9);
  EXPECT_NEAR(b.bottom(), 5, 1e-9);
}

TEST(PSRGeometryPath, SplitAndInterpolate) {
  const PSRPath c = PSRPath::curve(P(0, 0), P(0, 4), P(4, 8), P(8, 8));
  PSRPath a, b;
  // a ends exactly where y = 5 and b starts there, so the two halves join without a gap.
  c.splitAtY(5, &a, &b);
  EXPECT_DOUBLE_EQ(a.end().y(), 5);
  EXPECT_EQ(a.end(), b.start());
  EXPECT_EQ(b.end(), P(8, 8));
  const PSRPath i = PSRPath::interpolating(P(0, 0), P(1, 1.5), P(3, 2), P(5, 1));
  double best1 = 1e9, best2 = 1e9;
  // The interpolating curve must pass through both inner points. Among 2000 samples, each point
  // must have one within 0.01.
  for (const P& p : i.sample(2000)) {
    best1 = std::min(best1, std::hypot(p.x() - 1, p.y() - 1.5));
    best2 = std::min(best2, std::hypot(p.x() - 3, p.y() - 2));
  }
  EXPECT_LT(best1, 0.01);
  EXPECT_LT(best2, 0.01);
}

TEST(PSRGeometryPath, WithCountsSplitsAndConvertsWithoutMovingTheCourse) {
  const PSRPath outline = PSRPath::closedOutline(
      {PSRPath::curve(P(0, 0), P(0, 4), P(4, 8), P(8, 8)), PSRPath::polyline({P(8, 8), P(8, 0)}),
       PSRPath::line(P(8, 0), P(0, 0))});
  // Unchanged output means the outline already holds two lines, from the polyline and the closing
  // segment, and one curve.
  EXPECT_EQ(outline.withCounts(2, 1), outline);  // already so
  // This is a brute-force minimum distance over 4000 samples of the original outline.
  auto distanceToOutline = [&](P p) {
    double best = 1e300;
    for (const P& q : outline.sample(4000))
      best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
    return best;
  };
  struct Case {
    int lines, curves;
  };
  // The cases cover splitting to raise both counts (5, 4), turning both lines into curves (0, 3),
  // and turning one line into a curve (1, 2).
  for (const Case& k : {Case{5, 4}, Case{0, 3}, Case{1, 2}}) {
    SCOPED_TRACE(std::to_string(k.lines) + "/" + std::to_string(k.curves));
    const PSRPath p = outline.withCounts(k.lines, k.curves);
    EXPECT_EQ(p.counts().lines, k.lines);
    EXPECT_EQ(p.counts().curves, k.curves);
    EXPECT_EQ(p.counts().closes, 1);
    EXPECT_EQ(p.tightBounds(), outline.tightBounds());
    for (const P& q : p.sample(64)) EXPECT_LT(distanceToOutline(q), 0.005);
  }
  // A curved element cannot become a line: the surplus stays.
  EXPECT_EQ(outline.withCounts(3, 0).counts().curves, 1);
}

TEST(PSRGeometryPath, CurveReachingMeetsItsExtreme) {
  // With true, the curve's largest y, its tightBounds bottom, must reach 4.2. With false, as on
  // the next call, its smallest x must reach −1.5.
  const PSRPath up = PSRPath::curveReaching(P(0, 0), P(1, 1), P(10, 0), P(1, -1), true, 4.2);
  EXPECT_NEAR(up.tightBounds().bottom(), 4.2, 1e-6);
  const PSRPath left = PSRPath::curveReaching(P(0, 0), P(-1, 1), P(0, 10), P(1, 1), false, -1.5);
  EXPECT_NEAR(left.tightBounds().left(), -1.5, 1e-6);
}
