// The install sequence from the Install button to its four endings, with the real helper
// program (rights forced through a fake elevator), the real payload where it matters, and fakes
// for the agreement, the Dock, the launcher, the account and the waits.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <csignal>

#include "HelperVerbs.h"
#include "InstallTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/HostRunningLock.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/CapturedLog.h"
#include "foundation/testing/SmallDisk.h"
#include "install/InstallSequence.h"
#include "install/InstallerArchives.h"
#include "install/TemporaryFolder.h"

// The plug-ins the payload must hold (set by the build when it makes the payload).
#ifndef QUILLON_PAYLOAD_PLUGINS
#define QUILLON_PAYLOAD_PLUGINS ""
#endif

namespace quillon {
namespace {

using namespace quillon::testing;

// Before any thread: a full temporary folder of the tests' own needs a mount namespace.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

// Passes every verb on to another helper and notes it.
class RecordingHelper : public InstallHelper {
 public:
  explicit RecordingHelper(InstallHelper& inner) : m_inner(inner) {}
  HelperReply check(const QString& root) override {
    note("check " + root);
    return m_inner.check(root);
  }
  HelperReply installFromStaging(const QString& root, const QString& staging,
                                 const n2::HostRunningLock& hostLock) override {
    note("install-from-staging " + root);
    return m_inner.installFromStaging(root, staging, hostLock);
  }
  HelperReply removeOldBundle(const QString& root, const QString& name) override {
    note("remove-old-bundle");
    return m_inner.removeOldBundle(root, name);
  }
  HelperReply removeEdition(const QString& root, const QString& name) override {
    note("remove-edition " + name);
    return m_inner.removeEdition(root, name);
  }
  QStringList verbs() const {
    std::lock_guard lock(m_mutex);
    return m_verbs;
  }

 private:
  void note(const QString& verb) {
    std::lock_guard lock(m_mutex);
    m_verbs << verb;
  }
  InstallHelper& m_inner;
  mutable std::mutex m_mutex;
  QStringList m_verbs;
};

HelperReply replyOf(HelperReply::Status status, const QString& message = {}) {
  HelperReply r;
  r.status = status;
  r.message = message;
  return r;
}

class InstallSequenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setUpProcess(); }

  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    root = work.path() + "/Applications";
    ASSERT_TRUE(QDir().mkdir(root));
    ::chmod(QFile::encodeName(root).constData(), 0755);
    downloads = work.path() + "/Downloads";
    ASSERT_TRUE(QDir().mkdir(downloads));
    installerProgram = downloads + "/Quillon";
    ASSERT_TRUE(writeFile(installerProgram, "installer"));
    client.setHelperPath(helperProgram());
    client.setElevation(InstallHelperClient::Elevation::Always);
    useArchive(smallBundle());
  }

  void useArchive(const std::vector<ZipItem>& items) {
    archive = work.path() + "/bin.zip";
    ASSERT_TRUE(writeFile(archive, zipBytes(items)));
  }

  InstallSequence sequence(InstallHelper* helper = nullptr) {
    InstallSettings s;
    s.installRoot = root;
    s.archivePath = archive;
    s.installerPath = installerProgram;
    InstallEnvironment e;
    e.showAgreement = [this] {
      ++agreements;
      return acceptAgreement;
    };
    e.hideProgress = [this] { ++progressHidden; };
    e.showInstallerWindow = [this] { ++windowShown; };
    e.launch = [this](const QString& program, const QStringList& arguments) {
      launches << (QStringList{program} + arguments);
      return true;
    };
    e.addToDock = [this](const QString& path) {
      if (dockThrows) throw n2::Exception("NSInternalInconsistencyException", "dock broke");
      dock << path;
      return dockSentence;
    };
    e.logout = [this] { ++logouts; };
    e.sleep = [this](std::chrono::milliseconds d) {
      std::lock_guard lock(sleepMutex);
      sleeps << qint64(d.count());
    };
    e.helper = helper ? helper : &recorder;
    e.defaults = &defaults;
    return InstallSequence(s, e);
  }

  // The success alert: the install root named, then what the Dock step said, when anything.
  QString succeeded() const {
    return "Installation Succeeded | Corvia Prime has been successfully installed in the "
           "Applications folder (" +
           root + ")." + (dockSentence.isEmpty() ? QString() : "\r\r" + dockSentence) +
           "\r\rThe first launch can take several minutes, if you had an existing database with "
           "many studies. | OK";
  }

  QString alertText(std::size_t i) const {
    if (i >= ui.alerts.size()) return "(no alert)";
    const n2::Alert& a = ui.alerts[i];
    return a.messageText + " | " + a.informativeText + " | " + a.buttons.join(",");
  }

  QTemporaryDir work{testRoot() + QStringLiteral("/sequence-XXXXXX")};
  QString root, downloads, installerProgram, archive;
  std::shared_ptr<FakeElevator> elevator = std::make_shared<FakeElevator>();
  InstallHelperClient client{elevator};
  RecordingHelper recorder{client};
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  n2::UserDefaults defaults{work.path() + "/installer-defaults.ini"};
  bool acceptAgreement = true;
  bool dockThrows = false;
  int agreements = 0, progressHidden = 0, windowShown = 0, logouts = 0;
  QStringList dock;
  QString dockSentence = "The Dock step was here.";
  QList<QStringList> launches;
  std::mutex sleepMutex;
  QList<qint64> sleeps;
};

