// The database against hostile folders and files: folders that are links or someone else's
// refuse the whole database, links inside are never followed, UIDs that are not UIDs never name
// a file, another patient's files never join a known study, a second program is refused, slowly
// written files are waited for, and a folder holding every hostile case at once imports what is
// valid, sets the rest aside and changes nothing outside itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <iterator>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HostTestSupport.h"
#include "foundation/Log.h"
#include "foundation/testing/FileSizeLimit.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DCMPix.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/SafeFile.h"
#include "host/testing/HostileFixtures.h"
#include "host/testing/StudyFixture.h"

namespace {

using hosttesting::StudySpec;

// Every entry under `dir` (links not followed) with its kind, size and content digest.
QStringList snapshot(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo& fi = it.fileInfo();
    QString line = QDir(dir).relativeFilePath(path);
    if (fi.isSymLink()) {
      line += QStringLiteral(" -> ") + fi.symLinkTarget();
    } else if (fi.isFile()) {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      line += QLatin1Char(' ') +
              QString::fromLatin1(
                  QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
    }
    out << line;
  }
  out.sort();
  return out;
}

QStringList namesIn(const QString& dir) {
  QStringList names =
      QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes,
              QIODevice::OpenMode mode = QIODevice::WriteOnly) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(mode)) << path.toStdString();
  f.write(bytes);
}

class DatabaseSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    base = tmp.filePath(QStringLiteral("db"));
    previousSink = n2::setLogSink([this](const QString& line) { log << line; });
  }
  void TearDown() override { n2::setLogSink(previousSink); }
  bool logged(const QString& text) const { return !log.filter(text).isEmpty(); }
  QString incoming() const { return QDir(base).filePath(QStringLiteral("INCOMING")); }
  QString aside() const { return QDir(base).filePath(QStringLiteral("NOT READABLE")); }
  // Writes a study into a folder of the test; returns its files.
  QStringList study(const QString& name, const StudySpec& spec) {
    return hosttesting::writeStudy(tmp.filePath(name), spec);
  }

  QTemporaryDir tmp;
  QString base;
  QStringList log;
  n2::LogSink previousSink;
};

// A database folder whose DATABASE, INCOMING or NOT READABLE is a link, no folder, or another
// user's is not opened at all: nothing is read, moved or created where a link points.
TEST_F(DatabaseSafetyTest, UnsafeFoldersRefuseTheWholeDatabase) {
  struct Case {
    const char* folder;
    enum { LinkOut, DanglingLink, File, OtherOwner } kind;
  };
  for (const Case& c : {Case{"INCOMING", Case::LinkOut}, Case{"DATABASE", Case::LinkOut},
                        Case{"NOT READABLE", Case::LinkOut}, Case{"INCOMING", Case::DanglingLink},
                        Case{"INCOMING", Case::File}, Case{"DATABASE", Case::OtherOwner}}) {
    if (c.kind == Case::OtherOwner && ::geteuid() != 0) continue;  // needs chown
    QTemporaryDir root;
    const QString db = root.filePath(QStringLiteral("db"));
    const QString elsewhere = root.filePath(QStringLiteral("v"));
    const QString folder = QDir(db).filePath(QString::fromLatin1(c.folder));
    hosttesting::writeStudy(QDir(elsewhere).filePath(QStringLiteral("sub")), {});
    writeAll(QDir(elsewhere).filePath(QStringLiteral("junk.dcm")), "not DICOM");
    QDir().mkpath(db);
    switch (c.kind) {
      case Case::LinkOut:
        ASSERT_TRUE(QFile::link(QStringLiteral("../v"), folder));
        break;
      case Case::DanglingLink:
        ASSERT_TRUE(QFile::link(QStringLiteral("../nowhere"), folder));
        break;
      case Case::File:
        writeAll(folder, "a file");
        break;
      case Case::OtherOwner:
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        break;
    }
    const QStringList before = snapshot(root.path());

    DicomDatabase database(db);
    EXPECT_FALSE(database.isOpen()) << c.folder << " " << c.kind;
    EXPECT_TRUE(database.openError().contains(QLatin1Char('"') + QLatin1String(c.folder) +
                                              QLatin1Char('"')))
        << database.openError().toStdString();
    EXPECT_EQ(database.importFilesFromIncomingDir(), 0);
    EXPECT_TRUE(
        database.addFilesAtPaths({QDir(elsewhere).filePath(QStringLiteral("sub"))}).isEmpty());
    EXPECT_TRUE(database.uniquePathForNewDataFileWithExtension(QStringLiteral("dcm")).isEmpty());
    database.startWatchingIncomingDir();
    EXPECT_TRUE(database.studies().isEmpty());
    EXPECT_EQ(snapshot(root.path()), before) << c.folder << " " << c.kind;
  }
}

