// corvia-install-helper through its client: the four verbs, everything they refuse, and when
// the client asks for rights. Root's rules are what the helper enforces when it runs as root;
// these tests run as root where they can, in folders of their own.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include <QScopeGuard>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HelperVerbs.h"
#include "InstallTestSupport.h"
#include "foundation/HostRunningLock.h"
#include "foundation/PrivilegedProtocol.h"
#include "install/InstallHelperClient.h"
#include "install/PayloadArchive.h"

namespace quillon {
namespace {

using namespace quillon::testing;
using Status = HelperReply::Status;

class InstallHelperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setUpProcess(); }

  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    root = work.path() + QStringLiteral("/Applications");
    ASSERT_TRUE(QDir().mkdir(root));
    ::chmod(QFile::encodeName(root).constData(), 0755);
    client.setHelperPath(helperProgram());
  }

  // An unpacked payload as the sequence makes it: a private folder holding the bundle.
  QString makeStaging(const std::vector<ZipItem>& items = smallBundle()) {
    stagings.push_back(std::make_unique<QTemporaryDir>(work.path() + "/staging-XXXXXX"));
    const std::string bytes = zipBytes(items);
    const UnpackResult r = unpackPayload(bytes.data(), bytes.size(), stagings.back()->path());
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    return stagings.back()->path();
  }

  // The helper started as the client starts it, with this test as its installer: the channel's
  // end is in `channel`, the greeting read.
  pid_t startHelper(int* channel) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    const pid_t pid = elevator->startPrivileged(helperProgram(), fds[1]);
    ::close(fds[1]);
    *channel = fds[0];
    n2::privileged::Reader hello;
    return hello.receive(fds[0]) ? pid : -1;
  }
  // Asks for an install of `staging` into the root, with the running-host lock.
  bool sendInstall(int channel, const QString& staging) {
    n2::privileged::Writer request;
    request.u32(3);
    for (const QString& word : {QStringLiteral("install-from-staging"), root, staging})
      request.bytes(QFile::encodeName(word).toStdString());
    return request.send(channel, hostLock->descriptor());
  }

  void makeOldBundle() {
    const QString old = root + "/Corvia Prime.app";
    ASSERT_TRUE(QDir().mkpath(old + "/open"));
    ::chmod(QFile::encodeName(old + "/open").constData(), 0777);
    ASSERT_TRUE(writeFile(old + "/old-marker", "old"));
  }

  QTemporaryDir work{testRoot() + QStringLiteral("/helper-XXXXXX")};
  QString root;
  std::shared_ptr<FakeElevator> elevator = std::make_shared<FakeElevator>();
  InstallHelperClient client{elevator};
  std::vector<std::unique_ptr<QTemporaryDir>> stagings;
  // Held as an installer holds it while it installs, and handed to the helper with its request.
  std::unique_ptr<n2::HostRunningLock> hostLock =
      std::make_unique<n2::HostRunningLock>(n2::HostRunningLock::Holder::Installer);
};

TEST_F(InstallHelperTest, CheckLeavesNoFileBehindAndMakesAMissingRoot) {
  ASSERT_TRUE(writeFile(root + "/keep", "x"));
  const QStringList before = listing(root);
  const HelperReply r = client.check(root);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(listing(root), before);
  EXPECT_FALSE(QFileInfo::exists("/Applications/CorviaTest"));

  const QString fresh = work.path() + "/corvia";
  ASSERT_TRUE(client.check(fresh).ok());
  EXPECT_TRUE(QFileInfo(fresh).isDir());
  EXPECT_EQ(modeOf(fresh) & 07777, 0755u);
  EXPECT_EQ(listing(fresh), QStringList());
}

