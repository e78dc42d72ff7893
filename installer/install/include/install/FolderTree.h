#pragma once
// Walking and removing a folder tree the way the unpacker makes one: through open folders, one
// level at a time, never by full path and never through a link. A tree made that way can hold
// paths longer than the system's limit (PATH_MAX), which no call by full path can reach. Plain
// POSIX, shared by the unpacker and the clean-ups (as the user) and the install helper (as root).
//
// However deep the tree, the walk holds two descriptors at a time: it goes down by openat() and
// back up by "..". Each step back up is held against what the walk knows: ".." must be the
// folder it came down from, and the name it came down by must still name the folder it leaves
// (device and inode, both). A folder moved meanwhile stops the walk instead of leading it
// elsewhere, or its removal onto whatever took its name.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::tree {

class Walk {
 public:
  // Called for every entry, the first one included, before what it holds; `dirFd` is the open
  // folder that holds `name`. A folder is walked into when it returns true.
  std::function<bool(int dirFd, const std::string& name, const struct stat& st)> entry;
  // Called for every folder walked into, once everything below it has been walked.
  std::function<void(int dirFd, const std::string& name)> leave;

  // Walks `name` in the open folder `dirFd` and everything below it. A folder that cannot be
  // opened or read is noted and left out; the walk goes on with the others. False when anything
  // was noted, or the walk was stopped.
  bool run(int dirFd, const std::string& name) {
    m_path.assign(1, name);
    m_trouble.clear();
    m_stopped = false;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) note(std::strerror(errno));
      return m_trouble.empty();
    }
    if (!entry(dirFd, name, st) || !S_ISDIR(st.st_mode) || m_stopped) return ok();
    int current = openFolder(dirFd, name, st);
    if (current < 0) return ok();
    std::vector<Level> levels;
    levels.push_back({name, st.st_dev, st.st_ino, namesIn(current)});
    while (!levels.empty() && !m_stopped) {
      Level& top = levels.back();
      if (top.next < top.children.size()) {
        const std::string child = top.children[top.next++];
        m_path.push_back(child);
        struct stat cst;
        if (::fstatat(current, child.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno != ENOENT) note(std::strerror(errno));
        } else if (entry(current, child, cst) && S_ISDIR(cst.st_mode) && !m_stopped) {
          const int below = openFolder(current, child, cst);
          if (below >= 0) {
            ::close(current);
            current = below;
            levels.push_back({child, cst.st_dev, cst.st_ino, namesIn(current)});
            continue;  // the path keeps the child's name while it is walked
          }
        }
        m_path.pop_back();
        continue;
      }
      // Everything below the top folder has been walked: back to the folder that holds it.
      int holder = dirFd;
      if (levels.size() > 1) {
        const Level& above = levels[levels.size() - 2];
        holder = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat hst;
        if (holder < 0 || ::fstat(holder, &hst) != 0 || hst.st_dev != above.dev ||
            hst.st_ino != above.ino) {
          if (holder >= 0) ::close(holder);
          ::close(current);
          note("moved while it was walked");
          return false;
        }
      }
      struct stat left;
      if (::fstatat(holder, top.name.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 ||
          left.st_dev != top.dev || left.st_ino != top.ino) {
        if (holder != dirFd) ::close(holder);
        ::close(current);
        note("moved while it was walked");
        return false;
      }
      ::close(current);
      const std::string done = top.name;
      levels.pop_back();
      leave(holder, done);
      m_path.pop_back();
      current = levels.empty() ? -1 : holder;
    }
    if (current >= 0) ::close(current);
    return ok();
  }

  // The names from the first entry down to the one being visited.
  const std::vector<std::string>& path() const { return m_path; }
  std::string pathText() const {
    std::string text;
    for (const std::string& part : m_path) text += (text.empty() ? "" : "/") + part;
    return text;
  }
  // Notes a problem at the entry being visited; only the first is kept ("path: reason").
  void note(const std::string& reason) {
    if (m_trouble.empty()) m_trouble = pathText() + ": " + reason;
  }
  // Ends the walk after the current call.
  void stop() { m_stopped = true; }
  const std::string& trouble() const { return m_trouble; }

 private:
  struct Level {
    std::string name;
    dev_t dev;
    ino_t ino;
    std::vector<std::string> children;
    std::size_t next = 0;
  };

  bool ok() const { return m_trouble.empty() && !m_stopped; }

  // The folder `name` in `dirFd`, opened without following a link and held to what was seen.
  int openFolder(int dirFd, const std::string& name, const struct stat& seen) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
      note(std::strerror(errno));
      return -1;
    }
    if (::fstat(fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
      ::close(fd);
      note("changed while it was walked");
      return -1;
    }
    return fd;
  }

  std::vector<std::string> namesIn(int fd) {
    std::vector<std::string> names;
    const int copy = ::dup(fd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
      if (copy >= 0) ::close(copy);
      note(std::strerror(errno));
      return names;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
      errno = 0;
    }
    if (errno != 0) note(std::strerror(errno));
    ::closedir(dir);
    return names;
  }

  std::vector<std::string> m_path;
  std::string m_trouble;
  bool m_stopped = false;
};

// Makes `walk` remove what it walks: every entry but a folder as it is met, a folder once
// everything below it has gone.
inline void removeWhatIsWalked(Walk& walk) {
  walk.entry = [&walk](int at, const std::string& n, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return true;
    if (::unlinkat(at, n.c_str(), 0) != 0 && errno != ENOENT) walk.note(std::strerror(errno));
    return false;
  };
  walk.leave = [&walk](int at, const std::string& n) {
    if (::unlinkat(at, n.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      walk.note(std::strerror(errno));
  };
}

// Removes `name` in the open folder `dirFd` and everything below it. True when nothing is left;
// otherwise `why` names what could not be removed first, and why ("path: reason", the path
// beginning with `name`): a folder left because of it would only say that it is not empty.
inline bool removeTree(int dirFd, const std::string& name, std::string* why = nullptr) {
  Walk walk;
  removeWhatIsWalked(walk);
  const bool removed = walk.run(dirFd, name);
  if (why) *why = walk.trouble();
  return removed;
}

// The bytes of the regular files of `name` in `dirFd` and below it, as far as they can be read.
inline std::uint64_t treeBytes(int dirFd, const std::string& name) {
  std::uint64_t bytes = 0;
  Walk walk;
  walk.entry = [&bytes](int, const std::string&, const struct stat& st) {
    if (S_ISREG(st.st_mode)) bytes += std::uint64_t(st.st_size);
    return S_ISDIR(st.st_mode);
  };
  walk.leave = [](int, const std::string&) {};
  walk.run(dirFd, name);
  return bytes;
}

}  // namespace quillon::tree
