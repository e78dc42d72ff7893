#include "foundation/BLAuthentication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
              .arg(QFileInfo(commandPath).fileName())
              .arg(result.exitStatus));
  const QByteArray err = result.errorOutput.trimmed();
  if (!err.isEmpty()) logLine(QString::fromLocal8Bit(err.left(4000)));
}

QString defaultHelperPath() {
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  const QString beside =
      QFileInfo(self).absolutePath() + QStringLiteral("/corvia-privileged-helper");
  if (!self.isEmpty() && QFileInfo(beside).isExecutable()) return beside;
  return QStringLiteral("/usr/libexec/corvia/corvia-privileged-helper");
}

// The executable a process runs, as exactly as this user may know it: the target of its "exe"
// link, else the first word of its command line (other users' processes hide their link).
QString executableOf(const QString& procDir) {
  QString exe = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
  if (!exe.isEmpty()) {
    static const QString kDeleted = QStringLiteral(" (deleted)");
    if (exe.endsWith(kDeleted)) exe.chop(kDeleted.size());
    return exe;
  }
  QFile cmdline(procDir + QStringLiteral("/cmdline"));
  if (!cmdline.open(QIODevice::ReadOnly)) return QString();
  const QByteArray bytes = cmdline.read(65536);
  return QFile::decodeName(bytes.left(bytes.indexOf('\0')));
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
  // Asking for a password that could serve nothing would only confuse the user.
  if (!QFileInfo(m_helperPath).isAbsolute() || !QFileInfo(m_helperPath).isExecutable()) {
    N2LogError(QStringLiteral("The privileged helper %1 is missing").arg(m_helperPath));
    return false;
  }

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    N2LogError(QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    return false;
  }
  const pid_t pid = m_elevator->startPrivileged(m_helperPath, fds[1]);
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
  return result.succeeded();
}

CommandResult BLAuthentication::runCommand(const QString& commandPath, const QStringList& arguments,
                                           bool wait, bool dontAsk) {
  std::lock_guard lock(classLock());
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
                .arg(QFileInfo(commandPath).fileName())
                .arg(timeoutMs));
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
  if (name.isEmpty()) return 0;
  const bool byPath = name.contains(QLatin1Char('/'));
  const pid_t self = ::getpid();
  pid_t found = 0;
  const QStringList entries =
      QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool numeric = false;
    const pid_t pid = pid_t(entry.toInt(&numeric));
    if (!numeric || pid <= 0 || pid == self || (found != 0 && pid >= found)) continue;
    const QString exe = executableOf(QStringLiteral("/proc/") + entry);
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
  return executeCommand(kill, {text});
}

}  // namespace n2
