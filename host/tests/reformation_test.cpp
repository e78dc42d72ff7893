// The reformation viewers without a display: series that can or cannot be reformatted, planes
// sampled where their geometry says, orientation letters, ROIs kept per plane position and
// removed when a plane turns, the curved reformation and its transverse planes, the capture
// calls of the report plug-ins (annotation level, nsimage, isKeyView), the window order seen by
// a plug-in, and the 3D camera's angles.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineF>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "HostModules.h"
#include "SeriesVolume.h"
#include "ViewerTestSupport.h"
#include "VolumeReslicer.h"
#include "foundation/Alerts.h"
#include "host/CPRController.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/HostApplication.h"
#include "host/MPRController.h"
#include "host/NotificationCenter.h"
#include "host/PluginManager.h"
#include "host/ROI.h"
#include "host/VRController.h"
#include "host/ViewerController.h"

namespace {

// A series whose stored values rise linearly with the voxel indices (storedValue), so every
// value is a linear function of the patient position that linear sampling reproduces exactly.
viewertest::SeriesSpec linearSpec() {
  viewertest::SeriesSpec s;
  s.rows = 24;
  s.columns = 28;
  s.slices = 9;
  s.sliceStep = 1.5;
  s.spacingRow = 0.5;
  s.spacingColumn = 0.5;
  return s;
}

// The value of the linear series at a patient point (NaN outside it).
double linearValueAt(const viewertest::SeriesSpec& s, const QVector3D& p) {
  const double* o = s.orientation;
  const QVector3D row(o[0], o[1], o[2]), column(o[3], o[4], o[5]);
  const QVector3D normal = QVector3D::crossProduct(row, column);
  const std::array<double, 3> origin = viewertest::slicePosition(s, 0);
  const QVector3D d = p - QVector3D(origin[0], origin[1], origin[2]);
  const double x = QVector3D::dotProduct(d, row) / s.spacingColumn;
  const double y = QVector3D::dotProduct(d, column) / s.spacingRow;
  const double k = QVector3D::dotProduct(d, normal) / s.sliceStep;
  const double eps = 1e-6;
  if (x < -eps || y < -eps || k < -eps || x > s.columns - 1 + eps || y > s.rows - 1 + eps ||
      k > s.slices - 1 + eps)
    return std::nan("");
  return 100 * k + 10 * y + x;
}

// The patient position of pixel (i, j) of an oriented image (its first pixel's centre is the
// image position).
QVector3D patientOf(const DCMPix* pix, double i, double j) {
  const auto& o = pix->orientation();
  return QVector3D(pix->originX(), pix->originY(), pix->originZ()) +
         QVector3D(o[0], o[1], o[2]) * float(i * pix->pixelSpacingX()) +
         QVector3D(o[3], o[4], o[5]) * float(j * pix->pixelSpacingY());
}

// Checks every pixel of `pix` that lies inside the series against the linear values; returns
// how many were checked.
int expectLinear(const viewertest::SeriesSpec& s, const DCMPix* pix, const char* what) {
  int checked = 0;
  for (int j = 0; j < pix->height(); ++j)
    for (int i = 0; i < pix->width(); ++i) {
      const double expected = linearValueAt(s, patientOf(pix, i, j));
      if (std::isnan(expected)) continue;
      ++checked;
      EXPECT_NEAR(pix->getPixelValue(i, j), expected, 0.05) << what << " pixel " << i << "," << j;
      if (::testing::Test::HasFailure()) return checked;
    }
  return checked;
}

class ReformationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("DISPLAY");  // these tests never render in 3D
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  ViewerController* open(const viewertest::SeriesSpec& spec, bool show = true) {
    const QStringList paths =
        viewertest::writeSeries(dir.filePath(QStringLiteral("s%1").arg(++written)), spec);
    QString error;
    ViewerController* v = ViewerController::newViewerWithFiles(paths, &error);
    EXPECT_NE(v, nullptr) << error.toStdString();
    if (v && show) {
      v->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
    }
    return v;
  }

  QTemporaryDir dir;
  int written = 0;
};

