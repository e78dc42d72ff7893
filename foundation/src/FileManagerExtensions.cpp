/*
 * File-system helpers for POSIX hosts that find the user's standard folders through QStandardPaths
 * and keep one private temporary folder per process with unique names inside it. They also create
 * folder chains, move items to a freedesktop-style Trash, resolve links, list, remove and copy
 * trees. Existence is tested with lstat throughout, so a dangling link counts as an item in the
 * way. Shared state is the cached temporary folder, guarded by g_tmpDirMutex, and g_confirmMutex,
 * which serialises folder creation across threads. Failures are reported as return values, log
 * lines or Exception objects, depending on the function.
 */
#include "foundation/FileManagerExtensions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <queue>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/StringEscaping.h"

namespace n2::fm {
namespace {

namespace stdfs = std::filesystem;

// Status numbers placed in the "FSFindFolder error" message for an unknown location and for one
// that could not be created.
constexpr int kFolderNotFound = -43;
constexpr int kFolderNotCreated = -61;

stdfs::path toStd(const QString& path) {
  // Encodes with Qt's local file-name encoding so std::filesystem sees the same bytes as the POSIX
  // calls here.
  return stdfs::path(QFile::encodeName(path).toStdString());
}

// lstat without following a final link: the existence test every function here uses, so that a
// dangling link still counts as an item in the way.
bool itemExists(const QString& path, struct stat* status = nullptr) {
  struct stat st;
  const bool exists = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
  if (exists && status) *status = st;
  return exists;
}

// Unlike itemExists this follows links, so a link to a folder counts as a folder.
bool isFolder(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString joined(const QString& dir, const QString& name) {
  if (dir.endsWith(QLatin1Char('/'))) return dir + name;
  return dir + QLatin1Char('/') + name;
}

// Trailing slashes are trimmed but a lone "/" is kept: "/a/b//" gives "b" and "/" gives "/".
QString lastPathComponent(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? p : p.mid(slash + 1);
}

// The extension as the platform's path functions see it: after the last full stop of the last
// component, none for a name that only starts with one.
QString pathExtension(const QString& path) {
  const QString name = lastPathComponent(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // dot <= 0 covers both no dot and a leading one: "a.tar.gz" gives "gz", ".bashrc" gives none.
  return dot <= 0 ? QString() : name.mid(dot + 1);
}

QString deletingPathExtension(const QString& path) {
  const QString ext = pathExtension(path);
  // Removes the extension and its dot: "dir/a.tar.gz" becomes "dir/a.tar", and "dir.d/file" is
  // returned unchanged.
  return ext.isEmpty() ? path : path.left(path.size() - ext.size() - 1);
}

QString expandTilde(const QString& path) {
  if (path == QLatin1String("~")) return QDir::homePath();
  // Only the current user's "~" and "~/…" forms expand; "~name" is left as written.
  if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

using n2::string::sanitizeFileName;

QString uniquePrefix() {
  // The application name, the time to the second, the process id and the thread id keep names from
  // different processes and threads apart. The random suffix separates names made within one
  // second.
  return QStringLiteral("%1_%2_%3_%4_")
      .arg(sanitizeFileName(bundleName()),
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")),
           QString::number(::getpid()),
           QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())));
}

QString randomSuffix() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString s;
  for (int i = 0; i < 10; ++i)
    s += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet - 1))]);
  return s;
}

QString uniqueName(const QString& extension) {
  QString name = uniquePrefix() + randomSuffix();
  if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
  return name;
}

Exception genericException(const QString& reason) {
  return Exception(QStringLiteral("NSGenericException"), reason);
}

QString resolvedSymlinks(const QString& path) {
  // canonicalFilePath is empty for a path that does not exist, which then comes back as given.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

QMutex g_confirmMutex;
QMutex g_tmpDirMutex;
QString g_tmpDir;

}  // namespace