TEST_F(InstallSequenceTest, RealPayloadReplacesTheBundleWithOnePasswordAsk) {
  if (!QFileInfo::exists(QUILLON_PAYLOAD_ZIP)) GTEST_SKIP() << "no payload built";
  archive = QUILLON_PAYLOAD_ZIP;
  ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app/old"));
  ASSERT_TRUE(QDir().mkpath(root + "/Corvia Mini.app/Contents"));
  defaults.setValue("message", "left from before");

  const InstallOutcome outcome = sequence().run(false);
  ASSERT_EQ(outcome, InstallOutcome::Completed) << alertText(0).toStdString();

  EXPECT_EQ(elevator->asks, 1);
  EXPECT_EQ(recorder.verbs(), (QStringList{"check " + root, "install-from-staging " + root,
                                           "remove-old-bundle", "remove-edition Corvia Mini.app"}));
  const QString b = root + "/Corvia Prime.app";
  EXPECT_FALSE(QFileInfo::exists(b + "/old"));
  EXPECT_FALSE(QFileInfo::exists(root + "/Corvia Mini.app"));
  EXPECT_TRUE(QFileInfo(b + "/corvia").isExecutable());
  EXPECT_TRUE(QFileInfo(b + "/resources").isDir());
  EXPECT_EQ(unsafeModes(b), QStringList());
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Corvia Prime.app"});

  // The program and every plug-in find the host library inside the bundle.
  // Every plug-in the program lists, and no test plug-in.
  const QStringList plugins = QString(QUILLON_PAYLOAD_PLUGINS).split(',', Qt::SkipEmptyParts);
  QStringList bundles;
  for (const QString& p : plugins) bundles << p + ".plugin";
  bundles.sort();
  EXPECT_EQ(QDir(b + "/plugins").entryList({"*.plugin"}, QDir::Dirs, QDir::Name), bundles);
  QStringList binaries{b + "/corvia"};
  for (const QString& p : plugins) binaries << b + "/plugins/" + p + ".plugin/" + p + ".so";
  for (const QString& binary : binaries) {
    SCOPED_TRACE(binary.toStdString());
    QProcess ldd;
    ldd.start("ldd", {binary});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    const QRegularExpressionMatch found =
        QRegularExpression("libcorviahost\\.so => (.*) \\(0x").match(out);
    ASSERT_TRUE(found.hasMatch()) << out.toStdString();
    EXPECT_EQ(QFileInfo(found.captured(1)).canonicalFilePath(),
              QFileInfo(b + "/libcorviahost.so").canonicalFilePath());
    EXPECT_FALSE(out.contains("not found")) << out.toStdString();
  }
  // The host library's modules beside it, where it loads them from, with what they need.
  for (const QString module :
       {"libcorviahost_vtk.so", "libcorviahost_pdf.so", "libcorviahost_dicom.so",
        "libcorviahost_codecs.so", "libcorviahost_sr.so"}) {
    SCOPED_TRACE(module.toStdString());
    ASSERT_TRUE(QFileInfo::exists(b + "/" + module));
    QProcess ldd;
    ldd.start("ldd", {b + "/" + module});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    EXPECT_EQ(ldd.exitCode(), 0) << out.toStdString();
    EXPECT_FALSE(out.contains("not found")) << out.toStdString();
  }

  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(alertText(0), succeeded());
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Informational);
  EXPECT_EQ(dock, QStringList{b});
  EXPECT_TRUE(launches.isEmpty());
  EXPECT_FALSE(sleeps.contains(5000));
  EXPECT_EQ(defaults.stringForKey("message"), "");
  EXPECT_EQ(logouts, 1);
  EXPECT_EQ(windowShown, 0);
}

