// The 30 segments of the breast diagram held against their table: order, attributes, extent,
// element structure, miter limits, junctions, mirror symmetry, adjacency, the tiling of each
// view's outline, and the nipple points.

#include <gtest/gtest.h>

#include <QMap>
#include <QObject>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "BSRBreastArtwork.h"
#include "BSRBreastGeometry.h"
#include "BSRSegment.h"
#include "BreastScene.h"
#include "kit/FlattenedPath.h"
#include "kit/testing/OutlineChecks.h"

using namespace bsr;
using P = QPointF;

namespace {

using Segment = BSRBreastGeometry::Segment;

// Looks a segment up by name in the shared geometry. An unknown name throws with that name, so a
// typo in a table fails the test by name instead of dereferencing null.
const Segment& named(const char* name) {
  const Segment* s = BSRBreastGeometry::shared().segmentNamed(QString::fromLatin1(name));
  if (!s) throw std::runtime_error(name);
  return *s;
}

// The path's outline as straight pieces, every curve cut into 48, every sub-path closed.
QVector<QLineF> boundary(const kit::Path& path) {
  QVector<QLineF> pieces;
  // from is the pen position and subStart is the start of the current sub-path. Both begin at
  // path.start(), so a path that opens without a Move still has an origin.
  P from = path.start(), subStart = path.start();
  for (const kit::Path::Element& e : path.elements()) {
    switch (e.kind) {
      case kit::Path::Move:
        from = subStart = e.p;
        break;
      case kit::Path::Line:
        pieces.append({from, e.p});
        from = e.p;
        break;
      // Each cubic is evaluated in Bernstein form at t = 1/48 … 1, so a curve gives 48 chords from
      // the pen to its end point. At t = 1, u is 0 and q equals e.p exactly.
      case kit::Path::Curve: {
        P previous = from;
        for (int i = 1; i <= 48; ++i) {
          const double t = i / 48.0, u = 1 - t;
          const P q = from * (u * u * u) + e.c1 * (3 * u * u * t) + e.c2 * (3 * u * t * t) +
                      e.p * (t * t * t);
          pieces.append({previous, q});
          previous = q;
        }
        from = e.p;
        break;
      }
      case kit::Path::Close:
        // A Close adds the closing piece only when the pen is away from the sub-path start, so an
        // already closed run gets no zero-length piece. The pen then returns to the start.
        if (from != subStart) pieces.append({from, subStart});
        from = subStart;
        break;
    }
  }
  return pieces;
}

// Least distance from p to any piece. p is projected onto each piece's line, with the parameter
// clamped to [0, 1] so it stays on the piece, and a zero-length piece measures to its point. For
// the piece (0,0)–(10,0) and p = (15,3), t = 1.5 clamps to 1 and the distance is hypot(5, 3) ≈
// 5.83. An empty list gives 1e300.
double distanceTo(const QVector<QLineF>& pieces, P p) {
  double best = 1e300;
  for (const QLineF& l : pieces) {
    const P d = l.p2() - l.p1();
    const double len2 = d.x() * d.x() + d.y() * d.y();
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - l.p1(), d) / len2, 0.0, 1.0) : 0;
    const P q = l.p1() + d * t;
    best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
  }
  return best;
}

// The length of a's boundary that runs within `tolerance` of b's.
double sharedLength(const kit::Path& a, const kit::Path& b, double tolerance) {
  const QVector<QLineF> other = boundary(b);
  double length = 0;
  // A piece of a's boundary counts in full when both its ends lie within tolerance of b's
  // boundary, so the result is a sum of whole pieces, not a clipped length.
  for (const QLineF& piece : boundary(a)) {
    if (distanceTo(other, piece.p1()) <= tolerance && distanceTo(other, piece.p2()) <= tolerance) {
      length += piece.length();
    }
  }
  return length;
}

