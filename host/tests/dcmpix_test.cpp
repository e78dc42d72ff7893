// DCMPix decoding of the pixel formats the viewer shows: signed and unsigned, 8 and 16 bits,
// MONOCHROME1 and RGB in both planar configurations, several frames; and refusals.

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcrleerg.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmdata/dcvrss.h"
#include "dcmtk/dcmjpeg/djencode.h"
#include "dcmtk/dcmjpls/djencode.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QVector3D>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include <sys/stat.h>

#include "PixelStore.h"
#include "SeriesReading.h"
#include "SeriesVolume.h"
#include "ViewerTestSupport.h"
#include "foundation/Log.h"
#include "foundation/testing/QStringPrinting.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DCMViewSource.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImageIdentity.h"
#include "host/MPRController.h"
#include "host/ViewerController.h"
#include "host/testing/HostileFixtures.h"

namespace {

struct Format {
  const char* photometric;
  int samples, bitsAllocated, bitsStored, pixelRepresentation, planar, frames;
  int highBit = -1;  // -1: bits stored - 1
};

// 3 columns x 2 rows per frame; `raw` holds every sample of every frame. In `xfer` (DCMTK's
// encoders), and then saved again after `edit` changed its data set.
QString writeImage(const QString& path, const Format& f, const std::vector<Uint16>& raw,
                   const char* windowCenter = nullptr,
                   const std::function<void(DcmDataset*)>& edit = {},
                   E_TransferSyntax xfer = EXS_LittleEndianExplicit) {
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
  ds->putAndInsertUint16(DCM_HighBit,
                         static_cast<Uint16>(f.highBit >= 0 ? f.highBit : f.bitsStored - 1));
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
  if (xfer != EXS_LittleEndianExplicit) {
    DcmRLEEncoderRegistration::registerCodecs();
    DJEncoderRegistration::registerCodecs();
    DJLSEncoderRegistration::registerCodecs();
    EXPECT_TRUE(ds->chooseRepresentation(xfer, nullptr).good());
  }
  if (edit) edit(ds);
  EXPECT_TRUE(ff.saveFile(QFile::encodeName(path).constData(), xfer).good());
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

// The stored bits end at the high bit: bits below the stored ones (12 bits stored in bits 4 to
// 15) are not the value's.
TEST(DCMPixTest, ReadsTheStoredBitsBelowTheHighBit) {
  QTemporaryDir dir;
  const struct {
    Format format;
    std::vector<Uint16> raw;
    DCMPixValues values;
  } cases[] = {
      // -888 is 0xC88 in 12 bits; the low four bits are noise.
      {{"MONOCHROME2", 1, 16, 12, 1, 0, 1, 15},
       {0xC880, 0x7FF0, 0x8000, 0x001F, 0x000F, 0xFFFF},
       {-888, 2047, -2048, 1, 0, -1}},
      {{"MONOCHROME2", 1, 16, 8, 0, 0, 1, 15},
       {0xFF00, 0x0100, 0x00FF, 0x8012, 0x7F00, 0},
       {255, 1, 0, 128, 127, 0}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    QString error;
    const auto frames = DCMPix::loadFile(
        writeImage(dir.filePath(QStringLiteral("h%1.dcm").arg(n++)), c.format, c.raw), &error);
    ASSERT_EQ(frames.size(), 1u) << error.toStdString();
    EXPECT_EQ(frames[0]->fImage(), c.values);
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

// A MONOCHROME2 image of `columns` x `rows` (8 bits, or 12 of 16; values rising along the rows)
// in `xfer` (DCMTK's encoders), saved again in it after `edit` changed its data set: a stream
// that says one thing in a file that says another.
QString writeSquare(const QString& path, int columns, int rows, int bits, E_TransferSyntax xfer,
                    const std::function<void(DcmDataset*)>& edit = {}) {
  DcmRLEEncoderRegistration::registerCodecs();
  DJEncoderRegistration::registerCodecs();
  DJLSEncoderRegistration::registerCodecs();
  const QByteArray local = QFile::encodeName(path);
  {
    DcmFileFormat ff;
    DcmDataset* ds = ff.getDataset();
    char uid[100];
    ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    ds->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid));
    ds->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid));
    ds->putAndInsertString(DCM_Modality, "MR");
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertUint16(DCM_Rows, Uint16(rows));
    ds->putAndInsertUint16(DCM_Columns, Uint16(columns));
    ds->putAndInsertUint16(DCM_BitsAllocated, Uint16(bits));
    ds->putAndInsertUint16(DCM_BitsStored, Uint16(bits == 8 ? 8 : 12));
    ds->putAndInsertUint16(DCM_HighBit, Uint16(bits == 8 ? 7 : 11));
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    const size_t n = size_t(rows) * size_t(columns);
    if (bits == 8) {
      std::vector<Uint8> pixels(n);
      for (size_t i = 0; i < n; ++i) pixels[i] = Uint8(i / size_t(columns) * 3);
      ds->putAndInsertUint8Array(DCM_PixelData, pixels.data(), Uint32(n));
    } else {
      std::vector<Uint16> pixels(n);
      for (size_t i = 0; i < n; ++i) pixels[i] = Uint16(i / size_t(columns) * 40);
      ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), Uint32(n));
    }
    if (xfer != EXS_LittleEndianExplicit) {
      EXPECT_TRUE(ds->chooseRepresentation(xfer, nullptr).good());
    }
    EXPECT_TRUE(ff.saveFile(local.constData(), xfer).good());
  }
  if (edit) {
    DcmFileFormat ff;
    EXPECT_TRUE(ff.loadFile(local.constData()).good());
    edit(ff.getDataset());
    EXPECT_TRUE(ff.saveFile(local.constData(), xfer).good());
  }
  return path;
}

std::function<void(DcmDataset*)> sized(int columns, int rows) {
  return [columns, rows](DcmDataset* ds) {
    ds->putAndInsertUint16(DCM_Rows, Uint16(rows));
    ds->putAndInsertUint16(DCM_Columns, Uint16(columns));
  };
}

std::function<void(DcmDataset*)> attributes(std::vector<std::pair<DcmTagKey, const char*>> values) {
  return [values](DcmDataset* ds) {
    for (const auto& [tag, value] : values) ds->putAndInsertString(tag, value);
  };
}

// Splits each frame's RLE stream into `pieces` fragments (the first holding the stream's header
// and more), with an offset table where `withTable`; then `then`.
std::function<void(DcmDataset*)> fragmented(int pieces, bool withTable = false,
                                            std::function<void(DcmDataset*)> then = {}) {
  return [=](DcmDataset* ds) {
    DcmElement* element = nullptr;
    ASSERT_TRUE(ds->findAndGetElement(DCM_PixelData, element).good());
    auto* pixelData = static_cast<DcmPixelData*>(element);
    DcmPixelSequence* stored = nullptr;
    ASSERT_TRUE(pixelData->getEncapsulatedRepresentation(EXS_RLELossless, nullptr, stored).good());
    std::vector<QByteArray> frames;
    for (unsigned long k = 1; k < stored->card(); ++k) {
      DcmPixelItem* item = nullptr;
      Uint8* bytes = nullptr;
      ASSERT_TRUE(stored->getItem(item, k).good() && item->getUint8Array(bytes).good());
      frames.emplace_back(reinterpret_cast<const char*>(bytes), qsizetype(item->getLength()));
    }
    auto* split = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
    auto* offsets = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    split->insert(offsets);
    std::vector<Uint32> starts;
    Uint32 at = 0;
    for (const QByteArray& frame : frames) {
      starts.push_back(at);
      // Cuts at even offsets, the first one past the 64 bytes of the header.
      const qsizetype rest = frame.size() - 64;
      qsizetype from = 0;
      for (int p = 0; p < pieces; ++p) {
        const qsizetype to =
            p + 1 == pieces ? frame.size() : 64 + ((rest * (p + 1) / pieces) & ~qsizetype(1));
        auto* item = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
        item->putUint8Array(reinterpret_cast<const Uint8*>(frame.constData() + from),
                            Uint32(to - from));
        split->insert(item);
        at += 8 + Uint32(to - from);
        from = to;
      }
    }
    if (withTable)
      offsets->putUint8Array(reinterpret_cast<const Uint8*>(starts.data()),
                             Uint32(4 * starts.size()));
    pixelData->putOriginalRepresentation(EXS_RLELossless, nullptr, split);
    if (then) then(ds);
  };
}

