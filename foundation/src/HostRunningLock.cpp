#include "foundation/HostRunningLock.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/HostBundle.h"
#include "foundation/Log.h"

namespace n2 {
namespace {

// The bytes each holder locks: an installer's two cover a host's one, so that either keeps the
// other out, and the length of a lock in the way tells which holds it.
constexpr off_t kHostBytes = 1;
constexpr off_t kInstallerBytes = 2;

// A take never waits; a holder that leaves between a failed take and the look at what held it
// gets the take tried again, this many times at most.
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

}  // namespace

QString HostRunningLock::lockFilePath() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return QString();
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
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    m_error = QStringLiteral("cannot open the lock %1: %2").arg(path, lockErrorText(errno));
    return false;
  }
  if (!isLockFile(fd, path, &m_error)) {
    ::close(fd);
    return false;
  }
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    struct flock range = takenBy(m_holder);
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) {
      m_fd = fd;
      m_blocker = RunningProgram::None;
      m_error.clear();
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) {
      m_error = QStringLiteral("cannot lock %1: %2").arg(path, lockErrorText(errno));
      ::close(fd);
      return false;
    }
    m_blocker = holderOf(fd, path, takenBy(m_holder), &m_error);
    if (m_blocker != RunningProgram::None) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  m_blocker = RunningProgram::Unknown;
  m_error = QStringLiteral("the lock %1 changed hands too often to be taken").arg(path);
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
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
      error = QStringLiteral("cannot open the lock %1: %2").arg(path, lockErrorText(errno));
      return RunningProgram::Unknown;
    }
    RunningProgram holder = RunningProgram::None;
    if (fd >= 0) {
      holder = isLockFile(fd, path, &error) ? holderOf(fd, path, takenBy(Holder::Installer), &error)
                                            : RunningProgram::Unknown;
      ::close(fd);
    }
    if (holder != RunningProgram::None) return holder;
    // Free: but a lock that could not be taken here is no lock at all.
    const QByteArray writable = fd >= 0 ? name : QFile::encodeName(QFileInfo(path).path());
    if (::access(writable.constData(), W_OK | (fd >= 0 ? 0 : X_OK)) != 0) {
      error = QStringLiteral("the lock %1 cannot be taken: %2").arg(path, lockErrorText(errno));
      return RunningProgram::Unknown;
    }
    return RunningProgram::None;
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
