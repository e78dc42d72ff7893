// The installer program's controller on the offscreen platform: start-up checks and their
// endings, the window and the progress panel, the agreement panel, and the exit status of each
// ending of the install sequence.
#include "app/Installer.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <mutex>

#include <csignal>

#include "AppTestSupport.h"
#include "InstallTestSupport.h"
#include "app/AgreementPanel.h"
#include "app/DesktopEntry.h"
#include "app/InstallerWindows.h"
#include "foundation/Alerts.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/HostRunningLock.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "install/InstallHelperClient.h"

namespace quillon {
namespace {

using quillon::apptest::permissionsOf;
using quillon::apptest::UnwritableFolder;
using quillon::apptest::waitUntil;

using quillon::testing::ScriptedHelper;

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A missing or unreadable file reads as "<missing>", so it never compares equal to an empty
  // file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file (not folder) below `dir`.
QStringList filesBelow(const QString& dir) {
  QStringList files;
  // Hidden and System are included so dot-files, sockets and pipes left in TMPDIR also count as
  // files.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

// Each test builds its own resources folder (the license and bin.zip), install root, applications
// folder and defaults file in a fresh work folder. `options()` wires in fakes that record instead
// of acting.
class InstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quillon::apptest::setUpProcess(); }

  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    resources = work.path() + "/Quillon/resources";
    ASSERT_TRUE(QDir().mkpath(resources));
    ASSERT_TRUE(QFile::copy(CORVIA_SOURCE_DIR "/installer/app/resources/License.rtf",
                            resources + "/License.rtf"));
    // The copy can carry over read-only permissions from the source tree. Owner read and write let
    // tests such as `AnEditedAgreementShowsAtTheNextShow` overwrite the license later.
    QFile::setPermissions(resources + "/License.rtf", QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(quillon::testing::writeFile(
        resources + "/bin.zip", quillon::testing::zipBytes(quillon::testing::smallBundle())));
    root = work.path() + "/Applications";
    ASSERT_TRUE(QDir().mkdir(root));
    ::chmod(QFile::encodeName(root).constData(), 0755);
    apps = work.path() + "/applications";
    // A defaults file of its own for each test means `dictionaryRepresentation` shows only what
    // the installer wrote.
    defaults = std::make_unique<n2::UserDefaults>(work.path() + "/Quillon.ini");
  }

  InstallerOptions options() {
    InstallerOptions o;
    o.shortVersion = "1.2";
    o.resourcesPath = resources;
    o.install.installRoot = root;
    o.install.installerPath = work.path() + "/Quillon/quillon";
    o.defaults = defaults.get();
    // Logout, launch and sleep are replaced: logouts are counted, launches are recorded and
    // reported as started, and sleeps return at once.
    o.logout = [this] { ++logouts; };
    o.helper = &helper;
    o.launch = [this](const QString& program, const QStringList& arguments) {
      launches << (QStringList{program} + arguments);
      return true;
    };
    o.sleep = [](std::chrono::milliseconds) {};
    o.applicationsFolder = apps;
    o.closeHidesWindow = true;
    return o;
  }

  std::unique_ptr<Installer> makeInstaller(InstallerOptions o) {
    auto installer = std::make_unique<Installer>(std::move(o));
    // `exitRequested` is collected into `exits` instead of ending the event loop, so one test can
    // watch several endings.
    QObject::connect(installer.get(), &Installer::exitRequested,
                     [this](int status) { exits << status; });
    return installer;
  }

