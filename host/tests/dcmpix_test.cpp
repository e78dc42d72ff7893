// DCMPix decoding of the pixel formats the viewer shows: signed and unsigned, 8 and 16 bits,
// MONOCHROME1 and RGB in both planar configurations, several frames; and refusals.

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcrleerg.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmjpeg/djencode.h"
#include "dcmtk/dcmjpls/djencode.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <vector>

#include "ViewerTestSupport.h"
#include "host/DCMPix.h"
#include "host/testing/HostileFixtures.h"

namespace {

struct Format {
  const char* photometric;
  int samples, bitsAllocated, bitsStored, pixelRepresentation, planar, frames;
};

// 3 columns x 2 rows per frame; `raw` holds every sample of every frame.
QString writeImage(const QString& path, const Format& f, const std::vector<Uint16>& raw,
                   const char* windowCenter = nullptr) {
  DcmFileFormat ff;
  DcmDataset* ds = ff.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(f.samples));
  ds->putAndInsertString(DCM_PhotometricInterpretation, f.photometric);
  ds->putAndInsertUint16(DCM_Rows, 2);
  ds->putAndInsertUint16(DCM_Columns, 3);
  ds->putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(f.bitsAllocated));
  ds->putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(f.bitsStored));
  ds->putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(f.bitsStored - 1));
  ds->putAndInsertUint16(DCM_PixelRepresentation, static_cast<Uint16>(f.pixelRepresentation));
  if (f.samples == 3)
    ds->putAndInsertUint16(DCM_PlanarConfiguration, static_cast<Uint16>(f.planar));
  if (f.frames > 1)
    ds->putAndInsertString(DCM_NumberOfFrames, QByteArray::number(f.frames).constData());
  if (windowCenter) {
    ds->putAndInsertString(DCM_WindowCenter, windowCenter);
    ds->putAndInsertString(DCM_WindowWidth, "100");
  }
  if (f.bitsAllocated == 8) {
    std::vector<Uint8> bytes(raw.begin(), raw.end());
    if (bytes.size() % 2) bytes.push_back(0);
    ds->putAndInsertUint8Array(DCM_PixelData, bytes.data(),
                               static_cast<unsigned long>(bytes.size()));
  } else {
    ds->putAndInsertUint16Array(DCM_PixelData, raw.data(), static_cast<unsigned long>(raw.size()));
  }
  EXPECT_TRUE(ff.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).good());
  return path;
}

TEST(DCMPixTest, DecodesMonochromeFormats) {
  QTemporaryDir dir;
  const struct {
    Format format;
    std::vector<Uint16> raw;
    DCMPixValues values;  // first frame, after decoding
  } cases[] = {
      {{"MONOCHROME2", 1, 16, 16, 0, 0, 1}, {0, 1, 65535, 1000, 2, 3}, {0, 1, 65535, 1000, 2, 3}},
      // 12 of 16 bits, signed: 0x0FFF is -1, 0x0800 is -2048; bits above the stored ones are noise.
      {{"MONOCHROME2", 1, 16, 12, 1, 0, 1},
       {0x0FFF, 0x0800, 0x07FF, 0xF001, 5, 0},
       {-1, -2048, 2047, 1, 5, 0}},
      {{"MONOCHROME2", 1, 16, 16, 1, 0, 1},
       {0xFFFF, 0x8000, 0x7FFF, 0, 1, 2},
       {-1, -32768, 32767, 0, 1, 2}},
      {{"MONOCHROME2", 1, 8, 8, 0, 0, 1}, {0, 128, 255, 1, 2, 3}, {0, 128, 255, 1, 2, 3}},
      {{"MONOCHROME1", 1, 8, 8, 0, 0, 2},
       {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110},
       {0, 10, 20, 30, 40, 50}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    QString error;
    const auto frames = DCMPix::loadFile(
        writeImage(dir.filePath(QStringLiteral("m%1.dcm").arg(n++)), c.format, c.raw), &error);
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.format.frames)) << error.toStdString();
    EXPECT_EQ(frames[0]->width(), 3);
    EXPECT_EQ(frames[0]->height(), 2);
    EXPECT_FALSE(frames[0]->isRGB());
    EXPECT_EQ(frames[0]->fImage(), c.values);
    if (c.format.frames > 1) {
      EXPECT_EQ(frames[1]->frameNo(), 1);
      EXPECT_FLOAT_EQ(frames[1]->getPixelValue(0, 0), 60);
    }
  }
}

