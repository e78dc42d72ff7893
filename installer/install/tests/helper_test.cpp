// corvia-install-helper through its client: the four verbs, everything they refuse, and when
// the client asks for rights. Root's rules are what the helper enforces when it runs as root;
// these tests run as root where they can, in folders of their own.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QScopeGuard>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HelperVerbs.h"
#include "InstallTestSupport.h"
#include "foundation/HostRunningLock.h"
#include "foundation/PrivilegedProtocol.h"
#include "foundation/testing/CapturedLog.h"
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
    request.u32(4);
    for (const QString& word : {QStringLiteral("install-from-staging"), root, staging,
                                n2::HostRunningLock::lockFilePath()})
      request.bytes(QFile::encodeName(word).toStdString());
    return request.send(channel, hostLock->descriptor());
  }
  // The verb itself, in this process, handed a copy of the running-host lock.
  helper::Outcome installHere(const helper::Context& context, const QString& staging) {
    return helper::installFromStaging(context, QFile::encodeName(root).toStdString(),
                                      QFile::encodeName(staging).toStdString(),
                                      ::dup(hostLock->descriptor()), lockPath());
  }
  static std::string lockPath() {
    return QFile::encodeName(n2::HostRunningLock::lockFilePath()).toStdString();
  }
  // The bundle folders in the root, the one in place and those under the helper's work names.
  QStringList bundlesInRoot() const {
    return QDir(root).entryList({"Corvia Prime.app", ".Corvia Prime.app.*"},
                                QDir::AllEntries | QDir::Hidden);
  }
  QString programIn(const QString& bundle) const {
    QFile f(root + "/" + bundle + "/corvia");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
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

// A helper that was killed leaves its work in the root under names only the helper makes. The
// next check puts it right so that a program that starts is in place: beside a whole bundle in
// place it removes them; with none in place it puts there what a swap cut between its two renames
// left whole, never removing it: a copy it finished, or, beside an earlier helper's copy (that
// helper marked its copies finished before they were on disk, and kept the mark while it removed
// them), the bundle that swap replaced. An earlier helper's copy is never put in place, nor a
// replaced bundle alone; they are kept until a whole bundle is in place. An unfinished copy goes
// in any case; what is neither is kept. Nothing is touched while a helper is at work in the root
// (it holds the root).
TEST_F(InstallHelperTest, CheckPutsRightWhatAnInterruptedInstallLeft) {
  const QString copy = ".Corvia Prime.app.copy-abcdefghij";
  const QString copy2 = ".Corvia Prime.app.copy-klmnopqrst";
  const QString old = ".Corvia Prime.app.old-ABCDEFGHIJ";
  const QString earlier = ".Corvia Prime.app.new-abcdefghij";  // an earlier helper's copy
  const QString probe = ".corvia-install-check-0123456789";
  const QString inPlace = "Corvia Prime.app";
  // A bundle folder as the helper leaves it: finished (0755) or not (0700), holding a program
  // that starts, or not, and with or without the rest of a bundle.
  auto bundle = [&](const QString& name, mode_t mode, const std::string& program,
                    bool whole = true) {
    ASSERT_TRUE(QDir().mkpath(root + "/" + name + (whole ? "/plugins" : "")));
    ASSERT_TRUE(writeFile(root + "/" + name + "/corvia", program));
    ::chmod(QFile::encodeName(root + "/" + name + "/corvia").constData(), 0755);
    ::chmod(QFile::encodeName(root + "/" + name).constData(), mode);
  };
  const std::string program = "#!/bin/sh\n";
  // An earlier helper's swap cut between its two renames.
  auto earlierSwapCut = [&] {
    bundle(old, 0755, program + "old");
    bundle(earlier, 0755, program + "earlier");
  };
  const struct {
    const char* what;
    std::function<void()> make;
    QString putInPlace;     // the bundle put in place, if any
    std::string inPlaceIs;  // the program of the bundle in place afterwards, if any
    QStringList removed, kept;
  } cases[] = {
      {"a whole bundle in place, a copy, a replaced bundle and an earlier helper's copy beside it",
       [&] {
         bundle(inPlace, 0755, program + "in place");
         bundle(copy, 0755, program + "copy");
         bundle(old, 0755, program + "old");
         bundle(earlier, 0755, program + "earlier");
       },
       "",
       program + "in place",
       {copy, old, earlier},
       {}},
      {"none in place, a finished copy and the bundle it replaces",
       [&] {
         bundle(old, 0755, program + "old");
         bundle(copy, 0755, program + "copy");
       },
       copy,
       program + "copy",
       {old},
       {}},
      {"none in place, a replaced bundle alone and an unfinished copy",
       [&] {
         bundle(old, 0755, program + "old");
         bundle(copy, 0700, program + "copy");
       },
       "",
       "",
       {copy},
       {old}},
      {"none in place, two finished copies: the later",
       [&] {
         bundle(copy, 0755, program + "earlier");
         const QByteArray path = QFile::encodeName(root + "/" + copy);
         const time_t hourAgo = ::time(nullptr) - 3600;
         const struct timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
         bundle(copy2, 0755, program + "later");
       },
       copy2,
       program + "later",
       {copy},
       {}},
      {"none in place, only an unfinished copy",
       [&] { bundle(copy, 0700, program + "copy"); },
       "",
       "",
       {copy},
       {}},
      {"none in place, a copy without a program and a bundle removed halfway",
       [&] {
         bundle(copy, 0755, "part of a program");
         bundle(old, 0700, program + "old");
       },
       "",
       "",
       {},
       {copy, old}},
      {"a bundle in place that cannot start, a whole replaced bundle",
       [&] {
         bundle(inPlace, 0755, "");
         bundle(old, 0755, program + "old");
       },
       "",
       "",
       {},
       {old}},
      {"none in place, an earlier helper's copy partly removed, its program still there",
       [&] { bundle(earlier, 0755, program + "earlier", false); },
       "",
       "",
       {},
       {earlier}},
      {"none in place, an earlier helper's swap cut between its renames",
       earlierSwapCut,
       old,
       program + "old",
       {earlier},
       {}},
      {"none in place, an earlier helper's swap cut, its copy then partly removed",
       [&] {
         bundle(old, 0755, program + "old");
         bundle(earlier, 0755, "part of a program", false);
       },
       old,
       program + "old",
       {earlier},
       {}},
      {"none in place, a finished copy beside an earlier helper's swap cut",
       [&] {
         earlierSwapCut();
         bundle(copy, 0755, program + "copy");
       },
       copy,
       program + "copy",
       {old, earlier},
       {}},
  };
  // The sentence of `message` that begins with `start`, up to its full stop.
  auto sentence = [](const QString& message, const QString& start) {
    const qsizetype at = message.indexOf(start);
    return at < 0 ? QString() : message.mid(at, message.indexOf(". ", at) - at);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    c.make();
    ASSERT_TRUE(writeFile(root + "/" + probe, ""));
    // Names like the helper's that no helper makes.
    for (const char* other : {".Corvia Prime.app.copy-short", ".Corvia Prime.app.new-abcdefghi!",
                              "Corvia Prime.app.copy-abcdefghij"})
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
    const std::string message = r.message.toStdString();
    // What stays: the bundle in place, what was kept, and the names no helper makes.
    QStringList after = c.kept;
    if (!c.inPlaceIs.empty() || QFileInfo::exists(root + "/" + inPlace)) after << inPlace;
    after << ".Corvia Prime.app.new-abcdefghi!"
          << ".Corvia Prime.app.copy-short";
    after.sort();
    EXPECT_EQ(bundlesInRoot(), after);
    EXPECT_TRUE(QFileInfo::exists(root + "/Corvia Prime.app.copy-abcdefghij"));
    EXPECT_FALSE(QFileInfo::exists(root + "/" + probe));
    if (!c.inPlaceIs.empty()) {
      EXPECT_EQ(programIn(inPlace).toStdString(), c.inPlaceIs);
    }
    EXPECT_EQ(r.message.contains("No bundle was in place: " + c.putInPlace +
                                 ", which an interrupted install left whole, was put in place "
                                 "as Corvia Prime.app."),
              !c.putInPlace.isEmpty())
        << message;
    const QString removed = sentence(r.message, "Removed what an interrupted install left: ");
    for (const QString& name : c.removed + QStringList{probe})
      EXPECT_TRUE(removed.contains(name)) << message;
    const QString kept = sentence(
        r.message,
        "Kept what an interrupted install left, with no whole bundle in place to replace it: ");
    EXPECT_EQ(kept.isEmpty(), c.kept.isEmpty()) << message;
    for (const QString& name : c.kept) EXPECT_TRUE(kept.contains(name)) << message;
    EXPECT_FALSE(r.message.contains("Could not remove")) << message;
  }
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
  const QString lock = n2::HostRunningLock::lockFilePath();
  ASSERT_TRUE(writeFile(lock + ".other", ""));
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
      {"staging relative", {"install-from-staging", root, "staging", lock}},
      {"staging not private", {"install-from-staging", root, openStaging, lock}},
      {"install into a link", {"install-from-staging", w + "/root-link", staging, lock}},
      {"install without the lock's name", {"install-from-staging", root, staging}},
      {"lock name relative", {"install-from-staging", root, staging, "runtime/x.lock"}},
      {"lock name of another file", {"install-from-staging", root, staging, lock + ".other"}},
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
  QFile::remove(lock + ".other");
  // A sound install without the lock.
  const HelperReply unlocked = client.request(root, {"install-from-staging", root, staging, lock});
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

// Whether the process `pid` holds the file `path` open (its descriptors, as /proc shows them).
bool holdsOpen(pid_t pid, const QString& path) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[PATH_MAX];
    const ssize_t n =
        ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
    if (n > 0 && QFile::decodeName(QByteArray(target, int(n))) == path) return true;
  }
  return false;
}