  // Runs `action` on the agreement panel once it is up in its modal run.
  void onAgreement(Installer& installer, std::function<void(AgreementPanel&)> action) {
    // The agreement panel runs modally inside `install()`, so the test acts from a timer that
    // fires within that modal loop. The timer is parented to the installer, polls every 5 ms, and
    // acts only when the panel is both visible and the active modal widget. It then stops and
    // deletes itself, so `action` runs once.
    auto* timer = new QTimer(&installer);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &installer, action] {
      AgreementPanel* panel = installer.agreementPanel();
      if (!panel->isVisible() || QApplication::activeModalWidget() != panel) return;
      timer->stop();
      timer->deleteLater();
      action(*panel);
    });
    timer->start();
  }

  // Presses Install and waits until the sequence has ended (the window is back or the program
  // was asked to end).
  void installAndWait(Installer& installer) {
    installer.install();
    // The sequence starts after a short delay and runs in nested loops. `waitUntil` spins the
    // event loop until `isInstalling()` turns false, allowing up to 60 s for a real install.
    ASSERT_TRUE(waitUntil([&] { return !installer.isInstalling(); }, 60000));
  }

  QString alertText(std::size_t i) const {
    // An index past the end reads "(no alert)", so failure messages never index outside the list.
    if (i >= ui.alerts.size()) return "(no alert)";
    const n2::Alert& a = ui.alerts[i];
    return a.messageText + " | " + a.informativeText + " | " + a.buttons.join(",");
  }

  QTemporaryDir work{quillon::apptest::testRoot() + "/installer-XXXXXX"};
  QString resources, root, apps;
  std::unique_ptr<n2::UserDefaults> defaults;
  ScriptedHelper helper;
  n2::ScriptedUserInteraction ui;
  // Declared after `ui`, so `ui` exists first and outlives the scope that installs it as the user
  // interaction. Alerts and save panels are recorded in `ui` instead of being shown.
  n2::ScopedUserInteraction scopedUi{&ui};
  int logouts = 0;
  QList<QStringList> launches;
  QList<int> exits;
};

// ---- Start-up ---------------------------------------------------------------------------------

TEST_F(InstallerTest, TitlesShowTheInstallersOwnVersion) {
  auto installer = makeInstaller(options());
  EXPECT_EQ(installer->windowTitle(), "Corvia 1.2 Installer");
  EXPECT_EQ(installer->pleaseWaitText(), "Installing Corvia 1.2... Please wait...");
}

TEST_F(InstallerTest, StartShowsTheWindowAfterOneAndAHalfSecondsAndLeavesNoFile) {
  auto installer = makeInstaller(options());
  // This is the TMPDIR that `setUpProcess` pointed into the test root.
  const QString tmp = qEnvironmentVariable("TMPDIR");
  const QStringList filesBefore = filesBelow(tmp);
  QElapsedTimer clock;
  clock.start();
  // `nullopt` from `start()` means the program keeps running; a number would be its exit status.
  EXPECT_EQ(installer->start(), std::nullopt);
  EXPECT_TRUE(ui.alerts.empty()) << alertText(0).toStdString();
  EXPECT_EQ(installer->window()->windowTitle(), "Corvia 1.2 Installer");

  // The two defaults are written at start; the refused start below writes the same pair, so this
  // happens before the host check.
  EXPECT_EQ(defaults->dictionaryRepresentation(),
            (QVariantMap{{"savePasswordIntoKeychain", true}, {"message", QString("")}}));
  EXPECT_EQ(filesBelow(tmp), filesBefore) << "the write test leaves no file";
  EXPECT_TRUE(helper.verbs().isEmpty());
  EXPECT_FALSE(InstallHelperClient::shared().isRunning());

  EXPECT_FALSE(installer->window()->isVisible());
  ASSERT_TRUE(waitUntil([&] { return installer->window()->isVisible(); }, 10000));
  // The window is hidden right after `start()` and shows only after at least 1.5 s of event loop.
  EXPECT_GE(clock.elapsed(), 1500) << "the window is not shown before 1.5 s";
  EXPECT_TRUE(exits.isEmpty());
}

TEST_F(InstallerTest, ARunningHostEndsTheStartAndAKilledOneDoesNot) {
  QProcess host;
  // The helper program prints "held" once it holds the host's lock; reading that line proves the
  // lock is taken before the installer starts.
  host.start(CORVIA_HOLD_HOST_LOCK, {});
  ASSERT_TRUE(host.waitForReadyRead(10000));
  ASSERT_EQ(host.readLine().trimmed(), "held");

  auto refused = makeInstaller(options());
  // A running host refuses the start with status 0 and one critical alert.
  EXPECT_EQ(refused->start(), 0);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Critical);
  EXPECT_EQ(alertText(0),
            "Corvia is running | You cannot use this installer if Corvia is running.\r\rFirst, "
            "quit Corvia, and then launch this installer. | Quit");
  EXPECT_EQ(defaults->dictionaryRepresentation(),
            (QVariantMap{{"savePasswordIntoKeychain", true}, {"message", QString("")}}));

  ::kill(pid_t(host.processId()), SIGKILL);
  ASSERT_TRUE(host.waitForFinished(10000));
  ui.alerts.clear();
  auto installer = makeInstaller(options());
  EXPECT_EQ(installer->start(), std::nullopt);
  EXPECT_TRUE(ui.alerts.empty()) << alertText(0).toStdString();

  // The later start's window comes after the same delays as any window of a start would: once
  // it is up, the refused start's window would have come before it, however busy the machine.
  ASSERT_TRUE(waitUntil([&] { return installer->window()->isVisible(); }, 10000));
  // Once the later window is up, the refused start's window has had its chance to show, so
  // checking it here proves a refused start never shows it.
  EXPECT_FALSE(refused->window()->isVisible());
}

