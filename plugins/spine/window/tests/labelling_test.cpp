// Labelling the synthetic lumbar study: the drawn line or polygon, the construction polygon, the
// plane marks, the level labels on the sagittal and coronal viewers, the axial level names, and
// the edits that move them.

#include <QComboBox>
#include <QStatusBar>

#include "SpineWindowTestSupport.h"
#include "foundation/Log.h"
#include "host/NotificationCenter.h"

namespace {

using spinetest::SpineTest;
using vertalign::VertalignFilter;

// The discs of the synthetic study on the mid sagittal slice: T12-L1 ... L5-S1.
const QList<QPointF> kDiscs = {{158, 58},  {158, 93},  {158, 128},
                               {158, 163}, {158, 198}, {158, 233}};

class LabellingTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    sagittal = openSagittal();
    coronal = open(QStringLiteral("T2 TSE COR"));
    axial = open(QStringLiteral("T2 TSE AX"));
    ASSERT_TRUE(sagittal && coronal && axial);
    sagittal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sagittal));
  }

  // The axial label of each slice ("" for none), and where they stand.
  QStringList axialNames() const {
    QStringList found;
    for (int k = 0; k < axial->roiList().size(); ++k) {
      const QList<ROI*> labels = tagged(axial, VertalignFilter::kAxialLabelTag, k);
      EXPECT_LE(labels.size(), 1);
      found << (labels.isEmpty() ? QString() : labels[0]->name());
    }
    return found;
  }

  ViewerController* sagittal = nullptr;
  ViewerController* coronal = nullptr;
  ViewerController* axial = nullptr;
};

TEST_F(LabellingTest, ALineAlongTheSpineLabelsEveryViewerOfTheStudy) {
  choose(sagittal);
  ASSERT_TRUE(filter->isEditingActive());
  DCMView* view = sagittal->imageView();

  // 6.9 cm: deleted when the mouse is released, nothing built.
  drawLine(view, {158, 58}, {158, 127});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(filter->inputLengthROI());
  EXPECT_FALSE(filter->openPolygonROI());
  for (const QList<ROI*>& list : sagittal->roiList()) EXPECT_TRUE(list.isEmpty());

  drawLine(view, {158, 58}, {158, 233});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(filter->inputLengthROI());  // the line is gone
  for (const QList<ROI*>& list : sagittal->roiList())
    for (ROI* roi : list) EXPECT_FALSE(roi->type() == tLength && roi->stringTags().isEmpty());

  // The construction polygon: green, first in every slice list, one point per disc.
  ROI* construction = filter->openPolygonROI();
  ASSERT_TRUE(construction);
  EXPECT_EQ(construction->stringTags(), QStringList{VertalignFilter::kConstructionTag});
  EXPECT_EQ(construction->color(), QColor(0, 255, 0));
  // Left unselected: the length tool's next press starts a new line.
  EXPECT_EQ(construction->ROImode(), ROI_sleep);
  for (const QList<ROI*>& list : sagittal->roiList()) EXPECT_EQ(list.value(0), construction);
  EXPECT_EQ(construction->points(), kDiscs);

  // The planes, and one grey mark across the spine at each.
  const auto& planes = filter->intervertebralPlanes();
  ASSERT_TRUE(planes);
  ASSERT_EQ(planes->size(), 6);
  EXPECT_EQ((*planes)[0].name, QStringLiteral("T12-L1"));
  EXPECT_EQ((*planes)[0].point, (vertalign::Point3D{0, 30, 70}));
  EXPECT_EQ((*planes)[5].point, (vertalign::Point3D{0, 30, -105}));
  const QList<ROI*> marks = tagged(sagittal, VertalignFilter::kPlaneTag);
  ASSERT_EQ(marks.size(), 6);
  EXPECT_EQ(marks[0]->points(), (QList<QPointF>{{173, 58}, {143, 58}}));
  EXPECT_FALSE(marks[0]->selectable());
  EXPECT_TRUE(marks[0]->stringTags().contains(VertalignFilter::kTemporaryTag));
  for (const QList<ROI*>& list : sagittal->roiList()) EXPECT_EQ(list.count(marks[5]), 1);

  // Level labels beside the spine on the sagittal and the coronal viewer, and faint lines
  // toward them where the construction polygon is shown.
  const QList<ROI*> sagittalLabels = tagged(sagittal, VertalignFilter::kLabelTag);
  const QStringList levels = {"L1", "L2", "L3", "L4", "L5"};
  EXPECT_EQ(names(sagittalLabels), levels);
  EXPECT_EQ(sagittalLabels[0]->points().value(0), QPointF(128, 75.5));
  EXPECT_EQ(sagittalLabels[4]->points().value(0), QPointF(128, 215.5));
  EXPECT_EQ(sagittalLabels[0]->thickness(), 15);
  EXPECT_EQ(sagittalLabels[0]->pix(), sagittal->pixList()[4]);  // the middle slice of 9
  EXPECT_EQ(names(tagged(coronal, VertalignFilter::kLabelTag)), levels);
  EXPECT_EQ(tagged(coronal, VertalignFilter::kLabelTag)[0]->points().value(0), QPointF(98, 75.5));
  const QList<ROI*> lines = tagged(sagittal, QStringLiteral("kLabelsLinesTagPrefix L1"));
  ASSERT_EQ(lines.size(), 1);
  ASSERT_EQ(lines[0]->points().size(), 2);  // from the middle of the segment, 4/5 of the way
  EXPECT_NEAR(lines[0]->points()[0].x(), 134, 1e-5);
  EXPECT_EQ(lines[0]->points()[0].y(), 75.5);
  EXPECT_EQ(lines[0]->points()[1], QPointF(158, 75.5));
  EXPECT_TRUE(tagged(coronal, VertalignFilter::kTemporaryTag).isEmpty());

  // Every axial slice named by disc or vertebra, 40 points below the view's top, mid-width.
  EXPECT_EQ(axialNames(), (QStringList{"", "T12", "T12-L1", "L1", "L1-L2", "L2", "L2-L3", "L3",
                                       "L3-L4", "L4", "L4-L5", "L5", "L5-S1", "S1", ""}));
  ROI* axialLabel = tagged(axial, VertalignFilter::kAxialLabelTag, 4).value(0);
  ASSERT_TRUE(axialLabel);
  EXPECT_EQ(axialLabel->points().value(0), QPointF(128, 20));
  EXPECT_EQ(axialLabel->thickness(), 20);
  // It follows zoom and pan.
  axial->imageView()->setScaleValue(4);
  EXPECT_EQ(axialLabel->points().value(0), QPointF(128, 74));
  axial->imageView()->setOrigin(QPointF(0, 400));  // the view's top far above the image
  EXPECT_EQ(axialLabel->points().value(0), QPointF(128, 10));
}

