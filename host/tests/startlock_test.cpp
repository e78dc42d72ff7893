// The program started while the running-host lock is held. An installation holds it: the
// program waits, telling the user, and starts once the installation has ended, on its own program
// file when the installation left it, on the new one (in its own process's place) when the
// installation swapped the bundle; it then holds the lock. Another host holds it: the program runs
// on beside it without waiting. An installer killed while its install helper can still swap
// leaves the program waiting for the helper. A lock that cannot be used ends the program, saying
// why; one whose file is removed or replaced while the program runs is taken again, and one whose
// folder goes is taken again once the folder is back, never elsewhere meanwhile. The built
// program runs as a process, from a bundle folder of the test's own, with a runtime folder (where
// the lock lives) of its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "foundation/HostRunningLock.h"

namespace {

const QString kStartLockBinaryDir = QStringLiteral(CORVIA_BINARY_DIR);

// Takes the lock in a process of its own, as a host or as an installer swapping a bundle in,
// until quit().
class LockHolder {
 public:
  QString start(const QStringList& arguments) {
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
    m_process.kill();
    m_process.waitForFinished(10000);
  }
  ~LockHolder() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(10000);
    }
  }

 private:
  QProcess m_process;
};

class StartLockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "startlock_test";
    static char* argv[] = {name, nullptr};
    app = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() { delete app; }

  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(runtime()));
    ::chmod(QFile::encodeName(runtime()).constData(), 0700);
    // The lock of this test's own runtime folder, in the programs it starts and in this one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
  }

  QString runtime() const { return home.filePath(QStringLiteral("runtime")); }
  QString bundle() const { return home.filePath(QStringLiteral("Corvia Prime.app")); }

  // A bundle folder at `folder`: a copy of the built program (a file of its own) and the host's
  // resources.
  static bool makeBundle(const QString& folder) {
    return QDir().mkpath(folder) &&
           QFile::copy(kStartLockBinaryDir + QStringLiteral("/host/corvia"),
                       folder + QStringLiteral("/corvia")) &&
           QFile::link(kStartLockBinaryDir + QStringLiteral("/host/resources"),
                       folder + QStringLiteral("/resources"));
  }

  // An installation's swap: a new bundle in place of the old one, which goes.
  bool swapBundle() {
    const QString fresh = bundle() + QStringLiteral(".new");
    const QString old = bundle() + QStringLiteral(".old");
    return makeBundle(fresh) && QDir().rename(bundle(), old) && QDir().rename(fresh, bundle()) &&
           QDir(old).removeRecursively();
  }

  void startProgram() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVIA_PLUGIN_PATH"), QString());
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      env.insert(QString::fromLatin1(folder), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(bundle() + QStringLiteral("/corvia"),
                  {QStringLiteral("--database"), home.filePath(QStringLiteral("db"))});
    ASSERT_TRUE(program.waitForStarted(30000));
  }
  // Reads the program's output until it holds `text` (60 s at most, or `ms`).
  bool waitForOutput(const QString& text, int ms = 60000) {
    const QDeadlineTimer deadline(ms);
    while (!output.contains(text)) {
      if (deadline.hasExpired() || program.state() == QProcess::NotRunning) return false;
      program.waitForReadyRead(200);
      output += QString::fromUtf8(program.readAll());
    }
    return true;
  }
  // The file the program's process runs now.
  QString runningProgram() const {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(program.processId()));
  }

  static inline QCoreApplication* app = nullptr;
  QTemporaryDir home;
  QProcess program;
  QString output;
};

TEST_F(StartLockTest, AProgramStartedDuringAnInstallationWaitsAndRunsOnlyOnTheBundleInPlace) {
  const QString kWaiting =
      QStringLiteral("--- an installation is under way: waiting for it to end");
  const QString kShown = QStringLiteral("--- database window shown");
  const QString kReplaced = QStringLiteral("--- the program was replaced while it started");
  const struct {
    const char* what;
    bool installation;  // the lock's holder: an installer, else another host
    bool swaps;         // the installation swaps a new bundle in
  } cases[] = {
      {"an installation that leaves the bundle", true, false},
      {"an installation that swaps a bundle in", true, true},
      {"another host", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(bundle()).removeRecursively();
    ASSERT_TRUE(makeBundle(bundle()));
    output.clear();
    LockHolder holder;
    ASSERT_EQ(holder.start(c.installation ? QStringList{"--installer"} : QStringList{}), "held");
    startProgram();
    const qint64 pid = program.processId();

    if (c.installation) {
      ASSERT_TRUE(waitForOutput(kWaiting)) << output.toStdString();
      EXPECT_FALSE(output.contains(kShown));
      if (c.swaps) {
        ASSERT_TRUE(swapBundle());
      }
      holder.quit();
    }
    ASSERT_TRUE(waitForOutput(kShown)) << output.toStdString();
    EXPECT_EQ(output.contains(kWaiting), c.installation) << output.toStdString();
    EXPECT_EQ(output.contains(kReplaced), c.swaps) << output.toStdString();
    // The process runs the program file of the bundle in place, never the replaced one.
    EXPECT_EQ(program.processId(), pid);
    EXPECT_EQ(runningProgram(), bundle() + QStringLiteral("/corvia"));
    if (!c.installation) {
      // Hosts share the lock: the program holds it beside the other, and on once that ends.
      EXPECT_FALSE(output.contains(QStringLiteral("not taken"))) << output.toStdString();
      holder.quit();
    }
    EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::Host);

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    output += QString::fromUtf8(program.readAll());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  }
}

