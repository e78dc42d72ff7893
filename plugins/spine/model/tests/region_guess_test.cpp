// The spine region guess (Body Part Examined, built-in and learned description terms) and the
// learned terms kept in the user defaults.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "LevelTables.h"
#include "RegionGuess.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace vertalign {
namespace {

// Checks the order of the guess: a known Body Part Examined decides first, upper-cased; otherwise
// built-in description terms, cervical before thoracic before lumbar; learned terms come last,
// matched without regard to letter case but with accents kept.
TEST(RegionGuessTest, StagesAndOrder) {
  // The thoracic entry holds no term, so only the cervical and lumbar learned terms can match, and
  // only as parts of a longer description, as "Halswirbel" within "MR HALSWIRBELSAEULE".
  const QList<LearnedTermsEntry> learned{{SpineRegionCervical, {QStringLiteral("Halswirbel")}},
                                         {SpineRegionThoracic, {}},
                                         {SpineRegionLumbar, {QStringLiteral("LWS")}}};
  const struct {
    const char* bodyPart;
    // Given as UTF-8 bytes so that accented and full-width letters reach the guess as Unicode
    // text.
    const char* description;  // UTF-8
    qint64 expected;
  } cases[] = {
      {"chest", "", SpineRegionThoracic},  // upper-cased before comparing
      {"BREAST", nullptr, SpineRegionThoracic},
      {"NECK", "lumbar", SpineRegionCervical},
      {"ABDOMEN", "MR cervical spine", SpineRegionLumbar},  // Body Part Examined wins
      {"KNEE", "MR cervical spine", SpineRegionCervical},   // not in the table: description
      {nullptr, "cervical thoracic", SpineRegionCervical},  // cervical terms first
      {nullptr, "Dorsal + lumbar", SpineRegionThoracic},
      {nullptr, "ZERVIK\xc3\x81L", SpineRegionCervical},  // accents and case ignored
      {nullptr, "z\xc3\xa9rvikal", SpineRegionCervical},
      {nullptr, "\xef\xbd\x94\xef\xbd\x8f\xef\xbd\x92\xef\xbd\x81\xef\xbd\x98",
       SpineRegionThoracic},  // full-width "torax"
      {nullptr, "IRM LOMBAIRE", SpineRegionLumbar},
      {nullptr, "thoracic and lumbar", SpineRegionThoracic},  // a built-in term wins
      {nullptr, "MR HALSWIRBELSAEULE", SpineRegionCervical},  // learned, any letter case
      {nullptr, "MR LWS nativ", SpineRegionLumbar},
      {nullptr, "MR H\xc3\x81LSWIRBEL", SpineRegionUnknown},  // accents count for learned terms
      {nullptr, "MR Knee", SpineRegionUnknown},
      {"", "", SpineRegionUnknown},
  };
  for (const auto& c : cases) {
    // A null pointer becomes a null QString, not an empty one, so the guess is also tried on
    // absent attributes.
    const QString bodyPart = c.bodyPart ? QString::fromLatin1(c.bodyPart) : QString();
    const QString description = c.description ? QString::fromUtf8(c.description) : QString();
    EXPECT_EQ(guessedAnatomicalRegion(bodyPart, description, learned), c.expected)
        << (c.bodyPart ? c.bodyPart : "-") << " / " << (c.description ? c.description : "-");
  }
  // An empty learned term is never found.
  EXPECT_EQ(guessedAnatomicalRegion({}, QStringLiteral("x"), {{SpineRegionLumbar, {QString()}}}),
            SpineRegionUnknown);
}

// Each test gets a fresh temporary directory, so the defaults file starts without the
// learned-terms key, and every logged line is collected in `logged`.
class LearnedTermsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<n2::UserDefaults>(dir.filePath(QStringLiteral("d.ini")));
    // The sink set before is kept and put back in TearDown, so later tests do not log into a list
    // of a fixture that is gone.
    previousSink = n2::setLogSink([this](const QString& line) { logged << line; });
  }
  void TearDown() override { n2::setLogSink(previousSink); }
  // The raw value under the key, to check what a write actually stored.
  QVariant stored() const { return defaults->value(LearnedTerms::kDefaultsKey); }

  QTemporaryDir dir;
  std::unique_ptr<n2::UserDefaults> defaults;
  QStringList logged;
  n2::LogSink previousSink;
};