// A helper that was killed leaves its work in the root under names only the helper makes; the
// next check removes them, unless a helper is at work there right then (it holds the root).
TEST_F(InstallHelperTest, CheckRemovesWhatAnInterruptedInstallLeftUnlessAHelperIsAtWork) {
  const QStringList leftovers = {".Corvia Prime.app.new-abcdefghij",
                                 ".Corvia Prime.app.old-ABCDEFGHIJ",
                                 ".corvia-install-check-0123456789"};
  ASSERT_TRUE(QDir().mkpath(root + "/" + leftovers[0] + "/plugins/Prostana.plugin"));
  ASSERT_TRUE(writeFile(root + "/" + leftovers[0] + "/corvia", "part"));
  ASSERT_TRUE(QDir().mkpath(root + "/" + leftovers[1]));
  ASSERT_TRUE(writeFile(root + "/" + leftovers[2], ""));
  // Names like them that no helper makes.
  for (const char* other : {".Corvia Prime.app.new-short", ".Corvia Prime.app.new-abcdefghi!",
                            "Corvia Prime.app.new-abcdefghij"})
    ASSERT_TRUE(QDir().mkpath(root + "/" + other));
  const QStringList all = listing(root);

  {
    const int held =
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const HelperReply busy = client.check(root);
    ::close(held);
    ASSERT_TRUE(busy.ok()) << busy.message.toStdString();
    EXPECT_EQ(busy.message, "");
    EXPECT_EQ(listing(root), all);
  }

  const HelperReply r = client.check(root);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  for (const QString& name : leftovers) {
    EXPECT_TRUE(r.message.contains(name)) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/" + name));
  }
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(InstallHelperTest, RefusesWhatIsNotOneOfItsVerbsOrNotSafe) {
  if (!runningAsRoot()) GTEST_SKIP() << "root's rules apply to a helper running as root";
  // Folders that are unsafe as install roots or on the way to one.
  const QString w = work.path();
  QDir().mkpath(w + "/real/Applications");
  QFile::link(w + "/real", w + "/link");
  QFile::link(root, w + "/root-link");
  QDir().mkpath(w + "/group-writable/Applications");
  ::chmod(QFile::encodeName(w + "/group-writable").constData(), 0775);
  QDir().mkpath(w + "/open-root");
  ::chmod(QFile::encodeName(w + "/open-root").constData(), 0757);
  // Shared like /tmp: the sticky bit lets a folder on the way through, never the root itself.
  QDir().mkpath(w + "/sticky-root");
  ::chmod(QFile::encodeName(w + "/sticky-root").constData(), 01777);
  QDir().mkpath(w + "/foreign-root");
  ASSERT_EQ(::chown(QFile::encodeName(w + "/foreign-root").constData(), 65534, 65534), 0);
  const QString staging = makeStaging();
  const QString openStaging = makeStaging();
  ::chmod(QFile::encodeName(openStaging).constData(), 0755);

  const QString nul = root + QChar(0) + "x";
  const struct {
    const char* what;
    QStringList words;
  } cases[] = {
      {"unknown verb", {"chmod", "-R", "0777", root}},
      {"no words", {}},
      {"too few words", {"check"}},
      {"too many words", {"check", root, "more"}},
      {"a NUL in a word", {"check", nul}},
      {"relative root", {"check", "../x"}},
      {"relative root 2", {"check", "opt/corvia"}},
      {"dot-dot in the root", {"check", root + "/../Applications"}},
      {"root through a link", {"check", w + "/link/Applications"}},
      {"root is a link", {"check", w + "/root-link"}},
      {"group-writable parent", {"check", w + "/group-writable/Applications"}},
      {"root others can write", {"check", w + "/open-root"}},
      {"root others can write, sticky", {"check", w + "/sticky-root"}},
      {"root of another user", {"check", w + "/foreign-root"}},
      {"edition dot-dot", {"remove-edition", root, "../x"}},
      {"edition with a folder", {"remove-edition", root, "Corvia.app/../x"}},
      {"edition not an older one", {"remove-edition", root, "Corvia Prime.app"}},
      {"edition in another case", {"remove-edition", root, "corvia.app"}},
      {"staging relative", {"install-from-staging", root, "staging"}},
      {"staging not private", {"install-from-staging", root, openStaging}},
      {"install into a link", {"install-from-staging", w + "/root-link", staging}},
      {"old bundle that is the bundle", {"remove-old-bundle", root, "Corvia Prime.app"}},
      {"old bundle dot-dot", {"remove-old-bundle", root, "../x"}},
      {"old bundle a probe's name",
       {"remove-old-bundle", root, ".corvia-install-check-0123456789"}},
      {"old bundle in a folder", {"remove-old-bundle", root, ".Corvia Prime.app.old-abcdefghij/x"}},
      {"old bundle in a root others can write",
       {"remove-old-bundle", w + "/open-root", ".Corvia Prime.app.old-abcdefghij"}},
  };
  const QStringList before = listing(w);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each with the running-host lock, which an install needs besides.
    const HelperReply r = client.request(root, c.words, hostLock->descriptor());
    EXPECT_EQ(r.status, Status::Refused) << r.message.toStdString();
    EXPECT_FALSE(r.message.isEmpty());
  }
  // A sound install without the lock.
  const HelperReply unlocked = client.request(root, {"install-from-staging", root, staging});
  EXPECT_EQ(unlocked.status, Status::Refused);
  EXPECT_EQ(unlocked.message, "The request carries no running-host lock.");
  EXPECT_EQ(listing(w), before);
}

