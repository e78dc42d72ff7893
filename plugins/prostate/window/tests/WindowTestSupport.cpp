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
  const QString folder = uniqueFolder(QStringLiteral("images"));
  const QByteArray study = newUID(SITE_STUDY_UID_ROOT).toLatin1();
  const QByteArray series = newUID(SITE_SERIES_UID_ROOT).toLatin1();
  QStringList paths;
  for (int k = 0; k < spec.images; ++k) {
    DcmFileFormat file;
    DcmDataset* d = file.getDataset();
    d->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
    d->putAndInsertString(DCM_SOPInstanceUID,
                          newUID(SITE_INSTANCE_UID_ROOT).toLatin1().constData());
    d->putAndInsertString(DCM_StudyInstanceUID, study.constData());
    d->putAndInsertString(DCM_SeriesInstanceUID, series.constData());
    d->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    if (spec.patientName)
      d->putAndInsertOFStringArray(DCM_PatientName, spec.patientName->toUtf8().constData());
    if (spec.patientID) d->putAndInsertString(DCM_PatientID, spec.patientID->toUtf8().constData());
    if (spec.birthDate)
      d->putAndInsertString(DCM_PatientBirthDate, spec.birthDate->toLatin1().constData());
    if (spec.studyDate) {
      d->putAndInsertString(DCM_StudyDate, spec.studyDate->toLatin1().constData());
      d->putAndInsertString(DCM_StudyTime, "101500");
    }
    if (!spec.accessionNumber.isEmpty())
      d->putAndInsertString(DCM_AccessionNumber, spec.accessionNumber.toUtf8().constData());
    if (!spec.referringPhysician.isEmpty())
      d->putAndInsertOFStringArray(DCM_ReferringPhysicianName,
                                   spec.referringPhysician.toUtf8().constData());
    if (!spec.performingPhysician.isEmpty())
      d->putAndInsertOFStringArray(DCM_PerformingPhysicianName,
                                   spec.performingPhysician.toUtf8().constData());
    d->putAndInsertString(DCM_StudyID, "1");
    d->putAndInsertString(DCM_Modality, "MR");
    d->putAndInsertString(DCM_SeriesNumber, "1");
    d->putAndInsertString(DCM_SeriesDescription, "T2 axial");
    d->putAndInsertString(DCM_InstanceNumber, QByteArray::number(k + 1).constData());
    d->putAndInsertString(DCM_ImagePositionPatient,
                          QByteArray("0\\0\\").append(QByteArray::number(k * 3)).constData());
    d->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    d->putAndInsertString(DCM_PixelSpacing, "1\\1");
    d->putAndInsertString(DCM_SliceThickness, "3");
    d->putAndInsertUint16(DCM_Rows, 8);
    d->putAndInsertUint16(DCM_Columns, 8);
    d->putAndInsertUint16(DCM_BitsAllocated, 16);
    d->putAndInsertUint16(DCM_BitsStored, 16);
    d->putAndInsertUint16(DCM_HighBit, 15);
    d->putAndInsertUint16(DCM_PixelRepresentation, 0);
    d->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    d->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    std::vector<Uint16> pixels(64, 100);
    d->putAndInsertUint16Array(DCM_PixelData, pixels.data(), 64);
    const QString path = folder + QStringLiteral("/IM%1.dcm").arg(k + 1);
    if (file.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).good())
      paths << path;
  }
  const QList<DicomImage*> images = db->addFilesAtPaths(paths);
  if (images.isEmpty()) return nullptr;
  return db->studyWithInstanceUID(QString::fromLatin1(study));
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
