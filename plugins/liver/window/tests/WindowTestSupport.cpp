#include "WindowTestSupport.h"

#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QUuid>

#include "LSRBundle.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "host/BrowserController.h"

// The framework copy under test asks for its plug-in's bundle through this function, which the
// plug-in's entry point defines in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(lsrtest::resourcesPath());
}

namespace lsrtest {

namespace {

std::unique_ptr<QTemporaryDir> g_folder;

QString newUID(const char* root) {
  char uid[100];
  return QString::fromLatin1(dcmGenerateUniqueIdentifier(uid, root));
}

QString uniqueFolder(const QString& name) {
  const QString path =
      processFolder() + "/" + name + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDir().mkpath(path);
  return path;
}

}  // namespace

void setUpProcess() {
  g_folder = std::make_unique<QTemporaryDir>();
  const QString root = g_folder->path();
  n2::testing::isolateProcessEnvironment(root);
  // The host's main bundle: the marker pattern of localized strings.
  QDir().mkpath(root + "/Main");
  QFile::copy(QStringLiteral(CORVIA_SOURCE_DIR "/foundation/resources/RegExPattern.txt"),
              root + "/Main/RegExPattern.txt");
  n2::Bundle::setMain(n2::Bundle(root + "/Main"));
}

QString processFolder() {
  return g_folder ? g_folder->path() : QDir::tempPath();
}

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/liver/resources");
}

DicomDatabase* newDatabase() {
  auto* db = new DicomDatabase(uniqueFolder(QStringLiteral("db")));
  DicomDatabase::setActiveLocalDatabase(db);
  BrowserController::currentBrowser()->setDatabase(db);
  return db;
}

DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec) {
  hosttesting::StudySpec study = spec;
  study.studyInstanceUID = newUID(SITE_STUDY_UID_ROOT);
  const QList<DicomImage*> images =
      db->addFilesAtPaths(hosttesting::writeStudy(uniqueFolder(QStringLiteral("images")), study));
  if (images.isEmpty()) return nullptr;
  return db->studyWithInstanceUID(study.studyInstanceUID);
}

void WindowTest::SetUp() {
  n2::UserDefaults& defaults = n2::UserDefaults::standard();
  for (const char* key :
       {"ROIPreferMM", "TandryPreferedLanguageForReports", "LiverStructuredReportWindowPosition",
        "LSRWindowControllerDefaultConclusion"})
    defaults.removeObjectForKey(QString::fromLatin1(key));
  lsr::setPluginBundle(n2::Bundle(resourcesPath()));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  m_previousSink = n2::setLogSink([this](const QString& line) { logLines.append(line); });
}

void WindowTest::TearDown() {
  n2::setLogSink(m_previousSink);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void WindowTest::setDefault(const char* key, const QVariant& value) {
  n2::UserDefaults::standard().setValue(QString::fromLatin1(key), value);
}

void WindowTest::setReportLanguage(const QString& language) {
  setDefault("TandryPreferedLanguageForReports", language);
}

}  // namespace lsrtest
