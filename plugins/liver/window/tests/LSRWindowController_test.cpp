// The liver report window on a study of a private database: lesions placed on the diagram with
// the mouse, edited in the table and the size field, the PDF report a radiologist signs, the SR
// written at close and read back, the unit switch, the series and exports, the language switch,
// the delete keys, the report's diagram and reset.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

#include "ColorDotChoiceDelegate.h"
#include "LSR3DDiagramView.h"
#include "LSRBundle.h"
#include "LSRDiagramController.h"
#include "LSRDiagramView.h"
#include "LSRLesion.h"
#include "LSRLesionsArrayController.h"
#include "LSRLesionsTableModel.h"
#include "LSRLiverGeometry.h"
#include "LSRReport.h"
#include "LSRSegment.h"
#include "LSRWindowController.h"
#include "ReportStateStore.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "framework/testing/ReportWindowTest.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"
#include "kit/FindingsTableModel.h"
#include "kit/SavedState.h"

namespace lsr {
namespace {

// A point well inside the segment named `name`: the centre of its number's box.
QPointF pointIn(const char* name) {
  for (const LSRLiverGeometry::Title& title : LSRLiverGeometry::titles())
    if (title.text == QLatin1String(name)) return title.rect.translated(0, 1).center();
  return QPointF(-1, -1);
}
const QPointF kOutsideLiver(1100, 300);

using reporttesting::LeaveEditor;

class LSRWindowControllerTest
    : public reporttesting::ReportWindowTest<lsrtest::WindowTest, LSRWindowController,
                                             lsrtest::StudySpec> {
 protected:
  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  LSRLesionsArrayController& lesions() { return *controller->lesionsArrayController(); }
  // Types `text` over what `field` shows, as the user does, and presses Return.
  static void typeInto(QLineEdit* field, const char* text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromUtf8(text));
    QTest::keyClick(field, Qt::Key_Return);
  }
  LSRSegment* segment(const char* name) const {
    for (LSRSegment* s : controller->diagram()->segments())
      if (s->name() == QLatin1String(name)) return s;
    return nullptr;
  }
  QList<DicomSeries*> seriesOf(int number, const QString& description) const {
    QList<DicomSeries*> out;
    for (DicomSeries* s : study->series())
      if (s->id() == number && s->name() == description) out << s;
    return out;
  }

  // The mouse on the 2D diagram, at design points, through the view's own fit.
  QPointF widgetPoint(const QPointF& design) const {
    LSRDiagramView* view = controller->diagram();
    const QPointF o = view->designPointFromWidgetPoint({0, 0});
    const QPointF x = view->designPointFromWidgetPoint({1, 0}) - o;
    const QPointF y = view->designPointFromWidgetPoint({0, 1}) - o;
    return QTransform(x.x(), x.y(), y.x(), y.y(), o.x(), o.y()).inverted().map(design);
  }
  void mouse(QEvent::Type type, const QPointF& design, Qt::MouseButton button,
             Qt::MouseButtons buttons) {
    LSRDiagramView* view = controller->diagram();
    const QPointF local = widgetPoint(design);
    QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, {});
    QApplication::sendEvent(view, &event);
  }
  void gesture(const QPointF& from, const QList<QPointF>& drags = {}) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPointF& p : drags) mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, drags.isEmpty() ? from : drags.last(), Qt::LeftButton,
          Qt::NoButton);
  }
  void setCell(int row, int column, const QVariant& value, int role = Qt::EditRole) {
    LSRLesionsTableModel* model = controller->lesionsTableModel();
    ASSERT_TRUE(model->setData(model->index(row, column), value, role)) << row << "," << column;
  }
  QString conclusion() const { return controller->conclusionTextView()->toPlainText(); }
};

