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

}  // namespace

std::optional<QString> nameForSlice(const Point3D& centre, const Point3D& sliceNormal,
                                    const IntervertebralPlanes& planes,
                                    const RegionTables& tables) {
  const qsizetype count = planes.size();
  if (count == 0) return std::nullopt;
  const float normal[3] = {sliceNormal.x, sliceNormal.y, sliceNormal.z};
  const float onSlice[3] = {centre.x, centre.y, centre.z};

  Point3D reference = centre;
  float smallest = std::numeric_limits<float>::infinity();
  qsizetype n = -1;
  Measure nearest{};
  for (qsizetype k = 0; k < count; ++k) {
    if (k + 1 < count) {
      const Point3D& a = planes[k].point;
      const Point3D& b = planes[k + 1].point;
      const float p0[3] = {a.x, a.y, a.z}, p1[3] = {b.x, b.y, b.z};
      float crossing[3];
      if (intersect3D_SegmentPlane(p0, p1, normal, onSlice, crossing) != 0)
        reference = {crossing[0], crossing[1], crossing[2]};
    }
    const Measure m = measure(reference, planes[k]);
    if (m.distance < smallest) {
      smallest = m.distance;
      n = k;
      nearest = m;
    }
  }
  if (n < 0) return std::nullopt;  // no distance was a number
  // The nearest plane keeps the distance and foot found when it was visited; the directions to
  // the feet start from the final reference point.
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
    if (!(ap > kRightAngle))
      return beyondEnd(dn, double(previous.distance) - dn, name, tables.known, tables.lower);
    other = n - 1;
    side = -1;
    otherDistance = previous.distance;
  } else if (hasNext) {
    if (!(aq > kRightAngle))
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