TEST_F(InstallHelperTest, InstallSwapsInARootOwnedReadOnlyCopy) {
  makeOldBundle();
  const QString staging = makeStaging();
  const QStringList stagingBefore = listing(staging);
  const QDateTime start = QDateTime::currentDateTime().addSecs(-1);

  const HelperReply r = client.installFromStaging(root, staging, *hostLock);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  // The bundle it replaced stays beside it, under the hidden name the reply gives, until it is
  // removed in a step of its own.
  EXPECT_TRUE(r.oldBundle.startsWith(".Corvia Prime.app.old-")) << r.oldBundle.toStdString();
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{r.oldBundle, "Corvia Prime.app"}));
  EXPECT_TRUE(QFileInfo::exists(root + "/" + r.oldBundle + "/old-marker"));
  const HelperReply removed = client.removeOldBundle(root, r.oldBundle);
  ASSERT_TRUE(removed.ok()) << removed.message.toStdString();

  const QString b = root + "/Corvia Prime.app";
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Corvia Prime.app"});
  const QString owner = QString::number(::geteuid());
  EXPECT_EQ(listing(b), (QStringList{
                            "corvia f 0755 " + owner,
                            "libcorviahost.so f 0755 " + owner,
                            "plugins d 0755 " + owner,
                            "plugins/Prostana.plugin d 0755 " + owner,
                            "plugins/Prostana.plugin/Prostana.so f 0755 " + owner,
                            "plugins/host.so l 0777 " + owner,
                            "resources d 0755 " + owner,
                            "resources/RegExPattern.txt f 0644 " + owner,
                        }));
  EXPECT_EQ(modeOf(b) & 07777, 0755u);
  EXPECT_GE(QFileInfo(b).lastModified(), start);
  EXPECT_EQ(QFile::symLinkTarget(b + "/plugins/host.so"), b + "/libcorviahost.so");
  EXPECT_EQ(listing(staging), stagingBefore);  // read, never changed

  // A second install over it, with the first still there.
  const HelperReply again = client.installFromStaging(root, makeStaging(), *hostLock);
  ASSERT_TRUE(again.ok()) << again.message.toStdString();
  EXPECT_TRUE(QFileInfo::exists(b + "/corvia"));
  EXPECT_TRUE(QFileInfo::exists(root + "/" + again.oldBundle + "/corvia"));
}

// The installer ends (killed: its end of the channel and its copy of the lock go) while its
// helper waits to work in the root: the helper holds the lock on, so a host still sees an
// installation under way, then stops before any swap and lets it go. The root is as it was.
TEST_F(InstallHelperTest, AnInstallerThatEndsLeavesTheLockToItsHelperAndNothingSwapped) {
  makeOldBundle();
  const QString staging = makeStaging();
  const QStringList before = listing(root);
  // Another helper at work in the root keeps this one waiting.
  const int busy = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  int channel = -1;
  const pid_t helperPid = startHelper(&channel);
  ASSERT_GT(helperPid, 0);
  ASSERT_TRUE(sendInstall(channel, staging));
  // The installer is gone.
  ::close(channel);
  hostLock.reset();
  EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::Installation);

  ::close(busy);
  ASSERT_EQ(::waitpid(helperPid, nullptr, 0), helperPid);
  EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::None);
  EXPECT_EQ(listing(root), before);
}

