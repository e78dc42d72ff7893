// The planes kept in the study and the workflow around them: reset, a new region, closing the
// last viewer, reopening the study, the viewer change notice, notices from other threads, and
// one study's planes never labelling another.

#include <thread>

#include "SpineWindowTestSupport.h"
#include "foundation/PropertyList.h"
#include "host/NotificationCenter.h"

namespace {

auto* const kEnv = ::testing::AddGlobalTestEnvironment(new spinetest::Environment);

using spinetest::SpineTest;
using vertalign::VertalignFilter;

class SavedStateTest : public SpineTest {
 protected:
  // Labels the study from the mid sagittal slice and draws the lumbar spine.
  ViewerController* labelled() {
    ViewerController* sagittal = openSagittal();
    if (!sagittal) return nullptr;
    choose(sagittal);
    drawLine(sagittal->imageView(), {158, 58}, {158, 233});
    return sagittal;
  }
};

TEST_F(SavedStateTest, ResetStoresTheEmptyStateAndKeepsThePanelOpen) {
  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  ASSERT_TRUE(filter->openPolygonROI());
  filter->windowController()->reset();
  EXPECT_TRUE(filter->windowController()->isWindowVisible());
  EXPECT_TRUE(filter->isEditingActive());
  EXPECT_FALSE(filter->openPolygonROI());
  EXPECT_FALSE(filter->intervertebralPlanes());
  for (const QList<ROI*>& list : sagittal->roiList()) EXPECT_TRUE(list.isEmpty());
  ASSERT_EQ(storedStates().size(), 1);
  ASSERT_TRUE(latestState());
  EXPECT_TRUE(latestState()->isEmpty());
  EXPECT_TRUE(filter->isSavedStateEmpty());

  filter->windowController()->reset();  // the empty state is remembered: nothing more
  EXPECT_EQ(storedStates().size(), 1);
  filter->windowController()->stopWorkFlow();  // no planes: nothing stored
  EXPECT_EQ(storedStates().size(), 1);
}

TEST_F(SavedStateTest, ANewRegionResetsTheLabelling) {
  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  filter->windowController()->stopWorkFlow();
  choose(sagittal);  // the stored planes come back
  ASSERT_TRUE(filter->openPolygonROI());
  EXPECT_EQ(storedStates().size(), 1);
  filter->setAnatomicalRegion(vertalign::SpineRegionThoracic);
  EXPECT_FALSE(filter->openPolygonROI());
  EXPECT_TRUE(tagged(sagittal, VertalignFilter::kLabelTag).isEmpty());
  EXPECT_EQ(storedStates().size(), 2);
  EXPECT_TRUE(latestState()->isEmpty());
  filter->setAdditionalVertebra(true);  // the empty state again: nothing new
  EXPECT_EQ(storedStates().size(), 2);
}

TEST_F(SavedStateTest, ClosingTheLastViewerStoresClosesThePanelOnceAndRestoresItsTools) {
  ViewerController* sagittal = openSagittal();
  ASSERT_TRUE(sagittal);
  sagittal->setToolTag(tText);
  choose(sagittal);
  drawLine(sagittal->imageView(), {158, 58}, {158, 233});
  QWidget* panel = filter->windowController()->window();
  int closes = 0;
  struct CloseCounter : QObject {
    int* count;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Close) ++*count;
      return false;
    }
  } counter;
  counter.count = &closes;
  panel->installEventFilter(&counter);

  sagittal->close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(filter->windowController());
  EXPECT_FALSE(filter->isActive());
  EXPECT_FALSE(filter->study());
  EXPECT_EQ(sagittal->imageView()->currentTool(), tText);
  EXPECT_EQ(storedStates().size(), 1);
  EXPECT_EQ(latestState()->intervertebralPlanes->size(), 6);
}

TEST_F(SavedStateTest, AReopenedStudyShowsItsLabelsAndTheirPolygonIsEditable) {
  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  filter->windowController()->stopWorkFlow();
  sagittal->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(filter->isActive());

  ViewerController* axial = open(QStringLiteral("T2 TSE AX"));  // loads: the filter shows
  ASSERT_TRUE(axial);
  EXPECT_TRUE(filter->isActive());
  EXPECT_EQ(names(tagged(axial, VertalignFilter::kAxialLabelTag, 3)), QStringList{"L1"});
  ViewerController* reopened = openSagittal();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(names(tagged(reopened, VertalignFilter::kLabelTag)),
            (QStringList{"L1", "L2", "L3", "L4", "L5"}));
  EXPECT_EQ(tagged(reopened, VertalignFilter::kLabelTag)[0]->points()[0], QPointF(128, 75.5));
  EXPECT_FALSE(filter->openPolygonROI());  // shown, not edited

  choose(reopened);
  ROI* construction = filter->openPolygonROI();
  ASSERT_TRUE(construction);
  EXPECT_EQ(construction->points().size(), 6);
  EXPECT_EQ(construction->points()[0], QPointF(158, 58));
  EXPECT_EQ(tagged(reopened, VertalignFilter::kPlaneTag).size(), 6);
  reopened->setToolTag(0);
  DCMView* view = reopened->imageView();
  QTest::mouseClick(view, Qt::LeftButton, {}, at(view, {158, 150}));  // selects the polygon
  EXPECT_EQ(construction->ROImode(), ROI_selected);
  QTest::mousePress(view, Qt::LeftButton, {}, at(view, {158, 233}));
  QTest::mouseMove(view, at(view, {158, 243}));
  QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, {158, 243}));
  EXPECT_EQ(filter->intervertebralPlanes()->last().point, (vertalign::Point3D{0, 30, -115}));
  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(storedStates().size(), 2);
  EXPECT_EQ(latestState()->intervertebralPlanes->last().point, (vertalign::Point3D{0, 30, -115}));
}

