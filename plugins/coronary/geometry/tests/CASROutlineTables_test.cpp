// The coronary outlines against their tables: for every segment and decoration shape (and every
// sub-path of the segments that have more than one) the element counts, the open or closed
// state, the start point where it is fixed, and the tight bounds to a hundredth of a unit.

#include <gtest/gtest.h>

#include <QRectF>

#include "CASRDiagramGeometry.h"
#include "kit/testing/OutlineChecks.h"

using namespace casr;

namespace {

// One closed or open run of an outline: its elements from its move to the next move.
struct Subpath {
  kit::Path path;
  bool closed = false;
};

QVector<Subpath> subpaths(const kit::Path& path) {
  QVector<Subpath> out;
  for (const kit::Path::Element& e : path.elements()) {
    if (e.kind == kit::Path::Move) {
      out.append(Subpath{});
      out.last().path.moveTo(e.p);
    } else if (e.kind == kit::Path::Line) {
      out.last().path.lineTo(e.p);
    } else if (e.kind == kit::Path::Curve) {
      out.last().path.curveTo(e.c1, e.c2, e.p);
    } else {
      out.last().path.close();
      out.last().closed = true;
    }
  }
  return out;
}

// A run's bounds may be left out where they are its segment's (a segment of one run).
struct Expected {
  int curves = 0, lines = 0;
  bool closed = false;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

void expectRun(const Subpath& s, const Expected& r) {
  SCOPED_TRACE(kit::testing::describeOutline(s.path));
  EXPECT_TRUE(kit::testing::hasElementCounts(s.path, {1, r.lines, r.curves, r.closed ? 1 : 0}));
  EXPECT_EQ(s.closed, r.closed);
  // Within the tables' hundredths.
  EXPECT_TRUE(kit::testing::hasTightBounds(s.path, {r.x0, r.x1, r.y0, r.y1}, 0.005));
}

}  // namespace

TEST(CASROutlineTables, SegmentsHaveTheirSubpathsCountsAndBounds) {
  struct Row {
    int name;
    double x0, x1, y0, y1;
    QVector<Expected> runs;  // the sub-paths in order; bounds of a lone sub-path are the segment's
  };
  const Row rows[] = {
      {1,
       69.74,
       236.19,
       249.00,
       373.96,
       {{31, 0, false, 92.96, 236.19, 302.71, 373.96},
        {15, 0, false, 86.27, 156.24, 249.00, 355.38},
        {6, 1, true, 69.74, 99.30, 254.02, 318.05}}},
      {2,
       33.59,
       103.62,
       147.40,
       256.10,
       {{9, 2, true, 67.49, 103.62, 147.40, 256.10}, {4, 1, true, 33.59, 57.67, 161.83, 249.33}}},
      {3,
       76.40,
       257.69,
       101.04,
       180.14,
       {{4, 1, true, 76.40, 124.67, 101.04, 142.06}, {7, 2, true, 91.47, 257.69, 137.19, 180.14}}},
      {4, 242.63, 379.57, 80.08, 226.30, {{22, 1, true}}},
      {5, 339.56, 433.40, 388.67, 446.65, {{8, 2, true}}},
      {6, 692.25, 747.67, 362.67, 414.13, {{3, 3, true}}},
      {7, 745.79, 812.62, 316.28, 386.63, {{6, 2, true}}},
      {8, 791.00, 835.86, 98.67, 325.33, {{6, 1, true}}},
      {9, 747.16, 895.00, 293.33, 411.23, {{4, 1, true}}},
      {10, 838.00, 891.67, 185.33, 307.88, {{4, 1, true}}},
      {11, 515.38, 554.54, 225.05, 322.30, {{5, 11, true}}},
      {12, 534.01, 697.67, 136.33, 243.74, {{8, 1, true}}},
      {13,
       390.17,
       530.61,
       93.56,
       257.84,
       {{4, 1, true, 435.67, 504.17, 100.33, 206.83},
        {17, 9, true, 390.17, 530.61, 93.56, 257.84}}},
      {14, 515.21, 647.17, 72.33, 154.36, {{8, 1, true}}},
      {15, 497.43, 638.67, 23.33, 73.15, {{7, 0, true}}},
      {16, 428.00, 456.26, 292.21, 384.95, {{4, 1, true}}},
  };
  const CASRDiagramGeometry& g = CASRDiagramGeometry::shared();
  for (const Row& row : rows) {
    SCOPED_TRACE("segment " + std::to_string(row.name));
    const kit::Path& path = g.segment(row.name);
    EXPECT_TRUE(kit::testing::hasTightBounds(path, {row.x0, row.x1, row.y0, row.y1}, 0.005));
    const QVector<Subpath> runs = subpaths(path);
    ASSERT_EQ(runs.size(), row.runs.size());
    for (int i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("sub-path " + std::to_string(i + 1));
      Expected expected = row.runs[i];
      if (row.runs.size() == 1) {
        expected.x0 = row.x0, expected.x1 = row.x1, expected.y0 = row.y0, expected.y1 = row.y1;
      }
      expectRun(runs[i], expected);
    }
  }
}

TEST(CASROutlineTables, SubpathsStartWhereTheTableSays) {
  struct Start {
    int segment, subpath;
    QPointF point;
  };
  const Start starts[] = {
      {1, 1, {119.39, 339.65}},  {1, 2, {126.95, 341.81}},  {2, 1, {100.70, 156.72}},
      {2, 2, {52.17, 249.33}},   {3, 1, {87.17, 107.83}},   {3, 2, {239.87, 172.82}},
      {13, 1, {504.17, 202.33}}, {13, 2, {530.51, 225.24}},
  };
  const CASRDiagramGeometry& g = CASRDiagramGeometry::shared();
  for (const Start& s : starts) {
    SCOPED_TRACE("segment " + std::to_string(s.segment) + " sub-path " + std::to_string(s.subpath));
    const QVector<Subpath> runs = subpaths(g.segment(s.segment));
    ASSERT_GE(runs.size(), s.subpath);
    EXPECT_EQ(runs[s.subpath - 1].path.start(), s.point);
  }
  // The two open runs of segment 1 meet end to start: the first ends at (126.96, 341.81), the
  // second at the first one's start.
  const QVector<Subpath> one = subpaths(g.segment(1));
  EXPECT_EQ(one[0].path.end(), QPointF(126.96, 341.81));
  EXPECT_EQ(one[1].path.end(), one[0].path.start());
}

TEST(CASROutlineTables, DecorationShapesAreOneClosedRunWithTheirCountsAndBounds) {
  const Expected rows[] = {
      {10, 0, true, 305.78, 341.10, 385.83, 506.83}, {7, 2, true, 394.73, 477.97, 348.19, 415.25},
      {9, 0, true, 154.77, 194.38, 293.88, 400.82},  {5, 1, true, 652.33, 692.56, 370, 432},
      {5, 1, true, 697, 748.54, 250, 362.99},        {3, 5, true, 516.17, 581.67, 300.83, 356.83},
  };
  const CASRDiagramGeometry& g = CASRDiagramGeometry::shared();
  for (int n = 1; n <= CASRDiagramGeometry::kDecorationCount; ++n) {
    SCOPED_TRACE("decoration " + std::to_string(n));
    const QVector<Subpath> runs = subpaths(g.decoration(n));
    ASSERT_EQ(runs.size(), 1);
    expectRun(runs[0], rows[n - 1]);
  }
}