// The installer found ended before the copy or during it (once the copy holds the program):
// nothing is swapped in. Ended once the swap is done, before it asked for the replaced bundle's
// removal: the helper finishes (the replaced bundle goes) and the next check says what it did.
TEST_F(InstallHelperTest, AnInstallerEndedBeforeTheSwapGetsNothingAfterItTheNextCheckIsTold) {
  auto copyHoldsTheProgram = [this] {
    for (const QString& name :
         QDir(root).entryList({".Corvia Prime.app.new-*"}, QDir::Dirs | QDir::Hidden))
      if (QFileInfo::exists(root + "/" + name + "/corvia")) return true;
    return false;
  };
  const std::string r = QFile::encodeName(root).toStdString();
  makeOldBundle();
  const QStringList before = listing(root);
  for (const std::function<bool()>& gone :
       {std::function<bool()>([] { return true; }), std::function<bool()>(copyHoldsTheProgram)}) {
    helper::Context context = helper::processContext();
    context.installerGone = gone;
    const helper::Outcome o = helper::installFromStaging(context, r, makeStaging().toStdString(),
                                                         ::dup(hostLock->descriptor()));
    EXPECT_EQ(o.status, HelperStatus::Failed);
    EXPECT_EQ(o.message,
              "The installer has ended: nothing was swapped in, the installed bundle stays as it "
              "was.");
    EXPECT_EQ(listing(root), before);
  }

  int channel = -1;
  const pid_t helperPid = startHelper(&channel);
  ASSERT_GT(helperPid, 0);
  ASSERT_TRUE(sendInstall(channel, makeStaging()));
  n2::privileged::Reader answer;
  ASSERT_TRUE(answer.receive(channel));
  EXPECT_EQ(answer.u32(), std::uint32_t(HelperStatus::Ok));
  ::close(channel);
  ASSERT_EQ(::waitpid(helperPid, nullptr, 0), helperPid);
  // The root holds the new bundle alone, and a note of what happened.
  EXPECT_TRUE(QFileInfo::exists(root + "/Corvia Prime.app/corvia"));
  const QStringList notes =
      QDir(root).entryList({".corvia-install-note-*"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            notes + QStringList{"Corvia Prime.app"});
  const HelperReply checked = client.check(root);
  ASSERT_TRUE(checked.ok()) << checked.message.toStdString();
  EXPECT_TRUE(
      checked.message.contains("ended without its installer once the new bundle was in "
                               "place: the install helper removed the bundle it replaced."))
      << checked.message.toStdString();
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Corvia Prime.app"});
}

TEST_F(InstallHelperTest, UnsafeStagingKeepsTheOldBundle) {
  if (!runningAsRoot()) GTEST_SKIP() << "owners and hard links of other users need root";
  const QString bundle = QStringLiteral("/Corvia Prime.app");
  const struct {
    const char* what;
    std::function<void(const QString& staging)> spoil;
  } cases[] = {
      {"hard link",
       [&](const QString& s) {
         ::link(QFile::encodeName(s + bundle + "/corvia").constData(),
                QFile::encodeName(s + bundle + "/resources/copy").constData());
       }},
      {"file of another user",
       [&](const QString& s) {
         ASSERT_EQ(::chown(QFile::encodeName(s + bundle + "/corvia").constData(), 65534, 65534), 0);
       }},
      {"absolute link", [&](const QString& s) { QFile::link("/etc", s + bundle + "/etc"); }},
      {"link climbing out",
       [&](const QString& s) {
         ::symlink("../../..", QFile::encodeName(s + bundle + "/resources/up").constData());
       }},
      {"FIFO",
       [&](const QString& s) {
         ::mkfifo(QFile::encodeName(s + bundle + "/fifo").constData(), 0600);
       }},
      {"bundle is a link",
       [&](const QString& s) {
         QDir(s + bundle).removeRecursively();
         QFile::link("/usr", s + bundle);
       }},
  };
  makeOldBundle();
  const QStringList before = listing(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString staging = makeStaging();
    c.spoil(staging);
    const HelperReply r = client.installFromStaging(root, staging, *hostLock);
    EXPECT_EQ(r.status, Status::Refused) << r.message.toStdString();
    EXPECT_EQ(listing(root), before);  // the old bundle, and no half-made copy
  }
}

TEST_F(InstallHelperTest, ABundleWithoutAnExecutableProgramKeepsTheOldOne) {
  const QString program = QStringLiteral("/Corvia Prime.app/corvia");
  const struct {
    const char* what;
    std::function<void(const QString& staging)> spoil;
  } cases[] = {
      {"program not executable",
       [&](const QString& s) { ::chmod(QFile::encodeName(s + program).constData(), 0644); }},
      {"program missing", [&](const QString& s) { QFile::remove(s + program); }},
      {"program is a folder",
       [&](const QString& s) {
         QFile::remove(s + program);
         QDir().mkpath(s + program);
       }},
      {"program is a link",
       [&](const QString& s) {
         QFile::remove(s + program);
         QFile::link("libcorviahost.so", s + program);
       }},
      {"program is empty",
       [&](const QString& s) { ::truncate(QFile::encodeName(s + program).constData(), 0); }},
      {"program is no program",
       [&](const QString& s) {
         QFile f(s + program);
         if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write("just text\n");
       }},
  };
  makeOldBundle();
  const QStringList before = listing(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString staging = makeStaging();
    c.spoil(staging);
    const HelperReply r = client.installFromStaging(root, staging, *hostLock);
    EXPECT_EQ(r.status, Status::Refused) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("corvia")) << r.message.toStdString();
    EXPECT_EQ(listing(root), before);  // the old bundle, and no half-made copy
  }
}