TEST_F(ReformationTest, RefusesSeriesThatCannotBeReformatted) {
  struct Case {
    const char* name;
    std::function<void(viewertest::SeriesSpec&)> change;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"axial", [](viewertest::SeriesSpec&) {}, ""},
      {"sagittal, slices in any order",
       [](viewertest::SeriesSpec& s) {
         const double o[6] = {0, 1, 0, 0, 0, -1};
         std::copy(o, o + 6, s.orientation);
         s.reverseInstanceOrder = true;
       },
       ""},
      {"no orientation", [](viewertest::SeriesSpec& s) { s.withOrientation = false; },
       "no orientation"},
      {"uneven spacing",
       [](viewertest::SeriesSpec& s) {
         s.positions = {0, 1.5, 3, 5, 6.5};
       },
       "unevenly spaced"},
      // Two images at one position make the spacing uneven, but are told for what they are.
      {"two images at one position",
       [](viewertest::SeriesSpec& s) {
         s.positions = {0, 3, 3, 6, 9};
       },
       "two of its images lie at one position ("},
      {"gantry tilt", [](viewertest::SeriesSpec& s) { s.tilt = 0.4; }, "tilted"},
      {"no pixel spacing", [](viewertest::SeriesSpec& s) { s.withSpacing = false; },
       "pixel spacing"},
  };
  for (const Case& c : cases) {
    viewertest::SeriesSpec spec = linearSpec();
    spec.slices = 5;
    c.change(spec);
    ViewerController* v = open(spec, false);
    ASSERT_TRUE(v) << c.name;
    QString error;
    const auto volume = SeriesVolume::fromImages(v->pixList(), &error);
    if (*c.reason == 0) {
      EXPECT_TRUE(volume) << c.name << ": " << error.toStdString();
    } else {
      EXPECT_FALSE(volume) << c.name;
      EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
      // The viewer refuses its MPR and curved MPR with the same words.
      QString viewerError;
      EXPECT_EQ(v->openMPRViewer(&viewerError), nullptr) << c.name;
      EXPECT_EQ(viewerError, error);
      EXPECT_EQ(v->openCPRViewer(), nullptr) << c.name;
    }
    delete v;
  }

  // The viewer's volume is its images' own values; images read apart are copied into one, which
  // is refused, with its size, beyond the memory a series may take.
  ViewerController* v = open(linearSpec(), false);
  ASSERT_TRUE(v);
  const auto shared = SeriesVolume::fromImages(v->pixList());
  ASSERT_TRUE(shared);
  EXPECT_TRUE(shared->sharesImageValues());
  EXPECT_EQ(shared->type(), DCMPixSampleType::Int16);
  std::vector<std::unique_ptr<DCMPix>> apart;
  QList<DCMPix*> apartList;
  for (DCMPix* pix : v->pixList()) {
    auto frames = DCMPix::loadFile(pix->srcFile());
    ASSERT_EQ(frames.size(), 1u);
    apartList.append(frames.front().get());
    apart.push_back(std::move(frames.front()));
  }
  const qint64 limit = ViewerController::pixelMemoryLimit();
  ViewerController::setPixelMemoryLimit(shared->bytes() - 1);
  QString error;
  EXPECT_FALSE(SeriesVolume::fromImages(apartList, &error));
  EXPECT_TRUE(error.contains(QLatin1String("would need 1 MiB"))) << error.toStdString();
  ViewerController::setPixelMemoryLimit(shared->bytes());
  const auto copied = SeriesVolume::fromImages(apartList, &error);
  ViewerController::setPixelMemoryLimit(limit);
  ASSERT_TRUE(copied) << error.toStdString();
  EXPECT_FALSE(copied->sharesImageValues());
  ASSERT_EQ(copied->voxelCount(), shared->voxelCount());
  for (size_t i = 0; i < copied->voxelCount(); ++i)
    ASSERT_EQ(copied->valueAt(i), shared->valueAt(i)) << i;
}

TEST_F(ReformationTest, MPRPlanesSampleTheSeriesWhereTheirGeometrySays) {
  // An oblique acquisition, so the volume's own axes differ from the patient's.
  viewertest::SeriesSpec spec = linearSpec();
  const double c = std::cos(0.4), s = std::sin(0.4);
  const double o[6] = {c, s, 0, 0, 0, -1};  // rows turned about the head-foot axis; columns down
  std::copy(o, o + 6, spec.orientation);
  ViewerController* v = open(spec);
  ASSERT_TRUE(v);
  MPRController* mpr = v->openMPRViewer();
  ASSERT_TRUE(mpr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mpr));
  mpr->rotatePlanes(1, 25);   // planes 0 and 2 turn
  mpr->rotatePlanes(0, -40);  // planes 1 and 2 turn
  for (int plane = 0; plane < 3; ++plane) {
    DCMView* view = mpr->mprView(plane);
    for (int step : {-3, 0, 4}) {
      view->setIndex(view->source()->imageCount() / 2 + step);
      DCMPix* pix = view->curDCM();
      ASSERT_TRUE(pix && pix->hasOrientation() && pix->hasPixelSpacing());
      EXPECT_GT(expectLinear(spec, pix, "plane"), 40) << "plane " << plane;
      // Rows and columns are unit and perpendicular; the normal is the plane's.
      const auto& d = pix->orientation();
      const QVector3D row(d[0], d[1], d[2]), column(d[3], d[4], d[5]);
      EXPECT_NEAR(row.length(), 1, 1e-6);
      EXPECT_NEAR(QVector3D::dotProduct(row, column), 0, 1e-6);
      EXPECT_NEAR(QVector3D::dotProduct(QVector3D::crossProduct(row, column).normalized(),
                                        mpr->planeNormal(plane)),
                  1, 1e-5);
    }
  }
  // The three planes stay perpendicular and meet at the cross centre.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      EXPECT_NEAR(QVector3D::dotProduct(mpr->planeNormal(a), mpr->planeNormal(b)), 0, 1e-5);
  const QVector3D target = mpr->crossCenter() + QVector3D(1.0f, -0.5f, 0.7f);
  mpr->setCrossCenter(target);
  EXPECT_LT((mpr->crossCenter() - target).length(), 0.5f);  // nearest positions, 0.5 mm apart
}

