// The planes kept in the study and the workflow around them: reset, a new region, closing the
// last viewer, reopening the study, the viewer change notice, notices from other threads, one
// study's planes never labelling another, saved states that are damaged, read in part,
// misnamed or dated in the future, a labelling drawn on a localizer, and images added to a series
// after its labelling was read.

#include <dcmtk/dcmdata/dctk.h>

#include <QDeadlineTimer>
#include <numbers>
#include <thread>

#include "Construction.h"
#include "PixelGeometry.h"
#include "SpineWindowTestSupport.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/testing/SmallDisk.h"
#include "host/NotificationCenter.h"

namespace {

// Before any thread: the full disk below is a small disk of this program's own.
const bool kSpinePrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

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

TEST_F(SavedStateTest, AViewerChangeWhileDrawingEndsTheDrawingAndClosesThePanel) {
  ViewerController* sagittal = openSagittal();
  ASSERT_TRUE(sagittal);
  choose(sagittal);
  DCMView* view = sagittal->imageView();

  // With two viewers open the notice is ignored.
  ViewerController* axial = open(QStringLiteral("T2 TSE AX"));
  NotificationCenter::defaultCenter().postNotification(CorviaViewerWillChangeNotification, axial);
  EXPECT_TRUE(filter->windowController()->isWindowVisible());
  axial->close();

  // A line along the spine, still drawn: taken and stored as its release would take it.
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
  EXPECT_TRUE(user.alerts.empty());
  ASSERT_EQ(storedStates().size(), 1);
  ASSERT_TRUE(latestState()->intervertebralPlanes);
  EXPECT_EQ(latestState()->intervertebralPlanes->size(), 6);
  EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)),
            (QStringList{"L1", "L2", "L3", "L4", "L5"}));
}

// However a drawing ends (Stop, the panel's close box, "Labels" chosen again, another draw mode,
// another tool in the viewer, Enter or Escape, the viewer changing series or closing, a quit), it
// is taken only as its own end would take it: too short or off the spine, it is refused aloud
// (but at a quit, which closes every window before the refusal's turn: then it is logged, and
// never holds the quit); a click that drew no line, or one taken back, goes unsaid. Either way
// the labelling from before it stays, on the screen and in the study.
TEST_F(SavedStateTest, EveryEndOfADrawingKeepsTheLabellingItCannotReplace) {
  const QList<QPointF> discs = {{158, 58},  {158, 93},  {158, 128},
                                {158, 163}, {158, 198}, {158, 233}};
  QStringList logged;
  const struct RestoredSink {
    n2::LogSink previous;
    ~RestoredSink() { n2::setLogSink(previous); }
  } restored{n2::setLogSink([&](const QString& line) { logged << line; })};
  // The program's main window, open beside the viewer until the quit.
  QWidget mainWindow;
  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  filter->windowController()->stopWorkFlow();
  ASSERT_EQ(storedStates().size(), 1);
  const std::optional<vertalign::SavedState> before = latestState();

  const auto closeViewer = [&] {
    sagittal->close();
    delete sagittal;
    sagittal = nullptr;
  };
  const struct {
    const char* what;
    std::function<void()> end;
    bool panelStays = false;
    bool quits = false;
  } endings[] = {
      {"Stop", [&] { filter->windowController()->stopWorkFlow(); }},
      {"the panel's close box", [&] { filter->windowController()->window()->close(); }},
      {"\"Labels\" chosen again", [&] { choose(sagittal); }, true},
      {"another draw mode", [&] { filter->setDrawMode(vertalign::DrawModeLengthLine); }, true},
      {"the viewer's selection tool", [&] { sagittal->setToolTag(0); }, true},
      {"Enter", [&] { QTest::keyClick(sagittal->imageView(), Qt::Key_Return); }, true},
      {"Escape", [&] { QTest::keyClick(sagittal->imageView(), Qt::Key_Escape); }, true},
      {"the viewer changing series",
       [&] {
         NotificationCenter::defaultCenter().postNotification(CorviaViewerWillChangeNotification,
                                                              sagittal);
       }},
      {"the viewer closing", closeViewer},
      {"a quit",
       [&] {
         QApplication::closeAllWindows();
         closeViewer();
       },
       false, true},
  };
  const struct {
    const char* what;
    QList<QPointF> clicks;
    const char* told;  // the alert's title; null: none
  } inputs[] = {
      // The T12-L1 disc, then 3 cm lower.
      {"a polygon of two points 3 cm apart",
       {discs[0], {158, 88}},
       "The line is too short to label the spine."},
      {"a polygon across the spine",
       {{100, 140}, {160, 141}, {220, 142}},
       "The disc planes would not follow the spine."},
      {"a single click", {discs[0]}, nullptr},
  };
  for (const auto& input : inputs) {
    for (const auto& ending : endings) {
      SCOPED_TRACE(std::string(input.what) + ", ended by " + ending.what);
      const bool escaped = QLatin1String(ending.what) == QLatin1String("Escape");
      if (!sagittal) sagittal = openSagittal();
      ASSERT_TRUE(sagittal);
      n2::UserDefaults::standard().setValue(QStringLiteral("VertalignDrawMode-2"), 1);
      choose(sagittal);
      ASSERT_TRUE(filter->openPolygonROI());
      ASSERT_EQ(filter->openPolygonROI()->points(), discs);
      DCMView* view = sagittal->imageView();
      for (const QPointF& p : input.clicks)
        QTest::mouseClick(view, Qt::LeftButton, {}, at(view, p));
      ASSERT_TRUE(filter->inputOpenPolygonROI());
      mainWindow.show();
      user.alerts.clear();
      logged.clear();
      ending.end();
      // The quit's own work is done before the refusal's turn (the end of the stop); an alert
      // then would wait over no window.
      EXPECT_TRUE(user.alerts.empty());
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

      // Told as its release would tell it (Escape and a click that drew no line are not).
      // Enter ends a polygon of one point as the viewer's other ends do: it drew nothing.
      const char* told = escaped ? nullptr : input.told;
      EXPECT_EQ(logged.filter(QStringLiteral("not told, every window of the program closed")),
                told && ending.quits
                    ? QStringList{QStringLiteral("***** Vertalign: not told, every window of the "
                                                 "program closed (a quit): ") +
                                  told}
                    : QStringList());
      if (ending.quits) told = nullptr;
      ASSERT_EQ(user.alerts.size(), told ? 1u : 0u);
      if (told) {
        EXPECT_EQ(user.alerts[0].messageText, told);
        EXPECT_TRUE(user.alerts[0].informativeText.endsWith("The labelling was left as it was."))
            << user.alerts[0].informativeText.toStdString();
      }
      EXPECT_FALSE(filter->inputOpenPolygonROI());
      EXPECT_EQ(storedStates().size(), 1);
      EXPECT_EQ(latestState(), before);
      if (sagittal) {
        EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)),
                  (QStringList{"L1", "L2", "L3", "L4", "L5"}));
      }
      if (ending.panelStays) {
        ASSERT_TRUE(filter->openPolygonROI());
        EXPECT_EQ(filter->openPolygonROI()->points(), discs);
        EXPECT_EQ(tagged(sagittal, VertalignFilter::kPlaneTag).size(), 6);
        filter->windowController()->stopWorkFlow();
      }
      EXPECT_EQ(storedStates().size(), 1);
    }
  }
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

