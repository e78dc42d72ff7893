#include "DicomIndexStore.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QThread>
#include <QTimeZone>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "host/SafeFile.h"

namespace {

// "CRVX": tells our index from any other SQLite file.
constexpr int kApplicationId = 0x43525658;
// The layout of the table and of the header blob. The blob's version also stands for how its
// texts were read: rows of an older reading (3: names in every character set, in their one
// display form; 4: dates and times with the data set's offset from UTC; 5: how the instance's
// date and time were placed in time, local times the clocks skipped placed after the gap; 6: the
// Patient Name's own bytes and character set; 7: the instance's date and time taken only when
// they are a moment, else kept as written) are not used, and their files are read again.
constexpr int kLayoutVersion = 1;
constexpr quint8 kHeaderVersion = 7;
// A date and time without an offset from UTC (local time).
constexpr qint32 kLocalTime = std::numeric_limits<qint32>::min();

qint64 nanosecondsOf(const struct timespec& t) {
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

DicomFileStamp stampOf(const struct stat& st) {
  return {qint64(st.st_size), nanosecondsOf(st.st_mtim), nanosecondsOf(st.st_ctim),
          quint64(st.st_ino)};
}

// A row's path (UTF-8): names of the data folder's tree only (nothing hidden, no way up or out).
bool isRelativeDataPath(QByteArrayView path) {
  if (path.isEmpty() || path.front() == '/' || path.back() == '/') return false;
  bool nameStarts = true;
  for (const char c : path) {
    if (c == '\0' || (nameStarts && (c == '.' || c == '/'))) return false;
    nameStarts = c == '/';
  }
  return true;
}

// A hidden file an interrupted SafeFile write left in the folder: listed in `temporary`.
void noteTemporary(int dirFd, const char* name, const QString& prefix,
                   std::vector<DicomFolderFile>* temporary) {
  const size_t length = std::strlen(name);
  if (temporary == nullptr || length < 6 || std::strcmp(name + length - 5, ".part") != 0) return;
  const QString decoded = QFile::decodeName(name);
  if (!SafeFile::isTemporaryName(decoded)) return;
  struct stat st;
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  temporary->push_back(
      {prefix.isEmpty() ? decoded : prefix + QLatin1Char('/') + decoded, stampOf(st)});
}

void walk(int dirFd, const QString& prefix, const QString& dataDir,
          std::vector<DicomFolderFile>& out, QStringList* links,
          std::vector<DicomFolderFile>* temporary) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') {  // hidden, "." and ".."
      noteTemporary(dirFd, entry->d_name, prefix, temporary);
      continue;
    }
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const QString name = QFile::decodeName(entry->d_name);
    const QString relative = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
    if (S_ISLNK(st.st_mode)) {
      const QString link = dataDir + QLatin1Char('/') + relative;
      if (links)
        links->append(link);
      else
        N2LogError(QStringLiteral("not indexed, a link in the data folder: ") + link);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub =
          ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) walk(sub, relative, dataDir, out, links, temporary);
    } else if (S_ISREG(st.st_mode)) {
      out.push_back({relative, stampOf(st)});
    }
  }
  ::closedir(dir);
}