// True when some vertex of the path lies within tolerance (Euclidean distance) of p. The junction
// checks use it to demand a real vertex there, not merely a point on an edge.
bool nearlyVertex(const kit::Path& path, P p, double tolerance) {
  for (const P& v : path.vertices()) {
    if (std::hypot(v.x() - p.x(), v.y() - p.y()) <= tolerance) return true;
  }
  return false;
}

}  // namespace

TEST(BSRBreastSegments, TheThirtyRowsOfTheTable) {
  struct Row {
    const char* name;
    quint64 view, side, band;
    double x0, y0, x1, y1;
    int moves, lines, curves, subpaths;
    double miter;
  };
  // Bounds as the path's tight bounds, rounded to 0.1.
  const Row rows[] = {
      {"9", 1, 2, 1, 48.7, 94.6, 149.0, 187.6, 1, 4, 4, 1, 4},
      {"5", 1, 2, 1, 23.7, 131.5, 134.7, 242.4, 1, 2, 6, 1, 4},
      {"3", 1, 2, 3, 116.4, 153.9, 165.8, 250.9, 1, 4, 2, 1, 10},
      {"1", 1, 2, 3, 79.2, 239.4, 135.8, 301.7, 1, 3, 5, 1, 10},
      {"29", 1, 2, 3, 136.7, 103.0, 177.3, 162.1, 1, 4, 5, 1, 10},
      {"13", 1, 2, 1, 28.0, 61.9, 143.8, 104.7, 1, 2, 3, 1, 4},
      {"7", 1, 2, 2, 1.9, 79.2, 53.0, 152.0, 2, 0, 17, 2, 10},
      {"11", 1, 2, 3, 131.8, 40.2, 177.3, 108.8, 1, 4, 5, 1, 10},
      {"10", 1, 1, 1, 205.6, 94.6, 305.8, 187.6, 1, 4, 4, 1, 4},
      {"6", 1, 1, 1, 219.8, 131.5, 330.9, 242.4, 1, 2, 6, 1, 4},
      {"4", 1, 1, 3, 188.8, 153.9, 238.1, 250.9, 1, 4, 2, 1, 10},
      {"2", 1, 1, 3, 218.8, 239.4, 275.4, 301.7, 1, 3, 5, 1, 10},
      {"30", 1, 1, 3, 177.3, 103.0, 217.9, 162.1, 1, 4, 5, 1, 10},
      {"14", 1, 1, 1, 210.8, 61.9, 326.6, 104.7, 1, 2, 3, 1, 4},
      {"8", 1, 1, 2, 301.6, 79.2, 352.7, 152.0, 2, 0, 17, 2, 10},
      {"12", 1, 1, 3, 177.3, 40.2, 222.7, 108.8, 1, 4, 5, 1, 10},
      {"15", 2, 2, 1, 432.0, 180.2, 545.5, 297.4, 1, 2, 3, 1, 4},
      {"21", 2, 2, 1, 431.9, 32.9, 545.5, 149.8, 1, 2, 3, 1, 4},
      {"19", 2, 2, 1, 437.2, 120.7, 533.0, 207.7, 1, 2, 4, 1, 4},
      {"17", 2, 2, 2, 417.1, 119.0, 470.2, 211.4, 2, 0, 16, 2, 4},
      {"23", 2, 2, 3, 545.5, 216.4, 576.5, 300.1, 1, 2, 4, 1, 4},
      {"25", 2, 2, 3, 545.5, 30.1, 576.5, 113.6, 1, 2, 4, 1, 4},
      {"27", 2, 2, 3, 531.9, 82.5, 576.5, 247.5, 1, 1, 6, 1, 10},
      {"16", 2, 1, 1, 607.6, 180.2, 721.1, 297.4, 1, 2, 3, 1, 4},
      {"22", 2, 1, 1, 607.6, 32.9, 721.2, 149.8, 1, 2, 3, 1, 4},
      {"20", 2, 1, 1, 620.1, 120.7, 715.9, 207.7, 1, 2, 4, 1, 4},
      {"18", 2, 1, 2, 682.8, 119.0, 736.0, 211.4, 2, 0, 16, 2, 4},
      {"24", 2, 1, 3, 576.5, 216.4, 607.6, 300.1, 1, 2, 4, 1, 4},
      {"26", 2, 1, 3, 576.5, 30.1, 607.6, 113.6, 1, 2, 4, 1, 4},
      {"28", 2, 1, 3, 576.5, 82.5, 621.1, 247.5, 1, 1, 6, 1, 10},
  };
  // The rows follow the order of made.all(): the 16 oblique segments, then the 14 craniocaudal
  // ones. Row i is checked against segments[i] and against the geometry's path of the same name,
  // so a reordering fails on the name.
  bsr::testing::Segments made;
  const QList<BSRSegment*> segments = made.all();
  ASSERT_EQ(made.oblique.size(), 16);
  ASSERT_EQ(made.craniocaudal.size(), 14);
  // Indexed [view − 1][side], with side 0 unused. Segment "9" (view 1, side 2) expects
  // nipples[0][2] = (5, 111).
  const P nipples[2][3] = {{{}, {350, 111}, {5, 111}}, {{}, {733, 165}, {420, 165}}};
  for (int i = 0; i < 30; ++i) {
    const Row& r = rows[i];
    const BSRSegment* s = segments[i];
    const kit::Path& path = named(r.name).path;
    SCOPED_TRACE(r.name);
    EXPECT_EQ(s->name(), r.name);
    EXPECT_EQ(s->description(), r.name);
    EXPECT_EQ(s->view(), r.view);
    EXPECT_EQ(s->side(), r.side);
    EXPECT_EQ(s->anteroposterior(), r.band);
    EXPECT_EQ(s->state(), 0u);
    EXPECT_EQ(s->miterLimit(), r.miter);
    EXPECT_EQ(s->nipplePoint(), nipples[r.view - 1][r.side]);
    // The table's bounds are rounded to 0.1, so a tolerance of 0.05 accepts any true value that
    // rounds to them. The extent is given as x0, x1, y0, y1.
    EXPECT_TRUE(kit::testing::hasTightBounds(path, {r.x0, r.x1, r.y0, r.y1}, 0.05));
    EXPECT_TRUE(kit::testing::hasElementCounts(path, {r.moves, r.lines, r.curves, r.subpaths}));
    EXPECT_EQ(s->path().boundingRect(), path.tightBounds());
    EXPECT_TRUE(path.isClosed());
    EXPECT_EQ(s->path().fillRule(), Qt::WindingFill);
  }
  // A second call appends a second set; the view never makes one.
  BSRBreastArtwork::createObliqueSegments(made.oblique, &made.owner);
  EXPECT_EQ(made.oblique.size(), 32);
}

