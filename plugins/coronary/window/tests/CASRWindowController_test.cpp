// The coronary report window on a study of a private database: the saved state through the SR,
// the CAD-RADS value, tables and their choices, CSV, the delete key, the links, the exports and
// the report with its PDF.

#include "CASRWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include "CASRDiagramController.h"
#include "CASRDiagramRenderer.h"
#include "CASRDiagramView.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRIndicatorsTableModel.h"
#include "CASRLesion.h"
#include "CASRReport.h"
#include "CASRSegment.h"
#include "CASRStenosisButton.h"
#include "CASRStent.h"
#include "CASRTexts.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomSeries.h"
#include "host/ViewerController.h"
#include "kit/ChoiceDelegate.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace casr;

namespace {

class CASRWindowControllerTest : public casrtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    db.reset(casrtest::newDatabase());
    casrtest::StudySpec spec;
    spec.performingPhysician = QStringLiteral("Curie^Marie");
    study = casrtest::addStudy(db.get(), spec);
    ASSERT_NE(study, nullptr);
    viewer = openViewer(study);
    ASSERT_NE(viewer, nullptr);
  }
  void TearDown() override {
    if (controller) closeWindow();
    delete viewer.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DicomDatabase::setActiveLocalDatabase(nullptr);
    WindowTest::TearDown();
  }

  static ViewerController* openViewer(DicomStudy* s) {
    for (DicomSeries* series : s->series()) {
      if (DCMAbstractSyntaxUID::isStructuredReport(series->seriesSOPClassUID())) continue;
      ViewerController* v = ViewerController::newViewerForSeries(series);
      if (v) v->show();
      return v;
    }
    return nullptr;
  }

  CASRWindowController* open() {
    controller = new CASRWindowController();
    controller->setViewerController(viewer);
    controller->showWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    return controller;
  }
  void closeWindow() {
    controller->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    controller.clear();
  }

  CASRSegment* segment(int n) const { return controller->diagram()->segments().at(n - 1); }
  CASRLesion* addLesion(int n, qint64 type, qint64 stenosis) {
    std::unique_ptr<CASRIndicator> refused;
    auto* lesion = qobject_cast<CASRLesion*>(controller->lesionsArrayController()->add(refused));
    lesion->setType(type);
    lesion->setStenosis(stenosis);
    lesion->setSegment(segment(n));
    return lesion;
  }
  CASRStent* addStent(int n) {
    std::unique_ptr<CASRIndicator> refused;
    auto* stent = qobject_cast<CASRStent*>(controller->stentsArrayController()->add(refused));
    stent->setSegment(segment(n));
    return stent;
  }
  QList<DicomSeries*> seriesOf(int number, const QString& description) const {
    QList<DicomSeries*> out;
    for (DicomSeries* s : study->series())
      if (s->id() == number && s->name() == description) out << s;
    return out;
  }

  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
  QPointer<CASRWindowController> controller;
};

TEST_F(CASRWindowControllerTest, ClosingSavesTheSRAndReopeningRestoresEverything) {
  open();
  CASRLesion* a = addLesion(6, 2, 3);
  a->setLength(7);
  a->representation()->setFrame(QRectF(700, 360, 35, 35));
  addLesion(13, 3, 2);
  addStent(7);
  controller->conclusionTextView()->setPlainText("Severe stenosis of the mid LAD.");
  QTest::keyClicks(controller->CADRADSField(), "4A");
  EXPECT_EQ(controller->dictionaryRepresentation()->keys(),
            (QStringList{"conclusion", "lesions", "score", "stents"}));
  closeWindow();

  const QList<DicomSeries*> srs = seriesOf(297933992, "Corvia Coronary Angiography SR");
  ASSERT_EQ(srs.size(), 1);
  EXPECT_TRUE(DCMAbstractSyntaxUID::isStructuredReport(srs.first()->seriesSOPClassUID()));

  open();
  const QList<CASRIndicator*> lesions = controller->lesionsArrayController()->arrangedObjects();
  const QList<CASRIndicator*> stents = controller->stentsArrayController()->arrangedObjects();
  ASSERT_EQ(lesions.size(), 2);
  ASSERT_EQ(stents.size(), 1);
  EXPECT_EQ(lesions[0]->index(), 1);
  EXPECT_EQ(lesions[1]->index(), 2);
  EXPECT_EQ(stents[0]->index(), 1);
  const auto* first = qobject_cast<CASRLesion*>(lesions[0]);
  EXPECT_EQ(first->segment(), segment(6));
  EXPECT_EQ(first->type(), 2);
  EXPECT_EQ(first->stenosis(), 3);
  EXPECT_FLOAT_EQ(first->length(), 7);
  EXPECT_EQ(first->representation()->frame(), QRectF(700, 360, 35, 35));
  EXPECT_EQ(stents[0]->segment(), segment(7));
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "Severe stenosis of the mid LAD.");
  EXPECT_EQ(controller->CADRADS(), "4A");
  EXPECT_EQ(controller->CADRADSField()->text(), "4A");
  EXPECT_EQ(controller->diagram()->controller()->cadrads(), "4A");
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());
  EXPECT_TRUE(controller->stentsArrayController()->selectedObjects().isEmpty());
  EXPECT_FALSE(logged("renumber")) << logLines.join('\n').toStdString();
  EXPECT_FALSE(logged("not restored"));
}

