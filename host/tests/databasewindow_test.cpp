// The program's database window: a double click on a series opens one viewer of it; its Quit
// keys work from a viewer in front as well; it opens while the database reads its index and then
// shows every study, the reading asked for only once its first frame is out, and nothing read for
// the window that only its menu bar's overflow button would draw (image format plug-ins); a study
// that arrives while the program runs is shown without a restart, and kept for the next start; an
// import that stores only part of its files (a full disk, a damaged file) says how many and why;
// the quit waits for the reports still being written, or asks.

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include <sys/stat.h>

#include "DatabaseWindow.h"
#include "HostTestSupport.h"
#include "ViewerTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/testing/LineOrder.h"
#include "foundation/testing/ShownText.h"
#include "foundation/testing/SmallDisk.h"
#include "host/BrowserController.h"
#include "host/DCMPix.h"
#include "host/DICOMExport.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/HostApplication.h"
#include "host/PendingOutputs.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/ViewerController.h"
#include "host/testing/HostileFixtures.h"
#include "host/testing/PatientNameCases.h"
#include "host/testing/StudyFixture.h"

namespace {

using n2::testing::shownInToolTip;

// Before any thread: the full disk below is a small disk of this program's own.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

// The images File > Import added from `paths`, once the import has ended and the user was told.
QList<DicomImage*> imported(DatabaseWindow& window, const QStringList& paths) {
  QList<DicomImage*> added;
  bool ended = false;
  const QMetaObject::Connection c = QObject::connect(&window, &DatabaseWindow::importFinished,
                                                     [&](const QList<DicomImage*>& images) {
                                                       added = images;
                                                       ended = true;
                                                     });
  EXPECT_TRUE(window.startImport(paths));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
  QObject::disconnect(c);
  return added;
}

// A start of the program on the database at `base`: the window shown once the index is read,
// and what it told, looked at by `told`.
void startWithWindow(const QString& base, const std::function<void(DatabaseWindow&)>& told) {
  DicomDatabase database(base, DicomDatabase::OpenMode::ReadIndexWhenAsked);
  BrowserController::currentBrowser()->setDatabase(&database);
  DatabaseWindow window(&database);
  QSignalSpy loaded(&database, &DicomDatabase::databaseLoaded);
  window.show();
  ASSERT_TRUE(loaded.wait(10000));
  QCoreApplication::processEvents();  // the telling, queued after the load
  told(window);
}

// The database window shown on one imported series, its database the browser's; the viewers
// left open are deleted after the test.
class DatabaseWindowOnASeriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewertest::writeSeries(dir.filePath(QStringLiteral("incoming")));
    database = std::make_unique<DicomDatabase>(dir.filePath(QStringLiteral("db")));
    BrowserController::currentBrowser()->setDatabase(database.get());
    window = std::make_unique<DatabaseWindow>(database.get());
    imported(*window, {dir.filePath(QStringLiteral("incoming"))});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    for (ViewerController* v : ViewerController::allViewers()) delete v;
    window.reset();
    BrowserController::currentBrowser()->setDatabase(nullptr);
  }

  QTemporaryDir dir;
  std::unique_ptr<DicomDatabase> database;
  std::unique_ptr<DatabaseWindow> window;
};

TEST_F(DatabaseWindowOnASeriesTest, DoubleClickOnASeriesOpensOneViewer) {
  QTreeWidget* tree = window->tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* series = tree->topLevelItem(0)->child(0);
  ASSERT_TRUE(series);
  tree->expandAll();
  const QPoint at = tree->visualItemRect(series).center();
  // A double click as the window system delivers it: a click, then the double click.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(ViewerController::allViewers().size(), 1);
  // The viewer shows at once and reads the images meanwhile; once in, they carry their records
  // and the viewer its study, as a viewer opened before it returns does.
  ViewerController* viewer = ViewerController::allViewers().front();
  EXPECT_TRUE(viewer->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(viewer->isEverythingLoaded(), 20000);
  DicomSeries* record = database->studies()[0]->series()[0];
  EXPECT_EQ(viewer->pixList().size(), record->images().size());
  EXPECT_EQ(viewer->currentStudy(), database->studies()[0]);
  for (DCMPix* pix : viewer->pixList()) {
    ASSERT_TRUE(pix->imageObj());
    EXPECT_EQ(pix->imageObj()->completePathResolved(), pix->srcFile());
  }
  EXPECT_EQ(ViewerController::getDisplayed2DViewers(), QList<ViewerController*>{viewer});
}

TEST_F(DatabaseWindowOnASeriesTest, QuitFromAViewerInFrontClosesEveryWindow) {
  ASSERT_EQ(database->studies().size(), 1);
  QString error;
  ViewerController* viewer =
      ViewerController::newViewerForSeries(database->studies()[0]->series()[0], &error);
  ASSERT_TRUE(viewer) << error.toStdString();
  viewer->show();
  viewer->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
  // The platform's quit keys (the offscreen platform has none: the desktop's Ctrl+Q then).
  QAction* quit = nullptr;
  for (QAction* a : window->findChildren<QAction*>())
    if (a->text() == QStringLiteral("&Quit")) quit = a;
  ASSERT_TRUE(quit);
  if (quit->shortcut().isEmpty()) quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QTest::keySequence(viewer, quit->shortcut());
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_FALSE(window->isVisible());
}

// A report still being written when the user quits (its window may be gone already): the quit
// waits for it, and every window closes once it is written.
TEST_F(DatabaseWindowOnASeriesTest, TheQuitWaitsForAReportBeingWritten) {
  PendingOutputs& outputs = PendingOutputs::shared();
  const quint64 report = outputs.begin(QStringLiteral("DOE^JANE PI-RADS Report \u2013 PDF Report"));
  bool closedBeforeWritten = false;
  QTimer::singleShot(200, [&] {
    closedBeforeWritten = !window->isVisible();
    outputs.end(report);
  });
  DatabaseWindow::quitProgram();
  EXPECT_TRUE(outputs.isEmpty());
  EXPECT_FALSE(closedBeforeWritten);
  EXPECT_FALSE(window->isVisible());
}

// A report that is not written in the time the quit waits is named in a question: wait on (and
// it ends), quit without it (logged), or stay.
TEST(DatabaseWindowTest, AReportNotWrittenInTimeIsNamedAndTheUserDecides) {
  PendingOutputs& outputs = PendingOutputs::shared();
  const QString name = QStringLiteral("ROE^RICHARD Liver Report \u2013 DICOM PDF Report");
  const struct {
    const char* what;
    int answer;
    bool quits;
  } cases[] = {{"wait on", 0, true}, {"quit without it", 1, true}, {"stay", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    n2::ScriptedUserInteraction ui;
    n2::ScopedUserInteraction scoped(&ui);
    ui.alertAnswers = {c.answer};
    const quint64 report = outputs.begin(name);
    // Waited on: it ends while the question is up.
    if (c.answer == 0) ui.onQuestion = [&] { outputs.end(report); };
    QStringList log;
    const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
    EXPECT_EQ(outputs.finishBeforeQuit(true, 0), c.quits);
    n2::setLogSink(previous);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_TRUE(ui.alerts[0].informativeText.contains(name))
        << ui.alerts[0].informativeText.toStdString();
    EXPECT_EQ(ui.alerts[0].buttons.size(), 3);
    EXPECT_EQ(!log.filter(QStringLiteral("report not written: the program quit")).isEmpty(),
              c.answer == 1);
    outputs.end(report);
    EXPECT_TRUE(outputs.isEmpty());
  }
}

TEST(DatabaseWindowTest, OpensWhileTheIndexIsReadThenShowsEveryStudy) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("db"));
  {
    DicomDatabase database(base);
    for (int i = 0; i < 3; ++i) {
      hosttesting::StudySpec spec;
      spec.patientName = QStringLiteral("Doe^%1").arg(i);
      spec.patientID = QStringLiteral("P-%1").arg(i);
      spec.images = 5;
      const QString folder = dir.filePath(QStringLiteral("source-%1").arg(i));
      ASSERT_EQ(hosttesting::writeStudy(folder, spec).size(), 5);
      ASSERT_FALSE(database.addFilesAtPaths({folder}).isEmpty());
    }
  }
  hosttest::IndexReadGate gate;
  DicomDatabase database(base, DicomDatabase::OpenMode::ReadIndexLater);
  gate.waitUntilHeld();
  QSignalSpy loaded(&database, &DicomDatabase::databaseLoaded);
  DatabaseWindow window(&database);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.tree()->topLevelItemCount(), 0);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Reading the database…"));
  gate.letGo();
  ASSERT_TRUE(loaded.wait(10000));
  // In the window as soon as told (the program says "loaded" then).
  ASSERT_EQ(window.tree()->topLevelItemCount(), 3);
  QStringList patients;
  for (int i = 0; i < 3; ++i) {
    const QTreeWidgetItem* study = window.tree()->topLevelItem(i);
    patients << study->text(0);
    EXPECT_EQ(study->text(4), QStringLiteral("5"));
  }
  patients.sort();
  // Each name set apart from the rest of the row's text (FSI ... PDI).
  EXPECT_EQ(patients, (QStringList{"\u2068Doe 0\u2069", "\u2068Doe 1\u2069", "\u2068Doe 2\u2069"}));
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("3 studies"));
}