// The planes lie on the volume's own grid: the axial stack's planes are the acquired slices, the
// first and last included, each showing its slice's values as they are; the coronal and sagittal
// planes lie on the rows' and columns' centres. Slices 0.5 mm apart from 39.5 mm down to 34 mm,
// pixels of 0.7 by 0.6 mm: none of the planes is between two voxels.
TEST_F(ReformationTest, MPRPlanesLieOnTheVolumesGrid) {
  viewertest::SeriesSpec spec = linearSpec();
  spec.slices = 12;
  spec.rows = 10;
  spec.columns = 9;
  spec.spacingRow = 0.6;
  spec.spacingColumn = 0.7;
  for (int k = 0; k < spec.slices; ++k) spec.positions.push_back(39.5 - 0.5 * k);
  ViewerController* v = open(spec);
  ASSERT_TRUE(v);
  MPRController* mpr = v->openMPRViewer();
  ASSERT_TRUE(mpr);
  // The centres of the slices, rows and columns along each plane's normal.
  std::vector<double> slices, rows, columns;
  for (int k = 0; k < spec.slices; ++k) slices.push_back(39.5 - 0.5 * k);
  for (int j = 0; j < spec.rows; ++j) rows.push_back(j * spec.spacingRow);
  for (int i = 0; i < spec.columns; ++i) columns.push_back(i * spec.spacingColumn);
  const struct {
    const char* name;
    int plane;
    std::vector<double> centres;
  } stacks[] = {{"axial", 0, slices}, {"coronal", 1, rows}, {"sagittal", 2, columns}};
  for (const auto& stack : stacks) {
    SCOPED_TRACE(stack.name);
    DCMView* view = mpr->mprView(stack.plane);
    const QVector3D normal = mpr->planeNormal(stack.plane);
    ASSERT_EQ(view->source()->imageCount(), int(stack.centres.size()));
    std::vector<double> found;
    for (int index = 0; index < view->source()->imageCount(); ++index) {
      view->setIndex(index);
      const DCMPix* pix = view->curDCM();
      ASSERT_TRUE(pix);
      const QVector3D origin(float(pix->originX()), float(pix->originY()), float(pix->originZ()));
      found.push_back(std::abs(QVector3D::dotProduct(origin, normal)));
    }
    std::vector<double> expected;
    for (double c : stack.centres) expected.push_back(std::abs(c));
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(found[i], expected[i], 1e-4) << i;
  }
  // Each axial plane is its slice, pixel for pixel.
  DCMView* axial = mpr->mprView(0);
  for (int index = 0; index < axial->source()->imageCount(); ++index) {
    axial->setIndex(index);
    const DCMPix* plane = axial->curDCM();
    ASSERT_EQ(plane->width(), spec.columns);
    ASSERT_EQ(plane->height(), spec.rows);
    EXPECT_EQ(plane->pixelSpacingX(), spec.spacingColumn);
    EXPECT_EQ(plane->pixelSpacingY(), spec.spacingRow);
    const DCMPix* slice = nullptr;
    for (const DCMPix* pix : v->pixList())
      if (std::abs(pix->originZ() - plane->originZ()) < 1e-4) slice = pix;
    ASSERT_TRUE(slice) << "plane at " << plane->originZ();
    int wrong = 0;
    for (int y = 0; y < spec.rows; ++y)
      for (int x = 0; x < spec.columns; ++x)
        wrong += plane->getPixelValue(x, y) != slice->getPixelValue(x, y);
    EXPECT_EQ(wrong, 0) << "plane at " << plane->originZ();
  }
}

// The Viewers menu makes what the MPR window needs before its first frame (the VTK module, the
// first image of each plane) on another thread while the 2D viewer answers; the window then
// opens on the very planes it would have made itself.
TEST_F(ReformationTest, TheMenuPreparesTheMPRWindowInTheBackground) {
  ViewerController* v = open(linearSpec());
  ASSERT_TRUE(v);
  QAction* menuMPR = nullptr;
  for (QAction* a : v->viewersMenu()->actions())
    if (a->text() == QStringLiteral("MPR")) menuMPR = a;
  ASSERT_TRUE(menuMPR);
  const auto shown = [] {
    QList<MPRController*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* mpr = qobject_cast<MPRController*>(w); mpr && mpr->isVisible()) windows << mpr;
    return windows;
  };
  menuMPR->trigger();
  EXPECT_TRUE(shown().isEmpty());  // on its way
  menuMPR->trigger();              // once more while it is: still one window to come
  QTRY_COMPARE_WITH_TIMEOUT(shown().size(), 1, 20000);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown().size(), 1);
  QPointer<MPRController> menu = shown().front();
  const auto planes = [](MPRController* mpr) {
    std::vector<std::pair<int, std::vector<float>>> images;
    for (int k = 0; k < 3; ++k) {
      DCMPix* pix = mpr->mprView(k)->curDCM();
      images.push_back({mpr->mprView(k)->curImage(),
                        pix ? std::vector<float>(pix->fImage().begin(), pix->fImage().end())
                            : std::vector<float>()});
    }
    return images;
  };
  const auto fromMenu = planes(menu);
  for (const auto& [index, values] : fromMenu) EXPECT_FALSE(values.empty());
  menu->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(menu.isNull());
  MPRController* direct = v->openMPRViewer();
  ASSERT_TRUE(direct);
  EXPECT_EQ(planes(direct), fromMenu);
}

