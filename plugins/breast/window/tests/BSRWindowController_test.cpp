// The BI-RADS report window on a study of a private database: its series, the saved state
// through the SR and back (in another language, in other units, beyond the cap), the category
// rules on the user's pick, the language switch, the delete key, reset, exports, the help page,
// the report with its diagram and the PDF a radiologist signs, and the whole path through the
// mouse from a study to its signed report, its files read by outside readers, and back.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolTip>

#include "BSRBundle.h"
#include "BSRChoices.h"
#include "BSRDiagramController.h"
#include "BSRDiagramView.h"
#include "BSRLesion.h"
#include "BSRLesionsArrayController.h"
#include "BSRLesionsTableModel.h"
#include "BSRReport.h"
#include "BSRSegment.h"
#include "BSRWindowController.h"
#include "ColorDotChoiceDelegate.h"
#include "ReportStateStore.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "framework/testing/ReportWindowTest.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SRAnnotation.h"
#include "host/ViewerController.h"
#include "kit/FindingsTableModel.h"
#include "kit/SavedState.h"

namespace bsr {
namespace {

const QString kNoAbnormality = BSRChoices::noAbnormalityKey();

class BSRWindowControllerTest
    : public reporttesting::ReportWindowTest<bsrtest::WindowTest, BSRWindowController,
                                             bsrtest::StudySpec> {
 protected:
  BSRLesionsArrayController& lesions() { return *controller->lesionsArrayController(); }
  BSRSegment* segment(const char* name) const {
    for (BSRSegment* s : controller->diagram()->controller()->segments())
      if (s->name() == QLatin1String(name)) return s;
    return nullptr;
  }
  // A lesion in both views, markers at their segments' centres (placed at the next drawing).
  BSRLesion* addLesion(qint64 type, const char* oblique, const char* craniocaudal) {
    std::unique_ptr<BSRLesion> refused;
    BSRLesion* lesion = lesions().addLesion(refused);
    lesion->setType(type);
    lesion->setObliqueSegment(segment(oblique));
    lesion->setCraniocaudalSegment(segment(craniocaudal));
    return lesion;
  }
  QList<DicomSeries*> seriesOf(int number, const QString& description) const {
    QList<DicomSeries*> out;
    for (DicomSeries* s : study->series())
      if (s->id() == number && s->name() == description) out << s;
    return out;
  }
  // The user picks a category (the pop-up's activation, as a click sends it).
  void pickBIRADS(int index) {
    QComboBox* popUp = controller->biradsPopUpButton();
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
  }
  QString conclusion() const { return controller->conclusionTextView()->toPlainText(); }
  QString procedure() const { return controller->followingProcedureComboBox()->currentText(); }
};

TEST_F(BSRWindowControllerTest, ClosingSavesTheSRAndReopeningInFrenchRestoresEverything) {
  open();
  // The plug-in's title, then the patient and the study date.
  EXPECT_TRUE(
      controller->window()->windowTitle().startsWith("BI-RADS Report \u2013 \u2068Doe Jane\u2069"))
      << controller->window()->windowTitle().toStdString();
  BSRLesion* a = addLesion(4, "5", "15");
  a->setCharacterization(3);
  a->setSize(12.5f);
  a->setComment("spiculated\nmargins");
  addLesion(0, "10", "16");
  controller->diagram()->repaint();  // places the markers
  const QRectF frame = a->obliqueRepresentation()->frame();
  controller->breastDensityPopUpButton()->setCurrentIndex(2);
  pickBIRADS(6);
  controller->followingProcedureComboBox()->setEditText("Biopsy Mammotome");
  controller->conclusionTextView()->setPlainText("Suspicious mass, upper outer right breast.");
  closeWindow();

  const QList<DicomSeries*> srs = seriesOf(515253, "Corvia BI-RADS Report SR");
  ASSERT_EQ(srs.size(), 1);
  EXPECT_TRUE(DCMAbstractSyntaxUID::isStructuredReport(srs.first()->seriesSOPClassUID()));

  // The titles were saved in English; in French they are found again.
  setReportLanguage("fr");
  open();
  ASSERT_EQ(lesions().count(), 2);
  const BSRLesion* back = lesions().arrangedObjects()[0];
  EXPECT_EQ(back->index(), 1u);
  EXPECT_EQ(back->type(), 4);
  EXPECT_EQ(back->characterization(), 3);
  EXPECT_FLOAT_EQ(back->size(), 12.5f);
  EXPECT_EQ(back->comment(), "spiculated\nmargins");
  EXPECT_EQ(back->obliqueSegment(), segment("5"));
  EXPECT_EQ(back->obliqueRepresentation()->frame(), frame);
  EXPECT_EQ(lesions().arrangedObjects()[1]->index(), 2u);
  EXPECT_TRUE(lesions().selectedObjects().isEmpty());
  EXPECT_EQ(controller->breastDensityPopUpButton()->currentIndex(), 2);
  EXPECT_EQ(controller->biradsPopUpButton()->currentIndex(), 6);
  EXPECT_EQ(controller->biradsPopUpButton()->currentText(),
            QString::fromUtf8("BI-RADS 5 - Hautement évocateur de malignité"));
  // The procedure picked from the list reads in the report's language.
  EXPECT_EQ(procedure(), QString::fromUtf8("Macrobiopsie par aspiration (Mammotome)"));
  EXPECT_EQ(conclusion(), "Suspicious mass, upper outer right breast.");
  EXPECT_FALSE(logged("saved"));
}

TEST_F(BSRWindowControllerTest, TheChoicePopUpsShowTheirWholeTexts) {
  // In English and in French, the density and the category, closed, ask for the room of the
  // longest of their items ("BI-RADS 5 - Highly suggestive of malignancy", "ACR3 - Seins denses de
  // façon hétérogène"), and their lists too.
  for (const char* language : {"en", "fr"}) {
    open();
    controller->setReportLanguage(QString::fromLatin1(language));
    QApplication::processEvents();
    for (QComboBox* popUp :
         {controller->breastDensityPopUpButton(), controller->biradsPopUpButton()}) {
      int widest = 0;
      for (int i = 0; i < popUp->count(); ++i)
        widest = std::max(widest, popUp->fontMetrics().horizontalAdvance(popUp->itemText(i)));
      ASSERT_GT(widest, 0);
      // What it asks of the layout, which gives it where the screen has room (the test
      // screen may be narrower than the window).
      EXPECT_GE(popUp->sizeHint().width(), widest)
          << language << " " << popUp->objectName().toStdString();
      EXPECT_GE(popUp->view()->minimumWidth(), widest) << language;
    }
    closeWindow();
  }
}

TEST_F(BSRWindowControllerTest, FitsASmallScreenInEveryLanguage) {
  ASSERT_NO_FATAL_FAILURE(fitsSmallScreen());
}

TEST_F(BSRWindowControllerTest, TheDiagramGoesToTheDatabaseUnderItsOwnSeries) {
  open();
  addLesion(1, "9", "15");
  controller->addDiagramToDatabase();
  EXPECT_EQ(seriesOf(854691, "Corvia BI-RADS Report Diagram").size(), 1);
  for (const auto& b : controller->diagram()->controller()->lesionButtons())
    EXPECT_FALSE(b->hidden());
}

TEST_F(BSRWindowControllerTest, CategoryRulesFollowThePickNeverTheLoad) {
  open();
  controller->conclusionTextView()->setPlainText("");
  pickBIRADS(3);  // BI-RADS 2
  EXPECT_EQ(conclusion(), "\n\n" + kNoAbnormality);
  EXPECT_EQ(procedure(), "None");
  pickBIRADS(2);  // BI-RADS 1: not added twice
  EXPECT_EQ(conclusion(), "\n\n" + kNoAbnormality);
  pickBIRADS(5);  // BI-RADS 4: both go
  EXPECT_EQ(conclusion(), "");
  EXPECT_EQ(procedure(), "");
  closeWindow();

  // A saved category 2 with another procedure and no sentence loads as it was.
  open();
  pickBIRADS(3);
  controller->followingProcedureComboBox()->setEditText("Control in 4 month");
  controller->conclusionTextView()->setPlainText("Benign cyst.");
  closeWindow();
  open();
  EXPECT_EQ(controller->biradsPopUpButton()->currentIndex(), 3);
  EXPECT_EQ(conclusion(), "Benign cyst.");
  EXPECT_EQ(procedure(), "Control in 4 month");
}

TEST_F(BSRWindowControllerTest, AStateSavedInCentimetresOpensInMillimetres) {
  open();
  BSRLesion* lesion = addLesion(2, "9", "15");
  EXPECT_EQ(lesion->units(), "cm");
  lesion->setSize(1.5f);
  lesion->setNippleDistance(4);
  closeWindow();
  setDefault("ROIPreferMM", true);
  open();
  const BSRLesion* back = lesions().arrangedObjects().first();
  EXPECT_FLOAT_EQ(back->size(), 15);
  EXPECT_FLOAT_EQ(back->nippleDistance(), 40);
  EXPECT_EQ(back->units(), "mm");
  EXPECT_EQ(
      controller->lesionsTableModel()->headerData(BSRLesionsTableModel::ColumnSize, Qt::Horizontal),
      "Size [mm]");
}

TEST_F(BSRWindowControllerTest, BeyondTheCapSavedLesionsBringOneAlert) {
  open();
  QVariantList stored;
  for (int i = 0; i < 103; ++i) {
    BSRLesion lesion;
    lesion.setType(i % 9);
    lesion.setObliqueSegment(segment("9"));
    stored.append(lesion.dictionaryRepresentation());
  }
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  controller->loadFromDictionary({{"lesions", stored}});
  EXPECT_EQ(lesions().count(), BSRMaxLesionCount);
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "Limited to 99 lesions");
  EXPECT_TRUE(logged("4 saved lesions beyond 99 not restored"));
  EXPECT_EQ(lesions().arrangedObjects().last()->index(), 99u);
}

// A state read in part: told once, never saved over without an edit, and on an edit what was
// not read goes back as it was stored. One that cannot be true is refused for the older one.
TEST_F(BSRWindowControllerTest, AStateReadInPartIsToldAndNeitherOverwrittenNorLost) {
  open();
  BSRLesion* lesion = addLesion(4, "5", "15");
  lesion->setCharacterization(3);
  lesion->setSize(12.5f);
  const QVariantMap stored = lesion->dictionaryRepresentation();
  lesions().removeAllObjects();
  closeWindow();
  const bsr::ReportStateStore store(515253, QStringLiteral("Corvia BI-RADS Report SR"));
  auto state = [&](const QVariantMap& lesionChanges, const QVariantMap& changes) {
    QVariantMap l = stored;
    for (auto it = lesionChanges.begin(); it != lesionChanges.end(); ++it)
      it.value().isValid() ? void(l.insert(it.key(), it.value())) : void(l.remove(it.key()));
    QVariantMap st{{"lesions", QVariantList{l}},
                   {"breastDensity", ""},
                   {"birads", "BI-RADS 4 - Suspicious abnormality"},
                   {"followingProcedure", "Biopsy"},
                   {"conclusion", "Suspicious."}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
      it.value().isValid() ? void(st.insert(it.key(), it.value())) : void(st.remove(it.key()));
    return st;
  };
  struct Case {
    const char* name;
    QVariantMap lesion, top;
    const char* told;
    QStringList keys;  // stored values written back unchanged
    bool lesionKey;
    float size = 12.5f;  // shown
  } cases[] = {
      {"unknown category", {}, {{"birads", "BI-RADS 9"}}, "\"birads\"", {"birads"}, false},
      {"size missing", {{"size", QVariant()}}, {}, "\"size\" missing", {"size"}, true, 0.f},
      {"type of the wrong type",
       {{"type", "4"}},
       {},
       "\"type\" a text (\"4\") is not a number",
       {"type"},
       true},
      {"conclusion not a text",
       {},
       {{"conclusion", 3}},
       "\"conclusion\" a number (3)",
       {"conclusion"},
       false},
      // A whole type off its table is none of the choices, as an unknown category is.
      {"type beyond its table", {{"type", 9}}, {}, "\"type\" 9 is outside", {"type"}, true},
      // A unit this version does not know: the lengths are not guessed from it.
      {"an unknown unit",
       {{"units", "in"}, {"nippleDistance", 40.0}},
       {},
       "\"size\" in the unknown unit \"in\"",
       {"units", "size", "nippleDistance"},
       true,
       0.f},
      // Longer than a breast holds: left out, as the table refuses it.
      {"a size beyond what a breast holds",
       {{"size", 9000.0}, {"units", "mm"}},
       {},
       "\"size\" 9000 mm is longer than the plausible 500 mm",
       {"size"},
       true,
       0.f},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    const QVariantMap written = state(test.lesion, test.top);
    ASSERT_TRUE(store.write(written, study));
    QVariantMap saved;
    ASSERT_NO_FATAL_FAILURE(readInPartThenEdited(
        store, {test.told},
        [&] {
          ASSERT_EQ(lesions().count(), 1);
          EXPECT_FLOAT_EQ(lesions().arrangedObjects()[0]->size(), test.size);
        },
        [&] { controller->followingProcedureComboBox()->setEditText("Biopsy Mammotome"); },
        &saved));
    const QVariantMap from =
        test.lesionKey ? written.value("lesions").toList()[0].toMap() : written;
    const QVariantMap to = test.lesionKey ? saved.value("lesions").toList()[0].toMap() : saved;
    for (const QString& key : test.keys) {
      EXPECT_EQ(to.contains(key), from.contains(key)) << key.toStdString();
      if (from.contains(key)) {
        EXPECT_TRUE(n2::PropertyList::equal(to.value(key), from.value(key))) << key.toStdString();
      }
    }
    EXPECT_EQ(saved.value("followingProcedure").toString(), "Biopsy Mammotome");
  }

  // A negative size cannot be true: that state is refused and the older one shown.
  TearDown();
  SetUp();
  ASSERT_TRUE(store.write(state({}, {}), study));
  ASSERT_TRUE(store.write(state({{"size", -3.0}}, {{"conclusion", "newer"}}), study));
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  open();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report could not be read.");
  EXPECT_TRUE(alerts.alerts[0].informativeText.contains("\"size\" is -3"));
  EXPECT_EQ(conclusion(), "Suspicious.");
  ASSERT_EQ(lesions().count(), 1);
  EXPECT_FLOAT_EQ(lesions().arrangedObjects()[0]->size(), 12.5f);
  closeWindow();
  EXPECT_EQ(store.candidates(study).size(), 2);

  // A whole state dated later than now: told and offered, shown when taken.
  TearDown();
  SetUp();
  ASSERT_NO_FATAL_FAILURE(laterDatedStateOffered(
      store, state({}, {}), state({{"size", 30.0}}, {{"conclusion", "From a clock ahead."}}),
      [&](bool later) {
        EXPECT_EQ(conclusion(), later ? "From a clock ahead." : "Suspicious.");
        ASSERT_EQ(lesions().count(), 1);
        EXPECT_FLOAT_EQ(lesions().arrangedObjects()[0]->size(), later ? 30.f : 12.5f);
      }));
}

TEST_F(BSRWindowControllerTest, AStoredConclusionIsShownBoundedAndWithoutDirectionControls) {
  const bsr::ReportStateStore store(515253, QStringLiteral("Corvia BI-RADS Report SR"));
  open();
  controller->followingProcedureComboBox()->setEditText("Biopsy");
  controller->conclusionTextView()->setPlainText("Suspicious.");
  closeWindow();
  const QVariantMap good = store.read(store.latest(study), study).value().toMap();
  ASSERT_NO_FATAL_FAILURE(storedConclusionPayloads(
      store, 515253, QStringLiteral("Corvia BI-RADS Report SR"), good, QStringLiteral("conclusion"),
      kit::kMaximumShownTextLength,
      [&] { controller->followingProcedureComboBox()->setEditText("Biopsy Mammotome"); }));
}

TEST_F(BSRWindowControllerTest, ALesionListStoredTwiceShowsTheFirst) {
  const bsr::ReportStateStore store(515253, QStringLiteral("Corvia BI-RADS Report SR"));
  open();
  addLesion(4, "5", "15");
  closeWindow();
  const QVariantMap good = store.read(store.latest(study), study).value().toMap();
  ASSERT_NO_FATAL_FAILURE(storedKeyTwice(
      store, 515253, QStringLiteral("Corvia BI-RADS Report SR"), good, QStringLiteral("lesions"),
      "<array/>", [&] { EXPECT_EQ(controller->lesionsArrayController()->count(), 1); }));
}

TEST_F(BSRWindowControllerTest, AStoredLesionCommentIsShownBounded) {
  const bsr::ReportStateStore store(515253, QStringLiteral("Corvia BI-RADS Report SR"));
  open();
  addLesion(4, "5", "15")->setComment("Spiculated.");
  closeWindow();
  const QVariantMap good = store.read(store.latest(study), study).value().toMap();
  const auto cell = [&] {
    return controller->lesionsTableModel()->index(0, BSRLesionsTableModel::ColumnComment);
  };
  ASSERT_NO_FATAL_FAILURE(storedLesionCommentPayload(
      store, 515253, QStringLiteral("Corvia BI-RADS Report SR"), good, QStringLiteral("comment"),
      kit::kMaximumShownCommentLength,
      [&] { return controller->lesionsTableModel()->data(cell()).toString(); },
      [&](const QString& text) {
        EXPECT_TRUE(controller->lesionsTableModel()->setData(cell(), text, Qt::EditRole));
      },
      [&] { controller->followingProcedureComboBox()->setEditText("Biopsy Mammotome"); }));
}

TEST_F(BSRWindowControllerTest, OpeningAndClosingOnAStudyWithoutAStateWritesNothing) {
  open();
  controller->diagram()->repaint();
  closeWindow();
  EXPECT_TRUE(seriesOf(515253, "Corvia BI-RADS Report SR").isEmpty());
}

TEST_F(BSRWindowControllerTest, TheLanguageSwitchRenamesTheListsKeepsTheChoicesAndThePhysician) {
  open();
  EXPECT_TRUE(conclusion().contains("Performing Physician: Curie Marie"))
      << conclusion().toStdString();
  controller->breastDensityPopUpButton()->setCurrentIndex(0);
  controller->biradsPopUpButton()->setCurrentIndex(7);
  controller->setReportLanguage("fr");
  EXPECT_TRUE(conclusion().contains(QString::fromUtf8("Médecin réalisateur : Curie Marie")));
  EXPECT_EQ(controller->breastDensityPopUpButton()->currentIndex(), 0);
  EXPECT_EQ(controller->breastDensityPopUpButton()->currentText(),
            QString::fromUtf8("ACR1 - Seins presque entièrement graisseux"));
  EXPECT_EQ(controller->biradsPopUpButton()->currentIndex(), 7);
  EXPECT_EQ(controller->followingProcedureComboBox()->itemText(0), "Aucune");
  controller->setReportLanguage("en");
  EXPECT_TRUE(conclusion().contains("Performing Physician: Curie Marie"));
}

TEST_F(BSRWindowControllerTest, TheDeleteKeyRemovesSelectedLesionsOnlyFromTheTable) {
  open();
  addLesion(0, "9", "15");
  BSRLesion* second = addLesion(1, "10", "16");
  addLesion(2, "5", "21");
  lesions().setSelectedObjects({second});
  controller->diagram()->setFocus();
  controller->deleteKeyPressed();
  EXPECT_EQ(lesions().count(), 3);
  controller->tableView()->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), controller->tableView());
  controller->deleteKeyPressed();
  ASSERT_EQ(lesions().count(), 2);
  EXPECT_EQ(lesions().arrangedObjects()[1]->index(), 2u);
}