// The real helper holds the running-host lock it was sent from the moment it takes the request:
// once it waits for the root (another helper at work there), with the installer's own copy of the
// lock closed and none on its way, an installation still holds the lock. An installer that stays
// gets its answer and the lock goes with it; one that ends is noticed while the helper waits (the
// root still held by the other), which then lets the lock go and swaps nothing.
TEST_F(InstallHelperTest, TheHelperHoldsTheLockFromItsRequestToItsAnswer) {
  for (const bool installerEnds : {false, true}) {
    SCOPED_TRACE(installerEnds ? "the installer ends" : "the installer stays");
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    makeOldBundle();
    const QString staging = makeStaging();
    const QStringList before = listing(root);
    hostLock.reset();
    hostLock = std::make_unique<n2::HostRunningLock>(n2::HostRunningLock::Holder::Installer);
    ASSERT_TRUE(hostLock->isHeld());
    const int busy =
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    int channel = -1;
    const pid_t helperPid = startHelper(&channel);
    ASSERT_GT(helperPid, 0);
    ASSERT_TRUE(sendInstall(channel, staging));
    hostLock.reset();
    const QString lock = n2::HostRunningLock::lockFilePath();
    const QDeadlineTimer deadline(10000);
    while (!holdsOpen(helperPid, lock) && !deadline.hasExpired()) QThread::msleep(5);
    ASSERT_TRUE(holdsOpen(helperPid, lock));
    EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::Installation);

    if (installerEnds) {
      ::close(channel);
      // Noticed while the root is still held by the other helper.
      const QDeadlineTimer ending(10000);
      while (::waitpid(helperPid, nullptr, WNOHANG) == 0 && !ending.hasExpired())
        QThread::msleep(5);
      if (ending.hasExpired()) {
        ::kill(helperPid, SIGKILL);
        ::waitpid(helperPid, nullptr, 0);
        FAIL() << "the helper went on waiting for the root once its installer had ended";
      }
      EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::None);
      ::close(busy);
      EXPECT_EQ(listing(root), before);
      continue;
    }
    ::close(busy);
    n2::privileged::Reader answer;
    ASSERT_TRUE(answer.receive(channel));
    EXPECT_EQ(answer.u32(), std::uint32_t(HelperStatus::Ok)) << answer.bytes();
    EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::None);
    EXPECT_TRUE(QFileInfo::exists(root + "/Corvia Prime.app/corvia"));
    ::close(channel);
    ASSERT_EQ(::waitpid(helperPid, nullptr, 0), helperPid);
  }
}