// Each junction of the right-side segments lists every segment that meets there. The point must be
// a vertex of each of them, and its mirror a vertex of each left partner.
TEST(BSRBreastSegments, JunctionsAreVerticesOfEverySegmentNamedWithThem) {
  struct Junction {
    P point;
    std::vector<const char*> segments;
  };
  const Junction rightBreast[] = {
      {{48.72, 131.53}, {"5", "7", "9"}},     {{51.48, 104.70}, {"7", "9", "13"}},
      {{116.43, 241.86}, {"1", "3", "5"}},    {{134.72, 187.61}, {"3", "5", "9"}},
      {{143.79, 94.61}, {"9", "11", "13"}},   {{146.07, 153.95}, {"3", "9", "29"}},
      {{148.98, 108.79}, {"9", "11", "29"}},  {{23.70, 151.96}, {"5", "7"}},
      {{27.99, 79.25}, {"7", "13"}},          {{79.15, 242.38}, {"1", "5"}},
      {{131.84, 61.94}, {"11", "13"}},        {{135.78, 250.91}, {"1", "3"}},
      {{165.81, 162.08}, {"3", "29"}},        {{177.28, 104.86}, {"11", "29"}},
      {{437.21, 120.68}, {"17", "19", "21"}}, {{441.78, 207.73}, {"15", "17", "19"}},
      {{533.01, 180.15}, {"15", "19", "27"}}, {{533.02, 149.84}, {"19", "21", "27"}},
      {{545.50, 113.64}, {"21", "25", "27"}}, {{545.50, 216.42}, {"15", "23", "27"}},
      {{431.91, 118.97}, {"17", "21"}},       {{431.96, 211.39}, {"15", "17"}},
      {{545.50, 32.87}, {"21", "25"}},        {{545.50, 297.38}, {"15", "23"}},
      {{576.54, 82.52}, {"25", "27"}},        {{576.54, 247.54}, {"23", "27"}},
  };
  for (const Junction& j : rightBreast) {
    // The two views lie side by side, the oblique below x = 400 and the craniocaudal above it, so
    // a point's x picks the centre line c it is mirrored about: x' = 2c − x.
    const double c = j.point.x() < 400 ? BSRBreastGeometry::kObliqueCentreX
                                       : BSRBreastGeometry::kCraniocaudalCentreX;
    const P mirror(2 * c - j.point.x(), j.point.y());
    for (const char* name : j.segments) {
      SCOPED_TRACE(
          QStringLiteral("%1 at %2, %3").arg(name).arg(j.point.x()).arg(j.point.y()).toStdString());
      EXPECT_TRUE(nearlyVertex(named(name).path, j.point, 0.01));
      // A left segment's name is its right partner's number plus one ("5" gives "6"), so each
      // junction is also checked at its mirror in the partner.
      const QByteArray partner = QByteArray::number(QByteArray(name).toInt() + 1);
      EXPECT_TRUE(nearlyVertex(named(partner.constData()).path, mirror, 0.01));
    }
  }
  // Where the boundaries bulge: "7"/"9" through (52.95, 114.77), "17"/"19" nearest the chest wall
  // at (470.25, 165.19), "27" farthest from the centre line at (531.94, 165.03).
  const QRectF seven = named("7").path.tightBounds(), seventeen = named("17").path.tightBounds(),
               twentySeven = named("27").path.tightBounds();
  EXPECT_NEAR(seven.right(), 52.95, 0.01);
  EXPECT_TRUE(nearlyVertex(named("9").path, {52.95, 114.77}, 0.01));
  EXPECT_NEAR(seventeen.right(), 470.25, 0.01);
  EXPECT_TRUE(nearlyVertex(named("19").path, {470.25, 165.19}, 0.01));
  EXPECT_NEAR(twentySeven.left(), 531.94, 0.01);
  EXPECT_TRUE(nearlyVertex(named("19").path, {531.94, 165.03}, 0.01));
}