TEST_F(BSRWindowControllerTest, ResetEmptiesEverything) {
  open();
  addLesion(0, "9", "15");
  controller->breastDensityPopUpButton()->setCurrentIndex(1);
  pickBIRADS(3);
  segment("9")->hide();
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  controller->resetAction();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "Reset BI-RADS Report");
  EXPECT_EQ(lesions().count(), 0);
  EXPECT_EQ(controller->breastDensityPopUpButton()->currentIndex(), -1);
  EXPECT_EQ(controller->biradsPopUpButton()->currentIndex(), 0);
  EXPECT_EQ(procedure(), "");
  EXPECT_EQ(conclusion(), "");
  for (const BSRSegment* s : controller->diagram()->controller()->segments())
    EXPECT_EQ(s->state(), BSRSegmentStateNormal);
  EXPECT_EQ(controller->dictionaryRepresentation()->value("breastDensity").toString(), "");
}

TEST_F(BSRWindowControllerTest, ExportNamesAndCSV) {
  open();
  setDefault("ROIPreferMM", false);
  BSRLesion* lesion = addLesion(1, "9", "15");
  lesion->setSize(12.5f);
  lesion->setCharacterization(0);
  EXPECT_EQ(controller->diagramExportName(), "Doe Jane BI-RADS Report Diagram");
  const QString csv = controller->CSVStringIncludingHeaders(true);
  const QStringList lines = csv.split('\n');
  // The lengths' headers name their unit; a distance never given is an empty field.
  EXPECT_EQ(lines[0],
            "\"Index\",\"Type\",\"Size [cm]\",\"Distance [cm]\",\"Characterization\",\"Comment\"");
  EXPECT_EQ(lines[1], "\"1\",\"Pleomorphic Calcifications\",\"12.5\",\"\",\"Benign\",\"\"");
  n2::ScriptedUserInteraction panels;
  n2::ScopedUserInteraction scope(&panels);
  controller->exportAs(5);
  ASSERT_EQ(panels.savePanels.size(), 1u);
  EXPECT_EQ(panels.savePanels[0].suggestedName, "Doe Jane BI-RADS Report Diagram.csv");
}

