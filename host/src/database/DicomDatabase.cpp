#include "host/DicomDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "DicomDatabaseParts.h"
#include "foundation/Log.h"
#include "host/SafeFile.h"

namespace {

std::atomic<DicomDatabase*> g_active{nullptr};

// Whether nothing can be written into `folder` for want of room (a full disk, or the user's
// quota): a byte written into a new hidden file of its own tells.
bool diskIsFull(const QString& folder) {
  QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.space-probe.XXXXXX"));
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return errno == ENOSPC || errno == EDQUOT;
  const bool full = ::write(fd, "x", 1) != 1 && (errno == ENOSPC || errno == EDQUOT);
  ::close(fd);
  ::unlink(probe.constData());
  return full;
}

}  // namespace

DicomDatabase::DicomDatabase(const QString& baseDirPath, QObject* parent)
    : DicomDatabase(baseDirPath, OpenMode::ReadChangesNow, parent) {}

DicomDatabase::DicomDatabase(const QString& baseDirPath, OpenMode mode, QObject* parent)
    : QObject(parent),
      m_baseDirPath(QDir(baseDirPath).absolutePath()),
      m_background(std::make_unique<Background>()) {
  {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    m_openedAtNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
  }
  if (!QDir().mkpath(m_baseDirPath)) {
    m_openError = QStringLiteral("The database folder %1 cannot be created.").arg(m_baseDirPath);
  } else {
    m_lock = std::make_unique<QLockFile>(QDir(m_baseDirPath).filePath(QStringLiteral(".lock")));
    // Held for the life of the program: never taken for stale while its process runs.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
      qint64 pid = 0;
      QString host, app;
      m_lock->getLockInfo(&pid, &host, &app);
      m_openError =
          m_lock->error() == QLockFile::LockFailedError
              ? QStringLiteral(
                    "The database folder %1 is in use by another program (%2, process "
                    "%3 on %4). Quit it, or choose another database folder.")
                    .arg(m_baseDirPath, app.isEmpty() ? QStringLiteral("unknown") : app,
                         QString::number(pid), host.isEmpty() ? QStringLiteral("?") : host)
          : diskIsFull(m_baseDirPath)
              ? QStringLiteral(
                    "The database folder %1 cannot be locked for this program: the "
                    "disk holding it is full. Make room on the disk, then start "
                    "again.")
                    .arg(m_baseDirPath)
              : QStringLiteral("The database folder %1 cannot be locked for this program.")
                    .arg(m_baseDirPath);
      m_lock.reset();
    }
  }
  if (isOpen()) {
    // Looked at before anything is made, and again once the missing folders are made.
    QString unsafe = unsafeFolders();
    if (unsafe.isEmpty()) {
      for (const QString& dir : {dataDirPath(), incomingDirPath(), quarantineDirPath()}) {
        QFileInfo fi(dir);
        if (!fi.exists() && !fi.isSymLink() && !QDir().mkdir(dir))
          N2LogError(QStringLiteral("cannot create the folder ") + dir);
      }
      unsafe = unsafeFolders();
    }
    if (!unsafe.isEmpty()) {
      m_openError = QStringLiteral(
                        "The database folder %1 is not opened: %2 Nothing was read "
                        "or moved.")
                        .arg(m_baseDirPath, unsafe);
    }
  }
  if (!isOpen()) {
    n2::logLine(QStringLiteral("***** ") + m_openError);
    m_lock.reset();
    return;
  }
  if (mode == OpenMode::ReadChangesNow || mode == OpenMode::ReadChangesLater) {
    openIndex(mode);
    return;
  }
  m_loaded = false;
  m_loadAnnounced = false;
  if (mode == OpenMode::ReadIndexLater) startReadingIndex();
}

void DicomDatabase::startReadingIndex() const {
  if (isLoaded()) return;
  std::call_once(m_loaderStart, [self = const_cast<DicomDatabase*>(this)] {
    self->m_loader = std::thread([self] {
      self->openIndex(OpenMode::ReadChangesLater);
      bool changesAsked;
      {
        std::lock_guard lock(self->m_loadMutex);
        self->m_loaded.store(true, std::memory_order_release);
        changesAsked = self->m_changesAsked;
      }
      self->m_loadedChanged.notify_all();
      QMetaObject::invokeMethod(self, &DicomDatabase::announceLoaded, Qt::QueuedConnection);
      // The reader is started here, not by the announcement: the program loads its plug-ins
      // meanwhile, and a thread started on the main thread then can wait for the dynamic loader
      // (held while a large library is relocated). Its batches still follow the announcement.
      if (changesAsked) self->startBackgroundReader();
    });
  });
}

void DicomDatabase::waitUntilLoaded() const {
  if (isLoaded()) return;
  startReadingIndex();
  std::unique_lock lock(m_loadMutex);
  m_loadedChanged.wait(lock, [this] { return isLoaded(); });
}