// A file whose values cannot be read as it means them is refused with what is wrong, never
// shown with a guessed meaning: a compressed stream of another size or sample count than the
// file's (a smaller one would be spread across the file's rows, a larger one refused without the
// reason), a rescale that gives no values, a high bit outside the sample, a CT or PET without
// the rescale that gives its values their units.
TEST(DCMPixTest, RefusesValuesWhoseMeaningIsNotKnown) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    int columns, rows, bits;
    E_TransferSyntax xfer;
    std::function<void(DcmDataset*)> edit;
    const char* refusal;  // what the error ends with; empty: read
  } cases[] = {
      {"JPEG baseline", 64, 64, 8, EXS_JPEGProcess1, {}, ""},
      {"JPEG baseline in a larger file", 64, 64, 8, EXS_JPEGProcess1, sized(128, 128),
       "JPEG stream 64 x 64, file says 128 x 128"},
      {"JPEG lossless as other rows", 64, 64, 16, EXS_JPEGProcess14SV1, sized(128, 32),
       "JPEG stream 64 x 64, file says 128 x 32"},
      {"JPEG lossless in a smaller file", 64, 64, 16, EXS_JPEGProcess14SV1, sized(32, 32),
       "JPEG stream 64 x 64, file says 32 x 32"},
      {"JPEG lossless with the file's rows but other columns", 64, 64, 16, EXS_JPEGProcess14SV1,
       sized(32, 64), "JPEG stream 64 x 64, file says 32 x 64"},
      // A stream's own precision against Bits Stored: values it holds beyond them would be cut.
      // (DCMTK's lossless encoder writes 16 bits a sample for 12 bits stored: a deeper stream
      // whose values fit reads as it is.)
      {"a 16-bit JPEG lossless stream holding more than 8 bits stored", 64, 64, 16,
       EXS_JPEGProcess14SV1, attributes({{DCM_BitsStored, "8"}, {DCM_HighBit, "7"}}),
       "its JPEG stream is of 16 bits a sample and holds 280, beyond its 8 bits stored, so its "
       "values are not known"},
      {"a 16-bit JPEG lossless stream whose values fit 8 bits stored", 8, 6, 16,
       EXS_JPEGProcess14SV1, attributes({{DCM_BitsStored, "8"}, {DCM_HighBit, "7"}}), ""},
      {"a 12-bit JPEG-LS stream holding more than 8 bits stored", 64, 64, 16, EXS_JPEGLSLossless,
       attributes({{DCM_BitsStored, "8"}, {DCM_HighBit, "7"}}),
       "its JPEG-LS stream is of 12 bits a sample and holds 280, beyond its 8 bits stored, so its "
       "values are not known"},
      {"a 16-bit JPEG stream in samples of 8 bits", 8, 8, 16, EXS_JPEGProcess14SV1,
       attributes({{DCM_BitsAllocated, "8"}, {DCM_BitsStored, "8"}, {DCM_HighBit, "7"}}),
       "JPEG stream of 16 bits a sample, file says 8 bits allocated"},
      {"JPEG lossless of one sample as colour", 8, 8, 8, EXS_JPEGProcess14SV1,
       [](DcmDataset* ds) {
         ds->putAndInsertUint16(DCM_SamplesPerPixel, 3);
         ds->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
         ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
       },
       "JPEG stream of 1 samples a pixel, file says 3"},
      {"JPEG-LS as other rows", 64, 64, 16, EXS_JPEGLSLossless, sized(128, 32),
       "JPEG-LS stream 64 x 64, file says 128 x 32"},
      {"RLE", 64, 64, 8, EXS_RLELossless, {}, ""},
      {"RLE in a larger file", 64, 64, 8, EXS_RLELossless, sized(128, 128),
       "RLE stream of 4096 pixels, file says 128 x 128 (16384)"},
      {"RLE in a smaller file", 64, 64, 16, EXS_RLELossless, sized(32, 32),
       "RLE stream of 4096 pixels, file says 32 x 32 (1024)"},
      // A frame's stream over several fragments is one stream.
      {"RLE in three fragments", 64, 64, 8, EXS_RLELossless, fragmented(3), ""},
      {"RLE in two fragments in a smaller file", 64, 64, 8, EXS_RLELossless,
       fragmented(2, false, sized(48, 48)), "RLE stream of 4096 pixels, file says 48 x 48 (2304)"},
      {"RLE in three fragments in a file of other columns", 64, 64, 8, EXS_RLELossless,
       fragmented(3, false, sized(40, 64)), "RLE stream of 4096 pixels, file says 40 x 64 (2560)"},
      {"RLE of bytes as words", 8, 8, 8, EXS_RLELossless,
       attributes({{DCM_BitsAllocated, "16"}, {DCM_BitsStored, "16"}, {DCM_HighBit, "15"}}),
       "RLE stream with 1 segment(s), file says 2 (1 x 16 bits)"},
      {"a high bit above the sample", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_BitsStored, "16"}, {DCM_HighBit, "20"}}),
       "high bit 20 does not fit 16 bits stored in 16 bits allocated"},
      {"a high bit below the bits stored", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_HighBit, "10"}}),
       "high bit 10 does not fit 12 bits stored in 16 bits allocated"},
      {"a high bit that a JPEG decoder may not keep", 64, 64, 16, EXS_JPEGProcess14SV1,
       attributes({{DCM_HighBit, "15"}}),
       "high bit 15 with 12 bits stored in compressed pixel data (JPEG Lossless, Non-hierarchical, "
       "1st Order Prediction) is not supported"},
      {"a rescale slope of 0", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_RescaleSlope, "0"}, {DCM_RescaleIntercept, "0"}}),
       "its rescale slope is 0, so its values are not known"},
      {"a rescale slope that is no number", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_RescaleSlope, "NaN"}, {DCM_RescaleIntercept, "0"}}),
       "its rescale slope \"NaN\" is not a finite number, so its values are not known"},
      {"an infinite rescale intercept", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_RescaleSlope, "1"}, {DCM_RescaleIntercept, "Inf"}}),
       "its rescale intercept \"Inf\" is not a finite number, so its values are not known"},
      {"a rescale beyond any number", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_RescaleSlope, "1e300"}, {DCM_RescaleIntercept, "0"}}),
       "its rescale (slope 1e+300, intercept 0) carries its values beyond what a number can hold "
       "(0 to 1.2e+302), so they are not known"},
      {"a rescale beyond any number but for these values", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_RescaleSlope, "1e35"}, {DCM_RescaleIntercept, "0"}}), ""},
      {"a CT without rescale", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_SOPClassUID, UID_CTImageStorage}, {DCM_Modality, "CT"}}),
       "it has no rescale (Rescale Intercept), so its Hounsfield units are not known"},
      {"a CT with its rescale", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes({{DCM_SOPClassUID, UID_CTImageStorage},
                   {DCM_Modality, "CT"},
                   {DCM_RescaleIntercept, "-1024"},
                   {DCM_RescaleSlope, "1"}}),
       ""},
      {"a PET without rescale", 4, 4, 16, EXS_LittleEndianExplicit,
       attributes(
           {{DCM_SOPClassUID, UID_PositronEmissionTomographyImageStorage}, {DCM_Modality, "PT"}}),
       "it has no rescale (Rescale Intercept), so its PET values (Units) are not known"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeSquare(dir.filePath(QStringLiteral("r%1.dcm").arg(n++)), c.columns,
                                     c.rows, c.bits, c.xfer, c.edit);
    QString error;
    const auto frames = DCMPix::loadFile(path, &error);
    if (*c.refusal) {
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(error.endsWith(QLatin1String(c.refusal))) << error.toStdString();
    } else {
      EXPECT_EQ(frames.size(), 1u) << error.toStdString();
    }
  }
}

// ---- The transformations a file declares ----

// A table in item `index` of `sequence` (Modality LUT Sequence, VOI LUT Sequence): `entries`
// from the first value mapped `first` on, `bits` an entry, as DICOM stores them (16-bit words;
// 8-bit entries two to a word when `packed`); its descriptor says `declared` entries (-1: as
// many as there are) and holds its first value as SS when `signedFirst`.
struct Table {
  DcmTagKey sequence;
  int first, bits;
  std::vector<Uint16> entries;
  bool packed = false, signedFirst = false;
  int declared = -1;
  const char* explanation = nullptr;
  unsigned long index = 0;
};
std::function<void(DcmDataset*)> table(const Table& t) {
  return [t](DcmDataset* ds) {
    DcmItem* item = nullptr;
    ASSERT_TRUE(ds->findOrCreateSequenceItem(t.sequence, item, long(t.index)).good());
    const Uint16 count = Uint16(t.declared >= 0 ? t.declared : int(t.entries.size()));
    if (t.signedFirst) {
      const Sint16 descriptor[3] = {Sint16(count), Sint16(t.first), Sint16(t.bits)};
      auto* e = new DcmSignedShort(DcmTag(DCM_LUTDescriptor, EVR_SS));
      e->putSint16Array(descriptor, 3);
      item->insert(e, true);
    } else {
      const Uint16 descriptor[3] = {count, Uint16(t.first), Uint16(t.bits)};
      item->putAndInsertUint16Array(DCM_LUTDescriptor, descriptor, 3);
    }
    std::vector<Uint16> words = t.entries;
    if (t.packed) {
      words.assign((t.entries.size() + 1) / 2, 0);
      for (size_t i = 0; i < t.entries.size(); ++i)
        words[i / 2] |= Uint16(t.entries[i] << (i % 2 ? 8 : 0));
    }
    item->putAndInsertUint16Array(DCM_LUTData, words.data(), Uint32(words.size()));
    if (t.explanation) item->putAndInsertString(DCM_LUTExplanation, t.explanation);
  };
}

std::function<void(DcmDataset*)> both(std::function<void(DcmDataset*)> a,
                                      std::function<void(DcmDataset*)> b) {
  return [a, b](DcmDataset* ds) {
    a(ds);
    b(ds);
  };
}

std::vector<Uint16> rising(int n, int times, int plus) {
  std::vector<Uint16> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = Uint16(times * i + plus);
  return v;
}

