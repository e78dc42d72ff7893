// Captures from the host's viewers: which viewer and view are taken, how a picture is taken and
// turned, and each finding's rule for its ROIs (counts, kinds, names, minimum, alerts).
#include "TAVICapture.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

#include "TAVISRFindingImageView.h"
#include "TAVISRWindowController.h"
#include "TAVITestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/testing/ModalWindows.h"
#include "foundation/widgets/WidgetUserInteraction.h"
#include "host/CPRController.h"
#include "host/DCMView.h"
#include "host/DCMViewSource.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/MPRController.h"
#include "host/ROI.h"
#include "host/ViewerController.h"
#include "host/testing/StudyFixture.h"
#include "host/testing/TestProcess.h"

using namespace tavi;

namespace {

// A view of the viewer that records the settings at picture time.
class RecordingView : public DCMView {
 public:
  using DCMView::DCMView;
  QImage nsimage() override {
    annotationAtPicture = annotationType();
    for (ROI* roi : curRoiList()) textBoxesAtPicture.append(roi->displayTextualData());
    return QImage(40, 30, QImage::Format_RGB32);
  }
  long annotationAtPicture = -1;
  QList<bool> textBoxesAtPicture;
};

class TAVICaptureTest : public tavitest::TAVITest {
 protected:
  void SetUp() override {
    TAVITest::SetUp();
    HostApplication::startWindowOrderTracking();
    db.reset(hosttesting::newDatabase());
    hosttesting::StudySpec spec;
    spec.images = 8;
    study = hosttesting::addStudy(db.get(), spec);
    ASSERT_NE(study, nullptr);
    viewer = openViewer();
    ASSERT_NE(viewer, nullptr);
  }
  void TearDown() override {
    if (controller) {
      controller->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (QPointer<ViewerController>& v : viewers) delete v.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DicomDatabase::setActiveLocalDatabase(nullptr);
    TAVITest::TearDown();
  }
  ViewerController* openViewer() {
    ViewerController* v = ViewerController::newViewerForSeries(study->series().first());
    if (!v) return nullptr;
    v->show();
    viewers.append(v);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
    return v;
  }
  void openReport() {
    controller = new TAVISRWindowController();
    controller->setViewerController(viewer);
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    controller->window()->activateWindow();
    QCoreApplication::processEvents();
  }
  // A length line of `mm` millimetres (1 mm pixels), or a ROI of another type, on the shown
  // image.
  ROI* addROI(long type, double mm = 10, const QString& name = QString()) {
    DCMView* view = viewer->imageView();
    DCMPix* pix = view->curDCM();
    auto* roi = new ROI(type, pix, viewer);
    if (type == tOval)
      roi->setROIRect(QRectF(1, 1, 4, 3));
    else if (type == tLength)
      roi->setPoints({QPointF(0, 0), QPointF(0, mm)});
    else
      roi->setPoints({QPointF(2, 2)});
    if (!name.isNull()) roi->setName(name);
    viewer->roiList()[view->curImage()].append(roi);
    return roi;
  }
  void clearROIs() {
    for (ROI* roi : viewer->roiList()[viewer->imageView()->curImage()]) roi->deleteLater();
    viewer->roiList()[viewer->imageView()->curImage()].clear();
  }
  QString field(TAVIControl c) const { return controller->controlText(c); }

  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
  QList<QPointer<ViewerController>> viewers;
  QPointer<TAVISRWindowController> controller;
};

TEST_F(TAVICaptureTest, TheVisibleViewerInFrontIsFoundBehindTheReportWindow) {
  openReport();
  EXPECT_EQ(TAVICapture::currentWindowController(), viewer.data());
  EXPECT_EQ(TAVICapture::currentDCMView(), viewer->imageView());
  EXPECT_EQ(TAVICapture::currentVRView(), nullptr);

  // A minimised viewer in front is passed over.
  ViewerController* minimised = openViewer();
  minimised->activateWindow();
  QCoreApplication::processEvents();
  minimised->showMinimized();
  QCoreApplication::processEvents();
  EXPECT_EQ(TAVICapture::currentWindowController(), viewer.data());
  for (QPointer<ViewerController>& v : viewers) v->hide();
  EXPECT_EQ(TAVICapture::currentWindowController(), nullptr);
  EXPECT_EQ(TAVICapture::currentDCMView(), nullptr);
}

TEST_F(TAVICaptureTest, TheViewOfEachViewerKindIsTheOneTheUserWorksIn) {
  QString error;
  QPointer<MPRController> mpr = viewer->openMPRViewer(&error);
  ASSERT_TRUE(mpr) << error.toStdString();
  mpr->show();
  mpr->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(mpr));
  EXPECT_EQ(TAVICapture::currentDCMView(), mpr->selectedView());

