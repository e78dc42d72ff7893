#pragma once
// The database's index kept between runs, and the walk that finds what changed since.
//
// One SQLite file (through Qt SQL) beside the data folder, with one row per file of the data
// folder: its path (relative to the data folder), what stat says of it (size, modification and
// change times, inode) and the header fields read from it, or that it could not be read. It is a
// cache of the files: a row counts only while its file is there with the same stamp; deleting the
// file loses nothing (the next open reads every header again and writes it anew).
//
// A file that cannot be read as our index (not SQLite, corrupt, another program's, a newer
// layout, or a link) is set aside: renamed beside itself with "set aside" and the time in its
// name, logged, and an empty index made in its place.
//
// Writes go through a thread of their own with its own connection, in one transaction per batch,
// so that callers on any thread only queue them. Without a SQLite driver (or an application
// object to load it) nothing is kept: load() answers no rows and writes are dropped, logged once.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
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
  bool readable = false;     // a header was read from the file
  DicomHeaderFields header;  // when readable
};

// A regular file found in the data folder.
struct DicomFolderFile {
  QString path;  // relative to the data folder
  DicomFileStamp stamp;
};

// Every regular file under `dataDir` (relative paths), with lstat's stamp. Names beginning with
// "." and empty files are passed over; links are never followed (each is logged as not indexed,
// or listed in `links` when given); other kinds of entries are passed over. One stat per entry,
// nothing read.
std::vector<DicomFolderFile> walkDataFolder(const QString& dataDir, QStringList* links = nullptr);
// lstat's stamp of one file; false when it is no regular file.
bool stampOfFile(const QString& path, DicomFileStamp* stamp);

class DicomIndexStore {
 public:
  struct Loaded {
    std::vector<DicomIndexRow> rows;
    bool kept = false;     // an index file was read (false: none yet, set aside, or no driver)
    QString setAsidePath;  // where an unusable index file went, when it did
  };
  // Reads the index file at `path`. An unusable one is set aside (logged) and no rows answered.
  static Loaded load(const QString& path);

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
  // Local dates and times made once per wall-clock value while a file is read (making one asks
  // the time zone).
  using DateTimes = QHash<QPair<qint64, int>, QDateTime>;
  static bool decodeHeader(const QByteArray& blob, DicomHeaderFields* header,
                           DateTimes* dateTimes = nullptr);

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
