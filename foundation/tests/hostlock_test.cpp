// The running-host lock between processes: a host holds it for its life, a probe sees it, a
// killed host leaves it free, and age never makes a live holder's lock stale. An installation's
// lock lives on in its install helper; takes at one instant are decided by the kernel alone; a
// lock that cannot be used is said to be so, never taken as free.
#include "foundation/HostRunningLock.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <csignal>
#include <latch>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <cstring>
#include <functional>
#include <memory>

#include "foundation/HostBundle.h"
#include "foundation/Log.h"

using namespace n2;

namespace {

// A host stand-in in a process of its own.
class Holder {
 public:
  QString start(const QStringList& arguments = {}) {
    m_process.start(QStringLiteral(CORVIA_HOLD_HOST_LOCK), arguments);
    if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000)) return "no answer";
    return QString::fromUtf8(m_process.readLine()).trimmed();
  }
  // The next line of output (with --helper: its helper's process number).
  QString nextLine() {
    if (!m_process.canReadLine() && !m_process.waitForReadyRead(10000)) return "no answer";
    return QString::fromUtf8(m_process.readLine()).trimmed();
  }
  void quit() {
    m_process.closeWriteChannel();
    m_process.waitForFinished(10000);
  }
  void kill() {
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished(10000);
  }
  ~Holder() {
    if (m_process.state() != QProcess::NotRunning) kill();
  }

 private:
  QProcess m_process;
};

class HostLock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  }
  void SetUp() override {
    m_previousSink = setLogSink([this](const QString& line) { log << line; });
  }
  void TearDown() override { setLogSink(m_previousSink); }

  QStringList log;

 private:
  LogSink m_previousSink;
};

}  // namespace

TEST_F(HostLock, LivesInTheRuntimeFolderUnderTheHostIdentifier) {
  EXPECT_EQ(HostRunningLock::lockFilePath(),
            QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")) + "/" + kHostBundleIdentifier + ".lock");
  EXPECT_FALSE(HostRunningLock::isHostRunning());
  // The probe leaves nothing behind.
  EXPECT_FALSE(QFileInfo::exists(HostRunningLock::lockFilePath()));
}

TEST_F(HostLock, AnotherProcessHoldsItUntilItQuitsOrIsKilled) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "quit");
    Holder host;
    ASSERT_EQ(host.start(), "held");
    EXPECT_TRUE(HostRunningLock::isHostRunning());
    EXPECT_TRUE(HostRunningLock::isHostRunning()) << "a probe must not take the lock away";

    // A second host shares it, and keeps an installation out as long as it runs, whether the
    // first ends before it or not.
    {
      const HostRunningLock second;
      EXPECT_TRUE(second.isHeld());
      HostRunningLock installer(HostRunningLock::Holder::Installer);
      EXPECT_FALSE(installer.isHeld());
      EXPECT_EQ(installer.blocker(), RunningProgram::Host);
      if (killed)
        host.kill();  // the lock file stays, naming a process that is gone
      else
        host.quit();
      EXPECT_FALSE(installer.tryTake());
      EXPECT_EQ(installer.blocker(), RunningProgram::Host);
      EXPECT_EQ(HostRunningLock::running(), RunningProgram::Host);
    }
    EXPECT_FALSE(HostRunningLock::isHostRunning());
    const HostRunningLock next(HostRunningLock::Holder::Installer);
    EXPECT_TRUE(next.isHeld());
  }
}

TEST_F(HostLock, AnOldLockOfALiveHostIsNotStale) {
  Holder host;
  ASSERT_EQ(host.start(), "held");
  // A lock file written an hour ago: its age alone must not free it.
  const QByteArray path = QFile::encodeName(HostRunningLock::lockFilePath());
  const time_t hourAgo = time_t(QDateTime::currentSecsSinceEpoch() - 3600);
  const utimbuf times{hourAgo, hourAgo};
  ASSERT_EQ(::utime(path.constData(), &times), 0);
  EXPECT_TRUE(HostRunningLock::isHostRunning());
  host.quit();
}

