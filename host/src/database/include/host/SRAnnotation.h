#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

class DicomImage;

// A DICOM Structured Report (Comprehensive SR) of a study that carries a payload of bytes (a
// plug-in's saved state) so that it reads back byte for byte. The patient and study come from a
// reference image of the study; the series number and description from the caller; the SOP
// instance UID is new; ContentDate/ContentTime carry fractional seconds.
//
// The payload travels base64-encoded as the value of one TEXT content item (concept "Payload",
// coding scheme "99CORVIA") under the root container, so it survives any byte values and the odd
// lengths that DICOM pads.
class SRAnnotation {
 public:
  // A new SR for the study of `image` (initWithData:path:forImage:seriesNumber:seriesDescription:).
  // `path` is where writeToFileAtPath() is expected to write; kept for reference. When the
  // image's study already has an SR series with this number and description, the new document
  // joins that series; otherwise it starts a new one.
  SRAnnotation(const QByteArray& data, const QString& path, const DicomImage* image,
               int seriesNumber, const QString& seriesDescription);
  // The same with the reference given as a file of the study.
  SRAnnotation(const QByteArray& data, const QString& referenceFilePath, int seriesNumber,
               const QString& seriesDescription);
  // Reads an SR file (initWithContentsOfFile:). isValid() tells whether it was readable: its
  // document, and the header that names its patient and study (a document whose patient cannot
  // be read is refused, logged, with the path in errorString()).
  explicit SRAnnotation(const QString& srFilePath);

  bool isValid() const { return m_valid; }
  QString errorString() const { return m_error; }

  // The payload bytes; empty when the document carries none.
  QByteArray dataEncapsulated() const { return m_data; }
  int seriesNumber() const { return m_seriesNumber; }
  QString seriesDescription() const { return m_seriesDescription; }
  QString seriesInstanceUID() const { return m_seriesInstanceUID; }
  // Joins the series with this UID instead (the caller keeps number and description consistent).
  void setSeriesInstanceUID(const QString& uid) { m_seriesInstanceUID = uid; }
  QString sopInstanceUID() const { return m_sopInstanceUID; }
  QString path() const { return m_path; }
  // The patient a read document names (decoded as the database decodes it); empty or invalid
  // when the file gives none.
  QString patientName() const { return m_patientName; }
  QString patientID() const { return m_patientID; }
  QDate patientBirthDate() const { return m_patientBirthDate; }

  // Writes the document as a new file at `path`. Never replaces an existing file: false when
  // `path` exists, the reference image cannot be read or the write fails (logged).
  bool writeToFileAtPath(const QString& path);

 private:
  bool m_valid = false;
  QString m_error;
  QByteArray m_data;
  QString m_path, m_referencePath;
  int m_seriesNumber = 0;
  // Next instance number in the series: saves within one series stay ordered even when their
  // content times tie.
  int m_instanceNumber = 1;
  QString m_seriesDescription, m_seriesInstanceUID, m_sopInstanceUID;
  QString m_patientName, m_patientID;
  QDate m_patientBirthDate;
};
