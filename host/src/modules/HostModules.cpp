// The VTK and PDF modules of the host library (loaded by ModuleLoader on first use).
#include "HostModules.h"

namespace hostmodules {

const VtkModule* vtkModule(QString* error) {
  static const LoadedModule loaded =
      loadModule("libcorviahost_vtk.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_VTK_MODULE_ENTRY),
                 kVtkModuleVersion);
  return moduleTable<VtkModule>(loaded, error);
}

const PdfModule* pdfModule(QString* error) {
  static const LoadedModule loaded =
      loadModule("libcorviahost_pdf.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_PDF_MODULE_ENTRY),
                 kPdfModuleVersion);
  return moduleTable<PdfModule>(loaded, error);
}

}  // namespace hostmodules