// The CSV's sizes and distances: a value never given is an empty field, not a number; the
// headers say the unit, and every value is in it.
TEST_F(BSRWindowControllerTest, CSVLengthsAreEmptyWhenNotGivenAndInTheUnitTheHeaderNames) {
  struct Case {
    bool preferMM;
    const char* lesionUnits;  // the unit the lesion was measured in
    float size, distance;
    const char* header;  // the size and distance headers
    const char* fields;  // the size and distance fields
  };
  const Case cases[] = {
      {false, "cm", 0, 0, "\"Size [cm]\",\"Distance [cm]\"", "\"\",\"\""},
      {false, "cm", 1.25f, 0, "\"Size [cm]\",\"Distance [cm]\"", "\"1.25\",\"\""},
      {false, "cm", 0, 4.5f, "\"Size [cm]\",\"Distance [cm]\"", "\"\",\"4.5\""},
      {true, "mm", 12.5f, 40, "\"Size [mm]\",\"Distance [mm]\"", "\"12.5\",\"40\""},
      // Measured before the unit changed: written in the unit the header names.
      {true, "cm", 1.25f, 4, "\"Size [mm]\",\"Distance [mm]\"", "\"12.5\",\"40\""},
      {false, "mm", 12.5f, 0, "\"Size [cm]\",\"Distance [cm]\"", "\"1.25\",\"\""},
  };
  open();
  BSRLesion* lesion = addLesion(1, "9", "15");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preferMM ? "mm " : "cm ") + c.lesionUnits + " " +
                 std::to_string(c.size) + " " + std::to_string(c.distance));
    setDefault("ROIPreferMM", c.preferMM);
    lesion->setUnits(QString::fromLatin1(c.lesionUnits));
    lesion->setSize(c.size);
    lesion->setNippleDistance(c.distance);
    const QStringList lines = controller->CSVStringIncludingHeaders(true).split('\n');
    EXPECT_EQ(lines[0], QStringLiteral("\"Index\",\"Type\",%1,\"Characterization\",\"Comment\"")
                            .arg(QString::fromLatin1(c.header)));
    EXPECT_EQ(lines[1], QStringLiteral("\"1\",\"Pleomorphic Calcifications\",%1,\"\",\"\"")
                            .arg(QString::fromLatin1(c.fields)));
  }
}