// The files of a folder refused for one reason (the slices of a CT without their rescale) are
// told once, with their count and the folder, the reason whole; a file refused for a reason of
// its own is told by its path.
TEST(DCMPixTest, FilesOfAFolderRefusedForOneReasonAreToldOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("CT"))));
  QStringList files;
  for (int i = 0; i < 12; ++i)
    files << writeSquare(dir.filePath(QStringLiteral("CT/IM%1.dcm").arg(i, 2, 10, QChar('0'))), 4,
                         4, 16, EXS_LittleEndianExplicit,
                         attributes({{DCM_SOPClassUID, UID_CTImageStorage}, {DCM_Modality, "CT"}}));
  files << writeSquare(dir.filePath(QStringLiteral("CT/slope.dcm")), 4, 4, 16,
                       EXS_LittleEndianExplicit,
                       attributes({{DCM_RescaleSlope, "0"}, {DCM_RescaleIntercept, "0"}}));
  QString error;
  EXPECT_EQ(ViewerController::newViewerWithFiles(files, &error), nullptr);
  EXPECT_EQ(error.toStdString(),
            (QStringLiteral("12 files of folder ") + dir.filePath(QStringLiteral("CT")) +
             QStringLiteral(": it has no rescale (Rescale Intercept), so its Hounsfield units are "
                            "not known\n") +
             dir.filePath(QStringLiteral("CT/slope.dcm")) +
             QStringLiteral(": its rescale slope is 0, so its values are not known"))
                .toStdString());
}

// Each transformation the image modules declare is applied as the standard gives it, or the file
// is refused with why: the Modality LUT (its values those of the table, clamped at its ends), the
// VOI LUT Sequence (shown at first, an entry e at e / (2^bits - 1) of the grey scale), the VOI
// LUT Function's linear, exact and sigmoid windows. The values and grey levels are the
// standard's formulas worked out by hand (greys rounded to the nearest of 0 to 255).
TEST(DCMPixTest, AppliesTheTransformationsItsFileDeclares) {
  QTemporaryDir dir;
  const Format twelve{"MONOCHROME2", 1, 16, 12, 0, 0, 1};
  const std::vector<Uint16> issue = {0, 640, 1260, 86, 4095, 1};
  const std::vector<Uint16> nearWindow = {95, 96, 100, 104, 105, 99};
  const auto window = [](const char* function) {
    std::vector<std::pair<DcmTagKey, const char*>> values = {{DCM_WindowCenter, "100"},
                                                             {DCM_WindowWidth, "10"}};
    if (function) values.push_back({DCM_VOILUTFunction, function});
    return attributes(values);
  };
  const struct {
    const char* name;
    Format format;
    std::vector<Uint16> raw;
    std::function<void(DcmDataset*)> edit;
    DCMPixValues values;     // empty: as stored
    std::vector<int> greys;  // empty: not looked at
    const char* refusal = "";
  } cases[] = {
      // The values an MR's Modality LUT gives them, v to 3v + 100, without a rescale.
      {"Modality LUT",
       twelve,
       issue,
       table({DCM_ModalityLUTSequence, 0, 16, rising(4096, 3, 100)}),
       {100, 2020, 3880, 358, 12385, 103},
       {}},
      {"Modality LUT, values beyond its ends",
       twelve,
       {0, 10, 11, 12, 13, 4095},
       table({DCM_ModalityLUTSequence, 10, 16, {5, 6, 7}}),
       {5, 5, 6, 7, 7, 7},
       {}},
      {"Modality LUT of signed values",
       {"MONOCHROME2", 1, 16, 16, 1, 0, 1},
       {0xFFFE, 0xFFFF, 0, 1, 2, 3},
       table({DCM_ModalityLUTSequence, -1, 16, {10, 20, 30, 40}}),
       {10, 10, 20, 30, 40, 40},
       {}},
      {"Modality LUT of 8-bit entries two to a word",
       twelve,
       {0, 1, 2, 3, 4, 5},
       table({DCM_ModalityLUTSequence, 0, 8, {200, 100, 50, 25, 12}, true}),
       {200, 100, 50, 25, 12, 12},
       {}},
      {"a rescale and a Modality LUT",
       twelve,
       issue,
       both(attributes({{DCM_RescaleSlope, "1"}, {DCM_RescaleIntercept, "0"}}),
            table({DCM_ModalityLUTSequence, 0, 16, rising(4096, 3, 100)})),
       {},
       {},
       "it has both a rescale and a Modality LUT Sequence, which exclude each other, so its "
       "values are not known"},
      {"a Modality LUT shorter than it says",
       twelve,
       issue,
       table({DCM_ModalityLUTSequence, 0, 16, {1, 2, 3, 4}, false, false, 8}),
       {},
       {},
       "its Modality LUT declares 8 entries but its LUT Data holds 4, so its values are not "
       "known"},
      {"two Modality LUTs",
       twelve,
       issue,
       both(table({DCM_ModalityLUTSequence, 0, 16, {1, 2}}),
            table({DCM_ModalityLUTSequence, 0, 16, {3, 4}, false, false, -1, nullptr, 1})),
       {},
       {},
       "its Modality LUT Sequence holds 2 items, not one, so its values are not known"},
      {"a rescale intercept without its slope",
       twelve,
       issue,
       attributes({{DCM_RescaleIntercept, "-1024"}}),
       {},
       {},
       "it has a Rescale Intercept without a Rescale Slope, so its values are not known"},
      // Window centre 100, width 10, through each function.
      {"LINEAR", twelve, nearWindow, window("LINEAR"), {}, {0, 28, 142, 255, 255, 113}},
      {"no function: LINEAR", twelve, nearWindow, window(nullptr), {}, {0, 28, 142, 255, 255, 113}},
      {"LINEAR_EXACT", twelve, nearWindow, window("LINEAR_EXACT"), {}, {0, 25, 128, 230, 255, 102}},
      {"SIGMOID", twelve, nearWindow, window("SIGMOID"), {}, {30, 43, 128, 212, 225, 102}},
      {"a function DICOM does not define",
       twelve,
       nearWindow,
       window("GAMMA"),
       {},
       {},
       "its VOI LUT Function \"GAMMA\" is none DICOM defines (LINEAR, LINEAR_EXACT, SIGMOID), so "
       "how its values are to be shown is not known"},
      // A VOI LUT of 12 bits an entry, shown over the file's window.
      {"VOI LUT",
       twelve,
       {0, 1000, 1001, 1002, 1004, 4095},
       both(window(nullptr), table({DCM_VOILUTSequence, 1000, 12, {0, 1000, 2000, 3000, 4095}})),
       {},
       {0, 0, 62, 125, 255, 255}},
      // Hounsfield units from -1024: the table's first value mapped is -24, read as signed.
      {"VOI LUT over values below 0",
       twelve,
       {0, 1000, 1024, 1030, 2000, 4095},
       both(attributes({{DCM_RescaleSlope, "1"}, {DCM_RescaleIntercept, "-1024"}}),
            table({DCM_VOILUTSequence, -24, 8, rising(32, 8, 0), false, true})),
       {-1024, -24, 0, 6, 976, 3071},
       {0, 0, 192, 240, 248, 248}},
      {"VOI LUT entries beyond their bits",
       twelve,
       issue,
       table({DCM_VOILUTSequence, 0, 8, {0, 300}}),
       {},
       {},
       "its VOI LUT holds the entry 300, beyond its 8 bits an entry, so how its values are to be "
       "shown is not known"},
      // The Image Pixel module's attributes: a High Bit left out is one below Bits Stored;
      // nothing else it requires has a value to stand in for it.
      {"no High Bit",
       twelve,
       {0x0FFF, 0xF001, 5, 0, 1, 2},
       [](DcmDataset* ds) { delete ds->remove(DCM_HighBit); },
       {4095, 1, 5, 0, 1, 2},
       {}},
      {"no Pixel Representation",
       twelve,
       issue,
       [](DcmDataset* ds) { delete ds->remove(DCM_PixelRepresentation); },
       {},
       {},
       "it has no Pixel Representation, so its pixels cannot be read"},
      {"no Samples per Pixel",
       twelve,
       issue,
       [](DcmDataset* ds) { delete ds->remove(DCM_SamplesPerPixel); },
       {},
       {},
       "it has no Samples per Pixel, so its pixels cannot be read"},
      {"no Photometric Interpretation",
       twelve,
       issue,
       [](DcmDataset* ds) { delete ds->remove(DCM_PhotometricInterpretation); },
       {},
       {},
       "it has no Photometric Interpretation, so its pixels cannot be read"},
      // The Presentation LUT Shape turns the grey scale over after the window; with MONOCHROME1
      // INVERSE is the inversion MONOCHROME1 asks for, not a second one (as dcm2pnm shows them).
      {"Presentation LUT Shape INVERSE",
       twelve,
       nearWindow,
       both(window(nullptr), attributes({{DCM_PresentationLUTShape, "INVERSE"}})),
       {},
       {255, 227, 113, 0, 0, 142}},
      {"Presentation LUT Shape IDENTITY",
       twelve,
       nearWindow,
       both(window(nullptr), attributes({{DCM_PresentationLUTShape, "IDENTITY"}})),
       {},
       {0, 28, 142, 255, 255, 113}},
      {"MONOCHROME1 with Presentation LUT Shape INVERSE",
       {"MONOCHROME1", 1, 16, 12, 0, 0, 1},
       nearWindow,
       both(window(nullptr), attributes({{DCM_PresentationLUTShape, "INVERSE"}})),
       {},
       {255, 227, 113, 0, 0, 142}},
      {"a Presentation LUT Shape no image takes",
       twelve,
       nearWindow,
       attributes({{DCM_PresentationLUTShape, "LIN OD"}}),
       {},
       {},
       "its Presentation LUT Shape \"LIN OD\" is none DICOM defines for an image (IDENTITY, "
       "INVERSE), so how its values are to be shown is not known"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    const auto frames =
        DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("t%1.dcm").arg(n++)), c.format,
                                    c.raw, nullptr, c.edit),
                         &error);
    if (*c.refusal) {
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(error.endsWith(QLatin1String(c.refusal))) << error.toStdString();
      continue;
    }
    ASSERT_EQ(frames.size(), 1u) << error.toStdString();
    if (!c.values.empty()) {
      EXPECT_EQ(frames[0]->fImage(), c.values);
    }
    if (c.greys.empty()) continue;
    const QImage picture = frames[0]->image();
    std::vector<int> greys;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) greys.push_back(qGray(picture.pixel(x, y)));
    EXPECT_EQ(greys, c.greys);
  }
}