TEST_F(LabellingTest, DeletingTheConstructionPolygonTakesTheAxialNamesAtOnce) {
  choose(sagittal);
  DCMView* view = sagittal->imageView();
  drawLine(view, {158, 58}, {158, 233});
  ASSERT_TRUE(filter->openPolygonROI());
  ASSERT_EQ(tagged(axial, VertalignFilter::kAxialLabelTag).size(), 13);
  // Selected with the selection tool, Delete in the sagittal view removes it.
  sagittal->setToolTag(0);
  QTest::mouseClick(view, Qt::LeftButton, {}, at(view, {158, 150}));
  ASSERT_EQ(filter->openPolygonROI()->ROImode(), ROI_selected);
  QTest::keyClick(view, Qt::Key_Delete);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(filter->openPolygonROI());
  EXPECT_FALSE(filter->intervertebralPlanes());
  EXPECT_TRUE(tagged(sagittal, VertalignFilter::kLabelTag).isEmpty());
  // No slice keeps an old level name, without any zoom, pan or reset.
  EXPECT_EQ(axialNames(), QStringList(axial->roiList().size(), QString()));
}

TEST_F(LabellingTest, StoppingStoresThePlanesOnceAndRestoresTheTools) {
  sagittal->setToolTag(tOval);
  choose(sagittal);
  drawLine(sagittal->imageView(), {158, 233}, {158, 58});  // drawn upward: the same planes
  filter->windowController()->stopWorkFlow();
  EXPECT_FALSE(filter->windowController()->isWindowVisible());
  EXPECT_EQ(sagittal->imageView()->currentTool(), tOval);
  EXPECT_FALSE(filter->isActive());
  EXPECT_FALSE(filter->openPolygonROI());
  EXPECT_TRUE(tagged(sagittal, VertalignFilter::kPlaneTag).isEmpty());
  EXPECT_EQ(tagged(sagittal, VertalignFilter::kLabelTag).size(), 5);  // labels stay

  const QList<DicomImage*> stored = storedStates();
  ASSERT_EQ(stored.size(), 1);
  const SRAnnotation sr(stored[0]->completePathResolved());
  EXPECT_EQ(sr.seriesNumber(), 20170720);
  EXPECT_EQ(sr.seriesDescription(),
            QStringLiteral("Corvia Spine Labeling Plugin Intervertebral Planes SR"));
  const auto state = latestState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->anatomicalRegion, 2);
  EXPECT_EQ(state->additionalVertebra, false);
  ASSERT_TRUE(state->intervertebralPlanes);
  ASSERT_EQ(state->intervertebralPlanes->size(), 6);
  const vertalign::IntervertebralPlane& first = state->intervertebralPlanes->first();
  EXPECT_EQ(first.name, QStringLiteral("T12-L1"));
  EXPECT_EQ(first.point, (vertalign::Point3D{0, 30, 70}));
  EXPECT_EQ(first.vector, (vertalign::Point3D{0, 0, -1}));

  // The description is learned for the region used.
  const QVariant learned = n2::UserDefaults::standard().value(
      QStringLiteral("kVertalignCustomStudyDescriptionSearchTerms"));
  EXPECT_TRUE(learned.toString().isEmpty());
  EXPECT_TRUE(learned.toList()
                  .value(2)
                  .toMap()
                  .value(QStringLiteral("terms"))
                  .toList()
                  .contains(QStringLiteral("MR Lumbar Spine")));

  filter->windowController()->stopWorkFlow();  // again: nothing
  filter->stopWorkflow();
  EXPECT_EQ(storedStates().size(), 1);
}