// The segment pop-ups of the table offer a lesion only the segments that agree with its place in
// the other view (side and depth band), as the diagram does; a lesion in neither view may take
// any, and a lesion keeps the segment it has among its choices.
TEST_F(BSRWindowControllerTest, TheTablesSegmentChoicesAgreeWithTheOtherView) {
  open();
  BSRLesion* both = addLesion(0, "9", "15");
  BSRLesion* obliqueOnly = addLesion(1, "10", "");
  BSRLesion* none = addLesion(2, "", "");
  BSRLesionsTableModel* model = controller->lesionsTableModel();
  auto choicesOf = [&](int row, int column) {
    auto* delegate = controller->tableView()->itemDelegateForColumn(column);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(delegate->createEditor(controller->tableView()->viewport(),
                                                           option, model->index(row, column)));
    auto* popUp = qobject_cast<QComboBox*>(editor.get());
    QStringList texts;
    for (int i = 0; popUp && i < popUp->count(); ++i) texts.append(popUp->itemText(i));
    return texts;
  };
  auto agreeing = [&](const BSRSegment* other, const QList<BSRSegment*>& view) {
    QStringList names{QString()};
    for (const BSRSegment* s : view)
      if (!other ||
          (s->side() == other->side() && s->anteroposterior() == other->anteroposterior()))
        names.append(s->name());
    return names;
  };
  const QList<BSRSegment*> oblique = controller->obliqueSegmentsArray();
  const QList<BSRSegment*> craniocaudal = controller->craniocaudalSegmentsArray();
  struct Case {
    BSRLesion* lesion;
    int column;
    QStringList expected;
  };
  const Case cases[] = {
      {both, BSRLesionsTableModel::ColumnObliqueSegment, agreeing(segment("15"), oblique)},
      {both, BSRLesionsTableModel::ColumnCraniocaudalSegment, agreeing(segment("9"), craniocaudal)},
      {obliqueOnly, BSRLesionsTableModel::ColumnCraniocaudalSegment,
       agreeing(segment("10"), craniocaudal)},
      {obliqueOnly, BSRLesionsTableModel::ColumnObliqueSegment, agreeing(nullptr, oblique)},
      {none, BSRLesionsTableModel::ColumnObliqueSegment, agreeing(nullptr, oblique)},
      {none, BSRLesionsTableModel::ColumnCraniocaudalSegment, agreeing(nullptr, craniocaudal)},
  };
  for (const Case& c : cases) {
    const int row = model->rowOfLesion(c.lesion);
    SCOPED_TRACE(std::to_string(row) + " " + std::to_string(c.column));
    const QStringList choices = choicesOf(row, c.column);
    EXPECT_EQ(choices, c.expected);
    // The cell's choice is its segment's position among these.
    const BSRSegment* held = c.column == BSRLesionsTableModel::ColumnObliqueSegment
                                 ? c.lesion->obliqueSegment()
                                 : c.lesion->craniocaudalSegment();
    EXPECT_EQ(model->index(row, c.column).data(Qt::EditRole).toInt(),
              held ? int(choices.indexOf(held->name())) : 0);
  }
  // A lesion in oblique "10" (left) cannot be given a right craniocaudal segment through the
  // table: every position it takes names an agreeing segment.
  const int row = model->rowOfLesion(obliqueOnly);
  const QModelIndex cell = model->index(row, BSRLesionsTableModel::ColumnCraniocaudalSegment);
  const QStringList choices = choicesOf(row, BSRLesionsTableModel::ColumnCraniocaudalSegment);
  ASSERT_GE(choices.size(), 2);
  EXPECT_TRUE(model->setData(cell, 1));
  ASSERT_NE(obliqueOnly->craniocaudalSegment(), nullptr);
  EXPECT_EQ(obliqueOnly->craniocaudalSegment()->name(), choices[1]);
  EXPECT_EQ(obliqueOnly->craniocaudalSegment()->side(), segment("10")->side());
  EXPECT_EQ(obliqueOnly->craniocaudalSegment()->anteroposterior(),
            segment("10")->anteroposterior());
  EXPECT_FALSE(model->setData(cell, int(choices.size())));
}