TEST(DCMPixTest, ReadsEightBitImagesInImplicitVR) {
  QTemporaryDir dir;
  const QString explicitPath = writeImage(dir.filePath(QStringLiteral("e.dcm")),
                                          {"MONOCHROME2", 1, 8, 8, 0, 0, 1}, {9, 8, 7, 6, 5, 4});
  DcmFileFormat ff;
  ASSERT_TRUE(ff.loadFile(QFile::encodeName(explicitPath).constData()).good());
  const QString implicitPath = dir.filePath(QStringLiteral("i.dcm"));
  ASSERT_TRUE(
      ff.saveFile(QFile::encodeName(implicitPath).constData(), EXS_LittleEndianImplicit).good());
  QString error;
  const auto frames = DCMPix::loadFile(implicitPath, &error);
  ASSERT_EQ(frames.size(), 1u) << error.toStdString();
  EXPECT_EQ(frames[0]->fImage(), (DCMPixValues{9, 8, 7, 6, 5, 4}));
}

TEST(DCMPixTest, Monochrome1ShowsLowValuesWhite) {
  QTemporaryDir dir;
  const auto frames = DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("m1.dcm")),
                                                  {"MONOCHROME1", 1, 8, 8, 0, 0, 1},
                                                  {0, 50, 100, 100, 50, 0}, "50"));
  ASSERT_EQ(frames.size(), 1u);
  const QImage img = frames[0]->image();
  EXPECT_EQ(qGray(img.pixel(0, 0)), 255);
  EXPECT_EQ(qGray(img.pixel(2, 0)), 0);
  EXPECT_DOUBLE_EQ(frames[0]->savedWL(), 50);
  EXPECT_DOUBLE_EQ(frames[0]->savedWW(), 100);
}

TEST(DCMPixTest, DecodesRGBInBothPlanarConfigurations) {
  QTemporaryDir dir;
  // Pixel 0 red, pixel 1 green, pixel 2 blue, then white, black, grey.
  const std::vector<Uint16> interleaved = {255, 0,   0,   0, 255, 0, 0,   0,   255,
                                           255, 255, 255, 0, 0,   0, 128, 128, 128};
  const std::vector<Uint16> planar = {255, 0, 0,   255, 0, 128, 0,   255, 0,
                                      255, 0, 128, 0,   0, 255, 255, 0,   128};
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const auto frames =
        DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("rgb%1.dcm").arg(p)),
                                    {"RGB", 3, 8, 8, 0, p, 1}, p ? planar : interleaved));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_TRUE(frames[0]->isRGB());
    const QImage img = frames[0]->image();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(1, 0), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(2, 0), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(2, 1), QColor(128, 128, 128));
    EXPECT_NEAR(frames[0]->getPixelValue(0, 1), 255, 0.01);
  }
}

TEST(DCMPixTest, DecodesLosslessCompressedPixelData) {
  DcmRLEEncoderRegistration::registerCodecs();
  DJEncoderRegistration::registerCodecs();
  DJLSEncoderRegistration::registerCodecs();
  QTemporaryDir dir;
  const std::vector<Uint16> raw = {0, 1, 4095, 1000, 2, 3};
  const DCMPixValues values = {0, 1, 4095, 1000, 2, 3};
  const E_TransferSyntax syntaxes[] = {EXS_RLELossless, EXS_JPEGProcess14SV1, EXS_JPEGLSLossless};
  for (E_TransferSyntax xfer : syntaxes) {
    SCOPED_TRACE(DcmXfer(xfer).getXferName());
    const QString plain = writeImage(dir.filePath(QStringLiteral("plain.dcm")),
                                     {"MONOCHROME2", 1, 16, 12, 0, 0, 1}, raw);
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(QFile::encodeName(plain).constData()).good());
    ASSERT_TRUE(ff.getDataset()->chooseRepresentation(xfer, nullptr).good());
    const QString packed = dir.filePath(QStringLiteral("packed%1.dcm").arg(int(xfer)));
    ASSERT_TRUE(ff.saveFile(QFile::encodeName(packed).constData(), xfer).good());
    QString error;
    const auto frames = DCMPix::loadFile(packed, &error);
    ASSERT_EQ(frames.size(), 1u) << error.toStdString();
    EXPECT_EQ(frames[0]->fImage(), values);
  }
}

