// The program's database window: a double click on a series opens one viewer of it; a study that
// arrives while the program runs is shown without a restart, and kept for the next start; an
// import names the series to show even when its files were imported before.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "DatabaseWindow.h"
#include "ViewerTestSupport.h"
#include "host/BrowserController.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/ViewerController.h"

namespace {

auto* const kEnv = ::testing::AddGlobalTestEnvironment(new viewertest::QtEnvironment);

TEST(DatabaseWindowTest, DoubleClickOnASeriesOpensOneViewer) {
  QTemporaryDir dir;
  viewertest::writeSeries(dir.filePath(QStringLiteral("incoming")));
  DicomDatabase database(dir.filePath(QStringLiteral("db")));
  BrowserController::currentBrowser()->setDatabase(&database);
  {
    DatabaseWindow window(&database);
    window.importPaths({dir.filePath(QStringLiteral("incoming"))});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* tree = window.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* series = tree->topLevelItem(0)->child(0);
    ASSERT_TRUE(series);
    tree->expandAll();
    const QPoint at = tree->visualItemRect(series).center();
    // A double click as the window system delivers it: a click, then the double click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(ViewerController::allViewers().size(), 1);
    for (ViewerController* v : ViewerController::allViewers()) delete v;
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

// A second start imports the same folders again: nothing is added, and the series shown is
// still the one of the first folder named.
TEST(DatabaseWindowTest, ImportOfKnownFoldersStillNamesTheSeriesToShow) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
  const QString empty = dir.filePath(QStringLiteral("empty"));
  viewertest::writeSeries(a);
  viewertest::writeSeries(b);
  QDir().mkpath(empty);
  DicomDatabase database(dir.filePath(QStringLiteral("db")));
  BrowserController::currentBrowser()->setDatabase(&database);
  {
    DatabaseWindow window(&database);
    const QList<DicomImage*> first = window.importPaths({a, b});
    ASSERT_FALSE(first.isEmpty());
    DicomSeries* seriesOfA = window.seriesToShowAfterImport({a, b}, first);
    ASSERT_TRUE(seriesOfA);
    EXPECT_EQ(seriesOfA, first.first()->series());

    EXPECT_TRUE(window.importPaths({b, a}).isEmpty());
    DicomSeries* again = window.seriesToShowAfterImport({empty, b, a}, {});
    ASSERT_TRUE(again);
    EXPECT_NE(again, seriesOfA);  // b's, the first path that holds a known study
    EXPECT_EQ(window.seriesToShowAfterImport({a}, {}), seriesOfA);
    EXPECT_EQ(window.seriesToShowAfterImport({empty}, {}), nullptr);
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

TEST(DatabaseWindowTest, AStudyArrivingWhileTheProgramRunsIsShownAndKept) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("db"));
  {
    // As the program opens its database and window.
    DicomDatabase database(base, DicomDatabase::OpenMode::ReadChangesLater);
    database.startWatchingIncomingDir();
    DatabaseWindow window(&database);
    window.show();
    database.readChangedFilesInBackground();
    ASSERT_EQ(window.tree()->topLevelItemCount(), 0);
    // A receiver writes a series elsewhere and moves it into the incoming folder.
    const QString received = dir.filePath(QStringLiteral("received"));
    ASSERT_EQ(viewertest::writeSeries(received).size(), 5);
    ASSERT_TRUE(QDir().rename(received, QDir(database.incomingDirPath()).filePath("series")));
    for (QDeadlineTimer deadline(20000);
         !deadline.hasExpired() && window.tree()->topLevelItemCount() == 0;)
      QTest::qWait(50);
    ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(window.tree()->topLevelItem(0)->text(4), QStringLiteral("5"));
  }
  // The next start finds it in the index, without reading a header.
  DicomDatabase reopened(base, DicomDatabase::OpenMode::ReadChangesLater);
  EXPECT_EQ(reopened.filesWaitingToBeRead(), 0);
  EXPECT_EQ(reopened.numberOfImages(), 5);
}

}  // namespace