TEST_F(HostLock, HeldInThisProcessUntilDestroyed) {
  {
    const HostRunningLock lock;
    ASSERT_TRUE(lock.isHeld());
    EXPECT_TRUE(HostRunningLock::isHostRunning());
  }
  EXPECT_FALSE(HostRunningLock::isHostRunning());
}

// What holds the lock, told apart: a host, or an installer swapping a bundle in (which holds
// its installation's lock beside the host's, and lets go of both).
TEST_F(HostLock, AnInstallationUnderWayIsToldApartFromAHost) {
  EXPECT_EQ(HostRunningLock::running(), RunningProgram::None);
  {
    Holder host;
    ASSERT_EQ(host.start(), "held");
    EXPECT_EQ(HostRunningLock::running(), RunningProgram::Host);
    EXPECT_FALSE(HostRunningLock::isInstallationUnderWay());
    // An installer cannot take it from a host.
    const HostRunningLock installer(HostRunningLock::Holder::Installer);
    EXPECT_FALSE(installer.isHeld());
    host.quit();
  }
  Holder installer;
  ASSERT_EQ(installer.start({"--installer"}), "held");
  EXPECT_EQ(HostRunningLock::running(), RunningProgram::Installation);
  EXPECT_TRUE(HostRunningLock::isInstallationUnderWay());
  EXPECT_TRUE(HostRunningLock::isHostRunning());
  // Nor can a host, or a second installer, take it from an installer.
  EXPECT_FALSE(HostRunningLock().isHeld());
  EXPECT_FALSE(HostRunningLock(HostRunningLock::Holder::Installer).isHeld());
  EXPECT_EQ(HostRunningLock::running(), RunningProgram::Installation);
  installer.quit();
  EXPECT_EQ(HostRunningLock::running(), RunningProgram::None);
  EXPECT_FALSE(HostRunningLock::isInstallationUnderWay());

  // An installer killed leaves its lock file: no installation.
  Holder killed;
  ASSERT_EQ(killed.start({"--installer"}), "held");
  killed.kill();
  ASSERT_TRUE(QFileInfo::exists(HostRunningLock::lockFilePath()));
  EXPECT_FALSE(HostRunningLock::isInstallationUnderWay());
  // Taken quietly, once free, by a host that waited for it.
  HostRunningLock later(HostRunningLock::Holder::Host, HostRunningLock::Start::Later);
  EXPECT_FALSE(later.isHeld());
  EXPECT_TRUE(later.tryTake());
  EXPECT_TRUE(HostRunningLock::isHostRunning());
}

// An installer hands its lock to its install helper: killed, it leaves the lock to the helper,
// and a host waits as long as the helper can still swap.
TEST_F(HostLock, AnInstallationLastsAsLongAsItsHelperHoldsTheLock) {
  Holder installer;
  ASSERT_EQ(installer.start({"--installer", "--helper"}), "held");
  const pid_t helper = pid_t(installer.nextLine().toInt());
  ASSERT_GT(helper, 0);
  installer.kill();
  EXPECT_EQ(HostRunningLock::running(), RunningProgram::Installation);
  HostRunningLock host(HostRunningLock::Holder::Host, HostRunningLock::Start::Later);
  EXPECT_FALSE(host.tryTake());
  EXPECT_EQ(host.blocker(), RunningProgram::Installation);

  ASSERT_EQ(::kill(helper, SIGTERM), 0);
  const QDeadlineTimer deadline(10000);
  while (!host.tryTake() && host.blocker() == RunningProgram::Installation &&
         !deadline.hasExpired())
    QThread::msleep(10);
  EXPECT_TRUE(host.isHeld());
  EXPECT_EQ(host.blocker(), RunningProgram::None);
}

