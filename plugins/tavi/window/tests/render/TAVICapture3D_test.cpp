// Captures from the host's 3D viewer. VTK's render window is an X window, so the test skips
// without a display; it runs under a private X server (label vtk-render).
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "TAVICapture.h"
#include "TAVIFindingTable.h"
#include "TAVIFormat.h"
#include "TAVISRFindingImageView.h"
#include "TAVISRWindowController.h"
#include "TAVITestSupport.h"
#include "foundation/Alerts.h"
#include "host/HostApplication.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/VRController.h"
#include "host/ViewerController.h"

using namespace tavi;

namespace {

// Fixture that writes a synthetic CTA study to a temporary directory, opens it in a 2D viewer and
// a 3D VR viewer, and leaves the VR window active. Each test creates its own SR window controller
// and stores it in controller so TearDown can close it.
class TAVICapture3DTest : public tavitest::TAVITest {
 protected:
  void SetUp() override {
    TAVITest::SetUp();
    // The skip comes after the base SetUp so the base TearDown still pairs with it; a skipped run
    // leaves every QPointer null, which TearDown tolerates.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
      GTEST_SKIP() << "no display: 3D captures are tested under xvfb-run (label vtk-render)";
    ASSERT_TRUE(VRView::canRender());
    // Tracking starts before any window is shown; the tests later check currentVRView and
    // currentDCMView against the window brought to front.
    HostApplication::startWindowOrderTracking();
    QString error;
    SyntheticStudyGenerator::CTAOptions root;
    root.aortoIliac = false;
    const QStringList files = SyntheticStudyGenerator::writeCTA(dir.path(), root, &error);
    ASSERT_FALSE(files.isEmpty()) << error.toStdString();
    viewer = ViewerController::newViewerWithFiles(files, &error);
    ASSERT_TRUE(viewer) << error.toStdString();
    viewer->show();
    vr = viewer->openVRViewer(&error);
    ASSERT_TRUE(vr) << error.toStdString();
    vr->show();
    vr->activateWindow();
    // Waiting for exposure means the VTK render window exists before a test turns the camera or
    // captures from it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // controller is null when the test skipped or failed before creating it, or if the controller
    // was already destroyed.
    if (controller) controller->close();
    // The VR viewer is deleted before the 2D viewer it was opened from; deleting a null pointer
    // here is a no-op.
    delete vr.data();
    delete viewer.data();
    // Flushes objects queued with deleteLater during the test or by the closes above before the
    // base TearDown runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TAVITest::TearDown();
  }