TEST(DCMPixTest, RefusesWhatItCannotShow) {
  QTemporaryDir dir;
  QString error;
  // Three samples that are not RGB, and a 32-bit monochrome image.
  EXPECT_TRUE(
      DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("ybr.dcm")),
                                  {"YBR_FULL", 3, 8, 8, 0, 0, 1}, std::vector<Uint16>(18, 1)),
                       &error)
          .empty());
  EXPECT_TRUE(error.contains(QStringLiteral("unsupported pixel format"))) << error.toStdString();
  // More frames announced than the pixel data holds.
  EXPECT_TRUE(
      DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("short.dcm")),
                                  {"MONOCHROME2", 1, 16, 16, 0, 0, 3}, std::vector<Uint16>(6, 1)),
                       &error)
          .empty());
  EXPECT_TRUE(error.contains(QStringLiteral("pixel data shorter"))) << error.toStdString();
  // Bits stored beyond bits allocated.
  EXPECT_TRUE(
      DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("bits.dcm")),
                                  {"MONOCHROME2", 1, 8, 12, 0, 0, 1}, std::vector<Uint16>(6, 1)),
                       &error)
          .empty());
  EXPECT_TRUE(DCMPix::loadFile(dir.filePath(QStringLiteral("absent.dcm")), &error).empty());
  EXPECT_TRUE(error.contains(QStringLiteral("no such file")));
}

// What an image would take once decoded is weighed before anything is decoded: a few hundred
// bytes of JPEG-LS declaring 16384 x 16384 pixels, or thousands of frames, are refused at once.
TEST(DCMPixTest, RefusesImagesTooLargeBeforeDecoding) {
  QTemporaryDir dir;
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  const auto le16 = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
  hosttesting::DicomBytes frames;
  frames.element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.4")
      .element(0x0008, 0x0018, "UI", "1.2.3.4")
      .element(0x0028, 0x0002, "US", le16(1))
      .element(0x0028, 0x0004, "CS", "MONOCHROME2")
      .element(0x0028, 0x0008, "IS", "4096")
      .element(0x0028, 0x0010, "US", le16(512))
      .element(0x0028, 0x0011, "US", le16(512))
      .element(0x0028, 0x0100, "US", le16(16))
      .element(0x0028, 0x0101, "US", le16(16))
      .element(0x0028, 0x0102, "US", le16(15))
      .element(0x0028, 0x0103, "US", le16(0))
      .element(0x7FE0, 0x0010, "OW", QByteArray(8, '\0'));
  const struct {
    QString path;
    const char* expected;
  } cases[] = {
      {write(QStringLiteral("jpegls.dcm"), hosttesting::oversizedJpegLsFile()),
       "image of 16384 x 16384 too large: it needs 1024 MiB, more than 256 MiB"},
      {write(QStringLiteral("frames.dcm"),
             hosttesting::DicomBytes::metaHeader("1.2.840.10008.5.1.4.1.1.4", "1.2.3.4",
                                                 "1.2.840.10008.1.2.1") +
                 frames.bytes()),
       "4096 frames of 512 x 512 too large: they need 4096 MiB, more than 1024 MiB"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_TRUE(DCMPix::loadFile(c.path, &error).empty());
    EXPECT_TRUE(error.endsWith(QLatin1String(c.expected))) << error.toStdString();
  }
}

}  // namespace
