// The left column of the map: the three axial sections (sectors 1-38, shapes 1-14), the
// seminal-vesicle row (sectors 39-40, shapes 15-26) and the circle mark (sector 41, shapes 27-28).
//
// Each section is described once, for the patient's right half (the left of the drawing); the
// other half is its mirror image in the section's axis. Points on the sectors' midline (which
// lies a few hundredths beside the artwork's axis) are kept where they are when mirroring, so
// that both halves share them.

#include <array>

#include "PSRMapGeometry.h"

namespace psr {

namespace {

using P = QPointF;
using E = PSRPath;

E out(std::initializer_list<E> edges, bool dropClosingLine = false) {
  return E::closedOutline(edges, dropClosingLine);
}

}  // namespace

void PSRMapGeometry::buildAxialSections() {
  auto S = [this](int n) -> PSRPath& { return m_sectors[n - 1]; };
  auto A = [this](int n) -> PSRPath& { return m_shapes[n - 1]; };

  // ---------------------------------------------------------------- base (sectors 1-14, 6-9)
  {
    constexpr double kAxis = 77.66, kMidline = 77.68;
    auto mir = [](const E& e) { return e.mirrored(kAxis, kMidline, 0.005); };
    const P A1(46.69, 209.08), M0(77.68, 178.17), P56(56.68, 177.57), PA(33.24, 204.58),
        V206(33.35, 206.71), Q1(34.36, 215.27), TIP(41.66, 224.62), T1(46.01, 217.24),
        T2(46.72, 209.08), T3(59.63, 199.17), T4(77.68, 199.17), T5(77.68, 209.08),
        S0(77.68, 209.42), S1(75.75, 213.58), S2(75.75, 221.11), S3(75.75, 233.42),
        STOP(77.68, 242.09), V35(35.52, 220.46), TOP(77.68, 242.92);

    // The arc between "CZ" and "PZpm", one control point Q = (56.68, 177.57) spread by 0.6.
    const E arc = E::curve(A1, P(52.684, 190.174), P(65.08, 177.81), M0);
    const E post = E::line(M0, P56);
    const E pmPl = E::line(P56, A1);
    // VP is the foot of the left side's divide between "PZpm" and "PZpl", which lies 0.71
    // further out than the mirror image of the right side's (56.68, 177.57).
    const P VP(55.97, 177.575);
    const E outer = E::smooth({P56, VP, P(45.03, 179.47), P(33.75, 195.63), P(33.22, 200.29),
                               P(33.19, 202.1), PA, V206, Q1},
                              P(-1, 0));
    const E outerPl = outer.slice(0, 6), outerPa = outer.slice(6, 8);
    const E plPa = E::line(PA, A1);
    const E horn = E::smooth({Q1, P(34.6, 216.57), TIP, T1});
    // Cornered at T2, so that the lateral side leaves the arc and the divide to its left.
    const E tzLatA = E::smooth({T1, P(45.92, 215.25), P(46.1, 212.43), P(46.41, 210.56), T2});
    const P V47(47.53, 206.83);
    const E tzLatP = E::line(T2, V47).then(E::smooth({V47, T3}, V47 - T2, P(1, 0)));
    const E tzLat = tzLatA.then(tzLatP);
    const E t2a1 = E::line(T2, A1);
    const E tzPost = E::line(T3, T4);
    const E midCz = E::line(M0, T4), midTzp = E::line(T4, T5), midTza = E::line(T5, S0),
            midAs = E::line(S0, TOP);
    const E tzDiv = E::line(T2, T5);
    const E stripLow = E::curve(S0, P(76.6, 209.42), P(75.75, 210.9), S1);
    const E stripSideLow = E::line(S1, S2), stripSideUp = E::line(S2, S3);
    const E stripTop = E::curve(S3, P(75.75, 237.9), P(76.45, 242.09), STOP);
    const E tzAnt = E::smooth({S2, P(75.19, 226.18), P(71.04, 233.77), P(63.21, 236.96),
                               P(54.58, 233.98), P(48.21, 226.64), P(46.35, 219.66), T1});
    const E antOuter = E::smooth({Q1, V35, P(49.42, 237.51), TOP}, {}, P(1, 0));

    S(1) = out({arc, midCz, tzPost.reversed(), tzLatP.reversed(), t2a1}, true);
    S(2) = out({arc, post});
    S(3) = out({tzLatP, tzPost, midTzp, tzDiv.reversed()}, true);
    S(4) = out({tzDiv, midTza, stripLow, stripSideLow, tzAnt, tzLatA});
    S(11) = out({pmPl.reversed(), outerPl, plPa});
    S(12) = out({plPa.reversed(), outerPa, horn, tzLatA, t2a1}, true);
    S(13) = out({stripLow, stripSideLow, tzAnt, horn.reversed(), antOuter, midAs.reversed()});
    S(5) = mir(S(1));
    S(6) = out({mir(arc), mir(post), mir(outer).slice(0, 1)});
    S(7) = mir(S(3));
    S(8) = mir(S(4));
    S(9) = out({E::line(P(2 * kAxis - A1.x(), A1.y()), P(2 * kAxis - VP.x(), VP.y())),
                mir(outer).slice(1, 6), mir(plPa)});
    S(10) = mir(S(12));
    S(14) = mir(S(13));

    A(6) = out({mir(antOuter).slice(1, 3), antOuter.reversed(), horn, tzAnt.reversed(), stripSideUp,
                stripTop, mir(stripTop).reversed(), mir(stripSideUp).reversed(), mir(tzAnt),
                mir(horn).reversed(), mir(antOuter).slice(0, 1)});
    A(7) = out({stripTop.reversed(), stripSideUp.reversed(), stripSideLow.reversed(),
                stripLow.reversed(), mir(stripLow), mir(stripSideLow), mir(stripSideUp),
                mir(stripTop)});
    A(8) = out({mir(outer).slice(7, 8), mir(horn), mir(tzLat), mir(tzPost), tzPost.reversed(),
                tzLat.reversed(), horn.reversed(), outer.reversed(), post.reversed(), mir(post),
                mir(outer).slice(0, 7)});
    A(9) = out({mir(tzAnt).reversed(), mir(stripSideLow).reversed(), mir(stripLow).reversed(),
                stripLow, stripSideLow, tzAnt, tzLat, tzPost, mir(tzPost).reversed(),
                mir(tzLat).reversed()});
  }

  // ---------------------------------------------------------------- mid (sectors 15-26, 1-5)
  {
    constexpr double kAxis = 77.71, kMidline = 77.75;
    auto mir = [](const E& e) { return e.mirrored(kAxis, kMidline, 0.005); };
    const P T(77.75, 162.62), E1(40.09, 143.97), HT(51.44, 151.81), J(46.38, 140.13),
        K(76.52, 132.74), W(77.71, 134.72), WD(77.75, 134.71), M1(75.97, 128.62), N1(71.87, 118.92),
        L1(71.54, 118.47), LT(44.45, 128.62), O3(33.36, 130.06), P2(32.55, 125.24), X(32.03, 117.6),
        P1(50.5, 98.6), B54(54, 98.25), B0(77.75, 98.25), C0(77.75, 128.62), TZS(72.19, 148.35);

    const E antArc = E::smooth({E1, P(43.58, 148.16), P(58.5, 158.7), T}, {}, P(1, 0));
    const E hornUp = E::smooth({E1, P(45.3, 148.0), HT});
    const E hornLow = E::smooth({HT, P(50.69, 148.12), J});
    // Leaves J below the horn, so that the anterior stroma passes between them.
    const E tzAnt =
        E::smooth({J, P(54.5, 149.6), P(62.3, 153.38), P(64.52, 153.17), TZS, K}, P(1, 1.1));
    const E wedge = E::line(K, W);
    const E tzMed = E::smooth({K, P(76.09, 129.22), M1, P(75.87, 128.18), N1, L1});
    // VD: where the divide between "PZpl" and "PZpm" meets the transition zone.
    const P VD(46.25, 123.6);
    const E tzPostLat = E::smooth(
        {L1, P(60.2, 110.98), P(56.53, 111.19), VD, LT, P(44.96, 135.14), P(45.06, 135.62), J});
    const E tzPostPm = tzPostLat.slice(0, 3), tzPostPl = tzPostLat.slice(3, 4),
            tzPost = tzPostLat.slice(0, 4), tzLat = tzPostLat.slice(4, 7);
    // The arch under the wedge, between the transition-zone halves.
    E arch = E::curve(L1, P(71.91, 118.48), P(72.21, 118.56), P(72.5, 118.75));
    arch =
        arch.then(E::curve(P(72.5, 118.75), P(73.38, 119.31), P(75.79, 123.38), P(77.71, 123.38)));
    arch =
        arch.then(E::curve(P(77.71, 123.38), P(79.62, 123.38), P(82.04, 119.31), P(82.92, 118.75)));
    arch =
        arch.then(E::curve(P(82.92, 118.75), P(83.21, 118.56), P(83.51, 118.48), P(83.88, 118.47)));
    const E tzDiv = E::line(LT, M1);
    const E plPm = E::line(VD, P1), paPl = E::line(P2, LT);
    const E outer = E::smooth(
        {E1, P(36.91, 138.95), O3, P2, X, P(35.0, 107.5), P(41.13, 102.43), P1, B54}, {}, P(1, 0));
    const E postLine = E::line(B54, B0);
    // The two "AS" sectors divide beside the wedge's tip, which belongs to the right one.
    const E midPm = E::line(B0, C0), pmTop = E::line(M1, C0), midAs = E::line(WD, T);

    S(15) = out({tzPostPl, paPl.reversed(), outer.slice(3, 7), plPm.reversed()});
    S(16) = out(
        {plPm, outer.slice(7, 8), postLine, midPm, pmTop.reversed(), tzMed.slice(2, 5), tzPostPm});
    S(17) = out({tzDiv, tzMed.slice(2, 5), tzPost});
    S(21) = out({tzLat, tzAnt, tzMed.slice(0, 2), tzDiv.reversed()});
    S(23) = out({paPl.reversed(), outer.slice(0, 3).reversed(), hornUp, hornLow, tzLat.reversed()});
    S(26) = out({midAs.reversed(), E::line(WD, W), wedge.reversed(), tzAnt.reversed(),
                 hornLow.reversed(), hornUp.reversed(), antArc});
    S(25) = out({midAs.reversed(), E::line(WD, mir(wedge).start()), mir(tzAnt).reversed(),
                 mir(hornLow).reversed(), mir(hornUp).reversed(), mir(antArc)});
    S(18) = mir(S(15));
    S(19) = mir(S(16));
    S(20) = mir(S(17));
    S(22) = mir(S(21));
    S(24) = mir(S(23));

    A(1) = out({tzAnt.slice(0, 4).reversed(), tzPostLat.reversed(), tzMed.reversed(),
                tzAnt.slice(4, 5).reversed()});
    A(2) =
        out({mir(antArc), antArc.reversed(), hornUp, hornLow, tzAnt, wedge, mir(wedge).reversed(),
             mir(tzAnt).reversed(), mir(hornLow).reversed(), mir(hornUp).reversed()});
    A(3) = mir(A(1));
    A(4) = out({mir(tzMed).slice(0, 4).reversed(), mir(wedge), wedge.reversed(), tzMed, arch,
                mir(tzMed).slice(4, 5).reversed()});
    E crescent = out({mir(outer).slice(0, 2).reversed(), mir(hornUp), mir(hornLow),
                      mir(tzPostLat).reversed(), arch.reversed(), tzPostLat, hornLow.reversed(),
                      hornUp.reversed(), outer, postLine, mir(postLine).reversed(),
                      mir(outer).slice(2, 8).reversed()});
    // The two ovals wind against the crescent, so the non-zero rule leaves them as holes.
    E leftOval;
    leftOval.moveTo(P(76.92, 119.07))
        .curveTo(P(76.68, 117.76), P(76.06, 116.77), P(75.53, 116.87))
        .curveTo(P(75.0, 116.97), P(74.77, 118.11), P(75.02, 119.43))
        .curveTo(P(75.26, 120.74), P(75.88, 121.73), P(76.41, 121.63))
        .curveTo(P(76.94, 121.53), P(77.17, 120.39), P(76.92, 119.07))
        .close();
    E rightOval;
    rightOval.moveTo(P(79.89, 116.87))
        .curveTo(P(79.36, 116.77), P(78.74, 117.76), P(78.49, 119.07))
        .curveTo(P(78.25, 120.39), P(78.48, 121.53), P(79.01, 121.63))
        .curveTo(P(79.53, 121.73), P(80.16, 120.74), P(80.4, 119.43))
        .curveTo(P(80.64, 118.11), P(80.41, 116.97), P(79.89, 116.87))
        .close();
    A(5) = crescent.appended(leftOval).appended(rightOval);
  }

  // ---------------------------------------------------------------- apex (sectors 27-38, 10-14)
  {
    constexpr double kAxis = 77.575, kMidline = 77.58;
    auto mir = [](const E& e) { return e.mirrored(kAxis, kMidline, 0.005); };
    const P Z1(75.01, 64.03), MT(75.27, 65.08), Z2(69.86, 78.81), Z3(65.34, 78.53),
        LTa(56.98, 65.08), Z4(57.76, 59.46), Z0(77.58, 65.08), HA(64.12, 84.43), TOP(77.58, 86.5),
        PB(44.61, 61.85), Q2(62.05, 34.82), BOT(77.58, 33.92), A0(77.58, 59.25), AF(67.09, 47.99),
        AFB(71.59, 46.15), AI(71.58, 47.42), AIS(77.58, 55.83);

    // Transition-zone half: from its posteromedial corner up the medial side, over the anterior
    // end and down the lateral side to its posterolateral corner.
    const E tz = E::smooth({Z1, MT, P(75.7, 67.6), Z2, P(67.08, 78.99), Z3, P(58.43, 71.13),
                            P(57.66, 68.99), LTa, Z4});
    const E tzPost = E::smooth({Z4, P(62.82, 54.21), P(64.6, 53.96), Z1});
    const E tzDiv = E::line(LTa, MT), asPm = E::line(MT, Z0);
    const E hornEnd = E::smooth({Z3, P(64.3, 81.5), HA});
    const E outer = E::smooth({BOT, Q2, P(48.3, 45.0), P(44.17, 55.92), PB, P(46.59, 69.09),
                               P(57.15, 81.27), HA, P(70.6, 86.15), TOP},
                              P(-1, 0), P(1, 0));
    const E plPm = E::line(Z4, Q2), paPl = E::line(PB, LTa);
    const E midPm = E::line(BOT, Z0), midAs = E::line(Z0, TOP);

    S(27) = out({tzDiv, tz.slice(1, 8)});
    S(36) = out({tz.slice(8, 9), tzPost, tz.slice(0, 1), tzDiv.reversed()});
    S(30) = out({asPm.reversed(), tz.slice(1, 5), hornEnd, outer.slice(7, 9), midAs.reversed()});
    S(32) = out({paPl, tz.slice(5, 8).reversed(), hornEnd, outer.slice(4, 7).reversed()});
    S(31) = out({outer.slice(1, 4).reversed(), plPm.reversed(), tz.slice(8, 9).reversed(),
                 paPl.reversed()});
    S(35) = out({midPm, asPm.reversed(), tz.slice(0, 1).reversed(), tzPost.reversed(), plPm,
                 outer.slice(0, 1).reversed()});
    S(28) = mir(S(27));
    S(38) = mir(S(36));
    S(29) = mir(S(30));
    S(33) = mir(S(32));
    S(34) = mir(S(31));
    S(37) = mir(S(35));

    // Artwork only: the arch behind the transition zone, its feet, and the crescent's notch.
    const E archOut = E::smooth({A0, P(71.0, 57.4), P(67.7, 52.5), AF}, P(-1, 0));
    const E foot = E::smooth({AF, P(69.05, 47.05), AFB});
    const E archIn = E::line(AFB, AI).then(E::smooth({AI, P(72.9, 52.6), AIS}, P(0, 1), P(1, 0)));
    const E toArch = E::smooth({Z4, P(61.6, 53.0), AF});
    const E notch = E::smooth({P(2 * kAxis - AFB.x(), AFB.y()), P(82.0, 45.99), P(79.6, 48.6),
                               P(77.58, 51.14), P(75.55, 48.6), P(73.15, 45.99), AFB});

    A(10) = out({tz.slice(3, 9), tzPost, tz.slice(0, 3)});
    A(11) = mir(A(10));
    A(12) = out({archOut, foot, archIn, mir(archIn).reversed(), mir(foot).reversed(),
                 mir(archOut).reversed()});
    A(13) = out({mir(tzPost).slice(1, 3), mir(tz).slice(0, 5), mir(hornEnd), mir(outer).slice(7, 9),
                 outer.slice(7, 9).reversed(), hornEnd.reversed(), tz.slice(0, 5).reversed(),
                 tzPost.reversed(), toArch, archOut.reversed(), mir(archOut),
                 mir(toArch).reversed(), mir(tzPost).slice(0, 1)});
    A(14) = out({mir(outer).slice(5, 7), mir(hornEnd).reversed(), mir(tz).slice(5, 9), mir(toArch),
                 mir(foot), notch, foot.reversed(), toArch.reversed(), tz.slice(5, 9).reversed(),
                 hornEnd, outer.slice(0, 7).reversed(), mir(outer).slice(0, 5)});
  }
}

void PSRMapGeometry::buildVesiclesAndCircle() {
  auto S = [this](int n) -> PSRPath& { return m_sectors[n - 1]; };
  auto A = [this](int n) -> PSRPath& { return m_shapes[n - 1]; };

  // Right vesicle: fourteen curves through the vertices 0-13, cornered at the medial tip (0)
  // and at the seven notches. The lobes 1-3, 5-7, 9-11 and 11-13 are the curves of the detail
  // strokes that follow them.
  E right;
  right.moveTo(P(75.56, 264.0))
      .curveTo(P(75.56, 264.0), P(70.0, 269.8), P(66.01, 272.5))      // 0 -> 1
      .curveTo(P(64.69, 274.2), P(62.58, 275.31), P(60.19, 275.31))   // 1 -> 2
      .curveTo(P(59.56, 275.31), P(58.95, 275.23), P(58.37, 275.08))  // 2 -> 3
      .curveTo(P(56.3, 276.5), P(53.6, 277.69), P(50.97, 277.69))     // 3 -> 4
      .curveTo(P(48.6, 277.69), P(46.5, 277.3), P(44.91, 276.02))     // 4 -> 5
      .curveTo(P(43.23, 277.07), P(41.25, 277.69), P(39.13, 277.69))  // 5 -> 6
      .curveTo(P(35.19, 277.69), P(31.75, 275.6), P(29.84, 272.47))   // 6 -> 7
      .curveTo(P(27.1, 271.5), P(24.63, 268.7), P(24.63, 265.19))     // 7 -> 8
      .curveTo(P(24.63, 262.9), P(25.2, 261.3), P(26.23, 260.36))     // 8 -> 9
      .curveTo(P(26.62, 254.66), P(32.53, 250.13), P(39.78, 250.13))  // 9 -> 10
      .curveTo(P(41.84, 250.13), P(43.78, 250.5), P(45.53, 251.15))   // 10 -> 11
      .curveTo(P(46.69, 250.9), P(47.9, 250.75), P(49.16, 250.75))    // 11 -> 12
      .curveTo(P(52.96, 250.75), P(56.39, 252.0), P(58.86, 254.0))    // 12 -> 13
      .curveTo(P(64.2, 256.3), P(75.56, 264.0), P(75.56, 264.0))      // 13 -> 0
      .close();
  constexpr double kVesicleAxis = 77.47;
  const E left = right.mirrored(kVesicleAxis);
  S(39) = right;
  S(40) = left;
  A(15) = right;
  A(16) = right;
  A(21) = left;
  A(22) = left;

  auto stroke = [](P start, std::initializer_list<std::array<P, 3>> curves) {
    E e;
    e.moveTo(start);
    for (const auto& c : curves) e.curveTo(c[0], c[1], c[2]);
    return e;
  };
  A(17) = stroke(P(26.23, 260.36), {{P(26.62, 254.66), P(32.53, 250.12), P(39.78, 250.12)},
                                    {P(41.84, 250.12), P(43.78, 250.5), P(45.53, 251.15)},
                                    {P(47.15, 251.76), P(48.6, 252.61), P(49.8, 253.65)}});
  A(18) = stroke(P(44.91, 276.02), {{P(43.23, 277.07), P(41.25, 277.69), P(39.12, 277.69)},
                                    {P(35.19, 277.69), P(31.75, 275.6), P(29.84, 272.47)},
                                    {P(29.21, 271.43), P(28.73, 270.28), P(28.48, 269.05)}});
  A(19) = stroke(P(67.28, 269.81), {{P(67.07, 270.81), P(66.62, 271.72), P(66.01, 272.5)},
                                    {P(64.69, 274.2), P(62.58, 275.31), P(60.19, 275.31)},
                                    {P(59.56, 275.31), P(58.95, 275.23), P(58.37, 275.08)},
                                    {P(57.44, 274.86), P(56.58, 274.46), P(55.84, 273.92)}});
  A(20) = stroke(P(45.53, 251.15), {{P(46.69, 250.9), P(47.9, 250.75), P(49.16, 250.75)},
                                    {P(52.96, 250.75), P(56.39, 252.0), P(58.86, 254.0)},
                                    {P(59.85, 254.81), P(60.68, 255.75), P(61.33, 256.78)}});
  A(23) = stroke(P(128.71, 260.36), {{P(128.31, 254.66), P(122.41, 250.12), P(115.16, 250.12)},
                                     {P(113.1, 250.12), P(111.16, 250.5), P(109.41, 251.15)},
                                     {P(107.78, 251.76), P(106.34, 252.61), P(105.14, 253.65)}});
  A(24) = stroke(P(110.03, 276.02), {{P(111.71, 277.07), P(113.69, 277.69), P(115.81, 277.69)},
                                     {P(119.75, 277.69), P(123.19, 275.6), P(125.09, 272.47)},
                                     {P(125.73, 271.43), P(126.2, 270.28), P(126.46, 269.05)}});
  A(25) = stroke(P(87.65, 269.81), {{P(87.87, 270.81), P(88.31, 271.72), P(88.93, 272.5)},
                                    {P(90.25, 274.2), P(92.36, 275.31), P(94.75, 275.31)},
                                    {P(95.38, 275.31), P(95.99, 275.23), P(96.57, 275.08)},
                                    {P(97.5, 274.86), P(98.35, 274.46), P(99.1, 273.92)}});
  A(26) = stroke(P(109.41, 251.15), {{P(108.25, 250.9), P(107.04, 250.75), P(105.78, 250.75)},
                                     {P(101.98, 250.75), P(98.55, 252.0), P(96.08, 254.0)},
                                     {P(95.08, 254.81), P(94.25, 255.75), P(93.61, 256.78)}});

  // The circle mark: the urethra sector and an inner circle, four quarter arcs each.
  const E outerCircle =
      stroke(P(85.79, 22.21), {{P(89.96, 18.04), P(89.96, 11.29), P(85.79, 7.12)},
                               {P(81.63, 2.96), P(74.87, 2.96), P(70.71, 7.12)},
                               {P(66.54, 11.29), P(66.54, 18.04), P(70.71, 22.21)},
                               {P(74.87, 26.38), P(81.63, 26.38), P(85.79, 22.21)}})
          .close();
  const E innerCircle =
      stroke(P(82.67, 19.09), {{P(85.11, 16.64), P(85.11, 12.69), P(82.67, 10.25)},
                               {P(80.23, 7.8), P(76.27, 7.8), P(73.83, 10.25)},
                               {P(71.39, 12.69), P(71.39, 16.64), P(73.83, 19.09)},
                               {P(76.27, 21.53), P(80.23, 21.53), P(82.67, 19.09)}})
          .close();
  S(41) = outerCircle;
  A(27) = outerCircle;
  A(28) = innerCircle;
}

}  // namespace psr
