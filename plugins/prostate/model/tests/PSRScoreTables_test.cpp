// Score colours and their text and border colours, template CSS, symbols, definition texts in
// the report language, classification rows and sequence names.

#include "ModelTestSupport.h"
#include "PSRLesion.h"
#include "PSRSegment.h"

namespace psr::test {
namespace {

using ScoreTablesTest = ModelTest;

// Expected colours as fractions of 1. The CSS test below shows they become 0 to 255 by dropping
// the fraction, not by rounding.
const n2::Color kWhite = n2::Color::rgba(1, 1, 1, 1);
const n2::Color kGreen = n2::Color::rgba(0.576, 0.733, 0.141, 1);
const n2::Color kBlue = n2::Color::rgba(0.161, 0.334, 0.896, 1);
const n2::Color kOrange = n2::Color::rgba(1.0, 0.67, 0, 1);
const n2::Color kDarkRed = n2::Color::rgba(0.75, 0, 0, 1);
const n2::Color kGrey = n2::Color::rgba(1.0 / 3, 1.0 / 3, 1.0 / 3, 1);
const n2::Color kBlack = n2::Color::rgba(0, 0, 0, 1);

// Score 0 is grey for every type, unknown ones included. Scores 1 to 5 run white, green, blue,
// orange, dark red. DCE + is dark red and DCE - is white, while -1 outside DCE gives the clear
// colour.
TEST_F(ScoreTablesTest, ColourOfEveryScoreAndType) {
  const struct {
    int score;
    quint64 type;
    n2::Color expected;
  } cases[] = {
      {0, PSRScoreTypeT2, kGrey},
      {0, PSRScoreTypeDCE, kGrey},
      {0, 7, kGrey},
      {1, PSRScoreTypeT2, kWhite},
      {2, PSRScoreTypeDWI, kGreen},
      {3, PSRScoreTypePIRADS, kBlue},
      {4, PSRScoreTypeT2, kOrange},
      {5, PSRScoreTypeDWI, kDarkRed},
      {5, PSRScoreTypePIRADS, kDarkRed},
      {-1, PSRScoreTypeT2, n2::Color::clear()},
      {1, PSRScoreTypeDCE, kDarkRed},
      {-1, PSRScoreTypeDCE, kWhite},
      {3, 7, kWhite},
  };
  // None of these cases writes a log line, unknown type 7 included.
  for (const auto& c : cases)
    EXPECT_EQ(PSRLesion::colorForScore(c.score, c.type), c.expected)
        << "score " << c.score << " type " << c.type;
  EXPECT_TRUE(logLines.isEmpty());

  PSRLesion lesion;  // T2 1, DWI 1, DCE -1, PI-RADS 1
  lesion.setScoreDWI(3);
  // colorForScoreType uses the lesion's own score for the type: DWI set to 3 gives blue, and the
  // default DCE of -1 gives white.
  EXPECT_EQ(lesion.colorForScoreType(PSRScoreTypeDWI), kBlue);
  EXPECT_EQ(lesion.colorForScoreType(PSRScoreTypeDCE), kWhite);
  // An unknown type answers white.
  EXPECT_EQ(lesion.colorForScoreType(9), kWhite);
}

TEST_F(ScoreTablesTest, ScoreAboveMaximumIsLoggedNotFatal) {
  // Score 6 is past the table: it gives the clear colour and one log line, with no crash.
  EXPECT_EQ(PSRLesion::colorForScore(6), n2::Color::clear());
  EXPECT_EQ(logLinesMentioning(QStringLiteral("score > MAX_SCORE")), 1);
}

// Text is black on white and orange and white(1) on the darker colours. Borders copy the
// background, except plain and half-transparent white, which get black.
TEST_F(ScoreTablesTest, TextAndBorderColours) {
  const struct {
    n2::Color background, text, border;
  } cases[] = {
      {kWhite, kBlack, kBlack},
      {kOrange, kBlack, kOrange},
      {n2::Color::clear(), kBlack, n2::Color::clear()},
      {kGreen, n2::Color::white(1), kGreen},
      {kBlue, n2::Color::white(1), kBlue},  // brightness 0.896
      {kDarkRed, n2::Color::white(1), kDarkRed},
      {kGrey, n2::Color::white(1), kGrey},
      {n2::Color::rgba(0.9, 0.9, 0.9, 1), n2::Color::white(0), n2::Color::rgba(0.9, 0.9, 0.9, 1)},
      {n2::Color::rgba(1, 1, 0.99, 1), n2::Color::white(0), n2::Color::rgba(1, 1, 0.99, 1)},
      {n2::Color::rgba(1, 1, 1, 0.5), n2::Color::white(0), kBlack},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PSRLesion::textColorForBackgroundColor(c.background), c.text);
    EXPECT_EQ(PSRLesion::borderColorForBackgroundColor(c.background), c.border);
  }
}

TEST_F(ScoreTablesTest, TemplateColourText) {
  const struct {
    int score;
    quint64 type;
    const char* css;
  } cases[] = {
      {1, PSRScoreTypeT2, "rgba(255, 255, 255, 1)"},
      {2, PSRScoreTypeT2, "rgba(146, 186, 35, 1)"},
      {3, PSRScoreTypeDWI, "rgba(41, 85, 228, 1)"},
      {4, PSRScoreTypePIRADS, "rgba(255, 170, 0, 1)"},
      {5, PSRScoreTypePIRADS, "rgba(191, 0, 0, 1)"},
      {1, PSRScoreTypeDCE, "rgba(191, 0, 0, 1)"},
      {0, PSRScoreTypeDCE, "rgba(85, 85, 85, 1)"},
      {-1, PSRScoreTypeT2, "transparent"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PSRLesion::cssColorString(PSRLesion::colorForScore(c.score, c.type)),
              QString::fromLatin1(c.css));
  // An alpha other than 1 is written as it is.
  EXPECT_EQ(PSRLesion::cssColorString(kBlue.withAlpha(0.5)),
            QStringLiteral("rgba(41, 85, 228, 0.5)"));
  // An alpha this close to zero is written as transparent, the same text the clear colour of score
  // -1 gets.
  EXPECT_EQ(PSRLesion::cssColorString(kBlue.withAlpha(1e-50)), QStringLiteral("transparent"));
}

TEST_F(ScoreTablesTest, Symbols) {
  // Score 0 shows the multiplication sign for every type.
  for (quint64 type : {0, 1, 2, 3})
    EXPECT_EQ(PSRLesion::stringForScore(0, type), QStringLiteral("\u00D7"));
  EXPECT_EQ(PSRLesion::stringForScore(1, PSRScoreTypeDCE), QStringLiteral("+"));
  EXPECT_EQ(PSRLesion::stringForScore(-1, PSRScoreTypeDCE), QStringLiteral("-"));
  EXPECT_EQ(PSRLesion::stringForScore(3, PSRScoreTypeT2), QStringLiteral("3"));
  EXPECT_EQ(PSRLesion::stringForScore(5, PSRScoreTypePIRADS), QStringLiteral("5"));
}

TEST_F(ScoreTablesTest, DefinitionsByTypeAndZone) {
  const QString t2Transition2 = QStringLiteral(
      "A mostly encapsulated nodule, or a homogeneous circumscribed nodule without encapsulation "
      "(atypical nodule), or a homogeneous mildly hypointense area between nodules.");
  const QString t2Other2 = QStringLiteral(
      "Linear or wedge-shaped hypointensity or diffuse mild hypointensity, usually indistinct "
      "margin.");
  EXPECT_EQ(PSRLesion::descriptionForScore(2, PSRScoreTypeT2, PSRZoneTransition), t2Transition2);
  // Zone values 0 to 3 all get the other-zone T2 text, so transition is none of them.
  for (quint64 zone : {0, 1, 2, 3})
    EXPECT_EQ(PSRLesion::descriptionForScore(2, PSRScoreTypeT2, zone), t2Other2);

  EXPECT_EQ(PSRLesion::descriptionForScore(5, PSRScoreTypeT2, PSRZoneTransition),
            QString::fromUtf8("Same as 4, but \u22651.5cm in greatest dimension or definite "
                              "extraprostatic extension/invasive behavior."));
  // DWI 5 reads the same as peripheral T2 5 when zone 0 is given.
  EXPECT_EQ(PSRLesion::descriptionForScore(5, PSRScoreTypeDWI, 0),
            PSRLesion::descriptionForScore(5, PSRScoreTypeT2, PSRZonePeripheral));
  EXPECT_EQ(PSRLesion::descriptionForScore(0, PSRScoreTypeDWI, 0),
            QStringLiteral("Inadequate or absent"));
  // Score 0 gives the same text even for unknown type 9, and writes no log line.
  EXPECT_EQ(PSRLesion::descriptionForScore(0, 9, 0), QStringLiteral("Inadequate or absent"));
  EXPECT_TRUE(PSRLesion::descriptionForScore(-1, PSRScoreTypeDCE, 0).startsWith("No early or"));
  EXPECT_EQ(
      PSRLesion::descriptionForScore(3, PSRScoreTypePIRADS, 0),
      QStringLiteral("Intermediate (the presence of clinically significant cancer is equivocal)."));
  EXPECT_TRUE(logLines.isEmpty());

  // Out-of-range requests are logged and answered with an empty text.
  EXPECT_EQ(PSRLesion::descriptionForScore(6, PSRScoreTypeT2, 0), QStringLiteral(""));
  EXPECT_EQ(PSRLesion::descriptionForScore(-2, PSRScoreTypeDWI, 0), QStringLiteral(""));
  EXPECT_EQ(PSRLesion::descriptionForScore(1, 4, 0), QStringLiteral(""));
  // The second search does not match the first message, whose words differ in the middle, so the
  // counts are 2 and 1.
  EXPECT_EQ(logLinesMentioning(QStringLiteral("** Error: score > descriptions count")), 2);
  EXPECT_EQ(logLinesMentioning(QStringLiteral("** Error: descriptions count")), 1);
}

TEST_F(ScoreTablesTest, DefinitionsReadAsTheCurrentGuidelineInEnglishAndFrench) {
  // The category follows the current rules, so the definitions a reader scores by must too: a
  // typical encapsulated nodule is T2 1 in the transition zone, not 2.
  const struct {
    int score;
    quint64 type, zone;
    const char* english;
  } cases[] = {
      {1, PSRScoreTypeT2, PSRZoneTransition,
       "Normal appearing TZ (rare) or a round, completely encapsulated nodule (typical nodule)."},
      {2, PSRScoreTypeDWI, PSRZonePeripheral,
       "Linear/wedge-shaped hypointense on ADC and/or linear/wedge-shaped hyperintense on high "
       "b-value DWI."},
      {3, PSRScoreTypeDWI, PSRZoneTransition,
       "Focal (discrete and different from the background) hypointense on ADC and/or focal "
       "hyperintense on high b-value DWI; may be markedly hypointense on ADC or markedly "
       "hyperintense on high b-value DWI, but not both."},
      {-1, PSRScoreTypeDCE, PSRZonePeripheral,
       "No early or contemporaneous enhancement; or diffuse multifocal enhancement not "
       "corresponding to a focal finding on T2W and/or DWI; or focal enhancement corresponding "
       "to a lesion demonstrating features of BPH on T2W (including features of extruded BPH in "
       "the PZ)."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PSRLesion::descriptionForScore(c.score, c.type, c.zone),
              QString::fromUtf8(c.english));

  // Every definition has a French translation, and mild is "légère" (moderate is score 3).
  QStringList english;
  // Collects the English descriptions in a fixed order of type, zone and row, so the French pass
  // can compare them position by position.
  for (quint64 type : {0, 1, 2, 3})
    for (quint64 zone : {PSRZonePeripheral, PSRZoneTransition})
      for (const QVariant& row : PSRLesion::classificationForScoreType(type, zone))
        english << row.toMap().value(QStringLiteral("description")).toString();
  setDefault("TandryPreferedLanguageForReports", QStringLiteral("fr"));
  int i = 0;
  for (quint64 type : {0, 1, 2, 3})
    for (quint64 zone : {PSRZonePeripheral, PSRZoneTransition})
      for (const QVariant& row : PSRLesion::classificationForScoreType(type, zone)) {
        const QString french = row.toMap().value(QStringLiteral("description")).toString();
        // Each French row differs from the English row at the same position, so no row is left
        // untranslated and both passes list the rows in the same order.
        EXPECT_NE(french, english.value(i++)) << french.toStdString();
      }
  const QString t2Peripheral2 =
      PSRLesion::descriptionForScore(2, PSRScoreTypeT2, PSRZonePeripheral);
  EXPECT_TRUE(t2Peripheral2.contains(QString::fromUtf8("diffuse légère")))
      << t2Peripheral2.toStdString();
  // Report strings outside the tables are translated too: AS has a French form.
  EXPECT_NE(reportLocalizedString(QStringLiteral("AS")), QStringLiteral("AS"));
}

TEST_F(ScoreTablesTest, ClassificationRows) {
  const struct {
    quint64 type;
    std::vector<int> scores;
  } cases[] = {
      {PSRScoreTypeT2, {1, 2, 3, 4, 5}},
      {PSRScoreTypeDWI, {1, 2, 3, 4, 5, 0}},
      {PSRScoreTypeDCE, {-1, 1, 0}},
      {PSRScoreTypePIRADS, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    // Rows follow the stepping order of the scores: DWI ends with 0, and DCE runs -1, +1, 0.
    const QVariantList rows = PSRLesion::classificationForScoreType(c.type, PSRZoneTransition);
    ASSERT_EQ(rows.size(), qsizetype(c.scores.size()));
    for (size_t i = 0; i < c.scores.size(); ++i) {
      const QVariantMap row = rows[i].toMap();
      // Each row holds exactly two entries: a score and its description.
      EXPECT_EQ(row.size(), 2);
      EXPECT_EQ(row.value("score").toLongLong(), c.scores[i]);
      EXPECT_EQ(row.value("description").toString(),
                PSRLesion::descriptionForScore(c.scores[i], c.type, PSRZoneTransition));
    }
  }
  // Type 4 has no table: it gives an empty list and one log line.
  EXPECT_TRUE(PSRLesion::classificationForScoreType(4, 0).isEmpty());
  EXPECT_EQ(logLines.size(), 1);
}

TEST_F(ScoreTablesTest, ReportLanguageAndUserInterfaceLanguage) {
  const QString veryLowEn =
      QStringLiteral("Very low (clinically significant cancer is highly unlikely to be present).");
  setDefault("TandryPreferedLanguageForReports", QStringLiteral("fr"));
  EXPECT_TRUE(PSRLesion::descriptionForScore(1, PSRScoreTypePIRADS, 0).startsWith("Très faible"));
  EXPECT_TRUE(PSRLesion::descriptionForScore(2, PSRScoreTypeDWI, 0)
                  .startsWith(QStringLiteral("Hypo-intensité linéaire")));
  // The sequence names follow the user-interface language, not the report language.
  EXPECT_EQ(PSRLesion::sequenceNameForScoreType(PSRScoreTypeDWI), QStringLiteral("DWI"));

  // Dutch has no table, so the English text comes back.
  setDefault("TandryPreferedLanguageForReports", QStringLiteral("nl"));
  EXPECT_EQ(PSRLesion::descriptionForScore(1, PSRScoreTypePIRADS, 0), veryLowEn);

  // A French user whose chosen report language has no table, or who chose none, gets French.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(PSRLesion::sequenceNameForScoreType(PSRScoreTypeDWI), QStringLiteral("Diffusion"));
  EXPECT_TRUE(PSRLesion::descriptionForScore(1, PSRScoreTypePIRADS, 0).startsWith("Très faible"));
  n2::UserDefaults::standard().removeObjectForKey(
      QStringLiteral("TandryPreferedLanguageForReports"));
  EXPECT_TRUE(PSRLesion::descriptionForScore(1, PSRScoreTypePIRADS, 0).startsWith("Très faible"));

  EXPECT_EQ(PSRLesion::sequenceNameForScoreType(PSRScoreTypeT2), QStringLiteral("T2"));
  EXPECT_EQ(PSRLesion::sequenceNameForScoreType(PSRScoreTypePIRADS), QStringLiteral("PI-RADS"));
  // Type 4 has no sequence name and gives a null string, not an empty one.
  EXPECT_TRUE(PSRLesion::sequenceNameForScoreType(4).isNull());
}

}  // namespace
}  // namespace psr::test
