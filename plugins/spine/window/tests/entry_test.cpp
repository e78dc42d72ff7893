// The plug-in entry: the host requirements and their alert, the menu action's panel, alert and
// tools, the draw mode remembered per region.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

#include "SpineWindowTestSupport.h"
#include "VertalignPanelPlacement.h"
#include "host/NotificationCenter.h"

namespace {

using spinetest::SpineTest;
using vertalign::VertalignFilter;

class EntryTest : public SpineTest {};

// Each case sets the host's version string and withdraws some capabilities, then expects the error
// code that requirementsError gives. The 8.5 case with ROIStringTags withdrawn gives 5 rather than
// 4, so the operations are probed before the version. The case that withdraws two capabilities
// gives 2, the code of the one probed first.
TEST_F(EntryTest, HostVersionAndOperationsAreProbedInOrder) {
  const struct {
    const char* version;
    std::vector<HostCapability> withdrawn;
    int code;  // 0: no error
  } cases[] = {
      {"9.0.1", {}, 0},
      {"12", {}, 0},    // one part passes
      {"8.10", {}, 0},  // 810
      {"10.2", {}, 0},
      {"8.5", {}, 4},
      {"9.0", {HostCapability::Point3DArchiving}, 1},
      {"9.0", {HostCapability::ROIKeyImagesFlag}, 3},
      {"9.0", {HostCapability::ROIResamplePoints}, 6},
      {"8.5", {HostCapability::ROIStringTags}, 5},  // the operations before the version
      {"9.0", {HostCapability::PixBodyPartExamined, HostCapability::ROIStringTags}, 2},
  };
  for (const auto& c : cases) {
    HostApplication::setShortVersionString(QString::fromLatin1(c.version));
    for (HostCapability w : c.withdrawn) HostApplication::setSupports(w, false);
    const auto error = VertalignFilter::requirementsError();
    // A null result counts as code 0, so the passing versions need no case of their own.
    EXPECT_EQ(error ? error->code : 0, c.code) << c.version;
    if (error) {
      EXPECT_EQ(error->domain, QStringLiteral("VertalignFilterError"));
      // Only code 4, the version refusal, has its own message; every missing operation shares one
      // text.
      EXPECT_EQ(error->description,
                c.code == 4 ? QStringLiteral("This version of Corvia is not compatible.")
                            : QStringLiteral("Required API unavailable."));
    }
    // The capabilities are set through static calls on HostApplication, so each withdrawn one is
    // given back here. Otherwise the next case would still see it missing and report the wrong
    // code.
    for (HostCapability w : c.withdrawn) HostApplication::setSupports(w, true);
  }
  // Leaves the host at version 9.0, the value the other tests here return to after lowering it.
  HostApplication::setShortVersionString(QStringLiteral("9.0"));
}

// A filter whose initPlugin ran on an 8.5 host refuses the menu action. It also stays inactive
// when another filter's saved planes would wake it.
TEST_F(EntryTest, AnOldHostGetsTheAlertAndTheSiteAndIsNeverObserved) {
  HostApplication::setShortVersionString(QStringLiteral("8.5"));
  VertalignFilter inert;
  inert.initPlugin();
  EXPECT_FALSE(inert.displayLabels());
  ViewerController* sagittal = openSagittal();
  ASSERT_TRUE(sagittal);

  inert.setViewerController(sagittal);
  // A return of 0 with the workflow left at 0 and no panel means the action did nothing beyond the
  // alert and the site.
  EXPECT_EQ(inert.filterImage(QStringLiteral("Labels")), 0);
  // The version is raised again before any ASSERT can end the test, so a failure here cannot leave
  // later tests on an 8.5 host.
  HostApplication::setShortVersionString(QStringLiteral("9.0"));
  ASSERT_EQ(user.alerts.size(), 1u);
  const n2::Alert& alert = user.alerts[0];
  EXPECT_EQ(alert.style, n2::AlertStyle::Critical);
  EXPECT_EQ(alert.messageText, QStringLiteral("This version of Corvia is not compatible."));
  // The first line of the informative text is the error domain followed by its code in
  // parentheses.
  EXPECT_EQ(alert.informativeText, QStringLiteral("VertalignFilterError (4)\n"
                                                  "Corvia 9.0 or higher is required.\n"
                                                  "Update to Corvia 9.0 or higher."));
  EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
  EXPECT_EQ(user.openedUrls, QStringList{VertalignFilter::kMakerWebSite});
  EXPECT_EQ(inert.workflow(), 0);
  EXPECT_FALSE(inert.windowController());

  // Saved planes would activate an observing filter; the inert one hears nothing.
  filter->setViewerController(sagittal);
  filter->filterImage(QStringLiteral("Labels"));
  drawLine(sagittal->imageView(), {158, 58}, {158, 233});
  filter->windowController()->stopWorkFlow();
  ASSERT_EQ(storedStates().size(), 1);
  // Changing the slice is the event after which the observing filter is expected to find the
  // stored planes and become active.
  sagittal->imageView()->setIndex(3);
  EXPECT_TRUE(filter->isActive());
  EXPECT_FALSE(inert.isActive());
}

TEST_F(EntryTest, WithoutAVerticalViewerOrSavedPlanesThereIsNoPanelAndNoInput) {
  ViewerController* axial = open(QStringLiteral("T2 TSE AX"));
  ASSERT_TRUE(axial);
  // With only an axial viewer open, the action alerts and opens no panel. It still enters the
  // labels workflow, so the filter is active but not editing.
  choose(axial);
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].messageText, QStringLiteral("Coronal or Sagittal series needed"));
  EXPECT_EQ(user.alerts[0].informativeText, QString());
  EXPECT_EQ(user.alerts[0].buttons, QStringList{QStringLiteral("OK")});
  EXPECT_FALSE(filter->windowController());
  EXPECT_EQ(filter->workflow(), vertalign::WorkflowLabels);
  EXPECT_TRUE(filter->isActive());  // labelling without panel
  EXPECT_FALSE(filter->isEditingActive());

  // A sagittal viewer opened now still takes no drawing.
  ViewerController* sagittal = openSagittal();
  // The tool is set by the test, since the filter chose none. Drawing is still ignored because
  // editing never started.
  sagittal->setROIToolTag(tLength);
  drawLine(sagittal->imageView(), {158, 58}, {158, 233});
  EXPECT_FALSE(filter->inputLengthROI());
  EXPECT_FALSE(filter->openPolygonROI());
  EXPECT_TRUE(tagged(sagittal, VertalignFilter::kPlaneTag).isEmpty());
}