TEST(BSRBreastSegments, LeftSegmentsMirrorTheirRightPartners) {
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  for (const QVector<Segment>* view : {&g.obliqueSegments(), &g.craniocaudalSegments()}) {
    const double c = view->first().view == 1 ? BSRBreastGeometry::kObliqueCentreX
                                             : BSRBreastGeometry::kCraniocaudalCentreX;
    // Each view lists its right segments first and then the left ones in the same order, so index
    // i pairs with i + half. For the 16 oblique segments, "9" at index 0 pairs with "10" at index
    // 8.
    const int half = int(view->size()) / 2;
    for (int i = 0; i < half; ++i) {
      const Segment& right = (*view)[i];
      const Segment& left = (*view)[i + half];
      SCOPED_TRACE(right.name.toStdString());
      EXPECT_EQ(left.name.toInt(), right.name.toInt() + 1);
      EXPECT_EQ(right.side, 2u);
      EXPECT_EQ(left.side, 1u);
      EXPECT_EQ(left.anteroposterior, right.anteroposterior);
      EXPECT_EQ(left.miterLimit, right.miterLimit);
      const auto& r = right.path.elements();
      const auto& l = left.path.elements();
      ASSERT_EQ(l.size(), r.size());
      for (int k = 0; k < r.size(); ++k) {
        ASSERT_EQ(l[k].kind, r[k].kind);
        // A Close element carries no point to mirror.
        if (r[k].kind == kit::Path::Close) continue;
        QVector<std::pair<P, P>> points = {{r[k].p, l[k].p}};
        if (r[k].kind == kit::Path::Curve)
          points << std::pair{r[k].c1, l[k].c1} << std::pair{r[k].c2, l[k].c2};
        for (const auto& [a, b] : points) {
          EXPECT_NEAR(b.x(), 2 * c - a.x(), 0.01);
          // The mirror is taken about a vertical line, so y must match to rounding while x may
          // differ by up to 0.01.
          EXPECT_NEAR(b.y(), a.y(), 1e-9);
        }
      }
    }
  }
}