  QPointer<CPRController> cpr = viewer->openCPRViewer(&error);
  ASSERT_TRUE(cpr) << error.toStdString();
  cpr->setPathPoints({{1, 1, 1}, {5, 5, 5}});
  cpr->show();
  cpr->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(cpr));
  cpr->middleTransverseView()->setFocus();
  EXPECT_EQ(TAVICapture::currentWindowController(), cpr.data());
  EXPECT_EQ(TAVICapture::currentDCMView(), cpr->middleTransverseView());
  // The report window in front keeps the view the user worked in.
  openReport();
  EXPECT_EQ(TAVICapture::currentDCMView(), cpr->middleTransverseView());
  // No view of the CPR viewer has the focus: no 2D view.
  cpr->middleTransverseView()->clearFocus();
  cpr->activateWindow();
  QCoreApplication::processEvents();
  if (QWidget* focus = cpr->focusWidget()) focus->clearFocus();
  EXPECT_EQ(TAVICapture::currentDCMView(), nullptr);
  delete cpr.data();
  delete mpr.data();
}

TEST_F(TAVICaptureTest, PictureIsTakenBareAndEverySettingComesBack) {
  RecordingView view(viewer.data());
  ROI* shown = addROI(tLength, 12);
  ROI* hidden = addROI(tLength, 14);
  hidden->setDisplayTextualData(false);
  view.setAnnotationType(3);
  const QImage picture = TAVICapture::imageFromDCMView(&view);
  EXPECT_EQ(picture.size(), QSize(40, 30));
  EXPECT_EQ(view.annotationAtPicture, 1);
  EXPECT_EQ(view.textBoxesAtPicture, (QList<bool>{false, false}));
  EXPECT_EQ(view.annotationType(), 3);
  EXPECT_TRUE(shown->displayTextualData());
  EXPECT_FALSE(hidden->displayTextualData());
  EXPECT_TRUE(TAVICapture::imageFromDCMView(nullptr).isNull());
}

// The tortuosity picture is taken as bare as the others: another finding's label, the MPR
// viewer's cross lines and the frame of its selected plane stay out of it, and come back after.
TEST_F(TAVICaptureTest, TortuosityPictureLeavesOutTheViewersMarks) {
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  QString error;
  QPointer<MPRController> mpr = viewer->openMPRViewer(&error);
  ASSERT_TRUE(mpr) << error.toStdString();
  mpr->show();
  mpr->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(mpr));
  DCMView* view = mpr->selectedView();
  auto* label = new ROI(tLength, view->curDCM());
  label->setPoints({QPointF(2, 2), QPointF(2, 6)});
  label->setName("Ascending Aorta");
  ASSERT_TRUE(view->source()->addROI(label, view->curImage()));
  ASSERT_EQ(view->annotationType(), 3);
  const QImage asShown = view->nsimage();
  openReport();

  controller->button(TAVIButton::Tortuosity)->click();
  ASSERT_TRUE(controller->finding(TAVIFinding::Tortuosity));
  const QImage taken = controller->finding(TAVIFinding::Tortuosity)->image();
  EXPECT_EQ(taken, TAVICapture::imageFromDCMView(view));
  EXPECT_EQ(controller->imageView(TAVIImageView::Tortuosity)->image(), taken);
  // The MPR plane colours (the selected plane's frame, the other planes' lines) are on the view
  // as shown, not in the picture.
  auto planeColoured = [](const QImage& image) {
    const QList<QRgb> planes{qRgb(235, 80, 80), qRgb(80, 205, 100), qRgb(90, 150, 255)};
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (planes.contains(image.pixel(x, y) | 0xff000000u)) ++n;
    return n;
  };
  EXPECT_GT(planeColoured(asShown), 0);
  EXPECT_EQ(planeColoured(taken), 0);
  EXPECT_EQ(view->annotationType(), 3);
  EXPECT_TRUE(label->displayTextualData());
  EXPECT_TRUE(ui.alerts.empty());
  delete mpr.data();
}

