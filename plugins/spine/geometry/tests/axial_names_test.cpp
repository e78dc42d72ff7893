// Level names of axial slices: between two planes, beyond the ends, with one plane, down kept
// courses in upright and tilted stacks, where the course meets a slice twice or past another
// plane, and on the synthetic spine study as read back from its files.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "AxialLevelNames.h"
#include "Construction.h"
#include "GeometryTestSupport.h"
#include "LabellingRule.h"
#include "PixelGeometry.h"
#include "VectorMath.h"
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

// Fewer planes than the region's table names (a stored state read in part): a lone plane names
// the slices within two thirds of a typical disc spacing around it (3 cm for the lumbar region),
// and below the last plane comes the vertebra under it, never the table's lower name.
TEST(AxialNamesTest, PlanesShortOfTheTableNameOnlyNearThem) {
  const RegionTables unknown = RegionTables::forRegion(SpineRegionUnknown, false);
  IntervertebralPlanes unknownPlane = lumbarPlanes(1);
  unknownPlane[0].name = unknown.planeNames[0];
  const RegionTables lumbar = RegionTables::forRegion(SpineRegionLumbar, false);
  const struct {
    const char* what;
    IntervertebralPlanes planes;
    double z;
    const char* name;
    RegionTables tables;
  } cases[] = {
      {"one plane, on it", lumbarPlanes(1), 70, "T12-L1", lumbar},
      {"one plane, 9 mm above", lumbarPlanes(1), 79, "T12-L1", lumbar},
      {"one plane, 9 mm below", lumbarPlanes(1), 61, "T12-L1", lumbar},
      {"one plane, 15 mm above", lumbarPlanes(1), 85, "T12", lumbar},
      {"one plane, 15 mm below", lumbarPlanes(1), 55, "L1", lumbar},
      {"one plane, 19 mm below", lumbarPlanes(1), 51, "L1", lumbar},
      {"one plane, 21 mm above", lumbarPlanes(1), 91, "(none)", lumbar},
      {"one plane, 21 mm below", lumbarPlanes(1), 49, "(none)", lumbar},
      {"one plane, the sacrum", lumbarPlanes(1), -140, "(none)", lumbar},
      // The unknown region's one plane is a whole labelling; its spacing is 1 cm.
      {"the unknown region's plane, 6 mm off", unknownPlane, 64, "", unknown},
      {"the unknown region's plane, 7 mm off", unknownPlane, 63, "(none)", unknown},
      {"three planes, 5 mm below the last", lumbarPlanes(3), 5, "L2-L3", lumbar},
      {"three planes, 15 mm below the last", lumbarPlanes(3), -5, "L3", lumbar},
      {"three planes, 21 mm below the last", lumbarPlanes(3), -11, "(none)", lumbar},
      {"three planes, the L4 body", lumbarPlanes(3), -65, "(none)", lumbar},
      {"three planes, the sacrum", lumbarPlanes(3), -95, "(none)", lumbar},
      {"three planes, above the first", lumbarPlanes(3), 85, "T12", lumbar},
      {"five planes, 15 mm below the last", lumbarPlanes(5), -65, "L5", lumbar},
  };
  for (const auto& c : cases)
    EXPECT_EQ(named(c.z, c.planes, c.tables), QLatin1String(c.name)) << c.what;
  // A lone plane names no slice that runs along it, nor any slice of a region without tables.
  ImagePlaneGeometry coronal = axial(70);
  coronal.orientation = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  EXPECT_FALSE(nameForSlice(coronal, lumbarPlanes(1), lumbar));
  EXPECT_EQ(named(70, lumbarPlanes(1), RegionTables::forRegion(9, false)),
            QStringLiteral("(none)"));
}