// A derived window closed and chosen again before it is deleted (in one turn of the event loop, as
// a Cancel and the menu chosen at once reach a busy program) opens anew, from the menu and from a
// direct call, instead of showing the closed one again just before it goes.
TEST_F(ReformationTest, AWindowClosedAndChosenAgainAtOnceOpensAnew) {
  ViewerController* v = open(linearSpec());
  ASSERT_TRUE(v);
  QAction* menuMPR = nullptr;
  for (QAction* a : v->viewersMenu()->actions())
    if (a->text() == QStringLiteral("MPR")) menuMPR = a;
  ASSERT_TRUE(menuMPR);
  const auto shown = [] {
    QList<MPRController*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* mpr = qobject_cast<MPRController*>(w); mpr && mpr->isVisible()) windows << mpr;
    return windows;
  };
  for (const bool fromMenu : {false, true}) {
    SCOPED_TRACE(fromMenu ? "from the menu" : "direct");
    QPointer<MPRController> closed = v->openMPRViewer();
    ASSERT_TRUE(closed);
    closed->close();
    QPointer<MPRController> again;
    if (fromMenu)
      menuMPR->trigger();
    else
      again = v->openMPRViewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() == 1; }, 20000));
    if (!fromMenu) {
      EXPECT_EQ(shown().front(), again.data());
    }
    shown().front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(ReformationTest, OrientationLettersFollowThePlane) {
  ViewerController* axial = open(linearSpec());
  ASSERT_TRUE(axial);
  viewertest::SeriesSpec sagittalSpec = linearSpec();
  const double o[6] = {0, 1, 0, 0, 0, -1};
  std::copy(o, o + 6, sagittalSpec.orientation);
  ViewerController* sagittal = open(sagittalSpec);
  ASSERT_TRUE(sagittal);
  MPRController* mpr = axial->openMPRViewer();
  ASSERT_TRUE(mpr);

  using L = QStringList;
  struct Case {
    const char* name;
    DCMView* view;
    QStringList letters;  // left, right, top, bottom
  } cases[] = {
      {"2D axial", axial->imageView(), L{"R", "L", "A", "P"}},
      {"2D sagittal", sagittal->imageView(), L{"A", "P", "H", "F"}},
      {"MPR axial", mpr->mprView(0), L{"R", "L", "A", "P"}},
      {"MPR coronal", mpr->mprView(1), L{"R", "L", "H", "F"}},
      {"MPR sagittal", mpr->mprView(2), L{"A", "P", "H", "F"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.view->getOrientationStrings(), c.letters) << c.name;

  // Turned 45 degrees about the front-back axis, the axial plane leans both ways.
  mpr->rotatePlanes(1, 45);
  EXPECT_EQ(mpr->mprView(0)->getOrientationStrings(), (L{"RH", "LF", "A", "P"}));
  // A few degrees keep the plain letters.
  mpr->resetPlanes();
  mpr->rotatePlanes(1, 8);
  EXPECT_EQ(mpr->mprView(0)->getOrientationStrings(), (L{"R", "L", "A", "P"}));
}

TEST_F(ReformationTest, ROIsStayAtTheirPlanePositionUntilThePlaneTurns) {
  ViewerController* v = open(linearSpec());
  ASSERT_TRUE(v);
  MPRController* mpr = v->openMPRViewer();
  ASSERT_TRUE(mpr);
  DCMView* axial = mpr->mprView(0);
  DCMView* coronal = mpr->mprView(1);
  QObject context;
  QList<QObject*> added, removed;
  NotificationCenter::defaultCenter().addObserver(
      CorviaAddROINotification, &context, [&](const Notification& n) {
        EXPECT_TRUE(n.object == axial || n.object == coronal);
        added << notificationObject<ROI>(n, QStringLiteral("ROI"));
      });
  NotificationCenter::defaultCenter().addObserver(
      CorviaRemoveROINotification, &context, [&](const Notification& n) { removed << n.object; });

  const int here = axial->curImage();
  auto* line = new ROI(tLength, axial->curDCM());
  line->setPoints({{2, 2}, {12, 2}});
  ASSERT_TRUE(axial->source()->addROI(line, here));
  auto* box = new ROI(tRectangle, coronal->curDCM());
  box->setROIRect(QRectF(2, 2, 6, 4));
  ASSERT_TRUE(coronal->source()->addROI(box, coronal->curImage()));
  EXPECT_EQ(added.size(), 2);
  EXPECT_EQ(axial->curRoiList(), QList<ROI*>{line});

  // Another position has none; coming back finds it, measured on its own plane.
  axial->setIndex(here + 2);
  EXPECT_TRUE(axial->curRoiList().isEmpty());
  axial->setIndex(here);
  EXPECT_EQ(axial->curRoiList(), QList<ROI*>{line});
  EXPECT_NEAR(line->MesureLength(), 0.5, 1e-5);  // 10 pixels of 0.5 mm
  EXPECT_EQ(line->pix(), axial->curDCM());

  // Turning about the axial normal turns the coronal plane: its ROI goes, with the notice; the
  // axial plane keeps its own.
  QPointer<ROI> gone = box;
  mpr->rotatePlanes(0, 20);
  EXPECT_EQ(removed, QList<QObject*>{box});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_TRUE(coronal->curRoiList().isEmpty());
  EXPECT_EQ(axial->curRoiList(), QList<ROI*>{line});
}

TEST_F(ReformationTest, CurvedReformationFollowsThePathAndItsTransversePlanes) {
  viewertest::SeriesSpec spec = linearSpec();
  spec.columns = 64;  // room for a path longer than the transverse planes' spread
  ViewerController* v = open(spec);
  ASSERT_TRUE(v);
  CPRController* cpr = v->openCPRViewer();
  ASSERT_TRUE(cpr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(cpr));

  // Repeated points count once; a path of one distinct point is no path.
  const QVector3D a(2, 2, 1), b(28, 9, 11), m = (a + b) / 2;
  cpr->setPathPoints({a, a, a});
  EXPECT_EQ(cpr->pathPoints(), QList<QVector3D>{a});
  EXPECT_EQ(cpr->pathLength(), 0);
  EXPECT_EQ(cpr->cprView()->reformationView()->curDCM(), nullptr);
  cpr->setPathPoints({a, a, m, m, b, b});
  EXPECT_EQ(cpr->pathPoints(), (QList<QVector3D>{a, m, b}));
  EXPECT_NEAR(cpr->pathLength(), (b - a).length(), 0.05);

  // The straightened image's middle column runs along the path.
  cpr->setStretched(false);
  DCMView* straightened = cpr->cprView()->reformationView();
  ASSERT_TRUE(qobject_cast<CPRStraightenedView*>(straightened));
  DCMPix* image = straightened->curDCM();
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->hasOrientation());
  EXPECT_TRUE(straightened->getOrientationStrings().isEmpty());
  const int middleColumn = image->width() / 2;
  const QVector3D dir = (b - a).normalized();
  for (int r = 0; r < image->height(); r += 3) {
    const double expected = linearValueAt(spec, a + dir * float(r * image->pixelSpacingY()));
    if (!std::isnan(expected)) {
      EXPECT_NEAR(image->getPixelValue(middleColumn, r), expected, 0.5) << "row " << r;
    }
  }
  cpr->setStretched(true);
  EXPECT_TRUE(qobject_cast<CPRStretchedView*>(cpr->cprView()->reformationView()));
  EXPECT_TRUE(cpr->cprView()->reformationView()->curDCM());
  EXPECT_TRUE(cpr->cprView()->reformationView()->getOrientationStrings().isEmpty());

  // The transverse planes stand across the path, 10 mm apart, and carry letters.
  cpr->setTransversePosition(cpr->pathLength() / 2);
  DCMView* views[3] = {cpr->topTransverseView(), cpr->middleTransverseView(),
                       cpr->bottomTransverseView()};
  DCMPix* middle = views[1]->curDCM();
  ASSERT_TRUE(middle);
  const auto& o = middle->orientation();
  const QVector3D normal =
      QVector3D::crossProduct(QVector3D(o[0], o[1], o[2]), QVector3D(o[3], o[4], o[5]));
  EXPECT_NEAR(std::abs(QVector3D::dotProduct(normal, dir)), 1, 1e-4);
  EXPECT_EQ(views[1]->getOrientationStrings().size(), 4);
  EXPECT_GT(expectLinear(spec, middle, "transverse"), 100);
  const double step = middle->sliceThickness();
  EXPECT_NEAR((views[1]->curImage() - views[0]->curImage()) * step, CPRController::kTransverseGap,
              step);
  EXPECT_NEAR((views[2]->curImage() - views[1]->curImage()) * step, CPRController::kTransverseGap,
              step);
  // Scrolling the top view moves all three.
  const int before = views[1]->curImage();
  views[0]->setIndex(views[0]->curImage() + 2);
  EXPECT_EQ(views[1]->curImage(), before + 2);
  EXPECT_NEAR(cpr->transversePosition(), (before + 2) * step, 1e-9);

  // A new path removes the ROIs of the reformation and transverse views.
  QObject context;
  int removed = 0;
  NotificationCenter::defaultCenter().addObserver(CorviaRemoveROINotification, &context,
                                                  [&](const Notification&) { ++removed; });
  auto* across = new ROI(tLength, views[1]->curDCM());
  across->setPoints({{10, 10}, {40, 10}});
  views[1]->source()->addROI(across, views[1]->curImage());
  auto* along = new ROI(tLength, cpr->cprView()->reformationView()->curDCM());
  along->setPoints({{10, 10}, {10, 30}});
  cpr->cprView()->reformationView()->source()->addROI(along, 0);
  cpr->addPathPoint(b + QVector3D(0, 0, -4));
  EXPECT_EQ(removed, 2);
}

// The curved reformations sample through the host's own linear interpolation: it takes the
// values VTK's interpolator takes, inside, on voxel centres, at the border (a hair outside still
// counts, more does not) and outside, on values that vary in every direction; a straightened
// image is its points sampled one by one.
TEST_F(ReformationTest, CurvedSamplingTakesTheValuesOfVtksInterpolator) {
  using hostgeom::Vec3;
  const hostmodules::VtkModule* vtk = hostmodules::vtkModule();
  ASSERT_NE(vtk, nullptr);
  // Voxels of 16 bits (whole values) and of floats (a rescale with a fraction).
  for (const double slope : {1.0, 0.25}) {
    SCOPED_TRACE(slope);
    viewertest::SeriesSpec spec = linearSpec();
    spec.rescaleSlope = slope;
    ViewerController* v = open(spec, false);
    ASSERT_TRUE(v);
    const std::shared_ptr<const SeriesVolume> volume = SeriesVolume::fromImages(v->pixList());
    ASSERT_TRUE(volume);
    ASSERT_EQ(volume->type(), slope == 1 ? DCMPixSampleType::Int16 : DCMPixSampleType::Float32);
    // Values that are no linear function of the position (where a wrong weight or neighbour
    // would show), set before any sampler sees the volume.
    quint32 seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return double(seed >> 8) / double(1 << 24);
    };
    for (size_t i = 0; i < volume->voxelCount(); ++i) {
      if (volume->type() == DCMPixSampleType::Int16)
        static_cast<qint16*>(const_cast<void*>(volume->data()))[i] = qint16(4000 * next() - 1000);
      else
        static_cast<float*>(const_cast<void*>(volume->data()))[i] = float(1000 * next());
    }
    const SeriesVolume& vol = *volume;
    const double extent[3] = {(vol.dims[0] - 1) * vol.spacing[0],
                              (vol.dims[1] - 1) * vol.spacing[1],
                              (vol.dims[2] - 1) * vol.spacing[2]};
    std::vector<Vec3> local;
    for (int i = 0; i < 4000; ++i)  // anywhere inside, and a little around it
      local.push_back({(next() * 1.1 - 0.05) * extent[0], (next() * 1.1 - 0.05) * extent[1],
                       (next() * 1.1 - 0.05) * extent[2]});
    for (int k = 0; k < vol.dims[2]; k += 2)  // voxel centres, and the border's faces
      for (int j = 0; j < vol.dims[1]; j += 3)
        for (int i = 0; i < vol.dims[0]; i += 3)
          local.push_back({i * vol.spacing[0], j * vol.spacing[1], k * vol.spacing[2]});
    const double in = 1e-6, out = 1e-3;  // in voxels: within VTK's tolerance, and well beyond it
    for (const double shift : {-out, -in, in, out})
      for (int a = 0; a < 3; ++a) {
        Vec3 low{extent[0] / 2, extent[1] / 2, extent[2] / 2}, high = low;
        (&low.x)[a] = shift * vol.spacing[a];
        (&high.x)[a] = extent[a] + shift * vol.spacing[a];
        local.push_back(low);
        local.push_back(high);
      }
    local.push_back({std::nan(""), 1, 1});
    local.push_back({1e300, 1, 1});
    local.push_back({-1e300, 1, 1});

    std::vector<float> expected(local.size());
    vtk->makeSampler(volume)->sampleLocal(local.data(), local.size(), expected.data());
    std::vector<Vec3> patient;
    for (const Vec3& l : local) patient.push_back(vol.toPatient(l));
    std::vector<float> got(local.size());
    VolumeReslicer reslicer(volume);
    reslicer.sample(patient.data(), patient.size(), got.data());
    int outside = 0;
    // Where VTK's arithmetic gives NaN (a point that is none), the lowest value is taken.
    ASSERT_TRUE(std::isnan(local[local.size() - 3].x));
    expected[local.size() - 3] = vol.minValue;
    for (size_t i = 0; i < local.size(); ++i) {
      if (expected[i] == vol.minValue && got[i] == vol.minValue) ++outside;
      EXPECT_EQ(got[i], expected[i])
          << "point " << i << " at " << local[i].x << ", " << local[i].y << ", " << local[i].z;
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(outside, 12);  // the points beyond the border, NaN and far away among them

    // A straightened image, against its points sampled one by one.
    const auto path = VolumeReslicer::samplePath(
        {vol.toPatient({1, 1, 1}), vol.toPatient({extent[0] / 2, extent[1] - 1, extent[2] / 2}),
         vol.toPatient({extent[0] - 1, 2, extent[2] - 1})},
        0.25, {0, 0, 1});
    ASSERT_TRUE(path);
    const int width = 41;
    const DCMPixValues image = reslicer.straightened(*path, width);
    ASSERT_EQ(image.size(), size_t(width) * size_t(path->count()));
    std::vector<Vec3> points;
    for (int r = 0; r < path->count(); ++r)
      for (int c = 0; c < width; ++c)
        points.push_back(path->points[size_t(r)] +
                         path->normals[size_t(r)] * ((c - (width - 1) / 2.0) * path->step));
    DCMPixValues one(points.size());
    reslicer.sample(points.data(), points.size(), one.data());
    EXPECT_EQ(image, one);

    // A plane asked for again is sampled again (VTK writes into the values handed out).
    hostgeom::PlaneGrid grid;
    grid.origin = vol.toPatient({extent[0] * 0.2, extent[1] * 0.2, extent[2] * 0.5});
    grid.row = hostgeom::normalized(vol.axes[0] + vol.axes[1] * 0.1);
    grid.column = vol.axes[1] - vol.axes[0] * 0.1 + vol.axes[2] * 0.2;
    grid.column = hostgeom::normalized(grid.column - grid.row * dot(grid.column, grid.row));
    grid.width = 37;
    grid.height = 23;
    grid.spacingX = grid.spacingY = 0.7;
    const DCMPixValues first = reslicer.reslice(grid), again = reslicer.reslice(grid);
    ASSERT_EQ(first.size(), size_t(grid.width) * size_t(grid.height));
    EXPECT_EQ(again, first);
    delete v;
  }
}

// The volume keeps a CT's voxels in 16 bits, as its files do: its planes, curved reformations and
// pictures are those of the floats the voxels stand for, to the bit (VTK's reslicing and the
// host's sampling take each voxel as its float).
TEST_F(ReformationTest, SixteenBitVoxelsGiveTheValuesOfTheirFloats) {
  using hostgeom::Vec3;
  viewertest::SeriesSpec spec = linearSpec();
  spec.rescaleIntercept = -1024;
  ViewerController* v = open(spec, false);
  ASSERT_TRUE(v);
  const auto shorts = SeriesVolume::fromImages(v->pixList());
  ASSERT_TRUE(shorts);
  ASSERT_EQ(shorts->type(), DCMPixSampleType::Int16);
  // Values no linear function reproduces, in the viewer's images and so in its volume; within the
  // range the images were read with (their lowest and highest among them), which the volume keeps.
  const int lo = int(shorts->minValue), span = int(shorts->maxValue) - lo + 1;
  ASSERT_GT(span, 100);
  auto* voxels = static_cast<qint16*>(const_cast<void*>(shorts->data()));
  quint32 seed = 777;
  for (size_t i = 0; i < shorts->voxelCount(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    voxels[i] = qint16(lo + int((seed >> 8) % quint32(span)));
  }
  voxels[0] = qint16(shorts->minValue);
  voxels[1] = qint16(shorts->maxValue);
  // The same values as float images, and their volume.
  std::vector<std::unique_ptr<DCMPix>> floats;
  QList<DCMPix*> floatList;
  for (DCMPix* pix : v->pixList()) {
    DCMPixValues values(size_t(pix->width()) * size_t(pix->height()));
    for (int y = 0; y < pix->height(); ++y)
      for (int x = 0; x < pix->width(); ++x)
        values[size_t(y) * size_t(pix->width()) + size_t(x)] = pix->getPixelValue(x, y);
    DCMPix::ComputedGeometry g;
    g.spacingX = pix->pixelSpacingX();
    g.spacingY = pix->pixelSpacingY();
    g.oriented = true;
    g.origin = {pix->originX(), pix->originY(), pix->originZ()};
    g.orientation = pix->orientation();
    floats.push_back(DCMPix::computedImage(*pix, pix->width(), pix->height(), values, g));
    floatList.append(floats.back().get());
  }
  const auto asFloats = SeriesVolume::fromImages(floatList);
  ASSERT_TRUE(asFloats);
  ASSERT_EQ(asFloats->type(), DCMPixSampleType::Float32);
  EXPECT_EQ(shorts->minValue, asFloats->minValue);
  EXPECT_EQ(shorts->maxValue, asFloats->maxValue);

  VolumeReslicer a(shorts), b(asFloats);
  const SeriesVolume& vol = *shorts;
  hostgeom::PlaneGrid grid;
  grid.origin = vol.toPatient({1.3, 0.7, 2.1});
  grid.row = hostgeom::normalized(vol.axes[0] + vol.axes[1] * 0.3 + vol.axes[2] * 0.2);
  grid.column = vol.axes[1] - vol.axes[0] * 0.2 + vol.axes[2] * 0.4;
  grid.column = hostgeom::normalized(grid.column - grid.row * dot(grid.column, grid.row));
  grid.width = 61;
  grid.height = 47;
  grid.spacingX = 0.23;
  grid.spacingY = 0.31;
  const DCMPixValues plane = a.reslice(grid);
  EXPECT_EQ(plane, b.reslice(grid));
  EXPECT_GT(
      std::count_if(plane.begin(), plane.end(), [&](float value) { return value != vol.minValue; }),
      1000);
  const auto path = VolumeReslicer::samplePath(
      {vol.toPatient({1, 1, 1}), vol.toPatient({6, 9, 5}), vol.toPatient({12, 2, 11})}, 0.2,
      {0, 0, 1});
  ASSERT_TRUE(path);
  EXPECT_EQ(a.straightened(*path, 33), b.straightened(*path, 33));
  // The 2D pictures, in a window with fractions.
  for (size_t k = 0; k < floats.size(); ++k) {
    v->pixList()[qsizetype(k)]->changeWLWW(37.3, 411.7);
    floats[k]->changeWLWW(37.3, 411.7);
    EXPECT_EQ(v->pixList()[qsizetype(k)]->image(), floats[k]->image()) << k;
  }
  delete v;
}

// Images whose values need different types (whole values of 12 bits, values with a fraction,
// whole values above 32,767) are read into stores of their own and put into one store of a type
// that holds them all: the volume is still the images' own values, each the float of its file.
TEST_F(ReformationTest, ImagesOfSeveralValueTypesMakeOneVolumeOfTheirOwnValues) {
  const viewertest::SeriesSpec spec = linearSpec();
  const QStringList paths = viewertest::writeSeries(dir.filePath(QStringLiteral("types")), spec);
  ASSERT_EQ(paths.size(), spec.slices);
  // Slice k's rescale: slice 3 with a fraction, slice 6 above the signed 16-bit range.
  const auto slopeOf = [](int k) { return k == 3 ? 0.5 : 1.0; };
  const auto interceptOf = [](int k) { return k == 6 ? 40000.0 : 0.0; };
  for (int k : {3, 6}) {
    DcmFileFormat ff;
    const QByteArray path = QFile::encodeName(paths[k]);
    ASSERT_TRUE(ff.loadFile(path.constData()).good());
    DcmDataset* ds = ff.getDataset();
    ds->putAndInsertString(DCM_RescaleSlope, QByteArray::number(slopeOf(k)).constData());
    ds->putAndInsertString(DCM_RescaleIntercept, QByteArray::number(interceptOf(k)).constData());
    ASSERT_TRUE(ff.saveFile(path.constData(), EXS_LittleEndianExplicit).good());
  }
  QString error;
  ViewerController* v = ViewerController::newViewerWithFiles(paths, &error);
  ASSERT_TRUE(v) << error.toStdString();
  ASSERT_EQ(v->pixList().size(), spec.slices);
  for (int k = 0; k < spec.slices; ++k) {
    const DCMPix* pix = v->pixList()[k];
    int wrong = 0;
    for (int y = 0; y < spec.rows; ++y)
      for (int x = 0; x < spec.columns; ++x)
        wrong += pix->getPixelValue(x, y) !=
                 float(viewertest::storedValue(k, x, y) * slopeOf(k) + interceptOf(k));
    EXPECT_EQ(wrong, 0) << "slice " << k;
  }
  const auto volume = SeriesVolume::fromImages(v->pixList(), &error);
  ASSERT_TRUE(volume) << error.toStdString();
  EXPECT_TRUE(volume->sharesImageValues());
  EXPECT_EQ(volume->type(), DCMPixSampleType::Float32);
  const size_t perSlice = size_t(spec.rows) * size_t(spec.columns);
  for (int k = 0; k < spec.slices; ++k)
    EXPECT_EQ(volume->valueAt(perSlice * size_t(k) + 1),
              float(viewertest::storedValue(k, 1, 0) * slopeOf(k) + interceptOf(k)))
        << "slice " << k;
  delete v;
}

TEST_F(ReformationTest, KeyViewStaysWithTheWindowsFocusWhenAnotherWindowIsActive) {
  ViewerController* v = open(linearSpec());
  ASSERT_TRUE(v);
  CPRController* cpr = v->openCPRViewer();
  ASSERT_TRUE(cpr);
  cpr->setPathPoints({{3, 2, 1}, {10, 9, 11}});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(cpr));
  cpr->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(cpr));
  QTest::mouseClick(cpr->middleTransverseView(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(cpr->middleTransverseView()->isKeyView());

  QWidget report;  // the report window of a plug-in
  report.resize(300, 200);
  report.show();
  report.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&report));
  DCMView* candidates[5] = {cpr->selectedView(), cpr->cprView()->reformationView(),
                            cpr->topTransverseView(), cpr->middleTransverseView(),
                            cpr->bottomTransverseView()};
  for (DCMView* view : candidates)
    EXPECT_EQ(view->isKeyView(), view == cpr->middleTransverseView());
}