// Takes at one instant, by installers and hosts alike, with a look at the lock among them:
// exactly one installer holds the lock, or every host does; each of the others is told what
// holds it, and the look takes nothing from anyone (it sees the holder, or nothing yet).
TEST_F(HostLock, TakesAtOneInstantLeaveOneInstallerOrEveryHostAndTellTheOthersWho) {
  using Role = HostRunningLock::Holder;
  const std::vector<std::vector<Role>> mixes = {
      {Role::Installer, Role::Installer, Role::Installer},
      {Role::Host, Role::Installer, Role::Installer},
      {Role::Host, Role::Host, Role::Installer},
  };
  for (const std::vector<Role>& roles : mixes) {
    for (int round = 0; round < 300; ++round) {
      std::vector<std::unique_ptr<HostRunningLock>> locks;
      for (Role role : roles)
        locks.push_back(std::make_unique<HostRunningLock>(role, HostRunningLock::Start::Later));
      std::latch ready(std::ptrdiff_t(roles.size() + 1));
      std::vector<std::thread> threads;
      for (auto& lock : locks) {
        threads.emplace_back([&ready, &lock] {
          ready.arrive_and_wait();
          lock->tryTake();
        });
      }
      RunningProgram seen = RunningProgram::Unknown;
      threads.emplace_back([&ready, &seen] {
        ready.arrive_and_wait();
        seen = HostRunningLock::running();
      });
      for (std::thread& t : threads) t.join();
      // One installer alone, or every host (hosts share the lock).
      int installers = 0, hosts = 0, hostsHeld = 0;
      for (std::size_t i = 0; i < roles.size(); ++i) {
        if (roles[i] == Role::Host) {
          ++hosts;
          hostsHeld += locks[i]->isHeld() ? 1 : 0;
        } else {
          installers += locks[i]->isHeld() ? 1 : 0;
        }
      }
      ASSERT_TRUE(installers == 1 ? hostsHeld == 0 : installers == 0 && hostsHeld == hosts)
          << "round " << round << ": " << installers << " installers, " << hostsHeld << " of "
          << hosts << " hosts";
      const RunningProgram winner =
          installers == 1 ? RunningProgram::Installation : RunningProgram::Host;
      ASSERT_TRUE(seen == RunningProgram::None || seen == winner) << "round " << round;
      for (const auto& lock : locks) {
        if (lock->isHeld()) continue;
        ASSERT_EQ(lock->blocker(), winner)
            << "round " << round << ": " << lock->error().toStdString();
      }
    }
  }
}

// A lock that cannot be used for any reason but another holder (here a folder where the lock
// file belongs) is told, with the reason, on every side: no take, no look says "free".
TEST_F(HostLock, ALockThatCannotBeUsedIsAnErrorNeverFree) {
  const QString path = HostRunningLock::lockFilePath();
  QFile::remove(path);
  ASSERT_TRUE(QDir().mkdir(path));
  for (const auto holder : {HostRunningLock::Holder::Host, HostRunningLock::Holder::Installer}) {
    const HostRunningLock lock(holder);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(lock.blocker(), RunningProgram::Unknown);
    EXPECT_TRUE(lock.error().contains(path)) << lock.error().toStdString();
    EXPECT_TRUE(lock.error().contains("Is a directory")) << lock.error().toStdString();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains("not taken")) << log.last().toStdString();
  }
  QString why;
  EXPECT_EQ(HostRunningLock::running(&why), RunningProgram::Unknown);
  EXPECT_TRUE(why.contains(path)) << why.toStdString();
  EXPECT_FALSE(HostRunningLock::isHostRunning());
  EXPECT_FALSE(HostRunningLock::isInstallationUnderWay());
  ASSERT_TRUE(QDir().rmdir(path));
  EXPECT_EQ(HostRunningLock::running(), RunningProgram::None);
}

