#include "host/DicomDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "DicomIndexStore.h"
#include "HostWorkers.h"
#include "ImportJournal.h"
#include "ImportWalk.h"
#include "foundation/Log.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomHeaderReader.h"
#include "host/SafeFile.h"

namespace {

std::atomic<DicomDatabase*> g_active{nullptr};

bool isInside(const QString& path, const QString& dir) {
  const QString p = QFileInfo(path).absoluteFilePath();
  const QString d = QDir(dir).absolutePath() + QLatin1Char('/');
  return p.startsWith(d);
}

bool isHidden(const QString& path) {
  return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

bool sameContent(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
    return false;
  }
  while (!fa.atEnd()) {
    if (fa.read(1 << 16) != fb.read(1 << 16)) return false;
  }
  return true;
}

// Milliseconds since the file (not what a link points to) last changed.
qint64 msSinceChange(const QString& path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  const qint64 changed = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return QDateTime::currentMSecsSinceEpoch() - changed;
}

// CPU time of the whole process so far (the debug lines of the opening).
qint64 processCpuMs() {
  struct timespec t;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Documents (reports, saved states, PDF) name their study's patient after its images do: the
// images of a study tell who its patient is.
bool isDocument(const QString& sopClassUID) {
  return DCMAbstractSyntaxUID::isStructuredReport(sopClassUID) ||
         sopClassUID == DCMAbstractSyntaxUID::encapsulatedPDFStorage();
}

QString normalizedName(const QString& name) {
  return name.simplified().toCaseFolded();
}

// Whether a file's patient is another one than the study's: a field differs only where both
// give it (a series may lack a birth date that another one has).
bool otherPatient(const DicomStudy& study, const DicomHeaderFields& h) {
  if (!study.patientID().isEmpty() && !h.patientID.isEmpty() && study.patientID() != h.patientID)
    return true;
  if (!study.name().isEmpty() && !h.patientName.isEmpty() &&
      normalizedName(study.name()) != normalizedName(h.patientName))
    return true;
  return study.dateOfBirth().isValid() && h.patientBirthDate.isValid() &&
         study.dateOfBirth() != h.patientBirthDate;
}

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

const QString kOtherPatient =
    QStringLiteral("its patient differs from the patient of study %1 already in the database");

}  // namespace

// A file of the data folder with the header read from it (or from its row in the index file).
struct DicomDatabase::FoundFile {
  QString path;  // absolute
  DicomHeaderFields header;
};

// The study and series of the file indexed before (files come by folder, so mostly from the
// same series): one indexing pass, lock held.
struct DicomDatabase::Hint {
  DicomStudy* study = nullptr;
  DicomSeries* series = nullptr;
};

DicomStudy* DicomDatabase::knownStudy(const QString& studyInstanceUID, const Hint* hint) const {
  return hint != nullptr && hint->study != nullptr &&
                 hint->study->m_studyInstanceUID == studyInstanceUID
             ? hint->study
             : m_studyByUID.value(studyInstanceUID);
}

// The files that wait to be read at open, and the thread that reads them.
struct DicomDatabase::Background {
  std::vector<DicomFolderFile> waiting;
  std::thread reader;
  std::atomic<bool> stop{false};
  bool started = false;
};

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

QString DicomDatabase::makeFolderInDataFolder(const QString& relative, QString* error) const {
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
    if (::lstat(local.constData(), &st) != 0 && ::mkdir(local.constData(), 0777) != 0 &&
        errno != EEXIST) {
      *error = QStringLiteral("cannot create ") + dir;
      return QString();
    }
    if (::lstat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *error = dir + QStringLiteral(" would lie outside the data folder");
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
                                                             const DicomStudy* store) {
  Q_UNUSED(store);
  if (!isOpen()) return QString();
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
    N2LogError(error.isEmpty() ? dir + QStringLiteral(" lies outside the data folder") : error);
    return QString();
  }
  // A random name: unique without reserving a file, so the writer can create it exclusively.
  const QString base =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) +
      QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
  return SafeFile::freeName(dir, base, ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

namespace {

// DCMTK takes process-wide locks for every element it reads (its settings, its dictionary), so
// threads reading headers at once contend for them on every element. Measured on 10,000 files,
// two threads read them in 1.2 s of processor time (0.64 s wall), five in 1.7 s (0.48 s): each
// thread beyond the second cost far more work than it saved time, on a machine shared with the
// rest of the program.
constexpr int kHeaderReadingThreads = 2;

struct DataFileRead {
  bool readable = false;
  DicomHeaderFields header;
  QByteArray row;  // the header as the index file keeps it (made where it was read)
};

// The headers of `count` files of the data folder (`data`: its path with a final slash) into
// `reads`, read on the host's worker threads; the unreadable ones are logged in order on the
// calling thread.
void readDataFiles(const QString& data, const DicomFolderFile* files, size_t count,
                   DataFileRead* reads) {
  std::vector<QString> errors(count);
  hostworkers::parallelFor(
      count, 8,
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
          DataFileRead& r = reads[i];
          r.readable = DicomHeaderReader::readFile(data + files[i].path, &r.header, &errors[i]);
          if (r.readable) r.row = DicomIndexStore::encodeHeader(r.header);
        }
      },
      kHeaderReadingThreads);
  for (size_t i = 0; i < count; ++i)
    if (!reads[i].readable)
      N2LogError(QStringLiteral("not indexed, unreadable DICOM file %1: %2")
                     .arg(data + files[i].path, errors[i]));
}

std::vector<DataFileRead> readDataFiles(const QString& data, const DicomFolderFile* files,
                                        size_t count) {
  std::vector<DataFileRead> reads(count);
  readDataFiles(data, files, count, reads.data());
  return reads;
}

// The row of a file read (its header taken from `read`).
DicomIndexRow indexRow(const DicomFolderFile& file, DataFileRead& read) {
  DicomIndexRow row;
  row.path = file.path;
  row.stamp = file.stamp;
  row.readable = read.readable;
  if (read.readable) row.header = std::move(read.row);
  return row;
}

DicomIndexRow indexRow(const DicomFolderFile& file, const DicomHeaderFields* header) {
  DicomIndexRow row;
  row.path = file.path;
  row.stamp = file.stamp;
  row.readable = header != nullptr;
  if (header) row.header = DicomIndexStore::encodeHeader(*header);
  return row;
}

}  // namespace

// One opening of the index (openIndex), in its steps. The data folder is walked (stat only) on a
// thread of its own while the index file's rows are read and indexed as they come, in path
// order, so that no copy of them is kept. A row counts only when its file is there with the
// same stamp: when one does not, what was indexed is dropped and the rows are read again, each
// taken only when its file matches. The files no row matched are read last (or later).
struct DicomDatabase::Opening {
  explicit Opening(DicomDatabase& database)
      : db(database), data(database.dataDirPath() + QLatin1Char('/')) {
    clock.start();
  }

