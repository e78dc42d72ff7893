#include "foundation/HostRunningLock.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileIdentity.h"
#include "foundation/HostBundle.h"
#include "foundation/Log.h"

namespace n2 {
namespace {

// The bytes each holder locks: an installer's two cover a host's one, so that either keeps the
// other out, and the length of a lock in the way tells which holds it.
constexpr off_t kHostBytes = 1;
constexpr off_t kInstallerBytes = 2;

// A take never waits; a holder that leaves between a failed take and the look at what held it,
// or a lock file removed or replaced between its opening and its lock, gets the take tried
// again, this many times at most (a look, the same).
constexpr int kTakeAttempts = 16;

struct flock bytesFromStart(short type, off_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = length;
  return range;
}

QString lockErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

QString noRuntimeFolder() {
  const QString named = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!named.isEmpty()) {
    return QStringLiteral(
               "the runtime folder %1 (XDG_RUNTIME_DIR) is missing, or not the user's "
               "alone (0700)")
        .arg(named);
  }
  return QStringLiteral("there is no runtime folder (XDG_RUNTIME_DIR) to hold the lock in");
}

QString describe(RunningProgram holder, const QString& error) {
  switch (holder) {
    case RunningProgram::Host:
      return QStringLiteral("held by a host");
    case RunningProgram::Installation:
      return QStringLiteral("held by an installation");
    case RunningProgram::Unknown:
      return error;
    case RunningProgram::None:
      break;
  }
  return QStringLiteral("free");
}

// The lock a holder takes: hosts share theirs (each holds byte 0 for reading, so that several
// hosts of one user run together and every one of them keeps installers out); an installer's
// is its own.
struct flock takenBy(HostRunningLock::Holder holder) {
  return holder == HostRunningLock::Holder::Installer ? bytesFromStart(F_WRLCK, kInstallerBytes)
                                                      : bytesFromStart(F_RDLCK, kHostBytes);
}

// What holds a lock in the way of `wanted` on the open lock file `fd`, without taking anything.
// A lock of another kind of holder (a whole-file lock) counts as a host's.
RunningProgram holderOf(int fd, const QString& path, struct flock wanted, QString* why) {
  struct flock range = wanted;
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_GETLK, &range);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    *why = QStringLiteral("cannot look at the lock %1: %2").arg(path, lockErrorText(errno));
    return RunningProgram::Unknown;
  }
  if (range.l_type == F_UNLCK) return RunningProgram::None;
  return range.l_type == F_WRLCK && range.l_start == 0 && range.l_len == kInstallerBytes
             ? RunningProgram::Installation
             : RunningProgram::Host;
}

// Whether the open `fd` is a file that a lock can be held on (not a folder, a pipe or a device
// put in its place).
bool isLockFile(int fd, const QString& path, QString* why) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    *why = QStringLiteral("cannot look at the lock %1: %2").arg(path, lockErrorText(errno));
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  *why = QStringLiteral("the lock %1 is not a file").arg(path);
  return false;
}

// The runtime folder's rules let a file that has not been touched for six hours be removed, unless
// it carries the sticky bit: the lock file carries it. A lock file without it still works until
// then (said in the log).
void keepThroughCleanUps(int fd, const QString& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || (st.st_mode & S_ISVTX) != 0) return;
  if (::fchmod(fd, (st.st_mode & 07777) | S_ISVTX) != 0) {
    logLine(QStringLiteral("***** cannot keep the lock %1 through clean-ups of its folder: %2")
                .arg(path, lockErrorText(errno)));
  }
}

}  // namespace

QString HostRunningLock::lockFilePath() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return QString();
  // Where the folder the environment names cannot be used (gone, not made yet, another user's,
  // its mode changed), Qt answers with a folder of its own: a lock there would keep out none of
  // the programs that look in the named one, before or after. Such a user has no runtime folder
  // for the lock.
  const QString named = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!named.isEmpty() && runtime != named) return QString();
  return runtime + QLatin1Char('/') + QLatin1String(kHostBundleIdentifier) +
         QStringLiteral(".lock");
}

HostRunningLock::HostRunningLock(Holder holder, Start start) : m_holder(holder) {
  if (start == Start::Later || tryTake()) return;
  logLine(QStringLiteral("***** lock %1 not taken (%2)")
              .arg(lockFilePath(), describe(m_blocker, m_error)));
}

