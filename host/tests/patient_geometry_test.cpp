// Where images lie in the patient: DCMPix's pixel <-> patient conversions on the synthetic spine
// study as read back from its files, its Body Part Examined, and the ROI curve and resampling
// that plug-ins build on.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "ViewerTestSupport.h"
#include "host/DCMPix.h"
#include "host/ROI.h"
#include "host/SyntheticStudyGenerator.h"

namespace {

std::unique_ptr<DCMPix> loadOne(const QString& path) {
  QString error;
  auto frames = DCMPix::loadFile(path, &error);
  EXPECT_EQ(frames.size(), 1u) << error.toStdString();
  return frames.empty() ? nullptr : std::move(frames.front());
}

// The spine study written once for the whole test program.
class SpineStudy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    files = new QStringList(SyntheticStudyGenerator::writeSpine(dir->path()));
  }
  static void TearDownTestSuite() {
    delete files;
    delete dir;
  }
  static QString series(const char* name, int instance) {
    return QDir(dir->path())
        .filePath(QStringLiteral("spine/%1/IM%2.dcm")
                      .arg(QLatin1String(name))
                      .arg(instance, 4, 10, QLatin1Char('0')));
  }
  static QTemporaryDir* dir;
  static QStringList* files;
};
QTemporaryDir* SpineStudy::dir = nullptr;
QStringList* SpineStudy::files = nullptr;

