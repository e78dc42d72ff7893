/*
 * Writes one or more synthetic T2 axial prostate MR studies as DICOM files. writeSyntheticStudies
 * clamps the slice count and matrix size, then for each study builds a content key with
 * contentKey, derives the study, series, frame and image UIDs from it through uidFor, and seeds an
 * Lcg with the key's hash. Each slice is rendered pixel by pixel from signalAt, shaded by a coil
 * falloff, given noise and a full header. It is then saved beside its destination under a
 * temporary name before SafeFile::publish moves it in. The first failure ends the run with an
 * error and the paths written so far.
 */
#include "host/SyntheticStudyGenerator.h"
#include "SyntheticModuleParts.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>

#include "SyntheticSupport.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/SafeFile.h"

namespace corviadicom {

namespace {

using synthetic::Lcg;
using synthetic::uidFor;

// The name the UIDs of study `st` are made from: the seed and every option that changes what is
// written, so that two runs with different options never give files of one UID with different
// content. Options left at their defaults add nothing (the demonstration study keeps its UIDs).
QString contentKey(const SyntheticStudyGenerator::Options& o, int slices, int size, int st) {
  // Default-constructed Options are the baseline; only values that differ from them are appended
  // to the key.
  const SyntheticStudyGenerator::Options defaults;
  // Example with seed s: default options give s/0 for the first study, and a slice count other
  // than the default adds /slices=N. slices and size arrive already clamped, so two requests
  // clamped to the same value share UIDs.
  QString key = o.seed + QLatin1Char('/') + QString::number(st);
  const auto add = [&key](const char* name, const QString& value) {
    key += QLatin1Char('/') + QLatin1String(name) + QLatin1Char('=') + value;
  };
  if (slices != defaults.slices) add("slices", QString::number(slices));
  if (size != defaults.size) add("size", QString::number(size));
  // Compared after raising 0 or less to 1, the number of studies the loop writes; the value
  // appended is the raw o.studies.
  if (std::max(1, o.studies) != defaults.studies) add("studies", QString::number(o.studies));
  if (o.patientName != defaults.patientName) add("name", o.patientName);
  if (o.patientID != defaults.patientID) add("id", o.patientID);
  return key;
}

// Normalised squared distance from the centre: below 1 inside, exactly 1 on the edge.
double inEllipse(double x, double y, double cx, double cy, double ax, double ay) {
  const double dx = (x - cx) / ax, dy = (y - cy) / ay;
  return dx * dx + dy * dy;
}

// T2 signal of the pelvis phantom at (x, y) mm (x to the patient's left, y posterior) on the
// slice at height z mm above the prostate apex.
double signalAt(double x, double y, double z) {
  // Prostate: small at the apex, widest at mid-gland, a little smaller at the base.
  const double t = std::clamp(z / 45.0, 0.0, 1.0);
  // Gland scale along the height: t = 0 gives sin(0.15π) ≈ 0.45, t = 0.5 about 0.99 and t = 1
  // about 0.16. The half-axis pax is then about 15.3, 23.8 and 10.5 mm.
  const double gland = std::sin(3.14159 * (0.15 + 0.8 * t));
  const double pax = 8.0 + 16.0 * gland, pay = 6.0 + 11.0 * gland, pcy = 8.0;
  const double body = inEllipse(x, y, 0, 5, 125, 95);
  // The first match below wins, so the order of the tests decides which structure shows where two
  // overlap; outside the body is air.
  if (body > 1.0) return 0.0;
  // s is returned only when no structure matches: muscle, or fat in the body's outer ring (above
  // 0.78).
  double s = 80.0;             // muscle
  if (body > 0.78) s = 520.0;  // subcutaneous fat
  // Femoral heads (intermediate marrow with a dark cortex), lateral.
  for (double side : {-1.0, 1.0}) {
    const double f = inEllipse(x, y, side * 78, 5, 22, 22);
    // Femoral head: the ring above 0.8 is the dark cortex, the inside is marrow.
    if (f < 1.0) return f > 0.8 ? 40.0 : 300.0;
    const double o = inEllipse(x, y, side * 48, 10, 12, 26);  // obturator internus
    if (o < 1.0) return 70.0;
  }
  // Pubic symphysis, anterior.
  if (z < 30 && inEllipse(x, y, 0, -45, 14, 9) < 1.0) return 60.0;
  // Bladder above the base, very bright urine.
  if (z > 32 && inEllipse(x, y, 0, -20, 30 + (z - 32) * 1.5, 18 + (z - 32)) < 1.0) return 950.0;
  // Seminal vesicles at the base: bright paired tubes behind the bladder.
  if (z > 38) {
    for (double side : {-1.0, 1.0}) {
      // Paired vesicles 14 mm either side of the midline, drawn only above z = 38.
      if (inEllipse(x, y, side * 14, 22, 12, 5) < 1.0) return 780.0;
    }
  }
  // Rectum: dark wall, intermediate content, behind the prostate.
  const double r = inEllipse(x, y, 0, 36, 18, 13);
  // The rectum's wall is the ring above 0.55; its content is the inner part.
  if (r < 1.0) return r > 0.55 ? 60.0 : 220.0;
  // Prostate: brighter peripheral zone around a darker central gland, with a dark capsule.
  const double p = inEllipse(x, y, 0, pcy, pax, pay);
  if (p < 1.0) {
    // Capsule: the prostate's ring above 0.9.
    if (p > 0.9) return 90.0;
    // Central gland: an ellipse 0.62 by 0.55 the prostate's size, shifted 0.25 pay toward negative
    // y, with a 2 mm urethra near its centre. The rest of the prostate is the brighter peripheral
    // zone.
    if (inEllipse(x, y, 0, pcy - pay * 0.25, pax * 0.62, pay * 0.55) < 1.0) {
      // Urethra at the centre of the central gland.
      if (inEllipse(x, y, 0, pcy - pay * 0.2, 2.0, 2.0) < 1.0) return 420.0;
      return 230.0;
    }
    return 640.0;
  }
  // Periprostatic fat and pelvic fat between organs.
  if (inEllipse(x, y, 0, 5, 62, 52) < 1.0) s = 480.0;
  return s;
}

}  // namespace

QStringList writeSyntheticStudies(const QString& outDir, const SyntheticStudyGenerator::Options& o,
                                  QString* error) {
  QStringList written;
  // Out-of-range slice counts and sizes are clamped to the generator's limits rather than refused.
  const int slices = std::clamp(o.slices, SyntheticStudyGenerator::kMinSlices,
                                SyntheticStudyGenerator::kMaxSlices);
  const int size =
      std::clamp(o.size, SyntheticStudyGenerator::kMinSize, SyntheticStudyGenerator::kMaxSize);
  // The field of view stays 179.2 mm whatever the matrix: 256 pixels give 0.7 mm spacing.
  const double spacing = 179.2 / size;
  // A study count of 0 or less still writes one study.
  for (int st = 0; st < std::max(1, o.studies); ++st) {
    const QString key = contentKey(o, slices, size, st);
    // With several studies, names and IDs carry the study number: the first study gets the
    // suffixes 1 and -1.
    const QString patientName =
        o.studies > 1 ? o.patientName + QString::number(st + 1) : o.patientName;
    const QString patientID =
        o.studies > 1 ? o.patientID + QLatin1Char('-') + QString::number(st + 1) : o.patientID;
    const QString studyUID = uidFor(key + QStringLiteral("/study"));
    const QString seriesUID = uidFor(key + QStringLiteral("/series"));
    const QString forUID = uidFor(key + QStringLiteral("/frame"));
    // Each study goes to outDir/studyN/T2_AX, with N counted from 1.
    const QString dir = QDir(outDir).filePath(QStringLiteral("study") + QString::number(st + 1) +
                                              QStringLiteral("/T2_AX"));
    if (!QDir().mkpath(dir)) {
      if (error) *error = QStringLiteral("cannot create %1").arg(dir);
      return written;
    }
    // Each study has its own generator seeded from its key, so its noise is reproducible and does
    // not depend on the other studies.
    Lcg rng{qHash(key)};
    for (int i = 0; i < slices; ++i) {
      // Phantom height is spread over 0..45 mm from apex to base; a single slice is drawn at 22
      // mm, mid-gland.
      const double z = (slices > 1 ? 45.0 * i / (slices - 1) : 22.0) + 0.0;
      // Patient z steps 3 mm from -60, matching SliceThickness and SpacingBetweenSlices. It does
      // not depend on the phantom height: slice 10 is at -30 whatever the count.
      const double zPatient = -60.0 + 3.0 * i;
      std::vector<Uint16> pixels(static_cast<size_t>(size) * size);
      for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
          // Pixel centres are symmetric about 0: for 256 pixels, column 0 is at -89.25 mm and
          // column 255 at 89.25.
          const double x = (col + 0.5) * spacing - 89.6, y = (row + 0.5) * spacing - 89.6;
          double v = signalAt(x, y, z);
          // Coil sensitivity falls off from the centre; Rician-like floor noise.
          v *= 1.15 - 0.35 * std::min(1.0, std::hypot(x, y) / 120.0);
          // The sum of two uniforms minus 1 is triangular on [-1, 1). It is scaled by 18, plus a
          // positive uniform offset below 12.
          v += 18.0 * (rng.next() + rng.next() - 1.0) + 12.0 * rng.next();
          // Clamped to 0..4095 to fit the 12 stored bits declared below.
          pixels[static_cast<size_t>(row) * size + col] =
              static_cast<Uint16>(std::clamp(v, 0.0, 4095.0));
        }
      }
      DcmFileFormat ff;
      DcmDataset& ds = *ff.getDataset();
      const auto put = [&ds](const DcmTagKey& tag, const QString& v) {
        ds.putAndInsertString(tag, v.toLatin1().constData());
      };
      const QString sop = uidFor(key + QStringLiteral("/image/%1").arg(i));
      put(DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 100"));
      put(DCM_ImageType, QStringLiteral("ORIGINAL\\PRIMARY\\OTHER"));
      put(DCM_SOPClassUID, DCMAbstractSyntaxUID::mrImageStorage());
      put(DCM_SOPInstanceUID, sop);
      put(DCM_StudyDate, QStringLiteral("20260105"));
      put(DCM_SeriesDate, QStringLiteral("20260105"));
      put(DCM_AcquisitionDate, QStringLiteral("20260105"));
      put(DCM_ContentDate, QStringLiteral("20260105"));
      put(DCM_StudyTime, QStringLiteral("093000"));
      put(DCM_SeriesTime, QStringLiteral("093512"));
      put(DCM_AcquisitionTime, QStringLiteral("093512"));
      // Seconds run from 12 to 51 and wrap every 40 slices, always as two digits.
      put(DCM_ContentTime, QStringLiteral("0935%1").arg(12 + i % 40, 2, 10, QLatin1Char('0')));
      // The accession number is DEMO0001 for the first study.
      put(DCM_AccessionNumber, QStringLiteral("DEMO%1").arg(st + 1, 4, 10, QLatin1Char('0')));
      put(DCM_Modality, QStringLiteral("MR"));
      put(DCM_Manufacturer, QStringLiteral("Corvia Synthetic"));
      put(DCM_InstitutionName, QStringLiteral("Corvia Demo Hospital"));
      put(DCM_ReferringPhysicianName, QStringLiteral("REFERRER^ANNA"));
      put(DCM_StudyDescription, QStringLiteral("MR Prostate"));
      put(DCM_SeriesDescription, QStringLiteral("T2 TSE AX"));
      put(DCM_PerformingPhysicianName, QStringLiteral("RADIOLOGIST^PAUL"));
      put(DCM_ManufacturerModelName, QStringLiteral("Phantom"));
      put(DCM_PatientName, patientName);
      put(DCM_PatientID, patientID);
      put(DCM_PatientBirthDate, QStringLiteral("19580312"));
      put(DCM_PatientSex, QStringLiteral("M"));
      put(DCM_PatientAge, QStringLiteral("067Y"));
      put(DCM_PatientWeight, QStringLiteral("82"));
      put(DCM_BodyPartExamined, QStringLiteral("PROSTATE"));
      put(DCM_ScanningSequence, QStringLiteral("SE"));
      put(DCM_SequenceVariant, QStringLiteral("SK"));
      ds.insertEmptyElement(DCM_ScanOptions);
      put(DCM_MRAcquisitionType, QStringLiteral("2D"));
      put(DCM_SliceThickness, QStringLiteral("3"));
      put(DCM_RepetitionTime, QStringLiteral("4000"));
      put(DCM_EchoTime, QStringLiteral("100"));
      put(DCM_EchoTrainLength, QStringLiteral("16"));
      put(DCM_MagneticFieldStrength, QStringLiteral("3"));
      put(DCM_SpacingBetweenSlices, QStringLiteral("3"));
      put(DCM_PatientPosition, QStringLiteral("FFS"));
      put(DCM_StudyInstanceUID, studyUID);
      put(DCM_SeriesInstanceUID, seriesUID);
      put(DCM_StudyID, QStringLiteral("1"));
      put(DCM_SeriesNumber, QStringLiteral("3"));
      put(DCM_AcquisitionNumber, QStringLiteral("1"));
      put(DCM_InstanceNumber, QString::number(i + 1));
      // Centre of the first pixel, -89.6 + spacing / 2, in its shortest round-trip form: -89.25
      // for 256 pixels.
      const QString corner =
          QString::number(-89.6 + spacing / 2, 'g', QLocale::FloatingPointShortest);
      put(DCM_ImagePositionPatient,
          corner + QLatin1Char('\\') + corner + QLatin1Char('\\') +
              QString::number(zPatient, 'g', QLocale::FloatingPointShortest));
      put(DCM_ImageOrientationPatient, QStringLiteral("1\\0\\0\\0\\1\\0"));
      put(DCM_FrameOfReferenceUID, forUID);
      ds.insertEmptyElement(DCM_PositionReferenceIndicator);
      // Equals the z of ImagePositionPatient, since the axial normal is (0, 0, 1).
      put(DCM_SliceLocation, QString::number(zPatient));
      ds.putAndInsertUint16(DCM_SamplesPerPixel, 1);
      put(DCM_PhotometricInterpretation, QStringLiteral("MONOCHROME2"));
      ds.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(size));
      ds.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(size));
      put(DCM_PixelSpacing, QStringLiteral("%1\\%1").arg(spacing));
      ds.putAndInsertUint16(DCM_BitsAllocated, 16);
      ds.putAndInsertUint16(DCM_BitsStored, 12);
      ds.putAndInsertUint16(DCM_HighBit, 11);
      ds.putAndInsertUint16(DCM_PixelRepresentation, 0);
      put(DCM_WindowCenter, QStringLiteral("400"));
      put(DCM_WindowWidth, QStringLiteral("900"));
      ds.putAndInsertUint16Array(DCM_PixelData, pixels.data(),
                                 static_cast<unsigned long>(pixels.size()));

      const QString path =
          QDir(dir).filePath(QStringLiteral("IM%1.dcm").arg(i + 1, 4, 10, QLatin1Char('0')));
      // Saved under a temporary name next to path. A save failure removes the temporary and keeps
      // the library's text as the reason; a publish failure keeps publish's own reason.
      const QString temp = SafeFile::temporaryPathNextTo(path);
      const QByteArray local = QFile::encodeName(temp);
      OFCondition c = ff.saveFile(OFFilename(local.constData()), EXS_LittleEndianExplicit);
      QString why;
      if (c.bad()) {
        QFile::remove(temp);
        why = QString::fromLatin1(c.text());
      } else if (!SafeFile::publish(temp, path, &why)) {
        // Marks the publish failure so that the single check below reports it, together with why.
        c = EC_IllegalCall;
      }
      if (c.bad()) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return written;
      }
      written << path;
    }
  }
  return written;
}

}  // namespace corviadicom
