#pragma once
// One report output the user asked for, from its page loading to the written file: a PDF file
// placed through the save panel, or a DICOM encapsulated PDF put into the database's incoming
// folder for the host to import. An output belongs to the plug-in, not to the report or the
// window that asked for it: the report hands it its page and everything the output needs to
// finish (names, study, page decoration, the plug-in's texts) and is free to go, so a window
// closed or switched to another patient meanwhile loses nothing. Each output is registered with
// the program's PendingOutputs, which the quit waits for, until it has written its file or told
// the user why not (an alert on the report's window while that is open, else one that names the
// report). A cancelled save panel ends it with neither, and so does the quit that lets it go
// (cancel: nothing of it is written from then on).
//
// Each output prints its own page: a second report asked for while the first is loading or
// printing is a second output, and both are written.
//
// Main thread only. Needs a QGuiApplication.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "PdfDecorator.h"
#include "ReportFrameworkNamespace.h"
#include "TDYStructuredReport.h"
#include "foundation/Bundle.h"

class DicomStudy;
class QTemporaryFile;
class QWidget;

namespace CORVIA_FW_NS {

class ReportPrinter;

class ReportOutput : public QObject {
  Q_OBJECT
 public:
  struct Request {
    ReportOutputType type = ReportOutputTypeNone;
    // The report's output file name (TDYStructuredReport::outputFilename: the patient and the
    // report type), already one plain file name; and how the user knows this output (the quit's
    // question names it).
    QString fileName;
    QString description;
    DicomStudy* study = nullptr;  // where a DICOM PDF goes (owned by the host database)
    PdfDecorator::Options decoration;
    QWidget* window = nullptr;  // the report window (save panel, alerts), while it is open
    n2::Bundle bundle;          // the plug-in's texts
    int writeDelayMs = 0;       // from the page's load to its write
    // What the page shows from files outside itself, kept until the output is over.
    std::shared_ptr<void> pageResources;
  };

  // Takes over `printer` (and `pageFile`, the page it loads, kept until it has loaded) and writes
  // its page as `request` asks: `writeDelayMs` after the page finished loading, or, when
  // `loaded`, at the next turn of the event loop. A PDF's save panel comes at once (once the
  // event being handled is over), the page loading meanwhile; the PDF is written when both the
  // user has answered and the page is ready.
  static ReportOutput* start(Request request, ReportPrinter* printer,
                             std::unique_ptr<QTemporaryFile> pageFile, bool loaded);
  // This plug-in's outputs not over yet, oldest first.
  static QList<ReportOutput*> inProgress();

  ReportOutputType type() const { return m_request.type; }
  const QString& description() const { return m_request.description; }

  // Prints the page `printer` has loaded into a decorated PDF (header and footer stamped,
  // `prepared` when it fits) and writes it whole at `path` (kit::writeFileWhole). `done` runs
  // later on the main thread: whether it was written, and why not (logged). When `wanted` (if
  // given) answers false as the print is back, nothing is written and `done` does not run.
  static void printToFile(ReportPrinter* printer, const QString& path,
                          const PdfDecorator::Options& decoration,
                          std::shared_ptr<PdfDecorator::PreparedOverlay> prepared,
                          std::function<bool()> wanted,
                          std::function<void(bool written, const QString& why)> done);
  // The decoration painted ahead for the pages the plug-in printed last, or null before its first
  // print.
  static std::shared_ptr<PdfDecorator::PreparedOverlay> prepareDecoration(
      const PdfDecorator::Options& decoration);
  // Opens a written PDF with the user's program; when none starts, the user is told where it
  // is (in the plug-in's words given its bundle; over `sheetParent`, when there is one).
  static void openWrittenFile(const QString& path, const n2::Bundle* bundle,
                              QPointer<QWidget> sheetParent);

 signals:
  // The page finished loading (ok false: it could not be loaded).
  void pageLoaded(bool ok);
  // The page is ready to be written (a PDF is printed then, or once the user answered its save
  // panel).
  void writeStarted();
  // The PDF file, or the DICOM file placed in the incoming folder.
  void written(const QString& path);
  // The user has been told why it was not written.
  void failed(const QString& reason);
  // Over, whichever way (deleted later).
  void finished();

 private:
  ReportOutput(Request request, ReportPrinter* printer, std::unique_ptr<QTemporaryFile> pageFile);
  ~ReportOutput() override;
  void onPageLoaded(bool ok);
  // The save panel of a PDF.
  void askWhere();
  void write();
  void writePdf();
  void writeDicomPdf();
  void succeed(const QString& path);
  void fail(const QString& reason);
  void finish();
  // The quit let it go: over, nothing written or told.
  void cancel();
  // Whether what the print brings back is still to be written.
  std::function<bool()> stillWanted() const;
  QWidget* alertWindow() const;

  Request m_request;
  QPointer<QWidget> m_window;
  bool m_hadWindow = false;
  ReportPrinter* m_printer = nullptr;  // a child
  std::unique_ptr<QTemporaryFile> m_pageFile;
  std::shared_ptr<PdfDecorator::PreparedOverlay> m_prepared;
  quint64 m_pending = 0;          // the PendingOutputs number
  std::optional<QString> m_path;  // where the user puts the PDF
  bool m_loadSeen = false;
  bool m_writing = false;
  bool m_over = false;
};

}  // namespace CORVIA_FW_NS