// What a radiologist does from start to end: lesions placed, moved and sized on the diagram,
// described in the table, a PDF report, the window closed and opened again, the unit switched.
TEST_F(LSRWindowControllerTest, LesionsPlacedReportedSavedAndReadBack) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  setDefault("ROIPreferMM", true);
  open();
  EXPECT_TRUE(
      controller->window()->windowTitle().startsWith("Liver Report \u2013 \u2068Doe Jane\u2069"))
      << controller->window()->windowTitle().toStdString();
  const QPointF in8 = pointIn("8"), in4b = pointIn("4b"), in5 = pointIn("5"), in7 = pointIn("7");
  gesture(in8, {in8 + QPointF(30, -70)});      // sized to 70
  gesture(in4b);                               // a click: size 25
  controller->diagram()->repaint();            // the icons' discs
  gesture(in4b, {in4b + QPointF(5, 5), in5});  // moved into "5"
  gesture(in7, {kOutsideLiver});               // created in "7", released outside: kept
  ASSERT_EQ(lesions().count(), 3);
  const QList<LSRLesion*> placed = lesions().arrangedObjects();
  EXPECT_EQ(placed[0]->segment(), segment("8"));
  EXPECT_FLOAT_EQ(placed[0]->iconSize(), 70);
  EXPECT_EQ(placed[1]->segment(), segment("5"));
  EXPECT_EQ(placed[2]->segment(), segment("7"));
  for (const LSRSegment* s : controller->diagram()->segments())
    EXPECT_EQ(s->state(), LSRSegmentStateNormal);
  EXPECT_EQ(controller->diagram3D()->highlightedSegment(), 0);

  // The first lesion described in the table and the size field.
  lesions().setSelectedObjects({placed[0]});
  QLineEdit* size = controller->lesionSizeTextField();
  EXPECT_EQ(size->placeholderText(), "mm");
  ASSERT_TRUE(size->isEnabled());
  typeInto(size, "25");
  EXPECT_FLOAT_EQ(placed[0]->sizeInCentimeters(), 2.5f);
  setCell(0, LSRLesionsTableModel::ColumnFirstCharacteristic + int(LSRWashOut), Qt::Checked,
          Qt::CheckStateRole);
  setCell(0, LSRLesionsTableModel::ColumnFirstCharacteristic + int(LSRHypervascular), Qt::Checked,
          Qt::CheckStateRole);
  setCell(0, LSRLesionsTableModel::ColumnDiagnostic, 3);
  setCell(0, LSRLesionsTableModel::ColumnComment, "arterial \"blush\", <washout>");
  setCell(1, LSRLesionsTableModel::ColumnDiagnostic, 1);
  const QModelIndex sizeCell =
      controller->lesionsTableModel()->index(0, LSRLesionsTableModel::ColumnSize);
  EXPECT_EQ(sizeCell.data().toString(), "25 mm");
  controller->conclusionTextView()->setPlainText(
      "Hypervascular lesion of segment 8.\n"
      "Benign lesion of segment 5.");

  // The PDF report.
  const QString path = lsrtest::processFolder() + "/liver.pdf";
  ASSERT_TRUE(writePDFReport(controller->lsrReport(), path, "LSR_TEST_REPORT_COPY"));
  QString text;
  ASSERT_TRUE(reporttesting::pdfText(path, &text));
  for (const char* expected :
       {"Liver Report", "Doe Jane", "ACC-7", "Curie", "25 mm", "Hypervascular, Wash Out",
        "Certainly Malignant", "Benign", "arterial \"blush\", <washout>",
        "Hypervascular lesion of segment 8.", "Benign lesion of segment 5."})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                            << text.toStdString();
  EXPECT_FALSE(text.contains("<<"));
  EXPECT_FALSE(text.contains("{{"));

  // Closed: the state goes into the study; opened again: all back, unselected.
  closeWindow();
  ASSERT_EQ(seriesOf(5152, "Corvia Liver SR").size(), 1);
  open();
  ASSERT_EQ(lesions().count(), 3);
  const QList<LSRLesion*> back = lesions().arrangedObjects();
  EXPECT_EQ(back[0]->number(), 1);
  EXPECT_EQ(back[0]->segment(), segment("8"));
  EXPECT_FLOAT_EQ(back[0]->size(), 25);
  EXPECT_TRUE(back[0]->characteristic(LSRWashOut));
  EXPECT_FALSE(back[0]->characteristic(LSRCyst));
  EXPECT_EQ(back[0]->diagnostic(), 3);
  EXPECT_EQ(back[0]->diagnosticComment(), "arterial \"blush\", <washout>");
  EXPECT_EQ(back[1]->segment(), segment("5"));
  EXPECT_EQ(back[2]->segment(), segment("7"));
  EXPECT_EQ(back[2]->number(), 3);
  EXPECT_TRUE(lesions().selectedObjects().isEmpty());
  EXPECT_EQ(conclusion(), "Hypervascular lesion of segment 8.\nBenign lesion of segment 5.");
  const QStringList csv = controller->CSVStringIncludingHeaders(true).split('\n');
  ASSERT_EQ(csv.size(), 5);
  EXPECT_TRUE(csv[1].contains("\"2.5\",\"70.000000\",\"Certainly Malignant\""))
      << csv[1].toStdString();

  // The unit switched in the viewer closes the window; reopened, the size reads in centimetres.
  setDefault("ROIPreferMM", false);
  settle();
  EXPECT_TRUE(controller.isNull());
  controller.clear();
  open();
  lesions().setSelectedObjects({lesions().arrangedObjects()[0]});
  EXPECT_FLOAT_EQ(lesions().arrangedObjects()[0]->size(), 2.5f);
  EXPECT_EQ(controller->lesionSizeTextField()->text(), "2.5 cm");
  EXPECT_EQ(controller->lesionSizeTextField()->placeholderText(), "cm");
  EXPECT_EQ(
      controller->lesionsTableModel()->headerData(LSRLesionsTableModel::ColumnSize, Qt::Horizontal),
      "Size [cm]");
}

