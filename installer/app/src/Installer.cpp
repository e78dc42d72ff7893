/*
 * Drives the installer's user interface around InstallSequence. The constructor fills in default
 * options, sets up the optional tray icon and wires the main window and agreement panel to this
 * object. start() checks the running lock and the temporary folder before anything shows, and
 * timers then bring up the main window. Pressing Install hides the main window, shows the progress
 * panel and then runs the sequence with callbacks for the agreement, the menu entry and the
 * windows. m_installing blocks a second run, and it also blocks quitting while the sequence runs.
 */
#include "app/Installer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include "Localized.h"
#include "app/AgreementPanel.h"
#include "app/DesktopEntry.h"
#include "app/InstallerWindows.h"
#include "app/RtfReader.h"
#include "foundation/Alerts.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/HostRunningLock.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "install/OffMainThread.h"
#include "install/TemporaryFolder.h"

namespace quillon {
namespace {

// Shows a one-button alert through the shared user interaction, as a sheet of parent when one is
// given, and returns what runAlert returns.
int alert(n2::AlertStyle style, const QString& title, const QString& message, const QString& button,
          QWidget* parent = nullptr) {
  n2::Alert a;
  a.style = style;
  a.messageText = title;
  a.informativeText = message;
  a.buttons = {button};
  a.sheetParent = parent;
  return n2::userInteraction().runAlert(a);
}

// The product word of the titles: the host's name, whatever edition is installed.
const QString kProductWord = QStringLiteral("Corvia");

// The agreement's source is copied whole; anything larger is no agreement of ours.
constexpr qint64 kMaxAgreementBytes = 16 * 1024 * 1024;

// The tray's picture, drawn: the program carries no image files.
QIcon trayIcon() {
  // Drawn at 64 by 64 on a transparent background: a rounded square with a white downward arrow
  // over a line.
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(32, 96, 140));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
  p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(32, 16), QPointF(32, 40));
  p.drawLine(QPointF(22, 31), QPointF(32, 41));
  p.drawLine(QPointF(42, 31), QPointF(32, 41));
  p.drawLine(QPointF(18, 48), QPointF(46, 48));
  p.end();
  return QIcon(pixmap);
}

// The first time a window shows, it comes up in the middle of its screen.
void placeOnce(QWidget* window, bool* placed) {
  // placed is a flag the caller keeps for each window, so later shows leave the window wherever
  // the user moved it.
  if (*placed) return;
  *placed = true;
  if (const QScreen* screen = window->screen()) {
    const QRect area = screen->availableGeometry();
    // Moves the top-left corner up and left by half the window's size from the centre of the
    // available area, which leaves out panels and docks.
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
}

}  // namespace

