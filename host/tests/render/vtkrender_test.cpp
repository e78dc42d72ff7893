// Pictures of the 3D viewer. They need a display (VTK's render window is an X window here), so
// every test skips before anything could create one when DISPLAY is unset; scripts/test.sh runs
// this program (label vtk-render) under a private X server.

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "HostModules.h"
#include "SeriesVolume.h"
#include "ViewerTestSupport.h"
#include "VolumeFrames.h"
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
    // Before the program's exit, which tears down what a frame still drawn draws with.
    VolumeFrames::finish();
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
    // The preparations of the views gone stopped first: the program's end would tear VTK down
    // under one still making its renderer.
    EXPECT_TRUE(QTest::qWaitFor([] { return VRView::preparationsUnderway() == 0; }, 60000));
  }

  // A mouse event of the left button (a press, a release, a move with `buttons` down) at `at` in
  // `view`, as the window system delivers it.
  static void mouse(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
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

// A drag shows coarse frames that follow the mouse for as long as it lasts, pauses included (VTK's
// interactor turns a view until its button is released; on a busy machine moves come late, and a
// drag that ended on a pause of them showed still frames in the middle of the turn, which the
// next turning frame then waited behind). Once the button is released the view shows the
// full-quality frame, the very picture it gives a plug-in, and that picture is the one it gave
// before any drag.
TEST_F(VolumeRenderingTest, TurningShowsCoarseFramesUntilTheButtonIsReleased) {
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
  // What the view shows once the frame it asked for is in (frames are drawn on another thread).
  const auto shown = [view] {
    view->update();
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->showsCurrentFrame(); }, 20000));
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto same = [](const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
  };
  mouse(view, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  mouse(view, QEvent::MouseMove, {130, 100}, Qt::LeftButton);
  const QImage coarse = shown();
  EXPECT_TRUE(view->showsTurningFrame());
  EXPECT_GE(view->shownRaySpacing(), 1.0);
  // A plug-in asking for the picture in the middle of the drag gets it at full quality.
  const QImage full = view->nsimage(false);
  EXPECT_EQ(full, view->nsimage(true));
  EXPECT_FALSE(same(coarse, full));
  EXPECT_FALSE(same(full, front));
  EXPECT_EQ(view->shownRaySpacing(), 1.0);

  // The next move's coarse frame stays on screen as long as the button is down, through a pause
  // longer than the moves of a drag on a busy machine are apart.
  mouse(view, QEvent::MouseMove, {160, 100}, Qt::LeftButton);
  const QImage coarser = shown();
  EXPECT_TRUE(view->showsTurningFrame());
  QTest::qWait(500);
  EXPECT_TRUE(view->showsCurrentFrame());
  EXPECT_TRUE(view->showsTurningFrame());
  EXPECT_TRUE(same(view->grab().toImage(), coarser));
  mouse(view, QEvent::MouseButtonRelease, {160, 100}, Qt::NoButton);
  const QImage released = shown();  // before the view is asked for its picture
  EXPECT_FALSE(view->showsTurningFrame());
  EXPECT_FALSE(same(released, coarser));
  EXPECT_TRUE(same(released, view->nsimage(true)));

  // Back at the front: the picture of before the drags, pixel for pixel.
  view->resetCamera();
  ASSERT_EQ(view->size(), front.size());
  EXPECT_EQ(view->nsimage(true), front);
}