TEST(AxialNamesTest, NoPlaneAndPlanesPastTheTables) {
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

// A field of view of 400 mm, 1 mm pixels, centred on the patient's origin: the sagittal image at
// x = 0 (rows toward the feet, columns toward the back) or the coronal one at y = 30 (columns
// toward the patient's left).
ImagePlaneGeometry wideImage(bool sagittal) {
  ImagePlaneGeometry g;
  g.origin =
      sagittal ? std::array<double, 3>{0, -199.5, 199.5} : std::array<double, 3>{-199.5, 30, 199.5};
  g.orientation = sagittal ? std::array<double, 9>{0, 1, 0, 0, 0, -1, -1, 0, 0}
                           : std::array<double, 9>{1, 0, 0, 0, 0, -1, 0, 1, 0};
  g.width = g.height = 400;
  return g;
}

// A course drawn on the wide image from (across, z) down, across being y on the sagittal image
// and x on the coronal one: `steps` of `length` mm, the first `degrees` off the feet direction
// (toward +across), each turning by the next of `turns`; its pixel points. Two points make a
// length line, more an open polygon.
QList<QPointF> course(double across, double z, double degrees, double length,
                      const QList<double>& turns) {
  QList<QPointF> points{{across + 200, 200 - z}};
  for (double turn : turns) {
    const double mean = (degrees + turn / 2) * std::numbers::pi / 180;
    across += length * std::sin(mean);
    z -= length * std::cos(mean);
    degrees += turn;
    points << QPointF(across + 200, 200 - z);
  }
  return points;
}
QList<QPointF> line(double across, double z, double degrees, double length) {
  return course(across, z, degrees, length, {0});
}

// The planes of a finished input drawn on the wide image.
IntervertebralPlanes drawn(bool sagittal, const RegionTables& tables,
                           const QList<QPointF>& points) {
  const ImagePlaneGeometry image = wideImage(sagittal);
  const DrawnInput input{points, false, 0};
  return computeIntervertebralPlanes(points.size() == 2
                                         ? constructionFromLine(input, image, tables)
                                         : constructionFromPolygon(input, image, tables),
                                     image, tables.planeNames);
}

// Slice k of an axial series whose slices are tilted by `tilt` radians about the patient's x
// axis: parallel slices 1 mm apart along their normal, slice 0 centred on (0, 0, top).
ImagePlaneGeometry tiltedSlice(double top, double tilt, int k) {
  const double c = std::cos(tilt), s = std::sin(tilt);
  ImagePlaneGeometry g;
  g.orientation = {1, 0, 0, 0, c, s, 0, -s, c};
  g.width = g.height = 256;
  const double centre[3] = {0, k * s, top - k * c};
  for (size_t i = 0; i < 3; ++i)
    g.origin[i] = centre[i] - 127.5 * g.orientation[i] - 127.5 * g.orientation[3 + i];
  return g;
}

// The levels a slice through `centre` with `normal` cuts, worked out anew in double precision
// from where it meets the course: the polyline through the plane points, each end step carried
// on past its end by two thirds of its length. Where the course last meets the slice running
// down through it, between two planes the level is the plane within a third of the distances
// to the two, else the vertebra between them; past an end, the end plane within a third of the
// end step, else the vertebra beyond. A slice the course meets nowhere, or runs up through or
// along where it last meets it, cuts no level (""). The slice is moved a hundredth of a
// millimetre either way too, so that one lying on a border may take either name.
QStringList levelsCut(const std::array<double, 3>& centre, const std::array<double, 3>& normal,
                      const IntervertebralPlanes& planes, const RegionTables& tables) {
  using V = std::array<double, 3>;
  const auto of = [](const Point3D& p) { return V{p.x, p.y, p.z}; };
  const auto dot = [](const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const auto mix = [](const V& a, const V& b, double t) {  // a + t (b - a)
    return V{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
  };
  const qsizetype n = planes.size();
  QList<V> course{mix(of(planes[0].point), of(planes[1].point), -2.0 / 3)};
  for (const IntervertebralPlane& plane : planes) course << of(plane.point);
  course << mix(of(planes[n - 1].point), of(planes[n - 2].point), -2.0 / 3);
  const double toFeet = normal[2] < 0 ? 1 : -1;
  QStringList found;
  for (const double shift : {0.0, -0.01, 0.01}) {
    const V c{centre[0] + shift * normal[0], centre[1] + shift * normal[1],
              centre[2] + shift * normal[2]};
    // Heights below the slice along the course.
    QList<double> below;
    for (const V& q : course)
      below << toFeet * dot({q[0] - c[0], q[1] - c[1], q[2] - c[2]}, normal);
    QString name;
    for (qsizetype i = course.size() - 2; i >= 0; --i) {
      if ((below[i] > 0) == (below[i + 1] > 0) && below[i] != 0 && below[i + 1] != 0) continue;
      if (below[i] == below[i + 1]) continue;  // along the slice: met elsewhere
      if (below[i + 1] > below[i]) {           // running down through it
        const double t = below[i] / (below[i] - below[i + 1]);
        if (i == 0 || i == course.size() - 2) {
          const double past = 2.0 / 3 * (i == 0 ? 1 - t : t);
          name = past < 1.0 / 3  ? planes[i == 0 ? 0 : n - 1].name
                 : !tables.known ? QString()
                 : i == 0        ? tables.upper
                                 : tables.lower;
        } else {
          const V at = mix(course[i], course[i + 1], t);
          const auto distance = [&](qsizetype k) {
            const V p = of(planes[k].point);
            return std::fabs(dot({at[0] - p[0], at[1] - p[1], at[2] - p[2]}, of(planes[k].vector)));
          };
          const double above = distance(i - 1), under = distance(i), third = (above + under) / 3;
          name = above <= third   ? planes[i - 1].name
                 : under <= third ? planes[i].name
                                  : tables.vertebrae.value(i - 1);
        }
      }
      break;
    }
    if (!found.contains(name)) found << name;
  }
  return found;
}

// Whatever the course of a labelling that keeps the labelling rule, a series of axial slices,
// upright or tilted up to 45 degrees either way, names them in head-to-foot order: every name
// one unbroken run, in the order of the levels down the spine, none but at the ends. Each slice
// takes the name of the level it cuts (levelsCut), and none lies farther than two and a half
// steps of the course from every plane point. On the stacks tilted up to 25 degrees every disc is
// named on the slice through its point.
TEST(AxialNamesTest, ConsecutiveSlicesAreNamedInOrderDownEveryKeptCourse) {
  const RegionTables lumbar = RegionTables::forRegion(SpineRegionLumbar, false);
  const RegionTables thoracic = RegionTables::forRegion(SpineRegionThoracic, false);
  // Stored planes on the straight spine whose second plane leans 40 degrees toward the first:
  // far above the first they are nearer to each other than a slice there is to the first.
  IntervertebralPlanes leaning = lumbarPlanes(6);
  leaning[1].vector = {0, float(-std::sin(0.7)), float(-std::cos(0.7))};
  // Stored planes along a course leaning forward by 50 degrees, L1-L2 and L5-S1 standing upright
  // (their normals level, 40 degrees off the course) and T12-L1 leaning 9 degrees more: slices
  // beyond the ends, tilted toward the front, lie on the head side of L5-S1 below the course, and
  // far above it past L1-L2, which is nearer to them there than T12-L1.
  IntervertebralPlanes upright;
  const auto toward = [](double degrees) {  // off the feet direction, toward the front
    const double a = degrees * std::numbers::pi / 180;
    return Point3D{0, float(-std::sin(a)), float(-std::cos(a))};
  };
  for (int i = 0; i < 6; ++i)
    upright << IntervertebralPlane{lumbar.planeNames[i],
                                   Point3D{0, 60, 70} + toward(50) * (30.0f * i),
                                   toward(i == 0             ? 59
                                          : i == 1 || i == 5 ? 90
                                                             : 50)};
  // Stored planes on a straight upright spine whose lumbosacral step leans 59 degrees forward,
  // each normal along the course's chord there.
  IntervertebralPlanes lumbosacral;
  for (int i = 0; i < 5; ++i)
    lumbosacral << IntervertebralPlane{lumbar.planeNames[i], {0, 60, 70 - 30.0f * i}, {0, 0, -1}};
  lumbosacral << IntervertebralPlane{lumbar.planeNames[5],
                                     lumbosacral[4].point + toward(59) * 30.0f, toward(59)};
  lumbosacral[4].vector = *normalized(lumbosacral[5].point - lumbosacral[3].point);
  const struct {
    const char* what;
    bool sagittal;  // drawn on the sagittal image, else on the coronal one
    const RegionTables& tables;
    IntervertebralPlanes planes;
  } cases[] = {
      {"straight down", true, lumbar, drawn(true, lumbar, line(30, 70, 0, 175))},
      {"leaning forward by 30 degrees", true, lumbar, drawn(true, lumbar, line(30, 70, -30, 175))},
      // 120 mm down and 120 mm forward from T12-L1.
      {"leaning forward by 45 degrees", true, lumbar,
       drawn(true, lumbar, line(30, 70, -45, 120 * std::numbers::sqrt2))},
      {"leaning back by 40 degrees", true, lumbar, drawn(true, lumbar, line(-50, 70, 40, 175))},
      {"leaning forward by 55 degrees", true, lumbar, drawn(true, lumbar, line(60, 70, -55, 175))},
      {"a lordotic curve, 80 degrees from T12-L1 to L5-S1", true, lumbar,
       drawn(true, lumbar, course(30, 70, -25, 35, {8, 12, 15, 20, 30}))},
      {"a lordosis ending 45 degrees off the feet", true, lumbar,
       drawn(true, lumbar, course(30, 70, 0, 35, {5, 5, 10, 10, 15}))},
      {"a thoracic kyphosis", true, thoracic,
       drawn(true, thoracic, course(-60, 130, 30, 21, QList<double>(12, -5.0)))},
      {"leaning to the left by 30 degrees", false, lumbar,
       drawn(false, lumbar, line(-40, 70, 30, 175))},
      {"leaning to the right by 55 degrees", false, lumbar,
       drawn(false, lumbar, line(70, 70, -55, 175))},
      {"a C-shaped scoliosis", false, lumbar,
       drawn(false, lumbar, course(-20, 70, 30, 35, {-10, -15, -15, -15, -10}))},
      {"an S-shaped scoliosis", false, lumbar,
       drawn(false, lumbar, course(0, 70, 25, 35, {-20, -25, 0, 25, 20}))},
      {"stored planes leaning into each other", true, lumbar, leaning},
      {"stored planes ending on an upright one", true, lumbar, upright},
      {"leaning back by 59 degrees", true, lumbar, drawn(true, lumbar, line(-80, 70, 59, 175))},
      {"a lordosis whose last step leans 59 degrees back", true, lumbar,
       drawn(true, lumbar, course(-30, 70, 0, 35, {5, 10, 15, 20, 18}))},
      {"a lordosis whose last step leans 59 degrees forward", true, lumbar,
       drawn(true, lumbar, course(30, 70, 0, 35, {-5, -10, -15, -20, -18}))},
      {"stored planes whose lumbosacral step leans 59 degrees forward", true, lumbar, lumbosacral},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const IntervertebralPlanes& planes = c.planes;
    ASSERT_EQ(planes.size(), c.tables.planeNames.size());
    const std::optional<LabellingFault> fault =
        labellingFault(planes, {*ImageVolume::ofImages({wideImage(c.sagittal)})});
    ASSERT_FALSE(fault) << fault->description().toStdString();

    // The levels from the head down: the vertebra above, then each disc and the vertebra below.
    QStringList down{c.tables.upper};
    for (qsizetype i = 0; i < planes.size(); ++i)
      down << planes[i].name << (i + 1 < planes.size() ? c.tables.vertebrae[i] : c.tables.lower);
    double step = 0;  // the course's mean step
    for (qsizetype i = 1; i < planes.size(); ++i) {
      const Point3D d = planes[i].point - planes[i - 1].point;
      step += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / double(planes.size() - 1);
    }
    for (const double degrees : {0.0, 15.0, -15.0, 25.0, 30.0, -30.0, 45.0, -45.0}) {
      SCOPED_TRACE(::testing::Message() << "slices tilted by " << degrees << " degrees");
      const double tilt = degrees * std::numbers::pi / 180;
      // From 20 cm above the first disc to 20 cm below the last.
      const double top = planes.first().point.z + 200, bottom = planes.last().point.z - 200;
      const std::array<double, 3> normal{0, -std::sin(tilt), std::cos(tilt)};
      QStringList names;
      for (int k = 0; top - k * std::cos(tilt) > bottom; ++k) {
        const std::optional<QString> name =
            nameForSlice(tiltedSlice(top, tilt, k), planes, c.tables);
        names << name.value_or(QString());
        const std::array<double, 3> centre{0, k * std::sin(tilt), top - k * std::cos(tilt)};
        const QStringList cut = levelsCut(centre, normal, planes, c.tables);
        EXPECT_TRUE(cut.contains(names.last()))
            << "slice " << k << " named \"" << names.last().toStdString() << "\", cuts "
            << cut.join(" or ").toStdString();
        if (!name) continue;
        double nearest = std::numeric_limits<double>::infinity();
        for (const IntervertebralPlane& plane : planes) {
          const Point3D d = plane.point;
          nearest = std::min(
              nearest, std::fabs((d.x - centre[0]) * normal[0] + (d.y - centre[1]) * normal[1] +
                                 (d.z - centre[2]) * normal[2]));
        }
        EXPECT_LE(nearest, 2.5 * step) << "slice " << k << " named " << name->toStdString();
      }
      qsizetype reached = -1;  // the place in `down` of the last name met
      bool ended = false;      // names have given way to none
      for (qsizetype k = 0; k < names.size(); ++k) {
        if (names[k].isEmpty()) {
          ended = reached >= 0;
          continue;
        }
        const qsizetype at = down.indexOf(names[k], std::max<qsizetype>(reached, 0));
        ASSERT_TRUE(at >= 0 && !ended) << "slice " << k << " named " << names[k].toStdString()
                                       << ": " << names.join(',').toStdString();
        reached = at;
      }
      // Each disc is named on the slice through its point.
      if (std::fabs(degrees) > 25) continue;
      const Point3D sliceNormal{0, float(-std::sin(tilt)), float(std::cos(tilt))};
      for (const IntervertebralPlane& plane : planes)
        EXPECT_EQ(nameForSlice(plane.point, sliceNormal, planes, c.tables), plane.name);
    }
  }
}

// Where the course meets a slice more than once, the last crossing down the course names it, and
// only where the course runs down through the slice there; past an end, never past another plane.
TEST(AxialNamesTest, SlicesMetTwiceOrPastThePlaneBefore) {
  const RegionTables lumbar = RegionTables::forRegion(SpineRegionLumbar, false);
  const auto toward = [](double degrees) {  // off the feet direction, toward the front
    const double a = degrees * std::numbers::pi / 180;
    return Point3D{0, float(-std::sin(a)), float(-std::cos(a))};
  };
  // A course drawn down 35 mm, then 35 mm leaning 50 degrees back, then down again: slices tilted
  // 45 degrees the other way meet it on the first step, on the second running up through them,
  // and on the third.
  QList<QPointF> points{{230, 130}, {230, 165}};
  points << points.last() + QPointF(35 * std::sin(50 * std::numbers::pi / 180),
                                    35 * std::cos(50 * std::numbers::pi / 180));
  for (int i = 0; i < 3; ++i) points << points.last() + QPointF(0, 35);
  const IntervertebralPlanes bent = drawn(true, lumbar, points);
  ASSERT_FALSE(labellingFault(bent, {*ImageVolume::ofImages({wideImage(true)})}));
  // Stored planes on a straight upright spine whose lumbosacral step leans 59 degrees forward.
  IntervertebralPlanes steep = lumbarPlanes(5, 70, 30);
  steep << IntervertebralPlane{lumbar.planeNames[5], steep[4].point + toward(59) * 30.0f,
                               toward(59)};
  steep[4].vector = *normalized(steep[5].point - steep[3].point);
  ASSERT_FALSE(labellingFault(steep));
  // Planes whose lumbosacral step leans 50 degrees back under an L4-L5 plane leaning 60 degrees
  // forward, over L5-S1's point (as no kept labelling is; planes being drawn are not held to
  // the rule).
  IntervertebralPlanes over = lumbarPlanes(5, 70, 30);
  over[4].vector = toward(60);
  over << IntervertebralPlane{lumbar.planeNames[5], over[4].point + toward(-50) * 30.0f,
                              toward(-50)};
  // Planes on a straight upright spine whose L5-S1 plane leans 100 degrees forward, past level:
  // the last step crosses it from its foot side (as no kept labelling does).
  IntervertebralPlanes reversed = lumbarPlanes(6, 70, 30);
  reversed[5].vector = toward(100);

  const Point3D level{0, 0, 1}, tiltedBack{0, float(std::sqrt(0.5)), float(std::sqrt(0.5))},
      tiltedForward{0, float(-std::sqrt(0.5)), float(std::sqrt(0.5))};
  const auto along = [](const IntervertebralPlanes& planes, int k, float share) {
    return planes[k].point + (planes[k + 1].point - planes[k].point) * share;
  };
  const struct {
    const char* what;
    const IntervertebralPlanes& planes;
    Point3D through, normal;
    const char* name;
  } cases[] = {
      // The first crossing lies 2.3 mm above L1-L2, the last 2 mm below L2-L3.
      {"met running down, up, and down again", bent, along(bent, 2, 2 / 35.0f), tiltedBack,
       "L2-L3"},
      // The first crossing lies 5 mm above L4-L5, on the step before.
      {"met running down, then up the steep last step", steep, along(steep, 4, 0.5f), tiltedForward,
       "(none)"},
      {"beyond a steep last step, tilted as it", steep, along(steep, 4, 1.5f), tiltedForward,
       "(none)"},
      {"beyond a steep last step, level", steep, along(steep, 4, 1.2f), level, "L5-S1"},
      // Halfway along the step carried on past L5-S1, on the head side of the L4-L5 plane.
      {"beyond L5-S1 and past the plane before it", over, along(over, 4, 1.5f), level, "(none)"},
      {"beyond L5-S1, crossed from its foot side", reversed, along(reversed, 4, 1.5f), level,
       "(none)"},
      {"beyond L5-S1, on the foot side of every plane", steep, along(steep, 4, 1.5f), level, "S1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        nameForSlice(c.through, c.normal, c.planes, lumbar).value_or(QStringLiteral("(none)")),
        QLatin1String(c.name))
        << c.what;
  }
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
