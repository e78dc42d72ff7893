#include "ReportOutput.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <vector>

#include "ReportPrinter.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/PendingOutputs.h"
#include "host/ProgramApplication.h"
#include "host/SafeFile.h"
#include "kit/FileWrites.h"
#include "kit/Format.h"

namespace CORVIA_FW_NS {

namespace {

// The outputs of this plug-in not over yet (main thread).
QList<ReportOutput*>& outputs() {
  static QList<ReportOutput*> list;
  return list;
}

// The page boxes of the last report this plug-in printed (main thread): a report is most likely
// printed on the same paper with as many pages as the one before, so its decoration can be
// painted before the print ends.
std::vector<PdfDecorator::PageBox>& lastPrintedPages() {
  static std::vector<PdfDecorator::PageBox> pages;
  return pages;
}

}  // namespace

ReportOutput* ReportOutput::start(Request request, ReportPrinter* printer,
                                  std::unique_ptr<QTemporaryFile> pageFile, bool loaded) {
  auto* output = new ReportOutput(std::move(request), printer, std::move(pageFile));
  if (output->m_request.type == ReportOutputTypePDF) {
    // The save panel comes at once, while the page loads and waits for its write: both took
    // seconds on a busy machine, with nothing on the screen. Never from within the start (the
    // report connects to the output after it), nor from within a modal panel shown meanwhile
    // (an alert of the same click): once the event being handled is over.
    QTimer::singleShot(0, output, [self = QPointer<ReportOutput>(output)] {
      ProgramApplication::runBetweenTurns([self] {
        if (self) self->askWhere();
      });
    });
  }
  if (loaded) {
    output->m_loadSeen = true;
    QTimer::singleShot(0, output, &ReportOutput::write);
  } else {
    connect(printer, &ReportPrinter::loadFinished, output, &ReportOutput::onPageLoaded);
  }
  return output;
}

ReportOutput::ReportOutput(Request request, ReportPrinter* printer,
                           std::unique_ptr<QTemporaryFile> pageFile)
    : m_request(std::move(request)),
      m_window(m_request.window),
      m_hadWindow(m_request.window != nullptr),
      m_printer(printer),
      m_pageFile(std::move(pageFile)) {
  m_request.window = nullptr;  // m_window follows it
  m_printer->setParent(this);
  outputs().append(this);
  m_pending =
      PendingOutputs::shared().begin(m_request.description, [self = QPointer<ReportOutput>(this)] {
        if (self) self->cancel();
      });
}

ReportOutput::~ReportOutput() {
  // Ended whichever way: never left counted as pending.
  if (!m_over) {
    outputs().removeAll(this);
    PendingOutputs::shared().end(m_pending);
  }
}

QList<ReportOutput*> ReportOutput::inProgress() {
  return outputs();
}

void ReportOutput::onPageLoaded(bool ok) {
  // The page loads once; a later finished load (none is asked for) writes nothing more.
  if (m_loadSeen) return;
  m_loadSeen = true;
  // The delay counts from the load, whatever the listeners of pageLoaded do meanwhile (one may
  // turn the event loop).
  QTimer::singleShot(m_request.writeDelayMs, this, &ReportOutput::write);
  // The engine holds the page now; the file would only linger in the user's template folder.
  m_pageFile.reset();
  // The decoration is painted while the page waits for its write and prints, off this thread.
  if (ok) m_prepared = prepareDecoration(m_request.decoration);
  emit pageLoaded(ok);
}

std::shared_ptr<PdfDecorator::PreparedOverlay> ReportOutput::prepareDecoration(
    const PdfDecorator::Options& decoration) {
  if (lastPrintedPages().empty()) return nullptr;
  return std::make_shared<PdfDecorator::PreparedOverlay>(lastPrintedPages(), decoration);
}

void ReportOutput::write() {
  if (m_writing) return;
  m_writing = true;
  emit writeStarted();
  if (m_request.type == ReportOutputTypePDF)
    writePdf();
  else if (m_request.type == ReportOutputTypeDICOMPDF)
    writeDicomPdf();
  else
    finish();
}

void ReportOutput::askWhere() {
  if (m_over || m_path) return;
  n2::SavePanelRequest panel;
  panel.suggestedName = m_request.fileName + QStringLiteral(".pdf");
  panel.allowedExtensions = {QStringLiteral("pdf")};
  panel.parent = m_window;
  QString path = n2::userInteraction().runSavePanel(panel);
  if (m_over) return;  // let go while the panel was up
  if (path.isEmpty()) {
    // The user cancelled: nothing was asked for any more.
    finish();
    return;
  }
  if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
  m_path = path;
  // The page was ready before the user answered: written now.
  if (m_writing) writePdf();
}

void ReportOutput::writePdf() {
  // The user has not answered the save panel yet: written once the answer comes.
  if (!m_path) return;
  const QString path = *m_path;
  printToFile(m_printer, path, m_request.decoration, std::move(m_prepared), stillWanted(),
              [self = QPointer<ReportOutput>(this), path](bool written, const QString& why) {
                if (!self) return;
                if (!written) {
                  self->fail(why);
                  return;
                }
                {
                  const PendingOutputs::Asking asking;
                  openWrittenFile(path, &self->m_request.bundle, self->alertWindow());
                }
                self->succeed(path);
              });
}

std::function<bool()> ReportOutput::stillWanted() const {
  return [self = QPointer<const ReportOutput>(this)] { return self && !self->m_over; };
}

void ReportOutput::writeDicomPdf() {
  DicomStudy* study = m_request.study;
  if (!study || !DicomDatabase::activeLocalDatabase()) {
    fail(QStringLiteral("there is no study or no database to add the report to"));
    return;
  }
  // A private folder (mode 0700) for the intermediate PDF: no fixed or guessable name in a
  // shared temporary folder. It goes with everything in it when the write is over.
  auto folder = std::make_shared<QTemporaryDir>();
  if (!folder->isValid()) {
    fail(QStringLiteral("no temporary folder: %1").arg(folder->errorString()));
    return;
  }
  const QString base = m_request.fileName;
  const QString pdfPath = folder->filePath(base + QStringLiteral(".pdf"));
  printToFile(m_printer, pdfPath, m_request.decoration, std::move(m_prepared), stillWanted(),
              [self = QPointer<ReportOutput>(this), folder, pdfPath, base, study](
                  bool written, const QString& why) {
                if (!self) return;
                if (!written) {
                  self->fail(why);
                  return;
                }
                DicomDatabase* database = DicomDatabase::activeLocalDatabase();
                if (!database) {
                  self->fail(QStringLiteral("there is no database to add the report to"));
                  return;
                }
                const QString incoming = database->incomingDirPath();
                // Never replace a file waiting in the incoming folder: take the first free name,
                // and try the next when another writer took it in the meantime.
                QString destination;
                for (int attempt = 0; attempt < 5; ++attempt) {
                  destination = SafeFile::freeName(incoming, base, QStringLiteral(".dcm"));
                  QString writtenPath;
                  if (study->transformPdfAtPath(pdfPath, destination, &writtenPath)) {
                    self->succeed(writtenPath.isEmpty() ? destination : writtenPath);
                    return;
                  }
                  if (!QFileInfo::exists(destination)) break;
                }
                // The converter logs its own reason; the one the user can act on, a full disk, is
                // told (the DICOM file holds the whole PDF, so a folder without room for it is
                // full).
                const qint64 size = QFileInfo(pdfPath).size();
                self->fail(kit::diskIsFull(destination, size, 0)
                               ? kit::writeFailureReason(destination, size, 0)
                               : QStringLiteral("the report could not be converted to DICOM"));
              });
}

void ReportOutput::printToFile(ReportPrinter* printer, const QString& path,
                               const PdfDecorator::Options& decoration,
                               std::shared_ptr<PdfDecorator::PreparedOverlay> prepared,
                               std::function<bool()> wanted,
                               std::function<void(bool, const QString&)> done) {
  printer->printToPdf(
      TDYStructuredReport::reportPageLayout(),
      [path, decoration, done, wanted, prepared = std::move(prepared)](const QByteArray& body) {
        if (wanted && !wanted()) return;  // let go meanwhile: nothing is written
        QString reason;
        bool written = false;
        if (body.isEmpty()) {
          reason = QStringLiteral("printing failed");
        } else {
          QString error;
          std::vector<PdfDecorator::PageBox> pages;
          QByteArray pdf = PdfDecorator::decorate(body, decoration, &error, prepared.get(), &pages);
          if (!pages.empty()) lastPrintedPages() = pages;
          if (pdf.isEmpty()) {
            // An undecorated report is better than none.
            n2::logLine(QStringLiteral("******* EXCEPTION: page decoration failed: %1").arg(error));
            pdf = body;
          }
          const kit::Result<> whole = kit::writeFileWhole(path, pdf);
          written = whole.ok();
          reason = whole.why();
        }
        if (!written) n2::logLine(QStringLiteral("******* EXCEPTION: %1").arg(reason));
        done(written, reason);
      });
}

void ReportOutput::succeed(const QString& path) {
  emit written(path);
  finish();
}

QWidget* ReportOutput::alertWindow() const {
  return m_window && m_window->isVisible() ? m_window.data() : nullptr;
}

void ReportOutput::fail(const QString& reason) {
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  if (m_hadWindow && !alertWindow()) {
    // Its window is gone (closed, or switched to another patient): the alert names the report.
    alert.messageText = kit::fillFormat(
        m_request.bundle.localizedString(QStringLiteral("The report \u201C%@\u201D could not be "
                                                        "written.")),
        QStringList{m_request.description});
  } else {
    alert.messageText =
        m_request.bundle.localizedString(QStringLiteral("The report could not be written."));
  }
  alert.informativeText = reason;
  alert.sheetParent = alertWindow();
  {
    const PendingOutputs::Asking asking;
    n2::userInteraction().runAlert(alert);
  }
  emit failed(reason);
  finish();
}

void ReportOutput::openWrittenFile(const QString& path, const n2::Bundle* bundle,
                                   QPointer<QWidget> sheetParent) {
  // The report is written all the same: when no program shows it, the user is told where it
  // lies (in the plug-in's words when it is still there).
  n2::Alert unopened;
  unopened.style = n2::AlertStyle::Warning;
  if (bundle) {
    unopened.messageText = bundle->localizedString(
        QStringLiteral("The report was saved, but it could not be opened."));
    unopened.informativeText =
        bundle
            ->localizedString(QStringLiteral("No program to show PDF files could be started. The "
                                             "report is in %1."))
            .arg(path);
  }
  unopened.sheetParent = sheetParent;
  n2::userInteraction().openUrl(QUrl::fromLocalFile(path).toString(), unopened);
}

void ReportOutput::cancel() {
  if (m_over) return;
  // Its page goes with it (one printing is left to its print, whose result nobody takes).
  finish();
}

void ReportOutput::finish() {
  if (m_over) return;
  m_over = true;
  outputs().removeAll(this);
  PendingOutputs::shared().end(m_pending);
  emit finished();
  deleteLater();
}

}  // namespace CORVIA_FW_NS

#include "moc_ReportOutput.cpp"
