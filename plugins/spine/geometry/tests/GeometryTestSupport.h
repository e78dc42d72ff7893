#pragma once
// Images of the synthetic spine study's geometry, without files: a straight spine along z at
// x = 0, y = 30 mm, 256 x 256 pixels of 1 mm.

#include <gtest/gtest.h>

#include <ostream>

#include "IntervertebralPlane.h"
#include "foundation/testing/QStringPrinting.h"
#include "host/ImagePlaneGeometry.h"

namespace vertalign {

inline void PrintTo(const Point3D& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

namespace testing {

// The sagittal slice at x: rows toward the feet, columns toward the back.
inline ImagePlaneGeometry sagittal(double x = 0) {
  ImagePlaneGeometry g;
  g.origin = {x, -127.5, 127.5};
  g.orientation = {0, 1, 0, 0, 0, -1, -1, 0, 0};
  g.width = g.height = 256;
  return g;
}

// The axial slice at z.
inline ImagePlaneGeometry axial(double z) {
  ImagePlaneGeometry g;
  g.origin = {-127.5, -127.5, z};
  g.orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  g.width = g.height = 256;
  return g;
}

// The pixel point of patient (y, z) on the mid sagittal slice.
inline QPointF onSagittal(double y, double z) {
  return {y + 128, 128 - z};
}

inline void expectNear(const Point3D& a, const Point3D& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance) << ::testing::PrintToString(a);
  EXPECT_NEAR(a.y, b.y, tolerance) << ::testing::PrintToString(a);
  EXPECT_NEAR(a.z, b.z, tolerance) << ::testing::PrintToString(a);
}

}  // namespace testing
}  // namespace vertalign
