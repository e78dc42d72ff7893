#pragma once
// How much two outlines overlap, the way diagrams measure a finding against a region: both are
// sampled at the same samples x samples points spread evenly over the union of their bounds
// (the step taken in single precision), and the answer is the larger of the two shares
// "in both / in the first" and "in both / in the second", so a small finding wholly inside a
// large region and a small region wholly covered by a large finding both count as 1.
//
// Bounds follow the platform's rule: an empty rectangle intersects nothing and rectangles that
// only touch do not intersect; then the overlap is 0. Counts are single precision, as the
// measure has always counted them.
//
// sampledOverlap answers from flattened outlines (kit/FlattenedPath.h): the same numbers as the
// reference with QPainterPath::contains at every point, found in a pass per row.
// Pure functions; any thread.

#include <QPainterPath>
#include <QRectF>

#include "kit/FlattenedPath.h"

namespace kit {

inline constexpr int kOverlapSamples = 101;

bool rectsIntersect(const QRectF& a, const QRectF& b);

float sampledOverlap(const FlattenedPath& a, const FlattenedPath& b, int samples = kOverlapSamples);
float sampledOverlapReference(const QPainterPath& a, const QPainterPath& b,
                              int samples = kOverlapSamples);

}  // namespace kit