  // Walks the data folder (on the walker thread).
  void walkDataFolder() {
    walked = ::walkDataFolder(db.dataDirPath(), &links, &temporary);
    walkedMs = clock.elapsed();
  }
  // Room for the rows the index file may hold (fewer than one per 256 bytes): memory is only
  // taken where it is written, and growing these would copy them (and touch new memory) again
  // and again.
  void reserveForRows() {
    struct stat st;
    const bool known = ::stat(QFile::encodeName(db.indexFilePath()).constData(), &st) == 0;
    const auto rows = size_t(std::clamp<qint64>(known ? st.st_size / 256 : 0, 0, 1000000));
    taken.reserve(rows);
    db.m_images.reserve(rows);
    db.m_imageByUID.reserve(qsizetype(rows));
  }
  // The first reading: every usable row is taken and indexed (documents kept for later).
  DicomIndexStore::Loaded readEveryRow() {
    visitor.wanted = [](QByteArrayView, const DicomFileStamp&) { return true; };
    visitor.take = [this](QByteArrayView path, const DicomFileStamp& stamp,
                          const DicomHeaderFields* header) {
      taken.push_back({stamp, data + QString::fromUtf8(path)});
      take(taken.back().path, header, &deferredLog);
    };
    return DicomIndexStore::load(db.indexFilePath(), visitor);
  }
  // The files found, by inode (by path among files that share one).
  void indexWalkedFiles() {
    byInode.reserve(walked.size());
    for (size_t i = 0; i < walked.size(); ++i)
      if (!byInode.emplace(walked[i].stamp.inode, i).second) sharedInode.insert(walked[i].path, i);
    matched.assign(walked.size(), 0);
  }
  // Whether every row taken has its file as it says (those that do not are `gone`).
  bool everyRowMatches() {
    bool all = true;
    for (const Taken& t : taken) {
      if (match(QStringView(t.path).mid(data.size()), t.stamp) == kNone) {
        all = false;
        gone << t.path.mid(data.size());
      }
    }
    taken = {};
    return all;
  }
  // Drops what the first reading indexed and, when the index file was read whole, reads it
  // again taking only the rows that match their files.
  void keepMatchingRowsOnly(bool kept) {
    forgetAll();
    if (!kept) {
      gone.clear();  // the index file is made again
      return;
    }
    // Files changed or went since the index file was written: only rows that match count.
    gone.clear();
    size_t at = kNone;
    visitor.logRefused = false;  // told the first time
    visitor.wanted = [&](QByteArrayView path, const DicomFileStamp& stamp) {
      at = match(QUtf8StringView(path.data(), path.size()), stamp);
      if (at == kNone) gone << QString::fromUtf8(path);
      return at != kNone;
    };
    visitor.take = [&](QByteArrayView, const DicomFileStamp&, const DicomHeaderFields* header) {
      take(data + walked[at].path, header, nullptr);
    };
    if (!DicomIndexStore::load(db.indexFilePath(), visitor).kept) {
      forgetAll();
      gone.clear();
    }
  }
  // Documents name their study's patient after its images do.
  void indexDocuments() {
    for (const FoundFile& f : documents) db.indexFoundFile(f.path, f.header, &hint);
  }
  // The files no row matched: new, or changed since the index file was written.
  std::vector<DicomFolderFile> unmatchedFiles() {
    std::vector<DicomFolderFile> changed;
    for (size_t i = 0; i < walked.size(); ++i)
      if (!matched[i]) changed.push_back(std::move(walked[i]));
    return changed;
  }

  DicomDatabase& db;
  const QString data;  // the data folder, with a final slash
  QElapsedTimer clock;
  // The walk.
  std::vector<DicomFolderFile> walked;
  QStringList links;
  std::vector<DicomFolderFile> temporary;
  qint64 walkedMs = 0;
  // The rows read.
  struct Taken {
    DicomFileStamp stamp;
    QString path;  // absolute
  };
  std::vector<Taken> taken;
  std::vector<FoundFile> documents;  // indexed after the images
  QStringList deferredLog;           // of the first reading, logged when it counts
  QStringList gone;                  // rows of files that are gone or changed
  Hint hint;
  DicomIndexStore::RowVisitor visitor;

 private:
  static constexpr size_t kNone = size_t(-1);

  void take(const QString& path, const DicomHeaderFields* header, QStringList* log) {
    if (header == nullptr) return;  // a file known not to be DICOM
    if (isDocument(header->sopClassUID))
      documents.push_back({path, *header});
    else
      db.indexFoundFile(path, *header, &hint, log);
  }
  // The file of the row at `path` (relative, UTF-16 or UTF-8) with `stamp`, when it is there
  // as the row says and no other row took it.
  size_t match(QAnyStringView path, const DicomFileStamp& stamp) {
    size_t file = kNone;
    const auto it = byInode.find(stamp.inode);
    if (it != byInode.end() && QAnyStringView::equal(walked[it->second].path, path))
      file = it->second;
    else if (!sharedInode.isEmpty())
      file = sharedInode.value(path.toString(), kNone);
    if (file == kNone || matched[file] || !(walked[file].stamp == stamp)) return kNone;
    matched[file] = 1;
    return file;
  }
  void forgetAll() {
    db.forgetEverything();
    hint = {};
    documents.clear();
    std::fill(matched.begin(), matched.end(), 0);
  }

  std::unordered_map<quint64, size_t> byInode;
  QHash<QString, size_t> sharedInode;
  std::vector<char> matched;
};

void DicomDatabase::openIndex(OpenMode mode) {
  const bool timed = n2::N2Debug::isActive();
  Opening opening(*this);
  std::thread walker([&] { opening.walkDataFolder(); });
  std::lock_guard lock(m_mutex);
  opening.reserveForRows();
  const DicomIndexStore::Loaded loaded = opening.readEveryRow();
  walker.join();
  if (timed)
    n2::logLine(QStringLiteral("database open: %1 rows of the index file read in %2 ms; %3 "
                               "files found in the data folder in %4 ms (process CPU %5 ms)")
                    .arg(opening.taken.size())
                    .arg(opening.clock.elapsed())
                    .arg(opening.walked.size())
                    .arg(opening.walkedMs)
                    .arg(processCpuMs()));
  for (const QString& link : std::as_const(opening.links))
    N2LogError(QStringLiteral("not indexed, a link in the data folder: ") + link);
  removeStaleTemporaryFiles(opening.temporary);

  opening.indexWalkedFiles();
  if (opening.everyRowMatches() && loaded.kept) {
    for (const QString& line : std::as_const(opening.deferredLog)) N2LogError(line);
  } else {
    opening.keepMatchingRowsOnly(loaded.kept);
  }
  opening.indexDocuments();
  if (timed)
    n2::logLine(QStringLiteral("database open: %1 studies, %2 images from the index file, %3 "
                               "rows gone or changed, in %4 ms (process CPU %5 ms)")
                    .arg(m_studyOrder.size())
                    .arg(m_images.size())
                    .arg(opening.gone.size())
                    .arg(opening.clock.elapsed())
                    .arg(processCpuMs()));
  std::vector<DicomFolderFile> changed = opening.unmatchedFiles();
  m_store = std::make_unique<DicomIndexStore>(indexFilePath());
  m_store->remove(std::move(opening.gone));
  // Imports cut short before: their studies are marked, those indexed now and those to come.
  for (DicomInterruptedImport& cut : ImportJournal::readLeft(m_baseDirPath)) {
    n2::logLine(QStringLiteral("***** the import of %1 started %2 did not run to its end (%3): "
                               "%4 studies marked incomplete")
                    .arg(cut.sources.join(QStringLiteral(", ")), cut.started.toString(Qt::ISODate),
                         cut.cancelled ? QStringLiteral("cancelled")
                                       : QStringLiteral("the program ended during it"))
                    .arg(cut.studyInstanceUIDs.size()));
    if (cut.studyInstanceUIDs.isEmpty())
      ImportJournal::remove(cut);  // it stored nothing
    else
      m_interrupted << std::move(cut);
  }
  markIncompleteStudies();
  if (mode == OpenMode::ReadChangesNow)
    readChangedFilesNow(std::move(changed));
  else
    m_background->waiting = std::move(changed);
}

