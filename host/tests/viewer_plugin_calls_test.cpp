// What the viewers offer plug-ins that draw into them: the viewer list and the front-most viewer,
// the series orientation code, the ROI and mouse tools in step with the tool bar, ROIs made for
// the slice lists and deleted with or without notices, the release notices, and the drawing of
// arrows and texts.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include "ViewerTestSupport.h"
#include "host/CRVWindow.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/PluginFilter.h"
#include "host/ROI.h"
#include "host/ViewerController.h"

namespace {

class ViewerPluginCallsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  ViewerController* open(const viewertest::SeriesSpec& spec = {}, bool show = true) {
    const QString folder = dir.filePath(QStringLiteral("s%1").arg(++m_count));
    QString error;
    ViewerController* v =
        ViewerController::newViewerWithFiles(viewertest::writeSeries(folder, spec), &error);
    EXPECT_NE(v, nullptr) << error.toStdString();
    if (v && show) {
      v->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
    }
    return v;
  }

  static QAction* checkedTool(ViewerController* v) {
    for (QToolBar* bar : v->findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (a->isCheckable() && a->isChecked()) return a;
    return nullptr;
  }

  QPoint at(DCMView* view, double x, double y) {
    return view->imageToView(QPointF(x, y)).toPoint();
  }

  QTemporaryDir dir;
  int m_count = 0;
};

TEST_F(ViewerPluginCallsTest, OrientationCodeFollowsTheDominantNormal) {
  const struct {
    double orientation[6];
    bool oriented;
    int code;
  } cases[] = {
      {{1, 0, 0, 0, 1, 0}, true, 4},                   // axial, normal +z
      {{1, 0, 0, 0, -1, 0}, true, 5},                  // axial seen from below
      {{0, 1, 0, 0, 0, -1}, true, 1},                  // sagittal, normal -x
      {{0, -1, 0, 0, 0, -1}, true, 0},                 // sagittal, normal +x
      {{1, 0, 0, 0, 0, -1}, true, 2},                  // coronal, normal +y
      {{0, 1, 0, 0.7071068, 0, -0.7071068}, true, 1},  // x and z tie: sagittal
      {{1, 0, 0, 0, 1, 0}, false, -1},                 // no orientation
  };
  for (const auto& c : cases) {
    viewertest::SeriesSpec spec;
    spec.slices = 1;
    std::copy(std::begin(c.orientation), std::end(c.orientation), spec.orientation);
    spec.withOrientation = c.oriented;
    ViewerController* v = open(spec, false);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->orientationVector(), c.code) << c.orientation[0] << " " << c.orientation[3];
    float o[9];
    v->imageView()->orientationCorrectedToView(o);
    if (c.oriented)
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(o[i], c.orientation[i], 1e-6);
    else
      for (float value : o) EXPECT_EQ(value, 0.0f);
    delete v;
  }
}

TEST_F(ViewerPluginCallsTest, ToolsStayInStepWithTheToolBar) {
  ViewerController* v = open();
  ASSERT_TRUE(v);
  DCMView* view = v->imageView();
  EXPECT_EQ(view->currentTool(), 0);
  EXPECT_EQ(v->ROIToolTag(), tLength);

  v->setROIToolTag(tOPolygon);
  EXPECT_EQ(view->currentTool(), tOPolygon);
  ASSERT_TRUE(checkedTool(v));
  EXPECT_EQ(checkedTool(v)->data().toLongLong(), tOPolygon);

  v->setToolTag(0);  // the mouse tool goes back to window level; the ROI tool stays
  EXPECT_EQ(view->currentTool(), 0);
  EXPECT_EQ(checkedTool(v)->data().toLongLong(), 0);
  EXPECT_EQ(v->ROIToolTag(), tOPolygon);

  // The user's choice in the tool bar, and a tool set on the view itself, count alike.
  for (QToolBar* bar : v->findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->data().toLongLong() == tOval) a->trigger();
  EXPECT_EQ(view->currentTool(), tOval);
  EXPECT_EQ(v->ROIToolTag(), tOval);
  view->setCurrentTool(tText);
  EXPECT_EQ(checkedTool(v)->data().toLongLong(), tText);
}