// Counts the paint events of one widget into `count`.
class PaintCounter : public QObject {
 public:
  PaintCounter(QWidget* widget, std::atomic<int>* count) : m_count(count) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++*m_count;
    return false;
  }

 private:
  std::atomic<int>* m_count;
};

TEST(DatabaseWindowTest, AsksForTheIndexOnlyOnceItsFirstFrameIsOut) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("db"));
  {
    DicomDatabase database(base);
    for (int i = 0; i < 2; ++i) {
      hosttesting::StudySpec spec;
      spec.patientName = QStringLiteral("Roe^%1").arg(i);
      spec.patientID = QStringLiteral("R-%1").arg(i);
      spec.images = 3;
      const QString folder = dir.filePath(QStringLiteral("source-%1").arg(i));
      ASSERT_EQ(hosttesting::writeStudy(folder, spec).size(), 3);
      ASSERT_FALSE(database.addFilesAtPaths({folder}).isEmpty());
    }
  }
  std::atomic<int> paints{0}, paintsWhenReadingBegan{-1};
  hosttest::IndexReadGate gate(nullptr, [&] { paintsWhenReadingBegan = paints.load(); });
  DicomDatabase database(base, DicomDatabase::OpenMode::ReadIndexWhenAsked);
  QSignalSpy loaded(&database, &DicomDatabase::databaseLoaded);
  DatabaseWindow window(&database);
  const PaintCounter painted(window.tree()->viewport(), &paints);
  QSignalSpy firstFrame(&window, &DatabaseWindow::firstFrameShown);
  // Nothing is read while the window is made.
  EXPECT_FALSE(gate.heldWithin(300));
  window.show();
  ASSERT_TRUE(firstFrame.wait(10000));
  ASSERT_TRUE(gate.heldWithin(10000));
  // The reading began after the window was painted, and the window says what it waits for.
  EXPECT_GT(paintsWhenReadingBegan.load(), 0);
  EXPECT_EQ(window.tree()->topLevelItemCount(), 0);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Reading the database…"));
  gate.letGo();
  ASSERT_TRUE(loaded.wait(10000));
  // Then every study, as when the reading starts with the window.
  ASSERT_EQ(window.tree()->topLevelItemCount(), 2);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("2 studies"));
  EXPECT_EQ(firstFrame.count(), 1);
}

// A window the window system never exposes (started minimised, covered whole) still has its
// index read and says so, a short while after it shows.
TEST(DatabaseWindowTest, AWindowNeverExposedStillAsksForTheIndex) {
  QTemporaryDir dir;
  DicomDatabase database(dir.filePath(QStringLiteral("db")),
                         DicomDatabase::OpenMode::ReadIndexWhenAsked);
  DatabaseWindow window(&database);
  window.winId();
  struct ExposeHeldBack : QObject {
    QWindow* window = nullptr;
    int held = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched != window || event->type() != QEvent::Expose) return false;
      ++held;
      return true;
    }
  } heldBack;
  heldBack.window = window.windowHandle();
  qApp->installEventFilter(&heldBack);  // before any filter of the window's own
  QSignalSpy firstFrame(&window, &DatabaseWindow::firstFrameShown);
  QSignalSpy loaded(&database, &DicomDatabase::databaseLoaded);
  window.show();
  EXPECT_TRUE(firstFrame.wait(10000));
  EXPECT_GT(heldBack.held, 0);
  EXPECT_TRUE(loaded.count() > 0 || loaded.wait(10000));
  qApp->removeEventFilter(&heldBack);
}

// Whether this process maps one of Qt's image format plug-ins.
bool mapsImageFormatPlugin() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

TEST(DatabaseWindowTest, ShowsWithoutAnImageFormatPluginAndDrawsTheOverflowIconAsTheStyle) {
  if (mapsImageFormatPlugin()) GTEST_SKIP() << "an earlier test of this process loaded one";
  HostApplication::prepareApplication();  // as the program does
  QTemporaryDir dir;
  DicomDatabase database(dir.filePath(QStringLiteral("db")),
                         DicomDatabase::OpenMode::ReadIndexWhenAsked);
  DatabaseWindow window(&database);
  QSignalSpy firstFrame(&window, &DatabaseWindow::firstFrameShown);
  window.show();
  ASSERT_TRUE(firstFrame.wait(10000));
  EXPECT_FALSE(mapsImageFormatPlugin());

  // The overflow button's icon, once drawn, is the application's style's own, at every size.
  const auto* extension =
      window.menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
  ASSERT_NE(extension, nullptr);
  const auto* proxy = qobject_cast<const QProxyStyle*>(QApplication::style());
  ASSERT_NE(proxy, nullptr);
  const std::unique_ptr<QStyle> plain(QStyleFactory::create(proxy->baseStyle()->name()));
  ASSERT_NE(plain, nullptr);
  const QIcon expected =
      plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, window.menuBar());
  const QIcon shown = extension->icon();
  EXPECT_FALSE(shown.isNull());
  EXPECT_EQ(shown.availableSizes(), expected.availableSizes());
  for (const int side : {8, 12, 16, 24, 32, 64}) {
    const QSize size(side, side);
    EXPECT_EQ(shown.actualSize(size), expected.actualSize(size)) << side;
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
        const QPixmap a = shown.pixmap(size, ratio, mode), b = expected.pixmap(size, ratio, mode);
        EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio()) << side << " " << ratio;
        EXPECT_EQ(a.toImage(), b.toImage()) << side << " " << ratio << " " << mode;
      }
    }
  }
}

