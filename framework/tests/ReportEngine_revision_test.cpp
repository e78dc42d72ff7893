// The template side of the report document, in both framework revisions (this program is built
// once per revision).
#include <gtest/gtest.h>

#include <QLocale>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "TestReport.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/testing/PatientNameCases.h"
#include "host/testing/StudyFixture.h"

#if CORVIA_FW_OLD_REVISION
// Each build names the suite after its revision, so the same tests report under
// ReportEngineOldRevisionTest in the old-revision build and under ReportEngineTest otherwise.
#define REVISION_SUITE ReportEngineOldRevisionTest
#else
#define REVISION_SUITE ReportEngineTest
#endif

using reporttest::TestReport;

namespace {

// Gives a null string when the file cannot be opened, so a missing file never equals the expected
// template text; the contents are read as UTF-8.
QString readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(REVISION_SUITE, TemplateFolderIsUnderTheDataFolderAndEditedTemplatesStay) {
  TestReport report;
  report.directoryName = "EngineFolder";
  const QString folder = report.templateDirectoryPath();
  EXPECT_EQ(folder, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        "/Corvia/EngineFolder");
  EXPECT_TRUE(QFileInfo(folder).isDir());

  // shipTemplate writes the plug-in's own copy, and copyFilesToLibrary puts it into the user's
  // folder, which is where report.html is then read.
  report.shipTemplate("<p>shipped</p>");
  report.copyFilesToLibrary();
  EXPECT_EQ(readFile(folder + "/report.html"), "<p>shipped</p>");

  // The user edits the copy; a newer shipped template must not replace it.
  QFile edited(folder + "/report.html");
  ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
  edited.write("<p>mine <<NAME>></p>");
  edited.close();
  // files.first() is the shipped template; it is overwritten while the user's edited copy stays,
  // so the generated page shows which of the two was read.
  QFile shipped(report.files.first());
  ASSERT_TRUE(shipped.open(QIODevice::WriteOnly | QIODevice::Truncate));
  shipped.write("<p>newer</p>");
  shipped.close();
  // The key "name" fills the marker <<NAME>>, and its value is HTML-escaped, so "Ann & Bob" prints
  // as "Ann &amp; Bob".
  report.content = {{"name", "Ann & Bob"}};
  report.generateHTMLString();
  EXPECT_EQ(report.htmlString(), "<p>mine Ann &amp; Bob</p>");
}

TEST(REVISION_SUITE, ShowReportTemplateCopiesAndOpensTheFolder) {
  // The scripted interaction records opened URLs instead of opening them, and the scoped object
  // installs it only for this test.
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scoped(&ui);
  TestReport report;
  report.directoryName = "Shown";
  report.shipTemplate("<p>t</p>");
  report.showReportTemplate();
  EXPECT_TRUE(QFileInfo::exists(report.templateDirectoryPath() + "/report.html"));
  EXPECT_EQ(ui.openedUrls,
            QStringList{QUrl::fromLocalFile(report.templateDirectoryPath()).toString()});
}

TEST(REVISION_SUITE, MissingTemplateGivesAnEmptyPage) {
  TestReport report;
  report.directoryName = "NoTemplate";
  report.filename = "absent.html";
  report.content = {{"name", "x"}};
  report.generateHTMLString();
  // Both checks are needed: the result must be empty, yet still a set string rather than a null
  // one.
  EXPECT_TRUE(report.htmlString().isEmpty());
  EXPECT_FALSE(report.htmlString().isNull());
}

TEST(REVISION_SUITE, LocalizedMarkersBaseAddressAndContent) {
  TestReport report;
  report.directoryName = "Engine Markers";
  // French makes {{L10N:Findings}} come out as "Résultats d'examen".
  report.setLanguage("fr");
  report.shipTemplate(
      "<html><head></head><body><h1>{{L10N:Findings}}</h1>"
      "<script>var s = 'JS:{{L10N:Findings}}';</script><<CONCLUSION>></body></html>");
  // In a text value a newline becomes <br/> and angle brackets are escaped.
  report.content = {{"conclusion", "Line 1\nLine <2>"}};
  report.generateHTMLString();
  // The base URL percent-encodes the folder path but keeps its slashes, so "Engine Markers"
  // appears as "Engine%20Markers".
  const QString base =
      "<head><base href='file://" +
      QString::fromLatin1(QUrl::toPercentEncoding(report.templateDirectoryPath(), "/")) + "/'>";
#if CORVIA_FW_OLD_REVISION
  // The older revision escapes every translation for a script string; "JS:" stays as text.
  const QString expected = "<html>" + base +
                           "</head><body><h1>Résultats d\\'examen</h1>"
                           "<script>var s = 'JS:Résultats d\\'examen';</script>"
                           "Line 1<br/>Line &lt;2&gt;</body></html>";
#else
  // In this revision a "JS:" prefix is consumed and escapes the translation for a script string,
  // while the heading keeps its plain apostrophe.
  const QString expected = "<html>" + base +
                           "</head><body><h1>Résultats d'examen</h1>"
                           "<script>var s = 'Résultats d\\'examen';</script>"
                           "Line 1<br/>Line &lt;2&gt;</body></html>";
#endif
  EXPECT_EQ(report.htmlString(), expected);
  // Generating once asks the report for its content exactly once.
  EXPECT_EQ(report.contentCalls, 1);
}

TEST(REVISION_SUITE, WriteDelayFollowsTheRevision) {
  // The delay between the page load and the write is 1000 ms in the old revision and 100 ms in the
  // current one.
  EXPECT_EQ(TestReport::writeDelayMs(), CORVIA_FW_OLD_REVISION ? 1000 : 100);
}

TEST(REVISION_SUITE, HeaderStringFromTheStudy) {
  // This test reads the report language from the user default, while setLanguage below sets the
  // date format; en_US gives medium dates such as "Feb 14, 1960".
  n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "en");
  DicomDatabase* db = nullptr;
  reporttest::StudyFields fields;
  fields.patientName = "Doe^Jane";
  DicomStudy* study = reporttest::makeStudy(fields, &db);
  ASSERT_NE(study, nullptr);
  TestReport report;
  report.setLanguage("en_US");
  report.setDicomStudy(study);
  report.generateHeaderString();
  // The name set apart (FSI ... PDI): its direction never reaches the texts after it.
  EXPECT_EQ(report.headerString(),
            "\u2068Doe Jane\u2069 (Feb 14, 1960) - Radiology Report - "
            "Study Date: Mar 5, 2024, 10:15 AM");

