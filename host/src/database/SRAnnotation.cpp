#include "host/SRAnnotation.h"

#include <algorithm>

#include "DicomModules.h"
#include "foundation/Log.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"
#include "host/DicomStructureCheck.h"

SRAnnotation::SRAnnotation(const QByteArray& data, const QString& path, const DicomImage* image,
                           int seriesNumber, const QString& seriesDescription)
    : SRAnnotation(data, image ? image->completePath() : QString(), seriesNumber,
                   seriesDescription) {
  m_path = path;
  if (image == nullptr) {
    m_valid = false;
    m_error = QStringLiteral("no reference image");
    return;
  }
  // Join the study's existing SR series of the same number and description.
  if (const DicomSeries* s = image->series()) {
    if (const DicomStudy* study = s->study()) {
      for (const DicomSeries* sr : study->CorviaSRSeries()) {
        if (sr->id() == seriesNumber && sr->name() == seriesDescription) {
          m_seriesInstanceUID = sr->seriesInstanceUID();
          for (const DicomImage* earlier : sr->images())
            m_instanceNumber = std::max(m_instanceNumber, earlier->instanceNumber() + 1);
        }
      }
    }
  }
}

SRAnnotation::SRAnnotation(const QByteArray& data, const QString& referenceFilePath,
                           int seriesNumber, const QString& seriesDescription)
    : m_valid(true),
      m_data(data),
      m_referencePath(referenceFilePath),
      m_seriesNumber(seriesNumber),
      m_seriesDescription(seriesDescription) {}

SRAnnotation::SRAnnotation(const QString& srFilePath) : m_path(srFilePath) {
  const DicomStructureCheck::Result structure = DicomStructureCheck::checkFile(srFilePath);
  if (!structure.complete()) {
    m_error = srFilePath + QStringLiteral(": ") + structure.describe();
    return;
  }
  // The document itself is read by the DICOM module's SR reading (DCMTK's dcmsr, loaded on first
  // use).
  QString why;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&why);
  QByteArray payload;
  int further = 0;
  if (!dicom || !dicom->readSRPayload(srFilePath, &payload, &further, &why)) {
    m_error = QStringLiteral("%1: %2").arg(srFilePath, why);
    return;
  }
  // The identifying attributes decoded as the database decodes them (character set included).
  // A document whose patient cannot be read cannot be told from another patient's: it is not
  // taken (the file may have changed since the database read it).
  DicomHeaderFields h;
  if (!DicomHeaderReader::readFile(srFilePath, &h, &why)) {
    m_error = QStringLiteral("%1: its patient and study cannot be read (%2)").arg(srFilePath, why);
    N2LogError(m_error);
    return;
  }
  m_seriesNumber = h.seriesNumber;
  m_seriesDescription = h.seriesDescription;
  m_seriesInstanceUID = h.seriesInstanceUID;
  m_sopInstanceUID = h.sopInstanceUID;
  m_patientName = h.patientName;
  m_patientID = h.patientID;
  m_patientBirthDate = h.patientBirthDate;
  m_data = QByteArray::fromBase64(payload);
  // A document written here holds one payload; any further one is not read, and said so.
  if (further > 0)
    N2LogError(QStringLiteral("%1: %2 further payload(s) after the first; only the first is read")
                   .arg(srFilePath)
                   .arg(further));
  m_valid = true;
}

bool SRAnnotation::writeToFileAtPath(const QString& path) {
  const auto fail = [&](const QString& why) {
    m_error = why;
    N2LogError(QStringLiteral("SR not written to %1: %2").arg(path, why));
    return false;
  };
  if (!m_valid) return fail(m_error);
  if (path.isEmpty()) return fail(QStringLiteral("no file path was given"));
  QString error;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&error);
  if (!dicom) return fail(error);
  const hostmodules::SRDocument document{m_referencePath, m_data, m_seriesNumber, m_instanceNumber,
                                         m_seriesDescription};
  if (!dicom->writeSRDocument(document, path, &m_seriesInstanceUID, &m_sopInstanceUID, &error))
    return fail(error);
  m_path = path;
  return true;
}