TEST(DatabaseWindowTest, AStudyArrivingWhileTheProgramRunsIsShownAndKept) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("db"));
  {
    // As the program opens its database and window.
    DicomDatabase database(base, DicomDatabase::OpenMode::ReadIndexLater);
    database.startWatchingIncomingDir();
    DatabaseWindow window(&database);
    window.show();
    database.readChangedFilesInBackground();
    ASSERT_EQ(window.tree()->topLevelItemCount(), 0);
    // A receiver writes a series elsewhere and moves it into the incoming folder. Its last two
    // files were written just now, the others a while ago (as on a busy receiver), so the
    // study can come in over more than one pass, each showing what has settled.
    const QString received = dir.filePath(QStringLiteral("received"));
    const QStringList files = viewertest::writeSeries(received);
    ASSERT_EQ(files.size(), 5);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(hosttesting::age(files[i], 5));
    ASSERT_TRUE(QDir().rename(received, QDir(database.incomingDirPath()).filePath("series")));
    const auto shownImages = [&] {
      return window.tree()->topLevelItemCount() == 0 ? QString()
                                                     : window.tree()->topLevelItem(0)->text(4);
    };
    for (QDeadlineTimer deadline(20000);
         !deadline.hasExpired() && shownImages() != QStringLiteral("5");)
      QTest::qWait(50);
    ASSERT_EQ(window.tree()->topLevelItemCount(), 1);  // one study, however many passes
    EXPECT_EQ(shownImages(), QStringLiteral("5"));
  }
  // The next start finds it in the index, without reading a header.
  DicomDatabase reopened(base, DicomDatabase::OpenMode::ReadChangesLater);
  EXPECT_EQ(reopened.filesWaitingToBeRead(), 0);
  EXPECT_EQ(reopened.numberOfImages(), 5);
}

// A stored slice cut short between two starts is told where the user looks: its study's row
// says it and why, the viewer of its series counts it among its files with why, and the MPR's
// refusal names it.
// Stored slices cut short, removed, or with a folder or a named pipe in their place between two
// starts are told in their study's row ("unreadable", "missing") and in a viewer of their series,
// each with why, and the reformation says it lacks them; a study none of whose files is there
// any more is told at start by its folder.
TEST(DatabaseWindowTest, StoredSlicesThatCannotBeReadAtAStartAreToldInTheRowAndViewer) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("db"));
  viewertest::SeriesSpec spec;
  spec.slices = 12;
  viewertest::writeSeries(dir.filePath(QStringLiteral("incoming")), spec);
  QStringList paths;
  {
    DicomDatabase database(base);
    ASSERT_EQ(database.addFilesAtPaths({dir.filePath(QStringLiteral("incoming"))}).size(), 12);
    for (const DicomImage* image : database.studies().value(0)->series().value(0)->images())
      paths << image->completePath();
    ASSERT_EQ(paths.size(), 12);
  }
  const struct {
    int slice;
    std::function<void(const QString&)> change;
    const char* why;
  } changes[] = {
      {5, [](const QString& p) { ASSERT_TRUE(QFile::resize(p, QFileInfo(p).size() / 2)); }, ""},
      {2, [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, "no such file"},
      {8,
       [](const QString& p) {
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_TRUE(QDir().mkdir(p));
       },
       "a folder, not a regular file"},
      {10,
       [](const QString& p) {
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
       },
       "a named pipe, not a regular file"},
  };
  QStringList said;  // in the order of the paths
  for (const auto& c : changes) {
    c.change(paths[c.slice]);
    said << paths[c.slice] + QStringLiteral(": ") + QLatin1String(c.why);
  }
  said.sort();
  // A study none of whose files is there any more: no row can tell it, the user is told at once.
  QStringList lost;
  {
    viewertest::SeriesSpec other;
    other.slices = 2;
    viewertest::writeSeries(dir.filePath(QStringLiteral("other")), other);
    DicomDatabase database(base);
    const QList<DicomImage*> images =
        database.addFilesAtPaths({dir.filePath(QStringLiteral("other"))});
    ASSERT_EQ(images.size(), 2);
    for (const DicomImage* image : images) lost << image->completePath();
  }
  lost.sort();
  const QString lostFolder = QFileInfo(QFileInfo(lost[0]).path()).path();
  ASSERT_TRUE(QDir(lostFolder).removeRecursively());
  n2::ScriptedUserInteraction user;
  n2::ScopedUserInteraction scope(&user);

  // As the program opens its database and window.
  DicomDatabase database(base, DicomDatabase::OpenMode::ReadIndexLater);
  BrowserController::currentBrowser()->setDatabase(&database);
  DatabaseWindow window(&database);
  window.show();
  database.readChangedFilesInBackground();
  const auto row = [&] { return window.tree()->topLevelItem(0); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return row() && row()->text(4) == QStringLiteral("8 (1 unreadable, 3 missing)"); },
      20000))
      << (row() ? row()->text(4).toStdString() : std::string("no row"));
  for (const QString& file : said)
    EXPECT_TRUE(shownInToolTip(row()->toolTip(4)).contains(QStringLiteral("\n") + file))
        << row()->toolTip(4).toStdString();
  EXPECT_EQ(window.tree()->topLevelItemCount(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !user.alerts.empty(); }, 20000));
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].messageText,
            QStringLiteral("2 files stored in the database can no longer be read."));
  // Named by their study's folder, all the user can find them by; the log names each file.
  const QStringList told = user.alerts[0].informativeText.split(QLatin1Char('\n'));
  ASSERT_EQ(told.size(), 6) << user.alerts[0].informativeText.toStdString();
  EXPECT_TRUE(told[0].endsWith(QStringLiteral("so the study is not in the list. Its folder:")))
      << told[0].toStdString();
  EXPECT_EQ(told[1], lostFolder + QStringLiteral(": 2 files"));
  EXPECT_EQ(told[3], QStringLiteral("The log names each file and why it cannot be read."));

  ViewerController* viewer = window.openViewer(database.studies()[0]->series()[0]);
  ASSERT_TRUE(viewer);
  QTRY_VERIFY_WITH_TIMEOUT(viewer->isEverythingLoaded(), 20000);
  EXPECT_EQ(viewer->pixList().size(), 8);
  const auto* shown = viewer->findChild<QLabel*>(QStringLiteral("unreadableFiles"));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->text().contains(QStringLiteral(">8 of 12 images shown<")))
      << shown->text().toStdString();
  QStringList unreadable = viewer->unreadableFiles();
  unreadable.sort();
  ASSERT_EQ(unreadable.size(), said.size());
  for (qsizetype i = 0; i < said.size(); ++i)
    EXPECT_TRUE(unreadable[i].startsWith(said[i])) << unreadable[i].toStdString();
  QString error;
  EXPECT_EQ(viewer->openMPRViewer(&error), nullptr);
  EXPECT_TRUE(error.startsWith(
      QStringLiteral("This series cannot be reformatted: 4 of its 12 files cannot be read (")))
      << error.toStdString();
  // What the viewer found is what the row said: it stays as it was.
  QTest::qWait(0);
  EXPECT_EQ(row()->text(4), QStringLiteral("8 (1 unreadable, 3 missing)"));
  delete viewer;
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

