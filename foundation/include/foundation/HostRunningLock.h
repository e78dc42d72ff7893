#pragma once
// Whether the host program runs for this user, and whether an installation is replacing its
// bundle: one lock file in the user's runtime folder (XDG_RUNTIME_DIR),
// "<runtime folder>/<host bundle identifier>.lock", locked with the kernel's record locks of an
// open file (fcntl F_OFD_SETLK). Such a lock belongs to the open file, not to a process: it goes
// when the last descriptor of that open file closes, however the processes holding it end, and
// it goes along with a descriptor handed to another process.
//   A host holds byte 0 for reading for its whole life: the hosts of one user share it.
//   An installer holds bytes 0 and 1 while it copies and swaps a bundle in, and hands its
//   descriptor to its install helper with the request: the lock stays held for as long as the
//   helper can still swap, whether the installer lives on or not.
// A take is one call that decides: an installer's fails while a host or an installation holds
// the lock, a host's while an installation does. What holds it is looked up
// without taking anything (F_OFD_GETLK): the bytes held tell a host from an installation. A
// lock that cannot be taken or looked at for any other reason (no runtime folder, a read-only
// one, no rights on the file) is an error, told by both sides, never taken as free.
// The file stays once made, with the sticky bit, which keeps the runtime folder's clean-ups from
// removing it. A lock is held only while the name points to the file it is held on: every take
// and every look holds the file it opened against the name (device and inode) and opens the name
// again when they differ, and a holder asks stillHeld() to learn whether its file was removed or
// replaced since (it then takes the name again, or tells that it cannot).

#include <QString>

namespace n2 {

// What holds the running-host lock: nothing, a host, an installation (an installer or its
// helper copying and swapping a bundle in), or nothing can be told (the lock cannot be used).
enum class RunningProgram { None, Host, Installation, Unknown };

class HostRunningLock {
 public:
  enum class Holder {
    Host,       // a host program, for its whole life
    Installer,  // an installer while it copies and swaps the host's bundle in
  };

  enum class Start {
    Now,    // taken at once, or a line is logged
    Later,  // nothing is taken until tryTake()
  };

  // Takes the lock for the life of the object. When another program holds it, or it cannot be
  // used, a line is logged and this object holds nothing (blocker() says why).
  // With Start::Later nothing is taken or logged yet.
  explicit HostRunningLock(Holder holder = Holder::Host, Start start = Start::Now);
  ~HostRunningLock();
  HostRunningLock(const HostRunningLock&) = delete;
  HostRunningLock& operator=(const HostRunningLock&) = delete;

  bool isHeld() const;
  // Takes the lock now, when this object does not hold it yet and nothing else does (no waiting,
  // nothing logged). Whether this object holds it.
  bool tryTake();
  // For a holder: whether the lock's name still points to the file it holds. When the file was
  // removed or replaced, the lock is taken again on the file the name points to now, as tryTake()
  // does, and that is logged; when that take fails (another program holds that file), this
  // object holds nothing any more, blocker() and error() say why, and a line is logged. False
  // for an object that holds nothing.
  bool stillHeld();
  // After a take that failed: what holds the lock (Host or Installation), or Unknown when it
  // could not be taken for another reason, which error() says. None while held.
  RunningProgram blocker() const;
  QString error() const;
  // The open lock file while the lock is held, else -1. Every copy of it (one sent to another
  // process) holds the lock with this object, until the last one is closed.
  int descriptor() const;

  // "<runtime folder>/<host bundle identifier>.lock"; null when the user has no runtime folder,
  // or the one XDG_RUNTIME_DIR names cannot be used (never another folder in its place).
  static QString lockFilePath();

  // What holds the lock, looked up without taking it. Unknown when that cannot be told, or the
  // lock could not be taken here either (a runtime folder or lock file that cannot be written):
  // `why` says why, and a line is logged.
  static RunningProgram running(QString* why = nullptr);
  // Whether a host or an installation holds it (false, logged, when it cannot be told).
  static bool isHostRunning();
  // Whether an installation holds it: what a host that finds the lock held waits for.
  static bool isInstallationUnderWay();

 private:
  Holder m_holder;
  int m_fd = -1;
  QString m_path;  // of the file held
  RunningProgram m_blocker = RunningProgram::None;
  QString m_error;
};

}  // namespace n2
