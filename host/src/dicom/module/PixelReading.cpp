#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcpixel.h"
#include "dcmtk/dcmdata/dcpixseq.h"
#include "dcmtk/dcmdata/dcpxitem.h"
#include "dcmtk/dcmdata/dcrledrg.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmdata/dcxfer.h"

#include "DicomModuleParts.h"
#include "DicomModules.h"
#include "DicomTextDecoder.h"
#include "host/DicomStructureCheck.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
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
    size_t samplesPerFrame() const { return size_t(rows) * size_t(cols) * size_t(samples); }
  };
  struct Attributes {
    int instanceNumber = 0;
    QString sopInstanceUID, seriesInstanceUID, studyInstanceUID, patientName, seriesDescription,
        modality, bodyPartExamined, sopClassUID;
  };
  struct Geometry {
    double spacingX = 0, spacingY = 0, sliceLocation = 0, sliceThickness = 0;
    std::array<double, 3> origin{};
    std::array<double, 6> orientation{1, 0, 0, 0, 1, 0};
    bool hasOrigin = false, hasOrientation = false;
  };
  struct Rescale {
    double slope = 1, intercept = 0;
    // What makes the rescale unusable (a slope of 0, a value that is no finite number); empty
    // when it is sound. Only a frame that takes it is refused for it.
    QString problem;
    // Whether the values can have fractions (a slope or intercept that is not whole).
    bool whole() const {
      const auto isWhole = [](double v) { return std::abs(v) <= 65536 && v == std::nearbyint(v); };
      return isWhole(slope) && isWhole(intercept);
    }
  };
  struct Window {
    bool stored = false;
    double center = 0, width = 1;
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
                                                   QString* error);
  static bool validate(DcmDataset* ds, PixelFormat* format, QString* why);
  static Attributes attributes(DcmDataset* ds);
  static Geometry geometry(DcmItem* ds);
  static Rescale rescale(DcmItem* item);
  static Window window(DcmItem* item);
  static bool frames(DcmDataset* ds, const PixelFormat& format, const Attributes& attributes,
                     std::vector<Frame>* out, QString* why);
  static bool decode(DcmDataset* ds, const PixelFormat& format, Samples* samples, QString* why);
  static bool checkStreams(DcmDataset* ds, const PixelFormat& format, E_TransferSyntax xfer,
                           QString* why);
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
  static void setDefaultWindow(hostmodules::PixelFrame& pix, const Window& window,
                               const Rescale& rescale);
};

std::vector<hostmodules::PixelFrame> loadPixels(const QString& path,
                                                const hostmodules::PixelSink& sink,
                                                QString* error) {
  return DCMPixReader::read(path, sink, error);
}

std::vector<hostmodules::PixelFrame> DCMPixReader::read(const QString& path,
                                                        const hostmodules::PixelSink& sink,
                                                        QString* error) {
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
  const Attributes attrs = attributes(ds);
  std::vector<Frame> perFrame;
  if (!frames(ds, format, attrs, &perFrame, &why)) return fail(why);
  Samples samples;
  if (!decode(ds, format, &samples, &why)) return fail(why);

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
    if (!format.rgb && !withinRange(format, samples, f, frame.rescale, &why))
      return fail(format.frames > 1
                      ? QStringLiteral("frame %1 of %2: %3")
                            .arg(QString::number(f + 1), QString::number(format.frames), why)
                      : why);
    if (!fillValues(pix, format, samples, f, frame.rescale, sink, &why)) return fail(why);
    setDefaultWindow(pix, frame.window, frame.rescale);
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
  // The stored bits end at the high bit: below it there may be bits that are not the value's
  // (12 bits stored in bits 4 to 15), above it bits that are not stored; a high bit outside the
  // sample, or below the top of the bits stored, leaves no reading of the value.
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
  a.sopClassUID = str(ds, DCM_SOPClassUID);
  return a;
}