// A VOI LUT is what the image shows at first; a window set in the viewer replaces it, and the
// default window brings it back. The corner text says which shows.
TEST(DCMPixTest, AVOILUTShowsUntilAWindowIsSet) {
  QTemporaryDir dir;
  const QString path = writeImage(
      dir.filePath(QStringLiteral("voi.dcm")), {"MONOCHROME2", 1, 16, 12, 0, 0, 1},
      {0, 1000, 1001, 1002, 1004, 4095}, "2000",
      table({DCM_VOILUTSequence, 1000, 12, {0, 1000, 2000, 3000, 4095}, false, false, -1, "BONE"}));
  QString error;
  ViewerController* v = ViewerController::newViewerWithFiles({path}, &error);
  ASSERT_TRUE(v) << error.toStdString();
  v->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
  DCMView* view = v->imageView();
  DCMPix* pix = view->curDCM();
  EXPECT_TRUE(pix->showsVOILUT());
  // The explanation set apart, as names are (a right-to-left one leaves the rest as it is).
  EXPECT_EQ(view->displayText(), QStringLiteral("VOI LUT: \u2068BONE\u2069"));
  EXPECT_EQ(qGray(pix->image().pixel(2, 0)), 62);
  view->setWLWW(2000, 1000);
  EXPECT_FALSE(pix->showsVOILUT());
  EXPECT_EQ(view->displayText(), QStringLiteral("WL: 2000 WW: 1000"));
  // 1001 under the window 2000 / 1000 (linear): black.
  EXPECT_EQ(qGray(pix->image().pixel(2, 0)), 0);
  pix->resetWindow();
  EXPECT_TRUE(pix->showsVOILUT());
  EXPECT_EQ(qGray(pix->image().pixel(2, 0)), 62);
  delete v;

  // A rescale that carries the values beyond what the window's text can write as a whole number.
  const QString huge =
      writeSquare(dir.filePath(QStringLiteral("huge.dcm")), 4, 4, 16, EXS_LittleEndianExplicit,
                  attributes({{DCM_RescaleSlope, "1e30"}, {DCM_RescaleIntercept, "0"}}));
  v = ViewerController::newViewerWithFiles({huge}, &error);
  ASSERT_TRUE(v) << error.toStdString();
  EXPECT_EQ(v->imageView()->displayText(), QStringLiteral("WL: 6e+31 WW: 1.2e+32"));
  delete v;
}

// Each frame's stream is held against Bits Stored by itself: a JPEG-LS file of two frames
// whose second holds 640 in 8 bits stored is refused for that frame, never shown with the top
// bits cut (640 as 128); the same stream in 12 bits stored reads as it is.
TEST(DCMPixTest, HoldsEachFramesStreamAgainstBitsStored) {
  DJLSEncoderRegistration::registerCodecs();
  QTemporaryDir dir;
  const Format format{"MONOCHROME2", 1, 16, 12, 0, 0, 2};
  const std::vector<Uint16> raw = {0, 10, 20, 30, 40, 50, 0, 640, 1260, 86, 4095, 1};
  const auto stored = [](const char* bits, const char* high) {
    return attributes({{DCM_BitsStored, bits}, {DCM_HighBit, high}});
  };
  QString error;
  EXPECT_TRUE(DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("8.dcm")), format, raw,
                                          nullptr, stored("8", "7"), EXS_JPEGLSLossless),
                               &error)
                  .empty());
  EXPECT_TRUE(error.endsWith(QLatin1String(
      "frame 2 of 2: its JPEG-LS stream is of 12 bits a sample and holds 640, beyond its 8 bits "
      "stored, so its values are not known")))
      << error.toStdString();
  const auto frames = DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("12.dcm")), format,
                                                  raw, nullptr, {}, EXS_JPEGLSLossless),
                                       &error);
  ASSERT_EQ(frames.size(), 2u) << error.toStdString();
  EXPECT_EQ(frames[1]->fImage(), (DCMPixValues{0, 640, 1260, 86, 4095, 1}));
  // Signed values in a deeper stream (DCMTK's lossless encoders write 16 bits a sample for values
  // stored in 16 bits): the bits above the stored ones repeat the sign bit. A sign bit set under
  // bits above that do not repeat it is a value the bits stored cannot hold (3000 in a 16-bit
  // stream is 3000, not the -1096 its lower 12 bits read as), refused as any other.
  const Format sixteen{"MONOCHROME2", 1, 16, 16, 1, 0, 1};
  const std::vector<Uint16> fits = {0xFFFF, 0xF800, 0x07FF, 0, 5, 0xFFFB};
  const std::vector<Uint16> beyond = {0xFC18, 0x0BB8, 0x07FF, 0xF800, 5, 0xFFFB};  // -1000, 3000
  const auto refused = [](const char* stream, int value) {
    return QStringLiteral(
               "its %1 stream is of 16 bits a sample and holds %2, beyond its 12 bits stored, so "
               "its values are not known")
        .arg(QLatin1String(stream), QString::number(value));
  };
  const struct {
    const char* name;
    Format format;
    std::vector<Uint16> raw;
    std::function<void(DcmDataset*)> edit;
    E_TransferSyntax xfer;
    QString refusal;  // empty: read as -1, -2048, 2047, 0, 5, -5
  } signedCases[] = {
      {"JPEG lossless, bits above the sign",
       sixteen,
       fits,
       stored("12", "11"),
       EXS_JPEGProcess14SV1,
       {}},
      {"JPEG-LS, bits above the sign", sixteen, fits, stored("12", "11"), EXS_JPEGLSLossless, {}},
      {"JPEG lossless, 3000 with bit 11 set", sixteen, beyond, stored("12", "11"),
       EXS_JPEGProcess14SV1, refused("JPEG", 3000)},
      {"JPEG-LS, 3000 with bit 11 set", sixteen, beyond, stored("12", "11"), EXS_JPEGLSLossless,
       refused("JPEG-LS", 3000)},
      {"JPEG lossless, bit 11 set and nothing above",
       {"MONOCHROME2", 1, 16, 12, 1, 0, 1},
       {0x0FFF, 0x0800, 0x07FF, 0, 5, 0x0FFB},
       {},
       EXS_JPEGProcess14SV1,
       refused("JPEG", 4095)},
  };
  int n = 0;
  for (const auto& c : signedCases) {
    SCOPED_TRACE(c.name);
    const auto signedFrames =
        DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("s%1.dcm").arg(n++)), c.format,
                                    c.raw, nullptr, c.edit, c.xfer),
                         &error);
    if (!c.refusal.isEmpty()) {
      EXPECT_TRUE(signedFrames.empty());
      EXPECT_TRUE(error.endsWith(c.refusal)) << error.toStdString();
      continue;
    }
    ASSERT_EQ(signedFrames.size(), 1u) << error.toStdString();
    EXPECT_EQ(signedFrames[0]->fImage(), (DCMPixValues{-1, -2048, 2047, 0, 5, -5}));
  }
}

// A file of a series refused at its second frame, after its first took room among the series'
// values, leaves nothing there: the series holds the memory it holds without that file, and its
// volume (MPR, 3D) is its images' own values, not a copy.
TEST(DCMPixTest, AFileRefusedAtALaterFrameLeavesNothingAmongTheSeriesValues) {
  DJLSEncoderRegistration::registerCodecs();
  QTemporaryDir dir;
  viewertest::SeriesSpec spec;
  spec.slices = 4;
  spec.rows = spec.columns = 64;  // 2 pages of memory a slice
  const QStringList series = viewertest::writeSeries(dir.filePath(QStringLiteral("s")), spec);
  // Two frames of the series' size and format; the second holds 5000 in 12 bits stored.
  DcmFileFormat ff;
  ASSERT_TRUE(ff.loadFile(QFile::encodeName(series[0]).constData()).good());
  DcmDataset* ds = ff.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_NumberOfFrames, "2");
  ds->putAndInsertUint16(DCM_BitsStored, 16);
  ds->putAndInsertUint16(DCM_HighBit, 15);
  std::vector<Uint16> frames(size_t(2 * spec.rows * spec.columns), 7);
  frames.back() = 5000;
  ds->putAndInsertUint16Array(DCM_PixelData, frames.data(), Uint32(frames.size()));
  ASSERT_TRUE(ds->chooseRepresentation(EXS_JPEGLSLossless, nullptr).good());
  ds->putAndInsertUint16(DCM_BitsStored, 12);
  ds->putAndInsertUint16(DCM_HighBit, 11);
  const QString refused = dir.filePath(QStringLiteral("s/frames.dcm"));
  ASSERT_TRUE(ff.saveFile(QFile::encodeName(refused).constData(), EXS_JPEGLSLossless).good());

  const qint64 before = PixelStore::bytesMapped();
  QString error;
  ViewerController* alone = ViewerController::newViewerWithFiles(series, &error);
  ASSERT_TRUE(alone) << error.toStdString();
  const qint64 held = PixelStore::bytesMapped() - before;
  delete alone;
  ViewerController* v = ViewerController::newViewerWithFiles(series + QStringList{refused}, &error);
  ASSERT_TRUE(v) << error.toStdString();
  ASSERT_EQ(v->pixList().size(), 4);
  ASSERT_EQ(v->unreadableFiles().size(), 1);
  EXPECT_TRUE(v->unreadableFiles().front().endsWith(QStringLiteral(
      "frame 2 of 2: its JPEG-LS stream is of 16 bits a sample and holds 5000, beyond its 12 "
      "bits stored, so its values are not known")))
      << v->unreadableFiles().front().toStdString();
  EXPECT_EQ(PixelStore::bytesMapped() - before, held);
  const auto volume = SeriesVolume::fromImages(v->pixList(), &error);
  ASSERT_TRUE(volume) << error.toStdString();
  EXPECT_TRUE(volume->sharesImageValues());
  for (int k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(v->pixList()[k]->getPixelValue(63, 63),
                    float(viewertest::storedValue(k, 63, 63)));
  delete v;
}