// Saved states that cannot be read whole. Each newer state is written after the good one, as
// another program (or a damaged disk) would leave it.
class StoredStatesTest : public SavedStateTest {
 protected:
  void SetUp() override {
    SavedStateTest::SetUp();
    previousSink = n2::setLogSink([this](const QString& line) { logged << line; });
  }
  void TearDown() override {
    n2::setLogSink(previousSink);
    SavedStateTest::TearDown();
  }

  // A new test of the same kind: a fresh database, filter and user.
  void restart() {
    TearDown();
    database.reset();
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("db"))).removeRecursively());
    user.alerts.clear();
    SetUp();
  }
  // A new test of the same kind whose study holds the README's labelling, stored once; its
  // sagittal viewer.
  ViewerController* restartLabelled() {
    restart();
    ViewerController* sagittal = labelled();
    if (!sagittal) return nullptr;
    filter->windowController()->stopWorkFlow();
    return storedStates().size() == 1 ? sagittal : nullptr;
  }
  // A later session on the same database: every viewer closed, a new filter (nothing of the
  // labelling kept in memory), the sagittal series (or `series`) opened again.
  ViewerController* newSession(const QString& series = QStringLiteral("T2 TSE SAG")) {
    for (ViewerController* v : ViewerController::allViewers()) {
      v->close();
      delete v;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    filter.reset();
    filter = std::make_unique<VertalignFilter>();
    filter->initPlugin();
    return series == QLatin1String("T2 TSE SAG") ? openSagittal() : open(series);
  }
  // Adds an SR of the plug-in's series holding `payload`; dated now, or at `date` `time`.
  // `edit` changes the written file's data set further before it is imported.
  DicomImage* addState(const QByteArray& payload, const char* date = nullptr,
                       const char* time = nullptr,
                       const std::function<void(DcmDataset*)>& edit = {}) {
    const QString path = database->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"));
    SRAnnotation sr(payload, path, series(QStringLiteral("T2 TSE SAG"))->images().first(),
                    VertalignFilter::kSeriesNumber, VertalignFilter::kSeriesDescription);
    if (!sr.writeToFileAtPath(path)) return nullptr;
    if (date || edit) {
      DcmFileFormat file;
      const QByteArray local = QFile::encodeName(path);
      if (file.loadFile(local.constData()).bad()) return nullptr;
      if (date) {
        file.getDataset()->putAndInsertString(DCM_ContentDate, date);
        file.getDataset()->putAndInsertString(DCM_ContentTime, time);
      }
      if (edit) edit(file.getDataset());
      QFile::remove(path);
      if (file.saveFile(local.constData(), EXS_LittleEndianExplicit).bad()) return nullptr;
    }
    return database->addFilesAtPaths({path}).value(0);
  }
  static QByteArray plist(const QVariantMap& d) {
    return n2::PropertyList::toXml(d).value_or(QByteArray());
  }
  // The stored dictionary of the study's latest labelling, with `key` set to `value`.
  QVariantMap storedWith(const QString& key, const QVariant& value) const {
    QVariantMap d = latestState()->dictionaryRepresentation();
    d[key] = value;
    return d;
  }
  // The stored planes of the study's latest labelling, as a property list, changed by `edit`.
  QVariantList storedPlanes(const std::function<void(QVariantList&)>& edit = {}) const {
    QVariantList planes = latestState()
                              ->dictionaryRepresentation()
                              .value(QStringLiteral("intervertebralPlanes"))
                              .toList();
    if (edit) edit(planes);
    return planes;
  }
  // The alerts shown once the queued work has run (up to 10 s for `expected` of them).
  size_t alertsAfterWork(size_t expected) {
    const QDeadlineTimer deadline(10000);
    do {
      QCoreApplication::processEvents();
    } while (user.alerts.size() < expected && !deadline.hasExpired());
    QCoreApplication::processEvents();
    return user.alerts.size();
  }
  // The level names on the slices of `viewer`, one entry per slice ("" for none).
  static QStringList axialNames(ViewerController* viewer) {
    QStringList found;
    for (int k = 0; k < viewer->roiList().size(); ++k)
      found << names(tagged(viewer, VertalignFilter::kAxialLabelTag, k)).join(',');
    return found;
  }
  QPointF firstConstructionPoint() const {
    ROI* construction = filter->openPolygonROI();
    return construction && !construction->points().isEmpty() ? construction->points().first()
                                                             : QPointF(-1, -1);
  }

  QStringList logged;
  n2::LogSink previousSink;
};

