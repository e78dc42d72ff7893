// Rendering a filled report and writing it: PDF file through the save panel, DICOM PDF into the
// host's incoming folder, page decoration, and the failure paths.
#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <memory>

#include "PdfInspection.h"
#include "ReportOutput.h"
#include "ReportPrinter.h"
#include "ReportUrlInterceptor.h"
#include "TestReport.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/SmallDisk.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/PendingOutputs.h"

using fwtest::ReportOutputTypeDICOMPDF;
using fwtest::ReportOutputTypeNone;
using fwtest::ReportOutputTypePDF;
using reporttest::TestReport;

namespace {

// Full disks of the tests' own: entered before any thread exists.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

// About 130 lines of body text: three A4 pages at the report's margins.
QString threePageTemplate() {
  QString html =
      "<html><head><meta charset='utf-8'><style>p{margin:0;font:12pt serif}</style>"
      "</head><body><h1>Patient <<PATIENT>></h1>";
  for (int i = 1; i <= 125; ++i) html += QString("<p>Body line %1</p>").arg(i);
  return html + "</body></html>";
}

class ReportOutputTest : public ::testing::Test {
 protected:
  // Another window's report of the same study (the three-page template).
  std::unique_ptr<TestReport> otherReport() const {
    auto other = std::make_unique<TestReport>();
    other->directoryName = "OutputTestOther";
    other->setLanguage("en_US");
    other->setDicomStudy(study);
    other->shipTemplate(threePageTemplate());
    return other;
  }
  void SetUp() override {
    n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "en");
    reporttest::StudyFields fields;
    fields.patientName = "<script>alert(1)</script>";
    study = reporttest::makeStudy(fields, &database);
    ASSERT_NE(study, nullptr);
    report.directoryName = "OutputTest";
    report.setLanguage("en_US");
    report.setDicomStudy(study);
    report.shipTemplate(threePageTemplate());
    report.content = {{"patient", study->name()}};
  }
  void TearDown() override {
    DicomDatabase::setActiveLocalDatabase(nullptr);
    delete database;
  }

  // Runs createReport with `type` and waits for its end (written, failed, or nothing within
  // `quietMs` after the write was due).
  void produce(fwtest::ReportOutputType type, int quietMs = 1500) {
    QSignalSpy loaded(&report, &TestReport::pageLoaded);
    report.setOutputType(type);
    report.createReport();
    ASSERT_TRUE(reporttest::waitUntil([&] { return loaded.count() > 0; }));
    // The write has run when the output type is back to None; the output it handed on ends.
    ASSERT_TRUE(reporttest::waitUntil([&] {
      return report.outputType() == ReportOutputTypeNone && !report.hasOutputInProgress();
    }));
    reporttest::waitUntil([] { return false; }, quietMs);  // later writes would show up here
  }

  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  DicomDatabase* database = nullptr;
  DicomStudy* study = nullptr;
  TestReport report;
  QSignalSpy written{&report, &TestReport::outputWritten};
  QSignalSpy failed{&report, &TestReport::outputFailed};
  QTemporaryDir out;
};