// A characteristic missing from a saved lesion, or not a flag, is not set: neither present nor
// absent in the table and the CSV. The state is told as read in part, never saved over without
// an edit, and on an edit what was not read goes back as it was stored.
TEST_F(LSRWindowControllerTest, FitsASmallScreenInEveryLanguage) {
  ASSERT_NO_FATAL_FAILURE(fitsSmallScreen());
}

TEST_F(LSRWindowControllerTest, AFlagMissingOrMistypedIsNotSetToldAndNeitherOverwrittenNorLost) {
  open();
  std::unique_ptr<LSRLesion> refused;
  LSRLesion* lesion = lesions().add(refused);
  lesion->setSegment(segment("6"));
  lesion->setSize(2.5f);
  lesion->setDiagnostic(LSRDiagnosticCertainlyMalignant);
  for (LSRCharacteristic c :
       {LSRHypervascular, LSRWashOut, LSRDWIRestriction, LSRContrastEnhancement})
    lesion->setCharacteristic(c, true);
  lesion->placeInSegmentIfUnplaced();
  const QVariantMap stored = lesion->dictionaryRepresentation();
  lesions().removeAllObjects();
  closeWindow();
  const lsr::ReportStateStore store(5152, QStringLiteral("Corvia Liver SR"));
  auto state = [&](const QVariantMap& changes, const QVariantMap& top = {}) {
    QVariantMap l = stored;
    for (auto it = changes.begin(); it != changes.end(); ++it)
      it.value().isValid() ? void(l.insert(it.key(), it.value())) : void(l.remove(it.key()));
    QVariantMap st{{"lesions", QVariantList{l}},
                   {"conclusion", "Hepatocellular carcinoma."},
                   {"sizeUnits", LSRLesion::defaultUnits()}};
    for (auto it = top.begin(); it != top.end(); ++it) st.insert(it.key(), it.value());
    return st;
  };
  const QList<LSRCharacteristic> four = {LSRWashOut, LSRHypervascular, LSRDWIRestriction,
                                         LSRContrastEnhancement};
  struct Case {
    const char* name;
    QVariantMap changes;
    QList<LSRCharacteristic> notSet;
    QVariantMap top = {};
    QStringList told = {};  // besides the changed keys
    float size = 2.5f;      // shown, in centimetres
  } cases[] = {
      {"the four flags missing",
       {{"washOut", QVariant()},
        {"hypervascular", QVariant()},
        {"DWIRestriction", QVariant()},
        {"contrastEnhancement", QVariant()}},
       four},
      {"wash-out as a text", {{"washOut", QStringLiteral("yes")}}, {LSRWashOut}},
      {"a diagnostic missing", {{"diagnostic", QVariant()}}, {}},
      // A unit this version does not know: no size is guessed from it.
      {"an unknown unit",
       {},
       {},
       {{"sizeUnits", QStringLiteral("in")}},
       {"\"sizeUnits\" in the unknown unit \"in\"", "\"size\" in the unknown unit"},
       0.f},
      {"an icon size beyond the diagram's", {{"iconSize", 250.0}}, {}, {}, {"250 is outside"}},
      {"a diagnostic of no class", {{"diagnostic", 7}}, {}, {}, {"7 is outside 0..3"}},
      // Larger than a liver: left out, as the table and the size field refuse it.
      {"a size beyond what a liver holds",
       {{"size", 1000.0}},
       {},
       {{"sizeUnits", QStringLiteral("cm")}},
       {"1000 cm is longer than the plausible 400 mm"},
       0.f},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    const QVariantMap written = state(test.changes, test.top);
    ASSERT_TRUE(store.write(written, study));
    auto shown = [&] {
      ASSERT_EQ(lesions().count(), 1);
      LSRLesion* back = lesions().arrangedObjects()[0];
      EXPECT_FLOAT_EQ(back->sizeInCentimeters(), test.size);
      LSRLesionsTableModel* model = controller->lesionsTableModel();
      const QStringList csv =
          controller->CSVStringIncludingHeaders(false).trimmed().split(QLatin1Char(','));
      for (LSRCharacteristic c : four) {
        const bool notSet = test.notSet.contains(c);
        EXPECT_EQ(back->isCharacteristicSet(c), !notSet) << c;
        EXPECT_EQ(model->data(model->index(0, LSRLesionsTableModel::ColumnFirstCharacteristic +
                                                  static_cast<int>(c)),
                              Qt::CheckStateRole),
                  QVariant(notSet ? Qt::PartiallyChecked : Qt::Checked))
            << c;
        EXPECT_EQ(csv.value(1 + c), notSet ? "\"\"" : "\"1\"") << c;
      }
    };
    QStringList told = test.told;
    for (auto it = test.changes.begin(); it != test.changes.end(); ++it)
      told << "\"" + it.key() + "\"";
    // An edit elsewhere: what was not read goes back as it was.
    QVariantMap saved;
    ASSERT_NO_FATAL_FAILURE(readInPartThenEdited(
        store, told, shown, [&] { controller->conclusionTextView()->setPlainText("Edited."); },
        &saved));
    for (auto it = test.top.begin(); it != test.top.end(); ++it)
      EXPECT_TRUE(n2::PropertyList::equal(saved.value(it.key()), it.value()));
    saved = saved.value("lesions").toList()[0].toMap();
    EXPECT_TRUE(n2::PropertyList::equal(
        saved.value("size"), written.value("lesions").toList()[0].toMap().value("size")));
    for (auto it = test.changes.begin(); it != test.changes.end(); ++it) {
      EXPECT_EQ(saved.contains(it.key()), it.value().isValid()) << it.key().toStdString();
      if (it.value().isValid()) {
        EXPECT_TRUE(n2::PropertyList::equal(saved.value(it.key()), it.value()));
      }
    }

    // The user sets wash-out: saved as set.
    open();
    setCell(0, LSRLesionsTableModel::ColumnFirstCharacteristic + static_cast<int>(LSRWashOut),
            Qt::Checked, Qt::CheckStateRole);
    closeWindow();
    saved =
        store.read(store.latest(study), study).value().toMap().value("lesions").toList()[0].toMap();
    EXPECT_EQ(saved.value("washOut"), QVariant(true));
  }

  // A negative size cannot be true: that state is refused and the older one shown.
  TearDown();
  SetUp();
  ASSERT_TRUE(store.write(state({}), study));
  ASSERT_TRUE(store.write(state({{"size", -2.0}}), study));
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  open();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report could not be read.");
  ASSERT_EQ(lesions().count(), 1);
  EXPECT_TRUE(lesions().arrangedObjects()[0]->characteristic(LSRWashOut));
  closeWindow();
  EXPECT_EQ(store.candidates(study).size(), 2);

  // A whole state dated later than now: told and offered, shown when taken.
  TearDown();
  SetUp();
  QVariantMap later = state({{"washOut", false}});
  later.insert("conclusion", "From a clock ahead.");
  ASSERT_NO_FATAL_FAILURE(laterDatedStateOffered(store, state({}), later, [&](bool taken) {
    EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
              taken ? "From a clock ahead." : "Hepatocellular carcinoma.");
    ASSERT_EQ(lesions().count(), 1);
    EXPECT_EQ(lesions().arrangedObjects()[0]->characteristic(LSRWashOut), !taken);
  }));
}

