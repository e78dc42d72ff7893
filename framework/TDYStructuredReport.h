#pragma once
// The report document of a report plug-in: fills the plug-in's HTML template with the values its
// subclass supplies, renders the page off screen and writes it as a PDF file (through a save
// panel) or as a DICOM encapsulated PDF that the host imports into the study.
//
// Subclasses (one per plug-in) override the five hooks: templateDirectoryName, templateFilename,
// reportTypeName, filesToCopyToLibrary and contentDictionnary.
//
// Calling order: the window controller sets dicomStudy, windowController, the output type and
// the subclass's own values, then calls createReport. The page loads asynchronously; the write
// runs writeDelayMs() after the load, and only the first write after an output type was set
// does anything (it puts the output type back to None). outputWritten or outputFailed tells
// the end; a cancelled save panel ends with neither.
//
// An output asked for (the output type set when createReport runs) is handed, with its page, to
// a ReportOutput of its own, which belongs to the plug-in: it goes on to its written file or its
// alert whatever becomes of this report and its window (closed, switched to another patient,
// deleted), the program's quit waits for it, and a report asked for again meanwhile is an
// output of its own, written as well. This report relays the signals of its outputs while it
// lives. Without an output type the page loads in the report's own page (writeReport and
// saveAsPDFAtPath print that one).
//
// Templates live in the user's template folder (XDG data folder + "/Corvia/<folder>"), copied
// there from the plug-in bundle on first use; a template the user edited there is never
// replaced.
//
// Main thread only. Needs a QGuiApplication (the web engine and PDF fonts).

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "PdfDecorator.h"
#include "ReportFrameworkNamespace.h"
#include "ReportMarkup.h"
#include "foundation/Bundle.h"
#include "foundation/Color.h"

class DicomStudy;
class QTemporaryFile;

namespace CORVIA_FW_NS {

class ReportOutput;
class ReportPrinter;
class TDYStructuredReportWindowController;

// The report's pending output; also, with DICOMPDF meaning DICOM PDF and anything else PDF, the
// user's preferred report type.
enum ReportOutputType : int {
  ReportOutputTypeNone = 0,
  ReportOutputTypePDF = 1,
  ReportOutputTypeDICOMPDF = 2,
};

class TDYStructuredReport : public QObject {
  Q_OBJECT
 public:
  explicit TDYStructuredReport(QObject* parent = nullptr);
  ~TDYStructuredReport() override;

  // ---- Properties ----

  // The off-screen page that renders the report (created on first use).
  ReportPrinter* webView();

  // Not owned. The save panel is shown on `sheetWindow` (the report window) when set.
  TDYStructuredReportWindowController* windowController() const { return m_windowController; }
  void setWindowController(TDYStructuredReportWindowController* controller) {
    m_windowController = controller;
  }
  QWidget* sheetWindow() const { return m_sheetWindow; }
  void setSheetWindow(QWidget* window) { m_sheetWindow = window; }

  QString htmlString() const { return m_htmlString; }
  void setHtmlString(const QString& html) { m_htmlString = html; }
  QString headerString() const { return m_headerString; }
  void setHeaderString(const QString& header) { m_headerString = header; }

  // Not owned: studies belong to the host database and live as long as it.
  DicomStudy* dicomStudy() const { return m_dicomStudy; }
  void setDicomStudy(DicomStudy* study) { m_dicomStudy = study; }

  // The report language: a translation folder name of the plug-in bundle.
  // The language the report is written in (texts, dates): the one set (the window sets its own
  // when it opens and at each switch), else the plug-in's report language
  // (kit::effectiveReportLanguage). A language set that the bundle has no table for counts as
  // none.
  QString language() const;
  void setLanguage(const QString& language) { m_language = language; }

  ReportOutputType outputType() const { return m_outputType; }
  void setOutputType(ReportOutputType type) { m_outputType = type; }
  void setOutputType(int type) { m_outputType = ReportOutputType(type); }

  // ---- Hooks for subclasses ----

  virtual QString templateDirectoryName() const;  // "TDYStructuredReport"
  virtual QString templateFilename() const;       // "" (no template)
  virtual QString reportTypeName() const;         // report-language "Radiology Report"
  // Paths of the template files (HTML, pictures, style sheets) shipped in the plug-in bundle.
  virtual QStringList filesToCopyToLibrary() const;
  // Keys to QString (text: escaped), ReportMarkup (inserted as is) or QVariantList of
  // QVariantMap rows; other values are ignored. See ReportTemplate.h.
  virtual QVariantMap contentDictionnary();
  // The plug-in's bundle (string tables, templates). Default: the bundle of the plug-in this
  // framework copy is compiled into.
  virtual n2::Bundle bundle() const;
  // Whether the values the report was given can be printed whole; false, with the reason, stops
  // createReport with the alert (a picture the page would show could not be written) [true].
  virtual bool canPrintWhole(QString* why);
  // What the filled page shows from files outside itself (pictures in a folder of the report's),
  // kept alive by each output until it is over, since the report may go before [none].
  virtual std::shared_ptr<void> pageResources() const;

  // ---- Template engine ----

