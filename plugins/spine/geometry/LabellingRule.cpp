#include "LabellingRule.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vertalign {

namespace {

// Points read back from pixels carry single precision: a hundredth of a millimetre is far
// above its error and far below a pixel.
constexpr double kToleranceMm = 0.01;

struct Vec {
  double x = 0, y = 0, z = 0;
  Vec() = default;
  Vec(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  explicit Vec(const Point3D& p) : x(p.x), y(p.y), z(p.z) {}
  friend Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  friend Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  double length() const { return std::sqrt(dot(*this, *this)); }
};

const Vec kTowardFeet{0, 0, -1};

// Whether `direction` lies within `degrees` of `along` (neither of them zero nor NaN).
bool within(Vec direction, Vec along, double degrees) {
  const double lengths = direction.length() * along.length();
  return lengths > 0 &&
         dot(direction, along) >= std::cos(degrees * std::numbers::pi / 180) * lengths;
}

// The distance from the line through `point` along the unit `direction` to the segment a-b.
double lineSegmentDistance(Vec point, Vec direction, Vec a, Vec b) {
  // Along the line the nearest point to a + s(b - a) is found at once; what remains is the
  // distance across the line, smallest at one s in [0, 1].
  const Vec w = a - point, e = b - a;
  const Vec g = w - direction * dot(w, direction);
  const Vec h = e - direction * dot(e, direction);
  const double hh = dot(h, h);
  const double s = hh > 0 ? std::clamp(-dot(g, h) / hh, 0.0, 1.0) : 0.0;
  return (g + h * s).length();
}

}  // namespace

std::optional<ImageVolume> ImageVolume::ofImages(const QList<ImagePlaneGeometry>& images) {
  if (images.isEmpty()) return std::nullopt;
  const ImagePlaneGeometry& first = images.first();
  if (first.width <= 0 || first.height <= 0) return std::nullopt;
  ImageVolume volume;
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < 3; ++i) volume.m_axes[axis][i] = first.orientation[size_t(3 * axis + i)];
  // The outer corner: half a pixel before the first pixel's centre.
  for (int i = 0; i < 3; ++i)
    volume.m_corner[i] = first.origin[size_t(i)] - 0.5 * first.spacingX * volume.m_axes[0][i] -
                         0.5 * first.spacingY * volume.m_axes[1][i];
  volume.m_width = first.width * first.spacingX;
  volume.m_height = first.height * first.spacingY;
  for (const ImagePlaneGeometry& image : images) {
    double offset = 0;
    for (int i = 0; i < 3; ++i)
      offset += (image.origin[size_t(i)] - volume.m_corner[i]) * volume.m_axes[2][i];
    volume.m_slices << offset;
  }
  return volume;
}

void ImageVolume::local(const Point3D& p, double out[3]) const {
  const double d[3] = {p.x - m_corner[0], p.y - m_corner[1], p.z - m_corner[2]};
  for (int axis = 0; axis < 3; ++axis)
    out[axis] = d[0] * m_axes[axis][0] + d[1] * m_axes[axis][1] + d[2] * m_axes[axis][2];
}

bool ImageVolume::holdsOnOneSlice(const QList<Point3D>& points) const {
  if (points.isEmpty()) return false;
  return std::any_of(m_slices.cbegin(), m_slices.cend(), [&](double slice) {
    return std::all_of(points.cbegin(), points.cend(), [&](const Point3D& p) {
      double at[3];
      local(p, at);
      return std::fabs(at[2] - slice) <= kToleranceMm;
    });
  });
}

bool ImageVolume::contains(const Point3D& point) const {
  double at[3];
  local(point, at);
  const auto [lowest, highest] = std::minmax_element(m_slices.cbegin(), m_slices.cend());
  return at[0] >= -kToleranceMm && at[0] <= m_width + kToleranceMm && at[1] >= -kToleranceMm &&
         at[1] <= m_height + kToleranceMm && at[2] >= *lowest - kToleranceMm &&
         at[2] <= *highest + kToleranceMm;
}