TEST_F(LabellingTest, DraggingAPointMovesItsPlaneMarksAndLabels) {
  choose(sagittal);
  DCMView* view = sagittal->imageView();
  drawLine(view, {158, 58}, {158, 233});
  // The selection tool takes the construction polygon, then one of its points.
  sagittal->setToolTag(0);
  QTest::mouseClick(view, Qt::LeftButton, {}, at(view, {158, 150}));
  QTest::mousePress(view, Qt::LeftButton, {}, at(view, kDiscs[2]));
  QTest::mouseMove(view, at(view, {168, 128}));
  QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, {168, 128}));

  const auto& planes = filter->intervertebralPlanes();
  ASSERT_TRUE(planes);
  EXPECT_EQ((*planes)[2].point, (vertalign::Point3D{0, 40, 0}));
  EXPECT_NE((*planes)[1].vector, (vertalign::Point3D{0, 0, -1}));  // the curve bends
  const QList<ROI*> marks = tagged(sagittal, VertalignFilter::kPlaneTag);
  ASSERT_EQ(marks.size(), 6);
  EXPECT_EQ((marks[2]->points()[0] + marks[2]->points()[1]) / 2, QPointF(168, 128));
  const QList<ROI*> labels = tagged(sagittal, VertalignFilter::kLabelTag);
  ASSERT_EQ(labels.size(), 5);
  EXPECT_GT(labels[1]->points()[0].x(), 128);  // L2 and L3 follow the bent spine
  EXPECT_GT(labels[2]->points()[0].x(), 128);
  EXPECT_NEAR(labels[4]->points()[0].x(), 128, 0.05);  // L5 far from the moved point
  EXPECT_NEAR(labels[4]->points()[0].y(), 215.5, 0.05);
}