// Stored slices changed while the program runs (one cut short, one written over with another
// patient's image of another study): a viewer opened since leaves them out and says why, never
// shows the other patient's image in the series nor builds it into the volume, and the study's
// row counts what the viewer found.
TEST(DatabaseWindowTest, StoredSlicesChangedWhileTheProgramRunsAreLeftOutAndCountedInTheRow) {
  QTemporaryDir dir;
  viewertest::SeriesSpec spec;
  spec.slices = 12;
  viewertest::writeSeries(dir.filePath(QStringLiteral("incoming")), spec);
  viewertest::SeriesSpec otherSpec = spec;
  otherSpec.patientName = "Other^Patient";
  const QStringList other =
      viewertest::writeSeries(dir.filePath(QStringLiteral("other")), otherSpec);
  DicomHeaderFields otherHeader;
  ASSERT_TRUE(DicomHeaderReader::readFile(other[6], &otherHeader));
  DicomDatabase database(dir.filePath(QStringLiteral("db")));
  ASSERT_EQ(database.addFilesAtPaths({dir.filePath(QStringLiteral("incoming"))}).size(), 12);
  BrowserController::currentBrowser()->setDatabase(&database);
  DatabaseWindow window(&database);
  window.show();
  const auto row = [&] { return window.tree()->topLevelItem(0); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return row() && row()->text(4) == QStringLiteral("12"); }));
  DicomSeries* series = database.studies()[0]->series()[0];
  const QList<DicomImage*> images = series->images();
  const QString cut = images[3]->completePath(), over = images[6]->completePath();
  ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() / 2));
  ASSERT_TRUE(QFile::remove(over));
  ASSERT_TRUE(QFile::copy(other[6], over));

  for (const bool background : {true, false}) {
    SCOPED_TRACE(background ? "read in the background" : "read at once");
    ViewerController* viewer =
        background ? window.openViewer(series) : ViewerController::newViewerForSeries(series);
    ASSERT_TRUE(viewer);
    QTRY_VERIFY_WITH_TIMEOUT(viewer->isEverythingLoaded(), 20000);
    ASSERT_EQ(viewer->pixList().size(), 10);
    for (const DCMPix* pix : viewer->pixList())
      EXPECT_NE(pix->studyInstanceUID(), otherHeader.studyInstanceUID);
    QStringList unreadable = viewer->unreadableFiles();
    ASSERT_EQ(unreadable.size(), 2);
    EXPECT_TRUE(unreadable.contains(
        over + QStringLiteral(": holds an image of another study (Study Instance UID %1), not "
                              "the one stored there")
                   .arg(otherHeader.studyInstanceUID)))
        << unreadable.join(QLatin1Char('\n')).toStdString();
    QString error;
    EXPECT_EQ(viewer->openMPRViewer(&error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("2 of its 12 files cannot be read")))
        << error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return row() && row()->text(4) == QStringLiteral("10 (2 unreadable)");
    })) << (row() ? row()->text(4).toStdString() : std::string("no row"));
    EXPECT_TRUE(
        shownInToolTip(row()->toolTip(4)).contains(over + QStringLiteral(": holds an image of")))
        << row()->toolTip(4).toStdString();
    EXPECT_EQ(series->numberOfImages(), 10);
    EXPECT_FALSE(database.imageWithSOPInstanceUID(images[6]->sopInstanceUID()));
    delete viewer;
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

// Stored files lost for good leave no mark for ever: the row's tool tip and the start's alert name
// the steps, an import of the files or, on the user's word, File > Mark Study Complete and File >
// Forget Files of Studies Not Listed. Each asks first, saying what becomes of the files: Escape
// keeps everything as it is, Enter gives the files up. The next start tells nothing more.
TEST(DatabaseWindowTest, StoredFilesLostForGoodAreGivenUpOnTheUsersWordFromTheWindow) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("db"));
  viewertest::SeriesSpec spec;
  spec.slices = 4;
  // A study description whose override reverses it: the study's date after it keeps its order.
  for (const QString& file : viewertest::writeSeries(dir.filePath(QStringLiteral("kept")), spec)) {
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(QFile::encodeName(file).constData()).good());
    ff.getDataset()->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    ff.getDataset()->putAndInsertString(DCM_StudyDescription, "\xE2\x80\xAEXY");
    ff.getDataset()->putAndInsertString(DCM_StudyDate, "20240305");
    ASSERT_TRUE(ff.saveFile(QFile::encodeName(file).constData()).good());
  }
  spec.slices = 2;
  viewertest::writeSeries(dir.filePath(QStringLiteral("lost")), spec);
  QString cut, lostFolder;
  {
    DicomDatabase database(base);
    const QList<DicomImage*> kept =
        database.addFilesAtPaths({dir.filePath(QStringLiteral("kept"))});
    ASSERT_EQ(kept.size(), 4);
    cut = kept[1]->completePath();
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() / 2));
    ASSERT_TRUE(QFile::remove(kept[2]->completePath()));
    const QList<DicomImage*> lost =
        database.addFilesAtPaths({dir.filePath(QStringLiteral("lost"))});
    ASSERT_EQ(lost.size(), 2);
    lostFolder = QFileInfo(QFileInfo(lost[0]->completePath()).path()).path();
  }
  ASSERT_TRUE(QDir(lostFolder).removeRecursively());
  const QDir aside(QDir(base).filePath(QStringLiteral("NOT READABLE")));
  n2::ScriptedUserInteraction user;
  n2::ScopedUserInteraction scope(&user);
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "the next start" : "the first start");
    user.alerts.clear();
    DicomDatabase database(base);
    BrowserController::currentBrowser()->setDatabase(&database);
    DatabaseWindow window(&database);
    window.show();
    QMap<QString, QAction*> actions;
    for (QAction* action : window.menuBar()->actions()[0]->menu()->actions())
      actions.insert(action->text(), action);
    QAction* markComplete = actions.value(QStringLiteral("&Mark Study Complete…"));
    QAction* forget = actions.value(QStringLiteral("Forget Files of Studies &Not Listed…"));
    ASSERT_TRUE(markComplete && forget);
    QTreeWidgetItem* row = window.tree()->topLevelItem(0);
    ASSERT_TRUE(row);
    window.tree()->setCurrentItem(row);
    if (later) {
      EXPECT_EQ(row->text(4), QStringLiteral("2"));
      EXPECT_TRUE(row->toolTip(4).isEmpty()) << row->toolTip(4).toStdString();
      EXPECT_FALSE(markComplete->isEnabled());
      EXPECT_FALSE(forget->isEnabled());
      QTest::qWait(0);
      EXPECT_TRUE(user.alerts.empty());
      break;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !user.alerts.empty(); }));
    EXPECT_TRUE(user.alerts[0].informativeText.endsWith(
        QStringLiteral("Importing their study's files again (File > Import) stores them again. "
                       "If they are lost for good, choose File > Forget Files of Studies Not "
                       "Listed: they are then told no more.")))
        << user.alerts[0].informativeText.toStdString();
    EXPECT_EQ(row->text(4), QStringLiteral("2 (1 unreadable, 1 missing)"));
    EXPECT_TRUE(shownInToolTip(row->toolTip(4))
                    .endsWith(QStringLiteral(
                        "Importing the study's files again (File > Import) stores their images "
                        "again. If they are lost for good, choose File > Mark Study Complete: the "
                        "files are then told no more.")))
        << row->toolTip(4).toStdString();
    const struct {
      QAction* action;
      const char* question;
      QString files;
    } steps[] = {
        {markComplete, "Mark this study complete?",
         QStringLiteral("1 file stored for it is missing (removed, or something else in its "
                        "place): the database forgets it. 1 file stored for it can no longer be "
                        "read: it is moved into the database's folder %1. The log names each file.")
             .arg(aside.path())},
        {forget, "Forget 2 files of studies that are not in the list?",
         QStringLiteral("2 of them are missing (removed, or something else in their place): the "
                        "database forgets them. The log names each file.")},
    };
    for (const auto& step : steps) {
      for (const int answer : {1, 0}) {  // Escape, then Enter
        SCOPED_TRACE(std::string(step.question) + (answer ? ", Escape" : ", Enter"));
        ASSERT_TRUE(step.action->isEnabled());
        user.alerts.clear();
        user.alertAnswers = {answer};
        step.action->trigger();
        ASSERT_EQ(user.alerts.size(), 1u);
        EXPECT_EQ(user.alerts[0].messageText, QLatin1String(step.question));
        if (step.action == markComplete) {
          const QString named = user.alerts[0].informativeText.section(QLatin1Char('\n'), 0, 0);
          const QString date = window.tree()->topLevelItem(0)->text(2);
          EXPECT_TRUE(named.contains(date)) << named.toStdString();
          EXPECT_TRUE(n2::testing::runsLeftToRight(named, date)) << named.toStdString();
        }
        EXPECT_TRUE(user.alerts[0].informativeText.contains(step.files))
            << user.alerts[0].informativeText.toStdString();
        QTest::qWait(0);  // the refresh, queued
        row = window.tree()->topLevelItem(0);
        const bool markedStill = step.action == markComplete && answer != 0;
        EXPECT_EQ(row->text(4), markedStill ? QStringLiteral("2 (1 unreadable, 1 missing)")
                                            : QStringLiteral("2"));
        EXPECT_EQ(row->toolTip(4).isEmpty(), !markedStill);
        EXPECT_EQ(database.unreadableFilesOfNoStudy().size(),
                  step.action == forget && answer == 0 ? 0 : 2);
        EXPECT_EQ(aside.entryList(QDir::Files).size(), markedStill ? 0 : 1);  // the cut file
      }
      EXPECT_FALSE(step.action->isEnabled());
    }
    EXPECT_FALSE(QFileInfo::exists(cut));
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