// Another installer that swaps its bundle in holds the host's lock too: it is told as what it
// is, and nobody is asked to quit a host that does not run.
TEST_F(InstallerTest, AnInstallationUnderWayIsToldAsSuch) {
  QProcess other;
  // "--installer" makes the holder take the lock as another installer would.
  other.start(CORVIA_HOLD_HOST_LOCK, {"--installer"});
  ASSERT_TRUE(other.waitForReadyRead(10000));
  ASSERT_EQ(other.readLine().trimmed(), "held");
  auto refused = makeInstaller(options());
  EXPECT_EQ(refused->start(), 0);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Critical);
  EXPECT_EQ(alertText(0),
            "Another installation is under way | Another installer is installing Corvia now.\r\r"
            "Wait for it to end, and then launch this installer again. | Quit");
  // Closing its input lets the holder end, which releases the lock for later tests.
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(10000));
}

// A lock that cannot be used (a folder where its file belongs): nothing could keep a host from
// starting on a bundle being replaced, so the installer ends at once, saying why.
TEST_F(InstallerTest, ALockThatCannotBeUsedEndsTheStartSayingWhy) {
  const QString lock = n2::HostRunningLock::lockFilePath();
  QFile::remove(lock);
  ASSERT_TRUE(QDir().mkdir(lock));
  auto refused = makeInstaller(options());
  // A lock that cannot be used ends with status 1, unlike the status 0 of a running host.
  EXPECT_EQ(refused->start(), 1);
  // The folder is removed before the checks, so a failed assertion cannot leave it where later
  // tests need the lock file.
  ASSERT_TRUE(QDir().rmdir(lock));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Critical);
  EXPECT_EQ(alertText(0),
            "Whether Corvia is running cannot be told | This installer cannot use the lock that "
            "keeps Corvia from starting while it is being installed: the lock " +
                lock +
                " is not a file.\r\rAsk your administrator to repair the runtime folder "
                "(XDG_RUNTIME_DIR), then launch this installer again. | Quit");
}

TEST_F(InstallerTest, AnUnusableTemporaryFolderEndsTheStartWithoutAskingForRights) {
  const QByteArray previous = qgetenv("TMPDIR");
  const QString file = work.path() + "/a-file";
  ASSERT_TRUE(quillon::testing::writeFile(file, "x"));
  struct Case {
    const char* name;
    QString folder;
    bool unwritable;
  };
  const Case cases[] = {
      {"a folder nobody may write", work.path() + "/locked", true},
      {"a file", file, false},
      {"under a missing folder", work.path() + "/missing/tmp", false},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<UnwritableFolder> locked;
    if (c.unwritable) {
      locked = std::make_unique<UnwritableFolder>(c.folder);
      if (!locked->ok()) {
        skipped = true;
        // Skipping goes on with the other cases and is reported once at the end, so one file
        // system without the flag still runs two cases.
        continue;
      }
    }
    const mode_t modeBefore = permissionsOf(c.folder);
    // The process's private folder is made anew under the TMPDIR of the case.
    QDir(n2::fm::tmpDirPath()).removeRecursively();
    qputenv("TMPDIR", QFile::encodeName(c.folder));
    ui.alerts.clear();
    auto installer = makeInstaller(options());
    EXPECT_EQ(installer->start(), 1);
    // TMPDIR is restored right after `start()`, before any ASSERT can return from the test.
    qputenv("TMPDIR", previous);

    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "tmp directory");
    EXPECT_TRUE(ui.alerts[0].informativeText.contains(c.folder)) << alertText(0).toStdString();
    // The mode is unchanged, so the installer never tried to widen a folder's permissions to make
    // it usable.
    EXPECT_EQ(permissionsOf(c.folder), modeBefore);
    // The installer did not create the missing parent folder to get past the failure.
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/missing"));
    EXPECT_TRUE(helper.verbs().isEmpty());
    EXPECT_FALSE(InstallHelperClient::shared().isRunning());
  }
  // The private folder made under the last case is removed, so the next test makes its own under
  // the restored TMPDIR.
  QDir(n2::fm::tmpDirPath()).removeRecursively();
  if (skipped) GTEST_SKIP() << "no way to make a folder unwritable here; that case did not run";
}

