#pragma once
// What an export of a report window writes: the window controller's export actions name it, the
// exporter makes its bytes and file extension.

#include "ReportFrameworkNamespace.h"

namespace CORVIA_FW_NS {

// The shared type ExportFileType (its values are those the plug-ins pass).
enum ExportFileType : int {
  ExportFileTypePDF = 0,
  ExportFileTypeTIFF = 1,
  ExportFileTypeJPEG = 2,
  ExportFileTypePNG = 3,
  ExportFileTypeDICOM = 4,
  ExportFileTypeCSV = 5,
};

}  // namespace CORVIA_FW_NS
