// The PI-RADS report window on a study of a private database: saved state through the SR,
// exports, the report with its four maps, the PDF, the sequence and classification views.
#include "PSRWindowController.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "PSRDiagramView.h"
#include "PSRLesion.h"
#include "PSRLesionScoreView.h"
#include "PSRLesionsArrayController.h"
#include "PSRLesionsTableModel.h"
#include "PSRReport.h"
#include "PSRSegment.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"
#include "host/testing/ReportWindowTest.h"

using namespace psr;

namespace {

class PSRWindowControllerTest
    : public hosttesting::ReportWindowTest<psrtest::WindowTest, PSRWindowController,
                                           psrtest::StudySpec> {
 protected:
  PSRSegment* sector(const char* key, quint64 level, quint64 side) const {
    for (PSRSegment* s : controller->map()->segments())
      if (s->key() == key && s->level() == level && s->side() == side) return s;
    return nullptr;
  }
  PSRLesion* addLesion(const char* key, quint64 level, quint64 side) {
    std::unique_ptr<PSRLesion> lesion(sector(key, level, side)->createLesion());
    PSRLesion* raw = lesion.get();
    raw->setIndex(controller->lesionsArrayController()->count() + 1);
    EXPECT_TRUE(controller->lesionsArrayController()->addObject(lesion));
    return raw;
  }
  QList<DicomSeries*> seriesOf(int number, const QString& description) const {
    QList<DicomSeries*> out;
    for (DicomSeries* s : study->series())
      if (s->id() == number && s->name() == description) out << s;
    return out;
  }
  static QString where(const PSRLesion* l) {
    return QStringLiteral("%1/%2/%3")
        .arg(l->segment()->key())
        .arg(l->segment()->level())
        .arg(l->segment()->side());
  }
};

TEST_F(PSRWindowControllerTest, ClosingSavesTheSRAndReopeningRestoresAlsoInAnotherLanguage) {
  open();
  PSRLesion* a = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  a->setScoreDWI(4);
  a->setAutocompletedLengthAP(11);
  addLesion("TZa", PSRSegmentLevelApex, PSRSegmentSideLeft)->setScoreT2(5);
  controller->conclusionTextView()->setPlainText("PI-RADS 4 lesion of the right mid PZ.");
  closeWindow();

  const QList<DicomSeries*> srs = seriesOf(414243, "Corvia PI-RADS Report SR");
  ASSERT_EQ(srs.size(), 1);
  EXPECT_TRUE(DCMAbstractSyntaxUID::isStructuredReport(srs.first()->seriesSOPClassUID()));

  // Reopened with the report in French: the stored names are English, the map's French.
  setReportLanguage("fr");
  open();
  const QList<PSRLesion*> lesions = controller->lesionsArrayController()->arrangedObjects();
  ASSERT_EQ(lesions.size(), 2);
  EXPECT_EQ(where(lesions[0]),
            QStringLiteral("PZpm/%1/%2").arg(PSRSegmentLevelMid).arg(PSRSegmentSideRight));
  EXPECT_EQ(where(lesions[1]),
            QStringLiteral("TZa/%1/%2").arg(PSRSegmentLevelApex).arg(PSRSegmentSideLeft));
  EXPECT_EQ(lesions[0]->segment()->name(), "ZPpm");
  EXPECT_EQ(lesions[0]->scoreDWI(), 4);
  EXPECT_FLOAT_EQ(lesions[0]->autocompletedLengthAP(), 11);
  EXPECT_EQ(lesions[1]->scoreT2(), 5);
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
            "PI-RADS 4 lesion of the right mid PZ.");
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());

  // Saved again in French and read back in English: still the same sectors.
  lesions[1]->setScoreDWI(2);
  closeWindow();
  setReportLanguage("en");
  open();
  ASSERT_EQ(controller->lesionsArrayController()->count(), 2);
  EXPECT_EQ(where(controller->lesionsArrayController()->arrangedObjects()[1]),
            QStringLiteral("TZa/%1/%2").arg(PSRSegmentLevelApex).arg(PSRSegmentSideLeft));
  EXPECT_FALSE(logged("not restored"));
}

