#pragma once
// One import into the database (DicomDatabaseImport.cpp: the parts and their copies' flushes;
// DicomImportFile.cpp: one file; DicomImportMarks.cpp: the marks of imports cut short before).

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>

#include <sys/types.h>
#include <mutex>
#include <vector>

#include "DicomDatabaseParts.h"
#include "ImportJournal.h"

// What a journaled import did not store, by study: what its journal's end marks, and what it
// cannot show to be whole.
struct DicomDatabase::ImportLosses {
  QSet<QString> studies;      // of files not stored, or not on the disk
  bool everyStudy = false;    // a folder above the studies' folders is not on the disk
  bool unknownStudy = false;  // a file not stored whose study is not known (not read, a link, a
                              // path where nothing is): it may be a file of any study
};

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
  // What lstat said of it when it was found (of a file named by the caller, what stat said):
  // the list of files a journaled import found is told by these.
  qint64 size = 0, mtimeMs = 0;
  // What it held when a journaled import found it (ImportJournal::contentOf).
  quint64 content = 0;
};

namespace hostworkers {
class LongWork;
}

namespace dicomdatabase {

// A path made absolute and clean: as imports compare their sources and files.
QString cleanedPath(const QString& path);

// Whether the clean path `inner` is the folder `outer` or lies inside it.
bool folderHolds(const QString& outer, const QString& inner);

// The digest of the files to import (DicomDatabase::ImportFile) that lie in one of the clean
// paths `within` (every one when it is empty), each told by its clean path (`cleaned`, when
// given, holds them in the files' order), its size and its modification time.
template <class Files>
QByteArray listingDigest(const Files& files, const QStringList& within,
                         const std::vector<QString>* cleaned = nullptr) {
  QStringList lines;
  for (size_t i = 0; i < files.size(); ++i) {
    const QString path = cleaned != nullptr ? (*cleaned)[i] : cleanedPath(files[i].path);
    if (!within.isEmpty() && std::none_of(within.begin(), within.end(),
                                          [&](const QString& w) { return folderHolds(w, path); }))
      continue;
    lines << path + QLatin1Char('\t') + QString::number(files[i].size) + QLatin1Char('\t') +
                 QString::number(files[i].mtimeMs);
  }
  return ImportJournal::digestOf(std::move(lines));
}

// The copies an import wrote that are not on the disk yet, and the folders whose new entries are
// not: the system's own writers begin on the copies while the import goes on, and all are flushed
// together at the import's end (one flush after many writes costs far less than a flush after
// each), before the import's journal may say it ran to its end.
class DurableCopies {
 public:
  using Step = std::function<bool(DicomImportStep, const QString&)>;
  using Hook = std::function<int(DicomImportFlush, const QString&)>;
  // `dataFolder`: where the copies go. Its file system's write errors count from here on. Every
  // flush asked for goes through `hook` first, when given (DicomImportOptions::flushHook).
  DurableCopies(const QString& dataFolder, Hook hook);
  ~DurableCopies();
  DurableCopies(const DurableCopies&) = delete;
  DurableCopies& operator=(const DurableCopies&) = delete;

  void copied(const QString& path);
  void madeFolders(const QStringList& folders);
  // Flushes every copy, then every folder that holds one or a folder made, each step told to
  // `step` (false from it stops here: false, `stopped` set). A copy or folder that cannot be
  // flushed is logged and named in `failed`.
  bool flush(const Step& step, bool* stopped, QStringList* failed);

 private:
  void addFolder(const QString& folder);
  // Has the file system's writers write what the copies made so far left in memory, once they
  // hold kWrittenTogether bytes, on a thread of long work that waits for them, unless such a
  // writing is under way (the copies made meanwhile go with the next): the import goes on, and
  // the flush at its end finds most of it on the disk. Its own descriptor of the data folder, so
  // that the write errors the flush at the end asks about are still there to tell.
  void beginWriting();
  static constexpr qint64 kWrittenTogether = qint64(32) << 20;
  // Every copy on the disk at once: their file system flushed whole, its data written, then the
  // disk's cache flushed once (a flush of each copy asks the disk for one each: 2,000 copies took
  // 250 ms where this takes 30). When all the folders lie on the data folder's file system and
  // it met no write error since the import began; false otherwise, and each copy is then flushed
  // on its own, which names what failed.
  bool flushFileSystem();
  // Asks for one flush: the hook's answer when it gives one, else the system's. False with errno
  // set when it failed.
  bool ask(DicomImportFlush what, const QString& path);

