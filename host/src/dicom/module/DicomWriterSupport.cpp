#include "DicomWriterSupport.h"
#include "DicomModuleParts.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "host/DicomStructureCheck.h"
#include "host/SafeFile.h"

namespace corviadicom {

namespace {

const DcmTagKey kPatientAndStudyTags[] = {
    DCM_SpecificCharacterSet,
    // Patient
    DCM_PatientName,
    DCM_PatientID,
    DCM_IssuerOfPatientID,
    DCM_IssuerOfPatientIDQualifiersSequence,
    DCM_TypeOfPatientID,
    DCM_PatientBirthDate,
    DCM_PatientBirthTime,
    DCM_PatientSex,
    DCM_OtherPatientIDsSequence,
    DCM_OtherPatientNames,
    DCM_EthnicGroup,
    DCM_PatientComments,
    DCM_PatientSpeciesDescription,
    DCM_PatientSpeciesCodeSequence,
    DCM_PatientBreedDescription,
    DCM_PatientBreedCodeSequence,
    DCM_ResponsiblePerson,
    DCM_ResponsiblePersonRole,
    DCM_ResponsibleOrganization,
    DCM_PatientIdentityRemoved,
    DCM_DeidentificationMethod,
    DCM_DeidentificationMethodCodeSequence,
    DCM_QualityControlSubject,
    // General Study
    DCM_StudyInstanceUID,
    DCM_StudyDate,
    DCM_StudyTime,
    DCM_ReferringPhysicianName,
    DCM_ReferringPhysicianIdentificationSequence,
    DCM_ConsultingPhysicianName,
    DCM_ConsultingPhysicianIdentificationSequence,
    DCM_StudyID,
    DCM_AccessionNumber,
    DCM_IssuerOfAccessionNumberSequence,
    DCM_StudyDescription,
    DCM_PhysiciansOfRecord,
    DCM_PhysiciansOfRecordIdentificationSequence,
    DCM_NameOfPhysiciansReadingStudy,
    DCM_PhysiciansReadingStudyIdentificationSequence,
    DCM_RequestingServiceCodeSequence,
    DCM_ReferencedStudySequence,
    DCM_ProcedureCodeSequence,
    DCM_ReasonForPerformedProcedureCodeSequence,
    // Patient Study
    DCM_AdmittingDiagnosesDescription,
    DCM_PatientAge,
    DCM_PatientSize,
    DCM_PatientWeight,
    DCM_Occupation,
    DCM_AdditionalPatientHistory,
    DCM_PatientSexNeutered,
    DCM_SmokingStatus,
    DCM_PregnancyStatus,
    DCM_LastMenstrualDate,
};

const DcmTagKey kType2Tags[] = {
    DCM_PatientName,     DCM_PatientID, DCM_PatientBirthDate,       DCM_PatientSex,
    DCM_StudyDate,       DCM_StudyTime, DCM_ReferringPhysicianName, DCM_StudyID,
    DCM_AccessionNumber,
};

QString charsetOf(DcmItem& item) {
  OFString cs;
  item.findAndGetOFStringArray(DCM_SpecificCharacterSet, cs);
  return QString::fromLatin1(cs.c_str());
}

}  // namespace

bool DicomWriterSupport::loadHeader(const QString& path, DcmFileFormat& ff, QString* error) {
  const DicomStructureCheck::Result structure = DicomStructureCheck::checkFile(path);
  if (!structure.complete()) {
    if (error) *error = path + QStringLiteral(": ") + structure.describe();
    return false;
  }
  const QByteArray local = QFile::encodeName(path);
  const OFCondition c =
      ff.loadFileUntilTag(OFFilename(local.constData()), EXS_Unknown, EGL_noChange,
                          DCM_MaxReadLength, ERM_autoDetect, DCM_PixelData);
  if (c.bad() && error) *error = path + QStringLiteral(": ") + QString::fromLatin1(c.text());
  return c.good();
}

void DicomWriterSupport::copyPatientAndStudy(DcmItem& from, DcmItem& to) {
  for (const DcmTagKey& tag : kPatientAndStudyTags) {
    DcmElement* e = nullptr;
    if (from.findAndGetElement(tag, e).good() && e != nullptr) {
      // Values of lazily loaded elements must be in memory before cloning.
      e->loadAllDataIntoMemory();
      to.insert(static_cast<DcmElement*>(e->clone()), true);
    }
  }
  for (const DcmTagKey& tag : kType2Tags) {
    if (!to.tagExists(tag)) to.insertEmptyElement(tag);
  }
}

void DicomWriterSupport::fillPatientAndStudy(const hostmodules::StudyFields& study, DcmItem& to) {
  putText(to, DCM_PatientName,
          QString(study.patientName).replace(QLatin1Char(' '), QLatin1Char('^')));
  putText(to, DCM_PatientID, study.patientID);
  to.putAndInsertString(
      DCM_PatientBirthDate,
      study.dateOfBirth.toString(QStringLiteral("yyyyMMdd")).toLatin1().constData());
  putText(to, DCM_PatientSex, study.patientSex);
  to.putAndInsertString(DCM_StudyInstanceUID, study.studyInstanceUID.toLatin1().constData());
  to.putAndInsertString(
      DCM_StudyDate, study.date.date().toString(QStringLiteral("yyyyMMdd")).toLatin1().constData());
  to.putAndInsertString(
      DCM_StudyTime, study.date.time().toString(QStringLiteral("HHmmss")).toLatin1().constData());
  putText(to, DCM_ReferringPhysicianName, study.referringPhysician);
  putText(to, DCM_StudyID, study.studyID);
  putText(to, DCM_AccessionNumber, study.accessionNumber);
  putText(to, DCM_StudyDescription, study.studyDescription);
  for (const DcmTagKey& tag : kType2Tags) {
    if (!to.tagExists(tag)) to.insertEmptyElement(tag);
  }
}

void DicomWriterSupport::putText(DcmItem& item, const DcmTagKey& tag, const QString& value) {
  QString cs = charsetOf(item);
  bool ascii = true;
  for (const QChar c : value) ascii = ascii && c.unicode() < 128;
  if (cs.isEmpty() && !ascii) {
    item.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    cs = QStringLiteral("ISO_IR 100");
  }
  const QByteArray bytes =
      cs.contains(QLatin1String("ISO_IR 192")) ? value.toUtf8() : value.toLatin1();
  item.putAndInsertString(tag, bytes.constData());
}

QString DicomWriterSupport::newUID(const char* root) {
  char buf[100];
  dcmGenerateUniqueIdentifier(buf, root);
  return QString::fromLatin1(buf);
}

void DicomWriterSupport::contentStamp(QString* date, QString* time) {
  static std::mutex mutex;
  static qint64 lastMs = 0;
  std::lock_guard lock(mutex);
  qint64 ms = QDateTime::currentMSecsSinceEpoch();
  if (ms <= lastMs) ms = lastMs + 1;
  lastMs = ms;
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
  *date = t.toString(QStringLiteral("yyyyMMdd"));
  *time = t.toString(QStringLiteral("HHmmss.zzz")) + QStringLiteral("000");
}

bool DicomWriterSupport::saveNew(DcmFileFormat& ff, const QString& path, QString* error) {
  if (QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("%1 exists already").arg(path);
    return false;
  }
  const QString temp = SafeFile::temporaryPathNextTo(path);
  const QByteArray local = QFile::encodeName(temp);
  const OFCondition c = ff.saveFile(OFFilename(local.constData()), EXS_LittleEndianExplicit,
                                    EET_ExplicitLength, EGL_recalcGL, EPD_withoutPadding);
  if (c.bad() || !SafeFile::flush(temp)) {
    QFile::remove(temp);
    if (error)
      *error = QStringLiteral("%1: %2").arg(
          path, c.bad() ? QString::fromLatin1(c.text()) : QStringLiteral("not flushed"));
    return false;
  }
  return SafeFile::publish(temp, path, error);
}

}  // namespace corviadicom