TEST_F(CASRWindowControllerTest, TypedCADRADSShowsAtOnceSurvivesResetAndIsSavedAsScore) {
  open();
  QTest::keyClicks(controller->CADRADSField(), "3");
  EXPECT_EQ(controller->CADRADS(), "3");
  // The diagram's title, as the next drawing writes it (design units, no transform).
  kit::testing::RecordingPaintDevice device(QSizeF(921, 508));
  auto titleOf = [&] {
    device.clear();
    {
      QPainter p(&device);
      CASRDiagramRenderer::drawFixedPasses(p, *controller->diagram()->controller());
    }
    for (const auto& t : device.texts())
      if (t.text.startsWith("CAD-RADS")) return t;
    return kit::testing::RecordingPaintDevice::Text{};
  };
  const auto title = titleOf();
  EXPECT_EQ(title.text, "CAD-RADS 3");
  EXPECT_NEAR(title.origin.x(), 10, 1e-9);
  EXPECT_NEAR(title.rect.bottom(), 36.38, 1e-9);

  addLesion(5, 0, 1);
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  controller->resetAction();
  EXPECT_EQ(controller->lesionsArrayController()->count(), 0);
  EXPECT_EQ(titleOf().text, "CAD-RADS 3");
  EXPECT_EQ(controller->dictionaryRepresentation()->value("score"), QVariant("3"));
}

TEST_F(CASRWindowControllerTest, OrdersOfSegmentsAndIndicators) {
  open();
  QStringList names;
  for (CASRSegment* s : controller->segmentsArray()) names << s->name();
  EXPECT_EQ(names.indexOf("10"), names.indexOf("9") + 1);
  EXPECT_EQ(names.size(), 16);
  CASRLesion* l1 = addLesion(1, 0, 0);
  CASRLesion* l2 = addLesion(2, 0, 0);
  CASRStent* s1 = addStent(3);
  EXPECT_EQ(controller->indicatorsArray(), (QList<CASRIndicator*>{s1, l1, l2}));
}

TEST_F(CASRWindowControllerTest, CSVQuotesEveryFieldAndDoublesQuotationMarks) {
  open();
  addLesion(4, 3, 2);
  addStent(5);  // stents are not exported
  EXPECT_EQ(controller->CSVStringIncludingHeaders(true),
            "\"Index\",\"Type\",\"Stenosis\"\n\"1\",\"Calcified\",\"50-75%\"\n");
  EXPECT_EQ(controller->CSVStringIncludingHeaders(false), "\"1\",\"Calcified\",\"50-75%\"\n");

  // A translation with quotation marks (the tables are edited by translators).
  const QString folder = casrtest::processFolder() + "/quoted";
  QDir().mkpath(folder + "/en.lproj");
  QFile strings(folder + "/en.lproj/Localizable.strings");
  ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
  strings.write("\"Calcified\" = \"Calcified \\\"dense\\\", old\";\n");
  strings.close();
  setPluginBundle(n2::Bundle(folder));
  EXPECT_EQ(controller->CSVStringIncludingHeaders(false),
            "\"1\",\"Calcified \"\"dense\"\", old\",\"50-75%\"\n");
}

TEST_F(CASRWindowControllerTest, ThePDFToSVGConversionUsesAPrivateFolder) {
  open();
  // A link planted at the old fixed name must not be written through.
  const QString bait = casrtest::processFolder() + "/bait.txt";
  QFile b(bait);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write("untouched");
  b.close();
  const QString fixed = QDir::tempPath() + "/TDYStructuredReportPluginData";
  QFile::remove(fixed + ".pdf");
  QFile::remove(fixed + ".svg");
  QFile::link(bait, fixed + ".pdf");
  QFile::link(bait, fixed + ".svg");
  const QByteArray svg = controller->SVGDataFromPDFData(
      controller->diagram()->dataWithPDFInsideRect(controller->diagram()->bounds()));
  EXPECT_TRUE(svg.contains("<svg"));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(b.readAll(), "untouched");
  QFile::remove(fixed + ".pdf");
  QFile::remove(fixed + ".svg");
}

