/*
 * Exercises the fm helpers against real files: system folders under XDG_DATA_HOME, a private
 * temporary folder under TMPDIR and free names in it, making sure a folder exists, moving items to
 * a trash in the XDG layout, following links, listing by extension, removing, merging copies and
 * file modes. The FileManager fixture points XDG_DATA_HOME at a fresh folder and restores it after
 * each test; tests that change TMPDIR put it back themselves. The local helpers use lstat, so a
 * link is checked as itself.
 */
#include "foundation/FileManagerExtensions.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/testing/TestFiles.h"

using namespace n2;

namespace {

using n2::testing::writeFile;

// Answers "<missing>" when the file cannot be opened, so an absent file is never mistaken for an
// empty one.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Gives the permission bits together with setuid, setgid and sticky, or 0 when the path does not
// exist.
mode_t modeOf(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A dangling link still exists here, because lstat does not follow it.
bool exists(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Each test gets its own folder and its own XDG data folder, so nothing touches the real home.
class FileManager : public ::testing::Test {
 protected:
  // The old value is kept for TearDown, since the environment is shared by every test in the
  // process.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid() && xdg.isValid());
    m_previousXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.path()));
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", m_previousXdg); }
  QString path(const QString& rel) const { return dir.path() + "/" + rel; }

  QTemporaryDir dir, xdg;

 private:
  QByteArray m_previousXdg;
};

}  // namespace

// Application support is the XDG data folder itself, while the trash files folder and a
// per-application folder are made on demand.
TEST_F(FileManager, SystemFoldersFollowXdg) {
  EXPECT_EQ(fm::findSystemFolderOfType(fm::kApplicationSupportFolderType), xdg.path());
  EXPECT_EQ(fm::findSystemFolderOfType(fm::kTrashFolderType), xdg.path() + "/Trash/files");
  EXPECT_TRUE(QFileInfo(xdg.path() + "/Trash/files").isDir());
  EXPECT_EQ(fm::userApplicationSupportFolderForApp("Viewer"), xdg.path() + "/Viewer");
  EXPECT_TRUE(QFileInfo(xdg.path() + "/Viewer").isDir());

  // An unknown folder code throws n2::Exception with this reason, and so does a second argument of
  // -32766.
  try {
    fm::findSystemFolderOfType(fm::folderCode("zzzz"));
    ADD_FAILURE() << "unknown folder type accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.name(), "NSGenericException");
    EXPECT_EQ(e.reason(), "FSFindFolder error -43");
  }
  EXPECT_THROW(fm::findSystemFolderOfType(fm::kApplicationSupportFolderType, -32766), Exception);
}

// tmpDirPath answers the same folder each time, open only to its owner.
TEST_F(FileManager, PrivateTemporaryFolderAndNames) {
  const QString tmp = fm::tmpDirPath();
  ASSERT_FALSE(tmp.isEmpty());
  EXPECT_EQ(fm::tmpDirPath(), tmp);
  EXPECT_EQ(modeOf(tmp), mode_t(0700));
  EXPECT_TRUE(QFileInfo(tmp).isDir());

  // tmpFilePathInDir only names a path: each call gives a new one, and nothing is created.
  const QString a = fm::tmpFilePathInDir(dir.path(), "pdf");
  const QString b = fm::tmpFilePathInDir(dir.path(), "pdf");
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.startsWith(dir.path() + "/") && a.endsWith(".pdf"));
  EXPECT_FALSE(exists(a));
  EXPECT_TRUE(fm::tmpFilePathInTmp().startsWith(tmp + "/"));

  QString created;
  // openTmpFileInDir creates the file, owner read and write only, and hands back the descriptor,
  // which the caller closes; the path comes back through the last argument.
  const int fd = fm::openTmpFileInDir(dir.path(), "txt", &created);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(modeOf(created), mode_t(0600));
  EXPECT_TRUE(created.endsWith(".txt"));

  // A folder that vanished is made anew, private again.
  ASSERT_TRUE(QDir(tmp).removeRecursively());
  const QString again = fm::tmpDirPath();
  EXPECT_TRUE(QFileInfo(again).isDir());
  EXPECT_EQ(modeOf(again), mode_t(0700));
}