TEST_F(PSRWindowControllerTest, DiagramGoesToTheDatabaseUnderItsOwnSeries) {
  open();
  addLesion("CZ", PSRSegmentLevelBase, PSRSegmentSideLeft);
  controller->addDiagramToDatabase();
  EXPECT_EQ(seriesOf(41424344, "Corvia PI-RADS Report Diagram").size(), 1);
}

TEST_F(PSRWindowControllerTest, ExportNamesAndCSV) {
  open();
  controller->setSequence(PSRScoreTypeDCE);
  EXPECT_EQ(controller->diagramExportName(), "Doe Jane PI-RADS DCE Diagram");
  EXPECT_EQ(controller->CSVExportName(), "Doe Jane PI-RADS Scores");
  EXPECT_EQ(controller->CSVStringIncludingHeaders(true).count('\n'), 1);

  PSRLesion* l = addLesion("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideRight);
  l->setAutocompletedLengthAP(12.6f);
  controller->lesionsArrayController()->setSelectedObjects({l});
  n2::ScriptedUserInteraction panels;
  n2::ScopedUserInteraction scope(&panels);
  controller->exportAs(5);
  controller->exportAs(3);
  ASSERT_EQ(panels.savePanels.size(), 2u);
  EXPECT_EQ(panels.savePanels[0].suggestedName, "Doe Jane PI-RADS Scores.csv");
  EXPECT_EQ(panels.savePanels[1].suggestedName, "Doe Jane PI-RADS DCE Diagram.png");
  // Exports never show a lesion as selected.
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());
  const QString csv = controller->CSVStringIncludingHeaders(true);
  EXPECT_EQ(csv.count('\n'), 2);
  EXPECT_TRUE(csv.contains("\"A\",\"SV\",\"SV\",\"R\"")) << csv.toStdString();
  EXPECT_TRUE(csv.contains("\"13 mm\""));
}

TEST_F(PSRWindowControllerTest, OpeningShowsTheT2PeripheralClassification) {
  open();
  EXPECT_EQ(controller->sequence(), PSRScoreTypeT2);
  EXPECT_TRUE(controller->classificationZonePopUpButton()->isVisible());
  EXPECT_TRUE(controller->classificationZonePopUpButton()->isEnabled());
  EXPECT_EQ(controller->classificationZonePopUpButton()->currentIndex(), 0);
  EXPECT_EQ(controller->classificationRows().size(), 5);
  EXPECT_FALSE(controller->classificationHelpButton()->isVisible());
  for (quint64 t = 0; t <= 3; ++t)
    EXPECT_FALSE(controller->selectedLesionScoreView(t)->objectValue().isValid());
}

TEST_F(PSRWindowControllerTest, SelectionDrivesZoneExplanationsAndScoreDisks) {
  open();
  PSRLesion* tz = addLesion("TZa", PSRSegmentLevelMid, PSRSegmentSideRight);
  tz->setScoreT2(3);
  PSRLesion* pz = addLesion("PZpl", PSRSegmentLevelBase, PSRSegmentSideLeft);
  controller->lesionsArrayController()->setSelectedObjects({tz});
  EXPECT_EQ(controller->classificationZonePopUpButton()->currentIndex(), 1);
  EXPECT_FALSE(controller->classificationZonePopUpButton()->isEnabled());
  EXPECT_FALSE(controller->explanationForPeripheralZoneTextField()->isEnabled());
  EXPECT_TRUE(controller->explanationForTransitionZoneTextField()->isEnabled());
  EXPECT_EQ(tz->segment()->state(), PSRSegmentStateHighlighted);
  EXPECT_EQ(controller->selectedLesionScoreView(0)->objectValue().toInt(), 3);
  EXPECT_EQ(controller->lesionsTable()->selectionModel()->selectedRows().size(), 1);

  controller->lesionsArrayController()->setSelectedObjects({tz, pz});
  EXPECT_FALSE(controller->selectedLesionScoreView(0)->objectValue().isValid());
  EXPECT_TRUE(controller->classificationZonePopUpButton()->isEnabled());
  EXPECT_TRUE(controller->explanationForPeripheralZoneTextField()->isEnabled());
  EXPECT_EQ(tz->segment()->state(), PSRSegmentStateNormal);

  controller->setSequence(PSRScoreTypeDCE);
  EXPECT_FALSE(controller->classificationZonePopUpButton()->isVisible());
  EXPECT_TRUE(controller->classificationHelpButton()->isVisible());
  EXPECT_EQ(controller->classificationRows().size(), 3);
}