TEST_F(LSRWindowControllerTest, AStoredConclusionIsShownBoundedAndWithoutDirectionControls) {
  const lsr::ReportStateStore store(5152, QStringLiteral("Corvia Liver SR"));
  open();
  controller->conclusionTextView()->setPlainText("Hepatocellular carcinoma.");
  closeWindow();
  const QVariantMap good = store.read(store.latest(study), study).value().toMap();
  ASSERT_NO_FATAL_FAILURE(
      storedConclusionPayloads(store, 5152, QStringLiteral("Corvia Liver SR"), good,
                               QStringLiteral("conclusion"), kit::kMaximumShownTextLength, [&] {
                                 std::unique_ptr<LSRLesion> refused;
                                 lesions().add(refused)->setSegment(segment("6"));
                               }));
}

TEST_F(LSRWindowControllerTest, ALesionListStoredTwiceShowsTheFirst) {
  const lsr::ReportStateStore store(5152, QStringLiteral("Corvia Liver SR"));
  open();
  std::unique_ptr<LSRLesion> refused;
  lesions().add(refused)->setSegment(segment("6"));
  closeWindow();
  const QVariantMap good = store.read(store.latest(study), study).value().toMap();
  ASSERT_NO_FATAL_FAILURE(storedKeyTwice(store, 5152, QStringLiteral("Corvia Liver SR"), good,
                                         QStringLiteral("lesions"), "<array/>",
                                         [&] { EXPECT_EQ(lesions().count(), 1); }));
}

TEST_F(LSRWindowControllerTest, AStoredLesionCommentIsShownBounded) {
  const lsr::ReportStateStore store(5152, QStringLiteral("Corvia Liver SR"));
  open();
  std::unique_ptr<LSRLesion> refused;
  LSRLesion* lesion = lesions().add(refused);
  lesion->setSegment(segment("6"));
  lesion->placeInSegmentIfUnplaced();
  lesion->setDiagnosticComment("Haemangioma.");
  closeWindow();
  const QVariantMap good = store.read(store.latest(study), study).value().toMap();
  const auto cell = [&] {
    return controller->lesionsTableModel()->index(0, LSRLesionsTableModel::ColumnComment);
  };
  ASSERT_NO_FATAL_FAILURE(storedLesionCommentPayload(
      store, 5152, QStringLiteral("Corvia Liver SR"), good, QStringLiteral("diagnosticComment"),
      kit::kMaximumShownCommentLength,
      [&] { return controller->lesionsTableModel()->data(cell()).toString(); },
      [&](const QString& text) {
        EXPECT_TRUE(controller->lesionsTableModel()->setData(cell(), text, Qt::EditRole));
      },
      [&] { controller->conclusionTextView()->setPlainText("Edited."); }));
}

