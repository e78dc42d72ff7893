// The database's index kept between runs: a reopened database takes unchanged files from it and
// reads only files that changed, came or went (in the background when asked to); the files stay
// the truth when the index file is deleted, corrupt, another program's or a link; a second
// program on the folder leaves the index alone; callers of a database whose index is read on a
// worker thread see it whole; and the index's header blobs read back field by field.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "DicomIndexStore.h"
#include "HostTestSupport.h"
#include "foundation/Log.h"
#include "foundation/testing/FileSizeLimit.h"
#include "foundation/testing/SmallDisk.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/testing/StudyFixture.h"

namespace {

using Mode = DicomDatabase::OpenMode;

// Before any thread: a disk mounted where the index file goes is one of this program's own.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "host_databaseindex_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // Qt SQL's driver
  }
};
::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

class DatabaseIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    base = tmp.filePath(QStringLiteral("db"));
    previousSink = n2::setLogSink([this](const QString& line) { log << line; });
    // Two studies of three images, imported as the program imports.
    DicomDatabase db(base);
    for (const char* patient : {"A", "B"}) {
      hosttesting::StudySpec spec;
      spec.patientName = QStringLiteral("Doe^%1").arg(QLatin1String(patient));
      spec.patientID = QStringLiteral("P-%1").arg(QLatin1String(patient));
      spec.images = 3;
      const QString folder = tmp.filePath(QStringLiteral("source-%1").arg(QLatin1String(patient)));
      ASSERT_EQ(hosttesting::writeStudy(folder, spec).size(), 3);
      ASSERT_EQ(db.addFilesAtPaths({folder}).size(), 3);
    }
    initial = contents(db);
  }
  void TearDown() override { n2::setLogSink(previousSink); }

  // What the database holds: each image's UID, instance number and file, in a stable order.
  static QStringList contents(const DicomDatabase& db) {
    QStringList out;
    for (const DicomStudy* study : db.studies())
      for (const DicomSeries* series : study->series())
        for (const DicomImage* image : series->images())
          out << QStringLiteral("%1 %2 #%3 %4")
                     .arg(study->name(), image->sopInstanceUID())
                     .arg(image->instanceNumber())
                     .arg(QFileInfo(image->completePath()).fileName());
    out.sort();
    return out;
  }

  QString indexFile() const { return QDir(base).filePath(QStringLiteral("Index.sqlite")); }
  QStringList dataFiles() const {
    QStringList out;
    QDirIterator it(QDir(base).filePath(QStringLiteral("DATABASE")), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
  }
  QStringList setAside() const {
    return QDir(base).entryList(
        {QStringLiteral("Index set aside*")},
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
  }

  // Reopens with the changed files left for later, reads them as the program does once its
  // window shows, and holds the result against every header read again (the files are the
  // truth), `expectedAdded` images more than before.
  void reopenAndReadLater(int expectedWaiting, const std::function<void(DicomDatabase&)>& check,
                          int expectedAdded) {
    DicomDatabase db(base, Mode::ReadChangesLater);
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(db.filesWaitingToBeRead(), expectedWaiting);
    const QStringList before = contents(db);
    QSignalSpy read(&db, &DicomDatabase::changedFilesRead);
    QSignalSpy changed(&db, &DicomDatabase::databaseChanged);
    db.readChangedFilesInBackground();
    ASSERT_TRUE(read.count() > 0 || read.wait(10000));
    EXPECT_EQ(changed.count(), expectedWaiting > 0 ? 1 : 0);
    EXPECT_EQ(db.filesWaitingToBeRead(), 0);
    const QStringList after = contents(db);
    // Until then only what was read again was missing.
    EXPECT_EQ(after.size() - before.size(), expectedAdded);
    for (const QString& line : before) EXPECT_TRUE(after.contains(line)) << line.toStdString();
    check(db);
    db.rebuild();
    EXPECT_EQ(contents(db), after);
  }

  QTemporaryDir tmp;
  QString base;
  QStringList initial, log;
  n2::LogSink previousSink;
};

// Another UID of the same length, apart from every UID of the fixture (they share all but their
// last components): the first digit of the second-to-last component changes.
QString otherUID(const QString& uid) {
  QString out = uid;
  const qsizetype last = out.lastIndexOf(QLatin1Char('.'));
  const qsizetype at = last > 0 ? out.lastIndexOf(QLatin1Char('.'), last - 1) + 1 : 0;
  const int digit = out[at].digitValue();
  out[at] = QChar(digit == 9 ? '8' : '0' + digit + 1);
  return out;
}

// Puts another instance of another patient (new UIDs of the same lengths) at `path`, with the
// size and modification time the old file had.
void replaceFileInDisguise(const QString& path) {
  DicomHeaderFields old;
  ASSERT_TRUE(DicomHeaderReader::readFile(path, &old));
  hosttesting::StudySpec spec;
  spec.patientName = QStringLiteral("Doe^D");
  spec.patientID = QStringLiteral("P-D");
  spec.studyInstanceUID = otherUID(old.studyInstanceUID);
  spec.seriesInstanceUID = otherUID(old.seriesInstanceUID);
  spec.sopInstanceUIDs = {otherUID(old.sopInstanceUID)};
  QTemporaryDir other;
  const QString written = hosttesting::writeStudy(other.path(), spec).value(0);
  ASSERT_FALSE(written.isEmpty());
  struct stat before;
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
  ASSERT_EQ(QFileInfo(written).size(), qint64(before.st_size));
  QFile::remove(path);
  ASSERT_TRUE(QFile::copy(written, path));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST_F(DatabaseIndexTest, AReopenedDatabaseReadsOnlyTheFilesThatChanged) {
  const QStringList files = dataFiles();
  ASSERT_EQ(files.size(), 6);
  const auto uid = [&](int i) { return QFileInfo(files[i]).completeBaseName(); };
  DicomHeaderFields first;
  ASSERT_TRUE(DicomHeaderReader::readFile(files[0], &first));
  const auto studyNamed = [](const DicomDatabase& db, const QString& name) {
    for (const DicomStudy* s : db.studies())
      if (s->name() == name) return s;
    return static_cast<const DicomStudy*>(nullptr);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    int waiting;  // files read again
    std::function<void(DicomDatabase&)> check;
    int added = waiting;  // images indexed once they are read
  };
  const auto toldOnce = [&](DicomDatabase& db, const QString& path, const QString& why) {
    QStringList told;
    for (const DicomStudy* s : db.studies()) told += s->unreadableFiles();
    EXPECT_EQ(told, QStringList{path + QStringLiteral(": ") + why});
  };
  const Case cases[] = {
      {"nothing changed", [] {}, 0, [&](DicomDatabase& db) { EXPECT_EQ(contents(db), initial); }},
      {"a file rewritten with another instance number",
       [&] {
         hosttesting::StudySpec spec;
         spec.studyInstanceUID = first.studyInstanceUID;
         spec.seriesInstanceUID = first.seriesInstanceUID;
         spec.patientName = QStringLiteral("Doe^A");
         spec.patientID = QStringLiteral("P-A");
         spec.sopInstanceUIDs = {QStringLiteral("2.25.1"), uid(0)};  // the second is number 2
         spec.images = 2;
         QTemporaryDir other;
         const QStringList written = hosttesting::writeStudy(other.path(), spec);
         ASSERT_EQ(written.size(), 2);
         QFile::remove(files[0]);
         ASSERT_TRUE(QFile::copy(written[1], files[0]));
       },
       1,
       [&](DicomDatabase& db) {
         ASSERT_TRUE(db.imageWithSOPInstanceUID(uid(0)));
         EXPECT_EQ(db.imageWithSOPInstanceUID(uid(0))->instanceNumber(), 2);
       }},
      {"a file added by another program",
       [&] {
         hosttesting::StudySpec spec;
         spec.patientName = QStringLiteral("Doe^C");
         spec.patientID = QStringLiteral("P-C");
         const QString folder = QDir(base).filePath(QStringLiteral("DATABASE/added"));
         ASSERT_EQ(hosttesting::writeStudy(folder, spec).size(), 1);
       },
       1, [&](DicomDatabase& db) { EXPECT_TRUE(studyNamed(db, QStringLiteral("Doe C"))); }},
      {"a file removed",
       [&] { ASSERT_TRUE(QFile::rename(files[5], tmp.filePath(QStringLiteral("5.dcm")))); }, 0,
       [&](DicomDatabase& db) {
         EXPECT_FALSE(db.imageWithSOPInstanceUID(uid(5)));
         toldOnce(db, files[5], QStringLiteral("no such file"));
       }},
      // Another patient's image written over a stored one is neither that study's nor a study
      // of its own.
      {"a file replaced by another patient's with the same name, size and time",
       [&] {
         ASSERT_TRUE(QFile::rename(tmp.filePath(QStringLiteral("5.dcm")), files[5]));
         replaceFileInDisguise(files[3]);
       },
       2,
       [&](DicomDatabase& db) {
         EXPECT_TRUE(db.imageWithSOPInstanceUID(uid(5)));
         EXPECT_FALSE(db.imageWithSOPInstanceUID(uid(3)));
         EXPECT_FALSE(studyNamed(db, QStringLiteral("Doe D")));
         DicomHeaderFields h;
         ASSERT_TRUE(DicomHeaderReader::readFile(files[3], &h));
         toldOnce(db, files[3],
                  QStringLiteral("holds an image of another study (Study Instance UID %1), not "
                                 "the one stored there")
                      .arg(h.studyInstanceUID));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    reopenAndReadLater(c.waiting, c.check, c.added);
  }
  EXPECT_TRUE(setAside().isEmpty());
}

// A stored file that cannot be read any more between two openings (cut short, emptied, removed,
// a folder, a named pipe or a link in its place, written over with an image of another patient)
// is told with its study and series, with why, and named in the log, at that opening and every
// one after it (read at once or later), until it reads whole again; nothing of it is dropped
// from the index without a word.
TEST_F(DatabaseIndexTest, AStoredFileThatCannotBeReadIsToldWithItsStudyAtEveryOpening) {
  const QStringList files = dataFiles();
  ASSERT_EQ(files.size(), 6);
  const QString path = files[0];
  DicomHeaderFields stored;
  ASSERT_TRUE(DicomHeaderReader::readFile(path, &stored));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();
  // An image of another patient, study, series and instance.
  hosttesting::StudySpec spec;
  spec.patientName = QStringLiteral("Doe^D");
  spec.patientID = QStringLiteral("P-D");
  QTemporaryDir otherDir;
  const QString other = hosttesting::writeStudy(otherDir.path(), spec).value(0);
  DicomHeaderFields otherHeader;
  ASSERT_TRUE(DicomHeaderReader::readFile(other, &otherHeader));
  // The same image's UIDs with another patient.
  hosttesting::StudySpec same;
  same.patientName = QStringLiteral("Doe^E");
  same.patientID = QStringLiteral("P-E");
  same.studyInstanceUID = stored.studyInstanceUID;
  same.seriesInstanceUID = stored.seriesInstanceUID;
  same.sopInstanceUIDs = {stored.sopInstanceUID};
  QTemporaryDir sameDir;
  const QString otherPatient = hosttesting::writeStudy(sameDir.path(), same).value(0);
  ASSERT_FALSE(otherPatient.isEmpty());
  const QString copy = tmp.filePath(QStringLiteral("copy.dcm"));
  ASSERT_TRUE(QFile::copy(path, copy));
  const struct {
    const char* what;
    std::function<void()> change;
    QString why;  // its start
    bool gone;    // no file in its place
  } cases[] = {
      {"cut short", [&] { ASSERT_TRUE(QFile::resize(path, whole.size() / 2)); }, QString(), false},
      // An empty file is no file the database made: its copies take their name once written whole.
      {"emptied", [&] { ASSERT_TRUE(QFile::resize(path, 0)); }, QString(), false},
      {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, QStringLiteral("no such file"), true},
      {"a folder in its place",
       [&] {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkdir(path));
       },
       QStringLiteral("a folder, not a regular file"), true},
      {"a named pipe in its place",
       [&] {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
       },
       QStringLiteral("a named pipe, not a regular file"), true},
      {"a link in its place (to a copy of it)",
       [&] {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QFile::link(copy, path));
       },
       QStringLiteral("a symbolic link, not a regular file"), true},
      {"written over with another patient's image",
       [&] {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QFile::copy(other, path));
       },
       QStringLiteral("holds an image of another study (Study Instance UID %1), not the one "
                      "stored there")
           .arg(otherHeader.studyInstanceUID),
       false},
      {"written over with another patient's image of its UIDs",
       [&] {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QFile::copy(otherPatient, path));
       },
       QStringLiteral("its patient differs from the patient of study %1")
           .arg(stored.studyInstanceUID),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const struct {
      const char* what;
      Mode mode;
      bool whole;
    } openings[] = {
        {"changed since", Mode::ReadChangesNow, false},
        {"known unreadable", Mode::ReadChangesNow, false},
        {"known unreadable, read later", Mode::ReadChangesLater, false},
        {"whole again", Mode::ReadChangesNow, true},
    };
    for (const auto& o : openings) {
      SCOPED_TRACE(o.what);
      if (o.whole) {
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
          ASSERT_TRUE(QDir().rmdir(path));
        } else if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
          ASSERT_TRUE(QFile::remove(path));
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(whole), whole.size());
        file.close();
      }
      log.clear();
      DicomDatabase db(base, o.mode);
      if (o.mode == Mode::ReadChangesLater) {
        QSignalSpy read(&db, &DicomDatabase::changedFilesRead);
        db.readChangedFilesInBackground();
        ASSERT_TRUE(read.count() > 0 || read.wait(10000));
      }
      EXPECT_FALSE(db.studyWithInstanceUID(otherHeader.studyInstanceUID));
      const DicomStudy* study = db.studyWithInstanceUID(stored.studyInstanceUID);
      ASSERT_TRUE(study);
      ASSERT_EQ(study->series().size(), 1);
      EXPECT_EQ(study->numberOfImages(), o.whole ? 3 : 2);
      qsizetype gone = -1;
      const QStringList told = study->unreadableFiles(&gone);
      if (o.whole) {
        EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(study->series()[0]->unreadableFilePaths().isEmpty());
        continue;
      }
      ASSERT_EQ(told.size(), 1);
      const QString said = path + QStringLiteral(": ") + c.why;
      EXPECT_TRUE(told[0].startsWith(said)) << told[0].toStdString();
      EXPECT_EQ(gone, c.gone ? 1 : 0);
      EXPECT_EQ(study->series()[0]->unreadableFilePaths(), QStringList{path});
      EXPECT_EQ(log.filter(QStringLiteral("not indexed, ")).filter(said).size(), 1)
          << log.join(QLatin1Char('\n')).toStdString();
      for (const DicomStudy* other : db.studies())
        if (other != study) {
          EXPECT_TRUE(other->unreadableFiles().isEmpty());
        }
    }
  }
}