TEST_F(InstallSequenceTest, LaunchStartsTheInstalledProgramWithTheInstallerPath) {
  // A fake host that writes down the arguments it gets; the launch is the real detached start.
  const QString argsFile = work.path() + "/host-arguments";
  useArchive(
      smallBundle("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$QUILLON_FAKE_HOST_OUT.tmp\"\n"
                  "mv \"$QUILLON_FAKE_HOST_OUT.tmp\" \"$QUILLON_FAKE_HOST_OUT\"\n"));
  qputenv("QUILLON_FAKE_HOST_OUT", QFile::encodeName(argsFile));
  ASSERT_TRUE(writeFile(downloads + "/Quillon-2.1.zip", "old download"));

  InstallSettings settings;
  settings.installRoot = root;
  settings.archivePath = archive;
  settings.installerPath = installerProgram;
  InstallEnvironment env;
  env.helper = &recorder;
  env.sleep = [this](std::chrono::milliseconds d) {
    std::lock_guard lock(sleepMutex);
    sleeps << qint64(d.count());
  };
  env.logout = [this] { ++logouts; };
  ASSERT_EQ(InstallSequence(settings, env).run(true), InstallOutcome::Completed);

  QElapsedTimer waited;
  waited.start();
  while (!QFileInfo::exists(argsFile) && waited.elapsed() < 20000) QThread::msleep(20);
  QFile f(argsFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the installed program did not start";
  EXPECT_EQ(QString::fromUtf8(f.readAll()), "InstallerPath:" + installerProgram + "\n");
  EXPECT_TRUE(sleeps.contains(5000));
  EXPECT_FALSE(QFileInfo::exists(downloads + "/Quillon-2.1.zip"));
  EXPECT_TRUE(QFileInfo::exists(installerProgram));
  EXPECT_EQ(logouts, 1);
  qunsetenv("QUILLON_FAKE_HOST_OUT");
}

TEST_F(InstallSequenceTest, RefusedRightsLeaveTheRootUntouched) {
  ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app/old"));
  const QStringList before = listing(root);
  elevator->refuse = true;
  defaults.setValue("message", "left from before");

  EXPECT_EQ(sequence().run(true), InstallOutcome::Failed);
  EXPECT_EQ(alertText(0), "Registration | This installer requires admin privileges. | OK");
  EXPECT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(listing(root), before);
  EXPECT_EQ(recorder.verbs(), QStringList{"check " + root});
  EXPECT_EQ(defaults.value("message"), QVariant(QString("")));
  EXPECT_GE(progressHidden, 1);
  EXPECT_EQ(windowShown, 1);
  EXPECT_EQ(logouts, 1);
  EXPECT_TRUE(launches.isEmpty());
}

// Stands for pkexec granting the rights, and then for a helper of another version, which greets
// with `greeting` (a frame written by printf, every byte an octal escape).
class OtherVersionElevator : public n2::PrivilegeElevator {
 public:
  explicit OtherVersionElevator(std::string greeting) : greeting(std::move(greeting)) {}
  const std::string greeting;
  std::atomic<int> asks{0};
  bool alreadyPrivileged() const override { return false; }
  pid_t startPrivileged(const QString& helperPath, int channelFd) override {
    ++asks;
    std::string frame;
    for (const std::uint32_t n :
         {std::uint32_t(greeting.size() + 4), std::uint32_t(greeting.size())})
      for (int i = 0; i < 4; ++i) frame.push_back(char((n >> (8 * i)) & 0xFF));
    frame += greeting;
    QString format;
    for (const char c : frame)
      format += QStringLiteral("\\%1").arg(unsigned(std::uint8_t(c)), 3, 8, QLatin1Char('0'));
    // The helper's path comes last: printed as nothing.
    n2::PkexecElevator launcher({QStringLiteral("/usr/bin/printf"), format + "%.0s"});
    return launcher.startPrivileged(helperPath, channelFd);
  }
};

// The rights granted, a helper of another version answers: told as that, never as rights refused;
// the log quotes its greeting with what cannot be seen written out.
TEST_F(InstallSequenceTest, AHelperOfAnotherVersionIsToldAsSuchNotAsRefusedRights) {
  const std::string handshake(kInstallHelperHandshake);
  const struct {
    std::string greeting;
    QString logged;
  } cases[] = {
      {"corvia-install-helper 3", R"(greets with "corvia-install-helper 3", not ")"},
      {handshake + '\0', R"(greets with "corvia-install-helper 4\x00", not ")"},
      {handshake + "\xe2\x80\x8b", R"(greets with "corvia-install-helper 4\u{200B}", not ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.greeting);
    ui.alerts.clear();
    ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app/old"));
    const QStringList before = listing(root);
    const auto other = std::make_shared<OtherVersionElevator>(c.greeting);
    InstallHelperClient otherClient(other);
    otherClient.setHelperPath(helperProgram());
    otherClient.setElevation(InstallHelperClient::Elevation::Always);
    RecordingHelper recording(otherClient);
    n2::testing::CapturedLog log;

    EXPECT_EQ(sequence(&recording).run(false), InstallOutcome::Failed);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(alertText(0),
              "Installation Failed | Corvia Prime could not be installed in the "
              "Applications folder.\r\rThe install helper " +
                  helperProgram() + " is of another version than this installer. | OK");
    EXPECT_EQ(other->asks, 1);
    EXPECT_TRUE(log.contains(c.logged + QString::fromStdString(handshake) + "\""))
        << log.lines().join("\n").toStdString();
    EXPECT_EQ(recording.verbs(), QStringList{"check " + root});
    EXPECT_EQ(listing(root), before);
  }
}

// The runtime folder, where the host's lock lives, made read-only (still the user's, 0700): the
// lock cannot be taken, by an installer or by a host, and for that reason; the installer installs
// nothing and says why.
TEST_F(InstallSequenceTest, AReadOnlyLockFolderInstallsNothingAndSaysWhy) {
  if (!kPrivateMounts) GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app/old"));
  const QStringList before = listing(root);
  const QString lock = n2::HostRunningLock::lockFilePath();
  const QByteArray folder = QFile::encodeName(QFileInfo(lock).path());
  ASSERT_EQ(::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr), 0);
  const auto unmount = qScopeGuard([&] { ::umount2(folder.constData(), MNT_DETACH); });
  ASSERT_EQ(
      ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  const QString why = "cannot open the lock " + lock + ": Read-only file system";
  for (const auto holder :
       {n2::HostRunningLock::Holder::Host, n2::HostRunningLock::Holder::Installer}) {
    n2::HostRunningLock taken(holder, n2::HostRunningLock::Start::Later);
    EXPECT_FALSE(taken.tryTake());
    EXPECT_EQ(taken.blocker(), n2::RunningProgram::Unknown);
    EXPECT_EQ(taken.error(), why);
  }

  EXPECT_EQ(sequence().run(false), InstallOutcome::Failed);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(alertText(0),
            "Installation Failed | Corvia Prime could not be installed in the "
            "Applications folder.\r\rWhether Corvia is running cannot be told: " +
                why + ". Nothing was installed. | OK");
  EXPECT_EQ(recorder.verbs(), QStringList{"check " + root});
  EXPECT_EQ(listing(root), before);
  EXPECT_EQ(QDir(n2::fm::tmpDirPath()).entryList({"payload-*"}, QDir::AllEntries | QDir::Hidden),
            QStringList());
}

TEST_F(InstallSequenceTest, DeclinedAgreementUnpacksNothing) {
  acceptAgreement = false;
  const QStringList tmpBefore = listing(n2::fm::tmpDirPath());
  EXPECT_EQ(sequence().run(true), InstallOutcome::Declined);
  EXPECT_EQ(agreements, 1);
  EXPECT_TRUE(recorder.verbs().isEmpty());
  EXPECT_EQ(elevator->asks, 0);
  EXPECT_EQ(listing(n2::fm::tmpDirPath()), tmpBefore);
  EXPECT_EQ(listing(root), QStringList());
  EXPECT_TRUE(ui.alerts.empty());
  EXPECT_EQ(logouts, 1);
}

// Passes every verb on, after spoiling the unpacked bundle the way `spoil` says.
class SpoilingHelper : public InstallHelper {
 public:
  SpoilingHelper(InstallHelper& inner, std::function<void(const QString& staging)> spoil)
      : m_inner(inner), m_spoil(std::move(spoil)) {}
  HelperReply check(const QString& root) override { return m_inner.check(root); }
  HelperReply installFromStaging(const QString& root, const QString& staging,
                                 const n2::HostRunningLock& hostLock) override {
    m_spoil(staging);
    return m_inner.installFromStaging(root, staging, hostLock);
  }
  HelperReply removeOldBundle(const QString& root, const QString& name) override {
    return m_inner.removeOldBundle(root, name);
  }
  HelperReply removeEdition(const QString& root, const QString& name) override {
    return m_inner.removeEdition(root, name);
  }

 private:
  InstallHelper& m_inner;
  std::function<void(const QString&)> m_spoil;
};

TEST_F(InstallSequenceTest, FailuresAlertKeepTheOldBundleAndFailTheRun) {
  const std::string sound = zipBytes(smallBundle());
  std::vector<ZipItem> disagreeing = smallBundle();
  disagreeing[1].localName = "Corvia Prime.app/corviX";  // the program, named otherwise locally
  std::vector<ZipItem> notExecutable = smallBundle();
  notExecutable[1].mode = S_IFREG | 0644;
  const QString program = "/Corvia Prime.app/corvia";
  const struct {
    const char* what;
    std::string archive;
    QString failingVerb;  // answered Failed by the scripted helper; empty: the real helper
    std::function<void(const QString&)> spoilStaging;  // between unpacking and the helper
    QString detail;                                    // part of the alert's message
  } cases[] = {
      {"archive leaving the bundle",
       zipBytes({zipFolder("Corvia Prime.app/"), zipLink("Corvia Prime.app/etc", "/etc")}),
       {},
       {},
       "outside"},
      {"archive without the bundle", zipBytes({}), {}, {}, "does not hold \"Corvia Prime.app\""},
      {"archive without its central directory",
       sound.substr(0, sound.size() - 40),
       {},
       {},
       "no central directory"},
      {"archive whose local and central headers disagree",
       zipBytes(disagreeing),
       {},
       {},
       "names another file"},
      {"archive whose program is not executable",
       zipBytes(notExecutable),
       {},
       {},
       "is not an executable file"},
      {"unpacked program no longer executable",
       sound,
       {},
       [program](const QString& staging) {
         ::chmod(QFile::encodeName(staging + program).constData(), 0644);
       },
       "not an executable file"},
      {"install fails", sound, "install-from-staging", {}, "disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app/old"));
    ASSERT_TRUE(QDir().mkpath(root + "/Corvia.app"));
    const QStringList before = listing(root);
    ui.alerts.clear();
    logouts = windowShown = 0;
    dock.clear();
    launches.clear();
    ASSERT_TRUE(writeFile(archive, c.archive));
    ScriptedHelper scripted;
    if (!c.failingVerb.isEmpty()) {
      const QString verb = c.failingVerb, detail = c.detail;
      scripted.answer = [verb, detail](const QString& v) {
        return replyOf(v == verb ? HelperReply::Status::Failed : HelperReply::Status::Ok, detail);
      };
    }
    SpoilingHelper spoiling(recorder, c.spoilStaging);
    InstallHelper* helper = !c.failingVerb.isEmpty() ? static_cast<InstallHelper*>(&scripted)
                            : c.spoilStaging         ? static_cast<InstallHelper*>(&spoiling)
                                                     : nullptr;
    const InstallOutcome outcome = sequence(helper).run(true);
    EXPECT_EQ(outcome, InstallOutcome::Failed);
    ASSERT_EQ(ui.alerts.size(), 1u);
    const n2::Alert& last = ui.alerts.back();
    EXPECT_EQ(last.messageText, "Installation Failed");
    EXPECT_TRUE(last.informativeText.contains(c.detail)) << last.informativeText.toStdString();
    // The old install as it was, older edition included; nothing added, started or docked.
    EXPECT_EQ(listing(root), before);
    EXPECT_TRUE(dock.isEmpty());
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_EQ(windowShown, 1);
    EXPECT_EQ(logouts, 1);
  }
  // No unpacking folder is left behind by any of them.
  EXPECT_EQ(QDir(n2::fm::tmpDirPath()).entryList({"payload-*"}, QDir::AllEntries | QDir::Hidden),
            QStringList());

  // A failure whose words carry a line break (a name from the archive or the root) is logged on
  // one line, quoted: it cannot pass for a line of the installer's own.
  QDir(root).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app/old"));
  ASSERT_TRUE(QDir().mkpath(root + "/Corvia.app"));
  ASSERT_TRUE(writeFile(archive, sound));
  for (const QString verb : {"install-from-staging", "remove-edition"}) {
    SCOPED_TRACE(verb.toStdString());
    ScriptedHelper forging;
    forging.answer = [verb](const QString& v) {
      return replyOf(v == verb ? HelperReply::Status::Failed : HelperReply::Status::Ok,
                     "cannot write \"a\n--- installed\"");
    };
    n2::testing::CapturedLog log;
    sequence(&forging).run(true);
    EXPECT_TRUE(log.contains("cannot write")) << log.lines().join("\n").toStdString();
    for (const QString& line : log.lines()) {
      EXPECT_FALSE(line.startsWith("--- installed")) << line.toStdString();
      if (line.contains("cannot write")) {
        EXPECT_TRUE(line.contains("\"cannot write \\\"a\\x0A--- installed\\\"\""))
            << line.toStdString();
      }
    }
  }
}

TEST_F(InstallSequenceTest, AnOlderEditionThatCannotBeRemovedLeavesTheInstallSucceeded) {
  ASSERT_TRUE(QDir().mkpath(root + "/Corvia.app"));
  ScriptedHelper scripted;
  scripted.answer = [](const QString& verb) {
    return replyOf(verb == "remove-edition" ? HelperReply::Status::Failed : HelperReply::Status::Ok,
                   "busy");
  };
  const InstallOutcome outcome = sequence(&scripted).run(true);
  EXPECT_EQ(outcome, InstallOutcome::Completed);
  EXPECT_EQ(scripted.verbs(), (QStringList{"check", "install-from-staging", "remove-edition"}));
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(alertText(0), succeeded());
  EXPECT_EQ(alertText(1),
            "Older Edition Not Removed | Corvia Prime has been installed, but the older edition "
            "Corvia could not be removed from the Applications folder.\r\rbusy | OK");
  EXPECT_EQ(ui.alerts[1].style, n2::AlertStyle::Warning);
  // Still the ending of a completed install: started, docked, signed out, no installer window.
  EXPECT_EQ(launches.size(), 1);
  EXPECT_EQ(dock.size(), 1);
  EXPECT_EQ(windowShown, 0);
  EXPECT_EQ(logouts, 1);
  EXPECT_EQ(defaults.stringForKey("message"), "");
}

TEST_F(InstallSequenceTest, TheSuccessAlertNamesTheRootAndWhatTheDockStepSaid) {
  // The Dock step runs before the alert; one with nothing to say adds no paragraph.
  for (const QString& said : {QString("Its entry is in the menu."), QString()}) {
    SCOPED_TRACE(said.toStdString());
    ui.alerts.clear();
    dock.clear();
    dockSentence = said;
    ASSERT_EQ(sequence().run(false), InstallOutcome::Completed) << alertText(0).toStdString();
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(alertText(0), succeeded());
    EXPECT_TRUE(alertText(0).contains("(" + root + ")")) << alertText(0).toStdString();
    EXPECT_EQ(dock, QStringList{root + "/Corvia Prime.app"});
  }
}

// The download that was cut short: the real payload less its last 3,000 bytes, over a working
// install of the real payload. The working install stays exactly as it was.
TEST_F(InstallSequenceTest, RealPayloadCutShortKeepsTheWorkingInstall) {
  if (!QFileInfo::exists(QUILLON_PAYLOAD_ZIP)) GTEST_SKIP() << "no payload built";
  archive = QUILLON_PAYLOAD_ZIP;
  ASSERT_EQ(sequence().run(false), InstallOutcome::Completed) << alertText(0).toStdString();
  const QString b = root + "/Corvia Prime.app";
  ASSERT_TRUE(QFileInfo(b + "/corvia").isExecutable());
  const QStringList working = listing(root);

  QFile whole(QUILLON_PAYLOAD_ZIP);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  ASSERT_GT(bytes.size(), 3000);
  archive = work.path() + "/cut-bin.zip";
  ASSERT_TRUE(writeFile(archive, bytes.left(bytes.size() - 3000).toStdString()));
  ui.alerts.clear();
  dock.clear();
  logouts = windowShown = 0;

  EXPECT_EQ(sequence().run(true), InstallOutcome::Failed);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "Installation Failed");
  EXPECT_TRUE(ui.alerts[0].informativeText.contains("no central directory"))
      << ui.alerts[0].informativeText.toStdString();
  EXPECT_EQ(listing(root), working);
  EXPECT_TRUE(QFileInfo(b + "/corvia").isExecutable());
  EXPECT_TRUE(dock.isEmpty());
  EXPECT_TRUE(launches.isEmpty());
  EXPECT_EQ(windowShown, 1);
}

