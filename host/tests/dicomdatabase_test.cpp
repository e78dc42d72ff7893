// The database: import and index from headers, the incoming folder, files set aside, no
// overwriting, the index rebuilt when the database opens again, an import onto a full disk, and
// the unfinished files of interrupted writes.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrlo.h>
#include <dcmtk/dcmdata/dcvrobow.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostTestSupport.h"
#include "foundation/Log.h"
#include "foundation/testing/ScopedTimeZone.h"
#include "foundation/testing/SmallDisk.h"
#include "host/BrowserController.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/SRAnnotation.h"
#include "host/SafeFile.h"
#include "host/SavedStateOrder.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/testing/StudyFixture.h"

namespace {

// The file whose reads fail, as on a disk that cannot read it (EIO), by its device and inode;
// none while the inode is 0.
std::atomic<dev_t> gUnreadableDevice{0};
std::atomic<ino_t> gUnreadableInode{0};

}  // namespace

// Every read of this program (the database's too) comes here first; that of the file above
// fails, all others go to the system.
extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto system = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
  if (const ino_t inode = gUnreadableInode.load(); inode != 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_ino == inode && st.st_dev == gUnreadableDevice.load()) {
      errno = EIO;
      return -1;
    }
  }
  return system(fd, buffer, count);
}

namespace {

// Before any thread: the full disk below is a small disk of this program's own.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

// A copy of the DICOM file `path` with a private value of `length` bytes before its pixel data
// (next to it, "-large" added to its name); empty when it cannot be written.
QString withLargePrivateValue(const QString& path, Uint32 length) {
  DcmFileFormat ff;
  if (ff.loadFile(QFile::encodeName(path).constData()).bad()) return {};
  DcmDataset* ds = ff.getDataset();
  if (ds->putAndInsertString(DcmTag(0x0009, 0x0010, EVR_LO), "CORVIA TEST").bad()) return {};
  auto* value = new DcmOtherByteOtherWord(DcmTag(0x0009, 0x1000, EVR_OB));
  std::vector<Uint8> bytes(length, 0x5A);
  if (value->putUint8Array(bytes.data(), length).bad() || ds->insert(value, true).bad()) return {};
  const QString out = path + QStringLiteral("-large");
  if (ff.saveFile(QFile::encodeName(out).constData(), EXS_LittleEndianExplicit).bad()) return {};
  return out;
}

// The hidden files under `folder` (its whole tree).
QStringList hiddenFilesUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (it.fileName().startsWith(QLatin1Char('.'))) found << path;
  }
  return found;
}

// The regular files under `folder` (its whole tree), in order.
QStringList filesUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  found.sort();
  return found;
}

// A copy of the database folder `base` at `to` as the program's end would leave it at this moment
// (without the lock of the running program, and without the index file, which is written behind).
void copyAsLeft(const QString& base, const QString& to) {
  QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = it.fileName();
    if (name == QLatin1String(".lock") || name.startsWith(QLatin1String("Index.sqlite"))) continue;
    const QString copy = QDir(to).filePath(QDir(base).relativeFilePath(path));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile::copy(path, copy);
  }
}

QStringList journalsIn(const QString& base) {
  return QDir(base).entryList({QStringLiteral(".import-*.journal")}, QDir::Files | QDir::Hidden);
}

class DicomDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    source = QDir(tmp.path()).filePath(QStringLiteral("source"));
    files = hosttest::writeSmallStudy(source);
    ASSERT_EQ(files.size(), 4);
    base = QDir(tmp.path()).filePath(QStringLiteral("db"));
    previousSink = n2::setLogSink([this](const QString& line) { log << line; });
  }
  void TearDown() override {
    n2::setLogSink(previousSink);
    // By the names' bytes: QTemporaryDir leaves a name that is not UTF-8 behind.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(tmp.path()).toStdString(), ignored);
  }

  // A second study of three files in the source folder.
  bool writeSecondStudy() const {
    SyntheticStudyGenerator::Options o;
    o.slices = 3;
    o.size = 16;
    o.seed = QStringLiteral("a second study");
    return SyntheticStudyGenerator::write(QDir(source).filePath(QStringLiteral("second")), o)
               .size() == 3;
  }
  QStringList filesIn(const QString& dir) const {
    QStringList out;
    for (const QFileInfo& fi :
         QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
      out << fi.fileName();
    }
    return out;
  }

  // A folder of study A's two series and study B, walked as a1, b, c (two files each): an import
  // of it cut after the third copy (the first of b) leaves both studies named, A without its
  // second series.
  static constexpr const char* kStudyA = "1.2.826.0.1.3680043.2.1143.900.1";
  static constexpr const char* kStudyB = "1.2.826.0.1.3680043.2.1143.900.2";
  static bool writeCutFolder(const QString& folder) {
    hosttesting::StudySpec a;
    a.images = 2;
    a.studyInstanceUID = QLatin1String(kStudyA);
    a.seriesInstanceUID = a.studyInstanceUID + QStringLiteral(".1");
    hosttesting::StudySpec a2 = a;
    a2.seriesInstanceUID = a.studyInstanceUID + QStringLiteral(".2");
    hosttesting::StudySpec b;
    b.images = 2;
    b.patientName = QStringLiteral("Roe^Richard");
    b.patientID = QStringLiteral("P-002");
    b.studyInstanceUID = QLatin1String(kStudyB);
    return hosttesting::writeStudy(folder + QStringLiteral("/a1"), a).size() == 2 &&
           hosttesting::writeStudy(folder + QStringLiteral("/b"), b).size() == 2 &&
           hosttesting::writeStudy(folder + QStringLiteral("/c"), a2).size() == 2;
  }
  // A journaled import of `folder` into the database at `db` stopped after `copies` copies, as
  // the program's end would stop it.
  static void importCutShort(const QString& db, const QString& folder, int copies) {
    DicomDatabase cut(db);
    int made = 0;
    DicomImportOptions options;
    options.journal = true;
    options.faultHook = [&](DicomImportStep step, const QString&) {
      return step != DicomImportStep::Copied || ++made < copies;
    };
    cut.addFilesAtPaths({folder}, options);
  }
  // The studies marked incomplete, or named by an import that did not run to its end.
  static QStringList marks(const DicomDatabase& opened) {
    QStringList marked;
    for (const DicomStudy* study : opened.studies())
      if (study->importIncomplete()) marked << study->studyInstanceUID();
    for (const DicomInterruptedImport& cut : opened.interruptedImports())
      for (const QString& uid : cut.studyInstanceUIDs)
        if (!marked.contains(uid)) marked << uid;
    marked.sort();
    return marked;
  }

  QTemporaryDir tmp;
  QString source, base;
  QStringList files, log;
  n2::LogSink previousSink;
};

TEST_F(DicomDatabaseTest, ImportIndexesPatientStudySeriesAndImagesFromHeaders) {
  auto opened = std::make_unique<DicomDatabase>(base);
  DicomDatabase& db = *opened;
  const QList<DicomImage*> added = db.addFilesAtPaths({source});
  ASSERT_EQ(added.size(), 4);
  ASSERT_EQ(db.studies().size(), 1);
  const DicomStudy* study = db.studies().first();
  EXPECT_EQ(study->name(), QStringLiteral("PROSTATE DEMO"));
  EXPECT_EQ(study->patientID(), QStringLiteral("CORVIA-DEMO-0001"));
  EXPECT_EQ(study->dateOfBirth(), QDate(1958, 3, 12));
  EXPECT_EQ(study->studyName(), QStringLiteral("MR Prostate"));
  EXPECT_EQ(study->date(), QDateTime(QDate(2026, 1, 5), QTime(9, 30)));
  EXPECT_EQ(study->accessionNumber(), QStringLiteral("DEMO0001"));
  EXPECT_EQ(study->referringPhysician(), QStringLiteral("REFERRER ANNA"));
  EXPECT_EQ(study->performingPhysician(), QStringLiteral("RADIOLOGIST PAUL"));
  EXPECT_EQ(study->institutionName(), QStringLiteral("Corvia Demo Hospital"));
  EXPECT_EQ(study->modality(), QStringLiteral("MR"));
  EXPECT_EQ(study->numberOfImages(), 4);
  EXPECT_EQ(db.patientUIDs().size(), 1);

  ASSERT_EQ(study->series().size(), 1);
  const DicomSeries* series = study->series().first();
  EXPECT_EQ(series->id(), 3);
  EXPECT_EQ(series->name(), QStringLiteral("T2 TSE AX"));
  EXPECT_EQ(series->seriesSOPClassUID(), DCMAbstractSyntaxUID::mrImageStorage());
  const QList<DicomImage*> images = series->images();
  ASSERT_EQ(images.size(), 4);
  for (int i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i]->instanceNumber(), i + 1);
    EXPECT_TRUE(images[i]->completePath().startsWith(db.dataDirPath() + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo::exists(images[i]->completePath()));
    EXPECT_EQ(images[i]->width(), 64);
    EXPECT_EQ(db.imageWithSOPInstanceUID(images[i]->sopInstanceUID()), images[i]);
  }
  // A file imported from outside the database is copied, the original stays.
  EXPECT_TRUE(QFileInfo::exists(files.first()));

  // Importing the same files again adds nothing and keeps one file per instance.
  EXPECT_TRUE(db.addFilesAtPaths({source}).isEmpty());
  EXPECT_EQ(db.numberOfImages(), 4);

  // Opening the folder again rebuilds the same index from the files.
  const QString studyUID = study->studyInstanceUID();
  opened.reset();
  DicomDatabase reopened(base);
  ASSERT_EQ(reopened.studies().size(), 1);
  EXPECT_EQ(reopened.studies().first()->studyInstanceUID(), studyUID);
  EXPECT_EQ(reopened.numberOfImages(), 4);
}

TEST_F(DicomDatabaseTest, IncomingFolderImportMovesFilesAndSetsMalformedOnesAside) {
  DicomDatabase db(base);
  const QString incoming = db.incomingDirPath();
  for (int i = 0; i < files.size(); ++i) {
    const QString dir = i < 2 ? QDir(incoming).filePath(QStringLiteral("dropped/inner")) : incoming;
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(files[i], QDir(dir).filePath(QFileInfo(files[i]).fileName())));
  }
  // Malformed and hostile arrivals: not DICOM at all, a truncated file, and a file whose UIDs
  // try to climb out of the database folder.
  QFile junk(QDir(incoming).filePath(QStringLiteral("junk.dcm")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a DICOM file");
  junk.close();
  QFile full(files.first());
  ASSERT_TRUE(full.open(QIODevice::ReadOnly));
  QFile truncated(QDir(incoming).filePath(QStringLiteral("truncated.dcm")));
  ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
  truncated.write(full.read(200));
  truncated.close();
  {
    QByteArray bytes = (full.seek(0), full.readAll());
    DicomHeaderFields h;
    ASSERT_TRUE(DicomHeaderReader::readFile(files.first(), &h));
    const QByteArray uid = h.studyInstanceUID.toLatin1();
    QByteArray evil = QByteArray("../../../").append(uid.mid(9));
    ASSERT_EQ(evil.size(), uid.size());
    bytes.replace(uid, evil);
    QFile hostile(QDir(incoming).filePath(QStringLiteral("hostile.dcm")));
    ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
    hostile.write(bytes);
  }
  // A link to a file elsewhere is not adopted; a dropped folder is imported and removed.
  ASSERT_TRUE(QFile::link(files[1], QDir(incoming).filePath(QStringLiteral("link.dcm"))));
  ASSERT_TRUE(QDir(incoming).mkpath(QStringLiteral("dropped/inner")));
  // A file still being written (hidden name) is left for a later pass.
  QFile partial(QDir(incoming).filePath(QStringLiteral(".arriving.part")));
  ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
  partial.close();

  EXPECT_EQ(db.importFilesFromIncomingDir(), 4);
  EXPECT_EQ(db.numberOfImages(), 4);
  EXPECT_EQ(filesIn(incoming), QStringList{QStringLiteral(".arriving.part")});
  EXPECT_FALSE(QFileInfo::exists(QDir(incoming).filePath(QStringLiteral("dropped"))));
  QStringList aside = filesIn(db.quarantineDirPath());
  aside.sort();
  EXPECT_EQ(aside, (QStringList{QStringLiteral("hostile.dcm"), QStringLiteral("junk.dcm"),
                                QStringLiteral("link.dcm"), QStringLiteral("truncated.dcm")}));
  EXPECT_EQ(log.filter(QStringLiteral("NOT READABLE")).size(), 4)
      << log.join(QLatin1Char('\n')).toStdString();
  for (const DicomImage* image : db.studies().first()->series().first()->images()) {
    EXPECT_FALSE(QFileInfo(image->completePath()).isSymLink());
  }
  EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).filePath(QStringLiteral("DATABASE"))));

  // A resent identical copy of an instance is dropped; a different file claiming the same
  // instance is set aside (with a free name in the quarantine) and the first file stays as it is.
  const QString kept = db.studies().first()->series().first()->images().first()->completePath();
  QFile keptFile(kept);
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  const QByteArray keptBytes = keptFile.readAll();
  keptFile.close();
  // The same instance readable with another content: its description changed.
  QByteArray changed;
  {
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(QFile::encodeName(kept).constData()).good());
    ASSERT_TRUE(ff.getDataset()->putAndInsertString(DCM_SeriesDescription, "changed").good());
    const QString path = QDir(tmp.path()).filePath(QStringLiteral("changed.dcm"));
    ASSERT_TRUE(ff.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).good());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    changed = f.readAll();
    DicomHeaderFields h;
    ASSERT_TRUE(DicomHeaderReader::readFile(path, &h));
    ASSERT_EQ(h.sopInstanceUID, db.imageWithSOPInstanceUID(h.sopInstanceUID)->sopInstanceUID());
  }
  const struct {
    QByteArray bytes;
    const char* setAsideAs;  // null: dropped as a resend
  } arrivals[] = {{keptBytes, nullptr},
                  {keptBytes + "changed", "junk-1.dcm"},  // no longer readable
                  {changed, "junk-2.dcm"}};
  for (const auto& arrival : arrivals) {
    QFile again(QDir(incoming).filePath(QStringLiteral("junk.dcm")));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(arrival.bytes);
    again.close();
    EXPECT_EQ(db.importFilesFromIncomingDir(), 0);
    EXPECT_EQ(filesIn(incoming), QStringList{QStringLiteral(".arriving.part")});
    if (arrival.setAsideAs) {
      QFile aside(QDir(db.quarantineDirPath()).filePath(QString::fromLatin1(arrival.setAsideAs)));
      ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << arrival.setAsideAs;
      EXPECT_EQ(aside.readAll(), arrival.bytes);
    }
  }
  EXPECT_EQ(filesIn(db.quarantineDirPath()).size(), 6);
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), keptBytes);
  EXPECT_EQ(db.numberOfImages(), 4);
}