// Relabelling after the README's line: whatever the user does next, the planes held, shown and
// stored run from head to foot along the spine with each name on its own disc. A new line
// replaces the labelling, even one started on a point of the old one; a point dragged past
// another or far off the spine, a line across the spine (level or not) or one ending below the
// image is refused with a message and the labelling stays.
TEST_F(LabellingTest, ARelabellingNeverFoldsThePlanes) {
  choose(sagittal);
  DCMView* view = sagittal->imageView();
  drawLine(view, kDiscs[0], kDiscs[5]);
  auto dragPoint = [&](QPointF from, QPointF to) {
    sagittal->setToolTag(0);
    QTest::mouseClick(view, Qt::LeftButton, {}, at(view, {158, 150}));  // selects the polygon
    QTest::mousePress(view, Qt::LeftButton, {}, at(view, from));
    QTest::mouseMove(view, at(view, (from + to) / 2));
    QTest::mouseMove(view, at(view, to));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, to));
    QCoreApplication::processEvents();
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    bool refused;
    const char* told = nullptr;  // the alert's first line
  };
  const Case cases[] = {
      {"a new line up from L5-S1 to T12-L1", [&] { drawLine(view, kDiscs[5], kDiscs[0]); }, false},
      {"a new line down from T12-L1 to L5-S1", [&] { drawLine(view, kDiscs[0], kDiscs[5]); },
       false},
      {"the L5-S1 point dragged above T12-L1",
       [&] {
         dragPoint(kDiscs[5], {158, 40});
       },
       true},
      {"the L3-L4 point dragged below L4-L5",
       [&] {
         dragPoint(kDiscs[3], {158, 210});
       },
       true},
      // 108 mm forward: the planes around it would cross (1 mm pixels).
      {"the L3-L4 point dragged 108 mm forward",
       [&] { dragPoint(kDiscs[3], kDiscs[3] - QPointF(108, 0)); }, true,
       "From L2-L3 to L3-L4 the line would not run down along the spine."},
      {"a line across the spine",
       [&] {
         drawLine(view, {100, 140}, {220, 140});
       },
       true},
      {"a line across the spine, 30 px off level",
       [&] {
         drawLine(view, {100, 125}, {220, 155});
       },
       true, "From T12-L1 to L1-L2 the line would not run down along the spine."},
      {"the same line sloping the other way",
       [&] {
         drawLine(view, {100, 155}, {220, 125});
       },
       true},
      {"a line ending below the image",
       [&] {
         drawLine(view, kDiscs[0], {158, 275});
       },
       true, "L5-S1 would lie outside the image."},
  };
  const QStringList discNames = {"T12-L1", "L1-L2", "L2-L3", "L3-L4", "L4-L5", "L5-S1"};
  auto onTheirDiscs = [&](const vertalign::IntervertebralPlanes& planes) {
    ASSERT_EQ(planes.size(), discNames.size());
    for (int i = 0; i < planes.size(); ++i) {
      EXPECT_EQ(planes[i].name, discNames[i]);
      // 1 mm pixels; the sagittal image's row 58 lies at z = 70.
      EXPECT_NEAR(planes[i].point.z, 70 - (kDiscs[i].y() - 58), 0.5) << discNames[i].toStdString();
      if (i > 0) {
        EXPECT_LT(planes[i].point.z, planes[i - 1].point.z);
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sagittal->setROIToolTag(tLength);
    drawLine(view, kDiscs[0], kDiscs[5]);  // each case starts from the README's labelling
    QCoreApplication::processEvents();
    user.alerts.clear();
    QStringList logged;
    const n2::LogSink previousSink =
        n2::setLogSink([&logged](const QString& line) { logged << line; });
    c.act();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    n2::setLogSink(previousSink);
    EXPECT_EQ(user.alerts.size(), c.refused ? 1u : 0u);
    // One log line per refusal, not one per step of the drag or per look at the planes.
    EXPECT_EQ(logged.filter("planes not taken").size(), c.refused ? 1 : 0)
        << logged.join('\n').toStdString();
    if (c.refused && !user.alerts.empty()) {
      EXPECT_EQ(user.alerts[0].messageText, "The disc planes would not follow the spine.");
      if (c.told) {
        EXPECT_EQ(user.alerts[0].informativeText.split('\n').value(0), c.told);
      }
    }
    ASSERT_TRUE(filter->openPolygonROI());
    EXPECT_EQ(filter->openPolygonROI()->points(), kDiscs);
    ASSERT_TRUE(filter->intervertebralPlanes());
    onTheirDiscs(*filter->intervertebralPlanes());
    const QList<ROI*> labels = tagged(sagittal, VertalignFilter::kLabelTag);
    ASSERT_EQ(names(labels), (QStringList{"L1", "L2", "L3", "L4", "L5"}));
    for (int i = 0; i < labels.size(); ++i) {
      const double y = labels[i]->points().value(0).y();
      EXPECT_TRUE(y > kDiscs[i].y() && y < kDiscs[i + 1].y()) << "L" << i + 1 << " at row " << y;
    }
  }
  // Planes that fold are never stored, whatever hands them over.
  vertalign::IntervertebralPlanes folded = *filter->intervertebralPlanes();
  std::swap(folded[1].point, folded[4].point);
  const kit::Result<> stored = filter->saveState(vertalign::SavedState::current(2, false, folded));
  EXPECT_FALSE(stored.ok());
  EXPECT_EQ(stored.why(), "from L1-L2 to L2-L3 the planes do not run down along the spine")
      << stored.why().toStdString();
  EXPECT_TRUE(storedStates().isEmpty());

  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(storedStates().size(), 1);
  const auto state = latestState();
  ASSERT_TRUE(state && state->intervertebralPlanes);
  onTheirDiscs(*state->intervertebralPlanes);
}

// The viewer's status bar tells the length of the line as it stands once a drag ends: the new
// length of a point moved, the length from before it of a point refused and put back, and no
// length once a new line is refused.
TEST_F(LabellingTest, TheStatusBarTellsTheLineAsItStandsAfterADrag) {
  choose(sagittal);
  DCMView* view = sagittal->imageView();
  drawLine(view, kDiscs[0], kDiscs[5]);
  const struct {
    const char* what;
    QPointF to;
    const char* length;  // of the line after the release
  } drags[] = {
      {"the L3-L4 point 108 mm forward, refused", kDiscs[3] - QPointF(108, 0), "Length: 17.500 cm"},
      {"the L5-S1 point 10 mm lower", kDiscs[5] + QPointF(0, 10), "Length: 18.500 cm"},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.what);
    ROI* construction = filter->openPolygonROI();
    ASSERT_TRUE(construction);
    sagittal->setToolTag(0);
    QTest::mouseClick(view, Qt::LeftButton, {}, at(view, {158, 150}));  // selects the polygon
    const QPointF from = drag.to.y() > kDiscs[5].y() ? kDiscs[5] : kDiscs[3];
    QTest::mousePress(view, Qt::LeftButton, {}, at(view, from));
    QTest::mouseMove(view, at(view, drag.to));
    EXPECT_NE(sagittal->statusBar()->currentMessage(), QString());
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, drag.to));
    QCoreApplication::processEvents();
    EXPECT_EQ(construction->measurementText(), QLatin1String(drag.length));
    EXPECT_TRUE(sagittal->statusBar()->currentMessage().endsWith(QLatin1String(drag.length)))
        << sagittal->statusBar()->currentMessage().toStdString();
  }
  // A new line refused (too short, across the spine) is gone: the status bar tells no line.
  sagittal->setToolTag(tLength);
  const struct {
    const char* what;
    QPointF from, to;
  } lines[] = {
      {"3 cm down the spine", kDiscs[1] + QPointF(0, 6), kDiscs[1] + QPointF(0, 36)},
      {"across the spine", kDiscs[2] - QPointF(60, 0), kDiscs[2] + QPointF(60, 8)},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.what);
    drawLine(view, line.from, line.to);
    QCoreApplication::processEvents();  // the refusal, told
    EXPECT_EQ(sagittal->statusBar()->currentMessage(), QString());
    EXPECT_EQ(filter->openPolygonROI()->measurementText(), QLatin1String("Length: 18.500 cm"));
  }
}

