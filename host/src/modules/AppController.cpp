/*
 * Converts the first page of a PDF into a new SVG file through the late-loaded PDF module. It
 * refuses a target that exists, loads the module, reads the whole PDF into memory, has the module
 * render it, and writes the result with SafeFile::writeNew; each failure is logged with the PDF's
 * path and returns false.
 */
#include "host/AppController.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "HostModules.h"
#include "foundation/Log.h"
#include "host/SafeFile.h"

bool AppController::binpdf(const QString& pdfPath, const QString& svgPath) {
  const auto fail = [&](const QString& why) {
    N2LogError(QStringLiteral("PDF %1 not converted to SVG: %2").arg(pdfPath, why));
    return false;
  };
  // Checked first, so an existing target never loads the module or reads the PDF.
  if (QFileInfo::exists(svgPath)) return fail(QStringLiteral("%1 exists already").arg(svgPath));
  // The converter (poppler + cairo) is a module of its own, loaded on the first conversion.
  QString why;
  const hostmodules::PdfModule* pdfModule = hostmodules::pdfModule(&why);
  if (!pdfModule) return fail(QStringLiteral("the PDF module cannot be loaded: %1").arg(why));
  QFile in(pdfPath);
  if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
  const QByteArray pdf = in.readAll();
  in.close();

  QByteArray svg;
  if (!pdfModule->firstPageToSvg(pdf, &svg, &why)) return fail(why);
  QString error;
  if (!SafeFile::writeNew(svgPath, svg, &error)) return fail(error);
  return true;
}
