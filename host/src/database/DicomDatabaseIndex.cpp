// The index of the database: the index file kept between runs, read at open against a walk of
// the data folder, and the files found new or changed since, read at once or in the background.
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "DicomDatabaseParts.h"
#include "DicomModules.h"
#include "HostWorkers.h"
#include "ImportJournal.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/Log.h"
#include "host/DicomImageIdentity.h"

using namespace dicomdatabase;

namespace {

// CPU time of the whole process so far (the debug lines of the opening).
qint64 processCpuMs() {
  struct timespec t;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct DataFileRead {
  bool readable = false;
  // Not read at all: the DICOM module cannot be loaded. Such a file says nothing of itself: it
  // is neither indexed nor noted unreadable, and keeps the row it has (none: read as new at the
  // next opening).
  bool notRead = false;
  DicomHeaderFields header;
  QByteArray row;  // the header as the index file keeps it (made where it was read)
  QString why;     // when unreadable
};

// The headers of `count` files of the data folder (`data`: its path with a final slash) into
// `reads`, read on the host's worker threads; the unreadable ones are logged in order on the
// calling thread. A file that holds another image than its place says it was stored as (written
// over since) is not taken: unreadable, with why.
void readDataFiles(const QString& data, const DicomFolderFile* files, size_t count,
                   DataFileRead* reads) {
  QString moduleError;
  if (count > 0 && !hostmodules::dicomModule(&moduleError)) {
    for (size_t i = 0; i < count; ++i) reads[i] = DataFileRead{false, true, {}, {}, moduleError};
    N2LogError(QStringLiteral("%1 of the data folder not read now (read at the next opening): %2")
                   .arg(counted(qsizetype(count), "file", "files"), moduleError));
    return;
  }
  hostworkers::parallelFor(
      count, 8,
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
          DataFileRead& r = reads[i];
          r.why.clear();
          r.readable = DicomHeaderReader::readFile(data + files[i].path, &r.header, &r.why);
          if (r.readable) {
            const DicomHeaderFields& h = r.header;
            r.why = storedAs(files[i].path)
                        .otherImage({h.patientID, h.studyInstanceUID, h.seriesInstanceUID,
                                     h.sopInstanceUID});
            r.readable = r.why.isEmpty();
          }
          if (r.readable) r.row = DicomIndexStore::encodeHeader(r.header);
        }
      },
      kHeaderReadingThreads);
  for (size_t i = 0; i < count; ++i)
    if (!reads[i].readable)
      N2LogError(QStringLiteral("not indexed, unreadable DICOM file %1: %2")
                     .arg(data + files[i].path, reads[i].why));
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
      taken.push_back({stamp, data + QString::fromUtf8(path), header != nullptr});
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
  // Whether every row taken has its file as it says (those that do not are `gone`). A row of a
  // file that could not be read indexed nothing: its file is read again when it changed, and
  // told when it is no longer there, without reading the index file again.
  bool everyRowMatches() {
    bool all = true;
    for (const Taken& t : taken) {
      if (match(QStringView(t.path).mid(data.size()), t.stamp) == kNone) {
        if (t.readable)
          all = false;
        else
          unreadableRows.removeOne(t.path);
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
    bool readable = true;
  };
  std::vector<Taken> taken;
  std::vector<FoundFile> documents;  // indexed after the images
  QStringList deferredLog;           // of the first reading, logged when it counts
  QStringList gone;                  // rows of files that are gone or changed (relative paths)
  QStringList unreadableRows;        // rows of files that could not be read (absolute paths)
  Hint hint;
  DicomIndexStore::RowVisitor visitor;

 private:
  static constexpr size_t kNone = size_t(-1);

  void take(const QString& path, const DicomHeaderFields* header, QStringList* log) {
    if (header == nullptr) {  // a file that could not be read: read again, to tell why
      unreadableRows << path;
      return;
    }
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
    unreadableRows.clear();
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
  // A stored file that could not be read is read again at every opening, as a changed one: its
  // study tells it, and why.
  for (const QString& path : std::as_const(opening.unreadableRows)) {
    DicomFolderFile file{path.mid(opening.data.size()), {}};
    if (stampOfFile(path, &file.stamp))
      changed.push_back(std::move(file));
    else
      opening.gone << file.path;  // gone since the walk
  }
  // A stored file no longer there as a file (removed, or a folder, a named pipe or a link in its
  // place) is told with its study as an unreadable one is, and its row stays, saying so, so that
  // every later opening tells it too, until a file is stored there again.
  QList<DicomIndexRow> goneRows;
  QStringList reread;
  {
    QSet<QString> changedPaths;
    for (const DicomFolderFile& file : changed) changedPaths.insert(file.path);
    for (const QString& relative : std::as_const(opening.gone)) {
      if (changedPaths.contains(relative)) {
        reread << relative;  // told once read, when it cannot be
        continue;
      }
      const QString why = n2::fm::whyNoRegularFile(opening.data + relative, false);
      if (why.isEmpty()) {  // a file since the walk: read as a changed one
        DicomFolderFile file{relative, {}};
        if (stampOfFile(opening.data + relative, &file.stamp)) changed.push_back(std::move(file));
        continue;
      }
      N2LogError(QStringLiteral("not indexed, a stored file that is no longer there, %1: %2")
                     .arg(opening.data + relative, why));
      noteUnreadableFile(relative, why, true);
      DicomIndexRow row;
      row.path = relative;
      goneRows.append(std::move(row));
    }
  }
  // Where something that cannot be set aside stands in the index file's place, no index is kept
  // (told): the files are read again at the next opening.
  if (!loaded.refused) {
    m_store = std::make_unique<DicomIndexStore>(indexFilePath());
    m_store->remove(std::move(reread));
    m_store->put(std::move(goneRows));
    for (const QString& path : std::exchange(m_refusedBeforeStore, {})) recordFile(path, nullptr);
  }
  readInterruptedImports();
  if (mode == OpenMode::ReadChangesNow)
    readChangedFilesNow(std::move(changed));
  else
    m_background->waiting = std::move(changed);
}

void DicomDatabase::readInterruptedImports() {
  // Imports cut short before: their studies are marked, those indexed now and those to come.
  for (DicomInterruptedImport& cut : ImportJournal::readLeft(m_baseDirPath)) {
    n2::logLine(QStringLiteral("***** the import of %1 started %2 %3: %4 it named marked "
                               "incomplete")
                    .arg(cut.sources.join(QStringLiteral(", ")), cut.started.toString(Qt::ISODate),
                         !cut.unreadable.isEmpty()
                             ? QStringLiteral("left a journal that cannot be read whole")
                         : cut.filesNotStored
                             ? (cut.diskFull ? QStringLiteral("did not store every file (the disk "
                                                              "holding the database was full)")
                                             : QStringLiteral("did not store every file"))
                         : cut.cancelled
                             ? QStringLiteral("did not run to its end (cancelled)")
                             : QStringLiteral("did not run to its end (the program ended during "
                                              "it)"),
                         counted(cut.studyInstanceUIDs.size(), "study", "studies")));
    // One that stored nothing marks nothing, yet is told (once) until it was.
    if (cut.studyInstanceUIDs.isEmpty() && cut.told && cut.goesOnceItMarksNothing())
      ImportJournal::remove(cut);
    else
      m_interrupted << std::move(cut);
  }
  markIncompleteStudies();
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
    for (size_t i = 0; i < count; ++i)
      if (!reads[i].notRead) rows.append(indexRow(changed[first + i], reads[i]));
    if (m_store) m_store->put(std::move(rows));
    for (size_t i = 0; i < count; ++i) {
      DataFileRead& r = reads[i];
      if (!r.readable) {
        if (r.notRead)
          noteFileNotRead(changed[first + i].path, r.why);
        else
          noteUnreadableFile(changed[first + i].path, r.why);
        continue;
      }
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
    n2::logLine(QStringLiteral("***** removed %1 of an interrupted write from the data folder: %2")
                    .arg(counted(removed.size(), "unfinished file", "unfinished files"),
                         removed.join(QStringLiteral(", "))));
}

std::vector<DicomDatabase::FoundFile> DicomDatabase::readDataFolder() {
  const QString data = dataDirPath() + QLatin1Char('/');
  std::vector<FoundFile> read;
  QList<DicomIndexRow> rows;
  const std::vector<DicomFolderFile> files = walkDataFolder(dataDirPath());
  std::vector<DataFileRead> reads = readDataFiles(data, files.data(), files.size());
  {
    std::lock_guard lock(m_mutex);
    m_unreadableFiles.clear();  // told again as found now
    m_filesNotRead = {};
  }
  for (size_t i = 0; i < files.size(); ++i) {
    DataFileRead& r = reads[i];
    if (r.notRead) {
      noteFileNotRead(files[i].path, r.why);
      continue;
    }
    rows.append(indexRow(files[i], r));
    if (r.readable)
      read.push_back({data + files[i].path, std::move(r.header)});
    else
      noteUnreadableFile(files[i].path, r.why);
  }
  if (m_store) m_store->replaceAll(std::move(rows));
  return read;
}

int DicomDatabase::filesWaitingToBeRead() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_background->started ? 0 : int(m_background->waiting.size());
}

bool DicomDatabase::changedFilesPending() const {
  if (!isLoaded()) return true;
  std::lock_guard lock(m_mutex);
  return m_background->reading || (!m_background->started && !m_background->waiting.empty());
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
    m_background->reading = !files.empty();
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
      if (!r.notRead) rows.append(indexRow(files[i], r));
      if (r.readable)
        found.push_back({data + files[i].path, std::move(r.header)});
      else if (r.notRead)
        noteFileNotRead(files[i].path, r.why);
      else
        noteUnreadableFile(files[i].path, r.why);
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
  // The rows first: a file the indexing refuses is recorded after them.
  if (m_store) m_store->put(std::move(rows));
  {
    std::lock_guard lock(m_mutex);
    indexFoundFiles(read);
    if (last) m_background->reading = false;
  }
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
  // Every header is read first, without the lock: only the records' change takes it.
  std::vector<FoundFile> found = readDataFolder();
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
    indexFoundFiles(found);
  }
  emit databaseChanged();
}