TEST_F(LearnedTermsTest, ATermMovesBetweenEntriesAndKeepsOneCopy) {
  LearnedTerms terms(*defaults);
  const QList<LearnedTermsEntry> empty{
      {SpineRegionCervical, {}}, {SpineRegionThoracic, {}}, {SpineRegionLumbar, {}}};
  // With nothing stored, there are three empty entries, in the order cervical, thoracic, lumbar.
  EXPECT_EQ(terms.customTerms(), empty);
  // A guess that matches nothing writes nothing.
  EXPECT_EQ(guessedAnatomicalRegion({}, QStringLiteral("MR Rachis"), terms.customTerms()), -1);
  // Guessing only reads the terms: the defaults still hold no key.
  EXPECT_FALSE(defaults->contains(LearnedTerms::kDefaultsKey));

  terms.setCustomTerm(QStringLiteral("MR Rachis"), SpineRegionCervical);
  // The same term given again adds no second copy.
  terms.setCustomTerm(QStringLiteral("MR Rachis"), SpineRegionCervical);
  terms.setCustomTerm(QStringLiteral("mr rachis"), SpineRegionCervical);  // another term
  // Terms differing only in letter case are kept apart, although matching ignores case.
  EXPECT_EQ(terms.customTerms()[0].terms,
            (QStringList{QStringLiteral("MR Rachis"), QStringLiteral("mr rachis")}));
  EXPECT_EQ(guessedAnatomicalRegion({}, QStringLiteral("MR RACHIS total"), terms.customTerms()),
            SpineRegionCervical);

  // Giving an existing term another region takes it out of its old entry; index 0 is cervical and
  // 2 is lumbar.
  terms.setCustomTerm(QStringLiteral("MR Rachis"), SpineRegionLumbar);
  const QList<LearnedTermsEntry> moved = terms.customTerms();
  EXPECT_EQ(moved[0].terms, QStringList{QStringLiteral("mr rachis")});
  EXPECT_EQ(moved[2].terms, QStringList{QStringLiteral("MR Rachis")});

  // A region without an entry only removes the term; a null term writes nothing.
  terms.setCustomTerm(QStringLiteral("MR Rachis"), SpineRegionUnknown);
  // The unknown region has no entry, so the term is only removed.
  EXPECT_TRUE(terms.customTerms()[2].terms.isEmpty());
  const QVariant before = stored();
  terms.setCustomTerm(QString(), SpineRegionLumbar);
  EXPECT_EQ(stored(), before);
  // The stored form: a list of {"anatomicalRegion": integer, "terms": [string]}.
  const QVariantMap first = stored().toList().value(0).toMap();
  // The region is stored as a 64-bit integer, not a real.
  EXPECT_EQ(first.value(QStringLiteral("anatomicalRegion")).typeId(), QMetaType::LongLong);
  EXPECT_EQ(first.value(QStringLiteral("terms")).toList(),
            QVariantList{QStringLiteral("mr rachis")});
}

TEST_F(LearnedTermsTest, MalformedEntriesAreSkippedLoggedAndDroppedAtTheNextWrite) {
  // Five malformed items: an entry that is no dictionary, a real region, a region beyond range,
  // terms as text, and a term that is a number.
  defaults->setValue(
      LearnedTerms::kDefaultsKey,
      QVariantList{
          QStringLiteral("not an entry"),
          QVariantMap{{QStringLiteral("anatomicalRegion"), 1.5},
                      {QStringLiteral("terms"), QVariantList{}}},
          QVariantMap{{QStringLiteral("anatomicalRegion"), qint64(1) << 40},
                      {QStringLiteral("terms"), QVariantList{}}},
          QVariantMap{{QStringLiteral("anatomicalRegion"), 0},
                      {QStringLiteral("terms"), QStringLiteral("HWS")}},
          QVariantMap{{QStringLiteral("anatomicalRegion"), qint64(2)},
                      {QStringLiteral("terms"), QVariantList{QStringLiteral("LWS"), 7}}},
      });
  LearnedTerms terms(*defaults);
  EXPECT_EQ(terms.customTerms(),
            (QList<LearnedTermsEntry>{{SpineRegionLumbar, {QStringLiteral("LWS")}}}));
  // One log line per malformed item.
  EXPECT_EQ(logged.size(), 5);
  terms.setCustomTerm(QStringLiteral("BWS"), SpineRegionLumbar);
  // A write stores only the entries that were read, so the skipped ones are gone from the
  // defaults.
  EXPECT_EQ(stored().toList().size(), 1);
  // A new term goes after the ones the entry already holds.
  EXPECT_EQ(terms.customTerms().value(0).terms,
            (QStringList{QStringLiteral("LWS"), QStringLiteral("BWS")}));

  // A value that is not a list counts as absent.
  defaults->setValue(LearnedTerms::kDefaultsKey, QStringLiteral("garbage"));
  // Terms are read from the defaults on each call, so this change shows up without a new object:
  // three empty entries again.
  EXPECT_EQ(terms.customTerms().size(), 3);
}

}  // namespace
}  // namespace vertalign
