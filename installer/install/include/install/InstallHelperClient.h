#pragma once
// The installer's side of corvia-install-helper: the four verbs as calls.
//
// The helper is started at the first call and kept for the life of the client: through the
// foundation's PrivilegeElevator (pkexec: the user is asked once) when the install root needs
// administrator rights, else with the user's own rights (when the user may write the root or
// the process already runs as root). A helper started without rights is replaced by an
// elevated one the first time a root needs them; an elevated one serves every later call.
// Calls block (run them off the main thread); one call at a time per client.

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include <sys/types.h>

#include "foundation/BLAuthentication.h"

namespace n2 {
class HostRunningLock;
}

namespace quillon {

struct HelperReply {
  enum class Status {
    Ok,             // done
    Refused,        // the helper refused the request (an unsafe or unknown path, verb or name)
    Failed,         // the helper tried and failed; nothing was swapped in
    NotAuthorized,  // the rights were refused or not obtained: the helper does not run
    Unavailable,    // the helper could not be started, or the request could not be sent
    Interrupted,    // the request went out, and the helper ended (or its channel broke) before
                    // it answered: how far its work went is not known; the disk tells
  };
  Status status = Status::Unavailable;
  QString message;    // the helper's own explanation (English), or the client's
  QString oldBundle;  // installFromStaging: the replaced bundle's name in the root, or empty

  bool ok() const { return status == Status::Ok; }
};

// What the install sequence needs of the helper (tests put a recorder or a fake in its place).
class InstallHelper {
 public:
  virtual ~InstallHelper() = default;
  virtual HelperReply check(const QString& root) = 0;
  // Ok: the new bundle is in place; the one it replaced stays in the root as `oldBundle`.
  // `hostLock` is held as an installer holds it, and handed to the helper with the request: the
  // helper holds it too, until its swap is done or given up.
  virtual HelperReply installFromStaging(const QString& root, const QString& staging,
                                         const n2::HostRunningLock& hostLock) = 0;
  virtual HelperReply removeOldBundle(const QString& root, const QString& name) = 0;
  virtual HelperReply removeEdition(const QString& root, const QString& name) = 0;
};

class InstallHelperClient : public InstallHelper {
 public:
  enum class Elevation {
    Automatic,  // rights only for a root the user cannot write (and not when already root)
    Always,     // always through the elevator (tests force the elevated road with a fake one)
  };

  // A null elevator means pkexec.
  explicit InstallHelperClient(std::shared_ptr<n2::PrivilegeElevator> elevator = nullptr);
  ~InstallHelperClient() override;  // the helper ends with its channel
  InstallHelperClient(const InstallHelperClient&) = delete;
  InstallHelperClient& operator=(const InstallHelperClient&) = delete;

  // The process-wide client, so that one grant serves every install run of the process.
  static InstallHelperClient& shared();

  // The helper program: by default "corvia-install-helper" beside the running program, else
  // "/usr/libexec/corvia/corvia-install-helper". Through the elevator only a helper that is
  // root's and writable by nobody else is started.
  void setHelperPath(const QString& path);
  QString helperPath() const;
  void setElevation(Elevation elevation);

  HelperReply check(const QString& root) override;
  HelperReply installFromStaging(const QString& root, const QString& staging,
                                 const n2::HostRunningLock& hostLock) override;
  HelperReply removeOldBundle(const QString& root, const QString& name) override;
  HelperReply removeEdition(const QString& root, const QString& name) override;

  // Sends any words as one request, with the descriptor `passedFd` when it is one; the helper
  // refuses all but its four verbs. For tests.
  HelperReply request(const QString& root, const QStringList& words, int passedFd = -1);

  bool isRunning() const;
  bool isElevated() const;
  // Ends the helper (the next call starts it again, asking again when rights are needed).
  void stop();

 private:
  bool needsRights(const QString& root) const;
  HelperReply start(bool elevated);
  void stopLocked();

  mutable std::mutex m_mutex;
  std::shared_ptr<n2::PrivilegeElevator> m_elevator;
  QString m_helperPath;
  Elevation m_elevation = Elevation::Automatic;
  int m_channel = -1;
  pid_t m_pid = -1;
  bool m_elevated = false;
};

}  // namespace quillon
