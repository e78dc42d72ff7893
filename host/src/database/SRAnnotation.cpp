#include "host/SRAnnotation.h"

#include <algorithm>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include <QFile>

#include "DicomWriterSupport.h"
#include "foundation/Log.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"
#include "host/DicomStructureCheck.h"

namespace {

const DSRCodedEntryValue kRootConcept("CORVIA-STATE", "99CORVIA", "Corvia saved state");
const DSRCodedEntryValue kPayloadConcept("CORVIA-PAYLOAD", "99CORVIA", "Payload");

}  // namespace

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
  DcmFileFormat ff;
  const QByteArray local = QFile::encodeName(srFilePath);
  OFCondition c = ff.loadFile(OFFilename(local.constData()));
  DSRDocument doc;
  if (c.good()) c = doc.read(*ff.getDataset());
  if (c.bad()) {
    m_error = QStringLiteral("%1: %2").arg(srFilePath, QString::fromLatin1(c.text()));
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
  DSRDocumentTree& tree = doc.getTree();
  if (tree.gotoNamedNode(kPayloadConcept, OFTrue, OFTrue) > 0 &&
      tree.getCurrentContentItem().getValueType() == DSRTypes::VT_Text) {
    const OFString& text = tree.getCurrentContentItem().getStringValue();
    m_data = QByteArray::fromBase64(QByteArray(text.c_str(), static_cast<qsizetype>(text.size())));
    // A document written here holds one payload; any further one is not read, and said so.
    int further = 0;
    while (tree.gotoNextNamedNode(kPayloadConcept, OFTrue) > 0) ++further;
    if (further > 0)
      N2LogError(QStringLiteral("%1: %2 further payload(s) after the first; only the first is read")
                     .arg(srFilePath)
                     .arg(further));
  }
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

  DSRDocument doc(DSRTypes::DT_ComprehensiveSR);
  OFString studyUID;
  refDs.findAndGetOFString(DCM_StudyInstanceUID, studyUID);
  if (studyUID.empty()) return fail(QStringLiteral("reference image without study"));
  doc.createNewSeriesInStudy(studyUID);
  doc.setManufacturer("Corvia");
  DSRDocumentTree& tree = doc.getTree();
  tree.addContentItem(DSRTypes::RT_isRoot, DSRTypes::VT_Container);
  tree.getCurrentContentItem().setConceptName(kRootConcept);
  // A TEXT item cannot be empty: an empty payload is a container without it.
  if (!m_data.isEmpty()) {
    tree.addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Text, DSRTypes::AM_belowCurrent);
    tree.getCurrentContentItem().setConceptName(kPayloadConcept);
    const QByteArray b64 = m_data.toBase64();
    if (tree.getCurrentContentItem()
            .setStringValue(OFString(b64.constData(), b64.size()), OFFalse)
            .bad()) {
      return fail(QStringLiteral("payload not accepted"));
    }
  }

  DcmFileFormat out;
  DcmDataset& ds = *out.getDataset();
  OFCondition c = doc.write(ds);
  if (c.bad()) return fail(QString::fromLatin1(c.text()));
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
