// Vector operations, the segment-plane intersection, the pixel <-> patient conversions and the
// axial test.

#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestSupport.h"
#include "PixelGeometry.h"
#include "VectorMath.h"

namespace vertalign {
namespace {

// The plane passes through v0 with normal (0, 0, 2), so it is z = 10. The function returns 0 for
// no crossing, 1 for a segment running along the normal and 2 for one running against it. For
// example, (1, 2, 0) to (3, 6, 20) reaches z = 10 halfway along, at (2, 4, 10).
TEST(SegmentPlaneTest, CrossingsAndMisses) {
  const float n[3] = {0, 0, 2};  // any length
  const float v0[3] = {5, -3, 10};
  const struct {
    const char* what;
    float p0[3], p1[3];
    int result;
    float crossing[3];
  } cases[] = {
      {"parallel above", {0, 0, 12}, {9, 9, 12}, 0, {}},
      {"lying in the plane", {0, 0, 10}, {9, 9, 10}, 0, {}},
      {"crossing beyond P1", {0, 0, 0}, {0, 0, 5}, 0, {}},
      {"crossing before P0", {0, 0, 11}, {0, 0, 20}, 0, {}},
      {"along the normal", {1, 2, 0}, {3, 6, 20}, 1, {2, 4, 10}},
      {"against the normal", {1, 2, 20}, {3, 6, 0}, 2, {2, 4, 10}},
      {"P1 on the plane", {7, 7, 4}, {8, 9, 10}, 1, {8, 9, 10}},
      {"P0 on the plane", {8, 9, 10}, {7, 7, 4}, 2, {8, 9, 10}},
  };
  for (const auto& c : cases) {
    // The output starts at -99 so the test can check that a miss leaves it unwritten.
    float crossing[3] = {-99, -99, -99};
    EXPECT_EQ(intersect3D_SegmentPlane(c.p0, c.p1, n, v0, crossing), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(crossing[0], -99) << c.what << ": untouched";
      continue;
    }
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(crossing[i], c.crossing[i]) << c.what;
  }
}

TEST(VectorMathTest, DistanceAngleAndNormalisation) {
  Point3D foot;
  // Taken from z = 5, the point (3, 4, -2) lies 7 along the unit normal (0, 0, -1). The result is
  // therefore 7 even though the given normal has length 4, and the foot is the point moved back
  // onto the plane.
  EXPECT_FLOAT_EQ(pointPlaneDistance({3, 4, -2}, {0, 0, 5}, {0, 0, -4}, &foot), 7);
  testing::expectNear(foot, {3, 4, 5});
  EXPECT_FLOAT_EQ(pointPlaneDistance({3, 4, 5}, {0, 0, 5}, {0, 0, 1}), 0);
  // A zero normal gives NaN, not a distance.
  EXPECT_TRUE(std::isnan(pointPlaneDistance({3, 4, 5}, {0, 0, 0}, {0, 0, 0})));

  EXPECT_NEAR(angleBetweenVectors({1, 0, 0}, {0, 0, 3}), M_PI / 2, 1e-6);
  EXPECT_NEAR(angleBetweenVectors({1, 1, 0}, {-2, -2, 0}), M_PI, 1e-6);
  EXPECT_NEAR(angleBetweenVectors({0, 0, 5}, {0, 0, 1}), 0, 1e-6);
  // A zero vector has no angle: the axial naming relies on NaN comparing false.
  EXPECT_TRUE(std::isnan(angleBetweenVectors({0, 0, 0}, {1, 0, 0})));

  const auto unit = normalized({0, -3, 4});
  ASSERT_TRUE(unit);
  testing::expectNear(*unit, {0, -0.6f, 0.8f});
  // A zero vector and an infinite one both give no unit vector.
  EXPECT_FALSE(normalized({0, 0, 0}));
  EXPECT_FALSE(normalized({INFINITY, 0, 0}));

  EXPECT_EQ(pointBetween({10, 20}, {30, 60}, 0.5f), QPointF(20, 40));
  // The expected value widens 0.8f to double because the float's 0.8 is not exactly 0.8; computing
  // with the same value lets exact equality hold.
  EXPECT_EQ(pointBetween({10, 20}, {30, 60}, 0.8f),
            QPointF(10 + 20 * double(0.8f), 20 + 40 * double(0.8f)));
}

// The x and y spacings differ, so swapping them in either conversion breaks the round trip. Every
// pixel maps to x = 4, the image's plane.
TEST(PixelGeometryTest, ConversionsRoundTripAndProjectOntoTheImage) {
  ImagePlaneGeometry oblique = testing::sagittal(4);
  oblique.spacingX = 0.75;
  oblique.spacingY = 1.25;
  for (const QPointF& p : {QPointF(0.5, 0.5), QPointF(158, 58), QPointF(3.25, 250.75)}) {
    const Point3D patient = Point3DFromNSPoint(oblique, p);
    EXPECT_NEAR(patient.x, 4, 1e-5);
    const QPointF back = NSPointFromPoint3D(oblique, patient);
    EXPECT_NEAR(back.x(), p.x(), 1e-4);
    EXPECT_NEAR(back.y(), p.y(), 1e-4);
  }
  // A round trip alone cannot catch a constant offset; this pins the absolute patient position of
  // one pixel.
  testing::expectNear(Point3DFromNSPoint(oblique, {0.5, 0.5}), {4, -127.5f, 127.5f});
  // A point off the image's plane lands on its projection.
  const QPointF projected = NSPointFromPoint3D(testing::sagittal(0), {-12, 30, 70});
  EXPECT_NEAR(projected.x(), 158, 1e-4);
  EXPECT_NEAR(projected.y(), 58, 1e-4);
}

// The cases pin the boundary at ties and just either side of one. Zero and NaN normals are never
// axial.
TEST(PixelGeometryTest, AxialTestWithItsTies) {
  const struct {
    float normal[3];
    bool axial;
  } cases[] = {
      {{0.6f, 0, 0.8f}, true},      {{0.7f, 0, 0.7f}, false},  // a tie goes to sagittal
      {{0, 0.7f, -0.7f}, false},                               // then to coronal
      {{0, 0, -1}, true},           {{1, 0, 0}, false},       {{0, 1, 0}, false},
      {{0.1f, 0.1f, 0.2f}, true},  // 0.2f is just above 0.2
      {{0.1f, 0.1f, 0.19f}, false}, {{0, 0, 0}, false},       {{NAN, NAN, NAN}, false},
  };
  for (const auto& c : cases) {
    // The row and column vectors stay fixed; only the normal in the last three places changes from
    // case to case.
    float o[9] = {1, 0, 0, 0, 1, 0, c.normal[0], c.normal[1], c.normal[2]};
    EXPECT_EQ(isAxial(o), c.axial) << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
  }
  EXPECT_TRUE(isAxial(testing::axial(0)));
  EXPECT_FALSE(isAxial(testing::sagittal()));
}

}  // namespace
}  // namespace vertalign