TEST_F(StoredStatesTest, NoNewerStateHidesTheLabellingItWasSavedOver) {
  struct Case {
    const char* name;
    std::function<QByteArray()> payload;
    const char* date;  // ContentDate and ContentTime, or the writer's own
    const char* time;
    const char* told;  // what the alert says of it; null: no alert (it is simply not the latest)
    bool otherPatient = false;  // named another patient after it was imported
    const char* title = "could not be read";
    const char* offset = nullptr;  // its Timezone Offset From UTC as written, when one is
  };
  const Case cases[] = {
      {"nothing readable",
       [] {
         return plist({{QStringLiteral("VertalignAnatomicalRegion"), QStringLiteral("oops")}});
       },
       nullptr, nullptr, "no planes"},
      {"not a property list", [] { return QByteArray("<plist><dict><key>Verta"); }, nullptr,
       nullptr, "not a property list"},
      {"planes P0 ... P8 in region 2",
       [&] {
         QVariantList planes;
         const QVariantList stored = latestState()
                                         ->dictionaryRepresentation()
                                         .value(QStringLiteral("intervertebralPlanes"))
                                         .toList();
         for (int i = 0; i < 9; ++i) {
           QVariantMap p = stored[i % stored.size()].toMap();
           p[QStringLiteral("name")] = QStringLiteral("P%1").arg(i);
           planes << p;
         }
         return plist(storedWith(QStringLiteral("intervertebralPlanes"), planes));
       },
       nullptr, nullptr, "9 disc planes, where the lumbar spine has 6"},
      // Read whole, yet dated later than now: told and offered (the user keeps the older one).
      {"the empty state dated 2099", [] { return plist({}); }, "20991231", "235959",
       "later than now, reads whole", false, "dated later than now"},
      {"another patient's",
       [&] {
         return plist(storedWith(QStringLiteral("VertalignAnatomicalRegion"),
                                 qint64(vertalign::SpineRegionThoracic)));
       },
       nullptr, nullptr, "it belongs to another patient", true},
      // Saved a moment ago by the clock, yet its offset from UTC is not one: its moment is
      // unknown, so it comes after the labelling of known moment, and is told.
      {"an offset from UTC that is not one",
       [&] {
         return plist(storedWith(QStringLiteral("VertalignAnatomicalRegion"),
                                 qint64(vertalign::SpineRegionThoracic)));
       },
       nullptr, nullptr, "\u201c+05:30\u201d, is not one", false, "is not certain", "+05:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerController* sagittal = restartLabelled();
    ASSERT_TRUE(sagittal);
    DicomImage* good = storedStates().first();
    DicomImage* added = addState(c.payload(), c.date, c.time, [&c](DcmDataset* set) {
      if (c.offset) set->putAndInsertString(DCM_TimezoneOffsetFromUTC, c.offset);
    });
    ASSERT_TRUE(added);
    if (c.otherPatient) {
      DcmFileFormat file;
      const QByteArray local = QFile::encodeName(added->completePathResolved());
      ASSERT_TRUE(file.loadFile(local.constData()).good());
      file.getDataset()->putAndInsertString(DCM_PatientName, "Roe^Richard");
      file.getDataset()->putAndInsertString(DCM_PatientID, "P-002");
      QFile::remove(added->completePathResolved());
      ASSERT_TRUE(file.saveFile(local.constData(), EXS_LittleEndianExplicit).good());
    }

    sagittal = newSession();
    choose(sagittal);  // the good labelling comes back
    ASSERT_EQ(filter->savedStateCandidates().size(), 2);
    EXPECT_EQ(filter->savedStateCandidates().first() == good, c.date || c.offset)
        << "the future-dated state and the one of unknown moment are tried last, the others "
           "first";
    EXPECT_EQ(filter->anatomicalRegion(), vertalign::SpineRegionLumbar);
    EXPECT_EQ(firstConstructionPoint(), QPointF(158, 58));
    EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)),
              (QStringList{"L1", "L2", "L3", "L4", "L5"}));
    EXPECT_FALSE(filter->savedDictionaryReadInPart());
    ASSERT_EQ(alertsAfterWork(c.told ? 1 : 0), c.told ? 1u : 0u);
    if (c.told) {
      const QString said = user.alerts[0].informativeText;
      EXPECT_TRUE(said.contains(QString::fromUtf8(c.told))) << said.toStdString();
      EXPECT_TRUE(said.contains(QStringLiteral("Shown: the state saved on"))) << said.toStdString();
      EXPECT_TRUE(user.alerts[0].messageText.contains(QLatin1String(c.title)))
          << user.alerts[0].messageText.toStdString();
    }

    // Unchanged: nothing stored, and the next loads find the same labelling without telling
    // the user again.
    filter->windowController()->stopWorkFlow();
    EXPECT_EQ(storedStates().size(), 2);
    choose(sagittal);
    EXPECT_EQ(firstConstructionPoint(), QPointF(158, 58));
    EXPECT_EQ(alertsAfterWork(c.told ? 1 : 0), c.told ? 1u : 0u);
    filter->windowController()->stopWorkFlow();
    sagittal->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ViewerController* axial = open(QStringLiteral("T2 TSE AX"));  // shows what it finds
    ASSERT_TRUE(axial);
    EXPECT_EQ(names(tagged(axial, VertalignFilter::kAxialLabelTag, 3)), QStringList{"L1"});
    EXPECT_EQ(storedStates().size(), 2);
  }
}

// Two states saved at the same moment with the same instance number (two workstations): the
// greater SOP instance UID is the latest, as in the reports, whichever the database met first.
TEST_F(StoredStatesTest, TiedStatesAreOrderedTheSameWhicheverArrivedFirst) {
  const auto tied = [this](const char* uid) {
    return addState(plist({}), "20260301", "101500", [uid](DcmDataset* set) {
      set->putAndInsertString(DCM_InstanceNumber, "7");
      set->putAndInsertString(DCM_SOPInstanceUID, uid);
    });
  };
  const char* higher = "1.2.826.0.1.3680043.2.1125.77.2";
  const char* lower = "1.2.826.0.1.3680043.2.1125.77.1";
  for (const bool higherFirst : {true, false}) {
    SCOPED_TRACE(higherFirst ? "the higher UID arrives first" : "the lower UID arrives first");
    restart();
    ASSERT_TRUE(tied(higherFirst ? higher : lower));
    ASSERT_TRUE(tied(higherFirst ? lower : higher));
    choose(newSession());
    const QList<DicomImage*> candidates = filter->savedStateCandidates();
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates.first()->sopInstanceUID(), QLatin1String(higher));
  }
}

