// The 41 sectors of the map: attributes, the outlines given point by point, the extent of each
// sector, containment, and the tiling of each level.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "PSRArtwork.h"
#include "PSRBundle.h"
#include "PSRMapGeometry.h"
#include "PSRSegment.h"
#include "foundation/UserDefaults.h"
#include "kit/testing/OutlineChecks.h"

using namespace psr;

namespace {

class PSRGeometrySectors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::make_unique<QTemporaryDir>();
    n2::UserDefaults::setStandardStorageForTesting(dir->filePath("defaults.ini"));
  }
  void SetUp() override {
    PSRArtwork::create36Segments(segments, &owner);
    n2::UserDefaults::standard().removeObjectForKey("TandryPreferedLanguageForReports");
  }

  static inline std::unique_ptr<QTemporaryDir> dir;
  QObject owner;
  QList<PSRSegment*> segments;
};

QString sectorsContaining(const QList<PSRSegment*>& segments, QPointF p) {
  QStringList hits;
  for (int i = 0; i < segments.size(); ++i) {
    if (segments[i]->path().contains(p)) hits << QString::number(i + 1);
  }
  return hits.join(",");
}

}  // namespace

TEST_F(PSRGeometrySectors, CreatesTheFortyOneSectorsInMapOrder) {
  ASSERT_EQ(segments.size(), 41);
  struct Expect {
    int number;
    const char* key;
    quint64 level, side, ap, zone;
  };
  const Expect expected[] = {
      {1, "CZ", 2, 2, 2, 2},       {2, "PZpm", 2, 2, 2, 3}, {14, "AS", 2, 1, 1, 1},
      {15, "PZpl", 3, 2, 2, 3},    {22, "TZa", 3, 1, 1, 4}, {29, "AS", 4, 1, 1, 1},
      {38, "TZp", 4, 1, 2, 4},     {39, "SV", 1, 2, 0, 0},  {40, "SV", 1, 1, 0, 0},
      {41, "Urethra", 5, 0, 0, 0},
  };
  for (const Expect& e : expected) {
    const PSRSegment* s = segments[e.number - 1];
    SCOPED_TRACE(e.number);
    EXPECT_EQ(s->key(), e.key);
    EXPECT_EQ(s->name(), e.key);  // no translation table: the key names the sector
    EXPECT_EQ(s->level(), e.level);
    EXPECT_EQ(s->side(), e.side);
    EXPECT_EQ(s->anteroposterior(), e.ap);
    EXPECT_EQ(s->zone(), e.zone);
    EXPECT_EQ(s->state(), 0u);
  }
  // Per zone: 6 anterior stroma, 2 central, 18 peripheral, 12 transition, 3 none; the triple
  // of key, level and side is unique.
  int zones[5] = {};
  QSet<QString> triples;
  for (const PSRSegment* s : segments) {
    ++zones[s->zone()];
    triples.insert(QString("%1/%2/%3").arg(s->key()).arg(s->level()).arg(s->side()));
    EXPECT_FALSE(s->name().isEmpty());
    EXPECT_GE(s->level(), 1u);
    EXPECT_LE(s->level(), 5u);
  }
  EXPECT_EQ(zones[0], 3);
  EXPECT_EQ(zones[1], 6);
  EXPECT_EQ(zones[2], 2);
  EXPECT_EQ(zones[3], 18);
  EXPECT_EQ(zones[4], 12);
  EXPECT_EQ(triples.size(), 41);
}

TEST_F(PSRGeometrySectors, AppendsWithoutClearing) {
  QList<PSRSegment*> list{new PSRSegment(&owner)};
  PSRArtwork::create36Segments(list, &owner);
  EXPECT_EQ(list.size(), 42);
}

