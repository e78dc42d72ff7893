#include "foundation/BLAuthentication.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <deque>

#include <signal.h>
#include <sys/socket.h>

#include "foundation/Log.h"
#include "foundation/PrivilegedProtocol.h"

using namespace n2;
using namespace std::chrono_literals;
using Outcome = CommandResult::Outcome;

namespace {

class CapturedLog {
 public:
  CapturedLog() {
    m_previous = setLogSink([this](const QString& line) {
      QMutexLocker lock(&m_mutex);
      m_lines << line;
    });
  }
  ~CapturedLog() { setLogSink(m_previous); }
  bool contains(const QString& text) {
    QMutexLocker lock(&m_mutex);
    for (const QString& l : m_lines)
      if (l.contains(text)) return true;
    return false;
  }

 private:
  QMutex m_mutex;
  QStringList m_lines;
  LogSink m_previous;
};

// Grants by starting the real helper with the test's own rights; refuses like a dismissed
// dialog (a launcher that ends without a word).
class FakeElevator : public PrivilegeElevator {
 public:
  std::deque<bool> answers;  // consumed front to back; grant when exhausted
  int asks = 0;
  pid_t lastPid = -1;
  bool root = false;

  bool alreadyPrivileged() const override { return root; }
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
    EXPECT_FALSE(runner.executeCommand("/bin/sh", {"-c", "exit 1"}, true, nullptr, plain));
  }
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
