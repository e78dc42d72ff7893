/*
 * Builds the coronary diagram's fixed outlines in design units. The constructor appends the 16
 * segments, six decorations and 14 limit strokes in the order the comments number them, and
 * shared() keeps a single instance made on first use. Outlines are assembled from small edges
 * (smooth runs, straight lines and cubics), chained with then or closed into loops. An edge two
 * neighbours share is made once; one neighbour uses it forwards and the other reversed, so both
 * follow the same curve to the last digit. Segment 16 is not drawn by hand: its outline is segment
 * 10's with every point sent through segmentTenToSixteen. textRows holds the labels and segment
 * numbers as a separate table, also built once.
 */
#include "CASRDiagramGeometry.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace casr {

namespace {

using P = QPointF;
using E = kit::Path;

// A smooth run through the points (each curve stays inside the box of its two end points, so
// the run's extent is the extent of its points).
E smooth(std::initializer_list<P> points, P startDirection = {}, P endDirection = {}) {
  // The two directions are passed straight through; left out, they are default (0, 0) points.
  return E::smooth(QVector<P>(points), startDirection, endDirection);
}

E line(P a, P b) {
  return E::line(a, b);
}

E curve(P a, P c1, P c2, P b) {
  return E::curve(a, c1, c2, b);
}

// closedOutline takes the edges in the order given. The calls below list them head to tail: each
// starts where the one before ends, and the last ends where the first starts.
E closed(std::initializer_list<E> edges) {
  return E::closedOutline(edges);
}

// ---- Segment 10, as drawn in the reference, and its map to segment 16 ----------------------

E segmentTenOutline() {
  // The outline's straight edge ends at (838, 301.42), the pivot segmentTenToSixteen turns about,
  // so that corner lands on (428, 381.42) in segment 16.
  E path;
  path.moveTo({868.33, 256.67});
  // This curve's second handle and the next curve's first handle both sit on the tip (891.67,
  // 185.33). The outline therefore comes to a point there instead of rounding it.
  path.curveTo({881.67, 228.67}, {891.67, 185.33}, {891.67, 185.33});
  path.curveTo({891.67, 185.33}, {889.67, 215.33}, {877, 249.33});
  path.curveTo({866.02, 278.79}, {849.55, 298.74}, {841.01, 307.88});
  path.lineTo({838, 301.42});
  path.curveTo({845.65, 294.17}, {856.99, 280.49}, {868.33, 256.67});
  path.close();
  return path;
}

E segmentSixteenOutline() {
  E path;
  const E ten = segmentTenOutline();
  // Each element keeps its kind and place; only its points change. The map is a rotation, an axis
  // scaling and a shift, all affine, so mapping a cubic's end and control points maps the whole
  // curve exactly.
  for (const E::Element& e : ten.elements()) {
    // m points at the static member function, so m(p) is a plain call to it.
    const auto m = &CASRDiagramGeometry::segmentTenToSixteen;
    switch (e.kind) {
      case E::Move:
        path.moveTo(m(e.p));
        break;
      case E::Line:
        path.lineTo(m(e.p));
        break;
      case E::Curve:
        path.curveTo(m(e.c1), m(e.c2), m(e.p));
        break;
      case E::Close:
        path.close();
        break;
    }
  }
  return path;
}

}  // namespace

// Takes p relative to the pivot and turns it 20 degrees clockwise in the y-up design space. It
// then stretches x by 1.5, squeezes y by 0.7, and puts the point back at the pivot moved by (-410,
// 80). Traced: (868.33, 256.67) lies at (30.33, -44.75) from the pivot, turns to about (13.20,
// -52.42), scales to (19.79, -36.70) and ends near (447.79, 344.72).
QPointF CASRDiagramGeometry::segmentTenToSixteen(const QPointF& p) {
  const QPointF pivot(838, 301.42);
  const double angle = 20.0 * std::numbers::pi / 180.0;
  const QPointF d = p - pivot;
  const double x = d.x() * std::cos(angle) + d.y() * std::sin(angle);
  const double y = -d.x() * std::sin(angle) + d.y() * std::cos(angle);
  return QPointF(x * 1.5, y * 0.7) + pivot + QPointF(-410, 80);
}