TEST_F(ReportOutputTest, ThreePagePdfCarriesHeaderFooterAndLink) {
  const QString path = out.filePath("report.pdf");
  ui.savePanelAnswers << path;
  produce(ReportOutputTypePDF);
  ASSERT_EQ(failed.count(), 0);
  ASSERT_EQ(written.count(), 1);
  EXPECT_EQ(report.outputType(), ReportOutputTypeNone);
  ASSERT_EQ(ui.savePanels.size(), 1u);
  EXPECT_EQ(ui.savePanels[0].suggestedName, "<script>alert(1)<_script> Radiology Report.pdf");
  EXPECT_EQ(ui.savePanels[0].allowedExtensions, QStringList{"pdf"});
  EXPECT_EQ(ui.openedUrls, QStringList{QUrl::fromLocalFile(path).toString()});

  ASSERT_EQ(reporttest::pdfPageCount(path), 3);
  const QString header = report.headerString();
  EXPECT_TRUE(
      header.startsWith("\u2068<script>alert(1)</script>\u2069 (Feb 14, 1960) - Radiology Report"))
      << header.toStdString();
  // The marks that set the name apart are not drawn.
  const QString printedHeader = QString(header).remove(QChar(0x2068)).remove(QChar(0x2069));
  for (int page = 1; page <= 3; ++page) {
    const QString text = reporttest::pdfPageText(path, page);
    EXPECT_TRUE(text.contains(QString("Page %1/3").arg(page))) << page;
    EXPECT_TRUE(text.contains("Made with Corvia")) << page;
    EXPECT_EQ(text.contains(printedHeader), page > 1) << page << text.toStdString();
  }
  // The patient name is text on the page, not script.
  EXPECT_TRUE(reporttest::pdfPageText(path, 1).contains("Patient <script>alert(1)</script>"));
  QString check;
  EXPECT_TRUE(reporttest::qpdfCheck(path, &check)) << check.toStdString();
  // Helvetica 7 is drawn with its metric twin, embedded.
  const QString fonts = reporttest::run("pdffonts", {path});
  EXPECT_TRUE(fonts.contains("NimbusSans")) << fonts.toStdString();
  // The page file the engine loaded does not stay in the user's template folder.
  EXPECT_EQ(QDir(report.templateDirectoryPath()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"report.html"});

  const auto links = reporttest::pdfLinks(path);
  ASSERT_EQ(links.size(), 3u);
  for (const auto& pageLinks : links) {
    ASSERT_EQ(pageLinks.size(), 1u);
    EXPECT_EQ(pageLinks[0].uri, TestReport::makerWebSite());
    // The link lies over the footer band, around the centred text.
    EXPECT_NEAR(pageLinks[0].lly, 20, 0.01);
    EXPECT_NEAR(pageLinks[0].ury, 30, 0.01);
    EXPECT_GT(pageLinks[0].llx, 200);
    EXPECT_LT(pageLinks[0].urx, 400);
  }
}

// The decoration is painted while the page waits and prints, for the pages of the report before:
// a report of another length and header after it carries its own texts.
TEST_F(ReportOutputTest, ReportAfterAnotherOfOtherLengthAndHeaderCarriesItsOwnDecoration) {
  const auto printedHeader = [this] {
    return report.headerString().remove(QChar(0x2068)).remove(QChar(0x2069)).simplified();
  };
  report.setLanguage("en");
  report.shipTemplate("<html><body><p><<PATIENT>></p></body></html>");
  ui.savePanelAnswers << out.filePath("one.pdf") << out.filePath("three.pdf");
  produce(ReportOutputTypePDF, 0);
  ASSERT_EQ(reporttest::pdfPageCount(out.filePath("one.pdf")), 1);
  EXPECT_TRUE(reporttest::pdfPageText(out.filePath("one.pdf"), 1).contains("Page 1/1"));
  const QString firstHeader = printedHeader();

  report.setLanguage("fr");  // the dates of the header
  report.shipTemplate(threePageTemplate());
  produce(ReportOutputTypePDF, 0);
  const QString path = out.filePath("three.pdf");
  ASSERT_EQ(reporttest::pdfPageCount(path), 3);
  const QString header = printedHeader();
  ASSERT_NE(header, firstHeader);
  for (int page = 1; page <= 3; ++page) {
    const QString text = reporttest::pdfPageText(path, page);
    EXPECT_TRUE(text.contains(report.decorationOptions().pageText(page, 3)))
        << page << text.toStdString();
    EXPECT_EQ(text.simplified().contains(header), page > 1) << page << text.toStdString();
  }
}

