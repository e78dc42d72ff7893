#include "WindowTestSupport.h"

#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QUuid>

#include "CASRArtwork.h"
#include "CASRSegment.h"
#include "CASRTexts.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "host/BrowserController.h"

// The framework copy under test asks for its plug-in's bundle through this function, which the
// plug-in's entry point defines in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(casrtest::resourcesPath());
}

namespace casrtest {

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

void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files))
    QFile::copy(from + "/" + name, to + "/" + name);
  for (const QString& name : QDir(from).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    copyFolder(from + "/" + name, to + "/" + name);
}

}  // namespace

void setUpProcess() {
  g_folder = std::make_unique<QTemporaryDir>();
  const QString root = g_folder->path();
  n2::testing::isolateProcessEnvironment(root);

  // The host's main bundle: its string tables and the marker pattern of localized strings.
  copyFolder(QStringLiteral(CORVIA_SOURCE_DIR "/host/resources"), root + "/Main");
  QFile::copy(QStringLiteral(CORVIA_SOURCE_DIR "/foundation/resources/RegExPattern.txt"),
              root + "/Main/RegExPattern.txt");
  n2::Bundle::setMain(n2::Bundle(root + "/Main"));
}

QString processFolder() {
  return g_folder ? g_folder->path() : QDir::tempPath();
}

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/coronary/resources");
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

std::unique_ptr<Segments> makeSegments() {
  auto segments = std::make_unique<Segments>();
  casr::CASRArtwork::createSegments(segments->list);
  for (casr::CASRSegment* s : segments->list) segments->owned.emplace_back(s);
  return segments;
}

void WindowTest::SetUp() {
  n2::UserDefaults& defaults = n2::UserDefaults::standard();
  for (const char* key : {"ROIPreferMM", "TandryPreferedLanguageForReports"})
    defaults.removeObjectForKey(QString::fromLatin1(key));
  casr::setPluginBundle(n2::Bundle(resourcesPath()));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  m_previousSink = n2::setLogSink([this](const QString& line) { logLines.append(line); });
}

void WindowTest::TearDown() {
  n2::setLogSink(m_previousSink);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void WindowTest::setReportLanguage(const QString& language) {
  n2::UserDefaults::standard().setValue(QStringLiteral("TandryPreferedLanguageForReports"),
                                        language);
}

}  // namespace casrtest