TEST_F(EntryTest, LabelsTwiceKeepsOnePanelAndStoresOnce) {
  ViewerController* sagittal = openSagittal();
  ASSERT_TRUE(sagittal);
  choose(sagittal);
  // A QPointer is used so the deletion of the first panel can be seen. Its deletion is deferred,
  // which is why the DeferredDelete events are flushed before checking isNull.
  QPointer<vertalign::VertalignWindowController> first = filter->windowController();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isWindowVisible());
  drawLine(sagittal->imageView(), {158, 58}, {158, 233});
  // Nothing is stored while a workflow runs; storing happens when it stops.
  EXPECT_TRUE(storedStates().isEmpty());

  // The second choice stops the first workflow, which stores the line drawn above. It then
  // restarts with the stored planes loaded back as an editable polygon of six points.
  choose(sagittal);  // the first workflow stops and stores before the second starts
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  ASSERT_TRUE(filter->windowController());
  EXPECT_TRUE(filter->windowController()->isWindowVisible());
  EXPECT_EQ(storedStates().size(), 1);
  ASSERT_TRUE(filter->openPolygonROI());  // the stored planes are editable again
  EXPECT_EQ(filter->openPolygonROI()->points().size(), 6);

  // The planes were reloaded and not changed, so stopping again adds no second store.
  filter->windowController()->stopWorkFlow();  // unchanged: nothing more is stored
  EXPECT_EQ(storedStates().size(), 1);
  EXPECT_FALSE(filter->windowController()->isWindowVisible());
}

