// The lesions table: what each column shows, which edits a lesion takes, and that rows follow the
// list.
#include "PSRLesionsTableModel.h"

#include "PSRLesion.h"
#include "PSRLesionColumns.h"
#include "PSRLesionsArrayController.h"
#include "PSRLesionsCSV.h"
#include "PSRSegment.h"
#include "WindowTestSupport.h"
#include "foundation/UserDefaults.h"
#include "kit/FindingsTableModel.h"

#include <QSignalSpy>

using namespace psr;

namespace {

// Each test starts with millimetres preferred and one lesion in the list: index 1, left base TZa,
// T2 score 4.
class PSRLesionsTableModelTest : public psrtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    n2::UserDefaults::standard().setValue("ROIPreferMM", true);
    sectors = psrtest::makeSectors();
    std::unique_ptr<PSRLesion> lesion(
        sectors->find("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft)->createLesion());
    lesion->setIndex(1);
    lesion->setScoreT2(4);
    list.addObject(lesion);
  }
  PSRLesion* first() const { return list.arrangedObjects().first(); }
  // cell() addresses row 0, the row that shows first().
  QModelIndex cell(PSRLesionsTableModel::Column c) const { return model.index(0, c); }

  std::unique_ptr<psrtest::Sectors> sectors;
  PSRLesionsArrayController list;
  // Declared after list, so it is constructed after the list it points to and destroyed before it.
  PSRLesionsTableModel model{&list};
};

// The display role gives text ("A", "TZa base L", "4"), while EditRole gives the T2 score as an
// int.
TEST_F(PSRLesionsTableModelTest, ColumnsShowTheLesion) {
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(cell(PSRLesionsTableModel::ColumnLesion)).toString(), "A");
  EXPECT_EQ(model.data(cell(PSRLesionsTableModel::ColumnSegment)).toString(), "TZa base L");
  EXPECT_EQ(model.data(cell(PSRLesionsTableModel::ColumnT2), Qt::EditRole).toInt(), 4);
  EXPECT_EQ(model.data(cell(PSRLesionsTableModel::ColumnT2)).toString(), "4");
  EXPECT_EQ(model.headerData(PSRLesionsTableModel::ColumnPIRADS, Qt::Horizontal).toString(),
            "PI-RADS");
  // Score types 0 to 3 each map to a column whose identifier maps back to that same column; an
  // unknown identifier gives -1.
  for (quint64 type = 0; type <= 3; ++type) {
    const int column = PSRLesionsTableModel::columnForScoreType(type);
    EXPECT_EQ(PSRLesionsTableModel::columnForIdentifier(
                  PSRLesionsTableModel::identifierForColumn(column)),
              column);
  }
  EXPECT_EQ(PSRLesionsTableModel::columnForIdentifier("Nope"), -1);
}

TEST_F(PSRLesionsTableModelTest, ColumnsAreThoseOfTheColumnTable) {
  // The model's twelve columns are exactly those of PSRLesionColumns, in this identifier order.
  // The CSV side is only required to have kFieldCount headers.
  ASSERT_EQ(PSRLesionColumns::table().tableColumnCount(), int(PSRLesionsTableModel::ColumnCount));
  const char* identifiers[] = {"Lesion", "Segment", "T2", "DWI", "DCE", "PI-RADS",
                               "Width",  "Height",  "AP", "LR",  "CC",  "Comment"};
  for (int c = 0; c < PSRLesionsTableModel::ColumnCount; ++c)
    EXPECT_EQ(PSRLesionsTableModel::identifierForColumn(c), identifiers[c]);
  EXPECT_EQ(PSRLesionColumns::table().csvHeaders().size(), PSRLesionsCSV::kFieldCount);
  // One field, one text: the CSV and the report row read what the table shows.
  EXPECT_EQ(PSRLesionsCSV::fieldsForLesion(*first())[4],
            model.data(cell(PSRLesionsTableModel::ColumnT2)).toString());
  // The report row stores the T2 text under the key "t2".
  EXPECT_EQ(PSRLesionColumns::table().reportRow(*first()).value("t2").toString(), "4");
}