  reporttest::StudyFields bare;
  bare.patientName = "Roe^Rick";
  // With the birth date and study date cleared, the "(…)" part and the " - Study Date: …" part are
  // both left out of the header.
  bare.birthDate.clear();
  bare.studyDate.clear();
  bare.studyTime.clear();
  DicomDatabase* db2 = nullptr;
  DicomStudy* bareStudy = reporttest::makeStudy(bare, &db2);
  ASSERT_NE(bareStudy, nullptr);
  report.setDicomStudy(bareStudy);
  report.generateHeaderString();
  EXPECT_EQ(report.headerString(), "\u2068Roe Rick\u2069 - Radiology Report");

  // A right-to-left override in the name is left out; the name stays set apart.
  reporttest::StudyFields overriding;
  // U+202E is removed, but the FSI and PDI marks around the name still stay.
  overriding.patientName = "Roe^\u202ERick";
  overriding.birthDate.clear();
  DicomDatabase* db3 = nullptr;
  DicomStudy* overridingStudy = reporttest::makeStudy(overriding, &db3);
  ASSERT_NE(overridingStudy, nullptr);
  report.setDicomStudy(overridingStudy);
  report.generateHeaderString();
  EXPECT_EQ(report.headerString(),
            "\u2068Roe Rick\u2069 - Radiology Report - Study Date: Mar 5, "
            "2024, 10:15 AM");
  delete db3;
  DicomDatabase::setActiveLocalDatabase(nullptr);
  delete db;
  delete db2;
}

TEST(REVISION_SUITE, HeaderStringNamesThePatientInEveryCharacterSet) {
  // The name as stored, then in the page header as the database list and the viewer show it.
  n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "en");
  for (const hosttesting::PatientNameCase& c : hosttesting::patientNameCases()) {
    SCOPED_TRACE(c.label);
    // Each case gets its own temporary folder, so its images and database start empty.
    QTemporaryDir dir;
    hosttesting::StudySpec spec;
    spec.characterSet = c.characterSet;
    spec.patientNameBytes = c.bytes;
    const QStringList files = hosttesting::writeStudy(dir.filePath("images"), spec);
    ASSERT_EQ(files.size(), 1);
    DicomDatabase db(dir.filePath("db"));
    ASSERT_EQ(db.addFilesAtPaths(files).size(), 1);
    TestReport report;
    report.setLanguage("en_US");
    report.setDicomStudy(db.studies().first());
    report.generateHeaderString();
    // The expected name is the case's shown form, set between U+2068 and U+2069.
    EXPECT_EQ(report.headerString(), "\u2068" + c.shown +
                                         "\u2069 (Feb 14, 1960) - Radiology Report - Study Date: "
                                         "Mar 5, 2024, 10:15 AM");
  }
}

