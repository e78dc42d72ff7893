#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmdata/dcvrus.h"
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/dcmimgle/diluptab.h"
#include "dcmtk/oflog/oflog.h"

#include "DicomModuleParts.h"
#include "DicomModules.h"
#include "DicomTextDecoder.h"
#include "IntegerStrings.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/Log.h"
#include "host/DicomStructureCheck.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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

bool number(DcmItem* item, const DcmTagKey& tag, double& out, unsigned long pos = 0) {
  Float64 v = 0;
  if (!item || item->findAndGetFloat64(tag, v, pos).bad() || !std::isfinite(v)) return false;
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
// included) before anything is decoded; the per-file attributes and each frame's geometry,
// rescale and window are read (an enhanced multi-frame image's from its functional groups); the
// pixel data is decoded; each frame gets its values, written where the caller's sink says, and
// its default window.
struct DCMPixReader {
  struct PixelFormat {
    long rows = 0, cols = 0, samples = 1, bitsAllocated = 0, bitsStored = 0;
    long pixelRepresentation = 0, planar = 0, frames = 1;
    // The stored bits lie from bit `shift` up to the high bit of each sample.
    long highBit = 0, shift = 0;
    bool rgb = false, monochrome1 = false;
    // The grey scale turned over after the VOI transformation (Presentation LUT Shape INVERSE).
    bool inverse = false;
    size_t samplesPerFrame() const { return size_t(rows) * size_t(cols) * size_t(samples); }
  };
  struct Attributes {
    int instanceNumber = 0;
    QString sopInstanceUID, seriesInstanceUID, studyInstanceUID, patientName, patientID,
        seriesDescription, modality, bodyPartExamined, sopClassUID;
  };
  struct Geometry {
    double spacingX = 0, spacingY = 0, sliceLocation = 0, sliceThickness = 0;
    std::array<double, 3> origin{};
    std::array<double, 6> orientation{1, 0, 0, 0, 1, 0};
    bool hasOrigin = false, hasOrientation = false;
  };
  // A lookup table of the file (Modality LUT, VOI LUT): value v is entry v - firstMapped, the
  // first one below the table and the last above it.
  struct Table {
    long firstMapped = 0;
    int bits = 16;
    std::vector<Uint16> entries;
    Uint16 least = 0, most = 0;
    QString explanation;
  };
  // The modality transformation: the rescale, or the Modality LUT.
  struct Rescale {
    double slope = 1, intercept = 0;
    std::shared_ptr<const Table> lut;  // the Modality LUT, when the file gives one
    // What makes the transformation unusable (a slope of 0, a value that is no finite number, a
    // table that cannot be read); empty when it is sound. Only a frame that takes it is refused
    // for it.
    QString problem;
    // Whether the values can have fractions (a slope or intercept that is not whole).
    bool whole() const {
      if (lut) return true;
      const auto isWhole = [](double v) { return std::abs(v) <= 65536 && v == std::nearbyint(v); };
      return isWhole(slope) && isWhole(intercept);
    }
  };
  struct Window {
    bool stored = false;
    double center = 0, width = 1;
    DCMPixVOIFunction function = DCMPixVOIFunction::Linear;
    std::shared_ptr<const DCMPixVOILUT> lut;  // the first of the VOI LUT Sequence
    // A window given that is none (not numbers, no width): passed over, and said in the log.
    QString passedOver;
    // A VOI function or table that cannot be applied: the frame is refused for it.
    QString problem;
  };
  // What differs from frame to frame in an enhanced multi-frame image.
  struct Frame {
    Geometry geometry;
    Rescale rescale;
    Window window;
  };
  struct Samples {
    const Uint8* data8 = nullptr;
    const Uint16* data16 = nullptr;
  };

  static std::vector<hostmodules::PixelFrame> read(const QString& path,
                                                   const hostmodules::PixelSink& sink,
                                                   QString* error, bool* readerFault);
  static bool validate(DcmDataset* ds, PixelFormat* format, QString* why);
  static Attributes attributes(DcmDataset* ds, QStringList* notes);
  // The geometry of `ds`; a value there that cannot be read is taken as none, and named in
  // `notes` (with the value as the file gives it).
  static Geometry geometry(DcmItem* ds, QStringList* notes);
  static Rescale rescale(DcmItem* item, long pixelRepresentation, const DicomTextDecoder& texts);
  // Whether the values the modality transformation gives can lie below 0.
  static bool canBeNegative(const Rescale& rescale, const PixelFormat& format);
  static Window window(DcmItem* item, bool signedValues, const DicomTextDecoder& texts);
  static bool frames(DcmDataset* ds, const PixelFormat& format, const Attributes& attributes,
                     std::vector<Frame>* out, QStringList* notes, QString* why);
  // `readerFault` is set when the pixel data is of a kind the codecs module decodes and that
  // module cannot be loaded.
  static bool decode(DcmDataset* ds, const PixelFormat& format, Samples* samples,
                     std::vector<int>* precisions, QString* why, bool* readerFault);
  // `precisions` gets each frame's JPEG or JPEG-LS sample precision (0 where none is known).
  static bool checkStreams(DcmDataset* ds, const PixelFormat& format, E_TransferSyntax xfer,
                           std::vector<int>* precisions, QString* why);
  static bool withinRange(const PixelFormat& format, const Samples& samples, long frame,
                          const Rescale& rescale, QString* why);
  static DCMPixSampleType neededType(const PixelFormat& format, const Samples& samples, long frame,
                                     const Rescale& rescale);
  // The lowest and highest stored value the format allows, and those of frame `frame`.
  static std::pair<double, double> storedLimits(const PixelFormat& format);
  static std::pair<double, double> storedRange(const PixelFormat& format, const Samples& samples,
                                               long frame);
  static bool fillValues(hostmodules::PixelFrame& pix, const PixelFormat& format,
                         const Samples& samples, long frame, const Rescale& rescale,
                         const hostmodules::PixelSink& sink, QString* why);
  // Sets the frame's window and VOI transformation; a note of what was passed over (empty when
  // nothing was), for the log.
  static QString setDefaultWindow(hostmodules::PixelFrame& pix, const Window& window,
                                  const Rescale& rescale);
  // Whether frame `frame`'s samples, decoded from a stream of `precision` bits a sample (deeper
  // than Bits Stored), all lie within the bits stored (signed ones: the bits above repeat the
  // sign bit): false with `why` naming one that does not.
  static bool withinBitsStored(const PixelFormat& format, const Samples& samples, long frame,
                               int precision, const QString& stream, QString* why);
};

std::vector<hostmodules::PixelFrame> loadPixels(const QString& path,
                                                const hostmodules::PixelSink& sink, QString* error,
                                                bool* readerFault) {
  return DCMPixReader::read(path, sink, error, readerFault);
}

std::vector<hostmodules::PixelFrame> DCMPixReader::read(const QString& path,
                                                        const hostmodules::PixelSink& sink,
                                                        QString* error, bool* readerFault) {
  bool ownFault = false;
  auto fail = [&](const QString& why) {
    if (error) *error = path + QStringLiteral(": ") + why;
    if (readerFault) *readerFault = ownFault;
    return std::vector<hostmodules::PixelFrame>{};
  };
  // A folder or a named pipe in the file's place is called what it is.
  if (const QString none = n2::fm::whyNoRegularFile(path); !none.isEmpty()) return fail(none);
  const DicomStructureCheck::Result structure = checkFile(path);
  if (!structure.complete()) return fail(structure.describe());

  DcmFileFormat ff;
  const OFCondition c = ff.loadFile(OFFilename(QFile::encodeName(path).constData()));
  if (c.bad()) {
    ownFault = c == EC_MemoryExhausted;
    return fail(QStringLiteral("not a readable DICOM file (") + QString::fromLatin1(c.text()) +
                QLatin1Char(')'));
  }
  DcmDataset* ds = ff.getDataset();

  PixelFormat format;
  QString why;
  if (!validate(ds, &format, &why)) return fail(why);
  QStringList notes;  // values there that cannot be read, each taken as none
  const Attributes attrs = attributes(ds, &notes);
  std::vector<Frame> perFrame;
  if (!frames(ds, format, attrs, &perFrame, &notes, &why)) return fail(why);
  Samples samples;
  std::vector<int> precisions;
  if (!decode(ds, format, &samples, &precisions, &why, &ownFault)) return fail(why);
  const E_TransferSyntax xfer = ds->getOriginalXfer();
  const QString streamKind = xfer == EXS_JPEGLSLossless || xfer == EXS_JPEGLSLossy
                                 ? QStringLiteral("JPEG-LS")
                                 : QStringLiteral("JPEG");
  QString passedOver;

  const QString srcFile = QFileInfo(path).absoluteFilePath();
  std::vector<hostmodules::PixelFrame> result(static_cast<size_t>(format.frames));
  for (long f = 0; f < format.frames; ++f) {
    hostmodules::PixelFrame& pix = result[static_cast<size_t>(f)];
    const Frame& frame = perFrame[static_cast<size_t>(f)];
    const Geometry& geo = frame.geometry;
    pix.srcFile = srcFile;
    pix.frame = static_cast<int>(f);
    pix.frames = static_cast<int>(format.frames);
    pix.width = static_cast<int>(format.cols);
    pix.height = static_cast<int>(format.rows);
    pix.rgb = format.rgb;
    pix.inverted = format.monochrome1 || format.inverse;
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
    pix.patientID = attrs.patientID;
    pix.seriesDescription = attrs.seriesDescription;
    pix.modality = attrs.modality;
    pix.bodyPartExamined = attrs.bodyPartExamined;
    const auto ofFrame = [&](const QString& what) {
      return format.frames > 1
                 ? QStringLiteral("frame %1 of %2: %3")
                       .arg(QString::number(f + 1), QString::number(format.frames), what)
                 : what;
    };
    const int precision = size_t(f) < precisions.size() ? precisions[size_t(f)] : 0;
    if (precision > format.bitsStored &&
        !withinBitsStored(format, samples, f, precision, streamKind, &why))
      return fail(ofFrame(why));
    if (!format.rgb && !withinRange(format, samples, f, frame.rescale, &why))
      return fail(ofFrame(why));
    if (!fillValues(pix, format, samples, f, frame.rescale, sink, &why)) return fail(why);
    const QString note = setDefaultWindow(pix, frame.window, frame.rescale);
    if (passedOver.isEmpty() && !note.isEmpty()) passedOver = ofFrame(note);
  }
  // Values that cannot be read (a window that is none among them) do not keep the image from
  // being shown: each is taken as none, and the log says which.
  if (!notes.isEmpty())
    n2::logLine(QStringLiteral("***** %1: values that cannot be read, taken as none: %2")
                    .arg(path, notes.join(QStringLiteral(", "))));
  if (!passedOver.isEmpty()) n2::logLine(QStringLiteral("***** %1: %2").arg(path, passedOver));
  return result;
}

bool DCMPixReader::validate(DcmDataset* ds, PixelFormat* format, QString* why) {
  PixelFormat& f = *format;
  if (!ds->tagExists(DCM_PixelData)) {
    *why = QStringLiteral("no pixel data");
    return false;
  }
  // What the Image Pixel module requires (Type 1) has no default: without it the samples cannot
  // be read as their file means them (a missing Pixel Representation would show a signed image's
  // negative values as large positive ones).
  const auto required = [&](const DcmTagKey& tag, const char* name, long* out) {
    if (ds->tagExistsWithValue(tag)) {
      *out = integer(ds, tag, 0);
      return true;
    }
    *why = QStringLiteral("it has no %1, so its pixels cannot be read").arg(QLatin1String(name));
    return false;
  };
  if (!required(DCM_Rows, "Rows", &f.rows) || !required(DCM_Columns, "Columns", &f.cols) ||
      !required(DCM_SamplesPerPixel, "Samples per Pixel", &f.samples) ||
      !required(DCM_BitsAllocated, "Bits Allocated", &f.bitsAllocated) ||
      !required(DCM_BitsStored, "Bits Stored", &f.bitsStored) ||
      !required(DCM_PixelRepresentation, "Pixel Representation", &f.pixelRepresentation))
    return false;
  if (f.samples > 1 && !required(DCM_PlanarConfiguration, "Planar Configuration", &f.planar))
    return false;
  DcmElement* framesElement = nullptr;
  if (ds->findAndGetElement(DCM_NumberOfFrames, framesElement, OFFalse).bad())
    framesElement = nullptr;
  int frames = 1;
  if (!readNumberOfFrames(framesElement, &frames, why)) return false;
  f.frames = frames;
  const QString photometric = str(ds, DCM_PhotometricInterpretation).toUpper();
  if (photometric.isEmpty()) {
    *why = QStringLiteral("it has no Photometric Interpretation, so its pixels cannot be read");
    return false;
  }
  f.monochrome1 = photometric == QLatin1String("MONOCHROME1");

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
  // The Presentation LUT Shape of a grey-scale image: INVERSE shows its low values white. With
  // MONOCHROME1, the interpretation it goes with, it is that same inversion, never a second one.
  // A shape no image can take leaves the grey scale's direction unknown.
  const QString shape = f.rgb ? QString() : str(ds, DCM_PresentationLUTShape).toUpper();
  if (!shape.isEmpty() && shape != QLatin1String("IDENTITY") && shape != QLatin1String("INVERSE")) {
    *why = QStringLiteral(
               "its Presentation LUT Shape \"%1\" is none DICOM defines for an image (IDENTITY, "
               "INVERSE), so how its values are to be shown is not known")
               .arg(shape);
    return false;
  }
  f.inverse = shape == QLatin1String("INVERSE");
  if (f.bitsStored < 1 || f.bitsStored > f.bitsAllocated) {
    *why = QStringLiteral("inconsistent bits stored ") + QString::number(f.bitsStored);
    return false;
  }
  // The stored bits end at the high bit: below it there may be bits that are not the value's
  // (12 bits stored in bits 4 to 15), above it bits that are not stored; a high bit outside the
  // sample, or below the top of the bits stored, leaves no reading of the value. Without one,
  // the only high bit the Image Pixel module allows today: one below Bits Stored.
  f.highBit = integer(ds, DCM_HighBit, f.bitsStored - 1);
  if (f.highBit < f.bitsStored - 1 || f.highBit >= f.bitsAllocated) {
    *why = QStringLiteral("high bit %1 does not fit %2 bits stored in %3 bits allocated")
               .arg(QString::number(f.highBit), QString::number(f.bitsStored),
                    QString::number(f.bitsAllocated));
    return false;
  }
  f.shift = f.highBit - (f.bitsStored - 1);
  if (f.shift > 0 && f.rgb) {
    *why = QStringLiteral("colour samples with high bit %1 and %2 bits stored are not supported")
               .arg(QString::number(f.highBit), QString::number(f.bitsStored));
    return false;
  }
  // What the frames take once decoded, at most: the samples DCMTK decodes into and the values
  // kept (floats at most), or the luminance and colour picture of RGB images.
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

DCMPixReader::Attributes DCMPixReader::attributes(DcmDataset* ds, QStringList* notes) {
  Attributes a;
  // The instance's place in its series; one that is none is taken as 0, and said.
  DcmElement* instance = nullptr;
  if (ds->findAndGetElement(DCM_InstanceNumber, instance, OFFalse).good() && instance &&
      instance->getLength() > 0 && !readIntegerString(instance, &a.instanceNumber))
    notes->append(QStringLiteral("Instance Number \"%1\"").arg(shownValue(instance)));
  a.sopInstanceUID = str(ds, DCM_SOPInstanceUID);
  a.seriesInstanceUID = str(ds, DCM_SeriesInstanceUID);
  a.studyInstanceUID = str(ds, DCM_StudyInstanceUID);
  // Names and descriptions in the file's own character set, as the database reads them.
  const DicomTextDecoder texts(*ds);
  a.patientName = texts.text(*ds, DCM_PatientName);
  a.patientID = texts.text(*ds, DCM_PatientID);
  a.seriesDescription = texts.text(*ds, DCM_SeriesDescription);
  a.modality = str(ds, DCM_Modality);
  a.bodyPartExamined = str(ds, DCM_BodyPartExamined);
  a.sopClassUID = str(ds, DCM_SOPClassUID);
  return a;
}

// Whether `item` gives `tag` a value (of any form).
static bool given(DcmItem* item, const DcmTagKey& tag) {
  DcmElement* e = nullptr;
  return item && item->findAndGetElement(tag, e, OFFalse).good() && e && e->getLength() > 0;
}

DCMPixReader::Geometry DCMPixReader::geometry(DcmItem* ds, QStringList* notes) {
  Geometry g;
  // A value that is there but cannot be read is taken as none, and said.
  const auto unreadable = [&](const DcmTagKey& tag, const char* name) {
    DcmElement* e = nullptr;
    ds->findAndGetElement(tag, e, OFFalse);
    notes->append(QStringLiteral("%1 \"%2\"").arg(QLatin1String(name), shownValue(e)));
  };
  double spacingY = 0, spacingX = 0;
  const bool pixelSpacing =
      number(ds, DCM_PixelSpacing, spacingY, 0) && number(ds, DCM_PixelSpacing, spacingX, 1);
  if (!pixelSpacing) {
    spacingX = spacingY = 0;
    if (given(ds, DCM_PixelSpacing)) {
      unreadable(DCM_PixelSpacing, "Pixel Spacing");
    } else if (number(ds, DCM_ImagerPixelSpacing, spacingY, 0) &&
               !number(ds, DCM_ImagerPixelSpacing, spacingX, 1)) {
      spacingX = spacingY = 0;
    }
  }
  if (!(spacingX > 0) || !(spacingY > 0)) {
    if (pixelSpacing) unreadable(DCM_PixelSpacing, "Pixel Spacing");
    spacingX = spacingY = 0;
  }
  g.spacingX = spacingX;
  g.spacingY = spacingY;

  bool hasOrigin = true;
  for (int i = 0; i < 3; ++i)
    hasOrigin = number(ds, DCM_ImagePositionPatient, g.origin[i], i) && hasOrigin;
  if (!hasOrigin) g.origin = {};
  if (!hasOrigin && given(ds, DCM_ImagePositionPatient))
    unreadable(DCM_ImagePositionPatient, "Image Position (Patient)");
  g.hasOrigin = hasOrigin;
  g.hasOrientation = true;
  for (int i = 0; i < 6; ++i)
    g.hasOrientation =
        number(ds, DCM_ImageOrientationPatient, g.orientation[i], i) && g.hasOrientation;
  if (!g.hasOrientation) g.orientation = {1, 0, 0, 0, 1, 0};
  if (!g.hasOrientation && given(ds, DCM_ImageOrientationPatient))
    unreadable(DCM_ImageOrientationPatient, "Image Orientation (Patient)");
  const bool sliceLocation = number(ds, DCM_SliceLocation, g.sliceLocation);
  if (!sliceLocation && given(ds, DCM_SliceLocation))
    unreadable(DCM_SliceLocation, "Slice Location");
  if (!sliceLocation && hasOrigin && g.hasOrientation) {
    const auto& o = g.orientation;
    const double n[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                         o[0] * o[4] - o[1] * o[3]};
    g.sliceLocation = g.origin[0] * n[0] + g.origin[1] * n[1] + g.origin[2] * n[2];
  }
  if (!number(ds, DCM_SliceThickness, g.sliceThickness) && given(ds, DCM_SliceThickness))
    unreadable(DCM_SliceThickness, "Slice Thickness");
  return g;
}

namespace {

// The values of a LUT Descriptor (US or SS), as 16-bit words.
bool descriptorWords(DcmElement* e, Uint16 (&words)[3]) {
  if (!e || e->getVM() != 3) return false;
  for (unsigned long i = 0; i < 3; ++i) {
    Uint16 u = 0;
    Sint16 s = 0;
    if (e->getUint16(u, i).good())
      words[i] = u;
    else if (e->getSint16(s, i).good())
      words[i] = Uint16(s);
    else
      return false;
  }
  return true;
}

// DCMTK's image library reads the tables; its own messages would only repeat ours.
const bool kQuietImageLibrary = [] {
  OFLog::getLogger("dcmtk.dcmimgle").setLogLevel(OFLogger::ERROR_LOG_LEVEL);
  return true;
}();

}  // namespace

// The table of the first item of `sequence` in `item` (`name`: "Modality LUT", "VOI LUT"), as
// its LUT Descriptor and LUT Data give it. The descriptor's first value mapped is signed when its
// value representation is SS or when `signedInput` (the values it maps can be below 0). A table
// whose descriptor and data disagree (entries, bits an entry) is none: false with `why`, never a
// table guessed from either.
static bool readTable(DcmItem* item, const char* name, bool signedInput,
                      const DicomTextDecoder& texts, DCMPixReader::Table* out, QString* why) {
  const QString what = QLatin1String(name);
  DcmElement* descriptor = nullptr;
  Uint16 d[3] = {};
  if (item->findAndGetElement(DCM_LUTDescriptor, descriptor, OFFalse).bad() ||
      !descriptorWords(descriptor, d)) {
    *why = QStringLiteral("its %1 has no LUT Descriptor of three numbers").arg(what);
    return false;
  }
  const quint32 entries = d[0] == 0 ? 65536u : d[0];
  const int bits = d[2];
  if (bits < 8 || bits > 16) {
    *why = QStringLiteral("its %1 has %2 bits an entry (8 to 16 are DICOM's)")
               .arg(what, QString::number(bits));
    return false;
  }
  DcmElement* data = nullptr;
  Uint16* words = nullptr;
  if (item->findAndGetElement(DCM_LUTData, data, OFFalse).bad() || !data ||
      data->getUint16Array(words).bad() || !words || data->getLength() < 2) {
    *why = QStringLiteral("its %1 has no LUT Data").arg(what);
    return false;
  }
  const quint32 count = data->getLength() / 2;
  // 8-bit entries may come two to a word, as 8 bits allocated.
  if (count != entries && !(bits <= 8 && count == (entries + 1) / 2)) {
    *why = QStringLiteral("its %1 declares %2 entries but its LUT Data holds %3")
               .arg(what, QString::number(entries), QString::number(count));
    return false;
  }
  DcmUnsignedShort descriptorCopy(DCM_LUTDescriptor), dataCopy(DCM_LUTData);
  descriptorCopy.putUint16Array(d, 3);
  dataCopy.putUint16Array(words, count);
  // Entries as they are (never cut to the descriptor's bits): one beyond them is told below.
  const DiLookupTable table(dataCopy, descriptorCopy, nullptr, ELM_IgnoreValue);
  if (!table.isValid() || table.getCount() != entries) {
    *why = QStringLiteral("its %1 cannot be read").arg(what);
    return false;
  }
  if (table.getMaxValue() > (1u << bits) - 1) {
    *why = QStringLiteral("its %1 holds the entry %2, beyond its %3 bits an entry")
               .arg(what, QString::number(table.getMaxValue()), QString::number(bits));
    return false;
  }
  const bool signedFirst = signedInput || descriptor->getVR() == EVR_SS;
  out->firstMapped = signedFirst ? long(Sint16(d[1])) : long(d[1]);
  out->bits = bits;
  out->entries.assign(table.getData(), table.getData() + entries);
  out->least = table.getMinValue();
  out->most = table.getMaxValue();
  DcmElement* explanation = nullptr;
  if (item->findAndGetElement(DCM_LUTExplanation, explanation, OFFalse).good())
    out->explanation = texts.text(explanation);
  return true;
}

// The first item of the sequence `tag` of `item`, null when there is none; `items` its count.
static DcmItem* firstItem(DcmItem* item, const DcmTagKey& tag, unsigned long* items) {
  DcmSequenceOfItems* sequence = nullptr;
  *items = 0;
  if (!item || item->findAndGetSequence(tag, sequence).bad() || !sequence) return nullptr;
  *items = sequence->card();
  return sequence->getItem(0);
}

// The modality transformation of `item`: its rescale, or its Modality LUT Sequence; slope 1 and
// intercept 0 where it gives neither. A slope or intercept that is there but no finite number, a
// slope of 0, one of the two without the other, both a rescale and a Modality LUT, or a table
// that cannot be read leave the values' meaning unknown, and the transformation says so in its
// `problem`.
DCMPixReader::Rescale DCMPixReader::rescale(DcmItem* item, long pixelRepresentation,
                                            const DicomTextDecoder& texts) {
  Rescale r;
  const auto fail = [&r](const QString& why) {
    if (r.problem.isEmpty()) r.problem = why;
  };
  const auto read = [&](const DcmTagKey& tag, const char* name, double* out) {
    DcmElement* e = nullptr;
    if (!given(item, tag) || item->findAndGetElement(tag, e, OFFalse).bad()) return;
    Float64 v = 0;
    if (e->getFloat64(v, 0).bad() || !std::isfinite(v)) {
      fail(QStringLiteral("its rescale %1 \"%2\" is not a finite number, so its values are not "
                          "known")
               .arg(QLatin1String(name), shownValue(e)));
      return;
    }
    *out = v;
  };
  const bool slope = given(item, DCM_RescaleSlope), intercept = given(item, DCM_RescaleIntercept);
  read(DCM_RescaleSlope, "slope", &r.slope);
  read(DCM_RescaleIntercept, "intercept", &r.intercept);
  if (slope != intercept)
    fail(QStringLiteral("it has a Rescale %1 without a Rescale %2, so its values are not known")
             .arg(slope ? QStringLiteral("Slope") : QStringLiteral("Intercept"),
                  slope ? QStringLiteral("Intercept") : QStringLiteral("Slope")));
  if (r.slope == 0) fail(QStringLiteral("its rescale slope is 0, so its values are not known"));
  unsigned long items = 0;
  DcmItem* lutItem = firstItem(item, DCM_ModalityLUTSequence, &items);
  if (items > 0 || (item && item->tagExists(DCM_ModalityLUTSequence, OFFalse))) {
    QString why;
    auto table = std::make_shared<Table>();
    if (slope || intercept)
      fail(
          QStringLiteral("it has both a rescale and a Modality LUT Sequence, which exclude each "
                         "other, so its values are not known"));
    else if (items != 1)
      fail(QStringLiteral("its Modality LUT Sequence holds %1 items, not one, so its values are "
                          "not known")
               .arg(items));
    else if (!readTable(lutItem, "Modality LUT", pixelRepresentation == 1, texts, table.get(),
                        &why))
      fail(why + QStringLiteral(", so its values are not known"));
    else
      r.lut = std::move(table);
  }
  if (!r.problem.isEmpty()) {
    r.slope = 1;
    r.intercept = 0;
    r.lut.reset();
  }
  return r;
}

// The VOI transformation of `item` for values that `rescale` gives: its first Window Center and
// Width (when both are finite numbers and the width is positive; a width below 1 is one of values
// with fractions, or of the exact and sigmoid functions), the function they are taken through,
// and the first table of its VOI LUT Sequence. A window that is none is passed over; a function
// DICOM does not define, or a table that cannot be read, is a problem.
bool DCMPixReader::canBeNegative(const Rescale& rescale, const PixelFormat& format) {
  if (rescale.lut) return false;
  const auto [lo, hi] = storedLimits(format);
  return std::min(lo * rescale.slope, hi * rescale.slope) + rescale.intercept < 0;
}

DCMPixReader::Window DCMPixReader::window(DcmItem* item, bool signedValues,
                                          const DicomTextDecoder& texts) {
  Window w;
  if (!item) return w;
  w.stored = number(item, DCM_WindowCenter, w.center, 0) &&
             number(item, DCM_WindowWidth, w.width, 0) && w.width > 0;
  DcmElement* center = nullptr;
  DcmElement* width = nullptr;
  item->findAndGetElement(DCM_WindowCenter, center, OFFalse);
  item->findAndGetElement(DCM_WindowWidth, width, OFFalse);
  if (!w.stored && ((center && center->getLength() > 0) || (width && width->getLength() > 0)))
    w.passedOver = QStringLiteral("its window (Window Center \"%1\", Window Width \"%2\") is none")
                       .arg(shownValue(center), shownValue(width));
  DcmElement* function = nullptr;
  if (item->findAndGetElement(DCM_VOILUTFunction, function, OFFalse).good() && function) {
    const QString name = shownValue(function);
    if (name == QLatin1String("LINEAR_EXACT"))
      w.function = DCMPixVOIFunction::LinearExact;
    else if (name == QLatin1String("SIGMOID"))
      w.function = DCMPixVOIFunction::Sigmoid;
    else if (!name.isEmpty() && name != QLatin1String("LINEAR"))
      w.problem = QStringLiteral(
                      "its VOI LUT Function \"%1\" is none DICOM defines (LINEAR, LINEAR_EXACT, "
                      "SIGMOID), so how its values are to be shown is not known")
                      .arg(name);
  }
  unsigned long items = 0;
  if (DcmItem* lutItem = firstItem(item, DCM_VOILUTSequence, &items)) {
    // The table maps the modality transformation's values: below 0 when they can be.
    Table table;
    QString why;
    if (readTable(lutItem, "VOI LUT", signedValues, texts, &table, &why)) {
      auto lut = std::make_shared<DCMPixVOILUT>();
      lut->firstMapped = int(table.firstMapped);
      lut->bits = table.bits;
      lut->entries.assign(table.entries.begin(), table.entries.end());
      lut->explanation = table.explanation;
      w.lut = std::move(lut);
    } else if (w.problem.isEmpty()) {
      w.problem = why + QStringLiteral(", so how its values are to be shown is not known");
    }
  }
  return w;
}

namespace {

// The functional groups of an enhanced multi-frame image: the attributes of frame f are those of
// its item of the Per-frame Functional Groups Sequence, else those of the shared item.
struct FunctionalGroups {
  DcmItem* shared = nullptr;
  DcmSequenceOfItems* perFrame = nullptr;

  explicit FunctionalGroups(DcmDataset* ds) {
    if (ds->findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).bad())
      shared = nullptr;
    if (ds->findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, perFrame).bad())
      perFrame = nullptr;
  }
  static DcmItem* macro(DcmItem* group, const DcmTagKey& tag) {
    DcmItem* item = nullptr;
    if (group && group->findAndGetSequenceItem(tag, item, 0).good()) return item;
    return nullptr;
  }
  // The item of the functional group `tag` that applies to frame `f`, null when none does.
  DcmItem* of(long f, const DcmTagKey& tag) const {
    DcmItem* own = perFrame ? perFrame->getItem(static_cast<unsigned long>(f)) : nullptr;
    if (DcmItem* item = macro(own, tag)) return item;
    return macro(shared, tag);
  }
};

// Whether the images of a SOP class have values only through their rescale, and what those are
// then: a CT's Hounsfield units, a PET's activity values, in every form of the image (the
// classic one, the enhanced one, the one converted from classic images). One rule for them
// all: an image of these classes that gives no rescale is refused, never shown as stored.
struct RescaleNeed {
  const char* units = nullptr;  // null: the values mean what they are without one
};

RescaleNeed rescaleNeed(const QString& sopClassUID) {
  static const struct {
    const char* uid;
    const char* units;
  } kClasses[] = {
      {UID_CTImageStorage, "Hounsfield units"},
      {UID_EnhancedCTImageStorage, "Hounsfield units"},
      {UID_LegacyConvertedEnhancedCTImageStorage, "Hounsfield units"},
      {UID_PositronEmissionTomographyImageStorage, "PET values (Units)"},
      {UID_EnhancedPETImageStorage, "PET values (Units)"},
      {UID_LegacyConvertedEnhancedPETImageStorage, "PET values (Units)"},
  };
  for (const auto& c : kClasses)
    if (sopClassUID == QLatin1String(c.uid)) return {c.units};
  return {};
}

bool numbers(DcmItem* item, const DcmTagKey& tag, double* out, int count) {
  for (int i = 0; i < count; ++i)
    if (!number(item, tag, out[i], static_cast<unsigned long>(i))) return false;
  return true;
}

}  // namespace

