// The 2D viewer: a series opened from files or from the database, slice scrolling, window level
// from the file, ROI drawing with the mouse, the view's picture without editing marks, the close
// notice, the Plugins menu running a test plug-in with the viewer, and the host's appearance.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "HostWorkers.h"
#include "PixelStore.h"
#include "SeriesReading.h"
#include "SeriesVolume.h"
#include "ViewerTestSupport.h"
#include "foundation/testing/LineOrder.h"
#include "foundation/testing/ShownText.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/PluginFilter.h"
#include "host/PluginManager.h"
#include "host/ROI.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/ViewerController.h"
#include "host/Wait.h"

namespace {

class ViewerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Opens a shown viewer on a written series.
  ViewerController* openShown(const viewertest::SeriesSpec& spec = {}) {
    paths = viewertest::writeSeries(dir.filePath(QStringLiteral("series")), spec);
    QString error;
    ViewerController* v = ViewerController::newViewerWithFiles(paths, &error);
    EXPECT_NE(v, nullptr) << error.toStdString();
    if (!v) return nullptr;
    v->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
    return v;
  }

  QPoint viewPoint(DCMView* view, double x, double y) {
    return view->imageToView(QPointF(x, y)).toPoint();
  }

  QTemporaryDir dir;
  QStringList paths;
};

TEST_F(ViewerTest, OpensTheSeriesInInstanceOrderWithTheFileWindow) {
  viewertest::SeriesSpec spec;
  spec.reverseInstanceOrder = true;  // file names sort against the instance numbers
  spec.rescaleIntercept = -50;
  ViewerController* v = openShown(spec);
  ASSERT_TRUE(v);
  const QList<DCMPix*> pix = v->pixList();
  ASSERT_EQ(pix.size(), 5);
  ASSERT_EQ(v->roiList().size(), 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(pix[k]->instanceNumber(), k + 1);
    EXPECT_DOUBLE_EQ(pix[k]->sliceLocation(), 3.0 * k);
    EXPECT_FLOAT_EQ(pix[k]->getPixelValue(7, 3), viewertest::storedValue(k, 7, 3) - 50.0f);
  }
  EXPECT_EQ(pix[0]->width(), 20);
  EXPECT_EQ(pix[0]->height(), 16);
  EXPECT_DOUBLE_EQ(pix[0]->savedWL(), 300);
  EXPECT_DOUBLE_EQ(pix[0]->savedWW(), 400);
  EXPECT_DOUBLE_EQ(v->imageView()->curWL(), 300);

  // The window maps centre - width/2 to black and centre + width/2 to white.
  pix[0]->changeWLWW(100, 200);
  const QImage img = pix[0]->image();
  EXPECT_EQ(qGray(img.pixel(0, 0)), 0);  // value -50
  pix[0]->changeWLWW(pix[0]->maxValue() + 1000, 10);
  EXPECT_EQ(qGray(pix[0]->image().pixel(19, 15)), 0);
  pix[0]->changeWLWW(pix[0]->minValue() - 1000, 10);
  EXPECT_EQ(qGray(pix[0]->image().pixel(0, 0)), 255);
}

TEST_F(ViewerTest, ScrollsWithKeysAndWheelWithinTheSeries) {
  ViewerController* v = openShown();
  ASSERT_TRUE(v);
  DCMView* view = v->imageView();
  QObject context;
  QList<int> noticed;
  NotificationCenter::defaultCenter().addObserver(CorviaDCMViewIndexChangedNotification, &context,
                                                  [&](const Notification& n) {
                                                    EXPECT_EQ(n.object, view);
                                                    noticed << view->curImage();
                                                  });

  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(view->curImage(), 1);
  EXPECT_EQ(view->curDCM(), v->pixList()[1]);
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(view->curImage(), 4);
  QTest::keyClick(view, Qt::Key_Down);  // already at the last slice
  EXPECT_EQ(view->curImage(), 4);

  QWheelEvent up(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 240),
                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view, &up);  // two notches back
  EXPECT_EQ(view->curImage(), 2);
  view->setIndex(-7);
  EXPECT_EQ(view->curImage(), 0);
  EXPECT_EQ(noticed, (QList<int>{1, 4, 2, 0}));
}