bool HostRunningLock::tryTake() {
  if (isHeld()) return true;
  m_blocker = RunningProgram::Unknown;
  const QString path = lockFilePath();
  if (path.isEmpty()) {
    m_error = noRuntimeFolder();
    return false;
  }
  const QByteArray name = QFile::encodeName(path);
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          S_ISVTX | S_IRUSR | S_IWUSR);
    if (fd < 0) {
      m_error = QStringLiteral("cannot open the lock %1: %2").arg(path, lockErrorText(errno));
      return false;
    }
    if (!isLockFile(fd, path, &m_error)) {
      ::close(fd);
      return false;
    }
    struct flock range = takenBy(m_holder);
    int rc;
    do {
      rc = ::fcntl(fd, F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EAGAIN && errno != EACCES) {
      m_error = QStringLiteral("cannot lock %1: %2").arg(path, lockErrorText(errno));
      ::close(fd);
      return false;
    }
    const RunningProgram holder =
        rc == 0 ? RunningProgram::None : holderOf(fd, path, takenBy(m_holder), &m_error);
    // Only the file the name points to counts: one removed or replaced since it was opened keeps
    // nobody out, and tells nothing of who holds the lock.
    if (!nameIsOpenFile(AT_FDCWD, name.constData(), fd)) {
      ::close(fd);
      continue;
    }
    if (rc == 0) {
      keepThroughCleanUps(fd, path);
      m_fd = fd;
      m_path = path;
      m_blocker = RunningProgram::None;
      m_error.clear();
      return true;
    }
    ::close(fd);
    m_blocker = holder;
    if (holder != RunningProgram::None) return false;
  }
  m_blocker = RunningProgram::Unknown;
  m_error = QStringLiteral("the lock %1 changed hands too often to be taken").arg(path);
  return false;
}

bool HostRunningLock::stillHeld() {
  if (!isHeld()) return false;
  const QString path = lockFilePath();
  if (path == m_path && nameIsOpenFile(AT_FDCWD, QFile::encodeName(path).constData(), m_fd))
    return true;
  // The file held is no longer the one the name points to, where others look: it keeps nobody
  // out any more.
  const QString held = m_path;
  ::close(m_fd);
  m_fd = -1;
  if (tryTake()) {
    logLine(QStringLiteral("--- the lock %1 was removed or replaced while it was held: taken again")
                .arg(held));
    return true;
  }
  logLine(
      QStringLiteral("***** the lock %1 was removed or replaced while it was held, and cannot be "
                     "taken again (%2)")
          .arg(held, describe(m_blocker, m_error)));
  return false;
}

HostRunningLock::~HostRunningLock() {
  if (m_fd >= 0) ::close(m_fd);
}

bool HostRunningLock::isHeld() const {
  return m_fd >= 0;
}

RunningProgram HostRunningLock::blocker() const {
  return m_blocker;
}

QString HostRunningLock::error() const {
  return m_error;
}

int HostRunningLock::descriptor() const {
  return m_fd;
}

RunningProgram HostRunningLock::running(QString* why) {
  QString error;
  const RunningProgram found = [&] {
    const QString path = lockFilePath();
    if (path.isEmpty()) {
      error = noRuntimeFolder();
      return RunningProgram::Unknown;
    }
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
      const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno != ENOENT) {
        error = QStringLiteral("cannot open the lock %1: %2").arg(path, lockErrorText(errno));
        return RunningProgram::Unknown;
      }
      RunningProgram holder = RunningProgram::None;
      if (fd >= 0) {
        holder = isLockFile(fd, path, &error)
                     ? holderOf(fd, path, takenBy(Holder::Installer), &error)
                     : RunningProgram::Unknown;
        const bool named = nameIsOpenFile(AT_FDCWD, name.constData(), fd);
        ::close(fd);
        // A file removed or replaced since it was opened: what holds it tells nothing.
        if (!named) continue;
      }
      if (holder != RunningProgram::None) return holder;
      // Free: but a lock that could not be taken here is no lock at all.
      const QByteArray writable = fd >= 0 ? name : QFile::encodeName(QFileInfo(path).path());
      if (::access(writable.constData(), W_OK | (fd >= 0 ? 0 : X_OK)) != 0) {
        error = QStringLiteral("the lock %1 cannot be taken: %2").arg(path, lockErrorText(errno));
        return RunningProgram::Unknown;
      }
      return RunningProgram::None;
    }
    error = QStringLiteral("the lock %1 changed too often to be looked at").arg(path);
    return RunningProgram::Unknown;
  }();
  if (found == RunningProgram::Unknown) logLine(QStringLiteral("***** ") + error);
  if (why) *why = error;
  return found;
}

bool HostRunningLock::isHostRunning() {
  const RunningProgram found = running();
  return found == RunningProgram::Host || found == RunningProgram::Installation;
}

bool HostRunningLock::isInstallationUnderWay() {
  return running() == RunningProgram::Installation;
}

}  // namespace n2
