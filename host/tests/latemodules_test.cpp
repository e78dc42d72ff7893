// DCMTK's data library, its codecs and structured reports come from modules the host library
// opens when first needed: a header is read, a JPEG image decodes and a saved state is written
// and read back through them, in a process that mapped none of the modules before (nor the
// codecs' and reports' DCMTK libraries; this program links DCMTK's data library itself, to write
// its files).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "host/DCMPix.h"
#include "host/DicomHeaderReader.h"
#include "host/SRAnnotation.h"
#include "host/testing/StudyFixture.h"

namespace {

QByteArray mappedFiles() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

TEST(LateModulesTest, HeadersJpegImagesAndSavedStatesReadThroughModulesOpenedOnFirstUse) {
  const QByteArray atStart = mappedFiles();
  for (const char* library :
       {"libcorviahost_dicom.so", "libcorviahost_codecs.so", "libcorviahost_sr.so", "libdcmjpeg",
        "libdcmjpls", "libdcmsr", "libdcmimgle"})
    ASSERT_FALSE(atStart.contains(library)) << library << " mapped before it was needed";

  QTemporaryDir dir;
  const QStringList study = hosttesting::writeStudy(dir.filePath(QStringLiteral("study")));
  ASSERT_EQ(study.size(), 1);
  EXPECT_FALSE(mappedFiles().contains("libcorviahost_dicom.so"));
  DicomHeaderFields header;
  QString headerError;
  ASSERT_TRUE(DicomHeaderReader::readFile(study.first(), &header, &headerError))
      << headerError.toStdString();
  EXPECT_FALSE(header.sopInstanceUID.isEmpty());
  EXPECT_TRUE(mappedFiles().contains("libcorviahost_dicom.so"));
  EXPECT_FALSE(mappedFiles().contains("libcorviahost_codecs.so"));
  QImage picture(16, 8, QImage::Format_Grayscale8);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 12, x * 12, x * 12));
  const QString jpeg = dir.filePath(QStringLiteral("jpeg.dcm"));
  ASSERT_TRUE(hosttesting::writeJpegBaselineImage(jpeg, picture, study.first()));

  QString error;
  const auto frames = DCMPix::loadFile(jpeg, &error);
  ASSERT_EQ(frames.size(), 1u) << error.toStdString();
  ASSERT_EQ(frames[0]->width(), 16);
  // Lossy, at the highest quality: within a few grey levels of the picture.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_NEAR(frames[0]->getPixelValue(x, y), x * 12, 3) << x << "," << y;
  EXPECT_TRUE(mappedFiles().contains("libcorviahost_codecs.so"));

  const QString srPath = dir.filePath(QStringLiteral("state.dcm"));
  SRAnnotation written(QByteArray("saved state \x01\xff", 14), study.first(), 5152,
                       QStringLiteral("Corvia Structured Report SR"));
  ASSERT_TRUE(written.writeToFileAtPath(srPath)) << written.errorString().toStdString();
  const SRAnnotation read(srPath);
  ASSERT_TRUE(read.isValid()) << read.errorString().toStdString();
  EXPECT_EQ(read.dataEncapsulated(), QByteArray("saved state \x01\xff", 14));
  EXPECT_EQ(read.seriesNumber(), 5152);
  EXPECT_TRUE(mappedFiles().contains("libcorviahost_sr.so"));
}

}  // namespace
