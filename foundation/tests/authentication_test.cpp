#include "foundation/BLAuthentication.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <deque>
#include <functional>

#include <signal.h>
#include <sys/socket.h>

#include "foundation/Log.h"
#include "foundation/PrivilegedProtocol.h"
#include "foundation/testing/CapturedLog.h"

using namespace n2;
using namespace std::chrono_literals;
using Outcome = CommandResult::Outcome;

namespace {

using n2::testing::CapturedLog;

// Grants by starting the real helper with the test's own rights; refuses like a dismissed
// dialog (a launcher that ends without a word).
class FakeElevator : public PrivilegeElevator {
 public:
  std::deque<bool> answers;  // consumed front to back; grant when exhausted
  int asks = 0;
  pid_t lastPid = -1;
  bool root = false;
  bool raises = false;  // it starts the helper with the test's own rights

  bool alreadyPrivileged() const override { return root; }
  bool raisesRights() const override { return raises; }
  pid_t startPrivileged(const QString& helperPath, int channelFd) override {
    ++asks;
    bool grant = true;
    if (!answers.empty()) {
      grant = answers.front();
      answers.pop_front();
    }
    PkexecElevator launcher(grant ? QStringList{} : QStringList{"/bin/false"});
    lastPid = launcher.startPrivileged(helperPath, channelFd);
    return lastPid;
  }
};

class Authentication : public ::testing::Test {
 protected:
  void SetUp() override {
    // The helper built beside this program (the default picks it only when root owns it).
    runner.setHelperPath(QFileInfo("/proc/self/exe").canonicalPath() + "/corvia-privileged-helper");
    ASSERT_TRUE(QFileInfo(runner.helperPath()).isExecutable())
        << "build corvia-privileged-helper first: " << runner.helperPath().toStdString();
    QObject::connect(&runner, &BLAuthentication::authenticated, [this] { ++granted; });
    QObject::connect(&runner, &BLAuthentication::deauthenticated, [this] { ++revoked; });
  }