// The save panel of a PDF comes at once, before the page has loaded (that and the write's delay
// took seconds with nothing on the screen); the PDF is written once the user has answered and the
// page is ready, whichever comes last: a user who answers while the page still loads, or one who
// takes longer than the page (the write was due meanwhile). A cancelled panel writes nothing and
// leaves nothing asked for.
TEST_F(ReportOutputTest, TheSavePanelComesAtOnceAndThePdfOnceAnsweredAndReady) {
  // A save panel that notes what the page had done when it came, and, as a user who takes his
  // time, stays up (turning the event loop) until the write is due.
  struct Panel : n2::ScriptedUserInteraction {
    TestReport* report = nullptr;
    QSignalSpy* loaded = nullptr;
    bool slowUser = false;
    std::vector<bool> loadedWhenAsked;
    QString runSavePanel(const n2::SavePanelRequest& request) override {
      loadedWhenAsked.push_back(loaded->count() > 0);
      if (slowUser) {
        EXPECT_TRUE(reporttest::waitUntil([this] {
          return report->outputType() == ReportOutputTypeNone;
        })) << "the write never came due";
      }
      return ScriptedUserInteraction::runSavePanel(request);
    }
  };
  struct Case {
    const char* name;
    bool slowUser;
    bool cancelled;
  };
  for (const Case& c :
       {Case{"answered at once", false, false},
        Case{"answered after the page was ready", true, false}, Case{"cancelled", false, true}}) {
    SCOPED_TRACE(c.name);
    written.clear();
    QSignalSpy loaded(&report, &TestReport::pageLoaded);
    Panel panel;
    panel.report = &report;
    panel.loaded = &loaded;
    panel.slowUser = c.slowUser;
    const QString path = out.filePath(QString::fromLatin1(c.name) + ".pdf");
    if (!c.cancelled) panel.savePanelAnswers << path;
    n2::ScopedUserInteraction scope(&panel);
    report.setOutputType(ReportOutputTypePDF);
    report.createReport();
    ASSERT_TRUE(reporttest::waitUntil([&] {
      return report.outputType() == ReportOutputTypeNone && !report.hasOutputInProgress();
    }));
    reporttest::waitUntil([] { return false; }, 500);  // later writes would show up here
    ASSERT_EQ(panel.loadedWhenAsked.size(), 1u);
    EXPECT_FALSE(panel.loadedWhenAsked[0]) << "the save panel waited for the page";
    EXPECT_EQ(written.count(), c.cancelled ? 0 : 1);
    EXPECT_EQ(QFileInfo(path).size() > 0, !c.cancelled);
    EXPECT_EQ(failed.count(), 0);
    if (c.cancelled) {
      // A later load finds nothing to write.
      report.writeReport();
      EXPECT_EQ(panel.savePanels.size(), 1u);
      EXPECT_TRUE(panel.openedUrls.isEmpty());
    }
  }
}

TEST_F(ReportOutputTest, PageWithSubFramesWritesOnce) {
  report.shipTemplate("<p>child</p>", "child.html");
  report.shipTemplate(
      "<html><head></head><body><iframe src='child.html'></iframe><iframe src='child.html'>"
      "</iframe><p><<PATIENT>></p></body></html>");
  ui.savePanelAnswers << out.filePath("a.pdf") << out.filePath("b.pdf");
  produce(ReportOutputTypePDF, TestReport::writeDelayMs() * 3);
  // Stray scheduled writes find the output type at None.
  report.writeReport();
  reporttest::waitUntil([] { return false; }, 300);
  EXPECT_EQ(ui.savePanels.size(), 1u);
  EXPECT_EQ(written.count(), 1);
  EXPECT_TRUE(QFileInfo(out.filePath("a.pdf")).size() > 0);
  EXPECT_FALSE(QFileInfo::exists(out.filePath("b.pdf")));
}

// A report asked for again shortly after a page loaded (a second export right after the first):
// the write scheduled by the earlier load must not print the new page while it loads; the
// write comes the full delay after the new page's own load.
TEST_F(ReportOutputTest, WriteOfAnEarlierLoadDoesNotPrintTheNextPage) {
  QSignalSpy loaded(&report, &TestReport::pageLoaded);
  report.setOutputType(ReportOutputTypeNone);
  report.createReport();
  ASSERT_TRUE(reporttest::waitUntil([&] { return loaded.count() == 1; }));
  reporttest::waitUntil([] { return false; }, TestReport::writeDelayMs() * 6 / 10);

  QElapsedTimer clock;
  clock.start();
  qint64 loadedAt = -1, writeStartedAt = -1;
  QObject::connect(&report, &TestReport::pageLoaded, &report, [&] { loadedAt = clock.elapsed(); });
  ui.savePanelAnswers << out.filePath("again.pdf");
  report.setOutputType(ReportOutputTypePDF);
  report.createReport();
  // The write starts by putting the output type back to None.
  ASSERT_TRUE(reporttest::waitUntil([&] {
    if (report.outputType() == ReportOutputTypeNone && writeStartedAt < 0)
      writeStartedAt = clock.elapsed();
    return written.count() > 0;
  }));
  ASSERT_GE(loadedAt, 0);
  // Timers may fire up to 5 % early.
  EXPECT_GE(writeStartedAt - loadedAt, TestReport::writeDelayMs() * 9 / 10)
      << "loaded at " << loadedAt << " ms, write started at " << writeStartedAt << " ms";
  EXPECT_EQ(written.count(), 1);
}