TEST_F(EntryTest, TheROIToolFollowsTheDrawModeRememberedForTheRegion) {
  ViewerController* sagittal = openSagittal();
  ASSERT_TRUE(sagittal);
  // The oval tool chosen before the action is what previousTool and previousROITool keep, and what
  // stopping restores.
  sagittal->setToolTag(tOval);
  choose(sagittal);  // no stored mode: the length line
  EXPECT_EQ(filter->anatomicalRegion(), vertalign::SpineRegionLumbar);  // "LSPINE"
  // The key is "VertalignDrawMode-" followed by the region's number. The lumbar region gives "-2",
  // and the unknown region gives "--1" because its number is -1.
  EXPECT_EQ(filter->drawModeUserDefaultsKey(), QStringLiteral("VertalignDrawMode-2"));
  EXPECT_EQ(sagittal->ROIToolTag(), tLength);
  EXPECT_EQ(sagittal->imageView()->currentTool(), tLength);
  EXPECT_EQ(filter->previousTool(), tOval);
  EXPECT_EQ(filter->previousROITool(), tOval);

  filter->setDrawMode(vertalign::DrawModeOpenPolygon);
  EXPECT_EQ(sagittal->ROIToolTag(), tOPolygon);
  // Setting the open polygon mode saves 1 under the region's key and switches the ROI tool at
  // once.
  EXPECT_EQ(n2::UserDefaults::standard().integerForKey(QStringLiteral("VertalignDrawMode-2")), 1);
  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(sagittal->imageView()->currentTool(), tOval);  // the user's tools come back
  EXPECT_EQ(sagittal->ROIToolTag(), tOval);

  choose(sagittal);  // remembered for the lumbar region
  EXPECT_EQ(filter->drawMode(), vertalign::DrawModeOpenPolygon);
  EXPECT_EQ(sagittal->imageView()->currentTool(), tOPolygon);
  filter->setAnatomicalRegion(vertalign::SpineRegionUnknown);
  EXPECT_EQ(filter->drawModeUserDefaultsKey(), QStringLiteral("VertalignDrawMode--1"));

  // A stored value that is no draw mode gives the length line.
  filter->windowController()->stopWorkFlow();
  // Any stored value that is not a draw mode, here 7, falls back to the length line when the
  // action is chosen again.
  n2::UserDefaults::standard().setValue(QStringLiteral("VertalignDrawMode-2"), 7);
  choose(sagittal);
  EXPECT_EQ(filter->drawMode(), vertalign::DrawModeLengthLine);
  EXPECT_EQ(sagittal->imageView()->currentTool(), tLength);
}

