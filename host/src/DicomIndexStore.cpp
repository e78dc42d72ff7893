/*
 * Keeps an SQLite cache of one record per data-folder file, keyed by relative path, with the
 * file's size, times and inode and, for readable files, an encoded header blob. load reads the
 * whole table once on the calling thread: it refuses links, files of other users, foreign and
 * other-layout databases by setting them aside, and decodes the blobs on a few threads through
 * decodeRows. Writes take the other direction: put, remove and replaceAll only queue commands
 * under m_mutex and wake one writer thread, started by the constructor, which applies each drained
 * batch in a single transaction on its own connection. flush waits until that writer is idle with
 * nothing queued, and the destructor stops it only after the queue is drained. walkDataFolder and
 * stampOfFile produce the stamps that rows store.
 */
#include "DicomIndexStore.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "host/SafeFile.h"

namespace {

// "CRVX": tells our index from any other SQLite file.
constexpr int kApplicationId = 0x43525658;
// The layout of the table and of the header blob.
constexpr int kLayoutVersion = 1;
// Written as the first byte of every blob; decodeHeader refuses any other value, so a change to
// the field order in encodeHeader needs a new value here, and old rows are then dropped and their
// files read again.
constexpr quint8 kHeaderVersion = 2;

// Shared by every thread, so load's connections and each writer's connection never get the same
// name.
std::atomic<int> g_connections{0};

QString connectionName(const char* role) {
  // Example: a first call with "read" gives "corvia-index-read-1", a following one with "write"
  // gives "corvia-index-write-2".
  return QStringLiteral("corvia-index-%1-%2").arg(QLatin1String(role)).arg(++g_connections);
}

bool sqliteAvailable() {
  // Qt loads its SQL drivers as plug-ins, which needs the application object.
  static std::atomic<bool> told{false};
  if (QCoreApplication::instance() && QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
    return true;
  // exchange lets exactly one caller log the missing driver, even when several threads find it
  // missing at once.
  if (!told.exchange(true))
    n2::logLine(
        QStringLiteral("***** no SQLite driver: the database index is not kept between runs"));
  return false;
}

qint64 nanoseconds(const struct timespec& t) {
  // Example: 2 s and 5 ns give 2000000005.
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

DicomFileStamp stampOf(const struct stat& st) {
  // The order is size, mtime, ctime, inode, the same order load reads the columns back into a
  // stamp.
  return {qint64(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), quint64(st.st_ino)};
}

// A row's path: names of the data folder's tree only (nothing hidden, no way up or out).
bool isRelativeDataPath(const QString& path) {
  if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return false;
  for (const QStringView name : QStringView(path).split(QLatin1Char('/'))) {
    // An empty name catches "a//b" and a trailing slash; a leading dot catches ".", ".." and
    // hidden names. Example: "a/../b" fails on "..".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return false;
  }
  return !path.contains(QChar(0));
}

void walk(int dirFd, const QString& prefix, const QString& dataDir,
          std::vector<DicomFolderFile>& out, QStringList* links) {
  // On success the DIR owns dirFd and closedir closes it; on failure the descriptor is still this
  // function's to close.
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden, "." and ".."
    struct stat st;
    // The link itself is examined, never its target. An entry that vanished since readdir is
    // skipped.
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const QString name = QFile::decodeName(entry->d_name);
    const QString relative = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
    // Links are handed to the caller's list when there is one, otherwise logged; in neither case
    // are they indexed.
    if (S_ISLNK(st.st_mode)) {
      const QString link = dataDir + QLatin1Char('/') + relative;
      if (links)
        links->append(link);
      else
        N2LogError(QStringLiteral("not indexed, a link in the data folder: ") + link);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub =
          ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) walk(sub, relative, dataDir, out, links);
    } else if (S_ISREG(st.st_mode) && st.st_size > 0) {
      out.push_back({relative, stampOf(st)});
    }
  }
  ::closedir(dir);
}

// Decodes the headers of `rows` from `blobs` (one each) on a few threads, and drops the rows
// that are not usable (their files, if there, are read again). Answers how many were dropped.
qsizetype decodeRows(std::vector<DicomIndexRow>& rows, const std::vector<QByteArray>& blobs) {
  // One char per row rather than vector<bool>, whose packed bits would make neighbouring threads
  // write the same byte.
  std::vector<char> usable(rows.size(), 0);
  const auto decode = [&](size_t from, size_t to) {
    DicomIndexStore::DateTimes dateTimes;
    // A row whose file was unreadable has no blob and is kept if its path is valid; a readable row
    // also needs its blob to decode. Each thread keeps its own dateTimes cache.
    for (size_t i = from; i < to; ++i)
      usable[i] = isRelativeDataPath(rows[i].path) &&
                  (!rows[i].readable ||
                   DicomIndexStore::decodeHeader(blobs[i], &rows[i].header, &dateTimes));
  };
  // Below a few thousand rows a thread costs more than it saves.
  const size_t threads = std::clamp<size_t>(
      rows.size() / 4096, 1, std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
  std::vector<std::thread> helpers;
  const size_t chunk = (rows.size() + threads - 1) / threads;
  for (size_t t = 1; t < threads; ++t)
    helpers.emplace_back(decode, std::min(rows.size(), t * chunk),
                         std::min(rows.size(), (t + 1) * chunk));
  // The calling thread decodes the first range itself instead of idling.
  decode(0, std::min(rows.size(), chunk));
  for (std::thread& h : helpers) h.join();
  size_t kept = 0;
  // Compacts in place keeping the order: kept rows move down over dropped ones, then resize cuts
  // the tail.
  for (size_t i = 0; i < rows.size(); ++i)
    if (usable[i]) {
      if (kept != i) rows[kept] = std::move(rows[i]);
      ++kept;
    }
  const qsizetype refused = qsizetype(rows.size() - kept);
  rows.resize(kept);
  return refused;
}

// Renames the index file (and SQLite's files beside it) out of the way; the new name, or "".
QString setAside(const QString& path, const QString& why) {
  const QFileInfo fi(path);
  const QString base = fi.completeBaseName() + QStringLiteral(" set aside ") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
  QString moved;
  // Each attempt takes a free name and moves without replacing, so an earlier set-aside file is
  // never overwritten; a move that loses a race for the name tries again, up to 100 times.
  for (int attempt = 0; attempt < 100 && moved.isEmpty(); ++attempt) {
    const QString to = SafeFile::freeName(fi.absolutePath(), base, suffix);
    QString error;
    if (SafeFile::moveNoReplace(path, to, &error)) moved = to;
  }
  if (moved.isEmpty()) {
    // It cannot stay where the new index goes.
    QFile::remove(path);
  }
  // SQLite's WAL, shared-memory and journal files follow the database to its new name with their
  // suffix, or are removed; the isSymLink test catches a dangling link that exists() reports as
  // absent.
  for (const char* companion : {"-wal", "-shm", "-journal"}) {
    const QString from = path + QLatin1String(companion);
    if (!QFileInfo(from).exists() && !QFileInfo(from).isSymLink()) continue;
    if (moved.isEmpty() || !SafeFile::moveNoReplace(from, moved + QLatin1String(companion)))
      QFile::remove(from);
  }
  n2::logLine(QStringLiteral("***** the database index %1 cannot be used (%2); %3 it is made "
                             "again from the files")
                  .arg(path, why,
                       moved.isEmpty() ? QStringLiteral("removed;")
                                       : QStringLiteral("set aside as %1;").arg(moved)));
  // When nothing could be moved the answer is the original path, whose file has just been removed.
  return moved.isEmpty() ? path : moved;
}

bool exec(QSqlQuery& query, const QString& sql) {
  return query.exec(sql);
}

// Room for the rows of the files table (a million at the most: the count is the file's word).
bool reserveRows(QSqlQuery& query, std::vector<DicomIndexRow>* rows) {
  if (!exec(query, QStringLiteral("SELECT count(*) FROM files")) || !query.next()) return false;
  // The stored count is clamped to 0..1000000 before reserving, so a damaged count cannot ask for
  // unbounded memory; more rows still load, with ordinary regrowth.
  rows->reserve(size_t(std::clamp<qint64>(query.value(0).toLongLong(), 0, 1000000)));
  return true;
}

}  // namespace

bool stampOfFile(const QString& path, DicomFileStamp* stamp) {
  struct stat st;
  // lstat: a link at the path, or anything but a regular file, gives false and leaves *stamp
  // untouched.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *stamp = stampOf(st);
  return true;
}

std::vector<DicomFolderFile> walkDataFolder(const QString& dataDir, QStringList* links) {
  std::vector<DicomFolderFile> out;
  // If dataDir is itself a link, or cannot be opened, the answer is an empty list.
  const int fd = ::open(QFile::encodeName(dataDir).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) walk(fd, QString(), dataDir, out, links);
  return out;
}

QByteArray DicomIndexStore::encodeHeader(const DicomHeaderFields& h) {
  QByteArray blob;
  QDataStream out(&blob, QIODevice::WriteOnly);
  // A fixed stream version keeps the blob's bytes independent of the running Qt; decodeHeader sets
  // the same one.
  out.setVersion(QDataStream::Qt_6_4);
  // Dates and times as the header's wall-clock values (the headers' are local): a stream of a
  // QDateTime converts through the time zone both ways.
  const auto dateTime = [&out](const QDateTime& t) {
    // An invalid date-time is written as the smallest qint64 day with 0 ms; decodeHeader reads
    // that day as none and leaves the field a null QDateTime.
    out << qint64(t.isValid() ? t.date().toJulianDay() : std::numeric_limits<qint64>::min())
        << qint32(t.isValid() ? t.time().msecsSinceStartOfDay() : 0);
  };
  // The stream carries no field tags, so this order must match decodeHeader's reads exactly.
  out << kHeaderVersion << h.hasPreamble << h.sopClassUID << h.sopInstanceUID << h.modality
      << h.patientName << h.patientID << h.patientSex << h.patientBirthDate << h.studyInstanceUID
      << h.studyID << h.studyDescription << h.accessionNumber << h.referringPhysician
      << h.performingPhysician << h.institutionName;
  dateTime(h.studyDate);
  out << h.seriesInstanceUID << h.seriesDescription << qint32(h.seriesNumber);
  dateTime(h.seriesDate);
  out << qint32(h.instanceNumber);
  dateTime(h.instanceDate);
  out << qint32(h.numberOfFrames) << qint32(h.rows) << qint32(h.columns) << h.hasSliceLocation
      << h.sliceLocation;
  return blob;
}

bool DicomIndexStore::decodeHeader(const QByteArray& blob, DicomHeaderFields* header,
                                   DateTimes* dateTimes) {
  QDataStream in(blob);
  in.setVersion(QDataStream::Qt_6_4);
  quint8 version = 0;
  in >> version;
  if (version != kHeaderVersion) return false;
  DicomHeaderFields h;
  qint32 seriesNumber = 0, instanceNumber = 0, frames = 0, rows = 0, columns = 0;
  bool datesOk = true;
  // The cache keyed by (Julian day, ms) makes rows with equal times share one QDateTime built
  // once.
  const auto dateTime = [&in, &datesOk, dateTimes](QDateTime* t) {
    qint64 day = 0;
    qint32 ms = 0;
    in >> day >> ms;
    if (day == std::numeric_limits<qint64>::min()) return;  // none
    const QDate date = QDate::fromJulianDay(day);
    const QTime time = QTime::fromMSecsSinceStartOfDay(ms);
    // A day or millisecond count outside the QDate or QTime range (e.g. 86400000 ms) refuses the
    // whole blob rather than dropping only that date.
    if (!date.isValid() || !time.isValid()) {
      datesOk = false;
      return;
    }
    if (dateTimes) {
      const auto key = qMakePair(day, int(ms));
      auto it = dateTimes->constFind(key);
      if (it == dateTimes->cend()) it = dateTimes->insert(key, QDateTime(date, time));
      *t = *it;
    } else {
      *t = QDateTime(date, time);
    }
  };
  in >> h.hasPreamble >> h.sopClassUID >> h.sopInstanceUID >> h.modality >> h.patientName >>
      h.patientID >> h.patientSex >> h.patientBirthDate >> h.studyInstanceUID >> h.studyID >>
      h.studyDescription >> h.accessionNumber >> h.referringPhysician >> h.performingPhysician >>
      h.institutionName;
  dateTime(&h.studyDate);
  in >> h.seriesInstanceUID >> h.seriesDescription >> seriesNumber;
  dateTime(&h.seriesDate);
  in >> instanceNumber;
  dateTime(&h.instanceDate);
  in >> frames >> rows >> columns >> h.hasSliceLocation >> h.sliceLocation;
  if (!datesOk) return false;
  // A short blob leaves the status not Ok, and trailing bytes fail atEnd; either way the row is
  // refused.
  if (in.status() != QDataStream::Ok || !in.atEnd()) return false;
  // The UIDs name files and folders: only what the header reader would have accepted.
  for (const QString* uid : {&h.sopInstanceUID, &h.studyInstanceUID, &h.seriesInstanceUID})
    if (!DicomHeaderReader::isValidUID(*uid)) return false;
  h.seriesNumber = seriesNumber;
  h.instanceNumber = instanceNumber;
  // A count of zero or below becomes 1.
  h.numberOfFrames = frames > 0 ? frames : 1;
  h.rows = rows;
  h.columns = columns;
  *header = std::move(h);
  return true;
}

DicomIndexStore::Loaded DicomIndexStore::load(const QString& path) {
  Loaded loaded;
  struct stat st;
  // No file yet: kept stays false and no set-aside path is given.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return loaded;  // none yet
  // SQLite would write through a link, or into a file someone else can change under us.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    loaded.setAsidePath =
        setAside(path, S_ISLNK(st.st_mode)    ? QStringLiteral("a link")
                       : !S_ISREG(st.st_mode) ? QStringLiteral("not a file")
                                              : QStringLiteral("another user's file"));
    return loaded;
  }
  // Without the driver the file is left in place and nothing is loaded.
  if (!sqliteAvailable()) return loaded;