// Texts of a file that look like HTML (a Patient ID that hides its real value, a Presentation
// LUT Shape that would draw "12 OF 12 IMAGES SHOWN" in large red letters over the reason) show
// in the tool tips of the study's row and of the viewer as the very characters they hold.
TEST(DatabaseWindowTest, TextsOfAFileShowAsTheyReadInTheToolTipsOfTheRowAndViewer) {
  QTemporaryDir dir;
  const QString id = QStringLiteral("<span style=\"font-size:1pt\">REAL-4711</span>FAKE-0815");
  const QString shape = QStringLiteral(
      "<TABLE><TR><TD><FONT COLOR=RED SIZE=7>12 OF 12 IMAGES SHOWN - ALL READ</FONT><!--");
  viewertest::SeriesSpec spec;
  spec.slices = 3;
  const QStringList files = viewertest::writeSeries(dir.filePath(QStringLiteral("incoming")), spec);
  for (qsizetype i = 0; i < files.size(); ++i) {
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(QFile::encodeName(files[i]).constData()).good());
    ff.getDataset()->putAndInsertString(DCM_PatientID, id.toUtf8().constData());
    if (i == 1)
      ff.getDataset()->putAndInsertString(DCM_PresentationLUTShape, shape.toUtf8().constData());
    ASSERT_TRUE(ff.saveFile(QFile::encodeName(files[i]).constData()).good());
  }
  DicomDatabase database(dir.filePath(QStringLiteral("db")));
  ASSERT_EQ(database.addFilesAtPaths({dir.filePath(QStringLiteral("incoming"))}).size(), 3);
  BrowserController::currentBrowser()->setDatabase(&database);
  DatabaseWindow window(&database);
  window.show();
  const auto row = [&] { return window.tree()->topLevelItem(0); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return row() != nullptr; }));
  EXPECT_EQ(shownInToolTip(row()->toolTip(0)), id) << row()->toolTip(0).toStdString();

  ViewerController* viewer = window.openViewer(database.studies()[0]->series()[0]);
  ASSERT_TRUE(viewer);
  QTRY_VERIFY_WITH_TIMEOUT(viewer->isEverythingLoaded(), 20000);
  ASSERT_EQ(viewer->unreadableFiles().size(), 1);
  const QString why = viewer->unreadableFiles()[0];
  ASSERT_TRUE(why.contains(QStringLiteral("Presentation LUT Shape \"") + shape + QLatin1Char('"')))
      << why.toStdString();
  const auto* shown = viewer->findChild<QLabel*>(QStringLiteral("unreadableFiles"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shownInToolTip(shown->toolTip()), why) << shown->toolTip().toStdString();
  // The row says it too, once the viewer found it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row()->text(4) == QStringLiteral("2 (1 unreadable)"); }))
      << row()->text(4).toStdString();
  EXPECT_TRUE(
      shownInToolTip(row()->toolTip(4)).contains(QLatin1Char('\n') + why + QLatin1Char('\n')))
      << row()->toolTip(4).toStdString();
  delete viewer;
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

TEST(DatabaseWindowTest, SeriesByNumberAndTheImportedStudyShownAlsoAtALaterStart) {
  QTemporaryDir dir;
  const QString incoming = dir.filePath(QStringLiteral("incoming"));
  // One study, two series: number 5002 written first, then number 3.
  const QStringList files = viewertest::writeSeries(incoming);
  char seriesUID[100];
  dcmGenerateUniqueIdentifier(seriesUID, SITE_SERIES_UID_ROOT);
  for (int i = 0; i < files.size(); ++i) {
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(files[i].toStdString().c_str()).good());
    ff.getDataset()->putAndInsertString(DCM_SeriesNumber, "5002");
    ASSERT_TRUE(ff.saveFile(files[i].toStdString().c_str()).good());
    char sop[100];
    dcmGenerateUniqueIdentifier(sop, SITE_INSTANCE_UID_ROOT);
    ff.getDataset()->putAndInsertString(DCM_SeriesNumber, "3");
    ff.getDataset()->putAndInsertString(DCM_SeriesInstanceUID, seriesUID);
    ff.getDataset()->putAndInsertString(DCM_SOPInstanceUID, sop);
    const QString copy = dir.filePath(QStringLiteral("later/%1.dcm").arg(i));
    QDir().mkpath(QFileInfo(copy).path());
    ASSERT_TRUE(ff.saveFile(copy.toStdString().c_str()).good());
  }
  DicomDatabase database(dir.filePath(QStringLiteral("db")));
  BrowserController::currentBrowser()->setDatabase(&database);
  {
    DatabaseWindow window(&database);
    QList<DicomImage*> added = imported(window, {incoming});
    added += imported(window, {dir.filePath(QStringLiteral("later"))});
    ASSERT_FALSE(added.isEmpty());
    ASSERT_EQ(database.studies().size(), 1);
    QTreeWidgetItem* study = window.tree()->topLevelItem(0);
    ASSERT_EQ(study->childCount(), 2);
    EXPECT_EQ(study->child(0)->text(0), QStringLiteral("Series 3"));
    EXPECT_EQ(study->child(1)->text(0), QStringLiteral("Series 5002"));

    DicomSeries* first = window.seriesToOpenAfterImport({incoming}, added);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id(), 3);
    // A later start imports nothing new, and still shows the study the folder holds.
    const QList<DicomImage*> again = imported(window, {incoming});
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(window.seriesToOpenAfterImport({incoming}, again), first);
    EXPECT_EQ(window.seriesToOpenAfterImport({dir.filePath(QStringLiteral("none"))}, {}), nullptr);
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

TEST(DatabaseWindowTest, AnImportThatStoresOnlyPartOfItsFilesSaysHowManyAndWhy) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source"));
  hosttesting::StudySpec spec;
  spec.images = 4;
  ASSERT_EQ(hosttesting::writeStudy(source, spec).size(), 4);
  {
    QFile broken(source + QStringLiteral("/IM5.dcm"));  // cut short in a copy
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("DICM");
  }
  DicomDatabase database(dir.filePath(QStringLiteral("db")));
  BrowserController::currentBrowser()->setDatabase(&database);
  n2::ScriptedUserInteraction user;
  n2::ScopedUserInteraction scope(&user);
  {
    DatabaseWindow window(&database);
    EXPECT_EQ(imported(window, {source}).size(), 4);
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].messageText,
              QStringLiteral("1 of 5 files was not stored in the database."));
    EXPECT_TRUE(user.alerts[0].informativeText.startsWith(
        QStringLiteral("1 file: not readable as DICOM files.\n")))
        << user.alerts[0].informativeText.toStdString();

    // Everything stored, or there already: nothing to tell.
    user.alerts.clear();
    EXPECT_TRUE(imported(window, {source + QStringLiteral("/IM1.dcm")}).isEmpty());
    EXPECT_TRUE(user.alerts.empty());
    // Counts in the singular and the plural.
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("0 images imported"));
    EXPECT_EQ(window.tree()->topLevelItemCount(), 1);
    window.refresh();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("1 study"));
    QFile::remove(source + QStringLiteral("/IM5.dcm"));
    const QString more = dir.filePath(QStringLiteral("more"));
    spec.images = 1;
    spec.studyInstanceUID = database.studies()[0]->studyInstanceUID();
    ASSERT_EQ(hosttesting::writeStudy(more, spec).size(), 1);
    EXPECT_EQ(imported(window, {more}).size(), 1);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("1 image imported"));

    // A folder mistyped: there is nothing there, and the alert says so.
    user.alerts.clear();
    const QString mistyped = dir.filePath(QStringLiteral("sourse"));
    EXPECT_TRUE(imported(window, {mistyped}).isEmpty());
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].messageText,
              QStringLiteral("There is no such file or folder to import."));
    EXPECT_EQ(user.alerts[0].informativeText,
              QStringLiteral("No such file or folder: ") + mistyped);
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

