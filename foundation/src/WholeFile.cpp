/*
 * Replaces a file's whole contents so that readers see either the old bytes or the new ones.
 * replace writes a uniquely named hidden temporary in the same folder, flushes it and reads it
 * back, then renames it over the target and flushes the folder. A symbolic link is followed so the
 * link itself survives, and a replaced regular file's permission bits carry over to the new one.
 * isTemporaryName recognizes names made by temporaryPathNextTo, so leftovers can be found. A
 * failure reports the path with the strerror text and the errno value.
 */
#include "foundation/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace n2 {

namespace {

QString errnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    // Loops because write may take fewer bytes than asked, and retries on EINTR.
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // Nothing taken and no reason given: told as the device's failure, never as done.
      errno = EIO;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// Fails with EIO when the file's size differs from the size written.
bool sizeIs(int fd, qint64 size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (st.st_size != size) {
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

bool WholeFile::holdsExactly(int fd, const QByteArray& bytes) {
  if (!sizeIs(fd, bytes.size())) return false;
  // Reads back in 64 KiB pieces with pread, which leaves the file offset where it was.
  char buffer[64 * 1024];
  qint64 at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    // A failed read, or one that returns nothing before the end, counts as a mismatch.
    if (n <= 0 || std::memcmp(buffer, bytes.constData() + at,
                              size_t(std::min<qint64>(n, bytes.size() - at))) != 0) {
      // EIO is set only when the read itself gave no errno.
      if (n >= 0) errno = EIO;
      return false;
    }
    at += n;
  }
  return true;
}

bool WholeFile::writeTo(int fd, const QByteArray& bytes, bool durable) {
  if (!writeAll(fd, bytes.constData(), bytes.size())) return false;
  // Without durability, only the size is checked; with it, the data is flushed and then compared
  // byte for byte.
  if (!durable) return sizeIs(fd, bytes.size());
  return ::fsync(fd) == 0 && holdsExactly(fd, bytes);
}

QString WholeFile::temporaryPathNextTo(const QString& path) {
  const QFileInfo fi(path);
  // Uses the same folder so the rename stays on one file system: "/d/notes.txt" gives
  // "/d/.notes.txt.<32 hex digits>.part".
  return fi.absoluteDir().filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".") +
                                   QUuid::createUuid().toString(QUuid::Id128) +
                                   QStringLiteral(".part"));
}

bool WholeFile::isTemporaryName(const QString& fileName) {
  // "." + name + "." + 32 hex digits + ".part", the name not empty.
  static const QString suffix = QStringLiteral(".part");
  constexpr qsizetype kHex = 32;
  if (!fileName.startsWith(QLatin1Char('.')) || !fileName.endsWith(suffix)) return false;
  const qsizetype hexEnd = fileName.size() - suffix.size();
  const qsizetype hexStart = hexEnd - kHex;
  // Needs at least a dot, one name character and a dot before the hex: ".a." followed by 32 hex
  // digits and ".part" (40 characters) gives hexStart 3.
  if (hexStart < 3 || fileName[hexStart - 1] != QLatin1Char('.')) return false;
  for (qsizetype i = hexStart; i < hexEnd; ++i) {
    const char16_t c = fileName[i].unicode();
    // Accepts lowercase hex only, as Id128 writes it.
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

bool WholeFile::replace(const QString& path, const QByteArray& bytes, QString* error,
                        int* errorNumber) {
  const auto fail = [&](const QString& file, int err) {
    if (error) *error = QStringLiteral("\"%1\": %2").arg(file, errnoText(err));
    if (errorNumber) *errorNumber = err;
    return false;
  };
  // A link the user chose keeps leading where it led: the file it leads to is replaced.
  QString target = path;
  if (const QFileInfo link(path); link.isSymLink() && !link.symLinkTarget().isEmpty())
    target = link.symLinkTarget();
  const QByteArray name = QFile::encodeName(target);
  struct stat replaced;
  // Only an existing regular file lends its mode; otherwise the new file gets 0666 less the umask.
  const bool replacing = ::stat(name.constData(), &replaced) == 0 && S_ISREG(replaced.st_mode);

  const QString temp = temporaryPathNextTo(target);
  const QByteArray t = QFile::encodeName(temp);
  // O_EXCL ensures a fresh file is created, never one already there.
  const int fd = ::open(t.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // Told by the name the user chose: the temporary is no name of theirs.
  if (fd < 0) return fail(target, errno);
  bool written =
      (!replacing || ::fchmod(fd, replaced.st_mode & 07777) == 0) && writeTo(fd, bytes, true);
  // Saved before close can change errno.
  int err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    ::unlink(t.constData());
    return fail(target, err);
  }
  // rename swaps in the new file in one step. On any failure the temporary is removed and the
  // original is left untouched.
  if (::rename(t.constData(), name.constData()) != 0) {
    err = errno;
    ::unlink(t.constData());
    return fail(target, err);
  }
  // The new name on the disk as well: best effort, the bytes are there already.
  const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace n2
