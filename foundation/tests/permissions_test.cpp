#include "foundation/WritingPermissions.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QScopeGuard>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/Alerts.h"
#include "foundation/BLAuthentication.h"
#include "foundation/testing/SmallDisk.h"
#include "foundation/testing/TestFiles.h"

using namespace n2;

namespace {

// Before any thread: the small disk below is mounted where only this process sees it.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

using n2::testing::writeFile;

mode_t modeOf(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void setMode(const QString& path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Grants by running the helper with the test's own rights, and counts the asks.
class CountingElevator : public PkexecElevator {
 public:
  CountingElevator() : PkexecElevator(QStringList{}) {}
  bool alreadyPrivileged() const override { return false; }
  pid_t startPrivileged(const QString& helperPath, int fd) override {
    ++asks;
    return PkexecElevator::startPrivileged(helperPath, fd);
  }
  int asks = 0;
};

class WritingPermissions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    fm::setWritingPermissionClockForTesting([this] { return clock; });
  }
  void TearDown() override {
    fm::setWritingPermissionClockForTesting(nullptr);
    // Leave everything removable.
    for (const QString& p : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      ::chmod(QFile::encodeName(dir.path() + "/" + p).constData(), 0700);
  }
  QString path(const QString& rel) const { return dir.path() + "/" + rel; }

  QTemporaryDir dir;
  double clock = 1000.0;
};

// What the user's own repair of a read-only folder (0555) and file (0444) in `folder` does, seen
// by the user who runs it.
struct UserRepairSeen {
  bool folderWritableBefore = true;
  bool folderWritableAfter = false;
  mode_t folderMode = 0;
  bool fileRepaired = false;
  mode_t fileMode = 0;
};

UserRepairSeen seeUserRepair(const QString& folder) {
  UserRepairSeen seen;
  const QString ro = folder + "/ro";
  const QString file = folder + "/f";
  QDir().mkdir(ro);
  ::chmod(QFile::encodeName(ro).constData(), 0555);
  seen.folderWritableBefore = fm::testWritingPermission(ro);
  fm::correctWritingPermissionForDirectory(ro);
  seen.folderWritableAfter = fm::testWritingPermission(ro);
  seen.folderMode = modeOf(ro);
  writeFile(file);
  ::chmod(QFile::encodeName(file).constData(), 0444);
  seen.fileRepaired = fm::correctWritingPermissionForFile(file);
  seen.fileMode = modeOf(file);
  return seen;
}

// seeUserRepair in a child process that runs as `uid`:`gid` with no other group; false when the
// child could not become that user or sent nothing back.
bool seeUserRepairAs(uid_t uid, gid_t gid, const QString& folder, UserRepairSeen* seen) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    const UserRepairSeen inChild = seeUserRepair(folder);
    const bool sent = ::write(pipeFds[1], &inChild, sizeof inChild) == ssize_t(sizeof inChild);
    ::_exit(sent ? 0 : 3);
  }
  ::close(pipeFds[1]);
  const bool received =
      child > 0 && ::read(pipeFds[0], seen, sizeof *seen) == ssize_t(sizeof *seen);
  ::close(pipeFds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(WritingPermissions, TestWritesAndCleansUp) {
  QString error = "untouched";
  writeFile(path("file"));
  EXPECT_FALSE(fm::testWritingPermission(path("file"), &error));
  EXPECT_FALSE(fm::testWritingPermission(path("missing"), &error));
  EXPECT_EQ(error, "untouched");

  EXPECT_TRUE(fm::testWritingPermission(dir.path(), &error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"file"});

  // A folder of that name is someone's data: it blocks the test and is left alone.
  ASSERT_TRUE(QDir().mkpath(path("box/.writingTest")));
  writeFile(path("box/.writingTest/data"));
  EXPECT_FALSE(fm::testWritingPermission(path("box"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(path("box/.writingTest/data")));
  EXPECT_EQ(QDir(path("box")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{".writingTest"});
}

// Permission bits do not bind the superuser, so these need an ordinary account: as root, the
// repair runs in a child as "nobody", in a folder of that user's own.
TEST_F(WritingPermissions, UserRepairIsOwnerOnly) {
  UserRepairSeen seen;
  if (::geteuid() != 0) {
    seen = seeUserRepair(dir.path());
  } else {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "running as root, and no unprivileged user (nobody) here";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    char folder[] = "/tmp/permissions-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const auto cleanUp =
        qScopeGuard([&] { QDir(QString::fromLocal8Bit(folder)).removeRecursively(); });
    ASSERT_EQ(::chown(folder, uid, gid), 0) << std::strerror(errno);
    ASSERT_TRUE(seeUserRepairAs(uid, gid, QString::fromLocal8Bit(folder), &seen));
  }
  EXPECT_FALSE(seen.folderWritableBefore);
  EXPECT_TRUE(seen.folderWritableAfter);
  EXPECT_EQ(seen.folderMode, mode_t(0755));
  EXPECT_TRUE(seen.fileRepaired);
  EXPECT_EQ(seen.fileMode, mode_t(0644));
}

TEST_F(WritingPermissions, FileRepairTouchesTheFile) {
  writeFile(path("f"));
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("f")).constData(), old, 0), 0);
  EXPECT_TRUE(fm::correctWritingPermissionForFile(path("f")));
  EXPECT_GT(QFileInfo(path("f")).lastModified().toSecsSinceEpoch(), 1000000000);
  EXPECT_TRUE(fm::correctWritingPermissionForFile(dir.path()));
  EXPECT_TRUE(fm::correctWritingPermissionForFile(path("missing")));
}

// When the user's own repair does not help, the privileged one runs "chmod -R u+rwX", and a
// folder that stays unwritable is reported once per 5 s.
TEST_F(WritingPermissions, PrivilegedRepairAndAlerts) {
  auto elevator = std::make_shared<CountingElevator>();
  BLAuthentication runner(elevator);
  ScriptedUserInteraction ui;
  ScopedUserInteraction scope(&ui);

  auto stuckFolder = [&](const QString& name) {
    const QString f = path(name);
    EXPECT_TRUE(QDir().mkpath(f + "/.writingTest"));
    EXPECT_TRUE(QDir().mkpath(f + "/sub"));
    writeFile(f + "/sub/data");
    setMode(f + "/sub/data", 0400);
    setMode(f + "/sub", 0500);
    return f;
  };

  const QString first = stuckFolder("first");
  QString error;
  fm::correctWritingPermissionForDirectory(first, &error, &runner);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(elevator->asks, 1);
  // Recursive, owner-only: nothing becomes writable for group or others.
  EXPECT_EQ(modeOf(first + "/sub"), mode_t(0700));
  EXPECT_EQ(modeOf(first + "/sub/data"), mode_t(0600));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, AlertStyle::Critical);
  EXPECT_EQ(ui.alerts[0].messageText, "Writing Permissions");
  EXPECT_EQ(ui.alerts[0].informativeText,
            "This folder (" + first + ") is not writable. It is a read-only folder.");
  EXPECT_EQ(ui.alerts[0].buttons, QStringList{"OK"});

  clock += 3.0;
  fm::correctWritingPermissionForDirectory(stuckFolder("second"), nullptr, &runner);
  EXPECT_EQ(ui.alerts.size(), 1u);
  clock += 6.0;
  fm::correctWritingPermissionForDirectory(stuckFolder("third"), nullptr, &runner);
  EXPECT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(elevator->asks, 1);  // one grant served all three
}

// A folder on a full disk is not a matter of permissions: nothing is repaired, no rights are
// asked for, and the alert says the disk is full (not that the folder is read-only).
TEST_F(WritingPermissions, AFullDiskIsToldAsSuchAndNothingIsRepaired) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  n2::testing::SmallDisk disk(path("disk"), 64 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  auto elevator = std::make_shared<CountingElevator>();
  BLAuthentication runner(elevator);
  ScriptedUserInteraction ui;
  ScopedUserInteraction scope(&ui);

  fm::correctWritingPermissionForDirectory(disk.folder(), nullptr, &runner);
  EXPECT_TRUE(ui.alerts.empty()) << "room left: nothing to say";

  ASSERT_GT(disk.fill(), 0);
  const mode_t mode = modeOf(disk.folder());
  QString error;
  EXPECT_FALSE(fm::testWritingPermission(disk.folder(), &error));
  EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
  error.clear();
  fm::correctWritingPermissionForDirectory(disk.folder(), &error, &runner);
  EXPECT_EQ(elevator->asks, 0);
  EXPECT_EQ(modeOf(disk.folder()), mode);
  EXPECT_FALSE(error.isEmpty());
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, AlertStyle::Critical);
  EXPECT_EQ(ui.alerts[0].messageText, "Disk Full");
  EXPECT_EQ(ui.alerts[0].informativeText,
            "The disk holding this folder (" + disk.folder() +
                ") is full: nothing can be written into it. Make room on the disk, then try "
                "again.");
  EXPECT_EQ(QDir(disk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"filler"});

  // Within the 5 s of the last alert, another full folder says nothing more.
  clock += 1.0;
  fm::correctWritingPermissionForDirectory(disk.folder(), nullptr, &runner);
  EXPECT_EQ(ui.alerts.size(), 1u);
}
