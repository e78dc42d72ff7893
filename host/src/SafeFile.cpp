/*
 * Writes and moves files without replacing one that exists. Data goes to a hidden temporary file
 * beside the target, which is then hard-linked to the target name; link() fails with EEXIST when
 * that name is taken. The temporary name is removed whether or not the link succeeds.
 * moveNoReplace links directly when it can and otherwise copies through writeNew, unlinking the
 * source only after the copy succeeds. freeName picks a name not yet in use.
 */
#include "host/SafeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>

namespace {

QString errnoText(int err) {
  return QString::fromLocal8Bit(std::strerror(err));
}

// write() may write fewer bytes than asked or be interrupted, so it loops until every byte is out
// and retries on EINTR.
bool writeAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

QString SafeFile::temporaryPathNextTo(const QString& path) {
  const QFileInfo fi(path);
  return fi.absoluteDir().filePath(QStringLiteral(".") + fi.fileName() + QStringLiteral(".") +
                                   QUuid::createUuid().toString(QUuid::Id128) +
                                   QStringLiteral(".part"));
}

// Opens read-only only to fsync; false when the path cannot be opened or the sync fails.
bool SafeFile::flush(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool SafeFile::publish(const QString& tempPath, const QString& path, QString* error) {
  const QByteArray t = QFile::encodeName(tempPath), p = QFile::encodeName(path);
  const bool ok = ::link(t.constData(), p.constData()) == 0;
  // Saved before unlink, which may overwrite errno.
  const int err = errno;
  ::unlink(t.constData());
  if (!ok && error) *error = QStringLiteral("%1: %2").arg(path, errnoText(err));
  return ok;
}

bool SafeFile::writeNew(const QString& path, const QByteArray& bytes, QString* error,
                        bool durable) {
  const QString temp = temporaryPathNextTo(path);
  const QByteArray t = QFile::encodeName(temp);
  // O_EXCL makes opening fail when the name exists, so only a newly made file is written.
  const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = QStringLiteral("%1: %2").arg(temp, errnoText(errno));
    return false;
  }
  // With durable set, fsync must succeed before the file is linked under its final name.
  const bool written =
      writeAll(fd, bytes.constData(), bytes.size()) && (!durable || ::fsync(fd) == 0);
  const int err = errno;
  ::close(fd);
  if (!written) {
    ::unlink(t.constData());
    if (error) *error = QStringLiteral("%1: %2").arg(temp, errnoText(err));
    return false;
  }
  return publish(temp, path, error);
}

bool SafeFile::copyNoReplace(const QString& from, const QString& to, QString* error) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("%1: %2").arg(from, in.errorString());
    return false;
  }
  return writeNew(to, in.readAll(), error, false);
}

bool SafeFile::moveNoReplace(const QString& from, const QString& to, QString* error) {
  const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
  if (::link(f.constData(), t.constData()) == 0) {
    ::unlink(f.constData());
    return true;
  }
  // Only a link refused across file systems or not supported falls back to copying; EEXIST and
  // other errors are reported as they are.
  if (errno != EXDEV && errno != EPERM && errno != ENOTSUP) {
    if (error) *error = QStringLiteral("%1: %2").arg(to, errnoText(errno));
    return false;
  }
  // The copy is not synced, and the source is kept when the copy fails.
  if (!copyNoReplace(from, to, error)) return false;
  ::unlink(f.constData());
  return true;
}

// Tries base+ext, then base-1+ext, base-2+ext and so on: with report.txt and report-1.txt present,
// it gives report-2.txt.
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