TEST(PSRGeometrySectorOutlines, SectorTwoAndUrethraAreAsGiven) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  using P = QPointF;
  kit::Path two;
  two.moveTo(P(46.69, 209.08))
      .curveTo(P(52.684, 190.174), P(65.08, 177.81), P(77.68, 178.17))
      .lineTo(P(56.68, 177.57))
      .close();
  EXPECT_EQ(g.sector(2), two);
  // The one-control-point rule: start + 0.6 (Q - start), end + 0.6 (Q - end).
  const P q(56.68, 177.57), a(46.69, 209.08), b(77.68, 178.17);
  const P c1 = a + 0.6 * (q - a), c2 = b + 0.6 * (q - b);
  EXPECT_NEAR(c1.x(), 52.684, 1e-9);
  EXPECT_NEAR(c1.y(), 190.174, 1e-9);
  EXPECT_NEAR(c2.x(), 65.08, 1e-9);
  EXPECT_NEAR(c2.y(), 177.81, 1e-9);

  kit::Path urethra;
  urethra.moveTo(P(85.79, 22.21))
      .curveTo(P(89.96, 18.04), P(89.96, 11.29), P(85.79, 7.12))
      .curveTo(P(81.63, 2.96), P(74.87, 2.96), P(70.71, 7.12))
      .curveTo(P(66.54, 11.29), P(66.54, 18.04), P(70.71, 22.21))
      .curveTo(P(74.87, 26.38), P(81.63, 26.38), P(85.79, 22.21))
      .close();
  EXPECT_EQ(g.sector(41), urethra);
}

TEST_F(PSRGeometrySectors, ContainmentPoints) {
  struct Probe {
    QPointF p;
    const char* sectors;
  };
  const Probe probes[] = {
      {{78.25, 14.665}, "41"}, {{60, 120}, "17"},   {{62, 220}, "4"},  {{95, 220}, "8"},
      {{40, 190}, "11"},       {{77.7, 131}, ""},   {{77.5, 250}, ""}, {{65, 190}, "1"},
      {{66, 66}, "27"},        {{89.15, 60}, "38"},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(sectorsContaining(segments, probe.p), probe.sectors)
        << probe.p.x() << ", " << probe.p.y();
  }
}

TEST_F(PSRGeometrySectors, LevelsTileWithoutOverlapAndWithoutGapsButTheMidPocket) {
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  struct Level {
    int firstSector, lastSector;
    QVector<int> shapes;  // artwork shapes that cover the level
  };
  const Level levels[] = {
      {1, 14, {6, 7, 8, 9}}, {15, 26, {1, 2, 3, 4, 5}}, {27, 38, {10, 11, 12, 13, 14}}};
  const QRectF pocket(75.9, 128.6, 3.6, 6.2);
  for (const Level& level : levels) {
    SCOPED_TRACE(level.firstSector);
    // Containment of the geometry itself, free of the coarse flattening of QPainterPath.
    QPainterPath section;
    section.setFillRule(Qt::WindingFill);
    for (int n : level.shapes) section.addPath(kit::testing::finelyFlattened(g.shape(n)));
    QVector<QPainterPath> sectors;
    for (int n = level.firstSector; n <= level.lastSector; ++n) {
      sectors.append(kit::testing::finelyFlattened(g.sector(n)));
    }
    kit::testing::PartitionOptions sampling;
    sampling.step = 0.1;
    // The grid is offset from the hundredths that the outlines' points sit on, so that no
    // sample falls exactly on a shared border (where it would count as in neither sector).
    sampling.offset = sampling.step / 2 + 0.0037;
    sampling.ignore = [&](QPointF p) { return pocket.contains(p); };
    const kit::testing::PartitionResult r =
        kit::testing::checkPartition(sectors, section, sampling);
    // Slivers where two sectors approximate one boundary differently stay under 1.2 square
    // units; shared edges here are one curve, so there should be next to nothing.
    for (const auto& [parts, spot] : r.overlaps) {
      QStringList names;
      for (int i : parts) names << QString::number(level.firstSector + i);
      EXPECT_LT(spot.samples * r.sampleArea, 0.05)
          << "overlap " << names.join("+").toStdString() << " near " << spot.somewhere.x() << ", "
          << spot.somewhere.y();
    }
    EXPECT_LT(r.gapArea(), 0.05) << "gap near " << r.gap.somewhere.x() << ", "
                                 << r.gap.somewhere.y();
  }
  // The pocket itself is in no sector.
  EXPECT_EQ(sectorsContaining(segments, {77.7, 129.5}), "");
  EXPECT_EQ(sectorsContaining(segments, {77.7, 133.5}), "");
}
