#pragma once
// The database's index kept between runs, and the walk that finds what changed since.
//
// One SQLite file beside the data folder, with one row per file of the data
// folder: its path (relative to the data folder), what stat says of it (size, modification and
// change times, inode) and the header fields read from it, or that it could not be read. It is a
// cache of the files: a row counts only while its file is there with the same stamp; deleting the
// file loses nothing (the next open reads every header again and writes it anew).
//
// A file that cannot be read as our index (not SQLite, corrupt, another program's, a newer
// layout, a link, or a folder) is set aside: renamed beside itself with "set aside" and the time
// in its name, logged, and an empty index made in its place. A file that cannot be renamed is
// removed; a folder that cannot be is left where it is, logged, and no index is kept. One that
// cannot be read because of the disk (a full one: SQLite writes beside the file to read it, or
// a read or write error) is no damaged file: it is kept as it is, logged, and its rows not taken.
//
// Writes go through a thread of their own with its own connection, in one transaction per batch,
// so that callers on any thread only queue them. The file is read and written through SQLite's own
// interface.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/DicomHeaderReader.h"

// What stat tells of a file: a file whose stamp differs from its row's is read again.
struct DicomFileStamp {
  qint64 size = 0;
  qint64 mtimeNs = 0;
  qint64 ctimeNs = 0;
  quint64 inode = 0;
  bool operator==(const DicomFileStamp&) const = default;
};

struct DicomIndexRow {
  QString path;  // relative to the data folder, '/' between names
  DicomFileStamp stamp;
  bool readable = false;  // a header was read from the file
  QByteArray header;      // when readable: its fields as encodeHeader() writes them
};

// A regular file found in the data folder.
struct DicomFolderFile {
  QString path;  // relative to the data folder
  DicomFileStamp stamp;
};

// Every regular file under `dataDir` (relative paths), with lstat's stamp. Names beginning with
// "." and empty files are passed over; links are never followed (each is logged as not indexed,
// or listed in `links` when given); other kinds of entries are passed over. One stat per entry,
// nothing read. `temporaryFiles`, when given, receives the hidden regular files named as
// SafeFile's temporary files (what an interrupted write leaves), with their stamps.
std::vector<DicomFolderFile> walkDataFolder(const QString& dataDir, QStringList* links = nullptr,
                                            std::vector<DicomFolderFile>* temporaryFiles = nullptr);
// lstat's stamp of one file; false when it is no regular file.
bool stampOfFile(const QString& path, DicomFileStamp* stamp);

class DicomIndexStore {
 public:
  struct Loaded {
    bool kept = false;     // an index file was read whole (false: none yet, set aside, or not
                           // read for the disk's fault)
    QString setAsidePath;  // where an unusable index file went, when it did
    // What stands in the index file's place cannot be used and cannot be set aside (a folder
    // that cannot be renamed): no index is to be written there.
    bool refused = false;
  };
  // What load() does with the rows, in the file's order (by path, as bytes).
  struct RowVisitor {
    // Whether the usable row (its path and header checked) of the file at `path` (UTF-8,
    // relative to the data folder) with `stamp` is wanted.
    std::function<bool(QByteArrayView path, const DicomFileStamp& stamp)> wanted;
    // A wanted row, with its header (checked; null when the file could not be read). The header
    // is valid during the call.
    std::function<void(QByteArrayView path, const DicomFileStamp& stamp,
                       const DicomHeaderFields* header)>
        take;
    bool logRefused = true;  // log how many rows were not usable
  };
  // Reads the index file at `path`, row by row. An unusable one is set aside (logged); the rows
  // taken before the fault was found are then to be forgotten (kept is false).
  static Loaded load(const QString& path, const RowVisitor& visitor);

  // Starts the writer on the index file at `path` (made when missing).
  explicit DicomIndexStore(const QString& path);
  // Writes what is queued, then stops.
  ~DicomIndexStore();
  DicomIndexStore(const DicomIndexStore&) = delete;
  DicomIndexStore& operator=(const DicomIndexStore&) = delete;

  // Queued writes, in order: rows added or replaced (by path), rows removed, and every row
  // replaced by these.
  void put(QList<DicomIndexRow> rows);
  void remove(QStringList paths);
  void replaceAll(QList<DicomIndexRow> rows);
  // Waits until every queued write is done.
  void flush();

  // The serialized header fields (the row's blob), and back; false for a blob that is not one.
  static QByteArray encodeHeader(const DicomHeaderFields& header);
  static bool decodeHeader(const QByteArray& blob, DicomHeaderFields* header);
  // Decodes the blobs of many rows in a row: a text or date equal to the previous row's is not
  // decoded again, and shares its memory (rows of one series repeat most of their fields).
  class Decoder {
   public:
    bool decode(const char* blob, size_t size, DicomHeaderFields* header);

   private:
    class Reader;
    struct Slot {
      bool known = false;
      std::string bytes;  // the last value's bytes in its blob
      QString value;
      QByteArray data;
      QDate date;
      QDateTime dateTime;
      int checked = -1;  // a UID: -1 not yet checked, 0 not one, 1 one; a date: 0 invalid
    };
    Slot m_slots[23];
  };

 private:
  struct Command {
    enum Kind { Put, Remove, ReplaceAll } kind;
    QList<DicomIndexRow> rows;
    QStringList paths;
  };
  void run();

  QString m_path;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Command> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};
