/*
 * Turns a report window's view into export bytes. exportData picks, by export type, CSV text, a
 * PDF page or an encoded picture; framework diagram views are drawn through their own renderings
 * and other widgets through renderWholeView. createDICOMImageFromView blends the rendered view
 * over a background into 8-bit RGB samples and hands them to the host's DICOM exporter, using the
 * viewer's current image as the source; when no path was given it then imports the file.
 * SVGDataFromPDFData writes the PDF into a temporary folder for the host converter and reads the
 * SVG back. Failures come back as kit::Result values that carry a reason.
 */
#include "ReportExporter.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QWidget>

#include "TDYStructuredReportDiagramView.h"
#include "host/AppController.h"
#include "host/BrowserController.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DICOMExport.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"
#include "kit/FileWrites.h"

namespace CORVIA_FW_NS {

namespace {

constexpr int kImageQuality = 90;  // the compression factor 0.9 of JPEG and TIFF exports

}  // namespace

QImage ReportExporter::renderWholeView(QWidget* view) {
  const qreal ratio = view->devicePixelRatioF();
  // The bitmap holds physical pixels: a 200 x 100 widget at ratio 2 gives a 400 x 200 image.
  // Setting the same ratio on the image below lets render() draw in widget coordinates.
  QImage img((QSizeF(view->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  // A zero-sized view gives a null image, which is returned before any painting.
  if (img.isNull()) return img;
  img.setDevicePixelRatio(ratio);
  // Areas the widget leaves unpainted keep alpha 0 instead of holding whatever the new buffer
  // contained.
  img.fill(Qt::transparent);
  view->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  // Painting needs the premultiplied format, but callers get straight ARGB32, as the header
  // promises.
  return img.convertToFormat(QImage::Format_ARGB32);
}

QByteArray ReportExporter::pdfDataOfView(QWidget* view) {
  // Other widgets are painted below onto a single PDF page.
  if (auto* diagram = qobject_cast<TDYStructuredReportDiagramView*>(view))
    return diagram->dataWithPDFInsideRect(diagram->bounds());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  // At 72 dpi one point is one device unit, so a page sized in points like the widget takes its
  // pixels 1:1.
  writer.setResolution(72);
  writer.setPageLayout(QPageLayout(QPageSize(QSizeF(view->size()), QPageSize::Point),
                                   QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
  QPainter painter(&writer);
  view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  // The painter is ended before the bytes are returned, so the writer has finished the PDF into
  // the buffer.
  return bytes;
}

QImage ReportExporter::imageOfView(QWidget* view) {
  if (auto* diagram = qobject_cast<TDYStructuredReportDiagramView*>(view)) return diagram->image();
  return renderWholeView(view);
}

QByteArray ReportExporter::encodeImage(const QImage& image, const char* format) {
  // TIFF and PNG get the image as it is, alpha included.
  QImage toWrite = image;
  if (qstrcmp(format, "jpeg") == 0) {
    // JPEG has no alpha: lay the drawing on white instead of letting transparency turn black.
    toWrite = QImage(image.size(), QImage::Format_RGB32);
    // With the same ratio, drawImage covers the whole white canvas at the same logical size.
    toWrite.setDevicePixelRatio(image.devicePixelRatio());
    toWrite.fill(Qt::white);
    QPainter painter(&toWrite);
    painter.drawImage(QPointF(0, 0), image);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // PNG is lossless: Qt reads its quality as the inverse of the zlib level, so 90 would write
  // the pixels uncompressed. Without a quality the writer takes zlib's default level.
  if (qstrcmp(format, "png") != 0) writer.setQuality(kImageQuality);
  // A failed write, for instance when no image plug-in handles the format, gives empty bytes,
  // which exportData turns into a failure.
  if (!writer.write(toWrite)) return {};
  return bytes;
}

// An unknown type gives an empty string, which extensionFitsFileType treats as fitting no suffix.
QString ReportExporter::extensionForFileType(int type) {
  switch (type) {
    case ExportFileTypePDF:
      return QStringLiteral("pdf");
    case ExportFileTypeTIFF:
      return QStringLiteral("tiff");
    case ExportFileTypeJPEG:
      return QStringLiteral("jpeg");
    case ExportFileTypePNG:
      return QStringLiteral("png");
    case ExportFileTypeDICOM:
      return QStringLiteral("dcm");
    case ExportFileTypeCSV:
      return QStringLiteral("csv");
    default:
      return QString();
  }
}

kit::Result<QByteArray> ReportExporter::exportData(int type, QWidget* view, const QString& csv) {
  // CSV needs no view: the text goes out as UTF-8 even when view is null.
  if (type == ExportFileTypeCSV) return csv.toUtf8();
  if (!view) return kit::Result<QByteArray>::failure(QStringLiteral("no diagram"));
  if (type == ExportFileTypePDF) return pdfDataOfView(view);
  // Only TIFF and JPEG are named here; every remaining type is encoded as PNG.
  const char* format =
      type == ExportFileTypeTIFF ? "tiff" : (type == ExportFileTypeJPEG ? "jpeg" : "png");
  const QByteArray bytes = encodeImage(imageOfView(view), format);
  if (bytes.isEmpty()) {
    return kit::Result<QByteArray>::failure(
        QStringLiteral("the image could not be encoded as %1").arg(extensionForFileType(type)));
  }
  return bytes;
}

kit::Result<> ReportExporter::writeFile(const QString& path, const QByteArray& bytes) {
  return kit::writeFileWhole(path, bytes);
}

// Each channel is (1 - t) * bg + t * c with t = alpha / 255 and both terms in 0..255. A pixel with
// alpha 0 gives exactly the background, and one with alpha 255 gives its own colour.
QByteArray ReportExporter::compositedRGBSamples(const QImage& image, const n2::Color& background) {
  // The conversion un-premultiplies, so c below is the straight colour that the blend formula
  // expects.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  // Scaled by 255 to match the 0..255 channel values of the pixels.
  const double bg[3] = {background.r * 255.0, background.g * 255.0, background.b * 255.0};
  QByteArray samples;
  samples.reserve(qsizetype(argb.width()) * argb.height() * 3);
  // Rows run from the top, with R, G, B packed and no padding, so the buffer ends at the width *
  // height * 3 bytes reserved above.
  for (int32_t y = 0; y < argb.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int32_t x = 0; x < argb.width(); ++x) {
      const QRgb px = line[x];
      const float t = static_cast<float>(qAlpha(px) / 255.0);
      const int c[3] = {qRed(px), qGreen(px), qBlue(px)};
      for (int k = 0; k < 3; ++k) {
        const double value = static_cast<double>(1.0f - t) * bg[k] +
                             static_cast<double>(t * static_cast<float>(c[k]));
        // The value is truncated, not rounded, and only its low byte is kept.
        samples.append(static_cast<char>(static_cast<int64_t>(value) & 0xFF));
      }
    }
  }
  return samples;
}

kit::Result<QString> ReportExporter::createDICOMImageFromView(
    QWidget* view, const n2::Color& background, const QString& path, ViewerController* viewer,
    int seriesID, const QString& description, DicomStudy* study) {
  using Failure = kit::Result<QString>;
  if (!view) return Failure::failure(QStringLiteral("no diagram"));
  const QImage image = renderWholeView(view);
  const QByteArray samples = compositedRGBSamples(image, background);
  if (!viewer) return Failure::failure(QStringLiteral("no viewer; the diagram is not written"));
  DCMView* imageView = viewer->imageView();
  DCMPix* pix = imageView ? imageView->curDCM() : nullptr;
  if (!pix) return Failure::failure(QStringLiteral("the viewer shows no image"));
  DICOMExport exporter;
  // The exporter takes the viewer's current image object as its source, or that image's file when
  // it has no object.
  if (pix->imageObj())
    exporter.setSourceDicomImage(pix->imageObj());
  else
    exporter.setSourceFile(pix->srcFile());
  exporter.setSeriesDescription(description);
  exporter.setSeriesNumber(seriesID);
  // Three samples per pixel at 8 bits each, matching the interleaved buffer; samples stays alive
  // until the write below.
  exporter.setPixelData(reinterpret_cast<const unsigned char*>(samples.constData()), 3, 8,
                        image.width(), image.height());
  QString why;
  const QString written = exporter.writeDCMFile(path, &why);
  // An empty path from the writer means failure, reported with the writer's own reason when it
  // gave one.
  if (written.isEmpty())
    return Failure::failure(why.isEmpty() ? QStringLiteral("the DICOM file was not written") : why);
  // A path the caller chose is returned without importing; only a file placed by the exporter goes
  // into a database.
  if (!path.isEmpty()) return written;
  // The database is taken in this order: the current browser's, then the image's, then the
  // study's. A non-empty result from addFilesAtPaths counts as imported.
  DicomDatabase* db = BrowserController::currentBrowser()->database();
  if (!db && pix->imageObj()) db = pix->imageObj()->database();
  if (!db && study) db = study->database();
  if (db &&
      !db->addFilesAtPaths({written}, {.rereadExistingItems = true, .generatedByCorvia = true})
           .isEmpty())
    return written;
  return Failure::failure(QStringLiteral("%1 was not imported").arg(written));
}

kit::Result<QByteArray> ReportExporter::SVGDataFromPDFData(const QByteArray& pdf) {
  using Failure = kit::Result<QByteArray>;
  // A private folder per conversion: other users and other plug-ins never see or race for it.
  QTemporaryDir folder;
  if (!folder.isValid()) {
    return Failure::failure(
        QStringLiteral("no temporary folder for the SVG conversion: %1").arg(folder.errorString()));
  }
  // Fixed names are enough inside a folder that belongs to this call alone.
  const QString in = folder.filePath(QStringLiteral("TDYStructuredReportPluginData.pdf"));
  const QString out = folder.filePath(QStringLiteral("TDYStructuredReportPluginData.svg"));
  const kit::Result<> written = writeFile(in, pdf);
  // The reason from writeFile is passed on unchanged.
  if (!written) return Failure::failure(written.why());
  // The host converter only reports success or failure, so no finer reason can be given.
  if (!AppController::binpdf(in, out))
    return Failure::failure(QStringLiteral("the conversion failed"));
  QFile svg(out);
  if (!svg.open(QIODevice::ReadOnly)) return Failure::failure(svg.errorString());
  // QTemporaryDir removes the folder and both files when it goes out of scope, after the SVG has
  // been read.
  return svg.readAll();
}

bool ReportExporter::extensionFitsFileType(const QString& suffix, int type) {
  const QString canonical = extensionForFileType(type);
  if (canonical.isEmpty()) return false;
  QStringList fitting{canonical};
  if (type == ExportFileTypeTIFF) fitting << QStringLiteral("tif");
  if (type == ExportFileTypeJPEG) fitting << QStringLiteral("jpg");
  if (type == ExportFileTypeDICOM) fitting << QStringLiteral("dicom");
  // The match ignores case: "JPG" fits ExportFileTypeJPEG and "TIF" fits TIFF.
  return fitting.contains(suffix, Qt::CaseInsensitive);
}

QString ReportExporter::CSVFieldSafeForSpreadsheets(const QString& field) {
  if (field.isEmpty()) return field;
  const QChar first = field.front();
  if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') &&
      first != QLatin1Char('@'))
    return field;
  // A lone sign (a DCE score) or a plain number cannot run anything: kept as they are.
  if (field.size() == 1 && first != QLatin1Char('=') && first != QLatin1Char('@')) return field;
  // Signed numbers stay readable as numbers: "-3.5" and "+2" are kept, while "-2+3" or "+abc"
  // parse as no number and get the apostrophe. A field starting with "=" or "@" is always
  // prefixed.
  bool number = false;
  field.toDouble(&number);
  if (number && first != QLatin1Char('=') && first != QLatin1Char('@')) return field;
  return QLatin1Char('\'') + field;
}

QString ReportExporter::CSVStringWithHeaders(const QStringList& headers,
                                             const QList<QStringList>& lines) {
  // Each field is first made safe for spreadsheets, then quoted, so the apostrophe lands inside
  // the quotes. For example, -x becomes "'-x", and a"b becomes "a""b".
  auto line = [](const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields) {
      QString f = CSVFieldSafeForSpreadsheets(field);
      quoted << QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                    QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
  };
  QString csv;
  // With no headers the output starts with the data rows; with no headers and no rows it is empty.
  if (!headers.isEmpty()) csv += line(headers);
  for (const QStringList& row : lines) csv += line(row);
  return csv;
}

}  // namespace CORVIA_FW_NS
