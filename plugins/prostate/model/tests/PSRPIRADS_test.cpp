// PI-RADS category from the scores and the zone, the automatic-computation setting, and score
// stepping with its change notice.

#include <QSignalSpy>

#include "ModelTestSupport.h"
#include "PSRLesion.h"
#include "PSRSegment.h"

namespace psr::test {
namespace {

// Expected category for T2 (row, 1..5) and DWI (column, 0..5), one grid per DCE value.
struct ZoneTable {
  const char* name;
  const char* dceNegative[5];
  const char* dceNotAssessed[5];
  const char* dcePositive[5];
};

// Peripheral rules, also for the anterior stroma and the central zone.
constexpr ZoneTable kPeripheralLike = {
    "peripheral-like",
    {"112345", "212345", "312345", "412345", "512345"},
    {"112345", "212345", "312345", "412345", "512345"},
    {"112445", "212445", "412445", "412445", "512445"},
};
constexpr ZoneTable kTransition = {
    "transition",
    {"111111", "222233", "333334", "444444", "555555"},
    {"111111", "222233", "333334", "444444", "555555"},
    {"111111", "222233", "433334", "444444", "555555"},
};
// Seminal vesicles, urethra, or no sector: no category (0, not assessed), whatever the scores;
// T2 5 / DWI 5 / DCE + must never read as a very low category.
constexpr ZoneTable kNoZone = {
    "none",
    {"000000", "000000", "000000", "000000", "000000"},
    {"000000", "000000", "000000", "000000", "000000"},
    {"000000", "000000", "000000", "000000", "000000"},
};

class PIRADSTest : public ModelTest {
 protected:
  int categoryFor(PSRSegment* segment, int t2, int dwi, int dce) {
    PSRLesion lesion;
    lesion.setSegment(segment);
    lesion.setScoreT2(t2);
    lesion.setScoreDWI(dwi);
    lesion.setScoreDCE(dce);
    lesion.computePIRADS();
    return lesion.scorePIRADS();
  }

