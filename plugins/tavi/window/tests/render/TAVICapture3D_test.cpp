// Captures from the host's 3D viewer. VTK's render window is an X window, so the test skips
// without a display; it runs under a private X server (label vtk-render).
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "TAVICapture.h"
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

class TAVICapture3DTest : public tavitest::TAVITest {
 protected:
  void SetUp() override {
    TAVITest::SetUp();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
      GTEST_SKIP() << "no display: 3D captures are tested under xvfb-run (label vtk-render)";
    ASSERT_TRUE(VRView::canRender());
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    if (controller) controller->close();
    delete vr.data();
    delete viewer.data();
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
  EXPECT_EQ(TAVICapture::currentDCMView(), nullptr);
  EXPECT_EQ(TAVICapture::currentVRView(), vr->view());

  controller->button(TAVIButton::Tortuosity)->click();
  EXPECT_TRUE(controller->button(TAVIButton::Tortuosity)->isChecked());
  ASSERT_TRUE(controller->finding(TAVIFinding::Tortuosity));
  EXPECT_FALSE(controller->finding(TAVIFinding::Tortuosity)->image().isNull());
  EXPECT_FALSE(controller->imageView(TAVIImageView::Tortuosity)->image().isNull());

  vr->view()->azimuth(30);
  vr->view()->elevation(-15);
  controller->button(TAVIButton::OptimalProjectionAngle)->click();
  ASSERT_TRUE(controller->finding(TAVIFinding::OptimalProjectionAngle));
  EXPECT_EQ(controller->controlText(TAVIControl::OptimalProjectionAngleSITextField),
            TAVIFormat::angleString(vr->view()->SIOrientationInDegrees()));
  EXPECT_EQ(controller->controlText(TAVIControl::OptimalProjectionAngleLRTextField),
            TAVIFormat::angleString(vr->view()->LROrientationInDegrees()));
  EXPECT_TRUE(ui.alerts.empty());

  // The ascending aorta needs a 2D view: its alert.
  controller->button(TAVIButton::AscendingAorta)->click();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].informativeText, "Expected: exactly one ROI, a length line.");
}

}  // namespace
