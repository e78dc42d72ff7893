// The liver saved state: written with its unit and read back strictly, in the other unit, with
// damaged entries and unknown segments.
#include "LSRSavedState.h"

#include <functional>

#include "LSRLesion.h"
#include "LSRLesionsArrayController.h"
#include "LSRSegment.h"
#include "LiverModelTest.h"
#include "kit/testing/StoredStates.h"

namespace lsr {
namespace {

// Each test gets its own nine named square segments; `segment` finds one by name and `logged`
// checks the log captured by the shared set-up.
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
  // With millimetres preferred, the state records the unit as "mm" and the size 2.5 cm as 25; no
  // "version" key is written, and a null conclusion is stored as an empty string.
  setDefault("ROIPreferMM", true);
  const QVariantMap state = LSRSavedState::dictionaryRepresentation({&lesion}, QString());
  EXPECT_EQ(state.value("sizeUnits").toString(), "mm");
  EXPECT_EQ(state.value("conclusion").toString(), "");
  EXPECT_FALSE(state.contains("version"));
  ASSERT_EQ(state.value("lesions").toList().size(), 1);
  EXPECT_DOUBLE_EQ(state.value("lesions").toList()[0].toMap().value("size").toDouble(), 25);

  // The state is read back under both preferences: the stored "mm" converts back to 2.5 cm either
  // way, while size() reports the preferred unit, 25 in millimetres and 2.5 in centimetres.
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
    // The conclusion is present but empty, unlike the absent one in the next test.
    EXPECT_EQ(back.conclusion, QString(""));
  }
}