// One program at a time: a second one is told who holds the folder; a lock left by a program
// that ended does not keep the folder closed.
TEST_F(DatabaseSafetyTest, ASecondProgramIsRefusedWithTheReason) {
  auto first = std::make_unique<DicomDatabase>(base);
  ASSERT_TRUE(first->isOpen());
  hosttesting::writeStudy(incoming(), {});
  {
    DicomDatabase second(base);
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(second.openError().contains(QStringLiteral("in use by another program")))
        << second.openError().toStdString();
    EXPECT_TRUE(second.openError().contains(QString::number(QCoreApplication::applicationPid())));
    EXPECT_EQ(second.importFilesFromIncomingDir(), 0);
  }
  EXPECT_EQ(namesIn(incoming()), QStringList{QStringLiteral("IM1.dcm")});
  EXPECT_EQ(first->importFilesFromIncomingDir(), 1);
  first.reset();

  // A program that ended without unlocking.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QLockFile lock(QDir(base).filePath(QStringLiteral(".lock")));
    ::_exit(lock.tryLock(0) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(QFileInfo::exists(QDir(base).filePath(QStringLiteral(".lock"))));
  DicomDatabase third(base);
  EXPECT_TRUE(third.isOpen()) << third.openError().toStdString();
  EXPECT_EQ(third.numberOfImages(), 1);
}

// UIDs name folders and files: anything but digits in single dots is refused, so no file lands
// beside the database or under a hidden name.
TEST_F(DatabaseSafetyTest, UIDsThatAreNotUIDsNeverNameAFile) {
  DicomDatabase db(base);
  const struct {
    const char* name;
    QString study, series, sop;
  } cases[] = {
      {"parent.dcm", "..", "..", "1.2.3"},     {"current.dcm", ".", ".", "1.2.4"},
      {"hidden.dcm", "1.2.5", "1.2.6", "."},   {"empty.dcm", "1..2", "1.2.7", "1.2.8"},
      {"zero.dcm", "1.2.9", "1.02", "1.2.10"}, {"slash.dcm", "1.2.11", "1.2.12", "1/2"},
  };
  for (const auto& c : cases) {
    StudySpec spec;
    spec.studyInstanceUID = c.study;
    spec.seriesInstanceUID = c.series;
    spec.sopInstanceUIDs = {c.sop};
    const QStringList files = study(QStringLiteral("uid-") + QString::fromLatin1(c.name), spec);
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(QFile::copy(files.first(), QDir(incoming()).filePath(QString::fromLatin1(c.name))));
  }
  const QStringList outside = namesIn(tmp.path());
  EXPECT_EQ(db.importFilesFromIncomingDir(), 0);
  EXPECT_EQ(db.numberOfImages(), 0);
  EXPECT_EQ(namesIn(aside()).size(), int(std::size(cases)));
  EXPECT_EQ(namesIn(tmp.path()), outside);
  EXPECT_TRUE(namesIn(QDir(base).filePath(QStringLiteral("DATABASE"))).isEmpty());
  EXPECT_EQ(log.filter(QStringLiteral("malformed UID")).size(), int(std::size(cases)));
}

// A link planted inside the data folder leads no file out of it, and a linked file is not
// indexed.
TEST_F(DatabaseSafetyTest, LinksInsideTheDataFolderAreNotFollowed) {
  StudySpec spec;
  spec.studyInstanceUID = QStringLiteral("1.2.3.4");
  const QStringList files = study(QStringLiteral("source"), spec);
  const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
  QDir().mkpath(elsewhere);
  {
    DicomDatabase db(base);
    ASSERT_TRUE(QFile::link(elsewhere, QDir(db.dataDirPath()).filePath(spec.studyInstanceUID)));
    EXPECT_TRUE(db.addFilesAtPaths(files).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("would lie outside the data folder")));
    EXPECT_TRUE(namesIn(elsewhere).isEmpty());
    QFile::remove(QDir(db.dataDirPath()).filePath(spec.studyInstanceUID));
    ASSERT_TRUE(QFile::link(elsewhere, QDir(db.dataDirPath()).filePath(QStringLiteral("ADDED"))));
    EXPECT_TRUE(db.uniquePathForNewDataFileWithExtension(QStringLiteral("dcm")).isEmpty());
    QFile::remove(QDir(db.dataDirPath()).filePath(QStringLiteral("ADDED")));
    // A link to a file outside, put into the data folder by hand.
    ASSERT_TRUE(
        QFile::link(files.first(), QDir(db.dataDirPath()).filePath(QStringLiteral("link.dcm"))));
  }
  DicomDatabase reopened(base);
  EXPECT_EQ(reopened.numberOfImages(), 0);
  EXPECT_TRUE(logged(QStringLiteral("not indexed, a link in the data folder")));
}

