#pragma once
// The host library's late-loaded DCMTK modules, each opened with dlopen (ModuleLoader.h) on
// whichever thread first needs it, once; the answer is kept for the life of the process.
// - libcorviahost_dicom.so: DCMTK's data library and every reading and writing of DICOM files
//   (headers, structure, pixels, the files the host writes; src/dicom/module/), and the synthetic
//   studies' writers behind an entry of their own (src/synthetic/SyntheticModule.h). The host
//   library's public functions forward to its tables, so that no program maps DCMTK before it
//   first reads or writes a file. It links the host library (Qt, the log).
// - libcorviahost_codecs.so: the decoders of compressed pixel data (JPEG baseline, extended and
//   lossless, JPEG-LS; DCMTK's dcmjpeg and dcmjpls with the IJG libraries and CharLS), opened
//   by the DICOM module when it first meets compressed pixel data.
// - libcorviahost_sr.so: the structured reports the saved states travel in (DCMTK's dcmsr, which
//   brings dcmimage and its image file libraries), opened by the DICOM module when an SR is
//   first read or written.
// The codecs and SR modules link DCMTK's data library, which the DICOM module maps, so all three
// work on one set of DCMTK's registries and the data sets handed across.
//
// A module that cannot be used is said once in the log; its features fail with its error.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "ModuleLoader.h"
#include "host/DCMPixVOI.h"
#include "host/DCMPixValues.h"
#include "host/DicomStructureCheck.h"

class DcmDataset;
struct DicomHeaderFields;

