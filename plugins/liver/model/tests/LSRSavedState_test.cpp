// The liver saved state: written with its unit and read back strictly, in the other unit, with
// damaged entries and unknown segments.
#include "LSRSavedState.h"

#include "LSRLesion.h"
#include "LSRSegment.h"
#include "LiverModelTest.h"

namespace lsr {
namespace {

class SavedStateTest : public test::LiverModelTest {
 protected:
  LSRSegment* segment(const char* name) const { return segments->named(QLatin1String(name)); }
  bool logged(const QString& text) const { return logLinesMentioning(text) > 0; }
  std::unique_ptr<test::Segments> segments = test::makeSegments();
};

TEST_F(SavedStateTest, WrittenAndReadBackInEitherUnit) {
  LSRLesion lesion;
  lesion.setSizeInCentimeters(2.5f);
  lesion.setDiagnostic(2);
  lesion.setCharacteristic(LSRFat, true);
  lesion.setDiagnosticComment("fatty \"focal\" area");
  lesion.setSegment(segment("4b"));
  lesion.representation()->setCenter(QPointF(600, 200));
  setDefault("ROIPreferMM", true);
  const QVariantMap state = LSRSavedState::dictionaryRepresentation({&lesion}, QString());
  EXPECT_EQ(state.value("sizeUnits").toString(), "mm");
  EXPECT_EQ(state.value("conclusion").toString(), "");
  EXPECT_FALSE(state.contains("version"));
  ASSERT_EQ(state.value("lesions").toList().size(), 1);
  EXPECT_DOUBLE_EQ(state.value("lesions").toList()[0].toMap().value("size").toDouble(), 25);

  for (bool millimetres : {true, false}) {
    setDefault("ROIPreferMM", millimetres);
    LSRSavedState::Restored back = LSRSavedState::restore(state, segments->list);
    ASSERT_EQ(back.lesions.size(), 1u);
    const LSRLesion& l = *back.lesions[0];
    EXPECT_FLOAT_EQ(l.sizeInCentimeters(), 2.5f);
    EXPECT_FLOAT_EQ(l.size(), millimetres ? 25.f : 2.5f);
    EXPECT_EQ(l.diagnostic(), 2);
    EXPECT_TRUE(l.characteristic(LSRFat));
    EXPECT_EQ(l.diagnosticComment(), "fatty \"focal\" area");
    EXPECT_EQ(l.segment(), segment("4b"));
    EXPECT_EQ(l.representation()->center(), QPointF(600, 200));
    EXPECT_EQ(back.conclusion, QString(""));
  }
}

TEST_F(SavedStateTest, DamagedEntriesAndUnknownSegmentsCostNothingElse) {
  const QVariantMap good{{"segmentName", "7"}, {"diagnostic", 1}, {"size", 1.0}};
  const QVariantMap noSegment{{"segmentName", "9"}, {"diagnostic", 3}};
  const QVariantMap badTypes{{"segmentName", 8}, {"diagnostic", "3"}, {"size", "big"}};
  LSRSavedState::Restored back =
      LSRSavedState::restore({{"lesions", QVariantList{good, "not a lesion", noSegment, badTypes}},
                              {"conclusion", QVariantList{}},
                              {"sizeUnits", "cm"}},
                             segments->list);
  ASSERT_EQ(back.lesions.size(), 3u);
  EXPECT_EQ(back.lesions[0]->segment(), segment("7"));
  EXPECT_FLOAT_EQ(back.lesions[0]->sizeInCentimeters(), 1.f);
  EXPECT_EQ(back.lesions[1]->segment(), nullptr);
  EXPECT_EQ(back.lesions[1]->diagnostic(), 3);
  EXPECT_EQ(back.lesions[2]->segment(), nullptr);
  EXPECT_EQ(back.lesions[2]->diagnostic(), 0);
  EXPECT_FLOAT_EQ(back.lesions[2]->size(), 0.f);
  EXPECT_FALSE(back.conclusion.has_value());
  EXPECT_TRUE(logged("no segment \"9\""));
  EXPECT_TRUE(logged("\"segmentName\" is not text"));

  // A state without lesions or conclusion loads nothing and leaves the conclusion alone.
  back = LSRSavedState::restore({{"lesions", "many"}}, segments->list);
  EXPECT_TRUE(back.lesions.empty());
  EXPECT_FALSE(back.conclusion.has_value());
}

}  // namespace
}  // namespace lsr