// A file naming a known study but another patient never joins it: set aside from the incoming
// folder, refused from elsewhere, and left out of the index when it is found in the data folder,
// whatever order the files are read in. A file of a known instance for another patient says so.
// The same ID and name with another birth date is another patient.
TEST_F(DatabaseSafetyTest, AnotherPatientsFilesNeverJoinAKnownStudy) {
  StudySpec known;
  known.patientName = QStringLiteral("Known^Patient");
  known.patientID = QStringLiteral("P-KNOWN");
  known.images = 2;
  const QStringList knownFiles = study(QStringLiteral("known"), known);
  DicomHeaderFields h;
  ASSERT_TRUE(DicomHeaderReader::readFile(knownFiles.first(), &h));

  StudySpec other = known;
  other.studyInstanceUID = h.studyInstanceUID;
  other.patientName = QStringLiteral("Other^Patient");
  other.patientID = QStringLiteral("P-OTHER");
  other.images = 1;
  other.pixels = false;
  other.sopClassUID = DCMAbstractSyntaxUID::comprehensiveSRStorage();
  const QString intruder = study(QStringLiteral("intruder"), other).value(0);
  other.sopInstanceUIDs = {h.sopInstanceUID};
  const QString sameInstance = study(QStringLiteral("same-instance"), other).value(0);
  // Same patient written otherwise (case, spaces) and without birth date is the same patient.
  StudySpec spelled = known;
  spelled.studyInstanceUID = h.studyInstanceUID;
  spelled.patientName = QStringLiteral("known^patient ");
  spelled.birthDate.reset();
  spelled.images = 1;
  const QString sameSpelledOtherwise = study(QStringLiteral("spelled"), spelled).value(0);
  // The same patient ID and name, born on another day: another patient.
  StudySpec born = known;
  born.studyInstanceUID = h.studyInstanceUID;
  born.birthDate = QStringLiteral("19600215");
  born.images = 1;
  const QString bornOtherDay = study(QStringLiteral("born"), born).value(0);

  {
    DicomDatabase db(base);
    ASSERT_EQ(db.addFilesAtPaths(knownFiles).size(), 2);
    EXPECT_TRUE(db.addFilesAtPaths({intruder}).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("its patient differs from the patient of study")));
    EXPECT_TRUE(db.addFilesAtPaths({sameInstance}).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("already in the database, for another patient")));
    EXPECT_EQ(db.addFilesAtPaths({sameSpelledOtherwise}).size(), 1);
    log.clear();
    EXPECT_TRUE(db.addFilesAtPaths({bornOtherDay}).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("its patient differs from the patient of study")));

    ASSERT_TRUE(QFile::copy(intruder, QDir(incoming()).filePath(QStringLiteral("sr.dcm"))));
    EXPECT_EQ(db.importFilesFromIncomingDir(), 0);
    EXPECT_EQ(namesIn(aside()), QStringList{QStringLiteral("sr.dcm")});
    ASSERT_EQ(db.studies().size(), 1);
    EXPECT_EQ(db.studies().first()->patientID(), QStringLiteral("P-KNOWN"));
    EXPECT_EQ(db.numberOfImages(), 3);

    // Put into the data folder by hand, under a name read before the images'.
    const QString planted =
        QDir(db.dataDirPath()).filePath(h.studyInstanceUID + QStringLiteral("/0/0.dcm"));
    QDir().mkpath(QFileInfo(planted).absolutePath());
    ASSERT_TRUE(QFile::copy(intruder, planted));
  }
  log.clear();
  DicomDatabase reopened(base);
  ASSERT_EQ(reopened.studies().size(), 1);
  EXPECT_EQ(reopened.studies().first()->patientID(), QStringLiteral("P-KNOWN"));
  EXPECT_EQ(reopened.studies().first()->name(), QStringLiteral("Known Patient"));
  EXPECT_EQ(reopened.numberOfImages(), 3);
  EXPECT_TRUE(logged(QStringLiteral("not indexed")));
}

