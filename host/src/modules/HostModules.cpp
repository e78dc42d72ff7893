// The VTK and PDF modules of the host library (loaded by ModuleLoader on first use).
#include "HostModules.h"

#include <QCoreApplication>
#include <system_error>
#include <thread>

namespace hostmodules {

const VtkModule* vtkModule(QString* error) {
  static const LoadedModule loaded =
      loadModule("libcorviahost_vtk.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_VTK_MODULE_ENTRY),
                 kVtkModuleVersion);
  return moduleTable<VtkModule>(loaded, error);
}

void loadVtkModuleAhead() {
  static std::thread* loader = nullptr;
  if (loader) return;
  try {
    loader = new std::thread([] { vtkModule(); });
  } catch (const std::system_error&) {
    return;  // no thread to be had: whoever needs the module loads it
  }
  qAddPostRoutine([] { loader->join(); });
}

const PdfModule* pdfModule(QString* error) {
  static const LoadedModule loaded =
      loadModule("libcorviahost_pdf.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_PDF_MODULE_ENTRY),
                 kPdfModuleVersion);
  return moduleTable<PdfModule>(loaded, error);
}

}  // namespace hostmodules
