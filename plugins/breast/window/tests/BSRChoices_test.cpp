// The BI-RADS choice lists and the category rules: the eight categories in the report language,
// the sentence N and "None" for categories 1 and 2 only, recognised under any language after a
// change of report language, and stored titles found under any translation.
#include "BSRChoices.h"
#include "BSRBundle.h"
#include "WindowTestSupport.h"

namespace bsr {
namespace {

class ChoicesTest : public bsrtest::WindowTest {};

TEST_F(ChoicesTest, TheListsInTheReportLanguage) {
  const QStringList birads = BSRChoices::biradsLabels();
  ASSERT_EQ(birads.size(), 8);
  EXPECT_EQ(birads[0], "");
  EXPECT_EQ(birads[7], QString::fromUtf8("BI-RADS 6 - Known biopsy \u2013 proven malignancy"));
  EXPECT_EQ(BSRChoices::breastDensities().size(), 4);
  EXPECT_EQ(BSRChoices::followingProcedures(),
            (QStringList{"None", "Control in 4 month", "Biopsy Ultrasound", "Biopsy Mammotome"}));
  setReportLanguage("fr");
  EXPECT_EQ(BSRChoices::biradsLabels()[0], "");
  EXPECT_EQ(BSRChoices::biradsLabels()[2], QString::fromUtf8("BI-RADS 1 - Négatif"));
  EXPECT_EQ(BSRChoices::followingProcedures()[0], "Aucune");
}

// The rule over the eight items, from an empty conclusion and procedure, and from a conclusion
// that already holds N after a blank line with the procedure "None".
TEST_F(ChoicesTest, OnlyCategoriesOneAndTwoAddTheSentenceAndNone) {
  const BSRChoices::Texts texts = BSRChoices::reportLanguageTexts();
  const QString n = texts.noAbnormality;
  ASSERT_TRUE(n.startsWith("There's no significant abnormality to report."));
  const QStringList labels = BSRChoices::biradsLabels();
  for (int i = 0; i < labels.size(); ++i) {
    const bool benign = i == 2 || i == 3;
    SCOPED_TRACE(labels[i].toStdString());
    const BSRChoices::Outcome fromEmpty = BSRChoices::applyCategoryRules(labels[i], "", "", texts);
    EXPECT_EQ(fromEmpty.conclusion, benign ? "\n\n" + n : QString(""));
    EXPECT_EQ(fromEmpty.followingProcedure, benign ? "None" : "");

    const QString withN = "Dense breasts.\n\n" + n;
    const BSRChoices::Outcome fromN =
        BSRChoices::applyCategoryRules(labels[i], withN, "None", texts);
    EXPECT_EQ(fromN.conclusion, benign ? withN : QString("Dense breasts."));
    EXPECT_EQ(fromN.followingProcedure, benign ? "None" : "");

    // Another procedure is the user's and stays.
    EXPECT_EQ(BSRChoices::applyCategoryRules(labels[i], withN, "Biopsy Mammotome", texts)
                  .followingProcedure,
              "Biopsy Mammotome");
  }
}

TEST_F(ChoicesTest, TheSentenceTypedAtTheStartStaysButNoneIsEmptied) {
  const BSRChoices::Texts texts = BSRChoices::reportLanguageTexts();
  const QString conclusion = texts.noAbnormality + "\nFollow-up in one year.";
  const BSRChoices::Outcome outcome = BSRChoices::applyCategoryRules(
      "BI-RADS 4 - Suspicious abnormality", conclusion, "None", texts);
  EXPECT_EQ(outcome.conclusion, conclusion);
  EXPECT_EQ(outcome.followingProcedure, "");
}

// Two picks with a change of report language between them, the second through the texts of the
// language then in force: N and "None" written under the first language are found under the
// second. Categories by number, -1 the empty item; the conclusion starts as "Dense breasts.".
TEST_F(ChoicesTest, TheRulesRecogniseTheirTextsAcrossALanguageSwitch) {
  struct Case {
    const char* firstLanguage;
    int firstCategory;
    const char* secondLanguage;
    int secondCategory;
    const char* sentenceLanguage;  // whose N follows the blank line, nullptr for none
    const char* procedure;
  };
  const Case cases[] = {
      {"en", 2, "fr", 5, nullptr, ""},  // the tester's case
      {"fr", 2, "en", 4, nullptr, ""},
      {"en", 1, "fr", -1, nullptr, ""},  // the empty item counts as another category
      {"en", 2, "fr", 1, "en", "None"},  // held under English: not added in French
      {"fr", 1, "en", 2, "fr", "Aucune"},
      {"en", 5, "fr", 2, "fr", "Aucune"},  // written in the language in force
      {"en", 2, "en", 5, nullptr, ""},
      {"fr", 2, "fr", 0, nullptr, ""},
  };
  const QString start = "Dense breasts.";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.firstLanguage << " " << c.firstCategory << " -> "
                                      << c.secondLanguage << " " << c.secondCategory);
    auto pick = [](const char* language, int category, const BSRChoices::Outcome& before) {
      setReportLanguage(language);
      return BSRChoices::applyCategoryRules(BSRChoices::biradsLabels()[category + 1],
                                            before.conclusion, before.followingProcedure,
                                            BSRChoices::reportLanguageTexts());
    };
    const BSRChoices::Outcome outcome = pick(c.secondLanguage, c.secondCategory,
                                             pick(c.firstLanguage, c.firstCategory, {start, ""}));
    QString expected = start;
    if (c.sentenceLanguage) {
      setReportLanguage(c.sentenceLanguage);
      expected += "\n\n" + reportLocalizedString(BSRChoices::noAbnormalityKey());
    }
    EXPECT_EQ(outcome.conclusion, expected);
    EXPECT_EQ(outcome.followingProcedure, QString::fromUtf8(c.procedure));
  }
}

TEST_F(ChoicesTest, StoredTitlesAreFoundUnderEveryTranslation) {
  const n2::Bundle bundle = pluginBundle();
  const QStringList& density = BSRChoices::breastDensityKeys();
  EXPECT_EQ(BSRChoices::indexOfStoredTitle(density, "ACR3 - Heterogeneously dense", bundle), 2);
  EXPECT_EQ(BSRChoices::indexOfStoredTitle(
                density, QString::fromUtf8("ACR3 - Seins denses de façon hétérogène"), bundle),
            2);
  EXPECT_EQ(BSRChoices::indexOfStoredTitle(density, "", bundle), -1);
  EXPECT_EQ(BSRChoices::indexOfStoredTitle(density, "ACR5", bundle), -1);
  const QStringList& birads = BSRChoices::biradsKeys();
  EXPECT_EQ(BSRChoices::indexOfStoredTitle(birads, "", bundle), 0);
  EXPECT_EQ(BSRChoices::indexOfStoredTitle(
                birads, QString::fromUtf8("BI-RADS 5 - Hautement évocateur de malignité"), bundle),
            6);
}

}  // namespace
}  // namespace bsr
