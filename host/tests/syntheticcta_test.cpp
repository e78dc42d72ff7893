// The synthetic CT angiography measured the way a user measures it: an MPR turned to the
// annulus plane gives the annulus diameters and area, the lumen reads its HU, and a straightened
// curved MPR along the left iliac artery gives its diameter. Checks the generator's truth and the
// reformation geometry together.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "ViewerTestSupport.h"
#include "host/CPRController.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/MPRController.h"
#include "host/ROI.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/ViewerController.h"

namespace {

using CTA = SyntheticStudyGenerator::CTAOptions;

// Bilinear value of an image at image coordinates (pixel (i, j) covers [i, i+1) x [j, j+1)).
double valueAt(const DCMPix* pix, QPointF p) {
  const double x = p.x() - 0.5, y = p.y() - 0.5;
  const int i = int(std::floor(x)), j = int(std::floor(y));
  const double fx = x - i, fy = y - j;
  return (1 - fx) * (1 - fy) * pix->getPixelValue(i, j) +
         fx * (1 - fy) * pix->getPixelValue(i + 1, j) +
         (1 - fx) * fy * pix->getPixelValue(i, j + 1) + fx * fy * pix->getPixelValue(i + 1, j + 1);
}

// From `from` along `direction` (image coordinates), the first point where the value falls
// below `threshold`, to a twentieth of a pixel.
QPointF edge(const DCMPix* pix, QPointF from, QPointF direction, double threshold) {
  const double len = std::hypot(direction.x(), direction.y());
  direction /= len;
  double last = valueAt(pix, from);
  for (double t = 0.05; t < 200; t += 0.05) {
    const QPointF p = from + direction * t;
    const double v = valueAt(pix, p);
    if (v < threshold) {
      const double back = (threshold - v) / (last - v) * 0.05;
      return p - direction * back;
    }
    last = v;
  }
  return from;
}

// Image coordinates of a patient point on an oriented image, and a patient direction in the
// image's pixels.
QPointF imagePoint(const DCMPix* pix, const QVector3D& p) {
  const auto& o = pix->orientation();
  const QVector3D d = p - QVector3D(pix->originX(), pix->originY(), pix->originZ());
  return QPointF(
      QVector3D::dotProduct(d, QVector3D(o[0], o[1], o[2])) / pix->pixelSpacingX() + 0.5,
      QVector3D::dotProduct(d, QVector3D(o[3], o[4], o[5])) / pix->pixelSpacingY() + 0.5);
}
QPointF imageDirection(const DCMPix* pix, const QVector3D& d) {
  const auto& o = pix->orientation();
  return QPointF(QVector3D::dotProduct(d, QVector3D(o[0], o[1], o[2])) / pix->pixelSpacingX(),
                 QVector3D::dotProduct(d, QVector3D(o[3], o[4], o[5])) / pix->pixelSpacingY());
}

class SyntheticCTATest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void TearDown() override {
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Opens one series ("CTA_ROOT" or "CTA_AORTOILIAC"), written the first time it is asked for.
  static ViewerController* openSeries(const QString& folderName) {
    if (!folder) folder = new QTemporaryDir;
    const QString dir = folder->filePath(QStringLiteral("study1/") + folderName);
    if (!QDir(dir).exists()) {
      CTA options;
      options.aorticRoot = folderName == QLatin1String("CTA_ROOT");
      options.aortoIliac = !options.aorticRoot;
      QString error;
      const QStringList written =
          SyntheticStudyGenerator::writeCTA(folder->path(), options, &error);
      EXPECT_EQ(written.size(), options.aorticRoot ? 200 : 300) << error.toStdString();
    }
    QStringList paths;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.dcm")}, QDir::Files))
      paths << QDir(dir).filePath(name);
    QString error;
    ViewerController* v = ViewerController::newViewerWithFiles(paths, &error);
    EXPECT_TRUE(v) << error.toStdString();
    if (v) v->show();
    return v;
  }