void DicomDatabase::readChangedFilesNow(std::vector<DicomFolderFile> changed) {
  const QString data = dataDirPath() + QLatin1Char('/');
  // Indexed part by part as read, in the order indexFoundFiles() takes: by path (the paths share
  // the data folder's part), images before documents. Only a part's headers are held at a time.
  std::sort(changed.begin(), changed.end(),
            [](const DicomFolderFile& a, const DicomFolderFile& b) { return a.path < b.path; });
  m_images.reserve(m_images.size() + changed.size());
  m_imageByUID.reserve(m_imageByUID.size() + qsizetype(changed.size()));
  std::vector<FoundFile> documents;
  Hint hint;
  // Each part's rows are handed to the index writer at once, so that it writes while the next
  // part is read.
  constexpr size_t kPart = 1024;
  std::vector<DataFileRead> reads(std::min(kPart, changed.size()));
  for (size_t first = 0; first < changed.size(); first += kPart) {
    const size_t count = std::min(kPart, changed.size() - first);
    readDataFiles(data, &changed[first], count, reads.data());
    QList<DicomIndexRow> rows;
    rows.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) rows.append(indexRow(changed[first + i], reads[i]));
    m_store->put(std::move(rows));
    for (size_t i = 0; i < count; ++i) {
      DataFileRead& r = reads[i];
      if (!r.readable) continue;
      const QString path = data + changed[first + i].path;
      if (isDocument(r.header.sopClassUID))
        documents.push_back({path, std::move(r.header)});
      else
        indexFoundFile(path, r.header, &hint);
    }
  }
  for (const FoundFile& f : documents) indexFoundFile(f.path, f.header, &hint);
}

void DicomDatabase::removeStaleTemporaryFiles(const std::vector<DicomFolderFile>& temporary) {
  // Only this program writes into the data folder, and it holds the folder's lock: a temporary
  // file from before this opening belongs to a write that was cut short (the program killed,
  // the disk full) and will never be finished. One written since (a plug-in saving while the
  // index is read) is left alone.
  const QString data = dataDirPath() + QLatin1Char('/');
  QStringList removed;
  for (const DicomFolderFile& file : temporary) {
    if (file.stamp.mtimeNs >= m_openedAtNs) continue;
    if (::unlink(QFile::encodeName(data + file.path).constData()) == 0)
      removed << file.path;
    else
      N2LogError(QStringLiteral("cannot remove the unfinished file %1: %2")
                     .arg(data + file.path, QString::fromLocal8Bit(std::strerror(errno))));
  }
  if (!removed.isEmpty())
    n2::logLine(QStringLiteral("***** removed %1 unfinished file(s) of an interrupted write from "
                               "the data folder: %2")
                    .arg(removed.size())
                    .arg(removed.join(QStringLiteral(", "))));
}

void DicomDatabase::forgetEverything() {
  std::lock_guard lock(m_mutex);
  m_studyOrder.clear();
  m_studyByUID.clear();
  m_seriesByUID.clear();
  m_imageByUID.clear();
  m_images.clear();
  m_series.clear();
  m_studies.clear();
}

void DicomDatabase::indexDataFolder() {
  const QString data = dataDirPath() + QLatin1Char('/');
  std::vector<FoundFile> read;
  QList<DicomIndexRow> rows;
  const std::vector<DicomFolderFile> files = walkDataFolder(dataDirPath());
  std::vector<DataFileRead> reads = readDataFiles(data, files.data(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    DataFileRead& r = reads[i];
    rows.append(indexRow(files[i], r));
    if (r.readable) read.push_back({data + files[i].path, std::move(r.header)});
  }
  if (m_store) m_store->replaceAll(std::move(rows));
  std::lock_guard lock(m_mutex);
  indexFoundFiles(read);
}

void DicomDatabase::indexFoundFiles(std::vector<FoundFile>& found) {
  // The same order at every opening, images before documents, so that the files that tell a
  // study's patient are always the same ones.
  std::vector<std::pair<bool, const FoundFile*>> order;
  order.reserve(found.size());
  for (const FoundFile& f : found) order.emplace_back(isDocument(f.header.sopClassUID), &f);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? b.first : a.second->path < b.second->path;
  });
  Hint hint;
  for (const auto& [document, f] : order) indexFoundFile(f->path, f->header, &hint);
}

void DicomDatabase::indexFoundFile(const QString& path, const DicomHeaderFields& h, Hint* hint,
                                   QStringList* deferredLog) {
  const DicomStudy* study = knownStudy(h.studyInstanceUID, hint);
  if (study != nullptr && otherPatient(*study, h)) {
    const QString line =
        QStringLiteral("not indexed, %1: ").arg(path) + kOtherPatient.arg(h.studyInstanceUID);
    if (deferredLog != nullptr)
      deferredLog->append(line);
    else
      N2LogError(line);
    return;
  }
  indexFile(path, h, hint);
}

int DicomDatabase::filesWaitingToBeRead() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_background->started ? 0 : int(m_background->waiting.size());
}

void DicomDatabase::readChangedFilesInBackground() {
  if (!m_loadAnnounced) {
    std::lock_guard lock(m_loadMutex);
    m_changesAsked = true;
    return;
  }
  startBackgroundReader();
}

void DicomDatabase::startBackgroundReader() {
  std::vector<DicomFolderFile> files;
  {
    std::lock_guard lock(m_mutex);
    if (m_background->started) return;
    m_background->started = true;
    files.swap(m_background->waiting);
  }
  if (files.empty()) {
    QMetaObject::invokeMethod(this, &DicomDatabase::changedFilesRead, Qt::QueuedConnection);
    return;
  }
  const QString data = dataDirPath() + QLatin1Char('/');
  m_background->reader = std::thread([this, data, files = std::move(files)] {
    std::vector<FoundFile> found;
    QList<DicomIndexRow> rows;
    QElapsedTimer sincePost;
    sincePost.start();
    // In parts read side by side on the host's worker threads, small enough to stop soon.
    constexpr size_t kPart = 64;
    std::vector<DataFileRead> reads;
    for (size_t i = 0; i < files.size() && !m_background->stop; ++i) {
      if (i % kPart == 0) reads = readDataFiles(data, &files[i], std::min(kPart, files.size() - i));
      DataFileRead& r = reads[i % kPart];
      rows.append(indexRow(files[i], r));
      if (r.readable) found.push_back({data + files[i].path, std::move(r.header)});
      const bool last = i + 1 == files.size();
      // Batches the window can take without a pause.
      if (last || rows.size() >= 2000 || sincePost.elapsed() >= 250) {
        QMetaObject::invokeMethod(
            this,
            [this, found = std::move(found), rows = std::move(rows), last]() mutable {
              applyBackgroundReads(std::move(found), std::move(rows), last);
            },
            Qt::QueuedConnection);
        found = {};
        rows = {};
        sincePost.restart();
      }
    }
  });
}