// The write delay counts from the end of the load, not from the end of the report's own work
// after it or of what listeners of pageLoaded do: one that turns the event loop meanwhile (a
// modal dialog) sees the write start (the output type back to None), and the report is written.
TEST_F(ReportOutputTest, TheWriteDelayCountsFromTheLoad) {
  ui.savePanelAnswers << out.filePath("while.pdf");
  bool writeStartedWhileListening = false;
  QObject::connect(
      &report, &TestReport::pageLoaded, &report,
      [&] {
        writeStartedWhileListening =
            reporttest::waitUntil([&] { return report.outputType() == ReportOutputTypeNone; },
                                  TestReport::writeDelayMs() * 50);
      },
      Qt::SingleShotConnection);
  produce(ReportOutputTypePDF, 0);
  EXPECT_TRUE(writeStartedWhileListening);
  EXPECT_EQ(written.count(), 1);
  EXPECT_GT(QFileInfo(out.filePath("while.pdf")).size(), 0);
}

TEST_F(ReportOutputTest, DicomPdfGoesIntoTheStudyAndLeavesNoTemporaryFile) {
  QTemporaryDir tmp;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(tmp.path()));
  // A file of that name already waits in the incoming folder: it must stay untouched.
  const QString waiting = database->incomingDirPath() + "/" +
                          TestReport::sanitizedFileName(report.outputFilename()) + ".dcm";
  QFile waitingFile(waiting);
  ASSERT_TRUE(waitingFile.open(QIODevice::WriteOnly));
  waitingFile.write("not mine");
  waitingFile.close();

  produce(ReportOutputTypeDICOMPDF, 200);
  qputenv("TMPDIR", oldTmp);
  ASSERT_EQ(failed.count(), 0);
  ASSERT_EQ(written.count(), 1);
  EXPECT_TRUE(
      QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  QFile kept(waiting);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "not mine");
  kept.close();

  const QString dicom = written.at(0).at(0).toString();
  EXPECT_NE(dicom, waiting);
  EXPECT_EQ(QFileInfo(dicom).absolutePath(), QFileInfo(waiting).absolutePath());
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(QFile::encodeName(dicom).constData()).good());
  OFString sopClass;
  file.getDataset()->findAndGetOFString(DCM_SOPClassUID, sopClass);
  EXPECT_EQ(sopClass, "1.2.840.10008.5.1.4.1.1.104.1");

  QFile::remove(waiting);
  database->importFilesFromIncomingDir();
  int pdfImages = 0;
  for (DicomSeries* series : study->series())
    for (DicomImage* image : series->images())
      if (image->sopClassUID() == "1.2.840.10008.5.1.4.1.1.104.1") ++pdfImages;
  EXPECT_EQ(pdfImages, 1);
}

TEST_F(ReportOutputTest, PagesOverTwoMegabytesRender) {
  // Reports carry their diagrams as data URIs; the engine refuses such pages given as a string.
  QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><!--";
  svg += QByteArray(3 * 1024 * 1024, 'x');
  svg += "--><rect width='10' height='10'/></svg>";
  report.shipTemplate(
      "<html><head></head><body><img src='<<DIAGRAM>>'><p>After the diagram</p>"
      "</body></html>");
  report.content = {{"diagram", fwtest::ReportMarkup::value(TestReport::stringForSVGData(svg))}};
  const QString path = out.filePath("large.pdf");
  ui.savePanelAnswers << path;
  produce(ReportOutputTypePDF, 100);
  EXPECT_GT(report.htmlString().size(), 4 * 1024 * 1024);
  ASSERT_EQ(written.count(), 1);
  EXPECT_TRUE(reporttest::pdfPageText(path, 1).contains("After the diagram"));
}

// Told with the file the user chose, never the hidden temporary beside it.
TEST_F(ReportOutputTest, UnwritablePathIsReportedToTheUser) {
  const QString path = out.filePath("missing/folder/report.pdf");
  ui.savePanelAnswers << path;
  produce(ReportOutputTypePDF, 100);
  EXPECT_EQ(written.count(), 0);
  EXPECT_EQ(failed.count(), 1);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "The report could not be written.");
  EXPECT_EQ(ui.alerts[0].informativeText.toStdString(),
            ('"' + path + "\": No such file or directory").toStdString());
  EXPECT_TRUE(ui.openedUrls.isEmpty());
}