TEST_F(BSRWindowControllerTest, TheTableShowsColourDotsForCharacterizationsAndTheHelpIsPageText) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  open();
  auto* delegate = qobject_cast<kit::ColorDotChoiceDelegate*>(
      controller->tableView()->itemDelegateForColumn(BSRLesionsTableModel::ColumnCharacterization));
  ASSERT_NE(delegate, nullptr);
  const auto choices = delegate->choices();
  ASSERT_EQ(choices.size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(choices[i].color, BSRLesion::colorForCharacterization(i));
  // The help page in the user's (French) language, its apostrophes as written.
  const QString page = controller->biradsWebView()->toPlainText();
  EXPECT_TRUE(page.contains(QString::fromUtf8("bilan d’imagerie"))) << page.toStdString();
  EXPECT_FALSE(page.contains("\\'"));
  controller->showBIRADSInfo();
  EXPECT_TRUE(controller->biradsPopover()->isVisible());
  controller->showBIRADSInfo();
  EXPECT_FALSE(controller->biradsPopover()->isVisible());
}

TEST_F(BSRWindowControllerTest, TheRandomLesionActionIsOfferedOnlyInDebug) {
  ASSERT_NO_FATAL_FAILURE(randomLesionOnlyInDebug(
      [&] { return lesions().count(); },
      [&] {
        EXPECT_NE(lesions().arrangedObjects()[0]->obliqueSegment(), nullptr);
        EXPECT_NE(lesions().arrangedObjects()[0]->craniocaudalSegment(), nullptr);
      }));
}

TEST_F(BSRWindowControllerTest, TheReportTakesTheDiagramWithoutButtonsAndLeavesTheViewAsItWas) {
  open();
  BSRLesion* lesion = addLesion(3, "9", "15");
  BSRDiagramController* diagram = controller->diagram()->controller();
  diagram->mouseDown(controller->diagram()->transform().map(QPointF(90, 200)));
  diagram->mouseUp(controller->diagram()->transform().map(QPointF(90, 200)));
  diagram->showAllCharacterizationButtons();
  const QRect frame = controller->diagram()->geometry();
  const QTransform fit = controller->diagram()->transform();
  lesions().setSelectedObjects({lesion});
  controller->bsrReport()->setOutputType(0);
  controller->createReport();
  BSRReport* report = controller->bsrReport();
  EXPECT_TRUE(report->svgData().contains("<svg"));
  EXPECT_EQ(report->lesions(), QList<BSRLesion*>{lesion});
  EXPECT_EQ(report->infoDictionary().value("PATIENT_NAME").toString(), "Doe Jane");
  EXPECT_EQ(report->infoDictionary().value("BIRADS").toString(), "");
  EXPECT_FALSE(report->infoDictionary().contains("BREAST_DENSITY"));
  EXPECT_EQ(controller->diagram()->geometry(), frame);
  EXPECT_EQ(controller->diagram()->transform(), fit);
  for (const auto& b : diagram->lesionButtons()) EXPECT_FALSE(b->hidden());
  for (const auto& b : diagram->characterizationButtons()) EXPECT_TRUE(b->hidden());
  EXPECT_EQ(report->htmlString().count("data:image/svg+xml;base64,"), 2);  // icon, diagram
}

TEST_F(BSRWindowControllerTest, ThePDFReportIsOneToSign) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  open();
  BSRLesion* lesion = addLesion(2, "5", "15");
  lesion->setSize(7.5f);
  lesion->setCharacterization(2);
  controller->breastDensityPopUpButton()->setCurrentIndex(1);
  pickBIRADS(5);
  controller->followingProcedureComboBox()->setEditText("Biopsy Ultrasound");
  controller->conclusionTextView()->setPlainText("Suspicious round mass of the right breast.");
  const QString path = bsrtest::processFolder() + "/birads.pdf";
  ASSERT_TRUE(writePDFReport(controller->bsrReport(), path, "BSR_TEST_REPORT_COPY"));
  QString text;
  ASSERT_TRUE(reporttesting::pdfText(path, &text));
  for (const char* expected : {"Doe", "ACR2 - Scattered areas of fibroglandular density",
                               "BI-RADS 4 - Suspicious abnormality", "Biopsy Ultrasound",
                               "Suspicious round mass of the right breast.",
                               "Round Circumscribed Mass", "7.5 cm", "Suspect"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                            << text.toStdString();
  EXPECT_FALSE(text.contains("<<"));
}

// ---------------------------------------------------------------------------------------------
// One language per report, numbers as shown, text as typed, plausible lengths, the keyboard.

TEST_F(BSRWindowControllerTest, AReportKeepsItsLanguageWhenAnotherWindowSwitches) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  setReportLanguage("fr");
  open();
  // Another plug-in's window (the liver report of another patient) switches to English: it
  // writes the shared setting, which this window must not follow.
  setReportLanguage("en");
  addLesion(2, "5", "15");
  pickBIRADS(3);  // BI-RADS 2: the sentence and "None" in the report's language
  const QString frenchSentence = reportLocalizedString(kNoAbnormality);
  ASSERT_NE(frenchSentence, kNoAbnormality);
  EXPECT_TRUE(conclusion().contains(frenchSentence)) << conclusion().toStdString();
  EXPECT_FALSE(conclusion().contains(kNoAbnormality));
  EXPECT_EQ(procedure(), "Aucune");
  EXPECT_EQ(controller->reportLanguage(), "fr");
  EXPECT_EQ(lesions().arrangedObjects().first()->typeString(),
            QString::fromUtf8("Masse ronde circonscrite"));
  const QString path = bsrtest::processFolder() + "/birads-fr.pdf";
  ASSERT_TRUE(writePDFReport(controller->bsrReport(), path));
  QString text;
  ASSERT_TRUE(reporttesting::pdfText(path, &text));
  for (const char* french : {"Conduite", "Aucune", "Masse ronde circonscrite"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(french))) << french << "\n" << text.toStdString();
  for (const char* english :
       {"Following procedure", "None", "Round Circumscribed Mass", "There's no significant"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(english))) << english << "\n"
                                                            << text.toStdString();
}