DCMPixReader::Geometry DCMPixReader::geometry(DcmItem* ds) {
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
  g.hasOrigin = hasOrigin;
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

// The rescale of `item`: slope 1 and intercept 0 where it gives none. A slope or intercept that is
// there but no finite number, or a slope of 0, is no rescale at all: the values' meaning is not
// known, and the rescale says so in its `problem`.
DCMPixReader::Rescale DCMPixReader::rescale(DcmItem* item) {
  Rescale r;
  const auto read = [&](const DcmTagKey& tag, const char* name, double* out) {
    DcmElement* e = nullptr;
    if (!item || item->findAndGetElement(tag, e, OFFalse).bad() || !e || e->getLength() == 0)
      return;
    Float64 v = 0;
    OFString text;
    e->getOFString(text, 0);
    const QString shown = QString::fromLatin1(text.c_str()).trimmed();
    if (e->getFloat64(v, 0).bad() || !std::isfinite(v)) {
      if (r.problem.isEmpty())
        r.problem = QStringLiteral(
                        "its rescale %1 \"%2\" is not a finite number, so its values "
                        "are not known")
                        .arg(QLatin1String(name), shown);
      return;
    }
    *out = v;
  };
  read(DCM_RescaleSlope, "slope", &r.slope);
  read(DCM_RescaleIntercept, "intercept", &r.intercept);
  if (r.problem.isEmpty() && r.slope == 0)
    r.problem = QStringLiteral("its rescale slope is 0, so its values are not known");
  if (!r.problem.isEmpty()) {
    r.slope = 1;
    r.intercept = 0;
  }
  return r;
}

// The window of `item`: its first Window Center and Width, when both are finite numbers and the
// width is positive (a width below 1 is one of values with fractions).
DCMPixReader::Window DCMPixReader::window(DcmItem* item) {
  Window w;
  w.stored = number(item, DCM_WindowCenter, w.center, 0) &&
             number(item, DCM_WindowWidth, w.width, 0) && w.width > 0;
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
                          std::vector<Frame>* out, QString* why) {
  const size_t count = static_cast<size_t>(format.frames);
  Frame common;
  common.geometry = geometry(ds);
  common.rescale = rescale(ds);
  common.window = window(ds);
  out->assign(count, common);
  const RescaleNeed need = rescaleNeed(attrs.sopClassUID);
  if (!ds->tagExists(DCM_SharedFunctionalGroupsSequence) &&
      !ds->tagExists(DCM_PerFrameFunctionalGroupsSequence)) {
    if (need.units && !ds->tagExists(DCM_RescaleIntercept)) {
      *why = QStringLiteral("it has no rescale (Rescale Intercept), so its %1 are not known")
                 .arg(QLatin1String(need.units));
      return false;
    }
    if (!common.rescale.problem.isEmpty()) {
      *why = common.rescale.problem;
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
    rescaled[f] = transformation && transformation->tagExists(DCM_RescaleIntercept);
    if (rescaled[f]) frame.rescale = rescale(transformation);
    if (DcmItem* voi = groups.of(long(f), DCM_FrameVOILUTSequence)) {
      const Window w = window(voi);
      if (w.stored) frame.window = w;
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
  if (need.units && !rescaled.front() && !ds->tagExists(DCM_RescaleIntercept)) {
    *why = QStringLiteral(
               "its frames have no rescale (Pixel Value Transformation), so their %1 are not "
               "known")
               .arg(QLatin1String(need.units));
    return false;
  }
  for (size_t f = 0; f < count; ++f) {
    if ((*out)[f].rescale.problem.isEmpty()) continue;
    *why = QStringLiteral("frame %1 of %2: %3")
               .arg(QString::number(f + 1), QString::number(count), (*out)[f].rescale.problem);
    return false;
  }
  return true;
}

bool DCMPixReader::decode(DcmDataset* ds, const PixelFormat& f, Samples* samples, QString* why) {
  const E_TransferSyntax xfer = ds->getOriginalXfer();
  if (DcmXfer(xfer).isEncapsulated()) {
    // A stream whose own size or samples are not the file's would be decoded into the wrong
    // rows; one whose stored bits the decoder may have moved cannot be read with the high bit.
    if (!checkStreams(ds, f, xfer, why)) return false;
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

namespace {

quint16 be16(const Uint8* p) {
  return quint16((p[0] << 8) | p[1]);
}
quint32 le32(const Uint8* p) {
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The frame header of a JPEG or JPEG-LS stream: its lines, samples a line and components, read
// from its start of frame marker. False when the stream has none before its first scan.
struct JpegFrame {
  int lines = 0, columns = 0, components = 0;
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

// Each frame's compressed stream against the file's Rows, Columns and Samples per Pixel: a JPEG
// or JPEG-LS stream by its frame header, an RLE stream by its segments (one per byte of each
// sample) and what each decodes to (Rows x Columns bytes). A decoder would put a smaller stream's
// rows across the file's (stripes, a sheared picture) and refuse a larger one without saying why.
// An RLE stream carries no row length: one of the same number of pixels in other rows cannot be
// told. Streams whose form is not known here are left to the decoder.
bool DCMPixReader::checkStreams(DcmDataset* ds, const PixelFormat& f, E_TransferSyntax xfer,
                                QString* why) {
  DcmElement* element = nullptr;
  if (ds->findAndGetElement(DCM_PixelData, element).bad() || !element) return true;
  DcmPixelSequence* fragments = nullptr;
  if (static_cast<DcmPixelData*>(element)
          ->getEncapsulatedRepresentation(xfer, nullptr, fragments)
          .bad() ||
      !fragments)
    return true;
  const bool rle = xfer == EXS_RLELossless;
  // RLE frames are one fragment each; other fragmentations are left to the decoder.
  if (rle && fragments->card() != static_cast<unsigned long>(f.frames) + 1) return true;
  const long bytesPerSample = f.bitsAllocated / 8;
  const auto frameName = [&](long frame) {
    return f.frames > 1 ? QStringLiteral("frame %1: ").arg(frame + 1) : QString();
  };
  long frame = 0;
  // The first item is the offset table.
  for (unsigned long k = 1; k < fragments->card() && frame < f.frames; ++k) {
    DcmPixelItem* item = nullptr;
    Uint8* data = nullptr;
    if (fragments->getItem(item, k).bad() || !item || item->getUint8Array(data).bad() || !data)
      continue;
    const size_t size = item->getLength();
    if (rle) {
      // One fragment a frame: a header of 64 bytes (the number of segments, their offsets).
      if (size < 64) continue;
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
        const size_t begin = le32(data + 4 + 4 * s);
        const size_t end = s + 1 < segments ? le32(data + 8 + 4 * s) : size;
        if (begin < 64 || begin > end || end > size) break;  // the decoder tells
        const quint64 length = rleSegmentLength(data + begin, end - begin);
        if (length != pixels) {
          *why = QStringLiteral("%1RLE stream of %2 pixels, file says %3 x %4 (%5)")
                     .arg(frameName(frame), QString::number(length), QString::number(f.cols),
                          QString::number(f.rows), QString::number(pixels));
          return false;
        }
      }
      ++frame;
      continue;
    }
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

// Writes the frame's values (stored value * slope + intercept) as `Out`, and their range.
template <class Out>
void writeValues(const StoredValues& stored, size_t first, size_t n, double slope, double intercept,
                 Out* out, float* lo, float* hi) {
  float mn = std::numeric_limits<float>::infinity(), mx = -mn;
  for (size_t i = 0; i < n; ++i) {
    const double v = stored(first + i) * slope + intercept;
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
  void* out = pix.room.data;
  switch (pix.room.type) {
    case DCMPixSampleType::UInt8:
      writeValues(stored, first, n, rescale.slope, rescale.intercept, static_cast<Uint8*>(out),
                  &pix.min, &pix.max);
      break;
    case DCMPixSampleType::Int16:
      writeValues(stored, first, n, rescale.slope, rescale.intercept, static_cast<Sint16*>(out),
                  &pix.min, &pix.max);
      break;
    case DCMPixSampleType::UInt16:
      writeValues(stored, first, n, rescale.slope, rescale.intercept, static_cast<Uint16*>(out),
                  &pix.min, &pix.max);
      break;
    case DCMPixSampleType::Float32:
      writeValues(stored, first, n, rescale.slope, rescale.intercept, static_cast<float*>(out),
                  &pix.min, &pix.max);
      break;
  }
  return true;
}

// The window a frame opens with: the file's (the frame's own in an enhanced image), else one
// over its values. Whole values take DICOM's linear function, whose narrowest window is 1 wide
// (a narrower one in the file is passed over, as it always was). Values with fractions that
// need a narrower window (the file's is narrower than 1, or the values span less than 1) take
// the window's numbers as they read, down to a fraction of their range (DCMPix::image).
void DCMPixReader::setDefaultWindow(hostmodules::PixelFrame& pix, const Window& window,
                                    const Rescale& rescale) {
  pix.exactWindow = false;
  if (pix.rgb) {
    pix.windowCenter = 127.5;
    pix.windowWidth = 256;
    return;
  }
  const bool fractions = !rescale.whole();
  const double span = double(pix.max) - pix.min;
  if (window.stored && (fractions || window.width >= 1)) {
    pix.windowCenter = window.center;
    pix.windowWidth = window.width;
    pix.exactWindow = fractions && window.width < 1;
  } else {
    pix.windowCenter = (double(pix.min) + pix.max) / 2;
    pix.exactWindow = fractions && span < 1;
    pix.windowWidth = pix.exactWindow ? span : std::max(1.0, span);
  }
  if (pix.exactWindow && !(pix.windowWidth > 0)) pix.windowWidth = 1;
}

}  // namespace corviadicom