  void expectTable(PSRSegment* segment, const ZoneTable& table, const QString& label) {
    for (int dce : {-1, 0, 1}) {
      const char* const* grid = dce == -1  ? table.dceNegative
                                : dce == 0 ? table.dceNotAssessed
                                           : table.dcePositive;
      for (int t2 = 1; t2 <= 5; ++t2) {
        for (int dwi = 0; dwi <= 5; ++dwi) {
          const int expected = grid[t2 - 1][dwi] - '0';
          EXPECT_EQ(categoryFor(segment, t2, dwi, dce), expected)
              << label.toStdString() << " T2 " << t2 << " DWI " << dwi << " DCE " << dce;
        }
      }
    }
  }
};

TEST_F(PIRADSTest, CategoryOverEveryScoreTripleAndZone) {
  const struct {
    quint64 zone;
    const ZoneTable* table;
  } zones[] = {{PSRZoneNone, &kNoZone},
               {PSRZoneAnteriorStroma, &kPeripheralLike},
               {PSRZoneCentral, &kPeripheralLike},
               {PSRZonePeripheral, &kPeripheralLike},
               {PSRZoneTransition, &kTransition}};
  for (const auto& z : zones) {
    PSRSegment segment;
    segment.setZone(z.zone);
    expectTable(&segment, *z.table, QStringLiteral("zone %1").arg(z.zone));
  }
  expectTable(nullptr, kNoZone, QStringLiteral("no sector"));
}

TEST_F(PIRADSTest, NamedCasesOfTheGuideline) {
  PSRSegment peripheral, transition;
  peripheral.setZone(PSRZonePeripheral);
  transition.setZone(PSRZoneTransition);
  EXPECT_EQ(categoryFor(&peripheral, 5, 2, -1), 2);
  EXPECT_EQ(categoryFor(&peripheral, 1, 3, 1), 4);
  EXPECT_EQ(categoryFor(&peripheral, 1, 3, 0), 3);
  EXPECT_EQ(categoryFor(&transition, 3, 5, -1), 4);
  EXPECT_EQ(categoryFor(&transition, 2, 4, 1), 3);
}

TEST_F(PIRADSTest, OutOfRangeScoresFallBackToOne) {
  PSRSegment peripheral, transition;
  peripheral.setZone(PSRZonePeripheral);
  transition.setZone(PSRZoneTransition);
  EXPECT_EQ(categoryFor(&peripheral, 3, 0, 2), 1);   // rule A, DCE neither -1 nor +1
  EXPECT_EQ(categoryFor(&peripheral, 1, 3, 7), 1);   // rule B
  EXPECT_EQ(categoryFor(&transition, 3, 6, -1), 1);  // rule C, DWI above 5
}

TEST_F(PIRADSTest, SectorChangeRecomputes) {
  PSRSegment peripheral;
  peripheral.setZone(PSRZonePeripheral);
  PSRLesion lesion;
  EXPECT_EQ(lesion.scorePIRADS(), 0);  // not placed: no category
  lesion.setScoreDWI(4);               // plain setter: no recomputation
  EXPECT_EQ(lesion.scorePIRADS(), 0);
  lesion.setSegment(&peripheral);
  EXPECT_EQ(lesion.scorePIRADS(), 4);
}

TEST_F(PIRADSTest, AutomaticComputationSetting) {
  EXPECT_TRUE(PSRLesion::autoComputePIRADS());  // absent means on
  PSRLesion::setAutoComputePIRADS(false);
  EXPECT_FALSE(PSRLesion::autoComputePIRADS());
  EXPECT_TRUE(n2::UserDefaults::standard().contains(QStringLiteral("PSRAutoComputePIRADSScore")));

  PSRLesion lesion;
  lesion.incrementScoreType(PSRScoreTypeT2);  // T2 2: off, nothing is computed
  EXPECT_EQ(lesion.scorePIRADS(), 1);
  lesion.setScorePIRADS(5);
  lesion.incrementScoreType(PSRScoreTypePIRADS);
  EXPECT_EQ(lesion.scorePIRADS(), 0);
  lesion.incrementScoreType(PSRScoreTypePIRADS);
  EXPECT_EQ(lesion.scorePIRADS(), 1);

  PSRSegment peripheral;
  peripheral.setZone(PSRZonePeripheral);
  lesion.setSegment(&peripheral);
  lesion.setScoreDWI(4);
  EXPECT_EQ(lesion.scorePIRADS(), 1);  // off: moving the lesion keeps the category

  PSRLesion::setAutoComputePIRADS(true);
  lesion.setScorePIRADS(2);
  lesion.incrementScoreType(PSRScoreTypePIRADS);  // stepped to 3, then computed back
  EXPECT_EQ(lesion.scorePIRADS(), 4);
}

TEST_F(PIRADSTest, StepOrders) {
  const struct {
    quint64 type;
    std::vector<int> sequence;  // starting at a new lesion's value
  } cases[] = {
      {PSRScoreTypeT2, {1, 2, 3, 4, 5, 1, 2}},
      {PSRScoreTypeDWI, {1, 2, 3, 4, 5, 0, 1}},
      {PSRScoreTypeDCE, {-1, 1, 0, -1, 1}},
  };
  for (const auto& c : cases) {
    PSRLesion lesion;
    auto score = [&] {
      return c.type == PSRScoreTypeT2    ? lesion.scoreT2()
             : c.type == PSRScoreTypeDWI ? lesion.scoreDWI()
                                         : lesion.scoreDCE();
    };
    EXPECT_EQ(score(), c.sequence.front());
    for (size_t i = 1; i < c.sequence.size(); ++i) {
      lesion.incrementScoreType(c.type);
      EXPECT_EQ(score(), c.sequence[i]) << "type " << c.type << " step " << i;
    }
  }

  PSRLesion::setAutoComputePIRADS(false);
  PSRLesion lesion;
  for (int expected : {2, 3, 4, 5, 0, 1}) {
    lesion.incrementScoreType(PSRScoreTypePIRADS);
    EXPECT_EQ(lesion.scorePIRADS(), expected);
  }
}

TEST_F(PIRADSTest, IncrementScore) {
  EXPECT_EQ(PSRLesion::incrementScore(0, 5), 1);
  EXPECT_EQ(PSRLesion::incrementScore(5, 5), 0);
  EXPECT_EQ(PSRLesion::incrementScore(3, 5), 4);
  EXPECT_EQ(PSRLesion::incrementScore(3, 0), 3);  // a zero maximum is refused, not a crash
  EXPECT_EQ(logLines.size(), 1);
}

TEST_F(PIRADSTest, EachStepPostsExactlyOneNotice) {
  PSRSegment peripheral;
  peripheral.setZone(PSRZonePeripheral);
  PSRLesion lesion;
  lesion.setSegment(&peripheral);
  QSignalSpy spy(&lesion, &PSRLesion::lesionDidChange);
  for (quint64 type : {0, 1, 2, 3, 7}) {
    spy.clear();
    lesion.incrementScoreType(type);
    ASSERT_EQ(spy.count(), 1) << "type " << type;
    EXPECT_EQ(spy.at(0).at(0).value<PSRLesion*>(), &lesion);
  }
  // The recomputation changes the category through its key only.
  QSignalSpy keys(&lesion, &PSRLesion::valueChanged);
  spy.clear();
  lesion.setScoreDWI(4);
  lesion.computePIRADS();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(keys.contains(QVariantList{QStringLiteral("scorePIRADS")}));
}

}  // namespace
}  // namespace psr::test
