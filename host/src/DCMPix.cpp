/*
 * Decodes one DICOM file with DCMTK into DCMPix objects, one per frame, and renders them for
 * display. The reader checks the header's size and pixel format before it touches pixel data. It
 * decompresses encapsulated transfer syntaxes through the RLE, JPEG and JPEG-LS decoders, which
 * are registered once per process. It then turns every stored sample into a rescaled float value,
 * or, for RGB, into a luminance value kept beside a copy of the colour image. Each frame also gets
 * the file's geometry, identifying UIDs and a starting window; changeWLWW later moves that window,
 * and image() maps the float values through it to 8-bit grey.
 */
#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/dcmjpeg/djdecode.h"
#include "dcmtk/dcmjpls/djdecode.h"

#include "host/DCMPix.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Sizes beyond these are not images the viewer can show; refusing them keeps a hostile header
// from asking for gigabytes.
constexpr long kMaxDimension = 32768;
constexpr long kMaxFrames = 4096;
// The ceiling on rows x columns x frames over the whole file. Each sample becomes a 4-byte float,
// so this bounds the decoded values at 2 GiB.
constexpr long long kMaxPixels = 512LL * 1024 * 1024;

// Reads a text attribute as Latin-1 with surrounding spaces removed; an absent or unreadable
// attribute gives an empty string.
QString str(DcmDataset* ds, const DcmTagKey& tag) {
  OFString v;
  if (ds->findAndGetOFString(tag, v).good()) return QString::fromLatin1(v.c_str()).trimmed();
  return {};
}

