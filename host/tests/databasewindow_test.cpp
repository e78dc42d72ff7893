// The program's database window: a double click on a series opens one viewer of it.

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "DatabaseWindow.h"
#include "ViewerTestSupport.h"
#include "host/BrowserController.h"
#include "host/DicomDatabase.h"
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
    QList<DicomImage*> added = window.importPaths({incoming});
    added += window.importPaths({dir.filePath(QStringLiteral("later"))});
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
    const QList<DicomImage*> again = window.importPaths({incoming});
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(window.seriesToOpenAfterImport({incoming}, again), first);
    EXPECT_EQ(window.seriesToOpenAfterImport({dir.filePath(QStringLiteral("none"))}, {}), nullptr);
  }
  BrowserController::currentBrowser()->setDatabase(nullptr);
}

}  // namespace
