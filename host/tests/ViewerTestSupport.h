#pragma once
// Shared fixtures of the viewer tests: a QApplication for the whole test program, private user
// defaults, and small DICOM series written with DCMTK into a temporary folder.

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <vector>

#include "foundation/UserDefaults.h"

namespace viewertest {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static QTemporaryDir settingsDir;
    n2::UserDefaults::setStandardStorageForTesting(
        settingsDir.filePath(QStringLiteral("defaults.ini")));
    static int argc = 1;
    static char name[] = "viewer_test";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  QApplication* app = nullptr;
};

// Set up once per program, however many of its files include this header.
inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct SeriesSpec {
  int slices = 5;
  int rows = 16, columns = 20;
  double spacingRow = 0.5, spacingColumn = 0.5;  // Pixel Spacing: row spacing, then column spacing
  bool withSpacing = true;
  double windowCenter = 300, windowWidth = 400;
  bool withWindow = true;
  double rescaleSlope = 1, rescaleIntercept = 0;
  bool reverseInstanceOrder = false;  // write files so that names sort against instance numbers
  const char* description = "T2 axial";
  // Patient Name as bytes in `characterSet` (Specific Character Set; none when null).
  const char* patientName = "Test^Viewer";
  const char* characterSet = nullptr;
  // Image Orientation (Patient); slice k lies at sliceStep * k along row x column, shifted by
  // `tilt` * k along the column direction (a gantry tilt); `withOrientation` false leaves both
  // position and orientation out.
  double orientation[6] = {1, 0, 0, 0, 1, 0};
  double sliceStep = 3.0;
  double tilt = 0;
  bool withOrientation = true;
  std::vector<double> positions;  // when set, slice k lies at positions[k] along the normal
};

// Patient position of the first pixel of slice k.
inline std::array<double, 3> slicePosition(const SeriesSpec& spec, int k) {
  const double* o = spec.orientation;
  const double n[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                       o[0] * o[4] - o[1] * o[3]};
  const double along = spec.positions.empty() ? spec.sliceStep * k : spec.positions[size_t(k)];
  return {n[0] * along + o[3] * spec.tilt * k, n[1] * along + o[4] * spec.tilt * k,
          n[2] * along + o[5] * spec.tilt * k};
}

// Value of pixel (x, y) of slice k (before rescale).
inline Uint16 storedValue(int k, int x, int y) {
  return static_cast<Uint16>(100 * k + 10 * y + x);
}

// Writes `spec.slices` MR images of one series; returns their paths in instance order.
inline QStringList writeSeries(const QString& folder, const SeriesSpec& spec = {}) {
  QDir().mkpath(folder);
  char study[100], series[100], uid[100];
  dcmGenerateUniqueIdentifier(study, SITE_STUDY_UID_ROOT);
  dcmGenerateUniqueIdentifier(series, SITE_SERIES_UID_ROOT);
  QStringList paths;
  for (int k = 0; k < spec.slices; ++k) {
    DcmFileFormat ff;
    DcmDataset* ds = ff.getDataset();
    dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
    ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
    ds->putAndInsertString(DCM_SOPInstanceUID, uid);
    ds->putAndInsertString(DCM_StudyInstanceUID, study);
    ds->putAndInsertString(DCM_SeriesInstanceUID, series);
    if (spec.characterSet) ds->putAndInsertString(DCM_SpecificCharacterSet, spec.characterSet);
    ds->putAndInsertString(DCM_PatientName, spec.patientName);
    ds->putAndInsertString(DCM_PatientID, "V001");
    ds->putAndInsertString(DCM_Modality, "MR");
    ds->putAndInsertString(DCM_SeriesDescription, spec.description);
    ds->putAndInsertString(DCM_InstanceNumber, QByteArray::number(k + 1).constData());
    if (spec.withOrientation) {
      const std::array<double, 3> p = slicePosition(spec, k);
      QByteArray orientation;
      for (int i = 0; i < 6; ++i)
        orientation.append(i ? "\\" : "").append(QByteArray::number(spec.orientation[i]));
      ds->putAndInsertString(DCM_ImagePositionPatient, QByteArray::number(p[0])
                                                           .append('\\')
                                                           .append(QByteArray::number(p[1]))
                                                           .append('\\')
                                                           .append(QByteArray::number(p[2]))
                                                           .constData());
      ds->putAndInsertString(DCM_ImageOrientationPatient, orientation.constData());
    }
    ds->putAndInsertString(DCM_SliceLocation, QByteArray::number(k * 3.0).constData());
    ds->putAndInsertString(DCM_SliceThickness, "3");
    if (spec.withSpacing)
      ds->putAndInsertString(DCM_PixelSpacing, QByteArray::number(spec.spacingRow)
                                                   .append('\\')
                                                   .append(QByteArray::number(spec.spacingColumn))
                                                   .constData());
    if (spec.withWindow) {
      ds->putAndInsertString(DCM_WindowCenter, QByteArray::number(spec.windowCenter).constData());
      ds->putAndInsertString(DCM_WindowWidth, QByteArray::number(spec.windowWidth).constData());
    }
    ds->putAndInsertString(DCM_RescaleSlope, QByteArray::number(spec.rescaleSlope).constData());
    ds->putAndInsertString(DCM_RescaleIntercept,
                           QByteArray::number(spec.rescaleIntercept).constData());
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(spec.rows));
    ds->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(spec.columns));
    ds->putAndInsertUint16(DCM_BitsAllocated, 16);
    ds->putAndInsertUint16(DCM_BitsStored, 12);
    ds->putAndInsertUint16(DCM_HighBit, 11);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    std::vector<Uint16> pixels(static_cast<size_t>(spec.rows) * spec.columns);
    for (int y = 0; y < spec.rows; ++y)
      for (int x = 0; x < spec.columns; ++x)
        pixels[static_cast<size_t>(y) * spec.columns + x] = storedValue(k, x, y);
    ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(),
                                static_cast<unsigned long>(pixels.size()));
    const int fileIndex = spec.reverseInstanceOrder ? spec.slices - 1 - k : k;
    const QString path =
        QDir(folder).filePath(QStringLiteral("IM%1.dcm").arg(fileIndex, 4, 10, QLatin1Char('0')));
    EXPECT_TRUE(ff.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).good());
    paths << path;
  }
  return paths;
}

}  // namespace viewertest
