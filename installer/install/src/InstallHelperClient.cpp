/*
 * Runs the install helper for the installer and talks to it over one socket: the helper is started
 * on demand, either elevated through the elevator or directly, and its greeting is checked before
 * use. Each verb goes out as one frame of words and comes back as one reply frame. The channel,
 * the helper's pid and whether it runs with rights are shared state guarded by m_mutex: request()
 * takes the lock, and start() and stopLocked() expect it already held. A send or reply that breaks
 * closes the channel, so the next request starts a fresh helper.
 */
#include "install/InstallHelperClient.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Bundle.h"
#include "foundation/HostRunningLock.h"
#include "foundation/Log.h"
#include "foundation/PrivilegedProtocol.h"
#include "install/InstallHelperProtocol.h"

namespace quillon {
namespace {

namespace priv = n2::privileged;

// The helper beside the running program's resolved path wins when it is executable; the isEmpty
// test keeps an unresolvable self from turning into "/corvia-install-helper". Otherwise the fixed
// system path is used unchecked, and start() judges it.
QString defaultHelperPath() {
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  const QString beside = QFileInfo(self).absolutePath() + QStringLiteral("/corvia-install-helper");
  if (!self.isEmpty() && QFileInfo(beside).isExecutable()) return beside;
  return QStringLiteral("/usr/libexec/corvia/corvia-install-helper");
}

// oldBundle stays empty; only a successful reply in request() fills it.
HelperReply reply(HelperReply::Status status, const QString& message) {
  HelperReply r;
  r.status = status;
  r.message = message;
  return r;
}

// Write and search rights on a folder are both needed to make an entry in it, and access() checks
// them for the real user.
bool userCanWrite(const QString& path) {
  return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// A program about to run as root must be one that only root could have put there.
bool protectedProgram(const QString& path, QString* why) {
  // stat follows links, so a link is judged by the file it points to: a regular file owned by
  // root, not writable by group or others, executable by its owner.
  struct stat st;
  if (!QFileInfo(path).isAbsolute() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
    *why = QStringLiteral("The install helper %1 is missing.").arg(path);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      (st.st_mode & S_IXUSR) == 0) {
    *why = QStringLiteral("The install helper %1 is not protected.").arg(path);
    return false;
  }
  return true;
}

// A verb of the helper's protocol as a command-line argument.
QString verbName(std::string_view verb) {
  return QString::fromUtf8(verb.data(), qsizetype(verb.size()));
}

}  // namespace

// With no elevator given, a PkexecElevator is used.
InstallHelperClient::InstallHelperClient(std::shared_ptr<n2::PrivilegeElevator> elevator)
    : m_elevator(elevator ? std::move(elevator) : std::make_shared<n2::PkexecElevator>()),
      m_helperPath(defaultHelperPath()) {}

InstallHelperClient::~InstallHelperClient() {
  stop();
}

// Made on first use; its destructor stops the helper when the program ends.
InstallHelperClient& InstallHelperClient::shared() {
  static InstallHelperClient client;
  return client;
}

void InstallHelperClient::setHelperPath(const QString& path) {
  std::lock_guard lock(m_mutex);
  m_helperPath = path;
}

QString InstallHelperClient::helperPath() const {
  std::lock_guard lock(m_mutex);
  return m_helperPath;
}

void InstallHelperClient::setElevation(Elevation elevation) {
  std::lock_guard lock(m_mutex);
  m_elevation = elevation;
}

bool InstallHelperClient::isRunning() const {
  std::lock_guard lock(m_mutex);
  return m_channel >= 0;
}

bool InstallHelperClient::isElevated() const {
  std::lock_guard lock(m_mutex);
  return m_channel >= 0 && m_elevated;
}

void InstallHelperClient::stop() {
  std::lock_guard lock(m_mutex);
  stopLocked();
}

// Caller holds m_mutex. The channel must close before waitpid: the helper only ends at the end of
// its input, so waiting first would block for good. EINTR retries keep a signal from leaving a
// zombie behind.
void InstallHelperClient::stopLocked() {
  if (m_channel >= 0) ::close(m_channel);
  m_channel = -1;
  // The helper ends at the end of its input, and its launcher with it.
  if (m_pid > 0) {
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  m_pid = -1;
  m_elevated = false;
}

// Checked in this order: forced rights, a process that already has them, a root the user can
// write, then a missing root judged by its parent. For example, a missing /opt/corvia under a /opt
// the user cannot write needs rights.
bool InstallHelperClient::needsRights(const QString& root) const {
  if (m_elevation == Elevation::Always) return true;
  if (m_elevator->alreadyPrivileged()) return false;
  if (userCanWrite(root)) return false;
  // A root that does not exist yet is made by the helper in its parent.
  if (!QFileInfo::exists(root)) return !userCanWrite(QFileInfo(root).absolutePath());
  return true;
}

// Caller holds m_mutex. Only an elevated start demands a root-owned, protected program; a start
// without rights only needs the file to be executable.
HelperReply InstallHelperClient::start(bool elevated) {
  QString why;
  if (elevated && !protectedProgram(m_helperPath, &why)) {
    n2::logLine(QStringLiteral("***** ") + why);
    return reply(HelperReply::Status::Unavailable, why);
  }
  if (!elevated && !QFileInfo(m_helperPath).isExecutable()) {
    return reply(HelperReply::Status::Unavailable,
                 QStringLiteral("The install helper %1 is missing.").arg(m_helperPath));
  }

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return reply(HelperReply::Status::Unavailable, QString::fromLocal8Bit(strerror(errno)));
  pid_t pid = -1;
  if (elevated) {
    pid = m_elevator->startPrivileged(m_helperPath, fds[1]);
  } else {
    n2::PkexecElevator direct{QStringList{}};
    pid = direct.startPrivileged(m_helperPath, fds[1]);
  }
  ::close(fds[1]);
  m_channel = fds[0];
  m_pid = pid;
  m_elevated = elevated;
  // A launcher that fails when rights were asked is reported as NotAuthorized, because a refused
  // password looks the same from this side.
  const HelperReply::Status notStarted =
      elevated ? HelperReply::Status::NotAuthorized : HelperReply::Status::Unavailable;
  if (pid < 0) {
    stopLocked();
    return reply(notStarted, QStringLiteral("The install helper could not be started."));
  }
  // A refused password, a missing helper or a launcher that fails all end the channel unanswered.
  priv::Reader hello;
  if (!hello.receive(m_channel)) {
    stopLocked();
    return reply(notStarted, elevated ? QStringLiteral("Administrator rights were not granted.")
                                      : QStringLiteral("The install helper did not start."));
  }
  // An answer, of another helper than this installer's: the rights, if asked, were granted.
  const std::string greeting = hello.bytes();
  // The greeting must be exactly the handshake, with nothing after it; the log shows at most 64 of
  // its bytes, quoted.
  if (!hello.ok() || !hello.atEnd() || greeting != std::string(kInstallHelperHandshake)) {
    stopLocked();
    n2::logLine(
        QStringLiteral("***** the install helper %1 greets with %2, not %3")
            .arg(m_helperPath,
                 n2::quotedForLog(QByteArrayView(
                     greeting.data(), qsizetype(std::min<std::size_t>(greeting.size(), 64)))),
                 n2::quotedForLog(QByteArrayView(kInstallHelperHandshake))));
    return reply(HelperReply::Status::Unavailable,
                 n2::Bundle::main()
                     .localizedString(QStringLiteral(
                         "The install helper %1 is of another version than this installer."))
                     .arg(m_helperPath));
  }
  return reply(HelperReply::Status::Ok, {});
}

HelperReply InstallHelperClient::request(const QString& root, const QStringList& words,
                                         int passedFd) {
  std::lock_guard lock(m_mutex);
  // A helper started without rights cannot serve a root that needs them, so it is stopped and
  // started again elevated; an elevated helper is kept for any root.
  const bool rights = needsRights(root);
  if (m_channel >= 0 && rights && !m_elevated) stopLocked();
  if (m_channel < 0) {
    const HelperReply started = start(rights);
    if (!started.ok()) return started;
  }

  priv::Writer w;
  w.u32(std::uint32_t(words.size()));
  // Words are encoded as file names, so paths reach the helper as the bytes the file system uses.
  for (const QString& word : words) w.bytes(QFile::encodeName(word).toStdString());
  if (!w.send(m_channel, passedFd)) {
    stopLocked();
    return reply(HelperReply::Status::Unavailable, QStringLiteral("The install helper stopped."));
  }
  // Sent: from here on the helper may have done any part of the work.
  priv::Reader answer;
  if (!answer.receive(m_channel)) {
    stopLocked();
    n2::logLine(QStringLiteral("***** the install helper stopped before it answered \"%1\"")
                    .arg(words.value(0)));
    // Interrupted, not Failed: the work may be done in part, and the caller has to look at the
    // root to learn what happened.
    return reply(HelperReply::Status::Interrupted,
                 QStringLiteral("The install helper stopped before it answered."));
  }
  // All three fields are read before the single ok()/atEnd() check, so a reply that is short or
  // carries extra bytes counts as unreadable.
  const std::uint32_t status = answer.u32();
  const std::string said = answer.bytes();
  const QString message = QString::fromUtf8(QByteArray::fromStdString(said));
  const QString oldBundle = QFile::decodeName(QByteArray::fromStdString(answer.bytes()));
  if (!answer.ok() || !answer.atEnd()) {
    stopLocked();
    return reply(HelperReply::Status::Interrupted,
                 QStringLiteral("The install helper gave an unreadable answer."));
  }
  // A status outside the three known values falls through to Failed below.
  switch (static_cast<HelperStatus>(status)) {
    case HelperStatus::Ok: {
      // What the helper says holds text from the root (the notes left there): quoted.
      if (!said.empty()) {
        n2::logLine(QStringLiteral("--- install helper: ") +
                    n2::quotedForLog(QByteArrayView(said.data(), qsizetype(said.size()))));
      }
      HelperReply done = reply(HelperReply::Status::Ok, message);
      done.oldBundle = oldBundle;
      return done;
    }
    case HelperStatus::Refused:
      return reply(HelperReply::Status::Refused, message);
    case HelperStatus::Failed:
      return reply(HelperReply::Status::Failed, message);
  }
  return reply(HelperReply::Status::Failed, message);
}

HelperReply InstallHelperClient::check(const QString& root) {
  return request(root, {verbName(kVerbCheck), root});
}

HelperReply InstallHelperClient::installFromStaging(const QString& root, const QString& staging,
                                                    const n2::HostRunningLock& hostLock) {
  // Refused before anything is sent, so no helper is started and nothing can be swapped without
  // the lock.
  if (!hostLock.isHeld()) {
    return reply(HelperReply::Status::Refused,
                 QStringLiteral("The running-host lock is not held: nothing was installed."));
  }
  // The lock file's path goes with its open descriptor so that the helper can confirm the path
  // still names the file it was sent.
  return request(
      root, {verbName(kVerbInstallFromStaging), root, staging, n2::HostRunningLock::lockFilePath()},
      hostLock.descriptor());
}

HelperReply InstallHelperClient::removeOldBundle(const QString& root, const QString& name) {
  return request(root, {verbName(kVerbRemoveOldBundle), root, name});
}

HelperReply InstallHelperClient::removeEdition(const QString& root, const QString& name) {
  return request(root, {verbName(kVerbRemoveEdition), root, name});
}

}  // namespace quillon
