// The coronary window's saved state: exactly five keys, indicators read back onto the diagram's
// segments, and values of the wrong type logged and skipped.

#include "CASRSavedState.h"

#include <functional>

#include "CASRIndicatorRepresentation.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "ModelTestSupport.h"
#include "kit/testing/StoredStates.h"

using namespace casr;

namespace {

// Checks the saved state in both directions. A state written from a few lesions and stents must
// have exactly five keys and restore each indicator onto the same segment object, with the same
// type, grade, length and frame. Malformed maps are run through tables of cases, each checking
// what was built, whether conclusion and score came out set, and that a log line names the bad
// value. Duplicate keys are fed in as stored XML so their report can be compared exactly, and
// oversized lists check the cap and the entries carried over.
class CASRSavedStateTest : public casr::test::ModelTest {
 protected:
  // True when at least one captured log line contains the text; used where only presence matters,
  // not how many lines.
  bool logged(const QString& text) const { return logLinesMentioning(text) > 0; }
  // Sixteen segments named "1" to "16", built fresh for each test; restore matches names against
  // these pointers, so comparisons below are by object identity.
  std::unique_ptr<casr::test::Segments> segments = casr::test::makeSegments();
};

TEST_F(CASRSavedStateTest, FiveKeysAndTheIndicatorsBackOnTheirSegments) {
  auto lesion = CASRLesion::lesionWithType(3);
  lesion->setStenosis(2);
  lesion->setLength(12.5f);
  // Index 9 is the segment named "10".
  lesion->setSegment(segments->list[9]);
  lesion->representation()->setFrame(QRectF(850, 200, 35, 35));
  // A lesion left on no segment must still be written, with an empty segmentName, and read back.
  auto unplaced = CASRLesion::lesionWithType(1);
  auto stent = CASRStent::stent();
  stent->setSegment(segments->list[6]);
  stent->representation()->setFrame(QRectF(760, 330, 35, 35));

  const QVariantMap state = CASRSavedState::dictionaryRepresentation(
      {lesion.get(), unplaced.get()}, {stent.get()}, QString(), QStringLiteral("4A"));
  // QVariantMap keys come back sorted, so this fixes both the exact set and the order; an extra or
  // missing key fails here.
  EXPECT_EQ(state.keys(),
            (QStringList{"conclusion", "lesions", "score", "stenosisBands", "stents"}));
  EXPECT_EQ(state.value("stenosisBands"), QVariant("CAD-RADS 2.0"));
  EXPECT_EQ(state.value("conclusion"), QVariant(QStringLiteral("")));
  ASSERT_EQ(state.value("lesions").toList().size(), 2);
  ASSERT_EQ(state.value("stents").toList().size(), 1);
  // Entry 1 is the unplaced lesion, so its stored segment name is empty.
  EXPECT_EQ(state.value("lesions").toList()[1].toMap().value("segmentName").toString(), "");

  // Segments are found by name in the list passed in, so the pointers compared below must be the
  // fixture's own objects.
  const CASRSavedState::Restored restored = CASRSavedState::restore(state, segments->list);
  ASSERT_EQ(restored.lesions.size(), 2u);
  ASSERT_EQ(restored.stents.size(), 1u);
  const CASRLesion& back = *restored.lesions[0];
  EXPECT_EQ(back.segment(), segments->list[9]);
  EXPECT_EQ(back.type(), 3);
  EXPECT_EQ(back.stenosis(), 2);
  EXPECT_FLOAT_EQ(back.length(), 12.5f);
  EXPECT_EQ(back.representation()->frame(), QRectF(850, 200, 35, 35));
  EXPECT_EQ(restored.lesions[1]->segment(), nullptr);  // kept, not drawn
  EXPECT_EQ(restored.stents[0]->segment(), segments->list[6]);
  EXPECT_EQ(restored.stents[0]->representation()->frame(), QRectF(760, 330, 35, 35));
  EXPECT_EQ(restored.conclusion, QString(""));
  EXPECT_EQ(restored.score, QString("4A"));
  // A well-formed state drops nothing and logs nothing.
  EXPECT_EQ(restored.dropped, 0);
  EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();

  // A lesion with no grade stored reads as undetermined (logged), never as the mildest grade;
  // one with no length has none.
  const QVariantMap bare{{"lesions", QVariantList{QVariantMap{{"type", 2}, {"segmentName", "5"}}}}};
  // Only a lesions key is given: the absent stents, conclusion and score must not stop the lesion
  // from being read.
  const CASRSavedState::Restored sparse = CASRSavedState::restore(bare, segments->list);
  ASSERT_EQ(sparse.lesions.size(), 1u);
  EXPECT_EQ(sparse.lesions[0]->type(), 2);
  // The undetermined grade is expected as 5; a missing key must not fall back to 0.
  EXPECT_EQ(sparse.lesions[0]->stenosis(), 5);
  EXPECT_TRUE(logged("\"stenosis\" not read"));
  // The missing grade is reported twice: once in the log and once in notRead, which the caller
  // keeps.
  EXPECT_FALSE(sparse.notRead.filter("\"stenosis\" missing").isEmpty());
  EXPECT_EQ(sparse.lesions[0]->length(), 0);
  // segmentName "5" resolves to list[4], since names start at "1".
  EXPECT_EQ(sparse.lesions[0]->segment(), segments->list[4]);
}

TEST_F(CASRSavedStateTest, ValuesOfTheWrongTypeAreLoggedAndSkipped) {
  const QVariantMap goodStent{{"segmentName", "7"}, {"representationFrame", "{{1, 2}, {35, 35}}"}};
  // Each case gives the counts of lesions and stents expected, whether conclusion and score should
  // be set, and a text that some log line must contain.
  struct Case {
    const char* name;
    QVariantMap state;
    size_t lesions, stents;
    bool conclusion, score;
    const char* logged;
  };
  // Text in place of the lesions list builds no lesions but still reads the stents and the score.
  // A non-dictionary second entry is reported as "lesion 2", counting from 1. A number as
  // conclusion and a list as score leave both unset.
  const Case cases[] = {
      {"lesions not a list",
       {{"lesions", "1"}, {"stents", QVariantList{goodStent}}, {"score", "2"}},
       0,
       1,
       false,
       true,
       "lesion"},
      {"an entry not a dictionary",
       {{"lesions", QVariantList{QVariantMap{{"stenosis", 1}}, 42}}, {"conclusion", "ok"}},
       1,
       0,
       true,
       false,
       "lesion 2"},
      {"conclusion and score not text",
       {{"stents", QVariantList{goodStent}}, {"conclusion", 5}, {"score", QVariantList{"3"}}},
       0,
       1,
       false,
       false,
       "score"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so a line logged by an earlier case cannot satisfy this one.
    logLines.clear();
    const CASRSavedState::Restored r = CASRSavedState::restore(c.state, segments->list);
    EXPECT_EQ(r.lesions.size(), c.lesions);
    EXPECT_EQ(r.stents.size(), c.stents);
    // conclusion and score are optionals: unset when missing or of the wrong type, which is
    // distinct from an empty text.
    EXPECT_EQ(r.conclusion.has_value(), c.conclusion);
    EXPECT_EQ(r.score.has_value(), c.score);
    EXPECT_TRUE(logged(QString::fromLatin1(c.logged))) << logLines.join('\n').toStdString();
  }
}

using kit::testing::insertedBefore;
using kit::testing::readAsStored;
using kit::testing::storedXml;
using kit::testing::withRootEntry;

// A key stored more than once is read with its first value and told (log and what was not
// read); without the report of it, the later value would win silently.
TEST_F(CASRSavedStateTest, AKeyStoredTwiceIsReadWithItsFirstValueAndTold) {
  // An empty segment name keeps the lesion unplaced, so no segment lookup adds a log line of its
  // own to the count checked below.
  const QVariantMap lesion{{"type", 1}, {"stenosis", 2}, {"segmentName", ""}};
  // A well-formed state with each of the five keys once; each row adds a second copy of one key,
  // whose value must lose to the first.
  const QByteArray xml = storedXml({{"lesions", QVariantList{lesion}},
                                    {"stents", QVariantList{}},
                                    {"conclusion", "Seen."},
                                    {"score", "2"},
                                    {"stenosisBands", "CAD-RADS 2.0"}});
  struct Row {
    const char* name;
    QByteArray xml;
    const char* told;
    std::function<void(const CASRSavedState::Restored&)> check;
  };
  const Row rows[] = {
      {"an empty lesions list after the first", withRootEntry(xml, "<key>lesions</key><array/>"),
       "\"lesions\" stored 2 times; the first value read",
       [](const CASRSavedState::Restored& r) { EXPECT_EQ(r.lesions.size(), 1u); }},
      {"a later score", withRootEntry(xml, "<key>score</key><string>5</string>"),
       "\"score\" stored 2 times; the first value read",
       [](const CASRSavedState::Restored& r) { EXPECT_EQ(r.score, QStringLiteral("2")); }},
      {"a lesion's grade stored twice",
       insertedBefore(xml, "</dict>", 1, "<key>stenosis</key><integer>0</integer>"),
       "lesion 1: \"stenosis\" stored 2 times; the first value read",
       [](const CASRSavedState::Restored& r) {
         ASSERT_EQ(r.lesions.size(), 1u);
         EXPECT_EQ(r.lesions[0]->stenosis(), 2);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logLines.clear();
    // A map holds one value per key, so restore sees the repeat only through the reading passed
    // alongside the dictionary.
    const kit::testing::StoredState stored = readAsStored(row.xml);
    ASSERT_TRUE(stored.read);
    const CASRSavedState::Restored restored =
        CASRSavedState::restore(stored.dictionary, segments->list, stored.reading);
    row.check(restored);
    // notRead must hold exactly this one line, and exactly one log line may mention it.
    EXPECT_EQ(restored.notRead.join('\n').toStdString(), row.told);
    EXPECT_EQ(logLinesMentioning(row.told), 1) << logLines.join('\n').toStdString();
  }
}

// Past the cap of 20 of a kind nothing is built: the rest is carried over as stored, before the
// entries that are no indicator at all, and told once per list, however many there are.
TEST_F(CASRSavedStateTest, IndicatorsPastTheCapAreCarriedUnreadAndToldOnce) {
  const int cap = CASRIndicatorsArrayController::indicatorsCountLimit();
  QVariantList lesions, stents;
  // Ten thousand lesions, cycling through types 0 to 3, far past the cap, to show the report stays
  // a single line however long the list is.
  for (int i = 0; i < 10000; ++i)
    lesions.append(QVariantMap{{"type", i % 4}, {"stenosis", 1}, {"segmentName", ""}});
  // A trailing entry that is no dictionary; it is not counted past the cap, but it is carried.
  lesions.append(QStringLiteral("no lesion"));
  for (int i = 0; i < cap + 1; ++i) stents.append(QVariantMap{{"segmentName", ""}});
  const CASRSavedState::Restored restored = CASRSavedState::restore(
      {{"lesions", lesions}, {"stents", stents}, {"conclusion", ""}, {"score", ""}},
      segments->list);
  EXPECT_EQ(restored.lesions.size(), size_t(cap));
  EXPECT_EQ(restored.stents.size(), size_t(cap));
  // 10000 - 20 = 9980, the number in the text checked below.
  EXPECT_EQ(restored.lesionsPastTheCap, 10000 - cap);
  EXPECT_EQ(restored.stentsPastTheCap, 1);
  EXPECT_EQ(restored.notRead.filter("past the limit").size(), 2);
  EXPECT_TRUE(restored.notRead.contains("9980 lesions past the limit of 20"));
  EXPECT_TRUE(restored.notRead.contains("1 stents past the limit of 20"));
  // mid(cap) is every stored entry from index 20 on, unchanged, including the trailing
  // non-dictionary entry.
  EXPECT_EQ(restored.carried.lesions, lesions.mid(cap));
  EXPECT_EQ(restored.carried.stents, stents.mid(cap));
  // The log words it differently from notRead, with one line per list, so 2 in all.
  EXPECT_EQ(logLinesMentioning("beyond 20 not restored"), 2);
}

// A grade is told with every digit it needs: 3.0000000000000004 is no "3".
TEST_F(CASRSavedStateTest, NumbersAreToldWithEveryDigitTheyNeed) {
  // invalidValue returns the refusal as text without building anything. 3.0000000000000004 is the
  // next double above 3, so printing at a default precision of six digits would show "3" and hide
  // why the value was refused.
  EXPECT_EQ(CASRSavedState::invalidValue(
                {{"lesions", QVariantList{QVariantMap{{"stenosis", 3.0000000000000004}}}}}),
            QStringLiteral("lesion 1: \"stenosis\" is 3.0000000000000004, not a whole number"));
}

}  // namespace