TEST_F(LSRWindowControllerTest, OpeningAndClosingOnAStudyWithoutAStateWritesNothing) {
  open();
  controller->diagram()->grab();
  closeWindow();
  EXPECT_TRUE(seriesOf(5152, "Corvia Liver SR").isEmpty());
}

TEST_F(LSRWindowControllerTest, SeriesFrameNameAndExports) {
  open();
  EXPECT_EQ(controller->DICOMSRSeriesID(), 5152);
  gesture(pointIn("6"));
  controller->addDiagramToDatabase();
  EXPECT_EQ(seriesOf(-1287069275, "Corvia Liver Diagram").size(), 1);
  EXPECT_EQ(controller->diagramExportName(), "Doe Jane Liver Diagram");
  // "Copy 3D Diagram": the 3D view's PDF on the clipboard.
  QApplication::clipboard()->clear();
  controller->copy3DDiagram();
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->data("application/pdf").startsWith("%PDF"));
  // An empty list: the header line only.
  lesions().removeAllObjects();
  EXPECT_EQ(controller->CSVStringIncludingHeaders(true).count('\n'), 1);
  EXPECT_EQ(controller->CSVStringIncludingHeaders(false), "");
  EXPECT_TRUE(controller->dictionaryRepresentation()->value("lesions").toList().isEmpty());
  closeWindow();
  EXPECT_FALSE(
      n2::UserDefaults::standard().stringForKey("LiverStructuredReportWindowPosition").isEmpty());
}

TEST_F(LSRWindowControllerTest, BeyondTheCapSavedLesionsBringOneAlert) {
  open();
  QVariantList stored;
  for (int i = 0; i < 103; ++i) stored.append(QVariantMap{{"segmentName", "6"}});
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  controller->loadFromDictionary({{"lesions", stored}});
  EXPECT_EQ(lesions().count(), LSRMaxLesionCount);
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "Limited to 99 lesions");
  EXPECT_TRUE(logged("4 saved lesions beyond 99 not restored"));
  EXPECT_EQ(lesions().arrangedObjects().last()->number(), 99);
}

TEST_F(LSRWindowControllerTest, TheLanguageSwitchRenamesDiagnosticsAndThePhysicianHeading) {
  open();
  EXPECT_TRUE(conclusion().contains("Performing Physician: Curie Marie"))
      << conclusion().toStdString();
  gesture(pointIn("3"));
  setCell(0, LSRLesionsTableModel::ColumnDiagnostic, 1);
  controller->setReportLanguage("fr");
  EXPECT_TRUE(conclusion().contains(QString::fromUtf8("Médecin réalisateur : Curie Marie")));
  EXPECT_EQ(controller->lesionsTableModel()
                ->index(0, LSRLesionsTableModel::ColumnDiagnostic)
                .data()
                .toString(),
            QString::fromUtf8("Bénigne"));
  auto* delegate = qobject_cast<kit::ColorDotChoiceDelegate*>(
      controller->tableView()->itemDelegateForColumn(LSRLesionsTableModel::ColumnDiagnostic));
  ASSERT_NE(delegate, nullptr);
  const auto choices = delegate->choices();
  ASSERT_EQ(choices.size(), 4);
  EXPECT_EQ(choices[1].text, QString::fromUtf8("Bénigne"));
  for (int d = 0; d < 4; ++d) EXPECT_EQ(choices[d].color, LSRLesion::colorForDiagnostic(d));
  controller->setReportLanguage("en");
  EXPECT_TRUE(conclusion().contains("Performing Physician: Curie Marie"));
}

