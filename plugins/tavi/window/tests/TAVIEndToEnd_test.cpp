// The TAVI report window as a radiologist uses it, on the synthetic CT angiography whose truth
// is known: the 2D viewers of both series and an MPR viewer open, ROIs laid on the lumen edges
// found in the pixels, findings captured through the window's toggles, choices made, the PDF and
// the DICOM PDF written and read back by outside readers, the window closed and opened again.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineF>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QVector2D>
#include <cmath>
#include <memory>

#include "TAVISRFindingImageView.h"
#include "TAVISRReport.h"
#include "TAVISRWindowController.h"
#include "TAVITestSupport.h"
#include "foundation/Alerts.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/MPRController.h"
#include "host/ROI.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/ViewerController.h"

using namespace tavi;

namespace {

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return QStringLiteral("did not finish");
  if (exitCode) *exitCode = process.exitCode();
  return QString::fromUtf8(process.readAll());
}

// The written text of a PDF page with runs of blanks made one.
QString pdfWords(const QString& pdf) {
  return run("pdftotext", {pdf, "-"}).simplified();
}

class TAVIEndToEndTest : public tavitest::TAVITest {
 protected:
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdftotext", "dcm2pdf"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << "no " << tool;
    TAVITest::SetUp();
    HostApplication::startWindowOrderTracking();
    db.reset(hosttesting::newDatabase());
    QString error;
    const QStringList files =
        SyntheticStudyGenerator::writeCTA(tavitest::uniqueFolder("cta"), truth, &error);
    ASSERT_FALSE(files.isEmpty()) << error.toStdString();
    db->addFilesAtPaths(files);
    ASSERT_EQ(db->studies().size(), 1);
    study = db->studies().first();
  }
  void TearDown() override {
    if (controller) closeWindow();
    delete mpr.data();
    for (QPointer<ViewerController>& v : viewers) delete v.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DicomDatabase::setActiveLocalDatabase(nullptr);
    TAVITest::TearDown();
  }

  ViewerController* openViewer(const QString& description) {
    for (DicomSeries* series : study->series()) {
      if (series->name() != description) continue;
      ViewerController* v = ViewerController::newViewerForSeries(series);
      if (!v) return nullptr;
      v->show();
      viewers.append(v);
      EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
      return v;
    }
    return nullptr;
  }
  void openReport(ViewerController* viewer) {
    controller = new TAVISRWindowController();
    controller->setViewerController(viewer);
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
  }
  void closeWindow() {
    controller->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    controller.clear();
  }
  // The viewer goes to the front, then the report window (as a click on each would).
  void workIn(QWidget* viewerWindow) {
    viewerWindow->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(viewerWindow));
    controller->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(controller->window()));
  }
  // Shows the slice nearest to height z and gives its index.
  static int goToSlice(ViewerController* viewer, double z) {
    const QList<DCMPix*> pixes = viewer->pixList();
    int best = 0;
    for (int i = 0; i < pixes.size(); ++i)
      if (std::abs(pixes[i]->originZ() - z) < std::abs(pixes[best]->originZ() - z)) best = i;
    viewer->imageView()->setIndex(best);
    return best;
  }
  // The chord of the lumen around `centre` (patient x, y on the shown slice) along `direction`,
  // its ends where the value crosses half-way between the lumen and soft tissue, in pixel
  // coordinates.
  static std::pair<QPointF, QPointF> lumenChord(const DCMPix* pix, QVector2D centre,
                                                QVector2D direction, double reach) {
    direction.normalize();
    auto value = [&](QVector2D p) {  // bilinear, patient x, y
      const double x = (p.x() - pix->originX()) / pix->pixelSpacingX();
      const double y = (p.y() - pix->originY()) / pix->pixelSpacingY();
      const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
      const double fx = x - x0, fy = y - y0;
      return (1 - fy) *
                 ((1 - fx) * pix->getPixelValue(x0, y0) + fx * pix->getPixelValue(x0 + 1, y0)) +
             fy * ((1 - fx) * pix->getPixelValue(x0, y0 + 1) +
                   fx * pix->getPixelValue(x0 + 1, y0 + 1));
    };
    auto pixel = [&](QVector2D p) {
      return QPointF((p.x() - pix->originX()) / pix->pixelSpacingX(),
                     (p.y() - pix->originY()) / pix->pixelSpacingY());
    };
    std::pair<QPointF, QPointF> ends;
    for (int side : {1, -1}) {
      const double inside = value(centre);
      const double half = (inside + 40) / 2;
      double previous = inside, at = 0;
      for (double s = 0.1; s < reach; s += 0.1) {
        const double v = value(centre + direction * float(side * s));
        if (v < half) {
          at = s - 0.1 * (half - v) / (previous - v);
          break;
        }
        previous = v;
      }
      (side == 1 ? ends.first : ends.second) = pixel(centre + direction * float(side * at));
    }
    return ends;
  }
  static ROI* addLength(ViewerController* viewer, const std::pair<QPointF, QPointF>& ends) {
    DCMView* view = viewer->imageView();
    auto* roi = new ROI(tLength, view->curDCM(), viewer);
    roi->setPoints({ends.first, ends.second});
    viewer->roiList()[view->curImage()].append(roi);
    return roi;
  }
  static QVector3D axisPoint(const SyntheticStudyGenerator::CTAOptions& o, double t) {
    return o.annulusCenter + o.rootAxis * float(t);
  }
  // The page picked in the window's page pop-up, as the user does.
  void goToPage(TAVIFinding page) {
    QComboBox* pages = controller->findingViewsPopUpButton();
    const int item = pages->findData(TAVIFindingTable::pageAction(page));
    ASSERT_GE(item, 0);
    pages->setCurrentIndex(item);
    emit pages->activated(item);
    EXPECT_EQ(controller->shownFindingView(), controller->findingView(page));
  }
  // The centimetres a field shows.
  double centimetres(TAVIControl c) const {
    const QString text = controller->controlText(c);
    EXPECT_TRUE(text.endsWith(" cm")) << text.toStdString();
    return text.chopped(3).toDouble();
  }

  SyntheticStudyGenerator::CTAOptions truth;
  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QList<QPointer<ViewerController>> viewers;
  QPointer<MPRController> mpr;
  QPointer<TAVISRWindowController> controller;
};

