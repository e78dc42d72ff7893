// The DICOM module (DCMTK's data library with every reading and writing of DICOM files) when it
// cannot be loaded (this program points the module folder at a folder that does not exist):
// headers, structure checks, images, saved states, secondary captures and synthetic studies each
// fail with the module's error, the log says it once, nothing is written and nothing crashes.
// What needs no DCMTK (dates, person names, UIDs) works on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "DicomIndexStore.h"
#include "DicomModules.h"
#include "SeriesReading.h"
#include "foundation/Log.h"
#include "host/DCMPix.h"
#include "host/DICOMExport.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomStructureCheck.h"
#include "host/SRAnnotation.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/testing/StudyFixture.h"

namespace {

const char kMissingFolder[] = "/nonexistent/corvia-modules";
// Before anything asks for a module: the folder is read once.
const bool kFolderSet = qputenv("CORVIA_MODULE_DIR", kMissingFolder);

// One file of the test's own writer stored in a data folder where the database stores it
// (<study UID>/<series UID>/<SOP instance UID>.dcm), without the database.
struct StoredStudy {
  hosttesting::StudySpec spec;
  QString source;          // the file as written
  QString base;            // the database's folder
  QString relativeFolder;  // of the series, in the data folder
  QString folder;          // of the series
};

void storeOneFile(const QString& at, StoredStudy* s) {
  s->spec.studyInstanceUID = QStringLiteral("1.2.826.0.1.3680043.9.8.1");
  s->spec.seriesInstanceUID = QStringLiteral("1.2.826.0.1.3680043.9.8.2");
  s->spec.sopInstanceUIDs = {QStringLiteral("1.2.826.0.1.3680043.9.8.3")};
  const QStringList study = hosttesting::writeStudy(at + QStringLiteral("/study"), s->spec);
  ASSERT_EQ(study.size(), 1);
  s->source = study[0];
  s->base = at + QStringLiteral("/db");
  s->relativeFolder = s->spec.studyInstanceUID + QLatin1Char('/') + s->spec.seriesInstanceUID;
  s->folder = s->base + QStringLiteral("/DATABASE/") + s->relativeFolder;
  ASSERT_TRUE(QDir().mkpath(s->folder));
  ASSERT_TRUE(QFile::copy(s->source, s->folder + QLatin1Char('/') + s->spec.sopInstanceUIDs[0] +
                                         QStringLiteral(".dcm")));
}

TEST(DicomModuleMissingTest, ReadingAndWritingFailWithTheModulesErrorSaidOnceInTheLog) {
  ASSERT_TRUE(kFolderSet);
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
  QTemporaryDir dir;
  // The test's own writer (DCMTK linked into this program), not the host's.
  const QStringList study = hosttesting::writeStudy(dir.filePath(QStringLiteral("study")));
  ASSERT_EQ(study.size(), 1);
  const QString file = study.first();
  const QString module =
      QDir(QString::fromLatin1(kMissingFolder)).filePath(QStringLiteral("libcorviahost_dicom.so"));

  QString error;
  EXPECT_EQ(hostmodules::dicomModule(&error), nullptr);
  EXPECT_TRUE(error.startsWith(module + QStringLiteral(": "))) << error.toStdString();
  EXPECT_EQ(error.count(module), 1) << error.toStdString();

  const auto namesTheModule = [&](const QString& text) {
    return text.contains(QLatin1String("libcorviahost_dicom.so"));
  };
  DicomHeaderFields fields;
  bool incomplete = true;
  QByteArray contents("stale");
  error.clear();
  EXPECT_FALSE(DicomHeaderReader::readFile(file, &fields, &error, &incomplete, &contents));
  EXPECT_TRUE(namesTheModule(error)) << error.toStdString();
  EXPECT_FALSE(incomplete);
  EXPECT_TRUE(contents.isEmpty());
  QFile bytes(file);
  ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
  error.clear();
  EXPECT_FALSE(DicomHeaderReader::readBuffer(bytes.readAll(), &fields, &error));
  EXPECT_TRUE(namesTheModule(error)) << error.toStdString();

  const DicomStructureCheck::Result structure = DicomStructureCheck::checkFile(file);
  EXPECT_EQ(structure.verdict, DicomStructureCheck::Verdict::Unreadable);
  EXPECT_TRUE(namesTheModule(structure.detail)) << structure.detail.toStdString();
  EXPECT_FALSE(DicomStructureCheck::checkBuffer(QByteArray(200, 'x')).complete());

  error.clear();
  EXPECT_TRUE(DCMPix::loadFile(file, &error).empty());
  EXPECT_TRUE(error.startsWith(file + QStringLiteral(": "))) << error.toStdString();
  EXPECT_TRUE(namesTheModule(error)) << error.toStdString();

  const SRAnnotation read(file);
  EXPECT_FALSE(read.isValid());
  EXPECT_TRUE(namesTheModule(read.errorString())) << read.errorString().toStdString();
  const QString srPath = dir.filePath(QStringLiteral("state.dcm"));
  SRAnnotation written(QByteArray("state"), file, 5152, QStringLiteral("Report SR"));
  EXPECT_FALSE(written.writeToFileAtPath(srPath));
  EXPECT_TRUE(namesTheModule(written.errorString())) << written.errorString().toStdString();

  DICOMExport capture;
  capture.setSourceFile(file);
  QImage picture(4, 4, QImage::Format_RGB888);
  picture.fill(Qt::red);
  ASSERT_TRUE(capture.setPixelData(picture));
  const QString capturePath = dir.filePath(QStringLiteral("capture.dcm"));
  EXPECT_TRUE(capture.writeDCMFile(capturePath).isEmpty());

  error.clear();
  const QString synthetic = dir.filePath(QStringLiteral("synthetic"));
  EXPECT_TRUE(SyntheticStudyGenerator::write(synthetic, {}, &error).isEmpty());
  EXPECT_TRUE(namesTheModule(error)) << error.toStdString();

  for (const QString& path : {srPath, capturePath})
    EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  EXPECT_FALSE(QDir(synthetic).exists());
  // The module's failure once, then the failed writes (SR, secondary capture), each naming it.
  const QString joined = log.join(QLatin1Char('\n'));
  ASSERT_EQ(log.size(), 3) << joined.toStdString();
  EXPECT_TRUE(log[0].contains(module + QStringLiteral(": "))) << joined.toStdString();
  EXPECT_TRUE(log[0].contains(QLatin1String("DICOM files cannot be read or written")));
  EXPECT_TRUE(log[1].contains(QLatin1String("SR not written")));
  EXPECT_TRUE(log[2].contains(QLatin1String("DICOM image not written")));
  for (const QString& line : log) EXPECT_TRUE(namesTheModule(line)) << line.toStdString();

  // A series whose files the reader cannot read says why, and nothing of the files: none is
  // taken for a file refused (a database series would note it unreadable).
  SeriesReader series(1);
  series.readFiles({file});
  ASSERT_EQ(series.problems().size(), 1);
  EXPECT_TRUE(namesTheModule(series.problems()[0])) << series.problems()[0].toStdString();
  EXPECT_TRUE(series.refusedFiles().isEmpty());

  // Dates, times, person names and UIDs are the host library's own.
  EXPECT_EQ(DicomHeaderReader::parseDate(QStringLiteral("20240131")), QDate(2024, 1, 31));
  EXPECT_TRUE(DicomHeaderReader::isValidUID(QStringLiteral("1.2.840.10008.1.2")));
  EXPECT_FALSE(DicomHeaderReader::isValidUID(QStringLiteral("1.02")));
  EXPECT_EQ(DicomHeaderReader::displayPersonName(QStringLiteral("DOE^JANE")),
            DicomHeaderReader::displayPersonName(QStringLiteral("DOE^JANE^^^")));
  n2::setLogSink(previous);
}

// With no DICOM module the database reads no file of its data folder: it takes none for a file
// that cannot be read (told at start, given up by Mark Study Complete, moved aside), counts them
// with why for the start's alert and the log, and reads them at the next opening.
TEST(DicomModuleMissingTest, TheDatabaseTakesNoStoredFileForUnreadableWhenItCannotReadAny) {
  ASSERT_TRUE(kFolderSet);
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
  QTemporaryDir dir;
  StoredStudy stored;
  ASSERT_NO_FATAL_FAILURE(storeOneFile(dir.path(), &stored));
  const hosttesting::StudySpec& spec = stored.spec;
  const QStringList study = {stored.source};
  const QString& base = stored.base;
  const QString& folder = stored.folder;
  auto database = std::make_unique<DicomDatabase>(base, DicomDatabase::OpenMode::ReadChangesNow);
  ASSERT_EQ(database->dataDirPath(), base + QStringLiteral("/DATABASE"));
  EXPECT_TRUE(database->studies().isEmpty());
  EXPECT_TRUE(database->unreadableFilesOfStudy(spec.studyInstanceUID).isEmpty());
  EXPECT_TRUE(database->unreadableFilesOfNoStudy().isEmpty());
  // What the database window tells at start instead.
  const DicomDatabase::FilesNotRead notRead = database->filesNotRead();
  EXPECT_EQ(notRead.count, 1);
  EXPECT_TRUE(notRead.why.contains(QLatin1String("libcorviahost_dicom.so")))
      << notRead.why.toStdString();
  const QStringList said = log.filter(QStringLiteral("1 file of the data folder not read now"));
  ASSERT_EQ(said.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(said[0].contains(QLatin1String("libcorviahost_dicom.so"))) << said[0].toStdString();

  // Imported then, the same file is not taken for unreadable either: one of the data folder gets
  // no row that would tell it so at the next opening, one of the incoming folder is not set
  // aside (it waits there for the next start); the import says why it stored neither.
  ASSERT_TRUE(QDir().mkpath(database->incomingDirPath()));
  const QString waiting = database->incomingDirPath() + QStringLiteral("/x.dcm");
  ASSERT_TRUE(QFile::copy(study[0], waiting));
  DicomImportReport report;
  EXPECT_TRUE(database->addFilesAtPaths({folder, waiting}, {}, &report).isEmpty());
  ASSERT_EQ(report.notStored.size(), 2);
  for (const DicomImportReport::Failure& f : report.notStored) {
    EXPECT_EQ(f.reason, DicomImportReport::Reason::NotRead) << f.path.toStdString();
    EXPECT_TRUE(f.detail.contains(QLatin1String("libcorviahost_dicom.so")))
        << f.detail.toStdString();
  }
  EXPECT_EQ(database->importFilesFromIncomingDir(), 0);
  EXPECT_TRUE(QFileInfo::exists(waiting));
  EXPECT_TRUE(QDir(database->quarantineDirPath()).isEmpty());
  database.reset();
  DicomDatabase again(base, DicomDatabase::OpenMode::ReadChangesNow);
  EXPECT_TRUE(again.isOpen());
  EXPECT_TRUE(again.unreadableFilesOfStudy(spec.studyInstanceUID).isEmpty());
  EXPECT_EQ(again.filesNotRead().count, 1);
  n2::setLogSink(previous);
}

// A stored file gone since the last opening, beside a file of its study folder that is not read
// now: the database cannot tell whether it holds other files of that study, so the file is told
// with its study folder, never as one of a study it holds no other file of (which the start would
// say, and File > Forget Files of Studies Not Listed would offer to give up).
TEST(DicomModuleMissingTest, AFileGoneBesideFilesNotReadIsNotTakenForTheLastOfItsStudy) {
  ASSERT_TRUE(kFolderSet);
  QTemporaryDir dir;
  StoredStudy stored;
  ASSERT_NO_FATAL_FAILURE(storeOneFile(dir.path(), &stored));
  {
    DicomIndexStore store(stored.base + QStringLiteral("/Index.sqlite"));
    DicomIndexRow row;
    row.path = stored.relativeFolder + QStringLiteral("/gone.dcm");
    row.stamp.size = 1000;
    row.stamp.mtimeNs = 1;
    row.stamp.inode = 1;
    store.put({row});
  }
  DicomDatabase database(stored.base, DicomDatabase::OpenMode::ReadChangesNow);
  EXPECT_EQ(database.filesNotRead().count, 1);
  const QList<DicomDatabase::UnreadableFile> gone =
      database.unreadableFilesOfStudy(stored.spec.studyInstanceUID);
  ASSERT_EQ(gone.size(), 1);
  EXPECT_TRUE(gone[0].gone);
  EXPECT_TRUE(database.unreadableFilesOfNoStudy().isEmpty());
}

}  // namespace