// Checks the placement function alone across eight screens, five viewer layouts and two image
// positions.
TEST(PanelPlacement, BesideTheViewerWhenThereIsRoomAndNeverOverItsToolButtons) {
  const QSize panel(280, 230);   // the panel's frame, which cannot shrink
  constexpr int kControls = 90;  // title, menu and tool bar above the viewer's image
  const QSize viewerSize(540, 680);
  const QList<QRect> screens = {{0, 0, 640, 480},      {0, 0, 800, 600},   {0, 0, 1024, 768},
                                {0, 27, 1280, 773},    {0, 0, 1366, 768},  {0, 0, 1920, 1080},
                                {1920, 0, 2560, 1440}, {0, 32, 3840, 2128}};
  for (const QRect& available : screens) {
    // The viewer is clamped to the screen from its top-left corner. On the 640x480 screen it
    // becomes 540x480.
    const QRect fitted(available.topLeft(), viewerSize.boundedTo(available.size()));
    // This is the slack left to the bottom-right. For the 1920x1080 screen it is (1919,1079) −
    // (539,679) = (1380,400). The centred and edge layouts are built from it.
    const QPoint free = available.bottomRight() - fitted.bottomRight();
    const struct {
      const char* name;
      QRect viewer;
    } layouts[] = {
        {"top left", fitted},
        {"maximised", available},
        {"centred", fitted.translated(free / 2)},
        {"right edge", fitted.translated(free.x(), 0)},
        {"bottom right", fitted.translated(free)},
    };
    for (const auto& layout : layouts) {
      // The first offset puts the image just below the controls. The second puts the image corner
      // above and to the left of the viewer, as when it is zoomed past the view.
      for (const QPoint imageOffset : {QPoint(14, kControls + 10), QPoint(-300, -200)}) {
        vertalign::PanelPlacement p;
        p.frame = p.minimum = panel;
        p.viewerFrame = layout.viewer;
        p.viewerControls = QRect(layout.viewer.topLeft(), QSize(layout.viewer.width(), kControls));
        p.cornerText = QRect(layout.viewer.topLeft() + QPoint(6, kControls + 4), QSize(110, 30));
        p.imageCorner = layout.viewer.topLeft() + imageOffset;  // the image zoomed past the view
        p.available = available;
        const QRect placed = vertalign::panelFrame(p);
        const QRect& v = layout.viewer;
        // There is room when a whole panel width or height of screen lies beyond some side of the
        // viewer. On 1920x1080 with the viewer at the top left, 1919 − 539 = 1380 ≥ 280, so there
        // is room.
        const bool room = available.right() - v.right() >= panel.width() ||
                          v.left() - available.left() >= panel.width() ||
                          available.bottom() - v.bottom() >= panel.height() ||
                          v.top() - available.top() >= panel.height();
        const std::string where = std::to_string(available.width()) + "x" +
                                  std::to_string(available.height()) + ", viewer " + layout.name +
                                  ", image at " + std::to_string(imageOffset.x());
        // The panel never shrinks, even on the 640x480 screen.
        EXPECT_EQ(placed.size(), panel) << where;
        EXPECT_TRUE(available.contains(placed)) << where;
        EXPECT_FALSE(placed.intersects(p.viewerControls)) << where;
        EXPECT_FALSE(placed.intersects(p.cornerText)) << where;
        // The viewer itself is avoided only when room exists. The tool buttons and the corner text
        // must be avoided in every case.
        if (room) {
          EXPECT_FALSE(placed.intersects(v)) << where;
        }
        // Without room beside it, over the image from its corner, as near as the controls and
        // the image counter allow.
        if (!room && imageOffset.y() > 0) {
          // With offset (14,100), the corner text spans rows top+94 to top+123, so the panel's
          // top-left is expected at (left+14, top+124).
          EXPECT_EQ(placed.topLeft(), QPoint(p.imageCorner.x(), p.cornerText.bottom() + 1))
              << where;
        }
      }
    }
  }
}

