#include "AxialLevelNames.h"

#include <cmath>

#include "PixelGeometry.h"
#include "VectorMath.h"

namespace vertalign {

namespace {

double dot(const Point3D& a, const Point3D& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Which side of `plane` the point lies on: positive toward its normal (the feet), negative toward
// the head, 0 on it (also for a zero normal).
double sideOf(const Point3D& point, const IntervertebralPlane& plane) {
  return dot(point - plane.point, plane.vector);
}

std::optional<QString> entry(const QStringList& list, qsizetype index) {
  if (index < 0 || index >= list.size()) return std::nullopt;
  return list[index];
}

// The vertebra just below plane `k`: the one between it and the next plane of the region's
// table, or, below the table's last plane, the region's lower name. A labelling that stops short
// of the table's last plane (one stored in part) never reaches "S1".
std::optional<QString> vertebraBelow(qsizetype k, const RegionTables& tables) {
  if (!tables.known) return std::nullopt;
  if (k == tables.planeNames.size() - 1) return tables.lower;
  if (k < tables.planeNames.size() - 1) return entry(tables.vertebrae, k);
  return std::nullopt;
}

// A lone plane has no step of its own: the course is taken along its normal, a typical disc
// spacing (the region's average vertebra height) each way, carried on as an end step is.
std::optional<QString> nameAroundLonePlane(const Point3D& onSlice, const Point3D& feet,
                                           const IntervertebralPlane& only,
                                           const RegionTables& tables) {
  const double spacing = tables.averageHeight * 10;  // cm to mm
  const double along = dot(only.vector, feet);
  // The course must run down through the slice: not along it, nor up.
  if (!(spacing > 0) || !(along > 0)) return std::nullopt;
  const double share = dot(onSlice - only.point, feet) / (along * spacing);
  if (!(std::fabs(share) <= 2.0 / 3)) return std::nullopt;
  if (std::fabs(share) < 1.0 / 3) return only.name;
  return share < 0 ? std::optional<QString>(tables.upper) : vertebraBelow(0, tables);
}

// Where the labelling's course last meets the slice, down the course: on one of its steps, or on
// an end step carried on past the end point by two thirds of its length (as far as the vertebra
// beyond the end plane is named).
struct Crossing {
  Point3D point;
  // The step it lies on: k for the one from plane k to plane k + 1, -1 for the one carried on
  // above the first plane, count - 1 for the one carried on below the last.
  qsizetype step = 0;
  double past = 0;    // on a step carried on: the share of the end step past the end point
  bool down = false;  // the course runs toward the slices further down there
};

// Where the end step from `neighbour` to `end`, carried on past `end`, meets the slice through
// `onSlice` with normal `feet`: the share of the step past `end`, at most two thirds.
std::optional<double> pastEnd(const Point3D& end, const Point3D& neighbour, const Point3D& onSlice,
                              const Point3D& feet, double* along) {
  const Point3D step = end - neighbour;
  *along = dot(step, feet);
  const double share = dot(onSlice - end, feet) / *along;  // not a number when parallel
  if (!(share >= 0 && share <= 2.0 / 3)) return std::nullopt;
  return share;
}

std::optional<Crossing> lastCrossing(const Point3D& onSlice, const Point3D& feet,
                                     const IntervertebralPlanes& planes) {
  const qsizetype count = planes.size();
  const auto carried = [&](qsizetype end, qsizetype neighbour, qsizetype step,
                           bool downward) -> std::optional<Crossing> {
    double along = 0;
    const std::optional<double> share =
        pastEnd(planes[end].point, planes[neighbour].point, onSlice, feet, &along);
    if (!share) return std::nullopt;
    const Point3D beyond = planes[end].point - planes[neighbour].point;
    const Point3D at{float(planes[end].point.x + *share * beyond.x),
                     float(planes[end].point.y + *share * beyond.y),
                     float(planes[end].point.z + *share * beyond.z)};
    return Crossing{at, step, *share, downward ? along > 0 : along < 0};
  };
  if (auto below = carried(count - 1, count - 2, count - 1, true)) return below;
  const float normal[3] = {feet.x, feet.y, feet.z};
  const float v0[3] = {onSlice.x, onSlice.y, onSlice.z};
  for (qsizetype k = count - 2; k >= 0; --k) {
    const Point3D& a = planes[k].point;
    const Point3D& b = planes[k + 1].point;
    const float p0[3] = {a.x, a.y, a.z}, p1[3] = {b.x, b.y, b.z};
    float at[3];
    // 1: the step runs along the normal, toward the slices further down.
    if (const int way = intersect3D_SegmentPlane(p0, p1, normal, v0, at))
      return Crossing{{at[0], at[1], at[2]}, k, 0, way == 1};
  }
  return carried(0, 1, -1, false);
}

}  // namespace

std::optional<QString> nameForSlice(const Point3D& onSlice, const Point3D& sliceNormal,
                                    const IntervertebralPlanes& planes,
                                    const RegionTables& tables) {
  const qsizetype count = planes.size();
  if (count == 0) return std::nullopt;
  // The slice's normal toward the feet: the slices further down lie farther along it.
  if (!(sliceNormal.z != 0)) return std::nullopt;
  const Point3D feet = sliceNormal.z < 0 ? sliceNormal : sliceNormal * -1.0f;
  if (count == 1) return nameAroundLonePlane(onSlice, feet, planes.first(), tables);

  const std::optional<Crossing> crossing = lastCrossing(onSlice, feet, planes);
  // A slice the course does not reach, or one it runs up through or along there (the slice
  // cuts the spine lengthwise), passes through no level the planes tell.
  if (!crossing || !crossing->down) return std::nullopt;
  const Point3D& at = crossing->point;
  const qsizetype k = crossing->step;

  // Never past a plane's neighbour: the crossing lies on the foot side of every plane above its
  // step and on the head side of every plane below it. Where one of them leans over it, which
  // level it is cannot be told.
  for (qsizetype j = 0; j < count; ++j) {
    if (j == k || j == k + 1) continue;
    const double side = sideOf(at, planes[j]);
    if (!(j < k ? side > 0 : side < 0)) return std::nullopt;
  }

  if (k < 0 || k == count - 1) {
    // Past an end plane, on the foot or head side as the end step crosses it: within a third of
    // the end step its name, up to two thirds the vertebra beyond it (the region's upper or
    // lower name).
    const bool first = k < 0;
    const IntervertebralPlane& end = first ? planes.first() : planes.last();
    const double across = sideOf(first ? planes[1].point : planes[count - 2].point, end);
    if (!(first ? across > 0 : across < 0)) return std::nullopt;
    if (crossing->past < 1.0 / 3) return end.name;
    if (!tables.known) return std::nullopt;
    return first ? std::optional<QString>(tables.upper) : vertebraBelow(count - 1, tables);
  }

  // Between plane k and plane k + 1: within a third of their distances from a plane, that
  // plane's name; in the middle third, the vertebra between them.
  const double above = pointPlaneDistance(at, planes[k].point, planes[k].vector);
  const double below = pointPlaneDistance(at, planes[k + 1].point, planes[k + 1].vector);
  if (std::isnan(above) || std::isnan(below)) return std::nullopt;
  const double third = (above + below) / 3;
  if (above <= third) return planes[k].name;
  if (below <= third) return planes[k + 1].name;
  return entry(tables.vertebrae, k);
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