// When TMPDIR names a folder that does not exist, even two levels deep, tmpDirPath answers a null
// string and creates nothing, neither TMPDIR itself nor anything at the root.
TEST_F(FileManager, PrivateTemporaryFolderNeedsTheSystemFolder) {
  // Dropped, so that the next call makes a new one under the TMPDIR set below.
  ASSERT_TRUE(QDir(fm::tmpDirPath()).removeRecursively());
  const QByteArray previous = qgetenv("TMPDIR");
  const QStringList rootBefore = QDir("/").entryList(QDir::AllEntries | QDir::Hidden);
  for (const QString& tmpdir : {path("missing"), path("missing/deeper")}) {
    qputenv("TMPDIR", QFile::encodeName(tmpdir));
    EXPECT_TRUE(fm::tmpDirPath().isNull()) << tmpdir.toStdString();
    EXPECT_FALSE(exists(tmpdir));
  }
  EXPECT_EQ(QDir("/").entryList(QDir::AllEntries | QDir::Hidden), rootBefore)
      << "nothing is made at the root instead";
  // TMPDIR is restored, unset if it was unset, and the private folder can then be made again.
  if (previous.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", previous);
  EXPECT_TRUE(QFileInfo(fm::tmpDirPath()).isDir());
}

// A taken name gets -1, -2 and so on before its extension; a name without one ends in a bare ".".
TEST_F(FileManager, TmpFilePathInTmpWithNamePicksAFreeName) {
  const QString tmp = fm::tmpDirPath();
  EXPECT_EQ(fm::tmpFilePathInTmpWithName("report.pdf"), tmp + "/report.pdf");
  writeFile(tmp + "/report.pdf");
  writeFile(tmp + "/report-1.pdf");
  EXPECT_EQ(fm::tmpFilePathInTmpWithName("report.pdf"), tmp + "/report-2.pdf");
  writeFile(tmp + "/notes");
  EXPECT_EQ(fm::tmpFilePathInTmpWithName("notes"), tmp + "/notes-1.");

  // Names are cleaned, so they stay inside the folder.
  EXPECT_EQ(fm::tmpFilePathInTmpWithName("a/b:c?.txt"), tmp + "/abc.txt");
  // Slashes are removed while dots are kept, so no part of the name can climb out of the folder.
  EXPECT_EQ(fm::tmpFilePathInTmpWithName("../../etc/passwd"), tmp + "/....etcpasswd");
  // An empty name, ".." or "/" still gives a free path directly inside the folder.
  for (const QString& odd : {QString(), QString(".."), QString("/")}) {
    const QString p = fm::tmpFilePathInTmpWithName(odd);
    EXPECT_EQ(QFileInfo(p).absolutePath(), tmp) << odd.toStdString();
    EXPECT_FALSE(exists(p));
  }
  // The private folder outlives the test, so the files made here are removed.
  for (const char* name : {"report.pdf", "report-1.pdf", "notes"}) QFile::remove(tmp + "/" + name);
}

TEST_F(FileManager, ConfirmDirectory) {
  writeFile(path("file"));
  // A regular file or a null path gives a null answer; an existing folder is returned as it is.
  EXPECT_TRUE(fm::confirmDirectoryAtPath(path("file")).isNull());
  EXPECT_EQ(fm::confirmDirectoryAtPath(dir.path()), dir.path());
  EXPECT_TRUE(fm::confirmDirectoryAtPath(QString()).isNull());

  // The folder holding a data folder is never made here.
  const QString db = path("Ext/Corvia Data/DB");
  EXPECT_TRUE(fm::confirmDirectoryAtPath(db).isNull());
  EXPECT_FALSE(exists(path("Ext")));
  // Once the outer folder exists, the two levels below it are made with mode 0755.
  ASSERT_TRUE(QDir().mkdir(path("Ext")));
  EXPECT_EQ(fm::confirmDirectoryAtPath(db), db);
  EXPECT_EQ(modeOf(path("Ext/Corvia Data")), mode_t(0755));
  EXPECT_EQ(modeOf(db), mode_t(0755));

  // Outside that case every missing level is made, and a link is answered with the canonical path
  // of its target.
  EXPECT_EQ(fm::confirmDirectoryAtPath(path("p/q/r")), path("p/q/r"));
  ASSERT_TRUE(QFile::link(path("p"), path("toP")));
  EXPECT_EQ(fm::confirmDirectoryAtPath(path("toP")), QFileInfo(path("p")).canonicalFilePath());
}

// A folder without the .noindex suffix is renamed to carry it, contents and all, and the old name
// is gone.
TEST_F(FileManager, ConfirmNoIndexDirectory) {
  ASSERT_TRUE(QDir().mkpath(path("DATA/inside")));
  EXPECT_EQ(fm::confirmNoIndexDirectoryAtPath(path("DATA")), path("DATA.noindex"));
  EXPECT_TRUE(QFileInfo(path("DATA.noindex/inside")).isDir());
  EXPECT_FALSE(exists(path("DATA")));

  ASSERT_TRUE(QDir().mkpath(path("OTHER")));
  writeFile(path("OTHER.noindex"));  // a file in the way is removed
  EXPECT_EQ(fm::confirmNoIndexDirectoryAtPath(path("OTHER.noindex")), path("OTHER.noindex"));
  EXPECT_TRUE(QFileInfo(path("OTHER.noindex")).isDir());
}

// A name already taken in Trash/files gets " 2", and its record in Trash/info holds the original
// path and a deletion date.
TEST_F(FileManager, TrashNeverRemovesWhatIsAlreadyThere) {
  const QString trash = xdg.path() + "/Trash";
  writeFile(trash + "/files/a.txt", "old");
  writeFile(path("a.txt"), "new");
  ASSERT_TRUE(fm::moveItemAtPathToTrash(path("a.txt")));
  EXPECT_FALSE(exists(path("a.txt")));
  EXPECT_EQ(readFile(trash + "/files/a.txt"), "old");
  EXPECT_EQ(readFile(trash + "/files/a.txt 2"), "new");
  const QByteArray info = readFile(trash + "/info/a.txt 2.trashinfo");
  EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QFile::encodeName(path("a.txt")) + "\n"));
  EXPECT_TRUE(info.contains("\nDeletionDate="));

  // A name reserved by another record is skipped too; odd characters are percent-encoded.
  writeFile(trash + "/info/b c%.trashinfo", "reserved");
  ASSERT_TRUE(QDir().mkpath(path("b c%/inner")));
  ASSERT_TRUE(fm::moveItemAtPathToTrash(path("b c%")));
  EXPECT_TRUE(QFileInfo(trash + "/files/b c% 2/inner").isDir());
  // The space and percent sign of the path are written as %20 and %25 in the record.
  EXPECT_TRUE(readFile(trash + "/info/b c% 2.trashinfo").contains("b%20c%25"));
  EXPECT_EQ(readFile(trash + "/info/b c%.trashinfo"), "reserved");

  // A missing item cannot be moved and answers false.
  EXPECT_FALSE(fm::moveItemAtPathToTrash(path("missing")));
}