TEST_F(StoredStatesTest, ALaterDatedLabellingIsToldOnceAndShownWhenChosen) {
  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  filter->windowController()->stopWorkFlow();
  // The same levels 10 mm lower, saved by a workstation whose clock is ahead.
  QVariantList planes = latestState()
                            ->dictionaryRepresentation()
                            .value(QStringLiteral("intervertebralPlanes"))
                            .toList();
  for (QVariant& plane : planes) {
    QVariantMap p = plane.toMap();
    QVariantList point = p.value(QStringLiteral("point")).toList();
    point[2] = point[2].toDouble() - 10;
    p[QStringLiteral("point")] = point;
    plane = p;
  }
  ASSERT_TRUE(addState(plist(storedWith(QStringLiteral("intervertebralPlanes"), planes)),
                       "20991231", "235959"));
  logged.clear();

  // The viewer's loading shows the labelling found, and tells about the later one.
  user.alertAnswers = {1};
  sagittal = newSession();
  ASSERT_EQ(alertsAfterWork(1), 1u);
  choose(sagittal);
  const n2::Alert& alert = user.alerts[0];
  EXPECT_EQ(alert.messageText, QStringLiteral("A saved state of this report is dated later "
                                              "than now."));
  EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("later than now, reads whole")))
      << alert.informativeText.toStdString();
  EXPECT_EQ(alert.buttons.size(), 2);
  EXPECT_EQ(logged.filter(QStringLiteral("later than now")).size(), 1)
      << logged.join('\n').toStdString();
  // The chosen labelling is shown, and is what the study holds: nothing new is stored.
  const float laterZ =
      float(planes[0].toMap().value(QStringLiteral("point")).toList()[2].toDouble());
  ASSERT_TRUE(filter->intervertebralPlanes());
  EXPECT_FLOAT_EQ(filter->intervertebralPlanes()->first().point.z, laterZ);
  EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)),
            (QStringList{"L1", "L2", "L3", "L4", "L5"}));
  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(storedStates().size(), 2);
  choose(sagittal);  // it stays the one shown
  ASSERT_TRUE(filter->intervertebralPlanes());
  EXPECT_FLOAT_EQ(filter->intervertebralPlanes()->first().point.z, laterZ);
  EXPECT_EQ(alertsAfterWork(1), 1u) << "told once";
  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(storedStates().size(), 2);
}

TEST_F(StoredStatesTest, AStateReadInPartIsShownAndStoredAgainOnlyOnceChanged) {
  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  filter->windowController()->stopWorkFlow();
  // The only state of the study: the thoracic region, and planes of which one is damaged.
  QVariantMap stored = storedWith(QStringLiteral("VertalignAnatomicalRegion"),
                                  qint64(vertalign::SpineRegionThoracic));
  QVariantList planes = stored.value(QStringLiteral("intervertebralPlanes")).toList();
  QVariantMap damaged = planes[2].toMap();
  damaged[QStringLiteral("point")] = QVariantList{1.0, 2.0};
  planes[2] = damaged;
  stored[QStringLiteral("intervertebralPlanes")] = planes;
  for (DicomSeries* s : study->CorviaSRSeries()) database->deleteObject(s);
  ASSERT_TRUE(storedStates().isEmpty());
  ASSERT_TRUE(addState(plist(stored)));
  ASSERT_EQ(storedStates().size(), 1);
  logged.clear();

  sagittal = newSession();
  choose(sagittal);
  EXPECT_TRUE(filter->savedDictionaryReadInPart());
  EXPECT_EQ(filter->anatomicalRegion(), vertalign::SpineRegionThoracic);  // read; not the guess
  EXPECT_FALSE(filter->openPolygonROI());                                 // no plane read
  EXPECT_TRUE(tagged(sagittal, VertalignFilter::kLabelTag).isEmpty());
  EXPECT_EQ(logged.filter(QStringLiteral("read in part")).size(), 1)
      << logged.join('\n').toStdString();
  ASSERT_EQ(alertsAfterWork(1), 1u);
  EXPECT_EQ(user.alerts[0].messageText, "A saved state of this report was read only in part.");
  const QString said = user.alerts[0].informativeText;
  EXPECT_TRUE(said.contains(QStringLiteral("read in part. Not read:\n\u2022 plane 3's \"point\"")))
      << said.toStdString();
  EXPECT_EQ(user.alerts[0].buttons, QStringList{"OK"});  // nothing older to offer

  // Nothing the user changed is stored over it: neither at the stop nor as the labelling the
  // load left.
  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(storedStates().size(), 1);
  choose(sagittal);
  EXPECT_EQ(alertsAfterWork(1), 1u) << "told once";
  EXPECT_TRUE(
      filter->saveState(vertalign::SavedState::current(vertalign::SpineRegionThoracic, false, {})));
  EXPECT_EQ(storedStates().size(), 1);
  EXPECT_FALSE(logged.filter(QStringLiteral("not stored")).isEmpty());

  // A drawn labelling is stored, whole.
  drawLine(sagittal->imageView(), {158, 58}, {158, 233});
  filter->windowController()->stopWorkFlow();
  ASSERT_EQ(storedStates().size(), 2);
  QStringList unread;
  const DicomImage* newest = storedStates().last();
  const auto read = vertalign::SavedStateCodec::decode(
      SRAnnotation(newest->completePathResolved()).dataEncapsulated(), nullptr, &unread);
  ASSERT_TRUE(read);
  EXPECT_TRUE(unread.isEmpty());
  EXPECT_EQ(read->anatomicalRegion, vertalign::SpineRegionThoracic);
  ASSERT_TRUE(read->intervertebralPlanes);
  EXPECT_FALSE(read->intervertebralPlanes->isEmpty());
}