// A full disk is told as such, with the file not written, whichever file the report goes to:
// the PDF where the user saves it, the DICOM PDF in the database's incoming folder (which the log
// alone used to know).
TEST_F(ReportOutputTest, AFullDiskIsToldAsTheReason) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  n2::testing::SmallDisk pdfDisk(out.filePath("disk"), 64 * 1024);
  n2::testing::SmallDisk incomingDisk(database->incomingDirPath(), 64 * 1024);
  ASSERT_TRUE(pdfDisk.isMounted()) << pdfDisk.error().toStdString();
  ASSERT_TRUE(incomingDisk.isMounted()) << incomingDisk.error().toStdString();
  pdfDisk.fill();
  incomingDisk.fill();
  for (const fwtest::ReportOutputType type : {ReportOutputTypePDF, ReportOutputTypeDICOMPDF}) {
    SCOPED_TRACE(type == ReportOutputTypePDF ? "PDF" : "DICOM PDF");
    ui.alerts.clear();
    failed.clear();
    // The PDF by the name the user chose; the DICOM PDF by its name in the incoming folder.
    const QString pdf = pdfDisk.folder() + "/report.pdf";
    if (type == ReportOutputTypePDF) ui.savePanelAnswers << pdf;
    produce(type, 100);
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(failed.count(), 1);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "The report could not be written.");
    const QString& reason = ui.alerts[0].informativeText;
    if (type == ReportOutputTypePDF)
      EXPECT_TRUE(reason.startsWith('"' + pdf + "\": the disk is full (")) << reason.toStdString();
    else
      EXPECT_TRUE(reason.startsWith('"' + database->incomingDirPath() + "/") &&
                  reason.contains(".dcm\": the disk is full ("))
          << reason.toStdString();
  }
  EXPECT_TRUE(ui.openedUrls.isEmpty());
}

// The user's copy of the template does not load (here a link to a file that is not there): the
// template the plug-in ships prints instead, and the log says so. When that one cannot be read
// either, nothing is written and the user is told: never a blank page called a report.
TEST_F(ReportOutputTest, ATemplateThatDoesNotLoadIsReplacedByTheShippedOneOrTold) {
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
  const QString copy = QDir(report.templateDirectoryPath()).filePath(report.filename);
  QFile::remove(copy);
  ASSERT_TRUE(QFile::link(out.filePath("moved-away.html"), copy));
  const QString path = out.filePath("report.pdf");
  ui.savePanelAnswers << path;
  produce(ReportOutputTypePDF, 100);
  ASSERT_EQ(written.count(), 1);
  EXPECT_TRUE(reporttest::pdfPageText(path, 1).contains("Body line 1"));
  EXPECT_TRUE(log.join('\n').contains(copy + " cannot be read (a link to nothing)"))
      << log.join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(copy).isSymLink()) << "the user's template is theirs";

  ASSERT_TRUE(QFile::remove(report.files.value(0)));
  report.setOutputType(ReportOutputTypePDF);
  report.createReport();
  EXPECT_EQ(report.outputType(), ReportOutputTypeNone);
  EXPECT_EQ(written.count(), 1);
  ASSERT_EQ(failed.count(), 1);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "The report could not be written.");
  EXPECT_TRUE(ui.alerts[0].informativeText.contains(copy))
      << ui.alerts[0].informativeText.toStdString();
  EXPECT_EQ(ui.savePanels.size(), 1u);
  n2::setLogSink(previous);
  QFile::remove(copy);
}

// A presenter on which no program can open anything (no PDF viewer installed).
class NothingOpens : public n2::ScriptedUserInteraction {
 public:
  bool openInProgram(const QString& url) override {
    ScriptedUserInteraction::openInProgram(url);
    return false;
  }
};