TEST_F(BSRWindowControllerTest, WhatTheProgramPutInFollowsASwitchWhatWasTypedStays) {
  struct Case {
    const char* name;
    QString procedureBefore;  // in French
    QString procedureAfter;   // once switched to English
  };
  const Case cases[] = {
      {"picked from the list", QString::fromUtf8("Biopsie sous échographie"), "Biopsy Ultrasound"},
      {"the rules' \"None\"", "Aucune", "None"},
      {"typed", QString::fromUtf8("Contrôle dans 6 mois"),
       QString::fromUtf8("Contrôle dans 6 mois")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setReportLanguage("fr");
    open();
    controller->conclusionTextView()->setPlainText("Kyste.");
    pickBIRADS(3);  // the French sentence goes in
    controller->followingProcedureComboBox()->setEditText(c.procedureBefore);
    controller->setReportLanguage("en");
    EXPECT_EQ(procedure(), c.procedureAfter);
    EXPECT_EQ(conclusion(), QString::fromUtf8("Kyste.\n\n") + kNoAbnormality);
    closeWindow();
    // Saved in English, opened in French: the program's texts read in French again.
    setReportLanguage("fr");
    open();
    EXPECT_EQ(conclusion(),
              QString::fromUtf8("Kyste.\n\n") + reportLocalizedString(kNoAbnormality));
    EXPECT_EQ(procedure(), c.procedureBefore);
    closeWindow();
  }
}

TEST_F(BSRWindowControllerTest, LengthsPrintAsTheTableShowsThemInTheReportsLanguage) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  struct Case {
    const char* language;
    float size;
    const char* cell;  // the table, the PDF (with the unit) and the CSV (without) alike
    const char* csv;
  };
  const Case cases[] = {{"en", 9.958163f, "9.958163 cm", "9.958163"},
                        {"fr", 0.5f, "0,5 cm", "0,5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    TearDown();
    SetUp();
    setReportLanguage(c.language);
    open();
    BSRLesion* lesion = addLesion(2, "5", "15");
    lesion->setSize(c.size);
    BSRLesionsTableModel* model = controller->lesionsTableModel();
    const QString cell =
        model->index(0, BSRLesionsTableModel::ColumnSize).data(Qt::DisplayRole).toString();
    EXPECT_EQ(cell, QString::fromUtf8(c.cell));
    EXPECT_TRUE(controller->CSVStringIncludingHeaders(false).contains(
        QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.csv))))
        << controller->CSVStringIncludingHeaders(false).toStdString();
    const QString path = bsrtest::processFolder() + "/birads-" + c.language + ".pdf";
    ASSERT_TRUE(writePDFReport(controller->bsrReport(), path));
    QString text;
    ASSERT_TRUE(reporttesting::pdfText(path, &text));
    EXPECT_TRUE(text.contains(cell)) << text.toStdString();
    closeWindow();
  }
}

TEST_F(BSRWindowControllerTest, TypedTextIsPrintedAsTypedWholeAndUnderItsHeading) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  open();
  const QString run(10000, QLatin1Char('x'));
  QString lines;
  for (int i = 0; i < 150; ++i) lines += QStringLiteral("Line %1 of the conclusion.\n").arg(i);
  controller->conclusionTextView()->setPlainText(QStringLiteral("Typed <br> and <b>bold</b>.\n") +
                                                 lines + run);
  addLesion(2, "5", "15")->setComment(QStringLiteral("A <br> comment"));
  const QString path = bsrtest::processFolder() + "/birads-typed.pdf";
  ASSERT_TRUE(writePDFReport(controller->bsrReport(), path));
  QString text;
  ASSERT_TRUE(reporttesting::pdfText(path, &text));
  EXPECT_TRUE(text.contains("Typed <br> and <b>bold</b>.")) << text.toStdString();
  EXPECT_TRUE(text.contains("A <br> comment")) << text.toStdString();
  // The run without a blank is broken over lines, never cut at the page's edge.
  EXPECT_EQ(text.count(QLatin1Char('x')), run.size());
  // The heading begins the page of the conclusion's first line.
  const QStringList pages = text.split(QLatin1Char('\f'));
  for (const QString& page : pages) {
    if (!page.contains(QRegularExpression(QStringLiteral("^\\s*Conclusion\\s*$"),
                                          QRegularExpression::MultilineOption)))
      continue;
    EXPECT_TRUE(page.contains("Typed <br>")) << "the heading stands alone:\n" << page.toStdString();
  }
}

// Typed into the table's own editor, as the radiologist types: a comma or a point before the
// decimals in either report language, never a thousands separator; what is refused (beyond what
// a breast holds, not a plain number) keeps the length it had and says why in the window, where
// it stays once the editor has closed.
TEST_F(BSRWindowControllerTest, ATypedLengthReadsAsMeantOrIsRefusedAloudInTheWindow) {
  open();
  BSRLesion* lesion = addLesion(2, "5", "15");
  QTableView* table = controller->tableView();
  const QString beyond = QStringLiteral("Not taken: no breast holds a length over 50 cm.");
  const QString notANumber = QStringLiteral(
      "Not taken: \u201C%1\u201D is not a plain number. Type the digits with a point or a comma "
      "before the decimals, without thousands separators.");
  struct Case {
    const char* language;
    int column;
    const char* typed;
    float kept;  // 0: refused, the length as it was (2)
    bool notANumber = false;
  };
  const Case cases[] = {
      {"en", BSRLesionsTableModel::ColumnSize, "0,045", 0.045f},
      {"en", BSRLesionsTableModel::ColumnSize, "12,5", 12.5f},
      {"fr", BSRLesionsTableModel::ColumnSize, "1,5", 1.5f},
      {"en", BSRLesionsTableModel::ColumnSize, "50", 50},
      {"en", BSRLesionsTableModel::ColumnSize, "50,1", 0},
      {"fr", BSRLesionsTableModel::ColumnSize, "50,1", 0},
      {"en", BSRLesionsTableModel::ColumnSize, "900", 0},
      {"fr", BSRLesionsTableModel::ColumnDistance, "12.25", 12.25f},
      {"en", BSRLesionsTableModel::ColumnDistance, "1e3", 0, true},
      {"en", BSRLesionsTableModel::ColumnDistance, "1,000.5", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.typed);
    controller->setReportLanguage(QString::fromLatin1(c.language));
    lesion->setSize(2);
    lesion->setNippleDistance(2);
    const QString typed = QString::fromLatin1(c.typed);
    ASSERT_TRUE(reporttesting::editCell(table, table->model()->index(0, c.column), &typed,
                                        reporttesting::LeaveEditor::Return));
    const float kept =
        c.column == BSRLesionsTableModel::ColumnSize ? lesion->size() : lesion->nippleDistance();
    EXPECT_EQ(kept, c.kept > 0 ? c.kept : 2.0f);
    const QString told = c.kept > 0 ? QString() : c.notANumber ? notANumber.arg(typed) : beyond;
    EXPECT_EQ(reporttesting::refusalNote(controller->window()), told);
  }
}

