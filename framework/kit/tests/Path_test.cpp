// The outline data type diagrams are built from.

#include <gtest/gtest.h>

#include "kit/Path.h"

using kit::Path;
using P = QPointF;

TEST(KitPath, ReversedRunsTheSameCurvesBackwards) {
  // The curve from (0,0) to (4,0) followed by a line to (5,1) should reverse into the line first,
  // from (5,1), and then the curve ending at (0,0).
  const Path e = Path::curve(P(0, 0), P(1, 2), P(3, 2), P(4, 0)).then(Path::line(P(4, 0), P(5, 1)));
  const Path r = e.reversed();
  EXPECT_EQ(r.start(), P(5, 1));
  EXPECT_EQ(r.end(), P(0, 0));
  ASSERT_EQ(r.elements().size(), 2);
  EXPECT_EQ(r.elements()[0].kind, Path::Line);
  // The reversed curve keeps its control points but swaps them, so c1 becomes (3,2) and c2 becomes
  // (1,2).
  EXPECT_EQ(r.elements()[1].c1, P(3, 2));
  EXPECT_EQ(r.elements()[1].c2, P(1, 2));
  // Reversing twice must give a path equal to the original, which checks that no element or
  // control point is lost on the way.
  EXPECT_EQ(r.reversed(), e);
}

TEST(KitPath, MirrorKeepsPointsOnTheDivide) {
  const Path e = Path::polyline({P(1, 0), P(10.01, 5), P(8, 9)});
  // Reflecting about x 10 sends 1 to 19 and 8 to 12, while the vertex at x 10.01 is expected to
  // stay exactly where it is.
  const Path m = e.mirrored(10, 10.01, 0.005);
  EXPECT_EQ(m.vertices(), (QVector<P>{P(19, 0), P(10.01, 5), P(12, 9)}));
}

TEST(KitPath, SliceAndClosedOutlineCount) {
  // A smooth run through four points gives three curves, one for each span between neighbouring
  // points.
  const Path chain = Path::smooth({P(0, 0), P(2, 3), P(5, 4), P(9, 1)});
  EXPECT_EQ(chain.counts().curves, 3);
  // The slice holds elements 1 and 2, so it runs from the second point (2,3) to the last point
  // (9,1).
  EXPECT_EQ(chain.slice(1, 3).start(), P(2, 3));
  EXPECT_EQ(chain.slice(1, 3).end(), P(9, 1));
  const Path outline = Path::closedOutline({chain, Path::line(P(9, 1), P(0, 0))}, true);
  const Path::Counts c = outline.counts();
  EXPECT_EQ(c.moves, 1);
  EXPECT_EQ(c.lines, 0);  // the closing line is the close
  EXPECT_EQ(c.curves, 3);
  EXPECT_EQ(c.closes, 1);
  EXPECT_TRUE(outline.isClosed());
  EXPECT_EQ(outline.toPainterPath().fillRule(), Qt::WindingFill);
}

TEST(KitPath, SmoothRunStaysWithinItsPoints) {
  // A run through a peak and a trough: tangents level there, so the extent is the points'.
  const Path run = Path::smooth({P(0, 0), P(3, 5), P(6, -2), P(9, 1), P(7, 4)});
  const QRectF b = run.tightBounds();
  EXPECT_NEAR(b.left(), 0, 1e-9);
  EXPECT_NEAR(b.right(), 9, 1e-9);
  EXPECT_NEAR(b.top(), -2, 1e-9);
  EXPECT_NEAR(b.bottom(), 5, 1e-9);
}

TEST(KitPath, SplitAndInterpolate) {
  const Path c = Path::curve(P(0, 0), P(0, 4), P(4, 8), P(8, 8));
  Path a, b;
  // Both halves must meet at the point where the curve crosses y 5, and the second half must still
  // end at (8,8).
  c.splitAtY(5, &a, &b);
  EXPECT_DOUBLE_EQ(a.end().y(), 5);
  EXPECT_EQ(a.end(), b.start());
  EXPECT_EQ(b.end(), P(8, 8));
  const Path i = Path::interpolating(P(0, 0), P(1, 1.5), P(3, 2), P(5, 1));
  double best1 = 1e9, best2 = 1e9;
  for (const P& p : i.sample(2000)) {
    best1 = std::min(best1, std::hypot(p.x() - 1, p.y() - 1.5));
    best2 = std::min(best2, std::hypot(p.x() - 3, p.y() - 2));
  }
  EXPECT_LT(best1, 0.01);
  EXPECT_LT(best2, 0.01);
}

TEST(KitPath, WithCountsSplitsAndConvertsWithoutMovingTheCourse) {
  const Path outline =
      Path::closedOutline({Path::curve(P(0, 0), P(0, 4), P(4, 8), P(8, 8)),
                           Path::polyline({P(8, 8), P(8, 0)}), Path::line(P(8, 0), P(0, 0))});
  EXPECT_EQ(outline.withCounts(2, 1), outline);  // already so
  // The distance is found by brute force, as the nearest of 4000 samples along the original
  // outline.
  auto distanceToOutline = [&](P p) {
    double best = 1e300;
    for (const P& q : outline.sample(4000))
      best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
    return best;
  };
  struct Case {
    int lines, curves;
  };
  // The cases check three things: adding elements by splitting, turning every line into a curve,
  // and asking for fewer elements of each kind.
  for (const Case& k : {Case{5, 4}, Case{0, 3}, Case{1, 2}}) {
    SCOPED_TRACE(std::to_string(k.lines) + "/" + std::to_string(k.curves));
    const Path p = outline.withCounts(k.lines, k.curves);
    EXPECT_EQ(p.counts().lines, k.lines);
    EXPECT_EQ(p.counts().curves, k.curves);
    EXPECT_EQ(p.counts().closes, 1);
    // Equal bounds and samples within 0.005 of the original together show that the course of the
    // outline has not moved.
    EXPECT_EQ(p.tightBounds(), outline.tightBounds());
    for (const P& q : p.sample(64)) EXPECT_LT(distanceToOutline(q), 0.005);
  }
  // A curved element cannot become a line: the surplus stays.
  EXPECT_EQ(outline.withCounts(3, 0).counts().curves, 1);
}

TEST(KitPath, CurveReachingMeetsItsExtreme) {
  // With true, 4.2 is met as the curve's greatest y, which is the bottom of a QRectF. With false,
  // -1.5 is met as its least x.
  const Path up = Path::curveReaching(P(0, 0), P(1, 1), P(10, 0), P(1, -1), true, 4.2);
  EXPECT_NEAR(up.tightBounds().bottom(), 4.2, 1e-6);
  const Path left = Path::curveReaching(P(0, 0), P(-1, 1), P(0, 10), P(1, 1), false, -1.5);
  EXPECT_NEAR(left.tightBounds().left(), -1.5, 1e-6);
}