// A study whose every file is gone between two openings leaves no row: its files are told, by
// their study's folder, as files of no study, at every opening.
TEST_F(DatabaseIndexTest, AStudyWhoseFilesAreAllGoneIsToldByItsFolder) {
  const QStringList files = dataFiles();
  ASSERT_EQ(files.size(), 6);
  const QString folder = QFileInfo(QFileInfo(files[0]).path()).path();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  for (const Mode mode : {Mode::ReadChangesNow, Mode::ReadChangesNow, Mode::ReadIndexLater}) {
    log.clear();
    DicomDatabase db(base, mode);
    EXPECT_EQ(db.studies().size(), 1);
    QStringList told;
    for (const DicomDatabase::UnreadableFile& f : db.unreadableFilesOfNoStudy()) {
      EXPECT_TRUE(f.gone);
      EXPECT_EQ(f.why, QStringLiteral("no such file"));
      told << f.path;
    }
    EXPECT_EQ(told, files.mid(0, 3));
    EXPECT_EQ(
        log.filter(QStringLiteral("not indexed, a stored file that is no longer there, ") + folder)
            .size(),
        3);
  }
}

// A stored file that is gone or can no longer be read is told until an import stores its
// instance again (from the files it came from, or from a copy of them) or the user gives it up:
// told no more at once, nor at the next opening. What the database stored and still lies in its
// place is moved into NOT READABLE, never deleted; what it never made (a folder) is left alone.
TEST_F(DatabaseIndexTest, AFileStoredAgainOrGivenUpIsToldNoMore) {
  const QString source = tmp.filePath(QStringLiteral("source-A"));
  const QString copy = tmp.filePath(QStringLiteral("copy of A"));
  ASSERT_TRUE(QDir().mkpath(copy));
  for (const QFileInfo& f : QDir(source).entryInfoList(QDir::Files))
    ASSERT_TRUE(QFile::copy(f.filePath(), QDir(copy).filePath(f.fileName())));
  hosttesting::StudySpec otherSpec;
  otherSpec.patientName = QStringLiteral("Doe^D");
  otherSpec.patientID = QStringLiteral("P-D");
  const QString other =
      hosttesting::writeStudy(tmp.filePath(QStringLiteral("other")), otherSpec).value(0);
  ASSERT_FALSE(other.isEmpty());
  const struct {
    const char* what;
    std::function<void(const QString&)> change;
    bool there;  // a file the database stored is still in its place
  } changes[] = {
      {"cut short", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 600)); }, true},
      {"removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, false},
      {"a folder in its place",
       [](const QString& p) {
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_TRUE(QDir().mkdir(p));
       },
       false},
      {"written over with another patient's image",
       [&](const QString& p) {
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_TRUE(QFile::copy(other, p));
       },
       true},
  };
  enum class Step { ImportedAgain, CopyImported, GivenUp };
  int n = 0;
  for (const auto& c : changes) {
    for (const Step step : {Step::ImportedAgain, Step::CopyImported, Step::GivenUp}) {
      SCOPED_TRACE(std::string(c.what) + (step == Step::ImportedAgain  ? ", imported again"
                                          : step == Step::CopyImported ? ", a copy imported"
                                                                       : ", given up"));
      const QString at = tmp.filePath(QStringLiteral("db%1").arg(++n));
      QString path, uid;
      {
        DicomDatabase db(at);
        const QList<DicomImage*> images = db.addFilesAtPaths({source});
        ASSERT_EQ(images.size(), 3);
        path = images[0]->completePath();
        uid = images[0]->series()->study()->studyInstanceUID();
      }
      QByteArray cut;
      c.change(path);
      if (c.there) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        cut = file.readAll();
      }
      const QDir aside(QDir(at).filePath(QStringLiteral("NOT READABLE")));
      {
        DicomDatabase db(at);
        const DicomStudy* study = db.studyWithInstanceUID(uid);
        ASSERT_TRUE(study);
        ASSERT_EQ(study->unreadableFiles().size(), 1);
        log.clear();
        if (step == Step::GivenUp)
          EXPECT_TRUE(db.forgetUnreadableFiles(uid));
        else
          EXPECT_EQ(db.addFilesAtPaths({step == Step::CopyImported ? copy : source}).size(), 1);
        EXPECT_TRUE(study->unreadableFiles().isEmpty())
            << study->unreadableFiles()[0].toStdString();
        EXPECT_TRUE(study->series()[0]->unreadableFilePaths().isEmpty());
        EXPECT_EQ(study->numberOfImages(), step == Step::GivenUp ? 2 : 3);
        EXPECT_EQ(log.filter(path).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
      }
      // The file the database stored, as it was found, aside; a folder it never made in place.
      const QStringList moved = aside.entryList(QDir::Files);
      ASSERT_EQ(moved.size(), c.there ? 1 : 0);
      if (c.there) {
        QFile file(aside.filePath(moved[0]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), cut);
      }
      EXPECT_EQ(QFileInfo(path).isDir(), QString::fromLatin1(c.what).contains("folder"));
      for (const Mode mode : {Mode::ReadChangesNow, Mode::ReadChangesNow}) {
        DicomDatabase db(at, mode);
        const DicomStudy* study = db.studyWithInstanceUID(uid);
        ASSERT_TRUE(study);
        EXPECT_TRUE(study->unreadableFiles().isEmpty());
        EXPECT_TRUE(db.unreadableFilesOfNoStudy().isEmpty());
        EXPECT_EQ(study->numberOfImages(), step == Step::GivenUp ? 2 : 3);
      }
    }
  }
}