QString LabellingFault::description() const {
  switch (kind) {
    case StepAcross:
      return QStringLiteral("from %1 to %2 the planes do not run down along the spine")
          .arg(first, second);
    case PlaneAcross:
      return QStringLiteral("the plane %1 does not cut across the spine").arg(first);
    case OutOfOrder:
      return QStringLiteral("the plane %1 leaves %2 on the wrong side").arg(first, second);
    case PlanesMeet:
      return QStringLiteral("the planes %1 and %2 meet within the spine").arg(first, second);
    case Outside:
      return QStringLiteral("%1 lies outside the images it was drawn on").arg(first);
    case OffImages:
      return QStringLiteral("no image of the study holds all the planes");
  }
  return QString();
}

std::optional<LabellingFault> labellingFault(const IntervertebralPlanes& planes,
                                             const QList<ImageVolume>& drawnOn, ImagesGiven given) {
  const qsizetype n = planes.size();
  QList<Vec> points, normals;
  for (const IntervertebralPlane& plane : planes) {
    points << Vec(plane.point);
    normals << Vec(plane.vector);
  }
  const auto fault = [&](LabellingFault::Kind kind, qsizetype a, qsizetype b = -1) {
    return LabellingFault{kind, planes[a].name, b >= 0 ? planes[b].name : QString()};
  };

  // 1. The course runs down along the body.
  if (n == 1 && !within(normals[0], kTowardFeet, kMaximumCourseTiltDegrees))
    return fault(LabellingFault::PlaneAcross, 0);
  for (qsizetype i = 1; i < n; ++i) {
    if (!within(points[i] - points[i - 1], kTowardFeet, kMaximumCourseTiltDegrees))
      return fault(LabellingFault::StepAcross, i - 1, i);
  }
  // 2. Each plane cuts across the course.
  for (qsizetype i = 0; i < n && n > 1; ++i) {
    const Vec course = points[std::min(i + 1, n - 1)] - points[std::max<qsizetype>(i - 1, 0)];
    if (!within(normals[i], course, kMaximumPlaneTiltDegrees))
      return fault(LabellingFault::PlaneAcross, i);
  }
  // 3. Each plane cuts the course once, in order.
  for (qsizetype i = 0; i < n; ++i) {
    for (qsizetype j = 0; j < n; ++j) {
      if (j == i) continue;
      const double side = dot(points[j] - points[i], normals[i]);
      if (!(j < i ? side < 0 : side > 0)) return fault(LabellingFault::OutOfOrder, i, j);
    }
  }
  // 4. No two planes meet within the spine.
  if (n > 1) {
    double courseLength = 0;
    for (qsizetype i = 1; i < n; ++i) courseLength += (points[i] - points[i - 1]).length();
    const double reach = courseLength / double(n - 1);
    for (qsizetype i = 0; i < n; ++i) {
      for (qsizetype j = i + 1; j < n; ++j) {
        const Vec along = cross(normals[i], normals[j]);
        const double sine = along.length();
        if (!(sine > 1e-9)) continue;  // parallel: they never meet
        // The line where both planes hold: a point of it, and its direction.
        const double di = dot(normals[i], points[i]), dj = dot(normals[j], points[j]);
        const Vec onBoth =
            (cross(normals[j], along) * di + cross(along, normals[i]) * dj) * (1 / (sine * sine));
        const Vec direction = along * (1 / sine);
        for (qsizetype k = 1; k < n; ++k) {
          if (lineSegmentDistance(onBoth, direction, points[k - 1], points[k]) < reach)
            return fault(LabellingFault::PlanesMeet, i, j);
        }
      }
    }
  }
  // 5. Every point inside the images it was drawn on.
  QList<Point3D> stored;
  for (const IntervertebralPlane& plane : planes) stored << plane.point;
  QList<const ImageVolume*> holding;
  for (const ImageVolume& volume : drawnOn)
    if (volume.holdsOnOneSlice(stored)) holding << &volume;
  if (!holding.isEmpty()) {
    qsizetype firstOutside = -1;
    for (const ImageVolume* volume : holding) {
      qsizetype outside = -1;
      for (qsizetype i = 0; i < n && outside < 0; ++i)
        if (!volume->contains(stored[i])) outside = i;
      if (outside < 0) return std::nullopt;
      if (firstOutside < 0) firstOutside = outside;
    }
    return fault(LabellingFault::Outside, firstOutside);
  }
  // A labelling is drawn on one slice: planes that lie on none of the images they may lie on
  // were not drawn on them.
  if (given == ImagesGiven::All && n > 0) return fault(LabellingFault::OffImages, 0);
  return std::nullopt;
}

}  // namespace vertalign
