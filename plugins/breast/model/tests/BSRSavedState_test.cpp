// The BI-RADS saved state: its five keys, the way back, and what a damaged or foreign state
// gives (each bad value read as "not given", logged, the rest kept).
#include "BSRSavedState.h"

#include <functional>
#include <limits>

#include "BSRBundle.h"
#include "BSRChoices.h"
#include "BSRLesion.h"
#include "BSRLesionsArrayController.h"
#include "BSRSegment.h"
#include "BreastTestSupport.h"
#include "kit/testing/StoredStates.h"

namespace bsr {
namespace {

// Fixture restoring states against the test segments and the plug-in bundle, with builders for
// stored lesions.
class SavedStateTest : public test::BreastTest {
 protected:
  // The segments are looked up by name; "5" is an oblique name and "15" a craniocaudal one in the
  // stored lesion below.
  std::unique_ptr<test::Segments> segments = test::makeSegments();

  BSRSegment* segment(const char* name) const { return segments->named(QLatin1String(name)); }
  // `reading` is empty unless a test parses real XML with readAsStored, which is what carries the
  // reports of keys stored twice.
  BSRSavedState::Restored restore(const QVariantMap& state,
                                  const n2::PropertyListReading& reading = {}) {
    return BSRSavedState::restore(state, segments->oblique, segments->craniocaudal, pluginBundle(),
                                  reading);
  }
  // A stored lesion as a lesion writes it, with `changes` over it.
  static QVariantMap storedLesion(const QVariantMap& changes = {}) {
    // A sound stored lesion; the craniocaudal frame is zero in size, so that marker is restored
    // unplaced.
    QVariantMap stored{{"type", 3},
                       {"size", 12.5},
                       {"nippleDistance", 40.0},
                       {"units", "mm"},
                       {"characterization", 2},
                       {"comment", "spiculated margin"},
                       {"obliqueSegmentName", "5"},
                       {"craniocaudalSegmentName", "15"},
                       {"obliqueRepresentationFrame", "{{60, 200}, {20, 20}}"},
                       {"craniocaudalRepresentationFrame", "{{0, 0}, {0, 0}}"}};
    // An invalid QVariant in `changes` removes the key and any other value replaces it, so
    // {"size", QVariant()} stands for a lesion saved without a size.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      if (it.value().isValid())
        stored.insert(it.key(), it.value());
      else
        stored.remove(it.key());
    }
    return stored;
  }
};

TEST_F(SavedStateTest, TheStateRoundTripsWithItsFiveKeys) {
  // Preferring millimetres matches the stored unit, so 12.5 comes back without conversion.
  setDefault("ROIPreferMM", true);
  BSRLesion lesion;
  lesion.setType(3);
  lesion.setSize(12.5f);
  lesion.setCharacterization(4);
  lesion.setComment("two\nlines");
  lesion.setObliqueSegment(segment("5"));
  lesion.obliqueRepresentation()->setFrame(QRectF(60, 200, 20, 20));
  // The four report values are given in the order breast density, BI-RADS, following procedure,
  // conclusion, as the restored fields below confirm.
  const QVariantMap state = BSRSavedState::dictionaryRepresentation(
      {&lesion}, {"ACR2 - Scattered areas of fibroglandular density", "", "None", "Fine."});
  // QVariantMap keys come back sorted, so this checks both the set of keys and their alphabetical
  // order; the empty BI-RADS choice is still written as a key.
  EXPECT_EQ(state.keys(), (QStringList{"birads", "breastDensity", "conclusion",
                                       "followingProcedure", "lesions"}));
  EXPECT_EQ(state.value("birads").toString(), "");

  // Restoring rebuilds the lesion with an equal dictionary, maps the density title to index 1 and
  // the empty BI-RADS to index 0, and logs nothing.
  BSRSavedState::Restored restored = restore(state);
  ASSERT_EQ(restored.lesions.size(), 1u);
  const BSRLesion& back = *restored.lesions[0];
  EXPECT_EQ(back.dictionaryRepresentation(), lesion.dictionaryRepresentation());
  EXPECT_EQ(restored.breastDensityIndex, 1);
  EXPECT_EQ(restored.biradsIndex, 0);
  EXPECT_EQ(restored.followingProcedure, "None");
  EXPECT_EQ(restored.conclusion, "Fine.");
  EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();
}

// Values outside input may hold: each is read as "not given" and logged.
TEST_F(SavedStateTest, DamagedValuesReadAsNotGiven) {
  // Each row replaces or removes one key of a sound lesion and checks that only that field falls
  // back: -1 for type and characterization, 0 for lengths, an empty comment, an invalid frame.
  struct Row {
    const char* name;
    QVariantMap changes;
    std::function<void(const BSRLesion&)> check;
  };
  // Types are whole numbers from 0 to 8, so 9 and 2.5 fall back like a missing or textual type.
  const Row rows[] = {
      {"type missing", {{"type", QVariant()}}, [](const BSRLesion& l) { EXPECT_EQ(l.type(), -1); }},
      {"type as text", {{"type", "3"}}, [](const BSRLesion& l) { EXPECT_EQ(l.type(), -1); }},
      {"type 9", {{"type", 9}}, [](const BSRLesion& l) { EXPECT_EQ(l.type(), -1); }},
      {"type 2.5", {{"type", 2.5}}, [](const BSRLesion& l) { EXPECT_EQ(l.type(), -1); }},
      {"characterization 5",
       {{"characterization", 5}},
       [](const BSRLesion& l) { EXPECT_EQ(l.characterization(), -1); }},
      {"characterization missing",
       {{"characterization", QVariant()}},
       [](const BSRLesion& l) { EXPECT_EQ(l.characterization(), -1); }},
      {"size not finite",
       {{"size", std::numeric_limits<double>::infinity()}},
       [](const BSRLesion& l) { EXPECT_EQ(l.size(), 0.0f); }},
      {"size negative", {{"size", -4.0}}, [](const BSRLesion& l) { EXPECT_EQ(l.size(), 0.0f); }},
      {"distance as text",
       {{"nippleDistance", "far"}},
       [](const BSRLesion& l) { EXPECT_EQ(l.nippleDistance(), 0.0f); }},
      {"frame with trailing text",
       {{"obliqueRepresentationFrame", "{{60, 200}, {20, 20}} x"}},
       [](const BSRLesion& l) {
         // Trailing text spoils only the frame: the segment "5" is still found.
         EXPECT_EQ(l.obliqueSegment()->name(), "5");
         EXPECT_FALSE(l.obliqueRepresentation()->isValid());
       }},
      {"frame of three numbers",
       {{"obliqueRepresentationFrame", "{{60, 200}, {20}}"}},
       [](const BSRLesion& l) { EXPECT_FALSE(l.obliqueRepresentation()->isValid()); }},
      {"a craniocaudal name in the oblique view",
       {{"obliqueSegmentName", "17"}},
       [](const BSRLesion& l) {
         // "17" names no oblique segment, so the segment is null and the marker stays invalid even
         // though its frame text is sound.
         EXPECT_EQ(l.obliqueSegment(), nullptr);
         EXPECT_FALSE(l.obliqueRepresentation()->isValid());
       }},
      {"comment as a number",
       {{"comment", 7}},
       [](const BSRLesion& l) { EXPECT_EQ(l.comment(), ""); }},
  };
  // Logs are cleared per row so exactly one line about lesion 1 is counted, and the craniocaudal
  // segment "15" still resolving shows the lesion was kept.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logLines.clear();
    BSRSavedState::Restored restored =
        restore({{"lesions", QVariantList{storedLesion(row.changes)}}});
    ASSERT_EQ(restored.lesions.size(), 1u);
    row.check(*restored.lesions[0]);
    EXPECT_EQ(logLines.filter("BSRWindowController: saved lesion 1").size(), 1)
        << logLines.join('\n').toStdString();
    // The rest of the lesion is kept.
    EXPECT_EQ(restored.lesions[0]->craniocaudalSegment(), segment("15"));
  }
}