// A file copied slowly into the incoming folder (a pause longer than the settling time) is
// waited for, not set aside half-written; what stays unreadable is set aside once it has not
// changed for a while. The import at start-up works the same way.
TEST_F(DatabaseSafetyTest, SlowlyWrittenFilesAreWaitedFor) {
  const QByteArray whole = readAll(study(QStringLiteral("slow"), {}).value(0));
  const QString slow = QDir(incoming()).filePath(QStringLiteral("slow.dcm"));
  const QString junk = QDir(incoming()).filePath(QStringLiteral("junk.dcm"));
  const QString fresh = QDir(incoming()).filePath(QStringLiteral("fresh.dcm"));
  QDir().mkpath(incoming());
  writeAll(slow, whole.left(whole.size() / 2));
  writeAll(junk, "not DICOM");
  writeAll(fresh, readAll(study(QStringLiteral("fresh"), {}).value(0)));
  hosttesting::age(slow, 3);     // settled, but changed within the patience
  hosttesting::age(junk, 3);     // the same
  hosttesting::age(fresh, -60);  // not settled yet (changed "now", whatever the clock does)

  DicomDatabase db(base);
  db.startWatchingIncomingDir();
  const auto spin = [](int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(20);
    }
  };
  spin(700);
  EXPECT_EQ(db.numberOfImages(), 0);
  EXPECT_EQ(namesIn(incoming()),
            (QStringList{QStringLiteral("fresh.dcm"), QStringLiteral("junk.dcm"),
                         QStringLiteral("slow.dcm")}));
  EXPECT_TRUE(namesIn(aside()).isEmpty());

  // The writer goes on; the junk has now stayed as it is for long.
  writeAll(slow, whole.mid(whole.size() / 2), QIODevice::Append);
  hosttesting::age(slow, 2);
  hosttesting::age(junk, DicomDatabase::kIncomingPatienceMs / 1000 + 5);
  hosttesting::age(fresh, 2);
  for (int i = 0; i < 100 && db.numberOfImages() < 2; ++i) spin(100);
  EXPECT_EQ(db.numberOfImages(), 2);
  EXPECT_TRUE(namesIn(incoming()).isEmpty());
  EXPECT_EQ(namesIn(aside()), QStringList{QStringLiteral("junk.dcm")});
}

// Free names for what is set aside keep "%1" and "%2F" as they are.
TEST_F(DatabaseSafetyTest, FreeNamesKeepPercentSigns) {
  DicomDatabase db(base);
  for (int i = 0; i < 2; ++i) {
    writeAll(QDir(incoming()).filePath(QStringLiteral("r%1.dcm")), "junk");
    writeAll(QDir(incoming()).filePath(QStringLiteral("a%2Fb")), "junk");
    db.importFilesFromIncomingDir();
  }
  EXPECT_EQ(namesIn(aside()),
            (QStringList{QStringLiteral("a%2Fb"), QStringLiteral("a%2Fb-1"),
                         QStringLiteral("r%1-1.dcm"), QStringLiteral("r%1.dcm")}));
  EXPECT_TRUE(logged(QStringLiteral("import of ") + QDir(incoming()).filePath("r%1.dcm")));
}