Installer::Installer(InstallerOptions options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_window(std::make_unique<InstallerWindow>()),
      m_progress(std::make_unique<ProgressPanel>()),
      m_agreement(std::make_unique<AgreementPanel>()) {
  // An empty archive path defaults to bin.zip in the resources folder, and an empty installer path
  // to this program's own file.
  if (m_options.install.archivePath.isEmpty())
    m_options.install.archivePath = m_options.resourcesPath + QStringLiteral("/bin.zip");
  if (m_options.install.installerPath.isEmpty())
    m_options.install.installerPath = QCoreApplication::applicationFilePath();

  // When closeHidesWindow is unset, closing hides the window only where a system tray exists to
  // bring it back.
  if (!m_options.closeHidesWindow)
    m_options.closeHidesWindow = QSystemTrayIcon::isSystemTrayAvailable();
  // The tray icon is made only when closing hides the window and a tray is there. Its menu repeats
  // the window's program menu, and a plain click shows the window again.
  if (*m_options.closeHidesWindow && QSystemTrayIcon::isSystemTrayAvailable()) {
    m_tray = new QSystemTrayIcon(trayIcon(), this);
    auto* menu = new QMenu(m_window.get());
    menu->addActions(m_window->programMenu()->actions());
    m_tray->setContextMenu(menu);
    m_tray->setToolTip(QStringLiteral("Quillon"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::Trigger) installerWindowMenuItem();
    });
    m_tray->show();
  }

  const QString root = QDir::cleanPath(m_options.install.installRoot);
  // The detail text says whether this install gets a menu entry, which needs the root to equal
  // menuEntryRoot after path cleaning.
  if (addsMenuEntry())
    m_window->setDetail(
        localized("Corvia Prime will be installed in %1, and added to your applications menu.")
            .arg(root));
  else
    m_window->setDetail(localized("Corvia Prime will be installed in %1. Only an install into %2 "
                                  "is added to your applications menu.")
                            .arg(root, QDir::cleanPath(m_options.menuEntryRoot)));
  connect(m_window.get(), &InstallerWindow::installRequested, this, &Installer::install);
  connect(m_window.get(), &InstallerWindow::windowMenuItemChosen, this,
          &Installer::installerWindowMenuItem);
  connect(m_window.get(), &InstallerWindow::quitChosen, this, [this] {
    // Quitting in the middle of the sequence would leave it half done.
    if (!m_installing) emit exitRequested(0);
  });
  connect(m_window.get(), &InstallerWindow::closeRequested, this, &Installer::windowCloseRequested);
  connect(m_agreement.get(), &AgreementPanel::saveRequested, this, &Installer::saveModal);
}

Installer::~Installer() = default;

QString Installer::windowTitle() const {
  return localized("%1 %2 Installer").arg(kProductWord, m_options.shortVersion);
}

QString Installer::pleaseWaitText() const {
  return localized("Installing %1 %2... Please wait...").arg(kProductWord, m_options.shortVersion);
}

std::unique_ptr<QTextDocument> Installer::licenseText() const {
  auto document = std::make_unique<QTextDocument>();
  QString error;
  const QString path = m_options.resourcesPath + QStringLiteral("/License.rtf");
  if (!readRtfFile(path, document.get(), &error))
    n2::logLine(QStringLiteral("***** cannot read the agreement %1: %2").arg(path, error));
  return document;
}

// Returns an exit code when the installer must end before any window shows. The code is 0 when the
// host or another installer runs, and 1 when the lock or the temporary folder cannot be used.
// Returns nullopt when the event loop should go on and show the main window.
std::optional<int> Installer::start() {
  if (n2::UserDefaults* defaults = m_options.defaults) {
    defaults->setValue(QStringLiteral("savePasswordIntoKeychain"), true);
    defaults->setValue(QStringLiteral("message"), QString(""));
    defaults->synchronize();
  }

  QString lockError;
  // lockError is shown only in the alert for the Unknown case.
  switch (n2::HostRunningLock::running(&lockError)) {
    case n2::RunningProgram::Host:
      alert(n2::AlertStyle::Critical, localized("Corvia is running"),
            localized("You cannot use this installer if Corvia is running.\r\rFirst, quit "
                      "Corvia, and then launch this installer."),
            localized("Quit"));
      return 0;
    case n2::RunningProgram::Installation:
      // Another installer is swapping the bundle in: no host runs, and none should be quit.
      alert(n2::AlertStyle::Critical, localized("Another installation is under way"),
            localized("Another installer is installing Corvia now.\r\rWait for it to end, "
                      "and then launch this installer again."),
            localized("Quit"));
      return 0;
    case n2::RunningProgram::Unknown:
      // Without the lock nothing keeps a host from starting on a bundle being replaced.
      alert(n2::AlertStyle::Critical, localized("Whether Corvia is running cannot be told"),
            localized("This installer cannot use the lock that keeps Corvia from starting while "
                      "it is being installed: %1.\r\rAsk your administrator to repair the "
                      "runtime folder (XDG_RUNTIME_DIR), then launch this installer again.")
                .arg(lockError),
            localized("Quit"));
      return 1;
    case n2::RunningProgram::None:
      break;
  }

  m_window->setWindowTitle(windowTitle());
  m_window->setHeading(windowTitle());

  if (!privateTemporaryFolderWorks()) {
    // A temporary folder that is not there is made (one level) and tried once more.
    const QString folder = temporaryFolderName();
    if (!QFileInfo::exists(folder) && QDir().mkdir(folder) && privateTemporaryFolderWorks()) {
      n2::logLine(QStringLiteral("--- made the temporary folder ") + folder);
    } else {
      n2::logLine(QStringLiteral("***** the temporary folder %1 cannot be written").arg(folder));
      alert(n2::AlertStyle::Warning, localized("tmp directory"),
            localized("tmp directory is not writable: %1\r\rChoose a folder you can write to "
                      "(TMPDIR), or ask your administrator to repair this one, then launch "
                      "this installer again.")
                .arg(folder),
            localized("OK"));
      return 1;
    }
  }
  // The folder is this installer's until it ends; what ended installers left goes now.
  holdPrivateTemporaryFolder();
  // The clean-up runs off the main thread, so start() returns without waiting for it.
  runOffMainThread([] { removeInterruptedUnpackings(); });

  // The window appears about 1 s later here, plus another 0.5 s in displayGUI.
  QTimer::singleShot(1000, this, &Installer::displayGUI);
  return std::nullopt;
}

