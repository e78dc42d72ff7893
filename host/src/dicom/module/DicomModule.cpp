// libcorviahost_dicom.so: DCMTK's data library and everything of the host library that reads or
// writes DICOM files with it, behind one table (DicomModules.h). The synthetic studies' writers,
// built into the same library, have their own entry (src/synthetic/module/SyntheticModule.cpp).
#include "DicomModuleParts.h"

namespace {

const hostmodules::DicomModule kTable{hostmodules::kDicomModuleVersion,
                                      corviadicom::readHeaderFile,
                                      corviadicom::readHeaderBuffer,
                                      corviadicom::checkFile,
                                      corviadicom::checkBytes,
                                      corviadicom::loadPixels,
                                      corviadicom::writeSecondaryCapture,
                                      corviadicom::writeEncapsulatedPdf,
                                      corviadicom::readSRPayload,
                                      corviadicom::writeSRDocument};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* CORVIAHOST_DICOM_MODULE_ENTRY() {
  return &kTable;
}
