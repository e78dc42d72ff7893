#pragma once
// Symbolic links inside an application bundle: a link is acceptable only when following it,
// and every link it leads through, never leaves the bundle, not even for one step ("a/../.."
// through a link to "." does). Plain POSIX, shared by the unpacker (as the user) and the install
// helper (as root, on its own private copy).

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::links {

inline constexpr int kMaxLinksFollowed = 40;
inline constexpr std::size_t kMaxTargetLength = 4096;

// The parts of a "/"-separated path, without empty parts.
inline std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

inline std::string joinPath(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& p : parts) {
    if (!path.empty()) path.push_back('/');
    path += p;
  }
  return path.empty() ? std::string(".") : path;
}

inline bool readLink(int dirFd, const std::string& path, std::string* target) {
  std::string buffer(kMaxTargetLength + 1, '\0');
  const ssize_t n = ::readlinkat(dirFd, path.c_str(), buffer.data(), buffer.size());
  if (n < 0 || std::size_t(n) > kMaxTargetLength) return false;
  buffer.resize(std::size_t(n));
  *target = buffer;
  return true;
}

// Whether the target of the link at `linkPath` (relative to the bundle folder `bundleFd`) stays
// inside the bundle and names something that exists there. `why` receives the reason of a no.
inline bool linkStaysInside(int bundleFd, const std::string& linkPath, std::string* why) {
  auto no = [&](const std::string& reason) {
    if (why) *why = linkPath + ": " + reason;
    return false;
  };
  std::vector<std::string> here = splitPath(linkPath);
  if (here.empty()) return no("not a link");
  here.pop_back();  // the link's own folder

  std::string target;
  if (!readLink(bundleFd, linkPath, &target)) return no("unreadable link");
  if (target.empty()) return no("empty link");
  if (target.front() == '/') return no("the link points outside the bundle");
  std::deque<std::string> pending;
  for (const std::string& p : splitPath(target)) pending.push_back(p);

  int followed = 1;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (here.empty()) return no("the link points outside the bundle");
      here.pop_back();
      continue;
    }
    std::vector<std::string> next = here;
    next.push_back(part);
    const std::string path = joinPath(next);
    struct stat st;
    if (::fstatat(bundleFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return no(errno == ENOENT || errno == ENOTDIR ? std::string("the link points to nothing")
                                                    : std::string(std::strerror(errno)));
    if (S_ISLNK(st.st_mode)) {
      if (++followed > kMaxLinksFollowed) return no("too many links");
      std::string inner;
      if (!readLink(bundleFd, path, &inner) || inner.empty()) return no("unreadable link");
      if (inner.front() == '/') return no("the link points outside the bundle");
      const std::vector<std::string> innerParts = splitPath(inner);
      pending.insert(pending.begin(), innerParts.begin(), innerParts.end());
      continue;  // resolved from the folder that holds the inner link
    }
    if (!pending.empty() && !S_ISDIR(st.st_mode)) return no("the link points to nothing");
    here = std::move(next);
  }
  return true;
}

// Checks every link below the folder `dirFd` (at `prefix`, relative to the bundle `bundleFd`),
// without following any. False at the first link that leaves the bundle.
inline bool allLinksStayInside(int bundleFd, int dirFd, const std::string& prefix, std::string* why,
                               int depth = 0) {
  if (depth > 256) {
    if (why) *why = prefix + ": folders nested too deeply";
    return false;
  }
  auto failed = [&](const std::string& where) {
    if (why) *why = (where.empty() ? std::string(".") : where) + ": " + std::strerror(errno);
    return false;
  };
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(prefix);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    failed(prefix);
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (ok) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      ok = errno == 0 || failed(prefix);
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = failed(path);
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      ok = linkStaysInside(bundleFd, path, why);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub =
          ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ok = sub >= 0 ? allLinksStayInside(bundleFd, sub, path, why, depth + 1) : failed(path);
      if (sub >= 0) ::close(sub);
    }
  }
  ::closedir(dir);
  return ok;
}

}  // namespace quillon::links
