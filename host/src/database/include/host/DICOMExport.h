#pragma once

#include <QByteArray>
#include <QString>

class DicomImage;
class QImage;

// Writes an RGB Secondary Capture image (8 bits, 3 samples, planar configuration 0) into the
// study of a source image, copying its Patient and General Study modules.
class DICOMExport {
 public:
  DICOMExport() = default;

  void setSourceDicomImage(const DicomImage* image) { m_source = image; }
  // Alternatively the source as a file of the study (when there is no database record).
  void setSourceFile(const QString& path) { m_sourcePath = path; }
  void setSeriesDescription(const QString& description) { m_seriesDescription = description; }
  void setSeriesNumber(int number) { m_seriesNumber = number; }
  // Interleaved RGB samples, rows from the top. Only 3 samples of 8 bits are accepted; anything
  // else makes writeDCMFile() fail. The bytes are copied.
  bool setPixelData(const unsigned char* data, int samplesPerPixel, int bitsPerSample, int width,
                    int height);
  // The same from an image (converted to RGB888; alpha is dropped).
  bool setPixelData(const QImage& image);

  // Writes the file at `path`, or, when `path` is empty, at a new unique path in the database of
  // the source image (else the active database). Returns the written path, or an empty text on
  // failure (logged, and why in `error`: "the disk is full (...)" on a full disk). Never replaces
  // an existing file.
  QString writeDCMFile(const QString& path = QString(), QString* error = nullptr);

 private:
  const DicomImage* m_source = nullptr;
  QString m_sourcePath, m_seriesDescription;
  int m_seriesNumber = 0;
  QByteArray m_pixels;
  int m_width = 0, m_height = 0;
};
