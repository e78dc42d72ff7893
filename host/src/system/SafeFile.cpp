#include "host/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "foundation/WholeFile.h"

namespace {

QString errnoText(int err) {
  return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

bool SafeFile::isTemporaryName(const QString& fileName) {
  return n2::WholeFile::isTemporaryName(fileName);
}

QString SafeFile::temporaryPathNextTo(const QString& path) {
  return n2::WholeFile::temporaryPathNextTo(path);
}

namespace {

bool flushPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

}  // namespace

bool SafeFile::flush(const QString& path) {
  return flushPath(path, 0);
}

bool SafeFile::flushFolder(const QString& folder) {
  return flushPath(folder, O_DIRECTORY);
}

bool SafeFile::publish(const QString& tempPath, const QString& path, QString* error,
                       int* errorNumber) {
  const QByteArray t = QFile::encodeName(tempPath), p = QFile::encodeName(path);
  const bool ok = ::link(t.constData(), p.constData()) == 0;
  const int err = errno;
  ::unlink(t.constData());
  if (!ok && error) *error = QStringLiteral("%1: %2").arg(path, errnoText(err));
  if (!ok && errorNumber) *errorNumber = err;
  return ok;
}

namespace {

enum class Unnamed { Written, Failed, Unsupported };

// Writes `bytes` into a file without a name in the folder of `path` (O_TMPFILE), then gives it
// that name with linkat, which fails when the name is taken: nothing is replaced, no reader sees
// a half-written file, and a writer killed half-way leaves nothing behind. Unsupported where the
// file system (or a missing /proc) does not allow it: the caller then takes a named temporary.
Unnamed writeUnnamed(const QString& path, const QByteArray& bytes, bool durable, int* err) {
  const QFileInfo fi(path);
  const QByteArray dir = QFile::encodeName(fi.absolutePath());
  const int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) {
    *err = errno;
    // EOPNOTSUPP/EISDIR/EINVAL: no O_TMPFILE here; anything else is the folder's own failure,
    // which the named temporary meets again and reports.
    return Unnamed::Unsupported;
  }
  if (!n2::WholeFile::writeTo(fd, bytes, durable)) {
    *err = errno;
    ::close(fd);
    return Unnamed::Failed;
  }
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  const QByteArray target = QFile::encodeName(path);
  if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0) {
    ::close(fd);
    return Unnamed::Written;
  }
  *err = errno;
  ::close(fd);
  // Without /proc the link cannot be made this way (ENOENT for the descriptor's name, which is
  // also what a vanished folder says: the named temporary then fails and tells).
  return *err == ENOENT ? Unnamed::Unsupported : Unnamed::Failed;
}

}  // namespace

bool SafeFile::writeNew(const QString& path, const QByteArray& bytes, QString* error, bool durable,
                        int* errorNumber) {
  int unnamedError = 0;
  switch (writeUnnamed(path, bytes, durable, &unnamedError)) {
    case Unnamed::Written:
      return true;
    case Unnamed::Failed:
      if (error) *error = QStringLiteral("%1: %2").arg(path, errnoText(unnamedError));
      if (errorNumber) *errorNumber = unnamedError;
      return false;
    case Unnamed::Unsupported:
      break;
  }
  return writeNewThroughTemporary(path, bytes, error, durable, errorNumber);
}

bool SafeFile::writeNewThroughTemporary(const QString& path, const QByteArray& bytes,
                                        QString* error, bool durable, int* errorNumber) {
  const QString temp = temporaryPathNextTo(path);
  const QByteArray t = QFile::encodeName(temp);
  const int fd = ::open(t.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    if (error) *error = QStringLiteral("%1: %2").arg(temp, errnoText(err));
    if (errorNumber) *errorNumber = err;
    return false;
  }
  const bool written = n2::WholeFile::writeTo(fd, bytes, durable);
  const int err = errno;
  ::close(fd);
  if (!written) {
    ::unlink(t.constData());
    if (error) *error = QStringLiteral("%1: %2").arg(temp, errnoText(err));
    if (errorNumber) *errorNumber = err;
    return false;
  }
  return publish(temp, path, error, errorNumber);
}

bool SafeFile::copyNoReplace(const QString& from, const QString& to, QString* error,
                             int* errorNumber) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("%1: %2").arg(from, in.errorString());
    if (errorNumber) *errorNumber = 0;
    return false;
  }
  return writeNew(to, in.readAll(), error, false, errorNumber);
}

bool SafeFile::moveNoReplace(const QString& from, const QString& to, QString* error,
                             int* errorNumber) {
  const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
  if (::link(f.constData(), t.constData()) == 0) {
    ::unlink(f.constData());
    return true;
  }
  const int err = errno;
  if (err != EXDEV && err != EPERM && err != ENOTSUP) {
    if (error) *error = QStringLiteral("%1: %2").arg(to, errnoText(err));
    if (errorNumber) *errorNumber = err;
    return false;
  }
  // The original goes only once its copy is on the disk: a power cut then leaves one or both.
  if (!copyNoReplace(from, to, error, errorNumber)) return false;
  if (!flush(to) || !flushFolder(QFileInfo(to).absolutePath())) {
    const int flushError = errno;
    ::unlink(t.constData());
    if (error) *error = QStringLiteral("%1: %2").arg(to, errnoText(flushError));
    if (errorNumber) *errorNumber = flushError;
    return false;
  }
  ::unlink(f.constData());
  return true;
}

QString SafeFile::freeName(const QString& dir, const QString& base, const QString& ext) {
  const QDir d(dir);
  QString candidate = d.filePath(base + ext);
  const auto taken = [](const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();  // a link that leads nowhere is taken all the same
  };
  for (int i = 1; taken(candidate); ++i) {
    candidate = d.filePath(base + QLatin1Char('-') + QString::number(i) + ext);
  }
  return candidate;
}