// A stored labelling the reader refuses whole, alone in its study (its planes named otherwise
// than its region's table names them, in another order, or more of them than it names) is not
// shown, and is told as soon as a viewer of the study opens, as one read in part is; once, in the
// radiologist's words: not again when "Labels" is chosen.
TEST_F(StoredStatesTest, ARefusedLabellingAloneIsToldWhenAViewerOpens) {
  const QStringList lumbarL6 =
      vertalign::RegionTables::forRegion(vertalign::SpineRegionLumbar, true).planeNames;
  const struct {
    const char* what;
    std::function<void(QVariantList&)> edit;
    const char* told;
  } cases[] = {
      {"planes named P0 ... P5",
       [](QVariantList& planes) {
         for (int i = 0; i < planes.size(); ++i) {
           QVariantMap p = planes[i].toMap();
           p[QStringLiteral("name")] = QStringLiteral("P%1").arg(i);
           planes[i] = p;
         }
       },
       "a disc plane named \u201cP0\u201d where the lumbar spine has T12-L1"},
      {"two names swapped",
       [](QVariantList& planes) {
         QVariantMap a = planes[1].toMap(), b = planes[2].toMap();
         std::swap(a[QStringLiteral("name")], b[QStringLiteral("name")]);
         planes[1] = a;
         planes[2] = b;
       },
       "a disc plane named \u201cL2-L3\u201d where the lumbar spine has L1-L2"},
      {"seven planes, without L6",
       [&](QVariantList& planes) {
         QVariantMap last = planes.last().toMap();
         QVariantMap next = last;
         last[QStringLiteral("name")] = lumbarL6[5];
         next[QStringLiteral("name")] = lumbarL6[6];
         planes.last() = last;
         planes << next;
       },
       "7 disc planes, where the lumbar spine has 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerController* sagittal = restartLabelled();
    ASSERT_TRUE(sagittal);
    const QByteArray refused =
        plist(storedWith(QStringLiteral("intervertebralPlanes"), storedPlanes(c.edit)));
    for (DicomSeries* s : study->CorviaSRSeries()) database->deleteObject(s);
    ASSERT_TRUE(addState(refused));
    user.alerts.clear();
    ViewerController* axial = newSession(QStringLiteral("T2 TSE AX"));
    ASSERT_TRUE(axial);
    ASSERT_EQ(alertsAfterWork(1), 1u);
    EXPECT_EQ(user.alerts[0].messageText, "A saved state of this report could not be read.");
    const QString said = user.alerts[0].informativeText;
    EXPECT_TRUE(said.contains(QStringLiteral(": not read (") + QString::fromUtf8(c.told) + ")."))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("No saved state could be read.")))
        << said.toStdString();
    EXPECT_FALSE(filter->isActive());
    EXPECT_FALSE(filter->savedStateExists());
    EXPECT_EQ(axialNames(axial).join(QString()), QString());

    sagittal = openSagittal();
    choose(sagittal);
    EXPECT_FALSE(filter->openPolygonROI());
    EXPECT_TRUE(tagged(sagittal, VertalignFilter::kLabelTag).isEmpty());
    EXPECT_EQ(alertsAfterWork(1), 1u) << "told once";
    filter->windowController()->stopWorkFlow();
    EXPECT_EQ(storedStates().size(), 1);
  }
}

// A newer saved labelling read only in part, as the report windows read theirs: it is the one
// shown, with what of it could be read (planes that break the labelling rule never are, on no
// slice, with or without the panel); the user is told what was not read, and the older
// labelling that reads whole is offered, shown when chosen, and at every load after that.
TEST_F(StoredStatesTest, ANewerStateReadInPartIsShownAndTheOlderOneOffered) {
  // The stored planes' points moved by dz, and dx, dy (mm), from the `first`th plane on.
  const auto moved = [](QVariantList& planes, double dz, double dx = 0, double dy = 0,
                        qsizetype first = 0) {
    for (qsizetype i = first; i < planes.size(); ++i) {
      QVariantMap p = planes[i].toMap();
      QVariantList point = p.value(QStringLiteral("point")).toList();
      point[0] = point[0].toDouble() + dx;
      point[1] = point[1].toDouble() + dy;
      point[2] = point[2].toDouble() + dz;
      p[QStringLiteral("point")] = point;
      planes[i] = p;
    }
  };
  const auto withPlanes = [&](const std::function<void(QVariantList&)>& edit) {
    return [=, this] {
      return plist(storedWith(QStringLiteral("intervertebralPlanes"), storedPlanes(edit)));
    };
  };
  struct Case {
    const char* name;
    std::function<QByteArray()> payload;
    const char* notRead;  // the alert's line for it
    bool planesShown;     // its planes are read: 10 mm below the older ones
  };
  const Case cases[] = {
      {"a key stored twice",
       [&] {
         QByteArray xml = plist(storedWith(QStringLiteral("intervertebralPlanes"),
                                           storedPlanes([&](QVariantList& p) { moved(p, -10); })));
         xml.insert(xml.lastIndexOf("</dict>"), "<key>kAdditionalVertebra</key><true/>\n");
         return xml;
       },
       "\"kAdditionalVertebra\" stored 2 times; the first value read", true},
      {"region \"oops\"",
       [&] {
         return plist(
             storedWith(QStringLiteral("VertalignAnatomicalRegion"), QStringLiteral("oops")));
       },
       "the region is not one of -1, 0, 1, 2", false},
      // As earlier builds could store them: the points of two planes swapped.
      {"planes out of order",
       [&] {
         return plist(storedWith(
             QStringLiteral("intervertebralPlanes"), storedPlanes([](QVariantList& planes) {
               QVariantMap a = planes[1].toMap(), b = planes[4].toMap();
               std::swap(a[QStringLiteral("point")], b[QStringLiteral("point")]);
               planes[1] = a;
               planes[4] = b;
             })));
       },
       "the disc planes: from L1-L2 to L2-L3 they do not run down along the spine.", false},
      // As earlier builds took a line across the spine, sloping down by 30 pixels.
      {"planes of a line across the spine",
       [&] {
         const vertalign::RegionTables lumbar =
             vertalign::RegionTables::forRegion(vertalign::SpineRegionLumbar, false);
         ImagePlaneGeometry image;  // the synthetic study's mid sagittal slice
         image.origin = {0, -127.5, 127.5};
         image.orientation = {0, 1, 0, 0, 0, -1, -1, 0, 0};
         image.width = image.height = 256;
         const QList<QPointF> points =
             vertalign::constructionFromLine({{{100, 125}, {220, 155}}, false, 0}, image, lumbar);
         const auto planes =
             vertalign::computeIntervertebralPlanes(points, image, lumbar.planeNames);
         return plist(storedWith(QStringLiteral("intervertebralPlanes"),
                                 vertalign::SavedState::current(2, false, planes)
                                     .dictionaryRepresentation()
                                     .value(QStringLiteral("intervertebralPlanes"))));
       },
       "the disc planes: from T12-L1 to L1-L2 they do not run down along the spine.", false},
      // The images a labelling was drawn on are the study's, whether or not a viewer shows them:
      // held against them, planes beyond the sagittal image or beside its slices are not read.
      {"L5-S1 below the sagittal image",  // which ends at z = -128
       withPlanes([&](QVariantList& p) { moved(p, -40, 0, 0, 5); }),
       "the disc planes: L5-S1 lies outside the images it was drawn on.", false},
      {"the planes 2 mm beside the sagittal and the coronal slices",
       withPlanes([&](QVariantList& p) { moved(p, 0, 2, 2); }),
       "the disc planes: no image of the study holds them all.", false},
      // On the plane of the middle coronal slice, yet far outside it.
      {"the planes 400 mm beside the sagittal slices",
       withPlanes([&](QVariantList& p) { moved(p, 0, 400); }),
       "the disc planes: T12-L1 lies outside the images it was drawn on.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerController* sagittal = restartLabelled();
    ASSERT_TRUE(sagittal);
    ASSERT_TRUE(addState(c.payload()));
    logged.clear();

    // An axial viewer alone shows the newer state: told once, and nothing of planes not read.
    ViewerController* axial = newSession(QStringLiteral("T2 TSE AX"));
    ASSERT_TRUE(axial);
    ASSERT_EQ(alertsAfterWork(1), 1u);
    const n2::Alert alert = user.alerts[0];
    EXPECT_EQ(alert.messageText, "A saved state of this report was read only in part.");
    const QString said = alert.informativeText;
    EXPECT_TRUE(said.contains(QStringLiteral(": read in part. Not read:\n\u2022 ") + c.notRead))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Shown: the state saved on"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("An older state, saved on"))) << said.toStdString();
    EXPECT_EQ(alert.buttons, (QStringList{"Show the State Read in Part", "Show the Older State"}));
    EXPECT_FALSE(logged.filter(QStringLiteral("read in part")).isEmpty())
        << logged.join('\n').toStdString();
    QStringList axialNames;
    for (int k = 0; k < axial->roiList().size(); ++k)
      axialNames << names(tagged(axial, VertalignFilter::kAxialLabelTag, k)).join(',');
    EXPECT_EQ(axialNames.value(3), c.planesShown ? "T12-L1" : "");
    if (!c.planesShown) {
      EXPECT_EQ(axialNames.join(QString()), QString()) << axialNames.join('|').toStdString();
    }

    // The panel shows the same: the newer planes, or none.
    sagittal = openSagittal();
    choose(sagittal);
    EXPECT_EQ(firstConstructionPoint(), c.planesShown ? QPointF(158, 68) : QPointF(-1, -1));
    EXPECT_EQ(tagged(sagittal, VertalignFilter::kLabelTag).size(), c.planesShown ? 5 : 0);
    filter->windowController()->stopWorkFlow();
    EXPECT_EQ(storedStates().size(), 2);  // unchanged: nothing stored over it
    EXPECT_EQ(alertsAfterWork(1), 1u) << "told once";

    // Chosen in the alert of a later session, the older labelling is shown, then at every load.
    user.alerts.clear();
    user.alertAnswers = {1};
    sagittal = newSession();
    ASSERT_EQ(alertsAfterWork(1), 1u);
    EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)),
              (QStringList{"L1", "L2", "L3", "L4", "L5"}));
    choose(sagittal);
    EXPECT_EQ(firstConstructionPoint(), QPointF(158, 58));
    filter->windowController()->stopWorkFlow();
    EXPECT_EQ(storedStates().size(), 2);
    EXPECT_EQ(alertsAfterWork(1), 1u);
  }
}