// Typed as the radiologist types, into the table's own editor and into the size field, each
// left with Return: a comma or a point before the decimals in either report language; what is
// refused (beyond what a liver holds, not a plain number) keeps the size it had, and the reason
// stays in the window once the editor or the field has lost the focus, until an edit is taken.
TEST_F(LSRWindowControllerTest, ATypedSizeReadsAsMeantOrIsRefusedAloudInTheWindow) {
  open();
  gesture(pointIn("3"));
  ASSERT_EQ(lesions().count(), 1);
  LSRLesion* lesion = lesions().arrangedObjects()[0];
  lesions().setSelectedObjects({lesion});
  QTableView* table = controller->tableView();
  const QModelIndex cell = table->model()->index(0, LSRLesionsTableModel::ColumnSize);
  QLineEdit* field = controller->lesionSizeTextField();
  const QString beyond = "Not taken: no liver holds a lesion over 40 cm.";
  const QString notANumber = QStringLiteral(
      "Not taken: \u201C%1\u201D is not a plain number. Type the digits with a point or a comma "
      "before the decimals, without thousands separators.");
  struct Case {
    const char* language;
    const char* typed;
    float kept;  // 0: refused, the size as it was (2)
    bool notANumber = false;
  };
  ASSERT_EQ(LSRLesion::defaultUnits(), "cm");
  const Case cases[] = {
      {"en", "0,035", 0.035f}, {"en", "12,5", 12.5f},  {"fr", "1,5", 1.5f},
      {"fr", "0.125", 0.125f}, {"en", "35", 35},       {"en", "41", 0},
      {"en", "399", 0},        {"en", "40", 40},       {"fr", "40,1", 0},
      {"en", "1000", 0},       {"en", "1e6", 0, true}, {"fr", "1 000,5", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.typed);
    controller->setReportLanguage(QString::fromLatin1(c.language));
    const QString typed = QString::fromUtf8(c.typed);
    const QString told = c.kept > 0 ? QString() : c.notANumber ? notANumber.arg(typed) : beyond;
    for (const bool inTheField : {false, true}) {
      SCOPED_TRACE(inTheField ? "field" : "cell");
      lesion->setSize(2);
      if (inTheField)
        typeInto(field, c.typed);
      else
        ASSERT_TRUE(
            reporttesting::editCell(table, cell, &typed, reporttesting::LeaveEditor::Return));
      EXPECT_EQ(lesion->size(), c.kept > 0 ? c.kept : 2.0f);
      controller->conclusionTextView()->setFocus();
      QCoreApplication::processEvents();
      EXPECT_EQ(reporttesting::refusalNote(controller->window()), told);
      if (c.kept == 0) {
        EXPECT_EQ(field->text(), QStringLiteral("2 cm"));
      }
    }
  }
}

// The size field and the table's editor, opened and left without typing (Return, or the focus
// moved on), never change the size kept.
TEST_F(LSRWindowControllerTest, AnEditorLeftUntouchedKeepsTheSize) {
  setDefault("ROIPreferMM", true);
  open();
  gesture(pointIn("3"));
  LSRLesion* lesion = lesions().arrangedObjects().value(0);
  ASSERT_NE(lesion, nullptr);
  lesions().setSelectedObjects({lesion});
  QLineEdit* field = controller->lesionSizeTextField();
  // More digits than three: kept, and shown, as typed.
  typeInto(field, "12.3456");
  EXPECT_EQ(field->text(), "12.3456 mm");
  const float kept = lesion->sizeInCentimeters();
  QTableView* table = controller->tableView();
  for (LeaveEditor leave : {LeaveEditor::Return, LeaveEditor::FocusElsewhere}) {
    ASSERT_TRUE(reporttesting::editCell(table,
                                        table->model()->index(0, LSRLesionsTableModel::ColumnSize),
                                        nullptr, leave, controller->conclusionTextView()));
    EXPECT_EQ(lesion->sizeInCentimeters(), kept);
    field->setFocus();
    if (leave == LeaveEditor::Return) QTest::keyClick(field, Qt::Key_Return);
    controller->conclusionTextView()->setFocus();
    EXPECT_EQ(lesion->sizeInCentimeters(), kept);
  }
}

// A size typed into the field and not left (no Return, the focus still there) when the window is
// closed with its close box is taken and saved; a refused one keeps the window open and says why.
TEST_F(LSRWindowControllerTest, ASizeTypedButNotLeftIsTakenBeforeTheWindowCloses) {
  open();
  gesture(pointIn("3"));
  ASSERT_EQ(lesions().count(), 1);
  lesions().setSelectedObjects({lesions().arrangedObjects()[0]});
  QCoreApplication::processEvents();
  auto typeAndStay = [this](const char* text) {
    QLineEdit* field = controller->lesionSizeTextField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromUtf8(text));
  };
  typeAndStay("41");
  EXPECT_FALSE(controller->window()->close());
  EXPECT_EQ(reporttesting::refusalNote(controller->window()),
            "Not taken: no liver holds a lesion over 40 cm.");
  typeAndStay("3,5");
  EXPECT_TRUE(controller->window()->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  open();
  ASSERT_EQ(lesions().count(), 1);
  EXPECT_EQ(lesions().arrangedObjects()[0]->size(), 3.5f);
}

