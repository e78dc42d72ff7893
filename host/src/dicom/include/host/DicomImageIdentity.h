#pragma once
// What tells the image a DICOM file holds from any other: its patient and its study, series and
// instance UIDs. The database stores each file as the image its record names; a file written
// over since with another image is never taken for it (the database's opening, the viewers).

#include <QString>

struct DicomImageIdentity {
  QString patientID, studyInstanceUID, seriesInstanceUID, sopInstanceUID;
  bool operator==(const DicomImageIdentity&) const = default;

  // Why `found` (read from a file stored as this image) is another image, in the user's words:
  // "holds an image of another study (Study Instance UID 1.2.3), not the one stored there", for
  // the first of patient, study, series and instance that differs where both give it; empty when
  // none does.
  QString otherImage(const DicomImageIdentity& found) const;
};
