// The right column of the map: the sagittal location view (location segments 9-15, shapes
// 29-45) above the coronal location view (location segments 1-8, shapes 46-79).
//
// The segments' outer edges are pieces of the artwork's outlines, split where a segment border
// meets them, so that the outline and the segments run along the same curves.

#include <array>
#include <cmath>

#include "PSRMapGeometry.h"

namespace psr {

namespace {

using P = QPointF;
using E = PSRPath;

E out(std::initializer_list<E> edges, bool dropClosingLine = false) {
  return E::closedOutline(edges, dropClosingLine);
}

E curves(P start, std::initializer_list<std::array<P, 3>> list) {
  E e;
  e.moveTo(start);
  for (const auto& c : list) e.curveTo(c[0], c[1], c[2]);
  return e;
}

// A closed outline of straight lines through the points.
E polygon(std::initializer_list<P> points) {
  return E::closedOutline({E::polyline(QVector<P>(points))});
}

}  // namespace

void PSRMapGeometry::buildSagittalView() {
  auto L = [this](int n) -> PSRPath& { return m_locations[n - 1]; };
  auto A = [this](int n) -> PSRPath& { return m_shapes[n - 1]; };

  // Segment borders: anterior/posterior, apex/mid, mid/base.
  const P ap0(170.48, 167.57), ap1(176.04, 187.92), ap2(183.19, 214.06), ap3(190.5, 240.8);
  const P am0(154.02, 194.35), am2(207.77, 178.66);
  const P mb0(152.02, 223.68), mb2(217.3, 203.52);
  const E apA = E::line(ap0, ap1), apM = E::line(ap1, ap2), apB = E::line(ap2, ap3);
  const E amA = E::line(am0, ap1), amP = E::line(ap1, am2);
  const E mbA = E::line(mb0, ap2), mbP = E::line(ap2, mb2);

  // The gland outline, in pieces split at the border points.
  const E s13a = E::curve(am0, P(156.3, 187.31), P(159.17, 181.16), P(160.7, 179.09));
  const E s13b = E::curve(P(160.7, 179.09), P(162.35, 176.85), P(166.17, 171.78), ap0);
  const E s12c = E::curve(am2, P(211.45, 186.81), P(216.22, 198.01), mb2);
  const E o4 = E::smooth({ap0, P(179.62, 161.29)}, P(4.31, -4.21), P(4.58, -2.37));
  const E o5 = E::curve(P(179.62, 161.29), P(184.2, 158.92), P(189.6, 158.92), P(194.33, 159.75));
  const E o67 =
      E::smooth({P(194.33, 159.75), P(203.72, 169.98), am2}, P(4.73, 0.83), P(3.68, 8.15));
  const E o9 = E::smooth({mb2, P(217.32, 203.61)}, P(1.08, 5.51), P(1.08, 5.51));
  const E back = E::smooth({P(217.32, 203.61), P(220.54, 218.02), P(221.66, 223.64),
                            P(218.02, 231.78), P(212.27, 233.88)},
                           P(1.08, 5.51));
  // The duct channel cut into the upper posterior side, down to its tip near the urethra.
  const E channel = E::smooth({P(212.27, 233.88), P(211.12, 229.44), P(204.7, 209.79),
                               P(190.43, 190.48), P(189.46, 190.85), P(190.43, 194.09),
                               P(203.23, 215.85), P(206.12, 228.31), P(206.25, 235.57)});
  const E front =
      E::smooth({P(206.25, 235.57), P(194.05, 240.05), ap3, P(182, 244.54), P(172.33, 247.48),
                 P(162.1, 243.27), P(161.26, 235.57), P(158.04, 230.1), P(154.25, 229.82), mb0,
                 P(152.01, 223.64), P(150.61, 211.88), am0},
                {}, P(2.28, -7.04));
  // The segments close the channel's mouth with one curve; the vesicle segment rests on it.
  const P v9Start(210.3, 234.31), v9Corner(206.68, 235.38);
  const E mouth = E::interpolating(P(212.27, 233.88), v9Start, v9Corner, P(206.25, 235.57));

  // The vesicle contour, shared by segment 9 and shape 45.
  const E contour =
      E::smooth({P(211.71, 235.57), P(216.33, 238.37), P(223.62, 242.36), P(231.33, 247.49),
                 P(233.57, 252.14), P(240.02, 259.25), P(241.7, 265.84), P(233.85, 279.43),
                 P(227.26, 277.79), P(220.76, 277.88), P(214.23, 269.17), P(211.57, 266.68),
                 P(207.78, 260.58), P(207.78, 256.55), P(204.98, 252.14), P(205.68, 246.78),
                 P(203.44, 245.38), P(206.1, 236.84)});

  L(9) = out({E::smooth({v9Start, P(211.71, 235.57)}, P(1, 0.3), P(1, 0.6)), contour,
              E::smooth({P(206.1, 236.84), v9Corner}, P(0.2, -1), P(1, -0.3)),
              E::line(v9Corner, v9Start)});
  L(10) = out({o4, o5, o67, amP.reversed(), apA.reversed()});
  L(11) =
      out({back.slice(3, 4), mouth, front.slice(0, 2), apB.reversed(), mbP, o9, back.slice(0, 3)});
  L(12) = out({amP, s12c, mbP.reversed(), apM.reversed()});
  L(13) = out({s13a, s13b, apA, amA.reversed()});
  L(14) = out({front.slice(4, 9), mbA, apB, front.slice(2, 4)});
  L(15) = out({front.slice(10, 12), amA, apM, mbA.reversed(), front.slice(9, 10)});

  // Shape 29, the peripheral-zone region: the outline's posterior side and the zone border,
  // less the channel. The border crosses the channel at two of its vertices.
  E s13b1, s13b2;
  s13b.splitNear(P(169.22, 168.84), &s13b1, &s13b2);
  const E border =
      E::smooth({s13b2.start(), P(164.34, 187.82), P(168.41, 201.27), P(177.09, 205.92),
                 P(200.08, 225.31), P(206.12, 228.31), P(211.12, 229.44), P(214.65, 228.84),
                 P(220.54, 222.81), P(220.76, 220.4), P(220.54, 218.02)});
  A(29) = out({o5, o67, s12c, o9, back.slice(0, 1), border.slice(6, 10).reversed(),
               channel.slice(1, 7), border.slice(0, 5).reversed(), s13b2, o4});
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
  A(36) = out(
      {front.slice(11, 12), s13a, s13b, o4, o5, o67, s12c, o9, back, channel, front.slice(0, 11)});
  A(37) = E::openStroke(E::line(P(189.64, 237.92), P(171.01, 169.5)));
  A(38) = E::openStroke(E::line(P(154.89, 222.75), P(215.4, 204.2)));
  A(39) = E::openStroke(E::line(P(156.91, 193.46), P(205.86, 179.25)));
  A(40) = E::openStroke(E::smooth({P(186.14, 156.81), P(190.43, 179.93), P(189.43, 193.48),
                                   P(189.43, 209.68), P(179.76, 224), P(162.1, 236.84)}));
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
                           P(196.99, 202.51), P(190.43, 193.25), P(189.43, 193.48)})));
}

void PSRMapGeometry::buildCoronalView() {
  auto L = [this](int n) -> PSRPath& { return m_locations[n - 1]; };
  auto A = [this](int n) -> PSRPath& { return m_shapes[n - 1]; };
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
  const E outerUp = E::curve(V2, P(144.0, 55.5), P(142.72, 66.3), V3);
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
  const E cap = E::smooth({P(183.87, 93.01), P(183.94, 92.08), P(184.0, 91.22), P(182.6, 88.63),
                           P(181.3, 88.33), P(179.06, 89.3), ductOut.start()});
  L(7) = out({cap.slice(1, 6), ductOut, vesicle, cap.slice(0, 1)});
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