// TMPDIR when it is set and not empty, otherwise /tmp; start() makes and names this folder when it
// is missing.
QString Installer::temporaryFolderName() const {
  const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
  return fromEnvironment.isEmpty() ? QStringLiteral("/tmp") : fromEnvironment;
}

void Installer::displayGUI() {
  QTimer::singleShot(500, this, &Installer::installerWindowMenuItem);
}

// Compares the roots after QDir::cleanPath, so /opt/x/ and /opt//x count as the same root.
bool Installer::addsMenuEntry() const {
  return QDir::cleanPath(m_options.install.installRoot) == QDir::cleanPath(m_options.menuEntryRoot);
}

// Returns the sentence about the menu entry, which reaches the install sequence through addToDock.
// Roots other than menuEntryRoot get no entry attempt, and a path that is not a bundle gives an
// empty string.
QString Installer::addMenuEntry(const QString& bundlePath) const {
  if (!addsMenuEntry()) {
    n2::logLine(QStringLiteral("--- no desktop entry for an install outside %1")
                    .arg(m_options.menuEntryRoot));
    return localized(
               "No entry was added to the applications menu: only an install into %1 gets "
               "one.")
        .arg(QDir::cleanPath(m_options.menuEntryRoot));
  }
  QString entry;
  switch (addPathToTheDock(bundlePath, m_options.applicationsFolder, &entry)) {
    case DockOutcome::Added:
    case DockOutcome::Rewritten:
    case DockOutcome::AlreadyPresent:
      return localized("Its entry in the applications menu is %1.").arg(entry);
    case DockOutcome::Failed:
      return localized("No entry could be added to the applications menu.");
    case DockOutcome::NotABundle:
      break;
  }
  return QString();
}

