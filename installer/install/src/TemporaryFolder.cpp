#include "install/TemporaryFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "foundation/FileManagerExtensions.h"
#include "foundation/Log.h"
#include "foundation/StringExtensions.h"
#include "install/FolderTree.h"

namespace quillon {
namespace {

// A private folder of this user's, opened without following a link; -1 when it is not one.
int openPrivateFolder(const QString& path) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool lockFolder(int fd, bool wait) {
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether the open folder `fd` is still `name` in the open folder `parentFd` (not removed, not
// replaced meanwhile).
bool stillThere(int fd, int parentFd, const QByteArray& name) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
         ::fstatat(parentFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Whether `name` is "<prefix>" followed by mkdtemp's six letters.
bool isPrivateFolderName(const QString& name, const QString& prefix) {
  if (!name.startsWith(prefix) || name.size() != prefix.size() + 6) return false;
  for (qsizetype i = prefix.size(); i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
      return false;
  }
  return true;
}

// The process's private temporary folder, held for the life of the process.
struct HeldFolder {
  std::mutex mutex;
  int fd = -1;
  QString path;
};
HeldFolder& heldFolder() {
  static HeldFolder held;
  return held;
}

// Removes `name` in `folderFd` (the folder at `folder`) with everything below it. Empty when
// nothing is left, else what is left: its path, its size and why.
QString removeUnpacking(int folderFd, const QString& folder, const QString& name) {
  const std::string raw = QFile::encodeName(name).toStdString();
  std::string why;
  if (tree::removeTree(folderFd, raw, &why)) return QString();
  return QStringLiteral("%1/%2 (%3): %4")
      .arg(folder, name, n2::string::sizeString(tree::treeBytes(folderFd, raw)),
           QFile::decodeName(QByteArray::fromStdString(why)));
}

}  // namespace

UnpackingFolder::UnpackingFolder(const QString& folder) {
  QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/payload-XXXXXX"));
  m_folderFd = ::open(QFile::encodeName(folder).constData(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (m_folderFd < 0 || !::mkdtemp(pattern.data())) {
    m_error = QStringLiteral("No unpacking folder can be made in %1: %2")
                  .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  m_path = QFile::decodeName(pattern);
}

UnpackingFolder::~UnpackingFolder() {
  remove();
  if (m_folderFd >= 0) ::close(m_folderFd);
}

QString UnpackingFolder::remove() {
  if (m_path.isEmpty()) return QString();
  const QFileInfo info(m_path);
  const QString left = removeUnpacking(m_folderFd, info.path(), info.fileName());
  m_path.clear();
  if (left.isEmpty()) return QString();
  n2::logLine(QStringLiteral("***** cannot remove what was unpacked: ") + left);
  return QStringLiteral("What was unpacked could not be removed: %1.").arg(left);
}

bool privateTemporaryFolderWorks() {
  const QString dir = n2::fm::tmpDirPath();
  if (dir.isEmpty()) return false;
  QTemporaryFile file(dir + QStringLiteral("/test-XXXXXX.txt"));
  if (!file.open()) return false;
  const QByteArray text = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
  if (file.write(text) != text.size() || !file.flush() || !file.seek(0)) return false;
  return file.readAll() == text;
}

QString holdPrivateTemporaryFolder() {
  HeldFolder& held = heldFolder();
  std::lock_guard lock(held.mutex);
  // A few tries: each lost one means another installer removed the folder just made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString path = n2::fm::tmpDirPath();  // made anew when it went away
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    const int parent =
        ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return QString();
    const QByteArray name = QFile::encodeName(info.fileName());
    if (held.fd >= 0 && path == held.path && stillThere(held.fd, parent, name)) {
      ::close(parent);
      return path;
    }
    if (held.fd >= 0) ::close(held.fd);
    held.fd = -1;
    held.path.clear();
    const int fd = openPrivateFolder(path);
    if (fd < 0 || !lockFolder(fd, true)) {
      if (fd >= 0) ::close(fd);
      ::close(parent);
      return QString();
    }
    const bool ours = stillThere(fd, parent, name);
    ::close(parent);
    if (ours) {
      held.fd = fd;
      held.path = path;
      return path;
    }
    ::close(fd);
  }
  return QString();
}

QString removePrivateTemporaryFolder() {
  HeldFolder& held = heldFolder();
  std::lock_guard lock(held.mutex);
  if (held.fd < 0) return QString();
  const QFileInfo info(held.path);
  const QString path = held.path;
  const int parent =
      ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  QString left;
  if (parent >= 0 && stillThere(held.fd, parent, QFile::encodeName(info.fileName())))
    left = removeUnpacking(parent, info.path(), info.fileName());
  if (parent >= 0) ::close(parent);
  ::close(held.fd);
  held.fd = -1;
  held.path.clear();
  if (left.isEmpty()) return QString();
  n2::logLine(QStringLiteral("***** cannot remove the private temporary folder: ") + left);
  return QStringLiteral("The private temporary folder %1 could not be removed: %2.")
      .arg(path, left);
}

QStringList removeInterruptedUnpackings() {
  const QString own = n2::fm::tmpDirPath();
  if (own.isEmpty()) return {};
  // The private folders of this program: "<program>-" and six letters (mkdtemp's).
  const QFileInfo ownInfo(own);
  const QString ownName = ownInfo.fileName();
  const qsizetype dash = ownName.lastIndexOf(QLatin1Char('-'));
  if (dash < 0) return {};
  const QString prefix = ownName.left(dash + 1);
  const QString system = ownInfo.path();
  const int parent =
      ::open(QFile::encodeName(system).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return {};

  QStringList removed;
  auto removeLogged = [&removed](int at, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    const QString left = removeUnpacking(at, folder, name);
    if (left.isEmpty()) {
      n2::logLine(QStringLiteral("--- removed what an interrupted install left: ") + path);
      removed << path;
    } else {
      n2::logLine(QStringLiteral("***** cannot remove what an interrupted install left: ") + left);
    }
  };
  const QStringList names =
      QDir(system).entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (!isPrivateFolderName(name, prefix)) continue;
    const QString folder = system + QLatin1Char('/') + name;
    const int fd = openPrivateFolder(folder);
    if (fd < 0) continue;
    // Held: an installer runs and works there. Otherwise nothing holds it until the lock is let
    // go: a running installer holds its folder before anything is made in it.
    if (!lockFolder(fd, false)) {
      ::close(fd);
      continue;
    }
    const QByteArray raw = QFile::encodeName(name);
    if (folder != own) {
      // An ended installer's: the folder goes whole, empty or not.
      if (stillThere(fd, parent, raw)) removeLogged(parent, system, name);
    } else {
      // This process's own, not held (a program that works without holding it): only the
      // unpacking folders that an interrupted run of it left.
      const QStringList unpackings = QDir(folder).entryList(
          {QStringLiteral("payload-*")},
          QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
      for (const QString& unpacking : unpackings) removeLogged(fd, folder, unpacking);
    }
    ::close(fd);
  }
  ::close(parent);
  return removed;
}

}  // namespace quillon