// While it copies and swaps, the helper holds the lock alone (the installer's copy closed):
// every look of its copy, and its last look before the swap, finds an installation holding it;
// once the swap is done it is free.
TEST_F(InstallHelperTest, TheHelperHoldsTheLockUntilItsSwapIsDone) {
  makeOldBundle();
  helper::Context context = helper::processContext();
  int looks = 0, heldAtLooks = 0;
  context.installerGone = [&] {
    ++looks;
    if (n2::HostRunningLock::running() == n2::RunningProgram::Installation) ++heldAtLooks;
    return false;
  };
  const int only = ::dup(hostLock->descriptor());
  hostLock.reset();
  const helper::Outcome o =
      helper::installFromStaging(context, QFile::encodeName(root).toStdString(),
                                 QFile::encodeName(makeStaging()).toStdString(), only, lockPath());
  ASSERT_TRUE(o.ok()) << o.message;
  EXPECT_GT(looks, 1);
  EXPECT_EQ(heldAtLooks, looks);
  EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::None);
}

// What stops an installation, found at a look of its copy or at its last look before the swap
// (the copy finished: its folder has its final mode): an installer that has ended, a lock file
// removed, or replaced by another file (hosts would look at that one). Nothing is swapped in.
TEST_F(InstallHelperTest, AnInstallationStopsBeforeItsSwapWhenItsInstallerOrItsLockIsGone) {
  const QString lock = n2::HostRunningLock::lockFilePath();
  enum class When { AtOnce, DuringTheCopy, OnceTheCopyIsFinished };
  auto reached = [this](When when) {
    if (when == When::AtOnce) return true;
    for (const QString& name :
         QDir(root).entryList({".Corvia Prime.app.copy-*"}, QDir::Dirs | QDir::Hidden)) {
      if (when == When::OnceTheCopyIsFinished) return (modeOf(root + "/" + name) & 07777) == 0755;
      if (QFileInfo::exists(root + "/" + name + "/corvia")) return true;
    }
    return false;
  };
  auto removeLock = [&] { QFile::remove(lock); };
  auto replaceLock = [&] {
    writeFile(lock + ".other", "");
    ::rename(QFile::encodeName(lock + ".other").constData(), QFile::encodeName(lock).constData());
  };
  const QString ended =
      "The installer has ended: nothing was swapped in, the installed bundle stays as it was.";
  const QString lost =
      "The running-host lock file was removed or replaced during the installation, and no longer "
      "keeps Corvia from starting: nothing was swapped in, the installed bundle stays as it was.";
  const struct {
    const char* what;
    When when;                     // during the copy: once it holds the program
    std::function<void()> change;  // done then; nothing: the installer has ended
    QString told;
  } cases[] = {
      {"the installer ended before the copy", When::AtOnce, {}, ended},
      {"the installer ended during the copy", When::DuringTheCopy, {}, ended},
      {"the installer ended once the copy was finished", When::OnceTheCopyIsFinished, {}, ended},
      {"the lock file removed before the copy", When::AtOnce, removeLock, lost},
      {"the lock file removed during the copy", When::DuringTheCopy, removeLock, lost},
      {"the lock file replaced during the copy", When::DuringTheCopy, replaceLock, lost},
      {"the lock file removed once the copy was finished", When::OnceTheCopyIsFinished, removeLock,
       lost},
      {"the lock file replaced once the copy was finished", When::OnceTheCopyIsFinished,
       replaceLock, lost},
  };
  makeOldBundle();
  const QStringList before = listing(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hostLock.reset();
    hostLock = std::make_unique<n2::HostRunningLock>(n2::HostRunningLock::Holder::Installer);
    ASSERT_TRUE(hostLock->isHeld());
    helper::Context context = helper::processContext();
    bool done = false;
    context.installerGone = [&] {
      if (!done && reached(c.when)) {
        done = true;
        if (c.change) c.change();
      }
      return done && !c.change;
    };
    const helper::Outcome o = installHere(context, makeStaging());
    EXPECT_TRUE(done);
    EXPECT_EQ(o.status, HelperStatus::Failed);
    EXPECT_EQ(QString::fromStdString(o.message), c.told);
    EXPECT_EQ(listing(root), before);
  }
}

