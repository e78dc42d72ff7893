#pragma once
// Stamps the page header and footer onto a printed report.
//
// The web engine prints the body with the header and footer bands kept free (its margins are
// the page margins plus the bands) and offers no per-page drawing. The decoration is therefore
// drawn afterwards: one overlay page per body page is painted with QPdfWriter, placed over the
// body page with qpdf as a form XObject, and a link annotation is added over the footer text.
// Because the whole document exists by then, the page count is always known.
//
// Painting the overlay (QPdfWriter, its font embedded) costs most of the decoration. It may be
// painted ahead, while the body loads and prints, for the pages the body is expected to have
// (PreparedOverlay); decorate uses it only when it was painted for exactly the body's pages and
// texts, and paints anew otherwise, so what it writes never depends on the guess.
//
// Layout in points on every page, from the top: margin `top`, header band, body, footer band,
// margin `bottom`; the texts span the width between the left and right margins. The header
// text stands right-aligned from page 2 on (when not empty); the footer text is centred and the
// page text right-aligned on every page. Black, `fontFamily` at `fontSize` points.
//
// Threads: decorate and pageCount on any one thread at a time per call (QPdfWriter paints on any
// thread); a PreparedOverlay is made, used and destroyed on one thread and paints on a thread of
// Qt's global pool.

#include <QByteArray>
#include <QMarginsF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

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

  // A page's trim box in points, in PDF user space.
  struct PageBox {
    double llx = 0, lly = 0, width = 0, height = 0;
    friend bool operator==(const PageBox& a, const PageBox& b) {
      return a.llx == b.llx && a.lly == b.lly && a.width == b.width && a.height == b.height;
    }
  };

  // The overlay of `boxes` with `options`, being painted on a pool thread from construction on.
  // Destroying it waits for a painting in progress and drops one not begun.
  class PreparedOverlay {
   public:
    PreparedOverlay(std::vector<PageBox> boxes, const Options& options);
    ~PreparedOverlay();
    PreparedOverlay(const PreparedOverlay&) = delete;
    PreparedOverlay& operator=(const PreparedOverlay&) = delete;

    struct State;

   private:
    friend class PdfDecorator;
    std::shared_ptr<State> m_state;
  };

  // The decorated document, or an empty array when `pdf` cannot be read or written (with the
  // reason in `error`). The input is never changed. `prepared`, when it was painted for the
  // document's page boxes and the same texts, is stamped instead of a new overlay (waited for
  // when its pool thread is painting it, painted here when that has not begun); `pageBoxes` gets
  // the document's page boxes.
  static QByteArray decorate(const QByteArray& pdf, const Options& options,
                             QString* error = nullptr, PreparedOverlay* prepared = nullptr,
                             std::vector<PageBox>* pageBoxes = nullptr);

  // Number of pages of a PDF document, or -1 when it cannot be read.
  static int pageCount(const QByteArray& pdf);
};

}  // namespace CORVIA_FW_NS