  QTemporaryDir dir;
  QPointer<ViewerController> viewer;
  QPointer<VRController> vr;
  QPointer<TAVISRWindowController> controller;
};

TEST_F(TAVICapture3DTest, TortuosityAndAnglesComeFromTheThreeDViewInFront) {
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  controller = new TAVISRWindowController();
  controller->setViewerController(viewer);
  controller->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
  // The VR window was activated last in SetUp, so only the 3D view counts as current.
  EXPECT_EQ(TAVICapture::currentDCMView(), nullptr);
  EXPECT_EQ(TAVICapture::currentVRView(), vr->view());

  controller->button(TAVIButton::Tortuosity)->click();
  EXPECT_TRUE(controller->button(TAVIButton::Tortuosity)->isChecked());
  ASSERT_TRUE(controller->finding(TAVIFinding::Tortuosity));
  EXPECT_FALSE(controller->finding(TAVIFinding::Tortuosity)->image().isNull());
  EXPECT_FALSE(controller->imageView(TAVIImageView::Tortuosity)->image().isNull());

  // Turning the camera by 30 degrees azimuth and -15 elevation means the angle fields are checked
  // against a rotated orientation rather than the initial one.
  vr->view()->azimuth(30);
  vr->view()->elevation(-15);
  controller->button(TAVIButton::OptimalProjectionAngle)->click();
  ASSERT_TRUE(controller->finding(TAVIFinding::OptimalProjectionAngle));
  // Both sides go through TAVIFormat::angleString, so the check compares formatted text, rounding
  // included.
  EXPECT_EQ(controller->controlText(TAVIControl::OptimalProjectionAngleSITextField),
            TAVIFormat::angleString(vr->view()->SIOrientationInDegrees()));
  EXPECT_EQ(controller->controlText(TAVIControl::OptimalProjectionAngleLRTextField),
            TAVIFormat::angleString(vr->view()->LROrientationInDegrees()));
  EXPECT_TRUE(ui.alerts.empty());
}

// Each capture toggle with the 2D viewer, then the 3D view, in front (no ROI drawn): a finding
// taken from a 2D view tells, with the 3D view in front, which viewers give it, whatever ROIs it
// would need; the 3D view's own findings are captured.
TEST_F(TAVICapture3DTest, EachCaptureTellsWhichViewerItNeeds) {
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  controller = new TAVISRWindowController();
  controller->setViewerController(viewer);
  controller->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));

  // Alert texts shared by several cases below.
  const QString one = "Expected: exactly one ROI, a length line.";
  const QString twoD = "Open a 2D viewer, an MPR or a CPR to capture this finding.";
  struct Case {
    TAVIButton button;
    QString title;
    QString with2D;  // the alert's text with the 2D viewer in front; "" for a capture
    QString with3D;  // with the 3D view in front
  };
  // No ROI is drawn, so with the 2D viewer in front the measurement toggles raise their ROI rule
  // while the image toggles capture. With the 3D view in front, only Tortuosity and
  // OptimalProjectionAngle capture.
  const Case cases[] = {
      {TAVIButton::AscendingAorta, "Ascending Aorta", one, twoD},
      {TAVIButton::SinoTubularJunction, "Sino-Tubular Junction", one, twoD},
      {TAVIButton::SinusOfValsalva, "Sinus of Valsalva",
       "Expected: exactly 3 ROIs, all length lines.", twoD},
      {TAVIButton::AorticValveAnnulus, "Aortic Valve Annulus",
       "Expected: exactly two length lines (width and height) and one area ROI; points, arrows "
       "and texts are left aside.",
       twoD},
      {TAVIButton::AorticValve, "Aortic Valve", "", twoD},
      {TAVIButton::LeftMainOstium, "Left Main Ostium", one, twoD},
      {TAVIButton::RightCoronaryOstium, "Right Coronary Ostium", one, twoD},
      {TAVIButton::ThoracicAorta, "Thoracic Aorta", "", twoD},
      {TAVIButton::AbdominalAorta, "Abdominal Aorta", "", twoD},
      {TAVIButton::LeftIliacArtery, "Left Iliac Artery", "", twoD},
      {TAVIButton::RightIliacArtery, "Right Iliac Artery", "", twoD},
      {TAVIButton::Tortuosity, "Tortuosity Image", "", ""},
      {TAVIButton::OptimalProjectionAngle, "Optimal Projection Angle",
       "Open the 3D VR to get the optimal projection angle.", ""},
  };
  // Whether the toggle's capture is stored (an iliac side: its picture in the shared finding).
  auto stored = [this](TAVIButton b) {
    // Both iliac toggles share the IliacArteries finding, so each side counts as stored only when
    // its own image key is present.
    if (b == TAVIButton::LeftIliacArtery || b == TAVIButton::RightIliacArtery) {
      const auto& iliac = controller->finding(TAVIFinding::IliacArteries);
      return iliac &&
             iliac->hasImage(b == TAVIButton::LeftIliacArtery ? "image-left" : "image-right");
    }
    // The first finding whose button list contains b decides; a button listed by no finding counts
    // as not stored.
    for (int f = 0; f < kTAVIFindingCount; ++f)
      if (TAVIFindingTable::buttons(TAVIFinding(f)).contains(b))
        return controller->finding(TAVIFinding(f)).has_value();
    return false;
  };
  // The cast gives the initializer list one element type. The 2D viewer runs first, then the 3D
  // view.
  for (QWidget* front : {static_cast<QWidget*>(viewer.data()), static_cast<QWidget*>(vr.data())}) {
    const bool threeD = front == vr.data();
    HostApplication::bringToFront(front);
    QCoreApplication::processEvents();
    // ASSERT stops the test instead of running every case against the wrong view.
    ASSERT_EQ(TAVICapture::currentVRView() != nullptr, threeD);
    ASSERT_EQ(TAVICapture::currentDCMView() != nullptr, !threeD);
    for (const Case& c : cases) {
      SCOPED_TRACE((threeD ? "3D view, " : "2D viewer, ") + c.title.toStdString());
      // Each case starts from a reset controller with no leftover alerts.
      controller->reset();
      ui.alerts.clear();
      controller->button(c.button)->click();
      const QString& alert = threeD ? c.with3D : c.with2D;
      // Example: AorticValve with the 2D viewer in front has an empty alert, so the button stays
      // checked and the finding is stored. With the 3D view in front, twoD is expected, and the
      // button ends unchecked with nothing stored.
      EXPECT_EQ(controller->button(c.button)->isChecked(), alert.isEmpty());
      EXPECT_EQ(stored(c.button), alert.isEmpty());
      if (alert.isEmpty()) {
        EXPECT_TRUE(ui.alerts.empty());
        continue;
      }
      // A refused click raises exactly one alert, with the title as message and the reason as
      // informative text.
      ASSERT_EQ(ui.alerts.size(), 1u);
      EXPECT_EQ(ui.alerts[0].messageText, c.title);
      EXPECT_EQ(ui.alerts[0].informativeText, alert);
    }
  }
}

}  // namespace