// Frames are drawn on a thread of their own, never while the view paints: right after a turn and
// a painting the view still shows the frame before; the new one comes in without the GUI thread
// drawing it, and it is the picture a plug-in is given.
TEST_F(VolumeRenderingTest, FramesAreDrawnOutsideThePaintingAndComeInAfterIt) {
  QString error;
  VRController* vr = viewer->openVRViewer(&error);
  ASSERT_TRUE(vr) << error.toStdString();
  VRView* view = vr->view();
  vr->resize(420, 380);
  vr->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
  // The first, once prepared.
  ASSERT_TRUE(QTest::qWaitFor([view] { return view->showsCurrentFrame(); }, 60000));
  const auto shown = [view] {
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage front = shown();
  view->azimuth(30);
  view->repaint();
  EXPECT_FALSE(view->showsCurrentFrame());
  EXPECT_EQ(shown(), front);
  ASSERT_TRUE(QTest::qWaitFor([view] { return view->showsCurrentFrame(); }, 20000));
  const QImage turned = shown();
  EXPECT_NE(turned, front);
  EXPECT_EQ(turned, view->nsimage(false).convertToFormat(QImage::Format_RGB32));

  // A view never shown, each grab of which sends it a resize to its own size, gets its frame.
  VRView hidden(SeriesVolume::fromImages(viewer->pixList()));
  hidden.resize(300, 260);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hidden.isPrepared(); }, 60000));
  hidden.azimuth(20);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        hidden.grab();
        return hidden.showsCurrentFrame();
      },
      20000));
}

// A turn or a zoom made while a frame is on its way brings a frame of the camera it made: the frame
// on its way, drawn from the camera before, is shown meanwhile but never taken for it.
TEST_F(VolumeRenderingTest, ATurnOrZoomWhileAFrameIsOnItsWayBringsItsOwnFrame) {
  QString error;
  VRController* vr = viewer->openVRViewer(&error);
  ASSERT_TRUE(vr) << error.toStdString();
  VRView* view = vr->view();
  vr->resize(420, 380);
  vr->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
  ASSERT_TRUE(QTest::qWaitFor([view] { return view->showsCurrentFrame(); }, 60000));
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"turned", [view] { view->elevation(15); }},
      {"zoomed", [view] {
         QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(),
                           QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(view, &wheel);
       }}};
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    view->azimuth(20);  // its frame is asked for at once
    change();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->showsCurrentFrame(); }, 20000));
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, view->nsimage(true).convertToFormat(QImage::Format_RGB32));
  }
}

// Views closed with their frame drawn, or on its way, go without harm (their render windows are
// let go on the frames' thread, where they were made), and the next view draws.
TEST_F(VolumeRenderingTest, ViewsClosedWithTheirFramesDrawnOrOnTheirWayGoWithoutHarm) {
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "drawn" : "on its way");
    QPointer<VRController> vr = viewer->openVRViewer();
    ASSERT_TRUE(vr);
    vr->resize(420, 380);
    vr->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vr->view()->isPrepared(); }, 60000));
    vr->view()->repaint();  // asks for its frame
    if (drawn) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return vr->view()->showsCurrentFrame(); }, 20000));
    }
    vr->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vr.isNull());
  }
  VRController* vr = viewer->openVRViewer();
  ASSERT_TRUE(vr);
  vr->view()->resize(300, 260);
  EXPECT_GT(litShare(vr->view()->nsimage(true)), 0.05);
}

// The rendering is prepared on another thread while the window answers: it shows a busy row with
// Cancel, which closes the window at once even while the preparation runs; the preparation then
// stops before its end and lets its memory go; once prepared, the row goes and the view keeps its
// size.
TEST_F(VolumeRenderingTest, TheWindowAnswersWhileTheRenderingIsPreparedAndCancelCloses) {
  const int stopped = VRView::preparationsStopped();
  QPointer<VRController> vr = viewer->openVRViewer();
  ASSERT_TRUE(vr);
  ASSERT_FALSE(vr->view()->isPrepared());
  const QList<QPushButton*> buttons = vr->statusBar()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons.front()->text(), QStringLiteral("Cancel"));
  buttons.front()->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(vr.isNull());
  QTRY_COMPARE_WITH_TIMEOUT(VRView::preparationsUnderway(), 0, 60000);
  EXPECT_EQ(VRView::preparationsStopped(), stopped + 1);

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