TEST_F(TAVICaptureTest, UprightPicturesAreTurnedAQuarterClockwise) {
  QImage upright(300, 500, QImage::Format_RGB32);
  upright.fill(Qt::black);
  for (int x = 0; x < 300; ++x) upright.setPixelColor(x, 0, Qt::red);  // the top edge
  const QImage turned = TAVICapture::horizontalImageWithImage(upright);
  ASSERT_EQ(turned.size(), QSize(500, 300));
  EXPECT_EQ(turned.pixelColor(499, 150), QColor(Qt::red));
  EXPECT_EQ(turned.pixelColor(0, 150), QColor(Qt::black));
  const QImage square =
      TAVICapture::horizontalImageWithImage(QImage(400, 400, QImage::Format_RGB32));
  EXPECT_EQ(square.size(), QSize(400, 400));
  const QImage wide(500, 300, QImage::Format_RGB32);
  EXPECT_EQ(TAVICapture::horizontalImageWithImage(wide).cacheKey(), wide.cacheKey());
}

TEST_F(TAVICaptureTest, FindingRulesCheckTheROIsNameThemAndAlert) {
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  openReport();
  struct Case {
    const char* what;
    TAVIButton button;
    std::function<void()> rois;
    bool stored;
    QString alert;  // informative text, "" for none
  };
  // Each text says what the finding needs, the kind of ROI as well as their number.
  const QString one = "Expected: exactly one ROI, a length line.";
  const QString annulus =
      "Expected: exactly two length lines (width and height) and one area ROI; points, arrows "
      "and texts are left aside.";
  ROI* unnamed = nullptr;
  ROI* aorta = nullptr;
  const QList<Case> cases{
      {"two lines", TAVIButton::AscendingAorta,
       [&] {
         addROI(tLength);
         addROI(tLength);
       },
       false, one},
      {"a point", TAVIButton::AscendingAorta, [&] { addROI(t2DPoint); }, false, one},
      {"an area", TAVIButton::LeftMainOstium, [&] { addROI(tOval); }, false, one},
      {"one unnamed line", TAVIButton::AscendingAorta, [&] { unnamed = addROI(tLength, 31, ""); },
       true, ""},
      {"one named line", TAVIButton::SinoTubularJunction,
       [&] { aorta = addROI(tLength, 28, "Aorta"); }, true, ""},
      {"three lines for the annulus", TAVIButton::AorticValveAnnulus,
       [&] {
         addROI(tLength);
         addROI(tLength);
         addROI(tLength);
       },
       false, annulus},
      // Whichever two lines came first would measure the valve: none is taken.
      {"three lines and one area for the annulus", TAVIButton::AorticValveAnnulus,
       [&] {
         addROI(tLength, 22);
         addROI(tLength, 26);
         addROI(tLength, 24);
         addROI(tOval);
       },
       false, annulus},
      {"two areas for the annulus", TAVIButton::AorticValveAnnulus,
       [&] {
         addROI(tLength);
         addROI(tLength);
         addROI(tOval);
         addROI(tOval);
       },
       false, annulus},
      {"sinus with an area", TAVIButton::SinusOfValsalva,
       [&] {
         addROI(tLength);
         addROI(tLength);
         addROI(tOval);
       },
       false, "Expected: exactly 3 ROIs, all length lines."},
  };
  for (const Case& c : cases) {
    clearROIs();
    ui.alerts.clear();
    c.rois();
    controller->button(c.button)->click();
    const TAVIFinding kind = TAVIFinding(int(c.button));
    EXPECT_EQ(controller->button(c.button)->isChecked(), c.stored) << c.what;
    EXPECT_EQ(controller->finding(kind).has_value(), c.stored) << c.what;
    if (c.alert.isEmpty()) {
      EXPECT_TRUE(ui.alerts.empty()) << c.what;
    } else {
      ASSERT_EQ(ui.alerts.size(), 1u) << c.what;
      EXPECT_EQ(ui.alerts[0].informativeText, c.alert) << c.what;
      EXPECT_EQ(ui.alerts[0].buttons, QStringList{"OK"});
    }
  }
  EXPECT_EQ(unnamed->name(), "Ascending Aorta");
  EXPECT_EQ(aorta->name(), "Aorta");
  EXPECT_EQ(field(TAVIControl::AscendingAortaTextField), "3.100 cm");
  // The letters come with the stored picture.
  EXPECT_TRUE(controller->imageView(TAVIImageView::AscendingAorta)->orientationStrings());
  EXPECT_FALSE(controller->imageView(TAVIImageView::AorticValveAnnulus)->orientationStrings());

  // Annulus: the first line named "Height" makes the second the width; the kinds its alert
  // leaves aside (a point, an arrow, a text) are let through and keep their names.
  clearROIs();
  ui.alerts.clear();
  addROI(tLength, 22, "Height");
  addROI(tLength, 26);
  ROI* area = addROI(tOval);
  const QList<ROI*> aside{addROI(t2DPoint, 0, ""), addROI(tArrow, 0, ""), addROI(tText, 0, "")};
  controller->button(TAVIButton::AorticValveAnnulus)->click();
  EXPECT_TRUE(ui.alerts.empty());
  for (ROI* roi : aside) EXPECT_EQ(roi->name(), "");
  const auto& ring = controller->finding(TAVIFinding::AorticValveAnnulus);
  ASSERT_TRUE(ring);
  EXPECT_FLOAT_EQ(*ring->numberWithName("width"), 2.6f);
  EXPECT_FLOAT_EQ(*ring->numberWithName("height"), 2.2f);
  EXPECT_FLOAT_EQ(*ring->numberWithName("area"), area->roiArea());
  EXPECT_EQ(area->name(), "Aortic Valve Annulus");

  // Thoracic aorta: the smallest line, the ROIs numbered, a named one kept.
  clearROIs();
  ROI* first = addROI(tLength, 21);
  ROI* arch = addROI(tLength, 18, "Arch");
  ROI* third = addROI(tLength, 24);
  addROI(t2DPoint);  // no diameter of its own
  controller->button(TAVIButton::ThoracicAorta)->click();
  EXPECT_FLOAT_EQ(*controller->finding(TAVIFinding::ThoracicAorta)->numberWithName("min-diameter"),
                  1.8f);
  EXPECT_EQ(first->name(), "Thoracic Aorta 1");
  EXPECT_EQ(arch->name(), "Arch");
  EXPECT_EQ(third->name(), "Thoracic Aorta 3");
  EXPECT_EQ(field(TAVIControl::ThoracicAortaTextField), "1.800 cm");
  // An upright picture is turned.
  const QImage thoracic = controller->imageView(TAVIImageView::ThoracicAorta)->image();
  EXPECT_GT(thoracic.width(), thoracic.height());
}