// Each frame's geometry, rescale and window. A file with functional groups (an enhanced
// multi-frame image) takes them from there, group by group: what a group gives some frames and
// not others, or what an enhanced CT lacks to give Hounsfield units, leaves the file refused,
// since its frames would be shown in the wrong place or with the wrong values. Any other file
// gives every frame its top-level attributes.
bool DCMPixReader::frames(DcmDataset* ds, const PixelFormat& format, const Attributes& attrs,
                          std::vector<Frame>* out, QStringList* notes, QString* why) {
  const size_t count = static_cast<size_t>(format.frames);
  const DicomTextDecoder texts(*ds);
  Frame common;
  common.geometry = geometry(ds, notes);
  common.rescale = rescale(ds, format.pixelRepresentation, texts);
  common.window = window(ds, canBeNegative(common.rescale, format), texts);
  out->assign(count, common);
  const RescaleNeed need = rescaleNeed(attrs.sopClassUID);
  const bool transformed =
      ds->tagExists(DCM_RescaleIntercept) || ds->tagExists(DCM_ModalityLUTSequence);
  if (!ds->tagExists(DCM_SharedFunctionalGroupsSequence) &&
      !ds->tagExists(DCM_PerFrameFunctionalGroupsSequence)) {
    if (need.units && !transformed) {
      *why = QStringLiteral("it has no rescale (Rescale Intercept), so its %1 are not known")
                 .arg(QLatin1String(need.units));
      return false;
    }
    for (const QString* problem : {&common.rescale.problem, &common.window.problem}) {
      if (problem->isEmpty()) continue;
      *why = *problem;
      return false;
    }
    return true;
  }

  const FunctionalGroups groups(ds);
  if (groups.perFrame && groups.perFrame->card() != count) {
    *why = QStringLiteral(
               "its Per-frame Functional Groups hold %1 items for %2 frames, so its frames "
               "cannot be placed")
               .arg(QString::number(groups.perFrame->card()), QString::number(count));
    return false;
  }
  // A group that some frames have and others lack: the first frame lacking it is named.
  const auto partly = [&](const std::vector<bool>& has, const QString& what) {
    const auto first = std::find(has.begin(), has.end(), !has.front());
    if (first == has.end()) return false;
    const size_t lacking = has.front() ? size_t(first - has.begin()) : 0;
    *why = QStringLiteral("frame %1 of %2 has no %3 while other frames have one")
               .arg(QString::number(lacking + 1), QString::number(count), what);
    return true;
  };

  std::vector<bool> positioned(count), oriented(count), measured(count), rescaled(count);
  // The windows of the functional groups, read once each (frames share the shared item's, and
  // the tables in them), by item and by whether the values they take can be below 0.
  std::map<std::pair<DcmItem*, bool>, Window> windows;
  for (size_t f = 0; f < count; ++f) {
    Frame& frame = (*out)[f];
    Geometry& g = frame.geometry;
    double position[3], orientation[6], spacing[2];
    positioned[f] = numbers(groups.of(long(f), DCM_PlanePositionSequence), DCM_ImagePositionPatient,
                            position, 3);
    oriented[f] = numbers(groups.of(long(f), DCM_PlaneOrientationSequence),
                          DCM_ImageOrientationPatient, orientation, 6);
    DcmItem* measures = groups.of(long(f), DCM_PixelMeasuresSequence);
    measured[f] = numbers(measures, DCM_PixelSpacing, spacing, 2);
    // A value of a group there but unreadable counts as none (the frame lacks the group), and is
    // said once.
    const struct {
      bool read;
      DcmItem* item;
      DcmTagKey tag;
      const char* name;
    } values[] = {{positioned[f], groups.of(long(f), DCM_PlanePositionSequence),
                   DCM_ImagePositionPatient, "Image Position (Patient)"},
                  {oriented[f], groups.of(long(f), DCM_PlaneOrientationSequence),
                   DCM_ImageOrientationPatient, "Image Orientation (Patient)"},
                  {measured[f], measures, DCM_PixelSpacing, "Pixel Spacing"}};
    for (const auto& v : values) {
      DcmElement* e = nullptr;
      if (v.read || !given(v.item, v.tag) || v.item->findAndGetElement(v.tag, e, OFFalse).bad())
        continue;
      const QString note = QStringLiteral("%1 \"%2\" (frame %3)")
                               .arg(QLatin1String(v.name), shownValue(e), QString::number(f + 1));
      if (!std::any_of(notes->begin(), notes->end(),
                       [&](const QString& n) { return n.startsWith(QLatin1String(v.name)); }))
        notes->append(note);
    }
    if (positioned[f]) {
      std::copy(position, position + 3, g.origin.begin());
      g.hasOrigin = true;
    }
    if (oriented[f]) {
      std::copy(orientation, orientation + 6, g.orientation.begin());
      g.hasOrientation = true;
    }
    if (measured[f]) {
      const bool positive = spacing[0] > 0 && spacing[1] > 0;
      g.spacingY = positive ? spacing[0] : 0;
      g.spacingX = positive ? spacing[1] : 0;
      number(measures, DCM_SliceThickness, g.sliceThickness);
    }
    if (positioned[f] && g.hasOrientation) {
      const auto& o = g.orientation;
      const double n[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                           o[0] * o[4] - o[1] * o[3]};
      g.sliceLocation = g.origin[0] * n[0] + g.origin[1] * n[1] + g.origin[2] * n[2];
    }
    DcmItem* transformation = groups.of(long(f), DCM_PixelValueTransformationSequence);
    rescaled[f] = transformation && (transformation->tagExists(DCM_RescaleIntercept) ||
                                     transformation->tagExists(DCM_ModalityLUTSequence));
    if (rescaled[f]) frame.rescale = rescale(transformation, format.pixelRepresentation, texts);
    if (DcmItem* voi = groups.of(long(f), DCM_FrameVOILUTSequence)) {
      const auto key = std::pair(voi, canBeNegative(frame.rescale, format));
      auto known = windows.find(key);
      if (known == windows.end())
        known = windows.emplace(key, window(voi, key.second, texts)).first;
      const Window& w = known->second;
      // A frame's own VOI item that gives nothing of a window leaves it the data set's.
      if (w.stored || w.lut || !w.passedOver.isEmpty() || !w.problem.isEmpty()) frame.window = w;
    }
  }
  if (partly(positioned, QStringLiteral("position (Plane Position)")) ||
      partly(oriented, QStringLiteral("orientation (Plane Orientation)")) ||
      partly(measured, QStringLiteral("pixel spacing (Pixel Measures)")) ||
      partly(rescaled, QStringLiteral("rescale (Pixel Value Transformation)")))
    return false;
  // Frames in a plane but at no place of it would all lie at the patient's origin.
  const Geometry& first = out->front().geometry;
  if (first.hasOrientation && !first.hasOrigin) {
    *why = QStringLiteral("its frames have an orientation but no position (Plane Position)");
    return false;
  }
  // A CT's or PET's stored values become their units only through the rescale.
  if (need.units && !rescaled.front() && !transformed) {
    *why = QStringLiteral(
               "its frames have no rescale (Pixel Value Transformation), so their %1 are not "
               "known")
               .arg(QLatin1String(need.units));
    return false;
  }
  for (size_t f = 0; f < count; ++f) {
    for (const QString* problem : {&(*out)[f].rescale.problem, &(*out)[f].window.problem}) {
      if (problem->isEmpty()) continue;
      *why = QStringLiteral("frame %1 of %2: %3")
                 .arg(QString::number(f + 1), QString::number(count), *problem);
      return false;
    }
  }
  return true;
}