// A polygon being clicked shows its planes as it grows, yet is no labelling until it ends: an
// axial slice shown meanwhile, however it comes into view, is named after the labelling it may
// replace, as the slices named before it are (three clicks within 3 cm named the L1 body "L1-L2"
// and the L1-L2 disc "L3").
TEST_F(LabellingTest, AxialSlicesShownWhileAPolygonIsClickedKeepTheLabellingBeforeIt) {
  const QStringList named = {"",      "T12", "T12-L1", "L1", "L1-L2", "L2", "L2-L3", "L3",
                             "L3-L4", "L4",  "L4-L5",  "L5", "L5-S1", "S1", ""};
  n2::UserDefaults::standard().setValue(QStringLiteral("VertalignDrawMode-2"), 1);
  choose(sagittal);
  DCMView* view = sagittal->imageView();
  for (const QPointF& p : kDiscs) QTest::mouseClick(view, Qt::LeftButton, {}, at(view, p));
  QCoreApplication::processEvents();  // the drawing ends after the sixth point
  ASSERT_EQ(axialNames(), named);
  const struct {
    const char* what;
    std::function<void()> show;
  } ways[] = {
      {"scrolled to",
       [&] {
         for (int k = 0; k < axial->roiList().size(); ++k) axial->imageView()->setIndex(k);
       }},
      {"zoomed", [&] { axial->imageView()->setScaleValue(4); }},
      {"in a viewer opened meanwhile",
       [&] {
         axial->close();
         delete axial;
         axial = open(QStringLiteral("T2 TSE AX"));
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    for (const QPointF& p : {kDiscs[0], QPointF(158, 73), QPointF(158, 88)})
      QTest::mouseClick(view, Qt::LeftButton, {}, at(view, p));
    ASSERT_TRUE(filter->inputOpenPolygonROI());
    way.show();
    ASSERT_TRUE(axial);
    EXPECT_EQ(axialNames(), named);
    QTest::keyClick(view, Qt::Key_Escape);  // taken back: the labelling before it stays
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(filter->inputOpenPolygonROI());
    EXPECT_EQ(axialNames(), named);
  }
}

TEST_F(LabellingTest, APolygonEndsByItselfAtItsLastPlane) {
  n2::UserDefaults::standard().setValue(QStringLiteral("VertalignDrawMode-2"), 1);
  choose(sagittal);
  EXPECT_EQ(sagittal->imageView()->currentTool(), tOPolygon);
  DCMView* view = sagittal->imageView();
  // Two points 5 cm apart build nothing yet; the third does.
  QTest::mouseClick(view, Qt::LeftButton, {}, at(view, kDiscs[5]));
  QTest::mouseClick(view, Qt::LeftButton, {}, at(view, {158, 183}));
  EXPECT_FALSE(filter->openPolygonROI());
  QTest::mouseClick(view, Qt::LeftButton, {}, at(view, kDiscs[3]));
  ASSERT_TRUE(filter->openPolygonROI());
  EXPECT_EQ(filter->openPolygonROI()->points().size(), 3);
  EXPECT_TRUE(filter->inputOpenPolygonROI());
  for (int i : {2, 1, 0}) QTest::mouseClick(view, Qt::LeftButton, {}, at(view, kDiscs[i]));
  QCoreApplication::processEvents();  // the drawing ends after the sixth point
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_FALSE(filter->inputOpenPolygonROI());
  ASSERT_TRUE(filter->openPolygonROI());
  QList<QPointF> expected = kDiscs;
  expected[4] = {158, 183};
  EXPECT_EQ(filter->openPolygonROI()->points(), expected);  // drawn upward, turned downward
  ASSERT_TRUE(filter->intervertebralPlanes());
  EXPECT_EQ(filter->intervertebralPlanes()->size(), 6);
  EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)),
            (QStringList{"L1", "L2", "L3", "L4", "L5"}));
}