TEST_F(ReportOutputTest, AReportNoProgramOpensIsWrittenAndTheUserToldWhereItIs) {
  NothingOpens noViewer;
  n2::ScopedUserInteraction scoped{&noViewer};
  QStringList log;
  const n2::LogSink previousSink = n2::setLogSink([&log](const QString& line) { log << line; });
  const QString path = out.filePath("report.pdf");
  noViewer.savePanelAnswers << path;
  produce(ReportOutputTypePDF, 100);
  n2::setLogSink(previousSink);

  EXPECT_EQ(written.count(), 1);
  EXPECT_EQ(failed.count(), 0);
  EXPECT_EQ(reporttest::pdfPageCount(path), 3);
  EXPECT_EQ(noViewer.openedUrls, QStringList{QUrl::fromLocalFile(path).toString()});
  ASSERT_EQ(noViewer.alerts.size(), 1u);
  EXPECT_EQ(noViewer.alerts[0].style, n2::AlertStyle::Warning);
  EXPECT_EQ(noViewer.alerts[0].messageText, "The report was saved, but it could not be opened.");
  EXPECT_EQ(noViewer.alerts[0].informativeText,
            "No program to show PDF files could be started. The report is in " + path + ".");
  EXPECT_EQ(log.filter("no program opened " + QUrl::fromLocalFile(path).toString()).size(), 1)
      << log.join('\n').toStdString();
  EXPECT_TRUE(ui.alerts.empty());
}

// The alert after a write is modal: while the user reads it, the report of another window (of
// another plug-in, another patient) still loads and can be written.
TEST_F(ReportOutputTest, AnotherReportRendersWhileTheAlertAfterAWriteIsUp) {
  NothingOpens noViewer;
  n2::ScopedUserInteraction scoped{&noViewer};
  TestReport other;
  other.directoryName = "OutputTestOther";
  other.setLanguage("en_US");
  other.setDicomStudy(study);
  other.shipTemplate("<html><body><p>Other report</p></body></html>");
  QSignalSpy otherLoaded(&other, &TestReport::pageLoaded);
  bool loadedDuringAlert = false;
  noViewer.onQuestion = [&] {
    other.createReport();
    loadedDuringAlert = reporttest::waitUntil([&] { return otherLoaded.count() > 0; }, 8000);
  };
  noViewer.savePanelAnswers << out.filePath("report.pdf");
  produce(ReportOutputTypePDF, 100);

  ASSERT_EQ(noViewer.alerts.size(), 1u);
  EXPECT_EQ(written.count(), 1);
  EXPECT_TRUE(loadedDuringAlert);
}

// Switching report windows deletes the report of the window left while its page loads or
// prints, and a report asked for while the last one prints loads anew; the engine goes on with a
// page in tasks of its own. Nothing may crash (it did, moments later), and the next report prints.
TEST_F(ReportOutputTest, ReportsDeletedOrLoadedAnewWhileTheirPageWorksLeaveTheNextOneWorking) {
  enum class Then { DeletedLoading, DeletedLoaded, DeletedPrinting, LoadedAnewPrinting };
  for (const Then then : {Then::DeletedLoading, Then::DeletedLoaded, Then::DeletedPrinting,
                          Then::LoadedAnewPrinting}) {
    for (int round = 0; round < 3; ++round) {
      std::unique_ptr<TestReport> other = otherReport();
      QSignalSpy loaded(other.get(), &TestReport::pageLoaded);
      other->createReport();
      if (then != Then::DeletedLoading) {
        ASSERT_TRUE(reporttest::waitUntil([&] { return loaded.count() > 0; }));
      }
      if (then == Then::DeletedPrinting || then == Then::LoadedAnewPrinting)
        other->webView()->printToPdf(TestReport::reportPageLayout(), [](const QByteArray&) {});
      if (then == Then::LoadedAnewPrinting) {
        other->createReport();
        ASSERT_TRUE(reporttest::waitUntil([&] { return loaded.count() > 1; }));
      }
      other.reset();
    }
  }
  ui.savePanelAnswers << out.filePath("report.pdf");
  produce(ReportOutputTypePDF, 100);
  EXPECT_EQ(written.count(), 1);
  EXPECT_EQ(failed.count(), 0);
}

// The DICOM files waiting in the database's incoming folder.
QStringList incomingFiles(DicomDatabase* database) {
  return QDir(database->incomingDirPath()).entryList({"*.dcm"}, QDir::Files);
}

