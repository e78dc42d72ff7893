// The DCMTK modules of the host library (loaded by ModuleLoader on first use).
#include "DicomModules.h"

#include "foundation/Log.h"

namespace hostmodules {

namespace {

// Kept for the process; a module that cannot be used is logged once, with what it costs.
LoadedModule loadLogged(const char* file, const char* entry, int version, const char* lost) {
  LoadedModule loaded = loadModule(file, entry, version);
  if (!loaded.table)
    N2LogError(QStringLiteral("%1 (%2)").arg(loaded.error, QString::fromLatin1(lost)));
  return loaded;
}

}  // namespace

const DicomModule* dicomModule(QString* error) {
  static const LoadedModule loaded =
      loadLogged("libcorviahost_dicom.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_DICOM_MODULE_ENTRY),
                 kDicomModuleVersion, "DICOM files cannot be read or written");
  return moduleTable<DicomModule>(loaded, error);
}

const CodecsModule* codecsModule(QString* error) {
  static const LoadedModule loaded =
      loadLogged("libcorviahost_codecs.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_CODECS_MODULE_ENTRY),
                 kCodecsModuleVersion, "compressed pixel data cannot be decoded");
  return moduleTable<CodecsModule>(loaded, error);
}

const SRModule* srModule(QString* error) {
  static const LoadedModule loaded =
      loadLogged("libcorviahost_sr.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_SR_MODULE_ENTRY),
                 kSRModuleVersion, "structured reports cannot be read or written");
  return moduleTable<SRModule>(loaded, error);
}

}  // namespace hostmodules