TEST_F(ReformationTest, CaptureSettingsShapeThePicture) {
  ViewerController* v = open(linearSpec());
  ASSERT_TRUE(v);
  DCMView* view = v->imageView();
  view->resize(300, 260);
  EXPECT_EQ(view->annotationType(), 3);

  auto pictureAt = [&](long level) {
    view->setAnnotationType(level);
    return view->nsimage();
  };
  // Without ROIs, levels 0 and 1 show the same; the texts of level 3 change it.
  const QImage level0 = pictureAt(0), level1 = pictureAt(1), level3 = pictureAt(3);
  EXPECT_EQ(level3.size(), QSize(300, 260));
  EXPECT_EQ(level3.devicePixelRatio(), 1.0);
  EXPECT_EQ(level0, level1);
  EXPECT_NE(level1, level3);
  view->setAnnotationType(7);
  EXPECT_EQ(view->annotationType(), 3);

  // An ROI's outline shows from level 1; its text box only from level 2 and while shown.
  auto* line = new ROI(tLength, view->curDCM());
  line->setPoints({{2, 2}, {20, 14}});
  v->addROI(line, view->curImage());
  const QImage outline = pictureAt(1);
  EXPECT_NE(outline, level1);
  const QImage withText = pictureAt(3);
  line->setDisplayTextualData(false);
  const QImage withoutText = pictureAt(3);
  EXPECT_NE(withText, withoutText);
  EXPECT_EQ(pictureAt(1), outline);

  // A curved view's transverse lines are part of its picture while they are on.
  CPRController* cpr = v->openCPRViewer();
  ASSERT_TRUE(cpr);
  cpr->setPathPoints({{3, 2, 1}, {10, 9, 11}});
  auto* curved = static_cast<CPRReformationView*>(cpr->cprView()->reformationView());
  curved->resize(200, 300);
  curved->setAnnotationType(1);
  EXPECT_TRUE(curved->displayTransverseLines());
  const QImage lines = curved->nsimage();
  curved->setDisplayTransverseLines(false);
  EXPECT_NE(curved->nsimage(), lines);

  // No image, no picture.
  cpr->setPathPoints({});
  EXPECT_TRUE(cpr->cprView()->reformationView()->nsimage().isNull());
}

