/*
 * Reads a PDF file with qpdf and returns, for each page in order, the link annotations' URIs and
 * rectangles.
 */
#include "PdfInspection.h"

// Our code holds qpdf objects in std::shared_ptr only, never in its older PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>

namespace reporttest {

std::vector<std::vector<PdfLink>> pdfLinks(const QString& path) {
  std::vector<std::vector<PdfLink>> pages;
  try {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      std::vector<PdfLink> links;
      for (QPDFAnnotationObjectHelper& annot : page.getAnnotations("/Link")) {
        const QPDFObjectHandle::Rectangle r = annot.getRect();
        QPDFObjectHandle action = annot.getObjectHandle().getKey("/A");
        // A link whose action has no string /URI, such as an internal jump, keeps an empty URI.
        const QString uri = action.isDictionary() && action.getKey("/URI").isString()
                                ? QString::fromStdString(action.getKey("/URI").getUTF8Value())
                                : QString();
        links.push_back({uri, r.llx, r.lly, r.urx, r.ury});
      }
      // Pages without links still get an empty entry, so index i stays page i+1.
      pages.push_back(links);
    }
  } catch (const std::exception&) {
    // An unreadable or malformed file gives an empty list, like a document without pages.
    return {};
  }
  return pages;
}

}  // namespace reporttest