// Renames the index file (or whatever stands in its place) and SQLite's files beside it out of
// the way; the new name. A file that cannot be renamed is removed; a folder that cannot be is
// left as it is (it may hold what someone put there): "" then, and no index is kept.
QString setAside(const QString& path, const QString& why, bool isFolder) {
  const QFileInfo fi(path);
  const QString base = fi.completeBaseName() + QStringLiteral(" set aside ") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
  QString moved, error;
  for (int attempt = 0; attempt < 100 && moved.isEmpty(); ++attempt) {
    const QString to = SafeFile::freeName(fi.absolutePath(), base, suffix);
    // A rename that never replaces: a folder too, which a link cannot move.
    if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                    QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0) {
      moved = to;
    } else if (errno != EEXIST) {
      error = qt_error_string(errno);
      // A file system without such renames: a file is still moved by a link.
      if (!isFolder && SafeFile::moveNoReplace(path, to, &error)) moved = to;
      if (moved.isEmpty() && (isFolder || !QFileInfo(to).exists())) break;
    }
  }
  const bool removed = moved.isEmpty() && !isFolder && QFile::remove(path);
  for (const char* companion : {"-wal", "-shm", "-journal"}) {
    const QString from = path + QLatin1String(companion);
    if (!QFileInfo(from).exists() && !QFileInfo(from).isSymLink()) continue;
    if (moved.isEmpty() || !SafeFile::moveNoReplace(from, moved + QLatin1String(companion)))
      QFile::remove(from);
  }
  if (moved.isEmpty() && !removed) {
    n2::logLine(QStringLiteral("***** the database index %1 cannot be used (%2), and it cannot be "
                               "set aside (%3): no index is kept, and every opening reads the "
                               "files again until it is moved away")
                    .arg(path, why, error.isEmpty() ? QStringLiteral("unknown error") : error));
    return QString();
  }
  n2::logLine(QStringLiteral("***** the database index %1 cannot be used (%2); %3 it is made "
                             "again from the files")
                  .arg(path, why,
                       removed ? QStringLiteral("removed;")
                               : QStringLiteral("set aside as %1;").arg(moved)));
  return removed ? path : moved;
}

}  // namespace

bool stampOfFile(const QString& path, DicomFileStamp* stamp) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *stamp = stampOf(st);
  return true;
}

std::vector<DicomFolderFile> walkDataFolder(const QString& dataDir, QStringList* links,
                                            std::vector<DicomFolderFile>* temporaryFiles) {
  std::vector<DicomFolderFile> out;
  const int fd = ::open(QFile::encodeName(dataDir).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return out;
  // The first level here (one folder per study), the folders below it on a few threads: the
  // walk is one stat per file, which the kernel answers side by side.
  std::vector<QString> folders;
  {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return out;
    }
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') {
        noteTemporary(::dirfd(dir), entry->d_name, QString(), temporaryFiles);
        continue;
      }
      struct stat st;
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const QString name = QFile::decodeName(entry->d_name);
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(name);
      } else if (S_ISLNK(st.st_mode)) {
        const QString link = dataDir + QLatin1Char('/') + name;
        if (links)
          links->append(link);
        else
          N2LogError(QStringLiteral("not indexed, a link in the data folder: ") + link);
      } else if (S_ISREG(st.st_mode)) {
        out.push_back({name, stampOf(st)});
      }
    }
    struct Part {
      std::vector<DicomFolderFile> files;
      QStringList links;
      std::vector<DicomFolderFile> temporary;
    };
    const size_t threads = std::clamp<size_t>(
        folders.size() / 8, 1, size_t(std::clamp(QThread::idealThreadCount(), 1, 4)));
    std::vector<Part> parts(threads);
    std::atomic<size_t> next{0};
    const auto work = [&](Part& part) {
      for (size_t i = next++; i < folders.size(); i = next++) {
        const int sub = ::openat(::dirfd(dir), QFile::encodeName(folders[i]).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0)
          walk(sub, folders[i], dataDir, part.files, &part.links,
               temporaryFiles ? &part.temporary : nullptr);
      }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work, std::ref(parts[t]));
    work(parts[0]);
    for (std::thread& h : helpers) h.join();
    ::closedir(dir);
    size_t total = out.size();
    for (const Part& part : parts) total += part.files.size();
    out.reserve(total);
    for (Part& part : parts) {
      std::move(part.files.begin(), part.files.end(), std::back_inserter(out));
      if (temporaryFiles)
        std::move(part.temporary.begin(), part.temporary.end(),
                  std::back_inserter(*temporaryFiles));
      for (const QString& link : std::as_const(part.links)) {
        if (links)
          links->append(link);
        else
          N2LogError(QStringLiteral("not indexed, a link in the data folder: ") + link);
      }
    }
  }
  return out;
}