// Every file of an import is stored or named in the log with its reason: links (to a file, to a
// folder, leading nowhere, in a loop) are never followed, a file that is not DICOM is told (in the
// alert's report too when its name has no extension), and a file whose name is not UTF-8 is
// imported by its name's bytes, from a folder as from the incoming folder.
TEST_F(DicomDatabaseTest, EveryFileOfAnImportIsStoredOrNamedInTheLog) {
  const QString folder = QDir(tmp.path()).filePath(QStringLiteral("folder"));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
  const QByteArray nativeFolder = QFile::encodeName(folder);
  // Studies of their own under names that are not UTF-8 (Latin-1 "café", a lone byte).
  SyntheticStudyGenerator::Options o;
  o.slices = 2;
  o.size = 16;
  o.seed = QStringLiteral("names that are not UTF-8");
  const QStringList odd =
      SyntheticStudyGenerator::write(QDir(tmp.path()).filePath(QStringLiteral("odd")), o);
  ASSERT_EQ(odd.size(), 2);
  ASSERT_EQ(::rename(QFile::encodeName(odd[0]).constData(), nativeFolder + "/sub/caf\xe9.dcm"), 0);
  ASSERT_TRUE(QFile::copy(files[0], folder + QStringLiteral("/IM1")));
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(QDir(folder).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write(QStringLiteral("NOTES"), "not DICOM, no extension");
  write(QStringLiteral("README.txt"), "not DICOM");
  write(QStringLiteral(".hidden.dcm"), "hidden");
  ASSERT_TRUE(QFile::link(files[1], folder + QStringLiteral("/to-file.dcm")));
  ASSERT_TRUE(QFile::link(folder + QStringLiteral("/sub"), folder + QStringLiteral("/to-folder")));
  ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), folder + QStringLiteral("/nowhere")));
  ASSERT_TRUE(QFile::link(QStringLiteral("loopB"), folder + QStringLiteral("/loopA")));
  ASSERT_TRUE(QFile::link(QStringLiteral("loopA"), folder + QStringLiteral("/loopB")));
  ASSERT_EQ(::mkfifo((nativeFolder + "/pipe.dcm").constData(), 0600), 0);

  DicomDatabase db(base);
  DicomImportReport report;
  const QList<DicomImage*> added = db.addFilesAtPaths({folder}, {}, &report);
  EXPECT_EQ(added.size(), 2);  // IM1 and café
  using Reason = DicomImportReport::Reason;
  const struct {
    const char* name;
    std::optional<Reason> reported;  // none: logged only
    const char* logged;
  } notStored[] = {
      {"NOTES", Reason::Unreadable, "unreadable DICOM file"},
      {"README.txt", {}, "not a DICOM file"},
      {".hidden.dcm", {}, "a hidden file"},
      {"to-file.dcm", Reason::NotAFile, "links are not followed"},
      {"to-folder", Reason::NotAFile, "links are not followed"},
      {"nowhere", Reason::NotAFile, "leads nowhere"},
      {"loopA", Reason::NotAFile, "leads round in a loop"},
      {"loopB", Reason::NotAFile, "leads round in a loop"},
      {"pipe.dcm", Reason::NotAFile, "a named pipe"},
  };
  EXPECT_EQ(report.files, 10);
  int reported = 0;
  for (const auto& c : notStored) {
    SCOPED_TRACE(c.name);
    const QString path = QDir(folder).filePath(QString::fromLatin1(c.name));
    const QStringList lines = log.filter(path + QStringLiteral(": "));
    EXPECT_EQ(lines.size(), 1) << log.join('\n').toStdString();
    if (lines.size() == 1) {
      EXPECT_TRUE(lines[0].contains(QString::fromLatin1(c.logged))) << lines[0].toStdString();
    }
    const auto failure =
        std::find_if(report.notStored.begin(), report.notStored.end(),
                     [&](const DicomImportReport::Failure& f) { return f.path == path; });
    EXPECT_EQ(failure != report.notStored.end(), c.reported.has_value());
    if (c.reported && failure != report.notStored.end()) {
      EXPECT_EQ(failure->reason, *c.reported);
      ++reported;
    }
  }
  EXPECT_EQ(report.notStored.size(), reported);

  DicomHeaderFields cafe;
  ASSERT_TRUE(DicomHeaderReader::readFile(odd[1], &cafe));  // its series' other file
  const DicomSeries* cafeSeries = db.seriesWithInstanceUID(cafe.seriesInstanceUID);
  ASSERT_NE(cafeSeries, nullptr);
  EXPECT_EQ(cafeSeries->numberOfImages(), 1);

  // In the incoming folder, a name that is not UTF-8 gets its readable form and is imported.
  const QByteArray arriving = QFile::encodeName(db.incomingDirPath()) + "/\xff.dcm";
  ASSERT_EQ(::rename(QFile::encodeName(odd[1]).constData(), arriving.constData()), 0);
  EXPECT_EQ(db.importFilesFromIncomingDir(), 1);
  EXPECT_TRUE(filesIn(db.incomingDirPath()).isEmpty());
  EXPECT_EQ(cafeSeries->numberOfImages(), 2);
  EXPECT_EQ(log.filter(QStringLiteral("its name is not UTF-8; renamed")).size(), 1)
      << log.join('\n').toStdString();
}

// An import is kept in a journal while it runs: cut short by the program's end (the folder as
// the end left it, after the first file) or cancelled, its studies are marked incomplete at the
// next opening, told once, until the same folder is imported again to its end (another folder
// whose name only begins with the same letters does not count).
TEST_F(DicomDatabaseTest, AnImportCutShortIsNeverShownWhole) {
  ASSERT_TRUE(writeSecondStudy());
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "the program ended");
    const QString folder =
        QDir(tmp.path()).filePath(QString::fromLatin1(cancelled ? "cancelled" : "ended"));
    std::atomic<bool> cancel{false};
    {
      DicomDatabase db(base + QStringLiteral("-running"));
      DicomImportOptions options;
      options.journal = true;
      options.cancel = &cancel;
      options.progress = [&](int done, int found) {
        if (done != 1 || found != 7) return;
        if (cancelled)
          cancel = true;
        else
          copyAsLeft(db.baseDirPath(), folder);
      };
      DicomImportReport report;
      const QList<DicomImage*> added = db.addFilesAtPaths({source}, options, &report);
      EXPECT_EQ(report.cancelled, cancelled);
      if (cancelled) {
        ASSERT_EQ(added.size(), 1);
        ASSERT_EQ(db.interruptedImports().size(), 1);
        EXPECT_TRUE(db.interruptedImports()[0].told);
        EXPECT_TRUE(added[0]->series()->study()->importIncomplete());
      } else {
        ASSERT_EQ(added.size(), 7);
        EXPECT_TRUE(db.interruptedImports().isEmpty());
        EXPECT_TRUE(journalsIn(db.baseDirPath()).isEmpty());
      }
    }
    if (cancelled)
      ASSERT_TRUE(QDir().rename(base + QStringLiteral("-running"), folder));
    else
      QDir(base + QStringLiteral("-running")).removeRecursively();

    log.clear();
    {
      DicomDatabase db(folder);
      ASSERT_EQ(db.interruptedImports().size(), 1);
      const DicomInterruptedImport cut = db.interruptedImports()[0];
      EXPECT_EQ(cut.sources, QStringList{source});
      EXPECT_EQ(cut.cancelled, cancelled);
      EXPECT_EQ(cut.told, cancelled);
      EXPECT_EQ(db.numberOfImages(), 1);
      ASSERT_EQ(db.studies().size(), 1);
      EXPECT_EQ(cut.studyInstanceUIDs, QStringList{db.studies()[0]->studyInstanceUID()});
      EXPECT_TRUE(db.studies()[0]->importIncomplete());
      EXPECT_EQ(log.filter(QStringLiteral("did not run to its end")).size(), 1);
      db.setInterruptedImportsTold();
    }
    {
      // Told once; marked until the folder is imported again whole, the files of the first
      // import kept, its other study too.
      DicomDatabase db(folder);
      ASSERT_EQ(db.interruptedImports().size(), 1);
      EXPECT_TRUE(db.interruptedImports()[0].told);
      // A folder beside it whose name the cut one's extends ("sourc" beside "source") imported
      // to its end holds none of the cut import's files: the mark stays.
      const QString sibling = source.chopped(cancelled ? 1 : 2);
      ASSERT_TRUE(QDir().mkpath(sibling));
      EXPECT_TRUE(db.addFilesAtPaths({sibling}, {.journal = true}).isEmpty());
      ASSERT_EQ(db.interruptedImports().size(), 1);
      EXPECT_TRUE(db.studies()[0]->importIncomplete());
      EXPECT_EQ(db.addFilesAtPaths({source}, {.journal = true}).size(), 6);
      EXPECT_TRUE(db.interruptedImports().isEmpty());
      ASSERT_EQ(db.studies().size(), 2);
      for (const DicomStudy* s : db.studies()) EXPECT_FALSE(s->importIncomplete());
      EXPECT_TRUE(journalsIn(folder).isEmpty());
    }
    DicomDatabase db(folder);
    EXPECT_TRUE(db.interruptedImports().isEmpty());
    EXPECT_EQ(db.numberOfImages(), 7);
  }
}

// A journal that cannot be read whole (another version's, its first line damaged) keeps the marks
// of every study it names: at every opening and whatever is imported, until the user marks the
// study complete, which the journal keeps (one that marks nothing more goes). One without a whole
// first line was cut before its import stored anything: removed once, said once.
TEST_F(DicomDatabaseTest, AJournalThatCannotBeReadKeepsTheMarksOfTheStudiesItNames) {
  QString study;
  {
    DicomDatabase db(base);
    ASSERT_EQ(db.addFilesAtPaths({source}).size(), 4);
    study = db.studies()[0]->studyInstanceUID();
  }
  const QByteArray lines = "started 2024-03-05T10:15:00.000Z\nsource " + QFile::encodeName(source) +
                           "\nstudy " + study.toLatin1() + "\n";
  struct Case {
    const char* what;
    QByteArray journal;
    QString unreadable;  // why it cannot be read whole; empty: removed at the first opening
  };
  const Case cases[] = {
      {"another version", "Corvia import journal 2\n" + lines,
       QStringLiteral("not a journal of this version (its first line is \"Corvia import journal "
                      "2\")")},
      {"its first line damaged", "Corvia imp~\n" + lines,
       QStringLiteral("not a journal of this version (its first line is \"Corvia imp~\")")},
      {"empty", "", {}},
      {"its first line cut short", "Corvia import jour", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString journal = QDir(base).filePath(QStringLiteral(".import-00ff00ff00ff00ff.journal"));
    {
      QFile file(journal);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.journal);
    }
    for (int opening = 0; opening < 2; ++opening) {
      SCOPED_TRACE(opening);
      log.clear();
      DicomDatabase db(base);
      if (c.unreadable.isEmpty()) {
        EXPECT_TRUE(marks(db).isEmpty());
        EXPECT_EQ(QFileInfo::exists(journal), false);
        EXPECT_EQ(log.filter(QStringLiteral("holds no record")).size(), opening == 0 ? 1 : 0)
            << log.join('\n').toStdString();
        continue;
      }
      EXPECT_EQ(marks(db), QStringList{study});
      ASSERT_EQ(db.interruptedImports().size(), 1);
      EXPECT_EQ(db.interruptedImports()[0].unreadable, c.unreadable);
      EXPECT_FALSE(db.interruptedImports()[0].tellsWhatItFound());
      EXPECT_EQ(db.interruptedImports()[0].told, opening > 0);
      db.setInterruptedImportsTold();
      // Its folder imported again to its end: no import can show its study whole.
      log.clear();
      DicomImportReport report;
      db.addFilesAtPaths({source}, {.journal = true}, &report);
      EXPECT_EQ(report.incompleteStudies, QStringList{study});
      EXPECT_EQ(log.filter(QStringLiteral("its journal cannot be read whole")).size(), 1)
          << log.join('\n').toStdString();
    }
    if (c.unreadable.isEmpty()) continue;
    // The user's word: kept in the journal, which marks nothing more and goes. A journal that
    // cannot be written keeps the mark.
    {
      DicomDatabase db(base);
      const QString aside = journal + QStringLiteral(".kept");
      ASSERT_TRUE(QFile::rename(journal, aside));
      ASSERT_TRUE(QFile::link(aside, journal));
      EXPECT_FALSE(db.markStudyComplete(study));
      EXPECT_EQ(marks(db), QStringList{study});
      ASSERT_TRUE(QFile::remove(journal));
      ASSERT_TRUE(QFile::rename(aside, journal));
      EXPECT_TRUE(db.markStudyComplete(study));
      EXPECT_TRUE(marks(db).isEmpty());
      EXPECT_FALSE(QFileInfo::exists(journal));
    }
    DicomDatabase db(base);
    EXPECT_TRUE(marks(db).isEmpty());
  }
}

