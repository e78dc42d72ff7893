/*
 * Walks a directory tree depth-first with POSIX directory streams, handing out one path relative
 * to the base per nextObject call. A stack of open streams, each paired with its folder's relative
 * path, holds the walk: a folder is pushed when it is entered during a recursive walk, and popped
 * when it is read out or skipped. The last path handed out is kept so fileAttributes and stat can
 * describe it, and a counter caps the calls.
 */
#include "foundation/N2DirectoryEnumerator.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace n2 {

// A negative maximum means no limit.
N2DirectoryEnumerator::N2DirectoryEnumerator(const QString& path, qint64 maxNumberOfFiles)
    : m_basepath(path),
      m_max(maxNumberOfFiles < 0 ? UINT64_MAX : static_cast<std::uint64_t>(maxNumberOfFiles)) {
  // If the base folder does not open, the stack stays empty and the first nextObject returns null;
  // the top level has a null subpath, so its entries get no prefix.
  if (::DIR* stream = ::opendir(QFile::encodeName(path).constData())) pushDIR(stream, QString());
}

N2DirectoryEnumerator::~N2DirectoryEnumerator() {
  while (!m_dirs.empty()) popDIR();
}

void N2DirectoryEnumerator::pushDIR(::DIR* stream, const QString& subpath) {
  m_dirs.push_back({stream, subpath});
}

::DIR* N2DirectoryEnumerator::DIRAndSubpath(QString* subpath) const {
  if (m_dirs.empty()) {
    if (subpath) *subpath = QString();
    return nullptr;
  }
  if (subpath) *subpath = m_dirs.back().subpath;
  return m_dirs.back().stream;
}

void N2DirectoryEnumerator::popDIR() {
  if (m_dirs.empty()) return;
  ::closedir(m_dirs.back().stream);
  m_dirs.pop_back();
}

unsigned N2DirectoryEnumerator::level() const {
  // 0 while reading the base folder itself, 1 inside one of its subfolders.
  return m_dirs.empty() ? 0u : static_cast<unsigned>(m_dirs.size() - 1);
}

// Closes the folder on top of the stack, which is the one nextObject entered when it last returned
// a folder during a recursive walk; the walk then goes on in its parent.
void N2DirectoryEnumerator::skipDescendants() {
  popDIR();
}

QString N2DirectoryEnumerator::nextObject() {
  // The cap counts calls, and each call hands out at most one path.
  if (m_counter >= m_max) return QString();
  ++m_counter;

  QString subpath;
  ::DIR* stream = DIRAndSubpath(&subpath);
  while (stream) {
    const dirent* entry = ::readdir(stream);
    // A folder read to its end is closed, and the walk resumes in its parent where it left off.
    if (!entry) {
      popDIR();
      stream = DIRAndSubpath(&subpath);
      continue;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;

    const QString decoded = QFile::decodeName(name);
    m_currpath = subpath.isNull() ? decoded : subpath + QLatin1Char('/') + decoded;

    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems leave d_type unknown; fstatat without following links answers instead, so
    // a link to a folder counts as a file.
    if (entry->d_type == DT_UNKNOWN) {
      struct ::stat st;
      isFolder =
          ::fstatat(::dirfd(stream), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!isFolder) return m_currpath;

    if (m_recursive) {
      // Opened relative to the parent's descriptor and without following links, so the walk never
      // leaves the tree through a link.
      const int fd =
          ::openat(::dirfd(stream), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        if (::DIR* child = ::fdopendir(fd)) {
          pushDIR(child, m_currpath);
          subpath = m_currpath;
          stream = child;
        } else {
          ::close(fd);
        }
      }
    }
    // With filesOnly set, a folder is entered but not returned, and the loop reads on inside it.
    if (!m_filesOnly) return m_currpath;
  }
  return QString();
}

QStringList N2DirectoryEnumerator::allObjects() {
  QStringList all;
  for (QString p = nextObject(); !p.isNull(); p = nextObject()) all << p;
  return all;
}

QFileInfo N2DirectoryEnumerator::fileAttributes() const {
  if (m_currpath.isNull()) return QFileInfo();
  return QFileInfo(m_basepath + QLatin1Char('/') + m_currpath);
}

int N2DirectoryEnumerator::stat(struct ::stat* status) const {
  if (m_currpath.isNull()) {
    errno = ENOENT;
    return -1;
  }
  const QByteArray full = QFile::encodeName(m_basepath + QLatin1Char('/') + m_currpath);
  // lstat describes a link itself, matching how the walk treats links.
  return ::lstat(full.constData(), status);
}

}  // namespace n2
