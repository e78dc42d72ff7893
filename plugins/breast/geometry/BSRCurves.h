#pragma once
// Curve constructions shared by the breast outlines and the lesion pictograms: circular arcs as
// cubic curves, and runs that go round a centre. Pure functions on kit paths.

#include <QPointF>
#include <QVector>

#include "kit/Path.h"

namespace bsr::curves {

// The vector scaled to length 1.
QPointF unit(QPointF v);

// The point of a circle at `degrees` (counter-clockwise from the positive x axis).
QPointF onCircle(QPointF centre, double radius, double degrees);

// A circular arc about `centre` from the angle `from` to `to` in degrees (counter-clockwise when
// `to` is larger, clockwise when smaller), drawn as `pieces` cubic curves, as an edge.
kit::Path arc(QPointF centre, double radius, double from, double to, int pieces);

// A whole circle as a closed path of four curves, starting at its top and running
// counter-clockwise (or clockwise when `clockwise` is set).
kit::Path circle(QPointF centre, double radius, bool clockwise = false);

// A run of curves through the points in turn that goes round `centre` clockwise: at each point
// it runs square to the radius, except at `turn`, where it runs along `turnDirection` (the run's
// extreme point there); -1 for none.
kit::Path around(QPointF centre, const QVector<QPointF>& points, int turn = -1,
                 QPointF turnDirection = {});

// The two points where the circles (c1, r1) and (c2, r2) cross; false when they do not.
bool circlesCross(QPointF c1, double r1, QPointF c2, double r2, QPointF* a, QPointF* b);

// The angle of `p` seen from `centre`, in degrees within [0, 360).
double angleOf(QPointF centre, QPointF p);

}  // namespace bsr::curves