QByteArray DicomIndexStore::encodeHeader(const DicomHeaderFields& h) {
  QByteArray blob;
  QDataStream out(&blob, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  // Dates and times as the header's wall-clock values and their offset from UTC (or local
  // time): a stream of a QDateTime converts through the time zone both ways.
  const auto dateTime = [&out](const QDateTime& t) {
    out << qint64(t.isValid() ? t.date().toJulianDay() : std::numeric_limits<qint64>::min())
        << qint32(t.isValid() ? t.time().msecsSinceStartOfDay() : 0)
        << qint32(t.isValid() && t.timeSpec() != Qt::LocalTime ? t.offsetFromUtc() : kLocalTime);
  };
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
      << h.sliceLocation << quint8(h.instanceTimeReading) << h.unreadableOffset
      << h.patientNameBytes << h.specificCharacterSet << h.unreadableMoment;
  return blob;
}

// The header blob is what QDataStream (version Qt_6_4, big-endian) writes for encodeHeader()'s
// values; it is read here without a stream. A text or date equal to the same field of the row
// read before (rows come in path order, so mostly from the same series) is taken from that row
// without decoding it again, and shares its memory.
class DicomIndexStore::Decoder::Reader {
 public:
  Reader(const char* data, size_t size) : m_at(data), m_end(data + size) {}
  bool ok() const { return m_ok; }
  bool atEnd() const { return m_at == m_end; }

  template <typename T>
  T number() {
    if (size_t(m_end - m_at) < sizeof(T)) return fail(), T{};
    const T value = qFromBigEndian<T>(m_at);
    m_at += sizeof(T);
    return value;
  }
  bool boolean() { return number<qint8>() != 0; }
  double real() { return std::bit_cast<double>(number<quint64>()); }

  // A QString as the stream writes it: its size in bytes (0xffffffff for a null one), then UTF-16.
  void text(Decoder::Slot& slot, QString* out) {
    const quint32 bytes = number<quint32>();
    if (!m_ok) return;
    if (bytes == 0xffffffff) {
      *out = QString();
      return;
    }
    if ((bytes & 1) != 0 || size_t(m_end - m_at) < bytes) return fail();
    if (!sameAsBefore(slot, bytes)) {
      QString value(qsizetype(bytes / 2), Qt::Uninitialized);
      char16_t* to = reinterpret_cast<char16_t*>(value.data());
      for (quint32 i = 0; i < bytes / 2; ++i) to[i] = qFromBigEndian<quint16>(m_at + 2 * i);
      slot.value = bytes == 0 ? QStringLiteral("") : value;
      slot.checked = -1;
    }
    m_at += bytes;
    *out = slot.value;
  }
  // A QByteArray as the stream writes it: its size (0xffffffff for a null one), then the bytes.
  void bytes(Decoder::Slot& slot, QByteArray* out) {
    const quint32 size = number<quint32>();
    if (!m_ok) return;
    if (size == 0xffffffff) {
      *out = QByteArray();
      return;
    }
    if (size_t(m_end - m_at) < size) return fail();
    if (!sameAsBefore(slot, size)) slot.data = QByteArray(m_at, qsizetype(size));
    m_at += size;
    *out = slot.data;
  }
  // A QDate: its Julian day.
  void date(Decoder::Slot& slot, QDate* out) {
    if (size_t(m_end - m_at) < 8) return fail();
    if (!sameAsBefore(slot, 8)) slot.date = QDate::fromJulianDay(qFromBigEndian<qint64>(m_at));
    m_at += 8;
    *out = slot.date;
  }
  // A wall-clock date and time as encodeHeader() writes it (Julian day, milliseconds of the day,
  // offset from UTC in seconds or kLocalTime; the lowest day for none). False when it is no date
  // and time.
  bool dateTime(Decoder::Slot& slot, QDateTime* out) {
    constexpr size_t kSize = 16;
    if (size_t(m_end - m_at) < kSize) return fail(), false;
    if (!sameAsBefore(slot, kSize)) {
      const qint64 day = qFromBigEndian<qint64>(m_at);
      const qint32 ms = qFromBigEndian<qint32>(m_at + 8);
      const qint32 offset = qFromBigEndian<qint32>(m_at + 12);
      slot.dateTime = QDateTime();
      slot.checked = 1;
      if (day != std::numeric_limits<qint64>::min()) {
        const QDate date = QDate::fromJulianDay(day);
        const QTime time = QTime::fromMSecsSinceStartOfDay(ms);
        // Making a date and time asks the time zone: once per value.
        if (!date.isValid() || !time.isValid())
          slot.checked = 0;
        else if (offset == kLocalTime)
          slot.dateTime = QDateTime(date, time);
        else if (offset >= -14 * 3600 && offset <= 14 * 3600)
          slot.dateTime = QDateTime(date, time, QTimeZone(offset));
        else
          slot.checked = 0;
      }
    }
    m_at += kSize;
    *out = slot.dateTime;
    return slot.checked == 1;
  }

 private:
  void fail() {
    m_ok = false;
    m_at = m_end;
  }
  // Whether the next `bytes` bytes are the slot's last ones; remembers them when not (the blob
  // they were in may be gone by the next row).
  bool sameAsBefore(Decoder::Slot& slot, size_t bytes) {
    if (slot.known && slot.bytes.size() == bytes &&
        std::memcmp(slot.bytes.data(), m_at, bytes) == 0)
      return true;
    slot.bytes.assign(m_at, bytes);
    slot.known = true;
    return false;
  }

  const char* m_at;
  const char* m_end;
  bool m_ok = true;
};

bool DicomIndexStore::Decoder::decode(const char* blob, size_t size, DicomHeaderFields* header) {
  Reader in(blob, size);
  if (in.number<quint8>() != kHeaderVersion) return false;
  DicomHeaderFields h;
  Slot* slot = m_slots;
  h.hasPreamble = in.boolean();
  for (QString* text : {&h.sopClassUID, &h.sopInstanceUID, &h.modality, &h.patientName,
                        &h.patientID, &h.patientSex})
    in.text(*slot++, text);
  in.date(*slot++, &h.patientBirthDate);
  Slot& studyUID = *slot;
  for (QString* text : {&h.studyInstanceUID, &h.studyID, &h.studyDescription, &h.accessionNumber,
                        &h.referringPhysician, &h.performingPhysician, &h.institutionName})
    in.text(*slot++, text);
  bool dates = in.dateTime(*slot++, &h.studyDate);
  Slot& seriesUID = *slot;
  in.text(*slot++, &h.seriesInstanceUID);
  in.text(*slot++, &h.seriesDescription);
  h.seriesNumber = in.number<qint32>();
  dates = in.dateTime(*slot++, &h.seriesDate) && dates;
  h.instanceNumber = in.number<qint32>();
  dates = in.dateTime(*slot++, &h.instanceDate) && dates;
  const qint32 frames = in.number<qint32>();
  h.numberOfFrames = frames > 0 ? frames : 1;
  h.rows = in.number<qint32>();
  h.columns = in.number<qint32>();
  h.hasSliceLocation = in.boolean();
  h.sliceLocation = in.real();
  const quint8 reading = in.number<quint8>();
  h.instanceTimeReading = DicomHeaderFields::TimeReading(reading);
  in.text(*slot++, &h.unreadableOffset);
  in.bytes(*slot++, &h.patientNameBytes);
  in.text(*slot++, &h.specificCharacterSet);
  in.text(*slot++, &h.unreadableMoment);
  if (!in.ok() || !in.atEnd() || !dates ||
      reading > quint8(DicomHeaderFields::TimeReading::UnreadableMoment))
    return false;
  // The UIDs name files and folders: only what the header reader would have accepted (the
  // study's and series' are checked once while they repeat).
  for (Slot* uid : {&studyUID, &seriesUID})
    if (uid->checked < 0) uid->checked = DicomHeaderReader::isValidUID(uid->value) ? 1 : 0;
  if (studyUID.checked == 0 || seriesUID.checked == 0 ||
      !DicomHeaderReader::isValidUID(h.sopInstanceUID))
    return false;
  *header = std::move(h);
  return true;
}

bool DicomIndexStore::decodeHeader(const QByteArray& blob, DicomHeaderFields* header) {
  Decoder decoder;
  return decoder.decode(blob.constData(), size_t(blob.size()), header);
}

namespace {

// Why SQLite could not read the file (`db` open, or null with the result `rc`); `fileAtFault` is
// cleared when the disk is: a full one (SQLite writes beside the file to read it), or one that
// fails to read or write.
QString readFailure(sqlite3* db, int rc, bool* fileAtFault) {
  const int code = (db != nullptr ? sqlite3_extended_errcode(db) : rc) & 0xff;
  const int system = db != nullptr ? sqlite3_system_errno(db) : 0;
  const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  if (code == SQLITE_FULL || system == ENOSPC || system == EDQUOT) {
    *fileAtFault = false;
    return QStringLiteral("the disk holding it is full (%1)")
        .arg(qt_error_string(system != 0 ? system : ENOSPC));
  }
  if (code == SQLITE_IOERR) {
    *fileAtFault = false;
    return system != 0 ? QStringLiteral("%1: %2").arg(message, qt_error_string(system)) : message;
  }
  return message;
}

// The rows of the files table; `why` says what went wrong when it could not be read, and
// `fileAtFault` whether the file is (else the disk is).
bool readRows(const QString& path, const DicomIndexStore::RowVisitor& visitor,
              DicomIndexStore::Loaded* loaded, QString* why, bool* fileAtFault) {
  sqlite3* db = nullptr;
  const QByteArray file = QFile::encodeName(path);
  int rc =
      sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  const auto failed = [&] {
    *why = readFailure(db, rc, fileAtFault);
    sqlite3_close(db);
    return false;
  };
  if (rc != SQLITE_OK) return failed();
  const auto number = [db](const char* sql, qint64* value) {
    sqlite3_stmt* q = nullptr;
    bool ok =
        sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW;
    if (ok) *value = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    return ok;
  };
  qint64 applicationId = 0, version = 0, tables = 0;
  if (!number("PRAGMA application_id", &applicationId) ||
      !number("PRAGMA user_version", &version) ||
      !number("SELECT count(*) FROM sqlite_master", &tables)) {
    if (sqlite3_errcode(db) == SQLITE_NOTADB) {
      *why = QStringLiteral("not an SQLite file");
      sqlite3_close(db);
      return false;
    }
    return failed();
  }
  if (applicationId == 0 && tables == 0) {
    // An empty file (a first write that never happened): nothing to read, nothing to keep.
    sqlite3_close(db);
    return true;
  }
  if (applicationId != kApplicationId) {
    *why = QStringLiteral("another program's file");
    sqlite3_close(db);
    return false;
  }
  if (version != kLayoutVersion) {
    *why = QStringLiteral("layout %1, not %2").arg(version).arg(kLayoutVersion);
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT path, size, mtime, ctime, inode, readable, header FROM files",
                         -1, &q, nullptr) != SQLITE_OK)
    return failed();
  // Rows that are not usable are passed over (their files, if there, are read again).
  DicomIndexStore::Decoder decoder;
  DicomHeaderFields header;
  qsizetype refused = 0;
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
    const QByteArrayView path(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                              sqlite3_column_bytes(q, 0));
    if (!isRelativeDataPath(path)) {
      ++refused;
      continue;
    }
    const DicomFileStamp stamp{sqlite3_column_int64(q, 1), sqlite3_column_int64(q, 2),
                               sqlite3_column_int64(q, 3), quint64(sqlite3_column_int64(q, 4))};
    // Decoded before it is asked for: a row that is not usable never answers for its file (the
    // visitor takes the file for matched when it wants the row).
    const bool readable = sqlite3_column_int64(q, 5) != 0;
    if (readable) {
      const char* blob = static_cast<const char*>(sqlite3_column_blob(q, 6));
      if (blob == nullptr || !decoder.decode(blob, size_t(sqlite3_column_bytes(q, 6)), &header)) {
        ++refused;
        continue;
      }
    }
    if (!visitor.wanted(path, stamp)) continue;
    visitor.take(path, stamp, readable ? &header : nullptr);
  }
  sqlite3_finalize(q);
  if (rc != SQLITE_DONE) return failed();
  sqlite3_close(db);
  loaded->kept = true;
  if (refused > 0 && visitor.logRefused)
    N2LogError(QStringLiteral("%1 rows of the database index were not usable; their "
                              "files are read again")
                   .arg(refused));
  return true;
}

}  // namespace

