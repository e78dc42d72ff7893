// The program's database window: a double click on a series opens one viewer of it.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "DatabaseWindow.h"
#include "ViewerTestSupport.h"
#include "host/BrowserController.h"
#include "host/DicomDatabase.h"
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

}  // namespace