// A comment takes at most what a saved state reads back whole: pasted longer, the cell keeps
// the first 4,096 characters and says so, and the state saved reads back whole.
TEST_F(LSRWindowControllerTest, ACommentTakesWhatTheSavedStateReadsBackWhole) {
  const lsr::ReportStateStore store(5152, QStringLiteral("Corvia Liver SR"));
  open();
  gesture(pointIn("3"));
  ASSERT_EQ(lesions().count(), 1);
  QTableView* table = controller->tableView();
  // The table of the window open at the time (reopening makes a new one).
  const auto cell = [&] {
    return controller->tableView()->model()->index(0, LSRLesionsTableModel::ColumnComment);
  };
  QString comment;
  while (comment.size() < 5026) comment += QStringLiteral("Arterial enhancement, washout. ");
  comment.truncate(5026);
  ASSERT_TRUE(reporttesting::editCell(table, cell(), &comment, LeaveEditor::Return, nullptr,
                                      /*paste=*/true));
  EXPECT_EQ(cell().data().toString(), comment.left(kit::kMaximumShownCommentLength));
  EXPECT_EQ(reporttesting::refusalNote(controller->window()),
            "This cell holds at most 4096 characters: what was typed or pasted beyond them was "
            "not taken.");
  // Set any other way, a longer comment is refused with the reason.
  EXPECT_FALSE(table->model()->setData(cell(), comment));
  EXPECT_EQ(reporttesting::refusalNote(controller->window()),
            "Not taken: this cell holds at most 4096 characters; the text has 5026.");
  closeWindow();

  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  open();
  EXPECT_TRUE(alerts.alerts.empty()) << "the state saved does not read back whole";
  EXPECT_EQ(cell().data().toString(), comment.left(kit::kMaximumShownCommentLength));
}

TEST_F(LSRWindowControllerTest, TheConclusionKeepsItsHeadingAndTheSignatureOnItsPage) {
  // However many lesions push the conclusion down the page, its heading, its text and the
  // signature are printed on one page: never a heading alone at a page's foot, never a page
  // with the signature alone.
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  open();
  controller->conclusionTextView()->setPlainText("Closing words of the radiologist.");
  // The pages' texts, one read of the file (pdftotext ends each page with a form feed).
  auto pagesOf = [](const QString& path) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", path, "-"});
    if (!pdftotext.waitForFinished(20000) || pdftotext.exitCode() != 0) return QStringList();
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QLatin1Char('\f'));
  };
  auto pageWith = [](const QStringList& pages, const QString& text) {
    for (int page = 1; page <= pages.size(); ++page)
      for (const QString& line : pages[page - 1].split('\n'))
        if (line.trimmed() == text || (text != "Conclusion" && line.contains(text))) return page;
    return 0;
  };
  int printed = 0;
  for (int count = 14; count <= 38; count += 3) {
    while (lesions().count() < count) {
      std::unique_ptr<LSRLesion> refused;
      LSRLesion* lesion = lesions().add(refused);
      lesion->setDiagnosticComment(QStringLiteral("Lesion %1").arg(lesions().count()));
    }
    const QString path = lsrtest::processFolder() + QStringLiteral("/pages-%1.pdf").arg(count);
    ASSERT_TRUE(writePDFReport(controller->lsrReport(), path));
    const QStringList pages = pagesOf(path);
    const int heading = pageWith(pages, QStringLiteral("Conclusion"));
    const int text = pageWith(pages, QStringLiteral("Closing words of the radiologist."));
    const int signature = pageWith(pages, QStringLiteral("Signature"));
    ASSERT_GT(text, 0) << count;
    EXPECT_EQ(heading, text) << count << " lesions";
    EXPECT_EQ(signature, text) << count << " lesions";
    printed += text > 1;
  }
  EXPECT_GT(printed, 0);  // the range reached a second page
}

TEST_F(LSRWindowControllerTest, TheTableKeepsTheColumnsScrolledToWhenARowIsPickedOrEdited) {
  open();
  for (const char* name : {"2", "3", "6", "7"}) gesture(pointIn(name));
  QTableView* table = controller->tableView();
  table->setMaximumWidth(260);  // narrower than its columns
  settle();
  QScrollBar* sideways = table->horizontalScrollBar();
  ASSERT_GT(sideways->maximum(), 0);
  // Scrolled to the diagnostic and the comment, the user picks rows and edits them there: the
  // characteristics never slide back under the mouse.
  sideways->setValue(sideways->maximum());
  const int scrolled = sideways->value();
  for (int row : {0, 2, 1, 3}) {
    // A click on the row's diagnostic, where the user scrolled to.
    const QRect cell = table->visualRect(
        controller->lesionsTableModel()->index(row, LSRLesionsTableModel::ColumnDiagnostic));
    ASSERT_TRUE(table->viewport()->rect().intersects(cell)) << "row " << row;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(lesions().selectionIndexes(), QSet<int>{row});
    EXPECT_EQ(sideways->value(), scrolled) << "row " << row;
    setCell(row, LSRLesionsTableModel::ColumnDiagnostic, 3);
    setCell(row, LSRLesionsTableModel::ColumnComment, QStringLiteral("seen"));
    settle();
    EXPECT_EQ(sideways->value(), scrolled) << "row " << row;
  }
  // A row picked on the diagram comes into view, still without a move sideways.
  lesions().setSelectedObjects({lesions().arrangedObjects()[0]});
  EXPECT_EQ(sideways->value(), scrolled);
  for (LSRLesion* lesion : lesions().arrangedObjects()) {
    for (int c = 0; c < LSRCharacteristicCount; ++c)
      EXPECT_FALSE(lesion->characteristic(LSRCharacteristic(c)));
  }
}