// A viewer asks for more than a small screen holds (the 2D viewer 820 high, the curved MPR 1240
// wide): shown, every viewer lies inside the screen's free area, placed where it was asked
// where that fits.
TEST_F(ViewerPluginCallsTest, AViewerIsKeptInsideTheScreen) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_LT(available.height(), 820) << "the test needs a screen lower than the viewer's wish";
  ViewerController* viewer = open();
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(available.contains(viewer->frameGeometry()))
      << viewer->frameGeometry().height() << " high on a screen " << available.height() << " high";

  // Asked: the frame's top left (as move() takes it) and the inside's size (as resize() does).
  const QPoint origin = available.topLeft();
  const QSize room = available.size();
  {
    SCOPED_TRACE("larger than the screen: the whole free area");
    CRVWindow window;
    window.setMinimumSize(1, 1);
    window.resize(room + QSize(500, 300));
    window.move(origin + QPoint(40, 30));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frameGeometry(), available);
  }
  {
    SCOPED_TRACE("resized by the program once shown and placed: kept inside again");
    CRVWindow window;
    window.setMinimumSize(1, 1);
    window.resize(300, 200);
    window.move(origin + QPoint(room.width() - 400, 40));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    ASSERT_TRUE(available.contains(window.frameGeometry()));
    window.resize(360, room.height() + 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(available.contains(window.frameGeometry())) << window.frameGeometry().bottom();
    EXPECT_EQ(window.frameGeometry().height(), available.height());
    EXPECT_EQ(window.width(), 360);
  }
  for (const QPoint& asked : {QPoint(50, 60), QPoint(room.width() - 100, 20)}) {
    const bool fits = asked.x() == 50;
    SCOPED_TRACE(fits ? "fits where it was asked: left there"
                      : "partly off the right edge: moved in, its size kept");
    const auto shown = [&](QMainWindow& window) {
      window.setMinimumSize(1, 1);
      window.resize(300, 200);
      window.move(origin + asked);
      window.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
      QCoreApplication::processEvents();
    };
    QMainWindow plain;  // where the window system puts a window asked the same
    shown(plain);
    CRVWindow window;
    shown(window);
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    EXPECT_EQ(window.frameGeometry().top(), plain.frameGeometry().top());
    EXPECT_EQ(window.frameGeometry().left(),
              fits ? plain.frameGeometry().left()
                   : available.right() + 1 - window.frameGeometry().width());
  }
}

// Opened from the database window, a viewer shows at once, is placed, and takes its size once
// its images are in: that late size is kept inside the screen too.
TEST_F(ViewerPluginCallsTest, AViewerReadInTheBackgroundStaysInsideTheScreenOnceRead) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_LT(available.height(), 820) << "the test needs a screen lower than the viewer's wish";
  const QStringList files = viewertest::writeSeries(dir.filePath(QStringLiteral("background")));
  QString failure;
  QPointer<ViewerController> viewer = ViewerController::openFilesInBackground(
      files, QStringLiteral("background"), [&failure](const QString& why) { failure = why; });
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
  EXPECT_TRUE(available.contains(viewer->frameGeometry()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer || viewer->isEverythingLoaded(); }))
      << "not read";
  ASSERT_TRUE(viewer) << failure.toStdString();
  QCoreApplication::processEvents();
  EXPECT_TRUE(available.contains(viewer->frameGeometry()))
      << viewer->frameGeometry().height() << " high on a screen " << available.height() << " high";
  EXPECT_EQ(viewer->frameGeometry().height(), available.height());
}

TEST_F(ViewerPluginCallsTest, FrontMostViewerIsTheOneActivatedLast) {
  ViewerController* first = open();
  ViewerController* second = open();
  ASSERT_TRUE(first && second);
  PluginFilter filter;
  EXPECT_EQ(filter.viewerControllersList(), (QList<ViewerController*>{first, second}));
  EXPECT_EQ(ViewerController::frontMostDisplayed2DViewer(), second);

  first->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(first));
  EXPECT_EQ(ViewerController::frontMostDisplayed2DViewer(), first);
  EXPECT_EQ(filter.viewerControllersList(), (QList<ViewerController*>{first, second}));

  // Brought to the front by a plug-in: in front at once, before the window system activates it.
  HostApplication::bringToFront(second);
  EXPECT_EQ(ViewerController::frontMostDisplayed2DViewer(), second);
  ASSERT_TRUE(QTest::qWaitForWindowActive(second));
  HostApplication::bringToFront(first);
  EXPECT_EQ(ViewerController::frontMostDisplayed2DViewer(), first);
  ASSERT_TRUE(QTest::qWaitForWindowActive(first));

  first->showMinimized();  // a minimised viewer is not in front
  QCoreApplication::processEvents();
  EXPECT_EQ(ViewerController::frontMostDisplayed2DViewer(), second);
  second->close();
  first->close();
  EXPECT_EQ(ViewerController::frontMostDisplayed2DViewer(), nullptr);
  EXPECT_TRUE(filter.viewerControllersList().isEmpty());
}