// A new file never replaces what is there, whatever is there (a file, a link, one leading
// nowhere), appears whole with the mode a plain new file gets, and leaves nothing else in its
// folder, also when its writing fails half-way (beyond the process's file size limit): both
// where it is first made without a name and with the named temporary that file systems without
// unnamed files get.
TEST(SafeFileTest, NewFilesNeverReplaceAndLeaveNothingBehind) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "made without a name" : "a named temporary");
    const auto writeNew = unnamed ? SafeFile::writeNew : SafeFile::writeNewThroughTemporary;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir dir(tmp.path());
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString existing = dir.filePath(QStringLiteral("existing"));
    const QString link = dir.filePath(QStringLiteral("link"));
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    writeAll(target, "the target's own");
    writeAll(existing, "already here");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dangling).constData()), 0);
    for (const QString& taken : {existing, link, dangling}) {
      QString error;
      int errorNumber = 0;
      EXPECT_FALSE(writeNew(taken, "new bytes", &error, false, &errorNumber))
          << taken.toStdString();
      EXPECT_EQ(errorNumber, EEXIST) << error.toStdString();
    }
    EXPECT_EQ(readAll(existing), QByteArray("already here"));
    EXPECT_EQ(readAll(target), QByteArray("the target's own"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));

    const QByteArray bytes(100000, 'x');
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    for (const bool durable : {false, true}) {
      QFile::remove(fresh);
      QString error;
      ASSERT_TRUE(writeNew(fresh, bytes, &error, durable, nullptr)) << error.toStdString();
      EXPECT_EQ(readAll(fresh), bytes);
      const mode_t mask = ::umask(0);
      ::umask(mask);
      struct stat st;
      ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
      EXPECT_EQ(st.st_nlink, 1u);
    }

    // Cut short by the file size limit: refused with the system's reason, which names the file
    // written (the temporary, where one was named), and nothing stays.
    {
      const n2::testing::FileSizeLimit limit(4096);
      QString error;
      int errorNumber = 0;
      EXPECT_FALSE(
          writeNew(dir.filePath(QStringLiteral("large")), bytes, &error, true, &errorNumber));
      EXPECT_EQ(errorNumber, EFBIG) << error.toStdString();
      EXPECT_EQ(error.contains(QStringLiteral(".part")), !unnamed) << error.toStdString();
    }
    EXPECT_EQ(
        QDir(tmp.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("dangling"), QStringLiteral("existing"),
                     QStringLiteral("fresh"), QStringLiteral("link"), QStringLiteral("target")}));
    // A folder that is not there: told, nothing made.
    QString error;
    EXPECT_FALSE(writeNew(dir.filePath(QStringLiteral("none/file")), bytes, &error, true, nullptr));
    EXPECT_FALSE(error.isEmpty());
  }
}

// Every hostile case at once, opened as the program opens its database: the valid files are
// imported, every other one is set aside, and nothing outside the database folder changes.
TEST_F(DatabaseSafetyTest, AFolderOfEveryHostileCaseOpensImportsAndSetsAside) {
  const hosttesting::HostileDatabase fixture = hosttesting::writeHostileDatabase(tmp.path());
  const QStringList outsideBefore = snapshot(fixture.outside);
  const QStringList parentBefore = namesIn(tmp.path());

  DicomDatabase db(fixture.base);
  ASSERT_TRUE(db.isOpen()) << db.openError().toStdString();
  db.importFilesFromIncomingDir(DicomDatabase::kIncomingSettleMs);

  QStringList held;
  for (DicomStudy* s : db.studies())
    for (DicomSeries* series : s->series())
      for (DicomImage* image : series->images()) {
        held << image->sopInstanceUID();
        EXPECT_TRUE(image->completePath().startsWith(db.dataDirPath() + QLatin1Char('/')));
      }
  held.sort();
  QStringList expected = fixture.importedSOPInstanceUIDs;
  expected.sort();
  EXPECT_EQ(held, expected);
  EXPECT_EQ(namesIn(db.quarantineDirPath()), fixture.setAsideNames);
  EXPECT_TRUE(namesIn(db.incomingDirPath()).isEmpty())
      << namesIn(db.incomingDirPath()).join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(snapshot(fixture.outside), outsideBefore);
  EXPECT_EQ(namesIn(tmp.path()), parentBefore);
  QDirIterator data(db.dataDirPath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
  while (data.hasNext()) {
    const QString p = data.next();
    EXPECT_FALSE(data.fileInfo().fileName().startsWith(QLatin1Char('.'))) << p.toStdString();
    EXPECT_FALSE(data.fileInfo().isSymLink()) << p.toStdString();
  }

  // The oversized image is in the database; only decoding it is refused.
  for (DicomStudy* s : db.studies()) {
    if (s->patientID() != QStringLiteral("P-LARGE")) continue;
    QString error;
    EXPECT_TRUE(DCMPix::loadFile(s->referenceImage()->completePath(), &error).empty());
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
  }
}

}  // namespace