// A file of a database series is read only as the image it was stored as: another patient's,
// study's, series' or instance's image written over it, or anything but a regular file at its
// path (a link too, which a file opened on its own is read through), is left out with why, and
// the room its frames took among the series' values goes back.
TEST(DCMPixTest, AStoredFileHoldingAnotherImageOrNoFileIsLeftOutWithWhy) {
  QTemporaryDir dir;
  viewertest::SeriesSpec spec;
  spec.slices = 3;
  const QStringList series = viewertest::writeSeries(dir.filePath(QStringLiteral("s")), spec);
  DicomHeaderFields h;
  ASSERT_TRUE(DicomHeaderReader::readFile(series[1], &h));
  const DicomImageIdentity stored{h.patientID, h.studyInstanceUID, h.seriesInstanceUID,
                                  h.sopInstanceUID};
  DicomImageIdentity ofSeries = stored;  // the other slices: their instances not looked at
  ofSeries.sopInstanceUID.clear();
  // Slice 1 with one of its identifying values changed.
  const auto changed = [&](const char* name, const DcmTagKey& tag, const char* value) {
    DcmFileFormat ff;
    EXPECT_TRUE(ff.loadFile(QFile::encodeName(series[1]).constData()).good());
    ff.getDataset()->putAndInsertString(tag, value);
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(ff.saveFile(QFile::encodeName(path).constData()).good());
    return path;
  };
  const QString link = dir.filePath(QStringLiteral("link.dcm"));
  ASSERT_TRUE(QFile::link(series[1], link));
  const QString pipe = dir.filePath(QStringLiteral("pipe.dcm"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const struct {
    QString path, why;
  } cases[] = {
      {changed("patient.dcm", DCM_PatientID, "OTHER-1"),
       "holds an image of another patient (Patient ID \"OTHER-1\"), not the one stored there"},
      {changed("study.dcm", DCM_StudyInstanceUID, "1.2.3.4"),
       "holds an image of another study (Study Instance UID 1.2.3.4), not the one stored there"},
      {changed("series.dcm", DCM_SeriesInstanceUID, "1.2.3.5"),
       "holds an image of another series (Series Instance UID 1.2.3.5), not the one stored there"},
      {changed("instance.dcm", DCM_SOPInstanceUID, "1.2.3.6"),
       "holds an image of another instance (SOP Instance UID 1.2.3.6), not the one stored there"},
      {link, "a symbolic link, not a regular file"},
      {pipe, "a named pipe, not a regular file"},
      {dir.filePath(QStringLiteral("s")), "a folder, not a regular file"},
      {dir.filePath(QStringLiteral("absent.dcm")), "no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why.toStdString());
    SeriesReader reader(3);
    reader.readFiles({series[0], c.path, series[2]}, {}, nullptr, SeriesReader::kReadingThreads,
                     {ofSeries, stored, ofSeries});
    EXPECT_EQ(reader.problems(), QStringList{c.path + QStringLiteral(": ") + c.why});
    const QList<SeriesReader::Problem> refused = reader.refusedFiles();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].path, c.path);
    EXPECT_EQ(refused[0].why, c.why);
    reader.finish();
    std::vector<std::unique_ptr<DCMPix>> images = reader.takeImages();
    ASSERT_EQ(images.size(), 2u);
    std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) {
      return a->instanceNumber() < b->instanceNumber();
    });
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(images[size_t(i)]->srcFile(), series[i * 2]);
      EXPECT_FLOAT_EQ(images[size_t(i)]->getPixelValue(3, 2),
                      float(viewertest::storedValue(i * 2, 3, 2)));
    }
    // Opened on its own, a file is read as what it holds.
    if (c.path == link) {
      QString why;
      EXPECT_EQ(DCMPix::loadFile(link, &why).size(), 1u) << why.toStdString();
    }
  }
}

// Number of Frames is a whole number from 1 up that the pixel data holds, for the viewer's reader
// and the database's alike: anything else leaves the file unread with why, never read as one
// frame (or as the frames there are) while the other reader counts otherwise.
TEST(DCMPixTest, NumberOfFramesIsAWholeNumberTheDataHolds) {
  QTemporaryDir dir;
  const auto none = [](const char* value) {
    return QStringLiteral(
               "its Number of Frames \"%1\" is not a whole number from 1 to "
               "2147483647, so its frames are not known")
        .arg(QLatin1String(value));
  };
  const struct {
    const char* name;
    const char* value;  // null: no Number of Frames
    int held;           // frames of data
    E_TransferSyntax xfer;
    int frames;                // read; 0: refused
    QString viewer, database;  // the refusals' ends
  } cases[] = {
      {"none", nullptr, 1, EXS_LittleEndianExplicit, 1, {}, {}},
      {"three", "3", 3, EXS_LittleEndianExplicit, 3, {}, {}},
      {"three, blanks and a sign", " +3 ", 3, EXS_LittleEndianExplicit, 3, {}, {}},
      {"abc", "abc", 3, EXS_LittleEndianExplicit, 0, none("abc"), none("abc")},
      {"-1", "-1", 3, EXS_LittleEndianExplicit, 0, none("-1"), none("-1")},
      {"0", "0", 3, EXS_LittleEndianExplicit, 0, none("0"), none("0")},
      {"2147483648", "2147483648", 3, EXS_LittleEndianExplicit, 0, none("2147483648"),
       none("2147483648")},
      {"empty", "", 3, EXS_LittleEndianExplicit, 0, none(""), none("")},
      {"3.5", "3.5", 3, EXS_LittleEndianExplicit, 0, none("3.5"), none("3.5")},
      {"two values", "3\\3", 3, EXS_LittleEndianExplicit, 0, none("3\\3"), none("3\\3")},
      {"more than the data holds", "4", 3, EXS_LittleEndianExplicit, 0,
       QStringLiteral("pixel data shorter than 3 x 2 x 4 samples"),
       QStringLiteral("its Number of Frames says 4 frames, but its pixel data holds 3 of 3 x 2")},
      {"RLE, three", "3", 3, EXS_RLELossless, 3, {}, {}},
      {"RLE, more than its fragments", "4", 3, EXS_RLELossless, 0,
       QStringLiteral("its pixel data holds 3 fragment(s) for its 4 frames"),
       QStringLiteral("its Number of Frames says 4 frames, but its pixel data holds 3 "
                      "fragment(s)")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* value = c.value;
    const QString path = writeImage(
        dir.filePath(QStringLiteral("f%1.dcm").arg(n++)), {"MONOCHROME2", 1, 8, 8, 0, 0, c.held},
        rising(6 * c.held, 1, 0), nullptr,
        [value](DcmDataset* ds) {
          delete ds->remove(DCM_NumberOfFrames);
          if (value) ds->putAndInsertString(DCM_NumberOfFrames, value);
        },
        c.xfer);
    QString error;
    const auto frames = DCMPix::loadFile(path, &error);
    EXPECT_EQ(frames.size(), size_t(c.frames)) << error.toStdString();
    if (!c.frames) {
      EXPECT_TRUE(error.endsWith(c.viewer)) << error.toStdString();
    }
    DicomHeaderFields h;
    error.clear();
    EXPECT_EQ(DicomHeaderReader::readFile(path, &h, &error), c.frames > 0);
    if (c.frames)
      EXPECT_EQ(h.numberOfFrames, c.frames);
    else
      EXPECT_EQ(error, c.database);
  }
}

// A value that is there but cannot be read is taken as none, and the log names it as the file
// writes it (the database's header reader and the viewer's pixel reader alike): never a value
// guessed without a word.
TEST(DCMPixTest, AValueThatCannotBeReadIsTakenAsNoneAndSaid) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    DcmTagKey tag;
    const char* value;
    const char* said;
    bool pixels, header;  // which reader reads it
  } cases[] = {
      {"Pixel Spacing", DCM_PixelSpacing, "0.5\\abc", "Pixel Spacing \"0.5\\abc\"", true, false},
      {"Image Position", DCM_ImagePositionPatient, "1\\2", "Image Position (Patient) \"1\\2\"",
       true, false},
      {"Instance Number", DCM_InstanceNumber, "3.5", "Instance Number \"3.5\"", true, true},
      {"Slice Location", DCM_SliceLocation, "x", "Slice Location \"x\"", true, true},
      {"Series Number", DCM_SeriesNumber, "two", "Series Number \"two\"", false, true},
      {"Study Date", DCM_StudyDate, "20231345", "Study Date \"20231345\"", false, true},
      {"Study Time", DCM_StudyTime, "2561", "Study Time \"2561\"", false, true},
      {"Window Center", DCM_WindowCenter, "abc",
       "its window (Window Center \"abc\", Window Width \"100\") is none; the window over its "
       "values is shown instead",
       true, false},
  };
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DcmTagKey tag = c.tag;
    const char* value = c.value;
    const QString path = writeImage(dir.filePath(QStringLiteral("u%1.dcm").arg(n++)),
                                    {"MONOCHROME2", 1, 8, 8, 0, 0, 1}, {0, 1, 2, 3, 4, 5}, "50",
                                    [tag, value](DcmDataset* ds) {
                                      ds->putAndInsertString(DCM_StudyDate, "20240305");
                                      ds->putAndInsertString(tag, value);
                                    });
    log.clear();
    QString error;
    const auto frames = DCMPix::loadFile(path, &error);
    ASSERT_EQ(frames.size(), 1u) << error.toStdString();
    EXPECT_EQ(log.join(QLatin1Char('\n')).contains(QLatin1String(c.said)), c.pixels)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(frames[0]->instanceNumber(), 0);
    EXPECT_FALSE(frames[0]->hasPixelSpacing());
    log.clear();
    DicomHeaderFields h;
    ASSERT_TRUE(DicomHeaderReader::readFile(path, &h, &error)) << error.toStdString();
    EXPECT_EQ(log.join(QLatin1Char('\n')).contains(QLatin1String(c.said)), c.header)
        << log.join(QLatin1Char('\n')).toStdString();
  }
  n2::setLogSink(previous);
}

