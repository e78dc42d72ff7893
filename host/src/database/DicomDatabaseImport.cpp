// The import into the database: what is imported (files and folders walked, the incoming folder),
// its parts, the copies' flushes to the disk, and its journal.
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DicomImport.h"
#include "HostWorkers.h"
#include "ImportJournal.h"
#include "ImportWalk.h"
#include "foundation/Log.h"
#include "host/SafeFile.h"

using namespace dicomdatabase;

namespace {

// The fault hook's word on a step done (true without a hook).
bool hookAllows(const DicomImportOptions& options, DicomImportStep step, const QString& path) {
  return !options.faultHook || options.faultHook(step, path);
}

bool isHiddenPath(const QString& path) {
  return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

// What each file to import (DicomDatabase::ImportFile) holds, as its journal tells it
// (ImportJournal::contentOf): its first bytes read on the host's worker threads, a file that is
// no file to import (a link met in a folder walked, a pipe) told by why instead.
template <class Files>
void readContents(Files& files) {
  hostworkers::parallelFor(files.size(), 64, [&](size_t begin, size_t end) {
    QByteArray head(ImportJournal::kContentHead, Qt::Uninitialized);
    for (size_t i = begin; i < end; ++i) {
      auto& file = files[i];
      QByteArrayView held;
      if (!file.refused.isEmpty()) {
        head = file.refused.toUtf8();
        held = head;
      } else {
        head.resize(ImportJournal::kContentHead);
        const QByteArray path = file.bytes.isEmpty() ? QFile::encodeName(file.path) : file.bytes;
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const ssize_t n = fd >= 0 ? ::pread(fd, head.data(), size_t(head.size()), 0) : -1;
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (n < 0) head = QByteArrayLiteral("not read: ") + qt_error_string(error).toUtf8();
        held = QByteArrayView(head).first(n < 0 ? head.size() : qsizetype(n));
      }
      file.content = ImportJournal::contentOf(cleanedPath(file.path), file.size, held);
    }
  });
}

}  // namespace

namespace dicomdatabase {

QString cleanedPath(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool folderHolds(const QString& outer, const QString& inner) {
  return inner == outer ||
         inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

DurableCopies::DurableCopies(const QString& dataFolder, Hook hook)
    : m_dataPath(QDir::cleanPath(dataFolder)), m_hook(std::move(hook)) {
  // The write errors syncfs() tells are those met since this descriptor was opened: before the
  // first copy, whose writing starts as it is made.
  m_dataFolder =
      ::open(QFile::encodeName(m_dataPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (m_dataFolder >= 0 && ::fstat(m_dataFolder, &st) == 0) {
    m_device = st.st_dev;
  } else if (m_dataFolder >= 0) {
    ::close(m_dataFolder);
    m_dataFolder = -1;
  }
}

DurableCopies::~DurableCopies() {
  if (m_dataFolder >= 0) ::close(m_dataFolder);
}

bool DurableCopies::flushFileSystem() {
  if (m_dataFolder < 0) return false;
  for (const QString& folder : std::as_const(m_folders)) {
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_dev != m_device)
      return false;
  }
  if (ask(DicomImportFlush::FileSystem, m_dataPath)) return true;
  N2LogError(QStringLiteral("the database's file system reported a write error (%1); each copy "
                            "is flushed on its own")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
  return false;
}

bool DurableCopies::ask(DicomImportFlush what, const QString& path) {
  if (m_hook) {
    if (const int error = m_hook(what, path); error != 0) {
      errno = error;
      return false;
    }
  }
  switch (what) {
    case DicomImportFlush::FileSystem:
      return ::syncfs(m_dataFolder) == 0;
    case DicomImportFlush::Copy:
      return SafeFile::flush(path);
    case DicomImportFlush::Folder:
      return SafeFile::flushFolder(path);
  }
  return false;
}

void DurableCopies::copied(const QString& path) {
  m_copies << path;
  addFolder(QFileInfo(path).absolutePath());
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) == 0) m_unwritten += st.st_size;
  if (m_unwritten >= kWrittenTogether) beginWriting();
}

void DurableCopies::beginWriting() {
  // The file system's writers take many copies in one request to the disk, beside the import;
  // each copy's writing begun on this thread took the import's own time, a request a copy. A
  // writing for every few copies would flush the disk's cache as often.
  if (m_dataFolder < 0 || (m_writing && !m_writing->isFinished())) return;
  m_unwritten = 0;
  const int fd =
      ::open(QFile::encodeName(m_dataPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  m_writing = hostworkers::LongWork::start([fd](const hostworkers::LongWork&) {
    ::syncfs(fd);
    ::close(fd);
  });
}

void DurableCopies::madeFolders(const QStringList& folders) {
  // A folder's entry is in its parent: the parent is flushed after the folder itself.
  for (const QString& folder : folders) {
    addFolder(folder);
    addFolder(QFileInfo(folder).absolutePath());
  }
}

void DurableCopies::addFolder(const QString& folder) {
  if (m_folderSet.contains(folder)) return;
  m_folderSet.insert(folder);
  m_folders << folder;
}

bool DurableCopies::flush(const Step& step, bool* stopped, QStringList* failed) {
  const auto flushAll = [&](const QStringList& paths, bool folders) {
    for (const QString& path : paths) {
      if (!ask(folders ? DicomImportFlush::Folder : DicomImportFlush::Copy, path)) {
        N2LogError(QStringLiteral("cannot flush %1 to the disk: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        *failed << path;
        continue;
      }
      if (!step(folders ? DicomImportStep::FolderFlushed : DicomImportStep::CopyFlushed, path))
        return false;
    }
    return true;
  };
  // Deepest folders first: a new folder is on the disk before its parent's entry names it.
  std::sort(m_folders.begin(), m_folders.end(), [](const QString& a, const QString& b) {
    return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
  });
  const auto tellAll = [&](const QStringList& paths) {
    for (const QString& path : paths)
      if (!step(DicomImportStep::CopyFlushed, path)) return false;
    return true;
  };
  const bool copiesDone =
      !m_copies.isEmpty() && flushFileSystem() ? tellAll(m_copies) : flushAll(m_copies, false);
  const bool done = copiesDone && flushAll(m_folders, true);
  *stopped = !done;
  m_copies.clear();
  m_folders.clear();
  m_folderSet.clear();
  return done;
}

}  // namespace dicomdatabase

QByteArray DicomDatabase::Import::Buffers::take() {
  std::lock_guard lock(m_mutex);
  if (m_free.empty()) return {};
  QByteArray b = std::move(m_free.back());
  m_free.pop_back();
  m_freeBytes -= b.capacity();
  return b;
}

void DicomDatabase::Import::Buffers::give(QByteArray&& b) {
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

DicomDatabase::Import::Import(DicomDatabase& database, const std::vector<ImportFile>& files,
                              const ImportOptions& options, int patienceMs,
                              DicomImportReport* report, ImportJournal* journal)
    : db(database),
      files(files),
      options(options),
      patienceMs(patienceMs),
      report(report),
      journal(journal),
      data(database.dataDirPath() + QLatin1Char('/')),
      incoming(database.incomingDirPath() + QLatin1Char('/')) {
  sinceProgress.start();
}

bool DicomDatabase::Import::stepDone(DicomImportStep step, const QString& path) {
  if (!stopped && !hookAllows(options, step, path)) stopped = true;
  return !stopped;
}

DicomDatabase::Import::Part DicomDatabase::Import::readPart(qsizetype first) const {
  Part part;
  part.first = part.end = first;
  qint64 bytes = 0;
  std::vector<char> ahead;
  // The part from `first`: its regular files (not links) of a few megabytes at most read ahead.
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

bool DicomDatabase::Import::cancelAsked() const {
  return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
}

void DicomDatabase::Import::tellProgress(bool last) {
  // At the first file, then now and then, and at the end.
  if (!options.progress || (!last && done > 1 && sinceProgress.elapsed() < kProgressMs)) return;
  options.progress(done, int(size()));
  sinceProgress.restart();
}

void DicomDatabase::Import::importPart(Part& part) {
  for (qsizetype i = part.first; i < part.end && !stopped; ++i) {
    if (cancelAsked()) {
      cancelled = true;
      break;
    }
    ImportRead& read = part.reads[size_t(i - part.first)];
    ImportResult result = ImportResult::Failed;
    DicomImage* image = importFile(i, read, &result);
    buffers.give(std::move(read.bytes));
    read = {};
    if (result == ImportResult::Waiting) waiting = true;
    if (image != nullptr && !seen.contains(image)) {
      seen.insert(image);
      added << image;
    }
    ++done;
    tellProgress(false);
  }
  if (db.m_store) db.m_store->put(std::move(rows));
  rows = {};
}

void DicomDatabase::Import::flushCopies() {
  bool stoppedHere = false;
  durable.flush([this](DicomImportStep step, const QString& path) { return stepDone(step, path); },
                &stoppedHere, &notFlushed);
}

void DicomDatabase::Import::readAndImportInTurn() {
  // Part after part on this thread (one part or none).
  for (qsizetype first = 0; first < size() && !cancelled && !stopped;) {
    Part part = readPart(first);
    first = part.end;
    noteRead(part);
    importPart(part);
  }
}

void DicomDatabase::Import::readAheadAndImport() {
  // The parts read ahead on a thread of their own (at most kPartsAhead waiting), imported here.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Part> ready;
  bool readerDone = false, stop = false;
  std::thread reader([&] {
    for (qsizetype first = 0; first < size();) {
      Part part = readPart(first);
      first = part.end;
      noteRead(part);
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
  while (!cancelled && !stopped) {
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

void DicomDatabase::Import::run() {
  if (report) report->files += int(files.size());
  if (size() <= kPartFiles)
    readAndImportInTurn();
  else
    readAheadAndImport();
  // Every copy on the disk, their folders too: their writing began as each was made, so most
  // of it is done by now.
  if (!stopped) flushCopies();
  tellProgress(true);
  if (report && cancelled) report->cancelled = true;
  if (!added.isEmpty() && !stopped) {
    if (options.postNotifications) emit db.imagesAdded(added);
    emit db.databaseChanged();
  }
}

QString DicomDatabase::placeInDataFolder(const QString& sourcePath, const DicomHeaderFields& h,
                                         const Placement& how, QString* error, int* errorNumber) {
  *errorNumber = 0;
  // UIDs were checked to be UIDs (digits and single dots) by the header reader, so they are safe
  // as names; the folder is checked again once made, so that no link inside the data folder can
  // carry a file elsewhere. Within one import the series folder checked for the file before is
  // taken again as it is (files come by series).
  const QString relative = h.studyInstanceUID + QLatin1Char('/') + h.seriesInstanceUID;
  QString dir;
  CheckedFolder* checked = how.checked;
  if (checked != nullptr && !checked->dir.isEmpty() && checked->relative == relative) {
    dir = checked->dir;
  } else {
    dir = makeFolderInDataFolder(relative, error, how.madeFolders, errorNumber);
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
    // A copy stores the very bytes that were checked and read (the file is not read again). It
    // is flushed to the disk with the other copies of its part.
    const bool ok = how.move ? SafeFile::moveNoReplace(sourcePath, dest, error, errorNumber)
                    : how.contents != nullptr && !how.contents->isEmpty()
                        ? SafeFile::writeNew(dest, *how.contents, error, false, errorNumber)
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
  QString moved, error;
  if (!moveIntoQuarantine(path, &moved, &error))
    N2LogError(QStringLiteral("cannot move %1 aside: %2").arg(path, error));
}

bool DicomDatabase::moveIntoQuarantine(const QString& path, QString* moved, QString* error) {
  const QFileInfo fi(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *moved = SafeFile::freeName(quarantineDirPath(), fi.completeBaseName(),
                                fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
    if (SafeFile::moveNoReplace(path, *moved, error)) return true;
    if (!QFileInfo(*moved).exists() && !QFileInfo(*moved).isSymLink()) break;
  }
  moved->clear();
  return false;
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
  const auto notImported = [&](const QString& path, DicomImportReport::Reason reason,
                               const QString& why) {
    N2LogError(QStringLiteral("not imported, %1: %2").arg(path, why));
    ++report->files;  // counted as one
    report->notStored.append({path, reason, why, {}});
  };
  const auto cancelAsked = [&] { return options.cancel != nullptr && options.cancel->load(); };
  const auto visit = [&](ImportWalkEntry&& e) {
    switch (e.kind) {
      case ImportWalkEntry::Kind::File:
        files.push_back({std::move(e.path), std::move(e.bytes), {}, e.size, e.mtimeMs});
        break;
      case ImportWalkEntry::Kind::Link:
      case ImportWalkEntry::Kind::Other:
        files.push_back(
            {std::move(e.path), std::move(e.bytes), std::move(e.detail), e.size, e.mtimeMs});
        break;
      case ImportWalkEntry::Kind::Hidden:
        passedOver(e.path, e.detail);
        break;
      case ImportWalkEntry::Kind::UnreadableFolder:
        notImported(e.path, DicomImportReport::Reason::Unreadable, e.detail);
        break;
    }
    if (options.progress && sinceProgress.elapsed() >= Import::kProgressMs) {
      options.progress(0, int(files.size()));
      sinceProgress.restart();
    }
    return !cancelAsked();
  };
  for (const QString& p : paths) {
    const QFileInfo fi(p);
    if (fi.isDir()) {
      walkImportFolder(p, visit);
    } else if (!fi.exists() && !fi.isSymLink()) {
      // A path mistyped: nothing to import there, and said so.
      notImported(p, DicomImportReport::Reason::NoSuchFile,
                  QStringLiteral("no such file or folder"));
    } else if (isHiddenPath(p)) {
      passedOver(p, QStringLiteral("a hidden file"));
    } else {
      // A file named by the caller is taken as named (a link to a file outside the database's
      // folders too).
      files.push_back({p, {}, {}, fi.size(), fi.lastModified().toMSecsSinceEpoch()});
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
    if (journal && !hookAllows(options, DicomImportStep::JournalStarted, journal->path()))
      return {};
  }
  std::vector<ImportFile> files = filesToImport(paths, options, report);
  if (options.cancel != nullptr && options.cancel->load()) {
    report->cancelled = true;
    if (journal) endJournal(*journal, paths, files, options, {}, report);
    return {};
  }
  // What a later import of the same folders is held against: the files found and what each
  // held, before the first copy.
  if (journal) {
    readContents(files);
    QList<quint64> contents;
    contents.reserve(qsizetype(files.size()));
    for (const ImportFile& file : files) contents << file.content;
    journal->noteFound(qsizetype(files.size()), listingDigest(files, {}), contents);
  }
  Import job(*this, files, options, 0, report, journal.get());
  job.run();
  if (job.stopped) return {};
  if (!job.notFlushed.isEmpty())
    N2LogError(
        QStringLiteral("the import of %1: %2 could not be flushed to the disk%3")
            .arg(paths.join(QStringLiteral(", ")),
                 counted(job.notFlushed.size(), "file or folder", "files or folders"),
                 journal ? QStringLiteral("; their studies stay marked incomplete") : QString()));
  if (journal &&
      !endJournal(*journal, paths, files, options, lossesOf(*report, job.notFlushed), report))
    return {};
  return job.added;
}

DicomDatabase::ImportLosses DicomDatabase::lossesOf(const DicomImportReport& report,
                                                    const QStringList& notFlushed) const {
  using Reason = DicomImportReport::Reason;
  ImportLosses losses;
  for (const DicomImportReport::Failure& f : report.notStored) {
    // Another patient's file is refused whatever is done: its study lacks no file of its own.
    if (f.reason == Reason::OtherPatient) continue;
    if (f.studyInstanceUID.isEmpty())
      losses.unknownStudy = true;
    else
      losses.studies.insert(f.studyInstanceUID);
  }
  // A copy or folder not on the disk: the study whose folder it lies in ("<study>/<series>/...").
  const QString data = dataDirPath() + QLatin1Char('/');
  for (const QString& path : notFlushed) {
    const QString study =
        path.startsWith(data) ? path.mid(data.size()).section(QLatin1Char('/'), 0, 0) : QString();
    if (DicomHeaderReader::isValidUID(study))
      losses.studies.insert(study);
    else
      losses.everyStudy = true;
  }
  return losses;
}

bool DicomDatabase::endJournal(ImportJournal& journal, const QStringList& sources,
                               const std::vector<ImportFile>& files, const ImportOptions& options,
                               const ImportLosses& losses, DicomImportReport* report) {
  const bool cancelled = report->cancelled;
  // The studies of this import that lack files (each was named in the journal before its first
  // file was tried).
  QSet<QString> lacking = losses.studies;
  if (losses.everyStudy) lacking.unite(journal.studies());
  if ((!cancelled && lacking.isEmpty()) || journal.studies().isEmpty()) {
    // Every file stored and on the disk (or nothing stored): the journal goes.
    journal.finish();
    if (!hookAllows(options, DicomImportStep::Finished, journal.path())) return false;
    QSet<QString> kept;
    if (!cancelled && settleInterruptedImports(sources, files, losses, lacking, &kept))
      emit databaseChanged();
    if (!cancelled && !kept.isEmpty()) {
      report->incompleteStudies = QStringList(kept.begin(), kept.end());
      report->incompleteStudies.sort();
    }
    return true;
  }
  // Cut short by the user, or files not stored: the journal stays (on the disk before the
  // journals it settles in part are changed), and the studies it names are marked from now on.
  QSet<QString> kept;
  if (cancelled) {
    journal.cancel();
  } else {
    journal.endWithFilesNotStored(lacking, report->count(DicomImportReport::Reason::DiskFull) > 0);
    settleInterruptedImports(sources, files, losses, lacking, &kept);
  }
  const DicomInterruptedImport record = journal.record(cancelled);
  if (!cancelled) {
    n2::logLine(QStringLiteral("***** the import of %1 did not store every file: %2 marked "
                               "incomplete (%3)")
                    .arg(sources.join(QStringLiteral(", ")),
                         counted(record.studyInstanceUIDs.size(), "study", "studies"),
                         record.studyInstanceUIDs.join(QStringLiteral(", "))));
    kept.unite(QSet<QString>(record.studyInstanceUIDs.begin(), record.studyInstanceUIDs.end()));
    report->incompleteStudies = QStringList(kept.begin(), kept.end());
    report->incompleteStudies.sort();
  }
  {
    std::lock_guard lock(m_mutex);
    m_interrupted << record;
    markIncompleteStudies();
  }
  emit databaseChanged();
  return true;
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
  bool waiting = false;
  const std::vector<ImportFile> ready = incomingFiles(settleMs, &waiting);
  int n = 0;
  if (!ready.empty()) {
    const ImportOptions options;
    Import job(*this, ready, options, settleMs > 0 ? kIncomingPatienceMs : 0, nullptr, nullptr);
    job.run();
    n = int(job.added.size());
    waiting = waiting || job.waiting;
  }
  if (waiting && m_importTimer != nullptr) m_importTimer->start();
  // Folders dropped into the incoming folder are emptied by the import; remove the empty ones
  // (rmdir refuses any that still hold something, such as a file being written).
  removeEmptyFoldersBelow(incomingDirPath());
  return n;
}

std::vector<DicomDatabase::ImportFile> DicomDatabase::incomingFiles(int settleMs, bool* waiting) {
  std::vector<ImportFile> ready;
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
      *waiting = true;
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
  return ready;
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