TEST_F(ViewerTest, DrawsAndMeasuresROIsWithTheMouse) {
  ViewerController* v = openShown();  // 0.5 mm pixels
  ASSERT_TRUE(v);
  DCMView* view = v->imageView();
  view->setIndex(2);
  QObject context;
  QList<ROI*> added;
  NotificationCenter::defaultCenter().addObserver(
      CorviaAddROINotification, &context, [&](const Notification& n) {
        EXPECT_EQ(n.object, view);
        added << notificationObject<ROI>(n, QStringLiteral("ROI"));
      });

  // Length: press, drag, release.
  view->setCurrentTool(tLength);
  QTest::mousePress(view, Qt::LeftButton, {}, viewPoint(view, 2, 2));
  QTest::mouseMove(view, viewPoint(view, 10, 8));
  QTest::mouseMove(view, viewPoint(view, 18, 14));
  QTest::mouseRelease(view, Qt::LeftButton, {}, viewPoint(view, 18, 14));
  ASSERT_EQ(v->roisOfSlice(2).size(), 1);
  ROI* line = v->roisOfSlice(2)[0];
  EXPECT_EQ(line->type(), tLength);
  EXPECT_EQ(line->ROImode(), ROI_selected);
  ASSERT_EQ(line->points().size(), 2);
  const double tolerance = 1.5 / view->scaleValue();  // a view pixel of rounding at each end
  EXPECT_NEAR(line->points()[1].x(), 18, tolerance);
  EXPECT_NEAR(line->points()[1].y(), 14, tolerance);
  const QPointF d = line->points()[1] - line->points()[0];
  EXPECT_NEAR(line->MesureLength(), std::hypot(d.x(), d.y()) * 0.05, 1e-5);
  EXPECT_NEAR(line->MesureLength(), std::hypot(16, 12) * 0.05, 0.05);  // 1 cm
  EXPECT_EQ(line->pix(), v->pixList()[2]);
  EXPECT_EQ(line->curView(), view);

  // A click without a drag makes no line.
  QTest::mouseClick(view, Qt::LeftButton, {}, viewPoint(view, 5, 5));
  EXPECT_EQ(v->roisOfSlice(2).size(), 1);

  // With the selection tool, dragging a handle moves that end; dragging the outline moves the line.
  view->setCurrentTool(0);
  const QList<QPointF> drawn = line->points();
  QTest::mousePress(view, Qt::LeftButton, {}, view->imageToView(drawn[1]).toPoint());
  EXPECT_EQ(line->ROImode(), ROI_selectedModify);
  QTest::mouseMove(view, viewPoint(view, drawn[1].x(), drawn[1].y() + 4));
  QTest::mouseRelease(view, Qt::LeftButton, {}, viewPoint(view, drawn[1].x(), drawn[1].y() + 4));
  EXPECT_EQ(line->ROImode(), ROI_selected);
  EXPECT_EQ(line->points()[0], drawn[0]);
  EXPECT_NEAR(line->points()[1].y(), drawn[1].y() + 4, 2 * tolerance);
  const QList<QPointF> moved = line->points();
  const QPointF middle = (moved[0] + moved[1]) / 2;
  QTest::mousePress(view, Qt::LeftButton, {}, view->imageToView(middle).toPoint());
  QTest::mouseMove(view, view->imageToView(middle + QPointF(3, 0)).toPoint());
  QTest::mouseRelease(view, Qt::LeftButton, {},
                      view->imageToView(middle + QPointF(3, 0)).toPoint());
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(line->points()[i].x(), moved[i].x() + 3, 2 * tolerance);
    EXPECT_NEAR(line->points()[i].y(), moved[i].y(), 2 * tolerance);
  }

  // Closed polygon: three clicks and a double click on the last point.
  view->setCurrentTool(tCPolygon);
  QTest::mouseClick(view, Qt::LeftButton, {}, viewPoint(view, 2, 2));
  QTest::mouseClick(view, Qt::LeftButton, {}, viewPoint(view, 12, 2));
  QTest::mouseClick(view, Qt::LeftButton, {}, viewPoint(view, 12, 12));
  QTest::mouseDClick(view, Qt::LeftButton, {}, viewPoint(view, 2, 12));
  ASSERT_EQ(v->roisOfSlice(2).size(), 2);
  ROI* polygon = v->roisOfSlice(2)[1];
  EXPECT_EQ(polygon->type(), tCPolygon);
  EXPECT_EQ(polygon->points().size(), 4);
  EXPECT_EQ(polygon->ROImode(), ROI_selected);
  EXPECT_NEAR(polygon->roiArea(), 0.25, 0.02);  // 5 mm x 5 mm

  // An open polygon of one point is dropped when the tool changes.
  view->setCurrentTool(tOPolygon);
  QTest::mouseClick(view, Qt::LeftButton, {}, viewPoint(view, 3, 3));
  view->setCurrentTool(t2DPoint);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(v->roisOfSlice(2).size(), 2);

  QTest::mouseClick(view, Qt::LeftButton, {}, viewPoint(view, 4.5, 6.5));
  ASSERT_EQ(v->roisOfSlice(2).size(), 3);
  EXPECT_EQ(v->roisOfSlice(2)[2]->type(), t2DPoint);
  EXPECT_EQ(added.size(), 5);  // line, dropped click, polygon, dropped polygon, point
  EXPECT_EQ(added[0], line);

  // Delete removes the selected ROI after announcing it.
  int removed = 0;
  NotificationCenter::defaultCenter().addObserver(CorviaRemoveROINotification, &context,
                                                  [&](const Notification& n) {
                                                    EXPECT_EQ(n.object, v->roisOfSlice(2)[2]);
                                                    ++removed;
                                                  });
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(v->roisOfSlice(2).size(), 2);

  // Every ROI type paints without trouble, with and without its text.
  auto* text = new ROI(tText, v->pixList()[2]);
  text->setPoints({{5, 5}});
  text->setName(QStringLiteral("Lesion A"));
  v->addROI(text, 2);
  polygon->setDisplayTextualData(false);
  EXPECT_FALSE(view->grab().isNull());
  EXPECT_FALSE(v->addROI(new ROI(tText, nullptr, v), 99));

  // An ROI a plug-in deletes itself leaves the slice list.
  delete text;
  EXPECT_EQ(v->roisOfSlice(2).size(), 2);
}