TEST_F(CASRWindowControllerTest, TablesEditThroughTheirChoices) {
  open();
  CASRLesion* lesion = addLesion(6, 0, 5);
  CASRIndicatorsTableModel* model = controller->lesionsTableModel();
  auto column = [&](const char* id) { return model->columnForIdentifier(QString::fromLatin1(id)); };
  ASSERT_GE(column("Length"), 0);
  EXPECT_EQ(model->columnCount(), 5);
  EXPECT_EQ(controller->stentsTableModel()->columnCount(), 2);

  // The stenosis choices carry the dots, in grade order.
  auto* delegate = qobject_cast<kit::ChoiceDelegate*>(
      controller->tableView()->itemDelegateForColumn(column("Stenosis")));
  ASSERT_NE(delegate, nullptr);
  const QList<kit::ChoiceDelegate::Choice> grades = delegate->choices();
  ASSERT_EQ(grades.size(), 6);
  EXPECT_EQ(grades[2].label, "50-75%");
  EXPECT_FALSE(grades[2].icon.isNull());
  const QImage dot = grades[3].icon.pixmap(QSize(12, 12)).toImage();
  EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2), QColor(191, 0, 0));
  EXPECT_EQ(delegate->indexOfValue(grades, model->index(0, column("Stenosis")).data(Qt::EditRole)),
            5);

  // Segment choices in numeric order, written back as the segment.
  auto* segments = qobject_cast<kit::ChoiceDelegate*>(
      controller->tableView()->itemDelegateForColumn(column("Segment")));
  ASSERT_NE(segments, nullptr);
  EXPECT_EQ(segments->choices()[9].label, "10");
  const QModelIndex cell = model->index(0, column("Segment"));
  EXPECT_EQ(segments->indexOfValue(segments->choices(), cell.data(Qt::EditRole)), 5);
  EXPECT_TRUE(model->setData(cell, segments->choices()[12].value));
  EXPECT_EQ(lesion->segment(), segment(13));

  struct Edit {
    const char* column;
    QVariant value;
    bool taken;
  };
  const Edit edits[] = {{"Type", qint64(3), true},     {"Type", qint64(4), false},
                        {"Stenosis", qint64(1), true}, {"Stenosis", qint64(-1), false},
                        {"Length", "12.5 mm", true},   {"Length", "-3", false},
                        {"Length", "nan", false},      {"Length", "", true}};
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.column + (" " + e.value.toString().toStdString()));
    EXPECT_EQ(model->setData(model->index(0, column(e.column)), e.value), e.taken);
  }
  EXPECT_EQ(lesion->type(), 3);
  EXPECT_EQ(lesion->stenosis(), 1);
  EXPECT_EQ(lesion->length(), 0);  // the emptied cell
  EXPECT_EQ(model->index(0, column("Stenosis")).data().toString(), "25-50%");
}

TEST_F(CASRWindowControllerTest, TheDeleteKeyActsOnlyWhileATableOrTheDiagramHasTheFocus) {
  open();
  CASRLesion* lesion = addLesion(6, 0, 2);
  CASRStent* stent = addStent(7);
  controller->lesionsArrayController()->setSelectedObjects({lesion});
  controller->stentsArrayController()->setSelectedObjects({stent});
  controller->window()->activateWindow();

  controller->conclusionTextView()->setFocus();
  controller->conclusionTextView()->setPlainText("ab");
  QTest::keyClick(controller->conclusionTextView(), Qt::Key_Backspace);
  EXPECT_EQ(controller->lesionsArrayController()->count(), 1);
  EXPECT_EQ(controller->stentsArrayController()->count(), 1);

  // The stents table: its own selection only.
  controller->stentsTableView()->setFocus();
  QTest::keyClick(controller->stentsTableView(), Qt::Key_Delete);
  EXPECT_EQ(controller->stentsArrayController()->count(), 0);
  EXPECT_EQ(controller->lesionsArrayController()->count(), 1);

  controller->diagram()->setFocus();
  QTest::keyClick(controller->diagram(), Qt::Key_Delete);
  EXPECT_EQ(controller->lesionsArrayController()->count(), 0);
}

