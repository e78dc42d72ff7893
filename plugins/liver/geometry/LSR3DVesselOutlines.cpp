// The vessels of the 3D liver view: the vena cava (the trunk), the portal vein (the lower tree),
// the hepatic veins (the upper tree), two hooked stubs over segment "1" and the light patch where
// the hepatic veins enter the trunk.
//
// Every light outline runs clockwise (y upwards) and is written as a chain of runs: smooth runs
// along the vessel walls, straight lines where a branch is cut off. Its edge band is the outline
// moved 0.25 to the inside (clockwise) and 0.25 to the outside (reversed: counter-clockwise), see
// LSR3DEdgeBand; the element counts of the light paths and of the band edges are then met with
// withCounts, which only splits elements or swaps straight lines and straight curves.

#include <QtGlobal>
#include <cmath>

#include "LSR3DEdgeBand.h"
#include "LSR3DOutlineBuilding.h"

namespace lsr::outline3d {

namespace {

using Vessel = LSR3DGeometry::VesselPath;
using VesselPaint = LSR3DGeometry::VesselPaint;

constexpr double kHalfBand = 0.25;

// The runs in turn, as one edge (each run starts where the previous one ended).
E chain(std::initializer_list<E> runs) {
  QVector<E> list(runs);
  E out = list.first();
  for (int i = 1; i < list.size(); ++i) out = out.then(list[i]);
  return out;
}

// A closed outline of an edge that ends where it starts.
E closedOf(const E& edge) {
  return E::closedOutline({edge});
}

// The edge's offsets: inside (to the right of a clockwise run) and outside, the outside one
// reversed so that it runs counter-clockwise.
E inside(const E& edge, bool closed) {
  return LSR3DEdgeBand::offsetRun(edge, -kHalfBand, closed);
}
E outsideReversed(const E& edge, bool closed) {
  return LSR3DEdgeBand::offsetRun(edge, kHalfBand, closed).reversed();
}

// A straight edge drawn as one cubic curve.
E straightCubic(P a, P b) {
  return curve(a, a + (b - a) / 3, a + (b - a) * (2.0 / 3), b);
}

// Sub-paths one after the other.
E subpaths(std::initializer_list<E> list) {
  E out;
  for (const E& p : list) out = out.isEmpty() ? p : out.appended(p);
  return out;
}

// The same path with its first point moved to `first` and its last point to `last` (the handles
// next to them move along), for ends that must land on given points.
E withEnds(const E& path, P first, P last) {
  E out;
  const QVector<E::Element>& el = path.elements();
  const P moveFirst = first - el.first().p;
  const P moveLast = last - el.last().p;
  for (int i = 0; i < el.size(); ++i) {
    E::Element e = el[i];
    if (i == 0) e.p = first;
    if (i == 1 && e.kind == E::Curve) e.c1 += moveFirst;
    if (i == el.size() - 1) {
      e.p = last;
      if (e.kind == E::Curve) e.c2 += moveLast;
    }
    switch (e.kind) {
      case E::Move:
        out.moveTo(e.p);
        break;
      case E::Line:
        out.lineTo(e.p);
        break;
      case E::Curve:
        out.curveTo(e.c1, e.c2, e.p);
        break;
      case E::Close:
        out.close();
        break;
    }
  }
  return out;
}

// ===== Path 1 and 2: the trunk ============================================================

void trunk(QVector<Vessel>* out, P* spurTip) {
  const P bottomLeft(376.35, 22.00), bottomRight(424.39, 22.00);
  const P topLeft(397.86, 489.13), topRight(446.52, 489.13);
  const P leftLow(377.00, 100.00), rightLow(428.00, 120.00);
  const E edge =
      chain({line(bottomLeft, leftLow),
             smooth({leftLow, {381.00, 250.00}, {390.00, 400.00}, topLeft}, leftLow - bottomLeft),
             line(topLeft, topRight),
             smooth({topRight, {447.27, 470.00}, {444.00, 380.00}, {436.00, 250.00}, rightLow}, {},
                    bottomRight - rightLow),
             line(rightLow, bottomRight), line(bottomRight, bottomLeft)});
  out->append({VesselPaint::Light, counted(closedOf(edge), 9, 4)});

  // The band; its outer edge comes down the left side past the bottom edge to y 21.38 before it
  // turns back up to the bottom edge's outer line.
  const E inner = counted(closedOf(inside(edge, true)), 9, 4);
  E outerEdge = outsideReversed(edge, true);
  QVector<E::Element> el = outerEdge.elements();
  const P corner = el.last().p;  // the outer corner below the bottom-left corner
  const P down = bottomLeft - leftLow;
  const P tip = corner + down * ((21.38 - corner.y()) / down.y());
  el.last().p = tip;
  E withSpur = E::line(outerEdge.start(), outerEdge.start()).slice(0, 0);
  for (const E::Element& e : el) {
    if (e.kind == E::Line) withSpur.lineTo(e.p);
    if (e.kind == E::Curve) withSpur.curveTo(e.c1, e.c2, e.p);
  }
  withSpur.lineTo(corner);
  *spurTip = tip;
  out->append({VesselPaint::Dark, subpaths({inner, counted(closedOf(withSpur), 7, 5)})});
}

// ===== Paths 3 to 5: the lower tree =========================================================

void lowerTree(QVector<Vessel>* out, P* ringBOpenEnd) {
  // The crossing of the loop's left leg with the left-hand main branch.
  const P LL(192.27, 193.31), LR(203.26, 193.31), UL(189.95, 213.60), HLL(197.90, 213.64);
  const P UC(226.00, 308.00), HT(212.00, 279.86), HW(197.71, 250.00);
  const P HLR(225.86, 215.52), HE1(227.20, 235.00), FR(245.02, 219.20);
  const P TW(236.50, 411.21), TM(241.50, 411.21), TE(246.50, 411.21);
  const P legTipLeft(192.90, 141.02), legTipRight(202.30, 141.02);

  // The leg's two walls, each one smooth run through the crossing.
  const E legLeft =
      smooth({UC, {200.00, 296.00}, {188.83, 250.00}, UL, LL, {191.96, 167.00}, legTipLeft});
  const E legRight = smooth({legTipRight, {203.00, 167.00}, LR, HLL, HW, HT});
  const E holeEast = smooth({HE1, {227.54, 252.00}, HT});
  const E upLeft = smooth({UC, {231.00, 360.00}, TW});
  const E upRight = smooth({TE, {254.81, 262.00}, FR});

  // Ring C's stretch: from LR down the leg's right wall, across its cut end, up its left wall.
  const E stretchC = chain({legRight.slice(0, 2).reversed(), line(legTipRight, legTipLeft),
                            legLeft.slice(4, 6).reversed()});

  // Ring A's stretch: from LL westwards round the far-left branches back to UL.
  const P S6E(160.00, 190.50), T6S(126.00, 146.00), T6N(129.00, 154.00), S6W(146.00, 190.00);
  const P S7W(92.00, 208.50), T7S(89.00, 315.00), T7N(89.00, 330.00), S7E(112.00, 215.00);
  const E stretchA = chain({
      smooth({LL, {175.00, 193.00}, S6E}),
      smooth({S6E, {140.00, 150.00}, {121.00, 104.56}}),
      line({121.00, 104.56}, {113.00, 104.56}),
      smooth({{113.00, 104.56}, {120.00, 128.00}, T6S}),
      smooth({T6S, {100.00, 134.00}, {72.00, 130.00}}),
      line({72.00, 130.00}, {72.00, 137.50}),
      smooth({{72.00, 137.50}, {100.00, 142.00}, T6N}),
      smooth({T6N, {138.00, 170.00}, S6W}),
      smooth({S6W, {110.00, 196.00}, {70.00, 200.00}, {39.98, 203.00}}),
      line({39.98, 203.00}, {39.98, 211.00}),
      smooth({{39.98, 211.00}, {70.00, 209.50}, S7W}),
      smooth({S7W, {89.00, 260.00}, T7S}),
      smooth({T7S, {70.00, 335.00}, {52.00, 358.00}}),
      line({52.00, 358.00}, {57.50, 363.50}),
      smooth({{57.50, 363.50}, {74.00, 343.00}, T7N}),
      smooth({T7N, {90.00, 380.00}, {93.00, 423.33}}),
      line({93.00, 423.33}, {101.00, 423.33}),
      smooth({{101.00, 423.33}, {99.00, 380.00}, {98.00, 320.00}, {103.00, 262.00}, S7E}),
      smooth({S7E, {150.00, 214.00}, UL}),
  });

  // Ring B's stretch, in two parts split at the middle TM of the loop's cut top: from UL up the
  // loop to TM, and from TM round the stem and the right-hand branches to LR.
  const P S8W(326.00, 224.00), S8E(340.00, 225.50), UFC(405.00, 234.00);
  const P S4W(490.00, 236.00), S4E(503.00, 239.00), S2W(610.00, 262.00), S2E(623.00, 265.00);
  const P S3E(690.00, 277.00), S3W(680.00, 271.00), S4bE(526.00, 228.00), S4bW(513.00, 226.00);
  const P SBL(391.72, 22.00), SBR(437.28, 22.00), S5E(308.00, 189.60), S5W(293.00, 190.50);
  const E stretchB1 = chain({legLeft.slice(0, 3).reversed(), upLeft, line(TW, TM)});
  const E stretchB2 = chain({
      line(TM, TE),
      upRight,
      smooth({FR, {290.00, 222.50}, S8W}),
      smooth({S8W, {322.00, 300.00}}),
      line({322.00, 300.00}, {330.00, 300.00}),
      smooth({{330.00, 300.00}, S8E}),
      smooth({S8E, {370.00, 228.00}, UFC}),
      smooth({UFC, {440.00, 233.00}, {470.00, 234.00}, S4W}),
      smooth({S4W, {500.00, 300.00}, {512.00, 372.00}}),
      line({512.00, 372.00}, {521.00, 370.50}),
      smooth({{521.00, 370.50}, {509.00, 300.00}, S4E}),
      smooth({S4E, {560.00, 246.00}, S2W}),
      smooth({S2W, {640.00, 325.00}, {668.00, 385.00}}),
      line({668.00, 385.00}, {676.00, 381.00}),
      smooth({{676.00, 381.00}, {648.00, 320.00}, S2E}),
      smooth({S2E, {680.00, 285.00}, {730.87, 300.00}}),
      line({730.87, 300.00}, {730.87, 292.00}),
      smooth({{730.87, 292.00}, {705.00, 282.00}, S3E}),
      smooth({S3E, {718.00, 248.00}}),
      line({718.00, 248.00}, {712.00, 243.50}),
      smooth({{712.00, 243.50}, S3W}),
      smooth({S3W, {640.00, 257.00}, {590.00, 240.00}, S4bE}),
      smooth({S4bE, {515.00, 182.00}}),
      line({515.00, 182.00}, {506.00, 183.00}),
      smooth({{506.00, 183.00}, S4bW}),
      smooth({S4bW, {480.00, 222.00}, {450.00, 214.00}, {440.00, 200.00}}),
      smooth({{440.00, 200.00}, {436.00, 140.00}, {438.00, 80.00}, SBR}),
      line(SBR, SBL),
      smooth({SBL, {393.50, 80.00}, {391.00, 150.00}, {378.00, 180.00}, {350.00, 187.00}, S5E}),
      smooth({S5E, {294.00, 150.00}, {284.00, 108.00}}),
      line({284.00, 108.00}, {276.00, 108.00}),
      smooth({{276.00, 108.00}, {283.00, 150.00}, S5W}),
      smooth({S5W, {250.00, 192.60}, LR}),
  });

  // The inside of the loop: counter-clockwise, along the main branch's upper wall, up the
  // right leg, round the fork and down the left leg.
  const E hole = chain({line(HLL, {207.00, 213.90}), line({207.00, 213.90}, {217.00, 214.50}),
                        line({217.00, 214.50}, HLR), line(HLR, HE1), holeEast,
                        legRight.slice(3, 5).reversed()});

  // Path 3: the outline (from UL: ring B, ring C, ring A) and the hole.
  // The outline starts at UL, where the loop's left leg meets the main branch's upper wall.
  const E treeOutline = closedOf(chain({stretchB1, stretchB2, stretchC, stretchA}));
  out->append({VesselPaint::Light,
               subpaths({counted(treeOutline, 141, 25), counted(closedOf(hole), 7, 4)})});

  // Path 4: the band as three rings.
  // Ring A: closed across the main branch beside the crossing, the inner cut straight, the outer
  // one bowed to the east.
  const E innerA = inside(stretchA, false);
  const E ringAInner = closedOf(innerA.then(line(innerA.end(), innerA.start())));
  const E outerA = outsideReversed(stretchA, false);
  const E ringAOuter = closedOf(
      outerA.then(reaching(outerA.end(), {1, 0.5}, outerA.start(), {-1, 0.5}, false, 192.83)));
  // Ring C: round the leg's end below the main branch; the inner cut is the close, the outer one
  // bows up to y 193.86.
  const E innerC = inside(stretchC, false);
  const E ringCInner = closedOf(innerC.then(line(innerC.end(), innerC.start())));
  const E outerC = outsideReversed(stretchC, false);
  const double bow = 0.55 / 0.75;
  const E ringCOuter = closedOf(outerC.then(
      curve(outerC.end(), outerC.end() + P((outerC.start().x() - outerC.end().x()) / 3, bow),
            outerC.start() + P((outerC.end().x() - outerC.start().x()) / 3, bow), outerC.start())));
  // Ring B: the rest, with the band along the hole joined in across the crossing. Its inner
  // edge opens and ends at the loop's top on the outer edge's level, a spur of zero width.
  const E holeInHole = outsideReversed(hole, true);  // 0.25 into the hole, clockwise
  const E holeInLight = inside(hole, true);          // 0.25 into the light, counter-clockwise
  const E innerB1 = inside(stretchB1, false), innerB2 = inside(stretchB2, false);
  const P openEnd(TM.x(), TM.y() + kHalfBand);
  const E ringBInner = E::openStroke(chain(
      {line(openEnd, innerB2.start()), innerB2, line(innerB2.end(), holeInHole.start()), holeInHole,
       line(holeInHole.end(), innerB1.start()), innerB1, straightCubic(innerB1.end(), openEnd)}));
  *ringBOpenEnd = openEnd;
  const E outerB = outsideReversed(chain({stretchB1, stretchB2}), false);
  const E ringBOuter = closedOf(chain({outerB, line(outerB.end(), holeInLight.start()), holeInLight,
                                       line(holeInLight.end(), outerB.start())}));
  out->append(
      {VesselPaint::Dark, subpaths({counted(ringAInner, 50, 6), counted(ringBInner, 96, 17),
                                    counted(ringCInner, 7, 0), counted(ringAOuter, 36, 1),
                                    counted(ringBOuter, 76, 2), counted(ringCOuter, 6, 1)})});

  // Path 5: the loop branch once more, along the outer edge of its band, from the right leg's
  // foot round the whole branch (through the crossing and round the hole) to the foot of its
  // left wall; open, so that its fill closes it across the foot and its stroke does not.
  const E loop = chain({upRight.reversed(), line(TE, TW), upLeft.reversed(), legLeft.slice(0, 6),
                        line(legTipLeft, legTipRight), legRight.slice(0, 5), holeEast.reversed(),
                        line(HE1, HLR)});
  const E along = LSR3DEdgeBand::offsetRun(loop, -kHalfBand, false);
  out->append({VesselPaint::LightWithDarkStroke,
               withEnds(counted(E::openStroke(along), 22, 0), {245.27, 219.20}, {225.61, 215.52})});
}

// ===== Paths 6 and 7: the upper tree ======================================================

void upperTree(QVector<Vessel>* out) {
  // From where the right-hand veins enter the trunk, clockwise: along the top of the confluence
  // inside the trunk, out along the left-hand veins (to the right in the picture) and back,
  // along the bottom of the confluence, out along the right-hand veins and back.
  const P CT1(396.50, 452.80), CR1(447.00, 452.40), CR2(446.80, 444.80), CL2(396.00, 446.00);
  const P S2tW(600.00, 436.00), S2tE(615.00, 431.00), S3tE(682.00, 407.00), S3tW(670.00, 405.00);
  const P S4aE(548.00, 426.00), S4aW(533.00, 428.00), SMe(372.00, 441.00), SMw(358.00, 432.00);
  const P TMs(338.00, 262.00), TMn(340.50, 275.00), S5tE(285.00, 413.00), S5tW(272.00, 409.00);
  const P S6tE(145.00, 363.00), S6tW(132.00, 356.00), S7tS(92.00, 347.00), S7tN(106.00, 355.00);
  const P S8tW(190.00, 392.00), S8tE(206.00, 398.00);
  const E edge = chain({
      smooth({CT1, {412.00, 454.50}, {424.00, 455.04}, {438.00, 454.30}, CR1}),
      smooth({CR1, {480.00, 446.00}, {530.00, 440.50}, S2tW}),
      smooth({S2tW, {640.00, 446.00}}),
      line({640.00, 446.00}, {644.00, 439.50}),
      smooth({{644.00, 439.50}, S2tE}),
      smooth({S2tE, {670.00, 422.00}, {732.71, 412.00}}),
      line({732.71, 412.00}, {732.71, 403.00}),
      smooth({{732.71, 403.00}, {700.00, 405.00}, S3tE}),
      smooth({S3tE, {700.00, 375.00}, {712.00, 342.00}}),
      line({712.00, 342.00}, {704.50, 339.50}),
      smooth({{704.50, 339.50}, {690.00, 372.00}, S3tW}),
      smooth({S3tW, {600.00, 420.00}, S4aE}),
      smooth({S4aE, {546.00, 385.00}, {540.00, 345.00}}),
      line({540.00, 345.00}, {531.50, 345.00}),
      smooth({{531.50, 345.00}, {534.00, 388.00}, S4aW}),
      smooth({S4aW, {480.00, 435.00}, CR2}),
      smooth({CR2, {438.00, 443.20}, {424.00, 441.30}, {410.00, 443.30}, CL2}),
      smooth({CL2, {382.00, 443.50}, SMe}),
      smooth({SMe, {362.00, 380.00}, {350.00, 300.00}, {338.00, 220.00}, {330.00, 160.00}}),
      line({330.00, 160.00}, {322.00, 160.00}),
      smooth({{322.00, 160.00}, {330.00, 220.00}, TMs}),
      smooth({TMs, {315.00, 250.00}, {296.00, 240.00}}),
      line({296.00, 240.00}, {293.50, 247.00}),
      smooth({{293.50, 247.00}, {316.00, 258.00}, TMn}),
      smooth({TMn, {347.00, 330.00}, {356.00, 392.00}, SMw}),
      smooth({SMw, {330.00, 427.00}, S5tE}),
      smooth({S5tE, {262.00, 350.00}, {240.00, 200.00}}),
      line({240.00, 200.00}, {232.00, 200.00}),
      smooth({{232.00, 200.00}, {252.00, 350.00}, S5tW}),
      smooth({S5tW, {220.00, 392.00}, {180.00, 377.00}, S6tE}),
      smooth({S6tE, {133.00, 300.00}, {120.00, 200.00}, {104.00, 110.00}, {94.00, 63.67}}),
      line({94.00, 63.67}, {86.00, 63.67}),
      smooth({{86.00, 63.67}, {96.00, 110.00}, {112.00, 200.00}, {125.00, 300.00}, S6tW}),
      smooth({S6tW, {100.00, 340.00}, {70.00, 326.00}, {37.85, 312.00}}),
      line({37.85, 312.00}, {37.85, 322.00}),
      smooth({{37.85, 322.00}, {70.00, 337.00}, S7tS}),
      smooth({S7tS, {80.00, 372.00}, {64.00, 402.00}}),
      line({64.00, 402.00}, {71.50, 406.00}),
      smooth({{71.50, 406.00}, {88.00, 378.00}, S7tN}),
      smooth({S7tN, {150.00, 377.00}, S8tW}),
      smooth({S8tW, {196.00, 432.00}}),
      line({196.00, 432.00}, {204.00, 432.00}),
      smooth({{204.00, 432.00}, S8tE}),
      smooth({S8tE, {260.00, 417.00}, {320.00, 437.00}, {365.00, 448.00}, CT1}),
  });
  out->append({VesselPaint::Light, counted(closedOf(edge), 178, 9)});
  out->append(
      {VesselPaint::Dark, subpaths({counted(closedOf(inside(edge, true)), 180, 11),
                                    counted(closedOf(outsideReversed(edge, true)), 125, 1)})});
}

// ===== Paths 8 to 11: the two hooks =======================================================

// A hook: from its flat end inside the trunk up, then along its upper wall round the bend to its
// rounded tip and back along its inner wall. Light path, then its band.
void hook(QVector<Vessel>* out, P endLow, P endHigh, std::initializer_list<P> wall, int lightCurves,
          int innerCurves, int innerLines, int outerCurves) {
  QVector<P> points{endHigh};
  points += QVector<P>(wall);
  points.append(endLow);
  const E edge = chain({line(endLow, endHigh), E::smooth(points)});
  out->append({VesselPaint::Light, counted(closedOf(edge), lightCurves, 0)});
  out->append({VesselPaint::Dark,
               subpaths({counted(closedOf(inside(edge, true)), innerCurves, innerLines),
                         counted(closedOf(outsideReversed(edge, true)), outerCurves, 1)})});
}

// ===== Path 12: the junction patch ========================================================

E junctionPatch() {
  const P corners[] = {{404.05, 450.42}, {402.44, 445.27}, {412.59, 438.34}, {434.31, 438.98},
                       {443.04, 443.30}, {441.53, 454.46}, {421.45, 462.82}};
  E patch;
  patch.moveTo(corners[0]);
  for (int i = 1; i < 7; ++i) patch.lineTo(corners[i]);
  patch.lineTo(corners[0]);
  return patch.close();
}

}  // namespace

QVector<LSR3DGeometry::VesselPath> buildVessels(LSR3DGeometry::BandSpurs* spurs) {
  QVector<Vessel> out;
  trunk(&out, &spurs->trunkSpurTip);
  lowerTree(&out, &spurs->ringBOpenEnd);
  upperTree(&out);
  hook(&out, {430.64, 361.50}, {430.64, 371.28},
       {{446.00, 370.60},
        {455.00, 366.50},
        {458.70, 357.50},
        {455.50, 350.30},
        {451.50, 348.40},
        {448.30, 350.50},
        {449.00, 356.00},
        {444.00, 361.00},
        {436.00, 361.70}},
       13, 13, 0, 10);
  hook(&out, {427.33, 333.50}, {427.33, 343.07},
       {{442.00, 342.60},
        {451.50, 339.50},
        {455.71, 332.00},
        {454.80, 325.00},
        {450.60, 322.03},
        {446.60, 324.00},
        {445.80, 329.50},
        {440.50, 333.40},
        {433.00, 333.60}},
       17, 17, 1, 12);
  out.append({VesselPaint::Light, junctionPatch()});
  return out;
}

}  // namespace lsr::outline3d