// The status bar tells an ROI as it stands once the observers of its release have had it: one
// they changed (a point put back) by its new measure, one they removed (a new line refused),
// like one the user deletes, not at all.
TEST_F(ViewerTest, TheStatusBarTellsAnROIAsItStandsAfterTheObserversOfItsRelease) {
  ViewerController* v = openShown();  // 0.5 mm pixels
  ASSERT_TRUE(v);
  DCMView* view = v->imageView();
  view->setIndex(2);
  enum class Observer { Keeps, PutsBack, Removes };
  Observer observer = Observer::Keeps;
  QObject context;
  NotificationCenter::defaultCenter().addObserver(
      CorviaROIChangeNotification, &context, [&](const Notification& n) {
        auto* roi = qobject_cast<ROI*>(n.object.data());
        if (!roi || n.userInfo.value(QStringLiteral("action")).toString() != "mouseUp") return;
        if (observer == Observer::Removes) ROI::deleteROI(roi);
        if (observer == Observer::PutsBack)  // as a line 1 cm long, 20 pixels down
          roi->setPoints({{2, 2}, {2, 22}});
      });
  // Each ends with the release `then` sees.
  const auto drawLine = [&](Observer then) {
    view->setCurrentTool(tLength);
    QTest::mousePress(view, Qt::LeftButton, {}, viewPoint(view, 2, 2));
    QTest::mouseMove(view, viewPoint(view, 20, 20));
    QTest::mouseMove(view, viewPoint(view, 42, 2));
    observer = then;
    QTest::mouseRelease(view, Qt::LeftButton, {}, viewPoint(view, 42, 2));
  };
  const auto drawPolygon = [&](Observer then) {
    view->setCurrentTool(tOPolygon);
    QTest::mouseClick(view, Qt::LeftButton, {}, viewPoint(view, 2, 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, viewPoint(view, 42, 2));
    observer = then;
    QTest::keyClick(view, Qt::Key_Return);
  };
  const auto dragEnd = [&](Observer then) {
    drawLine(Observer::Keeps);
    view->setCurrentTool(0);
    QTest::mousePress(view, Qt::LeftButton, {}, viewPoint(view, 42, 2));
    QTest::mouseMove(view, viewPoint(view, 42, 30));
    observer = then;
    QTest::mouseRelease(view, Qt::LeftButton, {}, viewPoint(view, 42, 30));
  };
  const struct {
    const char* what;
    std::function<void(Observer)> draw;
    Observer observer;
    QString told;  // how the status bar ends
  } cases[] = {
      {"a new line kept", drawLine, Observer::Keeps, QStringLiteral("Length: 2.000 cm")},
      {"a new line refused", drawLine, Observer::Removes, QString()},
      {"a new line put back", drawLine, Observer::PutsBack, QStringLiteral("Length: 1.000 cm")},
      {"a new polygon refused at Return", drawPolygon, Observer::Removes, QString()},
      {"an end dragged, put back", dragEnd, Observer::PutsBack,
       QStringLiteral(" — Length: 1.000 cm")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (ROI* roi : v->roisOfSlice(2)) ROI::deleteROI(roi);
    c.draw(c.observer);
    observer = Observer::Keeps;
    const QString shown = v->statusBar()->currentMessage();
    EXPECT_TRUE(c.told.isEmpty() ? shown.isEmpty() : shown.endsWith(c.told)) << shown.toStdString();
  }
  // The selected line deleted by the user.
  for (ROI* roi : v->roisOfSlice(2)) ROI::deleteROI(roi);
  drawLine(Observer::Keeps);
  EXPECT_EQ(v->statusBar()->currentMessage(), QStringLiteral("Length: 2.000 cm"));
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(v->statusBar()->currentMessage(), QString());
}

TEST_F(ViewerTest, ThePictureOfAViewShowsNoHandlesOfASelectedROI) {
  ViewerController* v = openShown();
  ASSERT_TRUE(v);
  DCMView* view = v->imageView();
  view->setIndex(1);
  auto* oval = new ROI(tOval, v->pixList()[1]);
  oval->setROIRect(QRectF(4, 4, 10, 8));
  oval->setDisplayTextualData(false);
  ASSERT_TRUE(v->addROI(oval, 1));
  oval->setROIMode(ROI_sleep);
  const QImage bare = view->nsimage();
  const QImage screenBare = view->grab().toImage();
  oval->setROIMode(ROI_selected);
  // On the screen the selected oval has its handles; its picture is the one of the oval alone.
  EXPECT_NE(view->grab().toImage(), screenBare);
  EXPECT_EQ(view->nsimage(), bare);
  // The view still shows them afterwards.
  EXPECT_NE(view->grab().toImage(), screenBare);
}

TEST_F(ViewerTest, PatientNamesAreDecodedWithTheFilesCharacterSet) {
  // Specific Character Set, the name's bytes, the name shown. The viewer (title, overlay) and
  // the database read the same name.
  struct Case {
    const char* set;
    const char* bytes;
    QString shown;
  };
  const Case cases[] = {
      {"ISO_IR 192", "M\xC3\xBCller^J\xC3\xBCrgen", QStringLiteral("M\u00FCller J\u00FCrgen")},
      {"ISO_IR 100", "M\xFCller^J\xFCrgen", QStringLiteral("M\u00FCller J\u00FCrgen")},
      {nullptr, "Doe^Jane", QStringLiteral("Doe Jane")},
      // ISO 8859-5 (Cyrillic) and ISO 8859-7 (Greek), converted by ICU.
      {"ISO_IR 144", "\xB8\xD2\xD0\xDD\xDE\xD2^\xB8\xD2\xD0\xDD",
       QStringLiteral("\u0418\u0432\u0430\u043D\u043E\u0432 \u0418\u0432\u0430\u043D")},
      {"ISO_IR 126", "\xC4\xE9\xEF\xED\xF5\xF3\xE9\xEF\xF2",
       QStringLiteral("\u0394\u03B9\u03BF\u03BD\u03C5\u03C3\u03B9\u03BF\u03C2")},
      // A set nobody knows: what is not ASCII shown as U+FFFD, never an empty name nor another
      // text.
      {"ISO_IR 999", "M\xFCller", QStringLiteral("M\uFFFDller")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set ? c.set : "(none)");
    viewertest::SeriesSpec spec;
    spec.slices = 1;
    spec.characterSet = c.set;
    spec.patientName = c.bytes;
    const QStringList files =
        viewertest::writeSeries(dir.filePath(QStringLiteral("charset%1").arg(n++)), spec);
    QString error;
    ViewerController* v = ViewerController::newViewerWithFiles(files, &error);
    ASSERT_TRUE(v) << error.toStdString();
    const QString plainTitle = v->windowTitle().remove(QChar(0x2068)).remove(QChar(0x2069));
    EXPECT_TRUE(plainTitle.startsWith(c.shown + QStringLiteral(" \u2014 ")))
        << plainTitle.toStdString();
    EXPECT_EQ(v->pixList()[0]->patientName().replace(QLatin1Char('^'), QLatin1Char(' ')), c.shown);
    DicomHeaderFields header;
    ASSERT_TRUE(DicomHeaderReader::readFile(files[0], &header, &error)) << error.toStdString();
    EXPECT_EQ(header.patientName, c.shown);
    v->close();
  }
}

TEST_F(ViewerTest, ADirectionControlInANameStopsAtTheNamesEnd) {
  // A name with a right-to-left override nobody closed: the series description after it in the
  // title keeps its order (its characters run left to right on the line).
  viewertest::SeriesSpec spec;
  spec.slices = 1;
  spec.characterSet = "ISO_IR 192";
  spec.patientName = "Doe^\xE2\x80\xAEJane";
  spec.description = "Series";
  const QStringList files = viewertest::writeSeries(dir.filePath(QStringLiteral("rlo")), spec);
  QString error;
  ViewerController* v = ViewerController::newViewerWithFiles(files, &error);
  ASSERT_TRUE(v) << error.toStdString();
  const auto descriptionRunsLeftToRight = [](const QString& text) {
    return n2::testing::runsLeftToRight(text, QStringLiteral("Series"));
  };
  EXPECT_TRUE(descriptionRunsLeftToRight(v->windowTitle()));
  // Without the isolation the override would have reversed it.
  EXPECT_FALSE(
      descriptionRunsLeftToRight(v->windowTitle().remove(QChar(0x2068)).remove(QChar(0x2069))));
  v->close();
}

// A right-to-left override in a series description or an ROI's name reverses that text only:
// shown reversed back by the override, each draws the very view the plain text does, the slice
// location under the description and the measurement under the name in their order.
TEST_F(ViewerTest, ADirectionControlInADescriptionOrAnROINameStopsAtItsEnd) {
  QImage views[2];
  for (const bool overridden : {false, true}) {
    SCOPED_TRACE(overridden ? "overridden" : "plain");
    viewertest::SeriesSpec spec;
    spec.slices = 1;
    spec.characterSet = "ISO_IR 192";
    spec.description = overridden ? "\xE2\x80\xAEXA 2T" : "T2 AX";
    const QStringList files =
        viewertest::writeSeries(dir.filePath(overridden ? "overridden" : "plain"), spec);
    QString error;
    ViewerController* v = ViewerController::newViewerWithFiles(files, &error);
    ASSERT_TRUE(v) << error.toStdString();
    v->resize(500, 400);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    auto* length = new ROI(tLength, v->pixList()[0]);
    length->setPoints({{2, 2}, {12, 10}});
    length->setName(overridden ? QStringLiteral("\u202Eba") : QStringLiteral("ab"));
    ASSERT_TRUE(v->addROI(length, 0));
    views[overridden] = v->imageView()->grab().toImage();
    v->close();
  }
  EXPECT_EQ(views[true], views[false]);
}

// A series description or a patient name too long for its corner, even without a blank, stops
// short of the orientation letter of its edge ("P" at the bottom, "A" at the top), shortened in
// its middle: around each letter the view is drawn as with short texts.
TEST_F(ViewerTest, CornerTextsStopShortOfTheOrientationLetters) {
  QImage views[2];
  QStringList letters;
  QFont font;
  for (const bool long_ : {false, true}) {
    SCOPED_TRACE(long_ ? "long texts" : "short texts");
    viewertest::SeriesSpec spec;
    spec.slices = 1;
    spec.description = long_ ? "AXIAL_T2_TSE_FAT_SAT_HIGH_RESOLUTION_POST_CONTRAST_3MM" : "T2";
    spec.patientName = long_ ? "VERYLONGFAMILYNAMEWITHOUTANYBLANKATALL^GIVENNAMES" : "Doe^Jo";
    const QStringList files = viewertest::writeSeries(dir.filePath(long_ ? "long" : "short"), spec);
    QString error;
    ViewerController* v = ViewerController::newViewerWithFiles(files, &error);
    ASSERT_TRUE(v) << error.toStdString();
    v->imageView()->setFixedSize(400, 300);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    views[long_] = v->imageView()->grab().toImage();
    letters = v->imageView()->getOrientationStrings();
    font = v->imageView()->font();
    v->close();
  }
  ASSERT_EQ(letters, QStringList({"R", "L", "A", "P"}));
  ASSERT_EQ(views[0].size(), QSize(400, 300));
  QFont letterFont = font;
  letterFont.setPixelSize(15);
  letterFont.setBold(true);
  QFont cornerFont = font;
  cornerFont.setPixelSize(12);
  const int line = QFontMetrics(cornerFont).lineSpacing();
  const QRect inner = QRect(QPoint(0, 0), views[0].size()).adjusted(6, 4, -6, -4);
  const auto around = [&](const QString& letter, int top) {
    const int width = QFontMetrics(letterFont).horizontalAdvance(letter);
    return QRect(inner.center().x() - width / 2 - 1, top, width + 3, 2 * line + 2);
  };
  // The name runs towards the top letter from the right, the description towards the bottom
  // one from the left.
  const struct {
    QRect letter;
    int towards;
  } edges[] = {{around(letters[2], inner.top()), 1},
               {around(letters[3], inner.bottom() - 2 * line - 1), -1}};
  for (const auto& [r, towards] : edges) {
    SCOPED_TRACE(r.y());
    EXPECT_TRUE(views[true].copy(r) == views[false].copy(r));
    // The long text comes close to the letter.
    const QRect beside = r.translated(towards * (r.width() + 10), 0);
    EXPECT_FALSE(views[true].copy(beside) == views[false].copy(beside));
  }
}

TEST_F(ViewerTest, UnreadableFilesAreSkippedAndReported) {
  viewertest::SeriesSpec spec;
  spec.slices = 2;
  QStringList files = viewertest::writeSeries(dir.filePath(QStringLiteral("s")), spec);
  QFile junk(dir.filePath(QStringLiteral("junk.dcm")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(300, 'x'));
  junk.close();

  // A header that promises more pixels than the file holds.
  QFile good(files[0]);
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  QByteArray bytes = good.readAll();
  good.close();
  QFile cut(dir.filePath(QStringLiteral("cut.dcm")));
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(bytes.left(bytes.size() - 200));
  cut.close();

  QString error;
  ViewerController* v = ViewerController::newViewerWithFiles(
      files +
          QStringList{junk.fileName(), cut.fileName(), dir.filePath(QStringLiteral("missing.dcm"))},
      &error);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->pixList().size(), 2);
  // The window says how many it shows of how many, each file left out at hand with why.
  const QStringList unreadable = v->unreadableFiles();
  EXPECT_EQ(unreadable.size(), 3);
  for (const QString& name : {junk.fileName(), cut.fileName()})
    EXPECT_EQ(unreadable.filter(name + QStringLiteral(": ")).size(), 1) << name.toStdString();
  const auto* shown = v->findChild<QLabel*>(QStringLiteral("unreadableFiles"));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->text().contains(QStringLiteral(">2 of 5 images shown<")))
      << shown->text().toStdString();
  EXPECT_EQ(n2::testing::shownInToolTip(shown->toolTip()), unreadable.join(QLatin1Char('\n')));
  // A second viewer of the same files shares the first one's reading, and tells as much.
  ViewerController* again = ViewerController::newViewerWithFiles(
      files +
          QStringList{junk.fileName(), cut.fileName(), dir.filePath(QStringLiteral("missing.dcm"))},
      &error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->unreadableFiles(), unreadable);
  const auto* shownAgain = again->findChild<QLabel*>(QStringLiteral("unreadableFiles"));
  ASSERT_TRUE(shownAgain);
  EXPECT_EQ(shownAgain->text(), shown->text());
  delete again;
  delete v;
  v = ViewerController::newViewerWithFiles(files, &error);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->unreadableFiles().isEmpty());
  EXPECT_FALSE(v->findChild<QLabel*>(QStringLiteral("unreadableFiles")));
  delete v;

  EXPECT_EQ(ViewerController::newViewerWithFiles({junk.fileName(), cut.fileName()}, &error),
            nullptr);
  EXPECT_TRUE(error.contains(QStringLiteral("junk.dcm"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("cut.dcm"))) << error.toStdString();
}

// A slice that cannot be read leaves a gap in the series: the MPR's refusal says so first, and
// what the gap does to the spacing after it. A refusal the gap does not cause (another slice of
// another size) is said for what it is, and the file that cannot be read after it.
TEST_F(ViewerTest, TheMPRRefusalNamesTheSliceThatCannotBeRead) {
  const QString reason = QStringLiteral(
      ": its Number of Frames \"abc\" is not a whole number from 1 to 2147483647, so its frames "
      "are not known");
  const struct {
    const char* name;
    bool smallerSlice;  // slice 8 of 8 x 10 pixels
    const char* refusal;
  } cases[] = {
      {"a gap", false,
       "This series cannot be reformatted: 1 of its 12 files cannot be read (%1); without it, its "
       "slices are unevenly spaced."},
      {"a gap and images of two sizes", true,
       "This series cannot be reformatted: its images have different sizes; besides, 1 of its 12 "
       "files cannot be read (%1)."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    viewertest::SeriesSpec spec;
    spec.slices = 12;
    const QStringList files =
        viewertest::writeSeries(dir.filePath(QStringLiteral("s%1").arg(n++)), spec);
    {
      DcmFileFormat ff;
      ASSERT_TRUE(ff.loadFile(QFile::encodeName(files[5]).constData()).good());
      ff.getDataset()->putAndInsertString(DCM_NumberOfFrames, "abc");
      ASSERT_TRUE(ff.saveFile(QFile::encodeName(files[5]).constData()).good());
    }
    if (c.smallerSlice) {
      DcmFileFormat ff;
      ASSERT_TRUE(ff.loadFile(QFile::encodeName(files[8]).constData()).good());
      DcmDataset* ds = ff.getDataset();
      ds->putAndInsertUint16(DCM_Rows, 8);
      ds->putAndInsertUint16(DCM_Columns, 10);
      const std::vector<Uint16> pixels(80, 100);
      ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), 80);
      ASSERT_TRUE(ff.saveFile(QFile::encodeName(files[8]).constData()).good());
    }
    QString error;
    ViewerController* v = ViewerController::newViewerWithFiles(files, &error);
    ASSERT_TRUE(v) << error.toStdString();
    EXPECT_EQ(v->pixList().size(), 11);
    const auto* shown = v->findChild<QLabel*>(QStringLiteral("unreadableFiles"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text().contains(QStringLiteral("11 of 12 images shown")));
    EXPECT_EQ(v->openMPRViewer(&error), nullptr);
    EXPECT_EQ(error, QString::fromLatin1(c.refusal).arg(files[5] + reason));
    delete v;
  }
}

// A series whose images together need more memory than a viewer may take is not opened (rather
// than shown with slices missing), and the refusal names its size; what the files hold is counted,
// not what they claim: 16-bit images take 2 bytes a pixel.
TEST_F(ViewerTest, SeriesTooLargeForOneViewerIsNotOpened) {
  viewertest::SeriesSpec spec;
  spec.slices = 4;  // 16 x 20 pixels each: 640 bytes once read
  spec.rows = 160;  // 6,400 bytes each, 25,600 the series
  const QStringList files = viewertest::writeSeries(dir.filePath(QStringLiteral("s")), spec);
  const qint64 limit = ViewerController::pixelMemoryLimit();
  EXPECT_GE(limit, qint64(1) << 30);  // half the memory: 2,000 slices of 512 x 512 and more
  ViewerController::setPixelMemoryLimit(3 * 6400);
  QString error;
  EXPECT_EQ(ViewerController::newViewerWithFiles(files, &error), nullptr);
  EXPECT_TRUE(error.contains(QStringLiteral("more than a viewer may take"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("needs about 1 MiB"))) << error.toStdString();
  ViewerController::setPixelMemoryLimit(4 * 6400);
  ViewerController* v = ViewerController::newViewerWithFiles(files, &error);
  ASSERT_TRUE(v) << error.toStdString();
  EXPECT_EQ(v->pixList().size(), 4);
  delete v;
  ViewerController::setPixelMemoryLimit(0);
  EXPECT_EQ(ViewerController::pixelMemoryLimit(), limit);
}

// Opened as the database window opens a series, the viewer shows at once and reads its images on
// other threads: until they are in, it is no displayed viewer; a series that cannot be shown
// closes the window and says why; Cancel (closing) stops the reading.
TEST_F(ViewerTest, ASeriesOpenedInTheBackgroundShowsAtOnceAndReadsMeanwhile) {
  viewertest::SeriesSpec spec;
  spec.slices = 12;
  paths = viewertest::writeSeries(dir.filePath(QStringLiteral("series")), spec);
  QStringList failures;
  const auto failed = [&failures](const QString& why) { failures << why; };
  QPointer<ViewerController> v =
      ViewerController::openFilesInBackground(paths, QStringLiteral("T2 axial"), failed);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->isVisible());
  EXPECT_FALSE(v->isEverythingLoaded());
  EXPECT_TRUE(v->pixList().isEmpty());
  EXPECT_FALSE(ViewerController::getDisplayed2DViewers().contains(v.data()));
  QTRY_VERIFY_WITH_TIMEOUT(v->isEverythingLoaded(), 20000);
  EXPECT_EQ(v->pixList().size(), 12);
  EXPECT_TRUE(v->windowTitle().endsWith(QStringLiteral("T2 axial")))
      << v->windowTitle().toStdString();
  EXPECT_TRUE(ViewerController::getDisplayed2DViewers().contains(v.data()));
  EXPECT_TRUE(v->openMPRViewer());
  EXPECT_TRUE(failures.isEmpty());
  v->close();

  QFile junk(dir.filePath(QStringLiteral("junk.dcm")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(300, 'x'));
  junk.close();
  v = ViewerController::openFilesInBackground({junk.fileName()}, QStringLiteral("junk"), failed);
  QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 20000);
  EXPECT_TRUE(failures.front().contains(QStringLiteral("junk.dcm")))
      << failures.front().toStdString();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(v.isNull());

  v = ViewerController::openFilesInBackground(paths, QStringLiteral("T2 axial"), failed);
  v->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(v.isNull());
  QCoreApplication::processEvents();
  EXPECT_EQ(failures.size(), 1);
}

// Two viewers of one series hold its values once: the second reads nothing, its images are its own
// (its window) over the same values, and so the volume of its MPR and 3D viewers is the first
// one's; the values go with the last viewer. Files written anew under the same names are another
// series, and so is a file rewritten in place with its size and modification time put back.
TEST_F(ViewerTest, TwoViewersOfOneSeriesHoldItsValuesOnce) {
  viewertest::SeriesSpec spec;
  spec.slices = 6;
  paths = viewertest::writeSeries(dir.filePath(QStringLiteral("series")), spec);
  const qint64 before = PixelStore::bytesMapped();
  QString error;
  ViewerController* one = ViewerController::newViewerWithFiles(paths, &error);
  ASSERT_TRUE(one) << error.toStdString();
  const qint64 series = PixelStore::bytesMapped() - before;
  ASSERT_GT(series, 0);
  ViewerController* two = ViewerController::newViewerWithFiles(paths, &error);
  ASSERT_TRUE(two) << error.toStdString();
  EXPECT_EQ(PixelStore::bytesMapped() - before, series);

  const QList<DCMPix*> first = one->pixList(), second = two->pixList();
  ASSERT_EQ(second.size(), 6);
  ASSERT_EQ(first.size(), 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_NE(second[k], first[k]);
    EXPECT_EQ(second[k]->srcFile(), first[k]->srcFile());
    EXPECT_FLOAT_EQ(second[k]->getPixelValue(7, 3), float(viewertest::storedValue(k, 7, 3)));
  }
  first[0]->changeWLWW(10, 20);
  EXPECT_DOUBLE_EQ(second[0]->wl(), 300);
  {
    const auto a = SeriesVolume::fromImages(first), b = SeriesVolume::fromImages(second);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(b->sharesImageValues());
    EXPECT_EQ(b->data(), a->data());
  }

  delete one;  // the second viewer keeps the values
  EXPECT_EQ(PixelStore::bytesMapped() - before, series);
  EXPECT_FLOAT_EQ(second[5]->getPixelValue(19, 15), float(viewertest::storedValue(5, 19, 15)));
  delete two;
  EXPECT_EQ(PixelStore::bytesMapped(), before);

  // The same names, new files (each renamed over the old one while a viewer shows the old ones).
  one = ViewerController::newViewerWithFiles(paths, &error);
  ASSERT_TRUE(one) << error.toStdString();
  spec.rescaleIntercept = -50;
  const QStringList written = viewertest::writeSeries(dir.filePath(QStringLiteral("new")), spec);
  ASSERT_EQ(written.size(), paths.size());
  for (qsizetype k = 0; k < paths.size(); ++k)
    ASSERT_EQ(::rename(QFile::encodeName(written[k]).constData(),
                       QFile::encodeName(paths[k]).constData()),
              0);
  two = ViewerController::newViewerWithFiles(paths, &error);
  ASSERT_TRUE(two) << error.toStdString();
  EXPECT_EQ(PixelStore::bytesMapped() - before, 2 * series);
  EXPECT_FLOAT_EQ(two->pixList()[2]->getPixelValue(7, 3),
                  float(viewertest::storedValue(2, 7, 3)) - 50.0f);
  EXPECT_FLOAT_EQ(one->pixList()[2]->getPixelValue(7, 3), float(viewertest::storedValue(2, 7, 3)));

  // Slice 2's last pixel rewritten in place (same file, same size) and its modification time
  // put back, as a tool that keeps times does: a viewer opened then reads it again.
  const QByteArray name = QFile::encodeName(paths[2]);
  struct stat was {};
  ASSERT_EQ(::stat(name.constData(), &was), 0);
  QFile file(paths[2]);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  file.close();
  bytes[bytes.size() - 2] = char(0x34);
  bytes[bytes.size() - 1] = char(0x02);  // 0x0234: 564
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();
  const struct timespec times[2] = {was.st_atim, was.st_mtim};
  // The change time moves on with the clock's tick: the times are put back until it has.
  struct stat now {};
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0 &&
               ::stat(name.constData(), &now) == 0 &&
               (now.st_ctim.tv_sec != was.st_ctim.tv_sec ||
                now.st_ctim.tv_nsec != was.st_ctim.tv_nsec);
      },
      5000));
  ASSERT_EQ(now.st_ino, was.st_ino);
  ASSERT_EQ(now.st_size, was.st_size);
  ASSERT_TRUE(now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
              now.st_mtim.tv_nsec == was.st_mtim.tv_nsec);
  ViewerController* three = ViewerController::newViewerWithFiles(paths, &error);
  ASSERT_TRUE(three) << error.toStdString();
  EXPECT_FLOAT_EQ(three->pixList()[2]->getPixelValue(19, 15), 564.0f - 50.0f);
  EXPECT_FLOAT_EQ(two->pixList()[2]->getPixelValue(19, 15),
                  float(viewertest::storedValue(2, 19, 15)) - 50.0f);
}

