#pragma once
// The host library's late-loaded DCMTK modules, each opened with dlopen (ModuleLoader.h) on
// whichever thread first needs it, once; the answer is kept for the life of the process.
// - libcorviahost_dicom.so: DCMTK's data library and every reading and writing of DICOM files
//   (headers, structure, pixels, the files the host writes, the synthetic studies). The host
//   library's public functions forward to its table, so that no program maps DCMTK before it
//   first reads or writes a file. It links the host library (Qt, the log, the database's
//   records).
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
#include <QString>
#include <memory>
#include <vector>

#include "ModuleLoader.h"
#include "host/DicomStructureCheck.h"

class DcmDataset;
class DCMPix;
class DicomImage;
class DicomStudy;
struct DicomHeaderFields;

namespace hostmodules {

// ---- libcorviahost_dicom.so ----

// What DICOMExport writes as a secondary capture (packed RGB, 8 bits a sample).
struct SecondaryCapture {
  const DicomImage* source;
  QString sourcePath, seriesDescription;
  int seriesNumber;
  QByteArray pixels;
  int width, height;
};

// A saved state's structured report as SRAnnotation writes it.
struct SRDocument {
  QString referencePath;  // the image whose patient and study it joins
  QByteArray payload;     // the state, base64-encoded into the document
  int seriesNumber, instanceNumber;
  QString seriesDescription;
};

struct SyntheticWriters;  // src/synthetic/SyntheticModule.h

constexpr int kDicomModuleVersion = 1;
struct DicomModule {
  int version;  // kDicomModuleVersion
  // DicomHeaderReader::readFile and readBuffer (the outputs reset by the caller).
  bool (*readHeaderFile)(const QString& path, DicomHeaderFields* out, QString* error,
                         bool* incomplete, QByteArray* contents);
  bool (*readHeaderBuffer)(const QByteArray& bytes, DicomHeaderFields* out, QString* error);
  // DicomStructureCheck::checkFile and checkBytes.
  DicomStructureCheck::Result (*checkFile)(const QString& path, int maxDepth);
  DicomStructureCheck::Result (*checkBytes)(const char* data, quint64 size, int maxDepth);
  // DCMPix::loadFile.
  std::vector<std::unique_ptr<DCMPix>> (*loadPixels)(const QString& path, QString* error);
  // DICOMExport::writeDCMFile once it has pixels: the written path, empty when not written
  // (logged).
  QString (*writeSecondaryCapture)(const SecondaryCapture& capture, const QString& requestedPath);
  // EncapsulatedPdfWriter::write.
  bool (*writeEncapsulatedPdf)(const QString& pdfPath, const QString& dicomPath,
                               const QString& referencePath, const DicomStudy* study,
                               QString* writtenPath);
  // The payload of the saved state's SR at `path` (SRModule::readPayload); false with `why`.
  bool (*readSRPayload)(const QString& path, QByteArray* payload, int* further, QString* why);
  // Writes `document` to the new file `path`; the series UID is kept when set, else made; the
  // new instance's UID is set. False with `error` set.
  bool (*writeSRDocument)(const SRDocument& document, const QString& path,
                          QString* seriesInstanceUID, QString* sopInstanceUID, QString* error);
  // SyntheticStudyGenerator's writers.
  const SyntheticWriters* synthetic;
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
