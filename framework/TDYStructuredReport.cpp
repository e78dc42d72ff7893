#include "TDYStructuredReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <cerrno>

#include "ReportOutput.h"
#include "ReportPrinter.h"
#include "ReportTemplate.h"
#include "foundation/Alerts.h"
#include "foundation/LocalizedMarkers.h"
#include "foundation/Log.h"
#include "foundation/StringEscaping.h"
#include "foundation/StringExtensions.h"
#include "foundation/WholeFile.h"
#include "host/CorviaPlugin.h"
#include "host/DicomStudy.h"
#include "host/Reports.h"
#include "kit/FileWrites.h"
#include "kit/Format.h"
#include "kit/Strings.h"

#ifndef CORVIA_WEB_SITE
#define CORVIA_WEB_SITE "https://www.corvia.example/"
#endif

namespace CORVIA_FW_NS {

namespace {

constexpr qreal kHeaderHeight = 10;
constexpr qreal kFooterHeight = 10;
const QMarginsF kPageMargins(12, 25, 12, 20);  // left, top, right, bottom, in points

// What the report prints comes partly from outside (pasted into the conclusion or a comment,
// read from DICOM): a direction override would print characters in another order than they
// were typed, and a control or non-character as a stray glyph. They are left out, in one log
// line per text.
QString printableText(const QString& text, const char* what) {
  n2::string::TextCleaning cleaning;
  QString printable = n2::string::cleanedText(text, &cleaning);
  if (cleaning.changed())
    N2LogError(QStringLiteral("%1: %2").arg(QLatin1String(what), cleaning.description()));
  return printable;
}

}  // namespace

TDYStructuredReport::TDYStructuredReport(QObject* parent) : QObject(parent) {
  // Empty: the report language of the moment (language()).
  m_language = kit::reportLanguage();
}

QString TDYStructuredReport::language() const {
  // A language the plug-in has no table for (an old or damaged setting) would give the report
  // its texts from one table and its dates in another language: the one in force is used.
  if (!m_language.isEmpty() && bundle().languageBundle(m_language)) return m_language;
  return kit::effectiveReportLanguage(bundle());
}

TDYStructuredReport::~TDYStructuredReport() {
  if (m_printer) {
    m_printer->stop();
    delete m_printer;
  }
}

ReportPrinter* TDYStructuredReport::webView() {
  if (!m_printer) {
    m_printer = new ReportPrinter(this);
    connect(m_printer, &ReportPrinter::loadFinished, this, &TDYStructuredReport::onPageLoaded);
  }
  return m_printer;
}

// ---- Hooks ----

QString TDYStructuredReport::templateDirectoryName() const {
  return QStringLiteral("TDYStructuredReport");
}

QString TDYStructuredReport::templateFilename() const {
  return QLatin1String("");
}

QString TDYStructuredReport::reportTypeName() const {
  return reportLanguageString(QStringLiteral("Radiology Report"));
}

QStringList TDYStructuredReport::filesToCopyToLibrary() const {
  return {};
}

QVariantMap TDYStructuredReport::contentDictionnary() {
  return {};
}

n2::Bundle TDYStructuredReport::bundle() const {
  return corviaPluginBundle();
}

// ---- Template engine ----

QString TDYStructuredReport::templateDirectoryPath() const {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString path = QDir(base).filePath(QStringLiteral("Corvia/") + templateDirectoryName());
  if (!QFileInfo::exists(path)) QDir().mkpath(path);
  if (!QFileInfo(path).isDir())
    n2::logLine(QStringLiteral("***** folder doesn't exist : %1").arg(path));
  return path;
}

void TDYStructuredReport::copyFilesToLibrary() const {
  const QStringList files = filesToCopyToLibrary();
  if (files.isEmpty()) return;
  const QDir folder(templateDirectoryPath());
  for (const QString& file : files) {
    const QString destination = folder.filePath(QFileInfo(file).fileName());
    // An existing file is the user's (possibly edited) template: never replace it.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) continue;
    QFile source(file);
    if (!source.copy(destination))
      n2::logLine(QStringLiteral("***** report template file %1 not copied to %2: %3")
                      .arg(file, destination, source.errorString()));
  }
}

bool TDYStructuredReport::readTemplate(QString* text, QString* path, QString* why) const {
  const QString name = templateFilename();
  // A report without a template prints its empty page.
  if (name.isEmpty()) return true;
  const auto read = [text](const QString& file, QString* error) {
    QFile f(file);
    if (!QFileInfo(file).isFile()) {
      *error = QFileInfo(file).isSymLink() ? QStringLiteral("a link to nothing")
                                           : QStringLiteral("not a file");
    } else if (!f.open(QIODevice::ReadOnly)) {
      *error = f.errorString();
    } else {
      *text = QString::fromUtf8(f.readAll());
      if (!text->trimmed().isEmpty()) return true;
      *error = QStringLiteral("empty");
    }
    return false;
  };
  *path = QDir(templateDirectoryPath()).filePath(name);
  QString error;
  if (read(*path, &error)) return true;
  // The user's copy did not load: the one the plug-in ships, said in the log.
  for (const QString& shipped : filesToCopyToLibrary()) {
    if (QFileInfo(shipped).fileName() != name) continue;
    QString shippedError;
    if (!read(shipped, &shippedError)) break;
    n2::logLine(QStringLiteral("***** report template %1 cannot be read (%2); the plug-in's own "
                               "template %3 is used")
                    .arg(*path, error, shipped));
    *path = shipped;
    return true;
  }
  *why = QStringLiteral("the report template %1 cannot be read (%2)").arg(*path, error);
  n2::logLine(QStringLiteral("***** ") + *why);
  text->clear();
  return false;
}

QString TDYStructuredReport::convertStringToHTMLToken(const QString& key) {
  return ReportTemplate::keyMarker(key);
}

bool TDYStructuredReport::generateHTMLString(QString* why) {
  copyFilesToLibrary();
  QString text, templatePath, error;
  const bool read = readTemplate(&text, &templatePath, &error);
  if (why) *why = error;

  if (!text.isEmpty()) {
    const n2::Bundle pluginBundle = bundle();
    // The older revision resolves with quotation-mark escaping on; the current one only escapes
    // markers written behind "JS:".
    text = n2::resolveNSLocalizedStringsForLanguage(text, language(), &pluginBundle,
                                                    CORVIA_FW_OLD_REVISION != 0);
    text = ReportTemplate::insertBaseAddress(text, QFileInfo(templatePath).absolutePath());
    // The host's study fields go into the template before the report's own values, so that
    // text the user typed ("{{name}}" in a conclusion) is printed as typed, never substituted.
    Reports::searchAndReplaceFieldsFromStudy(m_dicomStudy, text);
    text = ReportTemplate::fill(text, contentDictionnary());
  }

  m_htmlString = text.isNull() ? QLatin1String("") : printableText(text, "report page");
  return read;
}

void TDYStructuredReport::generateHeaderString() {
  QString name;
  QString rest;
  if (m_dicomStudy) {
    // The name cleaned on its own and then set apart: a right-to-left name leaves the order of
    // the rest of the header as it is.
    name = n2::string::isolatedForDisplay(
        printableText(m_dicomStudy->name(), "patient name in the report page header"));
    const QString birth = formatDate(m_dicomStudy->dateOfBirth());
    if (!birth.isEmpty()) rest += QStringLiteral(" (%1)").arg(birth);
  }
  rest += QStringLiteral(" - %1").arg(reportTypeName());
  if (m_dicomStudy) {
    const QString date = formatDateTime(m_dicomStudy->date());
    if (!date.isEmpty())
      rest += QStringLiteral(" - %1 %2")
                  .arg(n2::string::withColon(reportLanguageString(QStringLiteral("Study Date")),
                                             language()),
                       date);
  }
  m_headerString = name + printableText(rest, "report page header");
}

void TDYStructuredReport::showReportTemplate() {
  copyFilesToLibrary();
  // Linux file viewers cannot be asked to select a file; the folder is opened instead.
  n2::userInteraction().openUrl(QUrl::fromLocalFile(templateDirectoryPath()).toString());
}

QString TDYStructuredReport::stringForSVGData(const QByteArray& svg) {
  return ReportTemplate::svgDataUri(svg);
}

QString TDYStructuredReport::CSSColorStringForColor(const n2::Color& color) {
  return ReportTemplate::cssColorString(color);
}

QString TDYStructuredReport::mediumDateFormat(const QLocale& locale) {
  // Qt has no medium style: take the long one without the weekday and with abbreviated months.
  QString format = locale.dateFormat(QLocale::LongFormat);
  static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*|\\s*,?\\s*d{4}"));
  format.remove(weekday);
  format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
  return format.trimmed();
}

QString TDYStructuredReport::formatDateTime(const QDateTime& dateTime) const {
  if (!dateTime.isValid()) return {};
  const QLocale locale(language());
  return QStringLiteral("%1, %2").arg(locale.toString(dateTime.date(), mediumDateFormat(locale)),
                                      locale.toString(dateTime.time(), QLocale::ShortFormat));
}

QString TDYStructuredReport::formatDate(const QDate& date) const {
  if (!date.isValid()) return {};
  const QLocale locale(language());
  return locale.toString(date, mediumDateFormat(locale));
}

QString TDYStructuredReport::reportLanguageString(const QString& key) const {
  // The report's own language: its page header and page numbers are in the language of its texts.
  return bundle().languageBundleOrSelf(language()).localizedString(key);
}

QString TDYStructuredReport::reportLanguageString(const n2::Bundle& bundle, const QString& key) {
  return kit::reportLocalizedString(bundle, key);
}

// ---- Rendering and output ----

void TDYStructuredReport::createReport() {
  // A page without its template would print blank, one without a picture it shows would print
  // less than was asked: the report is not written.
  QString why;
  if (!canPrintWhole(&why) || !generateHTMLString(&why)) {
    m_outputType = ReportOutputTypeNone;
    fail(why);
    return;
  }
  generateHeaderString();

  // Loaded from a file, not as a string: the engine refuses pages over 2 MB, and reports carry
  // their diagrams as data URIs. The file lies in the template folder (private to the user) and
  // lives until the next report or the end of this object.
  auto pageFile = std::make_unique<QTemporaryFile>(
      QDir(templateDirectoryPath()).filePath(QStringLiteral(".report-XXXXXX.html")));
  // A byte-order mark makes the engine read the page as UTF-8 whatever the template declares.
  // Written whole (a full disk never leaves the engine a page cut short to print).
  if (!pageFile->open()) {
    m_outputType = ReportOutputTypeNone;
    fail(QStringLiteral("the report page could not be written: %1").arg(pageFile->errorString()));
    return;
  }
  if (!n2::WholeFile::writeTo(pageFile->handle(),
                              QByteArray("\xEF\xBB\xBF") + m_htmlString.toUtf8(), false)) {
    const int error = errno;
    m_outputType = ReportOutputTypeNone;
    fail(QStringLiteral("the report page could not be written: %1")
             .arg(kit::writeFailureReason(pageFile->fileName(), m_htmlString.size(), error)));
    return;
  }
  pageFile->close();
  const QUrl url = QUrl::fromLocalFile(pageFile->fileName());
  m_pageFile = std::move(pageFile);
  // A write still waiting for an earlier page must not print this one while it loads.
  ++m_loadGeneration;
  webView()->load(url);
  // An output asked for goes on its own from here, with this page: the report (and its window)
  // may go meanwhile, and the next report loads in a page of its own.
  if (m_outputType != ReportOutputTypeNone) handOutput(false);
}

void TDYStructuredReport::onPageLoaded(bool ok) {
  // Every finished load schedules a write; only the first finds an output type to write. A
  // write of a load that a newer createReport replaced meanwhile is dropped: that load's own
  // write follows it. The delay counts from the load: what follows here, and whatever the
  // listeners of pageLoaded do, runs within it.
  QTimer::singleShot(writeDelayMs(), this, [this, generation = m_loadGeneration] {
    if (generation == m_loadGeneration) writeReport();
  });
  // The engine holds the page now; the file would only linger in the user's template folder.
  m_pageFile.reset();
  emit pageLoaded(ok);
}

void TDYStructuredReport::writeReport() {
  if (m_outputType == ReportOutputTypeNone || !m_printer) return;
  // The output type was set after the page was asked for: this page, loaded, is written now.
  handOutput(true);
}

void TDYStructuredReport::handOutput(bool loaded) {
  ReportOutput::Request request;
  request.type = m_outputType;
  request.fileName = sanitizedFileName(outputFilename());
  request.description =
      QStringLiteral("%1 \u2013 %2")
          .arg(outputFilename(), bundle().localizedString(m_outputType == ReportOutputTypeDICOMPDF
                                                              ? QStringLiteral("DICOM PDF Report")
                                                              : QStringLiteral("PDF Report")));
  request.study = m_dicomStudy;
  request.decoration = decorationOptions();
  request.window = m_sheetWindow;
  request.bundle = bundle();
  request.writeDelayMs = writeDelayMs();
  request.pageResources = pageResources();
  // The page goes with the output; a write still scheduled for it here finds nothing.
  ReportPrinter* printer = m_printer;
  printer->disconnect(this);
  m_printer = nullptr;
  ++m_loadGeneration;
  ReportOutput* output =
      ReportOutput::start(std::move(request), printer, std::move(m_pageFile), loaded);
  m_outputs.append(output);
  connect(output, &ReportOutput::pageLoaded, this, &TDYStructuredReport::pageLoaded);
  // The report's output type is back to None when its latest output begins to write (a report
  // asked for again meanwhile keeps the type it was asked with).
  connect(output, &ReportOutput::writeStarted, this, [this, output] {
    if (!m_outputs.isEmpty() && m_outputs.last() == output) m_outputType = ReportOutputTypeNone;
  });
  connect(output, &ReportOutput::written, this, &TDYStructuredReport::outputWritten);
  connect(output, &ReportOutput::failed, this, &TDYStructuredReport::outputFailed);
  connect(output, &ReportOutput::finished, this, [this, output] {
    // Over before its write (its save panel cancelled): nothing is asked for any more either.
    if (!m_outputs.isEmpty() && m_outputs.last() == output) m_outputType = ReportOutputTypeNone;
    m_outputs.removeAll(output);
  });
}

bool TDYStructuredReport::hasOutputInProgress() const {
  return !m_outputs.isEmpty();
}

std::shared_ptr<void> TDYStructuredReport::pageResources() const {
  return nullptr;
}

bool TDYStructuredReport::canPrintWhole(QString* why) {
  Q_UNUSED(why);
  return true;
}

void TDYStructuredReport::saveAsPDFAtPath(const QString& path, bool openCreatedFile,
                                          std::function<void(bool)> done) {
  QPointer<TDYStructuredReport> self(this);
  ReportOutput::printToFile(webView(), path, decorationOptions(),
                            ReportOutput::prepareDecoration(decorationOptions()), {},
                            [self, path, openCreatedFile, done](bool written, const QString& why) {
                              if (!written) {
                                if (self) self->fail(why);
                              } else {
                                if (openCreatedFile) openWrittenFile(self, path);
                                // A caller with its own continuation reports the end itself.
                                if (self && !done) emit self->outputWritten(path);
                              }
                              if (done) done(written);
                            });
}

void TDYStructuredReport::fail(const QString& reason) {
  const n2::Bundle pluginBundle = bundle();
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText =
      pluginBundle.localizedString(QStringLiteral("The report could not be written."));
  alert.informativeText = reason;
  alert.sheetParent = m_sheetWindow;
  n2::userInteraction().runAlert(alert);
  emit outputFailed(reason);
}

void TDYStructuredReport::openWrittenFile(const QPointer<TDYStructuredReport>& report,
                                          const QString& path) {
  if (!report) return ReportOutput::openWrittenFile(path, nullptr, nullptr);
  const n2::Bundle pluginBundle = report->bundle();
  ReportOutput::openWrittenFile(path, &pluginBundle, report->m_sheetWindow);
}

QString TDYStructuredReport::outputFilename() const {
  return QStringLiteral("%1 %2").arg(m_dicomStudy ? m_dicomStudy->name() : QString(),
                                     reportTypeName());
}

QString TDYStructuredReport::sanitizedFileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
        c.isNull())
      out += QLatin1Char('_');
    else
      out += c;
  }
  out = out.trimmed();
  while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
  while (out.toUtf8().size() > 200) out.chop(1);
  if (out.isEmpty()) out = QStringLiteral("Report");
  return out;
}