// A viewer opened while another reads the same series waits for that reading instead of reading
// again, and the first one's Cancel (closing it) does not stop it.
TEST_F(ViewerTest, AViewerOpenedWhileAnotherReadsTheSeriesTakesThatReading) {
  viewertest::SeriesSpec spec;
  spec.slices = 12;
  paths = viewertest::writeSeries(dir.filePath(QStringLiteral("series")), spec);
  const qint64 before = PixelStore::bytesMapped();
  QStringList failures;
  const auto failed = [&failures](const QString& why) { failures << why; };
  QPointer<ViewerController> a =
      ViewerController::openFilesInBackground(paths, QStringLiteral("a"), failed);
  QPointer<ViewerController> b =
      ViewerController::openFilesInBackground(paths, QStringLiteral("b"), failed);
  a->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(a.isNull());
  ASSERT_TRUE(QTest::qWaitFor([&] { return b && b->isEverythingLoaded(); }, 20000));
  EXPECT_EQ(b->pixList().size(), 12);
  EXPECT_TRUE(failures.isEmpty());
  const qint64 series = PixelStore::bytesMapped() - before;
  EXPECT_GT(series, 0);
  QString error;
  ViewerController* c = ViewerController::newViewerWithFiles(paths, &error);
  ASSERT_TRUE(c) << error.toStdString();
  EXPECT_EQ(PixelStore::bytesMapped() - before, series);
  for (int k = 0; k < 12; ++k)
    EXPECT_FLOAT_EQ(c->pixList()[k]->getPixelValue(7, 3), b->pixList()[k]->getPixelValue(7, 3));
}

