#pragma once
// Whether the host program runs for this user. The host holds a lock file in the user's runtime
// folder (XDG_RUNTIME_DIR) for its whole life; the installer probes it and refuses to work while
// a host runs. The lock is the kernel's (flock) under QLockFile, so it goes with the process
// however the process ends; a lock file left by a host that was killed counts as free.

#include <QString>
#include <memory>

class QLockFile;

namespace n2 {

// What holds the running-host lock: nothing, a host, or an installer swapping a bundle in.
enum class RunningProgram { None, Host, Installation };

class HostRunningLock {
 public:
  enum class Holder {
    Host,       // a host program, for its whole life
    Installer,  // an installer while it swaps the host's bundle: it holds the installation's
                // lock (installLockFilePath) beside the host's, so that others tell it apart
  };

  // Takes the lock for the life of the object. When another program holds it (or the runtime
  // folder is unusable) a line is logged and this object holds nothing: the program runs on.
  explicit HostRunningLock(Holder holder = Holder::Host);
  ~HostRunningLock();
  HostRunningLock(const HostRunningLock&) = delete;
  HostRunningLock& operator=(const HostRunningLock&) = delete;

  bool isHeld() const;

  // "<runtime folder>/<host bundle identifier>.lock"; null when the user has no runtime folder.
  static QString lockFilePath();

  // True while a live process holds the lock. Probes by taking the lock without waiting and
  // releasing it at once; a lock left by an ended process is cleared on the way. When the
  // answer cannot be had (no runtime folder, no rights on the lock file) it is false, logged.
  static bool isHostRunning();

  // "<runtime folder>/<host bundle identifier>.install.lock"; null without a runtime folder.
  static QString installLockFilePath();
  // Who holds the running-host lock: an installation under way when an installer holds it
  // (its installation's lock held too), else a host when anything holds it, else none.
  static RunningProgram running();

 private:
  // The installation's lock is taken before the host's and let go after it.
  std::unique_ptr<QLockFile> m_installLock;
  std::unique_ptr<QLockFile> m_lock;
};

}  // namespace n2
