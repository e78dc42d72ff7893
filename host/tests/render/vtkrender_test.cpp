// Pictures of the 3D viewer. They need a display (VTK's render window is an X window here), so
// every test skips before anything could create one when DISPLAY is unset; scripts/test.sh runs
// this program (label vtk-render) under a private X server.

#include <gtest/gtest.h>

#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "ViewerTestSupport.h"
#include "host/HostApplication.h"
#include "host/PluginManager.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/VRController.h"
#include "host/ViewerController.h"

namespace {

class VolumeRenderingTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
      GTEST_SKIP() << "no display: 3D pictures are tested under xvfb-run (label vtk-render)";
    ASSERT_TRUE(VRView::canRender());
    QString error;
    if (!dir) {  // the aortic root series, written once for the program
      dir = new QTemporaryDir;
      SyntheticStudyGenerator::CTAOptions root;
      root.aortoIliac = false;
      files = SyntheticStudyGenerator::writeCTA(dir->path(), root, &error);
    }
    ASSERT_EQ(files.size(), 200) << error.toStdString();
    viewer = ViewerController::newViewerWithFiles(files, &error);
    ASSERT_TRUE(viewer) << error.toStdString();
    viewer->show();
  }
  void TearDown() override {
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Share of pixels brighter than black.
  static double litShare(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) lit += qGray(image.pixel(x, y)) > 20;
    return lit / double((image.height() / 2) * (image.width() / 2));
  }

  static inline QTemporaryDir* dir = nullptr;
  static inline QStringList files;
  ViewerController* viewer = nullptr;
};

TEST_F(VolumeRenderingTest, RendersTheVolumeAndTurnsWithTheCamera) {
  QString error;
  VRController* vr = viewer->openVRViewer(&error);
  ASSERT_TRUE(vr) << error.toStdString();
  VRView* view = vr->view();
  view->resize(320, 280);
  const QImage front = view->nsimage(true);
  ASSERT_FALSE(front.isNull());
  EXPECT_EQ(front.size(), QSize(320, 280));
  EXPECT_EQ(front.devicePixelRatio(), 1.0);
  // The contrast-filled root and heart show; the edges of the picture stay black.
  EXPECT_GT(litShare(front), 0.05);
  EXPECT_LT(litShare(front), 0.9);
  EXPECT_EQ(qGray(front.pixel(2, 2)), 0);

  view->azimuth(90);
  EXPECT_NEAR(view->LROrientationInDegrees(), 90, 1e-3);
  const QImage side = view->nsimage(true);
  EXPECT_NE(side, front);
  // Without a new frame, the last one is given back.
  EXPECT_EQ(view->nsimage(false), side);
}

// A drag shows coarse frames that follow the mouse; once the button is released, or the drag
// pauses, the view shows the full-quality frame, the very picture it gives a plug-in, and that
// picture is the one it gave before any drag.
TEST_F(VolumeRenderingTest, TurningShowsCoarseFramesAndFullQualityOnceTheMouseStops) {
  QString error;
  VRController* vr = viewer->openVRViewer(&error);
  ASSERT_TRUE(vr) << error.toStdString();
  VRView* view = vr->view();
  // The window shown and laid out first: the view keeps its size from here on.
  vr->resize(420, 380);
  vr->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
  QCoreApplication::processEvents();
  const QImage front = view->nsimage(true);
  ASSERT_FALSE(front.isNull());
  const auto shown = [view] {
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto same = [](const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
  };
  const auto mouse = [view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
  };
  mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {130, 100}, Qt::LeftButton);
  const QImage coarse = shown();
  // A plug-in asking for the picture in the middle of the drag gets it at full quality.
  const QImage full = view->nsimage(false);
  EXPECT_EQ(full, view->nsimage(true));
  EXPECT_FALSE(same(coarse, full));
  EXPECT_FALSE(same(full, front));
  mouse(QEvent::MouseMove, {160, 100}, Qt::LeftButton);
  const QImage coarser = shown();
  EXPECT_FALSE(same(coarser, view->nsimage(true)));
  mouse(QEvent::MouseButtonRelease, {160, 100}, Qt::NoButton);
  const QImage released = shown();  // before the view is asked for its picture
  EXPECT_TRUE(same(released, view->nsimage(true)));

  // A pause with the button down: the full-quality frame comes without a release.
  mouse(QEvent::MouseButtonPress, {160, 100}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {160, 130}, Qt::LeftButton);
  const QImage moving = shown();
  QTRY_VERIFY_WITH_TIMEOUT(!same(shown(), moving), 20000);
  const QImage paused = shown();
  EXPECT_TRUE(same(paused, view->nsimage(true)));
  EXPECT_FALSE(same(moving, paused));
  mouse(QEvent::MouseButtonRelease, {160, 130}, Qt::NoButton);

  // Back at the front: the picture of before the drags, pixel for pixel.
  view->resetCamera();
  ASSERT_EQ(view->size(), front.size());
  EXPECT_EQ(view->nsimage(true), front);
}

// The rendering is prepared on another thread while the window answers: it shows a busy row with
// Cancel, which closes the window at once even while the preparation runs (the thread keeps what
// it works on); once prepared, the row goes and the view keeps its size.
TEST_F(VolumeRenderingTest, TheWindowAnswersWhileTheRenderingIsPreparedAndCancelCloses) {
  QPointer<VRController> vr = viewer->openVRViewer();
  ASSERT_TRUE(vr);
  if (!vr->view()->isPrepared()) {
    const QList<QPushButton*> buttons = vr->statusBar()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("Cancel"));
    buttons.front()->click();
  } else {
    vr->close();  // the machine prepared it before a look was possible
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(vr.isNull());

  vr = viewer->openVRViewer();
  ASSERT_TRUE(vr);
  vr->resize(420, 380);
  vr->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
  QTRY_VERIFY_WITH_TIMEOUT(vr->view()->isPrepared(), 60000);
  QCoreApplication::processEvents();
  const QSize size = vr->view()->size();
  EXPECT_TRUE(vr->statusBar()->findChildren<QPushButton*>().isEmpty());
  EXPECT_EQ(vr->statusBar()->currentMessage(),
            QStringLiteral("Drag to turn, Shift-drag to roll, wheel to zoom."));
  EXPECT_FALSE(vr->view()->nsimage(true).isNull());
  QCoreApplication::processEvents();
  EXPECT_EQ(vr->view()->size(), size);
}

TEST_F(VolumeRenderingTest, ThePlugInFindsTheThreeDimensionalViewer) {
  PluginManager::shared().loadPluginsInFolders({QStringLiteral(CORVIA_TEST_PLUGIN_DIR)});
  const LoadedPlugin* plugin =
      PluginManager::shared().pluginNamed(QStringLiteral("CorviaTestAlpha"));
  ASSERT_TRUE(plugin);
  VRController* vr = viewer->openVRViewer();
  ASSERT_TRUE(vr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
  EXPECT_EQ(PluginManager::shared().runPlugin(*plugin, QStringLiteral("FrontViewer"), nullptr), 4);
  PluginManager::shared().unloadAll();
}

TEST_F(VolumeRenderingTest, NoQt5LibraryIsMappedAfterRendering) {
  VRController* vr = viewer->openVRViewer();
  ASSERT_TRUE(vr);
  ASSERT_FALSE(vr->view()->nsimage(true).isNull());
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray text = maps.readAll();
  EXPECT_TRUE(text.contains("libvtkRenderingOpenGL2"));
  EXPECT_FALSE(text.contains("libQt5"));
}

}  // namespace