void DicomDatabase::applyBackgroundReads(std::vector<FoundFile> read, QList<DicomIndexRow> rows,
                                         bool last) {
  if (!isOpen()) return;
  {
    std::lock_guard lock(m_mutex);
    indexFoundFiles(read);
  }
  if (m_store) m_store->put(std::move(rows));
  emit databaseChanged();
  if (last) emit changedFilesRead();
}

void DicomDatabase::flushIndexFile() {
  waitUntilLoaded();
  if (m_store) m_store->flush();
}

void DicomDatabase::recordFile(const QString& absolutePath, const DicomHeaderFields* header) {
  QList<DicomIndexRow> rows;
  recordFile(absolutePath, header, &rows);
  if (m_store) m_store->put(std::move(rows));
}

void DicomDatabase::recordFile(const QString& absolutePath, const DicomHeaderFields* header,
                               QList<DicomIndexRow>* rows) {
  const QString data = dataDirPath() + QLatin1Char('/');
  if (!m_store || !absolutePath.startsWith(data)) return;
  DicomFolderFile file{absolutePath.mid(data.size()), {}};
  if (!stampOfFile(absolutePath, &file.stamp)) return;
  rows->append(indexRow(file, header));
}

void DicomDatabase::rebuild() {
  if (!isOpen()) return;
  waitUntilLoaded();
  {
    std::lock_guard lock(m_mutex);
    // Records are kept alive (callers may still hold them); only the index forgets them.
    for (auto& s : m_studies) s->m_series.clear();
    for (auto& s : m_series) {
      s->m_images.clear();
      s->m_study = nullptr;
    }
    for (auto& i : m_images) i->m_series = nullptr;
    m_studyOrder.clear();
    m_studyByUID.clear();
    m_seriesByUID.clear();
    m_imageByUID.clear();
    indexDataFolder();
  }
  emit databaseChanged();
}

DicomImage* DicomDatabase::indexFile(const QString& path, const DicomHeaderFields& h, Hint* hint) {
  std::lock_guard lock(m_mutex);
  DicomImage* image = m_imageByUID.value(h.sopInstanceUID);
  // A known instance is only placed again when an index edit detached it from its series.
  if (image != nullptr && image->m_series != nullptr) return image;

  DicomStudy* study = knownStudy(h.studyInstanceUID, hint);
  if (study == nullptr) {
    m_studies.push_back(std::unique_ptr<DicomStudy>(new DicomStudy(this, &m_mutex)));
    study = m_studies.back().get();
    study->m_studyInstanceUID = h.studyInstanceUID;
    study->m_importIncomplete = m_incompleteStudies.contains(h.studyInstanceUID);
    m_studyByUID.insert(h.studyInstanceUID, study);
    m_studyOrder << study;
  }
  // The first file that names a field gives it (later series may carry fields earlier ones lack).
  const auto fill = [](QString& field, const QString& value) {
    if (field.isEmpty()) field = value;
  };
  fill(study->m_name, h.patientName);
  fill(study->m_patientID, h.patientID);
  fill(study->m_patientSex, h.patientSex);
  fill(study->m_studyID, h.studyID);
  fill(study->m_studyName, h.studyDescription);
  fill(study->m_accessionNumber, h.accessionNumber);
  fill(study->m_referringPhysician, h.referringPhysician);
  fill(study->m_performingPhysician, h.performingPhysician);
  fill(study->m_institutionName, h.institutionName);
  if (!study->m_dateOfBirth.isValid()) study->m_dateOfBirth = h.patientBirthDate;
  if (!study->m_date.isValid()) study->m_date = h.studyDate;

  DicomSeries* series = hint != nullptr && hint->series != nullptr &&
                                hint->series->m_study == study &&
                                hint->series->m_seriesInstanceUID == h.seriesInstanceUID
                            ? hint->series
                            : m_seriesByUID.value(h.seriesInstanceUID);
  if (series == nullptr || series->m_study != study) {
    m_series.push_back(std::unique_ptr<DicomSeries>(new DicomSeries(this, &m_mutex)));
    series = m_series.back().get();
    series->m_seriesInstanceUID = h.seriesInstanceUID;
    series->m_id = h.seriesNumber;
    series->m_name = h.seriesDescription;
    series->m_sopClassUID = h.sopClassUID;
    series->m_modality = h.modality;
    series->m_date = h.seriesDate.isValid() ? h.seriesDate : h.instanceDate;
    series->m_study = study;
    study->m_series << series;
    m_seriesByUID.insert(h.seriesInstanceUID, series);
  }

  if (hint != nullptr) *hint = {study, series};
  if (image != nullptr) {
    series->addImage(image);
    return image;
  }
  m_images.push_back(std::unique_ptr<DicomImage>(new DicomImage(this, &m_mutex)));
  image = m_images.back().get();
  // Callers pass absolute paths (the data folder's, or made absolute).
  image->m_completePath = QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
  image->m_sopInstanceUID = h.sopInstanceUID;
  image->m_sopClassUID = h.sopClassUID;
  image->m_modality = h.modality;
  image->m_instanceNumber = h.instanceNumber;
  image->m_numberOfFrames = h.numberOfFrames;
  image->m_rows = h.rows;
  image->m_columns = h.columns;
  image->m_hasSliceLocation = h.hasSliceLocation;
  image->m_sliceLocation = h.sliceLocation;
  image->m_date = h.instanceDate.isValid() ? h.instanceDate
                  : h.seriesDate.isValid() ? h.seriesDate
                                           : h.studyDate;
  image->m_inDatabaseFolder = true;
  m_imageByUID.insert(h.sopInstanceUID, image);
  series->addImage(image);
  return image;
}

QString DicomDatabase::placeInDataFolder(const QString& sourcePath, const DicomHeaderFields& h,
                                         bool move, QString* error, int* errorNumber,
                                         const QByteArray* contents, CheckedFolder* checked) {
  *errorNumber = 0;
  // UIDs were checked to be UIDs (digits and single dots) by the header reader, so they are safe
  // as names; the folder is checked again once made, so that no link inside the data folder can
  // carry a file elsewhere. Within one import the series folder checked for the file before is
  // taken again as it is (files come by series).
  const QString relative = h.studyInstanceUID + QLatin1Char('/') + h.seriesInstanceUID;
  QString dir;
  if (checked != nullptr && !checked->dir.isEmpty() && checked->relative == relative) {
    dir = checked->dir;
  } else {
    dir = makeFolderInDataFolder(relative, error);
    if (dir.isEmpty()) return {};
    if (!insideDataFolder(dir)) {
      *error = dir + QStringLiteral(" would lie outside the data folder");
      return {};
    }
    if (checked != nullptr) *checked = {relative, dir};
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The UID's own name is tried first without looking (nothing is ever replaced: the write
    // fails when the name is taken), then the first free name.
    const QString dest = attempt == 0
                             ? dir + QLatin1Char('/') + h.sopInstanceUID + QStringLiteral(".dcm")
                             : SafeFile::freeName(dir, h.sopInstanceUID, QStringLiteral(".dcm"));
    error->clear();
    *errorNumber = 0;
    // A copy stores the very bytes that were checked and read (the file is not read again).
    const bool ok = move ? SafeFile::moveNoReplace(sourcePath, dest, error, errorNumber)
                    : contents != nullptr && !contents->isEmpty()
                        ? SafeFile::writeNew(dest, *contents, error, false, errorNumber)
                        : SafeFile::copyNoReplace(sourcePath, dest, error, errorNumber);
    if (ok) return dest;
    if (!QFileInfo(dest).exists() && !QFileInfo(dest).isSymLink()) break;  // a real failure
  }
  if (checked != nullptr) *checked = {};  // looked at again for the next file
  return {};
}