TEST_F(LSRWindowControllerTest, TheDeleteKeyRemovesSelectedLesionsFromTheTableOrTheDiagramOnly) {
  open();
  gesture(pointIn("2"));
  gesture(pointIn("3"));
  gesture(pointIn("6"));
  lesions().setSelectedObjects({lesions().arrangedObjects()[1]});
  struct Case {
    QWidget* focus;
    int count;
  };
  const Case cases[] = {{controller->conclusionTextView(), 3},
                        {controller->lesionSizeTextField(), 3},
                        {controller->tableView(), 2},
                        {controller->diagram(), 1}};
  for (const Case& c : cases) {
    if (lesions().selectedObjects().isEmpty())
      lesions().setSelectedObjects({lesions().arrangedObjects()[0]});
    c.focus->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), c.focus);
    QTest::keyClick(c.focus, Qt::Key_Delete);
    EXPECT_EQ(lesions().count(), c.count) << c.focus->objectName().toStdString();
  }
  EXPECT_EQ(lesions().arrangedObjects()[0]->number(), 1);
}

TEST_F(LSRWindowControllerTest, TheReportShowsTheSelectedLesionUnselectedAndKeepsTheView) {
  open();
  gesture(pointIn("5"));
  LSRLesion* lesion = lesions().arrangedObjects().first();
  LSRDiagramView* diagram = controller->diagram();
  // The converter numbers its drawing surfaces across calls; the drawing is the rest.
  auto drawing = [](QByteArray svg) {
    return QString::fromUtf8(svg).replace(QRegularExpression("surface[0-9]+"), "surface");
  };
  auto svg = [&] {
    return drawing(
        controller->SVGDataFromPDFData(diagram->dataWithPDFInsideRect(diagram->bounds())));
  };
  ASSERT_TRUE(lesion->representation()->selected());
  const QString selected = svg();
  lesion->representation()->setSelected(false);
  const QString unselected = svg();
  lesion->representation()->setSelected(true);
  ASSERT_NE(selected, unselected);
  const QRect frame = diagram->geometry();

  controller->lsrReport()->setOutputType(0);
  controller->createReport();
  LSRReport* report = controller->lsrReport();
  EXPECT_EQ(drawing(report->svgData()), unselected);
  EXPECT_EQ(report->lesions(), QList<LSRLesion*>{lesion});
  EXPECT_EQ(report->infoDictionary().size(), 9);
  EXPECT_EQ(report->infoDictionary().value("PATIENT_NAME").toString(), "Doe Jane");
  EXPECT_TRUE(lesion->representation()->selected());
  EXPECT_EQ(lesions().selectedObjects(), QList<LSRLesion*>{lesion});
  EXPECT_EQ(diagram->geometry(), frame);
}

TEST_F(LSRWindowControllerTest, ResetEmptiesTheListTheDiagramAndTheConclusion) {
  open();
  gesture(pointIn("2"));
  segment("2")->highlight();
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  controller->resetAction();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "Reset Liver Report");
  EXPECT_EQ(lesions().count(), 0);
  EXPECT_EQ(conclusion(), "");
  for (const LSRSegment* s : controller->diagram()->segments())
    EXPECT_EQ(s->state(), LSRSegmentStateNormal);
}

TEST_F(LSRWindowControllerTest, TheRandomLesionActionIsOfferedOnlyInDebug) {
  ASSERT_NO_FATAL_FAILURE(
      randomLesionOnlyInDebug([&] { return lesions().count(); },
                              [&] {
                                EXPECT_NE(lesions().arrangedObjects()[0]->segment(), nullptr);
                                EXPECT_EQ(lesions().selectedObjects(), lesions().arrangedObjects());
                              }));
}

}  // namespace
}  // namespace lsr

namespace lsr {
namespace {

// The icon is drawn where the pointer pressed, also after the window took another size.
TEST_F(LSRWindowControllerTest, IconsAreDrawnUnderThePointerAfterAResize) {
  open();
  for (const QSize size : {QSize(1400, 900), QSize(1500, 1000), QSize(1300, 760)}) {
    SCOPED_TRACE(size.width());
    controller->window()->resize(size);
    QTest::qWait(200);
    lesions().removeAllObjects();
    gesture(pointIn("6"));
    QTest::qWait(200);
    ASSERT_EQ(lesions().count(), 1);
    // The window as it is composed (the diagram painted at its place in it).
    const QImage image = controller->window()->grab().toImage();
    const QPoint at =
        controller->diagram()->mapTo(controller->window(), widgetPoint(pointIn("6")).toPoint()) *
        image.devicePixelRatio();
    const QColor seen = image.pixelColor(at + QPoint(3, 3));
    EXPECT_LT(seen.red(), 120) << seen.name().toStdString();
    EXPECT_GT(seen.blue(), 180) << seen.name().toStdString();
  }
}

}  // namespace
}  // namespace lsr