// The nice value of the calling thread.
int threadNiceness() {
  return ::getpriority(PRIO_PROCESS, id_t(::gettid()));
}

// A helper of the workers' pool that took a part of a parallelFor call made on this thread: its
// nice value as it took it, and which thread it is.
struct PoolHelper {
  int niceness;
  pid_t thread;
};

// The helper that took a part of a parallelFor call made on this thread; none when no helper came
// (each part waits for the other's thread, a while at most, so that the caller cannot take both).
std::optional<PoolHelper> helperOfACall() {
  const std::thread::id caller = std::this_thread::get_id();
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::mutex mutex;
    std::condition_variable arrived;
    int parts = 0;
    std::optional<PoolHelper> helper;
    hostworkers::parallelFor(
        2, 1,
        [&](size_t, size_t) {
          std::unique_lock lock(mutex);
          if (std::this_thread::get_id() != caller)
            helper = PoolHelper{threadNiceness(), ::gettid()};
          ++parts;
          arrived.notify_all();
          arrived.wait_for(lock, std::chrono::seconds(5), [&] { return parts == 2; });
        },
        2);
    if (helper) return helper;
  }
  return std::nullopt;
}

// Where long work runs, the threads it starts and the helpers of its parallel calls (at the
// program's own nice value, the main thread's), and the helpers of the calls of a thread made
// nicer and of the GUI thread's before and after it (each at its caller's; where the two differ,
// none of the nicer thread's helps the GUI thread). Seen by their nice values alone, one set of
// helpers for both would pass where the test may raise a thread made nicer (as root), and fail
// only where it may not. One line per difference.
QStringList prioritiesBesideTheProgram() {
  const int program = threadNiceness();
  const int nicer = std::min(program + 10, 19);
  QStringList wrong;
  const auto expect = [&](const char* what, std::optional<int> seen, int wanted) {
    if (seen != wanted)
      wrong << QStringLiteral("program at %1: %2 at %3, not %4")
                   .arg(program)
                   .arg(QLatin1String(what))
                   .arg(seen ? QString::number(*seen) : QStringLiteral("(no helper came)"))
                   .arg(wanted);
  };
  const auto niceness = [](const std::optional<PoolHelper>& h) {
    return h ? std::optional(h->niceness) : std::nullopt;
  };
  // The GUI thread's call first: the pool's thread (one on two processors) is made by it.
  const std::optional<PoolHelper> before = helperOfACall();
  expect("a helper of the GUI thread", niceness(before), program);
  std::optional<int> own, started;
  std::optional<PoolHelper> helper;
  hostworkers::LongWork::start([&](const hostworkers::LongWork&) {
    own = threadNiceness();
    std::thread([&] { started = threadNiceness(); }).join();
    helper = helperOfACall();
  })->waitForFinished();
  expect("long work", own, program);
  expect("a thread long work started", started, program);
  expect("a helper of long work", niceness(helper), program);
  std::optional<PoolHelper> nicerHelper;
  std::thread([&] {
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), nicer);
    nicerHelper = helperOfACall();
  }).join();
  expect("a helper of a thread made nicer", niceness(nicerHelper), nicer);
  // The nicer thread lowered no helper the GUI thread's calls then wait for.
  const std::optional<PoolHelper> after = helperOfACall();
  expect("a helper of the GUI thread after the nicer thread's call", niceness(after), program);
  for (const std::optional<PoolHelper>& gui : {before, after}) {
    if (nicer != program && gui && nicerHelper && gui->thread == nicerHelper->thread) {
      wrong << QStringLiteral("program at %1: a helper of a nicer thread helps the GUI thread too")
                   .arg(program);
      break;
    }
  }
  return wrong;
}