// A journal that cannot be read at all (the disk fails to read it, a link, a folder, no right to
// read it) tells nothing of its import, which may have stored files of any study: it is no empty
// journal (removed as one whose import stored nothing), it is told at every opening with why (no
// row can show what it may name), and it is left as it is for an opening that reads it, which
// marks its study again.
TEST_F(DicomDatabaseTest, AJournalThatCannotBeReadAtAllIsToldAtEveryOpeningAndLeftAsItIs) {
  QString study;
  {
    DicomDatabase db(base);
    ASSERT_EQ(db.addFilesAtPaths({source}).size(), 4);
    study = db.studies()[0]->studyInstanceUID();
  }
  const QString journal = QDir(base).filePath(QStringLiteral(".import-00ff00ff00ff00ff.journal"));
  const QString aside = QDir(tmp.path()).filePath(QStringLiteral("journal"));
  {
    QFile file(aside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Corvia import journal 1\nstarted 2024-03-05T10:15:00.000Z\nsource " +
               QFile::encodeName(source) + "\nstudy " + study.toLatin1() + "\n");
  }
  const QByteArray journalName = QFile::encodeName(journal);
  struct Case {
    const char* what;
    std::function<void()> make, mend;
    QString why;
  };
  const Case cases[] = {
      {"the disk fails to read it",
       [&] {
         ASSERT_TRUE(QFile::copy(aside, journal));
         struct stat st;
         ASSERT_EQ(::stat(journalName.constData(), &st), 0);
         gUnreadableDevice = st.st_dev;
         gUnreadableInode = st.st_ino;
       },
       [&] { gUnreadableInode = 0; },
       QStringLiteral("the disk fails to read it (") + qt_error_string(EIO) + ')'},
      {"a link to a journal", [&] { ASSERT_TRUE(QFile::link(aside, journal)); },
       [&] {
         ASSERT_TRUE(QFile::remove(journal));
         ASSERT_TRUE(QFile::copy(aside, journal));
       },
       QStringLiteral("a symbolic link, which is not followed")},
      {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(journal)); },
       [&] {
         ASSERT_TRUE(QDir().rmdir(journal));
         ASSERT_TRUE(QFile::copy(aside, journal));
       },
       QStringLiteral("a folder")},
      {"no right to read it",
       [&] {
         ASSERT_TRUE(QFile::copy(aside, journal));
         ASSERT_EQ(::chmod(journalName.constData(), 0200), 0);
       },
       [&] { ASSERT_EQ(::chmod(journalName.constData(), 0600), 0); }, qt_error_string(EACCES)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The superuser reads whatever the rights say.
    if (c.why.endsWith(qt_error_string(EACCES)) && ::geteuid() == 0) continue;
    c.make();
    for (int opening = 0; opening < 2; ++opening) {
      SCOPED_TRACE(opening);
      log.clear();
      DicomDatabase db(base);
      EXPECT_TRUE(marks(db).isEmpty());
      ASSERT_EQ(db.interruptedImports().size(), 1);
      const DicomInterruptedImport cut = db.interruptedImports()[0];
      EXPECT_EQ(cut.journalPath, journal);
      EXPECT_EQ(cut.unreadable, c.why);
      EXPECT_TRUE(cut.studiesUnknown);
      EXPECT_FALSE(cut.told);
      EXPECT_TRUE(cut.lastWritten.isValid());
      EXPECT_EQ(log.filter(QStringLiteral("is not read: ")).size(), 1)
          << log.join('\n').toStdString();
      db.setInterruptedImportsTold();
      // Its source imported again: nothing tells the program it was the import's.
      db.addFilesAtPaths({source}, {.journal = true});
      EXPECT_EQ(db.interruptedImports().size(), 1);
    }
    EXPECT_TRUE(QFileInfo(journal).exists() || QFileInfo(journal).isSymLink());
    c.mend();
    {
      DicomDatabase db(base);
      EXPECT_EQ(marks(db), QStringList{study});
      ASSERT_TRUE(db.markStudyComplete(study));
    }
    EXPECT_FALSE(QFileInfo::exists(journal));
  }
}

// A line of a journal that is no record (a study line whose UID or word was damaged) may have
// named a study: the journal cannot be read whole, so the studies it names keep their marks
// whatever is imported, and as it may name others that no mark shows, it is told at every opening
// and stays, also once it marks nothing more. A line cut short as it was written (ended in "~"), an
// empty line and a last line cut short (never flushed, its study never stored) are no damage.
TEST_F(DicomDatabaseTest, AJournalWithALineThatIsNoRecordMayNameStudiesItDoesNotTell) {
  QString study;
  {
    DicomDatabase db(base);
    ASSERT_EQ(db.addFilesAtPaths({source}).size(), 4);
    study = db.studies()[0]->studyInstanceUID();
  }
  const QByteArray head = "Corvia import journal 1\nstarted 2024-03-05T10:15:00.000Z\nsource " +
                          QFile::encodeName(source) + "\nstudy " + study.toLatin1() + "\n";
  struct Case {
    const char* what;
    QByteArray tail;
    QString damage;  // the line told; empty: read whole
  };
  const Case cases[] = {
      {"a study UID damaged", "study 1.2.84O.1\ncancelled\n",
       QStringLiteral("damaged: a line of it is no record (\"study 1.2.84O.1\")")},
      {"a study line's word damaged", "stuey 1.2.840.1\n",
       QStringLiteral("damaged: a line of it is no record (\"stuey 1.2.840.1\")")},
      {"a line of bytes", QByteArray("\0\0\xff\n", 4),
       QStringLiteral("damaged: a line of it is no record (\"\\x00\\x00\\xff\")")},
      {"a study line cut short, then written on", "study 1.2.8~\ncancelled\n", {}},
      {"an empty line", "\n\ncancelled\n", {}},
      {"its last line cut short", "study 1.2.84O.", {}},
  };
  const QString journal = QDir(base).filePath(QStringLiteral(".import-00ff00ff00ff00ff.journal"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QFile file(journal);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(head + c.tail);
    }
    for (int opening = 0; opening < 2; ++opening) {
      SCOPED_TRACE(opening);
      DicomDatabase db(base);
      EXPECT_EQ(marks(db), QStringList{study});
      ASSERT_EQ(db.interruptedImports().size(), 1);
      const DicomInterruptedImport cut = db.interruptedImports()[0];
      EXPECT_EQ(cut.unreadable, c.damage);
      EXPECT_EQ(cut.studiesUnknown, !c.damage.isEmpty());
      EXPECT_EQ(cut.told, c.damage.isEmpty() && opening > 0);
      db.setInterruptedImportsTold();
      if (c.damage.isEmpty()) continue;
      // Its folder imported again: no import can show its studies whole.
      DicomImportReport report;
      db.addFilesAtPaths({source}, {.journal = true}, &report);
      EXPECT_EQ(report.incompleteStudies, QStringList{study});
    }
    {
      // The user's word takes the mark it shows away; the record stays for what it may name.
      DicomDatabase db(base);
      ASSERT_TRUE(db.markStudyComplete(study));
      EXPECT_TRUE(marks(db).isEmpty());
      EXPECT_EQ(db.interruptedImports().size(), c.damage.isEmpty() ? 0 : 1);
      db.addFilesAtPaths({source}, {.journal = true});
      EXPECT_EQ(db.interruptedImports().size(), c.damage.isEmpty() ? 0 : 1);
    }
    EXPECT_EQ(QFileInfo::exists(journal), !c.damage.isEmpty());
    DicomDatabase db(base);
    EXPECT_TRUE(marks(db).isEmpty());
    EXPECT_EQ(db.interruptedImports().size(), c.damage.isEmpty() ? 0 : 1);
    QFile::remove(journal);
  }
}

// An import run again over the folder of one cut short: a study's mark goes only once every file
// of it is stored. A study with files it could not store stays marked, at once and at later
// openings (told as an import that did not store every file), and so do all the cut import's
// studies when a file whose study cannot be known was not stored, or the folder is gone. Once
// the cause is mended, running it again clears every mark.
TEST_F(DicomDatabaseTest, ARunAgainThatCannotStoreEveryFileKeepsTheMarksOfWhatItLacks) {
  const QString studyA = QLatin1String(kStudyA);
  const QString studyB = QLatin1String(kStudyB);
  const QString seriesA2 = studyA + QStringLiteral(".2");
  struct Case {
    const char* what;
    // Spoils the run again (the database folder, the source folder), then mends it.
    std::function<void(const QString&base, const QString&folder)> spoil, mend;
    QStringList marked;  // the studies marked after the run again
    bool notStoredTold;  // told at the next opening as an import that did not store every file
    int storedWhenMended;
  };
  const auto blocker = [&](const QString& base) {
    return base + QStringLiteral("/DATABASE/") + studyA + QLatin1Char('/') + seriesA2;
  };
  const auto nothing = [](const QString&, const QString&) {};
  const Case cases[] = {
      {"every file stored", nothing, nothing, {}, false, 0},
      {"a series of A that cannot be stored",
       [&](const QString& base, const QString&) {
         // A file where its folder goes: each of its files fails to be copied.
         QFile f(blocker(base));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       },
       [&](const QString& base, const QString&) { ASSERT_TRUE(QFile::remove(blocker(base))); },
       {studyA},
       true,
       2},
      {"a file that cannot be read",
       [](const QString&, const QString& folder) {
         QFile f(folder + QStringLiteral("/b/IM3.dcm"));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray(128, 0) + "DICM" + QByteArray(40, 'x'));
       },
       [](const QString&, const QString& folder) {
         ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/b/IM3.dcm")));
       },
       {studyA, studyB},
       false,
       0},
      {"the folder gone",
       [](const QString&, const QString& folder) {
         ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(" away")));
       },
       [](const QString&, const QString& folder) {
         ASSERT_TRUE(QDir().rename(folder + QStringLiteral(" away"), folder));
       },
       {studyA, studyB},
       false,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::number(&c - cases);
    const QString folder = QDir(tmp.path()).filePath(QStringLiteral("cd-") + name);
    const QString db = base + QStringLiteral("-again-") + name;
    ASSERT_TRUE(writeCutFolder(folder));
    importCutShort(db, folder, 3);
    c.spoil(db, folder);
    {
      DicomDatabase opened(db);
      ASSERT_EQ(marks(opened), (QStringList{studyA, studyB}));
      opened.setInterruptedImportsTold();
      DicomImportReport report;
      opened.addFilesAtPaths({folder}, {.journal = true}, &report);
      EXPECT_EQ(marks(opened), c.marked);
      EXPECT_EQ(report.incompleteStudies, c.marked);
    }
    {
      log.clear();
      DicomDatabase opened(db);
      EXPECT_EQ(marks(opened), c.marked);
      QStringList toldNotStored;
      for (const DicomInterruptedImport& cut : opened.interruptedImports())
        if (cut.filesNotStored && !cut.told) toldNotStored << cut.studyInstanceUIDs;
      EXPECT_EQ(toldNotStored, c.notStoredTold ? c.marked : QStringList{});
      EXPECT_EQ(log.filter(QStringLiteral("did not store every file")).size(),
                c.notStoredTold ? 1 : 0)
          << log.join('\n').toStdString();
    }
    c.mend(db, folder);
    DicomDatabase opened(db);
    EXPECT_EQ(opened.addFilesAtPaths({folder}, {.journal = true}).size(), c.storedWhenMended);
    EXPECT_TRUE(marks(opened).isEmpty());
    EXPECT_EQ(opened.numberOfImages(), 6);
    EXPECT_TRUE(journalsIn(db).isEmpty());
  }
}