void DicomDatabase::quarantine(const QString& path, const QString& reason) {
  N2LogError(
      QStringLiteral("import of %1 failed (%2); moved to \"NOT READABLE\"").arg(path, reason));
  QString error;
  const QFileInfo fi(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString dest =
        SafeFile::freeName(quarantineDirPath(), fi.completeBaseName(),
                           fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
    if (SafeFile::moveNoReplace(path, dest, &error)) return;
    if (!QFileInfo(dest).exists() && !QFileInfo(dest).isSymLink()) break;
  }
  N2LogError(QStringLiteral("cannot move %1 aside: %2").arg(path, error));
}

struct DicomDatabase::ImportRead {
  bool done = false;  // read ahead (else read at its turn)
  bool readable = false;
  DicomHeaderFields header;
  QString error;
  QByteArray bytes;
};

struct DicomDatabase::ImportFile {
  // The path; where a name in it is not UTF-8, a readable form of it (readableFileName) for the
  // log and the report.
  QString path;
  QByteArray bytes;  // the path's bytes when a name in it is not UTF-8; else empty
  QString refused;   // why it is no file to import (a link met in a folder walked, ...); else empty
};

namespace {

// A file whose name is not UTF-8, opened by its name's bytes: the reader and the copy reach it
// through the process's own name for the open file, which is text.
class OpenedByBytes {
 public:
  OpenedByBytes() = default;
  OpenedByBytes(const OpenedByBytes&) = delete;
  OpenedByBytes& operator=(const OpenedByBytes&) = delete;
  ~OpenedByBytes() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // False with `why`; `notAFile` tells a link or another kind of file.
  bool open(const QByteArray& path, QString* why, bool* notAFile) {
    m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    *notAFile = m_fd < 0 ? errno == ELOOP : ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode);
    if (*notAFile) {
      *why = m_fd < 0 ? QStringLiteral("symbolic link") : QStringLiteral("not a regular file");
    } else if (m_fd < 0) {
      *why = QString::fromLocal8Bit(std::strerror(errno));
    }
    return m_fd >= 0 && !*notAFile;
  }
  QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

 private:
  int m_fd = -1;
};

// Whether a file that cannot be read as DICOM was meant to be one: it begins as DICOM files do,
// or its name has DICOM's extension, a number (files named by their UIDs) or none (as many
// devices write them).
bool looksLikeDicom(const QString& readPath, const QString& shownPath) {
  const QString suffix = QFileInfo(shownPath).suffix().toLower();
  static const QStringList kDicomSuffixes = {QStringLiteral("dcm"), QStringLiteral("dicom"),
                                             QStringLiteral("dic"), QStringLiteral("ima")};
  if (suffix.isEmpty() || kDicomSuffixes.contains(suffix) ||
      std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isDigit(); }))
    return true;
  QFile f(readPath);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(132);
  return head.size() == 132 && head.endsWith("DICM");
}

// Whether the file at `stored` holds `bytes` (when given) or the bytes of the file at `path`.
bool sameContent(const QString& path, const QByteArray& bytes, const QString& stored) {
  if (bytes.isEmpty()) return sameContent(path, stored);
  QFile f(stored);
  return f.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

bool isMediaDirectory(const QString& path) {
  return QFileInfo(path).fileName().compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0;
}

}  // namespace

