/*
 * Sends a report window's outputs through the window controller and ReportExporter: the report in
 * its output type, save-panel exports, the diagram as a database image, and the clipboard. Each
 * picture-taking action runs its write between the controller's prepareDiagramForPicture and
 * diagramPictureTaken. Report creation gathers SVG conversion failures in m_pictureFailures while
 * the controller builds the report, then alerts once with the distinct reasons. Export and
 * database failures reach the user as an alert carrying the writer's reason. The preferred report
 * type lives in user defaults and is mirrored in the default-report toolbar button's text.
 */
#include "WindowOutputs.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>

#include "ExportFileType.h"
#include "ReportExporter.h"
#include "TDYStructuredReport.h"
#include "TDYStructuredReportDiagramView.h"
#include "TDYStructuredReportWindowController.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/ViewerController.h"

namespace CORVIA_FW_NS {

namespace {

// User-defaults key holding the preferred report type as an integer, compared only against
// ReportOutputTypeDICOMPDF.
const QString kTypeDefault = QStringLiteral("TandryPreferedTypeForReports");

n2::UserDefaults& outputDefaults() {
  return n2::UserDefaults::standard();
}

}  // namespace

WindowOutputs::WindowOutputs(TDYStructuredReportWindowController& controller)
    : m_controller(controller) {}

// ---------------------------------------------------------------------------------------------
// Report

void WindowOutputs::createReport(int outputType) {
  TDYStructuredReport* r = m_controller.report();
  // Without a report nothing is set, and the preferred type is left unchanged.
  if (!r) return;
  r->setWindowController(&m_controller);
  r->setSheetWindow(m_controller.m_window);
  r->setOutputType(outputType);
  // The type is remembered before the report is built, so it is kept even when creation later
  // fails.
  setReportDefaultType(outputType);
  // Cleared first so that only reasons appended by SVGDataFromPDFData until createReport returns
  // are told.
  m_pictureFailures.clear();
  m_controller.createReport();
  if (m_pictureFailures.isEmpty()) return;
  // The report goes on without the picture: the user knows before reading it.
  m_pictureFailures.removeDuplicates();
  m_controller.alertUser(m_controller.localizedString(QStringLiteral(
                             "The report is written without its diagram, which could not be "
                             "made.")),
                         m_pictureFailures.join(QLatin1Char('\n')));
  // Emptied again so the reasons do not carry over to the next report.
  m_pictureFailures.clear();
}

void WindowOutputs::createDefaultTypeReport() {
  // Any stored value other than DICOM PDF falls back to the plain PDF report.
  createReport(outputDefaults().integerForKey(kTypeDefault) == ReportOutputTypeDICOMPDF
                   ? ReportOutputTypeDICOMPDF
                   : ReportOutputTypePDF);
}

void WindowOutputs::setReportDefaultType(int type) {
  // An unchanged preference is neither rewritten nor relabelled on the toolbar.
  if (outputDefaults().contains(kTypeDefault) &&
      outputDefaults().integerForKey(kTypeDefault) == type)
    return;
  outputDefaults().setValue(kTypeDefault, type);
  updateDefaultReportButtonName();
}

QString WindowOutputs::nameForReportType(int type) const {
  return m_controller.localizedString(type == ReportOutputTypeDICOMPDF
                                          ? QStringLiteral("DICOM PDF Report")
                                          : QStringLiteral("PDF Report"));
}

void WindowOutputs::updateDefaultReportButtonName() {
  // The toolbar item may be absent; when present, its label follows the stored preference.
  if (QAction* item = m_controller.m_defaultReportToolbarItem)
    item->setText(nameForReportType(int(outputDefaults().integerForKey(kTypeDefault))));
}

QByteArray WindowOutputs::SVGDataFromPDFData(const QByteArray& pdf) {
  const kit::Result<QByteArray> svg = ReportExporter::SVGDataFromPDFData(pdf);
  // On success the bytes are returned; on failure the reason is logged and kept for the alert
  // after the report, and an empty array is returned.
  if (svg) return svg.value();
  N2LogError(
      QStringLiteral("%1: %2").arg(m_controller.methodName("SVGDataFromPDFData:"), svg.why()));
  m_pictureFailures << svg.why();
  return {};
}

// ---------------------------------------------------------------------------------------------
// Exports

void WindowOutputs::exportAs(int type, const QString& outputFilename) {
  const QString extension = ReportExporter::extensionForFileType(type);
  n2::SavePanelRequest request;
  // The panel is restricted only when the type has an extension.
  if (!extension.isEmpty()) request.allowedExtensions = {extension};
  // The proposed name may come from a patient's name: one plain file name, nothing more.
  QString name = TDYStructuredReport::sanitizedFileName(outputFilename);
  // The suggested name gets the type's extension, e.g. "report" and "pdf" give "report.pdf".
  if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
  request.suggestedName = name;
  request.parent = m_controller.m_window;
  const QString path = n2::userInteraction().runSavePanel(request);
  // A cancelled panel returns an empty path, sent on as result 0, which writeExport ignores.
  m_controller.exportPanelDidComplete(path, path.isEmpty() ? 0 : 1, type);
}

void WindowOutputs::exportPanelDidComplete(const QString& chosenPath, int result, int type) {
  // The diagram is prepared before writing and restored after it, in that order.
  m_controller.prepareDiagramForPicture(
      TDYStructuredReportWindowController::DiagramPicture::Export);
  writeExport(chosenPath, result, type);
  m_controller.diagramPictureTaken();
}

void WindowOutputs::writeExport(const QString& chosenPath, int result, int type) {
  // A cancel or an empty path writes nothing and tells nothing.
  if (result != 1 || chosenPath.isEmpty()) return;
  QString path = chosenPath;
  const QString extension = ReportExporter::extensionForFileType(type);
  // An extension the user typed that fits the format stays ("x.jpg" for JPEG).
  if (!extension.isEmpty() &&
      !ReportExporter::extensionFitsFileType(QFileInfo(path).suffix(), type))
    path += QLatin1Char('.') + extension;
  QWidget* view = m_controller.diagramView();
  const QString notWritten =
      m_controller.localizedString(QStringLiteral("The export could not be written."));
  // DICOM goes through writeDiagramImage on white, which already logs, so only the alert is added
  // here.
  if (type == ExportFileTypeDICOM) {
    const kit::Result<QString> written = writeDiagramImage(view, n2::Color::white(1), path);
    if (!written) m_controller.alertUser(notWritten, written.why());
    return;
  }
  // Only CSV receives the findings text with headers; every other type gets an empty string.
  kit::Result<QByteArray> bytes = ReportExporter::exportData(
      type, view,
      type == ExportFileTypeCSV ? m_controller.CSVStringIncludingHeaders(true) : QString());
  // A failed export becomes a failed write with the same reason, so one branch logs and alerts for
  // both.
  kit::Result<> written =
      bytes ? ReportExporter::writeFile(path, bytes.value()) : kit::Result<>::failure(bytes.why());
  if (!written) {
    // The user asked for the file: told, and logged.
    N2LogError(QStringLiteral("export not written to %1: %2").arg(path, written.why()));
    m_controller.alertUser(notWritten, written.why());
  }
}

kit::Result<QString> WindowOutputs::writeDiagramImage(QWidget* view, const n2::Color& background,
                                                      const QString& path) {
  // The image is tied to the window's viewer controller, diagram series and study.
  kit::Result<QString> written = ReportExporter::createDICOMImageFromView(
      view, background, path, m_controller.m_viewerController, m_controller.diagramSeriesID(),
      m_controller.diagramSeriesDescription(), m_controller.m_study);
  if (!written)
    N2LogError(QStringLiteral("%1: %2").arg(
        m_controller.methodName("createDICOMImageFromView:withBackgroundColor:toFile:"),
        written.why()));
  return written;
}

void WindowOutputs::addDiagramToDatabase() {
  m_controller.prepareDiagramForPicture(
      TDYStructuredReportWindowController::DiagramPicture::DatabaseImage);
  writeDiagramToDatabase();
  m_controller.diagramPictureTaken();
}

void WindowOutputs::writeDiagramToDatabase() {
  QWidget* view = m_controller.diagramView();
  // Only a TDYStructuredReportDiagramView has its transform recomputed to fit its whole bounds
  // before the picture.
  if (auto* diagram = qobject_cast<TDYStructuredReportDiagramView*>(view))
    diagram->computeTransformForBounds(diagram->bounds());
  // The user asked for it and waits for it in the database: a failure is told, with its reason.
  const kit::Result<QString> written = writeDiagramImage(view, n2::Color::white(1), QString());
  if (!written)
    m_controller.alertUser(m_controller.localizedString(
                               QStringLiteral("The diagram could not be added to the database.")),
                           written.why());
}

void WindowOutputs::copyToClipboard() {
  m_controller.prepareDiagramForPicture(
      TDYStructuredReportWindowController::DiagramPicture::Clipboard);
  copyDiagramToClipboard();
  m_controller.diagramPictureTaken();
}

void WindowOutputs::copyDiagramToClipboard() {
  QWidget* view = m_controller.diagramView();
  // Without a view the clipboard is left as it was.
  if (!view) return;
  const QImage image = ReportExporter::imageOfView(view);
  // The clipboard takes ownership of the mime data; it offers both an image and a PDF of the view.
  auto* mime = new QMimeData;
  mime->setImageData(image);
  mime->setData(QStringLiteral("application/pdf"), ReportExporter::pdfDataOfView(view));
  QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace CORVIA_FW_NS
