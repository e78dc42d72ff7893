// The PI-RADS CSV export: header, one row per lesion in table order, fields of each row.
#include "PSRLesionsCSV.h"

#include "PSRLesion.h"
#include "PSRSegment.h"
#include "PSRStructuredReportFramework.h"
#include "WindowTestSupport.h"
#include "foundation/UserDefaults.h"

using namespace psr;

namespace {

// Fixture for the CSV tests: it adds nothing to psrtest::WindowTest, whose setup and
// setReportLanguage the tests below use.
class PSRLesionsCSVTest : public psrtest::WindowTest {};

// Both the content and the order of the header list are fixed, and kFieldCount must equal its
// length, 14, so every row from fieldsForLesion lines up with a header.
TEST_F(PSRLesionsCSVTest, HeaderHasTheFourteenFieldsInOrder) {
  const QStringList expected = {"Lesion",    "Segment", "Level",   "Side",          "T2",
                                "DWI",       "DCE",     "PI-RADS", "AP length",     "LR length",
                                "CC length", "Volume",  "Comment", "Other Segments"};
  EXPECT_EQ(PSRLesionsCSV::headers(), expected);
  EXPECT_EQ(PSRLesionsCSV::kFieldCount, expected.size());
}

// In a right seminal-vesicle lesion, the SV sector fills both the Segment and the Level fields
// with "SV". Scores read as symbols, not digits, and each length keeps the single decimal it was
// set with plus " mm".
TEST_F(PSRLesionsCSVTest, SeminalVesicleLesionKeepsItsSectorNameAndLengthsAsTheTableShowsThem) {
  auto sectors = psrtest::makeSectors();
  PSRSegment* sv = sectors->find("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideRight);
  std::unique_ptr<PSRLesion> lesion(sv->createLesion());
  lesion->setIndex(1);
  lesion->setScoreDCE(1);
  lesion->setScoreDWI(0);
  lesion->setAutocompletedLengthAP(12.6f);
  lesion->setAutocompletedLengthLR(7.4f);
  lesion->setAutocompletedLengthCC(9.5f);
  lesion->setComment("line 1\nline \"2\"");
  const QStringList fields = PSRLesionsCSV::fieldsForLesion(*lesion);
  ASSERT_EQ(fields.size(), PSRLesionsCSV::kFieldCount);
  // Index 1 is written as the letter "A".
  EXPECT_EQ(fields[0], "A");
  EXPECT_EQ(fields[1], "SV");
  EXPECT_EQ(fields[2], "SV");
  EXPECT_EQ(fields[3], "R");
  // The DCE score 1 reads "+" and the DWI score 0 reads "×", as in the classification tables.
  EXPECT_EQ(fields[6], "+");
  EXPECT_EQ(fields[5], "×");
  EXPECT_EQ(fields[8], "12.6 mm");
  EXPECT_EQ(fields[9], "7.4 mm");
  EXPECT_EQ(fields[10], "9.5 mm");
  EXPECT_EQ(fields[12], "line 1\nline \"2\"");

  // The unit is mm even while the window shows centimetres.
  n2::UserDefaults::standard().setValue("ROIPreferMM", false);
  EXPECT_EQ(PSRLesionsCSV::fieldsForLesion(*lesion)[8], "12.6 mm");

  // Quoted and joined by the framework: the comment's quotation marks are doubled.
  const QString csv = PSRStructuredReportWindowController::CSVStringWithHeaders(
      PSRLesionsCSV::headers(), PSRLesionsCSV::rows({lesion.get()}));
  // Every header is quoted. The comment's line break stays inside its quoted field instead of
  // splitting the row.
  EXPECT_TRUE(csv.startsWith("\"Lesion\",\"Segment\""));
  EXPECT_TRUE(csv.contains("\"line 1\nline \"\"2\"\"\""));
}

// With an empty lesion list the output is exactly one newline-terminated line: the quoted header
// row, ending with its last field.
TEST_F(PSRLesionsCSVTest, NoLesionGivesTheHeaderLineOnly) {
  const QString csv = PSRStructuredReportWindowController::CSVStringWithHeaders(
      PSRLesionsCSV::headers(), PSRLesionsCSV::rows({}));
  EXPECT_EQ(csv.count('\n'), 1);
  EXPECT_TRUE(csv.endsWith("\"Other Segments\"\n"));
}

// With report language "fr", a left apex TZa lesion reads "ZTa", "apex", "G". The header stays
// English because only the report language changed, not the interface language.
TEST_F(PSRLesionsCSVTest, NamesFollowTheReportLanguageHeadersTheInterfaceLanguage) {
  auto sectors = psrtest::makeSectors();
  std::unique_ptr<PSRLesion> lesion(
      sectors->find("TZa", PSRSegmentLevelApex, PSRSegmentSideLeft)->createLesion());
  setReportLanguage("fr");
  const QStringList fields = PSRLesionsCSV::fieldsForLesion(*lesion);
  EXPECT_EQ(fields[1], "ZTa");
  EXPECT_EQ(fields[2], "apex");
  EXPECT_EQ(fields[3], "G");
  EXPECT_EQ(PSRLesionsCSV::headers()[0], "Lesion");
}

}  // namespace
