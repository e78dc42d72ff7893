#include "foundation/BLAuthentication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/PrivilegedProtocol.h"

namespace n2 {
namespace {

namespace priv = n2::privileged;

std::atomic<bool> g_dontAskPrivileges{false};

// One lock for every runner: commands of the whole process run one after another.
std::recursive_mutex& classLock() {
  static std::recursive_mutex m;
  return m;
}

std::vector<std::string> toArgv(const QString& commandPath, const QStringList& arguments) {
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(QFile::encodeName(commandPath).toStdString());
  for (const QString& a : arguments) argv.push_back(a.toStdString());
  return argv;
}

int exitStatusOf(int waitStatus) {
  if (waitStatus < 0) return -1;
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

void logExitStatus(const QString& commandPath, const CommandResult& result) {
  if (result.outcome != CommandResult::Outcome::Finished &&
      result.outcome != CommandResult::Outcome::TimedOut)
    return;
  if (result.exitStatus == 0) return;
  logLine(QStringLiteral("--- %1 exited with status: %2")
              .arg(QFileInfo(commandPath).fileName(), QString::number(result.exitStatus)));
  const QByteArray err = result.errorOutput.trimmed();
  if (!err.isEmpty()) logLine(QString::fromLocal8Bit(err.left(4000)));
}

bool hasNul(const QString& text) {
  return text.contains(QChar(u'\0'));
}

// Why the program at `path` may not be started with rights: it, or a folder above it, could be
// replaced or changed by someone else than `owners` (root, and the user when the elevator raises
// no rights). Empty when it is safe.
//
// Every component must belong to a trusted owner. A folder others may write into is accepted
// only with its sticky bit set (as /tmp is): there nobody but an entry's owner (or the folder's,
// also trusted) can rename or remove that entry, and the entry below it was checked to be a
// trusted owner's on the way up. The program itself may never be writable by others.
QString untrustedReason(const QString& path, const std::vector<uid_t>& owners) {
  if (!QFileInfo(path).isAbsolute() || hasNul(path)) return QStringLiteral("not an absolute path");
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return QStringLiteral("missing");
  if (!QFileInfo(canonical).isFile() || !QFileInfo(canonical).isExecutable())
    return QStringLiteral("not an executable file");
  for (QString item = canonical;; item = QFileInfo(item).absolutePath()) {
    struct stat st;
    if (::lstat(QFile::encodeName(item).constData(), &st) != 0)
      return item + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    if (std::find(owners.begin(), owners.end(), st.st_uid) == owners.end())
      return item + QStringLiteral(" is owned by user ") + QString::number(st.st_uid);
    const bool stickyFolder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !stickyFolder)
      return item + QStringLiteral(" is writable by group or others");
    if (item == QLatin1String("/")) return QString();
  }
}

std::vector<uid_t> trustedOwners(const PrivilegeElevator& elevator) {
  std::vector<uid_t> owners{0};
  if (!elevator.raisesRights()) owners.push_back(::geteuid());
  return owners;
}

QString defaultHelperPath() {
  // Beside the running program only when nobody but root can have put or changed it there.
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  const QString beside =
      QFileInfo(self).absolutePath() + QStringLiteral("/corvia-privileged-helper");
  if (!self.isEmpty() && untrustedReason(beside, {0}).isEmpty()) return beside;
  return QStringLiteral("/usr/libexec/corvia/corvia-privileged-helper");
}

// The executable a process runs, from the target of its "exe" link; empty when it cannot be
// known (the link of a process of another user is hidden: its command line says nothing sure).
QString executableOf(const QString& procDir) {
  QString exe = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
  static const QString kDeleted = QStringLiteral(" (deleted)");
  if (exe.endsWith(kDeleted)) exe.chop(kDeleted.size());
  return exe;
}

}  // namespace

// ---- Elevator -------------------------------------------------------------------------------

PkexecElevator::PkexecElevator(QStringList launcher) : m_launcher(std::move(launcher)) {}

bool PkexecElevator::alreadyPrivileged() const {
  return ::geteuid() == 0;
}

pid_t PkexecElevator::startPrivileged(const QString& helperPath, int channelFd) {
  std::vector<std::string> args;
  for (const QString& part : m_launcher) args.push_back(QFile::encodeName(part).toStdString());
  args.push_back(QFile::encodeName(helperPath).toStdString());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channelFd, 0);
  posix_spawn_file_actions_adddup2(&actions, channelFd, 1);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    N2LogError(QStringLiteral("Cannot start %1: %2")
                   .arg(QString::fromStdString(args[0]), QString::fromLocal8Bit(strerror(rc))));
    return -1;
  }
  return pid;
}

