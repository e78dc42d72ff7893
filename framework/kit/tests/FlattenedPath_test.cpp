// The flattened outline answers point and grid questions exactly as QPainterPath::contains does,
// for the kinds of outline diagrams use: curves, holes, both fill rules, self-crossing runs.

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QRandomGenerator>
#include <vector>

#include "kit/FlattenedPath.h"
#include "kit/Path.h"

using kit::FlattenedPath;
using kit::Path;
using P = QPointF;

namespace {

struct Shape {
  const char* name;
  QPainterPath path;
};

std::vector<Shape> shapes() {
  std::vector<Shape> out;
  // A curved outline with a curved hole running the other way (a hole under both rules).
  const Path ring =
      Path::closedOutline({Path::smooth({P(0, 10), P(10, 20), P(20, 10)}),
                           Path::smooth({P(20, 10), P(10, 0), P(0, 10)})})
          .appended(Path::closedOutline({Path::smooth({P(6, 10), P(10, 6), P(14, 10)}),
                                         Path::smooth({P(14, 10), P(10, 14), P(6, 10)})}));
  out.push_back({"ring", ring.toPainterPath()});
  // The same two outlines both anticlockwise: no hole with winding fill, a hole with odd-even.
  QPainterPath sameWay =
      Path::closedOutline({Path::smooth({P(0, 10), P(10, 20), P(20, 10)}),
                           Path::smooth({P(20, 10), P(10, 0), P(0, 10)})})
          .appended(Path::closedOutline({Path::smooth({P(6, 10), P(10, 14), P(14, 10)}),
                                         Path::smooth({P(14, 10), P(10, 6), P(6, 10)})}))
          .toPainterPath();
  out.push_back({"same way, winding", sameWay});
  sameWay.setFillRule(Qt::OddEvenFill);
  out.push_back({"same way, odd-even", sameWay});
  // A curve that turns back in y inside one element, and a self-crossing figure.
  Path loop;
  loop.moveTo(P(0, 0)).curveTo(P(30, 25), P(-10, 25), P(20, 0)).lineTo(P(10, -5)).close();
  out.push_back({"turning curve", loop.toPainterPath()});
  Path eight;
  eight.moveTo(P(0, 0)).lineTo(P(10, 10)).lineTo(P(10, 0)).lineTo(P(0, 10)).close();
  out.push_back({"figure eight", eight.toPainterPath()});
  // An unclosed sub-path: closed implicitly, as QPainterPath::contains does.
  out.push_back(
      {"open run", Path::openStroke(Path::smooth({P(0, 0), P(5, 9), P(12, 2)})).toPainterPath()});
  return out;
}

}  // namespace

TEST(KitFlattenedPath, PointAnswersAreThoseOfThePainterPath) {
  QRandomGenerator random(11);
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    const FlattenedPath flat(s.path);
    EXPECT_GT(flat.edgeCount(), 0);
    EXPECT_EQ(flat.boundingRect(), s.path.boundingRect());
    const QRectF box = s.path.controlPointRect().adjusted(-1, -1, 1, 1);
    for (int k = 0; k < 4000; ++k) {
      const P p(box.x() + random.generateDouble() * box.width(),
                box.y() + random.generateDouble() * box.height());
      ASSERT_EQ(flat.contains(p), s.path.contains(p)) << p.x() << ", " << p.y();
    }
    // On and right beside the vertices and control points.
    for (int i = 0; i < s.path.elementCount(); ++i) {
      const P v = s.path.elementAt(i);
      for (const P& d : {P(0, 0), P(1e-4, 0), P(-1e-4, 0), P(0, 1e-9), P(0.01, 0.01)})
        ASSERT_EQ(flat.contains(v + d), s.path.contains(v + d)) << v.x() << ", " << v.y();
    }
  }
}

TEST(KitFlattenedPath, GridAnswersAreThoseOfThePainterPath) {
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    const FlattenedPath flat(s.path);
    const QRectF box = s.path.controlPointRect().adjusted(-0.5, -0.5, 0.5, 0.5);
    // A grid that also passes through whole numbers, where the outlines' vertices sit.
    std::vector<double> xs, ys;
    for (double x = box.left(); x <= box.right(); x += 0.125) xs.push_back(x);
    for (double y = box.top(); y <= box.bottom(); y += 0.25) ys.push_back(y);
    std::vector<std::uint8_t> cells;
    flat.containsGrid(xs, ys, cells);
    ASSERT_EQ(cells.size(), xs.size() * ys.size());
    for (size_t j = 0; j < ys.size(); ++j)
      for (size_t i = 0; i < xs.size(); ++i)
        ASSERT_EQ(cells[j * xs.size() + i] != 0, s.path.contains(P(xs[i], ys[j])))
            << xs[i] << ", " << ys[j];
  }
}

TEST(KitFlattenedPath, EmptyPathContainsNothing) {
  const FlattenedPath flat{QPainterPath()};
  EXPECT_TRUE(flat.isEmpty());
  EXPECT_FALSE(flat.contains(P(0, 0)));
  std::vector<std::uint8_t> cells;
  flat.containsGrid({0, 1}, {0, 1}, cells);
  EXPECT_EQ(cells, std::vector<std::uint8_t>(4, 0));
}