DicomImage* DicomDatabase::importOneFile(const ImportFile& file, const ImportOptions& options,
                                         int patienceMs, ImportResult* result,
                                         DicomImportReport* report, ImportRead* readAhead,
                                         QList<DicomIndexRow>* rows, CheckedFolder* checked,
                                         ImportJournal* journal) {
  const QString& path = file.path;
  *result = ImportResult::Failed;
  const auto notStored = [&](DicomImportReport::Reason reason, const QString& detail) {
    if (report) report->notStored.append({path, reason, detail});
  };
  // Not stored, and named in the log (a file of the incoming folder is set aside, which logs it).
  const auto refuse = [&](DicomImportReport::Reason reason, const QString& detail, bool setAside) {
    if (setAside)
      quarantine(path, detail);
    else
      N2LogError(QStringLiteral("not imported, %1: %2").arg(path, detail));
    notStored(reason, detail);
    return nullptr;
  };
  const bool fromIncoming = isInside(path, incomingDirPath());
  const bool inData = isInside(path, dataDirPath());
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (!file.refused.isEmpty())
    return refuse(DicomImportReport::Reason::NotAFile, file.refused, fromIncoming);
  QString readPath = path;
  OpenedByBytes byBytes;
  if (!file.bytes.isEmpty()) {
    // The database's own folders hold no such names but what was put there by hand.
    if (fromIncoming || inData)
      return refuse(DicomImportReport::Reason::Unreadable,
                    QStringLiteral("its name is not UTF-8, in a folder of the database"), false);
    QString why;
    bool notAFile = false;
    if (!byBytes.open(file.bytes, &why, &notAFile))
      return refuse(
          notAFile ? DicomImportReport::Reason::NotAFile : DicomImportReport::Reason::Unreadable,
          why, false);
    readPath = byBytes.path();
  } else {
    // Whoever can write into the incoming folder could otherwise make the database adopt (and
    // later hand to plug-ins) a file anywhere on the machine.
    if ((fromIncoming || inData) && QFileInfo(path).isSymLink())
      return refuse(DicomImportReport::Reason::NotAFile, QStringLiteral("symbolic link"),
                    fromIncoming);
    if (!QFileInfo(path).isFile())
      return refuse(DicomImportReport::Reason::NotAFile,
                    QFileInfo(path).exists() || QFileInfo(path).isSymLink()
                        ? QStringLiteral("not a regular file")
                        : QStringLiteral("no such file"),
                    fromIncoming);
  }
  DicomHeaderFields h;
  QString error;
  // What the header was read from (empty for a large file), in the import's buffer when it has
  // one (taken again for a later file).
  QByteArray ownBytes;
  QByteArray& bytes = readAhead != nullptr ? readAhead->bytes : ownBytes;
  bool readable = false;
  if (readAhead != nullptr && readAhead->done) {
    readable = readAhead->readable;
    h = std::move(readAhead->header);
    error = std::move(readAhead->error);
  } else {
    readable = DicomHeaderReader::readFile(readPath, &h, &error, nullptr,
                                           inData || fromIncoming ? nullptr : &bytes);
  }
  // A file of the data folder is in the index file as it is, whatever becomes of it here.
  if (inData) recordFile(absolute, readable ? &h : nullptr, rows);
  if (!readable) {
    if (fromIncoming) {
      // A file that changed a moment ago may still be being written (a slow copy pauses):
      // it is tried again later, and set aside only once it has stayed as it is.
      if (patienceMs > 0 && msSinceChange(path) < patienceMs) {
        *result = ImportResult::Waiting;
        return nullptr;
      }
      quarantine(path, error);
      notStored(DicomImportReport::Reason::Unreadable, error);
    } else if (isMediaDirectory(path)) {
      n2::logLine(QStringLiteral("--- not imported, %1: the medium's directory of its files "
                                 "(DICOMDIR), no image")
                      .arg(path));
    } else if (!options.dicomOnly || looksLikeDicom(readPath, path)) {
      N2LogError(QStringLiteral("not imported, unreadable DICOM file %1: %2").arg(path, error));
      notStored(DicomImportReport::Reason::Unreadable, error);
    } else {
      n2::logLine(QStringLiteral("--- not imported, %1: not a DICOM file (%2)").arg(path, error));
    }
    return nullptr;
  }
  std::lock_guard lock(m_mutex);
  const DicomStudy* study = m_studyByUID.value(h.studyInstanceUID);
  const bool differentPatient = study != nullptr && otherPatient(*study, h);
  if (DicomImage* existing = m_imageByUID.value(h.sopInstanceUID)) {
    *result = ImportResult::Skipped;
    if (existing->completePath() == absolute) {
      if (!options.rereadExistingItems) return nullptr;
      *result = ImportResult::Added;
      return indexFile(existing->completePath(), h);
    }
    // Another file of an instance we have: the first is kept. A byte-identical copy (a resend)
    // is dropped from the incoming folder; a different one is set aside unchanged.
    const QString another = QStringLiteral("another file of an instance already in the database");
    if (differentPatient) {
      const QString why = another + QStringLiteral(", for another patient");
      if (fromIncoming) {
        quarantine(path, why);
      } else {
        N2LogError(QStringLiteral("not imported, %1: ").arg(path) + why);
      }
      notStored(DicomImportReport::Reason::OtherPatient, why);
    } else if (fromIncoming) {
      if (sameContent(path, existing->completePath())) {
        QFile::remove(path);
      } else {
        quarantine(path, another);
      }
    } else if (!sameContent(readPath, bytes, existing->completePath())) {
      N2LogError(QStringLiteral("not imported, %1: %2, with other content (the file in the "
                                "database is kept)")
                     .arg(path, another));
    }
    if (!options.rereadExistingItems) return nullptr;
    *result = ImportResult::Added;
    return existing;
  }
  if (differentPatient) {
    const QString why = kOtherPatient.arg(h.studyInstanceUID);
    if (fromIncoming) {
      quarantine(path, why);
    } else {
      N2LogError(QStringLiteral("not imported, %1: ").arg(path) + why);
    }
    notStored(DicomImportReport::Reason::OtherPatient, why);
    return nullptr;
  }
  QString placed = absolute;
  if (!inData) {
    // Named in the journal before its first file is stored: a cut import leaves it marked.
    if (journal) journal->noteStudy(h.studyInstanceUID);
    int errorNumber = 0;
    placed = placeInDataFolder(readPath, h, fromIncoming, &error, &errorNumber, &bytes, checked);
    if (placed.isEmpty()) {
      N2LogError(QStringLiteral("cannot store %1 in the database: %2").arg(path, error));
      notStored(errorNumber == ENOSPC || errorNumber == EDQUOT
                    ? DicomImportReport::Reason::DiskFull
                    : DicomImportReport::Reason::WriteFailed,
                error);
      return nullptr;
    }
  }
  *result = ImportResult::Added;
  DicomImage* image = indexFile(placed, h);
  if (!inData) recordFile(placed, &h, rows);
  return image;
}

// One import (importFiles), in its steps. The files go in parts: the headers of a part (and the
// bytes they were read from, written as the copies) are read side by side on the host's worker
// threads, then the files are imported one by one in order, and the part's index rows are
// written in one transaction. Of more than one part, the next part is read (on a thread of this
// import) while one is imported. A cancel stops it before its next file.
struct DicomDatabase::Import {
  static constexpr qsizetype kPartFiles = 256;
  // The bytes of a part, and of a file read ahead. Each part's buffers are memory the system
  // maps and clears: parts of 32 MiB made an import of 2,000 images of 128 KiB take three times
  // as long as parts of 8 MiB.
  static constexpr qint64 kPartBytes = qint64(8) << 20;
  static constexpr qint64 kLargestReadAhead = qint64(8) << 20;
  static constexpr size_t kPartsAhead = 2;
  // The most bytes of buffers kept between imports.
  static constexpr qint64 kKeptBytes = qint64(64) << 20;

  // The buffers files are read into, taken again for later files: fresh memory for every file
  // cost the system more (its pages mapped, cleared and unmapped) than the reading itself.
  class Buffers {
   public:
    QByteArray take() {
      std::lock_guard lock(m_mutex);
      if (m_free.empty()) return {};
      QByteArray b = std::move(m_free.back());
      m_free.pop_back();
      m_freeBytes -= b.capacity();
      return b;
    }
    void give(QByteArray&& b) {
      if (b.capacity() > kLargestReadAhead + 1) return;
      b.truncate(0);
      std::lock_guard lock(m_mutex);
      // No more than the parts in flight take at once.
      if (m_free.size() >= size_t(kPartFiles) * (kPartsAhead + 1) ||
          m_freeBytes + b.capacity() > kKeptBytes)
        return;
      m_freeBytes += b.capacity();
      m_free.push_back(std::move(b));
    }

   private:
    std::mutex m_mutex;
    std::vector<QByteArray> m_free;
    qint64 m_freeBytes = 0;
  };
  static constexpr int kProgressMs = 50;

  struct Part {
    qsizetype first = 0, end = 0;
    std::vector<ImportRead> reads;
  };

  Import(DicomDatabase& database, const std::vector<ImportFile>& files,
         const ImportOptions& options, int patienceMs, bool* waiting, DicomImportReport* report,
         ImportJournal* journal)
      : db(database),
        files(files),
        options(options),
        patienceMs(patienceMs),
        waiting(waiting),
        report(report),
        journal(journal),
        data(database.dataDirPath() + QLatin1Char('/')),
        incoming(database.incomingDirPath() + QLatin1Char('/')) {
    sinceProgress.start();
  }

  qsizetype size() const { return qsizetype(files.size()); }

  // The part from `first`: its regular files (not links) of a few megabytes at most read ahead.
  Part readPart(qsizetype first) const {
    Part part;
    part.first = part.end = first;
    qint64 bytes = 0;
    std::vector<char> ahead;
    while (part.end < size() && part.end - first < kPartFiles) {
      const ImportFile& file = files[size_t(part.end)];
      struct stat st;
      // A name that is not UTF-8 is read at its turn, by its bytes.
      const bool small = file.bytes.isEmpty() && file.refused.isEmpty() &&
                         ::lstat(QFile::encodeName(file.path).constData(), &st) == 0 &&
                         S_ISREG(st.st_mode) && st.st_size <= kLargestReadAhead;
      if (small && bytes + st.st_size > kPartBytes && part.end > first) break;
      if (small) bytes += st.st_size;
      ahead.push_back(small ? 1 : 0);
      ++part.end;
    }
    part.reads.resize(size_t(part.end - first));
    hostworkers::parallelFor(
        part.reads.size(), 4,
        [&](size_t b, size_t e) {
          for (size_t i = b; i < e; ++i) {
            if (!ahead[i]) continue;
            const QString& path = files[size_t(first) + i].path;
            ImportRead& r = part.reads[i];
            // A file of the data folder is indexed where it lies, one of the incoming folder moved
            // in: their bytes are not kept.
            const bool kept = !path.startsWith(data) && !path.startsWith(incoming);
            if (kept) r.bytes = buffers.take();
            r.readable = DicomHeaderReader::readFile(path, &r.header, &r.error, nullptr,
                                                     kept ? &r.bytes : nullptr);
            r.done = true;
          }
        },
        kHeaderReadingThreads);
    return part;
  }

