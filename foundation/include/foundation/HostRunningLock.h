#pragma once
// Whether the host program runs for this user. The host holds a lock file in the user's runtime
// folder (XDG_RUNTIME_DIR) for its whole life; the installer probes it and refuses to work while
// a host runs, and holds it itself while it swaps a bundle in, when a starting host waits for it.
// The lock is the kernel's (flock) under QLockFile, so it goes with the process however the
// process ends; a lock file left by a host that was killed counts as free.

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

  enum class Start {
    Now,    // taken at once, or a line is logged
    Later,  // nothing is taken until tryTake()
  };

  // Takes the lock for the life of the object. When another program holds it (or the runtime
  // folder is unusable) a line is logged and this object holds nothing: the program runs on.
  // With Start::Later nothing is taken or logged yet.
  explicit HostRunningLock(Holder holder = Holder::Host, Start start = Start::Now);
  ~HostRunningLock();
  HostRunningLock(const HostRunningLock&) = delete;
  HostRunningLock& operator=(const HostRunningLock&) = delete;

  bool isHeld() const;
  // Takes the lock now, when this object does not hold it yet and nothing else does (no waiting,
  // nothing logged). Whether this object holds it.
  bool tryTake();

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
  // Whether an installer holds its installation's lock: told from the lock file, which names a
  // live process then, without taking the lock, so that an installer taking it at that moment
  // is never refused for the look. What a host that finds the lock held waits for.
  static bool isInstallationUnderWay();

 private:
  Holder m_holder;
  // The installation's lock is taken before the host's and let go after it.
  std::unique_ptr<QLockFile> m_installLock;
  std::unique_ptr<QLockFile> m_lock;
};

}  // namespace n2