TEST_F(InstallSequenceTest, AnExceptionShowsItsAlertAndAborts) {
  ScriptedHelper throwing;
  throwing.answer = [](const QString& verb) -> HelperReply {
    if (verb == "check") throw std::runtime_error("helper broke");
    return replyOf(HelperReply::Status::Ok);
  };
  const struct {
    const char* what;
    bool throwInDock;
    InstallHelper* helper;
    QString alert;
  } cases[] = {
      {"in a step on the main thread", true, nullptr,
       "NSInternalInconsistencyException | dock broke\r\rdock broke | Quit"},
      {"on the worker thread", false, &throwing,
       "std::runtime_error | helper broke\r\rhelper broke | Quit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.alerts.clear();
    logouts = 0;
    dockThrows = c.throwInDock;
    EXPECT_EQ(sequence(c.helper).run(false), InstallOutcome::Aborted);
    EXPECT_EQ(alertText(ui.alerts.size() - 1), c.alert);
    EXPECT_EQ(ui.alerts.back().style, n2::AlertStyle::Critical);
    EXPECT_EQ(logouts, 1);
  }
}

TEST_F(InstallSequenceTest, NoFixedNamesAreMadeOrRemoved) {
  // The runner's old error file in the current folder, and decoys at the fixed names that were
  // once removed from the shared temporary folder.
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work.path()));
  ASSERT_TRUE(writeFile(work.path() + "/1", "not ours"));
  const QString shared = QDir::tempPath();
  ASSERT_TRUE(QDir().mkpath(shared + "/bin/keep"));
  ASSERT_TRUE(QDir().mkpath(shared + "/bin64"));

  EXPECT_EQ(sequence().run(true), InstallOutcome::Completed) << alertText(0).toStdString();
  QDir::setCurrent(cwd);
  EXPECT_TRUE(QFileInfo::exists(work.path() + "/1"));
  EXPECT_TRUE(QFileInfo::exists(shared + "/bin/keep"));
  EXPECT_TRUE(QFileInfo::exists(shared + "/bin64"));
  EXPECT_FALSE(QFileInfo::exists(shared + "/test.txt"));
  EXPECT_FALSE(QFileInfo::exists(n2::fm::tmpDirPath() + "/test.txt"));
  QDir(shared + "/bin").removeRecursively();
  QDir(shared + "/bin64").removeRecursively();
}