int TDYStructuredReport::writeDelayMs() {
  return CORVIA_FW_OLD_REVISION ? 1000 : 100;
}

QPageLayout TDYStructuredReport::reportPageLayout() {
  const QMarginsF margins(kPageMargins.left(), kPageMargins.top() + kHeaderHeight,
                          kPageMargins.right(), kPageMargins.bottom() + kFooterHeight);
  return QPageLayout(ReportPrinter::applicationPageSize(), QPageLayout::Portrait, margins,
                     QPageLayout::Point);
}

PdfDecorator::Options TDYStructuredReport::decorationOptions() const {
  PdfDecorator::Options options;
  options.margins = kPageMargins;
  options.headerHeight = kHeaderHeight;
  options.footerHeight = kFooterHeight;
  options.headerText = m_headerString;
  options.footerText = QStringLiteral("Made with Corvia");
  options.footerLink = makerWebSite();
  const QString pageFormat = reportLanguageString(QStringLiteral("Page %d/%d"));
  options.pageText = [pageFormat](int page, int count) {
    return kit::fillFormat(pageFormat, {qint64(page), qint64(count)});
  };
  return options;
}

QString TDYStructuredReport::makerWebSite() {
  return QStringLiteral(CORVIA_WEB_SITE);
}

QString TDYStructuredReport::makerWebPage(const QString& path) {
  QString site = makerWebSite();
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  qsizetype start = 0;
  while (start < path.size() && path[start] == QLatin1Char('/')) ++start;
  return site + QLatin1Char('/') + path.mid(start);
}

}  // namespace CORVIA_FW_NS

#include "moc_TDYStructuredReport.cpp"
