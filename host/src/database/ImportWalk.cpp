#include "ImportWalk.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileManagerExtensions.h"
#include "foundation/Log.h"
#include "host/SafeFile.h"

namespace {

// The length of the UTF-8 sequence at the start of `s` (1 to 4), or 0 when it is none (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
int utf8SequenceLength(const unsigned char* s, qsizetype left) {
  const unsigned char c = s[0];
  if (c < 0x80) return 1;
  int length = 0;
  char32_t value = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    value = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[i] & 0x3F);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  return length;
}

// What a link leads to, in words.
QString whereLinkLeads(const QByteArray& link) {
  QByteArray target(4096, Qt::Uninitialized);
  const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
  const QString to = n >= 0 ? readableFileName(QByteArrayView(target.constData(), n)) : QString();
  struct stat st;
  if (::stat(link.constData(), &st) == 0) {
    return QStringLiteral("a symbolic link to %1 (links are not followed)").arg(to);
  }
  if (errno == ELOOP) {
    return QStringLiteral("a symbolic link to %1 that leads round in a loop").arg(to);
  }
  return QStringLiteral("a symbolic link to %1 that leads nowhere (%2)")
      .arg(to, qt_error_string(errno));
}

struct Folder {
  QByteArray bytes;  // the path's bytes
  QString path;      // as text
  bool textNamesIt;  // `path` encodes to `bytes`
};

// The folder an entry names in `dir`: its path's bytes and as text.
Folder childOf(const Folder& dir, const std::string& name) {
  const QByteArray nameBytes(name.data(), qsizetype(name.size()));
  const QString nameText = QFile::decodeName(nameBytes);
  Folder child{dir.bytes + '/' + nameBytes, QString(),
               dir.textNamesIt && QFile::encodeName(nameText) == nameBytes};
  child.path =
      dir.path + QLatin1Char('/') + (child.textNamesIt ? nameText : readableFileName(nameBytes));
  return child;
}