TEST_F(InstallerTest, AMissingTemporaryFolderIsMadeAndStartGoesOn) {
  const QByteArray previous = qgetenv("TMPDIR");
  const QString folder = work.path() + "/fresh-tmp";
  QDir(n2::fm::tmpDirPath()).removeRecursively();
  qputenv("TMPDIR", QFile::encodeName(folder));
  auto installer = makeInstaller(options());
  EXPECT_EQ(installer->start(), std::nullopt);
  QDir(n2::fm::tmpDirPath()).removeRecursively();
  qputenv("TMPDIR", previous);
  EXPECT_TRUE(ui.alerts.empty()) << alertText(0).toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

// An installer ended by a signal leaves its private temporary folder: the next one removes it
// when it starts, whole.
TEST_F(InstallerTest, StartRemovesTheFolderOfAnInstallerEndedByASignal) {
  const QFileInfo own(n2::fm::tmpDirPath());
  // The sibling keeps all but the last six characters of this process's own folder name and ends
  // in six others, so its name follows the same pattern. Mode 0700 and a subfolder make it look
  // like an ended installer's folder with something inside.
  const QString ended = own.path() + "/" + own.fileName().chopped(6) + "k1lled";
  ASSERT_TRUE(QDir().mkpath(ended + "/inside"));
  ::chmod(QFile::encodeName(ended).constData(), 0700);
  auto installer = makeInstaller(options());
  EXPECT_EQ(installer->start(), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(ended));
}

// ---- Window, progress panel ---------------------------------------------------------------------

TEST_F(InstallerTest, InstallHidesTheWindowBeforeThePanelAndRunsATenthLater) {
  auto installer = makeInstaller(options());
  // The menu item shows the window at once, without waiting for the start delay.
  installer->installerWindowMenuItem();
  ASSERT_TRUE(installer->window()->isVisible());

  // The order in which the window goes and the panel comes.
  QStringList events;
  struct Watcher : QObject {
    QStringList* events;
    // Records each Show and Hide by object name and returns false, so the window and panel still
    // get every event.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Hide || e->type() == QEvent::Show)
        *events << o->objectName() + (e->type() == QEvent::Hide ? " hidden" : " shown");
      return false;
    }
  } watcher;
  watcher.events = &events;
  installer->window()->installEventFilter(&watcher);
  installer->progressPanel()->installEventFilter(&watcher);

  QElapsedTimer clock;
  qint64 agreementAfter = -1;
  bool installDisabled = false;
  QString panelText;
  bool panelTurning = false;
  onAgreement(*installer, [&](AgreementPanel& panel) {
    agreementAfter = clock.elapsed();
    installDisabled = !installer->window()->installButton()->isEnabled();
    panelText = installer->progressPanel()->text();
    // A progress bar with maximum 0 shows as busy, with no percentage.
    panelTurning = installer->progressPanel()->bar()->maximum() == 0;
    // A second press while the sequence runs is ignored; the single exit status and single logout
    // below confirm this.
    installer->install();  // pressed again meanwhile: nothing happens
    panel.disagreeButton()->click();
  });
  clock.start();
  installAndWait(*installer);
  installer->window()->removeEventFilter(&watcher);
  installer->progressPanel()->removeEventFilter(&watcher);

  ASSERT_GE(events.size(), 2);
  // Only the first two events are checked: the window hides before the panel shows.
  EXPECT_EQ(events.mid(0, 2), (QStringList{"installerWindow hidden", "installingPanel shown"}));
  EXPECT_GE(agreementAfter, 100) << "the sequence starts 0.1 s after the button";
  EXPECT_TRUE(installDisabled);
  EXPECT_EQ(panelText, "Installing Corvia 1.2... Please wait...");
  EXPECT_TRUE(panelTurning);
  // Declining ends with status 0 and one logout, and the helper is never asked anything.
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(logouts, 1);
  EXPECT_TRUE(helper.verbs().isEmpty()) << "declined: nothing is unpacked or installed";
}