TEST_F(PSRWindowControllerTest, ScoreStepsFollowTheClickedRowAndAutoComputeGuardsPIRADS) {
  open();
  PSRLesion* a = addLesion("PZpl", PSRSegmentLevelBase, PSRSegmentSideLeft);
  PSRLesion* b = addLesion("PZpl", PSRSegmentLevelBase, PSRSegmentSideRight);
  controller->lesionsArrayController()->setSelectedObjects({a});
  const int aDWI = a->scoreDWI(), bDWI = b->scoreDWI();
  controller->incrementSelectedLesionScoreType(PSRScoreTypeDWI, 1);  // a click in b's row
  EXPECT_EQ(b->scoreDWI(), PSRLesion::incrementScore(bDWI, PSRMaxScore));
  EXPECT_EQ(a->scoreDWI(), aDWI);
  EXPECT_EQ(controller->sequence(), PSRScoreTypeDWI);

  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  const int before = a->scorePIRADS();
  controller->incrementScorePIRADS();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "PI-RADS");
  EXPECT_EQ(a->scorePIRADS(), before);

  // Switching auto-compute off and cancelling puts the setting back.
  PSRLesion::setAutoComputePIRADS(false);
  alerts.alertAnswers = {1};
  controller->autoComputePIRADS();
  EXPECT_TRUE(PSRLesion::autoComputePIRADS());
}

TEST_F(PSRWindowControllerTest, DeleteKeyRemovesTheSelectedRowOnly) {
  open();
  addLesion("CZ", PSRSegmentLevelBase, PSRSegmentSideLeft);
  addLesion("CZ", PSRSegmentLevelBase, PSRSegmentSideRight);
  controller->lesionsArrayController()->setSelectedObjects({});
  controller->deleteKeyPressed();
  EXPECT_EQ(controller->lesionsArrayController()->count(), 2);
  controller->lesionsArrayController()->setSelectionIndexes({1});
  controller->deleteKeyPressed();
  ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
  EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects()[0]->segment()->side(),
            PSRSegmentSideLeft);
}

TEST_F(PSRWindowControllerTest, LanguageSwitchRenamesThePerformingPhysicianLine) {
  open();
  controller->conclusionTextView()->setPlainText("Findings.\nPerforming Physician: Curie Marie");
  controller->setReportLanguage("fr");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
            "Findings.\nMédecin réalisateur: Curie Marie");
  controller->setReportLanguage("en");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
            "Findings.\nPerforming Physician: Curie Marie");
}

TEST_F(PSRWindowControllerTest, CreateReportEmbedsFourMapsAndRestoresTheMap) {
  open();
  PSRLesion* a = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  controller->setSequence(PSRScoreTypeDWI);
  controller->lesionsArrayController()->setSelectedObjects({a});
  const QRect frame = controller->map()->geometry();
  const QTransform transform = controller->map()->transform();

  controller->psrReport()->setOutputType(0);
  controller->createReport();
  PSRReport* report = controller->psrReport();
  for (const QByteArray& svg :
       {report->svgDataT2(), report->svgDataDWI(), report->svgDataDCE(), report->svgDataPIRADS()}) {
    EXPECT_FALSE(svg.isEmpty());
    EXPECT_TRUE(svg.contains("<svg"));
  }
  EXPECT_NE(report->svgDataT2(), report->svgDataPIRADS());  // coloured by different scores
  EXPECT_EQ(controller->map()->scoreType(), PSRScoreTypeDWI);
  EXPECT_EQ(controller->map()->geometry(), frame);
  EXPECT_EQ(controller->map()->transform(), transform);
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());
  EXPECT_EQ(report->lesions().size(), 1);
  EXPECT_EQ(report->htmlString().count("data:image/svg+xml;base64,"), 5);  // summary + four
}