  QString m_dataPath;
  Hook m_hook;
  int m_dataFolder = -1;  // opened as the import began, for the file system's write errors
  dev_t m_device = 0;
  QStringList m_copies;
  QStringList m_folders;
  QSet<QString> m_folderSet;
  std::shared_ptr<hostworkers::LongWork> m_writing;  // the last writing begun
  qint64 m_unwritten = 0;                            // the bytes copied since it began
};

}  // namespace dicomdatabase

// One import, in its steps. The files go in parts: the headers of a part (and the bytes they were
// read from, written as the copies) are read side by side on the host's worker threads, then the
// files are imported one by one in order, and the part's index rows written in one transaction;
// at the end every copy and its folders are flushed to the disk. Of more than one part, the next
// part is read (on a thread of this import) while one is imported. A cancel stops it before its
// next file; the fault hook stops it where it says.
struct DicomDatabase::Import {
  static constexpr qsizetype kPartFiles = 256;
  // The bytes of a part, and of a file read ahead. Each part's buffers are memory the system
  // maps and clears: parts of 32 MiB made an import of 2,000 images of 128 KiB take three times
  // as long as parts of 8 MiB.
  static constexpr qint64 kPartBytes = qint64(8) << 20;
  static constexpr qint64 kLargestReadAhead = qint64(8) << 20;
  static constexpr size_t kPartsAhead = 2;
  static constexpr int kProgressMs = 50;
  // The most bytes of buffers kept between imports.
  static constexpr qint64 kKeptBytes = qint64(64) << 20;

  // The buffers files are read into, taken again for later files: fresh memory for every file
  // cost the system more (its pages mapped, cleared and unmapped) than the reading itself.
  class Buffers {
   public:
    QByteArray take();
    void give(QByteArray&& b);

   private:
    std::mutex m_mutex;
    std::vector<QByteArray> m_free;
    qint64 m_freeBytes = 0;
  };

  struct Part {
    qsizetype first = 0, end = 0;
    std::vector<ImportRead> reads;
  };

  Import(DicomDatabase& database, const std::vector<ImportFile>& files,
         const ImportOptions& options, int patienceMs, DicomImportReport* report,
         ImportJournal* journal);

  // Imports every file (until a cancel or a stop), every copy flushed at the end.
  void run();
  qsizetype size() const { return qsizetype(files.size()); }
  // The fault hook's word on a step done: false (and `stopped`) when the import is to stop.
  bool stepDone(DicomImportStep step, const QString& path);

  // The parts (DicomDatabaseImport.cpp).
  Part readPart(qsizetype first) const;
  bool cancelAsked() const;
  void tellProgress(bool last);
  void importPart(Part& part);
  void flushCopies();
  void readAndImportInTurn();
  void readAheadAndImport();
  // Tells the journal what the files of `part` read ahead are (on the thread that read them).
  void noteRead(const Part& part) const;

  // One file (DicomImportFile.cpp): what it gave (added, skipped, failed, or waiting in the
  // incoming folder), and its record when it is one of the database.
  DicomImage* importFile(qsizetype index, ImportRead& read, ImportResult* result);
  // What the journal is told of file `index`, its header read (ImportJournal::noteRead): an
  // instance, or a file passed over on purpose (no file of any study). False for a file the
  // import would store but cannot read: it stays unknown.
  bool journalRecord(qsizetype index, bool readable, const DicomHeaderFields& h,
                     const QString& readPath, ImportJournal::FileRead* out) const;
  bool openSource(ImportSource& source);
  void readHeader(ImportSource& source, ImportRead& read);
  void unreadable(ImportSource& source, ImportResult* result);
  DicomImage* store(ImportSource& source, ImportResult* result);
  DicomImage* duplicate(ImportSource& source, const Claim& claim, ImportResult* result);
  QString place(ImportSource& source);
  // Not stored, and why: told to the report; `logLine` (when not empty) to the log, or the file
  // is set aside when it lies in the incoming folder.
  void notStored(const QString& path, DicomImportReport::Reason reason, const QString& detail,
                 const QString& study = {});
  DicomImage* refuse(const ImportSource& source, DicomImportReport::Reason reason,
                     const QString& detail, bool setAside);

  DicomDatabase& db;
  const std::vector<ImportFile>& files;
  const ImportOptions& options;
  const int patienceMs;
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
  dicomdatabase::DurableCopies durable{data, options.flushHook};
  QList<DicomIndexRow> rows;  // of the part being imported
  QList<DicomImage*> added;
  QSet<DicomImage*> seen;
  int done = 0;
  bool cancelled = false;
  bool stopped = false;    // the fault hook stopped it
  bool waiting = false;    // a file of the incoming folder is tried again later
  QStringList notFlushed;  // copies and folders that could not be flushed
  QElapsedTimer sinceProgress;
};