TEST(BSRBreastSegments, SegmentsTouchAlongStretchesAndMeetAtCorners) {
  // For each segment, the segments of its view it shares a stretch of boundary with, and those it
  // meets in a single point only.
  struct Neighbours {
    const char* name;
    QSet<QString> touches, corners;
  };
  const Neighbours table[] = {
      {"9", {"3", "5", "7", "11", "13", "29"}, {}},
      {"5", {"1", "3", "7", "9"}, {}},
      {"3", {"1", "5", "9", "29"}, {}},
      {"1", {"3", "5"}, {}},
      {"29", {"3", "9", "11", "30"}, {"12"}},
      {"13", {"7", "9", "11"}, {}},
      {"7", {"5", "9", "13"}, {}},
      {"11", {"9", "12", "13", "29"}, {"30"}},
      {"15", {"17", "19", "23", "27"}, {}},
      {"21", {"17", "19", "25", "27"}, {}},
      {"19", {"15", "17", "21", "27"}, {}},
      {"17", {"15", "19", "21"}, {}},
      {"23", {"15", "24", "27"}, {"28"}},
      {"25", {"21", "26", "27"}, {"28"}},
      {"27", {"15", "19", "21", "23", "25", "28"}, {"24", "26"}},
  };
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  for (const Neighbours& n : table) {
    const Segment& s = named(n.name);
    const QVector<Segment>& view = s.view == 1 ? g.obliqueSegments() : g.craniocaudalSegments();
    QSet<QString> touches, corners;
    for (const Segment& other : view) {
      if (other.name == s.name) continue;
      // Anything within 0.06 counts as lying on the other boundary. More than one unit of shared
      // length counts as a stretch; anything less is checked below as a possible meeting at a
      // single point.
      const double shared = sharedLength(s.path, other.path, 0.06);
      if (shared > 1) {
        touches.insert(other.name);
        // Along a shared stretch both follow the same boundary.
        EXPECT_NEAR(sharedLength(other.path, s.path, 0.06), shared, 2.0)
            << n.name << "/" << other.name.toStdString();
      } else {
        // A segment with no stretch in common counts as a corner neighbour when any vertex of s
        // lies on the other's boundary. Segments that never come that close are neither.
        bool meets = false;
        for (const P& v : s.path.vertices()) meets |= distanceTo(boundary(other.path), v) < 0.01;
        if (meets) corners.insert(other.name);
      }
    }
    // Both sets must match exactly, so a missing neighbour and an unexpected contact both fail.
    // For example, "29" and "12" lie on opposite sides of the centre line and meet only at a
    // point.
    EXPECT_EQ(touches, n.touches) << n.name;
    EXPECT_EQ(corners, n.corners) << n.name;
  }
}