bool DCMPixReader::decode(DcmDataset* ds, const PixelFormat& f, Samples* samples,
                          std::vector<int>* precisions, QString* why, bool* readerFault) {
  const E_TransferSyntax xfer = ds->getOriginalXfer();
  if (DcmXfer(xfer).isEncapsulated()) {
    // A stream whose own size or samples are not the file's would be decoded into the wrong
    // rows; one whose stored bits the decoder may have moved cannot be read with the high bit.
    if (!checkStreams(ds, f, xfer, precisions, why)) return false;
    if (f.shift > 0 && xfer != EXS_RLELossless) {
      *why = QStringLiteral(
                 "high bit %1 with %2 bits stored in compressed pixel data (%3) is not supported")
                 .arg(QString::number(f.highBit), QString::number(f.bitsStored),
                      QString::fromLatin1(DcmXfer(xfer).getXferName()));
      return false;
    }
    QString moduleError;
    const bool codecs = registerDecoders(&moduleError);
    if (ds->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
        !ds->canWriteXfer(EXS_LittleEndianExplicit)) {
      *why = QStringLiteral("compressed pixel data (%1) that this viewer cannot decode")
                 .arg(QString::fromLatin1(DcmXfer(xfer).getXferName()));
      if (!codecs) {
        *why += QStringLiteral(" (%1)").arg(moduleError);
        const DcmXfer kind(xfer);
        *readerFault =
            kind.getJPEGProcess8Bit() != 0 || xfer == EXS_JPEGLSLossless || xfer == EXS_JPEGLSLossy;
      }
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

namespace {

quint16 be16(const Uint8* p) {
  return quint16((p[0] << 8) | p[1]);
}
quint32 le32(const Uint8* p) {
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The frame header of a JPEG or JPEG-LS stream: its sample precision, lines, samples a line and
// components, read from its start of frame marker. False when the stream has none before its first
// scan.
struct JpegFrame {
  int precision = 0, lines = 0, columns = 0, components = 0;
  bool jpegLs = false;
};
bool jpegFrameOf(const Uint8* data, size_t size, JpegFrame* out) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  size_t i = 2;
  while (i + 4 <= size) {
    if (data[i] != 0xFF) return false;
    const Uint8 marker = data[i + 1];
    if (marker == 0xFF) {  // fill bytes before a marker
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      i += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // a scan, or the end, before any frame
    const size_t length = be16(data + i + 2);
    if (length < 2 || i + 2 + length > size) return false;
    const bool frame =
        (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
        marker == 0xF7;
    if (frame) {
      if (length < 8) return false;
      const Uint8* header = data + i + 4;  // precision, lines, samples a line, components
      out->precision = header[0];
      out->lines = be16(header + 1);
      out->columns = be16(header + 3);
      out->components = header[5];
      out->jpegLs = marker == 0xF7;
      return true;
    }
    i += 2 + length;
  }
  return false;
}

// What `size` bytes of RLE segment give once decoded: the bytes of its whole packets (a last
// packet cut short is the segment's padding).
quint64 rleSegmentLength(const Uint8* data, size_t size) {
  quint64 produced = 0;
  size_t i = 0;
  while (i < size) {
    const int n = static_cast<Sint8>(data[i]);
    if (n >= 0) {
      if (i + 1 + size_t(n) + 1 > size) break;
      produced += quint64(n) + 1;
      i += size_t(n) + 2;
    } else if (n != -128) {
      if (i + 2 > size) break;
      produced += quint64(1 - n);
      i += 2;
    } else {
      ++i;
    }
  }
  return produced;
}

}  // namespace

// The fragments of RLE frames: one a frame, or every fragment for a single frame, or, where
// frames are several and fragments more, as the offset table says or else from each fragment
// that starts as a frame's stream does (its header: `segments` segments, the first right after
// it), as a decoder reading the fragments in turn finds them. False with `why` when frames
// cannot be told apart so.
static bool rleFrameFragments(DcmPixelSequence* fragments, long frames, quint32 segments,
                              std::vector<std::pair<unsigned long, unsigned long>>* spans,
                              QString* why) {
  const unsigned long items = fragments->card();  // the first is the offset table
  spans->clear();
  if (items - 1 == static_cast<unsigned long>(frames)) {
    for (unsigned long k = 1; k < items; ++k) spans->push_back({k, k + 1});
    return true;
  }
  if (frames == 1) {
    spans->push_back({1, items});
    return true;
  }
  const auto bytesOf = [&](unsigned long k, size_t* size) -> const Uint8* {
    DcmPixelItem* item = nullptr;
    Uint8* bytes = nullptr;
    if (fragments->getItem(item, k).bad() || !item || item->getUint8Array(bytes).bad()) return {};
    *size = item->getLength();
    return bytes;
  };
  std::vector<unsigned long> starts;
  size_t tableSize = 0;
  const Uint8* table = bytesOf(0, &tableSize);
  if (table && tableSize == 4 * size_t(frames)) {
    // The offsets count the items' bytes, their 8 byte headers included, from the first
    // fragment: each must be where a fragment starts.
    quint64 at = 0;
    unsigned long k = 1;
    for (long frame = 0; frame < frames; ++frame) {
      const quint64 offset = le32(table + 4 * frame);
      while (k < items && at < offset) {
        size_t size = 0;
        bytesOf(k, &size);
        at += 8 + size;
        ++k;
      }
      if (at != offset || k >= items || (!starts.empty() && k == starts.back())) {
        *why = QStringLiteral(
                   "its offset table does not give frame %1 of its RLE frames a fragment of its "
                   "own")
                   .arg(frame + 1);
        return false;
      }
      starts.push_back(k);
    }
  } else {
    for (unsigned long k = 1; k < items; ++k) {
      size_t size = 0;
      const Uint8* data = bytesOf(k, &size);
      if (data && size >= 64 && le32(data) == segments && le32(data + 4) == 64) starts.push_back(k);
    }
    if (starts.size() != size_t(frames) || starts.front() != 1) {
      *why = QStringLiteral(
                 "its %1 RLE frames lie in %2 fragments, and neither an offset table nor the "
                 "fragments' starts tell which fragments are whose")
                 .arg(QString::number(frames), QString::number(items - 1));
      return false;
    }
  }
  for (size_t i = 0; i < starts.size(); ++i)
    spans->push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] : items});
  return true;
}

// Each frame's compressed stream against the file's Rows, Columns and Samples per Pixel: a JPEG
// or JPEG-LS stream by its frame header, an RLE stream by its segments (one per byte of each
// sample) and what each decodes to (Rows x Columns bytes), its fragments taken together. A
// decoder would put a smaller stream's rows across the file's (stripes, a sheared picture) and
// refuse a larger one without saying why. An RLE stream carries no row length: one of the same
// number of pixels in other rows cannot be told. A JPEG stream's sample precision is kept for
// the values decoded (`precisions`); one deeper than the samples allocated cannot be decoded
// into them. Streams whose form is not known here are left to the decoder.
bool DCMPixReader::checkStreams(DcmDataset* ds, const PixelFormat& f, E_TransferSyntax xfer,
                                std::vector<int>* precisions, QString* why) {
  precisions->assign(size_t(f.frames), 0);
  DcmElement* element = nullptr;
  if (ds->findAndGetElement(DCM_PixelData, element).bad() || !element) return true;
  DcmPixelSequence* fragments = nullptr;
  if (static_cast<DcmPixelData*>(element)
          ->getEncapsulatedRepresentation(xfer, nullptr, fragments)
          .bad() ||
      !fragments)
    return true;
  // Every frame has a fragment of its own at least.
  if (fragments->card() < static_cast<unsigned long>(f.frames) + 1) {
    *why =
        QStringLiteral("its pixel data holds %1 fragment(s) for its %2 frames")
            .arg(QString::number(std::max(1UL, fragments->card()) - 1), QString::number(f.frames));
    return false;
  }
  const bool rle = xfer == EXS_RLELossless;
  const long bytesPerSample = f.bitsAllocated / 8;
  const auto frameName = [&](long frame) {
    return f.frames > 1 ? QStringLiteral("frame %1: ").arg(frame + 1) : QString();
  };
  if (rle) {
    std::vector<std::pair<unsigned long, unsigned long>> spans;
    if (!rleFrameFragments(fragments, f.frames, quint32(f.samples * bytesPerSample), &spans, why))
      return false;
    QByteArray joined;
    for (long frame = 0; frame < f.frames; ++frame) {
      const auto [begin, end] = spans[size_t(frame)];
      const Uint8* data = nullptr;
      size_t size = 0;
      joined.clear();
      for (unsigned long k = begin; k < end; ++k) {
        DcmPixelItem* item = nullptr;
        Uint8* bytes = nullptr;
        if (fragments->getItem(item, k).bad() || !item || item->getUint8Array(bytes).bad() ||
            !bytes)
          continue;
        if (end - begin == 1) {
          data = bytes;
          size = item->getLength();
        } else {
          joined.append(reinterpret_cast<const char*>(bytes), qsizetype(item->getLength()));
        }
      }
      if (end - begin > 1) {
        data = reinterpret_cast<const Uint8*>(joined.constData());
        size = size_t(joined.size());
      }
      // A header of 64 bytes (the number of segments, their offsets).
      if (!data || size < 64) continue;
      const quint32 segments = le32(data);
      const long expected = f.samples * bytesPerSample;
      if (segments != quint32(expected)) {
        *why = QStringLiteral("%1RLE stream with %2 segment(s), file says %3 (%4 x %5 bits)")
                   .arg(frameName(frame), QString::number(segments), QString::number(expected),
                        QString::number(f.samples), QString::number(f.bitsAllocated));
        return false;
      }
      const quint64 pixels = quint64(f.rows) * quint64(f.cols);
      for (quint32 s = 0; s < segments && s < 15; ++s) {
        const size_t first = le32(data + 4 + 4 * s);
        const size_t last = s + 1 < segments ? le32(data + 8 + 4 * s) : size;
        if (first < 64 || first > last || last > size) break;  // the decoder tells
        const quint64 length = rleSegmentLength(data + first, last - first);
        if (length != pixels) {
          *why = QStringLiteral("%1RLE stream of %2 pixels, file says %3 x %4 (%5)")
                     .arg(frameName(frame), QString::number(length), QString::number(f.cols),
                          QString::number(f.rows), QString::number(pixels));
          return false;
        }
      }
    }
    return true;
  }
  long frame = 0;
  // The first item is the offset table.
  for (unsigned long k = 1; k < fragments->card() && frame < f.frames; ++k) {
    DcmPixelItem* item = nullptr;
    Uint8* data = nullptr;
    if (fragments->getItem(item, k).bad() || !item || item->getUint8Array(data).bad() || !data)
      continue;
    const size_t size = item->getLength();
    JpegFrame jpeg;
    if (!jpegFrameOf(data, size, &jpeg)) continue;  // a frame's later fragment, or not JPEG
    const QString kind = jpeg.jpegLs ? QStringLiteral("JPEG-LS") : QStringLiteral("JPEG");
    // A stream may give its number of lines only after its first scan (0 here).
    if (jpeg.columns != f.cols || (jpeg.lines != 0 && jpeg.lines != f.rows)) {
      *why = QStringLiteral("%1%2 stream %3 x %4, file says %5 x %6")
                 .arg(frameName(frame), kind, QString::number(jpeg.columns),
                      jpeg.lines ? QString::number(jpeg.lines) : QStringLiteral("?"),
                      QString::number(f.cols), QString::number(f.rows));
      return false;
    }
    if (jpeg.components != f.samples) {
      *why = QStringLiteral("%1%2 stream of %3 samples a pixel, file says %4")
                 .arg(frameName(frame), kind, QString::number(jpeg.components),
                      QString::number(f.samples));
      return false;
    }
    if (jpeg.precision > f.bitsAllocated) {
      *why = QStringLiteral("%1%2 stream of %3 bits a sample, file says %4 bits allocated")
                 .arg(frameName(frame), kind, QString::number(jpeg.precision),
                      QString::number(f.bitsAllocated));
      return false;
    }
    (*precisions)[size_t(frame)] = jpeg.precision;
    ++frame;
  }
  return true;
}

namespace {

// The stored value of each sample of a monochrome frame: its bits stored, from bit `shift` up
// to the high bit, signed when the pixel representation says so.
struct StoredValues {
  const Uint8* data8;
  const Uint16* data16;
  unsigned mask, signBit;
  bool isSigned;
  unsigned shift = 0;

  StoredValues(const Uint8* d8, const Uint16* d16, long bitsStored, long pixelRepresentation,
               long shiftBits)
      : data8(d8),
        data16(d16),
        mask(bitsStored >= 16 ? 0xffffu : ((1u << bitsStored) - 1u)),
        signBit(1u << (bitsStored - 1)),
        isSigned(pixelRepresentation == 1),
        shift(unsigned(shiftBits)) {}

  double operator()(size_t i) const {
    const unsigned raw = ((data8 ? unsigned(data8[i]) : unsigned(data16[i])) >> shift) & mask;
    return isSigned && (raw & signBit) ? double(raw) - (mask + 1.0) : double(raw);
  }
};

// The narrowest type of whole values from lo to hi, if any (8 bits only for 8-bit samples).
std::optional<DCMPixSampleType> wholeType(double lo, double hi, bool eightBit) {
  if (eightBit && lo >= 0 && hi <= 255) return DCMPixSampleType::UInt8;
  if (lo >= -32768 && hi <= 32767) return DCMPixSampleType::Int16;
  if (lo >= 0 && hi <= 65535) return DCMPixSampleType::UInt16;
  return std::nullopt;
}

// The modality transformation as a rescale (stored value * slope + intercept).
struct LinearMap {
  double slope, intercept;
  double operator()(double stored) const { return stored * slope + intercept; }
};
// The modality transformation as a Modality LUT: a stored value below the table takes its first
// entry, one above it its last.
struct TableMap {
  const DCMPixReader::Table& table;
  double operator()(double stored) const {
    const double i = stored - double(table.firstMapped);
    if (!(i > 0)) return table.entries.front();
    return i >= double(table.entries.size() - 1) ? table.entries.back() : table.entries[size_t(i)];
  }
};

// Writes the frame's values (`map` of each stored value) as `Out`, and their range.
template <class Out, class Map>
void writeValues(const StoredValues& stored, size_t first, size_t n, const Map& map, Out* out,
                 float* lo, float* hi) {
  float mn = std::numeric_limits<float>::infinity(), mx = -mn;
  for (size_t i = 0; i < n; ++i) {
    const double v = map(stored(first + i));
    const float f = static_cast<float>(v);
    out[i] = static_cast<Out>(v);
    mn = std::min(mn, f);
    mx = std::max(mx, f);
  }
  *lo = mn;
  *hi = mx;
}

}  // namespace

// Whether the frame's values, once rescaled, are finite numbers in the float they are held as at
// most: a rescale that carries them beyond (a slope of 1e300) gives no values to show.
bool DCMPixReader::withinRange(const PixelFormat& f, const Samples& samples, long frame,
                               const Rescale& r, QString* why) {
  if (r.lut) return true;  // 16-bit entries
  const auto fits = [&r](double lo, double hi) {
    const double limit = std::numeric_limits<float>::max();
    for (const double v : {lo * r.slope + r.intercept, hi * r.slope + r.intercept})
      if (!(std::abs(v) <= limit)) return false;
    return true;
  };
  if (const auto [least, most] = storedLimits(f); fits(least, most)) return true;
  // Not every stored value fits: the frame's own may.
  const auto [lo, hi] = storedRange(f, samples, frame);
  if (fits(lo, hi)) return true;
  *why = QStringLiteral(
             "its rescale (slope %1, intercept %2) carries its values beyond what a number can "
             "hold (%3 to %4), so they are not known")
             .arg(QString::number(r.slope, 'g', 6), QString::number(r.intercept, 'g', 6),
                  QString::number(lo * r.slope + r.intercept, 'g', 3),
                  QString::number(hi * r.slope + r.intercept, 'g', 3));
  return false;
}

// Whole values (a whole slope and intercept) in 8 or 16 bits: in the type that every stored
// value the format allows fits, else in the one this frame's values fit (a signed 16-bit CT
// whose intercept would take the extremes out of 16 bits); any other values as floats.
DCMPixSampleType DCMPixReader::neededType(const PixelFormat& f, const Samples& samples, long frame,
                                          const Rescale& r) {
  if (!r.whole()) return DCMPixSampleType::Float32;
  if (r.lut)
    return wholeType(r.lut->least, r.lut->most, f.bitsAllocated == 8)
        .value_or(DCMPixSampleType::Float32);
  const auto through = [&r, &f](double a, double b) {
    return wholeType(std::min(a * r.slope, b * r.slope) + r.intercept,
                     std::max(a * r.slope, b * r.slope) + r.intercept, f.bitsAllocated == 8);
  };
  if (const auto [least, most] = storedLimits(f); const auto type = through(least, most))
    return *type;
  const auto [lo, hi] = storedRange(f, samples, frame);
  return through(lo, hi).value_or(DCMPixSampleType::Float32);
}

std::pair<double, double> DCMPixReader::storedLimits(const PixelFormat& f) {
  const double levels = std::ldexp(1.0, int(f.bitsStored));
  return f.pixelRepresentation == 1 ? std::pair{-levels / 2, levels / 2 - 1}
                                    : std::pair{0.0, levels - 1};
}

std::pair<double, double> DCMPixReader::storedRange(const PixelFormat& f, const Samples& samples,
                                                    long frame) {
  const StoredValues stored(f.bitsAllocated == 8 ? samples.data8 : nullptr,
                            f.bitsAllocated == 8 ? nullptr : samples.data16, f.bitsStored,
                            f.pixelRepresentation, f.shift);
  const size_t n = size_t(f.rows) * size_t(f.cols), first = f.samplesPerFrame() * size_t(frame);
  double lo = stored(first), hi = lo;
  for (size_t i = 1; i < n; ++i) {
    const double v = stored(first + i);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

bool DCMPixReader::fillValues(hostmodules::PixelFrame& pix, const PixelFormat& f,
                              const Samples& samples, long frame, const Rescale& rescale,
                              const hostmodules::PixelSink& sink, QString* why) {
  const size_t n = static_cast<size_t>(f.rows) * f.cols;
  const size_t perFrame = f.samplesPerFrame();
  if (f.rgb) {
    pix.values.resize(n);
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
    const auto [lo, hi] = std::minmax_element(pix.values.begin(), pix.values.end());
    pix.min = *lo;
    pix.max = *hi;
    return true;
  }
  const DCMPixSampleType needed = neededType(f, samples, frame, rescale);
  pix.room = sink.room ? sink.room(sink.context, pix, needed, why) : hostmodules::PixelRoom{};
  if (!pix.room.data || !sampleTypeHolds(pix.room.type, needed)) {
    if (why->isEmpty()) *why = QStringLiteral("no memory for the image's values");
    return false;
  }
  const StoredValues stored(f.bitsAllocated == 8 ? samples.data8 : nullptr,
                            f.bitsAllocated == 8 ? nullptr : samples.data16, f.bitsStored,
                            f.pixelRepresentation, f.shift);
  const size_t first = perFrame * size_t(frame);
  const auto write = [&](auto* out) {
    if (rescale.lut)
      writeValues(stored, first, n, TableMap{*rescale.lut}, out, &pix.min, &pix.max);
    else
      writeValues(stored, first, n, LinearMap{rescale.slope, rescale.intercept}, out, &pix.min,
                  &pix.max);
  };
  void* out = pix.room.data;
  switch (pix.room.type) {
    case DCMPixSampleType::UInt8:
      write(static_cast<Uint8*>(out));
      break;
    case DCMPixSampleType::Int16:
      write(static_cast<Sint16*>(out));
      break;
    case DCMPixSampleType::UInt16:
      write(static_cast<Uint16*>(out));
      break;
    case DCMPixSampleType::Float32:
      write(static_cast<float*>(out));
      break;
  }
  return true;
}

bool DCMPixReader::withinBitsStored(const PixelFormat& f, const Samples& samples, long frame,
                                    int precision, const QString& stream, QString* why) {
  const size_t n = size_t(f.rows) * size_t(f.cols) * size_t(f.samples);
  const size_t first = n * size_t(frame);
  const bool signedValues = f.pixelRepresentation == 1;
  // What the bits stored can hold. A signed stream value of 2048 to 4095 in 12 bits stored has
  // its bit 11 set without the bits above repeating it: cutting it to 12 bits would turn 3000
  // into -1096, so it is refused as any other value beyond them.
  const long least = signedValues ? -(1L << (f.bitsStored - 1)) : 0;
  const long most = signedValues ? (1L << (f.bitsStored - 1)) - 1 : (1L << f.bitsStored) - 1;
  const unsigned mask = (1u << unsigned(precision)) - 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned raw = samples.data8 && f.bitsAllocated == 8
                             ? unsigned(samples.data8[first + i])
                             : unsigned(samples.data16[first + i]);
    // The sample as the stream holds it, in its own precision (signed values with their sign at
    // its top bit).
    long value = long(raw & mask);
    if (signedValues && (value >> (precision - 1)) & 1) value -= long(mask) + 1;
    if (value >= least && value <= most) continue;
    *why = QStringLiteral(
               "its %1 stream is of %2 bits a sample and holds %3, beyond its %4 bits stored, so "
               "its values are not known")
               .arg(stream, QString::number(precision), QString::number(value),
                    QString::number(f.bitsStored));
    return false;
  }
  return true;
}

// The window a frame opens with: the file's (the frame's own in an enhanced image), else one
// over its values, taken through the file's VOI LUT Function; and the file's VOI LUT, which the
// frame shows at first when it has one. Whole values under DICOM's linear function take a window
// 1 wide at least (a narrower one in the file is passed over, and said); the exact and sigmoid
// functions take any width above 0. Values with fractions that need a narrower window (the
// file's is narrower than 1, or the values span less than 1) take the window's numbers as they
// read, down to a fraction of their range (DCMPix::image).
QString DCMPixReader::setDefaultWindow(hostmodules::PixelFrame& pix, const Window& window,
                                       const Rescale& rescale) {
  pix.exactWindow = false;
  pix.voiFunction = DCMPixVOIFunction::Linear;
  pix.voiLut.reset();
  if (pix.rgb) {
    pix.windowCenter = 127.5;
    pix.windowWidth = 256;
    return {};
  }
  pix.voiFunction = window.function;
  pix.voiLut = window.lut;
  const bool fractions = !rescale.whole();
  const double span = double(pix.max) - pix.min;
  QString passedOver = window.passedOver;
  const bool usable = window.stored && (fractions || window.function != DCMPixVOIFunction::Linear ||
                                        window.width >= 1);
  if (usable) {
    pix.windowCenter = window.center;
    pix.windowWidth = window.width;
    pix.exactWindow = fractions && window.width < 1;
  } else {
    if (window.stored)
      passedOver =
          QStringLiteral(
              "its window (Window Center %1, Window Width %2) is narrower than DICOM's "
              "linear function takes (1)")
              .arg(QString::number(window.center, 'g', 6), QString::number(window.width, 'g', 6));
    pix.windowCenter = (double(pix.min) + pix.max) / 2;
    pix.exactWindow = fractions && span < 1;
    pix.windowWidth = pix.exactWindow ? span : std::max(1.0, span);
  }
  if (pix.exactWindow && !(pix.windowWidth > 0)) pix.windowWidth = 1;
  if (passedOver.isEmpty()) return {};
  return passedOver + QStringLiteral("; the window over its values is shown instead");
}

}  // namespace corviadicom
