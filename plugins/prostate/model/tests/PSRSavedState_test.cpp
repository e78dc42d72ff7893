// Saved state of the PI-RADS window: what is written, what comes back, and what a damaged or
// foreign state does.
#include "PSRSavedState.h"

#include <QPointF>
#include <functional>

#include "ModelTestSupport.h"
#include "PSRLesion.h"
#include "PSRLesionRepresentation.h"
#include "PSRLesionsArrayController.h"
#include "PSRSegment.h"
#include "kit/testing/StoredStates.h"

using namespace psr;

namespace {

// Fixture for writing and restoring the window's state; logLinesMentioning and setDefault come
// from the shared model-test base.
class PSRSavedStateTest : public psr::test::ModelTest {
 protected:
  // True when at least one log line so far contains the text.
  bool logged(const QString& text) const { return logLinesMentioning(text) > 0; }
  // Writes the report-language preference that decides the sector names of a map built afterwards.
  static void setReportLanguage(const QString& language) {
    setDefault("TandryPreferedLanguageForReports", language);
  }
  // Lesion A in the right mid PZpm, lesion B in the left seminal vesicle, with scores, lengths
  // and a comment; placed in `sectors`.
  std::vector<std::unique_ptr<PSRLesion>> twoLesions(const psr::test::Sectors& sectors) {
    std::vector<std::unique_ptr<PSRLesion>> lesions;
    // Sectors are looked up by key, level and side. The key stays "PZpm" even when the map's own
    // name for the sector is translated.
    PSRSegment* pz = sectors.find("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
    PSRSegment* sv = sectors.find("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft);
    // createLesion returns a lesion already placed in that sector, and the vector takes ownership
    // of it.
    lesions.emplace_back(pz->createLesion());
    lesions.emplace_back(sv->createLesion());
    lesions[0]->setIndex(1);
    lesions[0]->setScoreT2(4);
    lesions[0]->setScoreDWI(5);
    lesions[0]->setScoreDCE(1);
    lesions[0]->setLengthAP(12.5f);
    // A newline in the comment checks that multi-line text survives the round trip.
    lesions[0]->setComment(QStringLiteral("two\nlines"));
    lesions[0]->representation()->setCenter(QPointF(40, 120));
    lesions[1]->setIndex(2);
    lesions[1]->setScoreT2(2);
    lesions[1]->setLengthCC(7);
    lesions[1]->representation()->setCenter(QPointF(60, 250));
    return lesions;
  }

  // Non-owning pointers, the form dictionaryRepresentation takes; the vector keeps ownership.
  static QList<PSRLesion*> raw(const std::vector<std::unique_ptr<PSRLesion>>& lesions) {
    QList<PSRLesion*> out;
    for (const auto& l : lesions) out << l.get();
    return out;
  }
};

TEST_F(PSRSavedStateTest, RoundTripKeepsSectorsScoresLengthsAndConclusion) {
  auto sectors = psr::test::makeSectors();
  auto lesions = twoLesions(*sectors);
  const QVariantMap saved =
      PSRSavedState::dictionaryRepresentation(raw(lesions), QStringLiteral("Conclusion"));
  // Written states are stamped with version 2.
  EXPECT_EQ(saved.value("version").toInt(), 2);
  EXPECT_EQ(saved.value("conclusion").toString(), "Conclusion");
  ASSERT_EQ(saved.value("lesions").toList().size(), 2);
  // Even an empty conclusion is written as a string value, not left out or stored as null.
  EXPECT_EQ(PSRSavedState::dictionaryRepresentation({}, QString()).value("conclusion").typeId(),
            QMetaType::QString);

  // A second map stands for reopening the window: restored lesions must point at its sectors,
  // matched by key, level and side, not at the sectors they were saved from.
  auto reopened = psr::test::makeSectors();
  PSRSavedState::Restored restored =
      PSRSavedState::restore(saved, reopened->list, n2::Bundle(psr::test::resourcesPath()));
  ASSERT_TRUE(restored.loaded);
  EXPECT_EQ(restored.dropped, 0);
  EXPECT_EQ(restored.conclusion, QStringLiteral("Conclusion"));
  ASSERT_EQ(restored.lesions.size(), 2u);
  const PSRLesion& a = *restored.lesions[0];
  EXPECT_EQ(a.segment(), reopened->find("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight));
  EXPECT_EQ(a.scoreT2(), 4);
  EXPECT_EQ(a.scoreDWI(), 5);
  EXPECT_EQ(a.scorePIRADS(), 5);  // recomputed from the peripheral zone's DWI
  EXPECT_FLOAT_EQ(a.lengthAP(), 12.5f);
  EXPECT_EQ(a.comment(), "two\nlines");
  EXPECT_EQ(a.representation()->center(), QPointF(40, 120));
  EXPECT_EQ(restored.lesions[1]->segment(),
            reopened->find("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft));
  EXPECT_FLOAT_EQ(restored.lesions[1]->lengthCC(), 7);
}

// The stored sector name is the translated one: a state saved in one report language must come
// back on the same sectors when the map is built in another.
TEST_F(PSRSavedStateTest, ChangeOfReportLanguageKeepsEveryLesion) {
  // Each pair is the language saved in, then the language loaded in; an empty preference on load
  // is covered too.
  const QList<std::pair<QString, QString>> switches = {{"fr", "en"}, {"en", "fr"}, {"fr", ""}};
  for (const auto& [savedIn, loadedIn] : switches) {
    SCOPED_TRACE(savedIn.toStdString() + " -> " + loadedIn.toStdString());
    setReportLanguage(savedIn);
    auto sectors = psr::test::makeSectors();
    auto lesions = twoLesions(*sectors);
    const QVariantMap saved = PSRSavedState::dictionaryRepresentation(raw(lesions), "");

    setReportLanguage(loadedIn);
    auto reopened = psr::test::makeSectors();
    auto restored =
        PSRSavedState::restore(saved, reopened->list, n2::Bundle(psr::test::resourcesPath()));
    EXPECT_EQ(restored.dropped, 0);
    ASSERT_EQ(restored.lesions.size(), 2u);
    EXPECT_EQ(restored.lesions[0]->segment(),
              reopened->find("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight));
    EXPECT_EQ(restored.lesions[1]->segment(),
              reopened->find("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft));
  }
  // The French map really names these sectors differently, or the case above proves nothing.
  setReportLanguage("fr");
  auto french = psr::test::makeSectors();
  EXPECT_NE(french->find("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight)->name(), "PZpm");
  EXPECT_NE(french->find("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft)->name(), "SV");
}

TEST_F(PSRSavedStateTest, DamagedEntriesAreSkippedAndLoggedTheRestIsRestored) {
  auto sectors = psr::test::makeSectors();
  auto lesions = twoLesions(*sectors);
  const QVariantMap good = lesions[0]->dictionaryRepresentation();
  // Copies the good entry and spoils one key: a valid value replaces it, and an invalid QVariant
  // removes it.
  auto with = [&](const char* key, const QVariant& value) {
    QVariantMap entry = good;
    if (value.isValid())
      entry.insert(key, value);
    else
      entry.remove(key);
    return QVariant(entry);
  };
  // Only the first entry is whole. The others are not maps at all, or hold a side, name or level
  // that is missing, of the wrong type or matches no sector.
  const QVariantList entries = {
      good,
      QStringLiteral("not a lesion"),
      QVariantList{1, 2},
      with("segmentSide", 7),                       // no such side
      with("segmentName", QVariant()),              // no name
      with("segmentName", 12),                      // name of the wrong type
      with("segmentLevel", QStringLiteral("mid")),  // level of the wrong type
      with("segmentLevel", -3),
      with("segmentName", QStringLiteral("Nowhere")),
  };
  // A bad entry drops only that lesion; the good lesion and the conclusion still come back.
  auto restored =
      PSRSavedState::restore({{"version", 2}, {"lesions", entries}, {"conclusion", "kept"}},
                             sectors->list, n2::Bundle(psr::test::resourcesPath()));
  ASSERT_TRUE(restored.loaded);
  ASSERT_EQ(restored.lesions.size(), 1u);
  // 8 of the 9 entries are dropped, and each one gets its own "not restored" log line.
  EXPECT_EQ(restored.dropped, int(entries.size()) - 1);
  EXPECT_EQ(restored.conclusion, QStringLiteral("kept"));
  EXPECT_EQ(logLines.filter("not restored").size(), entries.size() - 1);
}

TEST_F(PSRSavedStateTest, VersionDecidesWhetherAnythingLoads) {
  auto sectors = psr::test::makeSectors();
  auto lesions = twoLesions(*sectors);
  const QVariantList entries = {lesions[0]->dictionaryRepresentation()};
  const n2::Bundle bundle(psr::test::resourcesPath());

  // Without a version nothing loads, not even the conclusion, and loaded is false.
  auto none =
      PSRSavedState::restore({{"lesions", entries}, {"conclusion", "c"}}, sectors->list, bundle);
  EXPECT_FALSE(none.loaded);
  EXPECT_TRUE(none.lesions.empty());
  EXPECT_FALSE(none.conclusion.has_value());

  // Version 1 still loads its lesions. With no conclusion key, the conclusion stays unset rather
  // than empty.
  auto v1 = PSRSavedState::restore({{"version", 1}, {"lesions", entries}}, sectors->list, bundle);
  EXPECT_TRUE(v1.loaded);
  EXPECT_EQ(v1.lesions.size(), 1u);
  EXPECT_FALSE(v1.conclusion.has_value());
}

TEST_F(PSRSavedStateTest, LesionsOfTheWrongTypeLoadNoLesionButTheConclusion) {
  auto sectors = psr::test::makeSectors();
  // A string, a number and a map each take the place of the lesions list.
  for (const QVariant& value :
       {QVariant(QStringLiteral("x")), QVariant(3), QVariant(QVariantMap{{"a", 1}})}) {
    logLines.clear();
    auto restored =
        PSRSavedState::restore({{"version", 2}, {"lesions", value}, {"conclusion", "c"}},
                               sectors->list, n2::Bundle(psr::test::resourcesPath()));
    // loaded stays true: the state is read, and only the lesions key is refused, with an "is not a
    // list" log line.
    EXPECT_TRUE(restored.loaded);
    EXPECT_TRUE(restored.lesions.empty());
    EXPECT_EQ(restored.conclusion, QStringLiteral("c"));
    EXPECT_TRUE(logged("is not a list"));
  }
}

}  // namespace

namespace {

using kit::testing::insertedBefore;
using kit::testing::readAsStored;
using kit::testing::storedXml;
using kit::testing::withRootEntry;

// A key stored more than once is read with its first value and told (log and what was not
// read); without the report of it, the later value would win silently.
TEST_F(PSRSavedStateTest, AKeyStoredTwiceIsReadWithItsFirstValueAndTold) {
  auto sectors = psr::test::makeSectors();
  auto lesions = twoLesions(*sectors);
  // Serialized once to stored XML; each row then adds a second copy of one key.
  const QByteArray xml =
      storedXml(PSRSavedState::dictionaryRepresentation(raw(lesions), QStringLiteral("Seen.")));
  // One scenario: its XML, the exact text the reader must report, and a check on what was
  // restored.
  struct Row {
    const char* name;
    QByteArray xml;
    const char* told;
    std::function<void(const PSRSavedState::Restored&)> check;
  };
  // In the first row an empty lesions array follows the full one; reading the first value keeps
  // both lesions.
  const Row rows[] = {
      {"an empty lesions list after the first", withRootEntry(xml, "<key>lesions</key><array/>"),
       "\"lesions\" stored 2 times; the first value read",
       [](const PSRSavedState::Restored& r) { EXPECT_EQ(r.lesions.size(), 2u); }},
      {"a later conclusion", withRootEntry(xml, "<key>conclusion</key><string>Later.</string>"),
       "\"conclusion\" stored 2 times; the first value read",
       [](const PSRSavedState::Restored& r) { EXPECT_EQ(r.conclusion, QStringLiteral("Seen.")); }},
      {"a lesion's score stored twice",
       insertedBefore(xml, "</dict>", 1, "<key>scoreT2</key><integer>1</integer>"),
       "lesion 1: \"scoreT2\" stored 2 times; the first value read",
       [](const PSRSavedState::Restored& r) {
         ASSERT_EQ(r.lesions.size(), 2u);
         // 4 from twoLesions, not the duplicate's 1: the first value wins inside a lesion too.
         EXPECT_EQ(r.lesions[0]->scoreT2(), 4);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logLines.clear();
    // Reads the XML the way a stored state is read. stored.reading carries what the reader found,
    // and restore turns it into notRead lines.
    const kit::testing::StoredState stored = readAsStored(row.xml);
    ASSERT_TRUE(stored.read);
    const PSRSavedState::Restored restored = PSRSavedState::restore(
        stored.dictionary, sectors->list, n2::Bundle(psr::test::resourcesPath()), stored.reading);
    row.check(restored);
    // notRead holds exactly one line, prefixed with the lesion's number when the duplicate sits
    // inside a lesion.
    EXPECT_EQ(restored.notRead.join('\n').toStdString(), row.told);
    // Logged once, not once for each reading.
    EXPECT_EQ(logLinesMentioning(row.told), 1) << logLines.join('\n').toStdString();
  }
}

// Past the cap of 26 lesions nothing is built: the rest is carried over as stored, told once.
TEST_F(PSRSavedStateTest, LesionsPastTheCapAreCarriedUnreadAndToldOnce) {
  auto sectors = psr::test::makeSectors();
  auto lesions = twoLesions(*sectors);
  QVariantList stored;
  // 26 + 4 = 30 entries alternating between A and B. The comment holds each entry's position, so
  // the carried entries can be compared.
  for (int i = 0; i < PSRMaxLesionCount + 4; ++i) {
    QVariantMap lesion = lesions[i % 2]->dictionaryRepresentation();
    lesion.insert("comment", QString::number(i));
    stored.append(lesion);
  }
  const PSRSavedState::Restored restored = PSRSavedState::restore(
      {{"version", 2}, {"lesions", stored}}, sectors->list, n2::Bundle(psr::test::resourcesPath()));
  EXPECT_EQ(restored.lesions.size(), size_t(PSRMaxLesionCount));
  EXPECT_EQ(restored.pastTheCap, 4);
  EXPECT_EQ(restored.notRead.filter("past the limit").size(), 1);
  EXPECT_TRUE(restored.notRead.contains("4 lesions past the limit of 26"));
  // The last four stay as the raw stored maps, entries 26 to 29, not as rebuilt lesions.
  EXPECT_EQ(restored.carried.lesions, stored.mid(PSRMaxLesionCount));
  // One summary line covers all four, not one line per lesion.
  EXPECT_EQ(logLinesMentioning("4 saved lesions beyond 26 not restored"), 1);
}

// What the user is told names things apart: a sector by its level and side as well, and a number
// with every digit it needs.
TEST_F(PSRSavedStateTest, TextsToldNameSectorsAndNumbersApart) {
  auto sectors = psr::test::makeSectors();
  // Two sectors share the key TZa and differ only in level and side.
  PSRSegment* own = sectors->find("TZa", PSRSegmentLevelMid, PSRSegmentSideRight);
  PSRSegment* other = sectors->find("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  std::unique_ptr<PSRLesion> lesion(own->createLesion());
  // The lesion claims the mid right TZa while its center lies in the base left one, so restore
  // reports the mismatch.
  lesion->representation()->setCenter(other->path().boundingRect().center());
  const PSRSavedState::Restored restored =
      PSRSavedState::restore({{"version", 2},
                              {"lesions", QVariantList{lesion->dictionaryRepresentation()}},
                              {"conclusion", ""}},
                             sectors->list, n2::Bundle(psr::test::resourcesPath()));
  ASSERT_EQ(restored.notRead.size(), 1) << restored.notRead.join('\n').toStdString();
  // With the names alike, the level and side in the text are what tell the two sectors apart.
  EXPECT_TRUE(restored.notRead[0].contains(
      "in sector \"TZa\" (base, L), not in its sector \"TZa\" (mid, R)"))
      << restored.notRead[0].toStdString();

  QVariantMap almostWhole = lesion->dictionaryRepresentation();
  // 3.0000000000000004 is the next double above 3. Printed with fewer digits it would read 3, and
  // the message would contradict itself.
  almostWhole.insert("scoreT2", 3.0000000000000004);
  // invalidValue checks a state without restoring it and returns the bad value as text, naming the
  // lesion by its position counted from 1.
  EXPECT_EQ(PSRSavedState::invalidValue({{"version", 2}, {"lesions", QVariantList{almostWhole}}}),
            QStringLiteral("lesion 1: \"scoreT2\" is 3.0000000000000004, not a whole number"));
}

}  // namespace
