#pragma once
// Stamps the page header and footer onto a printed report.
//
// The web engine prints the body with the header and footer bands kept free (its margins are
// the page margins plus the bands) and offers no per-page drawing. The decoration is therefore
// drawn afterwards: one overlay page per body page is painted with QPdfWriter, placed over the
// body page with qpdf as a form XObject, and a link annotation is added over the footer text.
// Because the whole document exists by then, the page count is always known.
//
// Layout in points on every page, from the top: margin `top`, header band, body, footer band,
// margin `bottom`; the texts span the width between the left and right margins. The header
// text stands right-aligned from page 2 on (when not empty); the footer text is centred and the
// page text right-aligned on every page. Black, `fontFamily` at `fontSize` points.
//
// Thread: any thread that may use QPdfWriter (fonts): in practice the main thread.

#include <QByteArray>
#include <QMarginsF>
#include <QString>
#include <functional>

#include "ReportFrameworkNamespace.h"

namespace CORVIA_FW_NS {

class PdfDecorator {
 public:
  struct Options {
    QMarginsF margins{12, 25, 12, 20};  // left, top, right, bottom
    qreal headerHeight = 10;
    qreal footerHeight = 10;
    QString headerText;
    QString footerText;
    QString footerLink;  // URI of the link annotation over the footer text; none when empty
    // Text of page `page` (1-based) of `count`; none when not set.
    std::function<QString(int page, int count)> pageText;
    QString fontFamily = QStringLiteral("Helvetica");
    qreal fontSize = 7;
  };

  // The decorated document, or an empty array when `pdf` cannot be read or written (with the
  // reason in `error`). The input is never changed.
  static QByteArray decorate(const QByteArray& pdf, const Options& options,
                             QString* error = nullptr);

  // Number of pages of a PDF document, or -1 when it cannot be read.
  static int pageCount(const QByteArray& pdf);
};

}  // namespace CORVIA_FW_NS