// An import run again over a folder that changed since the one cut short (files gone, another
// disc in the same place, files added, the folder copied again without its times): a study's mark
// goes only when the database holds every instance the cut import read of it, and every file it
// found and had not read is found again as it was, by its path and content (never by its times).
// When the cut import's journal cannot tell (it is an earlier version's, which does not say what
// it found, or its counts disagree with its lines), every mark stays. The log says why, and the
// marks stay at the next opening.
TEST_F(DicomDatabaseTest, ARunAgainFromAFolderThatChangedClearsOnlyTheMarksItCanShowWhole) {
  const QString studyA = QLatin1String(kStudyA);
  const QString studyB = QLatin1String(kStudyB);
  const auto gone = [](const QStringList& paths) {
    for (const QString& path : paths) ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
  };
  const QString notStored = QStringLiteral("files of theirs it found are not in the database");
  struct Case {
    const char* what;
    std::function<void(const QString& folder)> before;                     // the cut
    std::function<void(const QString& db, const QString& folder)> change;  // after it
    QStringList marked;
    QString why;  // said in the log when marks stay
  };
  const auto asFound = [](const QString&) {};
  // The cut import's journal, its lines edited by `edit`, with the cut study's files not stored
  // gone from the folder.
  const auto editJournal = [&](const QString& db, const QString& folder,
                               const std::function<void(QList<QByteArray> & lines)>& edit) {
    gone({folder + QStringLiteral("/c/IM1.dcm"), folder + QStringLiteral("/c/IM2.dcm")});
    ASSERT_EQ(journalsIn(db).size(), 1);
    QFile journal(QDir(db).filePath(journalsIn(db)[0]));
    ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
    QList<QByteArray> lines = journal.readAll().split('\n');
    lines.removeAll(QByteArray());
    edit(lines);
    ASSERT_TRUE(journal.resize(0));
    journal.write(lines.join('\n'));
  };
  const auto fileLines = [](const QList<QByteArray>& lines) {
    QList<qsizetype> at;
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].startsWith("file ")) at << i;
    return at;
  };
  const QString notFound = QStringLiteral("had not read are not found again as they were then");
  const QString damaged = QStringLiteral("its journal cannot be read whole, damaged: ");
  // The cut never reaches a file whose name is not UTF-8: it is read at its turn.
  const QByteArray unread = "/c/IM2\xff.dcm";
  const auto notReadByTheCut = [&](const QString& folder) {
    const QByteArray c = QFile::encodeName(folder);
    ASSERT_EQ(::rename((c + "/c/IM2.dcm").constData(), (c + unread).constData()), 0);
  };
  // Every file and folder of `folder` given other times, as a copy that does not keep them.
  const auto copiedWithoutItsTimes = [](const QString& folder) {
    static qint64 later = 0;
    later = QDateTime::currentSecsSinceEpoch() + 3600;
    ASSERT_EQ(::nftw(
                  QFile::encodeName(folder).constData(),
                  [](const char* path, const struct stat*, int, FTW*) {
                    const struct timespec times[2] = {{later, 0}, {later, 0}};
                    return ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
                  },
                  16, FTW_PHYS),
              0);
  };
  // The journal's "found" line counting `count` files.
  const auto countingFound = [&](qsizetype count) {
    return [&, count](const QString& db, const QString& folder) {
      editJournal(db, folder, [&](QList<QByteArray>& lines) {
        for (QByteArray& line : lines)
          if (line.startsWith("found "))
            line = "found " + QByteArray::number(count) + line.mid(line.lastIndexOf(' '));
      });
    };
  };
  const Case cases[] = {
      {"the cut study's files not stored gone",
       asFound,
       [&](const QString&, const QString& folder) {
         gone({folder + QStringLiteral("/c/IM1.dcm"), folder + QStringLiteral("/c/IM2.dcm")});
       },
       {studyA},
       notStored},
      {"one file of it not stored gone",
       asFound,
       [&](const QString&, const QString& folder) {
         gone({folder + QStringLiteral("/c/IM2.dcm")});
       },
       {studyA},
       notStored},
      {"another disc in the same place",
       asFound,
       [](const QString&, const QString& folder) {
         ASSERT_TRUE(QDir(folder).removeRecursively());
         ASSERT_EQ(hosttesting::writeStudy(folder + QStringLiteral("/a1"), {}).size(), 1);
       },
       {studyA, studyB},
       notStored},
      {"files added",
       asFound,
       [](const QString&, const QString& folder) {
         ASSERT_EQ(hosttesting::writeStudy(folder + QStringLiteral("/d"), {}).size(), 1);
       },
       {},
       {}},
      {"a file it had not read, another gone",
       notReadByTheCut,
       [&](const QString&, const QString& folder) {
         gone({folder + QStringLiteral("/b/IM2.dcm")});
       },
       {studyB},
       notStored},
      {"copied again without its times, a series added, a file it had not read",
       notReadByTheCut,
       [&](const QString&, const QString& folder) {
         ASSERT_EQ(hosttesting::writeStudy(folder + QStringLiteral("/d"), {}).size(), 1);
         copiedWithoutItsTimes(folder);
       },
       {},
       {}},
      {"a file it had not read gone",
       notReadByTheCut,
       [&](const QString&, const QString& folder) {
         ASSERT_EQ(::unlink((QFile::encodeName(folder) + unread).constData()), 0);
       },
       {studyA, studyB},
       notFound},
      {"a file it had not read now another instance, of its size and times",
       notReadByTheCut,
       [&](const QString&, const QString& folder) {
         const QByteArray path = QFile::encodeName(folder) + unread;
         struct stat st;
         ASSERT_EQ(::stat(path.constData(), &st), 0);
         QFile file;
         const int fd = ::open(path.constData(), O_RDWR);
         ASSERT_TRUE(file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle));
         QByteArray bytes = file.readAll();
         // Its instance's UID (in the meta header, (0002,0003) "UI", and the data set), one
         // digit changed.
         const qsizetype tag = bytes.indexOf(QByteArray("\x02\x00\x03\x00UI", 6));
         ASSERT_GT(tag, 0);
         const int length = uchar(bytes[tag + 6]) | uchar(bytes[tag + 7]) << 8;
         const QByteArray uid = bytes.mid(tag + 8, length).replace('\0', QByteArray());
         ASSERT_EQ(bytes.count(uid), 2) << uid.toStdString();
         QByteArray other = uid;
         other.back() = other.back() == '1' ? '2' : '1';
         bytes.replace(uid, other);
         ASSERT_TRUE(file.seek(0));
         ASSERT_EQ(file.write(bytes), st.st_size);
         file.close();
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
       },
       {studyA, studyB},
       notFound},
      // Records that do not count: the program ended while the last was written, or it names a
      // file it did not find.
      {"the record of a file read cut short at the journal's end",
       asFound,
       [&](const QString& db, const QString& folder) {
         editJournal(db, folder, [&](QList<QByteArray>& lines) {
           // Its instance's UID cut short is a UID still.
           QByteArray last = lines.takeAt(fileLines(lines).last());
           last.chop(1);
           lines << last;
         });
       },
       {studyA, studyB},
       notFound},
      // Counts that disagree with the lines: a damaged or edited journal tells nothing.
      {"the record of a file it did not find",
       asFound,
       [&](const QString& db, const QString& folder) {
         editJournal(db, folder, [&](QList<QByteArray>& lines) {
           lines[fileLines(lines)[1]] = "file 6";  // of 0 to 5
           lines << QByteArray();
         });
       },
       {studyA, studyB},
       damaged + QStringLiteral("it names files past the 6 its import found")},
      {"a count of files found below its file lines",
       asFound,
       countingFound(3),
       {studyA, studyB},
       damaged + QStringLiteral("it names files past the 3 its import found")},
      {"no file found, yet studies named",
       asFound,
       countingFound(0),
       {studyA, studyB},
       damaged + QStringLiteral("it names files past the 0 its import found")},
      {"what a file held not told",
       asFound,
       [&](const QString& db, const QString& folder) {
         editJournal(db, folder, [&](QList<QByteArray>& lines) {
           const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const QByteArray& l) {
             return l.startsWith("content ");
           });
           lines.erase(std::next(last).base());
           lines << QByteArray();
         });
       },
       {studyA, studyB},
       damaged + QStringLiteral("it tells what 5 files held, not the 6 its import found")},
      // Its lines ended otherwise by a copy or an editor: read as written.
      {"its lines ended in \"\\r\\n\", its study lines in spaces",
       asFound,
       [&](const QString& db, const QString& folder) {
         editJournal(db, folder, [](QList<QByteArray>& lines) {
           for (QByteArray& line : lines) line += line.startsWith("study ") ? " \t\r" : "\r";
         });
       },
       {studyA},
       notStored},
      {"a journal of an earlier version",
       asFound,
       [](const QString& db, const QString&) {
         // What the earlier version wrote: neither the files found nor those read.
         ASSERT_EQ(journalsIn(db).size(), 1);
         QFile journal(QDir(db).filePath(journalsIn(db)[0]));
         ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
         QByteArray kept;
         for (const QByteArray& line : journal.readAll().split('\n'))
           if (!line.isEmpty() && !line.startsWith("found ") && !line.startsWith("file ") &&
               !line.startsWith("content "))
             kept += line + '\n';
         ASSERT_TRUE(journal.resize(0));
         journal.write(kept);
       },
       {studyA, studyB},
       QStringLiteral("does not tell which files it found")},
      // The version before told the files found by their paths, sizes and times alone: found again
      // as they were, they are stored.
      {"a journal that does not tell what the files held, the folder as it was",
       notReadByTheCut,
       [&](const QString& db, const QString&) {
         ASSERT_EQ(journalsIn(db).size(), 1);
         QFile journal(QDir(db).filePath(journalsIn(db)[0]));
         ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
         QByteArray kept;
         for (const QByteArray& line : journal.readAll().split('\n'))
           if (!line.isEmpty() && !line.startsWith("content ")) kept += line + '\n';
         ASSERT_TRUE(journal.resize(0));
         journal.write(kept);
       },
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::number(&c - cases);
    const QString folder = QDir(tmp.path()).filePath(QStringLiteral("changed-") + name);
    const QString db = base + QStringLiteral("-changed-") + name;
    ASSERT_TRUE(writeCutFolder(folder));
    c.before(folder);
    importCutShort(db, folder, 3);
    c.change(db, folder);
    {
      DicomDatabase opened(db);
      ASSERT_EQ(marks(opened), (QStringList{studyA, studyB}));
      log.clear();
      DicomImportReport report;
      opened.addFilesAtPaths({folder}, {.journal = true}, &report);
      EXPECT_EQ(marks(opened), c.marked);
      EXPECT_EQ(report.incompleteStudies, c.marked);
      for (const DicomStudy* study : opened.studies())
        EXPECT_EQ(study->importIncomplete(), c.marked.contains(study->studyInstanceUID()));
      const QStringList said = log.filter(QStringLiteral("still marked incomplete"));
      EXPECT_EQ(said.size(), c.marked.isEmpty() ? 0 : 1) << log.join('\n').toStdString();
      if (!c.why.isEmpty()) {
        EXPECT_EQ(said.filter(c.why).size(), 1) << log.join('\n').toStdString();
      }
    }
    DicomDatabase opened(db);
    EXPECT_EQ(marks(opened), c.marked);
  }
}

// A stored file removed by hand while the program runs is no stored file: an import of its source
// stores it again, which the log says (never that another file of the instance has other
// content), and the study's mark goes once every file of it is stored. With the source lacking
// that file too, the study stays marked.
TEST_F(DicomDatabaseTest, AStoredFileRemovedWhileTheProgramRunsIsStoredAgain) {
  for (const bool sourceToo : {false, true}) {
    SCOPED_TRACE(sourceToo ? "gone from the source too" : "in the source");
    const QString name = QString::number(int(sourceToo));
    const QString folder = QDir(tmp.path()).filePath(QStringLiteral("removed-") + name);
    const QString db = base + QStringLiteral("-removed-") + name;
    ASSERT_TRUE(writeCutFolder(folder));
    importCutShort(db, folder, 3);
    DicomDatabase opened(db);
    const QString sourceFile = folder + QStringLiteral("/a1/IM1.dcm");
    QFile source(sourceFile);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    DicomHeaderFields h;
    ASSERT_TRUE(DicomHeaderReader::readBuffer(bytes, &h));
    const DicomImage* image = opened.imageWithSOPInstanceUID(h.sopInstanceUID);
    ASSERT_NE(image, nullptr);
    const QString stored = image->completePath();
    ASSERT_TRUE(QFile::remove(stored));
    if (sourceToo) {
      ASSERT_TRUE(QFile::remove(sourceFile));
    }
    log.clear();
    DicomImportReport report;
    opened.addFilesAtPaths({folder}, {.journal = true}, &report);
    EXPECT_TRUE(log.filter(QStringLiteral("other content")).isEmpty())
        << log.join('\n').toStdString();
    EXPECT_TRUE(report.notStored.isEmpty());
    if (sourceToo) {
      EXPECT_EQ(marks(opened), QStringList{QLatin1String(kStudyA)});
      continue;
    }
    EXPECT_EQ(log.filter(QStringLiteral("is gone; the instance is stored again")).size(), 1)
        << log.join('\n').toStdString();
    const DicomImage* again = opened.imageWithSOPInstanceUID(h.sopInstanceUID);
    ASSERT_NE(again, nullptr);
    QFile copy(again->completePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    ASSERT_NE(again->series(), nullptr);
    EXPECT_EQ(again->series()->images().size(), 2);
    EXPECT_EQ(image->series(), nullptr);
    EXPECT_EQ(opened.numberOfImages(), 6);
    EXPECT_TRUE(marks(opened).isEmpty());
  }
}

// A durable import: each copy and its folder are on the disk before the journal goes, and the
// journal names a study on the disk before its first copy is written. Stopped at each step as a
// power cut would stop it, with what was not flushed lost (a copy not flushed left empty, an entry
// of a folder not flushed gone), the database opens with every file of the import either stored
// whole or its study marked incomplete.
TEST_F(DicomDatabaseTest, APowerCutAtAnyStepOfAnImportLeavesEachFileWholeOrItsStudyMarked) {
  ASSERT_TRUE(writeSecondStudy());
  struct Step {
    DicomImportStep step;
    QString path;
  };
  // The steps of an import run to its end, and their order.
  std::vector<Step> steps;
  DicomImportOptions options;
  options.journal = true;
  options.faultHook = [&](DicomImportStep step, const QString& path) {
    steps.push_back({step, path});
    return true;
  };
  {
    DicomDatabase db(base + QStringLiteral("-whole"));
    ASSERT_EQ(db.addFilesAtPaths({source}, options).size(), 7);
    EXPECT_TRUE(journalsIn(db.baseDirPath()).isEmpty());
  }
  ASSERT_FALSE(steps.empty());
  ASSERT_EQ(steps.front().step, DicomImportStep::JournalStarted);
  ASSERT_EQ(steps.back().step, DicomImportStep::Finished);
  const auto indexOf = [&](DicomImportStep step, const QString& path) {
    for (size_t i = 0; i < steps.size(); ++i)
      if (steps[i].step == step && steps[i].path == path) return i;
    return steps.size();
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].step != DicomImportStep::Copied) continue;
    const QString copy = steps[i].path;
    const QString study = QFileInfo(QFileInfo(copy).absolutePath()).dir().dirName();
    EXPECT_LT(indexOf(DicomImportStep::StudyNoted, study), i) << copy.toStdString();
    EXPECT_LT(indexOf(DicomImportStep::CopyFlushed, copy), steps.size() - 1) << copy.toStdString();
    EXPECT_LT(indexOf(DicomImportStep::FolderFlushed, QFileInfo(copy).absolutePath()),
              steps.size() - 1)
        << copy.toStdString();
  }

  std::vector<QByteArray> contents;
  for (const QString& f : filesUnder(source)) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    contents.push_back(file.readAll());
  }
  for (size_t stop = 0; stop < steps.size(); ++stop) {
    SCOPED_TRACE(QStringLiteral("stopped after step %1 of %2")
                     .arg(stop + 1)
                     .arg(steps.size())
                     .toStdString());
    const QString folder = base + QStringLiteral("-cut-%1").arg(stop);
    std::vector<Step> done;
    options.faultHook = [&](DicomImportStep step, const QString& path) {
      done.push_back({step, path});
      return done.size() <= stop;
    };
    {
      DicomDatabase db(folder);
      db.addFilesAtPaths({source}, options);
    }
    // The power cut: what did not reach the disk is lost.
    const auto reached = [&](DicomImportStep step, const QString& path) {
      return std::any_of(done.begin(), done.end(),
                         [&](const Step& s) { return s.step == step && s.path == path; });
    };
    for (const Step& s : done) {
      if (s.step != DicomImportStep::Copied) continue;
      const QString series = QFileInfo(s.path).absolutePath();
      const QString study = QFileInfo(series).absolutePath();
      const bool named = reached(DicomImportStep::FolderFlushed, series) &&
                         reached(DicomImportStep::FolderFlushed, study) &&
                         reached(DicomImportStep::FolderFlushed, QFileInfo(study).absolutePath());
      if (!named)
        QFile::remove(s.path);
      else if (!reached(DicomImportStep::CopyFlushed, s.path))
        QFile::resize(s.path, 0);
    }
    DicomDatabase db(folder);
    // Every file whole in the database, or the import told as cut short; a study of the list
    // that lacks one of its files is marked incomplete.
    int whole = 0;
    for (const QByteArray& bytes : contents) {
      DicomHeaderFields h;
      ASSERT_TRUE(DicomHeaderReader::readBuffer(bytes, &h));
      const DicomImage* image = db.imageWithSOPInstanceUID(h.sopInstanceUID);
      QFile stored(image ? image->completePath() : QString());
      if (image && stored.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(stored.readAll(), bytes) << "a copy indexed that is not whole";
        ++whole;
        continue;
      }
      EXPECT_EQ(db.interruptedImports().size(), 1) << "a file lost, and the import not told";
      if (const DicomStudy* study = db.studyWithInstanceUID(h.studyInstanceUID)) {
        EXPECT_TRUE(study->importIncomplete())
            << "a file lost and its study shown whole: " << h.sopInstanceUID.toStdString();
      }
    }
    if (stop + 1 == steps.size()) {
      EXPECT_EQ(whole, 7);
      EXPECT_TRUE(db.interruptedImports().isEmpty());
      EXPECT_TRUE(journalsIn(folder).isEmpty());
    }
  }
}

