#include "foundation/HostRunningLock.h"

#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>

#include <signal.h>

#include "foundation/HostBundle.h"
#include "foundation/Log.h"

namespace n2 {
namespace {

// Only a lock whose process has ended is stale; a host may run for days.
std::unique_ptr<QLockFile> lockFile(const QString& path) {
  auto lock = std::make_unique<QLockFile>(path);
  lock->setStaleLockTime(0);
  return lock;
}

QString describe(QLockFile::LockError error) {
  switch (error) {
    case QLockFile::NoError:
      return QStringLiteral("no error");
    case QLockFile::LockFailedError:
      return QStringLiteral("held by another process");
    case QLockFile::PermissionError:
      return QStringLiteral("no permission");
    case QLockFile::UnknownError:
      break;
  }
  return QStringLiteral("unknown error");
}

// Takes the lock at `path` without waiting; null (logged) when another process holds it.
std::unique_ptr<QLockFile> takeLock(const QString& path) {
  auto lock = lockFile(path);
  if (lock->tryLock(0)) return lock;
  qint64 pid = 0;
  QString host, app;
  lock->getLockInfo(&pid, &host, &app);
  logLine(QStringLiteral("***** lock %1 not taken (%2%3); running on")
              .arg(path, describe(lock->error()),
                   pid > 0 ? QStringLiteral(", process %1").arg(pid) : QString()));
  return nullptr;
}

// Whether a live process holds the lock at `path`: taken without waiting and let go at once.
bool isHeldElsewhere(const QString& path) {
  auto lock = lockFile(path);
  if (lock->tryLock(0)) {
    lock->unlock();
    return false;
  }
  if (lock->error() == QLockFile::LockFailedError) return true;
  logLine(QStringLiteral("***** cannot probe the lock %1: %2").arg(path, describe(lock->error())));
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
  if (start == Start::Later) return;
  const QString path = lockFilePath();
  if (path.isEmpty()) {
    logLine(QStringLiteral("***** no runtime folder: the running-host lock is not taken"));
    return;
  }
  if (holder == Holder::Installer) {
    m_installLock = takeLock(installLockFilePath());
    if (!m_installLock) return;
  }
  m_lock = takeLock(path);
  if (!m_lock) m_installLock.reset();
}

bool HostRunningLock::tryTake() {
  if (isHeld()) return true;
  const QString path = lockFilePath();
  if (path.isEmpty()) return false;
  if (m_holder == Holder::Installer) {
    m_installLock = lockFile(installLockFilePath());
    if (!m_installLock->tryLock(0)) {
      m_installLock.reset();
      return false;
    }
  }
  m_lock = lockFile(path);
  if (!m_lock->tryLock(0)) {
    m_lock.reset();
    m_installLock.reset();
    return false;
  }
  return true;
}

HostRunningLock::~HostRunningLock() = default;

bool HostRunningLock::isHeld() const {
  return m_lock && m_lock->isLocked();
}

bool HostRunningLock::isHostRunning() {
  const QString path = lockFilePath();
  if (path.isEmpty()) {
    logLine(QStringLiteral("***** no runtime folder: cannot tell whether the host runs"));
    return false;
  }
  return isHeldElsewhere(path);
}

QString HostRunningLock::installLockFilePath() {
  const QString path = lockFilePath();
  return path.isEmpty() ? QString() : path.chopped(5) + QStringLiteral(".install.lock");
}

bool HostRunningLock::isInstallationUnderWay() {
  const QString path = installLockFilePath();
  if (path.isEmpty()) return false;
  qint64 pid = 0;
  QString host, app;
  // A file left by an installer that was killed names a process that is gone.
  if (!lockFile(path)->getLockInfo(&pid, &host, &app) || pid <= 0) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

RunningProgram HostRunningLock::running() {
  const QString install = installLockFilePath();
  // An installer takes its installation's lock before the host's and lets it go after: one
  // that holds the host's lock is seen holding its own, before and after.
  if (!install.isEmpty() && isHeldElsewhere(install)) return RunningProgram::Installation;
  if (!isHostRunning()) return RunningProgram::None;
  if (isHeldElsewhere(install)) return RunningProgram::Installation;
  return RunningProgram::Host;
}

}  // namespace n2