  int granted = 0, revoked = 0;  // before the runner, which signals while it is destroyed
  std::shared_ptr<FakeElevator> elevator = std::make_shared<FakeElevator>();
  BLAuthentication runner{elevator};
};

bool processGone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

TEST_F(Authentication, RefusalAsksAgainAndOneGrantServesLaterCommands) {
  elevator->answers = {false, false, true};
  EXPECT_FALSE(runner.isAuthenticated({}));
  EXPECT_FALSE(runner.fetchPassword({}));
  EXPECT_EQ(elevator->asks, 0);

  EXPECT_EQ(runner.runCommand("/bin/true", {}, true, false).outcome, Outcome::NotAuthorized);
  EXPECT_EQ(elevator->asks, 1);
  EXPECT_FALSE(runner.executeCommand("/bin/true", {}));
  EXPECT_EQ(elevator->asks, 2);
  EXPECT_TRUE(runner.executeCommand("/bin/true", {}));
  EXPECT_TRUE(runner.executeCommand("/bin/true", {}));
  EXPECT_TRUE(runner.isAuthenticated({"/bin/true"}));
  EXPECT_EQ(elevator->asks, 3);
  EXPECT_EQ(granted, 1);

  runner.deauthenticate();
  EXPECT_EQ(revoked, 1);
  EXPECT_FALSE(runner.isAuthenticated({"/bin/true"}));
  EXPECT_TRUE(runner.executeCommand("/bin/true", {}));
  EXPECT_EQ(elevator->asks, 4);
}

TEST_F(Authentication, LostHelperIsAskedForAgain) {
  ASSERT_TRUE(runner.executeCommand("/bin/true", {}));
  ASSERT_EQ(::kill(elevator->lastPid, SIGKILL), 0);
  // Give the kernel a moment to close the helper's end.
  for (int i = 0; i < 100 && runner.isAuthenticated({"/bin/true"}); ++i) ::usleep(10000);
  EXPECT_FALSE(runner.isAuthenticated({"/bin/true"}));
  EXPECT_EQ(revoked, 1);
  EXPECT_TRUE(runner.executeCommand("/bin/true", {}));
  EXPECT_EQ(elevator->asks, 2);
}

TEST_F(Authentication, AlreadyPrivilegedRunsDirectly) {
  elevator->root = true;
  QByteArray out;
  EXPECT_TRUE(runner.executeCommand("/usr/bin/id", {"-u"}, true, &out, false));
  EXPECT_EQ(out.trimmed().toInt(), int(::geteuid()));
  EXPECT_EQ(elevator->asks, 0);
}

// Every argument arrives unchanged and alone, however many and whatever they hold: nothing
// reads them as shell text.
TEST_F(Authentication, TwentyFiveArgumentsArriveUnchanged) {
  QTemporaryDir dir;
  const QString marker = dir.path() + "/pwned";
  QStringList args{"%s\\n"};
  const QStringList tricky{"two words",
                           "\"quoted\"",
                           "$(touch " + marker + ")",
                           "; touch " + marker,
                           "`id`",
                           "*",
                           "",
                           "-n",
                           "2>1",
                           "ümlaut €",
                           "'single'"};
  for (int i = 0; args.size() < 25; ++i)
    args << (i < tricky.size() ? tricky[i] : QString("arg%1").arg(i));
  ASSERT_EQ(args.size(), 25);

  for (bool plain : {true, false}) {
    const CommandResult r = runner.runCommand("/usr/bin/printf", args, true, plain);
    ASSERT_EQ(r.outcome, Outcome::Finished) << "plain " << plain;
    EXPECT_EQ(r.exitStatus, 0);
    QStringList lines = QString::fromUtf8(r.output).split('\n');
    ASSERT_EQ(lines.takeLast(), "");
    EXPECT_EQ(lines, args.mid(1)) << "plain " << plain;
  }
  EXPECT_FALSE(QFileInfo::exists(marker));
}

// The exit status is the command's own business: it is returned by runCommand and logged, and
// never turns executeCommand's answer (which says whether the command could be run) into false.
TEST_F(Authentication, ExitStatusAndErrorsAreReturnedAndLogged) {
  const QString cwd = QDir::currentPath();
  QTemporaryDir dir;
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  for (bool plain : {true, false}) {
    CapturedLog log;
    const CommandResult r =
        runner.runCommand("/bin/sh", {"-c", "echo out; echo oops >&2; exit 3"}, true, plain);
    EXPECT_EQ(r.outcome, Outcome::Finished);
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.output, "out\n");
    EXPECT_EQ(r.errorOutput, "oops\n");
    EXPECT_TRUE(log.contains("--- sh exited with status: 3"));
    EXPECT_TRUE(runner.executeCommand("/bin/sh", {"-c", "exit 1"}, true, nullptr, plain));
    EXPECT_TRUE(log.contains("--- sh exited with status: 1"));
  }
  // A name holding "%1" and a percent-encoded "/" is logged as it is.
  const QString odd = dir.path() + "/fail%1%2F";
  ASSERT_TRUE(QFile::copy("/bin/false", odd));
  {
    CapturedLog log;
    EXPECT_TRUE(runner.executeCommand(odd, {}, true, nullptr, true));
    EXPECT_TRUE(log.contains("--- fail%1%2F exited with status: 1"));
  }
  QFile::remove(odd);
  // Error output is captured, never written to a file, and the working folder stays.
  EXPECT_EQ(QDir::currentPath(), dir.path());
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  QDir::setCurrent(cwd);
}

TEST_F(Authentication, MissingProgramFailsAndIsLogged) {
  CapturedLog log;
  EXPECT_EQ(runner.runCommand("/nonexistent/tool", {}, true, true).outcome, Outcome::LaunchFailed);
  EXPECT_TRUE(log.contains("**** ERROR"));
  EXPECT_EQ(runner.runCommand("/nonexistent/tool", {}, true, false).outcome, Outcome::LaunchFailed);
  EXPECT_TRUE(log.contains("******* executeCommand: file doesnt exist : /nonexistent/tool"));
  EXPECT_TRUE(log.contains(QString("Error %1 in AuthorizationExecuteWithPrivileges").arg(ENOENT)));
  // A relative name is never looked up along PATH.
  EXPECT_FALSE(runner.executeCommand("true", {}, true, nullptr, true));
  EXPECT_FALSE(runner.executeCommand("true", {}, true, nullptr, false));
}