// One folder of the walk, opened and its names read in order; closed with it.
class OpenFolder {
 public:
  // Opens `dir` (through a link only when `followLink`: the folder the caller named). A folder
  // walked before (`walked`: by device and inode, a folder mounted inside itself) is left out.
  OpenFolder(const Folder& dir, bool followLink, QSet<QPair<quint64, quint64>>& walked) {
    const int fd = ::open(dir.bytes.constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      m_error = errno;
      return;
    }
    struct stat self;
    if (::fstat(fd, &self) != 0 || walked.contains({quint64(self.st_dev), quint64(self.st_ino)})) {
      ::close(fd);
      return;
    }
    walked.insert({quint64(self.st_dev), quint64(self.st_ino)});
    m_dir = ::fdopendir(fd);
    if (m_dir == nullptr) {
      m_error = errno;
      ::close(fd);
      return;
    }
    while (const dirent* entry = ::readdir(m_dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        m_names.emplace_back(entry->d_name);
    }
    std::sort(m_names.begin(), m_names.end());
  }
  ~OpenFolder() {
    if (m_dir != nullptr) ::closedir(m_dir);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // The system's error number when it cannot be read (0: read, or walked before).
  int error() const { return m_error; }
  const std::vector<std::string>& names() const { return m_names; }

  // The entry `name` of this folder (`child`: its path): false for a folder to walk.
  bool entry(const std::string& name, const Folder& child, ImportWalkEntry* e) const {
    e->path = child.path;
    if (!child.textNamesIt) e->bytes = child.bytes;
    struct stat st;
    if (::fstatat(::dirfd(m_dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      e->kind = ImportWalkEntry::Kind::Other;
      e->detail = QStringLiteral("cannot be looked at (%1)").arg(qt_error_string(errno));
      return true;
    }
    e->mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    e->size = qint64(st.st_size);
    if (name[0] == '.') {
      e->kind = ImportWalkEntry::Kind::Hidden;
      e->detail = S_ISDIR(st.st_mode) ? QStringLiteral("a hidden folder (not walked)")
                                      : QStringLiteral("a hidden file");
    } else if (S_ISDIR(st.st_mode)) {
      return false;
    } else if (S_ISREG(st.st_mode)) {
      e->kind = ImportWalkEntry::Kind::File;
    } else if (S_ISLNK(st.st_mode)) {
      e->kind = ImportWalkEntry::Kind::Link;
      e->detail = whereLinkLeads(child.bytes);
    } else {
      e->kind = ImportWalkEntry::Kind::Other;
      e->detail = n2::fm::whyNoRegularFile(unsigned(st.st_mode));
    }
    return true;
  }

 private:
  DIR* m_dir = nullptr;
  int m_error = 0;
  std::vector<std::string> m_names;
};

// A folder that cannot be read, as its entry.
ImportWalkEntry unreadableFolder(const Folder& dir, int number) {
  ImportWalkEntry e;
  e.kind = ImportWalkEntry::Kind::UnreadableFolder;
  e.path = dir.path;
  if (!dir.textNamesIt) e.bytes = dir.bytes;
  e.detail = QStringLiteral("a folder that cannot be read (%1)").arg(qt_error_string(number));
  return e;
}

}  // namespace

QString readableFileName(QByteArrayView bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  qsizetype i = 0;
  while (i < bytes.size()) {
    const int length = utf8SequenceLength(s + i, bytes.size() - i);
    if (length == 0) {
      out += QStringLiteral("\\x") + QString::number(s[i], 16).rightJustified(2, u'0').toUpper();
      ++i;
      continue;
    }
    out += QString::fromUtf8(bytes.data() + i, length);
    i += length;
  }
  return out;
}

bool walkImportFolder(const QString& folder, const std::function<bool(ImportWalkEntry&&)>& visit) {
  QString root = folder;
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  std::vector<Folder> stack{{QFile::encodeName(root), root, true}};
  QSet<QPair<quint64, quint64>> walked;
  bool first = true;
  while (!stack.empty()) {
    const Folder dir = std::move(stack.back());
    stack.pop_back();
    // The folder given is opened as named (a link to it included); those below never through
    // a link.
    const OpenFolder open(dir, std::exchange(first, false), walked);
    if (open.error() != 0 && !visit(unreadableFolder(dir, open.error()))) return false;
    std::vector<Folder> below;
    for (const std::string& name : open.names()) {
      Folder child = childOf(dir, name);
      ImportWalkEntry e;
      if (!open.entry(name, child, &e))
        below.push_back(std::move(child));
      else if (!visit(std::move(e)))
        return false;
    }
    // Walked in name order: the first folder on the top of the stack.
    for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(std::move(*it));
  }
  return true;
}

QString renameReadably(const QByteArray& bytes, const QString& folder) {
  const qsizetype slash = bytes.lastIndexOf('/');
  const QString name = readableFileName(QByteArrayView(bytes).sliced(slash + 1));
  const QString dot =
      name.contains(QLatin1Char('.')) ? name.mid(name.lastIndexOf(QLatin1Char('.'))) : QString();
  const QString base = name.left(name.size() - dot.size());
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString to = SafeFile::freeName(folder, base, dot);
    if (::renameat2(AT_FDCWD, bytes.constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE) == 0) {
      n2::logLine(QStringLiteral("--- %1: its name is not UTF-8; renamed %2")
                      .arg(readableFileName(bytes), to));
      return to;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  N2LogError(QStringLiteral("not imported, %1: its name is not UTF-8 and it cannot be renamed (%2)")
                 .arg(readableFileName(bytes), qt_error_string(error)));
  return QString();
}

void removeEmptyFoldersBelow(const QString& folder) {
  // Depth first, by the names' bytes: a folder is removed once what it held is.
  std::vector<std::pair<QByteArray, bool>> stack{{QFile::encodeName(folder), false}};
  while (!stack.empty()) {
    auto& [path, expanded] = stack.back();
    if (expanded) {
      if (stack.size() > 1) ::rmdir(path.constData());  // refused while it holds anything
      stack.pop_back();
      continue;
    }
    expanded = true;
    const QByteArray here = path;
    const int fd = ::open(here.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
      ::close(fd);
      continue;
    }
    std::vector<QByteArray> below;
    while (const dirent* entry = ::readdir(d)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      struct stat st;
      if (::fstatat(::dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(st.st_mode))
        below.push_back(here + '/' + entry->d_name);
    }
    ::closedir(d);
    for (QByteArray& b : below) stack.emplace_back(std::move(b), false);
  }
}
