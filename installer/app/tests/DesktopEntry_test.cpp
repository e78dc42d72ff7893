// The desktop entry that stands in for the Dock: Exec lines that any desktop reads back as the
// program's path (checked with GLib's reader, the one desktops use, and desktop-file-validate),
// one entry per install, and nothing started or stopped.
#include <glib.h>

#include "app/DesktopEntry.h"
#include "app/Translocation.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "AppTestSupport.h"
#include "foundation/FileManagerExtensions.h"
#include "install/InstallHelperClient.h"

using namespace quillon;
using namespace quillon::apptest;

namespace {

// The arguments a desktop takes from the entry's Exec key: GLib's key-file string, split the
// way GIO splits it, with %% read as %.
QStringList execAsDesktopsReadIt(const QByteArray& entry, QString* error) {
  // Each of the three GLib steps (loading the text, getting Exec from the main group, splitting
  // it) can fail and set gerror. Its message goes into `*error`, the list stays empty, and the
  // single ending below frees whatever was allocated.
  GKeyFile* file = g_key_file_new();
  GError* gerror = nullptr;
  QStringList arguments;
  if (!g_key_file_load_from_data(file, entry.constData(), gsize(entry.size()), G_KEY_FILE_NONE,
                                 &gerror)) {
    *error = QString::fromUtf8(gerror->message);
  } else if (gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", &gerror)) {
    gint argc = 0;
    gchar** argv = nullptr;
    if (g_shell_parse_argv(exec, &argc, &argv, &gerror)) {
      // GLib's shell split leaves field codes as plain text. A literal percent sign is written
      // `%%` in Exec, so it is turned back into `%` here; a folder such as "per%cent %U %%" then
      // reads back equal to the path.
      for (gint i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]).replace("%%", "%");
      g_strfreev(argv);
    } else {
      *error = QString::fromUtf8(gerror->message);
    }
    g_free(exec);
  } else {
    *error = QString::fromUtf8(gerror->message);
  }
  // At most one failing step sets gerror, so one free covers every case. The Exec string from
  // `g_key_file_get_string` was already released with `g_free` above.
  if (gerror) g_error_free(gerror);
  g_key_file_free(file);
  return arguments;
}

// An unreadable or missing file reads as an empty array, so a missing entry compares unequal to
// any written one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first. It is true only when the whole text was written, so a short
// write fails the ASSERTs that use it.
bool writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Each test gets a fresh work folder under the test root and its own applications folder in it.
// That folder is passed to `addPathToTheDock`, so no test writes into the user's menu folder
// except the one that leaves the folder out on purpose.
class DesktopEntry : public ::testing::Test {
 protected:
  // `setUpProcess` is guarded by a static, so every suite may call it; the environment and the
  // application are made once.
  static void SetUpTestSuite() { setUpProcess(); }
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    apps = work.path() + "/applications";
    ASSERT_TRUE(QDir().mkpath(apps));
  }
  // A bundle folder (with its program) under the work folder.
  QString bundle(const QString& relative) {
    // The folder and a small script named corvia inside it are made, so the path is a bundle with
    // its program. `NothingForWhatIsNoBundle` shows that a missing folder counts as no bundle.
    const QString path = work.path() + "/" + relative;
    QDir().mkpath(path);
    writeText(path + "/corvia", "#!/bin/sh\n");
    return path;
  }
  QStringList entries() const {
    // Hidden files are listed too, sorted by name, so a dot-file or temporary left by a write
    // would fail the one-entry checks.
    return QDir(apps).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  QString ownEntry() const { return apps + "/" + kDesktopEntryFileName; }
  QString programOfOwnEntry() const {
    // Reads the program back with the same Exec parsing the install step uses to recognise its
    // entry.
    return programOfExec(desktopEntryValue(readAll(ownEntry()), "Exec"));
  }

  // The QTemporaryDir is removed with the fixture at the end of each test, taking the applications
  // folder with it.
  QTemporaryDir work{testRoot() + "/dock-XXXXXX"};
  QString apps;
};

}  // namespace

