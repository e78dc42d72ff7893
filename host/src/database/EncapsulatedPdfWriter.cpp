// Reports filed into a study as encapsulated PDF: written by the DICOM module
// (libcorviahost_dicom.so, loaded on first use).
#include "EncapsulatedPdfWriter.h"

#include <algorithm>

#include "DicomModules.h"
#include "foundation/Log.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"

QString EncapsulatedPdfWriter::seriesDescription() {
  return QStringLiteral("Corvia PDF Report");
}

bool EncapsulatedPdfWriter::write(const QString& pdfPath, const QString& dicomPath,
                                  const QString& referencePath, const DicomStudy* study,
                                  QString* writtenPath) {
  QString error;
  // The module is looked up on every call. When it is not found, the error is logged and nothing
  // is written.
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&error);
  if (!dicom) {
    N2LogError(QStringLiteral("PDF %1 not converted to %2: %3").arg(pdfPath, dicomPath, error));
    return false;
  }
  // The report series is always number kSeriesNumber with the fixed description. The study fields
  // and series UID start empty and are filled below only when a study is given.
  hostmodules::EncapsulatedPdf pdf{.pdfPath = pdfPath,
                                   .dicomPath = dicomPath,
                                   .referencePath = referencePath,
                                   .otherSourcePaths = {},
                                   .study = std::nullopt,
                                   .seriesInstanceUID = {},
                                   .seriesNumber = kSeriesNumber,
                                   .seriesDescription = seriesDescription()};
  // With no study, only the paths given as arguments reach the module.
  if (study != nullptr) {
    pdf.study =
        hostmodules::StudyFields{.patientName = study->name(),
                                 .patientNameBytes = study->patientNameBytes(),
                                 .patientNameCharacterSet = study->patientNameCharacterSet(),
                                 .patientID = study->patientID(),
                                 .dateOfBirth = study->dateOfBirth(),
                                 .patientSex = study->patientSex(),
                                 .studyInstanceUID = study->studyInstanceUID(),
                                 .date = study->date(),
                                 .referringPhysician = study->referringPhysician(),
                                 .studyID = study->studyID(),
                                 .accessionNumber = study->accessionNumber(),
                                 .studyDescription = study->studyName()};
    for (const DicomSeries* s : study->series()) {
      // The reference may be gone or unreadable: an image of each other series can stand in.
      const QList<DicomImage*> images = s->images();
      // The first image of every series that has one is added, the report series included.
      if (!images.isEmpty()) pdf.otherSourcePaths << images.first()->completePath();
      // Reports of a study go into one series, numbered on.
      if (s->id() == kSeriesNumber && s->name() == pdf.seriesDescription &&
          DCMAbstractSyntaxUID::isPDF(s->seriesSOPClassUID())) {
        pdf.seriesInstanceUID = s->seriesInstanceUID();
        // The instance number is raised to one past the largest already filed; for example,
        // reports numbered 1 and 4 give at least 5. If several series match, the last one's UID is
        // used and the maximum covers them all.
        for (const DicomImage* earlier : images)
          pdf.instanceNumber = std::max(pdf.instanceNumber, earlier->instanceNumber() + 1);
      }
    }
  }
  // Success and the written path come from the module.
  return dicom->writeEncapsulatedPdf(pdf, writtenPath);
}