TEST_F(SavedStateTest, ListsAndTitlesThatCannotBeUsedAreSkipped) {
  // A lesions value that is not a list gives no lesions, and a number for BI-RADS leaves index 0;
  // both are logged.
  BSRSavedState::Restored notAList = restore({{"lesions", "none"}, {"birads", 4}});
  EXPECT_TRUE(notAList.lesions.empty());
  EXPECT_EQ(notAList.biradsIndex, 0);
  // A list entry that is no dictionary is skipped while the next one is restored; entries are
  // counted from 1 including skipped ones, and an unknown density title gives -1, not 0.
  BSRSavedState::Restored mixed =
      restore({{"lesions", QVariantList{1, storedLesion()}}, {"breastDensity", "ACR9"}});
  EXPECT_EQ(mixed.lesions.size(), 1u);
  EXPECT_EQ(mixed.breastDensityIndex, -1);
  for (const char* line : {"\"lesions\" is not a list", "\"birads\" is not text",
                           "saved lesion 1 not restored: not a dictionary",
                           "\"breastDensity\" \"ACR9\" is none of the choices"})
    EXPECT_EQ(logLines.filter(line).size(), 1) << line << "\n" << logLines.join('\n').toStdString();
}

// A number that cannot be true refuses the whole state (the window then shows an older one);
// values of the wrong type are only not read.
TEST_F(SavedStateTest, NumbersThatCannotBeTrueRefuseTheState) {
  // invalidValue checks the state before any restore and returns the first reason, prefixed with
  // the lesion's position from 1; the first lesion is sound, so every reason names lesion 2, and a
  // valid state gives no value.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    QVariantMap changes;
    const char* why;  // nullptr: valid
  };
  // Wrong types and a type beyond the table pass this check; negative, infinite, NaN or huge
  // lengths and a characterization that is not whole refuse the state.
  const Row rows[] = {
      {"a sound lesion", {}, nullptr},
      {"type as text (not read, not refused)", {{"type", "3"}}, nullptr},
      {"negative size", {{"size", -4.0}}, "\"size\" is -4"},
      {"infinite size", {{"size", std::numeric_limits<double>::infinity()}}, "\"size\""},
      {"distance not a number", {{"nippleDistance", nan}}, "\"nippleDistance\""},
      {"huge distance", {{"nippleDistance", 1e300}}, "\"nippleDistance\""},
      {"type beyond the table (read in part, not refused)", {{"type", 12}}, nullptr},
      {"characterization not whole", {{"characterization", 2.5}}, "\"characterization\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<QString> why = BSRSavedState::invalidValue(
        {{"lesions", QVariantList{storedLesion(), storedLesion(row.changes)}}});
    if (!row.why) {
      // The message after << is built only when the expectation fails, that is when `why` holds a
      // value, so the dereference only happens with a value present.
      EXPECT_FALSE(why) << why->toStdString();
    } else {
      ASSERT_TRUE(why);
      EXPECT_TRUE(why->startsWith("lesion 2: ") && why->contains(row.why)) << why->toStdString();
    }
  }
}

