#pragma once
// Whether the host program runs for this user. The host holds a lock file in the user's runtime
// folder (XDG_RUNTIME_DIR) for its whole life; the installer probes it and refuses to work while
// a host runs. The lock is the kernel's (flock) under QLockFile, so it goes with the process
// however the process ends; a lock file left by a host that was killed counts as free.

#include <QString>
#include <memory>

class QLockFile;

namespace n2 {

class HostRunningLock {
 public:
  // Takes the lock for the life of the object. When another host holds it (or the runtime
  // folder is unusable) a line is logged and this object holds nothing: the program runs on.
  HostRunningLock();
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

 private:
  std::unique_ptr<QLockFile> m_lock;
};

}  // namespace n2
