/*
 * Checks that a folder can be written by creating, renaming and removing a test file in it, and
 * tries to make it writable when it can't. A failing folder is first fixed as the user, with the
 * equivalent of "u+rwX" on the folder alone, then by running chmod -R with rights through
 * BLAuthentication; files get the same two steps. When both fail, or the disk is full, the user
 * sees an alert, at most one every five seconds, run on the application's thread. The clock behind
 * that limit can be swapped for tests, and g_clockMutex guards both the clock and the last alert
 * time.
 */
#include "foundation/WritingPermissions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Alerts.h"
#include "foundation/BLAuthentication.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"

namespace n2::fm {
namespace {

// In this mode, X adds execute only to folders and to files someone can already execute.
const QString kRepairMode = QStringLiteral("u+rwX");

QMutex g_clockMutex;
std::function<double()> g_clock;
// Set far in the past so the first alert is always shown.
double g_lastDisplay = -1e300;

double now() {
  QMutexLocker lock(&g_clockMutex);
  if (g_clock) return g_clock();
  // Returns seconds since the epoch.
  return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

QString systemError(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

bool statPath(const QString& path, struct stat* st) {
  return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

// "u+rwX" as the user, on the item itself only.
void repairAsUser(const QString& path) {
  struct stat st;
  if (!statPath(path, &st)) return;
  mode_t mode = st.st_mode | S_IRUSR | S_IWUSR;
  // Applies the same rule as X, to this item alone and without rights.
  if (S_ISDIR(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) mode |= S_IXUSR;
  ::chmod(QFile::encodeName(path).constData(), mode & 07777);
}

bool repairWithRights(const QString& path, BLAuthentication* runner) {
  // Uses the shared runner when none is given.
  if (!runner) runner = BLAuthentication::sharedInstance();
  return runner->executeCommand(QStringLiteral("/bin/chmod"),
                                {QStringLiteral("-R"), kRepairMode, path});
}

// Deletable: the folder holding it lets us remove entries, and a sticky folder also needs us to
// own the item or the folder.
bool isDeletable(const QString& path) {
  const QString parent = QFileInfo(path).absolutePath();
  if (::access(QFile::encodeName(parent).constData(), W_OK | X_OK) != 0) return false;
  struct stat dir, item;
  if (!statPath(parent, &dir)) return false;
  // Without the sticky bit, or as root, write and search access on the folder are enough.
  if (!(dir.st_mode & S_ISVTX) || ::geteuid() == 0) return true;
  if (::lstat(QFile::encodeName(path).constData(), &item) != 0) return false;
  return item.st_uid == ::geteuid() || dir.st_uid == ::geteuid();
}

bool fileIsUsable(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  // Also sets the file's times to now, which needs write access or ownership.
  return ::access(encoded.constData(), W_OK) == 0 && isDeletable(path) &&
         ::utimensat(AT_FDCWD, encoded.constData(), nullptr, 0) == 0;
}

// A disk (or the user's quota on it) with no room left: no change of permissions would help.
bool isFullDisk(int error) {
  // Matches ENOSPC or EDQUOT.
  return error == ENOSPC || error == EDQUOT;
}

void showAlert(const QString& folder, bool fullDisk) {
  const Bundle bundle = Bundle::main();
  Alert alert;
  alert.style = AlertStyle::Critical;
  if (fullDisk) {
    alert.messageText = bundle.localizedString(QStringLiteral("Disk Full"));
    alert.informativeText =
        bundle
            .localizedString(QStringLiteral(
                "The disk holding this folder (%@) is full: nothing can be written into it. "
                "Make room on the disk, then try again."))
            .replace(QStringLiteral("%@"), folder);
  } else {
    alert.messageText = bundle.localizedString(QStringLiteral("Writing Permissions"));
    alert.informativeText = bundle
                                .localizedString(QStringLiteral(
                                    "This folder (%@) is not writable. It is a read-only folder."))
                                .replace(QStringLiteral("%@"), folder);
  }
  alert.buttons = QStringList{bundle.localizedString(QStringLiteral("OK"))};

  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, or on its thread, the alert runs at once. Otherwise it is queued to
  // the application object, runs on its thread, and the alert is copied into the call.
  if (!app || QThread::currentThread() == app->thread()) {
    userInteraction().runAlert(alert);
  } else {
    QMetaObject::invokeMethod(
        app, [alert] { userInteraction().runAlert(alert); }, Qt::QueuedConnection);
  }
}

// The test of testWritingPermission; `failure` gets the system's error number when it fails.
bool writeTest(const QString& folder, QString* error, int* failureNumber) {
  struct stat st;
  // A missing path or a non-folder returns false before any output is touched.
  if (!statPath(folder, &st) || !S_ISDIR(st.st_mode)) return false;
  if (error) error->clear();

  const QString target = folder + QStringLiteral("/.writingTest");
  const QByteArray targetName = QFile::encodeName(target);
  // Only a file of ours is removed: a folder of that name is someone's data, not a leftover.
  struct stat old;
  // A file left from an earlier test is removed first, so the rename below is tested against a
  // free name.
  if (::lstat(targetName.constData(), &old) == 0 && !S_ISDIR(old.st_mode))
    ::unlink(targetName.constData());

  QByteArray temp = QFile::encodeName(folder + QStringLiteral("/.writingTest.XXXXXX"));
  // mkostemp fills in the XXXXXX to make a unique name and creates the file exclusively.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  bool ok = false;
  int failure = 0;
  if (fd < 0) {
    failure = errno;
  } else {
    // Writes and flushes four bytes, then renames, so creating, writing and renaming are all
    // exercised.
    ok = ::write(fd, "test", 4) == 4 && ::fsync(fd) == 0;
    if (!ok) failure = errno;
    ::close(fd);
    if (ok && ::rename(temp.constData(), targetName.constData()) != 0) {
      ok = false;
      failure = errno;
    }
    ::unlink(temp.constData());
  }
  // On success the renamed file is removed, leaving the folder as it was.
  if (ok) ::unlink(targetName.constData());
  if (!ok && error) *error = QStringLiteral("%1: %2").arg(target, systemError(failure));
  if (failureNumber) *failureNumber = ok ? 0 : failure;
  return ok;
}

}  // namespace

void setWritingPermissionClockForTesting(std::function<double()> clock) {
  QMutexLocker lock(&g_clockMutex);
  g_clock = std::move(clock);
  // Resetting the last alert time lets a test's first alert be shown.
  g_lastDisplay = -1e300;
}

bool testWritingPermission(const QString& folder, QString* error) {
  return writeTest(folder, error, nullptr);
}

bool correctWritingPermissionForFile(const QString& path, BLAuthentication* runner) {
  struct stat st;
  // There is nothing to do for a missing path or a folder, so both are reported as usable.
  if (!statPath(path, &st) || S_ISDIR(st.st_mode)) return true;
  repairAsUser(path);
  if (!fileIsUsable(path)) {
    logLine(QStringLiteral("---- correctWritingPermissionForDirectory; %1").arg(path));
    repairWithRights(path, runner);
  }
  // The result is the check made after both tries.
  return fileIsUsable(path);
}

void correctWritingPermissionForDirectory(const QString& folder, QString* error,
                                          BLAuthentication* runner) {
  struct stat st;
  if (!statPath(folder, &st) || !S_ISDIR(st.st_mode)) return;
  int failure = 0;
  // Nothing is changed when the folder already passes.
  if (writeTest(folder, error, &failure)) return;

  // A full disk is no matter of permissions: nothing is changed, no rights are asked for, and
  // the user is told what is wrong.
  const bool fullDisk = isFullDisk(failure);
  if (!fullDisk) {
    repairAsUser(folder);
    QString localError;
    // A pass after the user-level repair skips the request for rights.
    if (testWritingPermission(folder, &localError)) return;

    logLine(QStringLiteral("---- correctWritingPermissionForDirectory; %1").arg(folder));
    if (!localError.isEmpty()) logLine(localError);
    if (error) *error = localError;

    repairWithRights(folder, runner);
    // A folder that still fails after chmod with rights falls through to the alert.
    if (testWritingPermission(folder, error)) return;
  } else {
    logLine(QStringLiteral("---- correctWritingPermissionForDirectory; %1: the disk is full (%2)")
                .arg(folder, systemError(failure)));
  }

  // Several unwritable folders found together make one alert, not a cascade.
  const double t = now();
  {
    QMutexLocker lock(&g_clockMutex);
    // Alerts at 100 s and 106 s are shown while one at 104 s is dropped, and a dropped alert does
    // not move the window.
    if (t - g_lastDisplay <= 5.0) return;
    g_lastDisplay = t;
  }
  showAlert(folder, fullDisk);
}

}  // namespace n2::fm