// ---- Runner ---------------------------------------------------------------------------------

BLAuthentication* BLAuthentication::sharedInstance() {
  static BLAuthentication* const instance = new BLAuthentication();
  return instance;
}

void BLAuthentication::setDontAskPrivileges(bool dontAsk) {
  g_dontAskPrivileges = dontAsk;
}
bool BLAuthentication::dontAskPrivileges() {
  return g_dontAskPrivileges;
}

BLAuthentication::BLAuthentication(std::shared_ptr<PrivilegeElevator> elevator, QObject* parent)
    : QObject(parent),
      m_elevator(elevator ? std::move(elevator) : std::make_shared<PkexecElevator>()),
      m_helperPath(defaultHelperPath()) {}

BLAuthentication::~BLAuthentication() {
  deauthenticate();
}

void BLAuthentication::setElevator(std::shared_ptr<PrivilegeElevator> elevator) {
  std::lock_guard lock(classLock());
  deauthenticate();
  m_elevator = elevator ? std::move(elevator) : std::make_shared<PkexecElevator>();
}

void BLAuthentication::setHelperPath(const QString& path) {
  std::lock_guard lock(classLock());
  m_helperPath = path;
}

QString BLAuthentication::helperPath() const {
  std::lock_guard lock(classLock());
  return m_helperPath;
}

void BLAuthentication::setPlainCommandTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(classLock());
  m_timeout = timeout;
}

std::chrono::milliseconds BLAuthentication::plainCommandTimeout() const {
  std::lock_guard lock(classLock());
  return m_timeout;
}

void BLAuthentication::setInterruptGrace(std::chrono::milliseconds grace) {
  std::lock_guard lock(classLock());
  m_grace = grace;
}

bool BLAuthentication::helperAlive() {
  if (m_channel < 0) return false;
  // The helper never speaks unasked: anything readable is its end of stream.
  pollfd p{m_channel, POLLIN, 0};
  if (::poll(&p, 1, 0) != 0) {
    dropChannel();
    emit deauthenticated();
    return false;
  }
  return true;
}