// The copies' flush at an import's end: the one flush of the data folder's file system covers
// only the copies on it. When a study's folder lies on another file system, or that flush
// reports an error, each copy is flushed on its own; a copy whose flush fails is named, and its
// study stays marked. No copy is told to be on the disk without a flush that covers it.
TEST_F(DicomDatabaseTest, NoCopyIsOnTheDiskWithoutAFlushThatCoversIt) {
  ASSERT_TRUE(writeSecondStudy());
  DicomHeaderFields second;
  ASSERT_TRUE(DicomHeaderReader::readFile(filesUnder(source + QStringLiteral("/second")).value(0),
                                          &second));
  const auto device = [](const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
  };
  const struct {
    const char* what;
    bool otherFileSystem;  // the second study's folder is a disk of its own
    int fileSystemError;   // what the file system's flush answers
    bool copyFails;        // the flush of a copy of the second study fails
  } cases[] = {
      {"the file system's flush reports an error", false, EIO, true},
      // Last: where no disk can be mounted, the test stops there.
      {"a study's folder on another file system", true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = base + QStringLiteral("-flush-") + QString::number(&c - cases);
    std::optional<n2::testing::SmallDisk> disk;
    if (c.otherFileSystem) {
      if (!n2::testing::SmallDisk::available())
        GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
      disk.emplace(folder + QStringLiteral("/DATABASE/") + second.studyInstanceUID, 4 << 20);
      ASSERT_TRUE(disk->isMounted()) << disk->error().toStdString();
    }
    DicomDatabase db(folder);
    const QString data = db.dataDirPath();
    struct Asked {
      DicomImportFlush what;
      QString path;
    };
    std::vector<Asked> flushed;  // the flushes asked for that the system did
    QString failing;
    QStringList copied, uncovered, told;
    DicomImportOptions options;
    options.journal = true;
    options.flushHook = [&](DicomImportFlush what, const QString& path) {
      int error = what == DicomImportFlush::FileSystem ? c.fileSystemError : 0;
      if (what == DicomImportFlush::Copy && c.copyFails && failing.isEmpty() &&
          path.contains(second.studyInstanceUID)) {
        failing = path;
        error = EIO;
      }
      if (error == 0) flushed.push_back({what, path});
      return error;
    };
    options.faultHook = [&](DicomImportStep step, const QString& path) {
      if (step == DicomImportStep::Copied) copied << path;
      if (step != DicomImportStep::CopyFlushed) return true;
      told << path;
      const bool covered = std::any_of(flushed.begin(), flushed.end(), [&](const Asked& a) {
        return (a.what == DicomImportFlush::Copy && a.path == path) ||
               (a.what == DicomImportFlush::FileSystem && a.path == data &&
                device(path) == device(data));
      });
      if (!covered) uncovered << path;
      return true;
    };
    DicomImportReport report;
    log.clear();
    EXPECT_EQ(db.addFilesAtPaths({source}, options, &report).size(), 7);
    EXPECT_TRUE(uncovered.isEmpty())
        << "told on the disk, no flush covering it: " << uncovered.join(' ').toStdString();
    EXPECT_EQ(copied.size(), 7);
    if (c.copyFails) copied.removeOne(failing);
    EXPECT_EQ(told, copied);
    const DicomStudy* secondStudy = db.studyWithInstanceUID(second.studyInstanceUID);
    ASSERT_NE(secondStudy, nullptr);
    if (!c.copyFails) {
      EXPECT_TRUE(journalsIn(folder).isEmpty());
      for (const DicomStudy* study : db.studies()) EXPECT_FALSE(study->importIncomplete());
      continue;
    }
    ASSERT_FALSE(failing.isEmpty()) << "no copy flushed on its own";
    EXPECT_EQ(log.filter(QStringLiteral("cannot flush %1 to the disk").arg(failing)).size(), 1)
        << log.join('\n').toStdString();
    EXPECT_EQ(report.incompleteStudies, QStringList{second.studyInstanceUID});
    for (const DicomStudy* study : db.studies())
      EXPECT_EQ(study->importIncomplete(), study == secondStudy)
          << study->studyInstanceUID().toStdString();
    EXPECT_EQ(journalsIn(folder).size(), 1);
  }
}

// An import of several parts: the journal names the studies of the files read ahead on a thread
// of its own, beside the import. Whatever the order of the threads, a study is named in the
// journal's file before its first copy is written; cut there, the import leaves the study of its
// last copy marked.
TEST_F(DicomDatabaseTest, AnImportOfManyPartsNamesEachStudyInItsJournalBeforeItsFirstCopy) {
  const QString many = QDir(tmp.path()).filePath(QStringLiteral("many"));
  SyntheticStudyGenerator::Options o;
  o.studies = 3;
  o.slices = 200;
  o.size = 8;
  o.seed = QStringLiteral("many parts");
  ASSERT_EQ(SyntheticStudyGenerator::write(many, o).size(), 600);
  for (const int cutAt : {0, 300}) {
    SCOPED_TRACE(cutAt);
    QString journalPath;
    QSet<QString> toldNoted;
    int copies = 0, unnamed = 0;
    QString lastStudy;
    DicomImportOptions options;
    options.journal = true;
    options.faultHook = [&](DicomImportStep step, const QString& path) {
      if (step == DicomImportStep::JournalStarted) journalPath = path;
      if (step == DicomImportStep::StudyNoted) toldNoted.insert(path);
      if (step != DicomImportStep::Copied) return true;
      lastStudy = QFileInfo(QFileInfo(path).absolutePath()).dir().dirName();
      QFile journal(journalPath);
      if (!journal.open(QIODevice::ReadOnly) ||
          !journal.readAll().contains("study " + lastStudy.toLatin1() + '\n') ||
          !toldNoted.contains(lastStudy))
        ++unnamed;
      return ++copies != cutAt;
    };
    const QString folder = base + QStringLiteral("-many-%1").arg(cutAt);
    {
      DicomDatabase db(folder);
      const int added = int(db.addFilesAtPaths({many}, options).size());
      EXPECT_EQ(unnamed, 0) << "a copy written before its study was named in the journal";
      EXPECT_EQ(toldNoted.size(), cutAt == 0 ? 3 : 2);
      if (cutAt == 0) {
        EXPECT_EQ(added, 600);
        EXPECT_TRUE(journalsIn(folder).isEmpty());
      }
    }
    if (cutAt == 0) continue;
    DicomDatabase db(folder);
    ASSERT_EQ(db.interruptedImports().size(), 1);
    const DicomStudy* study = db.studyWithInstanceUID(lastStudy);
    ASSERT_NE(study, nullptr);
    EXPECT_TRUE(study->importIncomplete());
  }
}

// The database's lock guards its records, not an import's work: while an import copies a file or
// flushes its copies, every record answers (the import is held there until it does).
TEST_F(DicomDatabaseTest, RecordsAnswerWhileAnImportCopiesAndFlushes) {
  DicomDatabase db(base);
  ASSERT_EQ(db.addFilesAtPaths({files[0]}).size(), 1);
  DicomStudy* study = db.studies().first();
  for (const DicomImportStep held : {DicomImportStep::Copied, DicomImportStep::CopyFlushed}) {
    SCOPED_TRACE(int(held));
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false, heldOnce = false, answeredWhileHeld = false;
    std::thread asker;
    DicomImportOptions options;
    options.faultHook = [&](DicomImportStep step, const QString&) {
      if (step != held || heldOnce) return true;
      heldOnce = true;
      asker = std::thread([&] {
        (void)study->name();
        (void)study->numberOfImages();
        (void)db.studies();
        (void)db.numberOfImages();
        std::lock_guard lock(mutex);
        answered = true;
        changed.notify_all();
      });
      // Were the lock held here, the answer would only come once the import goes on.
      std::unique_lock lock(mutex);
      answeredWhileHeld =
          changed.wait_for(lock, std::chrono::seconds(20), [&] { return answered; });
      return true;
    };
    const QStringList rest = files.mid(held == DicomImportStep::Copied ? 1 : 2, 1);
    EXPECT_EQ(db.addFilesAtPaths(rest, options).size(), 1);
    if (asker.joinable()) asker.join();
    EXPECT_TRUE(heldOnce);
    EXPECT_TRUE(answeredWhileHeld);
  }
}

// A path where there is nothing (a folder name mistyped) is told as such, never as a file that
// could not be stored.
TEST_F(DicomDatabaseTest, APathWhereNothingIsIsToldAsNoSuchFileOrFolder) {
  DicomDatabase db(base);
  DicomImportReport report;
  const QString missing = QDir(tmp.path()).filePath(QStringLiteral("no such folder"));
  EXPECT_TRUE(db.addFilesAtPaths({missing}, {.journal = true}, &report).isEmpty());
  EXPECT_EQ(report.files, 1);
  ASSERT_EQ(report.notStored.size(), 1);
  EXPECT_EQ(report.notStored[0].reason, DicomImportReport::Reason::NoSuchFile);
  EXPECT_EQ(report.notStored[0].path, missing);
  EXPECT_TRUE(journalsIn(base).isEmpty());
  EXPECT_TRUE(db.interruptedImports().isEmpty());
}

TEST_F(DicomDatabaseTest, UniquePathsAreFreshAndStayInsideTheDataFolder) {
  DicomDatabase db(base);
  QSet<QString> seen;
  for (const QString& ext :
       {QStringLiteral("dcm"), QStringLiteral("../../evil"), QStringLiteral("")}) {
    for (int i = 0; i < 50; ++i) {
      const QString p = db.uniquePathForNewDataFileWithExtension(ext);
      EXPECT_FALSE(QFileInfo::exists(p));
      EXPECT_TRUE(QFileInfo(p).absoluteFilePath().startsWith(db.dataDirPath() + QLatin1Char('/')))
          << p.toStdString();
      EXPECT_FALSE(QFileInfo(p).fileName().startsWith(QLatin1Char('.')));
      EXPECT_FALSE(seen.contains(p));
      seen.insert(p);
    }
  }
}

TEST_F(DicomDatabaseTest, SeriesMergeAndDeletionEditTheIndexOnly) {
  DicomDatabase db(base);
  db.addFilesAtPaths({source});
  DicomStudy* study = db.studies().first();
  DicomSeries* series = study->series().first();
  const QList<DicomImage*> images = series->images();
  db.deleteObject(series);
  EXPECT_TRUE(study->series().isEmpty());
  EXPECT_EQ(study->numberOfImages(), 0);
  EXPECT_EQ(images.first()->series(), nullptr);
  EXPECT_TRUE(QFileInfo::exists(images.first()->completePath()));
  // Committing the edits announces them.
  int changes = 0;
  QObject::connect(&db, &DicomDatabase::databaseChanged, [&] { ++changes; });
  db.save();
  EXPECT_EQ(changes, 1);
  // Re-reading the existing files brings the series back.
  EXPECT_EQ(db.addFilesAtPaths({db.dataDirPath()}, {.rereadExistingItems = true}).size(), 4);
  db.rebuild();
  EXPECT_EQ(db.studies().first()->numberOfImages(), 4);
}

TEST_F(DicomDatabaseTest, WatchedIncomingFolderImportsWhatArrivesThroughTheBrowser) {
  int argc = 1;
  char name[] = "host_dicomdatabase_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  DicomDatabase db(base);
  BrowserController* browser = BrowserController::currentBrowser();
  browser->setDatabase(&db);
  EXPECT_EQ(browser->database(), &db);
  EXPECT_EQ(DicomDatabase::activeLocalDatabase(), &db);

  QList<DicomImage*> announced;
  QObject::connect(&db, &DicomDatabase::imagesAdded,
                   [&](const QList<DicomImage*>& images) { announced += images; });
  db.startWatchingIncomingDir();
  // Arrivals are written under a hidden name and linked into place, as the host's writers do.
  for (const QString& f : files) {
    QFile in(f);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(SafeFile::writeNew(QDir(db.incomingDirPath()).filePath(QFileInfo(f).fileName()),
                                   in.readAll()));
  }
  // The arrivals settle for a second first; a busy machine may take several passes.
  for (QDeadlineTimer deadline(20000); !deadline.hasExpired() && announced.size() < 4;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  EXPECT_EQ(announced.size(), 4);
  EXPECT_EQ(db.numberOfImages(), 4);
  EXPECT_TRUE(filesIn(db.incomingDirPath()).isEmpty());

  // The browser's import entry goes to the same database.
  const QString other = QDir(tmp.path()).filePath(QStringLiteral("other"));
  SyntheticStudyGenerator::Options o;
  o.slices = 1;
  o.size = 32;
  o.seed = QStringLiteral("another study");
  ASSERT_EQ(SyntheticStudyGenerator::write(other, o).size(), 1);
  EXPECT_EQ(browser->addFilesToDatabase({other}).size(), 1);
  EXPECT_EQ(db.studies().size(), 2);
  browser->setDatabase(nullptr);
}

// Imports, saves, reads of every record and a deletion on several threads at once keep the index
// whole (a run under ThreadSanitizer finds no race in the records either).
TEST_F(DicomDatabaseTest, ImportsFromSeveralThreadsKeepTheIndexWhole) {
  DicomHeaderFields lackingHeader;
  DicomDatabase db(base);
  db.addFilesAtPaths({source});
  DicomImage* reference = db.studies().first()->referenceImage();
  const QString other = QDir(tmp.path()).filePath(QStringLiteral("other"));
  SyntheticStudyGenerator::Options o;
  o.slices = 10;
  o.size = 32;
  o.seed = QStringLiteral("another study");
  const QStringList otherFiles = SyntheticStudyGenerator::write(other, o);
  ASSERT_EQ(otherFiles.size(), 10);

  std::thread saver([&] {
    DicomDatabase* independent = db.independentDatabase();
    for (int i = 0; i < 20; ++i) {
      const QString path =
          independent->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"));
      SRAnnotation sr(QByteArray::number(i), path, reference, 5152, QStringLiteral("State"));
      if (sr.writeToFileAtPath(path))
        independent->addFilesAtPaths({path},
                                     {.rereadExistingItems = true, .generatedByCorvia = true});
    }
  });
  // A study whose first series lacks fields that a later one gives: filled as the later one is
  // imported, while a third thread reads every record, and the first series deleted meanwhile.
  hosttesting::StudySpec lacking;
  lacking.studyInstanceUID = QStringLiteral("1.2.826.0.1.3680043.9.7407.1");
  lacking.patientName.reset();
  lacking.images = 2;
  const QStringList lackingFiles =
      hosttesting::writeStudy(QDir(tmp.path()).filePath(QStringLiteral("lacking")), lacking);
  hosttesting::StudySpec giving = lacking;
  giving.patientName = QStringLiteral("Doe^Jane");
  giving.accessionNumber = QStringLiteral("A-2");
  giving.referringPhysician = QStringLiteral("Who^Doctor");
  giving.images = 10;
  const QStringList givingFiles =
      hosttesting::writeStudy(QDir(tmp.path()).filePath(QStringLiteral("giving")), giving);
  ASSERT_EQ(db.addFilesAtPaths(lackingFiles).size(), 2);
  ASSERT_TRUE(DicomHeaderReader::readFile(lackingFiles[0], &lackingHeader));
  DicomSeries* first = db.seriesWithInstanceUID(lackingHeader.seriesInstanceUID);
  ASSERT_NE(first, nullptr);
  std::atomic<bool> importing{true};
  std::thread reader([&] {
    while (importing) {
      for (const DicomStudy* s : db.studies()) {
        (void)s->name().size();
        (void)s->accessionNumber().size();
        (void)s->referringPhysician().size();
        (void)s->patientUID().size();
        for (const DicomSeries* series : s->series()) (void)series->study();
      }
    }
  });
  std::thread importer([&] {
    for (const QString& f : otherFiles) {
      db.addFilesAtPaths({f});
      for (const DicomStudy* s : db.studies()) (void)s->series().size();
    }
    for (const QString& f : givingFiles) {
      db.addFilesAtPaths({f});
      if (f == givingFiles[4]) db.deleteObject(first);
    }
  });
  saver.join();
  importer.join();
  importing = false;
  reader.join();
  EXPECT_EQ(first->study(), nullptr);
  const DicomStudy* filled = db.studyWithInstanceUID(lacking.studyInstanceUID);
  EXPECT_EQ(filled->name(), QStringLiteral("Doe Jane"));
  EXPECT_EQ(filled->accessionNumber(), QStringLiteral("A-2"));
  EXPECT_EQ(db.studies().size(), 3);
  EXPECT_EQ(db.numberOfImages(), 4 + 20 + 10 + 10);
  const DicomImage* latest =
      db.studies().first()->SRImageWithSeriesID(5152, QStringLiteral("State"));
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(SRAnnotation(latest->completePath()).dataEncapsulated(), QByteArray("19"));
}

TEST(DicomHeaderReaderTest, HostileLengthsAreNeitherLoadedNorTrusted) {
  // Implicit little endian without meta header: the UIDs, then a patient name that claims 2 GB.
  const auto element = [](quint16 group, quint16 elem, quint32 length, const QByteArray& value) {
    QByteArray b;
    for (const quint32 v : {quint32(group) | (quint32(elem) << 16), length}) {
      for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return b + value;
  };
  QByteArray bytes;
  bytes += element(0x0008, 0x0016, 26, QByteArray("1.2.840.10008.5.1.4.1.1.4") + '\0');
  bytes += element(0x0008, 0x0018, 8, QByteArray("1.2.3.4") + '\0');
  bytes += element(0x0010, 0x0010, 0x7FFFFFF0u, QByteArray("DOE^JOHN"));
  bytes += element(0x0020, 0x000D, 6, QByteArray("1.2.5") + '\0');
  bytes += element(0x0020, 0x000E, 6, QByteArray("1.2.6") + '\0');
  DicomHeaderFields h;
  QString error;
  if (DicomHeaderReader::readBuffer(bytes, &h, &error)) {
    EXPECT_TRUE(h.patientName.isEmpty());
  } else {
    EXPECT_FALSE(error.isEmpty());
  }
  for (const QByteArray& garbage : {QByteArray(), QByteArray(132, '\0'), QByteArray("DICM"),
                                    QByteArray(128, 'x') + "DICM" + QByteArray(40, '\xff')}) {
    EXPECT_FALSE(DicomHeaderReader::readBuffer(garbage, &h, &error));
  }
}

TEST(DicomHeaderReaderTest, ParsesDicomDatesTimesAndNames) {
  EXPECT_EQ(DicomHeaderReader::parseDate(QStringLiteral("20260105")), QDate(2026, 1, 5));
  EXPECT_EQ(DicomHeaderReader::parseDate(QStringLiteral("2026.01.05")), QDate(2026, 1, 5));
  EXPECT_FALSE(DicomHeaderReader::parseDate(QStringLiteral("20261345")).isValid());
  EXPECT_FALSE(DicomHeaderReader::parseDate(QStringLiteral("")).isValid());
  EXPECT_EQ(
      DicomHeaderReader::parseDateTime(QStringLiteral("20260105"), QStringLiteral("093512.123456")),
      QDateTime(QDate(2026, 1, 5), QTime(9, 35, 12, 123)));
  EXPECT_EQ(DicomHeaderReader::parseDateTime(QStringLiteral("20260105"), QStringLiteral("09")),
            QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
  EXPECT_EQ(DicomHeaderReader::parseDateTime(QStringLiteral("20260105"), QStringLiteral("xx")),
            QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
  // Every group: the alphabetic one, the ideographic one after it; the phonetic one only when
  // there is neither.
  const struct {
    const char* stored;
    const char* shown;
  } names[] = {
      {"DOE^JOHN^^DR=ideographic", "DOE JOHN DR (ideographic)"},
      {"DOE^JOHN=DOE^JOHN=phonetic", "DOE JOHN"},
      {"=^ideographic^=phonetic", "ideographic"},
      {"==phonetic^name", "phonetic name"},
      {"DOE^JOHN==phonetic", "DOE JOHN"},
      {"", ""},
  };
  for (const auto& n : names)
    EXPECT_EQ(DicomHeaderReader::displayPersonName(QString::fromUtf8(n.stored)),
              QString::fromUtf8(n.shown))
        << n.stored;

  // Dates and times as devices write them, and what is not one.
  const QDate day(2026, 1, 5);
  const struct {
    const char* da;
    const char* tm;
    QDateTime expected;  // invalid: no date
  } cases[] = {
      {"20260105", "", QDateTime(day, QTime(0, 0))},
      {"20260105", "0935", QDateTime(day, QTime(9, 35))},
      {"20260105", "09:35:12", QDateTime(day, QTime(9, 35, 12))},
      {"20260105", "093512.5", QDateTime(day, QTime(9, 35, 12, 500))},
      // Milliseconds are the fraction times 1000 cut to a whole number, as stored indexes have
      // them.
      {"20260105", "093512.0019", QDateTime(day, QTime(9, 35, 12, 1))},
      {"20260105", "093512.29", QDateTime(day, QTime(9, 35, 12, 290))},
      {"20260105", "093512.1234567890123456789012345678901234567890",
       QDateTime(day, QTime(9, 35, 12, 123))},
      {"20260105", "093512.", QDateTime(day, QTime(9, 35, 12))},
      {"20260105", "235959.99999999999999999", QDateTime(day, QTime(23, 59, 59, 999))},
      {"20260105", "246000", QDateTime(day, QTime(0, 0))},
      {"20260105", "096000", QDateTime(day, QTime(0, 0))},
      {"20260105", "093575", QDateTime(day, QTime(0, 0))},
      {"20260105", "093512.1e3", QDateTime(day, QTime(0, 0))},
      {"20260105", "0935-1", QDateTime(day, QTime(0, 0))},
      {"20260105", "256000", QDateTime(day, QTime(0, 0))},
      {"20260105", "-9", QDateTime(day, QTime(0, 0))},
      {"2026.01.05", "1200", QDateTime(day, QTime(12, 0))},
      {"20260230", "1200", QDateTime()},
      {"2026010", "1200", QDateTime()},
      {"202601051", "1200", QDateTime()},
      {"2026 105", "1200", QDateTime()},
      {"+2026105", "1200", QDateTime()},
      {"00000101", "1200", QDateTime()},
  };
  for (const auto& c : cases) {
    const QDateTime got =
        DicomHeaderReader::parseDateTime(QString::fromLatin1(c.da), QString::fromLatin1(c.tm));
    EXPECT_EQ(got, c.expected) << c.da << " " << c.tm;
  }
}

// A local time (a file without an offset from UTC) is one real moment: one the clocks skipped is
// taken after the gap, one they went through twice on its later pass, and the stretch they went
// through twice is told, with the moment its first pass began.
TEST(DicomHeaderReaderTest, LocalTimesTheClocksSkipOrRepeatAreRealMoments) {
  const auto utc = [](const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
  };
  const struct {
    const char* zone;
    const char *da, *tm;
    const char* moment;     // UTC
    const char* firstPass;  // UTC, of a repeated time; nullptr for any other
  } cases[] = {
      // Paris: 02:00-03:00 skipped on 31 March 2024, gone through twice on 27 October 2024.
      {"Europe/Paris", "20240331", "023000", "2024-03-31T01:30:00Z", nullptr},
      {"Europe/Paris", "20240331", "020000", "2024-03-31T01:00:00Z", nullptr},
      {"Europe/Paris", "20240331", "030000", "2024-03-31T01:00:00Z", nullptr},
      {"Europe/Paris", "20241027", "021000", "2024-10-27T01:10:00Z", "2024-10-27T00:00:00Z"},
      {"Europe/Paris", "20241027", "025000", "2024-10-27T01:50:00Z", "2024-10-27T00:00:00Z"},
      {"Europe/Paris", "20241027", "015959", "2024-10-26T23:59:59Z", nullptr},
      {"Europe/Paris", "20241027", "030000", "2024-10-27T02:00:00Z", nullptr},
      // Half an hour off UTC: 02:00-03:00 skipped on 10 March 2024, 01:00-02:00 repeated on 3
      // November 2024.
      {"America/St_Johns", "20240310", "021500", "2024-03-10T05:45:00Z", nullptr},
      {"America/St_Johns", "20241103", "013000", "2024-11-03T05:00:00Z", "2024-11-03T03:30:00Z"},
      {"UTC", "20241027", "021000", "2024-10-27T02:10:00Z", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.da + " " + c.tm);
    const n2::testing::ScopedTimeZone zone(c.zone);
    bool repeated = true;
    const QDateTime t = DicomHeaderReader::parseDateTime(
        QString::fromLatin1(c.da), QString::fromLatin1(c.tm), nullptr, &repeated);
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.toMSecsSinceEpoch(), utc(c.moment))
        << t.toUTC().toString(Qt::ISODate).toStdString();
    EXPECT_EQ(repeated, c.firstPass != nullptr);
    EXPECT_EQ(DicomHeaderReader::firstPassOfRepeatedTime(t), c.firstPass ? utc(c.firstPass) : -1);
  }
}

// An instance's moment is its own content date and time (its acquisition's when it gives no
// content date or time), read as written or told as no moment: a day that does not exist, a time
// missing or malformed, several values, none at all are never replaced by another attribute's
// date or by midnight. Timezone Offset From UTC (0008,0201) is "+hhmm" or "-hhmm", -1200 to +1400:
// such a value places the file's times; no value (or an empty one) leaves them in local time;
// anything else is no offset (several values too), its times read as local time and their
// moment unknown, the value kept as written to be told. The index keeps how each was read; saved
// states of unknown moment come after those of known moment, by instance number.
TEST_F(DicomDatabaseTest, EveryFormOfAnInstancesMomentIsUsedOrToldAndKeptInTheIndex) {
  const n2::testing::ScopedTimeZone paris("Europe/Paris");
  using Reading = DicomHeaderFields::TimeReading;
  const struct {
    const char* offset;  // nullptr: none given
    Reading reading;
    const char* moment;  // UTC; nullptr: none. Paris is at +0100 then
    const char* shown;   // the value told, for an unreadable offset or moment
    // The content date and time, and the acquisition's (nullptr: not given).
    const char* da = "20240305";
    const char* tm = "101010";
    const char* acquisitionDa = nullptr;
    const char* acquisitionTm = nullptr;
  } cases[] = {
      {"+0100", Reading::Offset, "2024-03-05T09:10:10Z", ""},
      {"-0330", Reading::Offset, "2024-03-05T13:40:10Z", ""},
      {"+1400", Reading::Offset, "2024-03-04T20:10:10Z", ""},
      {"-1200", Reading::Offset, "2024-03-05T22:10:10Z", ""},
      {"+0000", Reading::Offset, "2024-03-05T10:10:10Z", ""},
      {nullptr, Reading::Local, "2024-03-05T09:10:10Z", ""},
      {"", Reading::Local, "2024-03-05T09:10:10Z", ""},
      {"    ", Reading::Local, "2024-03-05T09:10:10Z", ""},
      {"+05:30", Reading::UnreadableOffset, "2024-03-05T09:10:10Z", "+05:30"},
      {"-03:30", Reading::UnreadableOffset, "2024-03-05T09:10:10Z", "-03:30"},
      {"+2400", Reading::UnreadableOffset, "2024-03-05T09:10:10Z", "+2400"},
      {"0100", Reading::UnreadableOffset, "2024-03-05T09:10:10Z", "0100"},
      {"+0160", Reading::UnreadableOffset, "2024-03-05T09:10:10Z", "+0160"},
      {"+01", Reading::UnreadableOffset, "2024-03-05T09:10:10Z", "+01"},
      {"+01\n00", Reading::UnreadableOffset, "2024-03-05T09:10:10Z", "+01?00"},
      {"+0100\\+0200", Reading::UnreadableOffset, "2024-03-05T09:10:10Z", "+0100\\+0200"},
      // Times in every form DICOM gives them.
      {nullptr, Reading::Local, "2024-03-05T09:10:10.500Z", "", "20240305", "101010.5"},
      {nullptr, Reading::Local, "2024-03-05T09:10:00Z", "", "20240305", "1010"},
      {nullptr, Reading::Local, "2024-03-05T09:00:00Z", "", "20240305", "10"},
      {nullptr, Reading::Local, "2024-03-05T09:10:10Z", "", "20240305", "10:10:10"},
      {nullptr, Reading::Local, "2024-03-05T22:59:59.999Z", "", "20240305", "235960"},
      // A fraction of many nines stays within its second.
      {nullptr, Reading::Local, "2024-03-05T22:59:59.999Z", "", "20240305",
       "235959.99999999999999999"},
      {nullptr, Reading::Local, "2024-03-05T09:10:10.999Z", "", "20240305",
       "101010.99999999999999999"},
      {"+0100", Reading::Offset, "2024-03-05T09:10:10Z", "", nullptr, nullptr, "20240305",
       "101010"},
      // No moment: never another attribute's date, never midnight.
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c21000229\u201d, Content Time \u201c101010\u201d", "21000229"},
      {"+0100", Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240230\u201d, Content Time \u201c101010\u201d", "20240230"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c2024-03-05\u201d, Content Time \u201c101010\u201d", "2024-03-05"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\\20240306\u201d, Content Time \u201c101010\u201d",
       "20240305\\20240306"},
      {"+0100", Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c\u201d", "20240305", nullptr,
       "20240305", "101010"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c\u201d", "20240305", ""},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c25\u201d", "20240305", "25"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c1061\u201d", "20240305", "1061"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c101075\u201d", "20240305", "101075"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c106010\u201d", "20240305", "106010"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c240000\u201d", "20240305", "240000"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c10101\u201d", "20240305", "10101"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c101010abc\u201d", "20240305",
       "101010abc"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c101010.\u201d", "20240305",
       "101010."},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c1010.5\u201d", "20240305", "1010.5"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c20240305\u201d, Content Time \u201c101010\\111111\u201d", "20240305",
       "101010\\111111"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c\u201d, Content Time \u201c101010\u201d", nullptr, "101010", "20240305",
       "101010"},
      {nullptr, Reading::UnreadableMoment, nullptr,
       "Content Date \u201c\u201d, Content Time \u201c\u201d", nullptr, nullptr},
  };
  QStringList paths;
  for (int i = 0; i < int(std::size(cases)); ++i) {
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(QFile::encodeName(files[0]).constData()).good());
    DcmDataset& ds = *ff.getDataset();
    char uid[100];
    ds.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    ds.putAndInsertString(DCM_InstanceNumber, QByteArray::number(100 + i).constData());
    const auto put = [&ds](const DcmTagKey& tag, const char* value) {
      ds.findAndDeleteElement(tag);
      if (value) ds.putAndInsertString(tag, value);
    };
    put(DCM_ContentDate, cases[i].da);
    put(DCM_ContentTime, cases[i].tm);
    put(DCM_AcquisitionDate, cases[i].acquisitionDa);
    put(DCM_AcquisitionTime, cases[i].acquisitionTm);
    put(DCM_TimezoneOffsetFromUTC, cases[i].offset);
    paths << QDir(tmp.path()).filePath(QStringLiteral("moment-%1.dcm").arg(i));
    ASSERT_TRUE(
        ff.saveFile(QFile::encodeName(paths.last()).constData(), EXS_LittleEndianExplicit).good());
  }
  const auto check = [&](DicomDatabase& db, const char* when) {
    QList<DicomImage*> images;
    for (int i = 0; i < int(std::size(cases)); ++i) {
      const auto& c = cases[i];
      SCOPED_TRACE(std::string(when) + ": " + (c.offset ? c.offset : "no offset") + ", " +
                   (c.da ? c.da : "no date") + " " + (c.tm ? c.tm : "no time"));
      DicomHeaderFields h;
      ASSERT_TRUE(DicomHeaderReader::readFile(paths[i], &h));
      DicomImage* image = db.imageWithSOPInstanceUID(h.sopInstanceUID);
      ASSERT_TRUE(image);
      images << image;
      EXPECT_EQ(image->dateReading(), c.reading);
      if (c.moment) {
        EXPECT_EQ(image->date().toUTC(), QDateTime::fromString(c.moment, Qt::ISODateWithMs));
      } else {
        EXPECT_FALSE(image->date().isValid()) << image->date().toString(Qt::ISODate).toStdString();
      }
      const QString shown = QString::fromUtf8(c.shown);
      EXPECT_EQ(h.unreadableOffset, c.reading == Reading::UnreadableOffset ? shown : QString());
      EXPECT_EQ(h.unreadableMoment, c.reading == Reading::UnreadableMoment ? shown : QString());
      if (c.reading == Reading::UnreadableOffset) {
        EXPECT_EQ(SavedStateOrder::declaredOffset(image), shown);
      }
      if (c.reading == Reading::UnreadableMoment) {
        EXPECT_EQ(SavedStateOrder::declaredMoment(image), shown);
        EXPECT_EQ(SavedStateOrder::uncertainty(image),
                  SavedStateOrder::Uncertainty::UnreadableMoment);
      }
    }
    // Those of known moment first, the latest first; then the others by instance number.
    SavedStateOrder(QDateTime::currentMSecsSinceEpoch()).sort(images);
    bool unknown = false;
    for (qsizetype i = 0; i < images.size(); ++i) {
      const bool isUnknown = images[i]->dateReading() == Reading::UnreadableOffset ||
                             images[i]->dateReading() == Reading::UnreadableMoment;
      EXPECT_TRUE(isUnknown || !unknown) << "a state of known moment after one of unknown moment";
      if (i > 0 && isUnknown && unknown) {
        EXPECT_GT(images[i - 1]->instanceNumber(), images[i]->instanceNumber());
      }
      if (i > 0 && !isUnknown) {
        EXPECT_GE(images[i - 1]->date().toMSecsSinceEpoch(), images[i]->date().toMSecsSinceEpoch());
      }
      unknown = isUnknown;
    }
  };
  {
    DicomDatabase db(base);
    ASSERT_EQ(db.addFilesAtPaths(paths).size(), paths.size());
    check(db, "read from the files");
    db.flushIndexFile();
  }
  DicomDatabase again(base);
  check(again, "read from the index");
}

// Every field of two headers, texts null or not alike (the index stores a null text apart from
// an empty one).
void expectSameFields(const DicomHeaderFields& a, const DicomHeaderFields& b, const char* what) {
  const auto text = [&](const QString& x, const QString& y, const char* field) {
    EXPECT_EQ(x, y) << what << ": " << field;
    EXPECT_EQ(x.isNull(), y.isNull()) << what << ": " << field;
  };
  EXPECT_EQ(a.hasPreamble, b.hasPreamble) << what;
  text(a.sopClassUID, b.sopClassUID, "SOP class");
  text(a.sopInstanceUID, b.sopInstanceUID, "SOP instance");
  text(a.modality, b.modality, "modality");
  text(a.patientName, b.patientName, "patient name");
  text(a.patientID, b.patientID, "patient ID");
  text(a.patientSex, b.patientSex, "sex");
  EXPECT_EQ(a.patientBirthDate, b.patientBirthDate) << what;
  text(a.studyInstanceUID, b.studyInstanceUID, "study");
  text(a.studyID, b.studyID, "study ID");
  text(a.studyDescription, b.studyDescription, "study description");
  text(a.accessionNumber, b.accessionNumber, "accession number");
  text(a.referringPhysician, b.referringPhysician, "referring physician");
  text(a.performingPhysician, b.performingPhysician, "performing physician");
  text(a.institutionName, b.institutionName, "institution");
  EXPECT_EQ(a.studyDate, b.studyDate) << what;
  text(a.seriesInstanceUID, b.seriesInstanceUID, "series");
  text(a.seriesDescription, b.seriesDescription, "series description");
  EXPECT_EQ(a.seriesNumber, b.seriesNumber) << what;
  EXPECT_EQ(a.seriesDate, b.seriesDate) << what;
  EXPECT_EQ(a.instanceNumber, b.instanceNumber) << what;
  EXPECT_EQ(a.instanceDate, b.instanceDate) << what;
  EXPECT_EQ(a.numberOfFrames, b.numberOfFrames) << what;
  EXPECT_EQ(a.rows, b.rows) << what;
  EXPECT_EQ(a.columns, b.columns) << what;
  EXPECT_EQ(a.hasSliceLocation, b.hasSliceLocation) << what;
  EXPECT_EQ(a.sliceLocation, b.sliceLocation) << what;
  EXPECT_EQ(a.instanceTimeReading, b.instanceTimeReading) << what;
  text(a.unreadableOffset, b.unreadableOffset, "unreadable offset");
}

// Files of a series repeat most of their values, which the reader takes from the file read
// before: a file's header is its own whatever was read before it on the same thread (the same
// as read first on a thread of its own), in its own character set.
TEST_F(DicomDatabaseTest, AHeaderIsTheFilesOwnWhateverWasReadBefore) {
  const auto edited = [&](const char* name, const std::function<void(DcmDataset&)>& edit) {
    DcmFileFormat ff;
    if (ff.loadFile(QFile::encodeName(files[0]).constData()).bad()) return QString();
    edit(*ff.getDataset());
    const QString out = QDir(tmp.path()).filePath(QString::fromLatin1(name));
    if (ff.saveFile(QFile::encodeName(out).constData(), EXS_LittleEndianExplicit).bad())
      return QString();
    return out;
  };
  const auto put = [](DcmDataset& ds, const DcmTagKey& key, const char* value) {
    ds.putAndInsertString(key, value);
  };
  const struct {
    const char* name;
    std::function<void(DcmDataset&)> edit;
  } cases[] = {
      {"same", [](DcmDataset&) {}},
      {"other-name", [&](DcmDataset& ds) { put(ds, DCM_PatientName, "OTHER^NAME"); }},
      {"no-study-date", [](DcmDataset& ds) { ds.findAndDeleteElement(DCM_StudyDate); }},
      {"other-study-time", [&](DcmDataset& ds) { put(ds, DCM_StudyTime, "235959"); }},
      {"empty-institution", [&](DcmDataset& ds) { put(ds, DCM_InstitutionName, ""); }},
      {"other-birth-date", [&](DcmDataset& ds) { put(ds, DCM_PatientBirthDate, "19991231"); }},
      {"latin1-name", [&](DcmDataset& ds) { put(ds, DCM_PatientName, "REN\xC3\xA9^A"); }},
      // The same bytes of a name in UTF-8: another text than in Latin-1.
      {"utf8-name",
       [&](DcmDataset& ds) {
         put(ds, DCM_SpecificCharacterSet, "ISO_IR 192");
         put(ds, DCM_PatientName, "REN\xC3\xA9^A");
       }},
      {"latin1-again", [&](DcmDataset& ds) { put(ds, DCM_PatientName, "REN\xC3\xA9^A"); }},
  };
  QStringList paths;
  for (const auto& c : cases) {
    paths << edited(c.name, c.edit);
    ASSERT_FALSE(paths.last().isEmpty()) << c.name;
  }
  // Each file read first on a thread of its own, then all in a row on one thread.
  std::vector<DicomHeaderFields> alone(paths.size()), inARow(paths.size());
  for (qsizetype i = 0; i < paths.size(); ++i)
    std::thread([&] {
      ASSERT_TRUE(DicomHeaderReader::readFile(paths[i], &alone[size_t(i)]));
    }).join();
  std::thread([&] {
    for (qsizetype i = 0; i < paths.size(); ++i)
      ASSERT_TRUE(DicomHeaderReader::readFile(paths[i], &inARow[size_t(i)]));
  }).join();
  for (qsizetype i = 0; i < paths.size(); ++i)
    expectSameFields(inARow[size_t(i)], alone[size_t(i)], cases[i].name);
  EXPECT_EQ(inARow[6].patientName, QString::fromLatin1("REN\xC3\xA9 A"));
  EXPECT_EQ(inARow[7].patientName, QString::fromUtf8("REN\xC3\xA9 A"));
}

// A file is read once: the bytes that were checked are the ones DCMTK parses and the ones handed
// back, a file whose length changes while it is read is incomplete, and a file too large to hold
// is read where it lies with the same result.
TEST_F(DicomDatabaseTest, AFileIsReadOnceFromTheBytesThatWereChecked) {
  DicomHeaderFields h;
  QString error;
  QByteArray contents;
  ASSERT_TRUE(DicomHeaderReader::readFile(files[0], &h, &error, nullptr, &contents))
      << error.toStdString();
  QFile f(files[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(contents, f.readAll());
  DicomHeaderFields fromBuffer;
  ASSERT_TRUE(DicomHeaderReader::readBuffer(contents, &fromBuffer, &error));
  EXPECT_EQ(fromBuffer.sopInstanceUID, h.sopInstanceUID);
  EXPECT_EQ(fromBuffer.patientName, h.patientName);
  EXPECT_EQ(fromBuffer.studyDate, h.studyDate);
  EXPECT_EQ(fromBuffer.rows, h.rows);

  // The kernel's files say they are empty and yet give bytes: the length changed under the read.
  bool incomplete = false;
  EXPECT_FALSE(DicomHeaderReader::readFile(QStringLiteral("/proc/self/status"), &h, &error,
                                           &incomplete, &contents));
  EXPECT_TRUE(incomplete);
  EXPECT_TRUE(error.contains(QStringLiteral("changed while it was read"))) << error.toStdString();
  EXPECT_TRUE(contents.isEmpty());
  // And the system's files say they are a page long and give less: a short read.
  const QString shortFile = QStringLiteral("/sys/devices/system/cpu/online");
  if (QFileInfo(shortFile).size() > 100) {
    incomplete = false;
    EXPECT_FALSE(DicomHeaderReader::readFile(shortFile, &h, &error, &incomplete, &contents));
    EXPECT_TRUE(incomplete);
    EXPECT_TRUE(error.contains(QStringLiteral("changed while it was read"))) << error.toStdString();
  }

  // A file of more than 32 MiB (a long private value before the pixel data).
  SyntheticStudyGenerator::Options o;
  o.slices = 1;
  o.size = 16;
  const QString small =
      SyntheticStudyGenerator::write(QDir(tmp.path()).filePath(QStringLiteral("one")), o).value(0);
  ASSERT_FALSE(small.isEmpty());
  DicomHeaderFields expected;
  ASSERT_TRUE(DicomHeaderReader::readFile(small, &expected, &error)) << error.toStdString();
  const QString large = withLargePrivateValue(small, 33 << 20);
  ASSERT_FALSE(large.isEmpty());
  ASSERT_GT(QFileInfo(large).size(), qint64(33) << 20);
  DicomHeaderFields got;
  ASSERT_TRUE(DicomHeaderReader::readFile(large, &got, &error, nullptr, &contents))
      << error.toStdString();
  EXPECT_TRUE(contents.isEmpty());
  EXPECT_EQ(got.sopInstanceUID, expected.sopInstanceUID);
  EXPECT_EQ(got.studyDate, expected.studyDate);
  EXPECT_EQ(got.rows, expected.rows);
  // Cut short, it is incomplete on that path too.
  QFile(large).resize(QFileInfo(large).size() - 1000);
  EXPECT_FALSE(DicomHeaderReader::readFile(large, &got, &error, &incomplete));
  EXPECT_TRUE(incomplete) << error.toStdString();
}

// The disk fills during an import: what fits is stored and indexed, every other file is reported
// as not stored because the disk is full, and nothing half-written stays behind.
TEST_F(DicomDatabaseTest, AFullDiskStoresWhatFitsAndReportsEveryFileNotStored) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  const QStringList spine =
      SyntheticStudyGenerator::writeSpine(QDir(tmp.path()).filePath(QStringLiteral("spine")));
  ASSERT_EQ(spine.size(), 29);  // about 130 KB each
  n2::testing::SmallDisk disk(QDir(tmp.path()).filePath(QStringLiteral("disk")), 1200 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  const QString onDisk = QDir(disk.folder()).filePath(QStringLiteral("db"));
  int stored = 0;
  {
    DicomDatabase db(onDisk);
    DicomImportReport report;
    report.files = 99;  // replaced, not added to
    const QList<DicomImage*> added =
        db.addFilesAtPaths({QDir(tmp.path()).filePath(QStringLiteral("spine"))}, {}, &report);
    stored = int(added.size());
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 29);
    EXPECT_EQ(report.files, 29);
    EXPECT_EQ(report.notStored.size(), 29 - stored);
    EXPECT_EQ(report.count(DicomImportReport::Reason::DiskFull), 29 - stored);
    for (const DicomImportReport::Failure& f : report.notStored) {
      EXPECT_TRUE(spine.contains(f.path)) << f.path.toStdString();
      EXPECT_TRUE(f.detail.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
          << f.detail.toStdString();
    }
    EXPECT_EQ(db.numberOfImages(), stored);
    EXPECT_TRUE(hiddenFilesUnder(db.dataDirPath()).isEmpty())
        << hiddenFilesUnder(db.dataDirPath()).join(' ').toStdString();
    db.flushIndexFile();
  }
  {
    // What was stored is whole: the next opening finds it all.
    DicomDatabase again(onDisk);
    EXPECT_EQ(again.numberOfImages(), stored);
  }
  // With no byte left, the folder cannot even be locked: the reason says so.
  disk.fill();
  DicomDatabase full(onDisk);
  EXPECT_FALSE(full.isOpen());
  EXPECT_TRUE(full.openError().contains(QStringLiteral("the disk holding it is full")))
      << full.openError().toStdString();
}

// An import that runs to its end on a disk full to the last byte still says so in its journal (in
// the room kept for its last lines): the next opening tells it as an import that did not store
// every file because the disk was full, never as one the program's end cut short.
TEST_F(DicomDatabaseTest, AnImportEndingOnAFullDiskIsToldSoAtTheNextOpening) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  n2::testing::SmallDisk disk(QDir(tmp.path()).filePath(QStringLiteral("disk")), 512 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  const QString onDisk = QDir(disk.folder()).filePath(QStringLiteral("db"));
  {
    DicomDatabase db(onDisk);
    DicomImportOptions options;
    options.journal = true;
    // Its study named, the disk fills before the first copy, the journal's last block written
    // to its end.
    options.faultHook = [&](DicomImportStep step, const QString&) {
      if (step != DicomImportStep::StudyNoted) return true;
      EXPECT_EQ(journalsIn(onDisk).size(), 1);
      QFile journal(QDir(onDisk).filePath(journalsIn(onDisk)[0]));
      EXPECT_TRUE(journal.open(QIODevice::Append));
      const qint64 pad = 4096 - journal.size() % 4096;
      journal.write(QByteArray(std::max<qint64>(pad - 1, 1), '~') + '\n');
      journal.close();
      EXPECT_GT(disk.fill(), 0);
      return true;
    };
    DicomImportReport report;
    EXPECT_TRUE(db.addFilesAtPaths({source}, options, &report).isEmpty());
    EXPECT_EQ(report.count(DicomImportReport::Reason::DiskFull), 4);
    EXPECT_EQ(report.incompleteStudies.size(), 1);
  }
  ASSERT_TRUE(QFile::remove(QDir(disk.folder()).filePath(QStringLiteral("filler"))));
  log.clear();
  DicomDatabase db(onDisk);
  ASSERT_EQ(db.interruptedImports().size(), 1);
  EXPECT_TRUE(db.interruptedImports()[0].filesNotStored);
  EXPECT_TRUE(db.interruptedImports()[0].diskFull);
  EXPECT_EQ(log.filter(QStringLiteral("did not store every file (the disk holding the database "
                                      "was full)"))
                .size(),
            1)
      << log.join('\n').toStdString();
}

// A disk full to its last file name: the study's folder cannot be made, and every file of it is
// told as not stored because the disk is full, with the system's own words.
TEST_F(DicomDatabaseTest, AStudyFolderThatCannotBeMadeIsToldAsAFullDisk) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  n2::testing::SmallDisk disk(QDir(tmp.path()).filePath(QStringLiteral("disk")), 4 << 20, 64);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  DicomDatabase db(QDir(disk.folder()).filePath(QStringLiteral("db")));
  ASSERT_TRUE(db.isOpen()) << db.openError().toStdString();
  ASSERT_GT(disk.fillNames(), 0);
  DicomImportReport report;
  EXPECT_TRUE(db.addFilesAtPaths({source}, {}, &report).isEmpty());
  EXPECT_EQ(report.files, int(files.size()));
  EXPECT_EQ(report.count(DicomImportReport::Reason::DiskFull), int(files.size()));
  for (const DicomImportReport::Failure& f : report.notStored)
    EXPECT_TRUE(f.detail.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << f.detail.toStdString();
}

// A write cut short (the program killed, the disk full) leaves its hidden temporary file in the
// data folder: the next opening removes it. Other hidden files, a temporary file written since
// the opening began and what waits in the incoming folder stay.
TEST_F(DicomDatabaseTest, UnfinishedFilesOfInterruptedWritesGoWhenTheDatabaseOpens) {
  QString kept, incomingPart;
  QStringList stale;
  {
    DicomDatabase db(base);
    ASSERT_EQ(db.addFilesAtPaths({source}).size(), 4);
    const QString series =
        QFileInfo(db.studies().first()->series().first()->images().first()->completePath())
            .absolutePath();
    const auto write = [](const QString& path, qint64 secondsFromNow) {
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("half an image");
      f.close();
      const qint64 when = QDateTime::currentSecsSinceEpoch() + secondsFromNow;
      const timespec times[2] = {{when, 0}, {when, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef");
    stale << series + QStringLiteral("/.1.2.3.dcm.") + hex + QStringLiteral(".part")
          << db.dataDirPath() + QStringLiteral("/ADDED/.20240305-sr.dcm.") + hex +
                 QStringLiteral(".part");
    ASSERT_TRUE(QDir().mkpath(db.dataDirPath() + QStringLiteral("/ADDED")));
    for (const QString& path : stale) write(path, -3600);
    kept = series + QStringLiteral("/.notes.part");  // not one of ours
    write(kept, -3600);
    write(series + QStringLiteral("/.1.2.4.dcm.") + hex + QStringLiteral(".part"), 3600);
    incomingPart =
        db.incomingDirPath() + QStringLiteral("/.sending.dcm.") + hex + QStringLiteral(".part");
    write(incomingPart, -3600);
  }
  log.clear();
  DicomDatabase db(base);
  for (const QString& path : stale) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_TRUE(QFileInfo::exists(incomingPart));
  EXPECT_EQ(hiddenFilesUnder(db.dataDirPath()).size(), 2);
  EXPECT_EQ(log.filter(QStringLiteral("removed 2 unfinished file")).size(), 1)
      << log.join('\n').toStdString();
  EXPECT_EQ(db.numberOfImages(), 4);
}

}  // namespace