TEST_F(InstallerTest, ClosingTheWindowHidesItAndTheMenuItemBringsItBack) {
  auto installer = makeInstaller(options());
  installer->installerWindowMenuItem();
  ASSERT_TRUE(installer->window()->isVisible());
  installer->window()->close();
  EXPECT_FALSE(installer->window()->isVisible());
  EXPECT_TRUE(exits.isEmpty());
  const QList<QAction*> items = installer->window()->programMenu()->actions();
  ASSERT_FALSE(items.isEmpty());
  // The first action of the program menu brings a hidden window back.
  items.first()->trigger();
  EXPECT_TRUE(installer->window()->isVisible());

  // Where nothing could bring it back, closing ends the program.
  InstallerOptions o = options();
  o.closeHidesWindow = false;
  auto plain = makeInstaller(o);
  plain->installerWindowMenuItem();
  plain->window()->close();
  // With `closeHidesWindow` false, closing the window asks to end the program with status 0.
  EXPECT_EQ(exits, QList<int>{0});
}

// ---- Agreement
// -----------------------------------------------------------------------------------

TEST_F(InstallerTest, TheAgreementCannotBeChanged) {
  auto installer = makeInstaller(options());
  QStringList changed;
  QString shown;
  onAgreement(*installer, [&](AgreementPanel& panel) {
    QTextEdit* view = panel.textView();
    QWidget* target = view->viewport();
    shown = view->toPlainText();
    view->setFocus();
    // The clipboard and the selection are filled first, so paste and middle-click have text to
    // insert. After "cut", the clipboard still holding "PASTED" shows that nothing was cut.
    QApplication::clipboard()->setText("PASTED");
    QApplication::clipboard()->setText("SELECTED", QClipboard::Selection);
    struct Action {
      const char* name;
      std::function<void()> act;
    };
    const Action actions[] = {
        {"typing", [&] { QTest::keyClicks(view, "typed text"); }},
        {"return and tab",
         [&] {
           QTest::keyClick(view, Qt::Key_Return);
           QTest::keyClick(view, Qt::Key_Tab);
         }},
        {"backspace and delete after select all",
         [&] {
           QTest::keySequence(view, QKeySequence::SelectAll);
           QTest::keyClick(view, Qt::Key_Backspace);
           QTest::keyClick(view, Qt::Key_Delete);
         }},
        {"cut",
         [&] {
           QTest::keySequence(view, QKeySequence::SelectAll);
           QTest::keySequence(view, QKeySequence::Cut);
         }},
        {"paste", [&] { QTest::keySequence(view, QKeySequence::Paste); }},
        {"middle-button paste",
         [&] { QTest::mouseClick(target, Qt::MiddleButton, {}, QPoint(20, 20)); }},
        {"drop",
         [&] {
           QMimeData data;
           data.setText("DROPPED");
           const QPoint at(30, 30);
           // Enter, move and drop are sent in the order a drag delivers them, straight to the
           // viewport, which is where QTextEdit takes drops.
           QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
           QApplication::sendEvent(target, &enter);
           QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
           QApplication::sendEvent(target, &move);
           QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
           QApplication::sendEvent(target, &drop);
         }},
    };
    for (const Action& a : actions) {
      // The HTML is compared rather than the plain text, so format-only changes are caught too.
      const QString before = view->toHtml();
      a.act();
      if (view->toHtml() != before) changed << a.name;
    }
    panel.disagreeButton()->click();
  });
  installAndWait(*installer);
  EXPECT_TRUE(shown.startsWith("CORVIA PRIME END-USER LICENSE AGREEMENT"))
      << shown.left(60).toStdString();
  EXPECT_EQ(changed, QStringList());
  EXPECT_TRUE(QApplication::clipboard()->text().contains("PASTED")) << "cut took nothing";
}