TEST_F(SavedStateTest, AViewerChangeWhileDrawingResetsAndClosesThePanel) {
  ViewerController* sagittal = openSagittal();
  ASSERT_TRUE(sagittal);
  choose(sagittal);
  DCMView* view = sagittal->imageView();

  // With two viewers open the notice is ignored.
  ViewerController* axial = open(QStringLiteral("T2 TSE AX"));
  NotificationCenter::defaultCenter().postNotification(CorviaViewerWillChangeNotification, axial);
  EXPECT_TRUE(filter->windowController()->isWindowVisible());
  axial->close();

  QTest::mousePress(view, Qt::LeftButton, {}, at(view, {158, 58}));
  QTest::mouseMove(view, at(view, {158, 200}));
  ASSERT_TRUE(filter->inputLengthROI());
  ASSERT_TRUE(filter->openPolygonROI());
  NotificationCenter::defaultCenter().postNotification(CorviaViewerWillChangeNotification,
                                                       sagittal);
  QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, {158, 200}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(filter->windowController());
  EXPECT_FALSE(filter->inputLengthROI());
  EXPECT_FALSE(filter->openPolygonROI());
  for (const QList<ROI*>& list : sagittal->roiList()) EXPECT_TRUE(list.isEmpty());
  ASSERT_EQ(storedStates().size(), 1);
  EXPECT_TRUE(latestState()->isEmpty());
}

TEST_F(SavedStateTest, NoticesFromOtherThreadsAreHandledOnTheMainThread) {
  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  filter->windowController()->stopWorkFlow();
  ASSERT_FALSE(filter->isActive());
  std::thread poster([sagittal] {
    NotificationCenter::defaultCenter().postNotification(
        CorviaViewerControllerDidLoadImagesNotification, sagittal);
  });
  poster.join();
  EXPECT_FALSE(filter->isActive());
  QCoreApplication::processEvents();
  EXPECT_TRUE(filter->isActive());
  EXPECT_EQ(filter->study(), study);
}

TEST_F(SavedStateTest, PlanesOfOneStudyNeverLabelAnother) {
  // A second study of the patient, with a sagittal series and an empty saved state.
  const QString like = series(QStringLiteral("T2 TSE SAG"))->images().first()->completePath();
  database->addFilesAtPaths(spinetest::writeSeriesLike(
      like, dir.filePath(QStringLiteral("other")), "OTHER SAG", {0, 1, 0, 0, 0, -1},
      {{-4, -7.5, 7.5}, {0, -7.5, 7.5}, {4, -7.5, 7.5}}, false, "1.2.826.0.1.3680043.99.1"));
  ASSERT_EQ(database->studies().size(), 2);
  DicomStudy* other = database->studyWithInstanceUID(QStringLiteral("1.2.826.0.1.3680043.99.1"));
  ASSERT_TRUE(other);
  ViewerController* otherViewer = openSeries(other->series().first());
  choose(otherViewer);
  filter->windowController()->reset();  // the other study now has the empty state
  filter->windowController()->stopWorkFlow();

  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  filter->windowController()->stopWorkFlow();
  ASSERT_FALSE(filter->isActive());

  otherViewer->imageView()->setIndex(2);  // the other study's saved state makes it active
  EXPECT_TRUE(filter->isActive());
  EXPECT_EQ(filter->study(), other);
  EXPECT_FALSE(filter->intervertebralPlanes());
  EXPECT_TRUE(tagged(otherViewer, VertalignFilter::kLabelTag).isEmpty());
}

TEST_F(SavedStateTest, ABadStoredStateIsIgnored) {
  ViewerController* sagittal = openSagittal();
  ASSERT_TRUE(sagittal);
  choose(sagittal);
  // A state stored by someone else: a region out of range.
  QVariantMap bad{{QStringLiteral("VertalignAnatomicalRegion"), 9}};
  const QByteArray bytes = n2::PropertyList::toXml(bad).value_or(QByteArray());
  const QString path = database->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"));
  SRAnnotation sr(bytes, path, study->referenceImage(), VertalignFilter::kSeriesNumber,
                  VertalignFilter::kSeriesDescription);
  ASSERT_TRUE(sr.writeToFileAtPath(path));
  database->addFilesAtPaths({path});
  filter->windowController()->stopWorkFlow();

  EXPECT_FALSE(filter->savedStateExists());
  choose(sagittal);  // no panel trouble, the region guessed
  EXPECT_EQ(filter->anatomicalRegion(), vertalign::SpineRegionLumbar);
  EXPECT_FALSE(filter->openPolygonROI());
}

}  // namespace