TEST_F(Authentication, PlainCommandPastItsTimeIsStopped) {
  EXPECT_EQ(BLAuthentication().plainCommandTimeout(), 30s);
  runner.setPlainCommandTimeout(300ms);
  runner.setInterruptGrace(300ms);
  // One that ends at the interrupt, one that ignores it and is killed after the grace.
  for (const QStringList& args :
       {QStringList{"-c", "exec sleep 60"}, QStringList{"-c", "trap '' INT; exec sleep 60"}}) {
    CapturedLog log;
    const CommandResult r = runner.runCommand("/bin/sh", args, true, true);
    EXPECT_EQ(r.outcome, Outcome::TimedOut);
    EXPECT_FALSE(r.succeeded());
    EXPECT_GT(r.exitStatus, 128);
    EXPECT_TRUE(processGone(r.pid));
    EXPECT_TRUE(log.contains("--- sh stopped after 300 ms"));
  }
  EXPECT_TRUE(runner.executeCommand("/bin/sleep", {"60"}, true, nullptr, true));
}

// A NUL ends a C string: the command would run with a shorter argument than the one given.
// Refused on every path, before anything runs.
TEST_F(Authentication, ArgumentsWithANulAreRefusedEverywhere) {
  QTemporaryDir dir;
  const QString marker = dir.path() + "/made";
  const QString cut = marker + QChar(u'\0') + "-not-this";
  for (const bool root : {false, true}) {
    elevator->root = root;
    for (const bool plain : {true, false}) {
      CapturedLog log;
      EXPECT_EQ(runner.runCommand("/usr/bin/touch", {cut}, true, plain).outcome,
                Outcome::LaunchFailed);
      EXPECT_FALSE(runner.executeCommand("/usr/bin/touch", {"-c", cut}, true, nullptr, plain));
      EXPECT_FALSE(runner.executeCommand("/usr/bin/touch" + QString(QChar(u'\0')) + "x", {marker},
                                         false, nullptr, plain));
      EXPECT_TRUE(log.contains("holds a NUL character"));
      EXPECT_FALSE(QFileInfo::exists(marker)) << "root " << root << " plain " << plain;
    }
  }
  EXPECT_EQ(elevator->asks, 0);
  EXPECT_EQ(runner.getPID(QString("sleep") + QChar(u'\0')), 0);
}