// A lumbar spine as most are: lordotic, its course turning by 75 degrees from T12-L1 down to
// L5-S1, most of it low. Clicked along the bodies, it is labelled, stored and read back whole.
TEST_F(LabellingTest, ALordoticCurveAlongTheBodiesIsKept) {
  n2::UserDefaults::standard().setValue(QStringLiteral("VertalignDrawMode-2"), 1);
  choose(sagittal);
  DCMView* view = sagittal->imageView();
  const QList<QPointF> bodies = {{158, 58},  {166, 92},  {169, 127},
                                 {164, 162}, {149, 194}, {124, 217}};
  for (const QPointF& p : bodies) QTest::mouseClick(view, Qt::LeftButton, {}, at(view, p));
  QCoreApplication::processEvents();  // the drawing ends after the sixth point
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(user.alerts.empty());
  ASSERT_TRUE(filter->openPolygonROI());
  EXPECT_EQ(filter->openPolygonROI()->points(), bodies);
  ASSERT_TRUE(filter->intervertebralPlanes());
  EXPECT_EQ(filter->intervertebralPlanes()->size(), 6);
  EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)),
            (QStringList{"L1", "L2", "L3", "L4", "L5"}));
  filter->windowController()->stopWorkFlow();
  ASSERT_EQ(storedStates().size(), 1);

  choose(sagittal);  // read back from the study, whole
  EXPECT_FALSE(filter->savedDictionaryReadInPart());
  ASSERT_TRUE(filter->openPolygonROI());
  EXPECT_EQ(filter->openPolygonROI()->points(), bodies);
  EXPECT_EQ(tagged(axial, VertalignFilter::kAxialLabelTag, 3).size(), 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(user.alerts.empty());
}