  bool cancelAsked() const {
    return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
  }

  // At the first file, then now and then, and at the end.
  void tellProgress(bool last) {
    if (!options.progress || (!last && done > 1 && sinceProgress.elapsed() < kProgressMs)) return;
    options.progress(done, int(size()));
    sinceProgress.restart();
  }

  // Imports the files of a part in order (until a cancel), then writes their index rows.
  void importPart(Part& part) {
    QList<DicomIndexRow> rows;
    for (qsizetype i = part.first; i < part.end; ++i) {
      if (cancelAsked()) {
        cancelled = true;
        break;
      }
      ImportRead& read = part.reads[size_t(i - part.first)];
      ImportResult result = ImportResult::Failed;
      DicomImage* image = db.importOneFile(files[size_t(i)], options, patienceMs, &result, report,
                                           &read, &rows, &checked, journal);
      buffers.give(std::move(read.bytes));
      read = {};
      if (result == ImportResult::Waiting && waiting) *waiting = true;
      if (image != nullptr && !seen.contains(image)) {
        seen.insert(image);
        added << image;
      }
      ++done;
      tellProgress(false);
    }
    if (db.m_store) db.m_store->put(std::move(rows));
  }

  // Part after part on this thread (one part or none).
  void readAndImportInTurn() {
    for (qsizetype first = 0; first < size() && !cancelled;) {
      Part part = readPart(first);
      first = part.end;
      importPart(part);
    }
  }

  // The parts read ahead on a thread of their own (at most kPartsAhead waiting), imported here.
  void readAheadAndImport() {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Part> ready;
    bool readerDone = false, stop = false;
    std::thread reader([&] {
      for (qsizetype first = 0; first < size();) {
        Part part = readPart(first);
        first = part.end;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || ready.size() < kPartsAhead; });
        if (stop) break;
        ready.push_back(std::move(part));
        changed.notify_all();
      }
      std::lock_guard lock(mutex);
      readerDone = true;
      changed.notify_all();
    });
    while (!cancelled) {
      Part part;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !ready.empty() || readerDone; });
        if (ready.empty()) break;
        part = std::move(ready.front());
        ready.pop_front();
        changed.notify_all();
      }
      importPart(part);
    }
    {
      std::lock_guard lock(mutex);
      stop = true;
      changed.notify_all();
    }
    reader.join();
  }

  DicomDatabase& db;
  const std::vector<ImportFile>& files;
  const ImportOptions& options;
  const int patienceMs;
  bool* const waiting;
  DicomImportReport* const report;
  ImportJournal* const journal;
  const QString data, incoming;  // the data and incoming folders, with a final slash
  CheckedFolder checked;
  // Kept from import to import for the life of the process: each buffer larger than a few pages
  // is a mapping of its own, and unmapping hundreds of them at every import's end (a flush of
  // every processor's address cache each) cost an import of 2,000 files a seventh of its time.
  Buffers& buffers = *[] {
    static Buffers* const kept = new Buffers;
    return kept;
  }();
  QList<DicomImage*> added;
  QSet<DicomImage*> seen;
  int done = 0;
  bool cancelled = false;
  QElapsedTimer sinceProgress;
};

QList<DicomImage*> DicomDatabase::importFiles(const std::vector<ImportFile>& files,
                                              const ImportOptions& options, int patienceMs,
                                              bool* waiting, DicomImportReport* report,
                                              ImportJournal* journal) {
  if (report) report->files += int(files.size());
  Import import(*this, files, options, patienceMs, waiting, report, journal);
  if (import.size() <= Import::kPartFiles)
    import.readAndImportInTurn();
  else
    import.readAheadAndImport();
  import.tellProgress(true);
  if (report && import.cancelled) report->cancelled = true;
  if (!import.added.isEmpty()) {
    if (options.postNotifications) emit imagesAdded(import.added);
    emit databaseChanged();
  }
  return import.added;
}

std::vector<DicomDatabase::ImportFile> DicomDatabase::filesToImport(const QStringList& paths,
                                                                    const ImportOptions& options,
                                                                    DicomImportReport* report) {
  std::vector<ImportFile> files;
  QElapsedTimer sinceProgress;
  sinceProgress.start();
  const auto passedOver = [](const QString& path, const QString& why) {
    n2::logLine(QStringLiteral("--- not imported, %1: %2").arg(path, why));
  };
  const auto cancelAsked = [&] { return options.cancel != nullptr && options.cancel->load(); };
  for (const QString& p : paths) {
    const QFileInfo fi(p);
    if (fi.isDir()) {
      walkImportFolder(p, [&](ImportWalkEntry&& e) {
        switch (e.kind) {
          case ImportWalkEntry::Kind::File:
            files.push_back({std::move(e.path), std::move(e.bytes), {}});
            break;
          case ImportWalkEntry::Kind::Link:
          case ImportWalkEntry::Kind::Other:
            files.push_back({std::move(e.path), std::move(e.bytes), std::move(e.detail)});
            break;
          case ImportWalkEntry::Kind::Hidden:
            passedOver(e.path, e.detail);
            break;
          case ImportWalkEntry::Kind::UnreadableFolder:
            N2LogError(QStringLiteral("not imported, %1: %2").arg(e.path, e.detail));
            ++report->files;  // counted as one
            report->notStored.append({e.path, DicomImportReport::Reason::Unreadable, e.detail});
            break;
        }
        if (options.progress && sinceProgress.elapsed() >= Import::kProgressMs) {
          options.progress(0, int(files.size()));
          sinceProgress.restart();
        }
        return !cancelAsked();
      });
    } else if (isHidden(p)) {
      passedOver(p, QStringLiteral("a hidden file"));
    } else {
      // A file named by the caller is taken as named (a link to a file outside the database's
      // folders too); one that is not there is told.
      files.push_back({p, {}, {}});
    }
  }
  return files;
}

QList<DicomImage*> DicomDatabase::addFilesAtPaths(const QStringList& paths,
                                                  const ImportOptions& options,
                                                  DicomImportReport* report) {
  DicomImportReport own;
  if (report == nullptr) report = &own;
  *report = {};
  if (!isOpen()) {
    n2::logLine(QStringLiteral("***** not imported: ") + m_openError);
    return {};
  }
  waitUntilLoaded();
  std::unique_ptr<ImportJournal> journal;
  if (options.journal) {
    QString error;
    journal = ImportJournal::start(m_baseDirPath, paths, &error);
    if (!journal) N2LogError(QStringLiteral("the import is not journaled: ") + error);
  }
  const std::vector<ImportFile> files = filesToImport(paths, options, report);
  QList<DicomImage*> added;
  if (options.cancel != nullptr && options.cancel->load())
    report->cancelled = true;
  else
    added = importFiles(files, options, 0, nullptr, report, journal.get());
  if (journal) endJournal(*journal, paths, report->cancelled);
  return added;
}