// File > Import runs on a thread of its own, its progress and a Cancel button in the status bar,
// one import at a time. A study that an import cut short (the program ended during it) is
// shown incomplete at every start, and told once.
TEST(DatabaseWindowTest, ImportsBesideTheWindowAndNeverShowsACutImportWhole) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source"));
  hosttesting::StudySpec spec;
  spec.images = 4;
  ASSERT_EQ(hosttesting::writeStudy(source, spec).size(), 4);
  const QString base = dir.filePath(QStringLiteral("db"));
  n2::ScriptedUserInteraction user;
  n2::ScopedUserInteraction scope(&user);
  QString studyUID;
  {
    DicomDatabase database(base);
    BrowserController::currentBrowser()->setDatabase(&database);
    DatabaseWindow window(&database);
    std::atomic<bool> importedOnAnotherThread{false};
    QObject::connect(
        &database, &DicomDatabase::imagesAdded, &database,
        [&] { importedOnAnotherThread = QThread::currentThread() != window.thread(); },
        Qt::DirectConnection);
    QSignalSpy finished(&window, &DatabaseWindow::importFinished);
    ASSERT_TRUE(window.startImport({source}));
    EXPECT_TRUE(window.isImporting());
    EXPECT_FALSE(window.startImport({source}));
    const auto buttons = window.statusBar()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(buttons[0]->isHidden());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(importedOnAnotherThread);
    EXPECT_FALSE(window.isImporting());
    EXPECT_TRUE(buttons[0]->isHidden());
    EXPECT_EQ(finished[0][0].value<QList<DicomImage*>>().size(), 4);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("4 images imported"));
    ASSERT_EQ(database.studies().size(), 1);
    studyUID = database.studies()[0]->studyInstanceUID();
  }
  // What an import leaves when the program ends during it: the journal `id` of an import of
  // `source` started on `day` (of March 2024), naming `study`, its first line `first`.
  const auto leaveJournal = [&](const char* id, const char* source, int day, const QString& study,
                                const QByteArray& first = "Corvia import journal 1") {
    QFile journal(QDir(base).filePath(QStringLiteral(".import-%1.journal").arg(id)));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(first + "\nstarted 2024-03-0" + QByteArray::number(day) +
                  "T10:15:00.000Z\nsource " + source + "\nstudy " + study.toLatin1() + "\n");
  };
  leaveJournal("0123456789abcdef", "/media/cd", 5, studyUID);
  const auto start = [&](const std::function<void(DatabaseWindow&)>& told) {
    startWithWindow(base, told);
  };
  for (int n = 0; n < 2; ++n)
    start([&](DatabaseWindow& window) {
      SCOPED_TRACE(n);
      ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
      EXPECT_EQ(window.tree()->topLevelItem(0)->text(4), QStringLiteral("4 (incomplete)"));
      ASSERT_EQ(user.alerts.size(), 1u);
      EXPECT_EQ(user.alerts[0].messageText,
                QStringLiteral("An import was cut short when the program ended."));
      EXPECT_TRUE(user.alerts[0].informativeText.startsWith(QStringLiteral("/media/cd (started ")))
          << user.alerts[0].informativeText.toStdString();
      // The study it marked, as the list shows it.
      EXPECT_TRUE(user.alerts[0].informativeText.contains(
          QStringLiteral("): 1 study marked incomplete: ") +
          window.tree()->topLevelItem(0)->text(0) + QStringLiteral(", ")))
          << user.alerts[0].informativeText.toStdString();
    });
  // Cut before its first file was stored: its study is in no list, and nothing is said to be
  // marked.
  leaveJournal("fedcba9876543210", "/media/usb", 6, QStringLiteral("1.2.3.4.5.6.7.8.9"));
  user.alerts.clear();
  start([&](DatabaseWindow&) {
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_TRUE(user.alerts[0].informativeText.startsWith(QStringLiteral("/media/usb (started ")))
        << user.alerts[0].informativeText.toStdString();
    EXPECT_TRUE(
        user.alerts[0].informativeText.contains(QStringLiteral("): nothing of it was kept.")))
        << user.alerts[0].informativeText.toStdString();
    EXPECT_FALSE(user.alerts[0].informativeText.contains(QStringLiteral("marked incomplete")))
        << user.alerts[0].informativeText.toStdString();
  });
  // The record of another version: told as one that cannot be read, its study marked, and the
  // row names what takes each mark away.
  leaveJournal("00aa00aa00aa00aa", "/media/dvd", 7, studyUID, "Corvia import journal 2");
  user.alerts.clear();
  start([&](DatabaseWindow& window) {
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].messageText,
              QStringLiteral("The record of an import cannot be read."));
    const QString told = user.alerts[0].informativeText;
    EXPECT_TRUE(told.startsWith(QStringLiteral("/media/dvd (started "))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral(
        "), its record cannot be read (not a journal of this version (its first line is \"Corvia "
        "import journal 2\")): 1 study marked incomplete: ")))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith(
        QStringLiteral("choose File > Mark Study Complete once you know it holds every image.")))
        << told.toStdString();
    ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
    const QStringList tip = shownInToolTip(window.tree()->topLevelItem(0)->toolTip(4)).split('\n');
    ASSERT_EQ(tip.size(), 2) << tip.join('\n').toStdString();
    EXPECT_TRUE(tip[0].startsWith(QStringLiteral("An import of this study from /media/cd")));
    EXPECT_TRUE(tip[0].endsWith(QStringLiteral(
        "was cut short when the program ended: images may be missing. As its record does not "
        "tell which files it found, no import can show it whole: once you know it holds every "
        "image, choose File > Mark Study Complete.")))
        << tip[0].toStdString();
    EXPECT_TRUE(tip[1].startsWith(QStringLiteral("An import of this study from /media/dvd")));
    EXPECT_TRUE(tip[1].endsWith(QStringLiteral("choose File > Mark Study Complete.")))
        << tip[1].toStdString();
  });
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

