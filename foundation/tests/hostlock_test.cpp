// The running-host lock between processes: a host holds it for its life, a probe sees it, a
// killed host leaves it free, and age never makes a live holder's lock stale.
#include "foundation/HostRunningLock.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>
#include <csignal>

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

    // A second host runs on without the lock, and says so.
    {
      const HostRunningLock second;
      EXPECT_FALSE(second.isHeld());
      ASSERT_FALSE(log.isEmpty());
      EXPECT_TRUE(log.last().contains("not taken")) << log.last().toStdString();
    }
    EXPECT_TRUE(HostRunningLock::isHostRunning());

    if (killed)
      host.kill();  // the lock file stays, naming a process that is gone
    else
      host.quit();
    EXPECT_FALSE(HostRunningLock::isHostRunning());
    const HostRunningLock next;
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
  EXPECT_FALSE(QFileInfo::exists(HostRunningLock::installLockFilePath()));

  // An installer killed leaves its lock files naming a process that is gone: no installation.
  Holder killed;
  ASSERT_EQ(killed.start({"--installer"}), "held");
  killed.kill();
  ASSERT_TRUE(QFileInfo::exists(HostRunningLock::installLockFilePath()));
  EXPECT_FALSE(HostRunningLock::isInstallationUnderWay());
  // Taken quietly, once free, by a host that waited for it.
  HostRunningLock later(HostRunningLock::Holder::Host, HostRunningLock::Start::Later);
  EXPECT_FALSE(later.isHeld());
  EXPECT_TRUE(later.tryTake());
  EXPECT_TRUE(HostRunningLock::isHostRunning());
}