// Built on the first call. C++ runs that construction once even when threads call at the same
// time, and every caller gets the same instance.
const CASRDiagramGeometry& CASRDiagramGeometry::shared() {
  static const CASRDiagramGeometry geometry;
  return geometry;
}

// Segment numbers are drawn 4 units further along y than their table rectangles. drawTitle and
// fixedItemBounds both go through this rectangle, so the drawing and the bounds agree.
QRectF CASRDiagramGeometry::drawnRect(const TextRow& row) {
  return row.segmentNumber ? row.rect.translated(0, 4) : row.rect;
}

// Built once: the 19 named rows first, then the 16 segment numbers, so the row for number k sits
// at index 18 + k.
const QVector<CASRDiagramGeometry::TextRow>& CASRDiagramGeometry::textRows() {
  static const QVector<TextRow> rows = [] {
    struct Row {
      const char* text;
      double x, y, w, h, size;
    };
    const Row table[] = {
        {"Aorta", 166, 394.39, 102.47, 40.99, 20}, {"Aorta", 246.67, 462.39, 102.47, 40.99, 20.49},
        {"LM", 364.39, 435.77, 58.93, 58.93, 24},  {"LAD", 758.43, 403.77, 88.39, 58.93, 24},
        {"LCX", 572.96, 229.1, 88.39, 58.93, 24},  {"RCA", 121.29, 174.44, 88.39, 58.93, 24},
        {"SN", 222.96, 295.3, 46.38, 46.38, 18},   {"AV", 258.43, 216.63, 46.38, 46.38, 18},
        {"V", 5.25, 185.3, 23.19, 46.38, 18},      {"OM", 612.45, 182.96, 46.38, 46.38, 18},
        {"D1", 829.45, 372.96, 46.38, 46.38, 18},  {"D2", 887.25, 228.3, 46.38, 46.38, 18},
        {"PL", 591.31, 110.3, 46.38, 46.38, 18},   {"PD", 540.54, 35.63, 46.38, 46.38, 18},
        {"AM", 68.28, 43.3, 46.38, 46.38, 18},     {"CAD-RADS %@", 10, -10, 400, 46.38, 24},
        {"RPD", 258.47, 65.96, 69.57, 46.38, 18},  {"CB", 82.35, 349.96, 46.38, 46.38, 18},
        {"RI", 470, 300, 58.93, 58.93, 24},
    };
    struct Number {
      double x, y, w;
    };
    // Listed in segment order, so the first entry's row is labelled "1" and the sixteenth's "16".
    // Each entry gives x, y and width; the height is 30 for all of them.
    const Number numbers[] = {
        {54.67, 271.67, 15},  {48.67, 169, 15},     {163.33, 105, 15},    {268, 197, 15},
        {414.67, 419.67, 15}, {702, 344.33, 15},    {760, 312.33, 15},    {807.34, 197.67, 15},
        {876.67, 320.33, 15}, {898.67, 180.33, 30}, {501.33, 263.66, 30}, {662, 119, 30},
        {463.33, 112.33, 30}, {614.67, 47.66, 30},  {602, -3.67, 30},     {417, 310, 30},
    };
    QVector<TextRow> out;
    for (const Row& r : table) {
      // The text is read as Latin-1. The title row keeps its table text here, and drawTitle
      // replaces it before drawing.
      out.append({QString::fromLatin1(r.text), QRectF(r.x, r.y, r.w, r.h), r.size, false});
    }
    int n = 1;
    for (const Number& r : numbers) {
      // Numbers are drawn at size 15 and flagged as segment numbers; that flag is what drawnRect
      // shifts by.
      out.append({QString::number(n++), QRectF(r.x, r.y, r.w, 30), 15, true});
    }
    return out;
  }();
  return rows;
}

