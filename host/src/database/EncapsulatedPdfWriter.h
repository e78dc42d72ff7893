#pragma once

#include <QString>

class DicomStudy;

// Writes a PDF file as an Encapsulated PDF Storage object of a study. The Patient and General
// Study modules are copied whole from a reference file of the study (study date, time and ID
// included), or made from the study record when the reference cannot be read.
class EncapsulatedPdfWriter {
 public:
  // Series number and description of the reports this host files into a study.
  static constexpr int kSeriesNumber = 5002;
  static QString seriesDescription();

  // False (logged) when the input is not a PDF or the write fails. An existing file at
  // `dicomPath` is kept and the next free name beside it ("<name>-1.dcm", ...) used instead.
  static bool write(const QString& pdfPath, const QString& dicomPath, const QString& referencePath,
                    const DicomStudy* study, QString* writtenPath = nullptr);
};