TEST_F(ReformationTest, WindowOrderFindsTheViewerBehindOtherWindows) {
  PluginManager::shared().loadPluginsInFolders({QStringLiteral(CORVIA_TEST_PLUGIN_DIR)});
  const LoadedPlugin* plugin =
      PluginManager::shared().pluginNamed(QStringLiteral("CorviaTestAlpha"));
  ASSERT_TRUE(plugin);
  auto front = [&] {
    return PluginManager::shared().runPlugin(*plugin, QStringLiteral("FrontViewer"), nullptr);
  };

  ViewerController* behind = open(linearSpec());
  ASSERT_TRUE(behind);
  QWidget report;  // a plug-in's report window in front
  report.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
  EXPECT_EQ(HostApplication::orderedWindows().value(0), &report);
  EXPECT_EQ(front(), 1);

  // A minimised viewer further forward is passed over.
  ViewerController* minimised = open(linearSpec(), false);
  minimised->showMinimized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(minimised->isVisible());  // Qt's answer
  EXPECT_FALSE(HostApplication::isWindowVisible(minimised));
  EXPECT_LT(HostApplication::orderedWindows().indexOf(minimised),
            HostApplication::orderedWindows().indexOf(behind));
  EXPECT_EQ(front(), 1);

  MPRController* mpr = behind->openMPRViewer();
  ASSERT_TRUE(mpr);
  EXPECT_EQ(front(), 2);
  CPRController* cpr = behind->openCPRViewer();
  ASSERT_TRUE(cpr);
  EXPECT_EQ(front(), 3);
  // Activating a window brings it forward again.
  mpr->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(mpr));
  EXPECT_EQ(front(), 2);
  EXPECT_EQ(mpr->windowController(), mpr);

  // Opening again brings the same window forward.
  EXPECT_EQ(behind->openCPRViewer(), cpr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(cpr));
  EXPECT_EQ(front(), 3);
  PluginManager::shared().unloadAll();
}

