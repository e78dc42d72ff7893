#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector3D>

// Writes deterministic synthetic DICOM studies that the project makes itself (no downloaded
// data): an axial T2-weighted MR series of the prostate over a pelvis phantom (body outline,
// fat, obturator muscles, femoral heads, pubic symphysis, bladder, prostate with its central
// gland and brighter peripheral zone, seminal vesicles, rectum), and a CT angiography for TAVI
// planning (writeCTA). The same options always give the same files, UIDs included.
class SyntheticStudyGenerator {
 public:
  // The counts the writers take: a count outside its range is taken as the nearest one inside it
  // (corvia-synth refuses it instead).
  static constexpr int kMinSlices = 1, kMaxSlices = 1000;        // the prostate series
  static constexpr int kMinSize = 16, kMaxSize = 1024;           // rows and columns, both studies
  static constexpr int kMinCTASlices = 2, kMaxCTASlices = 4000;  // the aorto-iliac series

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
  // reference: a straight spine along z at x = 0, y = 30 mm, with the discs T11-T12 ... L5-S1 at
  // z = 105, 70, 35, 0, -35, -70, -105 mm (T12-L1 at 70), the sacrum below the last. Three T2
  // series of 256 x 256 pixels of 1 mm: sagittal (9 slices 4 mm apart, the middle one at x = 0),
  // coronal (5 slices 4 mm apart around y = 30) and axial (15 slices at z = 105 - 17.5 k, k = 0 ...
  // 14). Written under `outDir` as "spine/<series>/IM<slice>.dcm", never replacing a file; same
  // files and UIDs at every run.
  static QStringList writeSpine(const QString& outDir, QString* error = nullptr);

  // A CT angiography for TAVI planning, in Hounsfield units (study "TAVI^DEMO"): an aortic root
  // series ("CTA aortic root": 256 x 256, 0.5 mm pixels, 0.5 mm slices, 200 axial slices) and an
  // aorto-iliac series ("CTA aorto-iliac": 256 x 256, 1 mm pixels, 2 mm slices, 300 axial
  // slices) of one phantom: body, lungs, spine, liver, left heart, the aortic root with its
  // three sinuses, calcified leaflets and coronary ostia, the aorta, and both iliac arteries
  // (the right one tortuous). The values below are its truth: the phantom is built from them.
  // Positions are patient millimetres (x to the left, y to the back, z to the head).
  struct CTAOptions {
    QString patientName = QStringLiteral("TAVI^DEMO");
    QString patientID = QStringLiteral("CORVIA-TAVI-0001");
    QString seed = QStringLiteral("corvia-synthetic-cta");  // varies UIDs and noise
    bool aorticRoot = true;                                 // which series are written
    bool aortoIliac = true;
    // The aorto-iliac series' rows and columns (over 256 mm) and slices (over 600 mm).
    int aortoIliacSize = 256, aortoIliacSlices = 300;

    double lumenHU = 350, calciumHU = 1000;
    // The annulus: an ellipse of these diameters in the plane through `annulusCenter`
    // perpendicular to `rootAxis` (tilted about 30 degrees from axial), its long axis along
    // `annulusMajorAxis`.
    QVector3D annulusCenter{-10, -15, -20};
    QVector3D rootAxis = QVector3D(-0.35f, -0.45f, 1.0f).normalized();
    QVector3D annulusMajorAxis;  // filled by the constructor
    double annulusMajor = 27.0, annulusMinor = 22.0;
    // Sinus diameters through the left, right and non-coronary sinuses (10 mm above the
    // annulus); sino-tubular junction (20 mm above) and ascending aorta (35 mm and more).
    double sinusDiameters[3] = {33.0, 32.0, 34.0};
    double stjDiameter = 28.0, ascendingDiameter = 34.0;
    // Heights of the left main and right coronary ostia above the annulus.
    double leftMainHeight = 13.0, rightCoronaryHeight = 16.0;
    // Narrowest lumen diameters: descending thoracic aorta (reached at the diaphragm), abdominal
    // aorta (above the bifurcation), left and right iliac arteries (from 60 mm along them on).
    double thoracicMinDiameter = 24.0, abdominalMinDiameter = 17.0;
    double leftIliacMinDiameter = 7.5, rightIliacMinDiameter = 6.0;
    // The sharpest bend of the right iliac artery (turn of its direction, degrees).
    double rightIliacMaxBend = 70.0;

    CTAOptions();
    // Centre lines (corner points; the vessel rounds the corners) from the aortic bifurcation
    // to the groin.
    QList<QVector3D> leftIliacPath() const;
    QList<QVector3D> rightIliacPath() const;
  };

  // Writes the chosen series under `outDir` as "study1/<series>/IM<n>.dcm" (folders created),
  // never replacing files. Returns the written paths; `error` says what failed, if anything.
  static QStringList writeCTA(const QString& outDir, const CTAOptions& options,
                              QString* error = nullptr);
};