TEST_F(BSRWindowControllerTest, TabLeavesTheConclusionAndTheTableAfterItsLastCell) {
  open();
  addLesion(2, "5", "15");
  QTextEdit* conclusion = controller->conclusionTextView();
  conclusion->setPlainText("Normal.");
  conclusion->setFocus();
  QTest::keyClick(conclusion, Qt::Key_Tab);
  EXPECT_EQ(conclusion->toPlainText(), "Normal.");
  EXPECT_FALSE(conclusion->hasFocus());

  QTableView* table = controller->tableView();
  table->setFocus();
  const QModelIndex last = table->model()->index(0, table->model()->columnCount() - 1);
  table->setCurrentIndex(last);
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_FALSE(table->hasFocus()) << "Tab went back into the table";
  // And from the last cell's editor: what was typed is kept.
  table->setFocus();
  table->setCurrentIndex(last);
  table->edit(last);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, table);
  QTest::keyClicks(editor, "Firm");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(last.data().toString(), "Firm");
  EXPECT_FALSE(table->isAncestorOf(QApplication::focusWidget()) ||
               QApplication::focusWidget() == table);
}

// ---------------------------------------------------------------------------------------------
// From the study to the signed report and back, as a radiologist goes: the lesion dragged out of
// its type button into both views and characterized with the mouse, measured in the table, the
// report's fields chosen, the DICOM PDF made, the lesions exported, the window closed and opened
// again. Every file written is read by an outside reader. The study's names are hostile text.

// What an outside program prints on its standard output; a failure when it cannot run or fails.
QString runReader(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList dciodvfyErrors(const QString& path) {
  QProcess verifier;
  verifier.setProcessChannelMode(QProcess::MergedChannels);
  verifier.start(QStringLiteral("dciodvfy"), {path});
  if (!verifier.waitForFinished(60000)) return {QStringLiteral("dciodvfy did not run")};
  return QString::fromLocal8Bit(verifier.readAll())
      .split('\n')
      .filter(QRegularExpression("^Error"));
}

class EndToEndTest : public BSRWindowControllerTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"python3", "dciodvfy", "dcm2pdf", "pdftotext"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << "no " << tool;
    BSRWindowControllerTest::SetUp();
    // A second study whose names are markup and quotes.
    bsrtest::StudySpec spec;
    spec.patientName = QStringLiteral("<b>O'Hara</b>^Ann & \"Co\"");
    spec.performingPhysician = QStringLiteral("<i>Curie</i>^Marie");
    study = bsrtest::addStudy(db.get(), spec);
    ASSERT_NE(study, nullptr);
    delete viewer.data();
    viewer = hosttesting::openViewer(study);
    ASSERT_NE(viewer, nullptr);
  }
  BSRDiagramView* view() const { return controller->diagram(); }
  // The widget's (y-down) point of a point of the view (y-up).
  QPoint widgetPoint(const QPointF& viewPoint) const {
    return QPoint(qRound(viewPoint.x()), qRound(view()->height() - viewPoint.y()));
  }
  // A point well inside a segment (the one farthest from its edge on a 2-unit grid), in view
  // units.
  QPointF inside(const char* name) const {
    const QPainterPath& path = segment(name)->path();
    const QRectF box = path.boundingRect();
    QPointF best = box.center();
    double bestMargin = -1;
    for (double y = box.top() + 1; y < box.bottom(); y += 2) {
      for (double x = box.left() + 1; x < box.right(); x += 2) {
        double margin = 0;
        for (double r = 2; r <= 12 && margin == r - 2; r += 2) {
          bool in = true;
          for (const QPointF d : {QPointF(r, 0), QPointF(-r, 0), QPointF(0, r), QPointF(0, -r)})
            in = in && path.contains(QPointF(x, y) + d);
          if (in) margin = r;
        }
        if (margin > bestMargin) {
          bestMargin = margin;
          best = QPointF(x, y);
        }
      }
    }
    return view()->transform().map(best);
  }
  void press(const QPointF& at) {
    view()->repaint();  // buttons are hit where they were last drawn
    QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, widgetPoint(at));
  }
  void dragTo(const QPointF& to) {
    const QPoint p = widgetPoint(to);
    QMouseEvent move(QEvent::MouseMove, QPointF(p), view()->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &move);
    view()->repaint();
  }
  void release(const QPointF& at) {
    QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, widgetPoint(at));
    view()->repaint();
  }
  void drag(const QPointF& from, const QPointF& to) {
    press(from);
    dragTo((from + to) / 2);
    dragTo(to);
    release(to);
  }
  QPointF typeButton(int type) const {
    return view()->controller()->lesionButtons()[size_t(type)]->frame().center();
  }
  void edit(int row, int column, const QVariant& value) {
    BSRLesionsTableModel* model = controller->lesionsTableModel();
    ASSERT_TRUE(model->setData(model->index(row, column), value));
  }
};