TEST_F(InstallSequenceTest, AnUnusableTemporaryFolderFailsTheRunWithItsAlert) {
  // The process's private folder is gone and no new one can be made: the temporary folder is a
  // file.
  const QByteArray tmpdir = qgetenv("TMPDIR");
  QDir(n2::fm::tmpDirPath()).removeRecursively();
  ASSERT_TRUE(writeFile(work.path() + "/not-a-folder", "x"));
  qputenv("TMPDIR", QFile::encodeName(work.path() + "/not-a-folder"));
  const InstallOutcome outcome = sequence().run(true);
  qputenv("TMPDIR", tmpdir);

  EXPECT_EQ(outcome, InstallOutcome::Failed);
  EXPECT_EQ(alertText(0), "tmp directory | tmp directory is not writable. | OK");
  EXPECT_EQ(agreements, 0);
  EXPECT_TRUE(recorder.verbs().isEmpty());
  EXPECT_EQ(logouts, 1);
}

// The temporary folder on a small disk that fills up while the payload is unpacked, over a
// working install: the run fails saying why, and the working install stays as it was.
TEST_F(InstallSequenceTest, AFullTemporaryFolderFailsTheRunAndKeepsTheWorkingInstall) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  ASSERT_EQ(sequence().run(false), InstallOutcome::Completed) << alertText(0).toStdString();
  const QStringList working = listing(root);
  std::vector<ZipItem> items = smallBundle();
  for (int i = 0; i < 4; ++i)
    items.push_back(zipFile("Corvia Prime.app/lib" + std::to_string(i) + ".so",
                            std::string(100 * 1024, char('a' + i)), 0755));
  useArchive(items);
  ui.alerts.clear();
  dock.clear();
  logouts = windowShown = 0;

  // Room for the archive's private copy, not for its files as well.
  n2::testing::SmallDisk disk(work.path() + "/small-tmp", 600 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  const QByteArray tmpdir = qgetenv("TMPDIR");
  QDir(n2::fm::tmpDirPath()).removeRecursively();
  qputenv("TMPDIR", QFile::encodeName(disk.folder()));
  const InstallOutcome outcome = sequence().run(true);
  QDir(n2::fm::tmpDirPath()).removeRecursively();
  qputenv("TMPDIR", tmpdir);

  EXPECT_EQ(outcome, InstallOutcome::Failed);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "Installation Failed");
  EXPECT_TRUE(ui.alerts[0].informativeText.contains("No space left on device"))
      << ui.alerts[0].informativeText.toStdString();
  EXPECT_EQ(listing(root), working);
  EXPECT_TRUE(dock.isEmpty());
  EXPECT_TRUE(launches.isEmpty());
  EXPECT_EQ(windowShown, 1);
}

// Takes the host's lock when the root is checked, as a host does (started by the user after
// the installer's own start) or as another installer does while it swaps its bundle in.
class HostStartingHelper : public InstallHelper {
 public:
  explicit HostStartingHelper(
      InstallHelper& inner, n2::HostRunningLock::Holder holder = n2::HostRunningLock::Holder::Host)
      : m_inner(inner), m_holder(holder) {}
  HelperReply check(const QString& root) override {
    host = std::make_unique<n2::HostRunningLock>(m_holder);
    return m_inner.check(root);
  }
  HelperReply installFromStaging(const QString& root, const QString& staging,
                                 const n2::HostRunningLock& hostLock) override {
    return m_inner.installFromStaging(root, staging, hostLock);
  }
  HelperReply removeOldBundle(const QString& root, const QString& name) override {
    return m_inner.removeOldBundle(root, name);
  }
  HelperReply removeEdition(const QString& root, const QString& name) override {
    return m_inner.removeEdition(root, name);
  }
  std::unique_ptr<n2::HostRunningLock> host;

 private:
  InstallHelper& m_inner;
  n2::HostRunningLock::Holder m_holder;
};

// A host started meanwhile, or another installer swapping its bundle in, keeps the installed
// bundle as it is; each is told as what it is.
TEST_F(InstallSequenceTest, AHostStartedMeanwhileKeepsItsBundle) {
  const struct {
    n2::HostRunningLock::Holder holder;
    const char* told;
  } cases[] = {
      {n2::HostRunningLock::Holder::Host, "Corvia is running"},
      {n2::HostRunningLock::Holder::Installer, "Another installation is under way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app/old"));
    const QStringList before = listing(root);
    RecordingHelper recording(client);
    HostStartingHelper starting(recording, c.holder);
    ui.alerts.clear();
    EXPECT_EQ(sequence(&starting).run(true), InstallOutcome::Failed);
    ASSERT_TRUE(starting.host && starting.host->isHeld());
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Installation Failed");
    EXPECT_TRUE(ui.alerts[0].informativeText.contains(c.told))
        << ui.alerts[0].informativeText.toStdString();
    EXPECT_EQ(recording.verbs(), QStringList{"check " + root});
    EXPECT_EQ(listing(root), before);
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_EQ(QDir(n2::fm::tmpDirPath()).entryList({"payload-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());

    // Once it has ended, the next run installs.
    starting.host.reset();
    ui.alerts.clear();
    ASSERT_EQ(sequence().run(false), InstallOutcome::Completed) << alertText(0).toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/Corvia Prime.app/old"));
  }
}

// Passes every verb on to the real helper and kills it (SIGKILL) at its swap: before it, after
// it with its answer lost, or after it answered, before it removes the old bundle.
class KillingHelper : public InstallHelper {
 public:
  enum class When { BeforeTheSwap, BeforeItsAnswer, BeforeTheRemoval };
  KillingHelper(InstallHelper& inner, FakeElevator& elevator, When when)
      : m_inner(inner), m_elevator(elevator), m_when(when) {}
  HelperReply check(const QString& root) override { return m_inner.check(root); }
  HelperReply installFromStaging(const QString& root, const QString& staging,
                                 const n2::HostRunningLock& hostLock) override {
    if (m_when == When::BeforeTheSwap) return killed();
    const HelperReply swapped = m_inner.installFromStaging(root, staging, hostLock);
    if (m_when == When::BeforeItsAnswer) return killed();
    kill();
    return swapped;
  }
  HelperReply removeOldBundle(const QString& root, const QString& name) override {
    return m_inner.removeOldBundle(root, name);
  }
  HelperReply removeEdition(const QString& root, const QString& name) override {
    return m_inner.removeEdition(root, name);
  }

 private:
  // Killed, and dead (not yet reaped: the client does that) before the run goes on.
  void kill() {
    const pid_t pid = m_elevator.lastStarted;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT), 0);
  }
  HelperReply killed() {
    kill();
    return replyOf(HelperReply::Status::Interrupted,
                   "The install helper stopped before it answered.");
  }
  InstallHelper& m_inner;
  FakeElevator& m_elevator;
  When m_when;
};