// Long work (a series read, a 3D or MPR preparation) is what a user waits for in a window: it
// runs at the program's own nice value, beside the GUI thread, and so do the threads it starts
// and the helpers of its parallel parts (below the program, any other program on the machine
// would come first). The helpers of a call run at its caller's value, so that the GUI thread
// never waits on a helper a nicer thread lowered. Tried as the program was started, then in a
// process of its own made nicer (a nice value goes back down only with a privilege).
TEST(LongWorkTest, RunsAtTheProgramsPriorityAndSoDoTheThreadsItStartsAndItsHelpers) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QStringList wrong;
        for (int program : {5, 19}) {
          if (program < threadNiceness()) continue;
          ::setpriority(PRIO_PROCESS, id_t(::getpid()), program);
          wrong << prioritiesBesideTheProgram();
        }
        std::fputs(qPrintable(wrong.join(QLatin1Char('\n'))), stderr);
        std::fflush(stderr);
        std::_Exit(wrong.isEmpty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  const QStringList wrong = prioritiesBesideTheProgram();
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

// Every long work gets a thread at once, however many others are under way (more than there are
// processors): a window of the Viewers menu opening while other windows prepare their renderings
// waits for none of them.
TEST(LongWorkTest, StartsAtOnceWhileMoreWorksThanProcessorsAreUnderWay) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false, ran = false;
  std::vector<std::shared_ptr<hostworkers::LongWork>> works;
  for (int k = 0; k < 2 * std::max(2, QThread::idealThreadCount()); ++k)
    works.push_back(hostworkers::LongWork::start([&](const hostworkers::LongWork&) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return release; });
    }));
  works.push_back(hostworkers::LongWork::start([&](const hostworkers::LongWork&) {
    std::lock_guard lock(mutex);
    ran = true;
    changed.notify_all();
  }));
  bool startedAtOnce = false;
  {
    std::unique_lock lock(mutex);
    startedAtOnce = changed.wait_for(lock, std::chrono::seconds(20), [&] { return ran; });
    release = true;
  }
  changed.notify_all();
  for (const auto& work : works) work->waitForFinished();
  EXPECT_TRUE(startedAtOnce);
}