  static inline QTemporaryDir* folder = nullptr;
};

TEST_F(SyntheticCTATest, WritesTwoAxialSeriesInHounsfieldUnits) {
  struct Case {
    const char* folder;
    const char* description;
    int slices;
    double pixel, slice;
  } cases[] = {{"CTA_ROOT", "CTA aortic root", 200, 0.5, 0.5},
               {"CTA_AORTOILIAC", "CTA aorto-iliac", 300, 1.0, 2.0}};
  for (const Case& c : cases) {
    ViewerController* v = openSeries(QString::fromLatin1(c.folder));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->pixList().size(), c.slices);
    const DCMPix* first = v->pixList().front();
    EXPECT_EQ(first->patientName(), QStringLiteral("TAVI^DEMO"));
    EXPECT_EQ(first->seriesDescription(), QString::fromLatin1(c.description));
    EXPECT_EQ(first->modality(), QStringLiteral("CT"));
    EXPECT_EQ(first->width(), 256);
    EXPECT_DOUBLE_EQ(first->pixelSpacingX(), c.pixel);
    EXPECT_NEAR(std::abs(v->pixList()[1]->originZ() - first->originZ()), c.slice, 1e-6);
    EXPECT_EQ(v->imageView()->getOrientationStrings(), (QStringList{"R", "L", "A", "P"}));
    EXPECT_LT(first->minValue(), -900);  // air, in HU
  }
  // The right iliac artery's sharpest bend is the one its truth names.
  const CTA truth;
  const QList<QVector3D> path = truth.rightIliacPath();
  double sharpest = 0;
  for (qsizetype i = 1; i + 1 < path.size(); ++i) {
    const QVector3D in = (path[i] - path[i - 1]).normalized(),
                    out = (path[i + 1] - path[i]).normalized();
    sharpest = std::max(
        sharpest,
        std::acos(std::clamp(double(QVector3D::dotProduct(in, out)), -1.0, 1.0)) * 180 / M_PI);
  }
  EXPECT_NEAR(sharpest, truth.rightIliacMaxBend, 0.05);
}

TEST_F(SyntheticCTATest, MPRTurnedToTheAnnulusMeasuresIt) {
  const CTA truth;
  ViewerController* v = openSeries(QStringLiteral("CTA_ROOT"));
  ASSERT_TRUE(v);
  MPRController* mpr = v->openMPRViewer();
  ASSERT_TRUE(mpr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mpr));
  mpr->setCrossCenter(truth.annulusCenter);

  // Turn the first plane onto the annulus: about the coronal plane's normal, then about the
  // sagittal plane's, as a user drags their lines.
  const QVector3D a = truth.rootAxis.normalized();
  const double first = std::atan2(a.x(), a.z()) * 180 / M_PI;
  mpr->rotatePlanes(1, first);
  const QVector3D n0 = mpr->planeNormal(0), n2 = mpr->planeNormal(2);
  const double second = std::atan2(QVector3D::dotProduct(n2, QVector3D::crossProduct(n0, a)),
                                   QVector3D::dotProduct(n0, a)) *
                        180 / M_PI;
  mpr->rotatePlanes(2, second);
  ASSERT_GT(QVector3D::dotProduct(mpr->planeNormal(0), a), 0.99999);
  mpr->setCrossCenter(truth.annulusCenter);
  DCMView* view = mpr->mprView(0);
  DCMPix* pix = view->curDCM();
  ASSERT_TRUE(pix);

  // Diameters along the truth's long and short axes, at half way between lumen and tissue.
  const double threshold = (truth.lumenHU + 35) / 2;
  const QPointF center = imagePoint(pix, truth.annulusCenter);
  const QVector3D major = truth.annulusMajorAxis.normalized();
  const QVector3D minor = QVector3D::crossProduct(a, major).normalized();
  auto diameter = [&](const QVector3D& axis) {
    auto* line = new ROI(tLength, pix);
    const QPointF d = imageDirection(pix, axis);
    line->setPoints({edge(pix, center, d, threshold), edge(pix, center, -d, threshold)});
    EXPECT_TRUE(view->source()->addROI(line, view->curImage()));
    return line;
  };
  ROI* width = diameter(major);
  ROI* height = diameter(minor);
  EXPECT_NEAR(width->MesureLength() * 10, truth.annulusMajor, 0.5);
  EXPECT_NEAR(height->MesureLength() * 10, truth.annulusMinor, 0.5);

  // The area: an oval of those diameters, and a polygon traced around the edge.
  const double area = M_PI / 4 * truth.annulusMajor * truth.annulusMinor;  // 466.5 mm2
  auto* oval = new ROI(tOval, pix);
  const double w = width->lengthInPixels(), h = height->lengthInPixels();
  oval->setROIRect(QRectF(center - QPointF(w / 2, h / 2), QSizeF(w, h)));
  view->source()->addROI(oval, view->curImage());
  EXPECT_NEAR(oval->roiArea() * 100, area, 0.03 * area);
  auto* traced = new ROI(tCPolygon, pix);
  QList<QPointF> outline;
  for (int k = 0; k < 72; ++k) {
    const double t = k * 5 * M_PI / 180;
    outline << edge(pix, center, QPointF(std::cos(t), std::sin(t)), threshold);
  }
  traced->setPoints(outline);
  view->source()->addROI(traced, view->curImage());
  EXPECT_NEAR(traced->roiArea() * 100, area, 0.03 * area);
  EXPECT_EQ(view->curRoiList().size(), 4);

  // The lumen reads its HU: the mean within 5 mm of the centre.
  double sum = 0;
  int count = 0;
  const double r = 5 / pix->pixelSpacingX();
  for (int j = int(center.y() - r); j <= int(center.y() + r); ++j)
    for (int i = int(center.x() - r); i <= int(center.x() + r); ++i)
      if (std::hypot(i + 0.5 - center.x(), j + 0.5 - center.y()) <= r) {
        sum += pix->getPixelValue(i, j);
        ++count;
      }
  ASSERT_GT(count, 100);
  EXPECT_NEAR(sum / count, truth.lumenHU, 20);
}