// What is not read is noted for the user and written back as it was with the next save.
TEST_F(SavedStateTest, WhatIsNotReadIsNotedAndWrittenBackAsStored) {
  // The first lesion lacks a size and holds its type as text, the second entry is the number 5,
  // the BI-RADS title is unknown, the following procedure is a number, and laterKey is a key the
  // state does not know.
  const QVariantMap state{
      {"lesions", QVariantList{storedLesion({{"size", QVariant()}, {"type", "3"}}), 5}},
      {"breastDensity", "ACR2 - Scattered areas of fibroglandular density"},
      {"birads", "BI-RADS 9"},
      {"followingProcedure", 4},
      {"conclusion", "Fine."},
      {"laterKey", true}};
  // What can be read is read: type -1, BI-RADS index 0, no following procedure, and each skipped
  // item is named in notRead.
  BSRSavedState::Restored restored = restore(state);
  ASSERT_EQ(restored.lesions.size(), 1u);
  EXPECT_EQ(restored.lesions[0]->type(), -1);
  EXPECT_EQ(restored.biradsIndex, 0);
  EXPECT_FALSE(restored.followingProcedure);
  for (const char* what : {"lesion 1: \"size\" missing", "lesion 1: \"type\"", "lesion 2",
                           "\"birads\"", "\"followingProcedure\""})
    EXPECT_FALSE(restored.notRead.filter(what).isEmpty()) << what;

  // Written with nothing changed: the stored values come back, the known ones as the window
  // shows them.
  restored.carried.unread.settle(BSRSavedState::dictionaryRepresentation(
      {restored.lesions[0].get()},
      {"ACR2 - Scattered areas of fibroglandular density", "", "", "Fine."},
      {restored.carried.lesions, restored.carried.keys, {}}));
  // With `carried` passed in, the unread originals come back: the stored BI-RADS title, following
  // procedure 4, laterKey, the first lesion still without a size and with type "3", and the entry
  // 5 in second place.
  const QVariantMap written = BSRSavedState::dictionaryRepresentation(
      {restored.lesions[0].get()},
      {"ACR2 - Scattered areas of fibroglandular density", "", "", "Fine."}, restored.carried);
  EXPECT_EQ(written.value("birads").toString(), "BI-RADS 9");
  EXPECT_EQ(written.value("followingProcedure"), QVariant(4));
  EXPECT_EQ(written.value("laterKey"), QVariant(true));
  const QVariantList lesions = written.value("lesions").toList();
  ASSERT_EQ(lesions.size(), 2);
  EXPECT_FALSE(lesions[0].toMap().contains("size"));
  EXPECT_EQ(lesions[0].toMap().value("type"), QVariant("3"));
  EXPECT_EQ(lesions[1], QVariant(5));

  // The user's choice wins over the stored title, and a type set wins over the stored text.
  restored.lesions[0]->setType(2);
  // A BI-RADS chosen in the window and a type set on the lesion replace the carried originals; the
  // type is written as a qint64.
  const QVariantMap edited =
      BSRSavedState::dictionaryRepresentation({restored.lesions[0].get()},
                                              {"ACR2 - Scattered areas of fibroglandular density",
                                               "BI-RADS 2 - Benign finding(s)", "", "Fine."},
                                              restored.carried);
  EXPECT_EQ(edited.value("birads").toString(), "BI-RADS 2 - Benign finding(s)");
  EXPECT_EQ(edited.value("lesions").toList()[0].toMap().value("type"), QVariant(qint64(2)));
}