TEST_F(DesktopEntry, ExecReadsBackAsTheProgramPath) {
  // Each folder holds characters that the Exec quoting rules or a shell treat specially: quotes,
  // dollar, backtick, backslash, percent field codes, shell operators, non-ASCII letters and
  // blanks at either end.
  const QString folders[] = {
      "plain",         " leading blank", "double\"quote",  "dollar$HOME",
      "back`tick`",    "back\\slash",    "per%cent %U %%", "single'quote;&|<>~*?#()[]",
      "non-ASCII é ü", "trailing blank "};
  for (const QString& folder : folders) {
    SCOPED_TRACE(folder.toStdString());
    // These paths are never created. `desktopEntryText` only builds the text from the path, so
    // nothing on disk is needed.
    const QString bundlePath = "/opt/" + folder + "/Corvia Prime.app";
    const std::optional<QByteArray> text = desktopEntryText(bundlePath);
    ASSERT_TRUE(text);
    QString error;
    EXPECT_EQ(execAsDesktopsReadIt(*text, &error), QStringList{bundlePath + "/corvia"})
        << error.toStdString() << "\n"
        << text->toStdString();
    // Our own reading agrees, so our entry is recognised at the next install.
    EXPECT_EQ(programOfExec(desktopEntryValue(*text, "Exec")), bundlePath + "/corvia");

    const QString file = work.path() + "/check.desktop";
    ASSERT_TRUE(writeText(file, *text));
    // `desktop-file-validate` has to be on PATH; if it cannot start, `waitForFinished` is false
    // and the ASSERT stops the test. Only exit code 0 and no "error:" line are required, so
    // warnings pass.
    QProcess validate;
    validate.start("desktop-file-validate", {file});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    EXPECT_FALSE(validate.readAllStandardOutput().contains("error:"));
  }
  // Control characters cannot be carried by an entry: none is made.
  for (const QString& odd :
       {QString("new\nline"), QString("tab\there"), QString("cr\rx"), QString("esc\x1b")}) {
    // `desktopEntryText` gives nothing for such a path. `addPathToTheDock` on a bundle that does
    // exist reports Failed, not NotABundle, and writes no file.
    EXPECT_FALSE(desktopEntryText("/opt/" + odd + "/Corvia Prime.app")) << odd.toStdString();
    const QString path = bundle(odd + "/Corvia Prime.app");
    EXPECT_EQ(addPathToTheDock(path, apps), DockOutcome::Failed);
  }
  EXPECT_TRUE(entries().isEmpty());
}

TEST_F(DesktopEntry, OneEntryPerInstall) {
  const QString prime = bundle("Applications/Corvia Prime.app");

  // A final slash names the same bundle.
  QString entryPath;
  // A final slash still gives Added, and the out-parameter names the file that was written.
  EXPECT_EQ(addPathToTheDock(prime + "/", apps, &entryPath), DockOutcome::Added);
  EXPECT_EQ(entryPath, ownEntry());
  EXPECT_EQ(entries(), QStringList{kDesktopEntryFileName});
  EXPECT_EQ(programOfOwnEntry(), prime + "/corvia");
  const QByteArray first = readAll(ownEntry());

  // Twice: still the one entry, unchanged.
  entryPath.clear();
  // Exec already names this bundle's program, so the result is AlreadyPresent. The bytes are
  // compared with the first write to show the file was not rewritten.
  EXPECT_EQ(addPathToTheDock(prime, apps, &entryPath), DockOutcome::AlreadyPresent);
  EXPECT_EQ(entryPath, ownEntry());
  EXPECT_EQ(entries(), QStringList{kDesktopEntryFileName});
  EXPECT_EQ(readAll(ownEntry()), first);

  // Installed elsewhere later: our entry follows, still one entry.
  const QString moved = bundle("Elsewhere/Corvia Prime.app");
  entryPath.clear();
  // Another bundle path replaces the program in the same file and reports Rewritten; no second
  // entry appears.
  EXPECT_EQ(addPathToTheDock(moved, apps, &entryPath), DockOutcome::Rewritten);
  EXPECT_EQ(entryPath, ownEntry());
  EXPECT_EQ(entries(), QStringList{kDesktopEntryFileName});
  EXPECT_EQ(programOfOwnEntry(), moved + "/corvia");

  // ".app/" inside the path is left alone; only the final slash goes.
  const QString nested = bundle("Old.app/Corvia Prime.app");
  // Only the trailing slash is dropped from "Old.app/Corvia Prime.app/"; the inner ".app" stays
  // part of the program path.
  EXPECT_EQ(addPathToTheDock(nested + "/", apps), DockOutcome::Rewritten);
  EXPECT_EQ(programOfOwnEntry(), nested + "/corvia");
}

TEST_F(DesktopEntry, NothingForWhatIsNoBundle) {
  // This folder holds a program but lacks the .app name, so its case fails by name alone.
  bundle("Applications/Corvia Prime");
  const QString cases[] = {work.path() + "/Applications/Missing.app",
                           work.path() + "/Applications/Corvia Prime", QString(), "/"};
  for (const QString& path : cases)
    EXPECT_EQ(addPathToTheDock(path, apps), DockOutcome::NotABundle) << path.toStdString();
  EXPECT_TRUE(entries().isEmpty());
}

