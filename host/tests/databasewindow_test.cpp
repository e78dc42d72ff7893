// The program's database window: a double click on a series opens one viewer of it; an import
// names the series to show even when its files were imported before.

#include <gtest/gtest.h>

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

}  // namespace