// Several frames of RLE in more fragments than frames: the offset table says which fragments are
// whose, and without one each frame starts at a fragment that starts as a frame's stream does;
// where neither tells, the frames cannot be told apart.
TEST(DCMPixTest, ReadsRLEFramesSpreadOverSeveralFragments) {
  QTemporaryDir dir;
  const Format format{"MONOCHROME2", 1, 8, 8, 0, 0, 2};
  const std::vector<Uint16> raw = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
  // The second frame's stream begins inside the first frame's last fragment.
  const auto joinedAtTheSeam = [](DcmDataset* ds) {
    DcmElement* element = nullptr;
    ASSERT_TRUE(ds->findAndGetElement(DCM_PixelData, element).good());
    DcmPixelSequence* fragments = nullptr;
    ASSERT_TRUE(static_cast<DcmPixelData*>(element)
                    ->getEncapsulatedRepresentation(EXS_RLELossless, nullptr, fragments)
                    .good());
    DcmPixelItem *last = nullptr, *next = nullptr;
    Uint8 *a = nullptr, *b = nullptr;
    ASSERT_TRUE(fragments->getItem(last, 2).good() && fragments->getItem(next, 3).good());
    ASSERT_TRUE(last->getUint8Array(a).good() && next->getUint8Array(b).good());
    QByteArray joined(reinterpret_cast<const char*>(a), qsizetype(last->getLength()));
    joined.append(reinterpret_cast<const char*>(b), 8);
    const QByteArray rest(reinterpret_cast<const char*>(b) + 8, qsizetype(next->getLength()) - 8);
    last->putUint8Array(reinterpret_cast<const Uint8*>(joined.constData()), Uint32(joined.size()));
    next->putUint8Array(reinterpret_cast<const Uint8*>(rest.constData()), Uint32(rest.size()));
  };
  for (const bool withTable : {true, false}) {
    SCOPED_TRACE(withTable);
    QString error;
    const auto frames =
        DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("t%1.dcm").arg(withTable)), format,
                                    raw, nullptr, fragmented(2, withTable), EXS_RLELossless),
                         &error);
    ASSERT_EQ(frames.size(), 2u) << error.toStdString();
    EXPECT_EQ(frames[1]->fImage(), (DCMPixValues{60, 70, 80, 90, 100, 110}));
  }
  QString error;
  EXPECT_TRUE(
      DCMPix::loadFile(writeImage(dir.filePath(QStringLiteral("n.dcm")), format, raw, nullptr,
                                  fragmented(2, false, joinedAtTheSeam), EXS_RLELossless),
                       &error)
          .empty());
  EXPECT_TRUE(error.endsWith(QLatin1String(
      "its 2 RLE frames lie in 4 fragments, and neither an offset table nor the fragments' "
      "starts tell which fragments are whose")))
      << error.toStdString();
}

// ---- Enhanced multi-frame images: the functional groups ----

// Where a functional group of an enhanced CT is written: nowhere, in the shared item, in every
// frame's own item, or in every frame's but one (`gap`).
enum class Place { None, Shared, PerFrame, PerFrameButOne };

struct Groups {
  Place position = Place::PerFrame, orientation = Place::Shared, measures = Place::Shared,
        transformation = Place::Shared, window = Place::Shared;
  int gap = 2;                     // the frame left without its own item of a PerFrameButOne group
  int perFrameItems = -1;          // items of the Per-frame Functional Groups (-1: one a frame)
  bool ownTransformation = false;  // frame 1 has a transformation of its own over the shared one
  const char* sopClass = UID_EnhancedCTImageStorage;
  const char* modality = "CT";
  // Every transformation's rescale when the slope is given (else one of its own a frame), and a
  // frame whose transformation's slope is "0" instead (-1: none).
  const char* slope = nullptr;
  const char* intercept = nullptr;
  int zeroSlopeFrame = -1;
  // The window: frame f's centre is centre + f * centreStep; its VOI LUT Function (none: null).
  double windowCenter = 40, windowWidth = 400, centerStep = 0;
  std::array<const char*, 4> voiFunctions{};
};

// What the written file says of frame f, computed here from what is written.
struct FrameTruth {
  double slope, intercept;
  std::array<double, 3> position;
};
constexpr int kFrames = 4, kColumns = 5, kRows = 3;
const double kOrientation[6] = {0.8, 0.6, 0, 0, 0, -1};  // a coronal plane, turned
const double kRowSpacing = 0.7, kColumnSpacing = 0.9;    // Pixel Spacing: rows, then columns
Uint16 enhancedStored(int f, int x, int y) {
  return Uint16(1000 + 100 * f + 10 * y + x);
}
FrameTruth enhancedTruth(const Groups& g, int f) {
  FrameTruth t;
  const bool own = g.transformation == Place::PerFrame || g.transformation == Place::PerFrameButOne;
  t.slope = own ? 1 + f % 2 : (g.ownTransformation && f == 1 ? 2 : 1);
  t.intercept = own ? -1024 + 8 * f : (g.ownTransformation && f == 1 ? -2048 : -1024);
  if (g.slope) {
    t.slope = QByteArray(g.slope).toDouble();
    t.intercept = QByteArray(g.intercept).toDouble();
  }
  // Frames 2.5 mm apart along the plane's normal (row x column).
  const double n[3] = {kOrientation[1] * kOrientation[5] - kOrientation[2] * kOrientation[4],
                       kOrientation[2] * kOrientation[3] - kOrientation[0] * kOrientation[5],
                       kOrientation[0] * kOrientation[4] - kOrientation[1] * kOrientation[3]};
  for (int i = 0; i < 3; ++i) t.position[size_t(i)] = (i == 2 ? 40 : -20) + 2.5 * f * n[i];
  return t;
}

QByteArray joined(const double* values, int count) {
  QByteArray text;
  for (int i = 0; i < count; ++i) text += (i ? "\\" : "") + QByteArray::number(values[i], 'g', 10);
  return text;
}