// Trace: 12.5 stored in cm and shown in mm gives 125, and in mm shown in cm gives 1.25; the same
// unit or no unit keeps 12.5; the unknown "in" gives 0. The distance scales alike, 40 times size
// over 12.5, so 125 gives 400.
TEST_F(SavedStateTest, UnitsConvertOnlyBetweenCentimetresAndMillimetres) {
  struct Row {
    const char* stored;
    bool preferMM;
    float size;
  };
  const Row rows[] = {
      {"cm", true, 125}, {"mm", false, 1.25f}, {"mm", true, 12.5f}, {"cm", false, 12.5f},
      {"", true, 12.5f}, {"in", false, 0.f}};  // an unknown unit: not read, not guessed
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.stored) + (row.preferMM ? " shown in mm" : " shown in cm"));
    setDefault("ROIPreferMM", row.preferMM);
    BSRSavedState::Restored restored =
        restore({{"lesions", QVariantList{storedLesion({{"units", row.stored}})}}});
    EXPECT_FLOAT_EQ(restored.lesions[0]->size(), row.size);
    EXPECT_FLOAT_EQ(restored.lesions[0]->nippleDistance(), row.size / 12.5f * 40);
    // The restored lesion always takes the unit in force, whatever unit was stored.
    EXPECT_EQ(restored.lesions[0]->units(), row.preferMM ? "mm" : "cm");
  }
}

