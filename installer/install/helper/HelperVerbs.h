#pragma once
// The work of corvia-install-helper, one function per verb. Plain POSIX and the C++ runtime:
// this code runs as root. Every path it is given is checked inside the function that uses it,
// and every folder is walked with descriptors opened without following links, so nothing the
// caller controls can redirect a write, a copy or a removal between a check and its use.

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "install/InstallHelperProtocol.h"

namespace quillon::helper {

struct Outcome {
  HelperStatus status = HelperStatus::Ok;
  std::string message;
  std::string oldBundle =
      {};  // installFromStaging: the replaced bundle's name in the root, or empty
  bool ok() const { return status == HelperStatus::Ok; }
};

struct Context {
  bool asRoot = false;      // root's rules apply (ownership of the root, files made root's)
  uid_t caller = 0;         // the user the helper works for; staging must be theirs (0: anyone's)
  bool useExchange = true;  // swap with renameat2(RENAME_EXCHANGE) when the file system can
  // Whether the installer the helper works for has ended (its end of the channel closed): asked
  // while a bundle is copied (at every item and every megabyte), while the helper waits for the
  // root, removes what an interrupted install left (at every item) and writes its copy to disk
  // (every 100 ms), and right before its swap. Unset: it never has.
  std::function<bool()> installerGone = {};
  // Called where a swap without exchange has moved the installed bundle aside and not yet put the
  // new one in place (tests cut it there).
  std::function<void()> betweenRenames = {};
  // Writes the file system of the open folder it is given to disk, once a copy is complete and
  // before it is marked finished. Unset: syncfs (tests put a slow disk in its place).
  std::function<void(int)> syncFileSystem = {};
};

// The context of this process: root's rules when the effective user is root; the caller is the
// real user, or the one that pkexec names when started through it.
Context processContext();

// Answers one request: the verb and its words, as the client sent them, and the descriptor the
// request carried (-1: none), which the helper owns from here on.
Outcome handleRequest(const Context& context, const std::vector<std::string>& words,
                      int passedFd = -1);

Outcome check(const Context& context, const std::string& root);
// `hostLock`: the running-host lock's open descriptor, held (and closed) by the helper until the
// swap is done or given up; without one nothing is installed. `lockPath`: the lock file's path,
// which must point to that file (at the request, and at every look until the swap).
Outcome installFromStaging(const Context& context, const std::string& root,
                           const std::string& staging, int hostLock, const std::string& lockPath);
Outcome removeOldBundle(const Context& context, const std::string& root, const std::string& name);
Outcome removeEdition(const Context& context, const std::string& root, const std::string& name);

// What the helper does once its installer has ended (its channel closed) after a swap whose
// replaced bundle `oldBundle` it never asked to be removed: removes it, and leaves a note in the
// root that the next check reads out.
void finishForEndedInstaller(const Context& context, const std::string& root,
                             const std::string& oldBundle);

}  // namespace quillon::helper