// The labelling cannot be stored (a full disk): the user is told why in the report windows'
// words, and the panel stays open with the labelling, whichever way it was to close, until the
// store succeeds or the user closes it without saving.
TEST_F(StoredStatesTest, AFailedStoreKeepsThePanelOpenWithTheReason) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  // New files go to the database's folder ADDED: there, a full disk.
  n2::testing::SmallDisk disk(QDir(database->dataDirPath()).filePath(QStringLiteral("ADDED")),
                              64 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  disk.fill();
  ViewerController* sagittal = labelled();
  ASSERT_TRUE(sagittal);
  QWidget* panel = filter->windowController()->window();
  const struct {
    const char* way;
    std::function<void()> close;
  } ways[] = {
      {"Stop", [&] { filter->windowController()->stopWorkFlow(); }},
      {"the close box", [&] { panel->close(); }},
      {"Labels chosen again", [&] { choose(sagittal); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    user.alerts.clear();
    logged.clear();
    way.close();  // the first button: Keep Open
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].messageText, "The report could not be saved in the study.");
    EXPECT_TRUE(user.alerts[0].informativeText.contains(QStringLiteral("the disk is full")))
        << user.alerts[0].informativeText.toStdString();
    EXPECT_EQ(user.alerts[0].buttons, (QStringList{"Keep Open", "Close Without Saving"}));
    EXPECT_FALSE(logged.filter(QStringLiteral("the labelling was not stored")).isEmpty())
        << logged.join('\n').toStdString();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(filter->isEditingActive());
    EXPECT_EQ(firstConstructionPoint(), QPointF(158, 58));
    EXPECT_EQ(tagged(sagittal, VertalignFilter::kLabelTag).size(), 5);
    EXPECT_TRUE(storedStates().isEmpty());
  }

  // Room again: the next stop stores the labelling and closes the panel.
  user.alerts.clear();
  ASSERT_TRUE(QFile::remove(QDir(disk.folder()).filePath(QStringLiteral("filler"))));
  filter->windowController()->stopWorkFlow();
  EXPECT_TRUE(user.alerts.empty());
  EXPECT_FALSE(panel->isVisible());
  ASSERT_EQ(storedStates().size(), 1);
  EXPECT_EQ(latestState()->intervertebralPlanes->size(), 6);

  // Full again, the user may close without saving: nothing stored, the panel closed.
  disk.fill();
  choose(sagittal);
  drawLine(sagittal->imageView(), {158, 68}, {158, 233});
  user.alertAnswers = {1};
  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(user.alerts.size(), 1u);
  EXPECT_FALSE(filter->windowController()->isWindowVisible());
  EXPECT_FALSE(filter->isActive());
  EXPECT_EQ(storedStates().size(), 1);

  // A reset that cannot store the empty state says so; the study keeps its labelling.
  choose(sagittal);
  ASSERT_EQ(firstConstructionPoint(), QPointF(158, 58));
  user.alerts.clear();
  filter->windowController()->reset();
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].messageText, "The report could not be saved in the study.");
  EXPECT_EQ(user.alerts[0].buttons, QStringList{"OK"});
  EXPECT_FALSE(filter->openPolygonROI());
  EXPECT_EQ(storedStates().size(), 1);
  EXPECT_TRUE(latestState()->intervertebralPlanes);

  // The last viewer of the study closes: its labelling waits in the panel for the next Stop.
  drawLine(sagittal->imageView(), {158, 68}, {158, 233});
  user.alerts.clear();
  sagittal->close();
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].messageText, "The report could not be saved in the study.");
  EXPECT_TRUE(filter->windowController()->isWindowVisible());
  ASSERT_TRUE(QFile::remove(QDir(disk.folder()).filePath(QStringLiteral("filler"))));
  filter->windowController()->stopWorkFlow();
  EXPECT_FALSE(filter->windowController()->isWindowVisible());
  ASSERT_EQ(storedStates().size(), 2);
  EXPECT_FLOAT_EQ(latestState()->intervertebralPlanes->first().point.z, 60);
}

