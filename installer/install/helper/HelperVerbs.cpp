#include "HelperVerbs.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileIdentity.h"
#include "install/BundleLinks.h"
#include "install/FolderTree.h"

namespace quillon::helper {
namespace {

constexpr int kMaxDepth = 128;

Outcome refused(const std::string& message) {
  return {HelperStatus::Refused, message};
}
Outcome failed(const std::string& message) {
  return {HelperStatus::Failed, message};
}
std::string errorText(int error) {
  return std::strerror(error);
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

Fd openFolderAt(int dirFd, const char* name) {
  return Fd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool writableByOthers(const struct stat& st) {
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The parts of an absolute path, refused when it is relative, empty, "/" itself or holds a
// "." or ".." part.
bool splitAbsolute(const std::string& path, std::vector<std::string>* parts, std::string* why) {
  if (path.empty() || path.front() != '/') {
    *why = "\"" + path + "\" is not an absolute path";
    return false;
  }
  if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos) {
    *why = "the path is not acceptable";
    return false;
  }
  *parts = links::splitPath(path);
  if (parts->empty()) {
    *why = "\"/\" cannot be used";
    return false;
  }
  for (const std::string& p : *parts) {
    if (p == "." || p == "..") {
      *why = "\"" + path + "\" holds \".\" or \"..\"";
      return false;
    }
  }
  return true;
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSuffixLength = 10;
// The names under which the helper works in the root, each followed by a unique suffix: its copy
// of the bundle being made, the bundle it replaced, the probe of a check, a note for the next
// installation. Earlier helpers made their copies under ".new-" names, and their mode told
// nothing (0755 before the copy was on disk, and kept while the copy was removed): such a copy is
// never put in place, only removed (removeLeftovers).
enum class Work { Copy, Replaced, Probe, Note, EarlierCopy };
constexpr struct {
  Work kind;
  const char* prefix;
} kWorkNames[] = {
    {Work::Copy, ".Corvia Prime.app.copy-"},       {Work::Replaced, ".Corvia Prime.app.old-"},
    {Work::Probe, ".corvia-install-check-"},       {Work::Note, ".corvia-install-note-"},
    {Work::EarlierCopy, ".Corvia Prime.app.new-"},
};
const char* workPrefix(Work kind) {
  for (const auto& w : kWorkNames)
    if (w.kind == kind) return w.prefix;
  return "";
}
// The most of a note that is read out, and the most notes (and of their text) that one check
// reads out: the rest stay for the next check.
constexpr std::size_t kMaxNoteBytes = 4096;
constexpr std::size_t kMaxNotesRead = 64;
constexpr std::size_t kMaxNotesBytes = 64 * 1024;
// A bundle folder under a work name is whole only with this mode: the helper makes its copies
// 0700 and gives them this mode once they are complete, checked and on disk, and takes it away
// before it begins to remove a bundle.
constexpr mode_t kFinishedMode = 0755;
constexpr mode_t kUnfinishedMode = 0700;

std::string uniqueSuffix() {
  unsigned char bytes[kSuffixLength];
  if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    // Only a weaker name; O_EXCL and EEXIST checks keep every use of it safe.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string s;
  for (unsigned char b : bytes) s.push_back(kLetters[b % (sizeof kLetters - 1)]);
  return s;
}

// What the helper works on under `name` (a prefix of kWorkNames and a suffix of uniqueSuffix()'s),
// or nothing: a name the helper never makes.
std::optional<Work> workKind(const std::string& name) {
  for (const auto& w : kWorkNames) {
    const std::size_t n = std::strlen(w.prefix);
    if (name.size() != n + kSuffixLength || name.compare(0, n, w.prefix) != 0) continue;
    if (name.find_first_not_of(kLetters, n) == std::string::npos) return w.kind;
  }
  return std::nullopt;
}

// Whether `name` is one of a bundle folder the helper works on (a copy or a replaced bundle).
bool isBundleWorkName(const std::string& name) {
  const std::optional<Work> kind = workKind(name);
  return kind && (*kind == Work::Copy || *kind == Work::Replaced || *kind == Work::EarlierCopy);
}

// What a note in the root says (its first kMaxNoteBytes, printable text only), or empty.
std::string readNote(int rootFd, const std::string& name) {
  const int fd = ::openat(rootFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  std::string text(kMaxNoteBytes, '\0');
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do {
      n = ::read(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
  }
  ::close(fd);
  text.resize(n > 0 ? std::size_t(n) : 0);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Leaves a note for the next installation's check, which reads it out in its reply.
void leaveNote(int rootFd, const std::string& text) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = workPrefix(Work::Note) + uniqueSuffix();
    const int fd =
        ::openat(rootFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written) ::unlinkat(rootFd, name.c_str(), 0);
    return;
  }
}

// The time now, as a note gives it ("2026-12-15 11:19 UTC").
std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  char text[32] = "";
  if (::gmtime_r(&now, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

bool installerGone(const Context& context) {
  return context.installerGone && context.installerGone();
}

// Whether the file `name` in `dirFd` begins as a program does (startsAsProgram).
bool fileStartsAsProgram(int dirFd, const std::string& name) {
  Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  char head[4] = {};
  ssize_t n;
  do {
    n = ::read(fd.get(), head, sizeof head);
  } while (n < 0 && errno == EINTR);
  return n > 0 && startsAsProgram(head, std::size_t(n));
}

// Why the bundle folder `bundleFd` holds no program that can be started, or empty when it holds
// one: a regular executable file that starts as a program does.
std::string programProblem(int bundleFd) {
  struct stat program;
  const std::string name(kHostProgram);
  if (::fstatat(bundleFd, name.c_str(), &program, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(program.st_mode) || (program.st_mode & 0111) != 0111)
    return "The bundle's program \"" + name + "\" is missing or not an executable file.";
  // An empty file, or one that is neither a binary nor a script, is no program either.
  if (!fileStartsAsProgram(bundleFd, name))
    return "The bundle's program \"" + name + "\" is empty or neither a binary nor a script.";
  return {};
}

// Whether the folder `name` in the root is a whole bundle: one whose program can be started, and,
// under a work name, one the helper finished (kFinishedMode). Its folder's time, when it is.
bool isWholeBundle(int rootFd, const std::string& name, bool workName, struct timespec* finished) {
  Fd fd = openFolderAt(rootFd, name.c_str());
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
  if (workName && (st.st_mode & 07777) != kFinishedMode) return false;
  if (finished) *finished = st.st_mtim;
  return programProblem(fd.get()).empty();
}

// Removes the bundle `name` in the root, taking its finished mode away first: a removal cut short
// leaves a bundle that is never taken for a whole one. With `stop`, asked before every item: once
// it says so, the removal ends there, false with `why` empty.
bool removeBundle(int rootFd, const std::string& name, std::string* why,
                  const std::function<bool()>& stop = {}) {
  if (Fd fd = openFolderAt(rootFd, name.c_str()); fd.valid()) ::fchmod(fd.get(), kUnfinishedMode);
  tree::Walk walk;
  tree::removeWhatIsWalked(walk);
  if (stop) {
    walk.entry = [&walk, &stop, remove = walk.entry](int at, const std::string& n,
                                                     const struct stat& st) {
      if (!stop()) return remove(at, n, st);
      walk.stop();
      return false;
    };
  }
  const bool removed = walk.run(rootFd, name);
  if (why) *why = walk.trouble();
  return removed;
}

// Renames `from` to `to` in the root, never replacing what has that name: renameat2's
// RENAME_NOREPLACE, or where the file system takes no flags (NFS: EINVAL), a plain rename once
// nothing has the name. Only with the root held (lockRoot): no other helper makes names there.
bool renameNoReplace(int rootFd, const std::string& from, const std::string& to) {
  if (::renameat2(rootFd, from.c_str(), rootFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (::fstatat(rootFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return errno == ENOENT && ::renameat(rootFd, from.c_str(), rootFd, to.c_str()) == 0;
}

// Holds the root for one verb: while a helper works in the root (copying, swapping, checking),
// another waits, or with `wait` false goes on without it (false). The kernel's lock goes with
// the descriptor, so a helper that is killed leaves the root free.
bool lockRoot(int rootFd, bool wait) {
  for (;;) {
    if (::flock(rootFd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Puts right what a helper stopped halfway (killed, or its machine turned off) left in the root,
// so that a program that starts is in place: what is in place decides. Beside a whole bundle in
// place, the bundles under work names are removed. With none in place, a swap cut between its
// two renames is put right with the whole bundle it left, told, never removed: a copy this helper
// finished (the latest); else, when an earlier helper's copy it had marked finished shows its swap
// (its copy may be part of one), the bundle it replaced (the latest), which was whole while it
// was in place. The others are kept, and told, until a whole bundle is in place: an earlier
// helper's copy, and a replaced bundle alone (no swap leaves one so); a copy never finished goes
// in any case. Probe files go; with `readNotes`, the notes of helpers that finished after their
// installer had ended too (kMaxNotesRead of them at most, kMaxNotesBytes of text), whose text leads
// the result. `stop` is asked before every item of a bundle removed: once it says so, nothing more
// is removed (what was begun has lost its finished mode). Only with the root held (lockRoot): no
// other helper is at work there then. A note for the log, or empty.
std::string removeLeftovers(int rootFd, bool readNotes, const std::function<bool()>& stop = {}) {
  std::vector<std::pair<std::string, Work>> names;
  {
    DIR* dir = ::fdopendir(::dup(rootFd));
    if (!dir) return {};
    ::rewinddir(dir);  // the duplicate shares the root's place in its entries
    while (const dirent* e = ::readdir(dir)) {
      if (const std::optional<Work> kind = workKind(e->d_name))
        names.emplace_back(e->d_name, *kind);
    }
    ::closedir(dir);
  }
  std::string removed, unremoved, kept, told;
  auto add = [](std::string& list, const std::string& item, const char* separator = ", ") {
    list += (list.empty() ? "" : separator) + item;
  };

  std::size_t notesRead = 0, notesBytes = 0, notesLeft = 0;
  std::vector<std::pair<std::string, Work>> bundles;
  for (const auto& [name, kind] : names) {
    if (kind == Work::Note) {
      if (!readNotes) continue;
      if (notesRead == kMaxNotesRead || notesBytes + kMaxNoteBytes > kMaxNotesBytes) {
        ++notesLeft;
        continue;
      }
      const std::string text = readNote(rootFd, name);
      ++notesRead;
      notesBytes += text.size();
      if (!text.empty()) add(told, text, " ");
      if (::unlinkat(rootFd, name.c_str(), 0) != 0 && errno != ENOENT)
        add(unremoved, name + ": " + errorText(errno), "; ");
    } else if (kind == Work::Probe) {
      std::string why;
      if (tree::removeTree(rootFd, name, &why))
        add(removed, name);
      else
        add(unremoved, why, "; ");
    } else {
      bundles.emplace_back(name, kind);
    }
  }

  // Whether the folder `name` in the root carries the finished mode.
  auto markedFinished = [rootFd](const std::string& name) {
    struct stat st;
    return ::fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_mode & 07777) == kFinishedMode;
  };
  const std::string dest(kBundleName);
  struct stat st;
  const bool inPlace = ::fstatat(rootFd, dest.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  bool wholeInPlace = inPlace && isWholeBundle(rootFd, dest, false, nullptr);
  std::string putBack;
  if (!inPlace) {
    // The latest whole bundle of a kind, or empty.
    auto latestWhole = [&](Work of) {
      std::string best;
      struct timespec bestTime {};
      for (const auto& [name, kind] : bundles) {
        struct timespec finished {};
        if (kind != of || !isWholeBundle(rootFd, name, true, &finished)) continue;
        if (best.empty() || finished.tv_sec > bestTime.tv_sec ||
            (finished.tv_sec == bestTime.tv_sec && finished.tv_nsec > bestTime.tv_nsec)) {
          best = name;
          bestTime = finished;
        }
      }
      return best;
    };
    putBack = latestWhole(Work::Copy);
    bool earlierSwap = false;
    for (const auto& [name, kind] : bundles)
      earlierSwap = earlierSwap || (kind == Work::EarlierCopy && markedFinished(name));
    if (putBack.empty() && earlierSwap) putBack = latestWhole(Work::Replaced);
    if (!putBack.empty()) {
      if (renameNoReplace(rootFd, putBack, dest)) {
        wholeInPlace = true;
      } else {
        add(unremoved, putBack + " (not put in place): " + errorText(errno), "; ");
        putBack.clear();
      }
    }
  }
  bool stopped = false;
  for (const auto& [name, kind] : bundles) {
    if (name == putBack) continue;
    const bool unfinishedCopy =
        (kind == Work::Copy || kind == Work::EarlierCopy) && !markedFinished(name);
    if (!wholeInPlace && !unfinishedCopy) {
      add(kept, name);
      continue;
    }
    stopped = stopped || (stop && stop());
    if (stopped) continue;
    std::string why;
    if (removeBundle(rootFd, name, &why, stop))
      add(removed, name);
    else if (why.empty())
      stopped = true;
    else
      add(unremoved, why, "; ");
  }

  std::string note = told;
  if (notesLeft > 0)
    add(note, std::to_string(notesLeft) + " more notes are left for the next check.", " ");
  if (!putBack.empty())
    add(note,
        "No bundle was in place: " + putBack + ", which an interrupted install left whole, " +
            "was put in place as " + dest + ".",
        " ");
  if (!removed.empty())
    add(note, "Removed what an interrupted install left: " + removed + ".", " ");
  if (!kept.empty()) {
    add(note,
        "Kept what an interrupted install left, with no whole bundle in place to replace it: " +
            kept + ".",
        " ");
  }
  if (!unremoved.empty())
    add(note, "Could not remove what an interrupted install left: " + unremoved + ".", " ");
  return note;
}

std::string joinedNotes(const std::string& a, const std::string& b) {
  return a.empty() ? b : b.empty() ? a : a + " " + b;
}

// Opens the install root folder by folder from "/", never through a link. As root, every folder
// on the way must be root's and writable by nobody else (a shared folder only with its sticky
// bit, which keeps others from renaming root's entries), and the root itself writable by root
// alone. With `create`, a missing last folder is made (0755) when its parent passed.
Outcome openRoot(const Context& context, const std::string& root, bool create, Fd* out) {
  std::vector<std::string> parts;
  std::string why;
  if (!splitAbsolute(root, &parts, &why)) return refused("Install folder: " + why + ".");

  Fd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return failed("Cannot open \"/\": " + errorText(errno) + ".");
  struct stat st;
  if (::fstat(dir.get(), &st) != 0) return failed("Cannot examine \"/\".");
  if (context.asRoot && (st.st_uid != 0 || writableByOthers(st)))
    return refused("\"/\" is not protected.");

  std::string walked;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& name = parts[i];
    walked += "/" + name;
    struct stat lst;
    if (::fstatat(dir.get(), name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last && create) {
        if (::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
          return failed("Cannot make \"" + walked + "\": " + errorText(errno) + ".");
        if (::fstatat(dir.get(), name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0)
          return failed("Cannot examine \"" + walked + "\".");
      } else {
        return failed("\"" + walked + "\": " + errorText(errno) + ".");
      }
    }
    if (S_ISLNK(lst.st_mode)) return refused("\"" + walked + "\" is a link.");
    if (!S_ISDIR(lst.st_mode)) return refused("\"" + walked + "\" is not a folder.");
    Fd next = openFolderAt(dir.get(), name.c_str());
    if (!next.valid()) return failed("Cannot open \"" + walked + "\": " + errorText(errno) + ".");
    if (::fstat(next.get(), &st) != 0 || st.st_dev != lst.st_dev || st.st_ino != lst.st_ino)
      return refused("\"" + walked + "\" changed while it was examined.");
    if (context.asRoot) {
      if (st.st_uid != 0) return refused("\"" + walked + "\" does not belong to root.");
      if (writableByOthers(st) && (last || (st.st_mode & S_ISVTX) == 0))
        return refused("\"" + walked + "\" can be changed by other users.");
    }
    dir = std::move(next);
  }
  *out = std::move(dir);
  return {};
}

// Why an installation stopped before its swap: nobody is left to tell it to; or hosts could start
// on the bundle it swaps.
constexpr const char* kInstallerEnded =
    "The installer has ended: nothing was swapped in, the installed bundle stays as it was.";
constexpr const char* kHostLockLost =
    "The running-host lock file was removed or replaced during the installation, and no longer "
    "keeps Corvia from starting: nothing was swapped in, the installed bundle stays as it was.";

// The running-host lock as the helper holds it: the open file it was sent, and the name that
// must point to it, since hosts look at the name. As root, the name is looked at only in a folder
// of the installing user's, never followed, and nothing is made there.
class HostLock {
 public:
  Outcome hold(const Context& context, int fd, const std::string& path) {
    m_file.reset(fd);
    if (!m_file.valid()) return refused("The request carries no running-host lock.");
    std::vector<std::string> parts;
    std::string why;
    if (!splitAbsolute(path, &parts, &why)) return refused("Running-host lock: " + why + ".");
    m_name = parts.back();
    const std::string folder = path.substr(0, path.size() - m_name.size());
    m_folder.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!m_folder.valid() || ::fstat(m_folder.get(), &st) != 0)
      return failed("Cannot open the running-host lock's folder: " + errorText(errno) + ".");
    if (context.caller != 0 && st.st_uid != context.caller)
      return refused("The running-host lock's folder does not belong to the installing user.");
    if (!named()) return refused("The running-host lock sent is not the file its name points to.");
    return {};
  }
  // Whether the name still points to the file held.
  bool named() const { return n2::nameIsOpenFile(m_folder.get(), m_name.c_str(), m_file.get()); }
  void release() { m_file.reset(); }

 private:
  Fd m_file, m_folder;
  std::string m_name;
};

// What an installation looks at while it copies (every item, every megabyte), while it waits for
// the root and right before its swap: an installer that has ended, or a lock that no longer keeps
// hosts out, stops it before anything is swapped.
class Watch {
 public:
  Watch(const Context& context, const HostLock& lock) : m_context(context), m_lock(lock) {}
  Outcome look() const {
    if (installerGone(m_context)) return failed(kInstallerEnded);
    if (!m_lock.named()) return failed(kHostLockLost);
    return {};
  }

 private:
  const Context& m_context;
  const HostLock& m_lock;
};

// Takes the root for an installation (lockRoot), waiting while another helper works there, and
// looking at what may stop the installation meanwhile.
Outcome waitForRoot(int rootFd, const std::string& root, const Watch& watch) {
  for (;;) {
    if (::flock(rootFd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK && errno != EINTR)
      return failed("Cannot hold \"" + root + "\": " + errorText(errno) + ".");
    if (Outcome o = watch.look(); !o.ok()) return o;
    const struct timespec pause = {0, 100 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// Writes what the file system of the open folder `fd` holds unwritten to disk (syncfs), which can
// take seconds, on a thread of its own: meanwhile the installation looks at what may stop it every
// 100 ms, and one that stops (its installer ended) lets go of the running-host lock at once,
// however long the writing goes on.
Outcome syncWatched(const Context& context, int fd, const Watch& watch) {
  const std::function<void(int)> sync =
      context.syncFileSystem ? context.syncFileSystem : [](int folder) { ::syncfs(folder); };
  int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  if (own >= 0) {
    try {
      std::thread([sync, own, written] {
        sync(own);
        ::close(own);
        written->set_value();
      }).detach();
    } catch (const std::system_error&) {
      ::close(own);
      own = -1;
    }
  }
  if (own < 0) {  // no thread: written here, and looked at once it is
    sync(fd);
    return watch.look();
  }
  while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (Outcome o = watch.look(); !o.ok()) return o;
  }
  return {};
}

// Copies the unpacked bundle into the helper's own new folder: folders and executables 0755,
// other files 0644, links as they are (checked afterwards on the copy), everything root's when
// root works. Only folders, regular files and links of the staging owner are taken.
class Copier {
 public:
  Copier(const Context& context, const Watch& watch, uid_t owner)
      : m_context(context), m_watch(watch), m_owner(owner) {}

  Outcome copyFolder(int from, int to, const std::string& path, int depth) {
    if (depth > kMaxDepth) return refused(path + ": folders nested too deeply.");
    std::vector<std::string> names;
    {
      DIR* dir = ::fdopendir(::dup(from));
      if (!dir) return failed("Cannot read the unpacked bundle.");
      ::rewinddir(dir);
      errno = 0;
      while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      const int error = errno;
      ::closedir(dir);
      if (error != 0) return failed("Cannot read the unpacked bundle: " + errorText(error) + ".");
    }
    for (const std::string& name : names) {
      const Outcome o = copyEntry(from, to, name, path.empty() ? name : path + "/" + name, depth);
      if (!o.ok()) return o;
    }
    return {};
  }

 private:
  Outcome copyEntry(int from, int to, const std::string& name, const std::string& path, int depth) {
    if (++m_entries > kMaxBundleEntries) return refused("The bundle holds too many items.");
    if (Outcome o = m_watch.look(); !o.ok()) return o;
    struct stat st;
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return failed(path + ": " + errorText(errno) + ".");
    if (st.st_uid != m_owner) return refused(path + " does not belong to the installing user.");

    if (S_ISDIR(st.st_mode)) {
      Fd source = openFolderAt(from, name.c_str());
      struct stat now;
      if (!source.valid() || ::fstat(source.get(), &now) != 0 || now.st_ino != st.st_ino ||
          now.st_dev != st.st_dev)
        return refused(path + " changed while it was copied.");
      if (::mkdirat(to, name.c_str(), 0700) != 0)
        return failed(path + ": " + errorText(errno) + ".");
      Fd target = openFolderAt(to, name.c_str());
      if (!target.valid()) return failed(path + ": " + errorText(errno) + ".");
      const Outcome o = copyFolder(source.get(), target.get(), path, depth + 1);
      if (!o.ok()) return o;
      return finish(target.get(), 0755, path);
    }
    if (S_ISREG(st.st_mode)) return copyFile(from, to, name, path, st);
    if (S_ISLNK(st.st_mode)) {
      std::string target;
      if (!links::readLink(from, name, &target) || target.empty())
        return refused(path + ": unreadable link.");
      if (target.front() == '/') return refused(path + ": the link points outside the bundle.");
      if (::symlinkat(target.c_str(), to, name.c_str()) != 0)
        return failed(path + ": " + errorText(errno) + ".");
      if (m_context.asRoot && ::fchownat(to, name.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(path + ": " + errorText(errno) + ".");
      return {};
    }
    return refused(path + " is not a file, a folder or a link.");
  }

  Outcome copyFile(int from, int to, const std::string& name, const std::string& path,
                   const struct stat& seen) {
    // O_NONBLOCK: a FIFO swapped in after the check must not hold the helper.
    Fd source(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!source.valid() || ::fstat(source.get(), &st) != 0)
      return failed(path + ": " + errorText(errno) + ".");
    if (!S_ISREG(st.st_mode) || st.st_ino != seen.st_ino || st.st_dev != seen.st_dev ||
        st.st_uid != m_owner)
      return refused(path + " changed while it was copied.");
    // Another name for the same file could be someone else's file linked in.
    if (st.st_nlink != 1) return refused(path + " is a hard link.");
    if (std::uint64_t(st.st_size) > kMaxBundleBytes - m_bytes)
      return refused("The bundle is too large.");

    Fd target(
        ::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.valid()) return failed(path + ": " + errorText(errno) + ".");
    std::vector<char> buffer(1 << 20);
    for (;;) {
      const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failed(path + ": " + errorText(errno) + ".");
      if (n == 0) break;
      if (Outcome o = m_watch.look(); !o.ok()) return o;
      m_bytes += std::uint64_t(n);
      if (m_bytes > kMaxBundleBytes) return refused("The bundle is too large.");
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(target.get(), buffer.data() + done, std::size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return failed(path + ": " + errorText(errno) + ".");
        done += w;
      }
    }
    const bool executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return finish(target.get(), executable ? 0755 : 0644, path);
  }

  Outcome finish(int fd, mode_t mode, const std::string& path) {
    if (m_context.asRoot && ::fchown(fd, 0, 0) != 0)
      return failed(path + ": " + errorText(errno) + ".");
    if (::fchmod(fd, mode) != 0) return failed(path + ": " + errorText(errno) + ".");
    return {};
  }

  const Context& m_context;
  const Watch& m_watch;
  uid_t m_owner;
  std::uint64_t m_bytes = 0;
  std::uint32_t m_entries = 0;
};

// Puts the folder `fresh` in the root in place of the bundle: exchanged in one step where the
// file system allows it, else by two renames, the first undone when the second fails. The old
// bundle stays, under a hidden name that the outcome gives (removed by removeOldBundle, a step of
// its own: once the swap is done, the new bundle is installed whatever becomes of the old one).
// On failure `fresh` is left for the caller to remove.
Outcome swapIn(const Context& context, int rootFd, const std::string& fresh) {
  const std::string dest(kBundleName);
  struct stat st;
  const bool exists = ::fstatat(rootFd, dest.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists) {
    if (renameNoReplace(rootFd, fresh, dest)) return {};
    return failed("Cannot move the bundle into place: " + errorText(errno) + ".");
  }

  std::string old;
  if (context.useExchange &&
      ::renameat2(rootFd, fresh.c_str(), rootFd, dest.c_str(), RENAME_EXCHANGE) == 0) {
    // The old bundle now has the fresh folder's name: it is named for what it is, where it can.
    old = fresh;
    for (int attempt = 0; attempt < 16 && old == fresh; ++attempt) {
      const std::string aside = workPrefix(Work::Replaced) + uniqueSuffix();
      if (renameNoReplace(rootFd, fresh, aside))
        old = aside;
      else if (errno != EEXIST)
        break;
    }
  } else {
    if (context.useExchange && errno != EINVAL && errno != ENOSYS)
      return failed("Cannot exchange the bundles: " + errorText(errno) + ".");
    old = workPrefix(Work::Replaced) + uniqueSuffix();
    if (!renameNoReplace(rootFd, dest, old))
      return failed("Cannot move the old bundle aside: " + errorText(errno) + ".");
    // No bundle is in place until the next rename: a helper cut here leaves both whole, under
    // work names, for the next look to put one in place (removeLeftovers).
    if (context.betweenRenames) context.betweenRenames();
    if (::renameat(rootFd, fresh.c_str(), rootFd, dest.c_str()) != 0) {
      const int error = errno;
      ::renameat(rootFd, old.c_str(), rootFd, dest.c_str());
      return failed("Cannot move the bundle into place: " + errorText(error) + ".");
    }
  }
  Outcome swapped;
  swapped.oldBundle = old;
  return swapped;
}

}  // namespace

Context processContext() {
  Context c;
  c.asRoot = ::geteuid() == 0;
  c.caller = ::getuid();
  if (c.caller == 0) {
    // pkexec names the user it was started by; without it the caller is root itself.
    if (const char* p = std::getenv("PKEXEC_UID")) {
      char* end = nullptr;
      const unsigned long uid = std::strtoul(p, &end, 10);
      if (end && *end == '\0' && end != p && uid < 0xFFFFFFFFul) c.caller = uid_t(uid);
    }
  }
  return c;
}

Outcome check(const Context& context, const std::string& root) {
  Fd rootFd;
  Outcome o = openRoot(context, root, true, &rootFd);
  if (!o.ok()) return o;
  // Leftovers of an interrupted install go now, unless another helper is at work in the root.
  const std::string note = lockRoot(rootFd.get(), false) ? removeLeftovers(rootFd.get(), true) : "";
  // Make one new file under a name nobody can have chosen, and remove it again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string probe = workPrefix(Work::Probe) + uniqueSuffix();
    const int fd = ::openat(rootFd.get(), probe.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return failed("Cannot write in \"" + root + "\": " + errorText(errno) + ".");
    ::close(fd);
    ::unlinkat(rootFd.get(), probe.c_str(), 0);
    return {HelperStatus::Ok, note};
  }
  return failed("Cannot write in \"" + root + "\".");
}

Outcome installFromStaging(const Context& context, const std::string& root,
                           const std::string& staging, int hostLock, const std::string& lockPath) {
  // Held until the swap is done or given up: meanwhile no host starts, whether the installer
  // lives or not.
  HostLock lock;
  Outcome o = lock.hold(context, hostLock, lockPath);
  if (!o.ok()) return o;
  const Watch watch(context, lock);
  Fd rootFd;
  o = openRoot(context, root, false, &rootFd);
  if (!o.ok()) return o;

  std::vector<std::string> parts;
  std::string why;
  if (!splitAbsolute(staging, &parts, &why)) return refused("Unpacked files: " + why + ".");
  Fd stagingFd(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!stagingFd.valid())
    return failed("Cannot open the unpacked files: " + errorText(errno) + ".");
  struct stat st;
  if (::fstat(stagingFd.get(), &st) != 0) return failed("Cannot examine the unpacked files.");
  if (context.caller != 0 && st.st_uid != context.caller)
    return refused("The unpacked files do not belong to the installing user.");
  if ((st.st_mode & 077) != 0) return refused("The unpacked files are not private.");
  const uid_t owner = st.st_uid;

  Fd bundle = openFolderAt(stagingFd.get(), std::string(kBundleName).c_str());
  if (!bundle.valid()) {
    if (errno == ENOENT) return failed("The unpacked files hold no \"Corvia Prime.app\".");
    return refused("The unpacked \"Corvia Prime.app\" is not a folder.");
  }
  if (::fstat(bundle.get(), &st) != 0 || st.st_uid != owner)
    return refused("The unpacked bundle does not belong to the installing user.");

  // One helper at a time copies and swaps in a root; what an interrupted one left goes first.
  o = waitForRoot(rootFd.get(), root, watch);
  if (!o.ok()) return o;
  // Notes are left for the next check, which reads them out whatever becomes of this install. An
  // installation that stops meanwhile stops the removal too, and lets go of the lock.
  const std::string note =
      removeLeftovers(rootFd.get(), false, [&watch] { return !watch.look().ok(); });
  if (o = watch.look(); !o.ok()) return o;

  std::string fresh;
  for (int attempt = 0; attempt < 16 && fresh.empty(); ++attempt) {
    const std::string name = workPrefix(Work::Copy) + uniqueSuffix();
    if (::mkdirat(rootFd.get(), name.c_str(), kUnfinishedMode) == 0)
      fresh = name;
    else if (errno != EEXIST)
      return failed("Cannot write in \"" + root + "\": " + errorText(errno) + ".");
  }
  if (fresh.empty()) return failed("Cannot write in \"" + root + "\".");

  // What was made goes once the lock is let go: nothing is swapped in any more, and hosts need not
  // wait for the removal of a copy they never run (unfinished, or marked so first).
  auto cleanUp = [&](Outcome result) {
    lock.release();
    removeBundle(rootFd.get(), fresh, nullptr);
    return result;
  };
  Fd freshFd = openFolderAt(rootFd.get(), fresh.c_str());
  if (!freshFd.valid()) return cleanUp(failed("Cannot open the new bundle folder."));
  Copier copier(context, watch, owner);
  o = copier.copyFolder(bundle.get(), freshFd.get(), "", 0);
  if (!o.ok()) return cleanUp(o);
  // The copy is the helper's alone: its links are judged there, where nobody can change them.
  if (!links::allLinksStayInside(freshFd.get(), freshFd.get(), "", &why))
    return cleanUp(refused(why + "."));
  // A bundle whose program cannot be started never takes the place of one that can.
  if (const std::string problem = programProblem(freshFd.get()); !problem.empty())
    return cleanUp(refused(problem));
  if (context.asRoot && ::fchown(freshFd.get(), 0, 0) != 0)
    return cleanUp(failed("Cannot give the bundle to root: " + errorText(errno) + "."));
  // Whole and on disk before it is marked so (kFinishedMode): a cut, even of the power, never
  // leaves a copy that looks whole without being so.
  if (o = syncWatched(context, freshFd.get(), watch); !o.ok()) return cleanUp(o);
  if (::fchmod(freshFd.get(), kFinishedMode) != 0 || ::futimens(freshFd.get(), nullptr) != 0 ||
      ::fsync(freshFd.get()) != 0)
    return cleanUp(failed("Cannot finish the bundle: " + errorText(errno) + "."));
  freshFd.reset();

  // The last look before the swap: an installer that has ended would leave nobody to tell what
  // was swapped in, and a host waiting for it would start the moment it ended; a lock file
  // removed or replaced would let a host start on the bundle swapped.
  if (o = watch.look(); !o.ok()) return cleanUp(o);
  o = swapIn(context, rootFd.get(), fresh);
  lock.release();
  if (!o.ok()) return cleanUp(o);
  // Put in a place that was empty: what was kept beside the empty place goes now, beside a whole
  // bundle (no bundle was replaced, so none of this installation's is among it).
  o.message = joinedNotes(joinedNotes(note, o.message),
                          o.oldBundle.empty() ? removeLeftovers(rootFd.get(), false) : "");
  return o;
}

Outcome removeOldBundle(const Context& context, const std::string& root, const std::string& name) {
  if (!isBundleWorkName(name)) return refused("\"" + name + "\" is not a replaced bundle.");
  Fd rootFd;
  Outcome o = openRoot(context, root, false, &rootFd);
  if (!o.ok()) return o;
  // Another helper's clean-up of what was left in the root may be removing it too: one at a time.
  if (!lockRoot(rootFd.get(), true))
    return failed("Cannot hold \"" + root + "\": " + errorText(errno) + ".");
  std::string why;
  if (!removeBundle(rootFd.get(), name, &why))
    return failed("Cannot remove " + root + "/" + why + ".");  // why: "name/...: reason"
  return {};
}

void finishForEndedInstaller(const Context& context, const std::string& root,
                             const std::string& oldBundle) {
  if (!isBundleWorkName(oldBundle)) return;
  Fd rootFd;
  if (!openRoot(context, root, false, &rootFd).ok() || !lockRoot(rootFd.get(), true)) return;
  std::string what = "The installation of " + utcNow() +
                     " ended without its installer once the new bundle was in place: ";
  std::string why;
  if (removeBundle(rootFd.get(), oldBundle, &why))
    what += "the install helper removed the bundle it replaced.";
  else
    what += "the bundle it replaced could not be removed (" + why + ").";
  leaveNote(rootFd.get(), what);
}

Outcome removeEdition(const Context& context, const std::string& root, const std::string& name) {
  bool known = false;
  for (std::string_view edition : kOlderEditions) known = known || name == edition;
  if (!known) return refused("\"" + name + "\" is not an older edition.");
  Fd rootFd;
  Outcome o = openRoot(context, root, false, &rootFd);
  if (!o.ok()) return o;
  std::string why;
  if (!tree::removeTree(rootFd.get(), name, &why))
    return failed("Cannot remove \"" + name + "\": " + why + ".");
  return {};
}

Outcome handleRequest(const Context& context, const std::vector<std::string>& words, int passedFd) {
  Fd passed(passedFd);
  for (const std::string& w : words)
    if (w.find('\0') != std::string::npos) return refused("A word of the request holds a NUL.");
  if (words.size() == 2 && words[0] == kVerbCheck) return check(context, words[1]);
  if (words.size() == 4 && words[0] == kVerbInstallFromStaging)
    return installFromStaging(context, words[1], words[2], passed.release(), words[3]);
  if (words.size() == 3 && words[0] == kVerbRemoveOldBundle)
    return removeOldBundle(context, words[1], words[2]);
  if (words.size() == 3 && words[0] == kVerbRemoveEdition)
    return removeEdition(context, words[1], words[2]);
  return refused("Unknown request.");
}

}  // namespace quillon::helper
