// ROI measurements: centimetres from the image's pixel spacing, the viewer's text in millimetres
// under "ROIPreferMM", the change notices, and what an ROI asks of the view that shows it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QTemporaryDir>
#include <cmath>

#include "ViewerTestSupport.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "host/DCMPix.h"
#include "host/NotificationCenter.h"
#include "host/ROI.h"
#include "host/ROIDisplay.h"

namespace {

class ROITest : public ::testing::Test {
 protected:
  void SetUp() override {
    n2::UserDefaults::standard().removeObjectForKey(QStringLiteral("ROIPreferMM"));
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    n2::UserDefaults::standard().removeObjectForKey(QStringLiteral("ROIPreferMM"));
  }
  std::unique_ptr<DCMPix> load(const viewertest::SeriesSpec& spec) {
    const QStringList paths = viewertest::writeSeries(dir.filePath(QStringLiteral("s")), spec);
    QString error;
    auto frames = DCMPix::loadFile(paths.value(0), &error);
    EXPECT_EQ(frames.size(), 1u) << error.toStdString();
    return frames.empty() ? nullptr : std::move(frames.front());
  }
  QTemporaryDir dir;
};

viewertest::SeriesSpec oneSlice(double rowSpacing, double columnSpacing) {
  viewertest::SeriesSpec s;
  s.slices = 1;
  s.spacingRow = rowSpacing;
  s.spacingColumn = columnSpacing;
  return s;
}

TEST_F(ROITest, MeasuresInCentimetresFromNonSquarePixelSpacing) {
  // Rows 1.0 mm apart, columns 0.5 mm apart: x runs at 0.5 mm per pixel, y at 1.0 mm.
  auto pix = load(oneSlice(1.0, 0.5));
  ASSERT_TRUE(pix);
  EXPECT_DOUBLE_EQ(pix->pixelSpacingX(), 0.5);
  EXPECT_DOUBLE_EQ(pix->pixelSpacingY(), 1.0);

  const QList<QPointF> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    long type;
    QList<QPointF> points;
    double cm;
    double cm2;
  } cases[] = {
      {tLength, {{0, 0}, {20, 0}}, 1.0, 0},                  // 20 px * 0.5 mm
      {tLength, {{0, 0}, {0, 20}}, 2.0, 0},                  // 20 px * 1.0 mm
      {tLength, {{0, 0}, {6, 4}}, 0.5, 0},                   // hypot(3 mm, 4 mm)
      {tOPolygon, square, (5 + 10 + 5) / 10.0, 50 / 100.0},  // three sides; closed for its area
      {tCPolygon, square, 30 / 10.0, 50 / 100.0},            // four sides; 5 mm x 10 mm
      {t2DPoint, {{3, 3}}, 0, 0},
      {tText, {{3, 3}}, 0, 0},
      {tLength, {{4, 4}}, 0, 0},  // a single point has no length
  };
  for (const Case& c : cases) {
    ROI roi(c.type, pix.get());
    roi.setPoints(c.points);
    EXPECT_NEAR(roi.MesureLength(), c.cm, 1e-6) << "type " << c.type;
    EXPECT_FLOAT_EQ(roi.length(), roi.MesureLength());
    EXPECT_NEAR(roi.roiArea(), c.cm2, 1e-6) << "type " << c.type;
  }
}

