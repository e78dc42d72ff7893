#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "DicomModuleParts.h"
#include "DicomWriterSupport.h"
#include "foundation/Log.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/SafeFile.h"

namespace corviadicom {

bool writeEncapsulatedPdf(const hostmodules::EncapsulatedPdf& request, QString* writtenPath) {
  const QString& pdfPath = request.pdfPath;
  const QString& dicomPath = request.dicomPath;
  const auto fail = [&](const QString& why) {
    N2LogError(QStringLiteral("PDF %1 not converted to %2: %3").arg(pdfPath, dicomPath, why));
    return false;
  };
  QFile in(pdfPath);
  if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
  // The whole document goes into one attribute, whose length field is 32 bits.
  if (in.size() > qint64(0xFFFFFFF0u)) return fail(QStringLiteral("PDF too large"));
  QByteArray pdf = in.readAll();
  if (!pdf.startsWith("%PDF-")) return fail(QStringLiteral("not a PDF file"));
  const quint32 pdfLength = static_cast<quint32>(pdf.size());

  DcmFileFormat out;
  DcmDataset& ds = *out.getDataset();
  // The patient and study modules come whole from a file of the study: the reference, else an
  // image of each other series in turn (the reference may be gone or unreadable); from the
  // study record only when none reads.
  QStringList sources;
  if (!request.referencePath.isEmpty()) sources << request.referencePath;
  for (const QString& other : request.otherSourcePaths)
    if (!sources.contains(other)) sources << other;
  QString error;
  bool copied = false;
  for (const QString& source : sources) {
    DcmFileFormat ref;
    QString why;
    if (DicomWriterSupport::loadHeader(source, ref, &why)) {
      DicomWriterSupport::copyPatientAndStudy(*ref.getDataset(), ds);
      copied = true;
      break;
    }
    N2LogError(QStringLiteral("PDF %1: the study's file %2 cannot be read (%3)")
                   .arg(pdfPath, source, why));
    if (error.isEmpty()) error = why;
  }
  if (!copied) {
    if (!request.study) return fail(error.isEmpty() ? QStringLiteral("no study") : error);
    DicomWriterSupport::fillPatientAndStudy(*request.study, ds);
  }

  QString seriesUID = request.seriesInstanceUID;
  if (seriesUID.isEmpty()) seriesUID = DicomWriterSupport::newUID(SITE_SERIES_UID_ROOT);
  const auto put = [&ds](const DcmTagKey& tag, const QString& v) {
    ds.putAndInsertString(tag, v.toLatin1().constData());
  };
  DicomWriterSupport::putCurrentDateTime(ds, {{DCM_InstanceCreationDate, DCM_InstanceCreationTime},
                                              {DCM_ContentDate, DCM_ContentTime}});
  put(DCM_SOPClassUID, DCMAbstractSyntaxUID::encapsulatedPDFStorage());
  put(DCM_SOPInstanceUID, DicomWriterSupport::newUID(SITE_INSTANCE_UID_ROOT));
  // Encapsulated Document Series
  put(DCM_Modality, QStringLiteral("DOC"));
  put(DCM_SeriesInstanceUID, seriesUID);
  put(DCM_SeriesNumber, QString::number(request.seriesNumber));
  DicomWriterSupport::putText(ds, DCM_SeriesDescription, request.seriesDescription);
  // General Equipment, SC Equipment
  put(DCM_Manufacturer, QStringLiteral("Corvia"));
  put(DCM_ConversionType, QStringLiteral("WSD"));
  // Encapsulated Document
  put(DCM_InstanceNumber, QString::number(request.instanceNumber));
  ds.insertEmptyElement(DCM_AcquisitionDateTime);
  put(DCM_BurnedInAnnotation, QStringLiteral("YES"));
  // At most 64 characters (a character outside the BMP not cut in two). A name whose bytes could
  // not be decoded (U+FFFD in its place) is no title: the title is left empty.
  QString title = QFileInfo(pdfPath).completeBaseName();
  if (title.contains(QChar(QChar::ReplacementCharacter))) {
    N2LogError(QStringLiteral("PDF %1: its name holds characters that could not be decoded; the "
                              "document title is left empty")
                   .arg(pdfPath));
    title.clear();
  }
  if (title.size() > 64) title.truncate(title.at(63).isHighSurrogate() ? 63 : 64);
  DicomWriterSupport::putText(ds, DCM_DocumentTitle, title);
  ds.insertEmptyElement(DCM_ConceptNameCodeSequence);
  put(DCM_MIMETypeOfEncapsulatedDocument, QStringLiteral("application/pdf"));
  ds.putAndInsertUint32(DCM_EncapsulatedDocumentLength, pdfLength);
  // OB values have even length: the pad byte is a NUL after the document's end, which PDF
  // readers ignore and the length above excludes.
  if (pdf.size() % 2 != 0) pdf.append('\0');
  ds.putAndInsertUint8Array(DCM_EncapsulatedDocument,
                            reinterpret_cast<const Uint8*>(pdf.constData()),
                            static_cast<unsigned long>(pdf.size()));

  // A file waiting under the same name (an earlier report of the same name, not imported yet)
  // is kept: this one takes the next free name beside it.
  const QFileInfo dest(dicomPath);
  const QString suffix = dest.suffix().isEmpty() ? QString() : QLatin1Char('.') + dest.suffix();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = SafeFile::freeName(dest.absolutePath(), dest.completeBaseName(), suffix);
    if (DicomWriterSupport::saveNew(out, path, &error)) {
      if (writtenPath) *writtenPath = path;
      return true;
    }
    if (!QFileInfo::exists(path)) break;  // a real failure, not a name taken meanwhile
  }
  return fail(error);
}

}  // namespace corviadicom
