// The sector model: defaults, highlight state and colour, lesions placed in a sector, and the
// report-language short names of levels and sides.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ModelTestSupport.h"
#include "PSRLesion.h"
#include "PSRSegment.h"

namespace psr::test {
namespace {

using SegmentTest = ModelTest;

// A default segment has every number at zero and empty strings; level 0 gives a short name that is
// empty but not null, so callers get a real string rather than a null one.
TEST_F(SegmentTest, FreshSegment) {
  PSRSegment segment;
  EXPECT_EQ(segment.state(), 0u);
  EXPECT_EQ(segment.level(), 0u);
  EXPECT_EQ(segment.side(), 0u);
  EXPECT_EQ(segment.anteroposterior(), 0u);
  EXPECT_EQ(segment.zone(), 0u);
  EXPECT_TRUE(segment.path().isEmpty());
  EXPECT_TRUE(segment.name().isEmpty());
  EXPECT_TRUE(segment.key().isEmpty());
  EXPECT_EQ(segment.levelShortName(), QStringLiteral(""));
  EXPECT_FALSE(segment.levelShortName().isNull());
  EXPECT_EQ(segment.sideShortName(), QStringLiteral(""));
}

// Highlighting sets the highlighted state and a half-transparent colour that is not black; reset
// brings back the normal state and the clear background.
TEST_F(SegmentTest, HighlightColour) {
  PSRSegment segment;
  EXPECT_EQ(segment.backgroundColor(), n2::Color::clear());
  segment.highlight();
  EXPECT_EQ(segment.state(), quint64(PSRSegmentStateHighlighted));
  const n2::Color highlighted = segment.backgroundColor();
  EXPECT_EQ(highlighted.a, 0.5);
  EXPECT_GT(highlighted.brightness(), 0.0);
  segment.reset();
  EXPECT_EQ(segment.state(), quint64(PSRSegmentStateNormal));
  EXPECT_EQ(segment.backgroundColor(), n2::Color::clear());
}

// The lesion a sector creates points back at that sector; three DWI increments reach the value the
// test expects to decide PI-RADS 4 in the peripheral zone.
TEST_F(SegmentTest, CreateLesionPlacesItInThisSector) {
  PSRSegment peripheral;
  peripheral.setZone(PSRZonePeripheral);
  std::unique_ptr<PSRLesion> lesion(peripheral.createLesion());
  ASSERT_TRUE(lesion);
  EXPECT_EQ(lesion->segment(), &peripheral);
  lesion->incrementScoreType(PSRScoreTypeDWI);
  lesion->incrementScoreType(PSRScoreTypeDWI);
  lesion->incrementScoreType(PSRScoreTypeDWI);
  EXPECT_EQ(lesion->scorePIRADS(), 4);  // DWI 4 decides in the peripheral zone
}

// Each case sets or removes the report-language default, then checks levels 0 to 6 and side values
// 0 to 3; level 0, level 6 and sides 0 and 3 are empty in every case, and an unknown code, a
// path-like name and an empty string all give the same names as the unset case.
TEST_F(SegmentTest, ShortNamesInTheReportLanguage) {
  const struct {
    const char* language;   // nullptr: unset
    const char* levels[7];  // levels 0..6
    const char* left;
    const char* right;
  } cases[] = {
      {nullptr, {"", "SV", "base", "mid", "apex", "Urethra", ""}, "L", "R"},
      {"en", {"", "SV", "base", "mid", "apex", "Urethra", ""}, "L", "R"},
      {"fr", {"", "VS", "base", "milieu", "apex", "Urètre", ""}, "G", "D"},
      // Unknown or unsafe names use the plug-in's own table.
      {"xx", {"", "SV", "base", "mid", "apex", "Urethra", ""}, "L", "R"},
      {"../fr.lproj/..", {"", "SV", "base", "mid", "apex", "Urethra", ""}, "L", "R"},
      {"", {"", "SV", "base", "mid", "apex", "Urethra", ""}, "L", "R"},
  };
  for (const auto& c : cases) {
    // Failures are labelled with the case's language, "(unset)" for the null entry.
    SCOPED_TRACE(c.language ? c.language : "(unset)");
    // The null entry removes the key rather than setting it, so the unset case is tested apart
    // from the empty-string case.
    if (c.language)
      setDefault("TandryPreferedLanguageForReports", QString::fromUtf8(c.language));
    else
      n2::UserDefaults::standard().removeObjectForKey(
          QStringLiteral("TandryPreferedLanguageForReports"));
    // Each level value indexes the case's seven-entry table.
    for (quint64 level = 0; level <= 6; ++level)
      EXPECT_EQ(PSRSegment::shortNameForLevel(level), QString::fromUtf8(c.levels[level])) << level;
    EXPECT_EQ(PSRSegment::shortNameForSide(PSRSegmentSideNone), QStringLiteral(""));
    EXPECT_EQ(PSRSegment::shortNameForSide(PSRSegmentSideLeft), QString::fromUtf8(c.left));
    EXPECT_EQ(PSRSegment::shortNameForSide(PSRSegmentSideRight), QString::fromUtf8(c.right));
    EXPECT_EQ(PSRSegment::shortNameForSide(3), QStringLiteral(""));
  }
}

// Builds a temporary plug-in bundle whose German table has only the "apex" entry, so lookups with
// an entry are translated and the others come back as their key: "mid", "L" and "Urethra".
TEST_F(SegmentTest, MissingTranslationShowsTheKey) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("de.lproj")));
  QFile table(dir.filePath(QStringLiteral("de.lproj/Localizable.strings")));
  ASSERT_TRUE(table.open(QIODevice::WriteOnly));
  table.write("\"apex\" = \"Apex\";\n");
  table.close();
  // The bundle points at the temporary directory, whose de.lproj holds the one-entry table written
  // above.
  setPluginBundle(n2::Bundle(dir.path()));
  setDefault("TandryPreferedLanguageForReports", QStringLiteral("de"));
  EXPECT_EQ(PSRSegment::shortNameForLevel(PSRSegmentLevelApex), QStringLiteral("Apex"));
  EXPECT_EQ(PSRSegment::shortNameForLevel(PSRSegmentLevelMid), QStringLiteral("mid"));
  EXPECT_EQ(PSRSegment::shortNameForSide(PSRSegmentSideLeft), QStringLiteral("L"));

  // The instance methods give the same answers as the static lookups; a segment whose side was
  // never set gets an empty side name.
  PSRSegment urethra;
  urethra.setLevel(PSRSegmentLevelUrethra);
  EXPECT_EQ(urethra.levelShortName(), QStringLiteral("Urethra"));
  EXPECT_EQ(urethra.sideShortName(), QStringLiteral(""));
}

}  // namespace
}  // namespace psr::test