void DicomDatabase::endJournal(ImportJournal& journal, const QStringList& sources, bool cancelled) {
  bool changed = false;
  {
    std::lock_guard lock(m_mutex);
    if (cancelled && !journal.studies().isEmpty()) {
      journal.cancel();
      m_interrupted << journal.record(true);
      changed = true;
    } else {
      journal.finish();
      // The imports cut short before, each of whose sources this one imported again whole.
      const auto cleaned = [](const QString& path) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
      };
      QStringList done;
      for (const QString& source : sources) done << cleaned(source);
      const auto importedAgain = [&](const QString& earlier) {
        const QString e = cleaned(earlier);
        return std::any_of(done.begin(), done.end(), [&](const QString& d) {
          return e == d || e.startsWith(d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/'));
        });
      };
      for (auto it = m_interrupted.begin(); it != m_interrupted.end();) {
        if (!cancelled && std::all_of(it->sources.begin(), it->sources.end(), importedAgain)) {
          n2::logLine(
              QStringLiteral("--- the import of %1 cut short on %2 was run again to "
                             "its end")
                  .arg(it->sources.join(QStringLiteral(", ")), it->started.toString(Qt::ISODate)));
          ImportJournal::remove(*it);
          it = m_interrupted.erase(it);
          changed = true;
        } else {
          ++it;
        }
      }
    }
    if (changed) markIncompleteStudies();
  }
  if (changed) emit databaseChanged();
}

void DicomDatabase::markIncompleteStudies() {
  m_incompleteStudies.clear();
  for (const DicomInterruptedImport& cut : std::as_const(m_interrupted))
    for (const QString& uid : cut.studyInstanceUIDs) m_incompleteStudies.insert(uid);
  for (const auto& study : m_studies)
    study->m_importIncomplete = m_incompleteStudies.contains(study->m_studyInstanceUID);
}

QList<DicomInterruptedImport> DicomDatabase::interruptedImports() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_interrupted;
}

void DicomDatabase::setInterruptedImportsTold() {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  for (DicomInterruptedImport& cut : m_interrupted) {
    if (cut.told) continue;
    ImportJournal::told(cut);
    cut.told = true;
  }
}

int DicomDatabase::importFilesFromIncomingDir(int settleMs) {
  if (!isOpen()) return 0;
  if (settleMs > 0 && !isLoaded()) {
    // The watched folder: tried again once the index is in, without waiting for it here.
    if (m_importTimer != nullptr) m_importTimer->start();
    return 0;
  }
  waitUntilLoaded();
  // The folders are looked at again before every pass: one replaced by a link since the
  // database opened is not walked.
  const QString unsafe = unsafeFolders();
  if (!unsafe.isEmpty()) {
    N2LogError(QStringLiteral("the incoming folder is not imported: ") + unsafe);
    return 0;
  }
  std::vector<ImportFile> ready;
  bool waiting = false;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Every entry but folders (which are walked, unless they are links): files, links of any
  // kind (set aside by the import), and anything else (refused by it). Hidden ones are still
  // being written.
  walkImportFolder(incomingDirPath(), [&](ImportWalkEntry&& e) {
    if (e.kind == ImportWalkEntry::Kind::Hidden) return true;
    if (e.kind == ImportWalkEntry::Kind::UnreadableFolder) {
      N2LogError(QStringLiteral("not imported, %1: %2").arg(e.path, e.detail));
      return true;
    }
    // A file another program is still copying in would read as truncated: leave it for later.
    if (settleMs > 0 && e.kind != ImportWalkEntry::Kind::Link && now - e.mtimeMs < settleMs) {
      waiting = true;
      return true;
    }
    if (!e.bytes.isEmpty()) {
      // A name that is not UTF-8 gets its readable form here, in the database's own folder, so
      // that it is imported (or set aside) by that name as any other.
      const QString renamed = renameReadably(e.bytes, incomingDirPath());
      if (renamed.isEmpty()) return true;  // logged
      e.path = renamed;
    }
    ready.push_back({std::move(e.path), {}, {}});
    return true;
  });
  const int n =
      ready.empty()
          ? 0
          : static_cast<int>(
                importFiles(ready, {}, settleMs > 0 ? kIncomingPatienceMs : 0, &waiting).size());
  if (waiting && m_importTimer != nullptr) m_importTimer->start();
  // Folders dropped into the incoming folder are emptied by the import; remove the empty ones
  // (rmdir refuses any that still hold something, such as a file being written).
  removeEmptyFoldersBelow(incomingDirPath());
  return n;
}

void DicomDatabase::startWatchingIncomingDir() {
  if (m_watcher != nullptr || !isOpen()) return;
  m_watcher = new QFileSystemWatcher({incomingDirPath()}, this);
  m_importTimer = new QTimer(this);
  m_importTimer->setSingleShot(true);
  m_importTimer->setInterval(kIncomingSettleMs / 2);  // a burst of arrivals makes one import
  connect(m_importTimer, &QTimer::timeout, this,
          [this] { importFilesFromIncomingDir(kIncomingSettleMs); });
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_importTimer,
          qOverload<>(&QTimer::start));
  // What waits there already is imported the same way, once it has settled.
  m_importTimer->start();
}

QList<DicomStudy*> DicomDatabase::studies() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_studyOrder;
}

QStringList DicomDatabase::patientUIDs() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  QStringList out;
  QSet<QString> seen;
  for (const DicomStudy* s : m_studyOrder) {
    const QString uid = s->patientUID();
    if (seen.contains(uid)) continue;
    seen.insert(uid);
    out << uid;
  }
  return out;
}

QList<DicomStudy*> DicomDatabase::studiesForPatientUID(const QString& patientUID) const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  QList<DicomStudy*> out;
  for (DicomStudy* s : m_studyOrder) {
    if (s->patientUID() == patientUID) out << s;
  }
  return out;
}

DicomStudy* DicomDatabase::studyWithInstanceUID(const QString& uid) const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_studyByUID.value(uid);
}

DicomSeries* DicomDatabase::seriesWithInstanceUID(const QString& uid) const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  DicomSeries* s = m_seriesByUID.value(uid);
  return s != nullptr && s->m_study != nullptr ? s : nullptr;
}

DicomImage* DicomDatabase::imageWithSOPInstanceUID(const QString& uid) const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_imageByUID.value(uid);
}

int DicomDatabase::numberOfImages() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  int n = 0;
  for (const DicomStudy* s : m_studyOrder) n += s->numberOfImages();
  return n;
}

void DicomDatabase::deleteObject(DicomSeries* series) {
  if (series == nullptr) return;
  waitUntilLoaded();
  {
    std::lock_guard lock(m_mutex);
    series->removeAllImages();
    if (DicomStudy* study = series->m_study) {
      study->m_series.removeOne(series);
      study->setNumberOfImages(0);
    }
    series->m_study = nullptr;
    if (m_seriesByUID.value(series->m_seriesInstanceUID) == series)
      m_seriesByUID.remove(series->m_seriesInstanceUID);
  }
  emit databaseChanged();
}

void DicomDatabase::save() {
  emit databaseChanged();
}

#include "host/moc_DicomDatabase.cpp"
