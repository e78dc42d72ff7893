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

  // A lumbar spine MR study (Body Part Examined "LSPINE", "MR Lumbar Spine") in one frame of
  // reference: a straight spine along z at x = 0, y = 30 mm, with the discs T12-L1 ... L5-S1 at
  // z = 70, 35, 0, -35, -70, -105 mm. Three T2 series of 256 x 256 pixels of 1 mm: sagittal
  // (9 slices 4 mm apart, the middle one at x = 0), coronal (5 slices 4 mm apart around
  // y = 30) and axial (15 slices at z = 105 - 17.5 k, k = 0 ... 14). Written under `outDir` as
  // "spine/<series>/IM<slice>.dcm", never replacing a file; same files and UIDs at every run.
  static QStringList writeSpine(const QString& outDir, QString* error = nullptr);
};