// The helper killed at its swap: the run tells what the root holds, the host starts only on a
// bundle that is in place, and what the killed helper left goes at the next run.
TEST_F(InstallSequenceTest, AHelperKilledAtItsSwapIsToldAsTheDiskHoldsIt) {
  using When = KillingHelper::When;
  const struct {
    const char* what;
    When when;
    InstallOutcome outcome;
    QString told;  // part of the run's alert
  } cases[] = {
      {"before the swap", When::BeforeTheSwap, InstallOutcome::Failed,
       "could not be installed in the Applications folder.\r\rThe install helper stopped before "
       "it answered."},
      {"after the swap, its answer lost", When::BeforeItsAnswer, InstallOutcome::Completed,
       "Installed; the install helper stopped once the new bundle was in place: what is left of "
       "the old bundle in " +
           root + " is removed at the next installation."},
      {"after the swap, before the old bundle's removal", When::BeforeTheRemoval,
       InstallOutcome::Completed,
       "Installed; could not remove the old bundle " + root + "/.Corvia Prime.app.old-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app/old"));
    ui.alerts.clear();
    launches.clear();
    client.stop();
    KillingHelper killing(client, *elevator, c.when);
    EXPECT_EQ(sequence(&killing).run(true), c.outcome);
    ASSERT_FALSE(ui.alerts.empty());
    EXPECT_TRUE(ui.alerts[0].informativeText.contains(c.told))
        << ui.alerts[0].informativeText.toStdString();
    const bool installed = c.outcome == InstallOutcome::Completed;
    EXPECT_EQ(ui.alerts[0].messageText,
              installed ? "Installation Succeeded" : "Installation Failed");
    EXPECT_EQ(QFileInfo::exists(root + "/Corvia Prime.app/old"), !installed);
    EXPECT_EQ(QFileInfo::exists(root + "/Corvia Prime.app/corvia"), installed);
    EXPECT_EQ(launches.size(), installed ? 1 : 0);

    // The next installer's run: whatever the killed helper left in the root goes.
    client.stop();
    ui.alerts.clear();
    ASSERT_EQ(sequence().run(false), InstallOutcome::Completed) << alertText(0).toStdString();
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Corvia Prime.app"});
  }
}

// Passes every verb on to the real helper, but cuts the swap between its two renames, as on a file
// system that cannot exchange (the verb run here, then the helper killed): no bundle is in place
// then. Notes what holds the running-host lock when the run asks a check after that.
class CuttingHelper : public InstallHelper {
 public:
  CuttingHelper(InstallHelperClient& inner, FakeElevator& elevator)
      : m_inner(inner), m_elevator(elevator) {}
  bool refuseRightsAfterTheCut = false;
  QStringList verbs;
  n2::RunningProgram lockAtTheRepair = n2::RunningProgram::Unknown;

  HelperReply check(const QString& root) override {
    verbs << "check";
    if (m_cut) lockAtTheRepair = n2::HostRunningLock::running();
    return m_inner.check(root);
  }
  HelperReply installFromStaging(const QString& root, const QString& staging,
                                 const n2::HostRunningLock& hostLock) override {
    verbs << "install-from-staging";
    struct Cut {};
    helper::Context context = helper::processContext();
    context.useExchange = false;
    context.betweenRenames = [] { throw Cut{}; };
    try {
      helper::installFromStaging(
          context, QFile::encodeName(root).toStdString(), QFile::encodeName(staging).toStdString(),
          ::dup(hostLock.descriptor()),
          QFile::encodeName(n2::HostRunningLock::lockFilePath()).toStdString());
    } catch (const Cut&) {
      m_cut = true;
    }
    const pid_t pid = m_elevator.lastStarted;
    if (pid > 0) ::kill(pid, SIGKILL);
    m_inner.stop();  // as the client does once its helper has stopped
    m_elevator.refuse = refuseRightsAfterTheCut;
    return replyOf(HelperReply::Status::Interrupted,
                   "The install helper stopped before it answered.");
  }
  HelperReply removeOldBundle(const QString& root, const QString& name) override {
    verbs << "remove-old-bundle";
    return m_inner.removeOldBundle(root, name);
  }
  HelperReply removeEdition(const QString& root, const QString& name) override {
    return m_inner.removeEdition(root, name);
  }

 private:
  InstallHelperClient& m_inner;
  FakeElevator& m_elevator;
  bool m_cut = false;
};

// A swap cut between its two renames leaves no bundle in place: the run has a new helper put the
// whole one it left in place, still holding the lock (no host starts on an empty root meanwhile),
// and tells what the root then holds. Rights refused for that: the run fails, saying that no
// Corvia is in place until the next installation, which puts it in place.
TEST_F(InstallSequenceTest, ASwapCutBetweenItsRenamesIsPutRightBeforeTheLockGoes) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "rights refused for the repair" : "rights granted");
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app"));
    ASSERT_TRUE(writeFile(root + "/Corvia Prime.app/corvia", "#!/bin/sh\necho old\n"));
    ::chmod(QFile::encodeName(root + "/Corvia Prime.app/corvia").constData(), 0755);
    ui.alerts.clear();
    launches.clear();
    client.stop();
    elevator->refuse = false;
    const int asksBefore = elevator->asks;
    CuttingHelper cutting(client, *elevator);
    cutting.refuseRightsAfterTheCut = refused;
    const InstallOutcome outcome = sequence(&cutting).run(true);
    elevator->refuse = false;
    EXPECT_EQ(cutting.verbs, (QStringList{"check", "install-from-staging", "check"}));
    EXPECT_EQ(cutting.lockAtTheRepair, n2::RunningProgram::Installation);
    EXPECT_EQ(elevator->asks - asksBefore, 2);
    ASSERT_FALSE(ui.alerts.empty());
    const QString told = ui.alerts[0].informativeText;
    if (!refused) {
      EXPECT_EQ(outcome, InstallOutcome::Completed);
      EXPECT_TRUE(
          told.contains("Installed; the install helper stopped before it put the new "
                        "bundle in place, which was done after it."))
          << told.toStdString();
      EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{"Corvia Prime.app"});
      EXPECT_EQ(launches.size(), 1);
    } else {
      EXPECT_EQ(outcome, InstallOutcome::Failed);
      EXPECT_TRUE(
          told.contains("The install helper stopped before it answered.\r\rNo Corvia is "
                        "in place in " +
                        root +
                        ", and none starts until the next installation puts back the "
                        "one the install helper left: Administrator rights were not "
                        "granted."))
          << told.toStdString();
      EXPECT_FALSE(QFileInfo::exists(root + "/Corvia Prime.app"));
      EXPECT_TRUE(launches.isEmpty());
      // The next run puts it right, and installs.
      client.stop();
      ui.alerts.clear();
      ASSERT_EQ(sequence().run(false), InstallOutcome::Completed) << alertText(0).toStdString();
      EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{"Corvia Prime.app"});
    }
    EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::None);
    QFile program(root + "/Corvia Prime.app/corvia");
    if (program.open(QIODevice::ReadOnly)) {
      EXPECT_EQ(program.readAll(), "#!/bin/sh\nexit 0\n");
    }
  }
}

