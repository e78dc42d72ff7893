// Files written whole or not at all: the read-back check against every way a file can differ
// from what was written, a full disk that takes none of a small write, and the replacing write
// the user's reports and exports go through.
#include "foundation/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>

#include "foundation/testing/SmallDisk.h"
#include "foundation/testing/TestFiles.h"

namespace {

// Full disks of the test's own: entered before any thread exists.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// The check a durable write makes before its file takes its name: the file holds what was written
// and nothing else. A file cut short, one longer than what was written, and one of the same size
// with another byte are each told apart from the bytes meant, also past the check's first block.
TEST(WholeFileTest, TheReadBackTellsEveryFileThatIsNotWhatWasWritten) {
  const QByteArray large(200 * 1024, 'x');
  QByteArray largeOtherLast = large;
  largeOtherLast.back() = 'y';
  struct Case {
    const char* name;
    QByteArray written;
    QByteArray onDisk;
    bool holds;
  } cases[] = {
      {"the same bytes", "report", "report", true},
      {"nothing, and nothing", "", "", true},
      {"cut short", "report", "repo", false},
      {"longer than written", "report", "report and more", false},
      {"one byte more", "report", "report\n", false},
      {"something where nothing was written", "", "x", false},
      {"another byte, same size", "report", "rePort", false},
      {"large, the same", large, large, true},
      {"large, its last byte another", large, largeOtherLast, false},
      {"large, one byte more", large, large + "x", false},
  };
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = tmp.filePath(QString::fromLatin1(c.name));
    n2::testing::writeFile(path, c.onDisk);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(n2::WholeFile::holdsExactly(fd, c.written), c.holds);
    if (!c.holds) {
      EXPECT_EQ(errno, EIO);
    }
    ::close(fd);
  }
}

// A full disk takes none of a small write, which used to be reported written as an empty file:
// every write fails with the disk's own reason, leaves nothing under the name, and a file it was
// to replace keeps its bytes.
TEST(WholeFileTest, ASmallWriteOnAFullDiskFailsAndLeavesWhatWasThere) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  n2::testing::SmallDisk disk(tmp.filePath("disk"), 64 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  const QString kept = disk.folder() + "/kept.csv";
  n2::testing::writeFile(kept, "the user's earlier export");
  disk.fill();
  for (const qsizetype size : {1, 120, 4000}) {
    SCOPED_TRACE(size);
    const QByteArray bytes(size, 'r');
    for (const QString& name : {QStringLiteral("new.csv"), QStringLiteral("kept.csv")}) {
      SCOPED_TRACE(name.toStdString());
      const QString path = disk.folder() + "/" + name;
      QString error;
      int errorNumber = 0;
      EXPECT_FALSE(n2::WholeFile::replace(path, bytes, &error, &errorNumber));
      EXPECT_EQ(errorNumber, ENOSPC) << error.toStdString();
      EXPECT_TRUE(error.startsWith('"' + path + '"')) << error.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(disk.folder() + "/new.csv"));
    EXPECT_EQ(readAll(kept), "the user's earlier export");
    EXPECT_EQ(entries(disk.folder()), (QStringList{"filler", "kept.csv"}));
  }
}

// The user's file replaced: its new bytes whole, its mode kept, a link the user chose still a
// link to the file it led to, and no temporary left; a folder that is not there is told, by the
// name the user chose (never the hidden temporary's).
TEST(WholeFileTest, AReplacedFileKeepsItsModeAndItsLink) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString target = tmp.filePath("report.pdf");
  const QString link = tmp.filePath("link.pdf");
  n2::testing::writeFile(target, "old");
  ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
  ASSERT_TRUE(QFile::link(target, link));
  const QByteArray bytes(70000, 'p');
  QString error;
  ASSERT_TRUE(n2::WholeFile::replace(link, bytes, &error)) << error.toStdString();
  EXPECT_EQ(readAll(target), bytes);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(n2::WholeFile::replace(tmp.filePath("fresh.csv"), "a;b\n", &error));
  EXPECT_EQ(readAll(tmp.filePath("fresh.csv")), "a;b\n");
  EXPECT_EQ(entries(tmp.path()), (QStringList{"fresh.csv", "link.pdf", "report.pdf"}));

  int errorNumber = 0;
  const QString missing = tmp.filePath("none/report.pdf");
  EXPECT_FALSE(n2::WholeFile::replace(missing, bytes, &error, &errorNumber));
  EXPECT_EQ(errorNumber, ENOENT);
  EXPECT_TRUE(error.startsWith('"' + missing + "\": ")) << error.toStdString();
}

}  // namespace