TEST_F(SpineStudy, ThreeSeriesOfOneStudyInOneFrameOfReference) {
  ASSERT_EQ(files->size(), 9 + 5 + 15);
  QSet<QString> studies, seriesUIDs;
  for (const QString& f : *files) {
    auto pix = loadOne(f);
    ASSERT_TRUE(pix);
    EXPECT_EQ(pix->bodyPartExamined(), QStringLiteral("LSPINE"));
    EXPECT_EQ(pix->width(), 256);
    EXPECT_DOUBLE_EQ(pix->pixelSpacingX(), 1.0);
    studies << pix->studyInstanceUID();
    seriesUIDs << pix->seriesInstanceUID();
  }
  EXPECT_EQ(studies.size(), 1);
  EXPECT_EQ(seriesUIDs.size(), 3);

  // The same files at every run: a second study written elsewhere is byte for byte the same.
  QTemporaryDir again;
  ASSERT_EQ(SyntheticStudyGenerator::writeSpine(again.path()).size(), files->size());
  for (const char* f : {"spine/T2_SAG/IM0005.dcm", "spine/T2_AX/IM0015.dcm"}) {
    QFile a(QDir(dir->path()).filePath(QLatin1String(f))),
        b(QDir(again.path()).filePath(QLatin1String(f)));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll()) << f;
  }
  // Nothing is replaced: a second run into the same folder fails at the first file.
  QString error;
  EXPECT_TRUE(SyntheticStudyGenerator::writeSpine(dir->path(), &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(SpineStudy, MidSagittalMapsPixelsToThePatientAndBack) {
  auto pix = loadOne(series("T2_SAG", 5));
  ASSERT_TRUE(pix);
  float o[9];
  pix->orientation(o);
  const float expected[9] = {0, 1, 0, 0, 0, -1, -1, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(o[i], expected[i]) << i;
  EXPECT_DOUBLE_EQ(pix->originX(), 0.0);
  EXPECT_DOUBLE_EQ(pix->originY(), -127.5);
  EXPECT_DOUBLE_EQ(pix->originZ(), 127.5);
  EXPECT_EQ(pix->contentFrameRect(), QRectF(0, 0, 256, 256));

  const struct {
    float px, py, x, y, z;
  } cases[] = {
      {0.5f, 0.5f, 0, -127.5f, 127.5f},  // centre of the first pixel: Image Position (Patient)
      {0, 0, 0, -128, 128},              // the image's corner
      {158, 58, 0, 30, 70},              // the T12-L1 disc on the spine
      {158, 233, 0, 30, -105},           // the L5-S1 disc
      {255.75f, 3.25f, 0, 127.75f, 124.75f},
  };
  for (const auto& c : cases) {
    float p[3];
    pix->convertPixX(c.px, c.py, p);
    EXPECT_FLOAT_EQ(p[0], c.x);
    EXPECT_FLOAT_EQ(p[1], c.y);
    EXPECT_FLOAT_EQ(p[2], c.z);
    float mm[3];
    pix->convertDICOMCoords(p, mm);
    EXPECT_FLOAT_EQ(mm[0] / pix->pixelSpacingX(), c.px);
    EXPECT_FLOAT_EQ(mm[1] / pix->pixelSpacingY(), c.py);
    EXPECT_NEAR(mm[2], 0, 1e-4);
  }
  // A point beside the plane gives its projection, and its distance along the normal.
  const float beside[3] = {-6, 30, 70};
  float mm[3];
  pix->convertDICOMCoords(beside, mm);
  EXPECT_FLOAT_EQ(mm[0], 158);
  EXPECT_FLOAT_EQ(mm[1], 58);
  EXPECT_FLOAT_EQ(mm[2], 6);  // the normal points to the patient's right (-x)
}

TEST_F(SpineStudy, EverySeriesRoundTripsToFloatPrecision) {
  for (const QString& f : {series("T2_SAG", 1), series("T2_COR", 2), series("T2_AX", 11)}) {
    auto pix = loadOne(f);
    ASSERT_TRUE(pix);
    for (float px : {0.0f, 17.25f, 128.0f, 255.5f}) {
      for (float py : {0.5f, 99.0f, 240.75f}) {
        float p[3], mm[3];
        pix->convertPixX(px, py, p);
        pix->convertDICOMCoords(p, mm);
        EXPECT_NEAR(mm[0], px, 1e-4) << f.toStdString();
        EXPECT_NEAR(mm[1], py, 1e-4) << f.toStdString();
      }
    }
  }
  // The axial slice k lies at z = 105 - 17.5 k with its normal toward the head.
  auto axial = loadOne(series("T2_AX", 11));
  float o[9], p[3];
  axial->orientation(o);
  EXPECT_FLOAT_EQ(o[8], 1);
  axial->convertPixX(128, 128, p);
  EXPECT_FLOAT_EQ(p[2], -70);
}

TEST(DCMPixGeometryTest, WithoutSpacingOrOrientationOnePixelIsOneMillimetreOfAnAxialPlane) {
  QTemporaryDir dir;
  viewertest::SeriesSpec spec;
  spec.slices = 1;
  spec.withSpacing = false;
  const QStringList paths = viewertest::writeSeries(dir.filePath(QStringLiteral("s")), spec);
  auto pix = loadOne(paths.value(0));
  ASSERT_TRUE(pix);
  EXPECT_TRUE(pix->bodyPartExamined().isEmpty());
  float p[3];
  pix->convertPixX(10.5f, 4.5f, p);
  EXPECT_FLOAT_EQ(p[0], 10);
  EXPECT_FLOAT_EQ(p[1], 4);
  const ImagePlaneGeometry g = pix->planeGeometry();
  EXPECT_DOUBLE_EQ(g.spacingX, 1);
  EXPECT_DOUBLE_EQ(g.orientation[8], 1);
}

// --- ROI curve and resampling ---

double distance(const QPointF& a, const QPointF& b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

TEST(ROISplineTest, CurvePassesThroughEveryControlPointAtItsSegmentStart) {
  const QList<QPointF> control{{10, 10}, {40, 15}, {42, 60}, {20, 90}, {25, 130}};
  for (bool closed : {false, true}) {
    for (double scale : {0.2, 1.0, 5.0}) {
      QList<int> segments;
      const QList<QPointF> curve = ROI::splineThroughPoints(control, closed, scale, &segments);
      ASSERT_EQ(segments.size(), curve.size());
      const int segmentCount = closed ? 5 : 4;
      for (int i = 0; i < segmentCount; ++i) {
        const qsizetype k = segments.indexOf(i);
        ASSERT_GE(k, 0) << "segment " << i;
        EXPECT_EQ(curve[k], control[i]) << "segment " << i << " scale " << scale;
      }
      EXPECT_TRUE(std::is_sorted(segments.begin(), segments.end()));
      if (!closed) {
        EXPECT_EQ(curve.last(), control.last());
        EXPECT_EQ(segments.last(), 3);
      }
      // The curve is smooth and dense: no step longer than the longest chord's share.
      for (qsizetype k = 1; k < curve.size(); ++k)
        EXPECT_LT(distance(curve[k - 1], curve[k]), 2.0 / scale + 1.5);
    }
  }
  // Density follows the scale.
  EXPECT_GT(ROI::splineThroughPoints(control, false, 5.0).size(),
            4 * ROI::splineThroughPoints(control, false, 1.0).size());
  // Too few points to smooth: the points themselves.
  QList<int> segments{7, 7};
  const QList<QPointF> one{{3, 4}};
  EXPECT_EQ(ROI::splineThroughPoints(one, false, 5.0, &segments), one);
  EXPECT_EQ(segments, QList<int>{0});
  EXPECT_TRUE(ROI::splineThroughPoints({}, false, 5.0).isEmpty());
  // A hostile coordinate does not ask for millions of points.
  EXPECT_LE(ROI::splineThroughPoints({{0, 0}, {1e12, 0}}, false, 5.0).size(), 4097);
}

TEST(ROISplineTest, InstanceCurveClosesOnlyClosedPolygons) {
  DCMPix* noImage = nullptr;
  ROI open(tOPolygon, noImage), closed(tCPolygon, noImage);
  const QList<QPointF> pts{{0, 0}, {100, 0}, {100, 100}};
  open.setPoints(pts);
  closed.setPoints(pts);
  EXPECT_EQ(open.splinePoints().last(), QPointF(100, 100));
  QList<int> segments;
  closed.splinePoints(1.0, &segments);
  EXPECT_EQ(segments.last(), 2);  // the closing segment back to the first point
}

TEST(ROISplineTest, ResamplesByArcLengthKeepingTheEnds) {
  // A straight 100-pixel line in 6 points: steps of 20.
  const QList<QPointF> line = ROI::resamplePoints({{10, 50}, {60, 50}, {110, 50}}, 6, false);
  ASSERT_EQ(line.size(), 6);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(line[k].x(), 10 + 20 * k, 1e-9);

  // An L-shaped path of 30 + 60: equal steps along the path, corners cut nowhere.
  const QList<QPointF> l{{0, 0}, {30, 0}, {30, 60}};
  const QList<QPointF> r = ROI::resamplePoints(l, 4, false);
  ASSERT_EQ(r.size(), 4);
  EXPECT_EQ(r.first(), l.first());
  EXPECT_EQ(r.last(), l.last());
  EXPECT_NEAR(r[1].x(), 30, 1e-9);
  EXPECT_NEAR(r[1].y(), 0, 1e-9);
  EXPECT_NEAR(r[2].y(), 30, 1e-9);

  // Closed: around the loop, the first point kept, none repeated.
  const QList<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const QList<QPointF> c = ROI::resamplePoints(square, 8, true);
  ASSERT_EQ(c.size(), 8);
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(distance(c[k], c[(k + 1) % 8]), 5, 1e-9) << k;

  const struct {
    QList<QPointF> points;
    int number;
    QList<QPointF> expected;
  } edges[] = {
      {{}, 3, {}},
      {{{1, 2}, {5, 2}}, 0, {}},
      {{{1, 2}, {5, 2}}, 1, {{1, 2}}},
      {{{7, 7}}, 3, {{7, 7}, {7, 7}, {7, 7}}},
      {{{7, 7}, {7, 7}}, 3, {{7, 7}, {7, 7}, {7, 7}}},
  };
  for (const auto& e : edges) EXPECT_EQ(ROI::resamplePoints(e.points, e.number, false), e.expected);
}

}  // namespace