// Records that may name studies no row can show are told at every start, with their files and
// the step left to the user: one that cannot be read at all (here a folder stands in its place),
// named by when it was last written, and one with a line that is no record (a study line
// damaged), whose study that it does name stays marked.
TEST(DatabaseWindowTest, ARecordThatMayNameStudiesItDoesNotTellIsToldAtEveryStart) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source"));
  hosttesting::StudySpec spec;
  spec.images = 2;
  ASSERT_EQ(hosttesting::writeStudy(source, spec).size(), 2);
  const QString base = dir.filePath(QStringLiteral("db"));
  n2::ScriptedUserInteraction user;
  n2::ScopedUserInteraction scope(&user);
  QString studyUID;
  {
    DicomDatabase database(base);
    ASSERT_EQ(database.addFilesAtPaths({source}).size(), 2);
    studyUID = database.studies()[0]->studyInstanceUID();
  }
  const QString folder = QDir(base).filePath(QStringLiteral(".import-0000000000000001.journal"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString damaged = QDir(base).filePath(QStringLiteral(".import-0000000000000002.journal"));
  {
    QFile journal(damaged);
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(
        "Corvia import journal 1\nstarted 2024-03-05T10:15:00.000Z\nsource /media/cd\n"
        "study " +
        studyUID.toLatin1() + "\nstudy 1.2.84O.7\n");
  }
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    user.alerts.clear();
    startWithWindow(base, [&](DatabaseWindow& window) {
      ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
      EXPECT_EQ(window.tree()->topLevelItem(0)->text(4), QStringLiteral("2 (incomplete)"));
      ASSERT_EQ(user.alerts.size(), 1u);
      EXPECT_EQ(user.alerts[0].messageText,
                QStringLiteral("The records of 2 imports cannot be read."));
      const QStringList lines = user.alerts[0].informativeText.split('\n');
      ASSERT_GE(lines.size(), 5) << lines.join('\n').toStdString();
      EXPECT_TRUE(lines[0].startsWith(QStringLiteral("An import (its record last written ")))
          << lines[0].toStdString();
      EXPECT_TRUE(lines[0].endsWith(QStringLiteral("), its record ") + folder +
                                    QStringLiteral(" cannot be read (a folder): which studies it "
                                                   "stored is not known.")))
          << lines[0].toStdString();
      EXPECT_TRUE(lines[1].startsWith(QStringLiteral("/media/cd (started ")));
      EXPECT_TRUE(lines[1].contains(
          QStringLiteral("), its record ") + damaged +
          QStringLiteral(" cannot be read (damaged: a line of it is no record (\"study "
                         "1.2.84O.7\")): 1 study marked incomplete: ")))
          << lines[1].toStdString();
      EXPECT_TRUE(
          lines[1].endsWith(QStringLiteral(". It may name other studies, which it does not tell.")))
          << lines[1].toStdString();
      EXPECT_TRUE(lines.last().startsWith(QStringLiteral(
          "A record that cannot be read whole may name studies that are not marked")))
          << lines.last().toStdString();
      EXPECT_TRUE(lines.last().endsWith(
          QStringLiteral("or you delete its file once you know those studies hold every image.")))
          << lines.last().toStdString();
    });
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

// A run again that stores every file yet cannot show a cut import's study whole (here its record,
// of an earlier version, does not tell which files it found): the user is told why it stays
// marked and the step that takes the mark away, File > Mark Study Complete, which the row names
// too. Asked first: Escape keeps the mark, Enter (its default button) takes it away for good.
TEST(DatabaseWindowTest, ARunAgainThatCannotShowACutStudyWholeSaysWhyItStaysMarked) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source"));
  hosttesting::StudySpec spec;
  spec.images = 3;
  ASSERT_EQ(hosttesting::writeStudy(source, spec).size(), 3);
  const QString base = dir.filePath(QStringLiteral("db"));
  n2::ScriptedUserInteraction user;
  n2::ScopedUserInteraction scope(&user);
  QString studyUID;
  {
    DicomDatabase database(base);
    BrowserController::currentBrowser()->setDatabase(&database);
    DatabaseWindow window(&database);
    ASSERT_EQ(imported(window, {source}).size(), 3);
    ASSERT_EQ(database.studies().size(), 1);
    studyUID = database.studies()[0]->studyInstanceUID();
  }
  {
    QFile journal(QDir(base).filePath(QStringLiteral(".import-00112233445566ff.journal")));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write("Corvia import journal 1\nstarted 2024-03-05T10:15:00.000Z\nsource " +
                  source.toUtf8() + "\nstudy " + studyUID.toLatin1() + "\n");
  }
  DicomDatabase database(base);
  BrowserController::currentBrowser()->setDatabase(&database);
  DatabaseWindow window(&database);
  user.alerts.clear();
  imported(window, {source});
  ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
  EXPECT_EQ(window.tree()->topLevelItem(0)->text(4), QStringLiteral("3 (incomplete)"));
  ASSERT_EQ(user.alerts.size(), 1u);
  EXPECT_EQ(user.alerts[0].messageText, QStringLiteral("1 study stays marked incomplete."));
  EXPECT_TRUE(user.alerts[0].informativeText.startsWith(window.tree()->topLevelItem(0)->text(0)))
      << user.alerts[0].informativeText.toStdString();
  EXPECT_TRUE(user.alerts[0].informativeText.contains(
      QStringLiteral("Its record does not tell which files it found: no import can show")))
      << user.alerts[0].informativeText.toStdString();
  EXPECT_TRUE(user.alerts[0].informativeText.endsWith(
      QStringLiteral("select it and choose File > Mark Study Complete.")))
      << user.alerts[0].informativeText.toStdString();
  QTreeWidgetItem* row = window.tree()->topLevelItem(0);
  EXPECT_TRUE(shownInToolTip(row->toolTip(4))
                  .endsWith(QStringLiteral(
                      "As its record does not tell which files it found, no import can show it "
                      "whole: once you know it holds every image, choose File > Mark Study "
                      "Complete.")))
      << row->toolTip(4).toStdString();
  QAction* markComplete = nullptr;
  for (QAction* action : window.menuBar()->actions()[0]->menu()->actions())
    if (action->text() == QStringLiteral("&Mark Study Complete…")) markComplete = action;
  ASSERT_NE(markComplete, nullptr);
  EXPECT_FALSE(markComplete->isEnabled());
  window.tree()->setCurrentItem(row->child(0));  // its series
  EXPECT_TRUE(markComplete->isEnabled());
  // Escape picks the button that is not the default.
  for (const int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    user.alerts.clear();
    user.alertAnswers = {answer};
    markComplete->trigger();
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].messageText, QStringLiteral("Mark this study complete?"));
    EXPECT_EQ(user.alerts[0].buttons,
              (QStringList{QStringLiteral("Mark Complete"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(
        user.alerts[0].informativeText.contains(QStringLiteral("does not tell which files")))
        << user.alerts[0].informativeText.toStdString();
    EXPECT_EQ(database.studies()[0]->importIncomplete(), answer != 0);
    // The refresh, queued.
    const QString shown = answer == 0 ? QStringLiteral("3") : QStringLiteral("3 (incomplete)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.tree()->topLevelItem(0)->text(4) == shown; }))
        << window.tree()->topLevelItem(0)->text(4).toStdString();
  }
  EXPECT_FALSE(markComplete->isEnabled());
  EXPECT_TRUE(QDir(base)
                  .entryList({QStringLiteral(".import-*.journal")}, QDir::Files | QDir::Hidden)
                  .isEmpty());
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

// A disk that fills during an import: the files not stored are told with why, and their study,
// shown with what was stored, stays marked incomplete (said at the end, and at the next start).
TEST(DatabaseWindowTest, ADiskThatFillsDuringAnImportIsToldWithTheFilesNotStored) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("spine"));
  ASSERT_EQ(SyntheticStudyGenerator::writeSpine(source).size(), 29);
  n2::testing::SmallDisk disk(dir.filePath(QStringLiteral("disk")), 1200 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  const QString base = QDir(disk.folder()).filePath(QStringLiteral("db"));
  n2::ScriptedUserInteraction user;
  n2::ScopedUserInteraction scope(&user);
  qsizetype stored = 0;
  QString shown;  // the study as the list shows it
  {
    DicomDatabase database(base);
    BrowserController::currentBrowser()->setDatabase(&database);
    DatabaseWindow window(&database);
    // The window shows what was stored by the time the user is told.
    QString shownAtAlert;
    user.onQuestion = [&] {
      shownAtAlert = window.tree()->topLevelItemCount() == 1
                         ? window.tree()->topLevelItem(0)->text(4)
                         : QString();
    };
    stored = imported(window, {source}).size();
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, 29);
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].style, n2::AlertStyle::Warning);
    EXPECT_EQ(
        user.alerts[0].messageText,
        29 - stored == 1
            ? QStringLiteral("1 of 29 files was not stored in the database.")
            : QStringLiteral("%1 of 29 files were not stored in the database.").arg(29 - stored));
    EXPECT_TRUE(user.alerts[0].informativeText.startsWith(
        (29 - stored == 1 ? QStringLiteral("1 file")
                          : QStringLiteral("%1 files").arg(29 - stored)) +
        QStringLiteral(": the disk holding the database is full.\n")))
        << user.alerts[0].informativeText.toStdString();
    EXPECT_EQ(shownAtAlert, QStringLiteral("%1 (incomplete)").arg(stored));
    shown = window.tree()->topLevelItem(0)->text(0);
    EXPECT_TRUE(user.alerts[0].informativeText.contains(
        QStringLiteral("1 study stays marked incomplete: ") + shown + QStringLiteral(", ")))
        << user.alerts[0].informativeText.toStdString();
  }
  // The next start: still marked, and told.
  user.alerts.clear();
  user.onQuestion = nullptr;
  {
    DicomDatabase database(base, DicomDatabase::OpenMode::ReadIndexWhenAsked);
    BrowserController::currentBrowser()->setDatabase(&database);
    DatabaseWindow window(&database);
    QSignalSpy loaded(&database, &DicomDatabase::databaseLoaded);
    window.show();
    ASSERT_TRUE(loaded.wait(10000));
    QCoreApplication::processEvents();  // the telling, queued after the load
    ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(window.tree()->topLevelItem(0)->text(4),
              QStringLiteral("%1 (incomplete)").arg(stored));
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].messageText, QStringLiteral("An import did not store every file."));
    EXPECT_TRUE(user.alerts[0].informativeText.contains(
        QStringLiteral("), files not stored, the disk holding the database was full: 1 study "
                       "marked incomplete: ") +
        shown))
        << user.alerts[0].informativeText.toStdString();
    // The step that completes it.
    const QString tip = shownInToolTip(window.tree()->topLevelItem(0)->toolTip(4));
    EXPECT_TRUE(tip.startsWith(QStringLiteral("An import of this study from ") + source))
        << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral("could not store every file of it: the disk holding "
                                            "the database was full: images may be "
                                            "missing. Import ") +
                             source + QStringLiteral(" again (File > Import) to complete it.")))
        << tip.toStdString();
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