// Qt's painting waits for the threads of Qt's global pool (the raster engine hands them parts of
// large fills): with every one of them kept busy, as a long computation there would keep them,
// the 3D rendering is still prepared. No turn of the event loop here, which would paint.
TEST_F(VolumeRenderingTest, ThePreparationTakesNoThreadOfQtsGlobalPool) {
  const int stopped = VRView::preparationsStopped();
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  QSemaphore started, release;
  for (int i = 0; i < threads; ++i)
    pool->start([&] {
      started.release();
      release.acquire();
    });
  ASSERT_TRUE(started.tryAcquire(threads, 20000));
  QPointer<VRController> vr = viewer->openVRViewer();
  ASSERT_TRUE(vr);
  bool ended = false;
  for (int waited = 0; waited < 60000 && !ended; waited += 10) {
    ended = VRView::preparationsUnderway() == 0;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  release.release(threads);
  pool->waitForDone();
  EXPECT_TRUE(ended);
  QTRY_VERIFY_WITH_TIMEOUT(vr->view()->isPrepared(), 20000);
  EXPECT_EQ(VRView::preparationsStopped(), stopped);
}

// The preparation makes what the first frame would make by itself (the scalar range, the tables,
// the gradients of the shading, the space leaping), so its frames are the mapper's own, pixel for
// pixel; a second scene of the volume (another 3D view of the series) takes the gradients made for
// the first, and draws the same frames.
TEST_F(VolumeRenderingTest, APreparedSceneRendersTheFramesOfAnUnpreparedOne) {
  QString error;
  const std::shared_ptr<const SeriesVolume> volume =
      SeriesVolume::fromImages(viewer->pixList(), &error);
  ASSERT_TRUE(volume) << error.toStdString();
  const hostmodules::VtkModule* vtk = hostmodules::vtkModule(&error);
  ASSERT_TRUE(vtk) << error.toStdString();
  // The scenes of the tests before gone first (a frame on its way holds its view's scene until it
  // is drawn).
  ASSERT_TRUE(QTest::qWaitFor([vtk] { return vtk->gradientBytes() == 0; }, 60000));
  const qint64 before = vtk->gradientBytes();
  const std::unique_ptr<hostmodules::VolumeScene> own = vtk->makeScene(volume, true);
  const std::unique_ptr<hostmodules::VolumeScene> prepared = vtk->makeScene(volume, true);
  const std::unique_ptr<hostmodules::VolumeScene> sharing = vtk->makeScene(volume, true);
  for (hostmodules::VolumeScene* scene : {prepared.get(), sharing.get()}) {
    hostmodules::VolumeScene::Progress progress;
    ASSERT_TRUE(scene->prepare(progress));
    EXPECT_GT(progress.total.load(), 0);
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_EQ(vtk->gradientBytes() - before, qint64(3 * volume->voxelCount()));
  }
  const hostgeom::Vec3 c = volume->center();
  for (hostmodules::VolumeScene* scene : {own.get(), prepared.get(), sharing.get()}) {
    scene->setView(c, {c.x, c.y - 400, c.z}, {0, 0, 1});
    scene->setViewAngle(30);
  }
  for (double turn : {0.0, 60.0}) {
    for (hostmodules::VolumeScene* scene : {own.get(), prepared.get(), sharing.get()})
      scene->elevation(turn);
    const QImage mapper = own->render(QSize(300, 260), false, own->camera());
    ASSERT_FALSE(mapper.isNull());
    EXPECT_GT(litShare(mapper), 0.05);
    EXPECT_EQ(prepared->render(QSize(300, 260), false, prepared->camera()), mapper)
        << "turned " << turn;
    EXPECT_EQ(sharing->render(QSize(300, 260), false, sharing->camera()), mapper)
        << "turned " << turn;
  }

  // Cancelled: it stops before its end and says so.
  const std::unique_ptr<hostmodules::VolumeScene> stopped = vtk->makeScene(volume, true);
  hostmodules::VolumeScene::Progress cancelled;
  cancelled.cancelled = true;
  EXPECT_FALSE(stopped->prepare(cancelled));
  EXPECT_LT(cancelled.done.load(), std::max(1, cancelled.total.load()));
}

// Two scenes of one volume prepared at once, the first stopped once under way (its view closed):
// the second is prepared all the same, making the gradients itself if the first was making them
// for both; they go with the last scene holding them.
TEST_F(VolumeRenderingTest, ScenesOfOneVolumeShareGradientsThatOutliveOneStopped) {
  QString error;
  const std::shared_ptr<const SeriesVolume> volume =
      SeriesVolume::fromImages(viewer->pixList(), &error);
  ASSERT_TRUE(volume) << error.toStdString();
  const hostmodules::VtkModule* vtk = hostmodules::vtkModule(&error);
  ASSERT_TRUE(vtk) << error.toStdString();
  // The scenes of the tests before gone first (a frame on its way holds its view's scene until it
  // is drawn).
  ASSERT_TRUE(QTest::qWaitFor([vtk] { return vtk->gradientBytes() == 0; }, 60000));
  const qint64 before = vtk->gradientBytes();
  {
    std::unique_ptr<hostmodules::VolumeScene> first = vtk->makeScene(volume, true);
    const std::unique_ptr<hostmodules::VolumeScene> second = vtk->makeScene(volume, true);
    hostmodules::VolumeScene::Progress one, two;
    std::atomic<int> firstPrepared{-1}, secondPrepared{-1};
    std::thread a([&] { firstPrepared = first->prepare(one) ? 1 : 0; });
    std::thread b([&] { secondPrepared = second->prepare(two) ? 1 : 0; });
    // Stopped once past its scalar range (a third of its steps), among the gradients.
    while (firstPrepared.load() < 0 &&
           (one.total.load() == 0 || one.done.load() * 3 <= one.total.load()))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    one.cancelled = true;
    a.join();
    b.join();
    EXPECT_EQ(secondPrepared.load(), 1);
    EXPECT_EQ(two.done.load(), two.total.load());
    EXPECT_EQ(vtk->gradientBytes() - before, qint64(3 * volume->voxelCount()));
    first.reset();
    EXPECT_EQ(vtk->gradientBytes() - before, qint64(3 * volume->voxelCount()));
  }
  EXPECT_EQ(vtk->gradientBytes(), before);
}

// While views are turned a preparation waits at its next slice, so that the turn has the
// processors: held while another preparation of the volume, not held, gets a third of the way, it
// has done no slice, and cancelled then it stops; released, it goes on to its end.
TEST_F(VolumeRenderingTest, APreparationWaitsWhileViewsAreTurned) {
  QString error;
  const std::shared_ptr<const SeriesVolume> volume =
      SeriesVolume::fromImages(viewer->pixList(), &error);
  ASSERT_TRUE(volume) << error.toStdString();
  const hostmodules::VtkModule* vtk = hostmodules::vtkModule(&error);
  ASSERT_TRUE(vtk) << error.toStdString();
  std::atomic<int> turned{1};
  using Progress = hostmodules::VolumeScene::Progress;
  const auto prepare = [&](Progress& progress, std::atomic<int>& prepared) {
    return std::thread([&, scene = std::shared_ptr(vtk->makeScene(volume, true))] {
      prepared = scene->prepare(progress) ? 1 : 0;
    });
  };
  {
    Progress held, free;
    held.holds = &turned;
    std::atomic<int> heldPrepared{-1}, freePrepared{-1};
    std::thread a = prepare(held, heldPrepared), b = prepare(free, freePrepared);
    while (freePrepared.load() < 0 && (free.total.load() == 0 || free.done * 3 < free.total))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    held.cancelled = true;
    a.join();
    b.join();
    EXPECT_EQ(heldPrepared.load(), 0);
    EXPECT_EQ(held.done.load(), 0);
    EXPECT_EQ(freePrepared.load(), 1);
  }
  Progress progress;
  progress.holds = &turned;
  std::atomic<int> prepared{-1};
  std::thread preparing = prepare(progress, prepared);
  while (progress.total.load() == 0)  // under way
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  turned = 0;
  preparing.join();
  EXPECT_EQ(prepared.load(), 1);
  EXPECT_EQ(progress.done.load(), progress.total.load());
}

// A view being turned holds every other view's preparation for as long as its drag lasts, so that
// the turn has the processors, and lets them go on once the drag ends, whichever way it ends: the
// button released; a move that comes without it (the release went elsewhere); the window hidden;
// the keyboard taken by another window (a modal panel, another program). In the last ways the
// release may never reach the view, and a turn left on would hold every preparation for good.
TEST_F(VolumeRenderingTest, ATurnedViewHoldsOtherViewsPreparationsUntilItsDragEnds) {
  QString error;
  VRController* vr = viewer->openVRViewer(&error);
  ASSERT_TRUE(vr) << error.toStdString();
  VRView* turned = vr->view();
  vr->resize(320, 300);
  vr->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(vr));
  ASSERT_TRUE(QTest::qWaitFor([turned] { return turned->isPrepared(); }, 60000));
  int x = 100;
  const auto drag = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    if (type == QEvent::MouseMove) x = x < 250 ? x + 10 : 100;
    mouse(turned, type, {x, 100}, buttons);
  };
  const std::shared_ptr<const SeriesVolume> volume = SeriesVolume::fromImages(viewer->pixList());
  ASSERT_TRUE(volume);
  QLineEdit elsewhere;
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"the button released", [&] { drag(QEvent::MouseButtonRelease, Qt::NoButton); }},
      {"a move without the button", [&] { drag(QEvent::MouseMove, Qt::NoButton); }},
      {"the keyboard taken by another window",
       [&] {
         ASSERT_TRUE(turned->hasFocus());
         elsewhere.show();
         elsewhere.activateWindow();
         EXPECT_TRUE(QTest::qWaitFor([&] { return !turned->hasFocus(); }, 20000));
       }},
      {"the window hidden", [&] { vr->hide(); }},
  };
  vr->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return vr->isActiveWindow(); }, 20000));
  bool clocked = false;
  for (const auto& [how, end] : ends) {
    SCOPED_TRACE(how);
    drag(QEvent::MouseButtonPress, Qt::LeftButton);
    drag(QEvent::MouseMove, Qt::LeftButton);
    VRView other(volume);
    other.resize(200, 180);
    int reached = 0;
    QObject::connect(&other, &VRView::preparationProgress,
                     [&reached](int done, int) { reached = std::max(reached, done); });
    if (!clocked) {
      // While a preparation of the same volume that no turn holds runs to its end, the other
      // view's takes no step.
      clocked = true;
      const hostmodules::VtkModule* vtk = hostmodules::vtkModule(&error);
      ASSERT_TRUE(vtk) << error.toStdString();
      hostmodules::VolumeScene::Progress free;
      std::atomic<bool> freeDone{false};
      std::thread clock([&, scene = std::shared_ptr(vtk->makeScene(volume, true))] {
        scene->prepare(free);
        freeDone = true;
      });
      EXPECT_TRUE(QTest::qWaitFor([&] { return freeDone.load(); }, 60000));
      clock.join();
      EXPECT_FALSE(other.isPrepared());
      EXPECT_EQ(reached, 0);
    }
    end();
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isPrepared(); }, 60000));
  }
}

// A picture asked for of a view still preparing, while another view is turned (which holds every
// preparation), is drawn: no view turns while the GUI thread waits for it.
TEST_F(VolumeRenderingTest, APictureOfAViewPreparingWhileAnotherTurnsIsDrawn) {
  QString error;
  VRController* vr = viewer->openVRViewer(&error);
  ASSERT_TRUE(vr) << error.toStdString();
  VRView* turned = vr->view();
  ASSERT_TRUE(QTest::qWaitFor([turned] { return turned->isPrepared(); }, 60000));
  mouse(turned, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  mouse(turned, QEvent::MouseMove, {130, 100}, Qt::LeftButton);
  VRView preparing(SeriesVolume::fromImages(viewer->pixList()));
  preparing.resize(200, 180);
  ASSERT_FALSE(preparing.isPrepared());
  EXPECT_GT(litShare(preparing.nsimage(true)), 0.05);
  mouse(turned, QEvent::MouseButtonRelease, {130, 100}, Qt::NoButton);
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
