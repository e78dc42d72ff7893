#include "install/InstallerArchives.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"

namespace quillon {

QStringList defaultInstallerArchiveNames() {
  return {QStringLiteral("Quillon"), QStringLiteral("Corvia Installer")};
}

QStringList removeInstallerArchives(const QString& folder, const QStringList& installerNames) {
  QStringList removed;
  const int dirFd =
      ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return removed;
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return removed;
  }
  QList<QByteArray> names;
  while (const dirent* e = ::readdir(dir)) names.append(QByteArray(e->d_name));

  for (const QByteArray& raw : names) {
    const QString name = QFile::decodeName(raw);
    if (QFileInfo(name).suffix().toLower() != QLatin1String("zip")) continue;
    bool installerName = false;
    for (const QString& prefix : installerNames)
      installerName = installerName || (!prefix.isEmpty() && name.startsWith(prefix));
    if (!installerName) continue;
    // Only plain files: a link or a folder under such a name is not a downloaded archive. Never
    // a folder: unlinkat without AT_REMOVEDIR cannot remove one, even if one took its place.
    struct stat st;
    if (::fstatat(dirFd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(dirFd, raw.constData(), 0) == 0)
      removed.append(name);
    else
      n2::logLine(QStringLiteral("***** cannot remove %1/%2").arg(folder, name));
  }
  ::closedir(dir);
  return removed;
}

}  // namespace quillon
