// The rule every labelling keeps: drawn inputs as the construction turns them into planes, and
// planes as a stored state may hold them.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Construction.h"
#include "GeometryTestSupport.h"
#include "LabellingRule.h"
#include "PixelGeometry.h"

namespace vertalign {
namespace {

using testing::onSagittal;
using testing::sagittal;

const RegionTables kLumbar = RegionTables::forRegion(SpineRegionLumbar, false);

// The volume of the synthetic study's sagittal series: nine slices 4 mm apart around x = 0.
ImageVolume sagittalSeries() {
  QList<ImagePlaneGeometry> slices;
  for (int k = 0; k < 9; ++k) slices << sagittal(-16.0 + 4 * k);
  return *ImageVolume::ofImages(slices);
}

// Its coronal series: five slices 4 mm apart around y = 30.
ImageVolume coronalSeries() {
  QList<ImagePlaneGeometry> slices;
  for (int k = 0; k < 5; ++k) {
    ImagePlaneGeometry g;
    g.origin = {-127.5, 30.0 + 4 * (k - 2), 127.5};
    g.orientation = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    g.width = g.height = 256;
    slices << g;
  }
  return *ImageVolume::ofImages(slices);
}

// The planes of a finished line or polygon drawn on the mid sagittal slice (pixel points).
IntervertebralPlanes drawnLine(QPointF from, QPointF to) {
  const QList<QPointF> points = constructionFromLine({{from, to}, false, 0}, sagittal(), kLumbar);
  return computeIntervertebralPlanes(points, sagittal(), kLumbar.planeNames);
}
IntervertebralPlanes drawnPolygon(const QList<QPointF>& points) {
  const QList<QPointF> construction =
      constructionFromPolygon({points, false, 0}, sagittal(), kLumbar);
  return computeIntervertebralPlanes(construction, sagittal(), kLumbar.planeNames);
}

// A lumbar curve along the vertebral bodies: from T12-L1 down, one disc every 35 mm, the course
// turning by `turns` degrees (toward the back: lordosis) from one disc to the next. Pixel points
// of the mid sagittal slice.
QList<QPointF> curve(double startDegrees, const QList<double>& turns) {
  QList<QPointF> points{onSagittal(30, 70)};
  double y = 30, z = 70, angle = startDegrees;
  for (double turn : turns) {
    // Each step follows the mean direction of the course at its two ends.
    const double mean = (angle + angle + turn) / 2 * std::numbers::pi / 180;
    y -= 35 * std::sin(mean);  // positive angles lean the course toward the front (-y)
    z -= 35 * std::cos(mean);
    angle += turn;
    points << onSagittal(y, z);
  }
  return points;
}

// The README's line, the T12-L1 disc down to L5-S1 on the synthetic study.
const QPointF kT12L1 = onSagittal(30, 70), kL5S1 = onSagittal(30, -105);

TEST(LabellingRuleTest, DrawnInputs) {
  QList<QPointF> dragged = constructionFromLine({{kT12L1, kL5S1}, false, 0}, sagittal(), kLumbar);
  dragged[3] -= QPointF(108, 0);  // the L3-L4 handle, 108 mm forward
  const struct {
    const char* what;
    IntervertebralPlanes planes;
    std::optional<LabellingFault::Kind> fault;
  } cases[] = {
      {"the README's line down the bodies", drawnLine(kT12L1, kL5S1), std::nullopt},
      {"the same line drawn upward", drawnLine(kL5S1, kT12L1), std::nullopt},
      {"a line down the front of the bodies, leaning 20 degrees",
       drawnLine(onSagittal(20, 70), onSagittal(20 - 64, -105)), std::nullopt},
      // Lordosis: 60 degrees from T12-L1 to L5-S1, most of it low, as in a standing spine.
      {"a lordotic curve along the bodies", drawnPolygon(curve(-15, {5, 10, 15, 20, 25})),
       std::nullopt},
      {"a strongly lordotic curve (80 degrees, 30 between the last two discs)",
       drawnPolygon(curve(-25, {8, 12, 15, 20, 30})), std::nullopt},
      {"a kyphotic curve", drawnPolygon(curve(20, {-8, -8, -8, -8, -8})), std::nullopt},
      {"a line across the spine, 30 px off level",
       drawnLine(onSagittal(-30, 15), onSagittal(90, -15)), LabellingFault::StepAcross},
      {"the same line sloping the other way", drawnLine(onSagittal(-30, -15), onSagittal(90, 15)),
       LabellingFault::StepAcross},
      {"a line across at 65 degrees", drawnLine(onSagittal(-60, 60), onSagittal(120, -24)),
       LabellingFault::StepAcross},
      {"the L3-L4 handle dragged 108 mm forward",
       computeIntervertebralPlanes(dragged, sagittal(), kLumbar.planeNames),
       LabellingFault::StepAcross},
      {"a line ending below the image", drawnLine(kT12L1, {158, 270}), LabellingFault::Outside},
      {"a line starting above the image", drawnLine({158, -20}, kL5S1), LabellingFault::Outside},
  };
  const QList<ImageVolume> volumes{sagittalSeries()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.planes.size(), 6);
    const std::optional<LabellingFault> fault = labellingFault(c.planes, volumes);
    EXPECT_EQ(fault.has_value(), c.fault.has_value())
        << (fault ? fault->description().toStdString() : std::string("kept"));
    if (fault && c.fault) {
      EXPECT_EQ(fault->kind, *c.fault) << fault->description().toStdString();
    }
  }
}

// Planes through (y, z) points of the mid sagittal slice, each normal leaning `degrees` from the
// feet direction toward the front.
IntervertebralPlanes planes(const QList<std::array<double, 3>>& yzDegrees) {
  IntervertebralPlanes result;
  for (qsizetype i = 0; i < yzDegrees.size(); ++i) {
    const auto& [y, z, degrees] = yzDegrees[i];
    const double a = degrees * std::numbers::pi / 180;
    result << IntervertebralPlane{kLumbar.planeNames.value(i),
                                  {0, float(y), float(z)},
                                  {0, float(-std::sin(a)), float(-std::cos(a))}};
  }
  return result;
}

TEST(LabellingRuleTest, StoredPlanes) {
  const struct {
    const char* what;
    IntervertebralPlanes planes;
    std::optional<LabellingFault> fault;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"straight down", planes({{30, 70, 0}, {30, 35, 0}, {30, 0, 0}}), std::nullopt},
      {"stored upward", planes({{30, 0, 180}, {30, 35, 180}, {30, 70, 180}}),
       LabellingFault{LabellingFault::StepAcross, "T12-L1", "L1-L2"}},
      {"two points out of order", planes({{30, 70, 0}, {30, 0, 0}, {30, 35, 0}}),
       LabellingFault{LabellingFault::StepAcross, "L1-L2", "L2-L3"}},
      {"two points at one place", planes({{30, 70, 0}, {30, 70, 0}, {30, 35, 0}}),
       LabellingFault{LabellingFault::StepAcross, "T12-L1", "L1-L2"}},
      {"a normal along the spine's side", planes({{30, 70, 0}, {30, 35, 50}, {30, 0, 0}}),
       LabellingFault{LabellingFault::PlaneAcross, "L1-L2", ""}},
      {"a lone plane lying along the spine", planes({{30, 70, 70}}),
       LabellingFault{LabellingFault::PlaneAcross, "T12-L1", ""}},
      {"a lone plane across it", planes({{30, 70, 20}}), std::nullopt},
      // Down, then forward at 58 degrees for four discs, each plane across its own stretch: the
      // course turns so far that T12-L1's plane, leaning back, has the last discs above it.
      {"a course turning back under its first plane",
       planes({{30, 70, -44},
               {30, 40, 30},
               {0.32, 21.45, 58},
               {-29.36, 2.9, 58},
               {-59.04, -15.65, 58},
               {-88.72, -34.2, 58}}),
       LabellingFault{LabellingFault::OutOfOrder, "T12-L1", "L4-L5"}},
      // Each normal within 44 degrees of the straight course, leaning in turn: neighbouring
      // planes meet 17 mm from the spine.
      {"planes meeting within the spine", planes({{30, 70, 44}, {30, 35, -44}, {30, 0, 44}}),
       LabellingFault{LabellingFault::PlanesMeet, "T12-L1", "L1-L2"}},
      {"planes meeting 20 cm in front of it", planes({{30, 70, -10}, {30, 35, 0}, {30, 0, 10}}),
       std::nullopt},
      {"a normal that is not a number", planes({{30, 70, 0}, {30, 35, std::nan("")}, {30, 0, 0}}),
       LabellingFault{LabellingFault::PlaneAcross, "L1-L2", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<LabellingFault> fault = labellingFault(c.planes);
    ASSERT_EQ(fault.has_value(), c.fault.has_value())
        << (fault ? fault->description().toStdString() : std::string("kept"));
    if (!fault) continue;
    EXPECT_EQ(fault->kind, c.fault->kind) << fault->description().toStdString();
    EXPECT_EQ(fault->first, c.fault->first);
    EXPECT_EQ(fault->second, c.fault->second);
  }
}

// Rule 5 holds the points against the series whose slice they lie on: another series, or none
// at hand, leaves them unchecked, unless the images given are all those the labelling may lie
// on; of two series that hold them, one suffices.
TEST(LabellingRuleTest, PointsStayInsideTheImagesTheyWereDrawnOn) {
  const IntervertebralPlanes below = drawnLine(kT12L1, {158, 270});  // L5-S1 at z = -142
  ImageVolume shortCoronal = *ImageVolume::ofImages([] {
    QList<ImagePlaneGeometry> slices;
    ImagePlaneGeometry g;
    g.origin = {-127.5, 30, 127.5};
    g.orientation = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    g.width = 256;
    g.height = 300;  // reaching 172.5 mm below z = 0
    slices << g;
    return slices;
  }());
  ImagePlaneGeometry offSpine = sagittal(40);  // a sagittal slice beside the spine
  const ImageVolume elsewhere = *ImageVolume::ofImages({offSpine});
  EXPECT_EQ(labellingFault(below, {sagittalSeries()})->kind, LabellingFault::Outside);
  EXPECT_EQ(labellingFault(below, {sagittalSeries()})->first, "L5-S1");
  EXPECT_EQ(labellingFault(below, {sagittalSeries(), coronalSeries()})->kind,
            LabellingFault::Outside);
  EXPECT_FALSE(labellingFault(below, {sagittalSeries(), shortCoronal}));
  EXPECT_FALSE(labellingFault(below, {elsewhere}));
  EXPECT_FALSE(labellingFault(below));
  const IntervertebralPlanes kept = drawnLine(kT12L1, kL5S1);
  EXPECT_FALSE(labellingFault(kept, {elsewhere, sagittalSeries()}, ImagesGiven::All));
  EXPECT_EQ(labellingFault(kept, {elsewhere}, ImagesGiven::All)->kind, LabellingFault::OffImages);
  EXPECT_EQ(labellingFault(kept, {}, ImagesGiven::All)->kind, LabellingFault::OffImages);
  EXPECT_EQ(labellingFault(below, {sagittalSeries()}, ImagesGiven::All)->kind,
            LabellingFault::Outside);
  EXPECT_FALSE(labellingFault(drawnLine(kT12L1, kL5S1), {sagittalSeries()}));
  // The image's own edges belong to it.
  EXPECT_FALSE(labellingFault(drawnLine(kT12L1, {158, 256}), {sagittalSeries()}));
  EXPECT_FALSE(ImageVolume::ofImages({}));
}

}  // namespace
}  // namespace vertalign