TEST(BSRBreastSegments, EachViewsSegmentsTileItsOutlineWithoutOverlap) {
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  struct View {
    const kit::Path* outline;
    const QVector<Segment>* segments;
  };
  const View views[] = {{&g.obliqueOutline(), &g.obliqueSegments()},
                        {&g.craniocaudalOutline(), &g.craniocaudalSegments()}};
  for (const View& v : views) {
    const kit::FlattenedPath outline(v.outline->toPainterPath());
    QVector<QVector<QLineF>> boundaries;
    std::vector<kit::FlattenedPath> segments;
    for (const Segment& s : *v.segments) {
      segments.emplace_back(s.path.toPainterPath());
      boundaries.append(boundary(s.path));
    }
    boundaries.append(boundary(*v.outline));
    // Every grid point lies in exactly one segment when inside the outline and in none outside
    // it, except within half a unit of a boundary.
    const QRectF area = v.outline->tightBounds().adjusted(-2, -2, 2, 2);
    std::vector<double> xs, ys;
    for (double x = area.left() + 0.137; x < area.right(); x += 0.25) xs.push_back(x);
    for (double y = area.top() + 0.211; y < area.bottom(); y += 0.25) ys.push_back(y);
    std::vector<std::uint8_t> expected, hit;
    // containsGrid fills one 0/1 entry per grid point, row by row in y, which is why index k is j
    // * xs.size() + i below. count sums the segments' hits, so a point inside two segments gives
    // 2.
    outline.containsGrid(xs, ys, expected);
    std::vector<int> count(expected.size(), 0);
    for (const kit::FlattenedPath& s : segments) {
      s.containsGrid(xs, ys, hit);
      for (size_t k = 0; k < hit.size(); ++k) count[k] += hit[k];
    }
    int mismatches = 0;
    for (size_t j = 0; j < ys.size(); ++j) {
      for (size_t i = 0; i < xs.size(); ++i) {
        const size_t k = j * xs.size() + i;
        // A point matches when its count equals the outline's 0 or 1: inside the outline it lies
        // in exactly one segment, outside it in none.
        if (count[k] == expected[k]) continue;
        ++mismatches;
        const P p(xs[i], ys[j]);
        double nearest = 1e300;
        for (const QVector<QLineF>& b : boundaries) nearest = std::min(nearest, distanceTo(b, p));
        // A mismatch is allowed only within half a unit of a segment's boundary or the outline's
        // boundary (the last entry of boundaries), and each view may have fewer than 50.
        ASSERT_LT(nearest, 0.5) << count[k] << " segments at " << p.x() << ", " << p.y();
      }
    }
    EXPECT_LT(mismatches, 50);
  }
}

TEST(BSRBreastSegments, ContainmentProbes) {
  bsr::testing::Segments made;
  struct Probe {
    P point;
    const char* segment;  // "" for none
  };
  const Probe probes[] = {
      {{5, 111}, "7"},    {{350, 111}, "8"},  {{420, 165}, "17"},  {{733, 165}, "18"},
      {{3, 112}, "7"},    {{30, 112}, "7"},   {{177.28, 200}, ""}, {{177.28, 135}, ""},
      {{142, 200}, "3"},  {{160, 130}, "29"}, {{195, 130}, "30"},  {{170, 60}, "11"},
      {{560, 165}, "27"}, {{595, 165}, "28"}, {{560, 280}, "23"},  {{420, 30}, ""},
      {{1, 112}, ""},     {{300, 320}, ""},   {{480, 250}, "15"},  {{480, 90}, "21"},
  };
  for (const Probe& probe : probes) {
    QStringList hits;
    // Every segment that contains the point is listed and the names are joined by commas, so a
    // point inside two segments gives a pair such as "7,8" and fails against a single name. An
    // empty string means the point must lie in no segment, as on the oblique centre line x =
    // 177.28 or at (1, 112) just outside the bump.
    for (const BSRSegment* s : made.all())
      if (s->path().contains(probe.point)) hits << s->name();
    EXPECT_EQ(hits.join(",").toStdString(), probe.segment)
        << probe.point.x() << ", " << probe.point.y();
  }
}