// The helper gets root's rights only when nobody but root could have written it or any folder
// above it; otherwise nobody is even asked. A folder everyone may write into counts as safe only
// when it is sticky (as /tmp is) and what lies in it is root's. Every folder here is the test's
// own, so where the build tree lives does not matter.
TEST_F(Authentication, HelperIsStartedWithRightsOnlyWhenRootAloneCanChangeIt) {
  elevator->raises = true;
  const QString built = runner.helperPath();

  // Beside the test program: where the build tree is, only root can write when we are root.
  const QString programDir = QFileInfo("/proc/self/exe").canonicalPath();
  QTemporaryDir base(programDir + "/helper-XXXXXX");
  ASSERT_TRUE(base.isValid());
  const auto folder = [&](const QString& name, mode_t mode, uid_t owner = ::geteuid()) {
    const QString path = base.filePath(name);
    EXPECT_TRUE(QDir().mkpath(path));
    const QByteArray p = QFile::encodeName(path);
    EXPECT_EQ(::chmod(p.constData(), mode), 0);
    if (owner != ::geteuid()) {
      EXPECT_EQ(::chown(p.constData(), owner, 0), 0);
    }
    return path;
  };
  const auto helperIn = [&](const QString& dir) {
    const QString helper = dir + "/corvia-privileged-helper";
    EXPECT_TRUE(QFile::copy(built, helper));
    return helper;
  };

  // A folder that anyone may write into and that is not sticky: the helper in it could be
  // replaced. Refused whoever runs the test.
  const QString open = folder("open", 0777);
  const QString inOpen = helperIn(open);
  {
    CapturedLog log;
    runner.setHelperPath(inOpen);
    EXPECT_FALSE(runner.executeCommand("/bin/true", {}));
    if (::geteuid() == 0) {
      EXPECT_TRUE(log.contains(open + " is writable by group or others"));
    }
    EXPECT_EQ(elevator->asks, 0);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "the owner cases need root";
  // Beside the program, in a build tree that only root can write, is where it is looked for.
  EXPECT_EQ(BLAuthentication().helperPath(), built);

  struct Place {
    const char* what;
    QString helper;
    const char* logged;  // null: accepted
  };
  const QString sticky = folder("sticky", 01777);
  const QString othersFolder = folder("sticky/others", 0755, 65534);
  const std::vector<Place> places{
      {"sticky folder, root's entry", helperIn(sticky), nullptr},
      {"sticky folder, another user's entry", helperIn(othersFolder), "is owned by user 65534"},
      {"folder writable by others", inOpen, "writable by group or others"},
  };
  for (const Place& place : places) {
    runner.setHelperPath(place.helper);
    CapturedLog log;
    const int asksBefore = elevator->asks;
    EXPECT_EQ(runner.executeCommand("/bin/true", {}), place.logged == nullptr) << place.what;
    EXPECT_EQ(elevator->asks - asksBefore, place.logged ? 0 : 1) << place.what;
    if (place.logged) {
      EXPECT_TRUE(log.contains(place.logged)) << place.what;
    }
    runner.deauthenticate();
  }

  // The helper's own mode and owner, in a folder only root can write.
  const QString helper = helperIn(folder("beside", 0755));
  const QByteArray name = QFile::encodeName(helper);
  runner.setHelperPath(helper);
  struct Case {
    mode_t mode;
    uid_t owner;
    const char* logged;  // null: accepted
  };
  for (const Case& c :
       {Case{0775, 0, "writable by group or others"}, Case{0757, 0, "writable by group or others"},
        Case{01777, 0, "writable by group or others"}, Case{0755, 65534, "is owned by user 65534"},
        Case{0755, 0, nullptr}}) {
    ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
    ASSERT_EQ(::chown(name.constData(), c.owner, 0), 0);
    CapturedLog log;
    const int asksBefore = elevator->asks;
    EXPECT_EQ(runner.executeCommand("/bin/true", {}), c.logged == nullptr);
    EXPECT_EQ(elevator->asks - asksBefore, c.logged ? 0 : 1);
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    runner.deauthenticate();
  }
  // A link to it is followed to the file, which is what gets checked and started.
  ASSERT_TRUE(QFile::link(inOpen, base.filePath("link")));
  runner.setHelperPath(base.filePath("link"));
  EXPECT_FALSE(runner.executeCommand("/bin/true", {}));
}

TEST_F(Authentication, MissingHelperIsReportedWithoutAsking) {
  CapturedLog log;
  runner.setHelperPath("/nonexistent/corvia-privileged-helper");
  EXPECT_EQ(runner.runCommand("/bin/true", {}, true, false).outcome, Outcome::NotAuthorized);
  EXPECT_EQ(elevator->asks, 0);
  EXPECT_TRUE(log.contains("/nonexistent/corvia-privileged-helper"));
}

// A program the command leaves running in the background keeps the output open; the wait ends
// with the command all the same.
TEST_F(Authentication, BackgroundChildrenDoNotHoldTheWait) {
  for (bool plain : {true, false}) {
    const CommandResult r = runner.runCommand("/bin/sh", {"-c", "sleep 30 & echo $!"}, true, plain);
    ASSERT_EQ(r.outcome, Outcome::Finished);
    const pid_t background = pid_t(r.output.trimmed().toInt());
    ASSERT_GT(background, 0);
    EXPECT_FALSE(processGone(background));
    ::kill(background, SIGKILL);
  }
}

TEST_F(Authentication, DetachedCommandReturnsOnceStarted) {
  const CommandResult r = runner.runCommand("/bin/sleep", {"0.1"}, false, false);
  EXPECT_EQ(r.outcome, Outcome::Detached);
  EXPECT_TRUE(r.succeeded());
  EXPECT_GT(r.pid, 0);
}

TEST_F(Authentication, ProcessesAreFoundByExactNameAndKilled) {
  QTemporaryDir dir;
  const QString name = "corvia-sleeper-" + QFileInfo(dir.path()).fileName();
  const QString exe = dir.path() + "/" + name;
  ASSERT_TRUE(QFile::copy("/bin/sleep", exe));
  QProcess sleeper;
  sleeper.start(exe, {"60"});
  ASSERT_TRUE(sleeper.waitForStarted());
  const pid_t pid = pid_t(sleeper.processId());

  EXPECT_EQ(runner.getPID(name), pid);
  EXPECT_EQ(runner.getPID(exe), pid);
  EXPECT_EQ(runner.getPID(name.left(name.size() - 1)), 0);  // a prefix is no match
  EXPECT_EQ(runner.getPID("sleeper"), 0);
  EXPECT_EQ(runner.getPID("no such process; rm -rf /"), 0);

  // A process that merely calls itself by the name (its command line's first word) is not it.
  QProcess impostor;
  impostor.start("/bin/bash", {"-c", "exec -a " + name + " /bin/sleep 60"});
  ASSERT_TRUE(impostor.waitForStarted());
  // Nor is a process of another user with the very same executable.
  QProcess otherUser;
  if (::geteuid() == 0 && QFileInfo::exists("/usr/bin/setpriv")) {
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    otherUser.start("/usr/bin/setpriv",
                    {"--reuid=65534", "--regid=65534", "--clear-groups", exe, "60"});
    ASSERT_TRUE(otherUser.waitForStarted());
  }
  // Both have become what they are meant to be before they are looked for.
  const auto waitFor = [](const std::function<bool()>& ready) {
    for (int i = 0; i < 500 && !ready(); ++i) ::usleep(10000);
    return ready();
  };
  const QString impostorProc = "/proc/" + QString::number(impostor.processId());
  ASSERT_TRUE(waitFor([&] {
    QFile cmdline(impostorProc + "/cmdline");
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(name.toUtf8());
  }));
  if (otherUser.state() == QProcess::Running) {
    const QString proc = "/proc/" + QString::number(otherUser.processId());
    ASSERT_TRUE(waitFor([&] { return QFile::symLinkTarget(proc + "/exe") == exe; }));
  }
  EXPECT_EQ(runner.getPID(name), pid);

  sleeper.kill();
  sleeper.waitForFinished(5000);
  EXPECT_EQ(runner.getPID(name), 0);
  impostor.kill();
  otherUser.kill();
  impostor.waitForFinished(5000);
  otherUser.waitForFinished(5000);
  sleeper.start(exe, {"60"});
  ASSERT_TRUE(sleeper.waitForStarted());

  EXPECT_TRUE(runner.killProcess(name));
  EXPECT_TRUE(sleeper.waitForFinished(5000));

  CapturedLog log;
  EXPECT_FALSE(runner.killProcess(name));
  EXPECT_TRUE(log.contains("Error killing process 0, invalid PID."));
}

// The helper refuses what is not a well-formed absolute argument vector.
TEST_F(Authentication, HelperRefusesMalformedRequests) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  PkexecElevator direct(QStringList{});
  const pid_t pid = direct.startPrivileged(runner.helperPath(), fds[1]);
  ::close(fds[1]);
  ASSERT_GT(pid, 0);
  privileged::Reader in;
  ASSERT_TRUE(in.receive(fds[0]));
  EXPECT_EQ(in.bytes(), privileged::kHandshake);

  auto ask = [&](std::uint32_t argc, const std::vector<std::string>& args) {
    privileged::Writer w;
    w.u32(1);
    w.u32(argc);
    for (const auto& a : args) w.bytes(a);
    EXPECT_TRUE(w.send(fds[0]));
    privileged::Reader r;
    EXPECT_TRUE(r.receive(fds[0]));
    return int(r.u32());
  };
  EXPECT_EQ(ask(0, {}), EINVAL);
  EXPECT_EQ(ask(1, {"sh"}), EINVAL);                             // relative: no PATH search
  EXPECT_EQ(ask(2, {"/bin/true"}), EINVAL);                      // fewer strings than announced
  EXPECT_EQ(ask(1, {std::string("/bin/true\0x", 11)}), EINVAL);  // embedded NUL
  EXPECT_EQ(ask(1, {"/bin/true"}), 0);

  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
