#pragma once

#include <QString>
#include <QStringList>

// Writes deterministic synthetic DICOM studies that the project makes itself (no downloaded
// data): an axial T2-weighted MR series of the prostate over a pelvis phantom (body outline,
// fat, obturator muscles, femoral heads, pubic symphysis, bladder, prostate with its central
// gland and brighter peripheral zone, seminal vesicles, rectum). The same options always give
// the same files, UIDs included.
class SyntheticStudyGenerator {
 public:
  struct Options {
    int slices = 20;  // axial slices, 3 mm thick, contiguous, foot to head
    int size = 256;   // rows = columns; pixel spacing keeps a 179.2 mm field of view
    int studies = 1;  // studies written (each its own patient when > 1)
    QString patientName = QStringLiteral("PROSTATE^DEMO");
    QString patientID = QStringLiteral("CORVIA-DEMO-0001");
    QString seed = QStringLiteral("corvia-synthetic-prostate");  // varies UIDs and noise
  };

  // Writes the files under `outDir` as "<study n>/<series>/IM<slice>.dcm" (folders created).
  // Existing files are never replaced: a run into a non-empty folder fails for the files already
  // there. Returns the written paths; `error` says what failed, if anything.
  static QStringList write(const QString& outDir, const Options& options, QString* error = nullptr);
};
