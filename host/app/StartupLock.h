#pragma once
// The running-host lock as the program takes it at start-up (n2::HostRunningLock), so that it
// never runs on a bundle that an installation is replacing.
//
// While an installation holds the lock (the installer, and its install helper with it, from before
// the copy to after the swap, whichever of them ends first), the program tells the user that an
// installation is under way and waits for it to end; the user may quit instead. Once the lock is
// taken, the program file this process was started from is looked at again: when it is another
// file now (the installation swapped a new bundle in, or this one was started from a bundle that
// was being replaced), the new program is started in this process's place (exec, same arguments),
// and takes the lock again itself; when it is gone, the user is told and the program ends. Hosts
// share the lock; one held by a host of an earlier release (the whole file, alone) is left to it:
// this one runs on without it, as a second host (logged). A lock that cannot be used (no runtime
// folder, a read-only one, no rights on the file) ends the program, saying why: without it nothing
// keeps an installation from replacing the bundle. While the program runs, every change in the
// runtime folder has the lock checked (HostRunningLock::stillHeld): a lock file removed or
// replaced there is taken again, or the log says that it cannot be; a lock not held (the folder
// removed, or its new file taken first by another program) is tried again every second until it
// is held again.

#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

class QFileSystemWatcher;
class QTimer;

namespace n2 {
class HostRunningLock;
}

class StartupLock {
 public:
  // Notes how this process was started: the path of the program as it was executed (made
  // absolute) and the arguments. Called first in main, before anything changes either.
  StartupLock(int argc, char** argv);
  ~StartupLock();
  StartupLock(const StartupLock&) = delete;
  StartupLock& operator=(const StartupLock&) = delete;

  // Takes the lock, as the header says; called on the main thread once the application object
  // exists and before anything of the program's is touched. Nothing: the program goes on (with
  // the lock, or without it beside a host of an earlier release); a value: the status to end with
  // now.
  std::optional<int> take();

 private:
  // Waits, telling the user, until no installation holds the lock any more (it is then taken
  // when it can be): true; false when the user chose to quit first.
  bool waitForTheInstallation();
  // Starts the program file in this process's place; returns only when that failed.
  void startAgain();
  // Checks the lock held at every change of the folder that holds its file, and takes it again
  // while it is not held.
  void keepHolding();

  QByteArray m_program;  // as executed, absolute
  std::vector<QByteArray> m_arguments;
  std::unique_ptr<n2::HostRunningLock> m_lock;
  std::unique_ptr<QFileSystemWatcher> m_watcher;
  std::unique_ptr<QTimer> m_retake;
};