TEST_F(ViewerPluginCallsTest, ROIsMadeForTheSliceListsLeaveThemWhenDestroyed) {
  ViewerController* v = open();
  ASSERT_TRUE(v);
  v->imageView()->setIndex(3);
  QObject context;
  int added = 0, removed = 0;
  NotificationCenter::defaultCenter().addObserver(CorviaAddROINotification, &context,
                                                  [&](const Notification&) { ++added; });
  NotificationCenter::defaultCenter().addObserver(CorviaRemoveROINotification, &context,
                                                  [&](const Notification&) { ++removed; });

  ROI* mark = v->newROI(tLength);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->parent(), v);
  EXPECT_EQ(mark->curView(), v->imageView());
  EXPECT_EQ(mark->pix(), v->pixList()[3]);
  for (const QList<ROI*>& list : v->roiList()) EXPECT_TRUE(list.isEmpty());

  // Put on every slice, as an aliased mark is; destroyed, it leaves every list.
  for (QList<ROI*>& list : v->roiList()) list << mark;
  delete mark;
  for (const QList<ROI*>& list : v->roiList()) EXPECT_TRUE(list.isEmpty());

  // Deleted in bulk, repeats and all, without notices; or one at a time with its notice.
  ROI* a = v->newROI(tText);
  ROI* b = v->newROI(tLength);
  QPointer<ROI> guardA = a, guardB = b;
  for (QList<ROI*>& list : v->roiList()) list << a << b;
  QList<ROI*> everyListing;
  for (const QList<ROI*>& list : v->roiList()) everyListing += list;
  ROI::deleteROIs(everyListing.mid(0, everyListing.size() - 1), false);
  EXPECT_EQ(removed, 0);
  for (const QList<ROI*>& list : v->roiList()) EXPECT_TRUE(list.isEmpty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guardA.isNull());
  EXPECT_TRUE(guardB.isNull());

  ROI* c = v->newROI(t2DPoint);
  c->setPoints({{2, 2}});
  v->roiList()[1] << c;
  ROI::deleteROI(c);
  EXPECT_EQ(removed, 1);
  EXPECT_TRUE(v->roiList()[1].isEmpty());
  ROI::deleteROIs({}, true);
  EXPECT_EQ(added, 0);  // nothing of this went through addROI
}