// Names that hold "%1" or a percent-encoded "/" ("%2F") come out as they went in: a free name is
// never made by substituting into text that already carries such a name.
TEST_F(FileManager, FreeNamesKeepPercentSigns) {
  // Each name is trashed twice: the first copy keeps the name and the second gets " 2".
  const QString trash = xdg.path() + "/Trash";
  for (const QString name : {"r%1.txt", "a%2Fb%1"}) {
    for (const QByteArray content : {"one", "two"}) {
      writeFile(path(name), content);
      ASSERT_TRUE(fm::moveItemAtPathToTrash(path(name))) << name.toStdString();
    }
    EXPECT_EQ(readFile(trash + "/files/" + name), "one");
    EXPECT_EQ(readFile(trash + "/files/" + name + " 2"), "two") << name.toStdString();
  }

  // The private temporary folder lies under TMPDIR, whatever its name holds.
  QTemporaryDir parent;
  // TMPDIR itself holds %1 and %2F, and the private folder and every name made in it must still
  // lie under it.
  const QString tmpdir = parent.path() + "/t%1%2F";
  ASSERT_TRUE(QDir().mkpath(tmpdir));
  const QByteArray previousTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(tmpdir));
  ASSERT_TRUE(QDir(fm::tmpDirPath()).removeRecursively());
  const QString tmp = fm::tmpDirPath();
  EXPECT_TRUE(tmp.startsWith(tmpdir + "/")) << tmp.toStdString();
  writeFile(tmp + "/report.pdf");
  EXPECT_EQ(fm::tmpFilePathInTmpWithName("report.pdf"), tmp + "/report-1.pdf");
  EXPECT_TRUE(fm::tmpFilePathInDir(tmpdir, "pdf").startsWith(tmpdir + "/"));
  QDir(tmp).removeRecursively();
  qputenv("TMPDIR", previousTmp);
  if (previousTmp.isNull()) qunsetenv("TMPDIR");
}