// The user asks for a report and its window goes at once (switched to another patient, closed):
// the report is deleted while its page loads, while it waits for its write, or while it prints.
// The output is the plug-in's, not the report's: the PDF reaches the file the user chose, the
// DICOM PDF the incoming folder, nothing is told, and nothing is left pending.
TEST_F(ReportOutputTest, AnOutputReachesItsFileWhenItsReportIsDeletedOnTheWay) {
  enum class Deleted { WhileLoading, WhileWaiting, WhilePrinting };
  for (const fwtest::ReportOutputType type : {ReportOutputTypePDF, ReportOutputTypeDICOMPDF}) {
    for (const Deleted when :
         {Deleted::WhileLoading, Deleted::WhileWaiting, Deleted::WhilePrinting}) {
      SCOPED_TRACE(testing::Message() << (type == ReportOutputTypePDF ? "PDF" : "DICOM PDF")
                                      << ", deleted " << int(when));
      const QString path = out.filePath(QString("deleted-%1-%2.pdf").arg(type).arg(int(when)));
      if (type == ReportOutputTypePDF) ui.savePanelAnswers << path;
      const QStringList before = incomingFiles(database);
      std::unique_ptr<TestReport> other = otherReport();
      QSignalSpy loaded(other.get(), &TestReport::pageLoaded);
      other->setOutputType(type);
      other->createReport();
      if (when != Deleted::WhileLoading) {
        ASSERT_TRUE(reporttest::waitUntil([&] { return loaded.count() > 0; }));
      }
      if (when == Deleted::WhilePrinting) {
        ASSERT_TRUE(
            reporttest::waitUntil([&] { return other->outputType() == ReportOutputTypeNone; }));
      }
      other.reset();
      ASSERT_TRUE(
          reporttest::waitUntil([] { return fwtest::ReportOutput::inProgress().isEmpty(); }));
      EXPECT_TRUE(PendingOutputs::shared().isEmpty());
      if (type == ReportOutputTypePDF) {
        EXPECT_EQ(reporttest::pdfPageCount(path), 3);
      } else {
        EXPECT_EQ(incomingFiles(database).size(), before.size() + 1);
      }
    }
  }
  EXPECT_TRUE(ui.alerts.empty());
}

// A report asked for again while the first one still loads (a DICOM PDF, then a PDF at once):
// both are written, each with its own page.
TEST_F(ReportOutputTest, AReportAskedForAgainWhileTheFirstLoadsIsWrittenToo) {
  const QString path = out.filePath("second.pdf");
  ui.savePanelAnswers << path;
  report.setOutputType(ReportOutputTypeDICOMPDF);
  report.createReport();
  report.setOutputType(ReportOutputTypePDF);
  report.createReport();
  ASSERT_TRUE(reporttest::waitUntil([&] { return !report.hasOutputInProgress(); }));
  EXPECT_EQ(failed.count(), 0);
  ASSERT_EQ(written.count(), 2);
  EXPECT_EQ(incomingFiles(database).size(), 1);
  EXPECT_EQ(reporttest::pdfPageCount(path), 3);
}

// The program quits right after a report was asked for, its window gone: the quit waits for the
// output, and the DICOM PDF is in the incoming folder when the quit goes on.
TEST_F(ReportOutputTest, TheQuitWaitsForAnOutputWhoseWindowIsGone) {
  std::unique_ptr<TestReport> other = otherReport();
  other->setOutputType(ReportOutputTypeDICOMPDF);
  other->createReport();
  other.reset();
  ASSERT_FALSE(PendingOutputs::shared().isEmpty());
  EXPECT_TRUE(PendingOutputs::shared().finishBeforeQuit(false));
  EXPECT_TRUE(PendingOutputs::shared().isEmpty());
  EXPECT_EQ(incomingFiles(database).size(), 1);
  EXPECT_TRUE(ui.alerts.empty());
}