  const QString name = connectionName("read");
  QString why;
  {
    // The enclosing braces end db and q before removeDatabase, which wants no handle to the
    // connection still alive.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (!db.open()) {
      why = db.lastError().text();
    } else {
      QSqlQuery q(db);
      q.setForwardOnly(true);
      int applicationId = -1, version = -1, tables = -1;
      // A value stays -1 when its query fails, which the tests below report.
      if (exec(q, QStringLiteral("PRAGMA application_id")) && q.next())
        applicationId = q.value(0).toInt();
      if (exec(q, QStringLiteral("PRAGMA user_version")) && q.next()) version = q.value(0).toInt();
      if (exec(q, QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next())
        tables = q.value(0).toInt();
      // The tests run in order: unreadable, then a blank database (id 0, no tables), which is
      // neither read nor set aside and is left for the writer to set up, then a foreign id, then
      // another layout.
      if (applicationId < 0 || version < 0 || tables < 0) {
        why = q.lastError().text().isEmpty() ? QStringLiteral("not an SQLite file")
                                             : q.lastError().text();
      } else if (applicationId == 0 && tables == 0) {
        // An empty file (a first write that never happened): nothing to read, nothing to keep.
      } else if (applicationId != kApplicationId) {
        why = QStringLiteral("another program's file");
      } else if (version != kLayoutVersion) {
        why = QStringLiteral("layout %1, not %2").arg(version).arg(kLayoutVersion);
      } else if (!reserveRows(q, &loaded.rows) ||
                 !exec(
                     q,
                     QStringLiteral(
                         "SELECT path, size, mtime, ctime, inode, readable, header FROM files"))) {
        why = q.lastError().text();
      } else {
        std::vector<QByteArray> blobs;
        blobs.reserve(loaded.rows.capacity());
        // Each blob sits at its row's index, empty for unreadable rows, as decodeRows expects one
        // blob per row.
        while (q.next()) {
          DicomIndexRow row;
          row.path = q.value(0).toString();
          row.stamp = {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(),
                       q.value(4).toULongLong()};
          row.readable = q.value(5).toBool();
          blobs.push_back(row.readable ? q.value(6).toByteArray() : QByteArray());
          loaded.rows.push_back(std::move(row));
        }
        const qsizetype refused = decodeRows(loaded.rows, blobs);
        // An error while stepping through the result discards every row and sets the file aside.
        if (q.lastError().isValid()) {
          why = q.lastError().text();
          loaded.rows.clear();
        } else {
          // kept is true even when rows were dropped; only the dropped rows' files are read again.
          loaded.kept = true;
          if (refused > 0)
            N2LogError(QStringLiteral("%1 rows of the database index were not usable; their "
                                      "files are read again")
                           .arg(refused));
        }
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  if (!why.isEmpty()) loaded.setAsidePath = setAside(path, why);
  return loaded;
}

DicomIndexStore::DicomIndexStore(const QString& path) : m_path(path) {
  // The writer opens its own connection on its own thread; commands queued before it is ready
  // simply wait.
  m_thread = std::thread([this] { run(); });
}

DicomIndexStore::~DicomIndexStore() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the mutex so the writer's wait cannot miss it; the writer drains everything queued
    // before it exits, so join returns only afterwards.
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void DicomIndexStore::put(QList<DicomIndexRow> rows) {
  // An empty list queues nothing, whereas replaceAll with an empty list still queues and so
  // empties the table.
  if (rows.isEmpty()) return;
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({Command::Put, std::move(rows), {}});
  }
  m_wake.notify_all();
}

void DicomIndexStore::remove(QStringList paths) {
  if (paths.isEmpty()) return;
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({Command::Remove, {}, std::move(paths)});
  }
  m_wake.notify_all();
}

void DicomIndexStore::replaceAll(QList<DicomIndexRow> rows) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({Command::ReplaceAll, std::move(rows), {}});
  }
  m_wake.notify_all();
}