// The bounds of what a breast holds (50 cm) in the unit a length is stored in, or without one
// in the unit in force: a longer length is not read (told), and written back as stored.
TEST_F(SavedStateTest, LengthsBeyondWhatABreastHoldsAreNotRead) {
  // The bound is 50 cm, or 500 mm, read in the stored unit or else the unit in force: 51 cm, 499
  // cm, a bare 51 read as cm and a bare 501 read as mm are refused, while 50 cm becomes 500 mm and
  // 499 mm becomes 49.9 cm.
  const struct Row {
    const char* key;
    double stored;
    const char* units;
    bool preferMM;
    float shown;  // 0: not read
  } rows[] = {
      {"size", 51, "cm", true, 0.f},
      {"size", 499, "cm", false, 0.f},
      {"size", 51, "", false, 0.f},
      {"size", 501, "", true, 0.f},
      {"size", 50, "cm", true, 500.f},
      {"size", 499, "mm", false, 49.9f},
      {"nippleDistance", 51, "cm", false, 0.f},
      {"nippleDistance", 51, "", false, 0.f},
      {"nippleDistance", 50, "", false, 50.f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(QStringLiteral("%1 %2 \"%3\" shown in %4")
                     .arg(row.key)
                     .arg(row.stored)
                     .arg(row.units, row.preferMM ? "mm" : "cm")
                     .toStdString());
    setDefault("ROIPreferMM", row.preferMM);
    const QVariantMap stored = storedLesion({{row.key, row.stored}, {"units", row.units}});
    BSRSavedState::Restored restored = restore({{"lesions", QVariantList{stored}}});
    ASSERT_EQ(restored.lesions.size(), 1u);
    const BSRLesion& lesion = *restored.lesions[0];
    EXPECT_FLOAT_EQ(row.key == QLatin1String("size") ? lesion.size() : lesion.nippleDistance(),
                    row.shown);
    // Each refused length yields exactly one notRead line naming the 500 mm bound, and an accepted
    // one yields none.
    EXPECT_EQ(restored.notRead.filter("longer than the plausible 500 mm").size(),
              row.shown == 0 ? 1 : 0)
        << restored.notRead.join('\n').toStdString();
    // Even with no carried state, the lesion writes the refused length back as the stored number.
    if (row.shown == 0) {
      const QVariantMap written =
          BSRSavedState::dictionaryRepresentation({restored.lesions[0].get()}, {}, {})
              .value("lesions")
              .toList()[0]
              .toMap();
      EXPECT_EQ(written.value(row.key), stored.value(row.key));
    }
  }
}

}  // namespace
}  // namespace bsr

