#pragma once

#include <QString>

// The host application's controller: the services plug-ins reach through its class operations.
class AppController {
 public:
  // The PDF-to-SVG converter (binpdf:toFile:): converts the first page of the PDF at `pdfPath`
  // into an SVG file at `svgPath` whose width and height are the page size in points. Runs in
  // process (poppler and cairo). Never replaces an existing file: false (logged) when `svgPath`
  // exists, the PDF cannot be read, or writing fails.
  static bool binpdf(const QString& pdfPath, const QString& svgPath);
  // Whether this host offers the converter (always; the report plug-ins ask before relying on it).
  static bool respondsToBinpdf() { return true; }
};