// A line or polygon too short to label the spine is refused aloud, with the least length in the
// unit the viewer measures in; the labelling from before it stays, also when it was longer while
// drawn and its preview stood for a moment.
TEST_F(LabellingTest, AnInputTooShortIsRefusedWithTheLeastLength) {
  DCMView* view = sagittal->imageView();
  struct Case {
    const char* what;
    bool labelledBefore;
    bool millimetres;  // the viewer measures in millimetres
    bool polygon;
    std::function<void()> draw;
    const char* told;
  };
  const Case cases[] = {
      {"a 6.9 cm line", false, false, false,
       [&] {
         drawLine(view, kDiscs[0], {158, 127});
       },
       "Draw it at least 7 cm long, along the spine from its first disc to its last."},
      {"a line 9 cm long while drawn, 4 cm at the release", true, false, false,
       [&] {
         QTest::mousePress(view, Qt::LeftButton, {}, at(view, kDiscs[0]));
         QTest::mouseMove(view, at(view, {158, 104}));
         QTest::mouseMove(view, at(view, {158, 148}));
         QTest::mouseMove(view, at(view, {158, 98}));
         QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, {158, 98}));
         QCoreApplication::processEvents();
       },
       "Draw it at least 7 cm long, along the spine from its first disc to its last. The "
       "labelling was left as it was."},
      {"a 6.9 cm line, measured in millimetres", false, true, false,
       [&] {
         drawLine(view, kDiscs[0], {158, 127});
       },
       "Draw it at least 70 mm long, along the spine from its first disc to its last."},
      {"a polygon of three points within 5 cm", true, false, true,
       [&] {
         for (const QPointF& p : {kDiscs[0], QPointF(158, 83), QPointF(158, 108)})
           QTest::mouseClick(view, Qt::LeftButton, {}, at(view, p));
         QTest::mouseDClick(view, Qt::LeftButton, {}, at(view, {158, 108}));
         QCoreApplication::processEvents();
       },
       "Draw it at least 7 cm long, along the spine from its first disc to its last. The "
       "labelling was left as it was."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"), c.millimetres);
    n2::UserDefaults::standard().setValue(QStringLiteral("VertalignDrawMode-2"), c.polygon ? 1 : 0);
    choose(sagittal);
    filter->reset();  // what the case before stored goes
    if (c.labelledBefore && c.polygon) {
      for (const QPointF& p : kDiscs) QTest::mouseClick(view, Qt::LeftButton, {}, at(view, p));
      QCoreApplication::processEvents();  // the drawing ends after the sixth point
    } else if (c.labelledBefore) {
      drawLine(view, kDiscs[0], kDiscs[5]);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(bool(filter->openPolygonROI()), c.labelledBefore);
    user.alerts.clear();
    c.draw();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].messageText, "The line is too short to label the spine.");
    EXPECT_EQ(user.alerts[0].informativeText, c.told);
    EXPECT_FALSE(filter->inputLengthROI());
    EXPECT_FALSE(filter->inputOpenPolygonROI());
    if (c.labelledBefore) {
      ASSERT_TRUE(filter->openPolygonROI());
      EXPECT_EQ(filter->openPolygonROI()->points(), kDiscs);
      EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)),
                (QStringList{"L1", "L2", "L3", "L4", "L5"}));
      EXPECT_EQ(tagged(axial, VertalignFilter::kAxialLabelTag).size(), 13);
    } else {
      EXPECT_FALSE(filter->openPolygonROI());
      EXPECT_FALSE(filter->intervertebralPlanes());
      EXPECT_TRUE(tagged(sagittal, VertalignFilter::kLabelTag).isEmpty());
    }
    filter->windowController()->stopWorkFlow();
  }
  n2::UserDefaults::standard().removeObjectForKey(QStringLiteral("ROIPreferMM"));
}

TEST_F(LabellingTest, HidingTheLabelsLeavesThePlaneMarks) {
  choose(sagittal);
  drawLine(sagittal->imageView(), {158, 58}, {158, 233});
  filter->setDisplayLabels(false);
  EXPECT_TRUE(tagged(sagittal, VertalignFilter::kLabelTag).isEmpty());
  EXPECT_TRUE(tagged(coronal, VertalignFilter::kLabelTag).isEmpty());
  EXPECT_TRUE(tagged(sagittal, VertalignFilter::kLabelsLinesTagPrefix + " L1").isEmpty());
  EXPECT_TRUE(tagged(axial, VertalignFilter::kAxialLabelTag).isEmpty());
  EXPECT_EQ(tagged(sagittal, VertalignFilter::kPlaneTag).size(), 6);
  filter->setDisplayLabels(true);
  EXPECT_EQ(tagged(coronal, VertalignFilter::kLabelTag).size(), 5);
  EXPECT_EQ(tagged(axial, VertalignFilter::kAxialLabelTag).size(), 13);
}

TEST_F(LabellingTest, TheUnknownRegionGetsItsOnePlaneAndNoLabel) {
  choose(sagittal);
  filter->setAnatomicalRegion(vertalign::SpineRegionUnknown);
  drawLine(sagittal->imageView(), {158, 58}, {158, 233});
  ASSERT_TRUE(filter->openPolygonROI());
  EXPECT_EQ(filter->openPolygonROI()->points().size(), 2);
  ASSERT_TRUE(filter->intervertebralPlanes());
  EXPECT_EQ(filter->intervertebralPlanes()->size(), 1);
  EXPECT_EQ(tagged(sagittal, VertalignFilter::kPlaneTag).size(), 1);
  EXPECT_TRUE(tagged(sagittal, VertalignFilter::kLabelTag).isEmpty());
  EXPECT_TRUE(tagged(coronal, VertalignFilter::kLabelTag).isEmpty());
  // A single plane names only the slices within two thirds of the region's typical spacing
  // (1 cm) around it: the one through it.
  EXPECT_EQ(tagged(axial, VertalignFilter::kAxialLabelTag).size(), 1);
  EXPECT_EQ(tagged(axial, VertalignFilter::kAxialLabelTag, 2).size(), 1);
}