// Without its index file the data folder is read and indexed part by part (a part is 1024
// files, by path); documents still come after every image, so a study's patient is the one its
// images name even when a document of another patient lies parts before them.
TEST_F(DatabaseIndexTest, WithoutItsIndexFileDocumentsAreIndexedAfterEveryImage) {
  const QDir data(QDir(base).filePath(QStringLiteral("DATABASE")));
  hosttesting::StudySpec images;
  images.patientName = QStringLiteral("Doe^E");
  images.patientID = QStringLiteral("P-E");
  images.images = 3;
  const QStringList imageFiles =
      hosttesting::writeStudy(data.filePath(QStringLiteral("zz")), images);
  ASSERT_EQ(imageFiles.size(), 3);
  DicomHeaderFields h;
  ASSERT_TRUE(DicomHeaderReader::readFile(imageFiles.first(), &h));
  hosttesting::StudySpec document = images;
  document.patientName = QStringLiteral("Other^Patient");
  document.patientID = QStringLiteral("P-OTHER");
  document.studyInstanceUID = h.studyInstanceUID;
  document.images = 1;
  document.pixels = false;
  document.sopClassUID = DCMAbstractSyntaxUID::comprehensiveSRStorage();
  ASSERT_EQ(hosttesting::writeStudy(data.filePath(QStringLiteral("aa")), document).size(), 1);
  // A whole part of other images between them.
  hosttesting::StudySpec filler;
  filler.images = 1030;
  ASSERT_EQ(hosttesting::writeStudy(data.filePath(QStringLiteral("ab")), filler).size(), 1030);
  QFile::remove(indexFile());

  for (int opening = 0; opening < 2; ++opening) {  // read from the files, then from the index
    SCOPED_TRACE(opening);
    log.clear();
    DicomDatabase db(base);
    const DicomStudy* study = db.studyWithInstanceUID(h.studyInstanceUID);
    ASSERT_TRUE(study);
    EXPECT_EQ(study->patientID(), QStringLiteral("P-E"));
    ASSERT_EQ(study->series().size(), 1);
    EXPECT_EQ(study->series().first()->images().size(), 3);
    EXPECT_EQ(db.numberOfImages(), 6 + 3 + 1030);
    EXPECT_TRUE(log.filter(QStringLiteral("its patient differs")).size() == 1)
        << log.join('\n').toStdString();
  }
}

