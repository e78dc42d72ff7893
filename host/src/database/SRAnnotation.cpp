#include "host/SRAnnotation.h"

#include <algorithm>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QFile>

#include "DicomModules.h"
#include "DicomWriterSupport.h"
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
  // The document itself is read by the SR module (DCMTK's dcmsr, loaded on first use).
  QString moduleError;
  const hostmodules::SRModule* sr = hostmodules::srModule(&moduleError);
  if (!sr) {
    m_error = QStringLiteral("%1: %2").arg(srFilePath, moduleError);
    return;
  }
  DcmFileFormat ff;
  const QByteArray local = QFile::encodeName(srFilePath);
  const OFCondition c = ff.loadFile(OFFilename(local.constData()));
  QByteArray payload;
  int further = 0;
  QString why;
  if (c.bad()) why = QString::fromLatin1(c.text());
  if (c.bad() || !sr->readPayload(*ff.getDataset(), &payload, &further, &why)) {
    m_error = QStringLiteral("%1: %2").arg(srFilePath, why);
    return;
  }
  // The identifying attributes decoded as the database decodes them (character set included).
  DicomHeaderFields h;
  if (DicomHeaderReader::readFile(srFilePath, &h)) {
    m_seriesNumber = h.seriesNumber;
    m_seriesDescription = h.seriesDescription;
    m_seriesInstanceUID = h.seriesInstanceUID;
    m_sopInstanceUID = h.sopInstanceUID;
    m_patientName = h.patientName;
    m_patientID = h.patientID;
    m_patientBirthDate = h.patientBirthDate;
  }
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
  DcmFileFormat ref;
  QString error;
  if (!DicomWriterSupport::loadHeader(m_referencePath, ref, &error)) return fail(error);
  DcmDataset& refDs = *ref.getDataset();

  OFString studyUID;
  refDs.findAndGetOFString(DCM_StudyInstanceUID, studyUID);
  if (studyUID.empty()) return fail(QStringLiteral("reference image without study"));
  // The document is made by the SR module (DCMTK's dcmsr, loaded on first use).
  const hostmodules::SRModule* sr = hostmodules::srModule(&error);
  if (!sr) return fail(error);
  DcmFileFormat out;
  DcmDataset& ds = *out.getDataset();
  if (!sr->writeDocument(studyUID.c_str(), m_data.toBase64(), ds, &error)) return fail(error);
  DicomWriterSupport::copyPatientAndStudy(refDs, ds);

  if (m_seriesInstanceUID.isEmpty()) {
    OFString uid;
    ds.findAndGetOFString(DCM_SeriesInstanceUID, uid);
    m_seriesInstanceUID = QString::fromLatin1(uid.c_str());
  } else {
    ds.putAndInsertString(DCM_SeriesInstanceUID, m_seriesInstanceUID.toLatin1().constData());
  }
  m_sopInstanceUID = DicomWriterSupport::newUID(SITE_INSTANCE_UID_ROOT);
  ds.putAndInsertString(DCM_SOPInstanceUID, m_sopInstanceUID.toLatin1().constData());
  ds.putAndInsertString(DCM_SeriesNumber, QByteArray::number(m_seriesNumber).constData());
  ds.putAndInsertString(DCM_InstanceNumber, QByteArray::number(m_instanceNumber).constData());
  DicomWriterSupport::putText(ds, DCM_SeriesDescription, m_seriesDescription);
  QString date, time;
  DicomWriterSupport::contentStamp(&date, &time);
  for (const auto& [tag, value] :
       {std::pair{DCM_ContentDate, date}, std::pair{DCM_ContentTime, time},
        std::pair{DCM_InstanceCreationDate, date}, std::pair{DCM_InstanceCreationTime, time}}) {
    ds.putAndInsertString(tag, value.toLatin1().constData());
  }
  if (!DicomWriterSupport::saveNew(out, path, &error)) return fail(error);
  m_path = path;
  return true;
}
