#pragma once
// The host library's late-loaded DCMTK modules: the decoders of compressed pixel data (JPEG
// baseline, extended and lossless, JPEG-LS; DCMTK's dcmjpeg and dcmjpls with the IJG libraries
// and CharLS) in libcorviahost_codecs.so, and the structured reports the saved states travel in
// (DCMTK's dcmsr, which brings dcmimage and its image file libraries) in libcorviahost_sr.so.
// Loaded with dlopen (ModuleLoader.h) the first time compressed pixel data is decoded or an SR
// is read or written, on whichever thread that is; the answer is kept for the life of the
// process. Each module links DCMTK's data library, which the host library maps too, so both
// work on one set of DCMTK's registries and the data sets handed across.
//
// A module that cannot be used is said once in the log; its features fail with its error.

#include <QByteArray>
#include <QString>

#include "ModuleLoader.h"

class DcmDataset;

namespace hostmodules {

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
const CodecsModule* codecsModule(QString* error = nullptr);
const SRModule* srModule(QString* error = nullptr);

}  // namespace hostmodules

// The C entries of the modules (extern "C", no arguments): they return the module's table.
#define CORVIAHOST_CODECS_MODULE_ENTRY corviahost_codecs_module
#define CORVIAHOST_SR_MODULE_ENTRY corviahost_sr_module