TEST_F(ViewerPluginCallsTest, ReleaseNoticesFollowDrawingEditingAndTheEndOfAPolygon) {
  ViewerController* v = open();
  ASSERT_TRUE(v);
  DCMView* view = v->imageView();
  QObject context;
  QList<ROI*> released;
  NotificationCenter::defaultCenter().addObserver(
      CorviaROIChangeNotification, &context, [&](const Notification& n) {
        if (n.userInfo.value(QStringLiteral("action")).toString() == QLatin1String("mouseUp"))
          released << qobject_cast<ROI*>(n.object.data());
      });

  view->setCurrentTool(tLength);
  QTest::mousePress(view, Qt::LeftButton, {}, at(view, 2, 2));
  QTest::mouseMove(view, at(view, 15, 12));
  EXPECT_TRUE(released.isEmpty());
  QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, 15, 12));
  ASSERT_EQ(released.size(), 1);
  ROI* line = released[0];
  EXPECT_EQ(line->type(), tLength);

  // Editing a point: the notice comes at the release.
  view->setCurrentTool(0);
  QTest::mousePress(view, Qt::LeftButton, {}, view->imageToView(line->points()[1]).toPoint());
  QTest::mouseMove(view, at(view, 15, 14));
  EXPECT_EQ(released.size(), 1);
  QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, 15, 14));
  EXPECT_EQ(released, (QList<ROI*>{line, line}));

  // A polygon ends with Return, or when a plug-in forces the end of the drawing.
  view->setCurrentTool(tOPolygon);
  // (Begun away from the selected line's handles, which a press would move.)
  for (QPointF p : {QPointF(8, 3), QPointF(2, 8), QPointF(12, 9)})
    QTest::mouseClick(view, Qt::LeftButton, {}, at(view, p.x(), p.y()));
  EXPECT_EQ(released.size(), 2);
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_EQ(released.size(), 3);
  EXPECT_EQ(released[2]->type(), tOPolygon);
  EXPECT_EQ(released[2]->points().size(), 3);

  for (QPointF p : {QPointF(3, 3), QPointF(9, 4)})
    QTest::mouseClick(view, Qt::LeftButton, {}, at(view, p.x(), p.y()));
  view->stopROIEditingForce(false);
  EXPECT_EQ(released.size(), 3);
  view->stopROIEditingForce(true);
  ASSERT_EQ(released.size(), 4);
  EXPECT_EQ(released[3]->ROImode(), ROI_selected);
  view->stopROIEditingForce(true);  // nothing in progress
  EXPECT_EQ(released.size(), 4);

  // With the length tool on, the selected line's handle moves too; no new line is begun.
  view->setCurrentTool(0);
  QTest::mouseClick(view, Qt::LeftButton, {}, view->imageToView(line->points()[1]).toPoint());
  const QList<ROI*> shapes = v->roiList()[view->curImage()];
  const QPointF start = line->points()[1];
  released.clear();
  view->setCurrentTool(tLength);
  QTest::mousePress(view, Qt::LeftButton, {}, view->imageToView(start).toPoint());
  QTest::mouseMove(view, view->imageToView(start + QPointF(1, 4)).toPoint());
  QTest::mouseRelease(view, Qt::LeftButton, {}, view->imageToView(start + QPointF(1, 4)).toPoint());
  EXPECT_EQ(released, QList<ROI*>{line});
  EXPECT_LT((line->points()[1] - start - QPointF(1, 4)).manhattanLength(), 1.0);
  EXPECT_EQ(v->roiList()[view->curImage()], shapes);
}

// Whether a pixel is mostly the pure green of the marks (antialiased edges included).
bool isGreen(QColor c) {
  return c.green() > 100 && c.red() < 60 && c.blue() < 60;
}

// The rectangle covering the green pixels of `image`.
QRect greenExtent(const QImage& image) {
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (isGreen(image.pixelColor(x, y))) r |= QRect(x, y, 1, 1);
  return r;
}

TEST_F(ViewerPluginCallsTest, TextIsDrawnAtItsThicknessAndArrowsCarryAHead) {
  viewertest::SeriesSpec spec;
  spec.windowCenter = -10000;  // a black image, so the marks stand out
  ViewerController* v = open(spec);
  ASSERT_TRUE(v);
  DCMView* view = v->imageView();
  view->resize(400, 400);
  const QColor pure(0, 255, 0);

  ROI* text = v->newROI(tText);
  EXPECT_EQ(text->thickness(), 14.0);
  text->setName(QStringLiteral("L3"));
  text->setPoints({{2, 2}});
  text->setColor(pure);
  v->roiList()[0] << text;
  const int defaultHeight = greenExtent(view->nsimage()).height();
  text->setThickness(28);
  const int doubleHeight = greenExtent(view->nsimage()).height();
  EXPECT_GT(defaultHeight, 5);
  EXPECT_NEAR(doubleHeight, 2.0 * defaultHeight, 0.3 * defaultHeight);
  v->roiList()[0].clear();

  ROI* arrow = v->newROI(tArrow);
  arrow->setPoints({{4, 8}, {16, 8}});  // head at the first point
  arrow->setColor(pure);
  arrow->setDisplayTextualData(false);
  v->roiList()[0] << arrow;
  const QImage picture = view->nsimage();
  const QPointF head = view->imageToView({4, 8}), tail = view->imageToView({16, 8});
  const QRect drawn = greenExtent(picture);
  // The head's barbs widen the stroke near the first point only.
  auto heightNear = [&](double x) {
    int rows = 0;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
      for (int dx = -2; dx <= 2; ++dx)
        if (isGreen(picture.pixelColor(int(x) + dx, y))) {
          ++rows;
          break;
        }
    return rows;
  };
  EXPECT_GT(heightNear(head.x() + 6), 2 * heightNear(tail.x() - 6));
}

}  // namespace
