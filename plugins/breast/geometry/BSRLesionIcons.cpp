#include "BSRLesionIcons.h"

#include <QPainter>
#include <QTransform>
#include <array>
#include <cmath>

#include "BSRCurves.h"

namespace bsr {

namespace {

using P = QPointF;
using E = kit::Path;
using namespace curves;

// The common frame: most pictograms are laid out about O.
const P O(14.46, 14.54);
constexpr double kDiscRadius = 10.08;  // the round mass
constexpr double kSmallRadius = 3.83;  // calcifications, lobes, the arcs of the wavy lines

E polygon(std::initializer_list<P> points) {
  const QVector<P> v(points);
  return E::closedOutline({E::polyline(v).then(E::line(v.last(), v.first()))});
}

// The path mapped by an affine transform.
E mapped(const E& path, const QTransform& t) {
  E out;
  for (const E::Element& e : path.elements()) {
    switch (e.kind) {
      case E::Move:
        out.moveTo(t.map(e.p));
        break;
      case E::Line:
        out.lineTo(t.map(e.p));
        break;
      case E::Curve:
        out.curveTo(t.map(e.c1), t.map(e.c2), t.map(e.p));
        break;
      case E::Close:
        out.close();
        break;
    }
  }
  return out;
}

// The transform that stretches the rectangle `from` onto `to`.
QTransform fitting(const QRectF& from, const QRectF& to) {
  QTransform t;
  t.translate(to.left(), to.top());
  t.scale(to.width() / from.width(), to.height() / from.height());
  t.translate(-from.left(), -from.top());
  return t;
}

QTransform rotationAbout(P centre, double degrees) {
  QTransform t;
  t.translate(centre.x(), centre.y());
  t.rotate(degrees);
  t.translate(-centre.x(), -centre.y());
  return t;
}

// --- 0: three discs in a triangle ---------------------------------------------------------
QVector<E> benignCalcifications() {
  return {circle(P(14.46, 21.77), kSmallRadius), circle(P(20.75, 10.94), kSmallRadius),
          circle(P(8.21, 10.94), kSmallRadius)};
}

// --- 1: twelve dots and three forked fragments ---------------------------------------------
// The outline of the upward fragment for a half-width w of its strokes: a stem from below the
// fork up to it, two arms spreading to either side, every end rounded. Six straight sides and
// four curves (the stem's end, the two tips and the notch between the arms).
E fragmentOutline(double w) {
  const double axis = 14.485;
  const P stemEnd(axis, 18.015), fork(axis, 22.3);
  const P leftTip(12.215, 25.975), rightTip(16.755, 25.975);
  const P dL = unit(leftTip - fork), dR = unit(rightTip - fork);
  auto leftOf = [](P d) { return P(-d.y(), d.x()); };
  auto rightOf = [](P d) { return P(d.y(), -d.x()); };
  // Where the line x = const crosses the line through p along d.
  auto atX = [](P p, P d, double x) { return p + d * ((x - p.x()) / d.x()); };
  const double k = 4.0 / 3.0 * w;  // handle of a rounded end

  const P stemLeft(axis - w, stemEnd.y()), stemRight(axis + w, stemEnd.y());
  const P forkRight = atX(fork + rightOf(dR) * w, dR, axis + w);
  const P forkLeft = atX(fork + leftOf(dL) * w, dL, axis - w);
  const P rightOuter = rightTip + rightOf(dR) * w, rightInner = rightTip + leftOf(dR) * w;
  const P leftInner = leftTip + rightOf(dL) * w, leftOuter = leftTip + leftOf(dL) * w;
  // The arms' inner sides meet on the axis; the notch is rounded off there.
  const P notch = atX(fork + leftOf(dR) * w, dR, axis);
  const P notchRight = notch + dR * 0.35, notchLeft = notch + dL * 0.35;

  E path;
  path.moveTo(stemLeft)
      .curveTo(stemLeft + P(0, -k), stemRight + P(0, -k), stemRight)
      .lineTo(forkRight)
      .lineTo(rightOuter)
      .curveTo(rightOuter + dR * k, rightInner + dR * k, rightInner)
      .lineTo(notchRight)
      .curveTo(notchRight - dR * 0.2, notchLeft - dL * 0.2, notchLeft)
      .lineTo(leftInner)
      .curveTo(leftInner + dL * k, leftOuter + dL * k, leftOuter)
      .lineTo(forkLeft)
      .lineTo(stemLeft)
      .close();
  return path;
}

QVector<E> pleomorphicCalcifications() {
  QVector<E> paths;
  const P dots[12] = {{19.18, 17.27}, {22.83, 19.40}, {14.46, 9.10},  {14.49, 4.85},
                      {10.71, 8.10},  {18.15, 8.10},  {21.90, 14.56}, {18.22, 20.97},
                      {10.78, 20.97}, {7.09, 14.56},  {9.66, 17.23},  {6.01, 19.43}};
  for (const P& dot : dots) paths.append(circle(dot, 0.57));

  // The upward fragment: its body with strokes 0.75 wide, and a band 0.25 wide centred on the
  // body's edge, so that the strokes show 1.0 wide.
  const QRectF bodyBox(QPointF(11.84, 17.64), QPointF(17.13, 26.35));
  const QRectF outerBox(QPointF(11.65, 17.49), QPointF(17.32, 26.48));
  const QTransform bodyFit = fitting(fragmentOutline(0.375).tightBounds(), bodyBox);
  const E body = mapped(fragmentOutline(0.375), bodyFit);
  const E inner = mapped(fragmentOutline(0.25), bodyFit);
  const E outer = fragmentOutline(0.5);
  const E band = mapped(outer, fitting(outer.tightBounds(), outerBox))
                     .appended(E::closedOutline({inner.reversed()}))
                     .withCounts(19, 8);
  paths.append(body);
  paths.append(band);
  // The other two are the upward one turned about O by +120 and -120 degrees, each stretched by
  // a hair to its own extent.
  const struct {
    double turn;
    QRectF outerBox;
  } turned[2] = {{120, QRectF(QPointF(2.80, 6.19), QPointF(12.07, 13.49))},
                 {-120, QRectF(QPointF(16.74, 6.23), QPointF(26.03, 13.51))}};
  for (const auto& t : turned) {
    const QTransform rotation = rotationAbout(O, t.turn);
    const E turnedBand = mapped(band, rotation);
    const QTransform fit = fitting(turnedBand.tightBounds(), t.outerBox);
    paths.append(mapped(mapped(body, rotation), fit));
    paths.append(mapped(turnedBand, fit));
  }
  return paths;
}

// --- 2: one large disc ---------------------------------------------------------------------
QVector<E> roundCircumscribedMass() {
  return {circle(O, kDiscRadius)};
}

// --- 3: a rosette of six lobes -------------------------------------------------------------
// A short curve from the end of `from` to the start of `to` that carries on both directions.
E joining(const E& from, const E& to) {
  const E::Element& end = from.elements().last();
  const E::Element& start = to.elements().first();
  return E::hermite(from.end(), unit(end.p - end.c2), to.start(), unit(start.c1 - to.start()));
}

QVector<E> irregularMass() {
  // The lobes' centres, anticlockwise from the top.
  const P centres[6] = {{14.46, 21.77}, {8.28, 18.28},  {8.20, 10.94},
                        {14.34, 7.28},  {20.75, 10.94}, {20.79, 18.03}};
  // Where each lobe crosses the next one, on the outside.
  P notches[6];
  for (int i = 0; i < 6; ++i) {
    P a, b;
    circlesCross(centres[i], kSmallRadius, centres[(i + 1) % 6], kSmallRadius, &a, &b);
    const P da = a - O, db = b - O;
    notches[i] = std::hypot(da.x(), da.y()) > std::hypot(db.x(), db.y()) ? a : b;
  }
  // Two of the notches, where the lobes stand farthest apart, are rounded by a short curve.
  const bool rounded[6] = {false, false, false, true, false, true};
  constexpr double kRounding = 14;  // degrees of each lobe given up to the rounding
  E run;
  for (int i = 0; i < 6; ++i) {
    const P c = centres[i];
    double from = angleOf(c, notches[(i + 5) % 6]), to = angleOf(c, notches[i]);
    if (to <= from) to += 360;
    if (rounded[(i + 5) % 6]) from += kRounding;
    if (rounded[i]) to -= kRounding;
    const E lobe = arc(c, kSmallRadius, from, to, 3);
    if (i == 0) {
      run = lobe;
      continue;
    }
    if (rounded[i - 1]) run = run.then(joining(run, lobe));
    run = run.then(lobe);
  }
  // The last lobe meets the first one across the last notch.
  if (rounded[5]) run = run.then(joining(run, run));
  return {E::closedOutline({run})};
}

// --- 4: a starburst of twelve spikes -------------------------------------------------------
QVector<E> spiculated() {
  constexpr double kTip = 12.0, kValley = 5.05;
  // Tips every 30 degrees anticlockwise from the top; the four on the axes and the two after the
  // top (clockwise) are where they are given.
  auto tip = [&](int i) {
    switch (i) {
      case 0:
        return P(14.46, 26.46);
      case 3:
        return P(2.50, 14.54);
      case 6:
        return P(14.46, 2.54);
      case 9:
        return P(26.45, 14.54);
      case 10:
        return P(24.79, 20.50);
      case 11:
        return P(20.46, 24.92);
      default:
        return onCircle(O, kTip, 90 + 30 * i);
    }
  };
  // A spike side leaves its valley straight outwards and reaches the tip along the spike's
  // axis, so the sides curve inwards and the spikes stay thin.
  auto side = [&](P from, P to, P axis) {
    return E::curve(from, from + axis * 3.0, to - axis * 5.4, to);
  };
  E run;
  for (int i = 0; i < 12; ++i) {
    const P t0 = tip(i), t1 = tip((i + 1) % 12);
    const P valley = onCircle(O, kValley, 105 + 30 * i);
    const E out = side(valley, t0, unit(t0 - O)).reversed();
    const E in = side(valley, t1, unit(t1 - O));
    run = i == 0 ? out.then(in) : run.then(out).then(in);
  }
  return {E::closedOutline({run})};
}

// --- 5: a disc cut by wavy lines ---------------------------------------------------------
// A wavy line is a row of three arcs of radius 3.83 hanging down, their lowest points at these x,
// meeting in upward cusps.
constexpr double kWaveLows[3] = {7.04, 14.57, 22.09};

// The run along the wavy line whose lowest points lie at height `low`, from its left end on the
// disc to its right end (`leftToRight`) or back.
E wavyLine(double low, bool leftToRight) {
  const double cy = low + kSmallRadius;
  P centres[3];
  for (int i = 0; i < 3; ++i) centres[i] = P(kWaveLows[i], cy);
  P a, b, leftEnd, rightEnd, cusps[2];
  // The ends are where the outer arcs, going up from their lowest points, meet the disc.
  circlesCross(O, kDiscRadius, centres[0], kSmallRadius, &a, &b);
  leftEnd = a.y() < b.y() ? a : b;
  circlesCross(O, kDiscRadius, centres[2], kSmallRadius, &a, &b);
  rightEnd = a.y() < b.y() ? a : b;
  for (int i = 0; i < 2; ++i) {
    circlesCross(centres[i], kSmallRadius, centres[i + 1], kSmallRadius, &a, &b);
    cusps[i] = a.y() < b.y() ? a : b;
  }
  // Left to right each arc runs anticlockwise about its centre: down to its lowest point, then
  // up to the next cusp.
  const P starts[3] = {leftEnd, cusps[0], cusps[1]};
  const P ends[3] = {cusps[0], cusps[1], rightEnd};
  E run;
  for (int i = 0; i < 3; ++i) {
    const P c = centres[i];
    const E down = arc(c, kSmallRadius, angleOf(c, starts[i]), 270, 1);
    double up = angleOf(c, ends[i]);
    if (up < 270) up += 360;
    const E rise = arc(c, kSmallRadius, 270, up, 1);
    run = i == 0 ? down.then(rise) : run.then(down).then(rise);
  }
  return leftToRight ? run : run.reversed();
}

// The disc's outline anticlockwise from one point on it to another.
E discArc(P from, P to, int pieces) {
  double a0 = angleOf(O, from), a1 = angleOf(O, to);
  if (a1 <= a0) a1 += 360;
  return arc(O, kDiscRadius, a0, a1, pieces);
}

QVector<E> architecturalDistortion() {
  // The bottom segment: the disc's lower arc, then the wavy line back from right to left.
  const E bottomEdge = wavyLine(10.72, false);
  const E bottom = E::closedOutline({discArc(bottomEdge.end(), bottomEdge.start(), 2), bottomEdge});
  // The band between two wavy lines; its ends follow the disc.
  const E lower = wavyLine(14.59, true), upper = wavyLine(18.34, false);
  const E band = E::closedOutline({lower, discArc(lower.end(), upper.start(), 1), upper,
                                   discArc(upper.end(), lower.start(), 1)})
                     .withCounts(0, 30);
  return {bottom, band};
}

// --- 6: a large left half-disc and a small right half-disc ---------------------------------
QVector<E> asymmetricalDensity() {
  const E large =
      E::closedOutline({arc(O, kDiscRadius, 180, 270, 1), E::line(P(14.46, 4.46), P(14.46, 24.62)),
                        arc(O, kDiscRadius, 90, 180, 1)});
  // The small half-disc keeps two lines of no length beside its straight side.
  const P centre(16.98, 14.54);
  const P topEnd(16.98, 19.58), bottomEnd(16.98, 9.50);
  E small;
  small.moveTo(topEnd).lineTo(bottomEnd).lineTo(bottomEnd);
  const E round = arc(centre, 5.04, 270, 450, 2);
  for (const E::Element& e : round.elements()) {
    small.curveTo(e.c1, e.c2, e.p);
  }
  small.lineTo(topEnd).close();
  return {large, small};
}

// --- 7: a clock face at ten past ten ---------------------------------------------------------
QVector<E> preexistingMass() {
  const E rim = circle(O, kDiscRadius).appended(circle(O, 8.75, true));
  const E hourHand = polygon({{9.84, 18.10}, {13.89, 15.77}, {13.11, 14.41}, {9.06, 16.73}});
  const E minuteHand = polygon({{15.02, 15.73}, {20.93, 19.14}, {21.67, 17.86}, {15.75, 14.46}});
  return {rim,
          hourHand,
          minuteHand,
          circle(O, 0.67),
          circle(P(22.16, 14.54), 0.67),
          circle(P(6.66, 14.54), 0.67),
          circle(P(14.50, 22.25), 0.67),
          circle(P(14.33, 6.58), 0.67)};
}

// --- 8: a five-pointed star ----------------------------------------------------------------
QVector<E> other() {
  return {polygon({{14.44, 24.65},
                   {17.39, 18.65},
                   {24.02, 17.69},
                   {19.22, 13.02},
                   {20.36, 6.42},
                   {14.44, 9.53},
                   {8.51, 6.42},
                   {9.64, 13.02},
                   {4.85, 17.69},
                   {11.47, 18.65}})};
}

const std::array<QVector<E>, BSRLesionIcons::kTypeCount>& allIcons() {
  static const std::array<QVector<E>, BSRLesionIcons::kTypeCount> icons = {
      benignCalcifications(),
      pleomorphicCalcifications(),
      roundCircumscribedMass(),
      irregularMass(),
      spiculated(),
      architecturalDistortion(),
      asymmetricalDensity(),
      preexistingMass(),
      other(),
  };
  return icons;
}

// The painter paths, made once per thread from the icon paths: Qt fills a path's caches the first
// time it is painted, so markers painted on several threads at once each paint their own.
const std::array<QVector<QPainterPath>, BSRLesionIcons::kTypeCount>& allPainterPaths() {
  static thread_local const auto paths = [] {
    std::array<QVector<QPainterPath>, BSRLesionIcons::kTypeCount> out;
    for (int type = 0; type < BSRLesionIcons::kTypeCount; ++type) {
      for (const E& path : allIcons()[type]) out[type].append(path.toPainterPath());
    }
    return out;
  }();
  return paths;
}

void fillIcon(QPainter& painter, int type, const n2::Color& iconColor) {
  for (const QPainterPath& path : allPainterPaths()[type]) {
    painter.fillPath(path, iconColor.toQColor());
  }
}

}  // namespace

const QVector<kit::Path>& BSRLesionIcons::pathsForType(qint64 type) {
  static const QVector<kit::Path> none;
  if (type < 0 || type >= kTypeCount) return none;
  return allIcons()[type];
}

void BSRLesionIcons::drawIconForType(QPainter& painter, qint64 type, const n2::Color& iconColor) {
  switch (type) {
    case 0:
      return drawTypeBenignCalcifications(painter, iconColor);
    case 1:
      return drawTypePleomorphicCalcifications(painter, iconColor);
    case 2:
      return drawTypeRoundCircumscribedMass(painter, iconColor);
    case 3:
      return drawTypeIrregularOrIllDefinedMass(painter, iconColor);
    case 4:
      return drawTypeSpiculated(painter, iconColor);
    case 5:
      return drawTypeArchitecturalDistortion(painter, iconColor);
    case 6:
      return drawTypeAsymmetricalDensity(painter, iconColor);
    case 7:
      return drawTypePreexistingMass(painter, iconColor);
    case 8:
      return drawTypeOther(painter, iconColor);
    default:
      return;
  }
}

void BSRLesionIcons::drawTypeBenignCalcifications(QPainter& p, const n2::Color& c) {
  fillIcon(p, 0, c);
}
void BSRLesionIcons::drawTypePleomorphicCalcifications(QPainter& p, const n2::Color& c) {
  fillIcon(p, 1, c);
}
void BSRLesionIcons::drawTypeRoundCircumscribedMass(QPainter& p, const n2::Color& c) {
  fillIcon(p, 2, c);
}
void BSRLesionIcons::drawTypeIrregularOrIllDefinedMass(QPainter& p, const n2::Color& c) {
  fillIcon(p, 3, c);
}
void BSRLesionIcons::drawTypeSpiculated(QPainter& p, const n2::Color& c) {
  fillIcon(p, 4, c);
}
void BSRLesionIcons::drawTypeArchitecturalDistortion(QPainter& p, const n2::Color& c) {
  fillIcon(p, 5, c);
}
void BSRLesionIcons::drawTypeAsymmetricalDensity(QPainter& p, const n2::Color& c) {
  fillIcon(p, 6, c);
}
void BSRLesionIcons::drawTypePreexistingMass(QPainter& p, const n2::Color& c) {
  fillIcon(p, 7, c);
}
void BSRLesionIcons::drawTypeOther(QPainter& p, const n2::Color& c) {
  fillIcon(p, 8, c);
}

}  // namespace bsr