TEST_F(InstallHelperTest, TwoRenamesWhereTheFileSystemCannotExchange) {
  helper::Context context = helper::processContext();
  context.useExchange = false;
  const std::string r = QFile::encodeName(root).toStdString();
  // The first install, then one over an old bundle.
  ASSERT_TRUE(helper::installFromStaging(context, r, makeStaging().toStdString(),
                                         ::dup(hostLock->descriptor()))
                  .ok());
  ASSERT_TRUE(writeFile(root + "/Corvia Prime.app/old-marker", "old"));
  const helper::Outcome o = helper::installFromStaging(context, r, makeStaging().toStdString(),
                                                       ::dup(hostLock->descriptor()));
  ASSERT_TRUE(o.ok()) << o.message;
  EXPECT_FALSE(QFileInfo::exists(root + "/Corvia Prime.app/old-marker"));
  EXPECT_TRUE(QFileInfo::exists(root + "/" + QString::fromStdString(o.oldBundle) + "/old-marker"));
  ASSERT_TRUE(helper::removeOldBundle(context, r, o.oldBundle).ok());
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Corvia Prime.app"});
}

TEST_F(InstallHelperTest, RemoveEditionNeverFollowsLinks) {
  const QString outside = work.path() + "/outside";
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(writeFile(outside + "/precious", "keep"));
  const QString mini = root + "/Corvia Mini.app";
  ASSERT_TRUE(QDir().mkpath(mini + "/sub"));
  QFile::link(outside, mini + "/sub/out");
  QFile::link(outside + "/precious", mini + "/precious-link");

  ASSERT_TRUE(client.removeEdition(root, "Corvia Mini.app").ok());
  EXPECT_FALSE(QFileInfo::exists(mini));
  EXPECT_TRUE(QFileInfo::exists(outside + "/precious"));
  // An absent edition is no error.
  EXPECT_TRUE(client.removeEdition(root, "Corvia.app").ok());
}

