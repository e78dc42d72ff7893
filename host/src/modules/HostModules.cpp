// The VTK and PDF modules of the host library (loaded by ModuleLoader on first use).
#include "HostModules.h"

namespace hostmodules {

namespace {

template <typename Table>
const Table* answer(const LoadedModule& loaded, QString* error) {
  if (!loaded.table && error) *error = loaded.error;
  return static_cast<const Table*>(loaded.table);
}

}  // namespace

const VtkModule* vtkModule(QString* error) {
  static const LoadedModule loaded =
      loadModule("libcorviahost_vtk.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_VTK_MODULE_ENTRY),
                 kVtkModuleVersion);
  return answer<VtkModule>(loaded, error);
}

const PdfModule* pdfModule(QString* error) {
  static const LoadedModule loaded =
      loadModule("libcorviahost_pdf.so", CORVIA_MODULE_STRINGIFY(CORVIAHOST_PDF_MODULE_ENTRY),
                 kPdfModuleVersion);
  return answer<PdfModule>(loaded, error);
}

}  // namespace hostmodules
