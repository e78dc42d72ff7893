#pragma once
// Looks into a PDF file with qpdf, for the tests. Kept apart from the other test sources
// because qpdf's headers must be compiled as C++17 under clang.

#include <QString>
#include <vector>

namespace reporttest {

struct PdfLink {
  QString uri;
  double llx = 0, lly = 0, urx = 0, ury = 0;
};

// The URI link annotations of each page, in page order; empty when the file cannot be read.
std::vector<std::vector<PdfLink>> pdfLinks(const QString& path);

}  // namespace reporttest
