#pragma once

#include <QString>
#include <QStringList>

class DicomStudy;

// The host's study-field substitution in report pages. A report template names a study field by
// a placeholder "{{field}}" with one of the field names below (case-sensitive):
//   name, patientID, dateOfBirth, patientSex, studyName, date, time, accessionNumber,
//   referringPhysician, performingPhysician, institutionName, modality, studyID,
//   studyInstanceUID, today
// Dates are ISO 8601 ("2026-12-12"), times "HH:mm". Every value is HTML-escaped (the five
// markup characters), so a field can never add markup or script to the page. The fields a study
// does not give become the empty text; a placeholder of an unknown name is left as it stands.
class Reports {
 public:
  // Replaces the placeholders of `html` in place (searchAndReplaceFieldsFromStudy:inString:).
  // A null study fills every field with the empty text.
  static void searchAndReplaceFieldsFromStudy(const DicomStudy* study, QString& html);
  static QStringList fieldNames();
  // The HTML-escaped value of one field; empty for an unknown name or a null study.
  static QString escapedValueOfField(const DicomStudy* study, const QString& field);
};
