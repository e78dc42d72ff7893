// A secondary capture of RGB pixels into the database: written by the DICOM module
// (libcorviahost_dicom.so, loaded on first use).
#include "host/DICOMExport.h"

#include <QImage>

#include "DicomModules.h"
#include "foundation/Log.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"

// Only 8-bit RGB (3 samples) passes, 1 to 65535 pixels per side. The previous pixels are dropped
// before the check, so a rejected call leaves nothing to write. The copy is width × height × 3
// bytes with no row padding: 640 × 480 gives 921600 bytes.
bool DICOMExport::setPixelData(const unsigned char* data, int samplesPerPixel, int bitsPerSample,
                               int width, int height) {
  m_pixels.clear();
  m_width = m_height = 0;
  if (data == nullptr || samplesPerPixel != 3 || bitsPerSample != 8 || width <= 0 || height <= 0 ||
      width > 65535 || height > 65535) {
    return false;
  }
  m_pixels = QByteArray(reinterpret_cast<const char*>(data), qsizetype(width) * height * 3);
  m_width = width;
  m_height = height;
  return true;
}

// QImage scan lines may carry padding (a 3-pixel RGB888 row is 9 bytes of data in 12), so each
// row's data is copied on its own. A null conversion goes through the rejecting path, which still
// clears the old pixels.
bool DICOMExport::setPixelData(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return setPixelData(nullptr, 3, 8, 0, 0);
  QByteArray packed;
  packed.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
  for (int y = 0; y < rgb.height(); ++y) {
    packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
  }
  return setPixelData(reinterpret_cast<const unsigned char*>(packed.constData()), 3, 8, rgb.width(),
                      rgb.height());
}

// Each failure is logged and returns an empty path, with its reason in `error` when given. The
// source path comes from the source image when one is set, else from the stored path.
QString DICOMExport::writeDCMFile(const QString& requestedPath, QString* error) {
  const auto fail = [&](const QString& why) {
    N2LogError(QStringLiteral("DICOM image not written: %1").arg(why));
    if (error) *error = why;
    return QString();
  };
  if (m_pixels.isEmpty()) return fail(QStringLiteral("no RGB pixel data"));
  QString moduleError;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&moduleError);
  if (!dicom) return fail(moduleError);
  hostmodules::SecondaryCapture capture{
      .sourcePath = m_source ? m_source->completePath() : m_sourcePath,
      .seriesInstanceUID = {},  // set below when the study has one
      .seriesDescription = m_seriesDescription,
      .seriesNumber = m_seriesNumber,
      .pixels = m_pixels,
      .width = m_width,
      .height = m_height};
  if (capture.sourcePath.isEmpty()) return fail(QStringLiteral("no source image"));
  QString path = requestedPath;
  // With no path asked for, a fresh unique file name is taken in the data folder of the source's
  // database, or of the active one.
  if (path.isEmpty()) {
    DicomDatabase* db = m_source ? m_source->database() : DicomDatabase::activeLocalDatabase();
    if (db == nullptr) return fail(QStringLiteral("no database to place the file in"));
    QString noPath;
    path = db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), nullptr, &noPath);
    if (path.isEmpty()) return fail(noPath);
  }
  // Successive exports of one diagram go into one series of the study.
  const DicomSeries* sourceSeries = m_source ? m_source->series() : nullptr;
  // A series of the study with the same number, the same description and a secondary-capture SOP
  // class lends its UID; with several, the last one wins. With none, the UID stays empty for the
  // module.
  if (sourceSeries != nullptr && sourceSeries->study() != nullptr) {
    for (const DicomSeries* s : sourceSeries->study()->series()) {
      if (s->id() == m_seriesNumber && s->name() == m_seriesDescription &&
          DCMAbstractSyntaxUID::isSecondaryCapture(s->seriesSOPClassUID())) {
        capture.seriesInstanceUID = s->seriesInstanceUID();
      }
    }
  }
  return dicom->writeSecondaryCapture(capture, path, error);
}