  // XDG data folder + "/Corvia/" + templateDirectoryName(), created when missing. Logs
  // "***** folder doesn't exist : %@" when it cannot be created; returns the path anyway.
  QString templateDirectoryPath() const;
  // Copies each of filesToCopyToLibrary() that is not in the template folder yet.
  void copyFilesToLibrary() const;
  static QString convertStringToHTMLToken(const QString& key);
  // Fills the template into htmlString(). The page leaves out what would print characters in
  // another order than typed or as stray glyphs (n2::string::cleanedText: direction overrides,
  // controls, U+FFFE/U+FFFF), wherever it came from; one log line says what. The template is
  // the template folder's copy, else (a link to nothing, unreadable or empty) the one the
  // plug-in ships, logged; false with `why` (and an empty page) when neither can be read.
  bool generateHTMLString(QString* why = nullptr);
  // The page-header text of printed pages into headerString(), cleaned the same way.
  void generateHeaderString();
  // Copies the templates, then opens the template folder in the file viewer.
  void showReportTemplate();

  // The class that hides a section of a template (the templates' style sheets define it).
  static QString hiddenClass() { return QStringLiteral("corvia_hidden"); }
  static QString stringForSVGData(const QByteArray& svg);
  static QString CSSColorStringForColor(const n2::Color& color);
  // Medium date and short time (dateFormatter), and medium date alone
  // (dateFormatterWithoutTime), in the locale of the report language. Empty for invalid input.
  QString formatDateTime(const QDateTime& dateTime) const;
  QString formatDate(const QDate& date) const;
  static QString mediumDateFormat(const QLocale& locale);

  // Text of `key` in the string table of the report's language(); the key itself when
  // untranslated.
  QString reportLanguageString(const QString& key) const;
  // The same in the plug-in's report language (kit::effectiveReportLanguage: its open report's).
  static QString reportLanguageString(const n2::Bundle& bundle, const QString& key);

  // ---- Rendering and output ----

  // Fills the page, writes it to a file in the template folder and starts loading it.
  void createReport();
  // Writes the pending output (see the class comment) with the page the report loaded last;
  // does nothing when it is None or no page was loaded.
  void writeReport();
  // Whether an output this report handed on is not over yet.
  bool hasOutputInProgress() const;
  // Prints the loaded page to a decorated PDF at `path`, written whole. Asynchronous: `done` gets
  // whether the file was written. A failure is logged and shown to the user. When
  // `openCreatedFile`, the written file is opened with the user's PDF program; when none can be
  // started, that is logged and the user is told where the file is (the write still counts).
  // outputWritten follows a write only without `done`.
  void saveAsPDFAtPath(const QString& path, bool openCreatedFile,
                       std::function<void(bool ok)> done = {});
  // "<patient name> <report type name>".
  QString outputFilename() const;
  // `name` made safe as one file name: no '/', control or NUL characters, no leading dot,
  // not empty, at most 200 bytes in UTF-8.
  static QString sanitizedFileName(const QString& name);

  // The delay between the page load and the write: 100 ms (1000 ms in the older revision).
  static int writeDelayMs();
  // The page layout of a report PDF: the application's paper, margins in points top 25,
  // bottom 20, left 12, right 12, plus the header and footer bands.
  static QPageLayout reportPageLayout();
  // Header and footer of the printed pages.
  PdfDecorator::Options decorationOptions() const;
  // The address the footer "Made with Corvia" links to.
  static QString makerWebSite();
  // The page at `path` of that site ("manuals/tavi/index.html"): the two joined by one slash,
  // whichever of them brings its own.
  static QString makerWebPage(const QString& path);

 signals:
  // The page finished loading (ok false: it could not be loaded).
  void pageLoaded(bool ok);
  // A report was written: the PDF file, or the DICOM file placed in the incoming folder.
  void outputWritten(const QString& path);
  // A write failed; the user has been told.
  void outputFailed(const QString& reason);

 private:
  // The template's text and where it was read (see generateHTMLString); false with `why`.
  bool readTemplate(QString* text, QString* path, QString* why) const;
  void onPageLoaded(bool ok);
  void fail(const QString& reason);
  // Hands the output asked for, with the report's page (loading, or `loaded`), to a
  // ReportOutput; the report takes a new page for its next load.
  void handOutput(bool loaded);
  // Opens a written report with the user's PDF program; when none starts, logs it and tells
  // the user (on the report's window, while the report is there) where the file is.
  static void openWrittenFile(const QPointer<TDYStructuredReport>& report, const QString& path);

  QPointer<ReportPrinter> m_printer;
  std::unique_ptr<QTemporaryFile> m_pageFile;
  TDYStructuredReportWindowController* m_windowController = nullptr;
  QPointer<QWidget> m_sheetWindow;
  QString m_htmlString;
  QString m_headerString;
  DicomStudy* m_dicomStudy = nullptr;
  QString m_language;
  ReportOutputType m_outputType = ReportOutputTypeNone;
  quint64 m_loadGeneration = 0;    // counts createReport's loads
  QList<ReportOutput*> m_outputs;  // handed on and not over yet, oldest first
};

}  // namespace CORVIA_FW_NS