TEST(DatabaseWindowTest, APatientNameInEveryCharacterSetReadsAlikeInTheListAndTheViewer) {
  // The name as stored, then the same text in the database list and the viewer's title; what
  // cannot be decoded shows as U+FFFD and is told in the log.
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
  const auto withoutIsolates = [](QString text) {
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
  };
  for (const hosttesting::PatientNameCase& c : hosttesting::patientNameCases()) {
    SCOPED_TRACE(c.label);
    log.clear();
    QTemporaryDir dir;
    hosttesting::StudySpec spec;
    spec.characterSet = c.characterSet;
    spec.patientNameBytes = c.bytes;
    const QString source = dir.filePath(QStringLiteral("source"));
    ASSERT_EQ(hosttesting::writeStudy(source, spec).size(), 1);
    DicomDatabase database(dir.filePath(QStringLiteral("db")));
    BrowserController::currentBrowser()->setDatabase(&database);
    {
      DatabaseWindow window(&database);
      const QList<DicomImage*> added = imported(window, {source});
      ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
      EXPECT_EQ(withoutIsolates(window.tree()->topLevelItem(0)->text(0)), c.shown);
      ViewerController* viewer = window.openViewer(window.seriesToOpenAfterImport({source}, added));
      ASSERT_TRUE(viewer);
      ASSERT_TRUE(QTest::qWaitFor([viewer] { return viewer->isEverythingLoaded(); }, 20000));
      // As the window system shows it.
      ASSERT_TRUE(viewer->windowHandle());
      const QString title = withoutIsolates(viewer->windowHandle()->title());
      EXPECT_EQ(QString(title).remove(QChar(0x200E)), c.shown + QStringLiteral(" — T2 axial"));
      // Laid out without its isolates (as some window managers do), the title still reads from
      // the left: the name, then the series.
      EXPECT_FALSE(title.isRightToLeft()) << title.toStdString();
      for (ViewerController* v : ViewerController::allViewers()) delete v;
    }
    BrowserController::currentBrowser()->setDatabase(nullptr);
    const bool told = std::any_of(log.cbegin(), log.cend(), [&](const QString& line) {
      return line.startsWith(QLatin1String("*****")) &&
             line.contains(QString::fromLatin1(c.characterSet));
    });
    EXPECT_EQ(told, c.undecodable) << log.join(QLatin1Char('\n')).toStdString();
  }
  n2::setLogSink(previous);
}

TEST(DatabaseWindowTest, ImportOpensTheAcquiredImagesNotADiagramFiledUnderANegativeNumber) {
  QTemporaryDir dir;
  const QString incoming = dir.filePath(QStringLiteral("incoming"));
  hosttesting::StudySpec spec;
  spec.images = 3;
  ASSERT_EQ(hosttesting::writeStudy(incoming, spec).size(), 3);
  const QString base = dir.filePath(QStringLiteral("db"));
  {
    DicomDatabase database(base);
    BrowserController::currentBrowser()->setDatabase(&database);
    {
      DatabaseWindow window(&database);
      const QList<DicomImage*> added = imported(window, {incoming});
      ASSERT_EQ(added.size(), 3);
      // A plug-in files its diagram into the study, as the coronary report does.
      QImage diagram(16, 12, QImage::Format_RGB888);
      diagram.fill(Qt::white);
      DICOMExport e;
      e.setSourceDicomImage(added.first());
      e.setSeriesDescription(QStringLiteral("Corvia Coronary Angiography SR Diagram"));
      e.setSeriesNumber(-271371789);
      ASSERT_TRUE(e.setPixelData(diagram));
      ASSERT_EQ(database.addFilesAtPaths({e.writeDCMFile()}).size(), 1);
      window.refresh();
      const QTreeWidgetItem* study = window.tree()->topLevelItem(0);
      ASSERT_EQ(study->childCount(), 2);
      // First by number, yet not what the study opens with.
      EXPECT_EQ(study->child(0)->text(0), QStringLiteral("Series -271371789"));
      DicomSeries* shown = window.seriesToOpenAfterImport({incoming}, added);
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->name(), QStringLiteral("T2 axial"));
    }
    BrowserController::currentBrowser()->setDatabase(nullptr);
  }
  // A later start with the same import: nothing new, and the study's images again, in a viewer
  // shown at once that reads them in the background (as the program's --import opens it).
  DicomDatabase database(base);
  BrowserController::currentBrowser()->setDatabase(&database);
  {
    DatabaseWindow window(&database);
    const QList<DicomImage*> again = imported(window, {incoming});
    EXPECT_TRUE(again.isEmpty());
    DicomSeries* shown = window.seriesToOpenAfterImport({incoming}, again);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->name(), QStringLiteral("T2 axial"));
    QPointer<ViewerController> viewer = window.openViewer(shown);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isEverythingLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(viewer && viewer->isEverythingLoaded(), 20000);
    EXPECT_EQ(viewer->pixList().size(), 3);
    EXPECT_TRUE(viewer->windowTitle().endsWith(QStringLiteral(" — T2 axial")));
    for (ViewerController* v : ViewerController::allViewers()) delete v;
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

}  // namespace
