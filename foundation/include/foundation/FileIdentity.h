#pragma once
// Whether a name still points to an open file. Plain POSIX: shared by the running-host lock and
// the install helper, which runs as root and links nothing but the C++ runtime.

#include <fcntl.h>
#include <sys/stat.h>

namespace n2 {

// Whether `name` in the folder `dirFd` (AT_FDCWD: `name` is a path), not followed when it is a
// link, is the open file `fd`: the same device and inode. False when either cannot be looked at.
inline bool nameIsOpenFile(int dirFd, const char* name, int fd) {
  struct stat named, open;
  return ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace n2
