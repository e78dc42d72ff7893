/*
 * Gives the test process a private home and helpers to inspect its output. setUpProcess must run
 * first, because processFolder, pluginBundlePath and everything built on them read the temporary
 * folder it stores in g_folder. It writes the main bundle's pattern file and the plug-in's "en"
 * and "fr" string tables under that folder. Studies are made by writing a DICOM image and
 * importing it into a fresh database. PDFs are inspected by running the pdfinfo, pdftotext and
 * qpdf tools through run.
 */
#include "ReportTestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <memory>

#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/testing/StudyFixture.h"

// The framework copy under test asks for its plug-in's bundle through this function, which a
// plug-in's entry point defines.
n2::Bundle corviaPluginBundle() {
  // The path is only meaningful after setUpProcess; before it, processFolder is empty and the path
  // is "/Test.plugin".
  return n2::Bundle(reporttest::pluginBundlePath());
}

namespace reporttest {

namespace {

// Removed when the process ends, after the application object.
std::unique_ptr<QTemporaryDir> g_folder;

// Parent folders are created first. If the file cannot be opened, nothing is written and no error
// is reported.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace

void setUpProcess() {
  // The folder is held in a static so it outlives the tests and is deleted at process exit.
  g_folder = std::make_unique<QTemporaryDir>();
  const QString root = g_folder->path();
  n2::testing::isolateProcessEnvironment(root);

  // The host's main bundle carries the marker pattern of localized strings.
  QFile pattern(QStringLiteral(CORVIA_SOURCE_DIR "/foundation/resources/RegExPattern.txt"));
  // When the source pattern file cannot be read, the main bundle is set up without it.
  if (pattern.open(QIODevice::ReadOnly))
    writeFile(root + "/Main/RegExPattern.txt", pattern.readAll());
  n2::Bundle::setMain(n2::Bundle(root + "/Main"));

  writeStringsFile("en",
                   "\"Radiology Report\" = \"Radiology Report\";\n"
                   "\"Study Date\" = \"Study Date\";\n"
                   "\"Page %d/%d\" = \"Page %d/%d\";\n");
  // The French table uses positional %1$d/%2$d for the page text and holds a "Findings" key the
  // English table lacks.
  writeStringsFile("fr",
                   "\"Radiology Report\" = \"Compte rendu\";\n"
                   "\"Study Date\" = \"Date de l'examen\";\n"
                   "\"Page %d/%d\" = \"Page %1$d sur %2$d\";\n"
                   "\"Findings\" = \"R\\u00e9sultats d'examen\";\n");
}

QString processFolder() {
  // Returns an empty string until setUpProcess has run.
  return g_folder ? g_folder->path() : QString();
}

QString pluginBundlePath() {
  return processFolder() + "/Test.plugin";
}

void writeStringsFile(const QString& language, const QString& content) {
  writeFile(pluginBundlePath() + "/" + language + ".lproj/Localizable.strings", content.toUtf8());
}

QString writeStudyImage(const QString& folder, const StudyFields& f) {
  hosttesting::StudySpec spec;
  spec.patientName = f.patientName;
  spec.patientID = f.patientID;
  spec.birthDate = f.birthDate;
  spec.studyDate = f.studyDate;
  spec.studyTime = f.studyTime;
  // Each image goes into its own UUID-named subfolder, so repeated calls never overwrite one
  // another. The first path returned by writeStudy is kept.
  return hosttesting::writeStudy(folder + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                 spec)
      .value(0);
}

DicomStudy* makeStudy(const StudyFields& fields, DicomDatabase** database) {
  const QString base =
      processFolder() + "/db-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  // A UUID-named folder gives each call a separate database.
  auto* db = new DicomDatabase(base);
  // The database is made active before the import. *database is set even when the import yields no
  // study, in which case nullptr is returned.
  DicomDatabase::setActiveLocalDatabase(db);
  const QString image = writeStudyImage(processFolder() + "/images", fields);
  db->addFilesAtPaths({image});
  *database = db;
  const QList<DicomStudy*> studies = db->studies();
  return studies.isEmpty() ? nullptr : studies.first();
}

QString run(const QString& program, const QStringList& arguments, int* exitCode) {
  QProcess process;
  process.start(program, arguments);
  // On a 60-second timeout or failed start, an empty string is returned and *exitCode is left
  // untouched.
  if (!process.waitForFinished(60000)) return {};
  if (exitCode) *exitCode = process.exitCode();
  return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPageCount(const QString& path) {
  const QString info = run("pdfinfo", {path});
  for (const QString& line : info.split('\n')) {
    // The count follows the "Pages:" label, so "Pages:   3" gives 3. The function returns -1 when
    // no such line appears, for example when the tool did not run.
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  }
  return -1;
}

QString pdfPageText(const QString& path, int page) {
  // Giving the same page to -f and -l limits output to that page, and "-" sends the text to
  // standard output.
  return run("pdftotext",
             {"-f", QString::number(page), "-l", QString::number(page), "-layout", path, "-"});
}

bool qpdfCheck(const QString& path, QString* output) {
  // Starting at -1 makes a timed-out or unstarted check count as a failure.
  int code = -1;
  const QString text = run("qpdf", {"--check", path}, &code);
  if (output) *output = text;
  return code == 0;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done() && !deadline.hasExpired()) {
    // Each pass handles pending events for up to 50 ms, then sleeps 5 ms before testing again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(5);
  }
  // A final check lets a condition that became true at the deadline still count as success.
  return done();
}

}  // namespace reporttest
