// The 2D Couinaud diagram's geometry held against its tables: segments, outlines, decoration
// and titles (element sequence, extent, hundredths), the borders and the points on the ellipse,
// the segments' fit to the outlines, containment, overlaps and gaps, and the segment objects.

#include <gtest/gtest.h>

#include <QMap>
#include <QObject>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "LSRArtwork.h"
#include "LSRLiverGeometry.h"
#include "LSRSegment.h"
#include "kit/testing/OutlineChecks.h"

using namespace lsr;
using kit::Path;
using kit::testing::Extent;
using P = QPointF;

namespace {

// Half a hundredth, so a table extent written to two decimals still matches the path's exact tight
// bounds.
constexpr double kBoundsTolerance = 0.005;

// "M 2C L 7C Z": the element kinds in order, runs of one kind counted.
QString sequence(const Path& path) {
  // Indexes `letters` by the element kind, so it relies on Move, Line, Curve and Close being 0 to
  // 3 in that order. For move, curve, curve, line, seven curves and close it gives "M 2C L 7C Z";
  // an empty path gives an empty string.
  QStringList parts;
  const char* letters = "MLCZ";
  int run = 0;
  char last = 0;
  // Skips the first call, made before any element has been counted.
  auto flush = [&] {
    if (run == 0) return;
    parts << (run == 1 ? QString(QChar(last)) : QStringLiteral("%1%2").arg(run).arg(QChar(last)));
  };
  for (const Path::Element& e : path.elements()) {
    const char c = letters[e.kind];
    // Moves and closes never merge into a run, so two moves in a row read "M M", not "2M".
    if (c != last || c == 'M' || c == 'Z') {
      flush();
      run = 0;
    }
    last = c;
    ++run;
  }
  flush();
  return parts.join(' ');
}

// The pointsOf of a closed outline in order (the move's point first).
QVector<P> pointsOf(const Path& path) {
  // Only end points are kept, never control points, so v[i] is where the i-th drawing element
  // starts and v[i + 1] where it ends.
  QVector<P> v;
  for (const Path::Element& e : path.elements()) {
    if (e.kind != Path::Close) v.append(e.p);
  }
  return v;
}

// The run of a closed outline from its vertex `from` to its vertex `to`, as an edge.
Path run(const Path& path, P from, P to) {
  // Only lines and curves are kept, so els[i] runs from v[i] to v[i + 1].
  QVector<Path::Element> els;
  for (const Path::Element& e : path.elements()) {
    if (e.kind == Path::Line || e.kind == Path::Curve) els.append(e);
  }
  const QVector<P> v = pointsOf(path);
  const int n = int(els.size());
  // The ends must equal vertices exactly; indexOf finds the first match, so the outline's start is
  // index 0 even when the last element ends on it. A point that is not a vertex gives an empty
  // path, which the caller asserts against.
  const int i0 = int(v.indexOf(from)), i1 = int(v.indexOf(to));
  if (i0 < 0 || i1 < 0) return {};
  Path edge;
  P start = from;
  // Wraps past the last element; i1 % n turns an end on the closing vertex into index 0. The
  // isEmpty test makes from == to take the whole outline. For from = v[2] and to = v[5] the run is
  // els[2], els[3] and els[4].
  for (int i = i0; i != i1 % n || edge.isEmpty(); i = (i + 1) % n) {
    const Path::Element& e = els[i];
    const Path piece =
        e.kind == Path::Line ? Path::line(start, e.p) : Path::curve(start, e.c1, e.c2, e.p);
    edge = edge.isEmpty() ? piece : edge.then(piece);
    start = e.p;
  }
  return edge;
}

// The point of a run with the smallest (or largest) x or y, sampled finely.
P extremePoint(const Path& edge, bool vertical, bool largest) {
  // Compares x, or y when `vertical` is set. The comparison is strict, so on a tie the earlier
  // sample stays.
  P best = edge.start();
  for (const P& p : edge.sample(4000)) {
    const double a = vertical ? p.y() : p.x(), b = vertical ? best.y() : best.x();
    if (largest ? a > b : a < b) best = p;
  }
  return best;
}

// Four cubics from the rightmost point, through the top (y upwards), the left and the bottom, back
// to the start. k sets how far the control points reach along each tangent. Segment "1" is
// compared to this path exactly, so its start, order and controls must match.
Path ellipse() {
  const QRectF r = LSRLiverGeometry::ellipseRect();
  const double k = 0.55228474983079334, cx = r.center().x(), cy = r.center().y();
  const double rx = r.width() / 2, ry = r.height() / 2;
  Path e;
  e.moveTo(P(cx + rx, cy))
      .curveTo(P(cx + rx, cy + k * ry), P(cx + k * rx, cy + ry), P(cx, cy + ry))
      .curveTo(P(cx - k * rx, cy + ry), P(cx - rx, cy + k * ry), P(cx - rx, cy))
      .curveTo(P(cx - rx, cy - k * ry), P(cx - k * rx, cy - ry), P(cx, cy - ry))
      .curveTo(P(cx + k * rx, cy - ry), P(cx + rx, cy - k * ry), P(cx + rx, cy))
      .close();
  return e;
}

// A partition check on a grid, fast enough for whole figures: each outline is flattened finely
// (points a quarter unit apart along its curves) and filled row by row with the non-zero rule.
struct Partition {
  // Each sample stands for step × step; at step 0.1 that is 0.01, so 5100 samples make an area of
  // 51.
  double sampleArea = 0;
  // The keys list part indices in ascending order, because they are collected by ascending bit.
  std::map<QVector<int>, int> overlaps;  // samples covered by exactly these parts (two or more)
  // The first sample seen for each combination, kept for failure messages.
  std::map<QVector<int>, P> overlapSpots;
  QVector<P> gaps;  // samples of the region covered by no part
  // Combinations never seen count as zero area.
  double area(const QVector<int>& which) const {
    auto it = overlaps.find(which);
    return it == overlaps.end() ? 0 : it->second * sampleArea;
  }
};

class RowFill {
 public:
  // Edges with equal y are dropped: they never cross a scan row.
  explicit RowFill(const Path& path) {
    for (const QPolygonF& polygon : kit::testing::finelyFlattened(path).toSubpathPolygons()) {
      for (int i = 0; i + 1 < polygon.size(); ++i) {
        const P a = polygon[i], b = polygon[i + 1];
        if (a.y() != b.y()) m_edges.push_back({a, b});
      }
    }
  }
  // Sets `bit` in masks[i] for each sample x0 + i step of the row at y that lies inside.
  void fill(double y, double x0, double step, std::vector<std::uint16_t>& masks,
            std::uint16_t bit) const {
    // Each edge covers [lo, hi), so a row through a shared vertex counts one crossing, not two.
    // Crossings are sorted by x and their directions summed; a sample between crossings k and k +
    // 1 is inside whenever that sum is non-zero.
    std::vector<std::pair<double, int>> crossings;
    for (const auto& [a, b] : m_edges) {
      const bool up = a.y() < b.y();
      const double lo = up ? a.y() : b.y(), hi = up ? b.y() : a.y();
      if (y < lo || y >= hi) continue;
      crossings.push_back({a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y()), up ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    for (size_t k = 0; k + 1 < crossings.size(); ++k) {
      winding += crossings[k].second;
      if (winding == 0) continue;
      // With crossings at 10.2 and 12.0, x0 = 10 and step 0.5, the span covers samples ceil(0.4) =
      // 1 to floor(4) = 4, that is x 10.5 to 12. Spans reaching past the grid are clamped to it.
      const long first = std::max(0L, long(std::ceil((crossings[k].first - x0) / step)));
      const long last =
          std::min(long(masks.size()) - 1, long(std::floor((crossings[k + 1].first - x0) / step)));
      for (long i = first; i <= last; ++i) masks[i] |= bit;
    }
  }

 private:
  std::vector<std::pair<P, P>> m_edges;
};

// Parts use bits 0 to 14 and the region bit 15, so at most fifteen parts fit. The `ignore`
// predicate drops samples before they are counted.
Partition partition(const QVector<Path>& parts, const Path& region, const QRectF& area, double step,
                    const std::function<bool(P)>& ignore = {}) {
  std::vector<RowFill> fills;
  for (const Path& part : parts) fills.emplace_back(part);
  const RowFill inside(region);
  // Samples sit off the hundredths that the outlines' points lie on.
  const double offset = step / 2 + 0.0037;
  const double x0 = area.left() + offset;
  // The last sample lies at or before area.right().
  const size_t nx = size_t((area.right() - x0) / step) + 1;
  const std::uint16_t regionBit = 1u << 15;
  Partition result;
  result.sampleArea = step * step;
  std::vector<std::uint16_t> masks(nx);
  // y grows by repeated addition, so rows can drift slightly from exact multiples of the step.
  for (double y = area.top() + offset; y < area.bottom(); y += step) {
    std::fill(masks.begin(), masks.end(), 0);
    inside.fill(y, x0, step, masks, regionBit);
    for (size_t n = 0; n < fills.size(); ++n) fills[n].fill(y, x0, step, masks, 1u << n);
    for (size_t i = 0; i < nx; ++i) {
      // The region bit is cleared, so m holds only the parts; m & (m - 1) is non-zero exactly when
      // two or more bits are set.
      const std::uint16_t m = masks[i] & ~regionBit;
      const bool several = (m & (m - 1)) != 0;
      // Overlaps count wherever they fall, even outside the region. A gap needs the region's bit,
      // so an empty region yields no gaps.
      if (!several && !(m == 0 && (masks[i] & regionBit))) continue;
      const P p(x0 + i * step, y);
      if (ignore && ignore(p)) continue;
      if (several) {
        QVector<int> which;
        for (int n = 0; n < parts.size(); ++n) {
          if (m & (1u << n)) which << n;
        }
        // The post-increment yields the old count, so the spot is stored only for the first
        // sample.
        if (result.overlaps[which]++ == 0) result.overlapSpots[which] = p;
      } else {
        result.gaps << p;
      }
    }
  }
  return result;
}

// Scaling by 100 leaves binary rounding error, as with 374.04; the 1e-6 allowance absorbs it.
bool inHundredths(double v) {
  return std::abs(v * 100 - std::round(v * 100)) < 1e-6;
}

// Returns a static empty path for an unknown name, so a wrong name shows up as failed comparisons
// instead of a crash.
const Path& segmentNamed(const QString& name) {
  for (int n = 1; n <= LSRLiverGeometry::kSegmentCount; ++n) {
    if (LSRLiverGeometry::segmentName(n) == name) return LSRLiverGeometry::shared().segment(n);
  }
  static const Path none;
  return none;
}

}  // namespace

// The tables run in segment-number order; each extent reads x0, x1, y0, y1.
TEST(LSRLiverGeometry, PathsMatchTheirTables) {
  const LSRLiverGeometry& g = LSRLiverGeometry::shared();
  struct Row {
    const char* name;
    const char* elements;
    Extent extent;
  };
  const Row segments[] = {
      {"2", "M 2C L 7C Z", {374.04, 602.74, 283.49, 511.45}},
      {"8", "M 3C 2L C Z", {10.79, 374.39, 81.59, 434.98}},
      {"1", "M 4C Z", {345.03, 432.03, 211.49, 279.49}},
      // The bottom of "7" is the figure's own: its lowest point is the figure's, 6.11.
      {"7", "M L 6C Z", {50.54, 390.53, 6.11, 213.02}},
      {"4a", "M 5C L 2C L 2C Z", {69.48, 402.74, 230.90, 513.49}},
      {"5", "M 3C L 2C L C Z", {616.45, 974.45, 123.16, 453.63}},
      {"3", "M 3C L 2C Z", {883.65, 1245.5, 289.57, 512.03}},
      {"6", "M 2C L C Z", {630.79, 906.66, 9.41, 161.37}},
      {"4b", "M L 2C L C Z", {697.88, 974.12, 216.38, 511.78}},
  };
  for (int n = 1; n <= LSRLiverGeometry::kSegmentCount; ++n) {
    const Row& row = segments[n - 1];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LSRLiverGeometry::segmentName(n), row.name);
    EXPECT_EQ(sequence(g.segment(n)), row.elements);
    EXPECT_TRUE(kit::testing::hasTightBounds(g.segment(n), row.extent, kBoundsTolerance));
  }

