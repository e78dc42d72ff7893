#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmdata/dcxfer.h"

#include "DicomModuleParts.h"
#include "DicomModules.h"
#include "DicomTextDecoder.h"
#include "host/DicomStructureCheck.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace corviadicom {

namespace {

// Sizes beyond these are not images the viewer can show; refusing them before anything is
// decoded keeps a small file with a hostile header from asking for gigabytes.
constexpr long kMaxDimension = 32768;
constexpr long kMaxFrames = 4096;
// What one image (frame) may take in memory once decoded, and what all frames of one file may
// take together (DCMTK decodes a file's frames at once).
constexpr qint64 kMaxBytesPerImage = qint64(256) << 20;
constexpr qint64 kMaxBytesPerFile = qint64(1) << 30;

QString str(DcmDataset* ds, const DcmTagKey& tag) {
  OFString v;
  if (ds->findAndGetOFString(tag, v).good()) return QString::fromLatin1(v.c_str()).trimmed();
  return {};
}

bool number(DcmDataset* ds, const DcmTagKey& tag, double& out, unsigned long pos = 0) {
  Float64 v = 0;
  if (ds->findAndGetFloat64(tag, v, pos).bad() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

long integer(DcmDataset* ds, const DcmTagKey& tag, long fallback) {
  Uint16 u = 0;
  if (ds->findAndGetUint16(tag, u).good()) return u;
  Sint32 s = 0;
  if (ds->findAndGetSint32(tag, s).good()) return s;
  OFString text;
  if (ds->findAndGetOFString(tag, text).good()) {
    bool ok = false;
    const long v = QString::fromLatin1(text.c_str()).trimmed().toLong(&ok);
    if (ok) return v;
  }
  return fallback;
}

QString mebibytes(qint64 bytes) {
  return QString::number((bytes + (1 << 20) - 1) >> 20) + QStringLiteral(" MiB");
}

// Registers the decoders of compressed pixel data when the first is met (on whichever thread):
// RLE, DCMTK's own, and JPEG and JPEG-LS from the codecs module, loaded then. False with `why`
// set when the module cannot be used (RLE still decodes).
bool registerDecoders(QString* why) {
  static std::once_flag once;
  std::call_once(once, [] { DcmRLEDecoderRegistration::registerCodecs(); });
  const hostmodules::CodecsModule* codecs = hostmodules::codecsModule(why);
  if (!codecs) return false;
  codecs->registerDecoders();
  return true;
}

}  // namespace

// Reads one file into frames, in steps: the pixel format is checked (sizes and memory
// included) before anything is decoded; the per-file attributes and geometry are read; the pixel
// data is decoded; each frame gets its values and its default window.
struct DCMPixReader {
  struct PixelFormat {
    long rows = 0, cols = 0, samples = 1, bitsAllocated = 0, bitsStored = 0;
    long pixelRepresentation = 0, planar = 0, frames = 1;
    bool rgb = false, monochrome1 = false;
    size_t samplesPerFrame() const { return size_t(rows) * size_t(cols) * size_t(samples); }
  };
  struct Attributes {
    int instanceNumber = 0;
    QString sopInstanceUID, seriesInstanceUID, studyInstanceUID, patientName, seriesDescription,
        modality, bodyPartExamined;
  };
  struct Geometry {
    double spacingX = 0, spacingY = 0, sliceLocation = 0, sliceThickness = 0;
    std::array<double, 3> origin{};
    std::array<double, 6> orientation{1, 0, 0, 0, 1, 0};
    bool hasOrientation = false;
  };
  struct Window {
    bool stored = false;
    double center = 0, width = 1;
  };
  struct Samples {
    const Uint8* data8 = nullptr;
    const Uint16* data16 = nullptr;
  };

  static std::vector<hostmodules::PixelFrame> read(const QString& path, QString* error);
  static bool validate(DcmDataset* ds, PixelFormat* format, QString* why);
  static Attributes attributes(DcmDataset* ds);
  static Geometry geometry(DcmDataset* ds);
  static bool decode(DcmDataset* ds, const PixelFormat& format, Samples* samples, QString* why);
  static void fillValues(hostmodules::PixelFrame& pix, const PixelFormat& format,
                         const Samples& samples, long frame, double slope, double intercept);
  static void setDefaultWindow(hostmodules::PixelFrame& pix, const Window& window);
};

std::vector<hostmodules::PixelFrame> loadPixels(const QString& path, QString* error) {
  return DCMPixReader::read(path, error);
}

std::vector<hostmodules::PixelFrame> DCMPixReader::read(const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = path + QStringLiteral(": ") + why;
    return std::vector<hostmodules::PixelFrame>{};
  };
  if (!QFileInfo(path).isFile()) return fail(QStringLiteral("no such file"));
  const DicomStructureCheck::Result structure = checkFile(path);
  if (!structure.complete()) return fail(structure.describe());

  DcmFileFormat ff;
  const OFCondition c = ff.loadFile(OFFilename(QFile::encodeName(path).constData()));
  if (c.bad())
    return fail(QStringLiteral("not a readable DICOM file (") + QString::fromLatin1(c.text()) +
                QLatin1Char(')'));
  DcmDataset* ds = ff.getDataset();

  PixelFormat format;
  QString why;
  if (!validate(ds, &format, &why)) return fail(why);
  Samples samples;
  if (!decode(ds, format, &samples, &why)) return fail(why);
  const Attributes attrs = attributes(ds);
  const Geometry geo = geometry(ds);
  double slope = 1, intercept = 0;
  if (!number(ds, DCM_RescaleSlope, slope) || slope == 0) slope = 1;
  number(ds, DCM_RescaleIntercept, intercept);
  Window window;
  window.stored = number(ds, DCM_WindowCenter, window.center, 0) &&
                  number(ds, DCM_WindowWidth, window.width, 0) && window.width >= 1;

  std::vector<hostmodules::PixelFrame> result(static_cast<size_t>(format.frames));
  for (long f = 0; f < format.frames; ++f) {
    hostmodules::PixelFrame& pix = result[static_cast<size_t>(f)];
    pix.srcFile = QFileInfo(path).absoluteFilePath();
    pix.frame = static_cast<int>(f);
    pix.width = static_cast<int>(format.cols);
    pix.height = static_cast<int>(format.rows);
    pix.rgb = format.rgb;
    pix.inverted = format.monochrome1;
    pix.spacingX = geo.spacingX;
    pix.spacingY = geo.spacingY;
    pix.sliceLocation = geo.sliceLocation;
    pix.sliceThickness = geo.sliceThickness;
    pix.origin = geo.origin;
    pix.orientation = geo.orientation;
    pix.hasOrientation = geo.hasOrientation;
    pix.instanceNumber = attrs.instanceNumber;
    pix.sopInstanceUID = attrs.sopInstanceUID;
    pix.seriesInstanceUID = attrs.seriesInstanceUID;
    pix.studyInstanceUID = attrs.studyInstanceUID;
    pix.patientName = attrs.patientName;
    pix.seriesDescription = attrs.seriesDescription;
    pix.modality = attrs.modality;
    pix.bodyPartExamined = attrs.bodyPartExamined;
    fillValues(pix, format, samples, f, slope, intercept);
    setDefaultWindow(pix, window);
  }
  return result;
}

bool DCMPixReader::validate(DcmDataset* ds, PixelFormat* format, QString* why) {
  PixelFormat& f = *format;
  f.rows = integer(ds, DCM_Rows, 0);
  f.cols = integer(ds, DCM_Columns, 0);
  f.samples = integer(ds, DCM_SamplesPerPixel, 1);
  f.bitsAllocated = integer(ds, DCM_BitsAllocated, 0);
  f.bitsStored = integer(ds, DCM_BitsStored, f.bitsAllocated);
  f.pixelRepresentation = integer(ds, DCM_PixelRepresentation, 0);
  f.planar = integer(ds, DCM_PlanarConfiguration, 0);
  f.frames = std::max(1L, integer(ds, DCM_NumberOfFrames, 1));
  const QString photometric = str(ds, DCM_PhotometricInterpretation).toUpper();
  f.monochrome1 = photometric == QLatin1String("MONOCHROME1");

  if (!ds->tagExists(DCM_PixelData)) {
    *why = QStringLiteral("no pixel data");
    return false;
  }
  if (f.rows <= 0 || f.cols <= 0 || f.rows > kMaxDimension || f.cols > kMaxDimension ||
      f.frames > kMaxFrames) {
    *why = QStringLiteral("unusable image size %1 x %2 x %3")
               .arg(QString::number(f.cols), QString::number(f.rows), QString::number(f.frames));
    return false;
  }
  const bool mono = f.monochrome1 || photometric == QLatin1String("MONOCHROME2");
  f.rgb = photometric == QLatin1String("RGB") && f.samples == 3 && f.bitsAllocated == 8;
  if (!(mono && f.samples == 1 && (f.bitsAllocated == 8 || f.bitsAllocated == 16)) && !f.rgb) {
    *why = QStringLiteral("unsupported pixel format %1, %2 samples, %3 bits")
               .arg(photometric, QString::number(f.samples), QString::number(f.bitsAllocated));
    return false;
  }
  if (f.bitsStored < 1 || f.bitsStored > f.bitsAllocated) {
    *why = QStringLiteral("inconsistent bits stored ") + QString::number(f.bitsStored);
    return false;
  }
  // What the frames take once decoded: float values, plus the colour picture of RGB images (the
  // samples DCMTK decodes into take less).
  const qint64 perImage = qint64(f.rows) * f.cols * (f.rgb ? 4 + 3 : 4);
  if (perImage > kMaxBytesPerImage) {
    *why = QStringLiteral("image of %1 x %2 too large: it needs %3, more than %4")
               .arg(QString::number(f.cols), QString::number(f.rows), mebibytes(perImage),
                    mebibytes(kMaxBytesPerImage));
    return false;
  }
  if (perImage * f.frames > kMaxBytesPerFile) {
    *why = QStringLiteral("%1 frames of %2 x %3 too large: they need %4, more than %5")
               .arg(QString::number(f.frames), QString::number(f.cols), QString::number(f.rows),
                    mebibytes(perImage * f.frames), mebibytes(kMaxBytesPerFile));
    return false;
  }
  return true;
}

DCMPixReader::Attributes DCMPixReader::attributes(DcmDataset* ds) {
  Attributes a;
  a.instanceNumber = static_cast<int>(integer(ds, DCM_InstanceNumber, 0));
  a.sopInstanceUID = str(ds, DCM_SOPInstanceUID);
  a.seriesInstanceUID = str(ds, DCM_SeriesInstanceUID);
  a.studyInstanceUID = str(ds, DCM_StudyInstanceUID);
  // Names and descriptions in the file's own character set, as the database reads them.
  const DicomTextDecoder texts(*ds);
  a.patientName = texts.text(*ds, DCM_PatientName);
  a.seriesDescription = texts.text(*ds, DCM_SeriesDescription);
  a.modality = str(ds, DCM_Modality);
  a.bodyPartExamined = str(ds, DCM_BodyPartExamined);
  return a;
}

DCMPixReader::Geometry DCMPixReader::geometry(DcmDataset* ds) {
  Geometry g;
  double spacingY = 0, spacingX = 0;
  if (!number(ds, DCM_PixelSpacing, spacingY, 0) || !number(ds, DCM_PixelSpacing, spacingX, 1)) {
    spacingX = spacingY = 0;
    if (number(ds, DCM_ImagerPixelSpacing, spacingY, 0) &&
        !number(ds, DCM_ImagerPixelSpacing, spacingX, 1))
      spacingX = spacingY = 0;
  }
  if (!(spacingX > 0) || !(spacingY > 0)) spacingX = spacingY = 0;
  g.spacingX = spacingX;
  g.spacingY = spacingY;

  bool hasOrigin = true;
  for (int i = 0; i < 3; ++i)
    hasOrigin = number(ds, DCM_ImagePositionPatient, g.origin[i], i) && hasOrigin;
  if (!hasOrigin) g.origin = {};
  g.hasOrientation = true;
  for (int i = 0; i < 6; ++i)
    g.hasOrientation =
        number(ds, DCM_ImageOrientationPatient, g.orientation[i], i) && g.hasOrientation;
  if (!g.hasOrientation) g.orientation = {1, 0, 0, 0, 1, 0};
  if (!number(ds, DCM_SliceLocation, g.sliceLocation) && hasOrigin && g.hasOrientation) {
    const auto& o = g.orientation;
    const double n[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                         o[0] * o[4] - o[1] * o[3]};
    g.sliceLocation = g.origin[0] * n[0] + g.origin[1] * n[1] + g.origin[2] * n[2];
  }
  number(ds, DCM_SliceThickness, g.sliceThickness);
  return g;
}

bool DCMPixReader::decode(DcmDataset* ds, const PixelFormat& f, Samples* samples, QString* why) {
  const E_TransferSyntax xfer = ds->getOriginalXfer();
  if (DcmXfer(xfer).isEncapsulated()) {
    QString moduleError;
    const bool codecs = registerDecoders(&moduleError);
    if (ds->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
        !ds->canWriteXfer(EXS_LittleEndianExplicit)) {
      *why = QStringLiteral("compressed pixel data (%1) that this viewer cannot decode")
                 .arg(QString::fromLatin1(DcmXfer(xfer).getXferName()));
      if (!codecs) *why += QStringLiteral(" (%1)").arg(moduleError);
      return false;
    }
  }
  unsigned long count = 0;
  if (f.bitsAllocated == 8) {
    if (ds->findAndGetUint8Array(DCM_PixelData, samples->data8, &count).bad() || !samples->data8) {
      // 8-bit samples kept as OW words (some implicit-VR writers): the same bytes, in file order
      // once DCMTK has put the words into the machine's (little-endian) order.
      const Uint16* words = nullptr;
      unsigned long wordCount = 0;
      if (ds->findAndGetUint16Array(DCM_PixelData, words, &wordCount).bad() || !words) {
        *why = QStringLiteral("unreadable pixel data");
        return false;
      }
      samples->data8 = reinterpret_cast<const Uint8*>(words);
      count = wordCount * 2;
    }
  } else if (ds->findAndGetUint16Array(DCM_PixelData, samples->data16, &count).bad() ||
             !samples->data16) {
    *why = QStringLiteral("unreadable pixel data");
    return false;
  }
  if (count < f.samplesPerFrame() * size_t(f.frames)) {
    *why = QStringLiteral("pixel data shorter than %1 x %2 x %3 samples")
               .arg(QString::number(f.cols), QString::number(f.rows), QString::number(f.frames));
    return false;
  }
  return true;
}

void DCMPixReader::fillValues(hostmodules::PixelFrame& pix, const PixelFormat& f,
                              const Samples& samples, long frame, double slope, double intercept) {
  const size_t n = static_cast<size_t>(f.rows) * f.cols;
  const size_t perFrame = f.samplesPerFrame();
  pix.values.resize(n);
  if (f.rgb) {
    QImage img(static_cast<int>(f.cols), static_cast<int>(f.rows), QImage::Format_RGB888);
    const Uint8* src = samples.data8 + perFrame * frame;
    for (long y = 0; y < f.rows; ++y) {
      uchar* line = img.scanLine(static_cast<int>(y));
      for (long x = 0; x < f.cols; ++x) {
        const size_t i = static_cast<size_t>(y) * f.cols + x;
        uchar r, g, b;
        if (f.planar == 1) {
          r = src[i];
          g = src[n + i];
          b = src[2 * n + i];
        } else {
          r = src[3 * i];
          g = src[3 * i + 1];
          b = src[3 * i + 2];
        }
        line[3 * x] = r;
        line[3 * x + 1] = g;
        line[3 * x + 2] = b;
        pix.values[i] = 0.299f * r + 0.587f * g + 0.114f * b;
      }
    }
    pix.rgbImage = img;
  } else {
    const unsigned mask = f.bitsStored >= 16 ? 0xffffu : ((1u << f.bitsStored) - 1u);
    const unsigned signBit = 1u << (f.bitsStored - 1);
    for (size_t i = 0; i < n; ++i) {
      unsigned raw = f.bitsAllocated == 8 ? samples.data8[perFrame * frame + i]
                                          : samples.data16[perFrame * frame + i];
      raw &= mask;
      double v = raw;
      if (f.pixelRepresentation == 1 && (raw & signBit))
        v = static_cast<double>(raw) - (mask + 1.0);
      pix.values[i] = static_cast<float>(v * slope + intercept);
    }
  }
  const auto [lo, hi] = std::minmax_element(pix.values.begin(), pix.values.end());
  pix.min = *lo;
  pix.max = *hi;
}

void DCMPixReader::setDefaultWindow(hostmodules::PixelFrame& pix, const Window& window) {
  if (pix.rgb) {
    pix.windowCenter = 127.5;
    pix.windowWidth = 256;
  } else if (window.stored) {
    pix.windowCenter = window.center;
    pix.windowWidth = window.width;
  } else {
    pix.windowCenter = (double(pix.min) + pix.max) / 2;
    pix.windowWidth = std::max(1.0, double(pix.max) - pix.min);
  }
}

}  // namespace corviadicom
