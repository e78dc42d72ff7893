// The left column of the map: the three axial sections (sectors 1-38, shapes 1-14), the
// seminal-vesicle row (sectors 39-40, shapes 15-26) and the circle mark (sector 41, shapes 27-28).
//
// Each section is described once, for the patient's right half (the left of the drawing); the
// other half is its mirror image in the section's axis. Points on the sectors' midline (which
// lies a few hundredths beside the artwork's axis) are kept where they are when mirroring, so
// that both halves share them.

#include <array>
#include <cmath>

#include "PSRMapGeometry.h"
#include "PSRMapPieces.h"

namespace psr {

namespace {

using P = QPointF;
using E = kit::Path;

using mappieces::hermite;
using mappieces::out;

// The same, with handles sized so that the curve's extent in y (vertical) or x reaches extreme.
E hermite(P a, P da, P b, P db, double extreme, bool vertical) {
  return E::curveReaching(a, da, b, db, vertical, extreme);
}

// Splits a one-curve edge where it reaches x (it must pass x once).
void splitAtX(const E& e, double x, E* first, E* second) {
  auto swap = [](P p) { return P(p.y(), p.x()); };
  auto swapped = [&](const E& s) {
    const kit::Path::Element& el = s.elements().first();
    return E::curve(swap(s.start()), swap(el.c1), swap(el.c2), swap(el.p));
  };
  E a, b;
  swapped(e).splitAtY(x, &a, &b);
  *first = swapped(a);
  *second = swapped(b);
}

}  // namespace

void PSRMapGeometry::buildAxialSections() {
  auto S = [this](int n) -> kit::Path& { return m_sectors[n - 1]; };
  auto A = [this](int n) -> kit::Path& { return m_shapes[n - 1]; };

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
    const E outer = E::line(P56, VP).then(E::smooth(
        {VP, P(45.03, 179.47), P(33.75, 195.63), P(33.22, 200.29), P(33.19, 202.1), PA, V206, Q1},
        P(-1, 0)));
    const E outerPl = outer.slice(0, 6), outerPa = outer.slice(6, 8);
    const E plPa = E::line(PA, A1);
    // The horn's upper edge rises a little above its tip before it turns down into it.
    const P H1(34.6, 216.57);
    const E horn = hermite(Q1, P(0.15, 1), H1, P(0.35, 1))
                       .then(hermite(H1, P(0.35, 1), TIP, P(1, -0.4), 224.66, true))
                       .then(E::smooth({TIP, T1}, P(0.55, -1), P(0.1, -1)));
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
    // On the left the arc starts on the transition zone's corner itself, so "CZ" L closes
    // along the zone's lateral side and the step beside the corner stays on the right only.
    // Its one control point is the corner of "PZpm" L, spread by 0.6 like the right one's.
    const P A1L = mir(tzLatP).start(), QL = mir(post).end();
    const E arcL = E::curve(A1L, A1L + 0.6 * (QL - A1L), M0 + 0.6 * (QL - M0), M0);
    S(5) = out({arcL, mir(midCz), mir(tzPost).reversed(), mir(tzLatP).reversed()}, true);
    S(6) = out({arcL, mir(post), mir(outer).slice(0, 1)});
    S(7) = mir(S(3));
    S(8) = mir(S(4));
    S(9) = out({E::line(A1L, mir(outer).slice(1, 2).start()), mir(outer).slice(1, 6),
                E::line(mir(plPa).start(), A1L)});
    S(10) = out({E::line(A1L, mir(plPa).start()), mir(outerPa), mir(horn), mir(tzLatA)});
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
    // Transition zone, right half (shape 1), anticlockwise from its anterior start S1.
    const P S1(72.19, 148.35), A2(64.52, 153.17), J(46.38, 140.13), L3(45.06, 135.62),
        L4(44.96, 135.14), B5(56.53, 111.19), L1(71.54, 118.47), N1(71.87, 118.92),
        M3(75.87, 128.18), M2(76.09, 129.22), K(76.52, 132.74);
    // The section's outline, the horn of the peripheral zone and the wedge's tip.
    const P E1(40.09, 143.97), G(43.58, 148.16), TOP(77.71, 162.62), O1(36.91, 138.95),
        O2(33.36, 130.06), O3(41.13, 102.43), B54(54, 98.25), HT(51.44, 151.81), HL(50.69, 148.12),
        J2(46.38, 140.19), W(77.71, 134.72);
    const P tK(0.05, 1);
    // J, where the horn of the peripheral zone comes down onto the zone, is a corner.
    const E antTop = hermite(S1, P(-1, 0.75), A2, P(-1, -0.35), 153.38, true)
                         .then(hermite(A2, P(-1, -0.35), J, P(-0.65, -1)));
    const E latUp =
        hermite(J, P(-0.45, -1), L3, P(-0.2, -1)).then(hermite(L3, P(-0.2, -1), L4, P(-0.17, -1)));
    const E latLow = hermite(L4, P(-0.17, -1), B5, P(1, -0.9), 44.45, false);
    const E post = hermite(B5, P(1, -0.9), L1, P(1, 0.3), 110.98, true);
    const E medLow =
        hermite(L1, P(0.45, 1), N1, P(0.42, 1)).then(hermite(N1, P(0.42, 1), M3, P(0.3, 1)));
    const E medMid = hermite(M3, P(0.3, 1), M2, P(0.15, 1));
    const E medUp = hermite(M2, P(0.15, 1), K, tK);
    const E antLow = hermite(K, tK, S1, P(-1, 0.75), 76.58, false);
    // The divisions inside the zone cross its edges: anterior from posterior at y = 128.62,
    // and the peripheral zone's divides meet the lateral edge at T.
    constexpr double kDivide = 128.62, kPlMeet = 128.5;
    E latLT, latLowRest, latLTT, latTB5, medM2M1, medM1M3;
    latLow.splitAtY(kDivide, &latLT, &latLowRest);
    latLowRest.splitAtY(kPlMeet, &latLTT, &latTB5);
    medMid.splitAtY(kDivide, &medM1M3, &medM2M1);
    const P LT = latLT.end(), T = latTB5.start(), M1 = medM2M1.start();
    const E tzDiv = E::line(LT, M1);

    const E outerUp = hermite(E1, P(-0.53, -0.85), O1, P(-0.45, -1))
                          .then(hermite(O1, P(-0.45, -1), O2, P(-0.12, -1)));
    const E outerSide = hermite(O2, P(-0.12, -1), O3, P(1, -0.75), 32.03, false);
    const E outerLow = hermite(O3, P(1, -0.75), B54, P(1, 0));
    E o2p2, p2o3, o3p1, p1b54;
    outerSide.splitAtY(125.24, &o2p2, &p2o3);
    splitAtX(outerLow, 46.5, &o3p1, &p1b54);
    const P P2 = p2o3.start(), P1 = p1b54.start();
    const E horn = hermite(E1, P(1, 0.2), HT, P(1, -0.5), 152.09, true)
                       .then(hermite(HT, P(-0.35, -1), HL, P(-0.4, -1)))
                       .then(hermite(HL, P(-0.4, -1), J2, P(-0.35, -1)));
    // The arc rises steeply past the horn's tip before it levels out at the top.
    const E arc =
        hermite(E1, P(0.53, 0.85), G, P(0.7, 0.7))
            .then(E::curve(G, G + P(0.7, 0.7) * (16 / std::sqrt(0.98)), TOP - P(14, 0), TOP));
    const E notch = hermite(K, P(0.3, 1), W, P(1, 0.25));
    const E jLine = E::line(J, J2);
    const E postLine = E::polyline({B54, P(73.39, 98.25), P(kMidline, 98.25)});
    const P B0(kMidline, 98.25), C0(kMidline, kDivide);
    // The arch under the wedge, between the transition-zone halves.
    E arch = E::curve(L1, P(71.91, 118.48), P(72.21, 118.56), P(72.5, 118.75));
    arch =
        arch.then(E::curve(P(72.5, 118.75), P(73.38, 119.31), P(75.79, 123.38), P(77.71, 123.38)));
    arch =
        arch.then(E::curve(P(77.71, 123.38), P(79.62, 123.38), P(82.04, 119.31), P(82.92, 118.75)));
    arch = arch.then(E::curve(P(82.92, 118.75), P(83.21, 118.56), P(83.51, 118.48),
                              P(2 * kAxis - L1.x(), L1.y())));

    // The left half is the mirror image; the sectors' midline x = 77.75 lies beside the axis,
    // so the top of the arc and the wedge's far flank are split where they cross it.
    const E arcL = mir(arc), notchL = mir(notch).reversed();  // W -> K'
    E arcTopTiny, arcTopRest, notchWN, notchNK;
    splitAtX(arcL.slice(1, 2).reversed(), kMidline, &arcTopTiny, &arcTopRest);  // TOP -> G'
    splitAtX(notchL, kMidline, &notchWN, &notchNK);
    const P TS = arcTopTiny.end(), N = notchWN.end();
    const E midAs = E::line(N, TS);

    const E tzAnt = antTop.reversed().then(antLow.reversed());  // J -> K
    S(15) = out({E::line(T, P2), p2o3, o3p1, E::line(P1, T)});
    S(16) = out({p1b54, postLine, E::line(B0, C0), E::line(C0, M1), medM1M3.reversed(),
                 medLow.reversed(), post.reversed(), latTB5.reversed(), E::line(T, P1)});
    // Below the divide the lateral edge is one curve; the peripheral sectors beside it split
    // it at T.
    S(17) =
        out({tzDiv, medM1M3.reversed(), medLow.reversed(), post.reversed(), latLowRest.reversed()});
    S(21) = out({latLT.reversed(), latUp.reversed(), tzAnt, medUp.reversed(), medM2M1.reversed(),
                 tzDiv.reversed()});
    S(23) = out({latLTT.reversed(), latLT.reversed(), latUp.reversed(), jLine, horn.reversed(),
                 outerUp, o2p2, E::line(P2, T)});
    S(26) = out({arcTopTiny.reversed(), arc.reversed(), horn, jLine.reversed(), tzAnt, notch,
                 notchWN, midAs});
    S(25) = out({midAs.reversed(), notchNK, mir(tzAnt).reversed(), mir(jLine), mir(horn).reversed(),
                 arcL.slice(0, 1), arcTopRest.reversed()});
    // On the left the divide between "PZa" and "PZpl" meets the outline a little higher.
    E o2p2L, p2o3L;
    mir(outerSide).splitAtY(125.31, &o2p2L, &p2o3L);
    const P P2L = p2o3L.start(), TL = mir(latTB5).start();
    S(18) = out({E::line(TL, P2L), p2o3L, mir(o3p1), E::line(mir(o3p1).end(), TL)});
    S(19) = mir(S(16));
    S(20) = mir(S(17));
    S(22) = mir(S(21));
    S(24) = out({mir(latLTT).reversed(), mir(latLT).reversed(), mir(latUp).reversed(), mir(jLine),
                 mir(horn).reversed(), mir(outerUp), o2p2L, E::line(P2L, TL)});

    const E lat = latUp.then(latLow).then(post);    // J -> L1
    const E med = medLow.then(medMid).then(medUp);  // L1 -> K
    A(1) = out({antTop, lat, med, antLow});
    A(2) = out({arcL, arc.reversed(), horn, jLine.reversed(), tzAnt, notch, notchL,
                mir(tzAnt).reversed(), mir(jLine), mir(horn).reversed()});
    A(3) = mir(A(1));
    A(4) = out({mir(med).slice(1, 4), notchL.reversed(), notch.reversed(), med.reversed(), arch,
                mir(med).slice(0, 1)});
    const E outer = outerUp.then(outerSide).then(outerLow);
    E crescent = out({mir(outer).slice(0, 2).reversed(), mir(horn), mir(jLine).reversed(), mir(lat),
                      arch.reversed(), lat.reversed(), jLine, horn.reversed(), outer,
                      E::polyline({B54, P(73.39, 98.25), P(kAxis, 98.25),
                                   P(2 * kAxis - 73.39, 98.25), P(2 * kAxis - B54.x(), 98.25)}),
                      mir(outer).slice(2, 4).reversed()});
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
    const P Z1(75.01, 64.03), Z2(69.86, 78.81), Z3(65.34, 78.53), Z4(57.76, 59.46),
        Z0(77.58, 65.08), HA(64.12, 84.43), TOP(77.58, 86.5), PB(44.61, 61.85), Q2(62.05, 34.82),
        BOT(77.58, 33.92), A0(77.58, 59.25), AF(67.09, 47.99), AFB(71.59, 46.15), AI(71.58, 47.42),
        AIS(77.58, 55.83);

    // Transition-zone half (shape 10), anticlockwise from the anterior end of its medial side;
    // its corners are Z1 and Z4, where it meets the stroma and the crescent.
    const P V1(67.08, 78.99), V3(58.43, 71.13), V4(57.66, 68.99), V6(62.82, 54.21);
    const E ant = hermite(Z2, P(-1, 0.8), V1, P(-1, -0.15), 79.06, true)
                      .then(hermite(V1, P(-1, -0.15), Z3, P(-0.8, -0.6)));
    const E latA = hermite(Z3, P(-0.8, -0.6), V3, P(-0.6, -0.8))
                       .then(hermite(V3, P(-0.6, -0.8), V4, P(-0.25, -1)));
    const E latB = hermite(V4, P(-0.25, -1), Z4, P(0.5, -1), 56.98, false);
    const E post = hermite(Z4, P(0.6, -0.8), V6, P(1, -0.15))
                       .then(hermite(V6, P(1, -0.15), Z1, P(0.6, 0.8), 53.96, true));
    const E med = hermite(Z1, P(0.27, 1), Z2, P(-1, 0.8), 75.70, false);
    // The division at y = 65.08 splits the lateral and the medial side.
    E latBU, latBL, medLow, medUp;
    latB.splitAtY(65.08, &latBU, &latBL);  // V4 -> LTa, LTa -> Z4
    med.splitAtY(65.08, &medLow, &medUp);
    const P LTa = latBU.end(), MT = medLow.end();
    const E tzDiv = E::line(LTa, MT), asPm = E::line(MT, Z0);
    // The end of the crescent's horn rises a little above the corner where it meets the outline.
    const E hornEnd = hermite(Z3, P(0.1, 1), HA, P(-1, -0.2), 84.56, true);
    // The section's outline from the posterior midline round to the anterior one.
    const P Vo1(44.17, 55.92), Vo2(46.59, 69.09), Vo3(57.15, 81.27);
    // Flat along the posterior side, so that it passes the divide's foot (62.05, 34.82).
    const E outerBot = E::curve(BOT, BOT - P(28.6, 0), Vo1 - P(0, 16), Vo1);
    const E outerSide = hermite(Vo1, P(0, 1), Vo2, P(0.35, 1));
    const E outerFront = hermite(Vo2, P(0.35, 1), Vo3, P(1, 0.5))
                             .then(hermite(Vo3, P(1, 0.5), HA, P(1, 0.45)))
                             .then(hermite(HA, P(1, 0.45), TOP, P(1, 0)));
    E botQ2, q2Vo1, vo1PB, pbVo2;
    splitAtX(outerBot, Q2.x(), &botQ2, &q2Vo1);
    outerSide.splitAtY(PB.y(), &vo1PB, &pbVo2);
    const P Q2s = botQ2.end(), PBs = vo1PB.end();
    const E plPm = E::line(Z4, Q2s), paPl = E::line(PBs, LTa);
    const E midPm = E::line(BOT, Z0), midAs = E::line(Z0, TOP);
    const E frontHa = outerFront.slice(0, 2), haTop = outerFront.slice(2, 3);

    S(27) = out({tzDiv, medUp, ant, latA, latBU});
    S(36) = out({latBL, post, medLow, tzDiv.reversed()});
    S(30) = out({asPm.reversed(), medUp, ant, hornEnd, haTop, midAs.reversed()});
    S(32) = out(
        {paPl, latBU.reversed(), latA.reversed(), hornEnd, frontHa.reversed(), pbVo2.reversed()});
    S(31) = out({q2Vo1, vo1PB, paPl, latBL, plPm});
    S(35) =
        out({midPm, asPm.reversed(), medLow.reversed(), post.reversed(), plPm, botQ2.reversed()});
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

    const E tz = ant.then(latA).then(latB).then(post).then(med);  // Z2 round to Z2
    const E outer = outerBot.then(outerSide).then(outerFront);    // BOT -> TOP
    // The four corners of the stroma's outline carry a straight element of no length.
    auto corner = [](P p) { return E::line(p, p); };
    A(10) = E::closedOutline({tz});
    A(11) = mir(A(10));
    A(12) = out({archOut, foot, archIn, mir(archIn).reversed(), mir(foot).reversed(),
                 mir(archOut).reversed()});
    A(13) =
        out({mir(post).slice(1, 2), mir(med), mir(ant), mir(hornEnd), mir(haTop), haTop.reversed(),
             hornEnd.reversed(), ant.reversed(), med.reversed(), post.reversed(), corner(Z4),
             toArch, corner(AF), archOut.reversed(), mir(archOut), corner(mir(archOut).end()),
             mir(toArch).reversed(), corner(mir(post).start()), mir(post).slice(0, 1)});
    A(14) = out({mir(outer).slice(2, 4), mir(hornEnd).reversed(), mir(latA), mir(latB), mir(toArch),
                 mir(foot), notch, foot.reversed(), toArch.reversed(), latB.reversed(),
                 latA.reversed(), hornEnd, outer.slice(0, 4).reversed(), mir(outer).slice(0, 2)});
  }
}

void PSRMapGeometry::buildVesiclesAndCircle() {
  auto S = [this](int n) -> kit::Path& { return m_sectors[n - 1]; };
  auto A = [this](int n) -> kit::Path& { return m_shapes[n - 1]; };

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