TEST_F(CASRWindowControllerTest, LinksAndNames) {
  open();
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  controller->radiologyAssistantButton();
  controller->officialReferenceButton();
  controller->openUserManual();
  ASSERT_EQ(ui.openedUrls.size(), 3);
  for (const QString& url : ui.openedUrls)
    EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
  EXPECT_TRUE(ui.openedUrls[1].contains("pubmed.ncbi.nlm.nih.gov"));
  EXPECT_TRUE(ui.openedUrls[2].startsWith(CASRStructuredReport::makerWebSite()));
  EXPECT_EQ(controller->diagramExportName(), "Doe Jane Coronary Angiography Report Diagram");
  EXPECT_EQ(controller->window()->windowTitle(), "Coronary Angiography Report");
}

TEST_F(CASRWindowControllerTest, DiagramGoesToTheDatabaseWithoutTheButtonRows) {
  open();
  CASRLesion* lesion = addLesion(6, 0, 2);
  controller->lesionsArrayController()->setSelectedObjects({lesion});
  controller->diagram()->showAllStenosisButtons();
  controller->addDiagramToDatabase();
  EXPECT_EQ(seriesOf(-271371789, "Corvia Coronary Angiography SR Diagram").size(), 1);
  CASRDiagramController* c = controller->diagram()->controller();
  for (CASRStenosisButton* b : c->stenosisButtons()) EXPECT_TRUE(b->hidden());
  for (CASRIndicatorButton* b : c->indicatorButtons()) EXPECT_FALSE(b->hidden());
}

TEST_F(CASRWindowControllerTest, CreateReportFillsTheDocumentAndRestoresTheDiagram) {
  open();
  CASRLesion* lesion = addLesion(6, 2, 3);
  addStent(7);
  controller->lesionsArrayController()->setSelectedObjects({lesion});
  const QRect frame = controller->diagram()->geometry();
  controller->conclusionTextView()->setPlainText("Conclusion.");
  controller->casrReport()->setOutputType(0);
  controller->createReport();
  CASRReport* report = controller->casrReport();
  EXPECT_TRUE(report->svgData().contains("<svg"));
  EXPECT_TRUE(report->stentIconSVGData().contains("<svg"));
  EXPECT_EQ(report->lesions(), QList<CASRLesion*>{lesion});
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());
  EXPECT_FALSE(lesion->representation()->selected());
  EXPECT_EQ(controller->diagram()->geometry(), frame);
  EXPECT_EQ(report->infoDictionary().value("PATIENT_NAME"), "Doe Jane");
  EXPECT_EQ(report->infoDictionary().value("PERFORMING_PHYSICIAN"), "Curie Marie");
  EXPECT_EQ(report->infoDictionary().value("CONCLUSION"), "Conclusion.");
  EXPECT_FALSE(report->infoDictionary().contains("BIRADS"));
  const QVariantMap content = report->contentDictionnary();
  EXPECT_EQ(content.value("BIRADS_class"), QVariant("corvia_hidden"));
  EXPECT_EQ(content.value("stent_class"), QVariant(""));
  EXPECT_EQ(report->htmlString().count("data:image/svg+xml;base64,"), 2);
}

TEST_F(CASRWindowControllerTest, PDFReportPrintsStudyTextsLiterally) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  delete viewer.data();
  casrtest::StudySpec spec;
  spec.patientName = QStringLiteral("O'Brien <b>&");
  study = casrtest::addStudy(db.get(), spec);
  ASSERT_NE(study, nullptr);
  viewer = openViewer(study);
  open();
  addLesion(6, 2, 3);
  addLesion(13, 3, 2)->setLength(12.5f);
  controller->conclusionTextView()->setPlainText("Stenosis <75%> & \"more\".");

  const QString path = casrtest::processFolder() + "/coronary-report.pdf";
  n2::ScriptedUserInteraction panels;
  panels.savePanelAnswers = {path};
  n2::ScopedUserInteraction scope(&panels);
  QSignalSpy written(controller->casrReport(), &CASRReport::outputWritten);
  controller->createPDFReport();
  ASSERT_TRUE(written.wait(60000) || written.count() > 0);
  // For a look at the page: CASR_TEST_REPORT_COPY names where to keep a copy.
  if (!qEnvironmentVariableIsEmpty("CASR_TEST_REPORT_COPY"))
    QFile::copy(path, qEnvironmentVariable("CASR_TEST_REPORT_COPY"));
  QProcess pdftotext;
  pdftotext.start("pdftotext", {"-layout", path, "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(20000));
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  EXPECT_TRUE(text.contains("O'Brien <b>&")) << text.toStdString();
  EXPECT_TRUE(text.contains("Stenosis <75%> & \"more\"."));
  EXPECT_TRUE(text.contains("Non-Calcified"));
  EXPECT_TRUE(text.contains("12.5 mm"));
  EXPECT_TRUE(text.contains("75-99%"));
}

}  // namespace
