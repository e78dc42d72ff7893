#pragma once
// A point or vector in patient coordinates (millimetres, z toward the head), in single
// precision as the conversions from pixel points give them; and the intervertebral plane
// record: a named point of the plane with its unit normal toward the next plane (toward the
// feet in a finished construction).

#include <QList>
#include <QString>

namespace vertalign {

struct Point3D {
  float x = 0, y = 0, z = 0;

  friend Point3D operator+(Point3D a, Point3D b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Point3D operator-(Point3D a, Point3D b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Point3D operator*(Point3D a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Point3D a, Point3D b) = default;
};

struct IntervertebralPlane {
  QString name;    // the region's plane name at this index, e.g. "L4-L5"
  Point3D point;   // a point of the plane: the construction polygon's control point
  Point3D vector;  // unit normal, the polygon's direction at that point

  friend bool operator==(const IntervertebralPlane&, const IntervertebralPlane&) = default;
};

using IntervertebralPlanes = QList<IntervertebralPlane>;

}  // namespace vertalign
