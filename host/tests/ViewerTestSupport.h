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
};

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
    ds->putAndInsertString(DCM_PatientName, "Test^Viewer");
    ds->putAndInsertString(DCM_PatientID, "V001");
    ds->putAndInsertString(DCM_Modality, "MR");
    ds->putAndInsertString(DCM_SeriesDescription, spec.description);
    ds->putAndInsertString(DCM_InstanceNumber, QByteArray::number(k + 1).constData());
    ds->putAndInsertString(DCM_ImagePositionPatient,
                           QByteArray("0\\0\\").append(QByteArray::number(k * 3.0)).constData());
    ds->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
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
