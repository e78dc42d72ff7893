#pragma once
// The install sequence behind the installer's Install button: it puts "Corvia Prime.app" from
// the installer's payload archive into the install root with administrator rights, adds it to
// the Dock, removes the downloaded installer archives, starts the installed program, removes
// older editions and signs out of the account.
//
// run() is called on the main thread and returns when the run has ended; it never ends the
// process (the program does that for Completed, Declined and Aborted). Alerts go through
// n2::userInteraction() on the calling thread; unpacking, the helper's verbs, the clean-up and
// the waits run on a worker thread (runOffMainThread) while the main loop keeps running.
//
// The steps:
//   1. a temporary file written and read back in the process's private temporary folder
//      (failure: "tmp directory" alert, failed run);
//   2. the end-user agreement (refused: Declined);
//   3-4. the helper's "check" of the install root (rights refused: "Registration" alert), which
//      also removes what an interrupted install left in the root;
//   5-6. the installer's private temporary folder held (holdPrivateTemporaryFolder), what
//      ended installers left in such folders removed (logged); the archive unpacked as the user
//      into a new private folder, through its central directory, and the unpacked bundle
//      checked whole against it, its files read back (a damaged or cut archive, one without the
//      bundle or without an executable program, a name too long for a path below the install
//      root, a write that failed: failure alert);
//   7. the host's own lock taken as an installer takes it, one take that decides (a host
//      running: failure alert "Corvia is running"; another installation: "Another installation
//      is under way"; a lock that cannot be used: "Whether Corvia is running cannot be told",
//      with the reason), then the helper's "install-from-staging", handed the lock with the
//      request, which swaps the bundle in only when its copy holds an executable program
//      (failure: alert, the old bundle stays); the lock is let go after the swap. What
//      is told is what the root holds: a helper that ended before it answered leaves the run to
//      hold the bundle in the root against the one unpacked (the same: installed, said with the
//      success alert; else the failure alert), once, where no bundle is in place (the swap cut
//      between its two renames), a new helper's "check" has put the whole one it left in place
//      (rights asked again), the lock still held. Then, a step of its own, the helper's
//      "remove-old-bundle" for the bundle it replaced: a failure there is said in the success
//      alert ("Installed; could not remove the old bundle ..."), never as a failed install. The
//      unpacking folder goes at every ending, through open folders (UnpackingFolder); what
//      cannot go is named with its size in the run's last alert;
//   8. ".tmpPref" removed from the installer's application-support folder;
//   9-10. the Dock entry, then the success alert naming the install root and saying where
//      the Dock entry went (or that none was made);
//   12. the installer archives beside the installer program removed (regular files only);
//   13. with launchCorvia: a 5 s wait, then the installed program started with the single
//      argument "InstallerPath:" followed by the installer program's path;
//   14. the user default "message" set to "";
//   15. "Corvia Mini.app" and "Corvia.app", when present, removed through the helper (one that
//      cannot be removed gets a warning of its own; the run still completes);
//   16. logout: Completed.
// A failed run hides the progress panel, brings the installer window back, sets "message" to
// "", logs out and returns Failed. An exception shows a critical alert (its name; its reason
// and description), logs out and returns Aborted. Logout runs once in every ending.

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

#include "foundation/Alerts.h"
#include "install/InstallHelperClient.h"
#include "install/PayloadArchive.h"

namespace n2 {
class UserDefaults;
}

namespace quillon {

enum class InstallOutcome { Completed, Failed, Declined, Aborted };

// The install root that stands for the Applications folder when none is given.
inline constexpr char kDefaultInstallRoot[] = "/opt/corvia";

// Where the sequence works. Paths are absolute.
struct InstallSettings {
  QString installRoot = QString::fromLatin1(kDefaultInstallRoot);  // the Applications folder
  QString archivePath;    // the payload, "resources/bin.zip"
  QString installerPath;  // the installer program's own path: the launch argument and the
                          // folder whose installer archives are removed
  QStringList installerArchiveNames;  // default: defaultInstallerArchiveNames()
  UnpackLimits limits;
};

// What the sequence calls outside itself. Every member may be left empty: the defaults are
// noted; tests replace them all.
struct InstallEnvironment {
  // The end-user agreement; true when accepted. Default: accepted.
  std::function<bool()> showAgreement;
  // Orders the progress panel out / brings the installer window back. Default: nothing.
  std::function<void()> hideProgress;
  std::function<void()> showInstallerWindow;
  // Starts a program detached, as the user. Default: QProcess::startDetached.
  std::function<bool(const QString& program, const QStringList& arguments)> launch;
  // Adds the installed bundle to the Dock (or decides not to). Returns one sentence for the
  // success alert saying where the entry went, or that none was made; empty: nothing to say.
  // Default: nothing, and nothing to say.
  std::function<QString(const QString& bundlePath)> addToDock;
  // Ends the account session. Default: nothing.
  std::function<void()> logout;
  // Waits; called on the worker thread. Default: std::this_thread::sleep_for.
  std::function<void(std::chrono::milliseconds)> sleep;
  // The privileged work. Default: InstallHelperClient::shared().
  InstallHelper* helper = nullptr;
  // The installer's own defaults domain, for "message". Default: none written.
  n2::UserDefaults* defaults = nullptr;
};

class InstallSequence {
 public:
  InstallSequence(InstallSettings settings, InstallEnvironment environment);

  InstallOutcome run(bool launchCorvia);

  // The destination bundle: the install root joined with "Corvia Prime.app".
  QString destination() const;
  // The program started after the install, inside the destination.
  QString installedProgram() const;

 private:
  InstallOutcome runSteps(bool launchCorvia);
  InstallOutcome failedRun();
  InstallOutcome failWithAlert(const QString& detail);
  void logoutOnce();
  int alert(n2::AlertStyle style, const QString& title, const QString& message,
            const QString& button);

  InstallSettings m_settings;
  InstallEnvironment m_env;
  bool m_loggedOut = false;
};

}  // namespace quillon