// A capture takes only the report's patient: a second series of the report's study is taken; a
// study of another patient (the same name with another ID or birth date included) is refused, with
// an alert naming both patients, and neither study changes (no finding, the other viewer's ROI as
// it was); another study of the same patient is asked about, not capturing being the default, and
// Escape on that question (a real key press on the program's alert) captures nothing.
TEST_F(TAVICaptureTest, ACaptureIsTakenOnlyFromTheReportsPatient) {
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  n2::WidgetUserInteraction widgets;
  constexpr int kEscapeKey = -10;
  openReport();
  hosttesting::StudySpec sameStudy;
  sameStudy.studyInstanceUID = study->studyInstanceUID();
  ASSERT_FALSE(
      db->addFilesAtPaths(hosttesting::writeStudy(tavitest::uniqueFolder("series"), sameStudy))
          .isEmpty());
  ASSERT_EQ(study->series().size(), 2);
  hosttesting::StudySpec otherPatient;
  otherPatient.patientName = QStringLiteral("Roe^Richard");
  otherPatient.patientID = QStringLiteral("P-002");
  otherPatient.birthDate = QStringLiteral("19550101");
  hosttesting::StudySpec namesake;  // Doe^Jane, born the same day, another ID
  namesake.patientID = QStringLiteral("P-777");
  hosttesting::StudySpec bornAnotherDay;  // Doe^Jane, P-001, born a year later
  bornAnotherDay.birthDate = QStringLiteral("19610214");

  const QString anotherPatient = "The viewer in front shows another patient.";
  const QString anotherStudy = "The viewer in front shows another study of this patient.";
  struct Case {
    const char* what;
    std::function<DicomSeries*()> series;
    int answer;     // the button the user chooses when asked
    QString asked;  // the alert's message, "" for none
    QString named;  // a text the alert names the viewer's patient by
    bool captured;
  };
  const Case cases[] = {
      {"a second series of the report's study", [&] { return study->series()[1]; }, 0, "", "",
       true},
      {"another patient",
       [&] { return hosttesting::addStudy(db.get(), otherPatient)->series().first(); }, 1,
       anotherPatient, "Roe Richard", false},
      {"a patient of the same name and birth date with another ID",
       [&] { return hosttesting::addStudy(db.get(), namesake)->series().first(); }, 1,
       anotherPatient, "ID P-777", false},
      {"a patient of the same name and ID born another day",
       [&] { return hosttesting::addStudy(db.get(), bornAnotherDay)->series().first(); }, 1,
       anotherPatient, "born " + QLocale().toString(QDate(1961, 2, 14), QLocale::ShortFormat),
       false},
      {"another study of the same patient, not taken",
       [&] { return hosttesting::addStudy(db.get(), {})->series().first(); }, 0, anotherStudy,
       "ID P-001", false},
      {"another study of the same patient, taken",
       [&] { return hosttesting::addStudy(db.get(), {})->series().first(); }, 1, anotherStudy,
       "ID P-001", true},
      {"another study of the same patient, Escape",
       [&] { return hosttesting::addStudy(db.get(), {})->series().first(); }, kEscapeKey,
       anotherStudy, "ID P-001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller->reset();
    ui.alerts.clear();
    ui.alertAnswers = {c.answer};
    DicomSeries* series = c.series();
    ASSERT_TRUE(series);
    ViewerController* front = ViewerController::newViewerForSeries(series);
    ASSERT_TRUE(front);
    viewers.append(front);
    front->show();
    front->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(front));
    DCMView* view = front->imageView();
    auto* line = new ROI(tLength, view->curDCM(), front);
    line->setPoints({QPointF(0, 0), QPointF(0, 27)});
    front->roiList()[view->curImage()].append(line);
    const QString unnamed = line->name();
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));

    std::optional<n2::ScopedUserInteraction> keys;
    QString askedByKeys;
    bool escapeIgnored = false;
    if (c.answer == kEscapeKey) {
      keys.emplace(&widgets);
      n2::testing::whenModal([&](QWidget* alert) {
        askedByKeys = static_cast<QMessageBox*>(alert)->text();
        QTest::keyClick(alert->windowHandle(), Qt::Key_Escape);
        escapeIgnored = alert->isVisible();
        if (escapeIgnored) static_cast<QMessageBox*>(alert)->buttons().first()->click();
      });
    }
    controller->button(TAVIButton::AscendingAorta)->click();
    EXPECT_EQ(controller->button(TAVIButton::AscendingAorta)->isChecked(), c.captured);
    EXPECT_EQ(controller->finding(TAVIFinding::AscendingAorta).has_value(), c.captured);
    EXPECT_EQ(field(TAVIControl::AscendingAortaTextField), c.captured ? "2.700 cm" : "");
    EXPECT_EQ(line->name(), c.captured ? "Ascending Aorta" : unnamed);
    EXPECT_TRUE(line->displayTextualData());
    if (keys) {
      EXPECT_EQ(askedByKeys, c.asked);
      EXPECT_FALSE(escapeIgnored);
      continue;
    }
    if (c.asked.isEmpty()) {
      EXPECT_TRUE(ui.alerts.empty());
      continue;
    }
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, c.asked);
    // Both patients and both studies are named (names and IDs set apart for display).
    QString told = ui.alerts[0].informativeText;
    told.remove(QChar(0x2068)).remove(QChar(0x2069));
    for (const QString& named :
         {QString("This report: Doe Jane, ID P-001"), c.named, QString("study of ")})
      EXPECT_TRUE(told.contains(named)) << told.toStdString();
    EXPECT_EQ(ui.alerts[0].buttons.size(), c.asked == anotherStudy ? 2 : 1);
  }
}

