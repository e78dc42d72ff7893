#include "AxialLevelNames.h"

#include <cmath>
#include <limits>

#include "PixelGeometry.h"
#include "VectorMath.h"

namespace vertalign {

namespace {

constexpr double kRightAngle = 1.5707963267948966;

struct Measure {
  float distance;
  Point3D foot;  // of the perpendicular from the reference point
};

Measure measure(const Point3D& from, const IntervertebralPlane& plane) {
  Measure m;
  m.distance = pointPlaneDistance(from, plane.point, plane.vector, &m.foot);
  return m;
}

// Which side of `plane` the point lies on: positive toward its normal (the feet), negative toward
// the head, 0 on it (NaN for a zero normal).
float sideOf(const Point3D& point, const IntervertebralPlane& plane) {
  const Point3D d = point - plane.point;
  return d.x * plane.vector.x + d.y * plane.vector.y + d.z * plane.vector.z;
}

std::optional<QString> entry(const QStringList& list, qsizetype index) {
  if (index < 0 || index >= list.size()) return std::nullopt;
  return list[index];
}

// Beyond an end plane: the end plane's name within a third of the spacing h, the vertebra beyond
// it up to two thirds, nothing farther.
std::optional<QString> beyondEnd(double dn, double h, const QString& endName, bool known,
                                 const QString& beyondName) {
  if (dn < h / 3) return endName;
  if (dn <= 2 * h / 3 && known) return beyondName;
  return std::nullopt;
}

// Where the labelling's course meets the slice: the last crossing of the polyline through the
// plane points (the one farthest down the course, so that it moves down the course as the slices
// do), or, for a slice beyond the course's ends, the foot on the slice of the plane point nearest
// to it (the earlier on a tie), whose plane is then the one the slice lies beyond.
struct CourseOnSlice {
  Point3D point;
  qsizetype beyond = -1;  // the plane the slice lies beyond, or -1 where the course crosses it
};

CourseOnSlice courseOnSlice(const Point3D& onSlice, const Point3D& sliceNormal,
                            const IntervertebralPlanes& planes) {
  const float normal[3] = {sliceNormal.x, sliceNormal.y, sliceNormal.z};
  const float v0[3] = {onSlice.x, onSlice.y, onSlice.z};
  std::optional<Point3D> crossing;
  for (qsizetype k = 0; k + 1 < planes.size(); ++k) {
    const Point3D& a = planes[k].point;
    const Point3D& b = planes[k + 1].point;
    const float p0[3] = {a.x, a.y, a.z}, p1[3] = {b.x, b.y, b.z};
    float at[3];
    if (intersect3D_SegmentPlane(p0, p1, normal, v0, at) != 0)
      crossing = Point3D{at[0], at[1], at[2]};
  }
  if (crossing) return {*crossing};
  float nearest = std::numeric_limits<float>::infinity();
  CourseOnSlice found{onSlice};
  for (qsizetype k = 0; k < planes.size(); ++k) {
    Point3D foot;
    const float distance = pointPlaneDistance(planes[k].point, onSlice, sliceNormal, &foot);
    if (distance < nearest) {
      nearest = distance;
      found = {foot, k};
    }
  }
  return found;
}

}  // namespace

std::optional<QString> nameForSlice(const Point3D& onSlice, const Point3D& sliceNormal,
                                    const IntervertebralPlanes& planes,
                                    const RegionTables& tables) {
  const qsizetype count = planes.size();
  if (count == 0) return std::nullopt;
  // Every plane is measured from the spine's own place on the slice: a plane tilted with the
  // course is near a point of the slice far from the spine, which must not make it the nearest.
  const CourseOnSlice course = courseOnSlice(onSlice, sliceNormal, planes);
  const Point3D reference = course.point;
  qsizetype n = -1;
  Measure nearest{};
  if (course.beyond >= 0) {
    // Beyond an end of the course the slice is named from the end plane, however far it lies: a
    // neighbour leaning toward the end plane may be nearer there, yet it lies farther along.
    n = course.beyond;
    nearest = measure(reference, planes[n]);
    if (std::isnan(nearest.distance)) return std::nullopt;
  } else {
    float smallest = std::numeric_limits<float>::infinity();
    for (qsizetype k = 0; k < count; ++k) {
      const Measure m = measure(reference, planes[k]);
      if (m.distance < smallest) {
        smallest = m.distance;
        n = k;
        nearest = m;
      }
    }
  }
  if (n < 0) return std::nullopt;  // no distance was a number
  const Point3D towardNearest = nearest.foot - reference;

  const QString name = planes[n].name;
  const double dn = nearest.distance;
  const bool hasPrevious = n > 0, hasNext = n + 1 < count;
  Measure previous{}, next{};
  double ap = std::nan(""), aq = std::nan("");
  if (hasPrevious) {
    previous = measure(reference, planes[n - 1]);
    ap = angleBetweenVectors(towardNearest, previous.foot - reference);
  }
  if (hasNext) {
    next = measure(reference, planes[n + 1]);
    aq = angleBetweenVectors(towardNearest, next.foot - reference);
  }

  qsizetype other;
  int side;
  double otherDistance;
  if (hasPrevious && hasNext) {
    const bool up = ap > aq;
    other = up ? n - 1 : n + 1;
    side = up ? -1 : +1;
    otherDistance = up ? previous.distance : next.distance;
  } else if (hasPrevious) {
    // A slice beyond the course's end is beyond the end plane, whatever the planes' tilt; where
    // it lies past the plane before too (the two lean into each other there), it has no level.
    if (course.beyond >= 0 && !(sideOf(reference, planes[n - 1]) > 0)) return std::nullopt;
    if (course.beyond >= 0 || !(ap > kRightAngle))
      return beyondEnd(dn, double(previous.distance) - dn, name, tables.known, tables.lower);
    other = n - 1;
    side = -1;
    otherDistance = previous.distance;
  } else if (hasNext) {
    if (course.beyond >= 0 && !(sideOf(reference, planes[n + 1]) < 0)) return std::nullopt;
    if (course.beyond >= 0 || !(aq > kRightAngle))
      return beyondEnd(dn, double(next.distance) - dn, name, tables.known, tables.upper);
    other = n + 1;
    side = +1;
    otherDistance = next.distance;
  } else {
    return name;  // a single plane names every slice
  }

  const double third = (dn + otherDistance) / 3;
  if (dn <= third) return name;
  if (otherDistance <= third) return planes[other].name;
  return entry(tables.vertebrae, side > 0 ? n : n - 1);
}

std::optional<QString> nameForSlice(const ImagePlaneGeometry& slice,
                                    const IntervertebralPlanes& planes,
                                    const RegionTables& tables) {
  float centre[3];
  slice.convertPixX(float(slice.width * 0.5), float(slice.height * 0.5), centre);
  const Point3D normal{float(slice.orientation[6]), float(slice.orientation[7]),
                       float(slice.orientation[8])};
  return nameForSlice({centre[0], centre[1], centre[2]}, normal, planes, tables);
}

}  // namespace vertalign
