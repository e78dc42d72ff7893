#include "install/TemporaryFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

TemporaryFolderHold::TemporaryFolderHold(const QString& folder) {
  const int fd = openPrivateFolder(folder);
  if (fd < 0) return;
  if (!lockFolder(fd, true)) {
    ::close(fd);
    return;
  }
  m_fd = fd;
}

TemporaryFolderHold::~TemporaryFolderHold() {
  if (m_fd >= 0) ::close(m_fd);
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
  const QDir parent = ownInfo.dir();

  QStringList removed;
  const QStringList names = parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 6) continue;
    const QString folder = parent.filePath(name);
    const int fd = openPrivateFolder(folder);
    if (fd < 0) continue;
    // Held: an installer is at work there.
    if (!lockFolder(fd, false)) {
      ::close(fd);
      continue;
    }
    bool any = false;
    const QStringList unpackings =
        QDir(folder).entryList({QStringLiteral("payload-*")},
                               QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& unpacking : unpackings) {
      const QString path = folder + QLatin1Char('/') + unpacking;
      any = true;
      const QString left = removeUnpacking(fd, folder, unpacking);
      if (left.isEmpty()) {
        n2::logLine(QStringLiteral("--- removed what an interrupted install left: ") + path);
        removed << path;
      } else {
        n2::logLine(QStringLiteral("***** cannot remove what an interrupted install left: ") +
                    left);
      }
    }
    // The folder of an ended process goes too, once empty (rmdir leaves a folder that is not).
    if (any && folder != own) ::rmdir(QFile::encodeName(folder).constData());
    ::close(fd);
  }
  return removed;
}

}  // namespace quillon