DicomIndexStore::Loaded DicomIndexStore::load(const QString& path, const RowVisitor& visitor) {
  Loaded loaded;
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return loaded;  // none yet
  // SQLite would write through a link, or into a file someone else can change under us.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    const bool folder = S_ISDIR(st.st_mode);
    loaded.setAsidePath = setAside(path,
                                   S_ISLNK(st.st_mode)    ? QStringLiteral("a link")
                                   : folder               ? QStringLiteral("a folder, not a file")
                                   : !S_ISREG(st.st_mode) ? QStringLiteral("not a file")
                                                          : QStringLiteral("another user's file"),
                                   folder);
    loaded.refused = loaded.setAsidePath.isEmpty();
    return loaded;
  }
  QString why;
  bool fileAtFault = true;
  if (!readRows(path, visitor, &loaded, &why, &fileAtFault)) {
    loaded.kept = false;
    if (!fileAtFault) {
      // The index may be whole: it is kept for the next opening, and this one reads the files.
      n2::logLine(QStringLiteral("***** the database index %1 cannot be read: %2; it is kept as "
                                 "it is, and the files are read again")
                      .arg(path, why));
      return loaded;
    }
    loaded.setAsidePath = setAside(path, why.isEmpty() ? QStringLiteral("unreadable") : why, false);
    loaded.refused = loaded.setAsidePath.isEmpty();
  }
  return loaded;
}