TEST_F(FileManager, AliasesAndSymlinks) {
  // one links to target, two to one, and dangling to nothing.
  writeFile(path("target"));
  ASSERT_TRUE(QFile::link(path("target"), path("one")));
  ASSERT_TRUE(QFile::link(path("one"), path("two")));
  ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
  const QString target = QFileInfo(path("target")).canonicalFilePath();

  bool resolved = false;
  // A plain file counts as resolved and is answered with its own path.
  EXPECT_EQ(fm::destinationOfAliasOrSymlinkAtPath(path("target"), &resolved), path("target"));
  EXPECT_TRUE(resolved);
  // destinationOfAliasAtPath follows the whole chain to the canonical target, and answers a null
  // string for a dangling link or a null path.
  EXPECT_EQ(fm::destinationOfAliasAtPath(path("two")), target);
  EXPECT_TRUE(fm::destinationOfAliasAtPath(path("dangling")).isNull());
  EXPECT_TRUE(fm::destinationOfAliasAtPath(QString()).isNull());
  resolved = false;
  // Here a dangling link comes back as its own path, with resolved left false.
  EXPECT_EQ(fm::destinationOfAliasOrSymlinkAtPath(path("dangling"), &resolved), path("dangling"));
  EXPECT_FALSE(resolved);
}

// The search goes into subfolders, answers relative paths, matches the extension with case, so
// e.PDF is left out, and sorts without regard to case, putting a.pdf before B.pdf.
TEST_F(FileManager, FilesWithExtensions) {
  for (const char* f : {"B.pdf", "a.pdf", "sub/c.pdf", "sub/d.txt", "e.PDF", "sub/f.tiff"})
    writeFile(path(f));
  EXPECT_EQ(fm::filesWithExtension("pdf", dir.path()),
            (QStringList{"a.pdf", "B.pdf", "sub/c.pdf"}));
  EXPECT_EQ(fm::filesWithExtensions({"txt", "tiff"}, dir.path()),
            (QStringList{"sub/d.txt", "sub/f.tiff"}));
}