TEST_F(EndToEndTest, FromTheStudyThroughTheMouseToTheSignedReportItsFilesAndBack) {
  setDefault("ROIPreferMM", true);
  open();
  view()->repaint();

  // A round mass dragged into oblique "5"; only its type's button stays pressable; its second
  // marker dragged into craniocaudal "15"; then "Suspect" over the selected marker.
  drag(typeButton(2), inside("5"));
  ASSERT_EQ(lesions().count(), 1);
  BSRLesion* lesion = lesions().arrangedObjects()[0];
  EXPECT_EQ(lesion->type(), 2);
  EXPECT_EQ(lesion->obliqueSegment(), segment("5"));
  EXPECT_FALSE(view()->controller()->lesionButtons()[3]->enabled());
  drag(typeButton(2), inside("15"));
  ASSERT_EQ(lesions().count(), 1);
  EXPECT_EQ(lesion->craniocaudalSegment(), segment("15"));
  const QPointF marker = lesion->obliqueRepresentation()->frame().center();
  press(view()->transform().map(marker));
  release(view()->transform().map(marker));
  const QRectF suspect = view()->controller()->characterizationButtons()[2]->frame();
  press(view()->transform().map(suspect.center()));
  release(view()->transform().map(suspect.center()));
  EXPECT_EQ(lesion->characterization(), 2);
  // A second lesion, calcifications, in the left breast only.
  drag(typeButton(1), inside("10"));
  ASSERT_EQ(lesions().count(), 2);

  // Measured and commented in the table, the report's fields chosen.
  edit(0, BSRLesionsTableModel::ColumnSize, 7.5);
  edit(0, BSRLesionsTableModel::ColumnDistance, 40);
  edit(0, BSRLesionsTableModel::ColumnComment, QStringLiteral("irregular <margins>"));
  controller->breastDensityPopUpButton()->setCurrentIndex(3);
  pickBIRADS(5);
  controller->followingProcedureComboBox()->setEditText("Biopsy Ultrasound");
  controller->conclusionTextView()->setPlainText("Suspicious mass, upper outer right breast.");
  const QRectF obliqueFrame = lesion->obliqueRepresentation()->frame();
  const QRectF craniocaudalFrame = lesion->craniocaudalRepresentation()->frame();

  // The diagram filed in the study as an image the checker passes.
  controller->addDiagramToDatabase();
  const QList<DicomSeries*> diagrams = seriesOf(854691, "Corvia BI-RADS Report Diagram");
  ASSERT_EQ(diagrams.size(), 1);
  EXPECT_EQ(dciodvfyErrors(diagrams.first()->images().first()->completePath()), QStringList());

  // The DICOM PDF goes into the study; the checker passes it and its page reads as written.
  n2::ScriptedUserInteraction panels;
  const QString csvPath = bsrtest::processFolder() + "/lesions.csv";
  panels.savePanelAnswers = {csvPath};
  n2::ScopedUserInteraction scope(&panels);
  QSignalSpy written(controller->bsrReport(), &BSRReport::outputWritten);
  controller->createDICOMPDFReport();
  ASSERT_TRUE(written.wait(60000) || written.count() > 0);
  const QString dicomPDF = written.first().first().toString();
  EXPECT_EQ(dciodvfyErrors(dicomPDF), QStringList());
  const QString pdf = bsrtest::processFolder() + "/report.pdf";
  runReader("dcm2pdf", {dicomPDF, pdf});
  const QString page = runReader("pdftotext", {"-layout", pdf, "-"});
  for (const char* expected :
       {"<b>O'Hara</b> Ann & \"Co\"", "<i>Curie</i> Marie", "ACR4 - Extremely dense",
        "BI-RADS 4 - Suspicious abnormality", "Biopsy Ultrasound",
        "Suspicious mass, upper outer right breast.", "Round Circumscribed Mass", "7.5 mm", "40 mm",
        "Suspect", "irregular <margins>", "Pleomorphic Calcifications"})
    EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                            << page.toStdString();
  EXPECT_FALSE(page.contains("<<"));

  // The lesions as CSV, read by Python's csv module.
  controller->exportAs(5);
  const QString rows = runReader(
      "python3", {"-c",
                  "import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
                  "newline='')))))",
                  csvPath});
  EXPECT_EQ(QJsonDocument::fromJson(rows.toUtf8()).array().at(1).toArray().toVariantList(),
            (QVariantList{"1", "Round Circumscribed Mass", "7.5", "40", "Suspect",
                          "irregular <margins>"}));

  // Closed: the saved state is an SR the checker passes, holding a property list Python reads.
  closeWindow();
  const QList<DicomSeries*> srs = seriesOf(515253, "Corvia BI-RADS Report SR");
  ASSERT_EQ(srs.size(), 1);
  const QString srPath = srs.first()->images().first()->completePath();
  EXPECT_EQ(dciodvfyErrors(srPath), QStringList());
  const QString plistPath = bsrtest::processFolder() + "/state.plist";
  {
    QFile plist(plistPath);
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write(SRAnnotation(srPath).dataEncapsulated());
  }
  const QJsonObject state =
      QJsonDocument::fromJson(
          runReader("python3", {"-c",
                                "import json,plistlib,sys; "
                                "print(json.dumps(plistlib.load(open(sys.argv[1],'rb'))))",
                                plistPath})
              .toUtf8())
          .object();
  EXPECT_EQ(state["birads"].toString(), "BI-RADS 4 - Suspicious abnormality");
  EXPECT_EQ(state["followingProcedure"].toString(), "Biopsy Ultrasound");
  const QJsonArray saved = state["lesions"].toArray();
  ASSERT_EQ(saved.size(), 2);
  const QJsonObject first = saved[0].toObject();
  EXPECT_EQ(first["type"].toInt(), 2);
  EXPECT_EQ(first["characterization"].toInt(), 2);
  EXPECT_DOUBLE_EQ(first["size"].toDouble(), 7.5);
  EXPECT_EQ(first["units"].toString(), "mm");
  EXPECT_EQ(first["obliqueSegmentName"].toString(), "5");
  EXPECT_EQ(first["craniocaudalSegmentName"].toString(), "15");

  // Opened again: all back.
  open();
  ASSERT_EQ(lesions().count(), 2);
  const BSRLesion* back = lesions().arrangedObjects()[0];
  EXPECT_EQ(back->type(), 2);
  EXPECT_EQ(back->characterization(), 2);
  EXPECT_FLOAT_EQ(back->size(), 7.5f);
  EXPECT_FLOAT_EQ(back->nippleDistance(), 40.f);
  EXPECT_EQ(back->comment(), "irregular <margins>");
  EXPECT_EQ(back->obliqueRepresentation()->frame(), obliqueFrame);
  EXPECT_EQ(back->craniocaudalRepresentation()->frame(), craniocaudalFrame);
  EXPECT_EQ(lesions().arrangedObjects()[1]->obliqueSegment(), segment("10"));
  EXPECT_EQ(lesions().arrangedObjects()[1]->craniocaudalSegment(), nullptr);
  EXPECT_EQ(controller->breastDensityPopUpButton()->currentIndex(), 3);
  EXPECT_EQ(controller->biradsPopUpButton()->currentIndex(), 5);
  EXPECT_EQ(procedure(), "Biopsy Ultrasound");
  EXPECT_EQ(conclusion(), "Suspicious mass, upper outer right breast.");
}

}  // namespace
}  // namespace bsr