// setData returns whether the lesion took the text; every refusal also emits editRefused.
TEST_F(PSRLesionsTableModelTest, EditsGoThroughTheLesionsCheckedSetter) {
  struct Case {
    PSRLesionsTableModel::Column column;
    QString text;
    bool taken;
  };
  const Case cases[] = {
      {PSRLesionsTableModel::ColumnWidth, "12.5 mm", true},
      {PSRLesionsTableModel::ColumnWidth, "-3", false},
      {PSRLesionsTableModel::ColumnWidth, "wide", false},
      // Longer than a prostate holds.
      {PSRLesionsTableModel::ColumnWidth, "151 mm", false},
      {PSRLesionsTableModel::ColumnAP, "1e3", false},
      {PSRLesionsTableModel::ColumnAP, "150", true},
      {PSRLesionsTableModel::ColumnAP, "14", true},
      {PSRLesionsTableModel::ColumnAP, "nan", false},
      {PSRLesionsTableModel::ColumnComment, "<b>firm</b>", true},
      {PSRLesionsTableModel::ColumnT2, "5", false},  // scores step by clicks only
  };
  // The spy records every editRefused emission; argument 1 of each is the message shown to the
  // user.
  QSignalSpy refused(&model, &kit::FindingsTableModel::editRefused);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(model.setData(cell(c.column), c.text), c.taken);
  }
  // Every refused length is told why: beyond the bound, or no plain number.
  QStringList told;
  // The messages are gathered in the order the edits were tried.
  for (const QList<QVariant>& refusal : refused) told << refusal[1].toString();
  const QString beyond = "Not taken: no prostate holds a length over 150 mm.";
  const auto notANumber = [](const char* typed) {
    return QString::fromUtf8(
               "Not taken: \u201C%1\u201D is not a plain number. Type the digits "
               "with a point or a comma before the decimals, without thousands "
               "separators.")
        .arg(QString::fromUtf8(typed));
  };
  // Only the five refused lengths add a message. The refused T2 edit and the accepted edits add
  // none, so a message appears only for a length that is not a plain non-negative number or is
  // over 150 mm.
  EXPECT_EQ(told, (QStringList{notANumber("-3"), notANumber("wide"), beyond, notANumber("1e3"),
                               notANumber("nan")}));
  // The accepted edits stick: Width 12.5, AP 14 (overwriting the earlier 150), and the comment
  // stored with its markup as typed. T2 keeps 4.
  EXPECT_FLOAT_EQ(first()->width(), 12.5f);
  EXPECT_FLOAT_EQ(first()->lengthAP(), 14);
  EXPECT_EQ(first()->comment(), "<b>firm</b>");
  EXPECT_EQ(first()->scoreT2(), 4);
}

// A length of 12.64 keeps both decimals. The decimal separator follows the report language
// ("12.64" en, "12,64" fr), and the CSV and the report row add " mm" to that same text.
TEST_F(PSRLesionsTableModelTest, ALengthReadsAlikeInTheTableTheCSVAndTheReport) {
  first()->setAutocompletedLengthAP(12.64f);
  const int ap = PSRLesionsTableModel::ColumnAP;
  for (const char* language : {"en", "fr"}) {
    SCOPED_TRACE(language);
    setReportLanguage(language);
    const QString shown = model.data(cell(PSRLesionsTableModel::Column(ap))).toString();
    // The digits it was measured with, never rounded to fewer.
    EXPECT_EQ(shown, QString::fromLatin1(language) == "en" ? "12.64" : "12,64");
    EXPECT_EQ(PSRLesionsCSV::fieldsForLesion(*first())[8], shown + " mm");
    EXPECT_EQ(PSRLesionColumns::table().reportRow(*first()).value("length_AP").toString(),
              shown + " mm");
  }
}

// Rows track list additions and removals: after the first lesion is removed, row 0 shows the CZ
// base R lesion.
TEST_F(PSRLesionsTableModelTest, RowsFollowTheList) {
  std::unique_ptr<PSRLesion> second(
      sectors->find("CZ", PSRSegmentLevelBase, PSRSegmentSideRight)->createLesion());
  second->setIndex(2);
  list.addObject(second);
  EXPECT_EQ(model.rowCount(), 2);
  list.removeObject(first());
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(cell(PSRLesionsTableModel::ColumnSegment)).toString(), "CZ base R");
}

}  // namespace
