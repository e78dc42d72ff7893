#pragma once
// What a report window writes for the user: the report (PDF, DICOM PDF, the preferred type),
// the exports through the save panel (the diagram as PDF, TIFF, JPEG, PNG or DICOM, the findings
// as CSV), the diagram added to the database, the clipboard. Each reaches its file or the
// database, or the user is told on the window why not, with the writer's reason (an alert and a
// log line). Files are written whole (kit::writeFileWhole, the host's SafeFile); a report goes on
// in a ReportOutput of its own, which outlives the window.
//
// The window controller's actions and hooks of the same names forward here; the controller's
// hooks (diagramView, CSVStringIncludingHeaders, report, createReport, prepareDiagramForPicture
// ...) are what it asks for. Main thread only.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "ReportFrameworkNamespace.h"
#include "foundation/Color.h"
#include "kit/Result.h"

class QWidget;

namespace CORVIA_FW_NS {

class TDYStructuredReportWindowController;

class WindowOutputs {
 public:
  explicit WindowOutputs(TDYStructuredReportWindowController& controller);

  // ---- Report ----
  // Sets the report's output type, window and study, remembers the type as the user's preferred
  // one, and has the window create its report. A picture of the report that could not be made
  // (the diagram's SVG) is told once, after.
  void createReport(int outputType);
  // The preferred type's report (the user default "TandryPreferedTypeForReports").
  void createDefaultTypeReport();
  void setReportDefaultType(int type);
  QString nameForReportType(int type) const;
  void updateDefaultReportButtonName();
  // The PDF converted to SVG by the host; empty when it fails (logged, and told after the
  // report that asked for it).
  QByteArray SVGDataFromPDFData(const QByteArray& pdf);

  // ---- Exports ----
  void exportAs(int type, const QString& outputFilename);
  // Writes the export chosen in the save panel (result 1), the diagram's controls hidden.
  void exportPanelDidComplete(const QString& chosenPath, int result, int type);
  // createDICOMImageFromView with why it failed (logged).
  kit::Result<QString> writeDiagramImage(QWidget* view, const n2::Color& background,
                                         const QString& path);
  void addDiagramToDatabase();
  void copyToClipboard();

 private:
  void writeExport(const QString& chosenPath, int result, int type);
  void writeDiagramToDatabase();
  void copyDiagramToClipboard();

  TDYStructuredReportWindowController& m_controller;
  // Pictures of the report being made that could not be made, told once the report is asked for.
  QStringList m_pictureFailures;
};

}  // namespace CORVIA_FW_NS