// The installer killed while its helper can still swap a bundle in: the program waits on until
// the helper has ended, and then runs the bundle in place, the one the helper swapped in, and
// holds the lock on whatever becomes of its file.
TEST_F(StartLockTest, AnInstallerKilledLeavesTheProgramWaitingForItsHelper) {
  ASSERT_TRUE(makeBundle(bundle()));
  LockHolder installer;
  ASSERT_EQ(installer.start({"--installer", "--helper"}), "held");
  const pid_t helper = pid_t(installer.nextLine().toInt());
  ASSERT_GT(helper, 0);
  startProgram();
  const qint64 pid = program.processId();
  ASSERT_TRUE(waitForOutput(QStringLiteral("--- an installation is under way")))
      << output.toStdString();

  installer.kill();
  // The program looks four times a second: it has had its chances to go on wrongly.
  EXPECT_FALSE(waitForOutput(QStringLiteral("--- the installation has ended"), 1500))
      << output.toStdString();
  ASSERT_TRUE(swapBundle());
  ASSERT_EQ(::kill(helper, SIGTERM), 0);

  ASSERT_TRUE(waitForOutput(QStringLiteral("--- database window shown"))) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("--- the program was replaced while it started")))
      << output.toStdString();
  EXPECT_EQ(program.processId(), pid);
  EXPECT_EQ(runningProgram(), bundle() + QStringLiteral("/corvia"));
  EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::Host);

  // Its lock file removed, then replaced by another file, while it runs: the program takes the
  // name again each time, and keeps installations out.
  const QString lock = n2::HostRunningLock::lockFilePath();
  const QString kTakenAgain = lock + " was removed or replaced while it was held: taken again";
  ASSERT_TRUE(QFile::remove(lock));
  ASSERT_TRUE(waitForOutput(kTakenAgain)) << output.toStdString();
  EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::Host);
  output.clear();
  QFile(lock + ".other").open(QIODevice::WriteOnly);
  ASSERT_EQ(
      ::rename(QFile::encodeName(lock + ".other").constData(), QFile::encodeName(lock).constData()),
      0);
  ASSERT_TRUE(waitForOutput(kTakenAgain)) << output.toStdString();
  EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::Host);

  // Its runtime folder gone (its user logged out), a file in its place so that it cannot be made
  // again meanwhile: the lock is taken nowhere else. Made again (the next login), the folder gets
  // the lock again, which keeps installations out again.
  output.clear();
  const QByteArray folder = QFile::encodeName(runtime());
  const QByteArray aside = folder + ".aside";
  ASSERT_TRUE(QFile(QFile::decodeName(aside)).open(QIODevice::WriteOnly));
  ASSERT_EQ(::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, aside.constData(), RENAME_EXCHANGE),
            0);
  ASSERT_TRUE(QDir(QFile::decodeName(aside)).removeRecursively());
  ASSERT_TRUE(waitForOutput("and cannot be taken again (the runtime folder " + runtime() +
                            " (XDG_RUNTIME_DIR) is missing"))
      << output.toStdString();
  ASSERT_TRUE(QFile::remove(runtime()));
  // Qt makes a missing runtime folder itself when the program looks for it: it may be there
  // already, made by the program's next try.
  ASSERT_TRUE(QDir().mkdir(runtime()) || QFileInfo(runtime()).isDir());
  ::chmod(folder.constData(), 0700);
  ASSERT_TRUE(waitForOutput(QStringLiteral("--- the lock ") + lock + " is held again"))
      << output.toStdString();
  EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::Host);
  ::kill(pid_t(pid), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(30000));
}

// An installation cut while the program waited, between moving the bundle aside and putting the
// new one in place (installer and helper killed together): the program does not start on
// nothing, and says that the installer puts Corvia back.
TEST_F(StartLockTest, AProgramWaitingThroughACutInstallationSaysTheInstallerPutsItBack) {
  ASSERT_TRUE(makeBundle(bundle()));
  LockHolder installation;
  ASSERT_EQ(installation.start({"--installer"}), "held");
  startProgram();
  ASSERT_TRUE(waitForOutput(QStringLiteral("--- an installation is under way")))
      << output.toStdString();
  ASSERT_TRUE(QDir().rename(bundle(), home.filePath(".Corvia Prime.app.old-abcdefghij")));
  installation.kill();
  ASSERT_TRUE(waitForOutput(QStringLiteral("it puts Corvia back in place.")))
      << output.toStdString();
  EXPECT_TRUE(
      output.contains(QStringLiteral("***** cannot start: An installation of Corvia was cut "
                                     "short and left it under another name in ") +
                      home.path()))
      << output.toStdString();
  program.kill();
  ASSERT_TRUE(program.waitForFinished(30000));
}

// A lock that cannot be used (a folder where the lock file belongs): the program does not
// start, and says why.
TEST_F(StartLockTest, ALockThatCannotBeUsedEndsTheProgramSayingWhy) {
  ASSERT_TRUE(makeBundle(bundle()));
  const QString lock = n2::HostRunningLock::lockFilePath();
  ASSERT_TRUE(lock.startsWith(runtime()));
  ASSERT_TRUE(QDir().mkdir(lock));
  startProgram();
  ASSERT_TRUE(waitForOutput(lock + QStringLiteral(": Is a directory"))) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("***** cannot start: "))) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("--- database window shown")));
  // Its alert waits for the user.
  program.kill();
  ASSERT_TRUE(program.waitForFinished(30000));
}

}  // namespace