QString writeEnhancedCT(const QString& path, const Groups& g) {
  DcmFileFormat ff;
  DcmDataset* ds = ff.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, g.sopClass);
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_Modality, g.modality);
  ds->putAndInsertString(DCM_InstanceNumber, "1");
  ds->putAndInsertString(DCM_NumberOfFrames, QByteArray::number(kFrames).constData());
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  ds->putAndInsertUint16(DCM_Rows, kRows);
  ds->putAndInsertUint16(DCM_Columns, kColumns);
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  ds->putAndInsertUint16(DCM_BitsStored, 12);
  ds->putAndInsertUint16(DCM_HighBit, 11);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
  // The group of frame f (-1: the shared item), its macro `tag` created.
  const auto macro = [&](int f, const DcmTagKey& tag) {
    DcmItem* group = nullptr;
    if (f < 0)
      EXPECT_TRUE(
          ds->findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, group, 0).good());
    else
      EXPECT_TRUE(
          ds->findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, group, f).good());
    DcmItem* item = nullptr;
    EXPECT_TRUE(group->findOrCreateSequenceItem(tag, item, 0).good());
    return item;
  };
  const int items = g.perFrameItems < 0 ? kFrames : g.perFrameItems;
  for (int f = 0; f < items; ++f) {
    // Frame content: every frame's item holds something of its own.
    DcmItem* content = macro(f, DCM_FrameContentSequence);
    content->putAndInsertUint32(DCM_FrameAcquisitionNumber, Uint32(f + 1));
  }
  // Writes `write(item, frame)` into the places `place` says.
  const auto put = [&](Place place, const DcmTagKey& tag,
                       const std::function<void(DcmItem*, int)>& write) {
    if (place == Place::Shared) write(macro(-1, tag), 0);
    if (place == Place::PerFrame || place == Place::PerFrameButOne)
      for (int f = 0; f < items; ++f)
        if (place == Place::PerFrame || f != g.gap) write(macro(f, tag), f);
  };
  put(g.position, DCM_PlanePositionSequence, [&](DcmItem* item, int f) {
    item->putAndInsertString(DCM_ImagePositionPatient,
                             joined(enhancedTruth(g, f).position.data(), 3).constData());
  });
  put(g.orientation, DCM_PlaneOrientationSequence, [&](DcmItem* item, int) {
    item->putAndInsertString(DCM_ImageOrientationPatient, joined(kOrientation, 6).constData());
  });
  put(g.measures, DCM_PixelMeasuresSequence, [&](DcmItem* item, int) {
    const double spacing[2] = {kRowSpacing, kColumnSpacing};
    item->putAndInsertString(DCM_PixelSpacing, joined(spacing, 2).constData());
    item->putAndInsertString(DCM_SliceThickness, "2.5");
  });
  put(g.transformation, DCM_PixelValueTransformationSequence, [&](DcmItem* item, int f) {
    const FrameTruth t = enhancedTruth(g, f);
    item->putAndInsertString(
        DCM_RescaleIntercept,
        g.intercept ? g.intercept : QByteArray::number(t.intercept).constData());
    item->putAndInsertString(DCM_RescaleSlope, f == g.zeroSlopeFrame ? "0"
                                               : g.slope             ? g.slope
                                                         : QByteArray::number(t.slope).constData());
    item->putAndInsertString(DCM_RescaleType, "HU");
  });
  if (g.ownTransformation) {
    DcmItem* item = macro(1, DCM_PixelValueTransformationSequence);
    item->putAndInsertString(DCM_RescaleIntercept, "-2048");
    item->putAndInsertString(DCM_RescaleSlope, "2");
  }
  put(g.window, DCM_FrameVOILUTSequence, [&](DcmItem* item, int f) {
    item->putAndInsertString(DCM_WindowCenter,
                             QByteArray::number(g.windowCenter + f * g.centerStep).constData());
    item->putAndInsertString(DCM_WindowWidth, QByteArray::number(g.windowWidth).constData());
    if (const char* function = g.voiFunctions[size_t(f)])
      item->putAndInsertString(DCM_VOILUTFunction, function);
  });
  std::vector<Uint16> pixels;
  for (int f = 0; f < kFrames; ++f)
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x) pixels.push_back(enhancedStored(f, x, y));
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(),
                              static_cast<unsigned long>(pixels.size()));
  EXPECT_TRUE(ff.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).good());
  return path;
}

// Each frame of an enhanced CT takes its rescale, position, orientation, pixel spacing and window
// from its own functional groups, else from the shared ones; a file whose frames cannot all be
// placed, or whose Hounsfield units are not known, is refused with the reason.
TEST(DCMPixTest, EnhancedMultiFrameFramesTakeTheirFunctionalGroups) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    Groups groups;
    const char* refusal;  // empty: read
  } cases[] = {
      {"shared groups, positions per frame", {}, ""},
      {"every group per frame",
       [] {
         Groups g;
         g.orientation = g.measures = g.transformation = g.window = Place::PerFrame;
         return g;
       }(),
       ""},
      {"a frame's own rescale over the shared one",
       [] {
         Groups g;
         g.ownTransformation = true;
         return g;
       }(),
       ""},
      {"a frame without position",
       [] {
         Groups g;
         g.position = Place::PerFrameButOne;
         return g;
       }(),
       "frame 3 of 4 has no position (Plane Position) while other frames have one"},
      {"a frame without rescale",
       [] {
         Groups g;
         g.transformation = Place::PerFrameButOne;
         g.gap = 0;
         return g;
       }(),
       "frame 1 of 4 has no rescale (Pixel Value Transformation) while other frames have one"},
      {"no rescale at all",
       [] {
         Groups g;
         g.transformation = Place::None;
         return g;
       }(),
       "its frames have no rescale (Pixel Value Transformation), so their Hounsfield units are "
       "not known"},
      {"an orientation but no position",
       [] {
         Groups g;
         g.position = Place::None;
         return g;
       }(),
       "its frames have an orientation but no position (Plane Position)"},
      {"fewer per-frame items than frames",
       [] {
         Groups g;
         g.perFrameItems = 3;
         return g;
       }(),
       "its Per-frame Functional Groups hold 3 items for 4 frames, so its frames cannot be "
       "placed"},
      {"a frame's rescale slope 0",
       [] {
         Groups g;
         g.transformation = Place::PerFrame;
         g.zeroSlopeFrame = 2;
         return g;
       }(),
       "frame 3 of 4: its rescale slope is 0, so its values are not known"},
      {"a shared rescale intercept that is no number",
       [] {
         Groups g;
         g.slope = "1";
         g.intercept = "Inf";
         return g;
       }(),
       "frame 1 of 4: its rescale intercept \"Inf\" is not a finite number, so its values are "
       "not known"},
      {"a PET without rescale, as a CT",
       [] {
         Groups g;
         g.sopClass = UID_EnhancedPETImageStorage;
         g.modality = "PT";
         g.transformation = Place::None;
         return g;
       }(),
       "its frames have no rescale (Pixel Value Transformation), so their PET values (Units) "
       "are not known"},
      {"a legacy converted PET without rescale",
       [] {
         Groups g;
         g.sopClass = UID_LegacyConvertedEnhancedPETImageStorage;
         g.modality = "PT";
         g.transformation = Place::None;
         return g;
       }(),
       "its frames have no rescale (Pixel Value Transformation), so their PET values (Units) "
       "are not known"},
      {"an MR without rescale: its values are what they are",
       [] {
         Groups g;
         g.sopClass = UID_EnhancedMRImageStorage;
         g.modality = "MR";
         g.slope = "1";
         g.intercept = "0";
         g.transformation = Place::None;
         return g;
       }(),
       ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        writeEnhancedCT(dir.filePath(QStringLiteral("enhanced%1.dcm").arg(n++)), c.groups);
    QString error;
    const auto frames = DCMPix::loadFile(path, &error);
    if (*c.refusal) {
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(error.endsWith(QLatin1String(c.refusal))) << error.toStdString();
      continue;
    }
    EXPECT_EQ(frames.size(), size_t(kFrames)) << error.toStdString();
    for (int f = 0; f < kFrames && f < int(frames.size()); ++f) {
      SCOPED_TRACE(f);
      const DCMPix& pix = *frames[size_t(f)];
      const FrameTruth t = enhancedTruth(c.groups, f);
      int wrong = 0;
      for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
          wrong +=
              pix.getPixelValue(x, y) != float(enhancedStored(f, x, y) * t.slope + t.intercept);
      EXPECT_EQ(wrong, 0) << "first value " << pix.getPixelValue(0, 0) << ", not "
                          << enhancedStored(f, 0, 0) * t.slope + t.intercept;
      EXPECT_EQ(pix.originX(), t.position[0]);
      EXPECT_EQ(pix.originY(), t.position[1]);
      EXPECT_EQ(pix.originZ(), t.position[2]);
      EXPECT_TRUE(pix.hasOrientation());
      for (int i = 0; i < 6; ++i) EXPECT_EQ(pix.orientation()[size_t(i)], kOrientation[i]);
      EXPECT_EQ(pix.pixelSpacingX(), kColumnSpacing);
      EXPECT_EQ(pix.pixelSpacingY(), kRowSpacing);
      EXPECT_EQ(pix.sliceThickness(), 2.5);
      EXPECT_EQ(pix.savedWL(), 40);
      EXPECT_EQ(pix.savedWW(), 400);
    }
  }
}

// An enhanced CT opens in the viewer as its frames, and in the MPR viewer as a volume whose planes
// give each point the Hounsfield units of its place (the stored values rise linearly with the
// column, the row and the frame, so every sample inside is known).
TEST(DCMPixTest, EnhancedCTOpensInTheViewerAndItsMPRWithItsValuesInPlace) {
  QTemporaryDir dir;
  const Groups groups;
  const QString path = writeEnhancedCT(dir.filePath(QStringLiteral("enhanced.dcm")), groups);
  QString error;
  ViewerController* v = ViewerController::newViewerWithFiles({path}, &error);
  ASSERT_TRUE(v) << error.toStdString();
  ASSERT_EQ(v->pixList().size(), kFrames);
  MPRController* mpr = v->openMPRViewer(&error);
  ASSERT_TRUE(mpr) << error.toStdString();
  const FrameTruth first = enhancedTruth(groups, 0);
  const QVector3D o(float(first.position[0]), float(first.position[1]), float(first.position[2]));
  const QVector3D row(kOrientation[0], kOrientation[1], kOrientation[2]);
  const QVector3D column(kOrientation[3], kOrientation[4], kOrientation[5]);
  const QVector3D normal = QVector3D::crossProduct(row, column);
  int checked = 0;
  for (int plane = 0; plane < 3; ++plane) {
    DCMView* view = mpr->mprView(plane);
    view->setIndex(view->source()->imageCount() / 2);
    const DCMPix* pix = view->curDCM();
    ASSERT_TRUE(pix);
    const auto& d = pix->orientation();
    for (int j = 0; j < pix->height(); ++j)
      for (int i = 0; i < pix->width(); ++i) {
        const QVector3D p =
            QVector3D(float(pix->originX()), float(pix->originY()), float(pix->originZ())) +
            QVector3D(float(d[0]), float(d[1]), float(d[2])) * float(i * pix->pixelSpacingX()) +
            QVector3D(float(d[3]), float(d[4]), float(d[5])) * float(j * pix->pixelSpacingY()) - o;
        const double x = QVector3D::dotProduct(p, row) / kColumnSpacing;
        const double y = QVector3D::dotProduct(p, column) / kRowSpacing;
        const double f = QVector3D::dotProduct(p, normal) / 2.5;
        // The planes lie on the voxel centres, the volume's faces included.
        if (x < -1e-3 || y < -1e-3 || f < -1e-3 || x > kColumns - 1 + 1e-3 ||
            y > kRows - 1 + 1e-3 || f > kFrames - 1 + 1e-3)
          continue;
        ++checked;
        ASSERT_NEAR(pix->getPixelValue(i, j), 1000 + 100 * f + 10 * y + x - 1024, 0.02)
            << "plane " << plane << " pixel " << i << "," << j;
      }
  }
  EXPECT_GT(checked, 20);
  delete v;
}