TEST_F(EntryTest, PanelOpensBesideTheViewerAboveItAndShowsTheSettings) {
  // Chosen from an axial viewer in front, beside the sagittal one: the panel goes to the
  // sagittal viewer, where the user draws.
  ViewerController* sagittal = openSagittal();
  ViewerController* axial = open(QStringLiteral("T2 TSE AX"));
  ASSERT_TRUE(sagittal && axial);
  sagittal->move(0, 0);
  // The axial viewer is put 20 px to the right so the two windows do not overlap.
  axial->move(sagittal->frameGeometry().right() + 20, 0);
  axial->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(axial));
  // The action is chosen from the axial viewer, yet the panel must belong to the sagittal one.
  choose(axial);
  vertalign::VertalignWindowController* panel = filter->windowController();
  ASSERT_TRUE(panel);
  QWidget* window = panel->window();
  EXPECT_EQ(panel->plugin(), filter.get());

  // A tool window owned by the sagittal viewer's window, so kept above it.
  EXPECT_EQ(window->windowType(), Qt::Tool);
  ASSERT_TRUE(window->windowHandle());
  EXPECT_EQ(window->windowHandle()->transientParent(), sagittal->windowHandle());
  // On the screen, clear of the viewer's tool buttons and image counter; beside the viewer when
  // the screen has room for it there, else over the image from its top-left corner, below the
  // counter.
  QCoreApplication::processEvents();  // placed again as shown
  const QRect frame = window->frameGeometry();
  const QRect viewer = sagittal->frameGeometry();
  const QRect available = sagittal->screen()->availableGeometry();
  EXPECT_TRUE(available.contains(frame));
  const auto* tools = sagittal->findChild<QToolBar*>(QStringLiteral("ROITools"));
  ASSERT_TRUE(tools);
  // The tool bar's rectangle is taken in global coordinates so it can be compared with the panel's
  // frame geometry.
  EXPECT_FALSE(frame.intersects(QRect(tools->mapToGlobal(QPoint(0, 0)), tools->size())));
  const DCMView* view = sagittal->imageView();
  const QRect counter(view->mapToGlobal(view->topLeftTextRect().topLeft()),
                      view->topLeftTextRect().size());
  // An empty rectangle never intersects anything, so this guard keeps the next check from passing
  // trivially.
  ASSERT_FALSE(counter.isEmpty());
  EXPECT_FALSE(frame.intersects(counter));
  // Only the space to the right is tested here. Without it, the panel is expected at the image's
  // left edge, just below the counter.
  if (available.right() - viewer.right() >= frame.width())
    EXPECT_EQ(frame.topLeft(), QPoint(viewer.right() + 1, viewer.top()));
  else
    EXPECT_EQ(frame.topLeft(), QPoint(view->mapToGlobal(QPoint(0, 0)).x(), counter.bottom() + 1));

  auto* region = window->findChild<QComboBox*>(QStringLiteral("regionPopUp"));
  auto* labels = window->findChild<QCheckBox*>(QStringLiteral("displayLabelsCheckBox"));
  ASSERT_TRUE(region && labels);
  EXPECT_EQ(region->currentText(), QStringLiteral("Lumbar"));
  EXPECT_TRUE(labels->isChecked());
  // setCurrentIndex does not emit activated, so the signal a user's choice would send is emitted
  // by hand.
  region->setCurrentIndex(1);
  emit region->activated(1);
  EXPECT_EQ(filter->anatomicalRegion(), vertalign::SpineRegionThoracic);
  // This checks the other direction: a change made on the filter must show in the check box.
  filter->setDisplayLabels(false);
  EXPECT_FALSE(labels->isChecked());

  // Help opens the manual, an https page.
  window->findChild<QPushButton*>(QStringLiteral("helpButton"))->click();
  EXPECT_EQ(user.openedUrls, QStringList{vertalign::VertalignWindowController::kManualPage});
  // An http address is not opened. The list keeps only the https manual page.
  VertalignFilter::openSecurePage(QStringLiteral("http://www.corvia.example/"));
  EXPECT_EQ(user.openedUrls.size(), 1);
}

TEST_F(EntryTest, WhenThePanelsViewerClosesTheVerticalViewerLeftOwnsIt) {
  ViewerController* first = openSagittal();
  ViewerController* second = openSagittal(6);
  ASSERT_TRUE(first && second);
  choose(first);
  ASSERT_TRUE(filter->windowController());
  QWidget* panel = filter->windowController()->window();
  ASSERT_TRUE(panel->windowHandle());
  QWindow* owner = panel->windowHandle()->transientParent();
  // Either viewer may own the panel, so the test finds the owner instead of assuming it.
  ASSERT_TRUE(owner == first->windowHandle() || owner == second->windowHandle());
  ViewerController* closing = owner == first->windowHandle() ? first : second;
  ViewerController* left = closing == first ? second : first;
  const QPoint at = panel->pos();

  closing->close();
  delete closing;
  ASSERT_TRUE(filter->windowController());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowHandle()->transientParent(), left->windowHandle());
  // The panel moves to the other viewer without being placed again.
  EXPECT_EQ(panel->pos(), at);  // where the user left it

  // With no vertical viewer left, the panel closes with the last one.
  left->close();
  delete left;
  // Closing the last vertical viewer also drops the panel's controller.
  EXPECT_FALSE(filter->windowController());
}

}  // namespace
