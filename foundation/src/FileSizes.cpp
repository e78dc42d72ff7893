/*
 * Measures sizes on disk for a path: the capacity and free space of its volume, its filesystem
 * type with a readable label, a zlib CRC-32 of a file's bytes, and the size of one entry, the
 * number of entries in a folder, or the total for a whole tree. The functions share no state and
 * report failure as 0 or an empty string rather than as an error. folderSize adds up allocated
 * blocks through the directory enumerator, while sizeAtPath adds up byte lengths in its own
 * breadth-first walk, so the two can disagree on sparse files. Slow calls are written to the log.
 */
#include "foundation/FileSizes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include "foundation/Log.h"
#include "foundation/N2DirectoryEnumerator.h"

namespace n2::fm {
namespace {

QString joinedPath(const QString& dir, const QString& name) {
  return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// Linear lookup in a fixed table; a type that is not listed comes back unchanged, so "zfs" returns
// "zfs".
QString describeFormat(const QString& type) {
  static const struct {
    const char* type;
    const char* description;
  } kKnown[] = {
      {"ext2", "Linux ext2"},
      {"ext3", "Linux ext3 (journaled)"},
      {"ext4", "Linux ext4 (journaled)"},
      {"xfs", "XFS"},
      {"btrfs", "Btrfs"},
      {"tmpfs", "Memory (tmpfs)"},
      {"overlay", "Overlay"},
      {"vfat", "MS-DOS (FAT)"},
      {"exfat", "ExFAT"},
      {"ntfs", "NTFS"},
      {"ntfs3", "NTFS"},
      {"nfs", "Network (NFS)"},
      {"nfs4", "Network (NFS)"},
      {"cifs", "Network (SMB)"},
      {"iso9660", "ISO 9660 (CD/DVD)"},
  };
  for (const auto& k : kKnown)
    if (type == QLatin1String(k.type)) return QString::fromLatin1(k.description);
  return type;
}

}  // namespace

bool getTotalSizeAndFreeSize(std::uint64_t* totalSize, std::uint64_t* freeSize,
                             const QString& path) {
  struct stat st;
  // The outputs are left untouched when a pointer is null or the path cannot be lstat'ed. A
  // dangling symlink still passes this check.
  if (!totalSize || !freeSize || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return false;
  *totalSize = 0;
  *freeSize = 0;
  QElapsedTimer timer;
  timer.start();

  struct statvfs vfs;
  if (::statvfs(QFile::encodeName(path).constData(), &vfs) == 0) {
    *totalSize = std::uint64_t(vfs.f_blocks) * vfs.f_frsize;
    *freeSize = std::uint64_t(vfs.f_bavail) * vfs.f_frsize;
  }
  // The QStorageInfo fallback only fills a figure that statvfs left at zero.
  if (*totalSize == 0 || *freeSize == 0) {
    const QStorageInfo storage(path);
    if (*totalSize == 0 && storage.bytesTotal() > 0)
      *totalSize = std::uint64_t(storage.bytesTotal());
    if (*freeSize == 0 && storage.bytesAvailable() > 0)
      *freeSize = std::uint64_t(storage.bytesAvailable());
  }

  const double seconds = timer.elapsed() / 1000.0;
  if (seconds > 1.0) {
    logLine(QString::asprintf("--- NSFileManager getTotalSize in %2.2f [s] : ", seconds) + path);
  }
  // A completely full volume reports 0 free bytes, so this returns false even though both outputs
  // were written.
  return *totalSize != 0 && *freeSize != 0;
}

QString volumeFormatForPath(const QString& path, QString* localizedDescription) {
  if (path.isEmpty()) return QString();
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QString();
  const QStorageInfo storage(path);
  if (!storage.isValid()) return QString();
  const QString type = QString::fromUtf8(storage.fileSystemType());
  if (type.isEmpty()) return QString();
  if (localizedDescription) *localizedDescription = describeFormat(type);
  return type;
}

std::uint64_t crc32ForPath(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  uLong crc = ::crc32(0L, Z_NULL, 0);
  bool any = false;
  char buffer[1 << 16];
  for (;;) {
    const qint64 n = file.read(buffer, sizeof buffer);
    // A read error returns 0, as does a file that cannot be opened or is empty, so a result of 0
    // cannot tell these cases apart.
    if (n < 0) return 0;
    if (n == 0) break;
    any = true;
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer), uInt(n));
  }
  return any ? crc : 0;
}

std::uint64_t fileSize(const QString& path) {
  struct stat st;
  // lstat does not follow links, so for a symlink this is the length of the link itself, not the
  // size of its target.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return std::uint64_t(st.st_size);
}

std::uint64_t countFolderItemsForPath(const QString& path) {
  ::DIR* dir = ::opendir(QFile::encodeName(path).constData());
  if (!dir) return 0;
  // readdir also returns "." and "..", so an empty folder counts as 2.
  std::uint64_t count = 0;
  while (::readdir(dir)) ++count;
  ::closedir(dir);
  return count;
}

std::uint64_t folderSize(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  std::uint64_t total = 0;
  N2DirectoryEnumerator walk(path);
  for (QString p = walk.nextObject(); !p.isNull(); p = walk.nextObject()) {
    struct stat st;
    // st_blocks counts 512-byte units, so a 1-byte file on a filesystem with 4 KiB blocks adds 8 ×
    // 512 = 4096. Folders themselves add nothing.
    if (walk.stat(&st) == 0 && !S_ISDIR(st.st_mode)) total += std::uint64_t(st.st_blocks) * 512;
  }
  const double seconds = timer.elapsed() / 1000.0;
  if (seconds > 5.0)
    logLine(QString::asprintf("--- folderSize in %2.2f [s] for: ", seconds) + path);
  return total;
}

std::uint64_t sizeAtPath(const QString& path) {
  std::uint64_t total = 0;
  std::deque<QString> work{path};
  while (!work.empty()) {
    const QString item = work.front();
    work.pop_front();
    struct stat st;
    // lstat keeps symlinks from being followed, so a link that points back up the tree cannot make
    // the walk loop forever.
    if (::lstat(QFile::encodeName(item).constData(), &st) != 0) {
      logLine(QStringLiteral("[NSFileManager sizeAtFSRef:] error: %1").arg(errno));
      continue;
    }
    // Every name that is not a folder adds its byte length, so a file with two hard links in the
    // tree is counted twice.
    if (!S_ISDIR(st.st_mode)) {
      total += std::uint64_t(st.st_size);
      continue;
    }
    // Breadth first, one folder open at a time.
    ::DIR* dir = ::opendir(QFile::encodeName(item).constData());
    if (!dir) {
      logLine(QStringLiteral("[NSFileManager sizeAtFSRef:] error: %1").arg(errno));
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      // Skipping "." and ".." stops the walk from queuing the same folder or its parent over and
      // over.
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        work.push_back(joinedPath(item, QFile::decodeName(entry->d_name)));
    }
    ::closedir(dir);
  }
  return total;
}

}  // namespace n2::fm
