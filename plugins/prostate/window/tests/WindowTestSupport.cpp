#include "WindowTestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QUuid>

#include "PSRArtwork.h"
#include "PSRBundle.h"
#include "PSRSegment.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "host/BrowserController.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/testing/StudyFixture.h"

// The framework copy under test asks for its plug-in's bundle through this function, which the
// plug-in's entry point defines in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(psrtest::resourcesPath());
}

namespace psrtest {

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

  // The host's main bundle: the marker pattern of localized strings and the host's own texts.
  QDir().mkpath(root + "/Main");
  QFile::copy(QStringLiteral(CORVIA_SOURCE_DIR "/foundation/resources/RegExPattern.txt"),
              root + "/Main/RegExPattern.txt");
  n2::Bundle::setMain(n2::Bundle(root + "/Main"));
}

QString processFolder() {
  return g_folder ? g_folder->path() : QDir::tempPath();
}

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/prostate/resources");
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

psr::PSRSegment* Sectors::find(const QString& key, quint64 level, quint64 side) const {
  for (psr::PSRSegment* s : list) {
    if (s->key() == key && s->level() == level && s->side() == side) return s;
  }
  return nullptr;
}

std::unique_ptr<Sectors> makeSectors() {
  auto sectors = std::make_unique<Sectors>();
  psr::PSRArtwork::create36Segments(sectors->list);
  for (psr::PSRSegment* s : sectors->list) sectors->owned.emplace_back(s);
  return sectors;
}

void WindowTest::SetUp() {
  n2::UserDefaults& defaults = n2::UserDefaults::standard();
  for (const char* key :
       {"ROIPreferMM", "PSRAutoComputePIRADSScore", "TandryPreferedLanguageForReports"})
    defaults.removeObjectForKey(QString::fromLatin1(key));
  psr::setPluginBundle(n2::Bundle(resourcesPath()));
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

}  // namespace psrtest
