/*
 * Prepares a test process and creates the database, study and viewer objects GUI tests use.
 * setUpProcess runs first. It creates a temporary folder held for the process, isolates the
 * environment there, builds the main bundle and, for the offscreen platform, rewrites
 * QT_QPA_PLATFORM to a screen configuration with a far-off small screen, which only an application
 * created afterwards sees. The other helpers build on that folder: newDatabase makes the active
 * database, addStudy writes and imports a study, and openViewer shows it.
 */
#include "host/testing/TestProcess.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "foundation/Bundle.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "host/BrowserController.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"

namespace hosttesting {

namespace {

// Keeps the process's temporary folder alive until reset or exit.
std::unique_ptr<QTemporaryDir> g_folder;

QString newUIDText(const char* root) {
  char uid[100];
  return QString::fromLatin1(dcmGenerateUniqueIdentifier(uid, root));
}

// Copies files, then recurses into subfolders. Copy failures are ignored, and a name already at
// the destination keeps its file.
void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files))
    QFile::copy(from + "/" + name, to + "/" + name);
  for (const QString& name : QDir(from).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    copyFolder(from + "/" + name, to + "/" + name);
}

const QString kSmallScreenName = QStringLiteral("small");

// Builds one screen entry of the offscreen platform's configuration, with a fixed 96 dpi and a
// device pixel ratio of 1.
QJsonObject screen(const QString& name, const QPoint& at, const QSize& size) {
  return {{"name", name},
          {"x", at.x()},
          {"y", at.y()},
          {"width", size.width()},
          {"height", size.height()},
          {"logicalDpi", 96},
          {"logicalBaseDpi", 96},
          {"dpr", 1}};
}

// The headless platform's screens, through its configuration file: those it has (its own one,
// or those of the configuration file it was given: a folder's test screen), and the small one
// far from them, so that nothing placed on or near one ever lands on the other.
void offerScreens(const QString& root) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // Only the offscreen platform is handled, whether bare or followed by options.
  if (platform != "offscreen" && !platform.startsWith("offscreen:")) return;
  QJsonObject configuration{{"synchronousWindowSystemEvents", false},
                            {"windowFrameMargins", true},
                            {"screens", QJsonArray{screen(QString(), {0, 0}, {800, 800})}}};
  // Options after "offscreen:" are separated by colons. A bare "offscreen" yields a single empty
  // option, which is skipped.
  for (const QByteArray& argument : platform.mid(int(qstrlen("offscreen:"))).split(':')) {
    if (!argument.startsWith("configfile=")) continue;
    QFile given(QFile::decodeName(argument.mid(int(qstrlen("configfile=")))));
    // An unreadable given configuration file leaves the platform setting untouched.
    if (!given.open(QIODevice::ReadOnly)) return;
    configuration = QJsonDocument::fromJson(given.readAll()).object();
  }
  QJsonArray screens = configuration.value("screens").toArray();
  // Placed at x = 10000, far beyond the default screen's 800 pixels.
  screens << screen(kSmallScreenName, {10000, 0}, kSmallScreenRoom);
  configuration.insert("screens", screens);
  const QString path = root + "/screens.json";
  QFile file(path);
  // If writing fails, the variable is not changed and the platform keeps its earlier screens.
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(configuration).toJson()) < 0 ||
      !file.flush())
    return;
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

QScreen* screenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == name) return screen;
  // Null when no screen has that name, such as when the platform is not offscreen.
  return nullptr;
}

}  // namespace

void setUpProcess(MainBundle mainBundle) {
  g_folder = std::make_unique<QTemporaryDir>();
  const QString root = g_folder->path();
  n2::testing::isolateProcessEnvironment(root);
  QDir().mkpath(root + "/Main");
  if (mainBundle == MainBundle::WithHostStringTables)
    copyFolder(QStringLiteral(CORVIA_SOURCE_DIR "/host/resources"), root + "/Main");
  QFile::copy(QStringLiteral(CORVIA_SOURCE_DIR "/foundation/resources/RegExPattern.txt"),
              root + "/Main/RegExPattern.txt");
  n2::Bundle::setMain(n2::Bundle(root + "/Main"));
  offerScreens(root);
}

QScreen* smallScreen() {
  return screenNamed(kSmallScreenName);
}

QString processFolder() {
  // Falls back to the system temporary folder when setUpProcess has not run.
  return g_folder ? g_folder->path() : QDir::tempPath();
}

QString uniqueFolder(const QString& name) {
  // A UUID suffix, as in "db-<uuid>", keeps repeated calls with one name apart.
  const QString path =
      processFolder() + "/" + name + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDir().mkpath(path);
  return path;
}

DicomDatabase* newDatabase() {
  auto* db = new DicomDatabase(uniqueFolder(QStringLiteral("db")));
  DicomDatabase::setActiveLocalDatabase(db);
  // Requires a current browser, since its pointer is used without a check.
  BrowserController::currentBrowser()->setDatabase(db);
  return db;
}

DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec) {
  StudySpec study = spec;
  // A fresh study UID always replaces the spec's, so each call makes a separate study that can be
  // looked up by it afterwards.
  study.studyInstanceUID = newUIDText(SITE_STUDY_UID_ROOT);
  const QList<DicomImage*> images =
      db->addFilesAtPaths(writeStudy(uniqueFolder(QStringLiteral("images")), study));
  // Null when nothing was imported, for instance when writing the files failed.
  if (images.isEmpty()) return nullptr;
  return db->studyWithInstanceUID(study.studyInstanceUID);
}

ViewerController* openViewer(DicomStudy* study) {
  // Structured report series are skipped. The first other series decides the result, even when no
  // viewer could be made for it.
  for (DicomSeries* series : study->series()) {
    if (DCMAbstractSyntaxUID::isStructuredReport(series->seriesSOPClassUID())) continue;
    ViewerController* v = ViewerController::newViewerForSeries(series);
    if (v) v->show();
    return v;
  }
  return nullptr;
}

}  // namespace hosttesting
