// Where the plane marks, level labels and axial labels go.

#include <gtest/gtest.h>

#include "GeometryTestSupport.h"
#include "MarkGeometry.h"

namespace vertalign {
namespace {

using testing::onSagittal;
using testing::sagittal;

TEST(MarkGeometryTest, PlaneMarkRunsAcrossTheProjectedNormal) {
  // The top lumbar plane of the synthetic study: (0, 30, 70), normal toward the feet.
  const IntervertebralPlane plane{QStringLiteral("T12-L1"), {0, 30, 70}, {0, 0, -1}};
  const auto ends = planeMarkEnds(sagittal(), plane);
  ASSERT_TRUE(ends);
  EXPECT_EQ(onSagittal(30, 70), QPointF(158, 58));
  EXPECT_EQ(ends->first, QPointF(173, 58));
  EXPECT_EQ(ends->second, QPointF(143, 58));

  // A tilted normal turns the mark; its length is 30 mm along x pixels.
  ImagePlaneGeometry wide = sagittal();
  wide.spacingX = 0.5;  // 60 pixels long
  const IntervertebralPlane tilted{QString(), {0, 30, 70}, {0, 0.6f, -0.8f}};
  const auto turned = planeMarkEnds(wide, tilted);
  ASSERT_TRUE(turned);
  const QPointF d = turned->first - turned->second;
  const auto u = projectedNormal(wide, tilted);
  ASSERT_TRUE(u);
  EXPECT_NEAR(QPointF::dotProduct(d, *u), 0, 1e-4);  // across the normal
  EXPECT_NEAR(std::hypot(d.x(), d.y()), 60, 1e-3);

  // A normal along the image normal projects to nothing: no mark.
  EXPECT_FALSE(planeMarkEnds(sagittal(), {QString(), {0, 30, 70}, {1, 0, 0}}));
  EXPECT_FALSE(projectedNormal(sagittal(), {QString(), {0, 30, 70}, {-2, 0, 0}}));
}

TEST(MarkGeometryTest, LabelSideFollowsTheRowVector) {
  const struct {
    float row[3];
    int side;
  } cases[] = {
      {{0, 1, 0}, 1},     // sagittal: rows run toward the back
      {{1, 0, 0}, 0},     // coronal and axial
      {{0, 0, 0}, 1},     // no orientation
      {{0, 0.2f, 0}, 1},  // 0.2 in single precision is just above 0.2
      {{0.9f, 0.19f, 0}, 0}, {{0.5f, 0.3f, 0.8f}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(labelsSide(c.row), c.side) << c.row[0] << " " << c.row[1] << " " << c.row[2];
}

TEST(MarkGeometryTest, LabelsStandBesideTheSpineOnOneSideWhicheverWayThePointsRun) {
  EXPECT_EQ(labelDistanceMm(SpineRegionCervical), 15);
  EXPECT_EQ(labelDistanceMm(SpineRegionThoracic), 20);
  EXPECT_EQ(labelDistanceMm(SpineRegionLumbar), 30);
  EXPECT_EQ(labelDistanceMm(SpineRegionUnknown), 0);
  EXPECT_EQ(labelDistanceMm(7), 0);

  ImagePlaneGeometry image = sagittal();
  image.spacingY = 2;
  EXPECT_EQ(labelDistanceInPixels(image, SpineRegionLumbar), QPointF(30, 15));

  // L1 of the synthetic study: between (158, 58) and (158, 93), normals toward the feet.
  const QPointF middle(158, 75.5), down(0, 1), up(0, -1), distance(30, 30);
  EXPECT_EQ(labelPosition(middle, down, down, true, 1, distance), QPointF(128, 75.5));
  EXPECT_EQ(labelPosition(middle, down, down, true, 0, distance), QPointF(188, 75.5));
  // Drawn upward, the normals point up and the turn flips: the same place.
  EXPECT_EQ(labelPosition(middle, up, up, false, 1, distance), QPointF(128, 75.5));
  // The mean of two normals is not normalised again.
  EXPECT_EQ(labelPosition(middle, QPointF(0, 1), QPointF(1, 0), true, 0, distance),
            QPointF(158 + 15, 75.5 - 15));
}

TEST(MarkGeometryTest, AxialLabelStaysBelowTheContentTop) {
  const QRectF content(0, 0, 256, 256);
  EXPECT_EQ(axialLabelOrigin({128, 40}, content), QPointF(128, 40));
  EXPECT_EQ(axialLabelOrigin({128, -30}, content), QPointF(128, 10));
  EXPECT_EQ(axialLabelOrigin({128, 15}, QRectF(0, 20, 256, 200)), QPointF(128, 20));
  EXPECT_EQ(axialLabelOrigin({64, 3}, std::nullopt), QPointF(64, 10));
}

}  // namespace
}  // namespace vertalign