TEST_F(ReformationTest, DerivedViewersCloseWithTheirViewer) {
  ViewerController* v = open(linearSpec());
  ASSERT_TRUE(v);
  QPointer<MPRController> mpr = v->openMPRViewer();
  QPointer<CPRController> cpr = v->openCPRViewer();
  ASSERT_TRUE(mpr && cpr);
  cpr->setPathPoints({{3, 2, 1}, {10, 9, 11}});
  auto* roi = new ROI(tOval, mpr->mprView(0)->curDCM());
  roi->setROIRect(QRectF(2, 2, 5, 5));
  mpr->mprView(0)->source()->addROI(roi, mpr->mprView(0)->curImage());
  QObject context;
  QList<QObject*> closed;
  NotificationCenter::defaultCenter().addObserver(
      CorviaCloseViewerNotification, &context, [&](const Notification& n) { closed << n.object; });
  v->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(mpr.isNull());
  EXPECT_TRUE(cpr.isNull());
  EXPECT_EQ(closed.size(), 1);
}

TEST_F(ReformationTest, ThreeDimensionalViewerNeedsADisplay) {
  ViewerController* v = open(linearSpec());
  ASSERT_TRUE(v);
  QAction* item = nullptr;
  for (QAction* a : v->viewersMenu()->actions())
    if (a->text().startsWith(QLatin1String("3D"))) item = a;
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->isEnabled());
  EXPECT_TRUE(item->text().contains(QLatin1String("DISPLAY is not set")))
      << item->text().toStdString();
  QString error;
  EXPECT_EQ(v->openVRViewer(&error), nullptr);
  EXPECT_TRUE(error.contains(QLatin1String("DISPLAY"))) << error.toStdString();
}