// An older edition holding a file the helper has no right to remove: the reply names that
// file and the reason, not what was left behind ("Directory not empty").
TEST_F(InstallHelperTest, AnOlderEditionThatCannotBeRemovedSaysWhy) {
  // The refusal needs a helper without root's rights: as root, the helper runs as "nobody".
  const passwd* nobody = ::getpwnam("nobody");
  if (runningAsRoot() && (!nobody || !QFileInfo::exists("/usr/bin/setpriv")))
    GTEST_SKIP() << "no unprivileged user (nobody) or no setpriv to run the helper as one";
  // A root that such a user can reach: a folder of its own under /tmp, open for reading.
  char tmpl[] = "/tmp/quillon-edition-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const QString top = QString::fromLocal8Bit(tmpl);
  const auto cleanUp = qScopeGuard([&] {
    ::chmod(QFile::encodeName(top + "/Applications/Corvia.app/locked").constData(), 0755);
    QDir(top).removeRecursively();
  });
  ::chmod(tmpl, 0755);
  const QString apps = top + "/Applications";
  const QString edition = apps + "/Corvia.app";
  ASSERT_TRUE(QDir().mkpath(edition + "/locked"));
  ASSERT_TRUE(writeFile(edition + "/locked/kept", "x"));
  ASSERT_TRUE(writeFile(edition + "/removable", "x"));
  ::chmod(QFile::encodeName(apps).constData(), 0755);
  if (runningAsRoot()) {
    // The edition and its files are the helper's user's, all but the locked folder.
    for (const QString& p : {edition, edition + "/removable"})
      ASSERT_EQ(::chown(QFile::encodeName(p).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chown(QFile::encodeName(apps).constData(), nobody->pw_uid, nobody->pw_gid), 0);
  } else {
    ::chmod(QFile::encodeName(edition + "/locked").constData(), 0555);
  }

  HelperReply r;
  if (runningAsRoot()) {
    const QStringList asNobody = {
        "/usr/bin/setpriv", QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
        QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups"};
    InstallHelperClient unprivileged{std::make_shared<n2::PkexecElevator>(asNobody)};
    unprivileged.setHelperPath(helperProgram());
    unprivileged.setElevation(InstallHelperClient::Elevation::Always);
    r = unprivileged.removeEdition(apps, "Corvia.app");
  } else {
    r = client.removeEdition(apps, "Corvia.app");
  }
  EXPECT_EQ(r.status, Status::Failed) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains("locked/kept")) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains(QString::fromLocal8Bit(std::strerror(EACCES))))
      << r.message.toStdString();
  EXPECT_FALSE(r.message.contains(QString::fromLocal8Bit(std::strerror(ENOTEMPTY))))
      << r.message.toStdString();
  EXPECT_TRUE(QFileInfo::exists(edition + "/locked/kept"));
}

TEST_F(InstallHelperTest, RightsAreAskedOnceAndOnlyWhenNeeded) {
  client.setElevation(InstallHelperClient::Elevation::Always);
  ASSERT_TRUE(client.check(root).ok());
  ASSERT_TRUE(client.installFromStaging(root, makeStaging(), *hostLock).ok());
  ASSERT_TRUE(client.removeEdition(root, "Corvia.app").ok());
  EXPECT_EQ(elevator->asks, 1);
  EXPECT_TRUE(client.isElevated());

  // Refused rights: nothing runs, and the next call asks again.
  InstallHelperClient refused(elevator);
  refused.setHelperPath(helperProgram());
  refused.setElevation(InstallHelperClient::Elevation::Always);
  elevator->refuse = true;
  EXPECT_EQ(refused.check(root).status, Status::NotAuthorized);
  EXPECT_EQ(refused.check(root).status, Status::NotAuthorized);
  EXPECT_EQ(elevator->asks, 3);
  EXPECT_FALSE(refused.isRunning());
}

TEST_F(InstallHelperTest, NoRightsAskedForARootTheUserCanWrite) {
  if (!runningAsRoot()) GTEST_SKIP() << "every root is writable only for root";
  InstallHelperClient automatic(elevator);
  automatic.setHelperPath(helperProgram());
  ASSERT_TRUE(automatic.check(root).ok());
  EXPECT_EQ(elevator->asks, 0);
  EXPECT_FALSE(automatic.isElevated());
}

TEST_F(InstallHelperTest, AHelperOthersCouldChangeIsNeverElevated) {
  const QString copy = work.path() + "/corvia-install-helper";
  ASSERT_TRUE(QFile::copy(helperProgram(), copy));
  ::chmod(QFile::encodeName(copy).constData(), 0775);
  client.setHelperPath(copy);
  client.setElevation(InstallHelperClient::Elevation::Always);
  const HelperReply r = client.check(root);
  EXPECT_EQ(r.status, Status::Unavailable);
  EXPECT_TRUE(r.message.contains("not protected"));
  EXPECT_EQ(elevator->asks, 0);
}

}  // namespace
}  // namespace quillon
