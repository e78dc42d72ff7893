#pragma once
// More series for the synthetic study, written on the spot for the tests and the benchmark.

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcuid.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <array>
#include <vector>

namespace spinetest {

// Writes one more series into the study of `like` (a file of it): patient and study copied, a
// new series of `origins.size()` slices of 16 x 16 pixels of 1 mm with `orientation`, grey or
// RGB. Returns the files (none when a file could not be read or written).
inline QStringList writeSeriesLike(const QString& like, const QString& folder,
                                   const char* description, const std::vector<double>& orientation,
                                   const std::vector<std::array<double, 3>>& origins,
                                   bool rgb = false, const char* studyUID = nullptr) {
  QDir().mkpath(folder);
  char series[100], uid[100];
  dcmGenerateUniqueIdentifier(series, SITE_SERIES_UID_ROOT);
  QStringList paths;
  for (size_t k = 0; k < origins.size(); ++k) {
    DcmFileFormat ff;
    if (ff.loadFile(QFile::encodeName(like).constData()).bad()) return {};
    DcmDataset* ds = ff.getDataset();
    ds->findAndDeleteElement(DCM_PixelData);
    dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
    ds->putAndInsertString(DCM_SOPInstanceUID, uid);
    ds->putAndInsertString(DCM_SeriesInstanceUID, series);
    if (studyUID) ds->putAndInsertString(DCM_StudyInstanceUID, studyUID);
    ds->putAndInsertString(DCM_SeriesDescription, description);
    ds->putAndInsertString(DCM_SeriesNumber, "90");
    ds->putAndInsertString(DCM_InstanceNumber, QByteArray::number(int(k) + 1).constData());
    QByteArray o, p;
    for (size_t i = 0; i < 6; ++i)
      o.append(i ? "\\" : "").append(QByteArray::number(orientation[i]));
    for (size_t i = 0; i < 3; ++i)
      p.append(i ? "\\" : "").append(QByteArray::number(origins[k][i]));
    ds->putAndInsertString(DCM_ImageOrientationPatient, o.constData());
    ds->putAndInsertString(DCM_ImagePositionPatient, p.constData());
    ds->putAndInsertString(DCM_PixelSpacing, "1\\1");
    ds->putAndInsertUint16(DCM_Rows, 16);
    ds->putAndInsertUint16(DCM_Columns, 16);
    if (rgb) {
      ds->findAndDeleteElement(DCM_RescaleSlope);
      ds->findAndDeleteElement(DCM_RescaleIntercept);
      ds->putAndInsertUint16(DCM_SamplesPerPixel, 3);
      ds->putAndInsertString(DCM_PhotometricInterpretation, "RGB");
      ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
      ds->putAndInsertUint16(DCM_BitsAllocated, 8);
      ds->putAndInsertUint16(DCM_BitsStored, 8);
      ds->putAndInsertUint16(DCM_HighBit, 7);
      std::vector<Uint8> pixels(16 * 16 * 3, 90);
      ds->putAndInsertUint8Array(DCM_PixelData, pixels.data(), pixels.size());
    } else {
      std::vector<Uint16> pixels(16 * 16, 300);
      ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), pixels.size());
    }
    const QString path = QDir(folder).filePath(QStringLiteral("IM%1.dcm").arg(k));
    if (ff.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).bad()) return {};
    paths << path;
  }
  return paths;
}

// Writes the study's files `from` again as the images of one more series of the study (series
// number 91, `description`), or as more images of the series `seriesUID` when given, each moved
// by its shift (mm): a localizer made of the study's own images, or images added to a series.
// Returns the files (none when a file could not be read or written).
inline QStringList writeImagesOf(const QStringList& from,
                                 const std::vector<std::array<double, 3>>& shifts,
                                 const QString& folder, const char* description,
                                 const char* seriesUID = nullptr) {
  QDir().mkpath(folder);
  char series[100], uid[100];
  if (!seriesUID) dcmGenerateUniqueIdentifier(series, SITE_SERIES_UID_ROOT);
  QStringList paths;
  for (size_t k = 0; k < size_t(from.size()) && k < shifts.size(); ++k) {
    DcmFileFormat ff;
    if (ff.loadFile(QFile::encodeName(from[qsizetype(k)]).constData()).bad()) return {};
    DcmDataset* ds = ff.getDataset();
    QByteArray position;
    for (unsigned long i = 0; i < 3; ++i) {
      Float64 value = 0;
      if (ds->findAndGetFloat64(DCM_ImagePositionPatient, value, i).bad()) return {};
      position.append(i ? "\\" : "").append(QByteArray::number(value + shifts[k][i], 'g', 10));
    }
    ds->putAndInsertString(DCM_ImagePositionPatient, position.constData());
    dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
    ds->putAndInsertString(DCM_SOPInstanceUID, uid);
    ds->putAndInsertString(DCM_SeriesInstanceUID, seriesUID ? seriesUID : series);
    if (!seriesUID) {
      ds->putAndInsertString(DCM_SeriesDescription, description);
      ds->putAndInsertString(DCM_SeriesNumber, "91");
    }
    ds->putAndInsertString(DCM_InstanceNumber,
                           QByteArray::number(int(k) + (seriesUID ? 100 : 1)).constData());
    const QString path = QDir(folder).filePath(QStringLiteral("IM%1.dcm").arg(k));
    if (ff.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).bad()) return {};
    paths << path;
  }
  return paths;
}

}  // namespace spinetest