TEST_F(PSRWindowControllerTest, PDFReportShowsPatientLesionsCategoriesAndConclusion) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  open();
  PSRLesion* a = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  a->setScoreDWI(3);
  a->setScoreDCE(1);
  a->computePIRADS();
  PSRLesion* b = addLesion("TZa", PSRSegmentLevelApex, PSRSegmentSideLeft);
  b->setScoreT2(5);
  b->computePIRADS();
  PSRLesion* c = addLesion("PZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  c->setScoreT2(2);
  c->setScoreDWI(2);
  c->computePIRADS();
  controller->conclusionTextView()->setPlainText("Suspicious lesion A, biopsy advised.");

  // For a look at the window: PSR_TEST_WINDOW_SHOT names where to save a picture of it.
  if (!qEnvironmentVariableIsEmpty("PSR_TEST_WINDOW_SHOT")) {
    controller->lesionsArrayController()->setSelectedObjects({a});
    controller->window()->resize(1280, 820);
    QCoreApplication::processEvents();
    controller->window()->grab().save(qEnvironmentVariable("PSR_TEST_WINDOW_SHOT"));
  }
  const QString path = psrtest::processFolder() + "/report.pdf";
  n2::ScriptedUserInteraction panels;
  panels.savePanelAnswers = {path};
  n2::ScopedUserInteraction scope(&panels);
  QSignalSpy written(controller->psrReport(), &PSRReport::outputWritten);
  controller->createPDFReport();
  ASSERT_TRUE(written.wait(60000) || written.count() > 0);
  // For a look at the page: PSR_TEST_REPORT_COPY names where to keep a copy.
  if (!qEnvironmentVariableIsEmpty("PSR_TEST_REPORT_COPY"))
    QFile::copy(path, qEnvironmentVariable("PSR_TEST_REPORT_COPY"));
  QProcess pdftotext;
  pdftotext.start("pdftotext", {"-layout", path, "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(20000));
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Doe Jane")) << text.toStdString();
  EXPECT_TRUE(text.contains("PI-RADS 4"));
  EXPECT_TRUE(text.contains("PI-RADS 5"));
  EXPECT_TRUE(text.contains("PI-RADS 2")) << text.toStdString();
  for (const char* name : {"PZpm", "TZa", "PZa"}) EXPECT_TRUE(text.contains(name)) << name;
  EXPECT_TRUE(text.contains("Suspicious lesion A, biopsy advised."));
}

// The radiologist's gesture: a press and a drag on a sector of the map draw a lesion there,
// which the table lists and selects.
TEST_F(PSRWindowControllerTest, DrawingOnTheMapAddsASelectedLesion) {
  open();
  PSRDiagramView* view = controller->map();
  PSRSegment* target = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF design = target->path().boundingRect().center();
  auto widgetPoint = [&](const QPointF& d) {
    const QPointF v = view->transform().map(d);
    return QPoint(qRound(v.x()), qRound(view->height() - v.y()));
  };
  const QPoint start = widgetPoint(design);
  ASSERT_TRUE(target->path().contains(design));
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
  QMouseEvent move(QEvent::MouseMove, start + QPoint(12, 10),
                   view->mapToGlobal(start + QPoint(12, 10)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start + QPoint(12, 10));
  QCoreApplication::processEvents();

  ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
  PSRLesion* lesion = controller->lesionsArrayController()->arrangedObjects().first();
  EXPECT_EQ(lesion->segment(), target);
  EXPECT_EQ(controller->lesionsTableModel()->rowCount(), 1);
  EXPECT_EQ(controller->lesionsArrayController()->selectedObjects(), QList<PSRLesion*>{lesion});
  EXPECT_EQ(controller->lesionsTable()->selectionModel()->selectedRows().size(), 1);
}

}  // namespace