// The argument is a folder path plus a name prefix: items of any kind whose names start with job_
// are removed, and jobs stays.
TEST_F(FileManager, RemoveItemsWithPrefix) {
  writeFile(path("job_1"));
  writeFile(path("job_abc/inner"));
  writeFile(path("jobs"));
  QString error;
  EXPECT_TRUE(fm::removeItemsWithPrefix(path("job_"), &error));
  EXPECT_FALSE(exists(path("job_1")));
  EXPECT_FALSE(exists(path("job_abc")));
  EXPECT_TRUE(exists(path("jobs")));

  // An empty name prefix would match everything: refused.
  EXPECT_FALSE(fm::removeItemsWithPrefix(dir.path() + "/", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(exists(path("jobs")));

  error.clear();
  // A missing folder answers true yet still reports an error.
  EXPECT_TRUE(fm::removeItemsWithPrefix(path("missing/job_"), &error));
  EXPECT_FALSE(error.isEmpty());
}

// The link inside box is removed as a link, the folder it points to keeps its file, and a missing
// folder answers true.
TEST_F(FileManager, RemoveContentNeverFollowsLinks) {
  QTemporaryDir outside;
  writeFile(outside.path() + "/keep");
  writeFile(path("box/a"));
  writeFile(path("box/sub/b"));
  ASSERT_TRUE(QFile::link(outside.path(), path("box/link")));
  EXPECT_TRUE(fm::removeContentOfDirectoryAtPath(path("box")));
  EXPECT_TRUE(QDir(path("box"))
                  .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  EXPECT_TRUE(exists(outside.path() + "/keep"));
  EXPECT_TRUE(fm::removeContentOfDirectoryAtPath(path("missing")));
}

// With the third argument false the copy merges: new files are added and existing ones such as
// both are kept.
TEST_F(FileManager, MergingCopy) {
  writeFile(path("A/x"), "ax");
  writeFile(path("A/both"), "a");
  writeFile(path("A/sub/y"), "ay");
  writeFile(path("B/both"), "b");
  writeFile(path("B/sub/z"), "bz");
  EXPECT_TRUE(fm::copyItemAtPath(path("A"), path("B"), false));
  EXPECT_EQ(readFile(path("B/x")), "ax");
  EXPECT_EQ(readFile(path("B/both")), "b");
  EXPECT_EQ(readFile(path("B/sub/y")), "ay");
  EXPECT_EQ(readFile(path("B/sub/z")), "bz");

  // With it true the target's files are replaced, and what the source lacks, sub/z, is removed.
  EXPECT_TRUE(fm::copyItemAtPath(path("A"), path("B"), true));
  EXPECT_EQ(readFile(path("B/both")), "a");
  EXPECT_FALSE(exists(path("B/sub/z")));

  // Copying an item onto itself leaves it whole.
  EXPECT_TRUE(fm::copyItemAtPath(path("A/x"), path("A/x"), true));
  EXPECT_EQ(readFile(path("A/x")), "ax");

  QString error;
  // A missing source answers false and fills the error.
  EXPECT_FALSE(fm::copyItemAtPath(path("missing"), path("C"), false, &error));
  EXPECT_FALSE(error.isEmpty());
}

// The file takes the parent's mode masked with 0755, which drops group and other write and the
// setgid bit: 0750 stays 0750, while 0777 and 02775 both give 0755.
TEST_F(FileManager, ModeOfParentWithoutWideWriteBits) {
  ASSERT_TRUE(QDir().mkpath(path("p")));
  writeFile(path("p/f"));
  for (mode_t parent : {mode_t(0750), mode_t(0777), mode_t(02775)}) {
    ASSERT_EQ(::chmod(QFile::encodeName(path("p")).constData(), parent), 0);
    EXPECT_TRUE(fm::applyFileModeOfParentToItemAtPath(path("p/f")));
    EXPECT_EQ(modeOf(path("p/f")), parent & 0755);
  }
  EXPECT_FALSE(fm::applyFileModeOfParentToItemAtPath(path("missing/f")));
}
