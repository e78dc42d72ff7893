/*
 * Estimates how much two shapes overlap by testing a samples×samples grid of points spread evenly
 * over the union of their bounding boxes. The result is the share of one shape's grid points that
 * also lie in the other, taking whichever shape gives the larger share, so a small shape wholly
 * inside a large one scores 1. sampledOverlap asks each flattened path for the whole grid at once,
 * while sampledOverlapReference tests each point against a QPainterPath one by one.
 */
#include "kit/SampledOverlap.h"

#include <vector>

namespace kit {

namespace {

// The share of both among each, the larger one.
float larger(float inA, float inB, float inBoth) {
  // A shape with no grid points gives 0 instead of dividing by zero.
  const float fa = inA > 0 ? inBoth / inA : 0.0f;
  const float fb = inB > 0 ? inBoth / inB : 0.0f;
  return fa > fb ? fa : fb;
}

// The sample coordinate i of `samples` along [start, start + extent].
double samplePoint(double start, double extent, int i, int samples) {
  // i = 0 gives start and i = samples − 1 gives start + extent; with 3 samples, start 10 and
  // extent 20, the points are 10, 20 and 30. The ratio is computed in float.
  return start + double(float(i) / float(samples - 1)) * extent;
}

}  // namespace

bool rectsIntersect(const QRectF& a, const QRectF& b) {
  // A rect with zero or negative width or height never intersects, and rects that only touch at an
  // edge do not count.
  if (!(a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0)) return false;
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

float sampledOverlap(const FlattenedPath& a, const FlattenedPath& b, int samples) {
  const QRectF ra = a.boundingRect(), rb = b.boundingRect();
  // With fewer than two samples, samplePoint would divide by zero, so the result is 0.
  if (samples < 2 || !rectsIntersect(ra, rb)) return 0.0f;
  const QRectF u = ra.united(rb);
  std::vector<double> xs(static_cast<size_t>(samples)), ys(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    xs[size_t(i)] = samplePoint(u.x(), u.width(), i, samples);
    ys[size_t(i)] = samplePoint(u.y(), u.height(), i, samples);
  }
  std::vector<std::uint8_t> inA, inB;
  a.containsGrid(xs, ys, inA);
  b.containsGrid(xs, ys, inB);
  int countA = 0, countB = 0, countBoth = 0;
  for (size_t k = 0; k < inA.size(); ++k) {
    countA += inA[k];
    countB += inB[k];
    // The bitwise and adds one to countBoth only when both flags are 1.
    countBoth += inA[k] & inB[k];
  }
  return larger(float(countA), float(countB), float(countBoth));
}

float sampledOverlapReference(const QPainterPath& a, const QPainterPath& b, int samples) {
  // An empty path gets a null rect, which rectsIntersect rejects, so the result is 0.
  const QRectF ra = a.isEmpty() ? QRectF() : a.boundingRect();
  const QRectF rb = b.isEmpty() ? QRectF() : b.boundingRect();
  if (samples < 2 || !rectsIntersect(ra, rb)) return 0.0f;
  const QRectF u = ra.united(rb);
  float inA = 0, inB = 0, inBoth = 0;
  for (int i = 0; i < samples; ++i) {
    const double x = samplePoint(u.x(), u.width(), i, samples);
    for (int j = 0; j < samples; ++j) {
      const QPointF p(x, samplePoint(u.y(), u.height(), j, samples));
      const bool ia = a.contains(p);
      const bool ib = b.contains(p);
      if (ia) inA += 1;
      if (ib) inB += 1;
      if (ia && ib) inBoth += 1;
    }
  }
  return larger(inA, inB, inBoth);
}

}  // namespace kit
