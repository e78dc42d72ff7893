// The right column of the map: the sagittal location view (location segments 9-15, shapes
// 29-45) above the coronal location view (location segments 1-8, shapes 46-79).
//
// The segments' outer edges are pieces of the artwork's outlines, split where a segment border
// meets them, so that the outline and the segments run along the same curves.

#include <array>
#include <cmath>
#include <utility>

#include "PSRMapGeometry.h"
#include "PSRMapPieces.h"

namespace psr {

namespace {

using P = QPointF;
using E = kit::Path;

using mappieces::hermite;
using mappieces::out;

E curves(P start, std::initializer_list<std::array<P, 3>> list) {
  E e;
  e.moveTo(start);
  for (const auto& c : list) e.curveTo(c[0], c[1], c[2]);
  return e;
}

using Curve = kit::Path::Element;

// The one curve of a one-curve edge.
const Curve& only(const E& e) {
  return e.elements().first();
}

QPointF at(const E& e, double t) {
  const Curve& c = only(e);
  const double s = 1 - t;
  return e.start() * (s * s * s) + c.c1 * (3 * s * s * t) + c.c2 * (3 * s * t * t) +
         c.p * (t * t * t);
}

QPointF derivative(const E& e, double t) {
  const Curve& c = only(e);
  const double s = 1 - t;
  return (c.c1 - e.start()) * (3 * s * s) + (c.c2 - c.c1) * (6 * s * t) +
         (c.p - c.c2) * (3 * t * t);
}

// The same cubic over the parameter range [t0, t1] (either may lie outside [0, 1], which extends
// the curve beyond its ends), by its polar form.
E extended(const E& e, double t0, double t1) {
  const Curve& c = only(e);
  const P q[4] = {e.start(), c.c1, c.c2, c.p};
  auto blossom = [&](double u, double v, double w) {
    P a[3], b[2];
    for (int i = 0; i < 3; ++i) a[i] = q[i] + (q[i + 1] - q[i]) * u;
    for (int i = 0; i < 2; ++i) b[i] = a[i] + (a[i + 1] - a[i]) * v;
    return b[0] + (b[1] - b[0]) * w;
  };
  return E::curve(blossom(t0, t0, t0), blossom(t0, t0, t1), blossom(t0, t1, t1),
                  blossom(t1, t1, t1));
}

// The parameter of the curve's point nearest to p, searched over [lo, hi].
double nearest(const E& e, P p, double lo = 0, double hi = 1) {
  double best = lo, bestDistance = 1e300;
  for (int round = 0; round < 3; ++round) {
    const double step = (hi - lo) / 2000;
    for (int i = 0; i <= 2000; ++i) {
      const double t = lo + i * step;
      const P d = at(e, t) - p;
      if (std::hypot(d.x(), d.y()) < bestDistance) {
        bestDistance = std::hypot(d.x(), d.y());
        best = t;
      }
    }
    lo = best - step, hi = best + step;
  }
  return best;
}

// The given curve carried on beyond its ends until it passes the points from and to; the two
// ends are then moved onto those points (the curve's shape hardly changes: they lay within a few
// hundredths of it).
E extendedTo(const E& e, P from, P to) {
  const double t0 = nearest(e, from, -2, 0.5), t1 = nearest(e, to, 0.5, 3);
  const E x = extended(e, t0, t1);
  const Curve& c = only(x);
  return E::curve(from, c.c1, c.c2, to);
}

// Splits a one-curve edge at parameter t.
void splitAt(const E& e, double t, E* first, E* second) {
  const Curve& c = only(e);
  E::splitCurve(e.start(), c.c1, c.c2, c.p, t, first, second);
}

// The parameters where two one-curve edges cross, starting from their points nearest to `near`.
std::pair<double, double> crossing(const E& a, const E& b, P near) {
  double s = nearest(a, near), t = nearest(b, near);
  for (int i = 0; i < 50; ++i) {
    const P f = at(a, s) - at(b, t), da = derivative(a, s), db = -derivative(b, t);
    const double det = da.x() * db.y() - da.y() * db.x();
    if (std::abs(det) < 1e-12) break;
    s -= (f.x() * db.y() - f.y() * db.x()) / det;
    t -= (da.x() * f.y() - da.y() * f.x()) / det;
  }
  return {s, t};
}

// A closed outline of straight lines through the points.
E polygon(std::initializer_list<P> points) {
  return E::closedOutline({E::polyline(QVector<P>(points))});
}

}  // namespace

void PSRMapGeometry::buildSagittalView() {
  auto L = [this](int n) -> kit::Path& { return m_locations[n - 1]; };
  auto A = [this](int n) -> kit::Path& { return m_shapes[n - 1]; };

  // Segment borders: anterior/posterior, apex/mid, mid/base.
  const P ap0(170.48, 167.57), ap1(176.04, 187.92), ap2(183.19, 214.06), ap3(190.5, 240.8);
  const P am0(154.02, 194.35), am2(207.77, 178.66);
  const P mb0(152.02, 223.68), mb2(217.3, 203.52);
  const E apA = E::line(ap0, ap1), apM = E::line(ap1, ap2);
  const E amA = E::line(am0, ap1), amP = E::line(ap1, am2);
  const E mbP = E::line(ap2, mb2);

  // The outer edges of segments 13 and 12, as given; the gland outline carries them on to its
  // own vertices.
  const E s13a = E::curve(am0, P(156.3, 187.31), P(159.17, 181.16), P(160.7, 179.09));
  const E s13b = E::curve(P(160.7, 179.09), P(162.35, 176.85), P(166.17, 171.78), ap0);
  const E s12c = E::curve(am2, P(211.45, 186.81), P(216.22, 198.01), mb2);

  // The gland outline (shape 36): 23 curves from its most anterior point, anticlockwise.
  const P V0(150.61, 211.88), V1(160.7, 179.09), V2(179.62, 161.29), V3(194.33, 159.75),
      V4(203.72, 169.98), V5(217.32, 203.61), V6(221.66, 223.64), V7(218.02, 231.78),
      V8(212.27, 233.88), V15(206.25, 235.57);
  auto tangentAtEnd = [](const E& e) { return derivative(e, 1); };
  auto tangentAtStart = [](const E& e) { return derivative(e, 0); };
  const E c1 = extendedTo(s13a, V0, V1);
  const E c2 = extendedTo(s13b, V1, V2);
  const E c5 = extendedTo(s12c, V4, V5);
  const E c3 = E::curveReaching(V2, tangentAtEnd(c2), V3, P(1, 0.18), true, 159.25);
  const E c4 = hermite(V3, tangentAtEnd(c3), V4, tangentAtStart(c5));
  const E c6 = E::curveReaching(V5, tangentAtEnd(c5), V6, P(-0.25, 1), false, 221.68);
  const E c78 = E::smooth({V6, V7, V8}, P(-0.25, 1), P(-1, -0.1));
  // The duct channel cut into the upper posterior side, down to its tip near the urethra.
  const E channel = E::smooth({V8, P(204.7, 209.79), P(190.43, 190.48), P(189.46, 190.85),
                               P(190.43, 194.09), P(203.23, 215.85), V15},
                              P(-0.25, -1), P(0.05, 1));
  // Past (194.05, 240.05) the base runs flat for a while and passes the anteroposterior
  // border's end (190.5, 240.8) before it rises towards the anterior side.
  const P F1(194.05, 240.05), F2(182, 244.54);
  const P dF1 = P(-1, 0.14) / std::hypot(1, 0.14), dF2 = P(-1, 0.34) / std::hypot(1, 0.34);
  const double lF = std::hypot(F2.x() - F1.x(), F2.y() - F1.y());
  const E front = E::smooth({V15, F1}, P(-1, 0.1), dF1)
                      .then(E::curve(F1, F1 + dF1 * (0.5 * lF), F2 - dF2 * (0.25 * lF), F2))
                      .then(E::smooth({F2, P(172.33, 247.48), P(162.1, 243.27), P(161.26, 235.57),
                                       P(158.04, 230.1), P(154.25, 229.82), P(152.01, 223.64), V0},
                                      dF2, -tangentAtStart(c1)));
  A(36) = E::closedOutline({c1, c2, c3, c4, c5, c6, c78, channel, front});

  // The segments split the outline where their borders meet it.
  E c2b, c5a, c5b, f1a, f1b, f8a, f8b, c1a;
  splitAt(c2, nearest(c2, ap0), nullptr, &c2b);
  splitAt(c5, nearest(c5, am2), &c5a, &c5b);
  splitAt(c5, nearest(c5, mb2), nullptr, &c5b);
  splitAt(front.slice(1, 2), nearest(front.slice(1, 2), ap3), &f1a, &f1b);
  splitAt(front.slice(7, 8), nearest(front.slice(7, 8), mb0), &f8a, &f8b);
  splitAt(c1, nearest(c1, am0), &c1a, nullptr);
  // Where segments 12 and 13 are given, the pieces end on their corners (a few thousandths
  // away), so that the straight borders are shared exactly.
  auto withEnds = [](const E& e, P a, P b) {
    const Curve& k = only(e);
    return E::curve(a, k.c1 + (a - e.start()), k.c2 + (b - k.p), b);
  };
  c2b = withEnds(c2b, ap0, c2b.end());
  c5a = withEnds(c5a, c5a.start(), am2);
  c5b = withEnds(c5b, mb2, c5b.end());
  c1a = withEnds(c1a, c1a.start(), am0);
  // Where the outline is no given segment edge, the borders end on it (within 0.012 of their
  // named points), so that the segments meet it without a seam.
  const P ap3s = f1a.end(), mb0s = f8a.end();
  const E apB = E::line(ap2, ap3s), mbA = E::line(mb0s, ap2);
  // The segments close the channel's mouth with one curve; the vesicle segment rests on it.
  const P v9Start(210.3, 234.31), v9Corner(206.68, 235.38);
  const E mouth = E::interpolating(V8, v9Start, v9Corner, V15);

  // The vesicle contour, shared by segment 9 and shape 45; its top and its anterior side
  // swell a little beyond the vertices there.
  const E contourLow =
      E::smooth({P(211.71, 235.57), P(216.33, 238.37), P(223.62, 242.36), P(231.33, 247.49),
                 P(233.57, 252.14), P(240.02, 259.25), P(241.7, 265.84), P(233.85, 279.43)},
                {}, P(-0.75, 1));
  const E contourTop = E::curveReaching(P(233.85, 279.43), P(-0.75, 1), P(227.26, 277.79),
                                        P(-1, -0.5), true, 279.61);
  const E contourHigh =
      E::smooth({P(227.26, 277.79), P(220.76, 277.88), P(214.23, 269.17), P(211.57, 266.68),
                 P(207.78, 260.58), P(207.78, 256.55), P(204.98, 252.14)},
                P(-1, -0.5), P(-0.1, -1));
  // The lobe below the notch at (205.68, 246.78) bulges out a little past (203.44, 245.38).
  const E contourSide = hermite(P(204.98, 252.14), P(-0.1, -1), P(205.68, 246.78), P(0.1, -1));
  const E contourEnd = hermite(P(205.68, 246.78), P(-1, -0.5), P(203.44, 245.38), P(-0.35, -1))
                           .then(E::curveReaching(P(203.44, 245.38), P(-0.35, -1), P(206.1, 236.84),
                                                  P(0.3, -1), false, 203.4));
  const E contour =
      contourLow.then(contourTop).then(contourHigh).then(contourSide).then(contourEnd);

  L(9) = out({E::smooth({v9Start, P(211.71, 235.57)}, P(1, 0.3), P(1, 0.6)), contour,
              E::smooth({P(206.1, 236.84), v9Corner}, P(0.2, -1), P(1, -0.3)),
              E::line(v9Corner, v9Start)});
  L(10) = out({c2b, c3, c4, c5a, amP.reversed(), apA.reversed()});
  L(11) = out({c78.slice(1, 2), mouth, front.slice(0, 1), f1a, apB.reversed(), mbP, c5b, c6,
               c78.slice(0, 1)});
  L(12) = out({amP, s12c, mbP.reversed(), apM.reversed()});
  L(13) = out({s13a, s13b, apA, amA.reversed()});
  L(14) = out({front.slice(3, 7), f8a, mbA, apB, f1b, front.slice(2, 3)});
  L(15) = out({front.slice(8, 9), c1a, amA, apM, mbA.reversed(), f8b});

  // The peripheral-zone border (shape 43) runs from the outline's apical side across the
  // duct channel to its posterior side; the region (shape 29) lies between them.
  E c2s, c2u;
  splitAt(c2, nearest(c2, P(169.22, 168.84)), &c2s, nullptr);
  splitAt(c2, nearest(c2, P(169.23, 168.82)), nullptr, &c2u);
  E c6a, c6b;
  splitAt(c6, nearest(c6, P(220.54, 218.02)), &c6a, &c6b);
  const P bStart = c2s.end(), bEnd = c6a.end();
  const E borderLow = E::smooth(
      {bStart, P(164.34, 187.82), P(168.41, 201.27), P(177.09, 205.92), P(200.08, 225.31)},
      P(-0.2, 1), P(1, 0.45));
  const E borderCross =
      E::curveReaching(P(200.08, 225.31), P(1, 0.45), P(214.65, 228.84), P(1, -0.3), true, 229.46);
  const E borderEnd = E::smooth({P(214.65, 228.84), P(220.54, 222.81)}, P(1, -0.3), P(0.1, -1))
                          .then(E::curveReaching(P(220.54, 222.81), P(0.1, -1), bEnd,
                                                 -tangentAtEnd(c6a), false, 220.76));
  const E border = borderLow.then(borderCross).then(borderEnd);
  // Where the border crosses the channel's two edges.
  const E chPost = channel.slice(0, 1), chAnt = channel.slice(5, 6);
  const auto [x1b, x1c] = crossing(borderCross, chAnt, P(206.13, 228.31));
  const auto [x2b, x2c] = crossing(borderCross, chPost, P(211.12, 229.44));
  E bc1, bc3, chPostIn, chAntIn;
  splitAt(borderCross, x1b, &bc1, nullptr);
  splitAt(borderCross, x2b, nullptr, &bc3);
  splitAt(chPost, x2c, nullptr, &chPostIn);
  splitAt(chAnt, x1c, &chAntIn, nullptr);
  A(29) = out({c3, c4, c5, c6a, E::line(bEnd, bEnd), borderEnd.reversed(), bc3.reversed(), chPostIn,
               channel.slice(1, 5), chAntIn, bc1.reversed(), borderLow.reversed(),
               E::line(bStart, c2u.start()), c2u});
  A(30) = curves(P(191.32, 229.78), {{P(202.29, 218.72), P(205.23, 198.61), P(197.91, 184.86)},
                                     {P(190.58, 171.12), P(175.75, 168.94), P(164.79, 180.01)},
                                     {P(153.83, 191.07), P(150.88, 211.19), P(158.21, 224.93)},
                                     {P(165.53, 238.68), P(180.36, 240.85), P(191.32, 229.78)}})
              .close();
  A(31) = E();
  A(31)
      .moveTo(P(210.87, 243.97))
      .lineTo(P(212.55, 259.53))
      .curveTo(P(212.55, 259.53), P(214.79, 258.55), P(214.65, 257.85))
      .curveTo(P(214.51, 257.15), P(212.76, 250.28), P(212.76, 250.28))
      .lineTo(P(210.87, 243.97))
      .close();
  A(32) = curves(P(211.71, 240.81), {{P(211.71, 240.81), P(218.57, 248.97), P(219.42, 249.13)},
                                     {P(220.26, 249.3), P(220.76, 247.49), P(220.76, 247.49)},
                                     {P(220.76, 247.49), P(217.6, 246.22), P(217.32, 245.52)},
                                     {P(217.03, 244.81), P(211.71, 240.81), P(211.71, 240.81)}})
              .close();
  A(33) = polygon({P(219.98, 261.49), P(225.3, 272.95), P(222.64, 272.95), P(219.98, 261.49)});
  A(34) = polygon({P(227.82, 265.42), P(235.11, 270.6), P(234.27, 272.95), P(227.26, 265.42),
                   P(227.82, 265.42)});
  A(35) = polygon(
      {P(223.34, 254.03), P(232.03, 259.53), P(232.03, 261.49), P(226, 257.15), P(223.34, 254.03)});
  A(37) = E::openStroke(E::line(P(189.64, 237.92), P(171.01, 169.5)));
  A(38) = E::openStroke(E::line(P(154.89, 222.75), P(215.4, 204.2)));
  A(39) = E::openStroke(E::line(P(156.91, 193.46), P(205.86, 179.25)));
  // The posterior wall swells a little behind (190.43, 179.93) on its way up to the channel.
  A(40) = E::openStroke(
      E::smooth({P(186.14, 156.81), P(190.43, 179.93)}, P(0.5, 1), P(0.05, 1))
          .then(E::curveReaching(P(190.43, 179.93), P(0.05, 1), P(189.43, 193.48), P(0, 1), false,
                                 190.46))
          .then(E::smooth({P(189.43, 193.48), P(189.43, 209.68), P(179.76, 224), P(162.1, 236.84)},
                          P(0, 1))));
  A(41) = curves(P(181.72, 158.35), {{P(183.4, 164.1), P(186.36, 175.45), P(186.14, 182.59)},
                                     {P(185.92, 189.74), P(183.96, 195.08), P(182.56, 196.83)},
                                     {P(181.16, 198.57), P(168.97, 207.12), P(165.32, 211.88)},
                                     {P(161.68, 216.65), P(155.93, 222.39), P(154.25, 229.82)}});
  A(42) = curves(P(179.62, 159.25), {{P(181.72, 166.62), P(184.94, 179.37), P(184.66, 183.29)},
                                     {P(184.38, 187.22), P(184.7, 188.9), P(184.68, 192.13)}});
  A(43) = E::openStroke(border);
  A(44) = E::openStroke(
      E::smooth({P(189.52, 195.47), P(192.55, 209.18), P(191.03, 226.08), P(186.14, 240.81)})
          .then(
              E::curve(P(186.14, 240.81), P(185.22, 241.59), P(185.22, 241.59), P(185.22, 241.59)))
          .then(E::line(P(185.22, 241.59), P(182, 244.54))));
  A(45) = E::openStroke(
      E::smooth({P(189.52, 190.58), P(200.78, 204.21), P(206.81, 216.93), P(211.71, 235.57)})
          .then(contour)
          .then(E::smooth({P(206.1, 236.84), P(206.94, 229.82), P(204.28, 217.15),
                           P(196.99, 202.51), P(190.43, 193.25)},
                          {}, P(-0.6, -0.8)))
          // The anterior wall hooks round onto the posterior urethral wall.
          .then(E::curveReaching(P(190.43, 193.25), P(-0.6, -0.8), P(189.43, 193.48), P(0.3, 1),
                                 false, 189.29)));
}

void PSRMapGeometry::buildCoronalView() {
  auto L = [this](int n) -> kit::Path& { return m_locations[n - 1]; };
  auto A = [this](int n) -> kit::Path& { return m_shapes[n - 1]; };
  constexpr double kAxis = 188.26, kSideBorder = 188.25;
  constexpr double kApexMid = 41.5, kMidBase = 67.62;
  auto mir = [](const E& e) { return e.mirrored(kAxis, kSideBorder, 0.001); };

  // Outline of the right half (the patient's right, left of the drawing), shape 75.
  const P V0(181.93, 16.76), V1(165.06, 27.63), V2(145.72, 52.33), V3(143.51, 73.25),
      V16(181.93, 75.14), V17(184.61, 51.28), V18(184.61, 46.55), V19(181.35, 44.66),
      V20(181.14, 31.21);
  // Bulging so that the apex/mid border meets it at x 152.26.
  const P outerDir = P(-1.72, 3.17) / std::hypot(1.72, 3.17);
  const E outerLow = E::smooth({V0, V1}, {}, P(-7.51, 3.62))
                         .then(E::curve(V1, P(157.75, 31.25), V2 - outerDir * 6, V2));
  const E outerUp = E::curveReaching(V2, outerDir, V3, P(0.79, 6.95), false, 143.26);
  const E baseContour =
      E::smooth({V3, P(145.83, 76.09), P(148.45, 75.46), P(145.83, 81.45), P(148.56, 86.28),
                 P(150.03, 86.28), P(152.34, 90.49), P(157.18, 92.06), P(160.54, 93.85),
                 P(164.53, 92.59), P(167.79, 93.85), P(169.37, 92.91), P(175.89, 89.02), V16},
                P(0.79, 6.95));
  // Reaching x 182.85 at the mid/base border, the inner end of the base segment.
  const E innerUp = E::curve(V16, P(183.15, 68.65), P(183.3, 57.0), V17);
  // The inner side bulges to x 184.85 where the channel is narrowest, then steps outwards
  // under the end of the channel wall (181.92, 45.31).
  const E innerBulge = E::curve(V17, P(184.93, 49.9), P(184.93, 47.9), V18);
  const E innerStep = E::interpolating(V18, P(183.3, 46.2), P(181.92, 45.31), V19);
  const E innerLow = E::smooth({V19, V20, V0}, P(-0.2, -1));
  A(75) = out({outerLow, outerUp, baseContour, innerUp, innerBulge, innerStep, innerLow});
  A(72) = mir(A(75));

  // Right vesicle with its duct band, shape 76: down the channel as the medial wall, around
  // the vesicle, and up again as the lateral wall.
  const E wallTop =
      E::smooth({P(167.79, 138.41), P(180.51, 130.64), P(187.66, 114.77)}, {}, P(0.14, -14.77));
  const E wall = E::curve(P(187.66, 114.77), P(187.8, 100.0), P(188.24, 52.0), P(188.29, 44.13));
  const E duct = E::smooth(
      {P(188.29, 44.13), P(185.87, 44.87), P(184.84, 58.64), P(179.14, 89.22), P(167.79, 95.43)});
  const E vesicle =
      E::smooth({P(167.79, 95.43),  P(159.8, 97.42),   P(155.7, 101.21),  P(148.56, 102.68),
                 P(144.04, 106.15), P(142.14, 109.41), P(136.78, 111.61), P(132.69, 119.92),
                 P(135.1, 126.33),  P(137.73, 133.37), P(146.25, 136.63), P(152.55, 132.84),
                 P(157.39, 132.84), P(159.91, 129.48), P(164.85, 127.27), P(167.69, 122.96),
                 P(173.68, 119.49), P(176.73, 112.69), P(180.19, 107.62), P(183.87, 93.01)});
  const E ductLine = E::line(P(183.87, 93.01), P(184.84, 79.13));
  const E lateral =
      E::smooth({P(184.84, 79.13), P(180.19, 110.14), P(164.05, 129.69), P(155.7, 135.26)});
  A(76) = E::openStroke(wallTop.then(wall).then(duct).then(vesicle).then(ductLine).then(lateral));
  A(73) = mir(A(76));
  A(77) = curves(P(185.36, 16.24), {{P(185.36, 21.14), P(184.59, 41.02), P(183.94, 42.17)},
                                    {P(183.3, 43.31), P(181.92, 45.31), P(181.92, 45.31)}});
  A(74) = curves(P(191.16, 16.24), {{P(191.16, 21.14), P(191.93, 41.02), P(192.58, 42.17)},
                                    {P(193.22, 43.31), P(194.6, 45.31), P(194.6, 45.31)}});

  // Location segments of the right side; the left side is their mirror image.
  E toApexMid, fromApexMid;
  outerLow.slice(1, 2).splitAtY(kApexMid, &toApexMid, &fromApexMid);
  E toMidBase, fromMidBase;
  outerUp.splitAtY(kMidBase, &toMidBase, &fromMidBase);
  E innerBase, innerMid;
  innerUp.splitAtY(kMidBase, &innerBase, &innerMid);
  E wallUpper, wallMid, wallLower, rest;
  wall.splitAtY(kMidBase, &wallUpper, &rest);
  rest.splitAtY(50.03, &wallMid, &wallLower);
  const P apexMidStart(180.85, kApexMid), border0(kSideBorder, kApexMid),
      innerBaseEnd = innerBase.end(), outerBaseEnd = toMidBase.end();

  L(1) = out({baseContour.reversed(), fromMidBase.reversed(), E::line(outerBaseEnd, innerBaseEnd),
              innerBase.reversed()});
  L(2) = out({E::line(apexMidStart, toApexMid.end()), toApexMid.reversed(),
              outerLow.slice(0, 1).reversed(),
              E::polyline({V0, P(V0.x(), 16.74), P(kSideBorder, 16.74), border0, apexMidStart})},
             true);
  L(3) =
      out({E::line(wallMid.end(), border0), E::line(border0, apexMidStart),
           E::line(apexMidStart, toApexMid.end()), fromApexMid, toMidBase,
           E::line(outerBaseEnd, innerBaseEnd), E::line(innerBaseEnd, wallUpper.end()), wallMid});
  L(4) = mir(L(1));
  L(5) = mir(L(2));
  L(6) = mir(L(3));

  // Vesicle segments: the vesicle's contour, closed at its lower inner end by a short cap.
  E ductIn, ductOut;
  duct.slice(3, 4).splitNear(P(178.96, 89.38), &ductIn, &ductOut);
  // The cap: straight down from the vesicle's medial corner, round the duct band's end and
  // along its top, then a step onto the duct band.
  const P capA(183.87, 93.01), capB(183.94, 92.08), capC(184.0, 91.22), capD(182.6, 88.63),
      capE(179.06, 89.3);
  const E cap = E::smooth({capB, capC, capD}, P(0.1, -1), P(-1, -0.35))
                    .then(E::curveReaching(capD, P(-1, -0.35), capE, P(-1, 0.5), true, 88.33))
                    .then(E::line(capE, ductOut.start()));
  L(7) = out({cap, ductOut, vesicle, E::line(capA, capB)});
  L(8) = mir(L(7));

  // Transition-zone lobes.
  A(46) = curves(P(224.76, 56.3), {{P(224.76, 44.24), P(218.01, 34.47), P(209.68, 34.47)},
                                   {P(201.35, 34.47), P(194.6, 44.24), P(194.6, 56.3)},
                                   {P(194.6, 68.35), P(201.35, 78.12), P(209.68, 78.12)},
                                   {P(214.51, 78.12), P(218.81, 74.84), P(221.57, 69.73)},
                                   {P(223.57, 66.03), P(224.76, 61.37), P(224.76, 56.3)}})
              .close();
  A(47) = curves(P(151.76, 56.3), {{P(151.76, 44.24), P(158.51, 34.47), P(166.84, 34.47)},
                                   {P(175.17, 34.47), P(181.92, 44.24), P(181.92, 56.3)},
                                   {P(181.92, 68.35), P(175.17, 78.12), P(166.84, 78.12)},
                                   {P(162.01, 78.12), P(157.71, 74.84), P(154.95, 69.73)},
                                   {P(152.95, 66.03), P(151.76, 61.37), P(151.76, 56.3)}})
              .close();

  // Fold marks and creases, left side (48-59), then right side (60-71).
  A(48) = curves(P(204, 106.99), {{P(204, 106.99), P(210.31, 113.61), P(210.83, 113.93)},
                                  {P(211.36, 114.24), P(208.94, 113.93), P(208.2, 113.93)},
                                  {P(207.47, 113.93), P(205.89, 111.87), P(205.58, 110.69)},
                                  {P(205.26, 109.51), P(204, 106.99), P(204, 106.99)}})
              .close();
  A(49) = out({E::smooth({P(207.45, 103.12), P(214.3, 105.1), P(218.82, 105.1)}),
               E::line(P(218.82, 105.1), P(218.3, 108.36)),
               E::smooth({P(218.3, 108.36), P(214.62, 106.99), P(207.45, 103.12)})});
  A(50) = curves(P(223.44, 118.66), {{P(223.44, 118.66), P(228.38, 120.76), P(230.7, 121.18)},
                                     {P(233.01, 121.6), P(236.48, 121.18), P(236.48, 121.18)}})
              .lineTo(P(234.27, 118.66))
              .lineTo(P(223.44, 118.66))
              .close();
  A(51) = out({E::smooth({P(218.82, 117.24), P(227.44, 124.18), P(228.49, 127.59)}),
               E::line(P(228.49, 127.59), P(226.39, 127.59)),
               E::smooth({P(226.39, 127.59), P(224.76, 124.18), P(218.82, 117.24)})});
  struct Crease {
    int number;
    P a, c1, c2, b;
  };
  const Crease creases[] = {
      {52, {221.57, 69.74}, {224.3, 71.81}, {226.53, 72.81}, {228.07, 75.46}},
      {53, {223.66, 83.41}, {224.94, 84.7}, {225.59, 85.41}, {226.49, 86.28}},
      {54, {216.03, 89.21}, {217.47, 90.63}, {219.35, 92.06}, {219.35, 92.06}},
      {55, {210.91, 98.63}, {210.11, 97.34}, {208.73, 95.43}, {208.73, 95.43}},
      {56, {220.69, 104.56}, {220.69, 104.56}, {221.08, 102.76}, {220.82, 101.21}},
      {57, {222.75, 129.7}, {223.52, 130.73}, {224.55, 130.57}, {223.97, 132.84}},
      {58, {208.73, 120.01}, {208.83, 121.83}, {208.84, 122.97}, {208.84, 122.97}},
      {59, {202.9, 112.03}, {201.09, 112.29}, {199.8, 112.69}, {199.8, 112.69}},
      {64, {154.95, 69.74}, {152.22, 71.81}, {150, 72.81}, {148.45, 75.46}},
      {65, {152.87, 83.41}, {151.58, 84.7}, {150.93, 85.41}, {150.03, 86.28}},
      {66, {160.49, 89.21}, {159.06, 90.63}, {157.18, 92.06}, {157.18, 92.06}},
      {67, {165.62, 98.63}, {166.41, 97.34}, {167.79, 95.43}, {167.79, 95.43}},
      {68, {155.84, 104.56}, {155.84, 104.56}, {155.45, 102.76}, {155.7, 101.21}},
      {69, {153.77, 129.7}, {153, 130.73}, {151.98, 130.57}, {152.55, 132.84}},
      {70, {167.79, 120.01}, {167.7, 121.83}, {167.69, 122.97}, {167.69, 122.97}},
      {71, {173.63, 112.03}, {175.44, 112.29}, {176.73, 112.69}, {176.73, 112.69}},
  };
  for (const Crease& c : creases) A(c.number) = E::openStroke(E::curve(c.a, c.c1, c.c2, c.b));
  A(60) = curves(P(172.52, 106.99), {{P(172.52, 106.99), P(166.21, 113.61), P(165.69, 113.93)},
                                     {P(165.16, 114.24), P(167.58, 113.93), P(168.32, 113.93)},
                                     {P(169.05, 113.93), P(170.63, 111.87), P(170.95, 110.69)},
                                     {P(171.26, 109.51), P(172.52, 106.99), P(172.52, 106.99)}})
              .close();
  A(61) = mir(A(49));
  A(62) = curves(P(151.7, 115.89), {{P(151.7, 115.89), P(146.77, 117.99), P(144.45, 118.41)},
                                    {P(142.14, 118.83), P(138.67, 118.41), P(138.67, 118.41)}})
              .lineTo(P(140.88, 115.89))
              .lineTo(P(151.7, 115.89))
              .close();
  // Mirrored and displaced: x values add up to 375.68, 3.36 higher.
  A(63) = A(51).mirrored(375.68 / 2).translated(P(0, 3.36));

  A(78) = E::openStroke(E::line(P(155.27, 41.49), P(222.25, 41.38)));
  A(79) = E::openStroke(E::line(P(146.1, 67.49), P(231.28, 67.49)));
}

}  // namespace psr