DicomIndexStore::DicomIndexStore(const QString& path) : m_path(path) {
  m_thread = std::thread([this] { run(); });
}

DicomIndexStore::~DicomIndexStore() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void DicomIndexStore::put(QList<DicomIndexRow> rows) {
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
  m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

namespace {

// The writer's connection: the file opened (made when missing) with the table, and the three
// statements it runs. Not ready when the file cannot be opened or set up (logged).
class IndexWriter {
 public:
  explicit IndexWriter(const QString& path) : m_path(path) {
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      N2LogError(QStringLiteral("the database index %1 cannot be opened: %2").arg(path, error()));
      return;
    }
    // Another connection (a reader) may hold the file a moment.
    sqlite3_busy_timeout(m_db, 5000);
    // The index is a cache of the files: a write lost in a crash is only read again.
    const QByteArray setUp =
        QStringLiteral(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA application_id=%1; "
            "PRAGMA user_version=%2; CREATE TABLE IF NOT EXISTS files (path TEXT PRIMARY KEY, "
            "size INTEGER, mtime INTEGER, ctime INTEGER, inode INTEGER, readable INTEGER, header "
            "BLOB) WITHOUT ROWID")
            .arg(kApplicationId)
            .arg(kLayoutVersion)
            .toUtf8();
    m_ready = sqlite3_exec(m_db, setUp.constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              prepare(
                  "INSERT OR REPLACE INTO files (path, size, mtime, ctime, inode, readable, "
                  "header) VALUES (?, ?, ?, ?, ?, ?, ?)",
                  &m_insert) &&
              prepare("DELETE FROM files WHERE path = ?", &m_erase) &&
              prepare("DELETE FROM files", &m_clear);
    if (!m_ready)
      N2LogError(QStringLiteral("the database index %1 cannot be written: %2").arg(path, error()));
  }
  ~IndexWriter() {
    for (sqlite3_stmt* q : {m_insert, m_erase, m_clear}) sqlite3_finalize(q);
    sqlite3_close(m_db);
  }
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;

  bool ready() const { return m_ready; }
  QString error() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
  }

  bool begin() { return exec("BEGIN"); }
  bool commit() { return exec("COMMIT"); }
  void rollback() { exec("ROLLBACK"); }
  bool clear() { return run(m_clear); }
  bool insert(const DicomIndexRow& row) {
    const QByteArray path = row.path.toUtf8();
    bool ok = sqlite3_bind_text(m_insert, 1, path.constData(), int(path.size()), SQLITE_STATIC) ==
                  SQLITE_OK &&
              sqlite3_bind_int64(m_insert, 2, row.stamp.size) == SQLITE_OK &&
              sqlite3_bind_int64(m_insert, 3, row.stamp.mtimeNs) == SQLITE_OK &&
              sqlite3_bind_int64(m_insert, 4, row.stamp.ctimeNs) == SQLITE_OK &&
              sqlite3_bind_int64(m_insert, 5, qint64(row.stamp.inode)) == SQLITE_OK &&
              sqlite3_bind_int(m_insert, 6, row.readable ? 1 : 0) == SQLITE_OK;
    // An unreadable file's row has no header (NULL).
    if (ok)
      ok = (row.readable ? sqlite3_bind_blob(m_insert, 7, row.header.constData(),
                                             int(row.header.size()), SQLITE_STATIC)
                         : sqlite3_bind_null(m_insert, 7)) == SQLITE_OK;
    return run(m_insert, ok);
  }
  bool erase(const QString& path) {
    const QByteArray bytes = path.toUtf8();
    return run(m_erase, sqlite3_bind_text(m_erase, 1, bytes.constData(), int(bytes.size()),
                                          SQLITE_STATIC) == SQLITE_OK);
  }

 private:
  bool prepare(const char* sql, sqlite3_stmt** q) {
    return sqlite3_prepare_v2(m_db, sql, -1, q, nullptr) == SQLITE_OK;
  }
  bool exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Steps `q` once (when its values were bound), then makes it ready for the next values.
  static bool run(sqlite3_stmt* q, bool bound = true) {
    const bool ok = bound && sqlite3_step(q) == SQLITE_DONE;
    sqlite3_reset(q);
    sqlite3_clear_bindings(q);
    return ok;
  }

  QString m_path;
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_insert = nullptr;
  sqlite3_stmt* m_erase = nullptr;
  sqlite3_stmt* m_clear = nullptr;
  bool m_ready = false;
};

}  // namespace

void DicomIndexStore::run() {
  {
    IndexWriter writer(m_path);
    bool failed = false;
    for (;;) {
      std::deque<Command> batch;
      {
        std::unique_lock lock(m_mutex);
        m_busy = false;
        m_idle.notify_all();
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) break;  // stopped, all written
        batch.swap(m_queue);
        m_busy = true;
      }
      if (!writer.ready()) continue;
      bool ok = writer.begin();
      for (const Command& c : batch) {
        if (c.kind == Command::ReplaceAll) ok = ok && writer.clear();
        for (const DicomIndexRow& row : c.rows) ok = ok && writer.insert(row);
        for (const QString& path : c.paths) ok = ok && writer.erase(path);
      }
      // The reason is taken before the rollback, which would replace it.
      const QString why = ok && writer.commit() ? QString() : writer.error();
      if (!why.isNull()) {
        writer.rollback();
        // Once per writer: the files stay the truth, what is not written is read again.
        if (!failed)
          N2LogError(
              QStringLiteral("the database index %1 could not be written: %2").arg(m_path, why));
        failed = true;
      }
    }
  }
  std::lock_guard lock(m_mutex);
  m_busy = false;
  m_idle.notify_all();
}