  const struct {
    const char* elements;
    P start;
    Extent extent;
  } outlines[] = {
      {"M 24C Z", {601.03, 493.49}, {10.79, 602.74, 6.11, 513.49}},
      {"M 11C Z", {696.5, 452.46}, {616.45, 1245.5, 9.41, 512.03}},
  };
  // The start point is compared exactly, not within the tolerance.
  for (int n = 1; n <= LSRLiverGeometry::kOutlineCount; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(sequence(g.outline(n)), outlines[n - 1].elements);
    EXPECT_EQ(g.outline(n).start(), outlines[n - 1].start);
    EXPECT_TRUE(
        kit::testing::hasTightBounds(g.outline(n), outlines[n - 1].extent, kBoundsTolerance));
  }

  using F = LSRLiverGeometry::DecorationFill;
  const struct {
    F fill;
    int curves;
    Extent extent;
  } decoration[] = {
      {F::Dark, 8, {375.52, 409.47, 337.90, 418.65}},
      {F::Dark, 21, {180.20, 420.58, 108.80, 333.31}},
      {F::Light, 25, {962.96, 1250.27, 206.00, 335.50}},
      {F::Dark, 4, {899.12, 918.58, 422.39, 474.47}},
      {F::Dark, 4, {748.91, 805.13, 362.12, 410.73}},
      {F::Dark, 4, {664.48, 737.28, 124.96, 142.29}},
      {F::Dark, 4, {943.75, 1020.29, 164.90, 211.00}},
      {F::Dark, 11, {985.29, 1205.25, 210.96, 290.85}},
  };
  // Each decoration is one move, curves only and one close.
  for (int n = 1; n <= LSRLiverGeometry::kDecorationCount; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(LSRLiverGeometry::decorationFill(n), decoration[n - 1].fill);
    EXPECT_TRUE(
        kit::testing::hasElementCounts(g.decoration(n), {1, 0, decoration[n - 1].curves, 1}));
    EXPECT_TRUE(
        kit::testing::hasTightBounds(g.decoration(n), decoration[n - 1].extent, kBoundsTolerance));
  }