// The order of the appends is the only thing that ties an outline to its number. A shape inserted
// or moved here shifts the number of every shape after it in the same list.
CASRDiagramGeometry::CASRDiagramGeometry() {
  // ===== Right coronary artery: aortic stump (decoration 3), segments 1 to 4 ==============

  // Segment 1. The vessel leaves the stump to the left and bends down; a branch leaves its
  // upper wall at the neck (119.39, 339.65)-(126.96, 341.81), loops up and to the left and
  // crosses the vessel where it bends, ending below and to the right of it. The crossing
  // interrupts the vessel: the part above it (sub-path 1, open) and the part below (sub-path
  // 3) border the branch (sub-path 2, open) along its two walls.
  const P neckWest(119.39, 339.65), neckEast(126.96, 341.81), branchStart(126.95, 341.81);
  // The branch's walls: the outer one from the neck to the tip, the inner one back. The
  // pieces that cross the vessel are shared with the vessel's two parts.
  const E outerLoop =
      smooth({branchStart, {107, 355.38}, {86.27, 331}, {88.6, 318.05}}, {0, 1}, {0.5898, -0.8076});
  // outerLoop's end direction and outerRun's start direction, (0.5898, -0.8076), are this line's
  // own: (10.7, -14.65) over a length of about 18.14. The wall therefore runs into and out of the
  // straight crossing without a kink.
  const E outerCrossing = line({88.6, 318.05}, {99.30, 303.4});
  const E outerRun = smooth({{99.30, 303.4}, {152.2, 249.00}}, {0.5898, -0.8076}, {1, -0.1});
  const E tip = smooth({{152.2, 249.00}, {156.24, 253.2}, {154.5, 256.8}}, {1, 0});
  const E innerRun = smooth({{154.5, 256.8}, {108.5, 302.71}}, {-0.7, 0.7}, {-0.5895, 0.8077});
  // (-15.54, 21.29) over about 26.36 gives the (-0.5895, 0.8077) that ends innerRun and starts
  // innerLoop. upperPart runs this line backwards, so the branch and the vessel's upper part meet
  // along it.
  const E innerCrossing = line({108.5, 302.71}, {92.96, 324});
  const E innerLoop =
      smooth({{92.96, 324}, {100.5, 346}, {117.4, 346.3}, neckWest}, {-0.5895, 0.8077}, {0.2, -1});
  // Sub-path 1: from the neck's west end along the upper wall to the crossing, back along the
  // lower wall into the stump, round the vessel's end and out along two thin branches towards
  // "SN", to the neck's east end.
  const E upperPart = smooth({neckWest, {105.5, 332.6}, {92.96, 324}})
                          .then(innerCrossing.reversed())
                          .then(smooth({{108.5, 302.71},
                                        {116, 313},
                                        {130, 318.5},
                                        {150, 321},
                                        {155, 322.8},
                                        {159.5, 326},
                                        {160.5, 333},
                                        {157.5, 339.8}}))
                          .then(smooth({{157.5, 339.8},
                                        {190, 346.6},
                                        {215, 348.9},
                                        {236.19, 350.9},
                                        {234.6, 353.2},
                                        {212, 351.4},
                                        {188, 349.8},
                                        {154.5, 346.4}}))
                          .then(smooth({{154.5, 346.4},
                                        {177.5, 357},
                                        {199, 366},
                                        {214.8, 372.7},
                                        {213.2, 373.96},
                                        {196.5, 368.7},
                                        {173.5, 359.3},
                                        {146.8, 348.3},
                                        {136.5, 344.7},
                                        neckEast}));
  // The branch as one open run: out along the outer wall to the tip and back along the inner wall,
  // from branchStart at the neck to neckWest.
  const E branch = outerLoop.then(outerCrossing)
                       .then(outerRun)
                       .then(tip)
                       .then(innerRun)
                       .then(innerCrossing)
                       .then(innerLoop);
  // Sub-path 3: the vessel below the crossing, down to the border with segment 2.
  const E border12 = line({95, 254.02}, {72, 256.10});
  // Closed loop: border12 from its west end to its east end, up the east wall to the outer
  // crossing, back along that crossing, and down the west wall to the start. This is how the lower
  // part shares the crossing with the branch.
  const E lowerPart = closed(
      {border12.reversed(), smooth({{95, 254.02}, {97.8, 278}, {99.30, 303.4}}, {}, {0.2, 1}),
       outerCrossing.reversed(),
       smooth({{88.6, 318.05}, {75, 302}, {69.74, 278}, {72, 256.10}}, {-0.5895, -0.8077})});
  // Segment 1 is one path of three sub-paths: the upper part and the branch as open runs through
  // openStroke, and the lower part closed.
  m_segments.append(E::openStroke(upperPart)
                        .withCounts(0, 31)
                        .appended(E::openStroke(branch).withCounts(0, 15))
                        .appended(lowerPart.withCounts(1, 6)));

  // Segment 2: the vessel between limit strokes 1 and 2 with a short stub, and a separate
  // branch to its left.
  const E border23 = line({91.47, 147.40}, {103.62, 154.14});
  // The wall starts at border23's east end and ends at border12's east end, so it fits between the
  // two borders. The outline below splits it after its first point.
  const E eastWall2 = smooth({{103.62, 154.14},
                              {100.70, 156.72},
                              {95, 190},
                              {95.5, 219.5},
                              {102.6, 226},
                              {95.5, 232.5},
                              {95, 254.02}});
  // The vessel loop runs from the wall's second point down to border12, crosses it, climbs the
  // west wall, crosses border23 and returns along the wall's first piece. The branch to the left
  // is a second closed sub-path that uses none of these edges.
  m_segments.append(
      closed({eastWall2.slice(1, 6), border12,
              smooth({{72, 256.10}, {67.49, 205}, {76, 163}, {91.47, 147.40}}, {-0.12, -1}),
              border23, eastWall2.slice(0, 1)})
          .withCounts(2, 9)
          .appended(
              closed(
                  {smooth({{52.17, 249.33}, {33.59, 195}, {37, 161.83}, {40.5, 195}, {57.67, 246}}),
                   line({57.67, 246}, {52.17, 249.33})})
                  .withCounts(1, 4)));

  // Segment 3: a branch down towards "AM" (sub-path 1) and the vessel between limit strokes 2
  // and 3 (sub-path 2). The branch's top is a piece of the vessel's lower wall.
  const P crux(249.33, 180.14), cruxLow(257.69, 165.68);
  // Runs from border23's west end (91.47, 147.40) to cruxLow. Its stretch from (110, 142.06) to
  // (124.67, 139.5), taken by slice(1, 2), is also the top of the branch below, so vessel and
  // branch share it.
  const E lowerWall3 =
      smooth({{91.47, 147.40}, {110, 142.06}, {124.67, 139.5}, {150, 137.19}, cruxLow});
  const E branchTop = lowerWall3.slice(1, 2);
  // Segment 3 keeps this straight border; segment 4 draws its own slightly bowed one between the
  // same two points.
  const E border34 = line(crux, cruxLow);
  const E topWall3 = smooth({crux, {239.87, 172.82}, {175, 161.5}, {103.62, 154.14}});
  // The branch loop enters and leaves branchTop at its two ends. The vessel loop runs topWall3
  // westwards from its second point, border23 back, lowerWall3 east to cruxLow, border34 back to
  // crux, and topWall3's first piece.
  m_segments.append(
      closed({smooth({{87.17, 107.83}, {124.67, 139.5}}, {0.75, 0.66}, {0.87, 0.5}),
              branchTop.reversed(), curve({110, 142.06}, {96, 129}, {80, 117.5}, {76.40, 104.5}),
              curve({76.40, 104.5}, {76.40, 102.5}, {78.5, 101.04}, {81, 101.04}),
              line({81, 101.04}, {87.17, 107.83})})
          .withCounts(1, 4)
          .appended(closed({topWall3.slice(1, 3), border23.reversed(), lowerWall3,
                            border34.reversed(), topWall3.slice(0, 1)})
                        .withCounts(2, 7)));

  // Segment 4: from the crux, a short branch up towards "AV", one to the right and a long one
  // above "RPD". Its border with segment 3 bulges into it by a sliver of about half a unit.
  {
    const QPointF d = cruxLow - crux;
    const double length = std::hypot(d.x(), d.y());
    const QPointF towardsThree = QPointF(-d.y(), d.x()) / -length;  // south-west of the border
    // Traced: d is (8.36, -14.46), the length about 16.70, and towardsThree about (-0.866,
    // -0.501). The bulge is 1 / 16.70 ≈ 0.060, which moves each handle about 0.052 in x and 0.030
    // in y. With the comment's formula, h·L/2 = 0.060 × 16.70 / 2 = 0.5.
    const double bulge = 2 * 0.5 / length;  // a cubic with both handles lifted h covers h*L/2
    // The handles sit at a third and two thirds of the chord, shifted by the same offset. The ends
    // stay on crux and cruxLow, so the border still meets segment 3's corners.
    const E border = curve(crux, crux + d / 3 + towardsThree * bulge,
                           crux + 2 * d / 3 + towardsThree * bulge, cruxLow);
    // The loop starts on the bowed border and comes back to crux down the short branch's west
    // side, past its top near (248, 226.30).
    m_segments.append(
        closed({border, smooth({cruxLow, {276, 155}, {290, 124}, {330, 105.5}, {374, 80.08}}),
                line({374, 80.08}, {377.5, 83.2}),
                smooth({{377.5, 83.2}, {335, 111.5}, {303, 126.5}, {298, 138}}),
                smooth({{298, 138},
                        {340, 136.3},
                        {379.57, 139.6},
                        {377, 144.2},
                        {335, 144.3},
                        {300, 152.5},
                        {276, 176}}),
                smooth({{276, 176},
                        {260, 200},
                        {253, 221},
                        {248, 226.30},
                        {243.4, 222.5},
                        {242.63, 215},
                        {245, 204},
                        {248.2, 194},
                        crux})})
            .withCounts(1, 22));
  }

  // ===== Left main: upper aortic stump (decoration 1), segment 5, bifurcation (decoration
  // 2), segment 16 ==========================================================================
  const E stumpBorder = smooth({{340.21, 446.65}, {339.56, 418}, {340.6, 390.2}});
  // stumpBorder is shared with decoration 1, which runs it reversed. Decoration 2 runs mainEndLow
  // and lowerWall5's piece between its third and fourth points reversed, so the stump, segment 5
  // and the bifurcation meet on common edges.
  const E lowerWall5 = smooth({{340.6, 390.2}, {365, 388.67}, {394.73, 389.6}, {433.40, 391}});
  const E mainEndLow = line({433.40, 391}, {433.40, 415.25});
  // Segment 5 closes over the stump's border, its lower wall, the straight end up to (433.40,
  // 415.25), a short line and the upper wall back.
  m_segments.append(
      closed({stumpBorder, lowerWall5, mainEndLow, line({433.40, 415.25}, {432.7, 434}),
              smooth({{432.7, 434}, {400, 438.5}, {365, 444.3}, {340.21, 446.65}})})
          .withCounts(2, 8));

  // ===== Left anterior descending: decoration 4, segments 6 to 10, decoration 5 ===========
  const P junction(747.67, 362.67);
  // Each border below is used by two shapes, forwards by one and reversed by the other. border4to6
  // is shared by segment 6 and decoration 4, border6toBranch by segment 6 and decoration 5, and
  // border6to7 by segments 6 and 7. border7toBranch is shared by segment 7 and decoration 5, and
  // border7to8 by segments 7 and 8.
  const E border4to6 = line({692.25, 388}, {692.56, 414.13});
  const E border6toBranch = line({736.51, 362.99}, junction);
  const E border6to7 = line(junction, {745.79, 386.63});
  const E border7toBranch = curve(junction, {748.3, 360.2}, {748.54, 357.5}, {748.54, 355});
  const E border7to8 = line({803.41, 316.28}, {812.62, 325.33});
  m_segments.append(closed(
      {border4to6.reversed(), curve({692.25, 388}, {705, 386.5}, {723, 371}, {736.51, 362.99}),
       border6toBranch, border6to7, smooth({{745.79, 386.63}, {720, 401.5}, {692.56, 414.13}})}));
  m_segments.append(closed({border6to7.reversed(), border7toBranch,
                            smooth({{748.54, 355}, {775, 348.5}, {795, 333}, {803.41, 316.28}}),
                            border7to8, smooth({{812.62, 325.33}, {782, 364}, {745.79, 386.63}})}));
  m_segments.append(
      closed({border7to8.reversed(), smooth({{803.41, 316.28}, {822, 235}, {791, 108}}),
              smooth({{791, 108}, {796.5, 98.67}}),
              smooth({{796.5, 98.67}, {822, 160}, {835.86, 232}, {812.62, 325.33}})}));
  // Segment 9 is built from its own points and shares no edge made here.
  m_segments.append(closed({line({747.16, 411.23}, {751.68, 398.7}),
                            smooth({{751.68, 398.7}, {845, 362}, {893, 293.33}}),
                            smooth({{893, 293.33}, {895, 301}}),
                            curve({895, 301}, {880, 350}, {820, 400}, {747.16, 411.23})}));
  // Segment 10 is appended at its place in the order from its hand-drawn outline; segment 16 is
  // later derived from the same function.
  m_segments.append(segmentTenOutline());

  // ===== Left circumflex: decoration 6, segments 11 to 15 ================================
  const P lcxTopEast(554.54, 315.33), lcxTopWest(516.17, 322.30);
  // Under the curved limit stroke 14, kept at or below the segment's top at its west end.
  const E border6to11 = curve(lcxTopWest, {530, 322.30}, {546, 320.5}, lcxTopEast);
  // border11to13 is shared by segments 11 and 13, and border11to12 by segments 11 and 12; in each
  // pair, segment 11 runs it forwards.
  const E border11to13 = line({515.38, 232.6}, {530.51, 225.24});
  const E border11to12 = line({534.01, 231.6}, {539.97, 243.74});
  // The trunk drops from the decoration's border in short straight steps to the fork, where
  // border11to13 and border11to12 leave it. The corner (530.81, 225.05) lies 0.01 below limit
  // stroke 11's middle point.
  m_segments.append(closed(
      {border6to11.reversed(), line(lcxTopWest, {519.5, 309}), line({519.5, 309}, {522.5, 296}),
       line({522.5, 296}, {522.5, 281}), line({522.5, 281}, {520.5, 266}),
       smooth({{520.5, 266}, {517.8, 250}, {515.38, 232.6}}, {-0.13, -1}), border11to13,
       line({530.51, 225.24}, {530.81, 225.05}), line({530.81, 225.05}, {534.01, 231.6}),
       border11to12, line({539.97, 243.74}, {544.5, 253}), line({544.5, 253}, {549.5, 265}),
       smooth({{549.5, 265}, {553.2, 282}, {554.54, 298}}, {0.39, 1}),
       line({554.54, 298}, lcxTopEast)}));
  m_segments.append(
      closed({border11to12.reversed(),
              smooth({{534.01, 231.6}, {575, 211}, {640, 172}, {675, 155}, {691, 136.33}}),
              smooth({{691, 136.33}, {697.67, 141}}),
              smooth({{697.67, 141}, {660, 178}, {600, 212}, {539.97, 243.74}})})
          .withCounts(1, 8));
  // Segment 13 has two sub-paths: a separate branch to the west, then the vessel, which starts on
  // border11to13 and sends thin branches out and back.
  m_segments.append(
      closed({line({504.17, 202.33}, {500.5, 206.83}),
              curve({500.5, 206.83}, {480, 180}, {445, 140}, {435.67, 104}),
              curve({435.67, 104}, {435.67, 101.5}, {437.5, 100.33}, {440, 100.33}),
              smooth({{440, 100.33}, {452, 130}, {504.17, 202.33}})})
          .withCounts(1, 4)
          .appended(
              closed(
                  {border11to13.reversed(), line({515.38, 232.6}, {488, 243.5}),
                   smooth({{488, 243.5}, {452, 257.84}}, {-0.92, 0.39}, {-1, 0.1}),
                   line({452, 257.84}, {449.5, 254.5}),
                   smooth({{449.5, 254.5}, {478, 242}, {509, 226.5}}),
                   smooth({{509, 226.5}, {470, 236.5}, {425, 245}, {390.17, 249}}),
                   line({390.17, 249}, {391, 245.2}),
                   smooth({{391, 245.2}, {430, 240}, {475, 229.5}, {508.5, 216}}),
                   smooth({{508.5, 216}, {507.2, 200}, {500, 160}, {487, 120}, {477.5, 93.56}}),
                   line({477.5, 93.56}, {501, 94.47}),
                   smooth({{501, 94.47}, {505, 140}, {522, 196}, {530.61, 221}, {530.51, 225.24}})})
                  .withCounts(9, 17)));
  m_segments.append(
      closed({line({518.71, 154.36}, {515.21, 147.5}),
              smooth({{515.21, 147.5}, {560, 122}, {622, 92}, {640, 80}, {645, 72.33}}),
              smooth({{645, 72.33}, {647.17, 76.5}}),
              smooth({{647.17, 76.5}, {628, 96}, {575, 124}, {518.71, 154.36}})})
          .withCounts(1, 8));
  // This cubic's handles lie at one and two thirds of the straight chord: (-7.35, -2.88) split
  // into (-2.45, -0.96) steps. The edge is therefore drawn straight.
  m_segments.append(
      closed({curve({504.78, 73.15}, {502.33, 72.19}, {499.88, 71.23}, {497.43, 70.27}),
              smooth({{497.43, 70.27},
                      {525, 48},
                      {568, 23.33},
                      {606, 31.5},
                      {638.67, 44},
                      {580, 48},
                      {504.78, 73.15}})})
          .withCounts(0, 7));
  // Appended last so that it takes the sixteenth place; its outline is segment 10's, mapped.
  m_segments.append(segmentSixteenOutline());

  // ===== Decoration ========================================================================
  // 1: the upper aortic stump, segment 5 starts at its right side.
  m_decorations.append(closed({smooth({{340.21, 446.65},
                                       {341.10, 471},
                                       {323.5, 506.83},
                                       {305.78, 462},
                                       {307.5, 398},
                                       {318.5, 385.83},
                                       {333, 387.2},
                                       {340.6, 390.2}}),
                               stumpBorder.reversed()})
                           .withCounts(0, 10));
  // 2: after segment 5, one arm to the right and one downward.
  m_decorations.append(
      closed({smooth({{477.67, 387.83}, {477.97, 403}}),
              curve({477.97, 403}, {477.97, 412}, {470, 415.25}, {433.40, 415.25}),
              mainEndLow.reversed(), lowerWall5.slice(2, 3).reversed(),
              curve({394.73, 389.6}, {394.73, 375}, {397, 356}, {403, 348.19}),
              line({403, 348.19}, {424, 349.5}),
              curve({424, 349.5}, {425.5, 367}, {428, 380.6}, {440, 384.2}),
              smooth({{440, 384.2}, {458, 386.8}, {477.67, 387.83}}, {0.97, 0.24})})
          .withCounts(2, 7));
  // 3: the left aortic stump, segment 1 arises from it.
  m_decorations.append(closed({smooth({{176.55, 400.82},
                                       {159, 394},
                                       {154.77, 370},
                                       {155.5, 315},
                                       {163, 297.5},
                                       {175, 293.88},
                                       {187, 297.5},
                                       {194.38, 318},
                                       {188, 395},
                                       {176.55, 400.82}})})
                           .withCounts(0, 9));
  // 4: the start of segment 6.
  m_decorations.append(closed({smooth({{652.33, 432}, {660, 380}, {678, 370}, {692.25, 388}}),
                               border4to6, smooth({{692.56, 414.13}, {675, 429}, {652.33, 432}})})
                           .withCounts(1, 5));
  // 5: an unnumbered branch leaving the junction of segments 6 and 7.
  m_decorations.append(
      closed({curve({736.51, 362.99}, {718, 335}, {697, 300}, {697, 262}),
              smooth({{697, 262}, {704, 250}}), smooth({{704, 250}, {726, 305}, {748.54, 355}}),
              border7toBranch.reversed(), border6toBranch.reversed()})
          .withCounts(1, 5));
  // 6: the start of segment 11.
  m_decorations.append(
      closed({border6to11, line(lcxTopEast, {566.5, 300.83}),
              curve({566.5, 300.83}, {575, 300.83}, {581.67, 304}, {581.67, 312}),
              line({581.67, 312}, {581.67, 345}),
              curve({581.67, 345}, {581.67, 352}, {577, 356.83}, {570, 356.83}),
              line({570, 356.83}, {528, 356.83}), line({528, 356.83}, {516.17, 345}),
              line({516.17, 345}, lcxTopWest)}));

  // ===== Limit strokes =====================================================================
  auto stroke = [](std::initializer_list<P> points) {
    // Each limit is a polyline through the given points, made an open stroke.
    return E::openStroke(E::polyline(QVector<P>(points)));
  };
  // The list order numbers the limits, so the first is limit 1 and the curved one last is limit
  // 14.
  m_limits = {
      stroke({{47.33, 260.67}, {102, 252}}),
      stroke({{68, 133.33}, {119.33, 163.33}}),
      stroke({{234, 206.67}, {276, 134}}),
      stroke({{472, 93.33}, {506.67, 94.67}}),
      stroke({{516.33, 77.67}, {485.67, 65.67}}),
      stroke({{525.33, 167.33}, {508.67, 134.67}}),
      stroke({{742.67, 424.67}, {754, 392}}),
      stroke({{820, 332}, {794.67, 308}}),
      stroke({{846.67, 318.67}, {833.33, 291.33}}),
      stroke({{432, 435.33}, {432, 390.67}, {366, 390.67}}),
      stroke({{481.12, 249.42}, {530.81, 225.06}, {548.88, 261.91}}),
      stroke({{692.67, 374.67}, {692.67, 427.33}}),
      stroke({{720, 363.33}, {747.67, 362.67}, {743.33, 398.67}}),
      [] {
        E path;
        // Two cubics: the first handle of the first sits on its start and the second handle of the
        // second on its end. The stroke therefore leaves (512.67, 322) and meets (568, 298) along
        // its other handle's direction.
        path.moveTo({512.67, 322});
        path.curveTo({512.67, 322}, {530, 326.67}, {546, 320});
        path.curveTo({562, 313.33}, {568, 298}, {568, 298});
        return path;
      }(),
  };
}

}  // namespace casr