TEST_F(ROITest, LengthAndAreaKindsMeasureAsTheirTypeSays) {
  auto pix = load(oneSlice(0.5, 0.5));  // 0.5 mm pixels: a 10 mm side is 20 pixels
  ASSERT_TRUE(pix);
  const QList<QPointF> openSquare = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};  // three sides drawn
  const QRectF box(QPointF(4, 6), QSizeF(20, 20));
  struct Case {
    long type;
    double cm;   // length
    double cm2;  // area
  } cases[] = {
      {tLength, 1.0, 0},              // the first side only
      {tRectangle, 4.0, 1.0},         // perimeter and area of the box
      {tOval, M_PI * 1.0, M_PI / 4},  // circle of 10 mm
      {tOPolygon, 3.0, 1.0},          // open: three sides long, closed by the last side
      {tCPolygon, 4.0, 1.0},
      {tPencil, 4.0, 1.0},
      {tPlain, 4.0, 1.0},
      {tFilledArea, 4.0, 1.0},
  };
  for (const Case& c : cases) {
    ROI roi(c.type, pix.get());
    if (c.type == tRectangle || c.type == tOval)
      roi.setROIRect(box);
    else if (c.type == tLength)
      roi.setPoints(openSquare.mid(0, 2));
    else
      roi.setPoints(openSquare);
    EXPECT_NEAR(roi.MesureLength(), c.cm, 1e-5) << "type " << c.type;
    EXPECT_NEAR(roi.roiArea(), c.cm2, 1e-5) << "type " << c.type;
    // New ROIs carry the host's "Unnamed", which the viewer does not show.
    EXPECT_EQ(roi.name(), QStringLiteral("Unnamed"));
    EXPECT_TRUE(ROI::isUnnamed(roi.name()));
  }
  EXPECT_FALSE(ROI::isUnnamed(QStringLiteral("Annulus")));
  EXPECT_TRUE(ROI::isUnnamed(QString()));

  // A rectangle or oval keeps its box whatever way it is given, and its points outline it.
  ROI oval(tOval, pix.get());
  oval.setROIRect(QRectF(QPointF(24, 26), QPointF(4, 6)));  // corners in the other order
  EXPECT_EQ(oval.rect(), box);
  ROI copy(tOval, pix.get());
  copy.setPoints(oval.points());
  EXPECT_EQ(copy.rect(), box);
  EXPECT_FLOAT_EQ(copy.roiArea(), oval.roiArea());
}

TEST_F(ROITest, NewROIsTakeTheHostsUnnamedInTheUsersLanguage) {
  auto pix = load(oneSlice(0.5, 0.5));
  const n2::Bundle previous = n2::Bundle::main();
  n2::Bundle::setMain(n2::Bundle(QStringLiteral(CORVIA_SOURCE_DIR "/host/resources")));
  const QLocale locale;
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  ROI roi(tOval, pix.get());
  EXPECT_EQ(roi.name(), QStringLiteral("Sans nom"));
  // Either form stays hidden in the viewer, and a plug-in may rename either.
  EXPECT_TRUE(ROI::isUnnamed(QStringLiteral("Sans nom")));
  EXPECT_TRUE(ROI::isUnnamed(QStringLiteral("Unnamed")));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(ROI(tOval, pix.get()).name(), QStringLiteral("Unnamed"));
  QLocale::setDefault(locale);
  n2::Bundle::setMain(previous);
}

TEST_F(ROITest, TextFollowsTheMillimetrePreference) {
  auto pix = load(oneSlice(0.5, 0.5));
  ASSERT_TRUE(pix);
  ROI line(tLength, pix.get());
  line.setPoints({{0, 0}, {30, 40}});  // 50 px = 25 mm
  ROI area(tCPolygon, pix.get());
  area.setPoints({{0, 0}, {20, 0}, {20, 20}, {0, 20}});  // 10 mm square

  EXPECT_EQ(line.measurementText(), QStringLiteral("Length: 2.500 cm"));
  EXPECT_EQ(area.measurementText(), QStringLiteral("Area: 1.000 cm²  Length: 4.000 cm"));
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"), true);
  EXPECT_EQ(line.measurementText(), QStringLiteral("Length: 25.00 mm"));
  EXPECT_EQ(area.measurementText(), QStringLiteral("Area: 100.0 mm²  Length: 40.00 mm"));
  // The stored measurement stays in centimetres whatever the display unit.
  EXPECT_FLOAT_EQ(line.MesureLength(), 2.5f);
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"), false);
  EXPECT_EQ(line.measurementText(), QStringLiteral("Length: 2.500 cm"));
}