TEST_F(LabellingTest, AnRGBSeriesKeepsItsROIs) {
  const QString like = series(QStringLiteral("T2 TSE AX"))->images().first()->completePath();
  database->addFilesAtPaths(spinetest::writeSeriesLike(like, dir.filePath(QStringLiteral("rgb")),
                                                       "RGB AX", {1, 0, 0, 0, 1, 0},
                                                       {{-8, 22, 0}, {-8, 22, 35}}, true));
  ViewerController* rgb = open(QStringLiteral("RGB AX"));
  ASSERT_TRUE(rgb);
  ASSERT_TRUE(rgb->imageView()->curDCM()->isRGB());
  ROI* mine = rgb->newROI(tText);
  mine->setName(QStringLiteral("kept"));
  mine->stringTags() << VertalignFilter::kAxialLabelTag;
  rgb->roiList()[1] << mine;

  choose(sagittal);
  drawLine(sagittal->imageView(), {158, 58}, {158, 233});
  filter->displayLabelsOnAxialViewer(rgb);
  filter->setDisplayLabels(false);
  EXPECT_EQ(tagged(rgb, VertalignFilter::kAxialLabelTag), QList<ROI*>{mine});
  EXPECT_EQ(mine->name(), QStringLiteral("kept"));
}

TEST_F(LabellingTest, AVectorRedrawnUnderItsUIDMovesTheOneMark) {
  DCMView* view = sagittal->imageView();
  choose(sagittal);
  const QString uid = QStringLiteral("probe");
  filter->displayTemporaryVector({10, 10}, {20, 20}, view, uid);
  ROI* mark = filter->temporaryROIWithUID(uid);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->type(), tArrow);
  EXPECT_EQ(mark->points(), (QList<QPointF>{{20, 20}, {10, 10}}));
  view->setIndex(6);
  filter->displayTemporaryVector({30, 30}, {40, 45}, false, view, uid, QColor(Qt::blue));
  EXPECT_EQ(filter->temporaryROIWithUID(uid), mark);
  EXPECT_EQ(mark->type(), tArrow);  // made as an arrow, it stays one
  EXPECT_EQ(mark->points(), (QList<QPointF>{{40, 45}, {30, 30}}));
  EXPECT_EQ(mark->color(), QColor(Qt::blue));
  EXPECT_EQ(mark->stringTags(), (QStringList{uid, VertalignFilter::kTemporaryTag}));
  EXPECT_EQ(filter->temporaryROIs(), (QList<ROI*>{mark, mark}));  // slices 4 and 6
  filter->removeTemporaryROIs();
  EXPECT_FALSE(filter->temporaryROIWithUID(uid));
}

TEST_F(LabellingTest, TheFrontMostSagittalViewerIsTheVerticalOne) {
  // A sagittal series seen from the other side (normal +x: code 0), listed before a second
  // viewer of the synthetic sagittal series (code 1).
  const QString like = series(QStringLiteral("T2 TSE SAG"))->images().first()->completePath();
  database->addFilesAtPaths(spinetest::writeSeriesLike(like, dir.filePath(QStringLiteral("sag0")),
                                                       "SAG LEFT", {0, -1, 0, 0, 0, -1},
                                                       {{0, 127.5, 127.5}}));
  sagittal->close();
  ViewerController* left = open(QStringLiteral("SAG LEFT"));
  ViewerController* right = openSagittal();
  ASSERT_TRUE(left && right);
  ASSERT_EQ(left->orientationVector(), 0);
  ASSERT_EQ(right->orientationVector(), 1);
  ASSERT_EQ(coronal->orientationVector(), 2);
  choose(coronal, QStringLiteral("Other"));  // only takes the study
  EXPECT_EQ(filter->workflow(), vertalign::WorkflowIdle);

  right->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(right));
  EXPECT_EQ(filter->firstViewerWithVerticalSeries(), right);  // front-most code 1 wins
  coronal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(coronal));
  EXPECT_EQ(filter->firstViewerWithVerticalSeries(), left);  // a front-most code 2 does not
  left->close();
  right->close();
  EXPECT_EQ(filter->firstViewerWithVerticalSeries(), coronal);
}

}  // namespace