// The installer ended once the swap is done, before it asked for the replaced bundle's removal:
// the helper finishes (the replaced bundle goes) and the next check says what it did.
TEST_F(InstallHelperTest, AnInstallerEndedAfterTheSwapLeavesItsHelperToFinishTheNextCheckIsTold) {
  makeOldBundle();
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

// Notes left by helpers whose installer had ended are read within a bound, 64 notes and 64 KiB of
// their text at a check: the others stay, are said to, and are read by the next checks, each once.
TEST_F(InstallHelperTest, NotesAreReadWithinABoundAndTheRestAtTheNextChecks) {
  const int kNotes = 100;
  for (int i = 0; i < kNotes; ++i) {
    const QString name = QStringLiteral(".corvia-install-note-%1").arg(i, 10, 10, QChar('0'));
    ASSERT_TRUE(writeFile(root + "/" + name,
                          QStringLiteral("note %1.").arg(i, 3, 10, QChar('0')).toStdString() +
                              std::string(i < 50 ? 2000 : 10, ' ') + "end."));
  }
  QStringList read;
  for (int check = 0; check < kNotes; ++check) {
    const HelperReply r = client.check(root);
    ASSERT_TRUE(r.ok()) << r.message.left(200).toStdString();
    EXPECT_LE(r.message.size(), 64 * 1024 + 200);
    static const QRegularExpression note(QStringLiteral("note (\\d+)\\."));
    int here = 0;
    for (auto m = note.globalMatch(r.message); m.hasNext(); ++here) read << m.next().captured(1);
    EXPECT_LE(here, 64);
    const int left =
        int(QDir(root).entryList({".corvia-install-note-*"}, QDir::Files | QDir::Hidden).size());
    if (left == 0) {
      EXPECT_FALSE(r.message.contains("more notes")) << r.message.right(200).toStdString();
      break;
    }
    EXPECT_TRUE(
        r.message.endsWith(QStringLiteral("%1 more notes are left for the next check.").arg(left)))
        << r.message.right(200).toStdString();
  }
  read.sort();
  EXPECT_EQ(read.size(), kNotes);
  EXPECT_EQ(read.removeDuplicates(), 0);
}

// The helper looks at its installer at every item it copies and every megabyte: one that has
// ended is noticed within a folder's files, and within a large file. It then lets go of the lock
// before it removes its copy: hosts do not wait for that removal (the order is read from the
// events of the lock file's last closing and of the copy's removal).
TEST_F(InstallHelperTest, AnEndedInstallerIsNoticedWithinAFolderAndWithinAFile) {
  std::vector<ZipItem> many = smallBundle();
  for (int i = 0; i < 40; ++i)
    many.push_back(zipFile("Corvia Prime.app/resources/item" + std::to_string(i), "x"));
  std::vector<ZipItem> large = {zipFolder("Corvia Prime.app/"),
                                zipFile("Corvia Prime.app/corvia", "#!/bin/sh\n", 0755),
                                zipFolder("Corvia Prime.app/data/"),
                                zipFile("Corvia Prime.app/data/large", std::string(3 << 20, 'L'))};
  const struct {
    const char* what;
    std::vector<ZipItem> bundle;
    const char* folder;  // the installer ends once the copy holds a file there
    qint64 before;       // what the folder must hold less of when the helper stops
  } cases[] = {
      {"forty files in a folder", many, "resources", 40 + 1},
      {"a file of 3 MiB", large, "data", (3 << 20)},
  };
  makeOldBundle();
  const QStringList before = listing(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto copied = [&] {  // files (or bytes, for the large one) in the copy's folder
      qint64 n = 0;
      for (const QString& name :
           QDir(root).entryList({".Corvia Prime.app.copy-*"}, QDir::Dirs | QDir::Hidden)) {
        for (const QFileInfo& f :
             QDir(root + "/" + name + "/" + c.folder).entryInfoList(QDir::Files | QDir::Hidden))
          n += c.before > (1 << 20) ? f.size() : 1;
      }
      return n;
    };
    const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(events, 0);
    const auto closeEvents = qScopeGuard([&] { ::close(events); });
    const int lockClosed = ::inotify_add_watch(events, lockPath().c_str(), IN_CLOSE_WRITE);
    ASSERT_GE(lockClosed, 0);
    helper::Context context = helper::processContext();
    qint64 atTheEnd = -1;
    context.installerGone = [&] {
      const qint64 n = copied();
      if (n > 0 && atTheEnd < 0) {
        atTheEnd = n;
        for (const QString& name :
             QDir(root).entryList({".Corvia Prime.app.copy-*"}, QDir::Dirs | QDir::Hidden)) {
          ::inotify_add_watch(events, QFile::encodeName(root + "/" + name).constData(),
                              IN_DELETE | IN_DELETE_SELF);
        }
      }
      return atTheEnd >= 0;
    };
    const QString staging = makeStaging(c.bundle);
    // The helper holds the only copy of the lock, as once its installer has ended.
    const int only = ::dup(hostLock->descriptor());
    hostLock.reset();
    const helper::Outcome o =
        helper::installFromStaging(context, QFile::encodeName(root).toStdString(),
                                   QFile::encodeName(staging).toStdString(), only, lockPath());
    hostLock = std::make_unique<n2::HostRunningLock>(n2::HostRunningLock::Holder::Installer);
    EXPECT_EQ(o.status, HelperStatus::Failed) << o.message;
    EXPECT_GT(atTheEnd, 0);
    EXPECT_LT(atTheEnd, c.before);
    EXPECT_EQ(listing(root), before);
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = ::read(events, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    std::vector<int> order;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((e->mask & IN_IGNORED) == 0) order.push_back(e->wd);
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
    ASSERT_GT(order.size(), 1u);
    EXPECT_EQ(order.front(), lockClosed) << "the copy was removed before the lock was let go";
  }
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
  ASSERT_TRUE(installHere(context, makeStaging()).ok());
  ASSERT_TRUE(writeFile(root + "/Corvia Prime.app/old-marker", "old"));
  const helper::Outcome o = installHere(context, makeStaging());
  ASSERT_TRUE(o.ok()) << o.message;
  EXPECT_FALSE(QFileInfo::exists(root + "/Corvia Prime.app/old-marker"));
  EXPECT_TRUE(QFileInfo::exists(root + "/" + QString::fromStdString(o.oldBundle) + "/old-marker"));
  ASSERT_TRUE(helper::removeOldBundle(context, r, o.oldBundle).ok());
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Corvia Prime.app"});
}

// Runs `work` on a thread of its own on which renameat2 takes no flags: asked to exchange, or not
// to replace, it fails with EINVAL, as on file systems that know only the plain rename (NFS).
// False, with nothing run, where the system makes no such thread (no seccomp filters).
bool onAFileSystemWithoutRenameFlags(const std::function<void()>& work) {
#if defined(__x86_64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  constexpr std::uint32_t arch = 0;  // no filter written for this one
#endif
  if (arch == 0) return false;
  // The flags are the fifth argument; their low word is all there is of them.
  constexpr std::uint32_t flagsAt =
      offsetof(seccomp_data, args[4]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsAt),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  bool filtered = false;
  std::thread([&] {
    // Both hold for this thread alone (and threads it starts), which ends with the work.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      return;
    filtered = true;
    work();
  }).join();
  return filtered;
}

// Where renameat2 takes no flags at all, neither exchange nor a rename that replaces nothing, an
// installation goes by plain renames, each made only where nothing has the name: into an empty
// place, over a bundle (the replaced one set aside), and cut between its two renames, whose next
// look puts the new bundle in place.
TEST_F(InstallHelperTest, InstallsWhereTheFileSystemTakesNoRenameFlags) {
  struct Cut {};
  const std::string r = QFile::encodeName(root).toStdString();
  const std::string program = "#!/bin/sh\necho ";
  const QString first = makeStaging(smallBundle(program + "first"));
  const QString second = makeStaging(smallBundle(program + "second"));
  const QString third = makeStaging(smallBundle(program + "third"));
  const bool ran = onAFileSystemWithoutRenameFlags([&] {
    ASSERT_EQ(::renameat2(AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b", RENAME_NOREPLACE),
              -1);
    ASSERT_EQ(errno, EINVAL);
    const helper::Context context = helper::processContext();
    const helper::Outcome placed = installHere(context, first);
    ASSERT_TRUE(placed.ok()) << placed.message;
    EXPECT_EQ(placed.oldBundle, "");

    const helper::Outcome over = installHere(context, second);
    ASSERT_TRUE(over.ok()) << over.message;
    const QString aside = QString::fromStdString(over.oldBundle);
    EXPECT_TRUE(aside.startsWith(".Corvia Prime.app.old-")) << over.oldBundle;
    EXPECT_EQ(bundlesInRoot(), (QStringList{aside, "Corvia Prime.app"}));
    EXPECT_EQ(programIn("Corvia Prime.app"), QString::fromStdString(program + "second"));
    EXPECT_EQ(programIn(aside), QString::fromStdString(program + "first"));
    ASSERT_TRUE(helper::removeOldBundle(context, r, over.oldBundle).ok());
    EXPECT_EQ(bundlesInRoot(), QStringList{"Corvia Prime.app"});

    helper::Context cutting = context;
    cutting.betweenRenames = [] { throw Cut{}; };
    EXPECT_THROW(installHere(cutting, third), Cut);
    EXPECT_FALSE(QFileInfo::exists(root + "/Corvia Prime.app"));
    const helper::Outcome checked = helper::check(context, r);
    ASSERT_TRUE(checked.ok()) << checked.message;
    EXPECT_NE(checked.message.find("was put in place as Corvia Prime.app."), std::string::npos)
        << checked.message;
    EXPECT_EQ(bundlesInRoot(), QStringList{"Corvia Prime.app"});
    EXPECT_EQ(programIn("Corvia Prime.app"), QString::fromStdString(program + "third"));
  });
  if (!ran) GTEST_SKIP() << "no seccomp filter to take renameat2's flags away";
}

// Cut between its two renames (the helper killed, the power gone), a swap without exchange leaves
// the root holding only its two whole work copies and no bundle in place. The next look, a check
// or the next install, puts the new one in place and removes the other; the install then goes on
// over it.
TEST_F(InstallHelperTest, ASwapCutBetweenItsTwoRenamesLeavesABundleTheNextLookPutsInPlace) {
  struct Cut {};
  helper::Context cutting = helper::processContext();
  cutting.useExchange = false;
  cutting.betweenRenames = [] { throw Cut{}; };
  const std::string program = "#!/bin/sh\necho ";
  for (const bool nextIsACheck : {true, false}) {
    SCOPED_TRACE(nextIsACheck ? "a check" : "an install");
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(
        installHere(helper::processContext(), makeStaging(smallBundle(program + "old"))).ok());
    for (const QString& name : QDir(root).entryList({".Corvia*"}, QDir::Dirs | QDir::Hidden))
      QDir(root + "/" + name).removeRecursively();

    EXPECT_THROW(installHere(cutting, makeStaging(smallBundle(program + "new"))), Cut);
    const QStringList cut = bundlesInRoot();
    ASSERT_EQ(cut.size(), 2) << cut.join(", ").toStdString();
    EXPECT_TRUE(cut[0].startsWith(".Corvia Prime.app.copy-"));
    EXPECT_TRUE(cut[1].startsWith(".Corvia Prime.app.old-"));
    EXPECT_EQ(programIn(cut[0]), QString::fromStdString(program + "new"));
    EXPECT_EQ(programIn(cut[1]), QString::fromStdString(program + "old"));

    const HelperReply r = nextIsACheck
                              ? client.check(root)
                              : client.installFromStaging(
                                    root, makeStaging(smallBundle(program + "third")), *hostLock);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("No bundle was in place: " + cut[0] +
                                   ", which an interrupted install left whole, was put in place "
                                   "as Corvia Prime.app."))
        << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("Removed what an interrupted install left: " + cut[1]))
        << r.message.toStdString();
    if (nextIsACheck) {
      EXPECT_EQ(bundlesInRoot(), QStringList{"Corvia Prime.app"});
      EXPECT_EQ(programIn("Corvia Prime.app"), QString::fromStdString(program + "new"));
    } else {
      EXPECT_EQ(bundlesInRoot(), (QStringList{r.oldBundle, "Corvia Prime.app"}));
      EXPECT_EQ(programIn("Corvia Prime.app"), QString::fromStdString(program + "third"));
      EXPECT_EQ(programIn(r.oldBundle), QString::fromStdString(program + "new"));
    }
  }
}

// An earlier helper's copy kept beside an empty place (a partly removed one looks whole) goes once
// an installation has put its bundle there, and the reply says so.
TEST_F(InstallHelperTest, WhatWasKeptBesideAnEmptyPlaceGoesOnceABundleIsInPlace) {
  const QString earlier = ".Corvia Prime.app.new-abcdefghij";
  ASSERT_TRUE(QDir().mkpath(root + "/" + earlier));
  ASSERT_TRUE(writeFile(root + "/" + earlier + "/corvia", "#!/bin/sh\necho earlier"));
  ::chmod(QFile::encodeName(root + "/" + earlier + "/corvia").constData(), 0755);
  const std::string program = "#!/bin/sh\necho installed";

  const HelperReply r =
      client.installFromStaging(root, makeStaging(smallBundle(program)), *hostLock);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(r.oldBundle, "");
  EXPECT_EQ(bundlesInRoot(), QStringList{"Corvia Prime.app"});
  EXPECT_EQ(programIn("Corvia Prime.app"), QString::fromStdString(program));
  EXPECT_TRUE(r.message.contains("Removed what an interrupted install left: " + earlier))
      << r.message.toStdString();
}

// Where an installation waits on the disk, removing what an interrupted install left or writing
// its copy to disk, an installer that ends is noticed there: the helper lets go of the lock and
// swaps nothing, while the disk still works. What it leaves is read right by the next look: a
// bundle whose removal was stopped has lost its finished mode and goes at the next check; the
// copy goes.
TEST_F(InstallHelperTest, AnEndedInstallerIsNoticedWhileTheDiskWorks) {
  const QString left = ".Corvia Prime.app.old-ABCDEFGHIJ";
  auto filesIn = [&](const QString& name) {
    return QDir(root + "/" + name).entryList(QDir::Files | QDir::Hidden).size();
  };
  // A disk writing for as long as the test lets it: the sync waits until it is released.
  struct Disk {
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false, released = false, done = false;
  };
  const std::string program = "#!/bin/sh\necho installed";
  for (const bool whileRemoving : {true, false}) {
    SCOPED_TRACE(whileRemoving ? "removing what was left" : "writing the copy to disk");
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    makeOldBundle();
    ASSERT_TRUE(writeFile(root + "/Corvia Prime.app/corvia", "#!/bin/sh\necho old"));
    ::chmod(QFile::encodeName(root + "/Corvia Prime.app/corvia").constData(), 0755);
    if (whileRemoving) {
      ASSERT_TRUE(QDir().mkpath(root + "/" + left));
      for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(writeFile(root + "/" + left + "/item" + QString::number(i), "x"));
      ::chmod(QFile::encodeName(root + "/" + left).constData(), 0755);
    }
    const QStringList before = listing(root);
    auto disk = std::make_shared<Disk>();
    helper::Context context = helper::processContext();
    context.syncFileSystem = [disk](int) {
      std::unique_lock lock(disk->mutex);
      disk->writing = true;
      disk->changed.notify_all();
      // Bounded only so that a helper that waits for it ends the test.
      disk->changed.wait_for(lock, std::chrono::seconds(10), [&] { return disk->released; });
      disk->done = true;
      disk->changed.notify_all();
    };
    context.installerGone = [&] {
      if (whileRemoving) return filesIn(left) < 40;
      std::lock_guard lock(disk->mutex);
      return disk->writing;
    };
    hostLock.reset();
    hostLock = std::make_unique<n2::HostRunningLock>(n2::HostRunningLock::Holder::Installer);
    const int only = ::dup(hostLock->descriptor());
    hostLock.reset();
    const helper::Outcome o = helper::installFromStaging(
        context, QFile::encodeName(root).toStdString(),
        QFile::encodeName(makeStaging(smallBundle(program))).toStdString(), only, lockPath());
    const bool diskDone = [&] {
      std::lock_guard lock(disk->mutex);
      return disk->done;
    }();
    EXPECT_EQ(n2::HostRunningLock::running(), n2::RunningProgram::None);
    {
      std::unique_lock lock(disk->mutex);
      disk->released = true;
      disk->changed.notify_all();
      if (disk->writing) disk->changed.wait(lock, [&] { return disk->done; });
    }
    hostLock = std::make_unique<n2::HostRunningLock>(n2::HostRunningLock::Holder::Installer);
    EXPECT_EQ(o.status, HelperStatus::Failed) << o.message;
    EXPECT_EQ(o.message,
              "The installer has ended: nothing was swapped in, the installed bundle stays as it "
              "was.");
    EXPECT_EQ(programIn("Corvia Prime.app"), "#!/bin/sh\necho old");
    if (!whileRemoving) {
      EXPECT_FALSE(diskDone) << "the helper waited for the disk";
      EXPECT_EQ(listing(root), before);
      continue;
    }
    EXPECT_GT(filesIn(left), 30) << "the removal went on once the installer had ended";
    EXPECT_EQ(modeOf(root + "/" + left) & 07777, 0700u);
    const HelperReply checked = client.check(root);
    ASSERT_TRUE(checked.ok()) << checked.message.toStdString();
    EXPECT_EQ(bundlesInRoot(), QStringList{"Corvia Prime.app"});
  }
}

// What the helper says, notes from the root among it, is logged as quoted text: characters a reader
// cannot see are written out.
TEST_F(InstallHelperTest, WhatTheHelperSaysIsLoggedQuoted) {
  ASSERT_TRUE(writeFile(root + "/.corvia-install-note-0123456789",
                        "Done \xe2\x80\xae"
                        "exe.txt\x7f"
                        "by \"x\"."));
  n2::testing::CapturedLog log;
  const HelperReply r = client.check(root);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_TRUE(log.contains(R"(--- install helper: "Done \u{202E}exe.txt\x7Fby \"x\".")"))
      << log.lines().join("\n").toStdString();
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