TEST_F(ROITest, WithoutPixelSpacingMeasuresNothingAndShowsPixels) {
  viewertest::SeriesSpec spec = oneSlice(1, 1);
  spec.withSpacing = false;
  auto pix = load(spec);
  ASSERT_TRUE(pix);
  EXPECT_FALSE(pix->hasPixelSpacing());
  ROI line(tLength, pix.get());
  line.setPoints({{0, 0}, {3, 4}});
  EXPECT_EQ(line.MesureLength(), 0.0f);
  EXPECT_EQ(line.measurementText(), QStringLiteral("Length: 5.0 pix"));
  ROI area(tCPolygon, pix.get());
  area.setPoints({{0, 0}, {2, 0}, {2, 2}});
  EXPECT_EQ(area.roiArea(), 0.0f);
}

TEST_F(ROITest, PointShowsThePixelValueAfterRescale) {
  viewertest::SeriesSpec spec = oneSlice(0.5, 0.5);
  spec.rescaleSlope = 2;
  spec.rescaleIntercept = -1000;
  auto pix = load(spec);
  ASSERT_TRUE(pix);
  ROI point(t2DPoint, pix.get());
  point.setPoints({{3.7, 2.2}});  // pixel (3, 2)
  const double expected = 2.0 * viewertest::storedValue(0, 3, 2) - 1000;
  EXPECT_EQ(point.measurementText(), QStringLiteral("Value: %1").arg(expected, 0, 'f', 1));
}

TEST_F(ROITest, EveryChangePostsTheChangeNotice) {
  auto pix = load(oneSlice(0.5, 0.5));
  ROI roi(tLength, pix.get());
  QObject context;
  int notices = 0;
  NotificationCenter::defaultCenter().addObserver(CorviaROIChangeNotification, &context,
                                                  [&](const Notification& n) {
                                                    EXPECT_EQ(n.object, &roi);
                                                    ++notices;
                                                  });
  roi.setPoints({{0, 0}, {1, 1}});
  roi.addPoint({2, 2});
  roi.setName(QStringLiteral("Annulus"));
  roi.setName(QStringLiteral("Annulus"));  // unchanged: no notice
  roi.setROIMode(ROI_drawing);
  EXPECT_EQ(notices, 4);
}

// A view as an ROI sees it: what it was asked, in order.
class RecordingDisplay : public QObject, public ROIDisplay {
 public:
  explicit RecordingDisplay(QStringList* asked) : m_asked(asked) {}
  DCMView* displayingView() override { return nullptr; }
  QObject* displayObject() override { return this; }
  void redrawROIs() override { *m_asked << QStringLiteral("redraw"); }
  void removeROI(ROI* roi, bool postNotification) override {
    *m_asked << (postNotification ? QStringLiteral("remove with notice %1")
                                  : QStringLiteral("remove silently %1"))
                    .arg(roi->name());
  }

 private:
  QStringList* m_asked;
};

TEST_F(ROITest, AsksItsViewToRedrawAndRemoveItUntilTheViewIsGone) {
  auto pix = load(oneSlice(0.5, 0.5));
  QStringList asked;
  auto display = std::make_unique<RecordingDisplay>(&asked);
  auto* first = new ROI(tLength, pix.get());
  auto* second = new ROI(tText, pix.get());
  first->setName(QStringLiteral("first"));
  second->setName(QStringLiteral("second"));
  first->setCurView(display.get());
  second->setCurView(display.get());

  first->setColor(Qt::red);
  first->setThickness(3);
  first->setDisplayTextualData(false);
  ROI::deleteROI(first);  // the view's source removes it, with the notice, and deletes it
  QPointer<ROI> secondGuard = second;
  ROI::deleteROIs({second, second}, false);
  EXPECT_EQ(asked, QStringList({"redraw", "redraw", "redraw", "remove with notice first",
                                "remove silently second"}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(secondGuard.isNull());  // a silent removal deletes it itself
  delete first;                       // stands in for the source's deletion

  // Once the view is gone the ROI has none, and asks nothing of it.
  ROI kept(tLength, pix.get());
  kept.setCurView(display.get());
  display.reset();
  asked.clear();
  kept.setColor(Qt::green);
  EXPECT_EQ(kept.curView(), nullptr);
  EXPECT_TRUE(asked.isEmpty());
}

}  // namespace
