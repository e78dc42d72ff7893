#pragma once
// Small DICOM studies made on the spot, for the tests of every layer above the host: one writer,
// so that the host's, the framework's and the plug-ins' tests import the same kind of files.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace hosttesting {

struct StudySpec {
  // Absent fields are not written at all (empty ones are).
  std::optional<QString> patientName = QStringLiteral("Doe^Jane");
  std::optional<QString> patientID = QStringLiteral("P-001");
  std::optional<QString> birthDate = QStringLiteral("19600214");
  std::optional<QString> studyDate = QStringLiteral("20240305");
  QString studyTime = QStringLiteral("101500");
  QString accessionNumber, referringPhysician, performingPhysician;  // written when not empty
  // New UIDs when empty.
  QString studyInstanceUID, seriesInstanceUID;
  QStringList sopInstanceUIDs;  // one per image, new ones where missing
  int images = 1;
  bool pixels = true;  // 8 x 8 16-bit MR images; false: the same header without pixel data
  QString sopClassUID = QStringLiteral("1.2.840.10008.5.1.4.1.1.4");  // MR Image Storage
  // Specific Character Set (not written when empty), and the Patient Name as its bytes in that
  // set, written instead of `patientName` when given.
  QByteArray characterSet = "ISO_IR 192";
  std::optional<QByteArray> patientNameBytes;
};

// Writes `spec.images` images of one study (one series "T2 axial", number 1, slices 3 mm apart)
// into `folder` (made when missing) as "IM1.dcm", "IM2.dcm", ...; returns their paths (empty
// when writing failed). Names and texts are UTF-8 ("ISO_IR 192" unless `characterSet` says
// otherwise).
QStringList writeStudy(const QString& folder, const StudySpec& spec = {});

// Gives the DICOM file at `path` another content date and time ("YYYYMMDD", "HHMMSS"), as a
// workstation whose clock is off would have written them. False when it cannot be read or
// written again.
bool setContentDateTime(const QString& path, const QString& date, const QString& time);

// Writes the 8-bit grey `picture` as JPEG baseline (Qt's writer, quality 100) into a copy of the
// image file `reference` at `path`, in that transfer syntax: the pixel data encapsulated, one
// fragment after an empty offset table. False when a step fails.
bool writeJpegBaselineImage(const QString& path, const QImage& picture, const QString& reference);

}  // namespace hosttesting