TEST_F(DesktopEntry, AnotherEntryStartingTheEditionCountsAsPresent) {
  const QString prime = bundle("Applications/Corvia Prime.app");
  struct Case {
    const char* name;
    QByteArray text;
    bool present;
  };
  // An entry counts as present only when the Exec of its main group holds the bundle name, with
  // the same letter case, either as written or percent-encoded as in a URL.
  const Case cases[] = {
      {"Exec with the bundle name",
       "[Desktop Entry]\nType=Application\nName=Mine\nExec=\"/mnt/other/Corvia "
       "Prime.app/corvia\"\n",
       true},
      {"Exec with the name as in a URL",
       "[Desktop Entry]\nName=Url\nExec=xdg-open file:///x/Corvia%20Prime.app\n", true},
      {"the name elsewhere than Exec", "[Desktop Entry]\nName=Corvia Prime.app\nExec=/bin/true\n",
       false},
      {"Exec of an action group",
       "[Desktop Entry]\nExec=/bin/true\n[Desktop Action x]\nExec=/o/Corvia Prime.app/corvia\n",
       false},
      {"another letter case", "[Desktop Entry]\nExec=/o/corvia prime.app/corvia\n", false},
      {"not text at all", QByteArray("\xff\xfe\0\0[Desktop", 13), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Our own entry is removed before each case, so an Added case cannot make the next case read
    // AlreadyPresent.
    QFile::remove(ownEntry());
    ASSERT_TRUE(writeText(apps + "/other.desktop", c.text));
    QString entryPath;
    EXPECT_EQ(addPathToTheDock(prime, apps, &entryPath),
              c.present ? DockOutcome::AlreadyPresent : DockOutcome::Added);
    // When another entry counts, the out-parameter names that file, so the caller learns which
    // entry starts the edition.
    EXPECT_EQ(entryPath, c.present ? apps + "/other.desktop" : ownEntry());
    EXPECT_EQ(QFileInfo::exists(ownEntry()), !c.present);
    EXPECT_EQ(readAll(apps + "/other.desktop"), c.text) << "another entry is never changed";
  }
}

TEST_F(DesktopEntry, StartsAndStopsNothing) {
  // Programs a Dock step could be tempted to run, each leaving a mark when started.
  const QString shims = work.path() + "/shims";
  const QString marks = work.path() + "/marks";
  QDir().mkpath(shims);
  QDir().mkpath(marks);
  // Each shim only touches a file named after itself in marks. Putting shims first on PATH means
  // any of these names run by the Dock step would leave a mark.
  for (const char* name : {"pkexec", "killall", "pkill", "kill", "defaults", "sudo",
                           "update-desktop-database", "xdg-desktop-menu"}) {
    const QString shim = shims + "/" + name;
    ASSERT_TRUE(writeText(
        shim, QByteArray("#!/bin/sh\ntouch '") + QFile::encodeName(marks) + "/" + name + "'\n"));
    // `setPermissions` replaces every bit, so this sets owner read, write and execute and nothing
    // else.
    QFile::setPermissions(shim, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(shims) + ":" + path);
  const QString prime = bundle("Applications/Corvia Prime.app");
  EXPECT_EQ(addPathToTheDock(prime, apps), DockOutcome::Added);
  EXPECT_EQ(addPathToTheDock(bundle("B/Corvia Prime.app"), apps), DockOutcome::Rewritten);
  // PATH is restored before the checks, so the shims cannot affect later tests whatever the
  // results.
  qputenv("PATH", path);
  EXPECT_EQ(QDir(marks).entryList(QDir::Files), QStringList());
  EXPECT_FALSE(InstallHelperClient::shared().isRunning());
}

TEST_F(DesktopEntry, TheUsersApplicationsFolderIsMadeWhenMissing) {
  // The call below gives no folder, so the entry goes under XDG_DATA_HOME, which the process
  // set-up points inside the test root.
  const QString folder = QFile::decodeName(qgetenv("XDG_DATA_HOME")) + "/applications";
  // Removed first so that the call has to create the folder, and removed again afterwards so no
  // later test finds it.
  QDir(folder).removeRecursively();
  EXPECT_EQ(addPathToTheDock(bundle("A/Corvia Prime.app")), DockOutcome::Added);
  EXPECT_TRUE(QFileInfo::exists(folder + "/" + kDesktopEntryFileName));
  QDir(folder).removeRecursively();
}

TEST_F(DesktopEntry, AnUnwritableFolderFailsAndKeepsTheOldEntry) {
  const QString prime = bundle("A/Corvia Prime.app");
  ASSERT_EQ(addPathToTheDock(prime, apps), DockOutcome::Added);
  const QByteArray before = readAll(ownEntry());
  {
    // When `locked` goes out of scope it clears the immutable flag and restores mode 0755 before
    // the entry is read again. That also happens when GTEST_SKIP returns from the test.
    UnwritableFolder locked(apps);
    if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
    EXPECT_EQ(addPathToTheDock(bundle("B/Corvia Prime.app"), apps), DockOutcome::Failed);
  }
  // The failed rewrite leaves the earlier entry byte for byte, so a failure never leaves a
  // half-written entry.
  EXPECT_EQ(readAll(ownEntry()), before);
}

TEST(Translocation, NeverTranslocatedAndThePointerIsUntouched) {
  const QUrl installer = QUrl::fromLocalFile("/opt/Quillon/quillon");
  QUrl original("sentinel:untouched");
  // For a real file URL the answer is false, and the second pointer is not written; null pointers
  // also give false.
  EXPECT_FALSE(IsTranslocatedURL(&installer, &original));
  EXPECT_EQ(original, QUrl("sentinel:untouched"));
  EXPECT_FALSE(IsTranslocatedURL(nullptr, nullptr));
}
