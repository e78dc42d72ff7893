// The lesion table's cells: what each column shows and takes, edits the lesion refuses, the size
// header in the unit of the moment, and the characteristics' short titles.
#include "LSRLesionsTableModel.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>

#include "LSRLesion.h"
#include "LSRLesionsArrayController.h"
#include "WindowTestSupport.h"
#include "foundation/testing/ShownText.h"

namespace lsr {
namespace {

using Model = LSRLesionsTableModel;

// Each test starts with one lesion in the list and the table model built over that list, so row 0
// is always that lesion and its number, shown in the index column, is 1.
class TableModelTest : public lsrtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    std::unique_ptr<LSRLesion> refused;
    lesion = lesions.add(refused);
    model = std::make_unique<Model>(&lesions);
  }
  // Only row 0 exists, so a column alone names a cell.
  QModelIndex cell(int column) const { return model->index(0, column); }

  LSRLesionsArrayController lesions;
  LSRLesion* lesion = nullptr;
  std::unique_ptr<Model> model;
};

TEST_F(TableModelTest, EditsGoThroughTheLesionAndBadOnesChangeNothing) {
  // Millimetres are in force, so the typed "12.5 mm" is stored as 1.25 cm, which is checked after
  // the loop.
  setDefault("ROIPreferMM", true);
  struct Case {
    const char* what;
    int column;
    QVariant value;
    int role;
    bool taken;
  };
  // The characteristic columns follow one another in the enum's order, so a characteristic's
  // column is the first one plus its value.
  const int washOut = Model::ColumnFirstCharacteristic + int(LSRWashOut);
  // A case whose edit is not taken must return false and leave the lesion as it was. A check box
  // takes only the check-state role, a diagnostic must be one of 0..3, and the index column is
  // read-only.
  const Case cases[] = {
      {"check box", washOut, int(Qt::Checked), Qt::CheckStateRole, true},
      {"check box by the edit role", washOut, true, Qt::EditRole, false},
      {"size typed", Model::ColumnSize, "12.5 mm", Qt::EditRole, true},
      {"size not a number", Model::ColumnSize, "large", Qt::EditRole, false},
      {"size negative", Model::ColumnSize, "-3", Qt::EditRole, false},
      {"diagnostic", Model::ColumnDiagnostic, 2, Qt::EditRole, true},
      {"diagnostic beyond the four", Model::ColumnDiagnostic, 4, Qt::EditRole, false},
      {"comment", Model::ColumnComment, "small <b>", Qt::EditRole, true},
      {"index is read-only", Model::ColumnIndex, "7", Qt::EditRole, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole stored form of the lesion is compared, so a refused edit that touched any other
    // field fails too.
    const QVariantMap before = lesion->dictionaryRepresentation();
    EXPECT_EQ(model->setData(cell(c.column), c.value, c.role), c.taken);
    if (!c.taken) {
      EXPECT_EQ(lesion->dictionaryRepresentation(), before);
    }
  }
  // The values left are those of the taken cases, because the refused ones between them changed
  // nothing: "large" and "-3" after "12.5 mm" still leave 1.25 cm.
  EXPECT_TRUE(lesion->characteristic(LSRWashOut));
  EXPECT_EQ(cell(washOut).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  EXPECT_FLOAT_EQ(lesion->sizeInCentimeters(), 1.25f);
  EXPECT_EQ(cell(Model::ColumnSize).data().toString(), "12.5 mm");
  EXPECT_EQ(lesion->diagnostic(), 2);
  EXPECT_EQ(cell(Model::ColumnDiagnostic).data().toString(), "Probably Malignant");
  // The display role gives the diagnostic's name and the edit role its number.
  EXPECT_EQ(cell(Model::ColumnDiagnostic).data(Qt::EditRole).toLongLong(), 2);
  EXPECT_EQ(cell(Model::ColumnComment).data().toString(), "small <b>");
  // Its tool tip shows what was typed, never what Qt would make of it as HTML.
  const QString tip = cell(Model::ColumnComment).data(Qt::ToolTipRole).toString();
  EXPECT_EQ(n2::testing::shownInToolTip(tip), "small <b>") << tip.toStdString();
  EXPECT_EQ(cell(Model::ColumnIndex).data().toString(), "1");
  EXPECT_TRUE(model->flags(cell(washOut)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(model->flags(cell(Model::ColumnIndex)) & Qt::ItemIsEditable);
  // The header and the cell read the unit preference each time they are asked, so switching to
  // centimetres renames the header and shows the same 1.25 cm as "1.25 cm".
  EXPECT_EQ(model->headerData(Model::ColumnSize, Qt::Horizontal).toString(), "Size [mm]");
  setDefault("ROIPreferMM", false);
  EXPECT_EQ(model->headerData(Model::ColumnSize, Qt::Horizontal).toString(), "Size [cm]");
  EXPECT_EQ(cell(Model::ColumnSize).data().toString(), "1.25 cm");
}

TEST_F(TableModelTest, CharacteristicsHaveShortTitlesAndTheirFullNamesAsToolTips) {
  // Twelve full names would push the size, the diagnostic and the comment out of the window.
  const QFontMetrics metrics{QFont()};
  int titles = 0, names = 0;
  // Every characteristic column gets a short title of at most ten characters, and its tool tip
  // gets the full name.
  for (int c = 0; c < LSRCharacteristicCount; ++c) {
    const int column = Model::ColumnFirstCharacteristic + c;
    const QString title = model->headerData(column, Qt::Horizontal).toString();
    const QString full = model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
    EXPECT_EQ(full, LSRLesion::characteristicTextKey(LSRCharacteristic(c)));
    EXPECT_LE(title.size(), 10) << full.toStdString();
    titles += metrics.horizontalAdvance(title);
    names += metrics.horizontalAdvance(full);
  }
  EXPECT_EQ(model->headerData(Model::ColumnFirstCharacteristic + int(LSRWashOut), Qt::Horizontal)
                .toString(),
            "Wash-out");
  // All twelve together take less than half the room of their full names.
  EXPECT_LT(2 * titles, names);
  // The other columns keep their names.
  EXPECT_EQ(model->headerData(Model::ColumnDiagnostic, Qt::Horizontal).toString(), "Diagnostic");
  // In the user's language.
  QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
  // The value is read first and the locale is set back before comparing, so later tests do not run
  // in French.
  const QString french = model
                             ->headerData(Model::ColumnFirstCharacteristic + int(LSRHighT2),
                                          Qt::Horizontal, Qt::ToolTipRole)
                             .toString();
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  EXPECT_EQ(french, "Hypersignal T2");
}

}  // namespace
}  // namespace lsr