// The study's file `name` ("T2_SAG/IM0005.dcm") as the synthetic study holds it.
QString studyFile(const char* name) {
  for (const QString& path : spinetest::Environment::studyFiles)
    if (path.endsWith(QLatin1String(name))) return path;
  return {};
}

// A labelling drawn on a localizer's sagittal image (its first image axial, two sagittal ones,
// then a coronal one, none lying on a slice of the study's own series) is stored, whichever
// image the viewer shows at the stop, and read back whole on the images it was drawn on,
// whichever image a viewer shows: the vertebra labels on the sagittal images, level names on the
// axial ones alone.
TEST_F(StoredStatesTest, ALabellingDrawnOnALocalizerIsReadBackWhole) {
  const QStringList localizerFiles =
      spinetest::writeImagesOf({studyFile("T2_AX/IM0004.dcm"), studyFile("T2_SAG/IM0005.dcm"),
                                studyFile("T2_SAG/IM0006.dcm"), studyFile("T2_COR/IM0003.dcm")},
                               {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 1, 0}},
                               dir.filePath(QStringLiteral("localizer")), "LOCALIZER 3-PLANE");
  ASSERT_EQ(database->addFilesAtPaths(localizerFiles).size(), 4);
  ViewerController* localizer = open(QStringLiteral("LOCALIZER 3-PLANE"));
  ASSERT_TRUE(localizer);
  DCMView* view = localizer->imageView();
  view->setIndex(1);
  choose(localizer);
  // Along column 160: 2 mm behind the middle coronal slice.
  drawLine(view, {160, 58}, {160, 233});
  ASSERT_TRUE(filter->intervertebralPlanes());
  EXPECT_EQ(filter->intervertebralPlanes()->first().point, (vertalign::Point3D{2, 32, 70}));
  const QStringList labels{"L1", "L2", "L3", "L4", "L5"};
  EXPECT_EQ(names(tagged(localizer, VertalignFilter::kLabelTag, 1)), labels);
  EXPECT_EQ(names(tagged(localizer, VertalignFilter::kLabelTag, 2)), labels);

  // Scrolled to the axial image while labelling: its level name, and no label, plane mark or
  // construction of the sagittal image over it; stopped there, the labelling is stored.
  view->setIndex(0);
  EXPECT_EQ(axialNames(localizer), (QStringList{"L1", "", "", ""}));
  EXPECT_EQ(localizer->roiList()[0].size(), 1);  // the name alone
  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(alertsAfterWork(0), 0u);
  ASSERT_EQ(storedStates().size(), 1);
  view->setIndex(1);
  view->setIndex(0);
  EXPECT_EQ(alertsAfterWork(0), 0u);
  EXPECT_EQ(axialNames(localizer), (QStringList{"L1", "", "", ""}));

  // Later sessions: the study's axial series alone, then the localizer opened on its axial image,
  // read whole without a word.
  ViewerController* axial = newSession(QStringLiteral("T2 TSE AX"));
  ASSERT_TRUE(axial);
  EXPECT_EQ(axialNames(axial).value(3), "L1");
  EXPECT_EQ(alertsAfterWork(0), 0u);
  localizer = newSession(QStringLiteral("LOCALIZER 3-PLANE"));
  ASSERT_TRUE(localizer);
  EXPECT_EQ(alertsAfterWork(0), 0u);
  EXPECT_EQ(localizer->imageView()->curImage(), 0);
  EXPECT_EQ(axialNames(localizer), (QStringList{"L1", "", "", ""}));
  EXPECT_TRUE(tagged(localizer, VertalignFilter::kLabelTag).isEmpty());
  localizer->imageView()->setIndex(2);
  EXPECT_EQ(names(tagged(localizer, VertalignFilter::kLabelTag, 2)), labels);
  EXPECT_TRUE(tagged(localizer, VertalignFilter::kLabelTag, 0).isEmpty());
  EXPECT_TRUE(tagged(localizer, VertalignFilter::kLabelTag, 3).isEmpty());
  EXPECT_EQ(alertsAfterWork(0), 0u);
  EXPECT_EQ(storedStates().size(), 1);
}

