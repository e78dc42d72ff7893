#include "LSRLiverGeometry.h"

#include <QtGlobal>
#include <cmath>
#include <functional>

namespace lsr {

namespace {

using P = QPointF;
using E = kit::Path;

// ---- Building blocks --------------------------------------------------------------------------

P unitOf(P v) {
  const double len = std::hypot(v.x(), v.y());
  return len > 0 ? v / len : P();
}

// An edge rebuilt from its elements with its first and last vertex moved to `start` and `end`;
// the control points next to them move along, so the directions at both ends stay. Used to land
// a piece split off a curve exactly on the point the tables give (a move of hundredths).
E withEnds(const E& edge, P start, P end) {
  const QVector<E::Element>& els = edge.elements();
  E out;
  P from = start;
  for (int i = 0; i < els.size(); ++i) {
    E::Element el = els[i];
    if (i == 0 && el.kind == E::Curve) el.c1 += start - edge.start();
    if (i == els.size() - 1) {
      if (el.kind == E::Curve) el.c2 += end - el.p;
      el.p = end;
    }
    const E piece = el.kind == E::Line ? E::line(from, el.p) : E::curve(from, el.c1, el.c2, el.p);
    out = i == 0 ? piece : out.then(piece);
    from = el.p;
  }
  return out;
}

// The piece of a one-curve edge from its point nearest `p` to its end, starting exactly at `p`.
E pieceFrom(const E& curve, P p) {
  E second;
  curve.splitNear(p, nullptr, &second);
  return withEnds(second, p, curve.end());
}

// The piece of a one-curve edge from its start to its point nearest `p`, ending exactly at `p`.
E pieceTo(const E& curve, P p) {
  E first;
  curve.splitNear(p, &first, nullptr);
  return withEnds(first, curve.start(), p);
}

// A closed outline through the points in turn, drawn with kit::Path::smooth: no curve leaves
// the box of its two ends, so the outline's extremes are its extreme points. Smooth at every
// point but the `corners` (a pointed tip or a crotch), where the runs on either side meet.
E closedLoop(const QVector<P>& p, const QVector<int>& corners = {}) {
  const int n = int(p.size());
  if (corners.isEmpty()) {
    // One run around, its two ends joined smoothly at the first point.
    QVector<P> run = p;
    run.append(p[0]);
    P d = p[1] - p[n - 1];
    if ((p[n - 1].x() - p[0].x()) * (p[1].x() - p[0].x()) > 0) d.setX(0);
    if ((p[n - 1].y() - p[0].y()) * (p[1].y() - p[0].y()) > 0) d.setY(0);
    return E::closedOutline({E::smooth(run, d, d)});
  }
  QVector<E> runs;
  for (int k = 0; k < corners.size(); ++k) {
    const int from = corners[k], to = corners[(k + 1) % corners.size()];
    QVector<P> run;
    for (int i = from;; i = (i + 1) % n) {
      run.append(p[i]);
      if (i == to && run.size() > 1) break;
    }
    runs.append(E::smooth(run));
  }
  return E::closedOutline(runs);
}

// The outline with every point mapped by f (an affine map keeps it the same kind of curve).
E mappedOutline(const E& path, const std::function<P(P)>& f) {
  E out;
  for (const E::Element& el : path.elements()) {
    switch (el.kind) {
      case E::Move:
        out.moveTo(f(el.p));
        break;
      case E::Line:
        out.lineTo(f(el.p));
        break;
      case E::Curve:
        out.curveTo(f(el.c1), f(el.c2), f(el.p));
        break;
      case E::Close:
        out.close();
        break;
    }
  }
  return out;
}

// The outline with every coordinate rounded to hundredths, as the diagram's data is given.
E rounded(const E& path) {
  auto r = [](double v) { return std::round(v * 100) / 100; };
  return mappedOutline(path, [&](P q) { return P(r(q.x()), r(q.y())); });
}

// ---- The ellipse of segment "1" ---------------------------------------------------------------

// The four quarter curves of the ellipse inscribed in the rectangle, anticlockwise from its
// rightmost point: right to top, top to left, left to bottom, bottom to right.
struct EllipseQuarters {
  E q[4];
};

EllipseQuarters ellipseQuarters(const QRectF& r) {
  // The handle of a quarter circle drawn with one cubic curve: 4/3 (sqrt 2 - 1).
  constexpr double k = 0.55228474983079334;
  const double cx = r.center().x(), cy = r.center().y();
  const double rx = r.width() / 2, ry = r.height() / 2;
  const P right(cx + rx, cy), top(cx, cy + ry), left(cx - rx, cy), bottom(cx, cy - ry);
  EllipseQuarters e;
  e.q[0] = E::curve(right, P(cx + rx, cy + k * ry), P(cx + k * rx, cy + ry), top);
  e.q[1] = E::curve(top, P(cx - k * rx, cy + ry), P(cx - rx, cy + k * ry), left);
  e.q[2] = E::curve(left, P(cx - rx, cy - k * ry), P(cx - k * rx, cy - ry), bottom);
  e.q[3] = E::curve(bottom, P(cx + k * rx, cy - ry), P(cx + rx, cy - k * ry), right);
  return e;
}

}  // namespace

const LSRLiverGeometry& LSRLiverGeometry::shared() {
  static const LSRLiverGeometry geometry;
  return geometry;
}

QString LSRLiverGeometry::segmentName(int number) {
  static const char* const names[kSegmentCount] = {"2", "8", "1", "7", "4a", "5", "3", "6", "4b"};
  return QString::fromLatin1(names[number - 1]);
}

LSRLiverGeometry::DecorationFill LSRLiverGeometry::decorationFill(int number) {
  return number == 3 ? Light : Dark;
}

const QVector<LSRLiverGeometry::Title>& LSRLiverGeometry::titles() {
  static const QVector<Title> titles = {
      {"2", {453.62, 363.36, 36, 72}},  {"1", {377.12, 204.37, 36, 72}},
      {"4a", {240.63, 352.86, 72, 72}}, {"8", {122.14, 207.37, 36, 72}},
      {"7", {200.13, 43.88, 36, 72}},   {"6", {744.61, 57.38, 36, 72}},
      {"3", {1053.59, 381.36, 36, 72}}, {"4b", {827.1, 364.86, 72, 72}},
      {"5", {743.11, 225.37, 36, 72}},
  };
  return titles;
}

LSRLiverGeometry::LSRLiverGeometry() {
  m_segments.resize(kSegmentCount);
  m_outlines.resize(kOutlineCount);
  m_decorations.resize(kDecorationCount);
  buildLeftFigure();
  buildRightFigure();
  buildDecoration();
  // Every coordinate in hundredths, but the ellipse of "1", which is the one inscribed in its
  // rectangle as the platform draws it.
  for (int n = 1; n <= kSegmentCount; ++n) {
    if (segmentName(n) != QLatin1String("1")) m_segments[n - 1] = rounded(m_segments[n - 1]);
  }
  for (E& outline : m_outlines) outline = rounded(outline);
  for (E& shape : m_decorations) shape = rounded(shape);
}

// The left figure: segments "2", "8", "1", "7" and "4a" (numbers 1 to 5) and outline 1.
//
// The outline runs anticlockwise from the top of the left lobe's tip, through the points where
// the borders meet it: along the top of "2" and of "4a", down the side of "8", along the bottom
// of "7", around the right half and the top of the ellipse, up the notch to "2" and along the
// bottom of "2" back to the tip. Each run is drawn through a few points (kit::Path::smooth: no
// curve leaves the box of its two ends, so the extremes are the points themselves).
void LSRLiverGeometry::buildLeftFigure() {
  const P S0(601.03, 493.49);                          // outline start, top of the tip of "2"
  const P B1(402.74, 511.45), B6(374.04, 288.28);      // border "2" / "4a"
  const P B2(69.48, 434.98);                           // "8" / "4a" on the outline
  const P B3(50.54, 81.59), B3in7(50.54, 81.58);       // "8" / "7" on the outline
  const P tip8(374.39, 212.55);                        // the tip of "8"
  const P end7(375.56, 213.02), end4a(349.23, 230.9);  // where "7" and "4a" reach the ellipse
  const P B4(390.53, 211.53), B4in7(390.53, 211.52);   // outline and "7" leave the ellipse
  const P B5(360.71, 271.62);                          // outline and "4a" meet on the ellipse

  const EllipseQuarters ellipse = ellipseQuarters(ellipseRect());

  // Directions where two runs meet smoothly.
  const P dS0(-0.45, 1), dB1(-1, 0.03), dB2(-1, -0.7), dB3(0.55, -1);

  const E top2 = E::smooth({S0, P(500, 506.6), B1}, dS0, dB1);
  const E top4a = E::smooth({B1, P(290, 513.49), B2}, dB1, dB2);
  const E side8 = E::smooth({B2, P(30, 396), P(10.79, 280), P(19, 166), B3}, dB2, dB3);
  const E bottom7 = E::smooth({B3, P(125, 22), P(235, 6.11), P(330, 44), B4}, dB3, P(0.3, 1));
  // Around the ellipse: its lower right quarter from B4, the upper right quarter, and the upper
  // left quarter up to B5.
  const E aroundEllipse =
      pieceFrom(ellipse.q[3], B4).then(ellipse.q[0]).then(pieceTo(ellipse.q[1], B5));
  const E notch = E::smooth({B5, P(365.6, 281.9), B6}, P(0.35, 1), P(1, 0.55));
  const E bottom2 = E::smooth({B6, P(402, 283.49), P(452, 291.6), P(505, 321), P(551, 366),
                               P(588, 424), P(602.74, 467), S0},
                              P(1, -0.35), dS0);
  m_outlines[0] = E::closedOutline({top2, top4a, side8, bottom7, aroundEllipse, notch, bottom2});

  // The arcs of the ellipse that "4a" (over its leftmost point) and "7" (over its lowest point)
  // follow, both pieces of the ellipse's quarters.
  const E arc4a = pieceFrom(ellipse.q[1], B5).then(pieceTo(ellipse.q[2], end4a)).reversed();
  const E arc7 = pieceFrom(ellipse.q[2], end7).then(pieceTo(ellipse.q[3], B4in7));

  const E border2 = E::line(B1, B6);
  // "2": from the tip along its top, down its border with "4a", along its bottom to the tip.
  m_segments[0] = E::closedOutline({top2, border2, bottom2}).withCounts(1, 9);
  // "8": from the first point of its side, down to its border with "7", out to the tip, back
  // along its border with "4a" and down to the first point.
  m_segments[1] =
      E::closedOutline({side8.slice(1, 4), E::polyline({B3, tip8, B2}), side8.slice(0, 1)})
          .withCounts(2, 4);
  // "1": the ellipse itself.
  m_segments[2] =
      E::closedOutline({ellipse.q[0], ellipse.q[1], ellipse.q[2], ellipse.q[3]}).withCounts(0, 4);
  // "7": along its border with "8", over the bottom of the ellipse, back along the bottom of the
  // figure (the outline's run, backwards, on the two points that "7" gives).
  m_segments[3] =
      E::closedOutline({E::line(B3in7, end7), arc7, withEnds(bottom7.reversed(), B4in7, B3in7)})
          .withCounts(1, 6);
  // "4a": from the ellipse up the notch, up its border with "2", along the top, down its border
  // with "8" to the ellipse and around the ellipse's left side. The short notch is drawn in five
  // pieces.
  m_segments[4] = E::closedOutline({notch.withCounts(0, 5), border2.reversed(), top4a,
                                    E::line(B2, end4a), arc4a})
                      .withCounts(2, 9);
}

// The right figure: segments "5", "3", "6" and "4b" (numbers 6 to 9) and outline 2.
//
// The outline runs anticlockwise from the top of "5": down the side of "5", along the bottom
// of "6" (the curves of "6" as they stand), up to the notch where "5" and "4b" meet it, into the
// notch, along the bottom of "3" to the tip and back along its top, and along the top of "4b"
// and "5" to the start. That last curve passes through the upper end of the border "5" / "4b",
// where it is split between the two segments.
void LSRLiverGeometry::buildRightFigure() {
  const P R0(696.5, 452.46);                       // outline start, top of "5"
  const P R1(630.79, 123.16), R2(906.66, 161.37);  // border "5" / "6"
  const P R3(974.12, 216.38), R6(697.88, 453.63);  // border "5" / "4b"
  const P R4(964.21, 289.57), R5(883.65, 511.78);  // border "3" / "4b"
  const P tip3(1245.5, 418);                       // the tip of the left lobe
  const P p747(747.5, 9.46), p821(821.5, 103.46);  // on the bottom of "6"

  // The bottom of "6", as it stands.
  const E bottom6a = E::curve(R1, P(654.12, 48.68), P(708.9, 7.81), p747);
  const E bottom6b = E::curve(p747, P(794.5, 11.46), P(797.5, 64.46), p821)
                         .then(E::curve(p821, P(840.93, 135.02), P(872.14, 149.55), R2));

  // The top, from the border "3" / "4b" to the start, through the end of the border "5" / "4b".
  // One curve through a point of the top, R6 and R0, at parameters spaced by chord length.
  const P onTop(790, 493.2);
  const E top = E::interpolating(R5, onTop, R6, R0);
  auto distance = [](P a, P b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); };
  const double toR6 = distance(R5, onTop) + distance(onTop, R6);
  const double tR6 = toR6 / (toR6 + distance(R6, R0));
  E top4b, top5;
  {
    const E::Element& el = top.elements().first();
    E::splitCurve(R5, el.c1, el.c2, R0, tR6, &top4b, &top5);
    top4b = withEnds(top4b, R5, R6);
    top5 = withEnds(top5, R6, R0);
  }
  const P dR0 = unitOf(R0 - top.elements().first().c2);
  const E side5 = E::smooth({R0, P(645, 405), P(616.45, 290), R1}, dR0, P(23.33, -74.48));
  const E bottom5 =
      E::curveReaching(R2, P(34.52, 11.82), R3, P(-0.12, 1), /*vertical*/ false, 974.45);
  const E notch = E::hermite(R3, P(-1, 0.9), R4, P(0.9, 1));
  const E bottom3 = E::hermite(R4, P(1, 0.12), tip3, P(1, 0.45));
  // The top of "3" arrives at R5 along the direction in which the top leaves it.
  const P dR5 = unitOf(top.elements().first().c1 - R5);
  const E top3 = E::curveReaching(tip3, P(-1, 0.42), R5, dR5, /*vertical*/ true, 512.03);
  m_outlines[1] = E::closedOutline({side5, bottom6a, bottom6b, bottom5, notch, bottom3, top3, top});

