#include "BSRBreastGeometry.h"

#include <QtGlobal>
#include <cmath>
#include <numbers>

#include "BSRCurves.h"
#include "BSRSegment.h"

namespace bsr {

namespace {

using P = QPointF;
using E = kit::Path;
using curves::arc;
using curves::around;
using curves::unit;

constexpr double kMiter4 = 4;
constexpr double kMiterDefault = BSRSegment::kDefaultMiterLimit;

// Splits a one-curve edge at parameter t.
void splitAt(const E& e, double t, E* first, E* second) {
  const E::Element& c = e.elements().first();
  E::splitCurve(e.start(), c.c1, c.c2, c.p, t, first, second);
}

// One cubic curve from a to b leaving along da and arriving along db that passes exactly through
// p. Of the handle lengths that do so, the pair nearest to (la, lb) is taken; `at` receives the
// curve's parameter at p.
E curveThrough(P a, P da, P b, P db, P p, double la, double lb, double* at) {
  da = unit(da);
  db = unit(db);
  double bestCost = 1e300, bestT = 0.5, bestA = la, bestB = lb;
  for (int i = 1; i < 10000; ++i) {
    const double t = i / 10000.0, s = 1 - t;
    // B(t) = a (s^3 + 3 s^2 t) + b (3 s t^2 + t^3) + 3 s^2 t ha da - 3 s t^2 hb db
    const P rhs = p - a * (s * s * s + 3 * s * s * t) - b * (3 * s * t * t + t * t * t);
    const P u = da * (3 * s * s * t), v = -db * (3 * s * t * t);
    const double det = u.x() * v.y() - u.y() * v.x();
    if (std::abs(det) < 1e-12) continue;
    const double ha = (rhs.x() * v.y() - rhs.y() * v.x()) / det;
    const double hb = (u.x() * rhs.y() - u.y() * rhs.x()) / det;
    if (ha <= 0 || hb <= 0) continue;
    const double cost = (ha - la) * (ha - la) + (hb - lb) * (hb - lb);
    if (cost < bestCost) {
      bestCost = cost;
      bestT = t;
      bestA = ha;
      bestB = hb;
    }
  }
  if (at) *at = bestT;
  return E::curve(a, a + da * bestA, b - db * bestB, b);
}

// The point of the straight line a-b at height y.
P onLineAtY(P a, P b, double y) {
  return a + (b - a) * ((y - a.y()) / (b.y() - a.y()));
}

E outline(std::initializer_list<E> edges) {
  return E::closedOutline(edges);
}

struct Attributes {
  const char* name;
  quint64 anteroposterior;
  double miterLimit;
  int lines, curves;  // element counts of the finished outline
};

BSRBreastGeometry::Segment makeSegment(const Attributes& a, quint64 view, quint64 side,
                                       const E& path) {
  return {QString::fromLatin1(a.name), view,         side,
          a.anteroposterior,           a.miterLimit, path.withCounts(a.lines, a.curves)};
}

// The left breast's partner of a right-breast segment: its mirror image, named one higher.
BSRBreastGeometry::Segment mirroredSegment(const BSRBreastGeometry::Segment& right, double axis) {
  BSRBreastGeometry::Segment left = right;
  left.name = QString::number(right.name.toInt() + 1);
  left.side = BSRSegmentSideLeft;
  left.path = right.path.mirrored(axis);
  return left;
}

}  // namespace

const BSRBreastGeometry& BSRBreastGeometry::shared() {
  static const BSRBreastGeometry geometry;
  return geometry;
}

BSRBreastGeometry::BSRBreastGeometry() {
  buildObliqueView();
  buildCraniocaudalView();
}

const BSRBreastGeometry::Segment* BSRBreastGeometry::segmentNamed(const QString& name) const {
  for (const QVector<Segment>* view : {&m_oblique, &m_craniocaudal}) {
    for (const Segment& s : *view) {
      if (s.name == name) return &s;
    }
  }
  return nullptr;
}

// The oblique view. The right breast is a cone pointing left: its upper contour runs from the
// upper corner K at the top of the pectoral edge down to the nipple, its lower contour from the
// nipple down to the bottom of the chest wall. The pectoral edge runs straight from K to the apex
// on the centre line; the wedge above the apex, between the two breasts, is outside.
void BSRBreastGeometry::buildObliqueView() {
  const double c = kObliqueCentreX;
  const P K(118.62, 301.67), apex(c, 128.14), bottom(c, 40.21), chestWallFoot(164.95, 40.33);
  // Where the segment boundaries meet the outline.
  const P J1(79.15, 242.38), J2(23.70, 151.96), J3(27.99, 79.25), J4(131.84, 61.94);
  // Inner junctions.
  const P A(48.72, 131.53), B(51.48, 104.70), C(116.43, 241.86), D(134.72, 187.61),
      Ej(143.79, 94.61), F(146.07, 153.95), G(148.98, 108.79);
  const P centreJunction(c, 104.86);
  // The junctions on the pectoral edge lie exactly on the straight line.
  const P P13 = onLineAtY(K, apex, 250.91), P329 = onLineAtY(K, apex, 162.08);

  // The nipple: a half-disc on the breast's contour between y = 106 and y = 117.33.
  const double nippleRadius = (117.33 - 106) / 2;
  const P nippleCentre(1.895 + nippleRadius, (117.33 + 106) / 2);
  const P T(nippleCentre.x(), 117.33), U(nippleCentre.x(), 106);
  const E bump = arc(nippleCentre, nippleRadius, 90, 270, 2);  // T, tip, U
  // The breast's contour across the nipple's base: the arc that divides the half-disc from the
  // ring of the nipple region.
  const P atT = P(-0.3, -1), atU = P(0.3, -1);
  const E divide = E::hermite(T, atT, U, atU);

  // Upper contour K - J1 - J2 - T, convex, turning steadily towards the nipple.
  const E upper = E::smooth({K, J1, J2, T}, P(-0.8, -1), atT);
  const E upperToJ1 = upper.slice(0, 1), upperToJ2 = upper.slice(1, 2),
          upperToT = upper.slice(2, 3);
  // Lower contour U - J3 - J4 - chest wall: convex below the nipple, then turning down into
  // the fold at the bottom of the chest wall.
  const P atJ3(1, -0.62), atJ4(1, -0.09);
  const E lowerToJ3 = E::hermite(U, atU, J3, atJ3);
  const E lowerToJ4 = E::hermite(J3, atJ3, J4, atJ4);
  const E lowerToFoot = E::hermite(J4, atJ4, chestWallFoot, P(1, -1));
  const E foot = E::line(chestWallFoot, bottom);

  // The ring of the nipple region: an arc about the nipple from J2 down to J3, reaching
  // farthest towards the chest wall at (52.95, 114.77).
  const E ring = around(nippleCentre, {J2, A, P(52.95, 114.77), B, J3}, 2, P(0, -1));
  const E ring5 = ring.slice(0, 1), ring9 = ring.slice(1, 3), ring13 = ring.slice(3, 4);

  // The strip along the pectoral edge is bounded by a line parallel to it through C, D and F.
  const E line5to9 = E::line(A, D), line3to5 = E::line(C, D), line3to9 = E::line(D, F);
  const E line1to3 = E::line(C, P13);
  const E line9to13 = E::line(B, Ej), line9to11 = E::line(G, Ej), line11to13 = E::line(Ej, J4);
  // The upper corner's lower boundary sags a little below both its ends.
  const E curve1to5 = E::curveReaching(C, P(-1, -0.15), J1, P(-1, 0.2), true, 239.4);
  // The rounded region at the apex: below it dips to y = 103, on the left it bulges to
  // x = 136.7, at the top it meets the pectoral edge level.
  const E curve11to29 = E::curveReaching(centreJunction, P(-1, -0.35), G, P(-1, 0.72), true, 103.0);
  const E curve9to29 = E::curveReaching(G, P(-1, 0.72), F, P(1, 0.93), false, 136.7);
  const E curve3to29 = E::hermite(F, P(1, 0.93), P329, P(1, 0.05));
  const E pectoral1 = E::line(P13, K), pectoral3 = E::line(P329, P13),
          pectoral29 = E::line(apex, P329);
  const E centre29 = E::line(centreJunction, apex), centre11 = E::line(bottom, centreJunction);

  const quint64 view = BSRSegmentViewOblique, right = BSRSegmentSideRight;
  const Attributes rows[] = {
      {"9", 1, kMiter4, 4, 4},        {"5", 1, kMiter4, 2, 6},        {"3", 3, kMiterDefault, 4, 2},
      {"1", 3, kMiterDefault, 3, 5},  {"29", 3, kMiterDefault, 4, 5}, {"13", 1, kMiter4, 2, 3},
      {"7", 2, kMiterDefault, 0, 17}, {"11", 3, kMiterDefault, 4, 5},
  };
  const E paths[] = {
      // "9": the central wedge from the nipple region to the chest wall.
      outline({ring9, line9to13, line9to11.reversed(), curve9to29, line3to9.reversed(),
               line5to9.reversed()}),
      // "5": the upper part, between the nipple region and the upper corner.
      outline({upperToJ2, ring5, line5to9, line3to5.reversed(), curve1to5}),
      // "3": the strip along the pectoral edge.
      outline({line3to5, line3to9, curve3to29, pectoral3, line1to3.reversed()}),
      // "1": the upper corner.
      outline({upperToJ1, curve1to5.reversed(), line1to3, pectoral1}),
      // "29": the rounded region against the centre line at the apex.
      outline({curve11to29.reversed(), centre29, pectoral29, curve3to29.reversed(),
               curve9to29.reversed()}),
      // "13": the lower part, along the lower contour.
      outline({lowerToJ4, line11to13.reversed(), line9to13.reversed(), ring13}),
      // "7": the ring about the nipple, then the half-disc at the nipple.
      outline({upperToT, divide, lowerToJ3, ring13.reversed(), ring9.reversed(), ring5.reversed()})
          .appended(outline({bump, divide.reversed()})),
      // "11": against the centre line below "29", down to the bottom of the chest wall.
      outline({lowerToFoot, foot, centre11, curve11to29, line9to11, line11to13}),
  };
  QVector<Segment> rightSegments;
  for (int i = 0; i < 8; ++i) rightSegments.append(makeSegment(rows[i], view, right, paths[i]));
  m_oblique = rightSegments;
  for (const Segment& s : rightSegments) m_oblique.append(mirroredSegment(s, c));

  // The outline: from K down the pectoral edge to the apex and up to the left corner, round
  // the left breast to the chest wall, across its foot and round the right breast back to K.
  const E rightContour = upperToJ1.then(upperToJ2)
                             .then(upperToT)
                             .then(bump)
                             .then(lowerToJ3)
                             .then(lowerToJ4)
                             .then(lowerToFoot)
                             .withCounts(0, 9);
  const E leftContour = rightContour.mirrored(c);
  const P leftK = leftContour.start();
  m_obliqueOutline = E::closedOutline({E::line(K, apex), E::line(apex, leftK), leftContour,
                                       foot.mirrored(c), foot.reversed(), rightContour.reversed()});

  m_obliqueCentreLine = E::openStroke(E::line(P(c, 0.67), P(c, 328.67)));
  const P pectoralLines[6][2] = {
      {{135.35, 285.04}, {176.77, 130.08}}, {{150.85, 288.78}, {176.96, 130.12}},
      {{165.29, 290.21}, {177.14, 130.14}}, {{188.29, 290.39}, {177.42, 130.14}},
      {{203.26, 288.96}, {177.61, 130.12}}, {{219.12, 285.22}, {177.80, 130.08}},
  };
  for (const auto& line : pectoralLines) {
    m_pectoralLines.append(E::openStroke(E::line(line[0], line[1])));
  }
}

// The craniocaudal view. Each breast is a half-oval from the top of the centre line past its
// nipple to the bottom; the chest wall along the centre line carries a lens-shaped region.
void BSRBreastGeometry::buildCraniocaudalView() {
  const double c = kCraniocaudalCentreX;
  const P top(c, 300.12), bottom(c, 30.13);
  // Where the segment boundaries meet the outline.
  const P S1(545.50, 297.38), Q1(431.96, 211.39), Q2(431.91, 118.97), S2(545.50, 32.87);
  // Inner junctions and the lens on the centre line.
  const P R1(437.21, 120.68), R2(441.78, 207.73), V1(533.01, 180.15), V2(533.02, 149.84);
  const P W1(545.50, 216.42), W2(545.50, 113.64), Z1(c, 247.54), Z2(c, 82.52);

  // The contour is close to the ellipse about (c, 165.125) with half-axes 153.9 and 135;
  // its direction there, going round anticlockwise, at height y:
  const double a = 153.9, b = 134.995, cy = 165.125;
  auto direction = [&](double y) {
    const double sine = (y - cy) / b, cosine = -std::sqrt(1 - sine * sine);
    return unit(P(-a * sine, b * cosine));
  };
  // The nipple: the part of a circle beyond the contour between y = 159.11 and y = 171.28,
  // reaching x = 417.08.
  const double halfChord = (171.28 - 159.11) / 2, depth = 5.72;
  const double nippleRadius = (halfChord * halfChord + depth * depth) / (2 * depth);
  const P nippleCentre(417.08 + nippleRadius, (171.28 + 159.11) / 2);
  const double opening = qRadiansToDegrees(std::asin(halfChord / nippleRadius));
  const E bump = arc(nippleCentre, nippleRadius, 180 - opening, 180 + opening, 2);
  const P T = bump.start(), U = bump.end();
  const E divide = E::hermite(T, direction(T.y()), U, direction(U.y()));

  // The outline's six curves of the right breast; the first and the last pass through the
  // points where the strips along the centre line meet it. Their handles are near those of the
  // elliptic arc they stand for.
  const double sweep = std::numbers::pi / 2 - std::asin((Q1.y() - cy) / b);
  const double k = 4.0 / 3.0 * std::tan(sweep / 4);
  const double sine = (Q1.y() - cy) / b;
  const double handleTop = k * a,
               handleSide = k * std::hypot(a * sine, b * std::sqrt(1 - sine * sine));
  double tS1 = 0, tS2 = 0;
  const E upper =
      curveThrough(top, P(-1, 0), Q1, direction(Q1.y()), S1, handleTop, handleSide, &tS1);
  const E lower =
      curveThrough(Q2, direction(Q2.y()), bottom, P(1, 0), S2, handleSide, handleTop, &tS2);
  E upper23, upper15, lower21, lower25;
  splitAt(upper, tS1, &upper23, &upper15);
  splitAt(lower, tS2, &lower21, &lower25);
  const E toT = E::hermite(Q1, direction(Q1.y()), T, direction(T.y()));
  const E fromU = E::hermite(U, direction(U.y()), Q2, direction(Q2.y()));

  // The ring of the nipple region: an arc from Q1 to Q2 that comes nearest to the chest wall
  // at (470.25, 165.19).
  const E ring = around(nippleCentre, {Q1, R2, P(470.245, 165.19), R1, Q2}, 2, P(0, -1));
  const E ring15 = ring.slice(0, 1), ring19 = ring.slice(1, 3), ring21 = ring.slice(3, 4);
  // The lens on the chest wall, reaching farthest from it at (531.94, 165.03).
  const E lens = E::smooth({Z1, W1, V1, P(531.94, 165.03), V2, W2, Z2}, P(-1, -1), P(1, -1));
  const E lens23 = lens.slice(0, 1), lens15 = lens.slice(1, 2), lens19 = lens.slice(2, 4),
          lens21 = lens.slice(4, 5), lens25 = lens.slice(5, 6);
  const E line15to19 = E::line(R2, V1), line19to21 = E::line(R1, V2);
  const E line15to23 = E::line(S1, W1), line21to25 = E::line(S2, W2);
  const E centre23 = E::line(Z1, top), centre27 = E::line(Z2, Z1), centre25 = E::line(bottom, Z2);

  const quint64 view = BSRSegmentViewCraniocaudal, right = BSRSegmentSideRight;
  const Attributes rows[] = {
      {"15", 1, kMiter4, 2, 3},       {"21", 1, kMiter4, 2, 3}, {"19", 1, kMiter4, 2, 4},
      {"17", 2, kMiter4, 0, 16},      {"23", 3, kMiter4, 2, 4}, {"25", 3, kMiter4, 2, 4},
      {"27", 3, kMiterDefault, 1, 6},
  };
  const E paths[] = {
      // "15": the upper part (the outer side).
      outline({upper15, ring15, line15to19, lens15.reversed(), line15to23.reversed()}),
      // "21": the lower part (the inner side).
      outline({lower21, line21to25, lens21.reversed(), line19to21.reversed(), ring21}),
      // "19": the central wedge from the nipple region to the lens.
      outline({ring19, line19to21, lens19.reversed(), line15to19.reversed()}),
      // "17": the half-disc at the nipple, then the ring about it.
      outline({bump, divide.reversed()})
          .appended(outline(
              {toT, divide, fromU, ring21.reversed(), ring19.reversed(), ring15.reversed()})),
      // "23": the strip against the centre line above the lens.
      outline({upper23, line15to23, lens23.reversed(), centre23}),
      // "25": the strip against the centre line below the lens.
      outline({line21to25.reversed(), lower25, centre25, lens25.reversed()}),
      // "27": the right half of the lens.
      outline({lens, centre27}),
  };
  QVector<Segment> rightSegments;
  for (int i = 0; i < 7; ++i) rightSegments.append(makeSegment(rows[i], view, right, paths[i]));
  m_craniocaudal = rightSegments;
  for (const Segment& s : rightSegments) m_craniocaudal.append(mirroredSegment(s, c));

  // The outline: from the top round the right breast to the bottom, then round the left
  // breast back to the top.
  const E rightContour = upper.then(toT).then(bump).then(fromU).then(lower);
  m_craniocaudalOutline = E::closedOutline({rightContour, rightContour.mirrored(c).reversed()});
  m_craniocaudalCentreLine = E::openStroke(E::line(P(c, 0.67), P(c, 328.67)));
}

}  // namespace bsr