// The user quits without the reports still being written ("Quit Without Them"): each is let go
// where it is, its page loading or printing, and nothing of it is written afterwards, neither the
// PDF nor the DICOM PDF; the log names it as not written, and nothing else is told.
TEST_F(ReportOutputTest, AReportTheQuitLetsGoWritesNothingAfterwards) {
  for (const fwtest::ReportOutputType type : {ReportOutputTypePDF, ReportOutputTypeDICOMPDF}) {
    for (const bool printing : {false, true}) {
      SCOPED_TRACE(testing::Message() << (type == ReportOutputTypePDF ? "PDF" : "DICOM PDF")
                                      << (printing ? ", printing" : ", loading"));
      const QString path = out.filePath(QString("let-go-%1-%2.pdf").arg(type).arg(printing));
      if (type == ReportOutputTypePDF) ui.savePanelAnswers = {path};
      ui.alerts.clear();
      ui.alertAnswers = {1};
      const QStringList before = incomingFiles(database);
      std::unique_ptr<TestReport> other = otherReport();
      other->setOutputType(type);
      other->createReport();
      ASSERT_EQ(fwtest::ReportOutput::inProgress().size(), 1);
      fwtest::ReportOutput* output = fwtest::ReportOutput::inProgress().first();
      const QPointer<QWebEnginePage> page = output->findChild<fwtest::ReportPrinter*>()->page();
      QSignalSpy writing(output, &fwtest::ReportOutput::writeStarted);
      // The write prints at once once it started (the save panel answers at once here).
      if (printing) {
        ASSERT_TRUE(reporttest::waitUntil([&] { return writing.count() > 0; }));
      }
      QStringList log;
      const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
      EXPECT_TRUE(PendingOutputs::shared().finishBeforeQuit(false, 0));
      n2::setLogSink(previous);
      EXPECT_TRUE(PendingOutputs::shared().isEmpty());
      EXPECT_EQ(log.filter("report not written: the program quit").size(), 1)
          << log.join('\n').toStdString();
      // Its page goes once it is no longer needed: once its print came back when it printed
      // (deleted later, as the event loop would).
      ASSERT_TRUE(reporttest::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
      }));
      EXPECT_FALSE(QFileInfo::exists(path));
      EXPECT_EQ(incomingFiles(database), before);
      EXPECT_EQ(ui.alerts.size(), 1u) << "only the question";
    }
  }
}

// The program may end while the report of a window closed last still prints: it ends cleanly
// (ctest runs this test alone in its process, whose exit status counts).
TEST_F(ReportOutputTest, TheProgramEndsCleanlyWhileADeletedReportStillPrints) {
  std::unique_ptr<TestReport> other = otherReport();
  QSignalSpy loaded(other.get(), &TestReport::pageLoaded);
  other->createReport();
  ASSERT_TRUE(reporttest::waitUntil([&] { return loaded.count() > 0; }));
  other->webView()->printToPdf(TestReport::reportPageLayout(), [](const QByteArray&) {});
}

TEST_F(ReportOutputTest, PageCannotReachRemoteAddresses) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const QString address = QString("http://127.0.0.1:%1/").arg(server.serverPort());
  report.shipTemplate("<html><head><link rel='stylesheet' href='" + address +
                      "a.css'></head><body><img src='" + address + "b.png'><script src='" +
                      address + "c.js'></script><script>fetch('" + address +
                      "d');</script><p>local</p></body></html>");
  QSignalSpy loaded(&report, &TestReport::pageLoaded);
  report.createReport();
  ASSERT_TRUE(reporttest::waitUntil([&] { return loaded.count() > 0; }));
  reporttest::waitUntil([] { return false; }, 500);
  EXPECT_FALSE(server.hasPendingConnections());
  EXPECT_FALSE(server.waitForNewConnection(100));
  for (const char* allowed : {"file:///a/b.png", "data:image/png;base64,AA==", "about:blank"})
    EXPECT_TRUE(fwtest::ReportUrlInterceptor::isAllowed(QUrl(allowed))) << allowed;
  for (const char* blocked : {"http://x/", "https://x/", "ftp://x/", "ws://x/", "//x/a.png"})
    EXPECT_FALSE(fwtest::ReportUrlInterceptor::isAllowed(QUrl(blocked))) << blocked;
}

TEST(ReportPrinterTest, PaperFollowsTheLocale) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(fwtest::ReportPrinter::applicationPageSize().id(), QPageSize::Letter);
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(fwtest::ReportPrinter::applicationPageSize().id(), QPageSize::A4);
  QLocale::setDefault(previous);
  const QMarginsF m = TestReport::reportPageLayout().margins(QPageLayout::Point);
  EXPECT_EQ(m, QMarginsF(12, 35, 12, 30));  // margins plus the header and footer bands
}

// A page of the maker's site (a plug-in's manual) lies right under the site's address, whichever
// of the two brings the slash between them.
TEST(MakerWebPageTest, TheSiteAndThePageAreJoinedByOneSlash) {
  const QString site = TestReport::makerWebSite();
  ASSERT_TRUE(site.startsWith("https://"));
  QString expected = site;
  while (expected.endsWith('/')) expected.chop(1);
  expected += "/manuals/tavi/index.html";
  for (const char* path : {"manuals/tavi/index.html", "/manuals/tavi/index.html"}) {
    EXPECT_EQ(TestReport::makerWebPage(path), expected) << path;
    EXPECT_FALSE(TestReport::makerWebPage(path).mid(8).contains("//")) << path;
  }
}

}  // namespace