TEST(REVISION_SUITE, HostFillsItsStudyFieldsEscaped) {
  DicomDatabase* db = nullptr;
  reporttest::StudyFields fields;
  fields.patientName = "<b>Bold</b>";
  DicomStudy* study = reporttest::makeStudy(fields, &db);
  ASSERT_NE(study, nullptr);
  TestReport report;
  report.directoryName = "HostFields";
  report.setDicomStudy(study);
  report.shipTemplate("<p>{{name}}|{{patientID}}|<<NOTE>></p>");
  report.content = {{"note", "n"}};
  report.generateHTMLString();
  // The study's name is escaped like any text value, and {{patientID}} is filled from the
  // fixture's ID, P-001.
  EXPECT_EQ(report.htmlString(), "<p>&lt;b&gt;Bold&lt;/b&gt;|P-001|n</p>");

  // Text the user typed is printed as typed: the study's fields never fill into it.
  report.content = {{"note", "{{name}} and {{patientID}}"}};
  report.generateHTMLString();
  EXPECT_EQ(report.htmlString(), "<p>&lt;b&gt;Bold&lt;/b&gt;|P-001|{{name}} and {{patientID}}</p>");
  DicomDatabase::setActiveLocalDatabase(nullptr);
  delete db;
}

// Whatever reaches the page from outside (a conclusion or comment the user pasted, the study's
// fields from DICOM, the template) prints in the order it was typed and without stray glyphs:
// direction overrides, embeddings and isolates, controls and U+FFFE/U+FFFF are left out of the
// page and of its header, with one log line each.
TEST(REVISION_SUITE, PrintedTextLeavesOutDirectionOverridesAndStrayCharacters) {
  QStringList lines;
  struct Capture {
    n2::LogSink previous;
    // The destructor puts the previous log sink back even when an ASSERT leaves the test early.
    ~Capture() { n2::setLogSink(previous); }
  } capture{n2::setLogSink([&](const QString& line) { lines << line; })};
  n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "en");
  DicomDatabase* db = nullptr;
  reporttest::StudyFields fields;
  // The U+202E and U+202C marks are removed, and the caret becomes a space, so the name prints as
  // "Doe Jane".
  fields.patientName = QString::fromUtf16(u"Doe^Ja\u202Ene\u202C");
  DicomStudy* study = reporttest::makeStudy(fields, &db);
  ASSERT_NE(study, nullptr);
  TestReport report;
  report.directoryName = "Printed Text";
  report.setLanguage("en_US");
  report.setDicomStudy(study);
  report.shipTemplate("<p>{{name}}|<<CONCLUSION>>|<<NOTE>></p>");
  report.content = {
      {"conclusion", QString::fromUtf16(u"RTL\u202Eabc\u202C 12\u2066 mm\u2069\uFFFE\u0001")},
      {"note", CORVIA_FW_NS::ReportMarkup::value(QString::fromUtf16(u"<b>\u202Bx\u202C</b>"))}};
  report.generateHTMLString();
  EXPECT_EQ(report.htmlString(), "<p>Doe Jane|RTLabc 12 mm|<b>x</b></p>");
  // Several characters were removed from two values, yet only one "report page:" line is expected
  // for the page.
  EXPECT_EQ(lines.filter("report page:").size(), 1) << lines.join("\n").toStdString();
  report.generateHeaderString();
  // The name cleaned, then set apart.
  EXPECT_EQ(report.headerString(),
            "\u2068Doe Jane\u2069 (Feb 14, 1960) - Radiology Report - "
            "Study Date: Mar 5, 2024, 10:15 AM");
  EXPECT_EQ(lines.filter("patient name in the report page header:").size(), 1);

  // Text with nothing to leave out is printed unchanged and logs nothing.
  lines.clear();
  report.shipTemplate("<p><<CONCLUSION>>|<<NOTE>></p>");
  // U+200F is neither an override, an embedding nor an isolate, so this Hebrew text must print
  // unchanged and log nothing.
  report.content = {{"conclusion", QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD 12\u200F mm")},
                    {"note", "n"}};
  report.generateHTMLString();
  EXPECT_TRUE(
      report.htmlString().contains(QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD 12\u200F mm")));
  EXPECT_TRUE(lines.isEmpty()) << lines.join("\n").toStdString();
  DicomDatabase::setActiveLocalDatabase(nullptr);
  delete db;
}

// A conclusion pasted from a system that ends its lines with NEL (U+0085) prints its lines as
// lines; DEL and the other C1 controls (here CSI, U+009B) print nothing, in a text value and in
// code-built markup alike.
TEST(REVISION_SUITE, NextLineBreaksThePrintedLineAndDelAndC1ControlsAreLeftOut) {
  TestReport report;
  report.directoryName = "Printed Controls";
  report.shipTemplate("<p><<CONCLUSION>>|<<NOTE>></p>");
  // NEL ends a line, while DEL (U+007F) and CSI (U+009B) are dropped.
  report.content = {
      {"conclusion", QString::fromUtf16(u"Liver normal.\u0085Kidneys\u007F normal.\u009B")},
      {"note", CORVIA_FW_NS::ReportMarkup::value(QString::fromUtf16(u"<b>x\u0085y\u0080</b>"))}};
  report.generateHTMLString();
  // In markup NEL becomes a plain newline instead of <br/>, and U+0080 is dropped.
  EXPECT_EQ(report.htmlString(), "<p>Liver normal.<br/>Kidneys normal.|<b>x\ny</b></p>");
}

TEST(REVISION_SUITE, WithoutAReportLanguageDatesTakeTheUsersLanguageMediumStyle) {
  // Without the report-language default, the report's language falls back to the user's locale.
  n2::UserDefaults::standard().removeObjectForKey("TandryPreferedLanguageForReports");
  DicomDatabase* db = nullptr;
  reporttest::StudyFields fields;
  DicomStudy* study = reporttest::makeStudy(fields, &db);
  ASSERT_NE(study, nullptr);
  // Keeps the current default locale so it can be restored after the cases change it.
  const QLocale before;
  const struct {
    QLocale user;
    const char* language;
    const char* date;
  } cases[] = {
      {QLocale::c(), "en", "Mar 5, 2024, 10:15 AM"},  // no user language: English, no seconds
      {QLocale(QLocale::French, QLocale::France), "fr", "5 mars 2024, 10:15"},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(c.user);
    TestReport report;
    report.setDicomStudy(study);
    EXPECT_EQ(report.language(), QString::fromLatin1(c.language));
    report.generateHeaderString();
    // Only the end of the header is compared, because that is where the study date and time go.
    EXPECT_TRUE(report.headerString().endsWith(QString::fromUtf8(c.date)))
        << report.headerString().toStdString();
  }
  QLocale::setDefault(before);
  DicomDatabase::setActiveLocalDatabase(nullptr);
  delete db;
}

TEST(REVISION_SUITE, ReportLanguageTextsFollowTheUserDefault) {
  TestReport report;
  n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "fr");
  // The texts follow the default at each call, not at the report's creation; "fr" gives "Page 2
  // sur 3".
  EXPECT_EQ(report.reportTypeName(), "Compte rendu");
  EXPECT_EQ(report.decorationOptions().pageText(2, 3), "Page 2 sur 3");
  // An unknown language such as "xx" gives the English name and the "Page n/m" form.
  n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "xx");
  EXPECT_EQ(report.reportTypeName(), "Radiology Report");
  EXPECT_EQ(report.decorationOptions().pageText(1, 3), "Page 1/3");
  // Removes the key so later tests do not inherit "xx".
  n2::UserDefaults::standard().removeObjectForKey("TandryPreferedLanguageForReports");
}

TEST(REVISION_SUITE, OutputFileNamesAreSafe) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Doe Jane Radiology Report", "Doe Jane Radiology Report"},
               {"../../etc/passwd x", "_.._etc_passwd x"},
               {".hidden", "hidden"},
               {"", "Report"},
               {"a\nb\tc", "a_b_c"}};
  for (const Case& c : cases) EXPECT_EQ(TestReport::sanitizedFileName(c.in), c.out) << c.in;
  // 300 "é" characters take 600 bytes in UTF-8, and the result must be cut to 200 bytes or fewer.
  EXPECT_LE(TestReport::sanitizedFileName(QString(300, QChar(0x00e9))).toUtf8().size(), 200);
}

}  // namespace