namespace bsr {
namespace {

using kit::testing::insertedBefore;
using kit::testing::readAsStored;
using kit::testing::storedXml;
using kit::testing::withRootEntry;

// A key stored more than once is read with its first value and told (log and what was not
// read); without the report of it, the later value would win silently.
TEST_F(SavedStateTest, AKeyStoredTwiceIsReadWithItsFirstValueAndTold) {
  // A sound state as XML; each row appends a second copy of one key so the parser sees a
  // duplicate.
  const QByteArray xml = storedXml({{"lesions", QVariantList{storedLesion(), storedLesion()}},
                                    {"breastDensity", ""},
                                    {"birads", ""},
                                    {"followingProcedure", "None"},
                                    {"conclusion", "Seen."}});
  struct Row {
    const char* name;
    QByteArray xml;
    const char* told;
    std::function<void(const BSRSavedState::Restored&)> check;
  };
  // The kept value is always the first: two lesions rather than an empty list, "Seen." rather than
  // "Later.", and type 3 rather than 1 in the lesion the message calls lesion 2.
  const Row rows[] = {
      {"an empty lesions list after the first", withRootEntry(xml, "<key>lesions</key><array/>"),
       "\"lesions\" stored 2 times; the first value read",
       [](const BSRSavedState::Restored& r) { EXPECT_EQ(r.lesions.size(), 2u); }},
      {"a later conclusion", withRootEntry(xml, "<key>conclusion</key><string>Later.</string>"),
       "\"conclusion\" stored 2 times; the first value read",
       [](const BSRSavedState::Restored& r) { EXPECT_EQ(r.conclusion, QStringLiteral("Seen.")); }},
      {"a lesion's type stored twice",
       insertedBefore(xml, "</dict>", 2, "<key>type</key><integer>1</integer>"),
       "lesion 2: \"type\" stored 2 times; the first value read",
       [](const BSRSavedState::Restored& r) {
         ASSERT_EQ(r.lesions.size(), 2u);
         EXPECT_EQ(r.lesions[1]->type(), 3);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logLines.clear();
    // The parsed dictionary holds one value per key, and `reading` keeps the duplicate counts that
    // restore turns into the report.
    const kit::testing::StoredState stored = readAsStored(row.xml);
    ASSERT_TRUE(stored.read);
    const BSRSavedState::Restored restored = restore(stored.dictionary, stored.reading);
    row.check(restored);
    // notRead holds only the duplicate report, and the log mentions it once.
    EXPECT_EQ(restored.notRead.join('\n').toStdString(), row.told);
    EXPECT_EQ(logLinesMentioning(row.told), 1) << logLines.join('\n').toStdString();
  }
}

// Past the cap of 99 lesions nothing is built: the rest is carried over as stored, before the
// entries that are no lesion at all, and told once.
TEST_F(SavedStateTest, LesionsPastTheCapAreCarriedUnreadAndToldOnce) {
  // 102 lesions, each with its position as comment, then the number 7 that is no lesion.
  QVariantList stored;
  for (int i = 0; i < BSRMaxLesionCount + 3; ++i)
    stored.append(storedLesion({{"comment", QString::number(i)}}));
  stored.append(7);
  // Only the first 99 are built; the 3 beyond them and the 7 are carried unread in their stored
  // order, so mid(99) puts the 7 last, and one notRead line and one log line cover all three.
  const BSRSavedState::Restored restored = restore({{"lesions", stored},
                                                    {"breastDensity", ""},
                                                    {"birads", ""},
                                                    {"followingProcedure", ""},
                                                    {"conclusion", ""}});
  EXPECT_EQ(restored.lesions.size(), size_t(BSRMaxLesionCount));
  EXPECT_EQ(restored.pastTheCap, 3);
  EXPECT_EQ(restored.notRead.filter("past the limit").size(), 1);
  EXPECT_TRUE(restored.notRead.contains("3 lesions past the limit of 99"));
  EXPECT_EQ(restored.carried.lesions, stored.mid(BSRMaxLesionCount));
  EXPECT_EQ(logLinesMentioning("3 saved lesions beyond 99 not restored"), 1);
}

// A number is told with every digit it needs: 2.0000000000000004 is no "2".
TEST_F(SavedStateTest, NumbersAreToldWithEveryDigitTheyNeed) {
  // 2.0000000000000004 is the next double above 2; printed with the default six digits it would
  // read "2", so the message needs full precision.
  const BSRSavedState::Restored restored =
      restore({{"lesions", QVariantList{storedLesion({{"type", 2.0000000000000004}})}}});
  EXPECT_FALSE(
      restored.notRead.filter("lesion 1: \"type\" 2.0000000000000004 is not a whole number")
          .isEmpty())
      << restored.notRead.join('\n').toStdString();
  // invalidValue words the same fault differently ("is ..., not a whole number") and still keeps
  // every digit.
  EXPECT_EQ(
      BSRSavedState::invalidValue(
          {{"lesions", QVariantList{storedLesion({{"characterization", 2.0000000000000004}})}}}),
      QStringLiteral("lesion 1: \"characterization\" is 2.0000000000000004, not a whole number"));
}

}  // namespace
}  // namespace bsr
