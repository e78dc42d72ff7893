// A secondary capture of RGB pixels into the database: written by the DICOM module
// (libcorviahost_dicom.so, loaded on first use).
#include "host/DICOMExport.h"

#include <QImage>

#include "DicomModules.h"
#include "foundation/Log.h"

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

QString DICOMExport::writeDCMFile(const QString& requestedPath) {
  const auto fail = [&](const QString& why) {
    N2LogError(QStringLiteral("DICOM image not written: %1").arg(why));
    return QString();
  };
  if (m_pixels.isEmpty()) return fail(QStringLiteral("no RGB pixel data"));
  QString error;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&error);
  if (!dicom) return fail(error);
  return dicom->writeSecondaryCapture(
      {m_source, m_sourcePath, m_seriesDescription, m_seriesNumber, m_pixels, m_width, m_height},
      requestedPath);
}