// Each frame of an enhanced image takes its window through the function its own functional
// group names: an enhanced MR whose frames say SIGMOID, nothing (LINEAR), SIGMOID and
// LINEAR_EXACT shows each so (the standard's formulas, rounded to the nearest grey).
TEST(DCMPixTest, EachFrameTakesTheVOIFunctionOfItsGroup) {
  QTemporaryDir dir;
  Groups g;
  g.sopClass = UID_EnhancedMRImageStorage;
  g.modality = "MR";
  g.window = Place::PerFrame;
  g.windowCenter = 0;
  g.windowWidth = 40;
  g.centerStep = 100;  // frame f's values lie at its centre and up to 24 below
  g.voiFunctions = {"SIGMOID", nullptr, "SIGMOID", "LINEAR_EXACT"};
  QString error;
  const auto frames =
      DCMPix::loadFile(writeEnhancedCT(dir.filePath(QStringLiteral("mr.dcm")), g), &error);
  ASSERT_EQ(frames.size(), size_t(kFrames)) << error.toStdString();
  const DCMPixVOIFunction functions[] = {DCMPixVOIFunction::Sigmoid, DCMPixVOIFunction::Linear,
                                         DCMPixVOIFunction::Sigmoid,
                                         DCMPixVOIFunction::LinearExact};
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(frames[size_t(f)]->voiFunction(), functions[f]);
    const QImage picture = frames[size_t(f)]->image();
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x) {
        const double d = enhancedStored(f, x, y) - 1024.0 - 100.0 * f;  // value - centre
        const double grey = functions[f] == DCMPixVOIFunction::Sigmoid
                                ? 255 / (1 + std::exp(-4 * d / 40))
                            : functions[f] == DCMPixVOIFunction::LinearExact
                                ? std::clamp(d / 40 + 0.5, 0.0, 1.0) * 255
                                : std::clamp((d + 0.5) / 39 + 0.5, 0.0, 1.0) * 255;
        EXPECT_EQ(qGray(picture.pixel(x, y)), std::lround(grey)) << x << "," << y;
      }
  }
}

// Values with fractions open at the file's window, each frame at its own, however narrow: an
// enhanced PET whose frames hold 0.13 to 0.45 shows its window 0.35 / 0.45 as those numbers say
// (0.125 black, 0.575 white); dragging narrows it by steps that follow the values' range, down to
// a fraction of it. Whole values keep DICOM's linear function and its width of at least 1.
// A window 1 wide under the linear function is a threshold: values at or below its centre - 0.5
// black, the others white. Two-value images (a mask), whose window over their values is that
// one, show black and white; so does a file's own window of width 1, and one the user sets.
TEST(DCMPixTest, AWindowOneWideIsAThreshold) {
  QTemporaryDir dir;
  const struct {
    const char* what;
    Format format;
    std::vector<Uint16> raw;   // 3 x 2, as stored
    const char* windowCenter;  // with a width of 1; null: none (the window over the values)
    std::vector<int> greys;
  } cases[] = {
      {"0 and 1 in 1 bit",
       {"MONOCHROME2", 1, 8, 1, 0, 0, 1},
       {0, 1, 0, 1, 1, 0},
       nullptr,
       {0, 255, 0, 255, 255, 0}},
      {"0 and 1 in 16 bits",
       {"MONOCHROME2", 1, 16, 16, 0, 0, 1},
       {0, 1, 0, 1, 1, 0},
       nullptr,
       {0, 255, 0, 255, 255, 0}},
      {"-1 and 0",
       {"MONOCHROME2", 1, 16, 16, 1, 0, 1},
       {0xFFFF, 0, 0, 0xFFFF, 0, 0},
       nullptr,
       {0, 255, 255, 0, 255, 255}},
      {"100 and 101 in 8 bits",
       {"MONOCHROME2", 1, 8, 8, 0, 0, 1},
       {100, 101, 101, 100, 100, 101},
       nullptr,
       {0, 255, 255, 0, 0, 255}},
      {"0 and 1, MONOCHROME1",
       {"MONOCHROME1", 1, 16, 12, 0, 0, 1},
       {0, 1, 0, 1, 1, 0},
       nullptr,
       {255, 0, 255, 0, 0, 255}},
      {"the file's window 1 wide at 50",
       {"MONOCHROME2", 1, 16, 12, 0, 0, 1},
       {48, 49, 50, 51, 52, 49},
       "50",
       {0, 0, 255, 255, 255, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QString::fromLatin1(c.what) + QStringLiteral(".dcm"));
    writeImage(path, c.format, c.raw, nullptr, [&](DcmDataset* ds) {
      if (!c.windowCenter) return;
      ds->putAndInsertString(DCM_WindowCenter, c.windowCenter);
      ds->putAndInsertString(DCM_WindowWidth, "1");
    });
    QString error;
    const auto images = DCMPix::loadFile(path, &error);
    ASSERT_EQ(images.size(), 1u) << error.toStdString();
    DCMPix& pix = *images[0];
    EXPECT_EQ(pix.savedWW(), 1);
    const auto greys = [&pix] {
      const QImage picture = pix.image();
      std::vector<int> out;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) out.push_back(qGray(picture.pixel(x, y)));
      return out;
    };
    EXPECT_EQ(greys(), c.greys);
    // Set by the user, after another window: the same threshold.
    pix.changeWLWW(pix.savedWL() + 10, 50);
    pix.changeWLWW(pix.savedWL(), 1);
    EXPECT_EQ(greys(), c.greys);
  }
}

TEST(DCMPixTest, WindowsValuesWithFractionsAsTheFileSays) {
  QTemporaryDir dir;
  Groups g;
  g.sopClass = UID_EnhancedPETImageStorage;
  g.modality = "PT";
  g.slope = "0.001";
  g.intercept = "-0.87";
  g.window = Place::PerFrame;
  g.windowCenter = 0.35;
  g.windowWidth = 0.45;
  g.centerStep = 0.01;
  const QString path = writeEnhancedCT(dir.filePath(QStringLiteral("pet.dcm")), g);
  QString error;
  ViewerController* v = ViewerController::newViewerWithFiles({path}, &error);
  ASSERT_TRUE(v) << error.toStdString();
  ASSERT_EQ(v->pixList().size(), kFrames);
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    DCMPix* pix = v->pixList()[f];
    EXPECT_TRUE(pix->exactWindow());
    EXPECT_NEAR(pix->savedWL(), 0.35 + 0.01 * f, 1e-12);
    EXPECT_NEAR(pix->savedWW(), 0.45, 1e-12);
    EXPECT_NEAR(pix->wl(), pix->savedWL(), 1e-12);
    const QImage picture = pix->image();
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x) {
        const double value = enhancedStored(f, x, y) * 0.001 - 0.87;
        const double grey = std::clamp((value - pix->savedWL()) / 0.45 + 0.5, 0.0, 1.0) * 255;
        EXPECT_NEAR(qGray(picture.pixel(x, y)), grey, 0.51) << x << "," << y;
      }
  }

  v->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
  DCMView* view = v->imageView();
  view->setIndex(3);
  DCMPix* shown = view->curDCM();
  const double range = double(shown->maxValue()) - shown->minValue();
  ASSERT_NEAR(range, 0.024, 1e-6);
  view->setWLWW(0.44, 0.005);
  EXPECT_EQ(view->curWW(), 0.005);
  const QPoint start = view->rect().center();
  QTest::mousePress(view, Qt::RightButton, {}, start);
  QTest::mouseMove(view, start + QPoint(-20, 10));
  EXPECT_NEAR(view->curWW(), 0.005 - 20 * range / 512, 1e-9);
  EXPECT_NEAR(view->curWL(), 0.44 + 10 * range / 512, 1e-9);
  // Far enough for the width to reach its least: a thousandth of the range.
  const int far = int(0.005 / (range / 512)) + 10;
  ASSERT_LT(far, start.x());
  QTest::mouseMove(view, start - QPoint(far, 0));
  QTest::mouseRelease(view, Qt::RightButton, {}, start - QPoint(far, 0));
  EXPECT_NEAR(view->curWW(), range / 1000, 1e-12);
  delete v;

  // Whole values: the linear function, at least 1 wide.
  const QString ct = writeEnhancedCT(dir.filePath(QStringLiteral("ct.dcm")), Groups{});
  const auto frames = DCMPix::loadFile(ct, &error);
  ASSERT_EQ(frames.size(), size_t(kFrames)) << error.toStdString();
  EXPECT_FALSE(frames[0]->exactWindow());
  frames[0]->changeWLWW(40, 0.2);
  EXPECT_EQ(frames[0]->ww(), 1);
}

}  // namespace