// A stored labelling with fewer planes than a drawing gives (one, or T12-L1 to L2-L3 of the
// lumbar six) is shown as read in part, told as such, and names only the axial slices near its
// planes: within two thirds of a typical disc spacing (3 cm) around a lone plane, and below the
// last plane only the vertebra under it, never the sacrum.
TEST_F(StoredStatesTest, AStoredLabellingShortOfItsPlanesIsReadInPartAndNamesOnlyNearThem) {
  const QStringList planeNames =
      vertalign::RegionTables::forRegion(vertalign::SpineRegionLumbar, false).planeNames;
  const struct {
    const char* what;
    int planes;
    QStringList axial;   // the names of the axial series' 15 slices, 17.5 mm apart
    QStringList labels;  // on the sagittal viewer
  } cases[] = {
      {"T12-L1 alone",
       1,
       {"", "T12", "T12-L1", "L1", "", "", "", "", "", "", "", "", "", "", ""},
       {}},
      {"T12-L1 to L2-L3",
       3,
       {"", "T12", "T12-L1", "L1", "L1-L2", "L2", "L2-L3", "L3", "", "", "", "", "", "", ""},
       {"L1", "L2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    // The README's discs, on the mid sagittal slice.
    vertalign::IntervertebralPlanes planes;
    for (int i = 0; i < c.planes; ++i)
      planes << vertalign::IntervertebralPlane{planeNames[i], {0, 30, 70.0f - 35 * i}, {0, 0, -1}};
    ASSERT_TRUE(
        addState(plist(vertalign::SavedState::current(vertalign::SpineRegionLumbar, false, planes)
                           .dictionaryRepresentation())));
    ViewerController* axial = newSession(QStringLiteral("T2 TSE AX"));
    ASSERT_TRUE(axial);
    EXPECT_EQ(axialNames(axial), c.axial);
    ASSERT_EQ(alertsAfterWork(1), 1u);
    EXPECT_EQ(user.alerts[0].messageText, "A saved state of this report was read only in part.");
    const QString said = user.alerts[0].informativeText;
    const QString line =
        QStringLiteral(
            "\u2022 the disc planes %1 to L5-S1 of the lumbar spine: the labelling stored stops "
            "at %2.")
            .arg(planeNames[c.planes], planeNames[c.planes - 1]);
    EXPECT_TRUE(said.contains(line)) << said.toStdString();

    ViewerController* sagittal = openSagittal();
    ASSERT_TRUE(sagittal);
    EXPECT_EQ(names(tagged(sagittal, VertalignFilter::kLabelTag)), c.labels);
    choose(sagittal);
    EXPECT_TRUE(filter->savedDictionaryReadInPart());
    ASSERT_TRUE(filter->openPolygonROI());
    EXPECT_EQ(filter->openPolygonROI()->points().size(), c.planes);
    filter->windowController()->stopWorkFlow();  // nothing changed: nothing stored over it
    EXPECT_EQ(storedStates().size(), 1);
    EXPECT_EQ(alertsAfterWork(1), 1u);
  }
}

// Only a localizer's axial images get level names: its sagittal image tilted by 4 degrees, which
// the spine crosses at the L2-L3 disc, gets none.
TEST_F(StoredStatesTest, ALocalizersTiltedSagittalImageGetsNoLevelName) {
  const QStringList files =
      spinetest::writeImagesOf({studyFile("T2_AX/IM0004.dcm"), studyFile("T2_SAG/IM0005.dcm"),
                                studyFile("T2_SAG/IM0005.dcm")},
                               {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                               dir.filePath(QStringLiteral("localizer")), "LOCALIZER TILTED");
  ASSERT_EQ(files.size(), 3);
  {
    // Turned about the front-to-back axis through its centre, the patient's origin.
    const double a = 4 * std::numbers::pi / 180, half = 127.5;
    DcmFileFormat file;
    const QByteArray local = QFile::encodeName(files[2]);
    ASSERT_TRUE(file.loadFile(local.constData()).good());
    const QByteArray orientation = QStringLiteral("0\\1\\0\\%1\\0\\%2")
                                       .arg(std::sin(a), 0, 'g', 12)
                                       .arg(-std::cos(a), 0, 'g', 12)
                                       .toLatin1();
    const QByteArray position = QStringLiteral("%1\\%2\\%3")
                                    .arg(-half * std::sin(a), 0, 'g', 12)
                                    .arg(-half)
                                    .arg(half * std::cos(a), 0, 'g', 12)
                                    .toLatin1();
    file.getDataset()->putAndInsertString(DCM_ImageOrientationPatient, orientation.constData());
    file.getDataset()->putAndInsertString(DCM_ImagePositionPatient, position.constData());
    ASSERT_TRUE(file.loadAllDataIntoMemory().good());
    ASSERT_TRUE(file.saveFile(local.constData(), EXS_LittleEndianExplicit).good());
  }
  ASSERT_EQ(database->addFilesAtPaths(files).size(), 3);
  ViewerController* localizer = open(QStringLiteral("LOCALIZER TILTED"));
  ASSERT_TRUE(localizer);
  DCMView* view = localizer->imageView();
  ASSERT_EQ(view->source()->imageCount(), 3);
  const DCMPix* tilted = view->source()->imageAt(2);
  ASSERT_TRUE(tilted);
  ASSERT_FALSE(vertalign::isAxial(tilted->planeGeometry()));
  ASSERT_NE(tilted->planeGeometry().orientation[8], 0);  // its normal leans toward the head
  view->setIndex(1);
  choose(localizer);
  drawLine(view, {158, 58}, {158, 233});
  ASSERT_TRUE(filter->intervertebralPlanes());
  EXPECT_EQ(filter->intervertebralPlanes()->at(2).point, (vertalign::Point3D{0, 30, 0}));

  // Every image named as the viewer pans its axial image; the tilted image shown on its own.
  view->setIndex(0);
  view->setOrigin(QPointF(10, 0));
  EXPECT_EQ(axialNames(localizer), (QStringList{"L1", "", ""}));
  view->setIndex(2);
  EXPECT_EQ(axialNames(localizer), (QStringList{"L1", "", ""}));
  EXPECT_FALSE(filter->nameForSliceAtIndex(2, view));
  filter->windowController()->stopWorkFlow();
  EXPECT_EQ(alertsAfterWork(0), 0u);
}

// Images added to a series after the stored labelling was read are held against it as soon as
// any viewer of the study loads: planes that lay on no image of the study are then read whole.
TEST_F(StoredStatesTest, ImagesAddedToASeriesAreHeldAgainstTheStoredLabelling) {
  // The README's labelling 2 mm to the left and 2 mm behind it: on no slice of the study.
  vertalign::IntervertebralPlanes planes;
  const QStringList planeNames =
      vertalign::RegionTables::forRegion(vertalign::SpineRegionLumbar, false).planeNames;
  for (int i = 0; i < 6; ++i)
    planes << vertalign::IntervertebralPlane{planeNames[i], {2, 32, 70.0f - 35 * i}, {0, 0, -1}};
  ASSERT_TRUE(
      addState(plist(vertalign::SavedState::current(vertalign::SpineRegionLumbar, false, planes)
                         .dictionaryRepresentation())));
  ViewerController* sagittal = newSession();
  ASSERT_TRUE(sagittal);
  ASSERT_EQ(alertsAfterWork(1), 1u);
  EXPECT_TRUE(user.alerts[0].informativeText.contains(
      QStringLiteral("the disc planes: no image of the study holds them all.")))
      << user.alerts[0].informativeText.toStdString();
  EXPECT_FALSE(filter->intervertebralPlanes());

  // The sagittal slice they lie on arrives: the axial series opened next is named from them.
  const QStringList added = spinetest::writeImagesOf(
      {studyFile("T2_SAG/IM0005.dcm")}, {{2, 0, 0}}, dir.filePath(QStringLiteral("added")), "",
      series(QStringLiteral("T2 TSE SAG"))->seriesInstanceUID().toLatin1().constData());
  ASSERT_EQ(database->addFilesAtPaths(added).size(), 1);
  ASSERT_EQ(series(QStringLiteral("T2 TSE SAG"))->numberOfImages(), 10);
  ViewerController* axial = open(QStringLiteral("T2 TSE AX"));
  ASSERT_TRUE(axial);
  ASSERT_TRUE(filter->intervertebralPlanes());
  EXPECT_EQ(filter->intervertebralPlanes()->first().point, (vertalign::Point3D{2, 32, 70}));
  EXPECT_EQ(axialNames(axial).value(3), "L1");
  EXPECT_EQ(alertsAfterWork(1), 1u);
}

}  // namespace