TEST_F(TAVIEndToEndTest, FromTheCTAThroughTheViewersToTheReportItsFilesAndBack) {
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  ViewerController* root = openViewer("CTA aortic root");
  ViewerController* iliac = openViewer("CTA aorto-iliac");
  ASSERT_TRUE(root && iliac);
  openReport(root);

  // Ascending aorta, 40 mm above the annulus: the axial cut of the tilted vessel is an ellipse
  // whose short axis (across the tilt) is the true diameter.
  const QVector3D ascending = axisPoint(truth, 40);
  goToSlice(root, ascending.z());
  const QVector2D tilt(truth.rootAxis.x(), truth.rootAxis.y());
  const QVector2D across(tilt.y(), -tilt.x());
  ROI* ascendingLine =
      addLength(root, lumenChord(root->imageView()->curDCM(), ascending.toVector2D(), across, 30));
  workIn(root);
  goToPage(TAVIFinding::AscendingAorta);
  controller->button(TAVIButton::AscendingAorta)->click();
  ASSERT_TRUE(ui.alerts.empty()) << ui.alerts[0].informativeText.toStdString();
  ASSERT_TRUE(controller->button(TAVIButton::AscendingAorta)->isChecked());
  EXPECT_EQ(ascendingLine->name(), "Ascending Aorta");
  EXPECT_NEAR(centimetres(TAVIControl::AscendingAortaTextField), truth.ascendingDiameter / 10, 0.1);

  // Annulus on the axial slice through its centre: the two lines across the lumen (left-right
  // and front-back) and its outline as an oval of the same extent.
  const int annulusSlice = goToSlice(root, truth.annulusCenter.z());
  DCMPix* annulusPix = root->imageView()->curDCM();
  const auto width = lumenChord(annulusPix, truth.annulusCenter.toVector2D(), {1, 0}, 25);
  const auto height = lumenChord(annulusPix, truth.annulusCenter.toVector2D(), {0, 1}, 25);
  addLength(root, height)->setName("Height");
  addLength(root, width);
  auto* outline = new ROI(tOval, annulusPix, root);
  outline->setROIRect(QRectF(QPointF(width.second.x(), height.second.y()),
                             QPointF(width.first.x(), height.first.y())));
  root->roiList()[annulusSlice].append(outline);
  goToPage(TAVIFinding::AorticValveAnnulus);
  controller->button(TAVIButton::AorticValveAnnulus)->click();
  ASSERT_TRUE(ui.alerts.empty()) << ui.alerts[0].informativeText.toStdString();
  const double widthCm = centimetres(TAVIControl::AorticValveAnnulusWidthTextField);
  const double heightCm = centimetres(TAVIControl::AorticValveAnnulusHeightTextField);
  // The axial plane is oblique to the ring: the fields show the lines as laid.
  EXPECT_NEAR(widthCm,
              QLineF(width.first, width.second).length() * annulusPix->pixelSpacingX() / 10, 0.001);
  EXPECT_NEAR(heightCm,
              QLineF(height.first, height.second).length() * annulusPix->pixelSpacingY() / 10,
              0.001);
  EXPECT_NEAR(controller->finding(TAVIFinding::AorticValveAnnulus)->numberWithName("area").value(),
              outline->roiArea(), 1e-4);
  EXPECT_EQ(outline->name(), "Aortic Valve Annulus");

  // The valve's picture from an MPR viewer of the root.
  QString error;
  mpr = root->openMPRViewer(&error);
  ASSERT_TRUE(mpr) << error.toStdString();
  mpr->show();
  workIn(mpr);
  goToPage(TAVIFinding::AorticValve);
  controller->button(TAVIButton::AorticValve)->click();
  EXPECT_TRUE(controller->button(TAVIButton::AorticValve)->isChecked());
  EXPECT_FALSE(controller->imageView(TAVIImageView::AorticValve)->image().isNull());
  controller->setControlText(TAVIControl::AorticValveCalcificationsPopUpButton, "Moderate");
  controller->setControlText(TAVIControl::AorticValveNumberOfCuspsPopUpButton, "Tricuspid");

  // Left iliac artery, in its narrow part: the lumen across its (nearly front-back) course.
  const QList<QVector3D> path = truth.leftIliacPath();
  const QVector3D iliacCentre = path[1] + (path[2] - path[1]) * (25.0f / 35.0f);
  goToSlice(iliac, iliacCentre.z());
  const QVector2D run2D = (path[2] - path[1]).toVector2D();
  addLength(iliac, lumenChord(iliac->imageView()->curDCM(), iliacCentre.toVector2D(),
                              QVector2D(-run2D.y(), run2D.x()), 12));
  workIn(iliac);
  goToPage(TAVIFinding::IliacArteries);
  controller->button(TAVIButton::LeftIliacArtery)->click();
  ASSERT_TRUE(controller->button(TAVIButton::LeftIliacArtery)->isChecked());
  EXPECT_NEAR(centimetres(TAVIControl::LeftIliacArteryMinDiameterTextField),
              truth.leftIliacMinDiameter / 10, 0.15);
  // The score picked in its pop-up, as the user does.
  auto* score = qobject_cast<QComboBox*>(
      controller->control(TAVIControl::LeftIliacArteryTortuosityScorePopUpButton));
  int low = score->findData("Low");
  if (low < 0) low = score->findText("Low");
  ASSERT_GE(low, 0);
  score->setCurrentIndex(low);
  emit score->activated(low);
  controller->conclusionTextView()->setPlainText("Annulus suited to a 26 mm valve.");

  // Screenshots of the window with its findings when asked for.
  const QString shots = qEnvironmentVariable("TAVI_TRYOUT_SHOTS");
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    for (TAVIFinding page : {TAVIFinding::AscendingAorta, TAVIFinding::AorticValveAnnulus,
                             TAVIFinding::AorticValve, TAVIFinding::IliacArteries}) {
      goToPage(page);
      QCoreApplication::processEvents();
      controller->window()->grab().save(shots + "/window-" + TAVIFindingTable::pageName(page) +
                                        ".png");
    }
  }

  // The PDF through the save panel, then the DICOM PDF into the study.
  const QString pdf = tavitest::uniqueFolder("out") + "/TAVI report.pdf";
  ui.savePanelAnswers = {pdf};
  QSignalSpy written(controller->taviReport(), &TAVISRReport::outputWritten);
  QSignalSpy failed(controller->taviReport(), &TAVISRReport::outputFailed);
  controller->createPDFReport();
  ASSERT_TRUE(written.wait(60000) || written.count() > 0) << failed.count();
  EXPECT_EQ(written.last().first().toString(), pdf);
  controller->createDICOMPDFReport();
  ASSERT_TRUE(written.wait(60000) || written.count() > 1) << failed.count();
  const QString dicomPdf = written.last().first().toString();
  ASSERT_TRUE(QFile::exists(dicomPdf)) << dicomPdf.toStdString();
  if (!shots.isEmpty()) QFile::copy(pdf, shots + "/report.pdf");

  int status = -1;
  const QString check = run("qpdf", {"--check", pdf}, &status);
  EXPECT_EQ(status, 0) << check.toStdString();
  const QString page = pdfWords(pdf);
  for (const QString& expected :
       {QStringLiteral("TAVI"), QStringLiteral("TAVI DEMO"), QStringLiteral("Ascending Aorta"),
        controller->controlText(TAVIControl::AscendingAortaTextField),
        controller->controlText(TAVIControl::AorticValveAnnulusWidthTextField),
        controller->controlText(TAVIControl::LeftIliacArteryMinDiameterTextField),
        QStringLiteral("Moderate"), QStringLiteral("Low"),
        QStringLiteral("Annulus suited to a 26 mm valve.")})
    EXPECT_TRUE(page.contains(expected)) << expected.toStdString() << "\n" << page.toStdString();

  // A heading stays on the page of its section: the access route with its one side.
  auto pageOf = [&](const QString& words) {
    for (int n = 1; n <= 4; ++n)
      if (run("pdftotext", {"-f", QString::number(n), "-l", QString::number(n), pdf, "-"})
              .simplified()
              .contains(words))
        return n;
    return 0;
  };
  EXPECT_EQ(pageOf("Access route"), pageOf("Left Iliac Artery"));

  const QString inner = tavitest::uniqueFolder("out") + "/inner.pdf";
  run("dcm2pdf", {dicomPdf, inner});
  EXPECT_EQ(run("qpdf", {"--check", inner}, &status).isEmpty(), false);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(
      pdfWords(inner).contains(controller->controlText(TAVIControl::AscendingAortaTextField)));
  if (!QStandardPaths::findExecutable("dciodvfy").isEmpty()) {
    const QStringList errors =
        run("dciodvfy", {dicomPdf}).split('\n').filter(QRegularExpression("^Error"));
    EXPECT_EQ(errors, QStringList());
  }

  // The same report in French says everything in French: the page header, the chosen items,
  // the legend's names whole.
  controller->setReportLanguage(QStringLiteral("fr"));
  const QString frenchPdf = tavitest::uniqueFolder("out") + "/TAVI rapport.pdf";
  ui.savePanelAnswers = {frenchPdf};
  controller->createPDFReport();
  ASSERT_TRUE(written.wait(60000) || written.count() > 2) << failed.count();
  const QString french = pdfWords(frenchPdf);
  for (const char* expected : {"Date de l\u2019examen", "Mod\u00E9r\u00E9e", "Faible",
                               "Ostium de la coronaire droite", "Page 2/"})
    EXPECT_TRUE(french.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                              << french.toStdString();
  for (const char* english : {"Study Date", "Moderate", "None", "Low"})
    EXPECT_FALSE(french.contains(QString::fromUtf8(english))) << english;
  controller->setReportLanguage(QStringLiteral("en"));

  // Closed and opened again: the findings, choices and conclusion are back.
  const QString ascendingText = controller->controlText(TAVIControl::AscendingAortaTextField);
  closeWindow();
  openReport(root);
  EXPECT_TRUE(controller->button(TAVIButton::AscendingAorta)->isChecked());
  EXPECT_TRUE(controller->button(TAVIButton::AorticValveAnnulus)->isChecked());
  EXPECT_TRUE(controller->button(TAVIButton::LeftIliacArtery)->isChecked());
  EXPECT_FALSE(controller->button(TAVIButton::RightIliacArtery)->isChecked());
  EXPECT_EQ(controller->controlText(TAVIControl::AscendingAortaTextField), ascendingText);
  EXPECT_EQ(controller->controlText(TAVIControl::AorticValveCalcificationsPopUpButton), "Moderate");
  EXPECT_EQ(controller->controlText(TAVIControl::LeftIliacArteryTortuosityScorePopUpButton), "Low");
  EXPECT_FALSE(controller->imageView(TAVIImageView::AorticValve)->image().isNull());
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "Annulus suited to a 26 mm valve.");
}

}  // namespace