TEST_F(SyntheticCTATest, StraightenedCurvedMPRMeasuresTheLeftIliacArtery) {
  const CTA truth;
  ViewerController* v = openSeries(QStringLiteral("CTA_AORTOILIAC"));
  ASSERT_TRUE(v);
  CPRController* cpr = v->openCPRViewer();
  ASSERT_TRUE(cpr);
  // Points on the external iliac's centre line (the middles of its straight sides).
  const QList<QVector3D> corners = truth.leftIliacPath();
  QList<QVector3D> path;
  for (int i = 2; i + 1 < corners.size(); ++i) path << (corners[i] + corners[i + 1]) / 2;
  cpr->setPathPoints(path);
  cpr->setStretched(false);
  ASSERT_GT(cpr->pathLength(), 50);

  // The transverse plane through the middle point gives the row of the straightened image.
  const QVector3D target = path[1];
  double best = 1e9, position = 0;
  auto distanceAt = [&](double s) {
    cpr->setTransversePosition(s);
    const DCMPix* t = cpr->middleTransverseView()->curDCM();
    const QPointF c((t->width() - 1) / 2.0, (t->height() - 1) / 2.0);
    const auto& o = t->orientation();
    const QVector3D at = QVector3D(t->originX(), t->originY(), t->originZ()) +
                         QVector3D(o[0], o[1], o[2]) * float(c.x() * t->pixelSpacingX()) +
                         QVector3D(o[3], o[4], o[5]) * float(c.y() * t->pixelSpacingY());
    return (at - target).length();
  };
  for (double step : {4.0, 1.0}) {  // coarse, then fine around the best
    const double from = step == 4.0 ? 0 : position - 4,
                 to = step == 4.0 ? cpr->pathLength() : position + 4;
    for (double s = std::max(0.0, from); s <= to; s += step) {
      const double d = distanceAt(s);
      if (d < best) {
        best = d;
        position = s;
      }
    }
  }
  ASSERT_LT(best, 1.0);
  cpr->setTransversePosition(position);
  const int row = cpr->middleTransverseView()->curImage();

  DCMView* view = cpr->cprView()->reformationView();
  DCMPix* image = view->curDCM();
  ASSERT_TRUE(image);
  const QPointF middle(image->width() / 2.0, row + 0.5);
  EXPECT_NEAR(valueAt(image, middle), truth.lumenHU, 60);
  const double threshold = (truth.lumenHU + 35) / 2;
  auto* across = new ROI(tLength, image);
  across->setPoints({edge(image, middle, QPointF(1, 0), threshold),
                     edge(image, middle, QPointF(-1, 0), threshold)});
  ASSERT_TRUE(view->source()->addROI(across, 0));
  EXPECT_NEAR(across->MesureLength() * 10, truth.leftIliacMinDiameter, 1.0);
  EXPECT_EQ(view->curRoiList(), QList<ROI*>{across});
}

}  // namespace
