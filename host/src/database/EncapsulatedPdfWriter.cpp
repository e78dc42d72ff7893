// Reports filed into a study as encapsulated PDF: written by the DICOM module
// (libcorviahost_dicom.so, loaded on first use).
#include "EncapsulatedPdfWriter.h"

#include "DicomModules.h"
#include "foundation/Log.h"

QString EncapsulatedPdfWriter::seriesDescription() {
  return QStringLiteral("Corvia PDF Report");
}

bool EncapsulatedPdfWriter::write(const QString& pdfPath, const QString& dicomPath,
                                  const QString& referencePath, const DicomStudy* study,
                                  QString* writtenPath) {
  QString error;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&error);
  if (!dicom) {
    N2LogError(QStringLiteral("PDF %1 not converted to %2: %3").arg(pdfPath, dicomPath, error));
    return false;
  }
  return dicom->writeEncapsulatedPdf(pdfPath, dicomPath, referencePath, study, writtenPath);
}
