#include "PdfDecorator.h"

// Our code holds qpdf objects in std::shared_ptr only, never in its older PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <vector>

namespace CORVIA_FW_NS {

namespace {

struct PageBox {
  double llx = 0, lly = 0, width = 0, height = 0;
};

// Where the footer text lies on a page, in PDF user space (origin bottom left).
struct LinkRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

QFont decorationFont(const PdfDecorator::Options& options) {
  QFont font;
  font.setFamilies({options.fontFamily, QStringLiteral("Nimbus Sans")});
  font.setPointSizeF(options.fontSize);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

// Paints one overlay page per body page; returns the footer text's rectangle of each page.
QByteArray paintOverlay(const std::vector<PageBox>& boxes, const PdfDecorator::Options& options,
                        std::vector<LinkRect>* links) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);  // one painter unit = one point
  writer.setCreator(QStringLiteral("Corvia"));
  auto layoutFor = [](const PageBox& box) {
    return QPageLayout(QPageSize(QSizeF(box.width, box.height), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  };
  writer.setPageLayout(layoutFor(boxes.front()));

  QPainter painter;
  const int count = int(boxes.size());
  for (int i = 0; i < count; ++i) {
    const PageBox& box = boxes[i];
    if (i > 0) {
      writer.setPageLayout(layoutFor(box));
      writer.newPage();
    }
    if (i == 0) painter.begin(&writer);
    const QFont font = decorationFont(options);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QMarginsF& m = options.margins;
    const qreal width = box.width - m.left() - m.right();
    const QRectF header(m.left(), m.top(), width, options.headerHeight);
    const QRectF footer(m.left(), box.height - m.bottom() - options.footerHeight, width,
                        options.footerHeight);
    if (i > 0 && !options.headerText.isEmpty() && options.headerHeight > 0)
      painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       options.headerText);
    if (!options.footerText.isEmpty()) {
      QRectF bound;
      painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                       options.footerText, &bound);
      // y-down painter rectangle -> y-up PDF rectangle of the band, across the text's width
      links->push_back({box.llx + bound.left(), box.lly + m.bottom(), box.llx + bound.right(),
                        box.lly + m.bottom() + options.footerHeight});
    } else {
      links->push_back({});
    }
    if (options.pageText)
      painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       options.pageText(i + 1, count));
  }
  painter.end();
  return bytes;
}

QPDFObjectHandle linkAnnotation(QPDF& pdf, const LinkRect& r, const QString& uri) {
  QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
  action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
  action.replaceKey("/URI", QPDFObjectHandle::newString(uri.toStdString()));
  QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
  annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
  annot.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(
                                QPDFObjectHandle::Rectangle(r.x1, r.y1, r.x2, r.y2)));
  annot.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
  annot.replaceKey("/A", action);
  return pdf.makeIndirectObject(annot);
}

void openMemory(QPDF& pdf, const char* description, const QByteArray& bytes) {
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile(description, bytes.constData(), size_t(bytes.size()));
}

}  // namespace

int PdfDecorator::pageCount(const QByteArray& pdf) {
  try {
    QPDF doc;
    openMemory(doc, "report", pdf);
    return int(doc.getAllPages().size());
  } catch (const std::exception&) {
    return -1;
  }
}

QByteArray PdfDecorator::decorate(const QByteArray& pdf, const Options& options, QString* error) {
  try {
    QPDF body;
    openMemory(body, "report", pdf);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(body).getAllPages();
    if (pages.empty()) {
      if (error) *error = QStringLiteral("the document has no page");
      return {};
    }

    std::vector<PageBox> boxes;
    for (QPDFPageObjectHelper& page : pages) {
      const QPDFObjectHandle::Rectangle r = page.getTrimBox().getArrayAsRectangle();
      boxes.push_back({r.llx, r.lly, r.urx - r.llx, r.ury - r.lly});
    }
    std::vector<LinkRect> links;
    const QByteArray overlayBytes = paintOverlay(boxes, options, &links);

    QPDF overlay;
    openMemory(overlay, "decoration", overlayBytes);
    std::vector<QPDFPageObjectHelper> overlayPages = QPDFPageDocumentHelper(overlay).getAllPages();
    if (overlayPages.size() != pages.size()) {
      if (error) *error = QStringLiteral("the decoration pages do not match the report pages");
      return {};
    }

    for (size_t i = 0; i < pages.size(); ++i) {
      QPDFPageObjectHelper& page = pages[i];
      QPDFObjectHandle form = body.copyForeignObject(overlayPages[i].getFormXObjectForPage());
      QPDFObjectHandle resources = page.getAttribute("/Resources", true);
      if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
      }
      QPDFObjectHandle xobjects = resources.getKey("/XObject");
      if (!xobjects.isDictionary()) {
        xobjects = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
      }
      int suffix = 0;
      const std::string name = resources.getUniqueResourceName("/CorviaDecoration", suffix);
      xobjects.replaceKey(name, form);
      const std::string placement =
          page.placeFormXObject(form, name, page.getTrimBox().getArrayAsRectangle());
      // The body's graphics state must not leak into the decoration.
      page.addPageContents(QPDFObjectHandle::newStream(&body, "q\n"), true);
      page.addPageContents(QPDFObjectHandle::newStream(&body, "\nQ\n" + placement), false);

      if (!options.footerLink.isEmpty() && !options.footerText.isEmpty()) {
        QPDFObjectHandle pageObject = page.getObjectHandle();
        QPDFObjectHandle annots = pageObject.getKey("/Annots");
        if (!annots.isArray()) {
          annots = QPDFObjectHandle::newArray();
          pageObject.replaceKey("/Annots", annots);
        }
        annots.appendItem(linkAnnotation(body, links[i], options.footerLink));
      }
    }

    QPDFWriter writer(body);
    writer.setOutputMemory();
    writer.setStaticID(false);
    writer.write();
    std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
  } catch (const std::exception& e) {
    if (error) *error = QString::fromLocal8Bit(e.what());
    return {};
  }
}

}  // namespace CORVIA_FW_NS
