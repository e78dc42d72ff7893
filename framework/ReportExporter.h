#pragma once
// The exports of a report window: the diagram as PDF, TIFF, JPEG or PNG, the findings as CSV, the
// diagram as a DICOM secondary capture of the viewer's study, the PDF-to-SVG conversion the
// report pictures go through, and the clipboard's data. Free of the window: it is handed the
// view, the texts and the viewer, and answers a kit::Result; the window controller applies the
// failure rule (kit/Result.h).
//
// Views: a framework diagram view is drawn through its own renderings (dataWithPDFInsideRect,
// image), which fit the design space; any other widget is rendered as it is.
//
// Main thread only (widgets are rendered).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "ExportFileType.h"
#include "ReportFrameworkNamespace.h"
#include "foundation/Color.h"
#include "kit/Result.h"

class ViewerController;
class DicomStudy;
class QWidget;

namespace CORVIA_FW_NS {

class ReportExporter {
 public:
  // "pdf", "tiff", "jpeg", "png", "dcm", "csv" for ExportFileType; "" for other values.
  static QString extensionForFileType(int type);

  // The view as one PDF page of its size.
  static QByteArray pdfDataOfView(QWidget* view);
  // The view's pixels at its device pixel ratio (alpha kept).
  static QImage imageOfView(QWidget* view);
  // The whole widget drawn into a bitmap (alpha kept, not premultiplied).
  static QImage renderWholeView(QWidget* view);
  // `image` in `format` ("tiff", "jpeg", "png"): TIFF and JPEG at quality 90, JPEG laid on
  // white; PNG compressed losslessly at zlib's default level. Empty when the image cannot be
  // encoded.
  static QByteArray encodeImage(const QImage& image, const char* format);

  // The bytes of an export of `type` other than DICOM: the view's PDF or picture, or `csv` as
  // UTF-8. A failure says why (no view, an image that cannot be encoded).
  static kit::Result<QByteArray> exportData(int type, QWidget* view, const QString& csv);
  // Writes `bytes` to `path` through a temporary file, never leaving a partial one.
  static kit::Result<> writeFile(const QString& path, const QByteArray& bytes);

  // The RGB samples of a secondary capture: the view's pixels composited over `background`
  // (alpha t: (1 - t) * bg * 255 + t * c, truncated). Rows from the top.
  static QByteArray compositedRGBSamples(const QImage& image, const n2::Color& background);
  // Draws `view` over `background` into an RGB secondary capture of the image `viewer` shows
  // (series `seriesID`, `description`) at `path`, or, when `path` is empty, at a path of the
  // database's choice that is then imported into it (the current browser's database, else the
  // image's, else `study`'s). The written path, or why not.
  static kit::Result<QString> createDICOMImageFromView(QWidget* view, const n2::Color& background,
                                                       const QString& path,
                                                       ViewerController* viewer, int seriesID,
                                                       const QString& description,
                                                       DicomStudy* study);

  // The PDF converted to SVG by the host, through files in a private temporary folder.
  static kit::Result<QByteArray> SVGDataFromPDFData(const QByteArray& pdf);

  // One quoted line of headers (when there are any), then one quoted line per row; quotation
  // marks inside a field are doubled; every line ends with "\n". Every field goes through
  // CSVFieldSafeForSpreadsheets.
  static QString CSVStringWithHeaders(const QStringList& headers, const QList<QStringList>& lines);
  // A field a spreadsheet would run as a formula (starting with "=", "+", "-" or "@") gets a
  // leading apostrophe; a lone sign and a plain number stay as they are.
  static QString CSVFieldSafeForSpreadsheets(const QString& field);
  // Whether a file name's `suffix` (without the dot, any case) names the format of export
  // `type`: its extension, or a usual other spelling ("jpg", "tif", "dicom").
  static bool extensionFitsFileType(const QString& suffix, int type);
};

}  // namespace CORVIA_FW_NS