QString bundleName() {
  const QString name = QCoreApplication::applicationName();
  // Falls back to a fixed name when the application has set none, so name prefixes and folder
  // names are never empty.
  return name.isEmpty() ? QStringLiteral("Corvia") : name;
}

// ---- System folders -------------------------------------------------------------------------

QString findSystemFolderOfType(std::uint32_t type, int domain) {
  auto fail = [](int status) {
    return genericException(QStringLiteral("FSFindFolder error %1").arg(status));
  };
  // Only the user domain is served; any other domain throws the not-found status.
  if (domain != kUserDomain) throw fail(kFolderNotFound);

  QString path;
  auto standard = [](QStandardPaths::StandardLocation where) {
    return QStandardPaths::writableLocation(where);
  };
  switch (type) {
    case kApplicationSupportFolderType:
      path = standard(QStandardPaths::GenericDataLocation);
      break;
    case kPreferencesFolderType:
      path = standard(QStandardPaths::GenericConfigLocation);
      break;
    case kCachedDataFolderType:
      path = standard(QStandardPaths::GenericCacheLocation);
      break;
    case kTemporaryFolderType:
      path = tmpDirPath();
      break;
    case kDesktopFolderType:
      path = standard(QStandardPaths::DesktopLocation);
      break;
    case kDocumentsFolderType:
      path = standard(QStandardPaths::DocumentsLocation);
      break;
    case kDownloadsFolderType:
      path = standard(QStandardPaths::DownloadLocation);
      break;
    case kPictureDocumentsFolderType:
      path = standard(QStandardPaths::PicturesLocation);
      break;
    case kMovieDocumentsFolderType:
      path = standard(QStandardPaths::MoviesLocation);
      break;
    case kMusicDocumentsFolderType:
      path = standard(QStandardPaths::MusicLocation);
      break;
    case kCurrentUserFolderType:
      path = standard(QStandardPaths::HomeLocation);
      break;
    case kFontsFolderType:
      path = standard(QStandardPaths::FontsLocation);
      break;
    case kApplicationsFolderType:
      path = standard(QStandardPaths::ApplicationsLocation);
      break;
    case kTrashFolderType:
      // The home Trash's files folder under the generic data location, matching the layout
      // trashForItem uses.
      path = standard(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
      break;
    default:
      throw fail(kFolderNotFound);
  }
  // An empty location means the platform has none of that type. A location that exists or can be
  // made with all its parents is returned.
  if (path.isEmpty()) throw fail(kFolderNotFound);
  if (!QDir().mkpath(path)) throw fail(kFolderNotCreated);
  return path;
}

QString userApplicationSupportFolderForApp(const QString& appName) {
  const QString path =
      joined(findSystemFolderOfType(kApplicationSupportFolderType), sanitizeFileName(appName));
  // Creates the folder and its parents; the joined path is returned, not the resolved one.
  confirmDirectoryAtPath(path);
  return path;
}

QString userApplicationSupportFolderForApp() {
  return userApplicationSupportFolderForApp(bundleName());
}

// ---- Temporary files ------------------------------------------------------------------------

QString tmpDirPath() {
  // Held across the check and the creation so two threads cannot each make a folder.
  QMutexLocker lock(&g_tmpDirMutex);
  if (!g_tmpDir.isEmpty()) {
    // Reuse only what is still our own private folder (a cleaner may have removed it).
    struct stat st;
    // Reuse needs a real folder, not a link, owned by the effective user with no group or other
    // permission bits. Anything else makes a fresh one.
    if (::lstat(QFile::encodeName(g_tmpDir).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
      return g_tmpDir;
    g_tmpDir.clear();
  }
  // The system's folder must be there: Qt gives an empty path when TMPDIR names a missing
  // folder, and the private folder would then be made at the file system's root.
  const QString system = QDir::tempPath();
  if (system.isEmpty()) {
    N2LogError(QStringLiteral("Cannot make a private temporary folder: the temporary folder "
                              "%1 does not exist")
                   .arg(qEnvironmentVariable("TMPDIR")));
    return QString();
  }
  // mkdtemp replaces the six X characters and creates the folder with mode 0700 in one step,
  // failing rather than reusing an existing name.
  QByteArray templ =
      QFile::encodeName(joined(system, sanitizeFileName(bundleName()) + QStringLiteral("-XXXXXX")));
  if (!::mkdtemp(templ.data())) {
    N2LogError(QStringLiteral("Cannot make a private temporary folder: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return QString();
  }
  g_tmpDir = QFile::decodeName(templ);
  // An empty private folder goes with the process; one still holding files stays for them.
  static std::string lastMade;
  // The handler is registered once through the static initialiser. It removes only the folder made
  // most recently, and rmdir fails on a non-empty folder, so one still holding files stays.
  static const bool registered = std::atexit([] { ::rmdir(lastMade.c_str()); }) == 0;
  Q_UNUSED(registered);
  lastMade = templ.toStdString();
  return g_tmpDir;
}

QString tmpFilePathInDir(const QString& dir, const QString& extension) {
  // The loop ends at the first free name but creates nothing, so the name is not reserved;
  // openTmpFileInDir reserves one.
  for (;;) {
    const QString path = joined(dir, uniqueName(extension));
    if (!itemExists(path)) return path;
  }
}

QString tmpFilePathInTmp() {
  return tmpFilePathInDir(tmpDirPath());
}

QString tmpFilePathInTmpWithExtension(const QString& extension) {
  return tmpFilePathInDir(tmpDirPath(), extension);
}

QString tmpFilePathInTmpWithName(const QString& name) {
  const QString dir = tmpDirPath();
  QString clean = sanitizeFileName(name);
  // Names that sanitise to nothing, ".", or ".." would point at the folder itself or its parent,
  // so they become a generated name.
  if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
    clean = uniqueName(QString());
  const QString path = joined(dir, clean);
  if (!itemExists(path)) return path;
  const QString stem = deletingPathExtension(path);
  const QString ext = pathExtension(path);
  // Collisions get a counter before the extension: "report.pdf" becomes "report-1.pdf", then
  // "report-2.pdf".
  for (int n = 1;; ++n) {
    const QString candidate = stem + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + ext;
    if (!itemExists(candidate)) return candidate;
  }
}

int openTmpFileInDir(const QString& dir, const QString& extension, QString* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString candidate = joined(dir, uniqueName(extension));
    // O_EXCL makes creation and reservation one atomic step, O_NOFOLLOW refuses a link planted at
    // the name, and 0600 keeps the file private. The caller owns and must close the returned
    // descriptor.
    const int fd = ::open(QFile::encodeName(candidate).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (path) *path = candidate;
      return fd;
    }
    // Only a name clash is retried, up to 100 times; any other error stops at once and errno stays
    // set for the log line.
    if (errno != EEXIST) break;
  }
  N2LogError(QStringLiteral("Cannot create a temporary file in %1: %2")
                 .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
  return -1;
}

// ---- Folders --------------------------------------------------------------------------------

QString confirmDirectoryAtPath(const QString& path, bool subDirectory,
                               bool createIntermediateDirectories) {
  // Both flags are ignored: intermediates are decided by the data-folder rule below.
  Q_UNUSED(subDirectory);
  Q_UNUSED(createIntermediateDirectories);
  // Only a null string is refused here; an empty one goes on to resolution.
  if (path.isNull()) return QString();
  QMutexLocker lock(&g_confirmMutex);
  try {
    // Links and aliases are resolved first, so an existing link to a folder is accepted and its
    // target returned.
    const QString resolved = destinationOfAliasOrSymlinkAtPath(path);
    if (itemExists(resolved)) {
      if (isFolder(resolved)) return resolved;
      throw genericException(
          QStringLiteral("Directory is a file(%1): %2").arg(resolved, QString()));
    }

    // The folder that holds a host data folder is a volume or a user's choice: never made here.
    const QStringList components = resolved.split(QLatin1Char('/'));
    // The ".nosync" spelling is looked for first. When neither name is a path component,
    // intermediate folders may always be made.
    qsizetype marker = components.indexOf(QStringLiteral("Corvia Data.nosync"));
    if (marker < 0) marker = components.indexOf(QStringLiteral("Corvia Data"));
    const bool intermediates =
        marker < 0 || isFolder(components.mid(0, marker).join(QLatin1Char('/')));

    // Create from the deepest existing ancestor down, giving each new folder 0755.
    QStringList missing;
    QString probe = QDir::cleanPath(resolved);
    // Walks up to the deepest existing ancestor, collecting missing folders top first so they are
    // made in order. The parent == probe test ends the walk at the root.
    while (!itemExists(probe)) {
      missing.prepend(probe);
      const QString parent = QFileInfo(probe).path();
      if (parent == probe) break;
      probe = parent;
    }
    // More than one missing folder means intermediates are needed; when they are forbidden, only
    // the last folder alone could have been made.
    if (missing.size() > 1 && !intermediates) {
      throw genericException(QStringLiteral("Couldn't create directory(%1): %2")
                                 .arg(path, QStringLiteral("No such file or directory")));
    }
    for (const QString& folder : missing) {
      const QByteArray encoded = QFile::encodeName(folder);
      // EEXIST is tolerated for a folder made by someone else meanwhile. The chmod then sets
      // exactly 0755 whatever the umask.
      if (::mkdir(encoded.constData(), 0755) != 0 && errno != EEXIST) {
        throw genericException(QStringLiteral("Couldn't create directory(%1): %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
      }
      ::chmod(encoded.constData(), 0755);
    }
    return resolved;
  } catch (const std::exception& e) {
    logLine(path);
    N2LogExceptionImpl(e, false, Q_FUNC_INFO);
    return QString();
  }
}

QString confirmNoIndexDirectoryAtPath(const QString& path) {
  static const QString kSuffix = QStringLiteral(".noindex");
  // Either spelling may be passed: "/x/cache" and "/x/cache.noindex" both give plain "/x/cache"
  // and noIndex "/x/cache.noindex".
  QString plain = path, noIndex = path;
  if (path.endsWith(kSuffix))
    plain.chop(kSuffix.size());
  else
    noIndex += kSuffix;

  struct stat st;
  // A file or link occupying the ".noindex" name is removed; throws if it is still there.
  if (itemExists(noIndex, &st) && !S_ISDIR(st.st_mode)) {
    removeItemAtPath(noIndex);
    if (itemExists(noIndex))
      throw genericException(QStringLiteral("Could not delete file at %1").arg(noIndex));
  }
  // An existing plain folder is renamed to keep its content. When both exist, the plain folder is
  // left alone. rename's result is judged by whether the new name now exists.
  if (!itemExists(noIndex) && isFolder(plain)) {
    ::rename(QFile::encodeName(plain).constData(), QFile::encodeName(noIndex).constData());
    if (!itemExists(noIndex)) {
      throw genericException(
          QStringLiteral("Could not rename directory at %1 to %2").arg(plain, noIndex));
    }
  }
  return confirmDirectoryAtPath(noIndex);
}

// ---- Trash ----------------------------------------------------------------------------------

namespace {

// The Trash for an item: the home Trash when the item shares its file system, else the
// per-user Trash at the top of the item's own file system.
QString trashForItem(const QString& path) {
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       QStringLiteral("/Trash");
  // What the user threw away is theirs alone.
  QDir().mkpath(QFileInfo(home).absolutePath());
  for (const QString& d : {home, home + QStringLiteral("/files"), home + QStringLiteral("/info")})
    ::mkdir(QFile::encodeName(d).constData(), 0700);
  struct stat item, trash;
  const QString parent = QFileInfo(path).absolutePath();
  // Items on the home Trash's device, or any stat failure, go to the home Trash.
  if (::stat(QFile::encodeName(parent).constData(), &item) != 0 ||
      ::stat(QFile::encodeName(home).constData(), &trash) != 0 || item.st_dev == trash.st_dev)
    return home;
  const QString top = QStorageInfo(parent).rootPath();
  if (top.isEmpty()) return home;
  const QString own = joined(top, QStringLiteral(".Trash-%1").arg(::getuid()));
  const QByteArray encoded = QFile::encodeName(own);
  ::mkdir(encoded.constData(), 0700);
  struct stat st;
  // The volume Trash is used only if it is a real folder, not a link, owned by the real user;
  // otherwise the home Trash is used.
  if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return home;
  ::mkdir(QFile::encodeName(own + QStringLiteral("/files")).constData(), 0700);
  ::mkdir(QFile::encodeName(own + QStringLiteral("/info")).constData(), 0700);
  return own;
}

// rename() would silently replace an item that appeared meanwhile; RENAME_NOREPLACE refuses.
// File systems without it get a check just before the rename.
bool renameNoReplace(const QString& from, const QString& to) {
  const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
  // On success the move is atomic and cannot replace anything.
  if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
    return true;
  // Only "flag unsupported" falls back; other errors such as EXDEV return false with errno set for
  // the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // Check-then-rename leaves a short window in which an item could appear; EEXIST is set so the
  // caller treats a found item like a refused rename.
  if (itemExists(to)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(a.constData(), b.constData()) == 0;
}

}  // namespace

bool moveItemAtPathToTrash(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // A missing item, dangling links excepted, is reported as false without a log line.
  if (!itemExists(absolute)) return false;
  const QString trash = trashForItem(absolute);
  const QString name = lastPathComponent(absolute);

  // The ".trashinfo" file, made with O_EXCL, reserves the name; an existing item is never touched.
  const QByteArray record =
      "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") + "\nDeletionDate=" +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + "\n";
  // Candidates are "name", "name 2", "name 3", … so an item already in the Trash is never
  // overwritten.
  for (int n = 1; n < 100000; ++n) {
    const QString candidate = n == 1 ? name : name + QLatin1Char(' ') + QString::number(n);
    const QString target = trash + QStringLiteral("/files/") + candidate;
    const QString info =
        trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
    // The info file is the reservation, but a target already present without one is still skipped.
    if (itemExists(target)) continue;
    const int fd = ::open(QFile::encodeName(info).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = ::write(fd, record.constData(), record.size()) == record.size();
    ::close(fd);
    if (written && renameNoReplace(absolute, target)) return true;
    // errno is saved before unlink, which could overwrite it.
    const int failure = errno;
    ::unlink(QFile::encodeName(info).constData());
    // A name taken between reservation and rename moves on to the next number after the info file
    // is dropped.
    if (written && failure == EEXIST) continue;
    N2LogError(QStringLiteral("Cannot move %1 to the Trash: %2")
                   .arg(absolute, QString::fromLocal8Bit(std::strerror(failure))));
    return false;
  }
  return false;
}

// ---- What stands at a path -------------------------------------------------------------------

QString whyNoRegularFile(const QString& path, bool followLinks) {
  struct stat st;
  const QByteArray local = QFile::encodeName(path);
  // followLinks chooses stat over lstat, so a link is reported as a link only when it is not
  // followed.
  if ((followLinks ? ::stat(local.constData(), &st) : ::lstat(local.constData(), &st)) != 0)
    return errno == ENOENT ? QStringLiteral("no such file")
                           : QString::fromLocal8Bit(strerror(errno));
  return whyNoRegularFile(unsigned(st.st_mode));
}

// An empty string means a regular file; any other mode gets a phrase for the log. Unknown kinds
// get the plain form.
QString whyNoRegularFile(unsigned int mode) {
  const auto m = mode_t(mode);
  if (S_ISREG(m)) return QString();
  const QString kind = S_ISDIR(m)                 ? QStringLiteral("a folder")
                       : S_ISFIFO(m)              ? QStringLiteral("a named pipe")
                       : S_ISLNK(m)               ? QStringLiteral("a symbolic link")
                       : S_ISSOCK(m)              ? QStringLiteral("a socket")
                       : S_ISCHR(m) || S_ISBLK(m) ? QStringLiteral("a device")
                                                  : QString();
  return kind.isEmpty() ? QStringLiteral("not a regular file")
                        : kind + QStringLiteral(", not a regular file");
}

// ---- Links ----------------------------------------------------------------------------------

QString destinationOfAliasAtPath(const QString& path) {
  // An empty path gives a null result.
  if (path.isEmpty()) return QString();
  struct stat st;
  // A missing item or anything that is not a link comes back unchanged.
  if (!itemExists(path, &st) || !S_ISLNK(st.st_mode)) return path;
  const QString target = QFileInfo(path).canonicalFilePath();
  // canonicalFilePath follows every link in the chain, and a dangling link gives a null result.
  return target.isEmpty() ? QString() : target;
}

QString destinationOfAliasOrSymlinkAtPath(const QString& path, bool* resolved) {
  const QString alias = destinationOfAliasAtPath(path);
  // alias is null only for an empty path or a dangling link. *resolved is therefore also set when
  // an existing non-link path comes back unchanged.
  if (!alias.isNull()) {
    if (resolved) *resolved = true;
    return alias;
  }
  // In those two cases the canonical path is empty, so the path itself is returned and *resolved
  // is left untouched.
  const QString result = resolvedSymlinks(path);
  if (resolved && result != path) *resolved = true;
  return result;
}

// ---- Listing, removal, copies ---------------------------------------------------------------

QStringList filesWithExtension(const QString& extension, const QString& dir) {
  return filesWithExtensions(QStringList{extension}, dir);
}

QStringList filesWithExtensions(const QStringList& extensions, const QString& dir) {
  QStringList result;
  N2DirectoryEnumerator walk(dir);
  for (QString p = walk.nextObject(); !p.isNull(); p = walk.nextObject()) {
    const QString ext = pathExtension(p);
    // The extension match is case-sensitive, while the result is sorted without regard to case.
    if (!ext.isEmpty() && extensions.contains(ext)) result << p;
  }
  std::sort(result.begin(), result.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return result;
}

bool removeItemAtPath(const QString& path, QString* error) {
  std::error_code ec;
  // remove_all removes links themselves rather than their targets, and a missing path is no error,
  // so it returns true.
  stdfs::remove_all(toStd(path), ec);
  if (ec) {
    if (error) *error = QString::fromStdString(ec.message());
    return false;
  }
  return true;
}

bool removeContentOfDirectoryAtPath(const QString& dir) {
  struct stat st;
  // A missing path or one that is not a folder leaves nothing to clear, which counts as success.
  if (!itemExists(dir, &st) || !S_ISDIR(st.st_mode)) return true;
  N2DirectoryEnumerator walk(dir);
  walk.setRecursive(false);
  for (QString p = walk.nextObject(); !p.isNull(); p = walk.nextObject()) {
    QString error;
    // Names from the flat walk are joined to dir; the first item that cannot be removed stops the
    // work and leaves the rest.
    if (!removeItemAtPath(joined(dir, p), &error)) {
      N2LogError(QStringLiteral("Cannot remove %1: %2").arg(joined(dir, p), error));
      return false;
    }
  }
  return true;
}

bool removeItemsWithPrefix(const QString& prefixPath, QString* error) {
  const qsizetype slash = prefixPath.lastIndexOf(QLatin1Char('/'));
  // Splits at the last slash: "/tmp/log-" gives folder "/tmp" and prefix "log-", "/x" gives "/"
  // and "x", and "log-" uses ".".
  const QString dir =
      slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : prefixPath.left(slash));
  const QString prefix = prefixPath.mid(slash + 1);
  // An empty prefix would match every entry, so it is refused.
  if (prefix.isEmpty()) {
    if (error) *error = QStringLiteral("Empty name prefix in %1").arg(prefixPath);
    return false;
  }
  if (!isFolder(dir)) {
    if (error) *error = QStringLiteral("Cannot list %1").arg(dir);
    // A folder that cannot be listed sets the error text but counts as success, since nothing with
    // the prefix is there.
    return true;
  }
  bool ok = true;
  N2DirectoryEnumerator walk(dir);
  walk.setRecursive(false);
  for (QString name = walk.nextObject(); !name.isNull(); name = walk.nextObject()) {
    // Removal goes on after a failure; error keeps the last message and the result turns false.
    if (name.startsWith(prefix) && !removeItemAtPath(joined(dir, name), error)) ok = false;
  }
  return ok;
}

bool copyItemAtPath(const QString& source, const QString& destination, bool replaceExisting,
                    QString* error) {
  bool ok = true;
  // A breadth-first queue of pairs lets an existing destination folder be merged entry by entry
  // instead of failing.
  std::queue<std::pair<QString, QString>> work;
  work.emplace(source, destination);
  while (!work.empty()) {
    const QString from = expandTilde(work.front().first);
    const QString to = expandTilde(work.front().second);
    work.pop();

    struct stat fromStatus, toStatus;
    // Source and destination resolving to the same device and inode are skipped, since removing
    // the destination would delete the source.
    if (itemExists(to, &toStatus) &&
        ::lstat(QFile::encodeName(from).constData(), &fromStatus) == 0 &&
        fromStatus.st_dev == toStatus.st_dev && fromStatus.st_ino == toStatus.st_ino)
      continue;  // the same item: replacing it would destroy the source
    if (replaceExisting && itemExists(to)) removeItemAtPath(to);

    // A free destination gets a whole recursive copy in one call, with links copied as links.
    // Errors are recorded, and the loop goes on with the rest of the queue.
    if (!itemExists(to, &toStatus)) {
      std::error_code ec;
      stdfs::copy(toStd(from), toStd(to),
                  stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, ec);
      if (ec) {
        ok = false;
        if (error)
          *error = QStringLiteral("%1: %2").arg(from, QString::fromStdString(ec.message()));
      }
    } else if (S_ISDIR(toStatus.st_mode)) {
      struct stat st;
      if (::lstat(QFile::encodeName(from).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      N2DirectoryEnumerator walk(from);
      walk.setRecursive(false);
      for (QString name = walk.nextObject(); !name.isNull(); name = walk.nextObject())
        work.emplace(joined(from, name), joined(to, name));
    }
  }
  return ok;
}

bool applyFileModeOfParentToItemAtPath(const QString& path) {
  struct stat parent;
  const QString parentPath = QFileInfo(path).absolutePath();
  if (::stat(QFile::encodeName(parentPath).constData(), &parent) != 0) return false;
  // The parent's mode is masked with 0755: a 0775 parent gives 0755 and a 0700 parent gives 0700,
  // and no group or other write bit is ever set.
  return ::chmod(QFile::encodeName(path).constData(), parent.st_mode & 0755) == 0;
}

// ---- Enumerators ----------------------------------------------------------------------------

std::unique_ptr<N2DirectoryEnumerator> enumeratorAtPathLimitTo(const QString& dir,
                                                               qint64 maxNumberOfItems) {
  return std::make_unique<N2DirectoryEnumerator>(dir, maxNumberOfItems);
}

std::unique_ptr<N2DirectoryEnumerator> enumeratorAtPath(const QString& dir, bool filesOnly,
                                                        bool recursive) {
  auto e = std::make_unique<N2DirectoryEnumerator>(dir, -1);
  e->setFilesOnly(filesOnly);
  // Both flags are applied after construction, before the caller's first nextObject call.
  e->setRecursive(recursive);
  return e;
}

}  // namespace n2::fm