// The answer to "Capture … from that study into this report?" holds for the viewer asked about
// only: another patient's viewer brought to the front while the question is up is neither
// captured nor touched (its ROI keeps its name), and the user is told.
TEST_F(TAVICaptureTest, TheAnswerHoldsOnlyForTheViewerAskedAbout) {
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  openReport();
  hosttesting::StudySpec otherPatient;
  otherPatient.patientName = QStringLiteral("Roe^Richard");
  otherPatient.patientID = QStringLiteral("P-002");
  // A viewer of `series` with one length line on its image.
  auto viewerWithLine = [&](DicomSeries* series) -> std::pair<ViewerController*, ROI*> {
    ViewerController* v = ViewerController::newViewerForSeries(series);
    if (!v) return {};
    viewers.append(v);
    v->show();
    DCMView* view = v->imageView();
    auto* line = new ROI(tLength, view->curDCM(), v);
    line->setPoints({QPointF(0, 0), QPointF(0, 27)});
    v->roiList()[view->curImage()].append(line);
    return {v, line};
  };
  const auto [asked, askedLine] =
      viewerWithLine(hosttesting::addStudy(db.get(), {})->series().first());
  const auto [other, otherLine] =
      viewerWithLine(hosttesting::addStudy(db.get(), otherPatient)->series().first());
  ASSERT_TRUE(asked && other);
  const QString unnamed = askedLine->name();
  asked->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(asked));
  controller->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
  ASSERT_EQ(TAVICapture::currentWindowController(), asked);

  ui.alertAnswers = {1};  // "Capture"
  ui.onQuestion = [&, other = other] {
    if (ui.alerts.size() != 1) return;
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    ASSERT_EQ(TAVICapture::currentWindowController(), other);
  };
  controller->button(TAVIButton::AscendingAorta)->click();
  EXPECT_FALSE(controller->button(TAVIButton::AscendingAorta)->isChecked());
  EXPECT_FALSE(controller->finding(TAVIFinding::AscendingAorta));
  EXPECT_EQ(field(TAVIControl::AscendingAortaTextField), "");
  EXPECT_EQ(otherLine->name(), unnamed);
  EXPECT_EQ(askedLine->name(), unnamed);
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(ui.alerts[0].messageText, "The viewer in front shows another study of this patient.");
  EXPECT_EQ(ui.alerts[1].messageText, "Another viewer came to the front before you answered.");
  EXPECT_TRUE(ui.alerts[1].informativeText.contains("Ascending Aorta"));
}