TEST_F(ReformationTest, CameraAnglesComeFromTheDirectionOfProjection) {
  ViewerController* v = open(linearSpec(), false);
  ASSERT_TRUE(v);
  auto volume = SeriesVolume::fromImages(v->pixList());
  ASSERT_TRUE(volume);
  VRView view(volume);  // no display: the camera works, nothing renders
  EXPECT_TRUE(view.nsimage(true).isNull());

  struct Step {
    const char* move;
    double degrees;
    float lr, si, roll;  // expected after the step
  } steps[] = {
      {"start", 0, 0, 0, 0},        {"azimuth", 30, 30, 0, 0},       {"elevation", 20, 30, 20, 0},
      {"azimuth", 10, 40, 20, 0},   {"roll", 15, 40, 20, 15},        {"roll", -15, 40, 20, 0},
      {"azimuth", -80, -40, 20, 0}, {"elevation", -50, -40, -30, 0},
  };
  for (const Step& s : steps) {
    const QString move = QString::fromLatin1(s.move);
    if (move == QLatin1String("azimuth")) view.azimuth(s.degrees);
    if (move == QLatin1String("elevation")) view.elevation(s.degrees);
    if (move == QLatin1String("roll")) view.roll(s.degrees);
    EXPECT_NEAR(view.LROrientationInDegrees(), s.lr, 1e-3) << s.move << " " << s.degrees;
    EXPECT_NEAR(view.SIOrientationInDegrees(), s.si, 1e-3) << s.move << " " << s.degrees;
    EXPECT_NEAR(view.RollOrientationInDegrees(), s.roll, 1e-3) << s.move << " " << s.degrees;
  }
  view.resetCamera();
  EXPECT_NEAR(view.LROrientationInDegrees(), 0, 1e-4);
  EXPECT_NEAR(view.SIOrientationInDegrees(), 0, 1e-4);
}

TEST_F(ReformationTest, NoQt5LibraryIsMapped) {
  ViewerController* v = open(linearSpec());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->openMPRViewer());  // VTK at work
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray text = maps.readAll();
  EXPECT_TRUE(text.contains("libvtk"));
  EXPECT_FALSE(text.contains("libQt5"));
}

}  // namespace
