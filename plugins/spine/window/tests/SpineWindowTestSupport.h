#pragma once
// Fixtures of the filter's tests: an application with private per-user folders, the synthetic
// lumbar spine study in a fresh database per test, viewers opened on its series with views of
// 512 x 512 (two view pixels per image pixel, so mouse points fall on exact pixels), a scripted
// user and a filter as the host makes it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <ostream>
#include <vector>

#include "SeriesWriter.h"
#include "VertalignFilter.h"
#include "VertalignWindowController.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "foundation/testing/QStringPrinting.h"
#include "host/BrowserController.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/ROI.h"
#include "host/SRAnnotation.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/ViewerController.h"

inline void PrintTo(const QPointF& p, std::ostream* os) {
  *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace spinetest {

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    static QTemporaryDir root;
    n2::testing::isolateProcessEnvironment(root.path());
    static int argc = 1;
    static char name[] = "spine_window_test";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    // The synthetic study, written once for the program.
    studyFiles = SyntheticStudyGenerator::writeSpine(root.filePath(QStringLiteral("source")));
    ASSERT_EQ(studyFiles.size(), 29);
  }
  static inline QStringList studyFiles;
  QApplication* app = nullptr;
};

// Set up once per program, however many of its files include this header.
inline ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new Environment);

// The synthetic study in a database of its own, the filter and a scripted user.
class SpineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    n2::UserDefaults::standard().removeObjectForKey(QStringLiteral("VertalignDrawMode-2"));
    n2::UserDefaults::standard().removeObjectForKey(QStringLiteral("VertalignDrawMode--1"));
    n2::UserDefaults::standard().removeObjectForKey(
        QStringLiteral("kVertalignCustomStudyDescriptionSearchTerms"));
    database = std::make_unique<DicomDatabase>(dir.filePath(QStringLiteral("db")));
    database->addFilesAtPaths(Environment::studyFiles);
    ASSERT_EQ(database->studies().size(), 1);
    study = database->studies().first();
    BrowserController::currentBrowser()->setDatabase(database.get());
    filter = std::make_unique<vertalign::VertalignFilter>();
    filter->initPlugin();
  }

  void TearDown() override {
    filter.reset();
    for (ViewerController* v : ViewerController::allViewers()) {
      v->close();
      delete v;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BrowserController::currentBrowser()->setDatabase(nullptr);
  }

  DicomSeries* series(const QString& description) const {
    for (DicomSeries* s : study->series())
      if (s->name() == description) return s;
    return nullptr;
  }

  // Opens a shown viewer of the series (a 512 x 512 view) and lets it announce its images.
  ViewerController* open(const QString& description) { return openSeries(series(description)); }
  ViewerController* openSeries(DicomSeries* s) {
    QString error;
    ViewerController* v = ViewerController::newViewerForSeries(s, &error);
    EXPECT_TRUE(v) << error.toStdString();
    if (!v) return nullptr;
    v->imageView()->setFixedSize(512, 512);
    v->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
    v->imageView()->scaleToFit();
    QCoreApplication::processEvents();
    return v;
  }
  ViewerController* openSagittal(int slice = 4) {
    ViewerController* v = open(QStringLiteral("T2 TSE SAG"));
    if (v) v->imageView()->setIndex(slice);
    return v;
  }

  // Runs a menu entry of the plug-in from `viewer`, as the host's Plugins menu does.
  long choose(ViewerController* viewer, const QString& title = QStringLiteral("Labels")) {
    filter->setViewerController(viewer);
    return filter->filterImage(title);
  }

  // The view point of image point p (two view pixels per image pixel).
  static QPoint at(DCMView* view, QPointF p) { return view->imageToView(p).toPoint(); }

  // Draws a length line with the mouse, as the user does.
  static void drawLine(DCMView* view, QPointF from, QPointF to, int steps = 4) {
    QTest::mousePress(view, Qt::LeftButton, {}, at(view, from));
    for (int i = 1; i <= steps; ++i)
      QTest::mouseMove(view, at(view, from + (to - from) * (double(i) / steps)));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, to));
    QCoreApplication::processEvents();
  }

  static QList<ROI*> tagged(ViewerController* viewer, const QString& tag, int slice = -1) {
    QList<ROI*> found;
    const QList<QList<ROI*>>& lists = viewer->roiList();
    for (int i = 0; i < lists.size(); ++i) {
      if (slice >= 0 && i != slice) continue;
      for (ROI* roi : lists[i])
        if (roi->stringTags().contains(tag) && !found.contains(roi)) found << roi;
    }
    return found;
  }
  static QStringList names(const QList<ROI*>& rois) {
    QStringList n;
    for (ROI* roi : rois) n << roi->name();
    return n;
  }

  // The SR images of the plug-in's series, oldest first.
  QList<DicomImage*> storedStates() const {
    QList<DicomImage*> images;
    for (DicomSeries* s : study->CorviaSRSeries())
      if (s->id() == vertalign::VertalignFilter::kSeriesNumber &&
          s->name() == vertalign::VertalignFilter::kSeriesDescription)
        images += s->images();
    return images;
  }
  std::optional<vertalign::SavedState> latestState() const {
    DicomImage* image = study->SRImageWithSeriesID(vertalign::VertalignFilter::kSeriesNumber,
                                                   vertalign::VertalignFilter::kSeriesDescription);
    if (!image) return std::nullopt;
    return vertalign::SavedStateCodec::decode(
        SRAnnotation(image->completePathResolved()).dataEncapsulated());
  }

  QTemporaryDir dir;
  std::unique_ptr<DicomDatabase> database;
  DicomStudy* study = nullptr;
  n2::ScriptedUserInteraction user;
  n2::ScopedUserInteraction scopedUser{&user};
  std::unique_ptr<vertalign::VertalignFilter> filter;
};

}  // namespace spinetest
