// The synthetic lumbar spine study: three T2 series of one phantom in one frame of reference.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "SyntheticModuleParts.h"
#include "SyntheticSupport.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/SafeFile.h"
#include "host/SyntheticStudyGenerator.h"

namespace corviadicom {

namespace {

// Rows and columns of every image. With 1 mm pixels and no spacing factor in the pixel loop, a
// pixel's index is its offset in millimetres from the slice origin.
constexpr int kSize = 256;  // rows = columns, 1 mm pixels
// Posterior offset of the vertebral column's centre. The canal, laminae, spinous process and
// muscles are placed relative to it, and the coronal slices are centred on it.
constexpr double kSpineY = 30.0;
// Intervertebral discs from T11-T12 down to L5-S1; the sacrum lies below the last.
constexpr std::array<double, 7> kDiscs{105, 70, 35, 0, -35, -70, -105};
// A point within 4 mm of a disc's z counts as disc, so each disc is 8 mm tall. The sacrum begins 4
// mm below the lowest disc, at z < -109.
constexpr double kDiscHalfHeight = 4.0;

// Normalised squared distance from the centre: below 1 inside, exactly 1 on the edge. For example,
// (12, 30) against centre (0, 30) with axes 24 and 17 gives 0.25, inside a disc's bright nucleus
// (below 0.5).
double ellipse(double x, double y, double cx, double cy, double ax, double ay) {
  const double dx = (x - cx) / ax, dy = (y - cy) / ay;
  return dx * dx + dy * dy;
}

// T2 signal at patient position (x, y, z) mm: x toward the left, y posterior, z toward the head.
double spineSignal(double x, double y, double z) {
  // Tests run from the outside inward and the first match wins, so an earlier structure hides any
  // later one it overlaps. Outside the 125 by 100 mm body ellipse is air.
  const double body = ellipse(x, y, 0, 5, 125, 100);
  if (body > 1.0) return 0.0;
  if (body > 0.82) return 520.0;  // subcutaneous fat
  bool disc = false;
  for (double d : kDiscs) disc = disc || std::abs(z - d) < kDiscHalfHeight;
  const bool sacrum = z < kDiscs.back() - kDiscHalfHeight;
  // Vertebral bodies and discs; the sacrum narrows toward the feet.
  const double narrowing = sacrum ? std::max(0.3, 1.0 + (z - kDiscs.back()) / 60.0) : 1.0;
  // At z = -139 the narrowing is 1 + (-139 + 105) / 60 ≈ 0.43, which shrinks the 24 by 17 mm
  // column to about 10 by 7 mm. From z = -147 down it stays at 0.3; above the sacrum it is 1.
  const double column = ellipse(x, y, 0, kSpineY, 24 * narrowing, 17 * narrowing);
  if (column < 1.0) {
    if (disc) return column < 0.5 ? 900.0 : 500.0;  // bright nucleus, darker annulus
    // The outer ring (above 0.85) is the dark cortex; inside it is marrow, slightly darker in the
    // sacrum.
    return column > 0.85 ? 60.0 : (sacrum ? 330.0 : 380.0);
  }
  // Spinal canal: CSF, the cord above the conus, the cauda equina below.
  const double canal = ellipse(x, y, 0, kSpineY + 25, 11, 8);
  if (canal < 1.0) {
    // The canal ellipse lies 25 mm behind the column's centre. Above z = 50 a core up to 0.35 is
    // cord; at or below 50 a smaller core up to 0.2 stands for the cauda equina. The rest of the
    // canal is bright CSF.
    if (z > 50 && canal < 0.35) return 450.0;
    if (z <= 50 && canal < 0.2) return 400.0;
    return 950.0;
  }
  // Posterior elements are drawn only at vertebral levels, so they show gaps at each disc and
  // disappear over the sacrum.
  if (!disc && !sacrum) {
    if (ellipse(x, y, 0, kSpineY + 26, 18, 14) < 1.0) return 300.0;             // laminae
    if (std::abs(x) < 4 && y > kSpineY + 36 && y < kSpineY + 58) return 280.0;  // spinous process
  }
  // Both sides are tested in turn; the psoas is drawn only below z = 60.
  for (double side : {-1.0, 1.0}) {
    if (ellipse(x, y, side * 32, kSpineY + 42, 22, 20) < 1.0) return 110.0;  // erector spinae
    if (z < 60 && ellipse(x, y, side * 40, kSpineY - 8, 16, 14) < 1.0) return 90.0;  // psoas
  }
  // Any other point inside the body gets this intermediate soft-tissue value.
  return 180.0;
}

// One series to write. folder is its directory under spine/, and number feeds SeriesNumber, the
// UIDs and the times. orientation becomes ImageOrientationPatient, and origins holds each image's
// ImagePositionPatient in output order.
struct Series {
  const char* folder;
  const char* description;
  int number;
  std::array<double, 6> orientation;  // row, then column direction
  std::vector<std::array<double, 3>> origins;
};

// Builds the three series with 256 mm fields of view. Each origin is the centre of the first
// pixel, so sagittal and coronal origins sit at z = 127.5, with columns running toward the feet.
std::vector<Series> spineSeries() {
  const double half = (kSize - 1) / 2.0;  // pixel centres at -127.5 ... 127.5 mm
  Series sagittal{"T2_SAG", "T2 TSE SAG", 2, {0, 1, 0, 0, 0, -1}, {}};
  // Nine sagittal slices, x from -16 to 16 mm in 4 mm steps.
  for (int k = 0; k < 9; ++k) sagittal.origins.push_back({-16.0 + 4 * k, -half, half});
  Series coronal{"T2_COR", "T2 TSE COR", 3, {1, 0, 0, 0, 0, -1}, {}};
  // Five coronal slices, y from 22 to 38 mm, centred on kSpineY.
  for (int k = 0; k < 5; ++k) coronal.origins.push_back({-half, kSpineY + 4 * (k - 2), half});
  Series axial{"T2_AX", "T2 TSE AX", 4, {1, 0, 0, 0, 1, 0}, {}};
  // Fifteen axial slices 17.5 mm apart, z from 105 down to -140. Even k (105, 70, ... -105) land
  // on disc centres, odd k fall mid-vertebra, and the last slice lies in the sacrum.
  for (int k = 0; k < 15; ++k) axial.origins.push_back({-half, -half, 105 - 17.5 * k});
  return {sagittal, coronal, axial};
}

// Joins count values with the DICOM backslash delimiter at up to 10 significant digits: {-16,
// -127.5, 127.5} gives -16\-127.5\127.5.
QString decimals(const double* v, int count) {
  QStringList parts;
  for (int i = 0; i < count; ++i) parts << QString::number(v[i], 'g', 10);
  return parts.join(QLatin1Char('\\'));
}

}  // namespace

// Writes each series' images under outDir/spine/<folder> and returns the paths written. On the
// first failure it sets error, if given, and returns the paths written before it; those files stay
// in place.
QStringList writeSyntheticSpine(const QString& outDir, QString* error) {
  using synthetic::uidFor;
  QStringList written;
  // Every UID is derived from this key, so repeated runs give the same study, frame, series and
  // image UIDs.
  const QString key = QStringLiteral("corvia-synthetic-spine");
  const QString studyUID = uidFor(key + QStringLiteral("/study"));
  const QString forUID = uidFor(key + QStringLiteral("/frame"));
  // One generator seeded from the key serves all series in order. The noise is reproducible, but
  // changing a series' size or order changes the noise of every later image.
  synthetic::Lcg rng{qHash(key)};
  for (const Series& series : spineSeries()) {
    const QString dir =
        QDir(outDir).filePath(QStringLiteral("spine/%1").arg(QLatin1String(series.folder)));
    if (!QDir().mkpath(dir)) {
      if (error) *error = QStringLiteral("cannot create %1").arg(dir);
      return written;
    }
    const QString seriesUID = uidFor(key + QStringLiteral("/series/%1").arg(series.number));
    const auto& o = series.orientation;
    // The slice normal is the cross product of the row and column directions: sagittal
    // (0,1,0)×(0,0,-1) gives (-1,0,0), and axial gives (0,0,1).
    const double normal[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                              o[0] * o[4] - o[1] * o[3]};
    for (int i = 0; i < int(series.origins.size()); ++i) {
      const auto& origin = series.origins[size_t(i)];
      std::vector<Uint16> pixels(size_t(kSize) * kSize);
      for (int row = 0; row < kSize; ++row) {
        for (int col = 0; col < kSize; ++col) {
          double p[3];
          for (int a = 0; a < 3; ++a)
            p[a] = origin[size_t(a)] + col * o[size_t(a)] + row * o[size_t(3 + a)];
          double v = spineSignal(p[0], p[1], p[2]);
          // The sum of two uniforms minus 1 is triangular on [-1, 1). It is scaled by 18, plus a
          // positive uniform offset below 12.
          v += 18.0 * (rng.next() + rng.next() - 1.0) + 12.0 * rng.next();
          // Clamped to 0..4095 to fit the 12 stored bits declared below.
          pixels[size_t(row) * kSize + col] = static_cast<Uint16>(std::clamp(v, 0.0, 4095.0));
        }
      }
      DcmFileFormat ff;
      DcmDataset& ds = *ff.getDataset();
      // Values are converted to Latin-1, the character set that ISO_IR 100 declares.
      const auto put = [&ds](const DcmTagKey& tag, const QString& v) {
        ds.putAndInsertString(tag, v.toLatin1().constData());
      };
      const QString sop = uidFor(key + QStringLiteral("/image/%1/%2").arg(series.number).arg(i));
      // Position along the normal: a sagittal origin at x = -16 gives 16, and an axial origin
      // gives its z.
      const double location = origin[0] * normal[0] + origin[1] * normal[1] + origin[2] * normal[2];
      put(DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 100"));
      put(DCM_ImageType, QStringLiteral("ORIGINAL\\PRIMARY\\OTHER"));
      put(DCM_SOPClassUID, DCMAbstractSyntaxUID::mrImageStorage());
      put(DCM_SOPInstanceUID, sop);
      for (const DcmTagKey& date : {DCM_StudyDate, DCM_SeriesDate, DCM_ContentDate})
        put(date, QStringLiteral("20260212"));
      put(DCM_StudyTime, QStringLiteral("141500"));
      // Each series gets its own minutes and seconds: series 2 gives 142200 and series 4 gives
      // 142800. ContentTime adds the image index, so axial image 14 is 142814.
      put(DCM_SeriesTime, QStringLiteral("14%1").arg(1600 + 300 * series.number));
      put(DCM_ContentTime, QStringLiteral("14%1").arg(1600 + 300 * series.number + i));
      put(DCM_AccessionNumber, QStringLiteral("SPINE0001"));
      put(DCM_Modality, QStringLiteral("MR"));
      put(DCM_Manufacturer, QStringLiteral("Corvia Synthetic"));
      put(DCM_InstitutionName, QStringLiteral("Corvia Demo Hospital"));
      put(DCM_ReferringPhysicianName, QStringLiteral("REFERRER^ANNA"));
      put(DCM_StudyDescription, QStringLiteral("MR Lumbar Spine"));
      put(DCM_SeriesDescription, QLatin1String(series.description));
      put(DCM_PatientName, QStringLiteral("SPINE^DEMO"));
      put(DCM_PatientID, QStringLiteral("CORVIA-DEMO-0002"));
      put(DCM_PatientBirthDate, QStringLiteral("19710824"));
      put(DCM_PatientSex, QStringLiteral("F"));
      put(DCM_BodyPartExamined, QStringLiteral("LSPINE"));
      put(DCM_ScanningSequence, QStringLiteral("SE"));
      put(DCM_SequenceVariant, QStringLiteral("SK"));
      // Present but empty rather than absent, as is PositionReferenceIndicator below.
      ds.insertEmptyElement(DCM_ScanOptions);
      put(DCM_MRAcquisitionType, QStringLiteral("2D"));
      put(DCM_SliceThickness, QStringLiteral("4"));
      put(DCM_RepetitionTime, QStringLiteral("3500"));
      put(DCM_EchoTime, QStringLiteral("100"));
      put(DCM_EchoTrainLength, QStringLiteral("17"));
      put(DCM_PatientPosition, QStringLiteral("HFS"));
      put(DCM_StudyInstanceUID, studyUID);
      put(DCM_SeriesInstanceUID, seriesUID);
      put(DCM_StudyID, QStringLiteral("1"));
      put(DCM_SeriesNumber, QString::number(series.number));
      put(DCM_InstanceNumber, QString::number(i + 1));
      put(DCM_ImagePositionPatient, decimals(origin.data(), 3));
      put(DCM_ImageOrientationPatient, decimals(o.data(), 6));
      put(DCM_FrameOfReferenceUID, forUID);
      ds.insertEmptyElement(DCM_PositionReferenceIndicator);
      put(DCM_SliceLocation, QString::number(location, 'g', 10));
      ds.putAndInsertUint16(DCM_SamplesPerPixel, 1);
      put(DCM_PhotometricInterpretation, QStringLiteral("MONOCHROME2"));
      ds.putAndInsertUint16(DCM_Rows, kSize);
      ds.putAndInsertUint16(DCM_Columns, kSize);
      put(DCM_PixelSpacing, QStringLiteral("1\\1"));
      // 16 bits allocated, 12 stored, high bit 11, unsigned: this matches the clamp to 4095.
      ds.putAndInsertUint16(DCM_BitsAllocated, 16);
      ds.putAndInsertUint16(DCM_BitsStored, 12);
      ds.putAndInsertUint16(DCM_HighBit, 11);
      ds.putAndInsertUint16(DCM_PixelRepresentation, 0);
      put(DCM_WindowCenter, QStringLiteral("450"));
      put(DCM_WindowWidth, QStringLiteral("1000"));
      ds.putAndInsertUint16Array(DCM_PixelData, pixels.data(),
                                 static_cast<unsigned long>(pixels.size()));

      // Files are named IM0001.dcm, IM0002.dcm and so on, numbered from 1 like InstanceNumber.
      const QString path =
          QDir(dir).filePath(QStringLiteral("IM%1.dcm").arg(i + 1, 4, 10, QLatin1Char('0')));
      // The file is first saved under a temporary name beside its destination, then moved into
      // place by SafeFile::publish.
      const QString temp = SafeFile::temporaryPathNextTo(path);
      QString why;
      const OFCondition c =
          ff.saveFile(OFFilename(QFile::encodeName(temp).constData()), EXS_LittleEndianExplicit);
      // On a save failure the temporary is removed and the library's text becomes the reason.
      if (c.bad()) {
        QFile::remove(temp);
        why = QString::fromLatin1(c.text());
      }
      // publish runs only when the save succeeded; its own reason lands in why.
      if (c.bad() || !SafeFile::publish(temp, path, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return written;
      }
      written << path;
    }
  }
  return written;
}

}  // namespace corviadicom