  const struct {
    const char* text;
    QRectF rect;
  } titles[] = {
      {"2", {453.62, 363.36, 36, 72}},  {"1", {377.12, 204.37, 36, 72}},
      {"4a", {240.63, 352.86, 72, 72}}, {"8", {122.14, 207.37, 36, 72}},
      {"7", {200.13, 43.88, 36, 72}},   {"6", {744.61, 57.38, 36, 72}},
      {"3", {1053.59, 381.36, 36, 72}}, {"4b", {827.1, 364.86, 72, 72}},
      {"5", {743.11, 225.37, 36, 72}},
  };
  // Titles are compared in their own order, and their rectangles exactly.
  ASSERT_EQ(LSRLiverGeometry::titles().size(), LSRLiverGeometry::kTitleCount);
  for (int i = 0; i < LSRLiverGeometry::kTitleCount; ++i) {
    EXPECT_EQ(LSRLiverGeometry::titles()[i].text, titles[i].text);
    EXPECT_EQ(LSRLiverGeometry::titles()[i].rect, titles[i].rect);
  }
}

TEST(LSRLiverGeometry, CoordinatesAreInHundredthsButTheEllipseIsAsDrawn) {
  const LSRLiverGeometry& g = LSRLiverGeometry::shared();
  QVector<const Path*> paths;
  // Segment "1" is left out because its controls come from k in ellipse(), not from a table.
  for (int n = 1; n <= LSRLiverGeometry::kSegmentCount; ++n) {
    if (LSRLiverGeometry::segmentName(n) != "1") paths << &g.segment(n);
  }
  for (int n = 1; n <= LSRLiverGeometry::kOutlineCount; ++n) paths << &g.outline(n);
  for (int n = 1; n <= LSRLiverGeometry::kDecorationCount; ++n) paths << &g.decoration(n);
  for (const Path* path : paths) {
    for (const Path::Element& e : path->elements()) {
      for (const P& p : {e.p, e.c1, e.c2}) {
        EXPECT_TRUE(inHundredths(p.x()) && inHundredths(p.y()))
            << kit::testing::describeOutline(*path) << ": " << p.x() << ", " << p.y();
      }
    }
  }

  // The two paths given in full.
  EXPECT_EQ(segmentNamed("1"), ellipse());
  Path six;
  six.moveTo(P(747.5, 9.46))
      .curveTo(P(794.5, 11.46), P(797.5, 64.46), P(821.5, 103.46))
      .curveTo(P(840.93, 135.02), P(872.14, 149.55), P(906.66, 161.37))
      .lineTo(P(630.79, 123.16))
      .curveTo(P(654.12, 48.68), P(708.9, 7.81), P(747.5, 9.46))
      .close();
  EXPECT_EQ(segmentNamed("6"), six);
}

// Each table line must appear in its segment in either direction. The per-segment tally is then
// checked against the segment's line count, so an extra straight element also fails.
TEST(LSRLiverGeometry, BordersAndPointsOnTheEllipseAreExact) {
  // Every straight element of a segment is a border, with exactly these ends.
  const struct {
    const char* segment;
    P a, b;
  } borders[] = {
      {"2", {374.04, 288.28}, {402.74, 511.45}}, {"4a", {374.04, 288.28}, {402.74, 511.45}},
      {"8", {50.54, 81.59}, {374.39, 212.55}},   {"7", {50.54, 81.58}, {375.56, 213.02}},
      {"8", {69.48, 434.98}, {374.39, 212.55}},  {"4a", {69.48, 434.98}, {349.23, 230.9}},
      {"5", {630.79, 123.16}, {906.66, 161.37}}, {"6", {630.79, 123.16}, {906.66, 161.37}},
      {"5", {697.88, 453.63}, {974.12, 216.38}}, {"4b", {697.88, 453.63}, {974.12, 216.38}},
      {"3", {883.65, 511.78}, {964.21, 289.57}}, {"4b", {883.65, 511.78}, {964.21, 289.57}},
  };
  QMap<QString, int> lines;
  for (const auto& border : borders) {
    SCOPED_TRACE(QStringLiteral("%1: %2, %3")
                     .arg(border.segment)
                     .arg(border.a.x())
                     .arg(border.b.x())
                     .toStdString());
    const Path& path = segmentNamed(border.segment);
    bool found = false;
    P from = path.start();
    for (const Path::Element& e : path.elements()) {
      if (e.kind == Path::Line &&
          ((from == border.a && e.p == border.b) || (from == border.b && e.p == border.a))) {
        found = true;
      }
      // A close does not move the pen, so `from` keeps the end of the last drawing element.
      if (e.kind != Path::Close) from = e.p;
    }
    EXPECT_TRUE(found);
    ++lines[border.segment];
  }
  // value() gives 0 for a name missing from the table, so such a segment must have no lines.
  for (int n = 1; n <= LSRLiverGeometry::kSegmentCount; ++n) {
    const QString name = LSRLiverGeometry::segmentName(n);
    EXPECT_EQ(LSRLiverGeometry::shared().segment(n).counts().lines, lines.value(name))
        << name.toStdString();
  }

  // The runs along the ellipse: their ends exactly as given, their extreme points those of the
  // ellipse, and every point of them on it.
  const Path& outline = LSRLiverGeometry::shared().outline(1);
  // `vertical` picks y over x and `largest` the maximum. For "7" that is the smallest y, so the
  // arc's lowest point must come within 0.01 of 211.49.
  const struct {
    const char* what;
    Path edge;
    bool vertical, largest;
    P extreme;
  } arcs[] = {
      {"4a",
       run(segmentNamed("4a"), {349.23, 230.9}, {360.71, 271.62}),
       false,
       false,
       {345.03, 245.49}},
      {"7",
       run(segmentNamed("7"), {375.56, 213.02}, {390.53, 211.52}),
       true,
       false,
       {388.53, 211.49}},
      {"outline", run(outline, {390.53, 211.53}, {360.71, 271.62}), false, true, {432.03, 245.49}},
  };
  for (const auto& arc : arcs) {
    SCOPED_TRACE(arc.what);
    ASSERT_FALSE(arc.edge.isEmpty());
    const P e = extremePoint(arc.edge, arc.vertical, arc.largest);
    EXPECT_NEAR(e.x(), arc.extreme.x(), 0.01);
    EXPECT_NEAR(e.y(), arc.extreme.y(), 0.01);
    EXPECT_LT(kit::testing::largestDistance(arc.edge, ellipse()), 0.02);
  }
}

// Segments 1 to 5 follow outline 1 and segments 6 to 9 outline 2. Each curve is held to whichever
// of its outline or the ellipse lies closer.
TEST(LSRLiverGeometry, SegmentsLieOnTheOutlinesAndTheEllipse) {
  const LSRLiverGeometry& g = LSRLiverGeometry::shared();
  for (int n = 1; n <= LSRLiverGeometry::kSegmentCount; ++n) {
    const QString name = LSRLiverGeometry::segmentName(n);
    if (name == "1") continue;
    const Path& outline = g.outline(n <= 5 ? 1 : 2);
    P from = g.segment(n).start();
    for (const Path::Element& e : g.segment(n).elements()) {
      if (e.kind == Path::Curve) {
        const Path curve = Path::curve(from, e.c1, e.c2, e.p);
        const double d = std::min(kit::testing::largestDistance(curve, outline),
                                  kit::testing::largestDistance(curve, ellipse()));
        EXPECT_LT(d, 0.1) << name.toStdString() << " curve to " << e.p.x() << ", " << e.p.y();
      }
      if (e.kind != Path::Close) from = e.p;
    }
  }
}

TEST(LSRLiverGeometry, FiguresAreTiledButForTheSliverAndThePocketAtTheTipOfEight) {
  const LSRLiverGeometry& g = LSRLiverGeometry::shared();
  // The wedge of "8" beyond the border of "4a" lies over the ellipse; the pocket between the
  // tip of "8", the start of the arc of "7" and the ellipse is in no segment.
  const QRectF sliver(349.5, 214, 372.25 - 349.5, 230.5 - 214);
  const QRectF pocket(371.5, 212.4, 4.2, 2.2);
  // Each figure's outline paired with the range of segment numbers that tile it.
  const struct { int outline, first, last; } figures[] = {{1, 1, 5}, {2, 6, 9}};
  for (const auto& figure : figures) {
    SCOPED_TRACE(figure.outline);
    QVector<Path> parts;
    QVector<QVector<P>> borders;
    for (int n = figure.first; n <= figure.last; ++n) {
      parts << g.segment(n);
      borders << g.segment(n).sample(64);
    }
    const Path& outline = g.outline(figure.outline);
    // A tenth-unit grid over the outline's bounds; samples in the pocket are skipped.
    const Partition r = partition(parts, outline, outline.tightBounds(), 0.1,
                                  [&](P p) { return pocket.contains(p); });
    for (const auto& [which, samples] : r.overlaps) {
      QStringList names;
      for (int i : which) names << LSRLiverGeometry::segmentName(figure.first + i);
      // Names follow segment order, and "8" is segment 2 before "1" at 3, so that pair always
      // reads "8", "1".
      if (names == QStringList{"8", "1"}) {
        EXPECT_NEAR(r.area(which), 51, 2);
      } else {
        const P spot = r.overlapSpots.at(which);
        EXPECT_LT(r.area(which), 1)
            << names.join("+").toStdString() << " near " << spot.x() << ", " << spot.y();
      }
    }
    // What no segment covers is a hairline: every such point lies within a tenth of a unit of
    // a segment's outline.
    for (const P& p : r.gaps) {
      double nearest = 1e9;
      for (const QVector<P>& border : borders) {
        nearest = std::min(nearest, kit::testing::distanceToPolyline(p, border));
      }
      EXPECT_LT(nearest, 0.1) << "gap at " << p.x() << ", " << p.y();
    }
  }

  // The whole overlap of "8" and "1" lies in its box; the pocket is about a square unit.
  const Partition inBox = partition({segmentNamed("8"), segmentNamed("1")}, Path(), sliver, 0.05);
  EXPECT_NEAR(inBox.area({0, 1}), 51, 2);
  QVector<Path> left;
  for (int n = 1; n <= 5; ++n) left << g.segment(n);
  // At step 0.01 each sample is 0.0001 square units, so the bounds allow 5000 to 20000 uncovered
  // samples.
  const Partition atTip = partition(left, g.outline(1), pocket, 0.01);
  EXPECT_GT(atTip.gaps.size() * atTip.sampleArea, 0.5);
  EXPECT_LT(atTip.gaps.size() * atTip.sampleArea, 2);
}

TEST(LSRLiverGeometry, PointsLieInTheirSegments) {
  QObject owner;
  QList<LSRSegment*> segments;
  LSRArtwork::createSegments(segments, &owner);
  // Names come in creation order, joined by commas; the string is empty when no segment contains
  // the point.
  auto containing = [&](P p) {
    QStringList names;
    for (const LSRSegment* s : segments) {
      if (s->path().contains(p)) names << s->name();
    }
    return names.join(',');
  };
  const struct {
    P point;
    const char* segments;
  } probes[] = {
      {{388.53, 245.49}, "1"}, {{360, 221.4}, "8,1"}, {{1100, 300}, ""},
      {{600, 250}, ""},        {{610, 250}, ""},      {{10, 260}, ""},
      {{700, 140}, "5"},       {{700, 120}, "6"},     {{970, 260}, ""},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(containing(probe.point), probe.segments)
        << probe.point.x() << ", " << probe.point.y();
  }
  // The centre of each title, drawn one unit higher, lies in its own segment only.
  for (const LSRLiverGeometry::Title& title : LSRLiverGeometry::titles()) {
    // Moved by one unit as the titles are drawn; the centre must lie in the segment of that name
    // and in no other.
    EXPECT_EQ(containing(title.rect.translated(0, 1).center()), title.text)
        << title.text.toStdString();
  }
  // (1100, 300) lies in the light band, which lies wholly outside the right figure.
  const LSRLiverGeometry& g = LSRLiverGeometry::shared();
  EXPECT_TRUE(g.decoration(3).toPainterPath().contains(P(1100, 300)));
  // Flattened finely, so contains() tests against the curves rather than a coarse polygon.
  const QPainterPath right = kit::testing::finelyFlattened(g.outline(2));
  for (const P& p : g.decoration(3).sample(32)) {
    EXPECT_FALSE(right.contains(p)) << p.x() << ", " << p.y();
  }
}

TEST(LSRLiverGeometry, CreatesTheNineSegmentsAndAppends) {
  QObject owner;
  QList<LSRSegment*> segments;
  LSRArtwork::createSegments(segments, &owner);
  QStringList names;
  for (const LSRSegment* s : segments) {
    names << s->name();
    EXPECT_EQ(s->state(), LSRSegmentStateNormal);
    EXPECT_EQ(s->parent(), &owner);
  }
  EXPECT_EQ(names.join(' '), "2 8 1 7 4a 5 3 6 4b");
  // segments[4] is the fifth segment created, "4a".
  EXPECT_EQ(segments[4]->path(), LSRLiverGeometry::shared().segment(5).toPainterPath());
  // A second call appends nine more, so index 9 starts the new run with "2".
  LSRArtwork::createSegments(segments, &owner);
  EXPECT_EQ(segments.size(), 18);
  EXPECT_EQ(segments[9]->name(), "2");
}
