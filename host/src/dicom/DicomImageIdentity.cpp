/*
 * Describes how a found DICOM image's identity conflicts with the stored one, as a message naming
 * the first conflicting field; empty when none conflict.
 */
#include "host/DicomImageIdentity.h"

QString DicomImageIdentity::otherImage(const DicomImageIdentity& found) const {
  const struct {
    const QString &stored, &found;
    const char* what;
  } fields[] = {
      {patientID, found.patientID, "another patient (Patient ID \"%1\")"},
      {studyInstanceUID, found.studyInstanceUID, "another study (Study Instance UID %1)"},
      {seriesInstanceUID, found.seriesInstanceUID, "another series (Series Instance UID %1)"},
      {sopInstanceUID, found.sopInstanceUID, "another instance (SOP Instance UID %1)"},
  };
  // Checked from patient down to instance, so another patient's file is named as such; a field
  // empty on either side never conflicts.
  for (const auto& f : fields)
    if (!f.stored.isEmpty() && !f.found.isEmpty() && f.stored != f.found)
      return QStringLiteral("holds an image of %1, not the one stored there")
          .arg(QString::fromLatin1(f.what).arg(f.found));
  return {};
}
