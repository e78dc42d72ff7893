// Level names of axial slices: between two planes, beyond the ends, with one plane, and on the
// synthetic spine study as read back from its files.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>

#include "AxialLevelNames.h"
#include "Construction.h"
#include "GeometryTestSupport.h"
#include "PixelGeometry.h"
#include "host/DCMPix.h"
#include "host/SyntheticStudyGenerator.h"

namespace vertalign {
namespace {

using testing::axial;

// Lumbar planes on the straight spine (x = 0, y = 30), the first at z = top, `gap` mm apart,
// normals toward the feet.
IntervertebralPlanes lumbarPlanes(int count, float top = 70, float gap = 30) {
  const QStringList names = RegionTables::forRegion(SpineRegionLumbar, false).planeNames;
  IntervertebralPlanes planes;
  for (int i = 0; i < count; ++i)
    planes << IntervertebralPlane{names[i], {0, 30, top - gap * i}, {0, 0, -1}};
  return planes;
}

QString named(double z, const IntervertebralPlanes& planes,
              const RegionTables& tables = RegionTables::forRegion(SpineRegionLumbar, false)) {
  return nameForSlice(axial(z), planes, tables).value_or(QStringLiteral("(none)"));
}

TEST(AxialNamesTest, BetweenTwoPlanes) {
  const IntervertebralPlanes two = lumbarPlanes(2);  // T12-L1 at 70, L1-L2 at 40
  const struct {
    double below;
    const char* name;
  } cases[] = {
      {0, "T12-L1"},                               // through the plane's point
      {5, "T12-L1"}, {9.9, "T12-L1"}, {15, "L1"},  // equally far: the vertebra between
      {18, "L1"},                                  // nearer the lower plane, still the middle third
      {25, "L1-L2"}, {30, "L1-L2"},
  };
  for (const auto& c : cases) EXPECT_EQ(named(70 - c.below, two), QLatin1String(c.name)) << c.below;
}

TEST(AxialNamesTest, BeyondTheEnds) {
  const IntervertebralPlanes six = lumbarPlanes(6);  // T12-L1 at 70 ... L5-S1 at -80
  const struct {
    double z;
    const char* name;
  } cases[] = {
      {79, "T12-L1"},                  // above the first plane by less than a third of the spacing
      {85, "T12"},                     // between a third and two thirds
      {90, "T12"},    {91, "(none)"},  // farther
      {-89, "L5-S1"}, {-95, "S1"},    {-100, "S1"}, {-101, "(none)"}, {-65, "L5"}, {-20, "L3-L4"},
  };
  for (const auto& c : cases) EXPECT_EQ(named(c.z, six), QLatin1String(c.name)) << c.z;
  // The thoracic region's end names.
  const RegionTables thoracic = RegionTables::forRegion(SpineRegionThoracic, false);
  IntervertebralPlanes t = six;
  for (qsizetype i = 0; i < t.size(); ++i) t[i].name = thoracic.planeNames[i];
  EXPECT_EQ(named(85, t, thoracic), QStringLiteral("C7"));
  EXPECT_EQ(named(-65, t, thoracic), QStringLiteral("T5"));
}

TEST(AxialNamesTest, OnePlaneNoPlaneAndPlanesPastTheTables) {
  const IntervertebralPlanes one = lumbarPlanes(1);
  for (double z : {-120.0, 0.0, 70.0, 125.0}) EXPECT_EQ(named(z, one), QStringLiteral("T12-L1"));
  EXPECT_FALSE(nameForSlice(axial(0), {}, RegionTables::forRegion(SpineRegionLumbar, false)));

  // Planes of a longer list than the region's tables (made elsewhere): no vertebra name past the
  // table, the plane names still.
  IntervertebralPlanes eight = lumbarPlanes(6);
  eight << IntervertebralPlane{QStringLiteral("X1"), {0, 30, -110}, {0, 0, -1}}
        << IntervertebralPlane{QStringLiteral("X2"), {0, 30, -140}, {0, 0, -1}};
  EXPECT_EQ(named(-125, eight), QStringLiteral("(none)"));
  EXPECT_EQ(named(-140, eight), QStringLiteral("X2"));
  // A region without tables names discs, never vertebrae or ends.
  const RegionTables none = RegionTables::forRegion(9, false);
  EXPECT_EQ(named(55, lumbarPlanes(6), none), QStringLiteral("(none)"));
  EXPECT_EQ(named(69, lumbarPlanes(6), none), QStringLiteral("T12-L1"));
  EXPECT_EQ(named(85, lumbarPlanes(6), none), QStringLiteral("(none)"));
  // Planes whose normals are zero give no distances and no name.
  IntervertebralPlanes flat = lumbarPlanes(3);
  for (IntervertebralPlane& p : flat) p.vector = {0, 0, 0};
  EXPECT_EQ(named(40, flat), QStringLiteral("(none)"));
}

TEST(AxialNamesTest, ObliqueSlicesUseWhereThePolygonCrossesThem) {
  // A spine leaning back as it descends, and a slice tilted about x whose top row crosses it
  // halfway between L3-L4 (z = -20) and L4-L5 (z = -50). The slice's centre lies 25 mm higher,
  // nearer L3-L4 by height: the crossing, not the centre, decides.
  IntervertebralPlanes planes = lumbarPlanes(6);
  for (qsizetype i = 0; i < planes.size(); ++i) planes[i].point.y = 30 + 4 * float(i);
  const double a = 0.2;
  ImagePlaneGeometry tilted = axial(0);
  tilted.origin = {-127.5, 44, -35};
  tilted.orientation = {1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
  ASSERT_TRUE(isAxial(tilted));
  EXPECT_EQ(nameForSlice(tilted, planes, RegionTables::forRegion(SpineRegionLumbar, false)),
            QStringLiteral("L4"));
}

// The synthetic study as read back: planes from a line along the spine on the mid sagittal
// image, at its discs, name the axial series level by level.
TEST(AxialNamesTest, SpineStudyAxialSeriesNamedFromSagittalPlanes) {
  QTemporaryDir dir;
  ASSERT_FALSE(SyntheticStudyGenerator::writeSpine(dir.path()).isEmpty());
  const auto load = [&](const char* series, int instance) {
    auto frames = DCMPix::loadFile(QDir(dir.path())
                                       .filePath(QStringLiteral("spine/%1/IM%2.dcm")
                                                     .arg(QLatin1String(series))
                                                     .arg(instance, 4, 10, QLatin1Char('0'))));
    return frames.empty() ? std::unique_ptr<DCMPix>() : std::move(frames.front());
  };
  const auto sagittal = load("T2_SAG", 5);
  const auto coronal = load("T2_COR", 3);
  ASSERT_TRUE(sagittal && coronal);
  const RegionTables lumbar = RegionTables::forRegion(SpineRegionLumbar, false);

  // The line from the L5-S1 disc up to T12-L1, drawn on each vertical series.
  const struct {
    const DCMPix* image;
    QPointF bottom, top;
  } inputs[] = {
      {sagittal.get(), {158, 233}, {158, 58}},
      {coronal.get(), {128, 233}, {128, 58}},
  };
  const char* expected[] = {"(none)", "T12", "T12-L1", "L1", "L1-L2", "L2", "L2-L3", "L3",
                            "L3-L4",  "L4",  "L4-L5",  "L5", "L5-S1", "S1", "(none)"};
  for (const auto& input : inputs) {
    const ImagePlaneGeometry image = input.image->planeGeometry();
    const QList<QPointF> polygon =
        constructionFromLine({{input.bottom, input.top}, false, 17.5}, image, lumbar);
    const IntervertebralPlanes planes =
        computeIntervertebralPlanes(polygon, image, lumbar.planeNames);
    ASSERT_EQ(planes.size(), 6);
    for (int i = 0; i < 6; ++i) testing::expectNear(planes[i].point, {0, 30, 70.0f - 35 * i});
    for (int k = 0; k < 15; ++k) {
      const auto slice = load("T2_AX", k + 1);
      ASSERT_TRUE(slice);
      EXPECT_TRUE(isAxial(slice->planeGeometry()));
      EXPECT_EQ(
          nameForSlice(slice->planeGeometry(), planes, lumbar).value_or(QStringLiteral("(none)")),
          QLatin1String(expected[k]))
          << "slice " << k << " at z = " << 105 - 17.5 * k;
    }
    EXPECT_FALSE(isAxial(image));
  }
}

}  // namespace
}  // namespace vertalign