// The threads of long work left idle end after a while (shortened here): a session that opened
// many windows at once leaves no crowd of threads behind, and the next work gets a thread at once
// all the same.
TEST(LongWorkTest, IdleThreadsEnd) {
  // Seen from outside the pool: the process's threads that bear its name (cut to 15 bytes).
  const auto threadsOfLongWork = [] {
    int n = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
      QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
      n += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "corviahost long";
    }
    return n;
  };
  hostworkers::setLongWorkIdleTimeout(50);
  // A work for every thread idle already (which waits as long as it began waiting with) and more:
  // each thread of the pool then waits anew.
  const int count = threadsOfLongWork() + 6;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  bool release = false;
  std::vector<std::shared_ptr<hostworkers::LongWork>> works;
  for (int k = 0; k < count; ++k)
    works.push_back(hostworkers::LongWork::start([&](const hostworkers::LongWork&) {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    }));
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return running == count; });
  }
  EXPECT_GE(threadsOfLongWork(), count);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  for (const auto& work : works) work->waitForFinished();
  EXPECT_TRUE(QTest::qWaitFor([&] { return threadsOfLongWork() == 0; }, 20000))
      << threadsOfLongWork() << " threads of long work left";
  bool ran = false;
  hostworkers::LongWork::start([&](const hostworkers::LongWork&) {
    ran = true;
  })->waitForFinished();
  EXPECT_TRUE(ran);
  hostworkers::setLongWorkIdleTimeout(30000);
}

// At the end of a read each image finds the record of its file: one look-up an image in a hash
// of the records' files, so that a series of thousands of slices costs the same per slice as a
// small one (counted here in comparisons of files, which a search of every record for every
// image would make by the million).
struct CountedFile {
  int id;
  static inline long compared = 0;
  bool operator==(const CountedFile& other) const {
    ++compared;
    return id == other.id;
  }
};
struct CountedFileHash {
  size_t operator()(const CountedFile& f) const { return std::hash<int>()(f.id); }
};

TEST(SeriesRecordsTest, EachImageFindsItsRecordInOneLookUp) {
  using File = CountedFile;
  constexpr int kSlices = 3000;
  std::vector<File> images, records;
  for (int i = 0; i < kSlices; ++i) {
    images.push_back({i});
    records.push_back({kSlices - 1 - i});  // another order
  }
  images.push_back({-1});            // an image without a record
  records.push_back({kSlices + 1});  // a record without an image
  records.push_back({7});            // listed twice: the last one
  File::compared = 0;
  const std::vector<qsizetype> at =
      positionsIn<std::vector<File>, CountedFileHash>(images, records);
  EXPECT_LE(File::compared, 2 * long(images.size() + records.size()));
  ASSERT_EQ(at.size(), images.size());
  int wrong = 0;
  for (int i = 0; i < kSlices; ++i)
    wrong += at[size_t(i)] != (i == 7 ? kSlices + 1 : kSlices - 1 - i);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(at.back(), -1);
}