// The runtime folder the environment names is the only place of the lock. Gone while a host holds
// the lock (its user logged out, a file in its place so that it cannot be made again), or made
// read-only, it leaves no lock at all: none taken in another folder, which the programs looking in
// the named one would not see.
TEST_F(HostLock, ARuntimeFolderThatCannotBeUsedIsNeverReplacedByAnother) {
  const QByteArray named = qgetenv("XDG_RUNTIME_DIR");
  const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", named); });
  QTemporaryDir top;
  const QString runtime = top.filePath("runtime");
  const QByteArray folder = QFile::encodeName(runtime);
  qputenv("XDG_RUNTIME_DIR", folder);
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"gone",
       [&] {
         ASSERT_TRUE(QDir(runtime).removeRecursively());
         ASSERT_TRUE(QFile(runtime).open(QIODevice::WriteOnly));
       }},
      {"made read-only", [&] { ASSERT_EQ(::chmod(folder.constData(), 0500), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(runtime);
    QDir().mkdir(runtime);
    ::chmod(folder.constData(), 0700);
    HostRunningLock host;
    ASSERT_TRUE(host.isHeld());

    c.change();
    EXPECT_EQ(HostRunningLock::lockFilePath().toStdString(), "");
    EXPECT_FALSE(host.stillHeld());
    EXPECT_FALSE(host.isHeld());
    EXPECT_EQ(host.blocker(), RunningProgram::Unknown);
    for (const auto holder : {HostRunningLock::Holder::Host, HostRunningLock::Holder::Installer}) {
      const HostRunningLock lock(holder);
      EXPECT_FALSE(lock.isHeld());
      EXPECT_EQ(lock.blocker(), RunningProgram::Unknown);
      EXPECT_EQ(lock.error(), "the runtime folder " + runtime +
                                  " (XDG_RUNTIME_DIR) is missing, or not the user's alone (0700)");
    }
    EXPECT_EQ(HostRunningLock::running(), RunningProgram::Unknown);
    ::chmod(folder.constData(), 0700);
  }
}

// The lock file carries the sticky bit, which keeps the runtime folder's clean-ups from removing
// it: made with it, and given it at the next take when an earlier release made it without.
TEST_F(HostLock, TheLockFileIsKeptThroughCleanUpsOfItsFolder) {
  const QByteArray path = QFile::encodeName(HostRunningLock::lockFilePath());
  ::unlink(path.constData());
  auto mode = [&] {
    struct stat st {};
    ::stat(path.constData(), &st);
    return st.st_mode & 07777;
  };
  {
    const HostRunningLock lock;
    ASSERT_TRUE(lock.isHeld());
    EXPECT_EQ(mode(), mode_t(S_ISVTX | 0600));
  }
  ASSERT_EQ(::chmod(path.constData(), 0600), 0);
  const HostRunningLock lock(HostRunningLock::Holder::Installer);
  ASSERT_TRUE(lock.isHeld());
  EXPECT_EQ(mode(), mode_t(S_ISVTX | 0600));
}

// A lock file removed, or replaced by another file, while it is held: the file held keeps
// nobody out any more (a take opens the name, now another file). The holder's check finds it and
// takes the name again, so that others are kept out again; when another program has taken the
// new file first, it holds nothing any more and says so.
TEST_F(HostLock, ALockFileRemovedOrReplacedWhileHeldIsTakenAgainOrGivenUp) {
  using Role = HostRunningLock::Holder;
  const QString path = HostRunningLock::lockFilePath();
  const QString other = path + ".other";
  const struct {
    const char* what;
    Role holder;
    std::function<void()> change;
    bool takenFirstByAHost;  // a host takes the name before the holder's check
  } cases[] = {
      {"an installer's, removed", Role::Installer, [&] { QFile::remove(path); }, false},
      {"an installer's, replaced", Role::Installer,
       [&] {
         QFile(other).open(QIODevice::WriteOnly);
         ASSERT_EQ(
             ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
             0);
       },
       false},
      {"a host's, removed", Role::Host, [&] { QFile::remove(path); }, false},
      {"an installer's, removed, a host first", Role::Installer, [&] { QFile::remove(path); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunningProgram kind =
        c.holder == Role::Installer ? RunningProgram::Installation : RunningProgram::Host;
    HostRunningLock lock(c.holder);
    ASSERT_TRUE(lock.isHeld());
    log.clear();
    EXPECT_TRUE(lock.stillHeld());
    EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();

    c.change();
    // Until the holder looks, the name keeps nobody out: that is what its check is for.
    EXPECT_EQ(HostRunningLock::running(), RunningProgram::None);
    std::unique_ptr<HostRunningLock> host;
    if (c.takenFirstByAHost) {
      host = std::make_unique<HostRunningLock>();
      ASSERT_TRUE(host->isHeld());
    }
    if (c.takenFirstByAHost) {
      EXPECT_FALSE(lock.stillHeld());
      EXPECT_FALSE(lock.isHeld());
      EXPECT_EQ(lock.blocker(), RunningProgram::Host);
      ASSERT_FALSE(log.isEmpty());
      EXPECT_TRUE(
          log.last().contains("was removed or replaced while it was held, and cannot be "
                              "taken again (held by a host)"))
          << log.last().toStdString();
      continue;
    }
    EXPECT_TRUE(lock.stillHeld());
    EXPECT_TRUE(lock.isHeld());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(),
              "--- the lock " + path + " was removed or replaced while it was held: taken again");
    EXPECT_EQ(HostRunningLock::running(), kind);
    HostRunningLock installer(Role::Installer);
    EXPECT_FALSE(installer.isHeld());
    EXPECT_EQ(installer.blocker(), kind);
  }
}

// A lock that an unprivileged user cannot use is never free, whatever a look finds on it (root
// may write any file, so the look that says "free" is only wrong for another user): the lock file
// the user may only read, or one of another user. As root, the lock is looked at and taken by a
// child process run as "nobody".
TEST_F(HostLock, ALockAnUnprivilegedUserCannotUseIsNeverFree) {
  const passwd* nobody = ::getpwnam("nobody");
  const bool asRoot = ::geteuid() == 0;
  if (asRoot && (!nobody || !QFileInfo::exists("/usr/bin/setpriv")))
    GTEST_SKIP() << "no unprivileged user (nobody) or no setpriv to run as one";
  // A runtime folder that the user owns, as the rules of such a folder want it.
  char tmpl[] = "/tmp/corvia-lock-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const QString top = QString::fromLocal8Bit(tmpl);
  const auto cleanUp = qScopeGuard([&] { QDir(top).removeRecursively(); });
  ::chmod(tmpl, 0755);
  const QString runtime = top + "/runtime";
  ASSERT_TRUE(QDir().mkdir(runtime));
  ::chmod(QFile::encodeName(runtime).constData(), 0700);
  const uid_t user = asRoot ? nobody->pw_uid : ::geteuid();
  const gid_t group = asRoot ? nobody->pw_gid : ::getegid();
  if (asRoot) {
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), user, group), 0);
  }
  const QString lock = runtime + "/" + kHostBundleIdentifier + ".lock";

  auto run = [&](const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    process.setProcessEnvironment(env);
    QStringList command = {QStringLiteral(CORVIA_HOLD_HOST_LOCK)};
    if (asRoot) {
      command = QStringList{"/usr/bin/setpriv", QStringLiteral("--reuid=%1").arg(user),
                            QStringLiteral("--regid=%1").arg(group), "--clear-groups"} +
                command;
    }
    process.start(command.takeFirst(), command + arguments);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
  };
  const struct {
    const char* what;
    uid_t owner;
    mode_t mode;
  } cases[] = {
      {"the user's, read-only", user, 0400},
      {"another user's, readable", asRoot ? 0 : user, 0644},
  };
  ASSERT_EQ(run({}), "held");  // a sound lock, for a start
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!asRoot && c.owner == user && c.mode == 0644) continue;  // needs another user
    const QByteArray name = QFile::encodeName(lock);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::chown(name.constData(), c.owner, group), 0);
    ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
    const std::string denied = std::strerror(EACCES);
    EXPECT_EQ(run({"--look"}),
              "unknown: the lock " + lock.toStdString() + " cannot be taken: " + denied);
    for (const QStringList& taker : {QStringList{}, QStringList{"--installer"}})
      EXPECT_EQ(run(taker), "not held: cannot open the lock " + lock.toStdString() + ": " + denied);
  }
}
