// The nine members of the 3D view's segment family against their tables: every path's paint,
// element counts, closure and tight bounds; which contour retraces a face or strokes a run of it
// (from and to the named points); the named points and start points; the label rectangles; the
// faces fitting together edge to edge; and the line between "4a" and "4b" that neither strokes.

#include <gtest/gtest.h>

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "LSR3DGeometry.h"
#include "kit/FlattenedPath.h"
#include "kit/testing/OutlineChecks.h"

using namespace lsr;
using Paint = LSR3DGeometry::Paint;

namespace {

const LSR3DGeometry& geometry() {
  return LSR3DGeometry::shared();
}

const kit::Path& pathOf(int segment, int number) {
  return geometry().segment(segment).paths.at(number - 1).path;
}

// The drawn elements (lines and curves) of a path, in order.
QVector<kit::Path::Element> drawn(const kit::Path& path) {
  QVector<kit::Path::Element> out;
  for (const kit::Path::Element& e : path.elements()) {
    if (e.kind == kit::Path::Line || e.kind == kit::Path::Curve) out.append(e);
  }
  return out;
}

// The points a path passes: its start and the end of every drawn element.
QVector<QPointF> vertices(const kit::Path& path) {
  QVector<QPointF> out{path.start()};
  for (const kit::Path::Element& e : drawn(path)) out.append(e.p);
  return out;
}

bool near(QPointF a, QPointF b, double tolerance = 0.005) {
  return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// `count` elements of a closed outline from its element `first` on (1-based, wrapping), as an
// edge; backwards: the same run reversed.
kit::Path run(const kit::Path& outline, int first, int count, bool backwards = false) {
  const QVector<kit::Path::Element> el = drawn(outline);
  const int n = int(el.size());
  kit::Path edge;
  edge.moveTo(first == 1 ? outline.start() : el.at((first - 2 + n) % n).p);
  for (int k = 0; k < count; ++k) {
    const kit::Path::Element& e = el.at((first - 1 + k) % n);
    if (e.kind == kit::Path::Line) {
      edge.lineTo(e.p);
    } else {
      edge.curveTo(e.c1, e.c2, e.p);
    }
  }
  return backwards ? kit::Path::openStroke(edge.reversed()) : edge;
}

struct Row {
  int segment, path;
  Paint paint;
  int lines, curves;
  bool closed;
  double x0, y0, x1, y1;
};

}  // namespace

TEST(LSR3DSegmentTables, MembersHaveTheirNamesLabelsAndPathCounts) {
  struct Member {
    const char* name;
    int faces, contours;
    double x, y, w;
  };
  const Member members[] = {
      {"1", 2, 2, 460.86, 281.16, 38.70},  {"2", 3, 3, 659.26, 359.16, 38.70},
      {"3", 3, 2, 715.77, 269.49, 38.70},  {"4a", 2, 2, 511.84, 303.27, 77.39},
      {"4b", 2, 4, 478.06, 190.25, 77.39}, {"5", 2, 2, 212.10, 119.00, 38.70},
      {"6", 2, 2, 37.05, 69.25, 38.70},    {"7", 5, 6, 43.81, 266.42, 38.70},
      {"8", 4, 4, 185.08, 303.27, 38.70},
  };
  ASSERT_EQ(geometry().segments().size(), 9);
  for (int i = 0; i < 9; ++i) {
    const Member& m = members[i];
    const LSR3DGeometry::Segment& s = geometry().segment(i + 1);
    SCOPED_TRACE(m.name);
    EXPECT_EQ(s.name, QLatin1String(m.name));
    EXPECT_EQ(s.labelRect, QRectF(m.x, m.y, m.w, 77.39));
    ASSERT_EQ(s.paths.size(), m.faces + m.contours);
    // All faces first, then all contours.
    for (int k = 0; k < s.paths.size(); ++k) {
      EXPECT_EQ(s.paths[k].paint == Paint::Contour, k >= m.faces) << "path " << k + 1;
    }
  }
}

TEST(LSR3DSegmentTables, EveryPathHasItsPaintCountsClosureAndTightBounds) {
  const Paint L = Paint::LightFace, D = Paint::DarkFace, C = Paint::Contour;
  const Row rows[] = {
      {1, 1, D, 1, 8, true, 455.40, 268.98, 505.61, 390.97},
      {1, 2, L, 0, 8, true, 440.59, 268.95, 492.94, 390.95},
      {1, 3, C, 0, 8, true, 440.59, 268.95, 492.94, 390.95},
      {1, 4, C, 1, 8, true, 455.40, 268.98, 505.61, 390.97},
      {2, 1, D, 0, 7, true, 597.79, 383.12, 745.82, 443.83},
      {2, 2, L, 0, 21, true, 625.51, 297.73, 753.30, 397.57},
      {2, 3, L, 0, 24, true, 591.49, 323.89, 664.82, 435.41},
      {2, 4, C, 0, 15, false, 625.51, 297.73, 753.30, 397.57},
      {2, 5, C, 0, 18, false, 591.49, 323.89, 664.83, 435.41},
      {2, 6, C, 0, 7, true, 597.79, 383.12, 745.82, 443.83},
      {3, 1, D, 0, 9, true, 644.00, 239.36, 769.93, 373.18},
      {3, 2, L, 0, 3, true, 624.01, 249.05, 629.38, 264.32},
      {3, 3, L, 0, 41, true, 626.62, 239.30, 683.45, 356.76},
      {3, 4, C, 0, 9, true, 644.00, 239.36, 769.93, 373.18},
      {3, 5, C, 0, 32, false, 626.62, 239.29, 683.45, 356.76},
      {4, 1, L, 0, 10, true, 471.92, 303.65, 572.22, 438.06},
      {4, 2, D, 0, 10, true, 478.64, 304.83, 621.60, 452.03},
      {4, 3, C, 0, 8, false, 471.92, 304.83, 572.22, 438.07},
      {4, 4, C, 0, 9, false, 478.64, 304.83, 621.60, 452.03},
      {5, 1, L, 0, 27, true, 452.25, 173.14, 572.17, 305.27},
      {5, 2, D, 0, 10, true, 535.09, 175.45, 627.99, 327.33},
      {5, 3, C, 0, 2, false, 484.32, 281.51, 497.01, 305.27},
      {5, 4, C, 0, 9, false, 535.09, 175.45, 627.99, 327.33},
      {5, 5, C, 0, 2, false, 452.25, 234.03, 474.29, 272.41},
      {5, 6, C, 0, 6, false, 466.26, 173.14, 572.17, 304.83},
      {6, 1, D, 1, 28, true, 138.28, 85.24, 306.38, 253.14},
      {6, 2, L, 0, 19, true, 283.63, 112.46, 365.84, 253.12},
      {6, 3, C, 0, 13, false, 283.63, 112.47, 365.84, 253.12},
      {6, 4, C, 1, 28, true, 138.28, 85.24, 306.38, 253.14},
      {7, 1, D, 0, 17, true, 16.60, 26.33, 144.10, 233.34},
      {7, 2, L, 0, 38, true, 111.81, 63.01, 169.29, 232.27},
      {7, 3, C, 0, 15, false, 111.80, 63.01, 169.28, 232.27},
      {7, 4, C, 0, 17, true, 16.60, 26.33, 144.10, 233.34},
      {8, 1, L, 0, 3, true, 150.82, 239.60, 164.51, 251.67},
      {8, 2, L, 0, 5, true, 150.04, 241.83, 170.42, 260.84},
      {8, 3, D, 0, 16, true, 15.60, 250.24, 169.74, 447.64},
      {8, 4, L, 0, 23, true, 106.02, 261.50, 173.71, 439.09},
      {8, 5, L, 1, 21, true, 15.55, 222.24, 139.79, 274.76},
      {8, 6, C, 1, 8, false, 15.55, 222.24, 119.36, 274.76},
      {8, 7, C, 0, 3, false, 91.33, 223.23, 139.79, 233.35},
      {8, 8, C, 0, 16, true, 15.60, 250.24, 169.74, 447.64},
      {8, 9, C, 0, 2, false, 150.04, 242.78, 170.42, 260.84},
      {8, 10, C, 0, 1, false, 150.82, 241.83, 164.51, 251.67},
      {8, 11, C, 0, 15, false, 106.02, 261.50, 173.71, 439.09},
      {9, 1, D, 0, 10, true, 133.19, 275.13, 339.47, 465.89},
      {9, 2, L, 0, 27, true, 261.24, 248.83, 361.52, 461.84},
      {9, 3, L, 0, 4, true, 197.99, 246.68, 227.29, 279.61},
      {9, 4, L, 0, 23, true, 133.44, 242.78, 319.78, 307.65},
      {9, 5, C, 0, 15, false, 261.24, 248.83, 361.52, 461.84},
      {9, 6, C, 0, 3, false, 328.71, 324.50, 347.87, 389.82},
      {9, 7, C, 0, 13, false, 133.44, 242.78, 319.78, 307.65},
      {9, 8, C, 0, 10, true, 133.19, 275.13, 339.47, 465.89},
  };
  int total = 0;
  for (const LSR3DGeometry::Segment& s : geometry().segments()) total += int(s.paths.size());
  EXPECT_EQ(total, 52);
  for (const Row& r : rows) {
    const kit::Path& path = pathOf(r.segment, r.path);
    SCOPED_TRACE(geometry().segment(r.segment).name.toStdString() + " path " +
                 std::to_string(r.path) + ": " + kit::testing::describeOutline(path));
    EXPECT_EQ(geometry().segment(r.segment).paths.at(r.path - 1).paint, r.paint);
    EXPECT_TRUE(kit::testing::hasElementCounts(path, {1, r.lines, r.curves, r.closed ? 1 : 0}));
    EXPECT_EQ(path.isClosed(), r.closed);
    // The tables round to hundredths, so bounds agree to within 0.01.
    EXPECT_TRUE(kit::testing::hasTightBounds(path, {r.x0, r.x1, r.y0, r.y1}, 0.01 + 1e-9));
  }
}

TEST(LSR3DSegmentTables, ContoursRetraceTheirFacesOrStrokeTheNamedRuns) {
  struct Relation {
    int segment, contour, face;
    int first, count;  // elements of the face (lines counted too); 0: the whole face retraced
    bool backwards;
    QPointF from, to;
  };
  const Relation relations[] = {
      {1, 3, 2, 0, 0, false, {}, {}},
      {1, 4, 1, 0, 0, false, {}, {}},
      {2, 4, 2, 12, 15, false, {625.51, 305.60}, {642.27, 347.42}},
      {2, 5, 3, 15, 18, false, {613.76, 361.12}, {609.58, 376.24}},
      {2, 6, 1, 0, 0, false, {}, {}},
      {3, 4, 1, 0, 0, false, {}, {}},
      {3, 5, 3, 29, 32, false, {629.73, 240.25}, {628.55, 278.17}},
      {4, 3, 1, 2, 8, false, {572.17, 304.83}, {497.01, 305.27}},
      {4, 4, 2, 10, 9, false, {621.60, 327.33}, {572.17, 304.83}},
      {5, 3, 1, 26, 2, true, {484.32, 281.51}, {497.01, 305.27}},
      {5, 4, 2, 9, 9, false, {572.17, 304.83}, {621.60, 327.33}},
      {5, 5, 1, 8, 2, false, {474.29, 272.41}, {453.30, 234.03}},
      {5, 6, 1, 18, 6, true, {572.17, 304.83}, {466.26, 212.99}},
      {6, 3, 2, 7, 13, false, {353.54, 236.15}, {362.92, 224.75}},
      {6, 4, 1, 0, 0, false, {}, {}},
      {7, 3, 2, 25, 15, false, {138.84, 194.38}, {162.36, 117.83}},
      {7, 4, 1, 0, 0, false, {}, {}},
      // "7": the first stroke of its cut face towards "6" is that face's curves 2 to 8, its line
      // and its curve 9 (elements 2 to 10); the second its curves 18 to 20 (elements 19 to 21).
      {8, 6, 5, 2, 9, false, {119.36, 273.25}, {79.08, 232.01}},
      {8, 7, 5, 19, 3, false, {91.33, 232.86}, {139.79, 230.70}},
      {8, 8, 3, 0, 0, false, {}, {}},
      {8, 9, 2, 2, 2, false, {170.42, 242.78}, {150.04, 260.84}},
      {8, 10, 1, 2, 1, false, {164.51, 241.83}, {150.82, 251.67}},
      {8, 11, 4, 3, 15, false, {148.29, 380.92}, {144.47, 370.08}},
      {9, 5, 2, 2, 15, false, {356.91, 414.02}, {328.00, 309.45}},
      {9, 6, 2, 20, 3, false, {328.71, 324.50}, {347.87, 389.82}},
      {9, 7, 4, 21, 13, false, {242.16, 251.37}, {188.59, 245.43}},
      {9, 8, 1, 0, 0, false, {}, {}},
  };
  for (const Relation& r : relations) {
    const kit::Path& contour = pathOf(r.segment, r.contour);
    const kit::Path& face = pathOf(r.segment, r.face);
    SCOPED_TRACE(geometry().segment(r.segment).name.toStdString() + " path " +
                 std::to_string(r.contour));
    if (r.count == 0) {
      EXPECT_EQ(contour, face);
      continue;
    }
    // The very elements of the face's run, in its own or the opposite direction.
    EXPECT_EQ(contour, run(face, r.first, r.count, r.backwards));
    EXPECT_TRUE(near(contour.start(), r.from))
        << contour.start().x() << ", " << contour.start().y();
    EXPECT_TRUE(near(contour.end(), r.to)) << contour.end().x() << ", " << contour.end().y();
  }
}

TEST(LSR3DSegmentTables, FacesStartAndPassWhereTheirBlocksSay) {
  struct Points {
    int segment, path;
    std::optional<QPointF> start;
    QVector<std::pair<int, QPointF>> at;  // vertex index (element end, 0 the start) and point
    QVector<QPointF> passes;              // vertices wherever they fall
  };
  const Points rows[] = {
      // "1": the dark face's curves 4 to 6 run from A over B and C to D; the light face's
      // curves 7, 8 and 1 run from D over C and B (its start) to A.
      {1,
       1,
       {},
       {{3, {465.20, 390.95}}, {4, {492.80, 335.29}}, {5, {458.41, 271.41}}, {6, {455.40, 268.98}}},
       {}},
      {1,
       2,
       QPointF(492.80, 335.29),
       {{1, {465.20, 390.95}}, {6, {455.40, 268.98}}, {7, {458.41, 271.41}}},
       {}},
      {2, 2, QPointF(751.39, 392.41), {}, {}},
      {2, 3, QPointF(664.79, 383.20), {}, {}},
      {3, 2, QPointF(626.79, 264.32), {{1, {624.01, 249.05}}}, {}},
      {3,
       3,
       QPointF(683.44, 332.00),
       {{19, {628.55, 278.17}}, {28, {629.73, 240.25}}},
       {{657.24, 269.31}, {644.00, 239.37}, {671.40, 356.76}}},
      {4, 2, QPointF(596.61, 412.68), {}, {}},
      {5,
       1,
       QPointF(484.32, 281.51),
       {{7, {474.29, 272.41}},
        {9, {453.30, 234.03}},
        {17, {466.26, 212.99}},
        {23, {572.17, 304.83}},
        {25, {497.01, 305.27}}},
       {}},
      {5, 2, QPointF(535.09, 175.45), {}, {}},
      // "5": the zero-length line to (292.71, 140.33) follows the curve that ends there.
      {6, 1, {}, {{2, {292.71, 140.33}}, {3, {292.71, 140.33}}}, {}},
      {6, 2, QPointF(362.92, 224.75), {{3, {317.60, 169.47}}}, {}},
      {7, 2, QPointF(164.81, 113.56), {}, {}},
      {9, 4, QPointF(303.01, 273.25), {}, {}},
  };
  for (const Points& r : rows) {
    const kit::Path& path = pathOf(r.segment, r.path);
    SCOPED_TRACE(geometry().segment(r.segment).name.toStdString() + " path " +
                 std::to_string(r.path));
    if (r.start) {
      EXPECT_TRUE(near(path.start(), *r.start));
    }
    const QVector<QPointF> v = vertices(path);
    for (const auto& [index, point] : r.at) {
      EXPECT_TRUE(near(v.at(index), point)) << "vertex " << index;
    }
    for (const QPointF& point : r.passes) {
      EXPECT_TRUE(std::any_of(v.begin(), v.end(), [&](QPointF q) { return near(q, point); }))
          << point.x() << ", " << point.y();
    }
  }
  // "5": that line is a line, of zero length.
  EXPECT_EQ(drawn(pathOf(6, 1)).at(2).kind, kit::Path::Line);
}

TEST(LSR3DSegmentTables, NeighbouringFacesRunAlongEachOtherInOppositeDirections) {
  struct Along {
    int segmentA, pathA, firstA, countA;
    int segmentB, pathB, firstB, countB;
    double tolerance;
  };
  const Along pairs[] = {
      {1, 1, 4, 3, 1, 2, 7, 3, 1e-9},    // "1": dark curves 4-6, light curves 7, 8, 1
      {3, 2, 1, 1, 5, 2, 2, 1, 1e-9},    // "3"'s small face on "4b"'s dark face
      {3, 3, 35, 9, 3, 1, 8, 2, 0.05},   // "3": from (644.00, 239.37) to (671.40, 356.76)
      {4, 1, 2, 4, 4, 2, 5, 4, 1e-9},    // "4a": light curves 2-5, dark curves 5-8
      {6, 2, 11, 4, 6, 1, 1, 7, 1e-9},   // "5": light from (283.63, 253.12) to (306.38, 112.46)
      {7, 2, 30, 5, 7, 1, 1, 4, 1e-9},   // "6": light from (117.75, 232.27) to (144.10, 63.01)
      {8, 1, 2, 1, 8, 2, 5, 1, 1e-9},    // "7": the two small faces
      {4, 1, 10, 2, 5, 1, 24, 2, 1e-9},  // "4a" and "4b" along their common line
  };
  for (const Along& p : pairs) {
    SCOPED_TRACE("segment " + std::to_string(p.segmentA) + " path " + std::to_string(p.pathA) +
                 " from element " + std::to_string(p.firstA));
    const kit::Path a = run(pathOf(p.segmentA, p.pathA), p.firstA, p.countA);
    const kit::Path b = run(pathOf(p.segmentB, p.pathB), p.firstB, p.countB, true);
    EXPECT_LE(kit::testing::largestDistance(a, b), p.tolerance + 1e-6);
    EXPECT_LE(kit::testing::largestDistance(b, a), p.tolerance + 1e-6);
    // Opposite directions: the two runs start at each other's ends.
    EXPECT_TRUE(near(a.start(), b.start(), p.tolerance + 1e-6));
  }
}

TEST(LSR3DSegmentTables, FacesFitTogetherOverlappingNowhereByMoreThanTwoTenths) {
  // On a grid of a tenth of a unit over where two faces' boxes meet: every point inside both
  // lies within 0.1 of one of their outlines, so that no overlap is wider than 0.2.
  struct Face {
    std::string name;
    kit::FlattenedPath fill;
    QVector<QPointF> outline;
  };
  QVector<Face> faces;
  for (const LSR3DGeometry::Segment& s : geometry().segments()) {
    for (int k = 0; k < s.paths.size(); ++k) {
      if (s.paths[k].paint == Paint::Contour) continue;
      faces.append({s.name.toStdString() + " path " + std::to_string(k + 1),
                    kit::FlattenedPath(s.paths[k].path.toPainterPath()),
                    s.paths[k].path.sample(48)});
    }
  }
  EXPECT_EQ(faces.size(), 25);
  const double step = 0.1;
  for (int i = 0; i < faces.size(); ++i) {
    for (int j = i + 1; j < faces.size(); ++j) {
      const QRectF box = faces[i].fill.boundingRect() & faces[j].fill.boundingRect();
      if (box.isEmpty()) continue;
      std::vector<double> xs, ys;
      for (double x = box.left() + step / 2; x < box.right(); x += step) xs.push_back(x);
      for (double y = box.top() + step / 2; y < box.bottom(); y += step) ys.push_back(y);
      std::vector<std::uint8_t> inA, inB;
      faces[i].fill.containsGrid(xs, ys, inA);
      faces[j].fill.containsGrid(xs, ys, inB);
      double widest = 0;
      for (size_t k = 0; k < inA.size(); ++k) {
        if (!inA[k] || !inB[k]) continue;
        const QPointF p(xs[k % xs.size()], ys[k / xs.size()]);
        widest = std::max(widest, std::min(kit::testing::distanceToPolyline(p, faces[i].outline),
                                           kit::testing::distanceToPolyline(p, faces[j].outline)));
      }
      EXPECT_LE(widest, 0.1) << faces[i].name << " and " << faces[j].name;
    }
  }
}

TEST(LSR3DSegmentTables, NeitherFourAStrokesTheLineWhereItMeetsFourB) {
  // The line from (497.01, 305.27) over (572.17, 304.83) to (621.60, 327.33): "4a"'s light
  // curves 10 and 1 and dark curve 9.
  const kit::Path line =
      run(pathOf(4, 1), 10, 2).appended(kit::Path::openStroke(run(pathOf(4, 2), 9, 1)));
  EXPECT_TRUE(near(line.start(), {497.01, 305.27}));
  EXPECT_TRUE(near(run(pathOf(4, 2), 9, 1).end(), {621.60, 327.33}));
  QVector<QPointF> inner;
  const QVector<QPointF> samples = line.sample(32);
  for (const QPointF& p : samples) {
    // Away from the ends, where other contours end.
    if (QLineF(p, {497.01, 305.27}).length() > 2 && QLineF(p, {621.60, 327.33}).length() > 2 &&
        QLineF(p, {572.17, 304.83}).length() > 2)
      inner.append(p);
  }
  ASSERT_GT(inner.size(), 50);
  for (const int segment : {4, 5}) {
    for (const LSR3DGeometry::SegmentPath& p : geometry().segment(segment).paths) {
      if (p.paint != Paint::Contour) continue;
      const QVector<QPointF> stroked = p.path.sample(64);
      for (const QPointF& q : inner) {
        ASSERT_GT(kit::testing::distanceToPolyline(q, stroked), 0.5)
            << geometry().segment(segment).name.toStdString() << " strokes (" << q.x() << ", "
            << q.y() << ")";
      }
    }
  }
}