TEST_F(SavedStateTest, DamagedEntriesAndUnknownSegmentsCostNothingElse) {
  const QVariantMap good{{"segmentName", "7"}, {"diagnostic", 1}, {"size", 1.0}};
  const QVariantMap noSegment{{"segmentName", "9"}, {"diagnostic", 3}};
  // A numeric segment name, a text diagnostic and a text size are not converted: each falls back
  // to its default.
  const QVariantMap badTypes{{"segmentName", 8}, {"diagnostic", "3"}, {"size", "big"}};
  LSRSavedState::Restored back =
      LSRSavedState::restore({{"lesions", QVariantList{good, "not a lesion", noSegment, badTypes}},
                              {"conclusion", QVariantList{}},
                              {"sizeUnits", "cm"}},
                             segments->list);
  // Three lesions: the string entry is dropped, while the unknown segment "9" and the wrongly
  // typed entry still yield lesions without a segment.
  ASSERT_EQ(back.lesions.size(), 3u);
  EXPECT_EQ(back.lesions[0]->segment(), segment("7"));
  EXPECT_FLOAT_EQ(back.lesions[0]->sizeInCentimeters(), 1.f);
  EXPECT_EQ(back.lesions[1]->segment(), nullptr);
  EXPECT_EQ(back.lesions[1]->diagnostic(), 3);
  EXPECT_EQ(back.lesions[2]->segment(), nullptr);
  EXPECT_EQ(back.lesions[2]->diagnostic(), 0);
  EXPECT_FLOAT_EQ(back.lesions[2]->size(), 0.f);
  // A conclusion stored as a list gives no value at all, so the caller's conclusion is left as it
  // was.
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

namespace lsr {
namespace {

using kit::testing::insertedBefore;
using kit::testing::readAsStored;
using kit::testing::storedXml;
using kit::testing::withRootEntry;

// A key stored more than once is read with its first value and told (log and what was not
// read); without the report of it, the later value would win silently.
TEST_F(SavedStateTest, AKeyStoredTwiceIsReadWithItsFirstValueAndTold) {
  LSRLesion whole;
  whole.setSegment(segment("7"));
  whole.setDiagnostic(1);
  const QVariantMap lesion = whole.dictionaryRepresentation();
  // The base document holds two copies of one valid lesion, its conclusion and its unit; each row
  // adds a duplicate key to it.
  const QByteArray xml = storedXml(
      {{"lesions", QVariantList{lesion, lesion}}, {"conclusion", "Seen."}, {"sizeUnits", "cm"}});
  // A case: its trace name, the document to read, the exact report expected in notRead and the
  // log, and a check of what was built.
  struct Row {
    const char* name;
    QByteArray xml;
    const char* told;
    std::function<void(const LSRSavedState::Restored&)> check;
  };
  const Row rows[] = {
      {"an empty lesions list after the first", withRootEntry(xml, "<key>lesions</key><array/>"),
       "\"lesions\" stored 2 times; the first value read",
       [](const LSRSavedState::Restored& r) { EXPECT_EQ(r.lesions.size(), 2u); }},
      {"a later conclusion", withRootEntry(xml, "<key>conclusion</key><string>Later.</string>"),
       "\"conclusion\" stored 2 times; the first value read",
       [](const LSRSavedState::Restored& r) { EXPECT_EQ(r.conclusion, QStringLiteral("Seen.")); }},
      {"a lesion's diagnostic stored twice",
       insertedBefore(xml, "</dict>", 1, "<key>diagnostic</key><integer>3</integer>"),
       "lesion 1: \"diagnostic\" stored 2 times; the first value read",
       [](const LSRSavedState::Restored& r) {
         ASSERT_EQ(r.lesions.size(), 2u);
         // The first stored diagnostic, 1, wins over the inserted 3.
         EXPECT_EQ(r.lesions[0]->diagnostic(), 1);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The log is emptied for each row, so logLinesMentioning counts only that row's messages.
    logLines.clear();
    const kit::testing::StoredState stored = readAsStored(row.xml);
    ASSERT_TRUE(stored.read);
    // stored.reading carries what the reading learned about duplicates; restore turns it into
    // notRead lines.
    const LSRSavedState::Restored restored =
        LSRSavedState::restore(stored.dictionary, segments->list, stored.reading);
    row.check(restored);
    // notRead holds exactly the one expected line, and the log repeats it once.
    EXPECT_EQ(restored.notRead.join('\n').toStdString(), row.told);
    EXPECT_EQ(logLinesMentioning(row.told), 1) << logLines.join('\n').toStdString();
  }
}

// Past the cap of 99 lesions nothing is built: the rest is carried over as stored, told once.
TEST_F(SavedStateTest, LesionsPastTheCapAreCarriedUnreadAndToldOnce) {
  QVariantList stored;
  // 101 entries (99 plus 2), each with a valid diagnostic cycling 0 to 3.
  for (int i = 0; i < LSRMaxLesionCount + 2; ++i)
    stored.append(QVariantMap{{"segmentName", "6"}, {"diagnostic", i % 4}});
  const LSRSavedState::Restored restored =
      LSRSavedState::restore({{"lesions", stored}, {"conclusion", ""}}, segments->list);
  EXPECT_EQ(restored.lesions.size(), size_t(LSRMaxLesionCount));
  // The two extra entries are counted, summarized in a single notRead line rather than one per
  // lesion, and kept in `carried` exactly as stored.
  EXPECT_EQ(restored.pastTheCap, 2);
  EXPECT_EQ(restored.notRead.filter("past the limit").size(), 1);
  EXPECT_TRUE(restored.notRead.contains("2 lesions past the limit of 99"));
  EXPECT_EQ(restored.carried.lesions, stored.mid(LSRMaxLesionCount));
  EXPECT_EQ(logLinesMentioning("2 saved lesions beyond 99 not restored"), 1);
}

// A number is told with every digit it needs: 1.0000000000000002 is no "1".
TEST_F(SavedStateTest, NumbersAreToldWithEveryDigitTheyNeed) {
  // The diagnostic differs from 1 only in its last digit, so the report must keep all its digits
  // to show why it is not whole.
  const LSRSavedState::Restored restored = LSRSavedState::restore(
      {{"lesions",
        QVariantList{QVariantMap{{"segmentName", "6"}, {"diagnostic", 1.0000000000000002}}}},
       {"conclusion", ""}},
      segments->list);
  EXPECT_FALSE(restored.notRead.filter("1.0000000000000002 is not a whole number").isEmpty())
      << restored.notRead.join('\n').toStdString();
  // invalidValue names the first bad value as text; the lesions are counted from 1 and "cyst" must
  // lie in 0..1.
  EXPECT_EQ(LSRSavedState::invalidValue(
                {{"lesions", QVariantList{QVariantMap{{"cyst", 1.0000000000000002}}}}}),
            QStringLiteral("lesion 1: \"cyst\" is 1.0000000000000002, outside 0..1"));
}

}  // namespace
}  // namespace lsr
