// libcorviahost_pdf.so: the first page of a PDF as SVG, with poppler-glib drawing on a cairo
// SVG surface.
#include "HostModules.h"

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <cairo-svg.h>
#include <cairo.h>
#include <poppler.h>
#pragma pop_macro("signals")

namespace {

// cairo's write callback: it appends each chunk of SVG to the QByteArray given as closure
// (firstPageToSvg's `out`), so the whole file collects in memory; it never reports an error.
cairo_status_t appendToBuffer(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool firstPageToSvg(const QByteArray& pdf, QByteArray* svg, QString* error) {
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  GError* gerror = nullptr;
  GBytes* bytes = g_bytes_new(pdf.constData(), static_cast<gsize>(pdf.size()));
  PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, &gerror);
  g_bytes_unref(bytes);
  if (doc == nullptr) {
    // On failure poppler may leave gerror null, hence the fallback text.
    const QString why = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("unreadable");
    if (gerror) g_error_free(gerror);
    return fail(why);
  }
  // A document without pages gives "no page"; the document is released on this path too.
  if (poppler_document_get_n_pages(doc) < 1) {
    g_object_unref(doc);
    return fail(QStringLiteral("no page"));
  }
  PopplerPage* page = poppler_document_get_page(doc, 0);
  double width = 0, height = 0;
  // The page size is in points; with the document unit set to points, the SVG's width and height
  // come out as these numbers in pt.
  poppler_page_get_size(page, &width, &height);

  QByteArray out;
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(appendToBuffer, &out, width, height);
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
  cairo_t* cr = cairo_create(surface);
  poppler_page_render_for_printing(page, cr);
  cairo_show_page(cr);
  // The context's status is read before it is destroyed, and the surface's after finishing it,
  // because finishing flushes the last of the SVG through appendToBuffer.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t surfaceStatus = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  g_object_unref(page);
  g_object_unref(doc);
  // The context's error is reported first, else the surface's.
  if (status != CAIRO_STATUS_SUCCESS || surfaceStatus != CAIRO_STATUS_SUCCESS || out.isEmpty()) {
    return fail(QString::fromUtf8(
        cairo_status_to_string(status != CAIRO_STATUS_SUCCESS ? status : surfaceStatus)));
  }
  *svg = out;
  return true;
}

// The module's table; the loader compares its leading version with kPdfModuleVersion.
const hostmodules::PdfModule kModule{hostmodules::kPdfModuleVersion, &firstPageToSvg};

}  // namespace

// The exported C entry that pdfModule() looks up by name; it returns the table's address, which
// stays valid while the library is loaded.
extern "C" __attribute__((visibility("default"))) const void* CORVIAHOST_PDF_MODULE_ENTRY() {
  return &kModule;
}
