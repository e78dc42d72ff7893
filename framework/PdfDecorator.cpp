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
#include <QThreadPool>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace CORVIA_FW_NS {

namespace {

using PageBox = PdfDecorator::PageBox;

// Where the footer text lies on a page, in PDF user space (origin bottom left).
struct LinkRect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Everything an overlay's drawing depends on, the page texts already made: two overlays of
// equal keys are the same drawing.
struct OverlayKey {
  std::vector<PageBox> boxes;
  QMarginsF margins;
  qreal headerHeight = 0, footerHeight = 0;
  QString headerText, footerText;
  QStringList pageTexts;  // one per page, or none
  QString fontFamily;
  qreal fontSize = 0;
};

bool sameKey(const OverlayKey& a, const OverlayKey& b) {
  // Exact comparisons: QMarginsF's own is fuzzy.
  return a.boxes == b.boxes && a.margins.left() == b.margins.left() &&
         a.margins.top() == b.margins.top() && a.margins.right() == b.margins.right() &&
         a.margins.bottom() == b.margins.bottom() && a.headerHeight == b.headerHeight &&
         a.footerHeight == b.footerHeight && a.headerText == b.headerText &&
         a.footerText == b.footerText && a.pageTexts == b.pageTexts &&
         a.fontFamily == b.fontFamily && a.fontSize == b.fontSize;
}

OverlayKey overlayKey(std::vector<PageBox> boxes, const PdfDecorator::Options& options) {
  OverlayKey key;
  const int count = int(boxes.size());
  key.boxes = std::move(boxes);
  key.margins = options.margins;
  key.headerHeight = options.headerHeight;
  key.footerHeight = options.footerHeight;
  key.headerText = options.headerText;
  key.footerText = options.footerText;
  if (options.pageText)
    for (int page = 1; page <= count; ++page) key.pageTexts << options.pageText(page, count);
  key.fontFamily = options.fontFamily;
  key.fontSize = options.fontSize;
  return key;
}

// The decoration as a PDF document of one page per body page, and the footer text's
// rectangle on each page.
struct Overlay {
  QByteArray pdf;
  std::vector<LinkRect> links;
};

QFont decorationFont(const OverlayKey& key) {
  QFont font;
  font.setFamilies({key.fontFamily, QStringLiteral("Nimbus Sans")});
  font.setPointSizeF(key.fontSize);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

// Paints one overlay page per body page. Any thread: it reads only `key`.
Overlay paintOverlay(const OverlayKey& key) {
  Overlay overlay;
  QBuffer buffer(&overlay.pdf);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);  // one painter unit = one point
  writer.setCreator(QStringLiteral("Corvia"));
  auto layoutFor = [](const PageBox& box) {
    return QPageLayout(QPageSize(QSizeF(box.width, box.height), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  };
  writer.setPageLayout(layoutFor(key.boxes.front()));

  QPainter painter;
  const int count = int(key.boxes.size());
  for (int i = 0; i < count; ++i) {
    const PageBox& box = key.boxes[i];
    if (i > 0) {
      writer.setPageLayout(layoutFor(box));
      writer.newPage();
    }
    if (i == 0) painter.begin(&writer);
    const QFont font = decorationFont(key);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QMarginsF& m = key.margins;
    const qreal width = box.width - m.left() - m.right();
    const QRectF header(m.left(), m.top(), width, key.headerHeight);
    const QRectF footer(m.left(), box.height - m.bottom() - key.footerHeight, width,
                        key.footerHeight);
    if (i > 0 && !key.headerText.isEmpty() && key.headerHeight > 0)
      painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       key.headerText);
    if (!key.footerText.isEmpty()) {
      QRectF bound;
      painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                       key.footerText, &bound);
      // y-down painter rectangle -> y-up PDF rectangle of the band, across the text's width
      overlay.links.push_back({box.llx + bound.left(), box.lly + m.bottom(),
                               box.llx + bound.right(), box.lly + m.bottom() + key.footerHeight});
    } else {
      overlay.links.push_back({});
    }
    if (!key.pageTexts.isEmpty())
      painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       key.pageTexts[i]);
  }
  painter.end();
  return overlay;
}

}  // namespace

// The painting is claimed by the first of the pool thread and the thread that needs it.
struct PdfDecorator::PreparedOverlay::State {
  enum class Stage { Waiting, Painting, Done, Dropped };

  explicit State(OverlayKey k) : key(std::move(k)) {}

  // True when the calling thread is to paint.
  bool claim() {
    const std::lock_guard<std::mutex> guard(lock);
    if (stage != Stage::Waiting) return false;
    stage = Stage::Painting;
    return true;
  }
  void paint() {
    Overlay painted;
    try {
      painted = paintOverlay(key);
    } catch (...) {
      painted = {};  // the taker paints again and sees the failure itself
    }
    const std::lock_guard<std::mutex> guard(lock);
    overlay = std::move(painted);
    stage = Stage::Done;
    changed.notify_all();
  }
  // The painted overlay, painted here when no pool thread has begun it.
  const Overlay& result() {
    if (claim()) paint();
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return stage == Stage::Done; });
    return overlay;
  }

  const OverlayKey key;
  std::mutex lock;
  std::condition_variable changed;
  Stage stage = Stage::Waiting;
  Overlay overlay;
};

PdfDecorator::PreparedOverlay::PreparedOverlay(std::vector<PageBox> boxes, const Options& options)
    : m_state(std::make_shared<State>(overlayKey(std::move(boxes), options))) {
  if (m_state->key.boxes.empty()) {
    m_state->stage = State::Stage::Dropped;
    return;
  }
  QThreadPool::globalInstance()->start([state = m_state] {
    if (state->claim()) state->paint();
  });
}

PdfDecorator::PreparedOverlay::~PreparedOverlay() {
  std::unique_lock<std::mutex> guard(m_state->lock);
  if (m_state->stage == State::Stage::Waiting) m_state->stage = State::Stage::Dropped;
  m_state->changed.wait(guard, [this] { return m_state->stage != State::Stage::Painting; });
}

namespace {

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

QByteArray PdfDecorator::decorate(const QByteArray& pdf, const Options& options, QString* error,
                                  PreparedOverlay* prepared, std::vector<PageBox>* pageBoxes) {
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
    if (pageBoxes) *pageBoxes = boxes;
    const OverlayKey key = overlayKey(std::move(boxes), options);
    const Overlay* drawn = nullptr;
    if (prepared && sameKey(prepared->m_state->key, key)) drawn = &prepared->m_state->result();
    Overlay painted;
    if (!drawn || drawn->pdf.isEmpty()) {
      painted = paintOverlay(key);
      drawn = &painted;
    }
    const std::vector<LinkRect>& links = drawn->links;

    QPDF overlay;
    openMemory(overlay, "decoration", drawn->pdf);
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
