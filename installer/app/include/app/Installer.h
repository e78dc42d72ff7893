#pragma once
// The installer's controller: start-up checks, the installer window, the progress panel, the
// agreement panel, and the install sequence behind the Install button.
//
// Start-up (start()): the program's defaults "savePasswordIntoKeychain" (YES) and "message"
// ("") are written; while a host runs (n2::HostRunningLock) the "Corvia is running" alert is
// shown and the program ends with status 0, and so it does with the "Another installation is
// under way" alert while another installer swaps its bundle in (it holds the host's lock then); a
// private temporary folder that cannot be written gives the "tmp directory" alert naming the folder
// and status 1 (nothing is asked or repaired with administrator rights). Otherwise the private
// temporary folder is held for the rest of the process (holdPrivateTemporaryFolder; the program
// removes it whole at its end), what ended installers left in such folders is removed, and the
// window shows 1.5 s later (1.0 s to displayGUI, then 0.5 s).
//
// Install: the window is ordered out, the progress panel shown, and 0.1 s later the install
// sequence runs; its Dock step writes the desktop entry (only for an install into
// menuEntryRoot) and gives the success alert a sentence naming the entry's file, or saying that
// none was added. The sequence runs (it waits in nested event loops, so Install is disabled until
// it returns). Completed and Declined end the program with status 0, Aborted with status 1
// (exitRequested); after a failed run the window is back and Install works again.
//
// Closing the window hides it while the program's menu can bring it back (a tray icon stands
// for the menu bar that stays when no window is shown); without a tray, closing quits.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "install/InstallSequence.h"

class QSystemTrayIcon;
class QTextDocument;

namespace n2 {
class UserDefaults;
}

namespace quillon {

class AgreementPanel;
class InstallerWindow;
class ProgressPanel;

struct InstallerOptions {
  QString shortVersion;   // the installer's own short version
  QString resourcesPath;  // the installer's resources: "License.rtf", "bin.zip"
  // Where and what to install. An empty archivePath means "<resourcesPath>/bin.zip".
  InstallSettings install;
  n2::UserDefaults* defaults = nullptr;  // the program's own domain ("Quillon")
  std::function<void()> logout;          // ends the account session; default: nothing
  // Replaceable parts of the sequence (tests); empty or null means the real one.
  InstallHelper* helper = nullptr;
  std::function<bool(const QString&, const QStringList&)> launch;
  std::function<void(std::chrono::milliseconds)> sleep;
  QString applicationsFolder;  // where the desktop entry goes; empty: the user's
  // The one install root whose installs get a desktop entry: an install anywhere else (a trial
  // into a temporary folder) adds none, so the menu never starts a program that goes away.
  QString menuEntryRoot = QString::fromLatin1(kDefaultInstallRoot);
  // Whether closing the window only hides it; default: when the desktop has a tray.
  std::optional<bool> closeHidesWindow;
};

class Installer : public QObject {
  Q_OBJECT
 public:
  explicit Installer(InstallerOptions options, QObject* parent = nullptr);
  ~Installer() override;

  // The start-up checks. A value is the status the program must end with now; nothing means
  // the window will show and the program runs its event loop.
  std::optional<int> start();

  QString windowTitle() const;     // "Corvia <version> Installer"
  QString pleaseWaitText() const;  // "Installing Corvia <version>... Please wait..."
  // The agreement, read from "License.rtf" at each call; empty when it cannot be read.
  std::unique_ptr<QTextDocument> licenseText() const;

  InstallerWindow* window() const { return m_window.get(); }
  ProgressPanel* progressPanel() const { return m_progress.get(); }
  AgreementPanel* agreementPanel() const { return m_agreement.get(); }
  bool isInstalling() const { return m_installing; }

 public slots:
  void displayGUI();               // the window, 0.5 s later
  void installerWindowMenuItem();  // brings the window to the front
  void install();                  // the Install button
  void performInstall();           // the install sequence
  void okModal();                  // agreement accepted
  void cancelModal();              // agreement refused
  void saveModal();                // a copy of the agreement's source

 signals:
  // The program ends with this status (main connects it to QCoreApplication::exit).
  void exitRequested(int status);

 private:
  QString temporaryFolderName() const;
  // Whether this install gets a desktop entry (its root is menuEntryRoot).
  bool addsMenuEntry() const;
  // The Dock step: the desktop entry, and the success alert's sentence about it.
  QString addMenuEntry(const QString& bundlePath) const;
  bool showAgreement();
  void windowCloseRequested();

  InstallerOptions m_options;
  std::unique_ptr<InstallerWindow> m_window;
  std::unique_ptr<ProgressPanel> m_progress;
  std::unique_ptr<AgreementPanel> m_agreement;
  QSystemTrayIcon* m_tray = nullptr;
  bool m_installing = false;
  bool m_windowPlaced = false;
  bool m_progressPlaced = false;
};

}  // namespace quillon