TEST_F(ViewerTest, ClosingLeavesTheDisplayedListBeforeTheNotice) {
  ViewerController* first = openShown();
  ASSERT_TRUE(first);
  QString error;
  ViewerController* second = ViewerController::newViewerWithFiles(paths, &error);
  ASSERT_TRUE(second);
  EXPECT_EQ(ViewerController::getDisplayed2DViewers(), QList<ViewerController*>{first});
  second->show();
  EXPECT_EQ(ViewerController::getDisplayed2DViewers(), (QList<ViewerController*>{first, second}));

  QObject context;
  QList<QList<ViewerController*>> displayedAtNotice;
  NotificationCenter::defaultCenter().addObserver(
      CorviaCloseViewerNotification, &context, [&](const Notification& n) {
        EXPECT_EQ(n.object, first);
        displayedAtNotice << ViewerController::getDisplayed2DViewers();
      });
  QPointer<ViewerController> guard = first;
  first->close();
  EXPECT_EQ(displayedAtNotice, (QList<QList<ViewerController*>>{{second}}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(ViewerController::allViewers(), QList<ViewerController*>{second});
}

TEST_F(ViewerTest, PluginsMenuRunsThePlugInWithTheViewer) {
  PluginManager::shared().loadPluginsInFolders({QStringLiteral(CORVIA_TEST_PLUGIN_DIR)});
  ViewerController* v = openShown();
  ASSERT_TRUE(v);
  QMenu* alphaMenu = nullptr;
  for (QAction* a : v->pluginsMenu()->actions())
    if (a->menu() && a->text() == QLatin1String("CorviaTestAlpha")) alphaMenu = a->menu();
  ASSERT_TRUE(alphaMenu);
  QAction* run = nullptr;
  for (QAction* a : alphaMenu->actions())
    if (a->text() == QLatin1String("Run")) run = a;
  ASSERT_TRUE(run);

  QObject context;
  QList<Notification> ran;
  NotificationCenter::defaultCenter().addObserver(QStringLiteral("CorviaTestPluginRan"), &context,
                                                  [&](const Notification& n) { ran << n; });
  run->trigger();
  ASSERT_EQ(ran.size(), 1);
  EXPECT_EQ(ran[0].object, v);
  EXPECT_EQ(ran[0].userInfo.value("menu").toString(), QStringLiteral("Run"));
  EXPECT_EQ(ran[0].userInfo.value("studyUID").toString(), v->studyInstanceUID());
  EXPECT_FALSE(v->studyInstanceUID().isEmpty());

  const LoadedPlugin* alpha =
      PluginManager::shared().pluginNamed(QStringLiteral("CorviaTestAlpha"));
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->filter->viewerController(), v);
  v->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(alpha->filter->viewerController(), nullptr);  // never dangling

  // In French the item reads as the plug-in's French table has it, and runs the same item.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  ViewerController* french = openShown();
  QLocale::setDefault(previous);
  ASSERT_TRUE(french);
  QStringList items;
  for (QAction* a : french->pluginsMenu()->actions())
    if (a->menu() && a->text() == QLatin1String("CorviaTestAlpha"))
      for (QAction* item : a->menu()->actions()) items << item->text();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items.first(), QStringLiteral("Lancer")) << items.join(", ").toStdString();
  ran.clear();
  for (QAction* a : french->pluginsMenu()->actions())
    if (a->menu() && a->text() == QLatin1String("CorviaTestAlpha"))
      a->menu()->actions().first()->trigger();
  ASSERT_EQ(ran.size(), 1);
  EXPECT_EQ(ran[0].userInfo.value("menu").toString(), QStringLiteral("Run"));
  french->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  PluginManager::shared().unloadAll();
}

TEST_F(ViewerTest, OpensTheSyntheticStudyFromTheDatabase) {
  QString error;
  SyntheticStudyGenerator::Options options;
  options.slices = 6;
  options.size = 64;
  const QStringList files =
      SyntheticStudyGenerator::write(dir.filePath(QStringLiteral("synth")), options, &error);
  ASSERT_EQ(files.size(), 6) << error.toStdString();
  DicomDatabase db(dir.filePath(QStringLiteral("db")));
  db.addFilesAtPaths({dir.filePath(QStringLiteral("synth"))});
  ASSERT_EQ(db.studies().size(), 1);
  DicomStudy* study = db.studies()[0];
  ASSERT_FALSE(study->series().isEmpty());
  DicomSeries* series = study->series()[0];

  QObject context;
  QList<DicomStudy*> studyAtLoadNotice;
  NotificationCenter::defaultCenter().addObserver(
      CorviaViewerControllerDidLoadImagesNotification, &context, [&](const Notification& n) {
        if (auto* viewer = qobject_cast<ViewerController*>(n.object))
          studyAtLoadNotice << viewer->currentStudy();
      });
  ViewerController* v = ViewerController::newViewerForSeries(series, &error);
  ASSERT_TRUE(v) << error.toStdString();
  EXPECT_EQ(v->currentStudy(), study);
  QCoreApplication::processEvents();
  EXPECT_EQ(studyAtLoadNotice, QList<DicomStudy*>{study});
  EXPECT_EQ(v->imageView()->studyObj(), study);
  ASSERT_EQ(v->pixList().size(), 6);
  for (DCMPix* pix : v->pixList()) {
    ASSERT_TRUE(pix->imageObj());
    EXPECT_EQ(pix->imageObj()->sopInstanceUID(), pix->sopInstanceUID());
    EXPECT_TRUE(pix->hasPixelSpacing());
    EXPECT_EQ(pix->width(), 64);
  }
  // Slices ascend in location, and the image has contrast in its window.
  for (int k = 1; k < 6; ++k)
    EXPECT_GT(v->pixList()[k]->sliceLocation(), v->pixList()[k - 1]->sliceLocation());
  const QImage img = v->pixList()[3]->image();
  int lo = 255, hi = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      lo = std::min(lo, qGray(img.pixel(x, y)));
      hi = std::max(hi, qGray(img.pixel(x, y)));
    }
  EXPECT_LT(lo, 40);
  EXPECT_GT(hi, 150);
  delete v;
}

TEST(WaitTest, PanelShowsProgressAndGoesAwayWhenClosed) {
  QPointer<Wait> wait = Wait::showWithString(QStringLiteral("Creating the report..."), 5, false);
  ASSERT_TRUE(wait);
  EXPECT_TRUE(wait->isVisible());
  EXPECT_EQ(Wait::openPanelCount(), 1);
  for (int i = 0; i < 5; ++i) wait->incrementBy(1);
  EXPECT_DOUBLE_EQ(wait->progress(), 5);
  EXPECT_FALSE(wait->aborted());
  wait->close();
  EXPECT_EQ(Wait::openPanelCount(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(wait.isNull());
}

// Plug-ins read the appearance flag at every drawing: a change repaints every widget at once.
TEST(HostAppearanceTest, AChangeRepaintsEveryWidgetWithTheNewFlag) {
  struct Probe : QWidget {
    bool paintedDark = false;
    int paints = 0;
    void paintEvent(QPaintEvent*) override {
      paintedDark = gDarkAppearance;
      ++paints;
    }
  } probe;
  probe.resize(40, 30);
  probe.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
  const auto paintedAs = [&probe](bool dark, int after) {
    QElapsedTimer clock;
    clock.start();
    while (!(probe.paints > after && probe.paintedDark == dark) && clock.elapsed() < 10000)
      QTest::qWait(10);
    return probe.paints > after && probe.paintedDark == dark;
  };
  ASSERT_TRUE(paintedAs(gDarkAppearance, 0));
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark);
    const int before = probe.paints;
    HostApplication::setDarkAppearance(dark);
    EXPECT_EQ(HostApplication::darkAppearance(), dark);
    EXPECT_TRUE(paintedAs(dark, before));
  }
}

}  // namespace