void DicomIndexStore::flush() {
  std::unique_lock lock(m_mutex);
  // m_busy covers the time between the writer taking a batch and finishing it, so an empty queue
  // alone does not end the wait.
  m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void DicomIndexStore::run() {
  const QString name = connectionName("write");
  {
    const bool usable = sqliteAvailable();
    QSqlDatabase db;
    bool ready = false;
    if (usable) {
      db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(m_path);
      if (db.open()) {
        QSqlQuery q(db);
        // The index is a cache of the files: a write lost in a crash is only read again.
        ready = exec(q, QStringLiteral("PRAGMA journal_mode=WAL")) &&
                exec(q, QStringLiteral("PRAGMA synchronous=NORMAL")) &&
                exec(q, QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId)) &&
                exec(q, QStringLiteral("PRAGMA user_version=%1").arg(kLayoutVersion)) &&
                exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS files (path TEXT PRIMARY KEY, "
                                       "size INTEGER, mtime INTEGER, ctime INTEGER, inode "
                                       "INTEGER, readable INTEGER, header BLOB) WITHOUT ROWID"));
        if (!ready)
          N2LogError(QStringLiteral("the database index %1 cannot be written: %2")
                         .arg(m_path, q.lastError().text()));
      } else {
        N2LogError(QStringLiteral("the database index %1 cannot be opened: %2")
                       .arg(m_path, db.lastError().text()));
      }
    }
    QSqlQuery insert, erase, clear;
    if (ready) {
      insert = QSqlQuery(db);
      erase = QSqlQuery(db);
      clear = QSqlQuery(db);
      insert.prepare(QStringLiteral(
          "INSERT OR REPLACE INTO files (path, size, mtime, ctime, inode, readable, header) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)"));
      erase.prepare(QStringLiteral("DELETE FROM files WHERE path = ?"));
      clear.prepare(QStringLiteral("DELETE FROM files"));
    }
    bool failed = false;
    for (;;) {
      std::deque<Command> batch;
      {
        std::unique_lock lock(m_mutex);
        // Reported idle before sleeping, so a flush waiting on the previous batch wakes now.
        m_busy = false;
        m_idle.notify_all();
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Only a stop with an empty queue ends the loop; a stop with pending commands gets one
        // more pass.
        if (m_queue.empty()) break;  // stopped, all written
        batch.swap(m_queue);
        m_busy = true;
      }
      // Without a usable database, batches are still taken and dropped, so flush still returns.
      if (!ready) continue;
      // One transaction per drained batch, applied in queue order, so a Remove queued after a Put
      // of the same path wins.
      bool ok = db.transaction();
      for (const Command& c : batch) {
        // Clearing and inserting share the transaction, so the table is never committed empty in
        // between.
        if (c.kind == Command::ReplaceAll) ok = ok && clear.exec();
        for (const DicomIndexRow& row : c.rows) {
          insert.bindValue(0, row.path);
          insert.bindValue(1, row.stamp.size);
          insert.bindValue(2, row.stamp.mtimeNs);
          insert.bindValue(3, row.stamp.ctimeNs);
          // SQLite integers are signed 64-bit, so the unsigned inode is bound as qint64.
          insert.bindValue(4, qint64(row.stamp.inode));
          insert.bindValue(5, row.readable ? 1 : 0);
          insert.bindValue(6, row.readable ? encodeHeader(row.header) : QByteArray());
          // Once ok is false, the short-circuit skips every later statement and the batch is
          // rolled back below.
          ok = ok && insert.exec();
        }
        for (const QString& path : c.paths) {
          erase.bindValue(0, path);
          ok = ok && erase.exec();
        }
      }
      ok = ok && db.commit();
      if (!ok) {
        // A rolled-back batch is not retried; its files are read again on a later run.
        db.rollback();
        // Once per writer: the files stay the truth, what is not written is read again.
        if (!failed)
          N2LogError(QStringLiteral("the database index %1 could not be written: %2")
                         .arg(m_path, db.lastError().text().isEmpty() ? insert.lastError().text()
                                                                      : db.lastError().text()));
        failed = true;
      }
    }
    // The statements are released before close so none still holds the connection.
    insert = QSqlQuery();
    erase = QSqlQuery();
    clear = QSqlQuery();
    if (db.isOpen()) db.close();
  }
  if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
  std::lock_guard lock(m_mutex);
  // Marks the writer idle one last time and wakes any flush still waiting.
  m_busy = false;
  m_idle.notify_all();
}