// Reads value `pos` of a multi-valued numeric attribute. `out` is written only on success, so
// callers can pre-load a default; NaN and infinities count as missing.
bool number(DcmDataset* ds, const DcmTagKey& tag, double& out, unsigned long pos = 0) {
  Float64 v = 0;
  if (ds->findAndGetFloat64(tag, v, pos).bad() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Accepts the attribute stored as US, as SL, or as text such as an IS string " 12 ", tried in that
// order, and returns `fallback` when none of these reads succeeds.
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

void registerDecoders() {
  // std::call_once registers the codecs exactly once per process, even if several threads load
  // files at the same time.
  static std::once_flag once;
  std::call_once(once, [] {
    DcmRLEDecoderRegistration::registerCodecs();
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
  });
}

}  // namespace

// Fills a DCMPix's members directly; loadFile forwards to it.
struct DCMPixReader {
  static std::vector<std::unique_ptr<DCMPix>> read(const QString& path, QString* error);
};

// Returns one DCMPix per frame of the file, or an empty vector with `error` set.
std::vector<std::unique_ptr<DCMPix>> DCMPix::loadFile(const QString& path, QString* error) {
  return DCMPixReader::read(path, error);
}

std::vector<std::unique_ptr<DCMPix>> DCMPixReader::read(const QString& path, QString* error) {
  std::vector<std::unique_ptr<DCMPix>> result;
  // Every failure returns an empty vector, so a file yields either all its frames or none, and the
  // message starts with the path.
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return std::vector<std::unique_ptr<DCMPix>>{};
  };
  if (!QFileInfo(path).isFile()) return fail(QStringLiteral("no such file"));

  registerDecoders();
  DcmFileFormat ff;
  const OFCondition c = ff.loadFile(OFFilename(QFile::encodeName(path).constData()));
  if (c.bad()) return fail(QStringLiteral("not a readable DICOM file (%1)").arg(c.text()));
  DcmDataset* ds = ff.getDataset();

  const long rows = integer(ds, DCM_Rows, 0);
  const long cols = integer(ds, DCM_Columns, 0);
  const long spp = integer(ds, DCM_SamplesPerPixel, 1);
  const long bitsAllocated = integer(ds, DCM_BitsAllocated, 0);
  // Bits Stored defaults to Bits Allocated and Samples per Pixel to 1 when the header omits them.
  const long bitsStored = integer(ds, DCM_BitsStored, bitsAllocated);
  const long pixelRep = integer(ds, DCM_PixelRepresentation, 0);
  const long planar = integer(ds, DCM_PlanarConfiguration, 0);
  long frames = integer(ds, DCM_NumberOfFrames, 1);
  const QString photometric = str(ds, DCM_PhotometricInterpretation).toUpper();
  // A missing, zero or negative Number of Frames is read as a single frame.
  if (frames < 1) frames = 1;

  if (!ds->tagExists(DCM_PixelData)) return fail(QStringLiteral("no pixel data"));
  if (rows <= 0 || cols <= 0 || rows > kMaxDimension || cols > kMaxDimension || frames > kMaxFrames)
    return fail(QStringLiteral("unusable image size %1 x %2 x %3").arg(cols).arg(rows).arg(frames));
  // The product is formed in long long, so that for example 32768 x 32768 x 4096 is compared
  // without overflow.
  if (static_cast<long long>(rows) * cols * frames > kMaxPixels)
    return fail(QStringLiteral("image too large"));
  const bool mono =
      photometric == QLatin1String("MONOCHROME1") || photometric == QLatin1String("MONOCHROME2");
  // Only two layouts pass: one-sample MONOCHROME1/2 at 8 or 16 bits allocated, and three-sample
  // 8-bit RGB; anything else, including 16-bit RGB, is refused here.
  const bool rgb = photometric == QLatin1String("RGB") && spp == 3 && bitsAllocated == 8;
  if (!(mono && spp == 1 && (bitsAllocated == 8 || bitsAllocated == 16)) && !rgb)
    return fail(QStringLiteral("unsupported pixel format %1, %2 samples, %3 bits")
                    .arg(photometric)
                    .arg(spp)
                    .arg(bitsAllocated));
  // Bits Stored must lie in 1..Bits Allocated, which also keeps the shift for signBit below in
  // range.
  if (bitsStored < 1 || bitsStored > bitsAllocated)
    return fail(QStringLiteral("inconsistent bits stored %1").arg(bitsStored));

  const E_TransferSyntax xfer = ds->getOriginalXfer();
  if (DcmXfer(xfer).isEncapsulated()) {
    // chooseRepresentation decodes the whole pixel data in place with the registered codecs;
    // canWriteXfer then confirms that the dataset really is uncompressed before the arrays below
    // are read.
    if (ds->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
        !ds->canWriteXfer(EXS_LittleEndianExplicit))
      return fail(QStringLiteral("compressed pixel data (%1) that this viewer cannot decode")
                      .arg(QString::fromLatin1(DcmXfer(xfer).getXferName())));
  }

  // Samples per frame are rows x columns x samples, so an RGB frame of 256 x 256 holds 196608
  // bytes.
  const size_t perFrame = static_cast<size_t>(rows) * cols * spp;
  const Uint8* data8 = nullptr;
  const Uint16* data16 = nullptr;
  unsigned long count = 0;
  if (bitsAllocated == 8) {
    // DCMTK refuses the Uint8 view when the element is held as OW, and the fallback below covers
    // that case.
    if (ds->findAndGetUint8Array(DCM_PixelData, data8, &count).bad() || !data8) {
      // 8-bit samples kept as OW words (some implicit-VR writers): the same bytes, in file order
      // once DCMTK has put the words into the machine's (little-endian) order.
      const Uint16* words = nullptr;
      unsigned long wordCount = 0;
      if (ds->findAndGetUint16Array(DCM_PixelData, words, &wordCount).bad() || !words)
        return fail(QStringLiteral("unreadable pixel data"));
      data8 = reinterpret_cast<const Uint8*>(words);
      // Two bytes per word, so count is in 8-bit samples, as in the branch above.
      count = wordCount * 2;
    }
  } else {
    if (ds->findAndGetUint16Array(DCM_PixelData, data16, &count).bad() || !data16)
      return fail(QStringLiteral("unreadable pixel data"));
  }
  // count is in samples (bytes for 8-bit data, words for 16-bit data), so the check compares like
  // with like; longer data, such as padding, is accepted.
  if (count < perFrame * frames)
    return fail(QStringLiteral("pixel data shorter than %1 x %2 x %3 samples")
                    .arg(cols)
                    .arg(rows)
                    .arg(frames));

  double slope = 1, intercept = 0;
  // A zero slope would flatten every pixel to the intercept, so it is treated like a missing
  // slope.
  if (!number(ds, DCM_RescaleSlope, slope) || slope == 0) slope = 1;
  number(ds, DCM_RescaleIntercept, intercept);
  double spacingY = 0, spacingX = 0;
  // Pixel Spacing gives row spacing then column spacing, hence Y before X. Imager Pixel Spacing is
  // tried only when either value is missing, and half of a pair is never used.
  if (!number(ds, DCM_PixelSpacing, spacingY, 0) || !number(ds, DCM_PixelSpacing, spacingX, 1)) {
    spacingX = spacingY = 0;
    if (number(ds, DCM_ImagerPixelSpacing, spacingY, 0) &&
        !number(ds, DCM_ImagerPixelSpacing, spacingX, 1))
      spacingX = spacingY = 0;
  }
  // Written so that NaN, zero and negative spacings all end as 0 on both axes, meaning the size is
  // unknown.
  if (!(spacingX > 0) || !(spacingY > 0)) spacingX = spacingY = 0;
  double wc = 0, ww = 0;
  // The stored window is used only when both first values exist and the width is at least 1.
  const bool hasWindow =
      number(ds, DCM_WindowCenter, wc, 0) && number(ds, DCM_WindowWidth, ww, 0) && ww >= 1;

  std::array<double, 3> origin{};
  bool hasOrigin = true;
  for (int i = 0; i < 3; ++i)
    hasOrigin = number(ds, DCM_ImagePositionPatient, origin[i], i) && hasOrigin;
  if (!hasOrigin) origin = {};
  std::array<double, 6> orientation{1, 0, 0, 0, 1, 0};
  bool hasOrientation = true;
  for (int i = 0; i < 6; ++i)
    hasOrientation = number(ds, DCM_ImageOrientationPatient, orientation[i], i) && hasOrientation;
  if (!hasOrientation) orientation = {1, 0, 0, 0, 1, 0};
  double sliceLocation = 0;
  // With no Slice Location, the position is the origin projected onto the slice normal, which is
  // row direction x column direction. For the default orientation (1,0,0,0,1,0) the normal is
  // (0,0,1), so an origin of (-90, -120, 45) gives 45.
  if (!number(ds, DCM_SliceLocation, sliceLocation) && hasOrigin && hasOrientation) {
    const auto& o = orientation;
    const double n[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                         o[0] * o[4] - o[1] * o[3]};
    sliceLocation = origin[0] * n[0] + origin[1] * n[1] + origin[2] * n[2];
  }
  double thickness = 0;
  number(ds, DCM_SliceThickness, thickness);

  // Keeps only the stored bits. With 12 bits stored, mask is 0xFFF and signBit is 0x800, so a
  // signed raw value of 0xFFF becomes 4095 - 4096 = -1 before rescaling.
  const unsigned mask = bitsStored >= 16 ? 0xffffu : ((1u << bitsStored) - 1u);
  const unsigned signBit = 1u << (bitsStored - 1);
  for (long f = 0; f < frames; ++f) {
    std::unique_ptr<DCMPix> pix(new DCMPix);
    pix->m_srcFile = QFileInfo(path).absoluteFilePath();
    pix->m_frame = static_cast<int>(f);
    pix->m_width = static_cast<int>(cols);
    pix->m_height = static_cast<int>(rows);
    pix->m_rgb = rgb;
    pix->m_inverted = photometric == QLatin1String("MONOCHROME1");
    pix->m_spacingX = spacingX;
    pix->m_spacingY = spacingY;
    pix->m_sliceLocation = sliceLocation;
    pix->m_sliceThickness = thickness;
    pix->m_origin = origin;
    pix->m_orientation = orientation;
    pix->m_hasOrientation = hasOrientation;
    // Read again for each frame, so every frame of a multi-frame file carries the same instance
    // number and UIDs; m_frame tells the frames apart.
    pix->m_instanceNumber = static_cast<int>(integer(ds, DCM_InstanceNumber, 0));
    pix->m_sopInstanceUID = str(ds, DCM_SOPInstanceUID);
    pix->m_seriesInstanceUID = str(ds, DCM_SeriesInstanceUID);
    pix->m_studyInstanceUID = str(ds, DCM_StudyInstanceUID);
    pix->m_patientName = str(ds, DCM_PatientName);
    pix->m_seriesDescription = str(ds, DCM_SeriesDescription);
    pix->m_modality = str(ds, DCM_Modality);
    pix->m_bodyPartExamined = str(ds, DCM_BodyPartExamined);

    const size_t n = static_cast<size_t>(rows) * cols;
    pix->m_values.resize(n);
    if (rgb) {
      QImage img(static_cast<int>(cols), static_cast<int>(rows), QImage::Format_RGB888);
      const Uint8* src = data8 + perFrame * f;
      for (long y = 0; y < rows; ++y) {
        uchar* line = img.scanLine(static_cast<int>(y));
        for (long x = 0; x < cols; ++x) {
          const size_t i = static_cast<size_t>(y) * cols + x;
          uchar r, g, b;
          // Planar configuration 1 stores all red samples, then all green, then all blue;
          // otherwise the samples are interleaved R, G, B for each pixel.
          if (planar == 1) {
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
          // The Rec. 601 luminance weights give a colour frame one value per pixel, for
          // getPixelValue and for the min/max below.
          pix->m_values[i] = 0.299f * r + 0.587f * g + 0.114f * b;
        }
      }
      pix->m_rgbImage = img;
    } else {
      for (size_t i = 0; i < n; ++i) {
        // Frames follow each other in the pixel data, and perFrame equals rows x columns here
        // because monochrome has one sample.
        unsigned raw = bitsAllocated == 8 ? data8[perFrame * f + i] : data16[perFrame * f + i];
        raw &= mask;
        double v = raw;
        if (pixelRep == 1 && (raw & signBit)) v = static_cast<double>(raw) - (mask + 1.0);
        pix->m_values[i] = static_cast<float>(v * slope + intercept);
      }
    }
    // Never empty, because rows and columns were checked to be positive.
    const auto [lo, hi] = std::minmax_element(pix->m_values.begin(), pix->m_values.end());
    pix->m_min = *lo;
    pix->m_max = *hi;
    // RGB frames ignore any stored window and get centre 127.5 and width 256, the full 8-bit
    // range. Greyscale frames without a window cover their own range: min -1000 and max 3000 give
    // centre 1000 and width 4000.
    if (hasWindow && !rgb) {
      pix->m_savedWL = wc;
      pix->m_savedWW = ww;
    } else if (rgb) {
      pix->m_savedWL = 127.5;
      pix->m_savedWW = 256;
    } else {
      pix->m_savedWL = (double(pix->m_min) + pix->m_max) / 2;
      pix->m_savedWW = std::max(1.0, double(pix->m_max) - pix->m_min);
    }
    pix->m_wl = pix->m_savedWL;
    pix->m_ww = pix->m_savedWW;
    result.push_back(std::move(pix));
  }
  return result;
}

// Coordinates outside the frame read as 0 rather than failing.
float DCMPix::getPixelValue(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return m_values[static_cast<size_t>(y) * m_width + x];
}

void DCMPix::changeWLWW(double wl, double ww) {
  // Non-finite input leaves the window unchanged, and widths under 1 are raised to 1, the same
  // floor image() relies on.
  if (!std::isfinite(wl) || !std::isfinite(ww)) return;
  m_wl = wl;
  m_ww = std::max(1.0, ww);
}

QImage DCMPix::image() const {
  // RGB frames return the decoded colour image and ignore the window.
  if (m_rgb) return m_rgbImage;
  QImage img(m_width, m_height, QImage::Format_Grayscale8);
  // The linear VOI function: values at or below c - 0.5 - (w - 1) / 2 are black, at or above
  // c - 0.5 + (w - 1) / 2 white.
  const double c = m_wl - 0.5, w = std::max(1.0, m_ww - 1.0);
  for (int y = 0; y < m_height; ++y) {
    uchar* line = img.scanLine(y);
    const float* src = m_values.data() + static_cast<size_t>(y) * m_width;
    for (int x = 0; x < m_width; ++x) {
      // Example: centre 40 and width 400 give c = 39.5 and w = 399. A value of 39.5 maps to f =
      // 0.5 and grey 128, while -160 or lower is black and 239 or higher is white.
      double f = (src[x] - c) / w + 0.5;
      f = std::clamp(f, 0.0, 1.0);
      const int v = static_cast<int>(std::lround(f * 255));
      // MONOCHROME1 stores low values as white, so the grey level is flipped after windowing.
      line[x] = static_cast<uchar>(m_inverted ? 255 - v : v);
    }
  }
  return img;
}