void DicomDatabase::announceLoaded() {
  if (m_loadAnnounced) return;
  m_loadAnnounced = true;
  emit databaseLoaded();
  bool changesAsked;
  {
    std::lock_guard lock(m_loadMutex);
    changesAsked = m_changesAsked;
  }
  if (changesAsked) startBackgroundReader();  // unless the index's reader started it
}

DicomDatabase::~DicomDatabase() {
  DicomDatabase* self = this;
  g_active.compare_exchange_strong(self, nullptr);
  if (m_loader.joinable()) m_loader.join();
  m_background->stop = true;
  if (m_background->reader.joinable()) m_background->reader.join();
  m_store.reset();  // writes what is queued
}

DicomDatabase* DicomDatabase::activeLocalDatabase() {
  return g_active.load();
}
void DicomDatabase::setActiveLocalDatabase(DicomDatabase* database) {
  g_active.store(database);
}

QString DicomDatabase::defaultBaseDirPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("Corvia/Corvia Data"));
}

QString DicomDatabase::dataDirPath() const {
  return QDir(m_baseDirPath).filePath(QStringLiteral("DATABASE"));
}
QString DicomDatabase::incomingDirPath() const {
  return QDir(m_baseDirPath).filePath(QStringLiteral("INCOMING"));
}
QString DicomDatabase::quarantineDirPath() const {
  return QDir(m_baseDirPath).filePath(QStringLiteral("NOT READABLE"));
}
QString DicomDatabase::indexFilePath() const {
  return QDir(m_baseDirPath).filePath(QStringLiteral("Index.sqlite"));
}

QString DicomDatabase::unsafeFolders() const {
  // A link would send the import's moves (or its walk) into whatever folder it points to; a
  // folder of another user may be changed under us by them.
  for (const QString& dir : {dataDirPath(), incomingDirPath(), quarantineDirPath()}) {
    const QString name = QLatin1Char('"') + QFileInfo(dir).fileName() + QLatin1Char('"');
    struct stat st;
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) continue;  // made when needed
    if (S_ISLNK(st.st_mode)) return name + QStringLiteral(" is a symbolic link.");
    if (!S_ISDIR(st.st_mode)) return name + QStringLiteral(" is not a folder.");
    if (st.st_uid != ::geteuid())
      return name + QStringLiteral(" belongs to another user (") + QString::number(st.st_uid) +
             QStringLiteral(").");
  }
  return QString();
}

QString DicomDatabase::makeFolderInDataFolder(const QString& relative, QString* error,
                                              QStringList* made, int* errorNumber) const {
  // Folder by folder, never through a link: mkpath would follow one planted in the data folder
  // and create folders wherever it points.
  QString dir = dataDirPath();
  for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
      *error = relative + QStringLiteral(" is not a folder name");
      return QString();
    }
    dir += QLatin1Char('/') + part;
    struct stat st;
    const QByteArray local = QFile::encodeName(dir);
    if (::lstat(local.constData(), &st) != 0) {
      if (::mkdir(local.constData(), 0777) == 0) {
        if (made) made->append(dir);
      } else if (const int e = errno; e != EEXIST) {
        *error = QStringLiteral("cannot create \"%1\": %2")
                     .arg(dir, QString::fromLocal8Bit(strerror(e)));
        if (errorNumber) *errorNumber = e;
        return QString();
      }
    }
    if (::lstat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *error = QStringLiteral("\"%1\" would lie outside the data folder").arg(dir);
      return QString();
    }
  }
  return dir;
}

bool DicomDatabase::insideDataFolder(const QString& path) const {
  const QString data = QFileInfo(dataDirPath()).canonicalFilePath();
  const QString p = QFileInfo(path).canonicalFilePath();
  return !data.isEmpty() && !p.isEmpty() && p.startsWith(data + QLatin1Char('/'));
}

QString DicomDatabase::uniquePathForNewDataFileWithExtension(const QString& extension,
                                                             const DicomStudy* store,
                                                             QString* why) {
  Q_UNUSED(store);
  if (!isOpen()) {
    if (why) *why = QStringLiteral("the database is closed");
    return QString();
  }
  // The extension comes from callers outside the host: keep it to a plain suffix so that it can
  // never add a folder or a hidden name to the path.
  QString ext;
  for (const QChar c : extension) {
    if (c.isLetterOrNumber() && c.unicode() < 128) ext += c;
  }
  ext = ext.left(16);
  QString error;
  const QString dir = makeFolderInDataFolder(QStringLiteral("ADDED"), &error);
  if (dir.isEmpty() || !insideDataFolder(dir)) {
    if (error.isEmpty()) error = QStringLiteral("\"%1\" lies outside the data folder").arg(dir);
    N2LogError(error);
    if (why) *why = error;
    return QString();
  }
  // A random name: unique without reserving a file, so the writer can create it exclusively.
  const QString base =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) +
      QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
  return SafeFile::freeName(dir, base, ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

#include "host/moc_DicomDatabase.cpp"