TEST_F(InstallerTest, ClosingTheAgreementDeclines) {
  struct Case {
    const char* name;
    std::function<void(AgreementPanel&)> close;
  };
  const Case cases[] = {
      {"Escape", [](AgreementPanel& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
      {"the window's close button", [](AgreementPanel& p) { p.close(); }},
      {"Disagree", [](AgreementPanel& p) { p.disagreeButton()->click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exits.clear();
    logouts = 0;
    auto installer = makeInstaller(options());
    onAgreement(*installer, c.close);
    installAndWait(*installer);
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(installer->agreementPanel()->isVisible());
  }
  EXPECT_TRUE(helper.verbs().isEmpty());
}

TEST_F(InstallerTest, SaveCopiesTheAgreementsSource) {
  const QString target = work.path() + "/saved/License.rtf";
  QDir().mkpath(work.path() + "/saved");
  ASSERT_TRUE(quillon::testing::writeFile(target, "older file"));
  const QString lockedDir = work.path() + "/locked";
  QDir().mkpath(lockedDir);
  ASSERT_TRUE(quillon::testing::writeFile(lockedDir + "/License.rtf", "kept"));
  // The folder is locked before the installer exists. When it cannot be locked, the third save is
  // not tried and two save panels are expected instead of three.
  UnwritableFolder locked(lockedDir);

  auto installer = makeInstaller(options());
  QStringList notes;
  onAgreement(*installer, [&](AgreementPanel& panel) {
    // Cancelled: nothing written, the panel stays.
    ui.savePanelAnswers = {""};
    panel.saveButton()->click();
    notes << QString("cancel: %1 %2")
                 .arg(QString(readAll(target)), panel.isVisible() ? "open" : "closed");
    // Over an existing file: the agreement's bytes.
    ui.savePanelAnswers = {target};
    panel.saveButton()->click();
    notes << QString("save: %1").arg(panel.isVisible() ? "open" : "closed");
    // Into a folder that cannot be written: the old file stays, the user is told.
    if (locked.ok()) {
      ui.savePanelAnswers = {lockedDir + "/License.rtf"};
      panel.saveButton()->click();
    }
    panel.disagreeButton()->click();
  });
  installAndWait(*installer);

  EXPECT_EQ(notes, (QStringList{"cancel: older file open", "save: open"}));
  ASSERT_EQ(ui.savePanels.size(), locked.ok() ? 3u : 2u);
  EXPECT_EQ(ui.savePanels[0].suggestedName, "License.rtf");
  EXPECT_EQ(ui.savePanels[0].allowedExtensions, QStringList{"rtf"});
  // The saved file matches the license file in resources byte for byte, replacing "older file".
  EXPECT_EQ(readAll(target), readAll(resources + "/License.rtf"));
  if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
  EXPECT_EQ(readAll(lockedDir + "/License.rtf"), "kept");
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "The license agreement could not be saved.");
  EXPECT_TRUE(ui.alerts[0].informativeText.contains(lockedDir)) << alertText(0).toStdString();
  // Only the old License.rtf is left, hidden files included, so a failed save leaves no temporary
  // file behind.
  EXPECT_EQ(QDir(lockedDir).entryList(QDir::Files | QDir::Hidden), QStringList{"License.rtf"});
}

TEST_F(InstallerTest, AnEditedAgreementShowsAtTheNextShow) {
  auto installer = makeInstaller(options());
  QStringList shown;
  auto readAndDecline = [&](AgreementPanel& panel) {
    shown << panel.textView()->toPlainText().section('\n', 0, 0);
    panel.disagreeButton()->click();
  };
  onAgreement(*installer, readAndDecline);
  installAndWait(*installer);
  ASSERT_TRUE(quillon::testing::writeFile(resources + "/License.rtf",
                                          "{\\rtf1 \\b Edited terms\\b0\\par}"));
  // `licenseText()` reads the file again on each call, so an edit made between runs shows at the
  // next showing.
  EXPECT_EQ(installer->licenseText()->toPlainText(), "Edited terms");
  onAgreement(*installer, readAndDecline);
  installAndWait(*installer);
  EXPECT_EQ(shown, (QStringList{"CORVIA PRIME END-USER LICENSE AGREEMENT", "Edited terms"}));

  // A missing agreement shows an empty panel rather than none.
  QFile::remove(resources + "/License.rtf");
  EXPECT_TRUE(installer->licenseText()->isEmpty());
}

// ---- Endings of the sequence
// ----------------------------------------------------------------------

TEST_F(InstallerTest, ACompletedInstallEndsTheProgramAndSaysWhereItAndItsEntryWent) {
  // An install into the default root gets the menu entry; one into another root (the README's
  // trial into a temporary folder) adds none, so the menu never starts a program that goes.
  EXPECT_EQ(InstallerOptions().menuEntryRoot, InstallSettings().installRoot);
  const QString bundle = root + "/Corvia Prime.app";
  const QString entry = apps + "/" + kDesktopEntryFileName;
  struct Case {
    const char* name;
    bool defaultRoot;
    QString detail, menuSentence;
  };
  const Case cases[] = {
      {"another root", false,
       "Corvia Prime will be installed in " + root +
           ". Only an install into /opt/corvia is added to your applications menu.",
       "No entry was added to the applications menu: only an install into /opt/corvia gets "
       "one."},
      {"the default root", true,
       "Corvia Prime will be installed in " + root + ", and added to your applications menu.",
       "Its entry in the applications menu is " + entry + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(entry);
    exits.clear();
    launches.clear();
    logouts = 0;
    ui.alerts.clear();
    // A real helper client runs the built helper program, so this test really unpacks and installs
    // into the work folder.
    InstallHelperClient client;
    client.setHelperPath(QStringLiteral(QUILLON_INSTALL_HELPER));
    InstallerOptions o = options();
    o.helper = &client;
    if (c.defaultRoot) o.menuEntryRoot = root;  // this test's stand-in for /opt/corvia
    auto installer = makeInstaller(o);
    QStringList labels;
    // The detail label's text depends on whether the root gets a menu entry.
    for (const QLabel* label : installer->window()->findChildren<QLabel*>())
      labels << label->text();
    EXPECT_TRUE(labels.contains(c.detail)) << labels.join(" / ").toStdString();
    onAgreement(*installer, [&](AgreementPanel& panel) { panel.agreeButton()->click(); });
    installAndWait(*installer);

    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(logouts, 1);
    ASSERT_FALSE(ui.alerts.empty());
    EXPECT_EQ(ui.alerts.back().messageText, "Installation Succeeded");
    EXPECT_EQ(ui.alerts.back().informativeText,
              "Corvia Prime has been successfully installed in the Applications folder (" + root +
                  ").\r\r" + c.menuSentence +
                  "\r\rThe first launch can take several minutes, if you had an existing "
                  "database with many studies.");
    EXPECT_TRUE(QFileInfo(bundle + "/corvia").isExecutable());
    if (c.defaultRoot)
      EXPECT_EQ(programOfExec(desktopEntryValue(readAll(entry), "Exec")), bundle + "/corvia");
    else
      EXPECT_FALSE(QFileInfo::exists(apps)) << "no entry, and no folder made for one";
    // The installed program is launched once, with "InstallerPath:" followed by the installer path
    // as its only argument.
    EXPECT_EQ(launches, (QList<QStringList>{{bundle + "/corvia", "InstallerPath:" + work.path() +
                                                                     "/Quillon/quillon"}}));
    EXPECT_EQ(defaults->value("message"), QVariant(QString("")));
  }
}

TEST_F(InstallerTest, AThrowingStepEndsTheProgramWithStatusOne) {
  // Every helper request throws, so the first step that calls the helper fails.
  helper.answer = [](const QString&) -> HelperReply {
    throw n2::Exception("NSInternalInconsistencyException", "the helper broke");
  };
  auto installer = makeInstaller(options());
  onAgreement(*installer, [&](AgreementPanel& panel) { panel.agreeButton()->click(); });
  installAndWait(*installer);
  // A thrown exception ends the program with status 1, logs out once, and shows one critical alert
  // with the exception's name as its message.
  EXPECT_EQ(exits, QList<int>{1});
  EXPECT_EQ(logouts, 1);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Critical);
  EXPECT_EQ(ui.alerts[0].messageText, "NSInternalInconsistencyException");
}

TEST_F(InstallerTest, AFailedRunBringsTheWindowBackAndInstallWorksAgain) {
  helper.answer = [](const QString&) {
    HelperReply r;
    r.status = HelperReply::Status::NotAuthorized;
    return r;
  };
  auto installer = makeInstaller(options());
  installer->installerWindowMenuItem();
  // Two runs show that, after a refused run, the window, the panel and the Install button are back
  // as before and a second run works the same.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    onAgreement(*installer, [&](AgreementPanel& panel) { panel.agreeButton()->click(); });
    installAndWait(*installer);
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_TRUE(installer->window()->isVisible());
    EXPECT_FALSE(installer->progressPanel()->isVisible());
    EXPECT_TRUE(installer->window()->installButton()->isEnabled());
    EXPECT_EQ(alertText(std::size_t(run - 1)),
              "Registration | This installer requires admin privileges. | OK");
    // Each failed run logs out once.
    EXPECT_EQ(logouts, run);
  }
  // NotAuthorized stops each run at "check", so nothing else is asked of the helper.
  EXPECT_EQ(helper.verbs(), (QStringList{"check", "check"}));
}

}  // namespace
}  // namespace quillon