namespace hostmodules {

// ---- libcorviahost_dicom.so ----
// The table carries plain values: what the rooms above (the database's records, the images, the
// synthetic studies) know of them is turned into these by the host library's callers.

// Where the module writes the values of a monochrome frame: room for width * height values of
// `type`, row by row.
struct PixelRoom {
  void* data = nullptr;
  DCMPixSampleType type = DCMPixSampleType::Float32;
  quint64 cookie = 0;  // the caller's own, handed back with the frame
};

// One frame of a file as the module reads it, whole: DCMPix::loadFile makes a DCMPix of each.
struct PixelFrame {
  QString srcFile;  // absolute
  int frame = 0;
  int frames = 1;  // of the file
  int width = 0, height = 0;
  bool rgb = false;
  bool inverted = false;  // MONOCHROME1
  double spacingX = 0, spacingY = 0;
  double sliceLocation = 0, sliceThickness = 0;
  std::array<double, 3> origin{};
  std::array<double, 6> orientation{1, 0, 0, 0, 1, 0};
  bool hasOrientation = false;
  int instanceNumber = 0;
  QString sopInstanceUID, seriesInstanceUID, studyInstanceUID, patientName, patientID,
      seriesDescription, modality, bodyPartExamined;
  PixelRoom room;       // monochrome frames: where their values (after rescale) were written
  DCMPixValues values;  // RGB frames: their luminance, row by row
  QImage rgbImage;      // RGB frames only
  float min = 0, max = 0;
  double windowCenter = 0, windowWidth = 1;  // the default window
  // Whether the window's numbers are taken as they read (values with fractions whose window is
  // narrower than DICOM's linear function allows), see DCMPix::image.
  bool exactWindow = false;
  // The function the window is taken through, and the VOI LUT shown instead of the window at
  // first (null: none; shared by the frames that have the same).
  DCMPixVOIFunction voiFunction = DCMPixVOIFunction::Linear;
  std::shared_ptr<const DCMPixVOILUT> voiLut;
};

// The caller's memory for the values of monochrome frames. `room` is asked once per frame, the
// frame's fields above `room` filled: room for its values in a type that holds `needed` (that
// type or a wider one, sampleTypeHolds). Null data: none (the file fails with `why`). Called on
// the reading thread.
struct PixelSink {
  void* context = nullptr;
  PixelRoom (*room)(void* context, const PixelFrame& frame, DCMPixSampleType needed,
                    QString* why) = nullptr;
};

// What DICOMExport writes as a secondary capture (packed RGB, 8 bits a sample) into the study of
// `sourcePath`, at a path the caller chose.
struct SecondaryCapture {
  QString sourcePath;
  QString seriesInstanceUID;  // the study's series of earlier exports, empty for a new series
  QString seriesDescription;
  int seriesNumber = 0;
  QByteArray pixels;
  int width = 0, height = 0;
};

// A study as the database's record holds it, for a file written when no file of the study can
// be read.
struct StudyFields {
  QString patientName;  // as shown: components apart by spaces
  // The Patient Name as the study's file stores it, in its Specific Character Set (empty: only
  // the name shown is known).
  QByteArray patientNameBytes;
  QString patientNameCharacterSet;
  QString patientID;
  QDate dateOfBirth;
  QString patientSex;
  QString studyInstanceUID;
  QDateTime date;
  QString referringPhysician, studyID, accessionNumber, studyDescription;
};

// What EncapsulatedPdfWriter files into a study: the PDF at `pdfPath` as `dicomPath` (or the next
// free name beside it), its patient and study copied from the first of `referencePath` and
// `otherSourcePaths` (an image of each other series of the study) that reads, else from `study`.
struct EncapsulatedPdf {
  QString pdfPath, dicomPath, referencePath;
  QStringList otherSourcePaths;
  std::optional<StudyFields> study;
  QString seriesInstanceUID;  // the study's series of earlier reports, empty for a new series
  int seriesNumber = 0;
  QString seriesDescription;
  int instanceNumber = 1;  // one past the earlier reports of the series
};

// A saved state's structured report as SRAnnotation writes it.
struct SRDocument {
  QString referencePath;  // the image whose patient and study it joins
  QByteArray payload;     // the state, base64-encoded into the document
  int seriesNumber, instanceNumber;
  QString seriesDescription;
};

constexpr int kDicomModuleVersion = 7;
struct DicomModule {
  int version;  // kDicomModuleVersion
  // DicomHeaderReader::readFile and readBuffer (the outputs reset by the caller).
  bool (*readHeaderFile)(const QString& path, DicomHeaderFields* out, QString* error,
                         bool* incomplete, QByteArray* contents);
  bool (*readHeaderBuffer)(const QByteArray& bytes, DicomHeaderFields* out, QString* error);
  // DicomStructureCheck::checkFile and checkBytes.
  DicomStructureCheck::Result (*checkFile)(const QString& path, int maxDepth);
  DicomStructureCheck::Result (*checkBytes)(const char* data, quint64 size, int maxDepth);
  // The frames of the file at `path` for DCMPix::loadFile (its contract), monochrome values
  // written into the rooms `sink` gives: none with `error` set, and `readerFault` set when what
  // failed is the reading itself, not the file (the codecs module its pixel data needs cannot be
  // loaded, no memory): the file may well be whole.
  std::vector<PixelFrame> (*loadPixels)(const QString& path, const PixelSink& sink, QString* error,
                                        bool* readerFault);
  // DICOMExport::writeDCMFile once it has pixels and a path: the written path, empty when not
  // written (logged, and why in `error`: "the disk is full (...)" on a full disk).
  QString (*writeSecondaryCapture)(const SecondaryCapture& capture, const QString& path,
                                   QString* error);
  // EncapsulatedPdfWriter::write.
  bool (*writeEncapsulatedPdf)(const EncapsulatedPdf& pdf, QString* writtenPath);
  // The payload of the saved state's SR at `path` (SRModule::readPayload); false with `why`.
  bool (*readSRPayload)(const QString& path, QByteArray* payload, int* further, QString* why);
  // Writes `document` to the new file `path`; the series UID is kept when set, else made; the
  // new instance's UID is set. False with `error` set.
  bool (*writeSRDocument)(const SRDocument& document, const QString& path,
                          QString* seriesInstanceUID, QString* sopInstanceUID, QString* error);
};

// ---- libcorviahost_codecs.so ----

constexpr int kCodecsModuleVersion = 1;
struct CodecsModule {
  int version;  // kCodecsModuleVersion
  // Registers DCMTK's JPEG and JPEG-LS decoders (once; later calls do nothing).
  void (*registerDecoders)();
};

// ---- libcorviahost_sr.so ----

constexpr int kSRModuleVersion = 1;
struct SRModule {
  int version;  // kSRModuleVersion
  // Reads `dataset` as a structured report of a saved state: `payload` the text of its first
  // payload item (empty when it has none), `further` how many payload items follow that one.
  // False with `error` set (DCMTK's text) when it is no readable structured report.
  bool (*readPayload)(DcmDataset& dataset, QByteArray* payload, int* further, QString* error);
  // A new Comprehensive SR of the study `studyUID`, in a new series, made by "Corvia": the root
  // container with `payload` as its one payload item (none when empty), written into `out`.
  // False with `error` set when it cannot be made.
  bool (*writeDocument)(const char* studyUID, const QByteArray& payload, DcmDataset& out,
                        QString* error);
};

// The modules, loaded on the first call. Null with `error` set ("<file>: <why>") when the
// module cannot be used.
const DicomModule* dicomModule(QString* error = nullptr);
const CodecsModule* codecsModule(QString* error = nullptr);
const SRModule* srModule(QString* error = nullptr);

}  // namespace hostmodules

// The C entries of the modules (extern "C", no arguments): they return the module's table.
#define CORVIAHOST_DICOM_MODULE_ENTRY corviahost_dicom_module
#define CORVIAHOST_CODECS_MODULE_ENTRY corviahost_codecs_module
#define CORVIAHOST_SR_MODULE_ENTRY corviahost_sr_module