// `levels` folders of `width` letters below `at`, made and entered through open folders; the
// deepest one's descriptor.
int deepFolder(int at, int levels, int width) {
  int fd = ::dup(at);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    const std::string name(std::size_t(width), char('a' + i % 26));
    ::mkdirat(fd, name.c_str(), 0755);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  return fd;
}

// An archive holding a megabyte of zeros under a path of 4.9 KB in 21 levels (as one of 76 KB
// holds 64 MiB): refused for its name before anything is written, and nothing of it stays; an
// interrupted run's unpacking folder as deep (the installer killed while it wrote) goes at the
// next run.
TEST_F(InstallSequenceTest, ADeepArchiveLeavesNothingAfterItsRefusalNorAfterAnInterruptedRun) {
  std::string deep = "Corvia Prime.app/";
  for (int i = 0; i < 21; ++i) deep.append(230, char('a' + i)).push_back('/');
  deep += "zero.bin";
  std::vector<ZipItem> items = smallBundle();
  ZipItem zeros = zipFile(deep, std::string(1u << 20, '\0'));
  zeros.deflated = true;
  items.push_back(zeros);
  const std::string bytes = zipBytes(items);
  ASSERT_LT(bytes.size(), 20'000u);
  ASSERT_TRUE(writeFile(archive, bytes));
  const QString tmp = n2::fm::tmpDirPath();
  const QStringList tmpBefore = listing(tmp);

  EXPECT_EQ(sequence().run(false), InstallOutcome::Failed);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_TRUE(ui.alerts[0].informativeText.contains("name too long"))
      << ui.alerts[0].informativeText.left(300).toStdString();
  EXPECT_EQ(listing(tmp), tmpBefore);
  EXPECT_EQ(QDir(tmp).entryList({"payload-*"}, QDir::AllEntries | QDir::Hidden), QStringList());

  // What a killed run left: a 64 MiB file beyond PATH_MAX in an ended installer's folder.
  const QFileInfo own(tmp);
  const QString ended = own.dir().filePath(own.fileName().chopped(6) + "k1lled");
  ASSERT_TRUE(QDir().mkpath(ended + "/payload-abc123/Corvia Prime.app"));
  ::chmod(QFile::encodeName(ended).constData(), 0700);
  {
    const int bundle =
        ::open(QFile::encodeName(ended + "/payload-abc123/Corvia Prime.app").constData(),
               O_RDONLY | O_DIRECTORY);
    const int bottom = deepFolder(bundle, 21, 230);
    ::close(bundle);
    ASSERT_GE(bottom, 0);
    const int file = ::openat(bottom, "zero.bin", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::ftruncate(file, off_t(64) << 20), 0);
    ::close(file);
    ::close(bottom);
  }
  useArchive(smallBundle());
  ui.alerts.clear();
  n2::testing::CapturedLog log;
  ASSERT_EQ(sequence().run(false), InstallOutcome::Completed) << alertText(0).toStdString();
  EXPECT_FALSE(QFileInfo::exists(ended)) << log.lines().join("\n").toStdString();
  EXPECT_TRUE(log.contains("--- removed what an interrupted install left: " + ended));
}

// Passes every verb on; the copy fails, after a disk that holds a file and cannot be written
// any more was mounted inside the unpacking folder: that part of it cannot be removed.
class StuckStagingHelper : public InstallHelper {
 public:
  explicit StuckStagingHelper(InstallHelper& inner) : m_inner(inner) {}
  HelperReply check(const QString& root) override { return m_inner.check(root); }
  HelperReply installFromStaging(const QString&, const QString& staging,
                                 const n2::HostRunningLock&) override {
    disk = std::make_unique<n2::testing::SmallDisk>(staging + "/stuck", 64 * 1024);
    writeFile(staging + "/stuck/kept.bin", std::string(3000, 'k'));
    ::mount("tmpfs", QFile::encodeName(staging + "/stuck").constData(), "tmpfs",
            MS_REMOUNT | MS_RDONLY, nullptr);
    return replyOf(HelperReply::Status::Failed, "The copy failed.");
  }
  HelperReply removeOldBundle(const QString& root, const QString& name) override {
    return m_inner.removeOldBundle(root, name);
  }
  HelperReply removeEdition(const QString& root, const QString& name) override {
    return m_inner.removeEdition(root, name);
  }
  std::unique_ptr<n2::testing::SmallDisk> disk;

 private:
  InstallHelper& m_inner;
};

TEST_F(InstallSequenceTest, WhatCannotBeRemovedIsNamedWithItsSizeInTheAlert) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  StuckStagingHelper stuck(recorder);
  n2::testing::CapturedLog log;
  EXPECT_EQ(sequence(&stuck).run(false), InstallOutcome::Failed);
  ASSERT_TRUE(stuck.disk && stuck.disk->isMounted());
  ASSERT_EQ(ui.alerts.size(), 1u);
  const QString text = ui.alerts[0].informativeText;
  EXPECT_TRUE(text.contains("The copy failed.")) << text.toStdString();
  const QString staging = stuck.disk->folder().chopped(int(sizeof("/stuck") - 1));
  EXPECT_TRUE(text.contains("What was unpacked could not be removed: " + staging + " (3.00 KB)"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("stuck/kept.bin: Read-only file system")) << text.toStdString();
  EXPECT_TRUE(log.contains("cannot remove what was unpacked"));
  stuck.disk.reset();
  EXPECT_TRUE(QDir(staging).removeRecursively());
}

// What interrupted installs left (the helper killed while copying, or between the swap and the
// removal of the old bundle; the installer killed after handing its unpacked bundle over) goes
// at the next run, with a log line; a running installer's unpacked bundle stays.
TEST_F(InstallSequenceTest, WhatAnInterruptedInstallLeftIsRemovedAtTheNextRun) {
  const QString copy = root + "/.Corvia Prime.app.new-k1lledCopy";
  const QString swap = root + "/.Corvia Prime.app.old-k1lledSwap";
  ASSERT_TRUE(QDir().mkpath(root + "/Corvia Prime.app"));
  ASSERT_TRUE(writeFile(root + "/Corvia Prime.app/corvia", "#!/bin/sh\n"));
  ::chmod(QFile::encodeName(root + "/Corvia Prime.app/corvia").constData(), 0755);
  ASSERT_TRUE(QDir().mkpath(copy + "/plugins"));
  ASSERT_TRUE(writeFile(copy + "/corvia", "part of a program"));
  ::chmod(QFile::encodeName(copy).constData(), 0700);  // as the helper makes it
  ASSERT_TRUE(QDir().mkpath(swap + "/resources"));

  const QFileInfo own(n2::fm::tmpDirPath());
  const QString prefix = own.fileName().chopped(6);  // mkdtemp's six letters
  const QString ended = own.dir().filePath(prefix + "ended1");
  const QString running = own.dir().filePath(prefix + "runs01");
  for (const QString& folder : {ended, running}) {
    ASSERT_TRUE(QDir().mkpath(folder + "/payload-abc123/Corvia Prime.app/plugins"));
    ASSERT_TRUE(writeFile(folder + "/payload-abc123/Corvia Prime.app/corvia", "program"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
  }
  // The running installer holds its folder (the kernel's lock on it).
  const int held =
      ::open(QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  n2::testing::CapturedLog log;
  ASSERT_EQ(sequence().run(false), InstallOutcome::Completed) << alertText(0).toStdString();
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Corvia Prime.app"});
  EXPECT_FALSE(QFileInfo::exists(ended));
  EXPECT_TRUE(QFileInfo::exists(running + "/payload-abc123/Corvia Prime.app/corvia"));
  EXPECT_TRUE(log.contains(".Corvia Prime.app.new-k1lledCopy"))
      << log.lines().join("\n").toStdString();
  EXPECT_TRUE(log.contains(".Corvia Prime.app.old-k1lledSwap"));
  EXPECT_TRUE(log.contains("--- removed what an interrupted install left: " + ended));
  ::close(held);
  QDir(running).removeRecursively();
}

// The private temporary folders of installers ended by a signal go whole, empty or not, and
// nothing else does: not a running installer's (it holds its folder), nor what is not such a
// folder of this program's and this user's alone. An installer's own folder is held while it
// runs and goes whole at its end.
TEST(PrivateTemporaryFolders, EndedInstallersFoldersGoWholeAndNothingElse) {
  setUpProcess();
  const QFileInfo own(n2::fm::tmpDirPath());
  const QString tmp = own.path();
  const QString prefix = own.fileName().chopped(6);  // "<program>-", then mkdtemp's six letters
  QTemporaryDir elsewhere(testRoot() + QStringLiteral("/elsewhere-XXXXXX"));
  ASSERT_TRUE(writeFile(elsewhere.path() + "/precious", "keep"));
  auto privateFolder = [&](const QString& name) {
    const bool made = QDir().mkpath(tmp + "/" + name);
    ::chmod(QFile::encodeName(tmp + "/" + name).constData(), 0700);
    return made;
  };
  const struct {
    QString name;
    std::function<bool(const QString& path)> make;
    bool removed;
  } cases[] = {
      {prefix + "ended1", [&](const QString&) { return privateFolder(prefix + "ended1"); }, true},
      {prefix + "ended2",
       [&](const QString& path) {
         return privateFolder(prefix + "ended2") && QDir().mkpath(path + "/payload-abc123/x") &&
                QDir().mkpath(path + "/deep/er") && writeFile(path + "/deep/er/file", "x") &&
                writeFile(path + "/test-abcdef.txt", "x");
       },
       true},
      {prefix + "runs01", [&](const QString&) { return privateFolder(prefix + "runs01"); }, false},
      {prefix + "shared",
       [&](const QString& path) {
         return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
       },
       false},
      {prefix + "linked", [&](const QString& path) { return QFile::link(elsewhere.path(), path); },
       false},
      {prefix + "afile1", [&](const QString& path) { return writeFile(path, "x"); }, false},
      {prefix + "seven07", [&](const QString&) { return privateFolder(prefix + "seven07"); },
       false},
      {prefix + "ab.c_d", [&](const QString&) { return privateFolder(prefix + "ab.c_d"); }, false},
      {"Other-abc123", [&](const QString&) { return privateFolder("Other-abc123"); }, false},
  };
  for (const auto& c : cases) ASSERT_TRUE(c.make(tmp + "/" + c.name)) << c.name.toStdString();
  // A running installer holds its folder.
  const int running = ::open(QFile::encodeName(tmp + "/" + prefix + "runs01").constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  // This installer's own folder, held, with what it holds.
  ASSERT_EQ(holdPrivateTemporaryFolder(), own.filePath());
  ASSERT_TRUE(QDir().mkpath(own.filePath() + "/sub/deeper"));
  ASSERT_TRUE(writeFile(own.filePath() + "/sub/deeper/file", "x"));

  removeInterruptedUnpackings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    struct stat st;
    EXPECT_EQ(::lstat(QFile::encodeName(tmp + "/" + c.name).constData(), &st) != 0, c.removed);
  }
  EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + "/precious"));
  EXPECT_TRUE(QFileInfo::exists(own.filePath() + "/sub/deeper/file"));
  ::close(running);

  // Held from another process's view, and the same folder at every call.
  const int probe =
      ::open(QFile::encodeName(own.filePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
  ::close(probe);
  EXPECT_EQ(holdPrivateTemporaryFolder(), own.filePath());
  // The installer's end: the folder goes whole.
  EXPECT_EQ(removePrivateTemporaryFolder(), QString());
  EXPECT_FALSE(QFileInfo::exists(own.filePath()));
}

TEST(InstallerArchives, OnlyPlainInstallerZipsAreRemoved) {
  setUpProcess();
  QTemporaryDir dir(testRoot() + "/downloads-XXXXXX");
  const QString d = dir.path();
  for (const char* name : {"N-1.zip", "N.ZIP", "N Mini.Zip", "xN.zip", "n.zip", "N.dmg", "N"})
    ASSERT_TRUE(writeFile(d + "/" + name, "x"));
  ASSERT_TRUE(QFile::link(d + "/N.dmg", d + "/N-2.zip"));
  ASSERT_TRUE(QDir().mkpath(d + "/N-3.zip/inside"));

  QStringList removed = removeInstallerArchives(d, {"N", "Other"});
  removed.sort();
  EXPECT_EQ(removed, (QStringList{"N Mini.Zip", "N-1.zip", "N.ZIP"}));
  QStringList left = QDir(d).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  left.sort();
  EXPECT_EQ(left, (QStringList{"N", "N-2.zip", "N-3.zip", "N.dmg", "n.zip", "xN.zip"}));
  EXPECT_TRUE(QFileInfo::exists(d + "/N-3.zip/inside"));
  EXPECT_EQ(removeInstallerArchives(d + "/missing", {"N"}), QStringList());
}

}  // namespace
}  // namespace quillon