  // The borders, each one edge, reversed in the second segment.
  const E border56 = E::line(R1, R2), border54b = E::line(R3, R6), border34b = E::line(R4, R5);
  // "5": down its side, along its border with "6", up to the notch, along its border with "4b"
  // and the short piece of the top back to the start.
  m_segments[5] = E::closedOutline({side5, border56, bottom5.withCounts(0, 2), border54b, top5})
                      .withCounts(2, 6);
  // "3": from the tip along its top, down its border with "4b", along its bottom to the tip.
  m_segments[6] =
      E::closedOutline({top3.withCounts(0, 3), border34b.reversed(), bottom3.withCounts(0, 2)})
          .withCounts(1, 5);
  // "6": as it stands.
  m_segments[7] = E::closedOutline({bottom6b, border56.reversed(), bottom6a}).withCounts(1, 3);
  // "4b": down its border with "5", up the notch, up its border with "3", along the top.
  m_segments[8] = E::closedOutline({border54b.reversed(), notch.withCounts(0, 2), border34b, top4b})
                      .withCounts(2, 3);
}

// The eight decoration shapes, each drawn through a few points; the extreme points give the
// shapes' extents.
void LSRLiverGeometry::buildDecoration() {
  struct Shape {
    QVector<P> points;
    QVector<int> corners;
  };
  const Shape shapes[kDecorationCount] = {
      // 1: a forked vein along the border of "2" and "4a".
      {{P(375.52, 337.9), P(383.2, 360), P(391.5, 383), P(409.47, 404), P(395.8, 394.5),
        P(391.2, 418.65), P(384.2, 395), P(378.6, 360)},
       {0, 3, 4, 5}},
      // 2: two veins along the borders of "8" with "4a" and with "7" (with a side branch into
      // "7"), joined in a trunk over the lower right of the ellipse.
      {{P(209.5, 333.31), P(277.6, 278.2), P(331.5, 236.5), P(350, 220),     P(317.8, 196.1),
        P(248.5, 166.0),  P(180.2, 134.0), P(236.5, 152.5), P(273.9, 166.5), P(285, 140),
        P(300, 108.8),    P(301, 145),     P(320.6, 183.2), P(355, 197.5),   P(385, 202),
        P(404, 201),      P(420.58, 217),  P(412, 229),     P(390, 231.5),   P(352, 238.5),
        P(287.4, 280.9)},
       {0, 3, 6, 10}},
      // 3: a hooked band below "3", its end in the notch.
      {{P(962.96, 262), P(985, 280),  P(1030, 298),   P(1075, 310), P(1120, 318),
        P(1165, 326),   P(1205, 331), P(1232, 335.5), P(1248, 318), P(1250.27, 285),
        P(1243, 250),   P(1228, 222), P(1200, 207),   P(1160, 206), P(1120, 209),
        P(1118, 226),   P(1160, 232), P(1195, 240),   P(1212, 262), P(1208, 285),
        P(1181, 290),   P(1130, 281), P(1080, 272),   P(1030, 262), P(990, 250)},
       {}},
      // 4, 5, 6: small lenses across the borders "3" / "4b", "4b" / "5" and "5" / "6".
      {{P(899.12, 474.47), P(913.1, 450), P(918.58, 422.39), P(904.6, 446.9)}, {0, 2}},
      {{P(748.91, 410.73), P(780.3, 390.2), P(805.13, 362.12), P(773.8, 382.6)}, {0, 2}},
      {{P(664.48, 127.8), P(702.2, 124.96), P(737.28, 138), P(699.6, 142.29)}, {0, 2}},
      // 7: an oval below the notch of the right figure.
      {{P(943.75, 188), P(982, 164.9), P(1020.29, 188), P(982, 211)}, {}},
      // 8: a dark band lying on the hooked band and reaching into its hollow.
      {{P(985.29, 262), P(1060, 287), P(1160, 290.85), P(1205.25, 262), P(1188, 222),
        P(1150, 210.96), P(1126, 218), P(1160, 226), P(1186, 246), P(1150, 281), P(1050, 275)},
       {}},
  };
  for (int i = 0; i < kDecorationCount; ++i) {
    const Shape& s = shapes[i];
    m_decorations[i] = closedLoop(s.points, s.corners);
  }
}

}  // namespace lsr