void Installer::installerWindowMenuItem() {
  placeOnce(m_window.get(), &m_windowPlaced);
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

// Closing never ends the program during an install; otherwise the window hides or the program
// quits, as closeHidesWindow says.
void Installer::windowCloseRequested() {
  if (*m_options.closeHidesWindow || m_installing)
    m_window->hide();
  else
    emit exitRequested(0);
}

// A second press while installing is ignored; the button also stays disabled until performInstall
// ends.
void Installer::install() {
  if (m_installing) return;
  m_installing = true;
  m_window->installButton()->setEnabled(false);
  m_window->hide();
  m_progress->setText(pleaseWaitText());
  placeOnce(m_progress.get(), &m_progressPlaced);
  m_progress->show();
  m_progress->raise();
  m_progress->activateWindow();
  // The short delay lets the event loop show the progress panel before the sequence starts.
  QTimer::singleShot(100, this, &Installer::performInstall);
}

// Hands the sequence callbacks that reach back into this object: the agreement dialog, hiding the
// progress panel, showing the main window and adding the menu entry. The other services come from
// the options.
void Installer::performInstall() {
  InstallEnvironment env;
  env.showAgreement = [this] { return showAgreement(); };
  env.hideProgress = [this] { m_progress->hide(); };
  env.showInstallerWindow = [this] { installerWindowMenuItem(); };
  env.launch = m_options.launch;
  env.sleep = m_options.sleep;
  env.helper = m_options.helper;
  env.defaults = m_options.defaults;
  env.logout = m_options.logout;
  env.addToDock = [this](const QString& bundlePath) { return addMenuEntry(bundlePath); };

  // run(true) returns only once the sequence has finished; m_installing and the Install button are
  // reset before the outcome is acted on.
  const InstallOutcome outcome = InstallSequence(m_options.install, env).run(true);
  m_installing = false;
  m_window->installButton()->setEnabled(true);
  // Completed and Declined end the program with code 0, and Aborted ends it with code 1.
  switch (outcome) {
    case InstallOutcome::Completed:
    case InstallOutcome::Declined:
      emit exitRequested(0);
      break;
    case InstallOutcome::Aborted:
      emit exitRequested(1);
      break;
    case InstallOutcome::Failed:
      break;  // the window is back; Install may be pressed again
  }
}

// Reads the agreement into the panel's own text view each time it is shown. A read failure is
// logged and leaves the view empty, yet the dialog still shows. Returns true only for Agree, since
// reject() turns Escape and close into Disagree.
bool Installer::showAgreement() {
  QTextDocument* document = m_agreement->textView()->document();
  QString error;
  const QString path = m_options.resourcesPath + QStringLiteral("/License.rtf");
  if (!readRtfFile(path, document, &error))
    n2::logLine(QStringLiteral("***** cannot read the agreement %1: %2").arg(path, error));
  // The view starts at the top of the agreement even when it is shown a second time.
  m_agreement->textView()->moveCursor(QTextCursor::Start);
  return m_agreement->exec() == AgreementPanel::kAgree;
}

// okModal and cancelModal end a running agreement dialog as Agree or Disagree from outside it.
void Installer::okModal() {
  m_agreement->done(AgreementPanel::kAgree);
}

void Installer::cancelModal() {
  m_agreement->done(AgreementPanel::kDisagree);
}

// Copies License.rtf byte for byte to a place the user picks; an empty choice means the user
// cancelled. Every failure is logged and shown as a warning sheet on the agreement panel, which
// stays open.
void Installer::saveModal() {
  n2::SavePanelRequest request;
  request.title = localized("Save the License Agreement");
  request.suggestedName = QStringLiteral("License.rtf");
  request.allowedExtensions = {QStringLiteral("rtf")};
  request.parent = m_agreement.get();
  const QString target = n2::userInteraction().runSavePanel(request);
  if (target.isEmpty()) return;

  auto failed = [&](const QString& why) {
    n2::logLine(QStringLiteral("***** cannot save the agreement to %1: %2").arg(target, why));
    alert(n2::AlertStyle::Warning, localized("The license agreement could not be saved."),
          QStringLiteral("%1\r\r%2").arg(target, why), localized("OK"), m_agreement.get());
  };
  QFile source(m_options.resourcesPath + QStringLiteral("/License.rtf"));
  if (!source.open(QIODevice::ReadOnly)) return failed(source.errorString());
  // The size is checked before readAll, so an oversized file is never read into memory.
  if (source.size() > kMaxAgreementBytes) return failed(localized("The agreement is too large."));
  const QByteArray bytes = source.readAll();
  if (source.error() != QFileDevice::NoError) return failed(source.errorString());

  // The old file stays until the new one is complete.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) return failed(out.errorString());
  if (out.write(bytes) != bytes.size()) {
    const QString why = out.errorString();
    // cancelWriting discards the partial file, so the target is left as it was.
    out.cancelWriting();
    return failed(why);
  }
  if (!out.commit()) return failed(out.errorString());
}

}  // namespace quillon

#include "app/moc_Installer.cpp"