void BLAuthentication::dropChannel() {
  if (m_channel < 0) return;
  ::close(m_channel);
  m_channel = -1;
  // The helper ends at the end of its input; then its launcher ends too.
  if (m_elevatorPid > 0) {
    while (::waitpid(m_elevatorPid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  m_elevatorPid = -1;
}

bool BLAuthentication::isAuthenticated(const QStringList& commandPaths) {
  std::lock_guard lock(classLock());
  if (commandPaths.isEmpty()) return false;
  if (m_elevator->alreadyPrivileged()) return true;
  return helperAlive();
}

bool BLAuthentication::fetchPassword(const QStringList& commandPaths) {
  std::lock_guard lock(classLock());
  if (commandPaths.isEmpty()) return false;
  if (m_elevator->alreadyPrivileged() || helperAlive()) return true;
  // Asking for a password that could serve nothing would only confuse the user, and a helper
  // that someone else could have replaced must never get the rights.
  const QString unsafe = untrustedReason(m_helperPath, trustedOwners(*m_elevator));
  if (!unsafe.isEmpty()) {
    N2LogError(QStringLiteral("The privileged helper %1 is refused: %2").arg(m_helperPath, unsafe));
    return false;
  }

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    N2LogError(QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    return false;
  }
  const pid_t pid =
      m_elevator->startPrivileged(QFileInfo(m_helperPath).canonicalFilePath(), fds[1]);
  ::close(fds[1]);
  m_channel = fds[0];
  m_elevatorPid = pid;
  if (pid < 0) {
    dropChannel();
    return false;
  }

  // A refused grant, a missing helper or a launcher that fails all end the stream unanswered.
  priv::Reader hello;
  if (!hello.receive(m_channel) || hello.bytes() != priv::kHandshake || !hello.atEnd()) {
    dropChannel();
    return false;
  }
  emit authenticated();
  return true;
}

bool BLAuthentication::authenticate(const QStringList& commandPaths) {
  std::lock_guard lock(classLock());
  if (isAuthenticated(commandPaths)) return true;
  fetchPassword(commandPaths);
  return isAuthenticated(commandPaths);
}

void BLAuthentication::deauthenticate() {
  std::lock_guard lock(classLock());
  if (m_channel < 0) return;
  dropChannel();
  emit deauthenticated();
}

bool BLAuthentication::executeCommand(const QString& commandPath, const QStringList& arguments) {
  return executeCommand(commandPath, arguments, true, nullptr, dontAskPrivileges());
}

bool BLAuthentication::executeCommand(const QString& commandPath, const QStringList& arguments,
                                      bool wait) {
  return executeCommand(commandPath, arguments, wait, nullptr, dontAskPrivileges());
}

bool BLAuthentication::executeCommand(const QString& commandPath, const QStringList& arguments,
                                      bool wait, QByteArray* output) {
  return executeCommand(commandPath, arguments, wait, output, dontAskPrivileges());
}

bool BLAuthentication::executeCommand(const QString& commandPath, const QStringList& arguments,
                                      bool wait, QByteArray* output, bool dontAsk) {
  const CommandResult result = runCommand(commandPath, arguments, wait, dontAsk);
  if (output) *output = result.output;
  return result.ran();
}

CommandResult BLAuthentication::runCommand(const QString& commandPath, const QStringList& arguments,
                                           bool wait, bool dontAsk) {
  std::lock_guard lock(classLock());
  // A C string ends at the first NUL: such an argument would run cut short, as another one.
  if (hasNul(commandPath) || std::any_of(arguments.begin(), arguments.end(), hasNul)) {
    logLine(QStringLiteral("**** ERROR: %1: an argument holds a NUL character; not run")
                .arg(QString(commandPath).replace(QChar(u'\0'), QStringLiteral("\\0"))));
    return CommandResult{};
  }
  CommandResult result = dontAsk ? runPlain(commandPath, arguments, m_timeout.count())
                                 : runPrivileged(commandPath, arguments, wait);
  logExitStatus(commandPath, result);
  return result;
}

CommandResult BLAuthentication::runPlain(const QString& commandPath, const QStringList& arguments,
                                         qint64 timeoutMs) {
  CommandResult result;
  const priv::Started started = priv::spawnCommand(toArgv(commandPath, arguments), true);
  if (started.error != 0) {
    logLine(QStringLiteral("**** ERROR: %1: %2")
                .arg(commandPath, QString::fromLocal8Bit(strerror(started.error))));
    return result;
  }
  const priv::Finished finished = priv::waitForCommand(started, timeoutMs, m_grace.count());
  result.pid = started.pid;
  result.outcome =
      finished.timedOut ? CommandResult::Outcome::TimedOut : CommandResult::Outcome::Finished;
  result.exitStatus = exitStatusOf(finished.waitStatus);
  result.output = QByteArray::fromStdString(finished.out);
  result.errorOutput = QByteArray::fromStdString(finished.err);
  if (finished.timedOut) {
    logLine(QStringLiteral("--- %1 stopped after %2 ms")
                .arg(QFileInfo(commandPath).fileName(), QString::number(timeoutMs)));
  }
  return result;
}

CommandResult BLAuthentication::runPrivileged(const QString& commandPath,
                                              const QStringList& arguments, bool wait) {
  CommandResult result;
  if (!QFileInfo::exists(commandPath))
    logLine(QStringLiteral("******* executeCommand: file doesnt exist : %1").arg(commandPath));

  auto launchFailed = [&](int error) {
    logLine(QStringLiteral("Error %1 in AuthorizationExecuteWithPrivileges").arg(error));
    result.outcome = CommandResult::Outcome::LaunchFailed;
    return result;
  };

  if (m_elevator->alreadyPrivileged()) {
    if (wait) return runPlain(commandPath, arguments, -1);
    const priv::Started started = priv::spawnCommand(toArgv(commandPath, arguments), false);
    if (started.error != 0) return launchFailed(started.error);
    // Nobody waits for it here; a thread reaps it so that it leaves no zombie.
    std::thread([pid = started.pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    result.outcome = CommandResult::Outcome::Detached;
    result.pid = started.pid;
    return result;
  }

  if (!authenticate({commandPath})) {
    result.outcome = CommandResult::Outcome::NotAuthorized;
    return result;
  }

  priv::Writer request;
  request.u32(wait ? 1 : 0);
  const std::vector<std::string> argv = toArgv(commandPath, arguments);
  request.u32(std::uint32_t(argv.size()));
  for (const std::string& a : argv) request.bytes(a);
  priv::Reader reply;
  if (!request.send(m_channel) || !reply.receive(m_channel)) {
    const int error = errno ? errno : EPIPE;
    dropChannel();
    emit deauthenticated();
    return launchFailed(error);
  }
  const int error = int(reply.u32());
  const pid_t pid = pid_t(reply.u32());
  const int waitStatus = int(reply.u32());
  result.output = QByteArray::fromStdString(reply.bytes());
  result.errorOutput = QByteArray::fromStdString(reply.bytes());
  if (!reply.ok()) return launchFailed(EPROTO);
  if (error != 0) return launchFailed(error);
  result.pid = pid;
  if (!wait) {
    result.outcome = CommandResult::Outcome::Detached;
    return result;
  }
  result.outcome = CommandResult::Outcome::Finished;
  result.exitStatus = exitStatusOf(waitStatus);
  return result;
}

pid_t BLAuthentication::getPID(const QString& name) {
  if (name.isEmpty() || hasNul(name)) return 0;
  const bool byPath = name.contains(QLatin1Char('/'));
  const pid_t self = ::getpid();
  const uid_t user = ::geteuid();
  pid_t found = 0;
  const QStringList entries =
      QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool numeric = false;
    const pid_t pid = pid_t(entry.toInt(&numeric));
    if (!numeric || pid <= 0 || pid == self || (found != 0 && pid >= found)) continue;
    // Only the user's own processes: the folder of a process belongs to its user.
    struct stat st;
    const QString procDir = QStringLiteral("/proc/") + entry;
    if (::stat(QFile::encodeName(procDir).constData(), &st) != 0 || st.st_uid != user) continue;
    const QString exe = executableOf(procDir);
    if (exe.isEmpty()) continue;
    const bool match = byPath ? exe == name : QFileInfo(exe).fileName() == name;
    if (match) found = pid;
  }
  return found;
}

bool BLAuthentication::killProcess(const QString& name) {
  std::lock_guard lock(classLock());
  if (!dontAskPrivileges() && !isAuthenticated({name})) authenticate({name});
  const pid_t pid = getPID(name);
  const QString text = QString::number(pid);
  if (pid < 1) {
    logLine(QStringLiteral("Error killing process %1, invalid PID.").arg(text));
    return false;
  }
  const QString kill = QFileInfo::exists(QStringLiteral("/bin/kill"))
                           ? QStringLiteral("/bin/kill")
                           : QStringLiteral("/usr/bin/kill");
  // The kill's own outcome is logged by the run; the process was found and asked to end.
  executeCommand(kill, {text});
  return true;
}

}  // namespace n2

#include "foundation/moc_BLAuthentication.cpp"