TEST_F(TAVICaptureTest, WithoutAViewerTheAscendingAortaAlertsAndTheThoracicAortaSwitchesOff) {
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  openReport();
  viewer->hide();
  controller->button(TAVIButton::AscendingAorta)->click();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "Ascending Aorta");
  controller->button(TAVIButton::ThoracicAorta)->click();
  EXPECT_EQ(ui.alerts.size(), 1u);
  EXPECT_FALSE(controller->button(TAVIButton::ThoracicAorta)->isChecked());
  EXPECT_FALSE(controller->finding(TAVIFinding::ThoracicAorta));
  controller->button(TAVIButton::OptimalProjectionAngle)->click();
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(ui.alerts[1].informativeText, "Open the 3D VR to get the optimal projection angle.");
  EXPECT_FALSE(controller->button(TAVIButton::OptimalProjectionAngle)->isChecked());

  // The user manual opens through the same presenter.
  controller->openUserManual();
  ASSERT_EQ(ui.openedUrls.size(), 1);
  EXPECT_EQ(ui.openedUrls[0], TAVIStructuredReport::makerWebPage("manuals/tavi/index.html"));
  EXPECT_FALSE(ui.openedUrls[0].mid(8).contains("//")) << ui.openedUrls[0].toStdString();
}

}  // namespace
