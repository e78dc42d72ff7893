// The structured reports that carry saved states (SRAnnotation): the files read and written
// here, the documents read and made by the SR module (DCMTK's dcmsr, libcorviahost_sr.so, loaded
// on first use).
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QFile>

#include "DicomModuleParts.h"
#include "DicomWriterSupport.h"

namespace corviadicom {

// Looks up the SR module before opening the file, so a missing module fails without reading the
// disk. Then DCMTK loads the whole file, and its dataset goes to the module's readPayload, which
// fills payload and further. On any failure, why holds the reason and false is returned.
bool readSRPayload(const QString& path, QByteArray* payload, int* further, QString* why) {
  const hostmodules::SRModule* sr = hostmodules::srModule(why);
  if (!sr) return false;
  DcmFileFormat ff;
  // QFile::encodeName gives the path in the local 8-bit filename encoding that DCMTK's OFFilename
  // takes.
  const QByteArray local = QFile::encodeName(path);
  const OFCondition c = ff.loadFile(OFFilename(local.constData()));
  if (c.bad()) {
    *why = QString::fromLatin1(c.text());
    return false;
  }
  return sr->readPayload(*ff.getDataset(), payload, further, why);
}

bool writeSRDocument(const hostmodules::SRDocument& document, const QString& path,
                     QString* seriesInstanceUID, QString* sopInstanceUID, QString* errorOut) {
  const auto failed = [&](const QString& why) {
    *errorOut = why;
    return false;
  };
  QString error;
  DcmFileFormat ref;
  // Only the header of the reference image is read. It supplies the study UID and the patient and
  // study attributes copied into the new document.
  if (!DicomWriterSupport::loadHeader(document.referencePath, ref, &error)) return failed(error);
  DcmDataset& refDs = *ref.getDataset();

  OFString studyUID;
  refDs.findAndGetOFString(DCM_StudyInstanceUID, studyUID);
  // Without a study UID the report could not be placed in the reference image's study, so writing
  // stops here.
  if (studyUID.empty()) return failed(QStringLiteral("reference image without study"));
  // The document is made by the SR module (DCMTK's dcmsr, loaded on first use).
  const hostmodules::SRModule* sr = hostmodules::srModule(&error);
  if (!sr) return failed(error);
  DcmFileFormat out;
  DcmDataset& ds = *out.getDataset();
  // The module builds the document in ds from the study UID and the base64 form of the payload.
  if (!sr->writeDocument(studyUID.c_str(), document.payload.toBase64(), ds, &error))
    return failed(error);
  // Runs after writeDocument, so the reference image's patient and study attributes are written
  // over whatever the module put there.
  DicomWriterSupport::copyPatientAndStudy(refDs, ds);

  // seriesInstanceUID is in-out. When empty, the UID the module wrote into the dataset is kept and
  // handed back, so later documents can be written into the same series. When set, it replaces the
  // module's UID.
  if (seriesInstanceUID->isEmpty()) {
    OFString uid;
    ds.findAndGetOFString(DCM_SeriesInstanceUID, uid);
    *seriesInstanceUID = QString::fromLatin1(uid.c_str());
  } else {
    ds.putAndInsertString(DCM_SeriesInstanceUID, seriesInstanceUID->toLatin1().constData());
  }
  *sopInstanceUID = DicomWriterSupport::newUID(SITE_INSTANCE_UID_ROOT);
  ds.putAndInsertString(DCM_SOPInstanceUID, sopInstanceUID->toLatin1().constData());
  ds.putAndInsertString(DCM_SeriesNumber, QByteArray::number(document.seriesNumber).constData());
  ds.putAndInsertString(DCM_InstanceNumber,
                        QByteArray::number(document.instanceNumber).constData());
  DicomWriterSupport::putText(ds, DCM_SeriesDescription, document.seriesDescription);
  DicomWriterSupport::putCurrentDateTime(
      ds,
      {{DCM_ContentDate, DCM_ContentTime}, {DCM_InstanceCreationDate, DCM_InstanceCreationTime}});
  if (!DicomWriterSupport::saveNew(out, path, &error)) return failed(error);
  return true;
}

}  // namespace corviadicom
