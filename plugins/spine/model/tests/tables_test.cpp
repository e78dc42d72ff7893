// The level tables: every region's labels, plane names, end names and heights, with and without
// the extra vertebra.

#include <gtest/gtest.h>

#include "LevelTables.h"

namespace vertalign {
namespace {

// Splits on spaces and drops empty parts, so "C1-C2 C3" gives two labels and "" gives an empty
// list.
QStringList split(const char* text) {
  return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// Each region is checked both with and without the extra vertebra, which adds one label and one
// plane name.
TEST(LevelTablesTest, LabelsAndPlaneNamesOfEveryRegion) {
  const struct {
    qint64 region;
    bool additional;
    const char* vertebrae;
    const char* planes;
  } cases[] = {
      {SpineRegionCervical, false, "C1-C2 C3 C4 C5 C6 C7",
       "C0-C1 C2-C3 C3-C4 C4-C5 C5-C6 C6-C7 C7-T1"},
      {SpineRegionCervical, true, "C1-C2 C3 C4 C5 C6 C7 C8",
       "C0-C1 C2-C3 C3-C4 C4-C5 C5-C6 C6-C7 C7-C8 C8-T1"},
      {SpineRegionThoracic, false, "T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12",
       "C7-T1 T1-T2 T2-T3 T3-T4 T4-T5 T5-T6 T6-T7 T7-T8 T8-T9 T9-T10 T10-T11 T11-T12 T12-L1"},
      {SpineRegionThoracic, true, "T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12 T13",
       "C7-T1 T1-T2 T2-T3 T3-T4 T4-T5 T5-T6 T6-T7 T7-T8 T8-T9 T9-T10 T10-T11 T11-T12 T12-T13 "
       "T13-L1"},
      {SpineRegionLumbar, false, "L1 L2 L3 L4 L5", "T12-L1 L1-L2 L2-L3 L3-L4 L4-L5 L5-S1"},
      {SpineRegionLumbar, true, "L1 L2 L3 L4 L5 L6", "T12-L1 L1-L2 L2-L3 L3-L4 L4-L5 L5-L6 L6-S1"},
  };
  for (const auto& c : cases) {
    const auto labels = LevelTables::vertebraeLabels(c.additional);
    const auto planes = LevelTables::intervertebralPlanesLabels(c.additional);
    EXPECT_EQ(labels.value(c.region), split(c.vertebrae)) << c.region << " " << c.additional;
    EXPECT_EQ(planes.value(c.region), split(c.planes)) << c.region << " " << c.additional;
    // There is one plane above each vertebra plus one below the last, e.g. five lumbar labels give
    // six plane names.
    EXPECT_EQ(planes.value(c.region).size(), labels.value(c.region).size() + 1);
  }
  // The unknown region: one empty label and one empty name, with or without the setting.
  for (bool additional : {false, true}) {
    // The unknown region holds a single empty string, not an empty list, so a lookup there still
    // yields one name.
    EXPECT_EQ(LevelTables::vertebraeLabels(additional).value(SpineRegionUnknown),
              QStringList{QString()});
    EXPECT_EQ(LevelTables::intervertebralPlanesLabels(additional).value(SpineRegionUnknown),
              QStringList{QString()});
    // The label map holds exactly the four codes -1 to 2, in this order.
    EXPECT_EQ(LevelTables::vertebraeLabels(additional).keys(), (QList<qint64>{-1, 0, 1, 2}));
  }
}

// End names and average heights come from tables that take no setting.
TEST(LevelTablesTest, EndNamesAndHeightsIgnoreTheExtraVertebra) {
  const struct {
    qint64 region;
    const char* upper;
    const char* lower;
    double height;
  } cases[] = {
      {SpineRegionUnknown, "", "", 1.0},
      {SpineRegionCervical, "C0", "T1", 1.5},
      {SpineRegionThoracic, "C7", "L1", 2.0},
      {SpineRegionLumbar, "T12", "S1", 3.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelTables::upperVertebraeLabels().value(c.region), QLatin1String(c.upper));
    EXPECT_EQ(LevelTables::lowerVertebraeLabels().value(c.region), QLatin1String(c.lower));
    EXPECT_DOUBLE_EQ(LevelTables::averageVertebraeHeight().value(c.region), c.height);
    for (bool additional : {false, true}) {
      // forRegion bundles the tables for one code; only its plane names change with the setting.
      const RegionTables t = RegionTables::forRegion(c.region, additional);
      // Even the unknown region counts as known, because its code is one of the four.
      EXPECT_TRUE(t.known);
      EXPECT_EQ(t.upper, QLatin1String(c.upper));
      EXPECT_DOUBLE_EQ(t.averageHeight, c.height);
      EXPECT_EQ(t.planeNames, LevelTables::intervertebralPlanesLabels(additional).value(c.region));
    }
  }
}

TEST(LevelTablesTest, ACodeOutsideTheFourHasNoTables) {
  // 1 << 40 does not fit in 32 bits and would become 0, a listed code, if a lookup narrowed it.
  for (qint64 region : {-2LL, 3LL, 1LL << 40}) {
    EXPECT_FALSE(LevelTables::vertebraeLabels(false).contains(region));
    EXPECT_FALSE(LevelTables::averageVertebraeHeight().contains(region));
    // An unlisted code gives known false, empty lists and a zero height, even with the setting on.
    const RegionTables t = RegionTables::forRegion(region, true);
    EXPECT_FALSE(t.known);
    EXPECT_TRUE(t.vertebrae.isEmpty());
    EXPECT_TRUE(t.planeNames.isEmpty());
    EXPECT_EQ(t.averageHeight, 0);
  }
}

}  // namespace
}  // namespace vertalign