TEST_F(DatabaseIndexTest, AnIndexFileDeletedCorruptOrNotOursLosesNothing) {
  QTemporaryDir elsewhere;
  const QString target = elsewhere.filePath(QStringLiteral("someone's.sqlite"));
  struct Case {
    const char* what;
    std::function<void(const QString& index)> spoil;
    bool setAside;
  };
  const Case cases[] = {
      {"deleted", [](const QString& index) { QFile::remove(index); }, false},
      {"not SQLite",
       [](const QString& index) {
         QFile f(index);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write(QByteArray(5000, 'x'));
       },
       true},
      {"cut short",
       [](const QString& index) { ASSERT_TRUE(QFile::resize(index, QFileInfo(index).size() / 2)); },
       true},
      {"another program's SQLite file",
       [](const QString& index) {
         QFile::remove(index);
         {
           QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
           db.setDatabaseName(index);
           ASSERT_TRUE(db.open());
           QSqlQuery q(db);
           ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE files (name TEXT)")));
           db.close();
         }
         QSqlDatabase::removeDatabase(QStringLiteral("other"));
       },
       true},
      {"a link to a file elsewhere",
       [&](const QString& index) {
         QFile::remove(index);
         QFile t(target);
         ASSERT_TRUE(t.open(QIODevice::WriteOnly));
         t.write("not yours");
         t.close();
         ASSERT_TRUE(QFile::link(target, index));
       },
       true},
      {"a folder",
       [](const QString& index) {
         QFile::remove(index);
         ASSERT_TRUE(QDir().mkpath(index + QStringLiteral("/inside")));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& old : setAside()) {
      const QString path = QDir(base).filePath(old);
      ASSERT_TRUE(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }
    log.clear();
    c.spoil(indexFile());
    {
      DicomDatabase db(base);
      ASSERT_TRUE(db.isOpen());
      EXPECT_EQ(contents(db), initial);
    }
    EXPECT_EQ(setAside().size(), c.setAside ? 1 : 0);
    EXPECT_EQ(log.filter(QStringLiteral("set aside")).size(), c.setAside ? 1 : 0)
        << log.join('\n').toStdString();
    // Made again: the next opening reads nothing.
    DicomDatabase db(base, Mode::ReadChangesLater);
    EXPECT_EQ(db.filesWaitingToBeRead(), 0);
    EXPECT_EQ(contents(db), initial);
  }
  QFile t(target);
  ASSERT_TRUE(t.open(QIODevice::ReadOnly));
  EXPECT_EQ(t.readAll(), QByteArray("not yours"));
}

// An index file the disk keeps from being read (SQLite writes beside the file to read it) is no
// damaged one: told with the disk's cause, a full disk as such, it is kept as it is while the
// files are read again, and taken again once the disk takes writes. Here a write the file size
// limit refuses, then a disk full for real.
TEST_F(DatabaseIndexTest, AnIndexTheDiskKeepsFromBeingReadIsKeptAndToldWhy) {
  const auto readOnARefusingDisk = [&](const QString& folder, const QString& said,
                                       const std::function<void(bool refuse)>& disk) {
    const QString index = QDir(folder).filePath(QStringLiteral("Index.sqlite"));
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    log.clear();
    disk(true);
    {
      DicomDatabase db(folder);
      EXPECT_EQ(contents(db), initial);
    }
    disk(false);
    EXPECT_EQ(log.filter(QStringLiteral("cannot be read: ") + said).size(), 1)
        << log.join('\n').toStdString();
    EXPECT_EQ(
        log.filter(QStringLiteral("it is kept as it is, and the files are read again")).size(), 1);
    EXPECT_TRUE(log.filter(QStringLiteral("set aside")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("Index set aside*")}).isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // The disk taking writes again, the index is read: nothing is read again.
    DicomDatabase db(folder, Mode::ReadChangesLater);
    EXPECT_EQ(db.filesWaitingToBeRead(), 0);
    EXPECT_EQ(contents(db), initial);
  };
  {
    SCOPED_TRACE("a write refused");
    std::optional<n2::testing::FileSizeLimit> limit;
    readOnARefusingDisk(base, QStringLiteral("disk I/O error: ") + qt_error_string(EFBIG),
                        [&](bool refuse) {
                          if (refuse)
                            limit.emplace(8192);
                          else
                            limit.reset();
                        });
  }
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  SCOPED_TRACE("a full disk");
  n2::testing::SmallDisk disk(tmp.filePath(QStringLiteral("disk")), 512 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  const QString onDisk = QDir(disk.folder()).filePath(QStringLiteral("db"));
  {
    // The database moved there: its files read again once, and the index written anew.
    DicomDatabase db(onDisk);
    ASSERT_EQ(db.addFilesAtPaths({QDir(base).filePath(QStringLiteral("DATABASE"))}).size(), 6);
  }
  readOnARefusingDisk(
      onDisk,
      QStringLiteral("the disk holding it is full (") + qt_error_string(ENOSPC) + QLatin1Char(')'),
      [&](bool refuse) {
        const QString filler = QDir(disk.folder()).filePath("filler");
        if (!refuse) {
          ASSERT_TRUE(QFile::remove(filler));
          return;
        }
        // Room for the folder's lock file, not for what SQLite writes beside the index to read
        // it.
        const qint64 filled = disk.fill();
        ASSERT_GT(filled, 8192);
        ASSERT_TRUE(QFile::resize(filler, filled - 8192));
      });
}

// A folder in the index file's place is told as one and set aside whole, its contents kept. One
// that cannot be moved (a disk mounted on it) is told as such and left as it is: nothing is
// removed or written there, no index is kept, and every opening reads the files again.
TEST_F(DatabaseIndexTest, AFolderInTheIndexFilesPlaceIsSetAsideOrToldAndLeftAlone) {
  const auto plantFolder = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(indexFile() + suffix);
    ASSERT_TRUE(QDir().mkpath(indexFile()));
    QFile notes(indexFile() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("kept");
  };
  plantFolder();
  log.clear();
  {
    DicomDatabase db(base);
    EXPECT_EQ(contents(db), initial);
  }
  ASSERT_EQ(setAside().size(), 1);
  EXPECT_TRUE(QFileInfo::exists(QDir(base).filePath(setAside()[0]) + QStringLiteral("/notes.txt")));
  EXPECT_EQ(log.filter(QStringLiteral("(a folder, not a file); set aside as")).size(), 1)
      << log.join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(indexFile()).isFile());

  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  plantFolder();
  n2::testing::SmallDisk disk(indexFile(), 64 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  {
    QFile notes(indexFile() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("kept");
  }
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    log.clear();
    {
      DicomDatabase db(base);
      EXPECT_EQ(contents(db), initial);
      db.flushIndexFile();
    }
    EXPECT_EQ(
        log.filter(QStringLiteral("(a folder, not a file), and it cannot be set aside ")).size(), 1)
        << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("no index is kept")).size(), 1);
    EXPECT_TRUE(log.filter(QStringLiteral("removed;")).isEmpty());
    EXPECT_TRUE(log.filter(QStringLiteral("made again")).isEmpty());
    EXPECT_EQ(QDir(indexFile()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("notes.txt")});
  }
  // No index to take the files from.
  DicomDatabase db(base, Mode::ReadChangesLater);
  EXPECT_EQ(db.filesWaitingToBeRead(), initial.size());
}

// Rows of an earlier reading (another version of the header blob) are not taken: their files are
// read again, in the same session, whether every row is one or they lie beside rows of this
// version (the first opening by this version cut short, or two versions sharing the folder)
// while a file changed, which has the rows read a second time.
TEST_F(DatabaseIndexTest, RowsOfTheEarlierReadingOfNamesAreReadAgainFromTheirFiles) {
  const auto utf16 = [](const QString& text) {
    QByteArray out;
    for (const QChar c : text) out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return out;
  };
  // Rewrites the header blobs of the index file; the number of rows changed.
  const auto rewrite = [&](const std::function<bool(QByteArray & blob)>& change) {
    int changed = 0;
    {
      QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "earlier");
      sql.setDatabaseName(indexFile());
      EXPECT_TRUE(sql.open());
      QSqlQuery rows(sql);
      EXPECT_TRUE(rows.exec(QStringLiteral("SELECT path, header FROM files")));
      QList<std::pair<QString, QByteArray>> earlier;
      while (rows.next()) {
        QByteArray blob = rows.value(1).toByteArray();
        EXPECT_FALSE(blob.isEmpty());
        if (change(blob)) earlier.append({rows.value(0).toString(), blob});
      }
      for (const auto& [path, blob] : earlier) {
        QSqlQuery update(sql);
        update.prepare(QStringLiteral("UPDATE files SET header = ? WHERE path = ?"));
        update.addBindValue(blob);
        update.addBindValue(path);
        EXPECT_TRUE(update.exec());
      }
      changed = int(earlier.size());
      sql.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    return changed;
  };
  // An index written before names were decoded in every character set and shown in their one
  // form holds what was read then (here "Doe X" for "Doe A").
  ASSERT_EQ(rewrite([&](QByteArray& blob) {
              blob[0] = 2;  // the blob's version then
              blob.replace(utf16(QStringLiteral("Doe A")), utf16(QStringLiteral("Doe X")));
              return true;
            }),
            6);
  reopenAndReadLater(
      6, [&](DicomDatabase& db) { EXPECT_EQ(contents(db), initial); }, 6);
  // The rows of one study of the previous version beside the others', and a file of the other
  // study changed since.
  ASSERT_EQ(rewrite([&](QByteArray& blob) {
              if (!blob.contains(utf16(QStringLiteral("Doe A")))) return false;
              blob[0] = 6;
              return true;
            }),
            3);
  QString changed;
  for (const QString& file : dataFiles()) {
    DicomHeaderFields h;
    ASSERT_TRUE(DicomHeaderReader::readFile(file, &h));
    if (h.patientName == QStringLiteral("Doe B")) changed = file;
  }
  ASSERT_FALSE(changed.isEmpty());
  const struct timespec later[2] = {{0, UTIME_OMIT}, {QDateTime::currentSecsSinceEpoch() + 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(changed).constData(), later, 0), 0);
  reopenAndReadLater(
      3 + 1,
      [&](DicomDatabase& db) {
        EXPECT_EQ(contents(db), initial);
        EXPECT_EQ(db.studies().size(), 2);
      },
      3 + 1);
}

TEST_F(DatabaseIndexTest, ASecondProgramOnTheFolderLeavesTheIndexAlone) {
  auto first = std::make_unique<DicomDatabase>(base);
  ASSERT_TRUE(first->isOpen());
  first->flushIndexFile();
  const QFileInfo before(indexFile());
  QFile f(indexFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  {
    DicomDatabase second(base, Mode::ReadChangesLater);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.filesWaitingToBeRead(), 0);
    second.readChangedFilesInBackground();
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  f.close();
  EXPECT_EQ(QFileInfo(indexFile()).lastModified(), before.lastModified());
  EXPECT_TRUE(setAside().isEmpty());
  // The first goes on keeping it.
  hosttesting::StudySpec spec;
  spec.patientName = QStringLiteral("Doe^E");
  spec.patientID = QStringLiteral("P-E");
  const QString folder = tmp.filePath(QStringLiteral("source-E"));
  ASSERT_EQ(hosttesting::writeStudy(folder, spec).size(), 1);
  ASSERT_EQ(first->addFilesAtPaths({folder}).size(), 1);
  const QStringList expected = contents(*first);
  first.reset();
  DicomDatabase reopened(base, Mode::ReadChangesLater);
  EXPECT_EQ(reopened.filesWaitingToBeRead(), 0);
  EXPECT_EQ(contents(reopened), expected);
}

// The program asks for the changed files once its window shows, while the index is still read,
// and then loads its plug-ins: the reader starts without the main thread's event loop, which is
// busy meanwhile (a thread started there could wait for the dynamic loader).
TEST_F(DatabaseIndexTest, ChangedFilesAskedForWhileTheIndexIsReadStartWithoutTheEventLoop) {
  hosttesting::StudySpec spec;
  spec.patientName = QStringLiteral("Doe^C");
  spec.patientID = QStringLiteral("P-C");
  ASSERT_EQ(
      hosttesting::writeStudy(QDir(base).filePath(QStringLiteral("DATABASE/added")), spec).size(),
      1);
  hosttest::IndexReadGate gate(&log);
  DicomDatabase db(base, Mode::ReadIndexWhenAsked);
  ASSERT_TRUE(db.isOpen());
  QSignalSpy read(&db, &DicomDatabase::changedFilesRead);
  db.startReadingIndex();
  gate.waitUntilHeld();
  db.readChangedFilesInBackground();
  gate.letGo();
  // No event is handled until the reader has taken the waiting file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (db.filesWaitingToBeRead() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(db.filesWaitingToBeRead(), 0);
  ASSERT_TRUE(read.count() > 0 || read.wait(10000));
  EXPECT_EQ(contents(db).size(), initial.size() + 1);
}

TEST_F(DatabaseIndexTest, CallersThatNeedTheWholeDatabaseWaitForTheIndex) {
  const QString sourceA = tmp.filePath(QStringLiteral("source-A"));
  const QStringList filesBefore = dataFiles();
  struct Case {
    const char* what;
    std::function<void(DicomDatabase&)> call;
  };
  const Case cases[] = {
      {"the study list", [&](DicomDatabase& db) { EXPECT_EQ(contents(db), initial); }},
      {"the number of images", [](DicomDatabase& db) { EXPECT_EQ(db.numberOfImages(), 6); }},
      {"a study asked for by its UID",
       [&](DicomDatabase& db) {
         DicomHeaderFields h;
         ASSERT_TRUE(DicomHeaderReader::readFile(dataFiles().value(0), &h));
         const DicomStudy* study = db.studyWithInstanceUID(h.studyInstanceUID);
         ASSERT_TRUE(study);
         EXPECT_EQ(study->numberOfImages(), 3);
       }},
      // An import that did not wait would copy in again what the folder already holds.
      {"an import of what the database holds",
       [&](DicomDatabase& db) {
         EXPECT_TRUE(db.addFilesAtPaths({sourceA}).isEmpty());
         EXPECT_EQ(dataFiles(), filesBefore);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hosttest::IndexReadGate gate(&log);
    DicomDatabase db(base, Mode::ReadIndexLater);
    ASSERT_TRUE(db.isOpen());
    gate.waitUntilHeld();
    EXPECT_FALSE(db.isLoaded());
    // Let go once the call below waits (or has not begun yet: either way it must see it whole).
    std::thread letGo([&gate] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate.letGo();
    });
    c.call(db);
    EXPECT_TRUE(db.isLoaded());
    letGo.join();
  }
}

// An import of more files than one part takes: every stored file is its source byte for byte,
// and every row is in the index file (the database opens again from it without reading a file).
TEST_F(DatabaseIndexTest, AnImportInPartsStoresTheBytesItReadAndIndexesEveryFile) {
  SyntheticStudyGenerator::Options o;
  o.studies = 3;
  o.slices = 110;
  o.size = 8;
  const QString many = tmp.filePath(QStringLiteral("many"));
  const QStringList written = SyntheticStudyGenerator::write(many, o);
  ASSERT_EQ(written.size(), 330);
  {
    DicomDatabase db(base);
    DicomImportReport report;
    const QList<DicomImage*> added = db.addFilesAtPaths({many}, {}, &report);
    EXPECT_EQ(added.size(), 330);
    EXPECT_TRUE(report.notStored.isEmpty());
    QSet<QByteArray> sources;
    for (const QString& f : written) {
      QFile in(f);
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      sources.insert(in.readAll());
    }
    for (const DicomImage* image : added) {
      QFile stored(image->completePath());
      ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
      EXPECT_TRUE(sources.contains(stored.readAll())) << image->completePath().toStdString();
    }
    db.flushIndexFile();
  }
  QDirIterator hidden(QDir(base).filePath(QStringLiteral("DATABASE")),
                      QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (hidden.hasNext()) {
    const QString path = hidden.next();
    EXPECT_FALSE(hidden.fileName().startsWith(QLatin1Char('.'))) << path.toStdString();
  }
  DicomDatabase again(base, Mode::ReadChangesLater);
  EXPECT_EQ(again.numberOfImages(), 330 + 6);
  EXPECT_EQ(again.filesWaitingToBeRead(), 0);
}

TEST(DicomIndexStoreTest, HeaderBlobsReadBackFieldByFieldRowAfterRow) {
  DicomHeaderFields a;
  a.hasPreamble = true;
  a.sopClassUID = QStringLiteral("1.2.840.10008.5.1.4.1.1.4");
  a.sopInstanceUID = QStringLiteral("2.25.11");
  a.modality = QStringLiteral("MR");
  a.patientName = QStringLiteral("Müller Jörg 李");
  a.patientID = QString();  // null and empty texts stay apart
  a.patientSex = QStringLiteral("");
  a.patientBirthDate = QDate(1960, 2, 14);
  a.studyInstanceUID = QStringLiteral("2.25.1");
  a.studyDescription = QStringLiteral("MR Pelvis");
  a.studyDate = QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0, 250));
  a.seriesInstanceUID = QStringLiteral("2.25.1.2");
  a.seriesDescription = QStringLiteral("T2 axial");
  a.seriesNumber = 5002;
  a.instanceNumber = -3;
  a.instanceDate = QDateTime(QDate(2024, 3, 5), QTime(10, 16));
  a.numberOfFrames = 12;
  a.rows = 512;
  a.columns = 384;
  a.hasSliceLocation = true;
  a.sliceLocation = -12.625;
  a.patientNameBytes = QByteArray("M\xFCller^J\xF6rg=\x1B$B;3ED\x1B(B");
  a.specificCharacterSet = QStringLiteral("ISO_IR 999");
  // The next rows repeat some fields and change others, in blobs at the same place in memory
  // (as the rows of a query come).
  DicomHeaderFields b = a;
  b.sopInstanceUID = QStringLiteral("2.25.12");
  b.instanceNumber = 4;
  b.patientName = QStringLiteral("Müller Jörg 李 ");
  b.patientNameBytes = QByteArray("M\xFCller^J\xF6rg");
  DicomHeaderFields c = b;
  c.patientNameBytes = QByteArray();
  c.seriesInstanceUID = QStringLiteral("2.25.1.3");
  c.studyDate = QDateTime();
  c.patientBirthDate = QDate();
  c.patientID = QStringLiteral("P-1");
  c.hasSliceLocation = false;
  const auto fields = [](const DicomHeaderFields& h) {
    return QStringList{QString::number(h.hasPreamble),
                       h.sopClassUID,
                       h.sopInstanceUID,
                       h.modality,
                       h.patientName,
                       h.patientID,
                       h.patientID.isNull() ? "null" : "set",
                       h.patientSex,
                       h.patientBirthDate.toString(Qt::ISODate),
                       h.studyInstanceUID,
                       h.studyDescription,
                       h.studyDate.toString(Qt::ISODateWithMs),
                       h.seriesInstanceUID,
                       h.seriesDescription,
                       QString::number(h.seriesNumber),
                       QString::number(h.instanceNumber),
                       h.instanceDate.toString(Qt::ISODate),
                       QString::number(h.numberOfFrames),
                       QString::number(h.rows),
                       QString::number(h.columns),
                       QString::number(h.hasSliceLocation),
                       QString::number(h.sliceLocation),
                       QString::fromLatin1(h.patientNameBytes.toHex()),
                       h.patientNameBytes.isNull() ? "null" : "set",
                       h.specificCharacterSet};
  };
  DicomIndexStore::Decoder decoder;
  QByteArray place(4096, '\0');
  for (const DicomHeaderFields& h : {a, b, c, a}) {
    const QByteArray blob = DicomIndexStore::encodeHeader(h);
    place.fill('\0');
    place.replace(0, blob.size(), blob);
    DicomHeaderFields read;
    ASSERT_TRUE(decoder.decode(place.constData(), size_t(blob.size()), &read));
    EXPECT_EQ(fields(read), fields(h));
    // Cut short, or with a byte too many, it is no header.
    DicomHeaderFields none;
    EXPECT_FALSE(decoder.decode(place.constData(), size_t(blob.size() - 1), &none));
    EXPECT_FALSE(decoder.decode(place.constData(), size_t(blob.size() + 1), &none));
  }
  // UIDs that are not UIDs are refused, also when the row before had them right.
  DicomHeaderFields bad = a;
  bad.seriesInstanceUID = QStringLiteral("../../etc");
  DicomHeaderFields read;
  EXPECT_FALSE(DicomIndexStore::decodeHeader(DicomIndexStore::encodeHeader(bad), &read));
  ASSERT_TRUE(decoder.decode(DicomIndexStore::encodeHeader(a).constData(),
                             size_t(DicomIndexStore::encodeHeader(a).size()), &read));
  const QByteArray badBlob = DicomIndexStore::encodeHeader(bad);
  EXPECT_FALSE(decoder.decode(badBlob.constData(), size_t(badBlob.size()), &read));
}

}  // namespace
