#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"

struct DicomFolderFile;
struct DicomHeaderFields;
struct DicomIndexRow;
class DicomIndexStore;
class ImportJournal;
class QFileSystemWatcher;
class QLockFile;
class QTimer;

// The steps of an import that must reach the disk in order (DicomImportOptions::faultHook): a
// power cut between any two leaves each file either stored whole or its study marked incomplete.
enum class DicomImportStep {
  JournalStarted,  // the journal is written and on the disk, its folder too (path: the journal)
  StudyNoted,      // the journal names a study, on the disk, before its first file is stored
                   // (path: the study instance UID)
  Copied,          // a file was written into the data folder, not yet flushed (path: the copy)
  CopyFlushed,     // that copy is on the disk (path: the copy)
  FolderFlushed,   // a folder of the data folder is on the disk, its new entries with it
                   // (path: the folder)
  Finished,        // every copy is on the disk and the journal is removed, on the disk too
                   // (path: the journal)
};

// The flushes an import asks the system for at its end (DicomImportOptions::flushHook).
enum class DicomImportFlush {
  FileSystem,  // the data folder's file system, whole: every copy on it (path: the data folder);
               // asked only when every folder of the copies lies on that file system
  Copy,        // one copy (path: the copy): each one when the file system's flush is not asked
               // for or reports an error
  Folder,      // a folder of the data folder, its new entries (path: the folder)
};

// How DicomDatabase::addFilesAtPaths() imports.
struct DicomImportOptions {
  bool postNotifications = true;  // emit imagesAdded() for what was added
  // Files that do not look like DICOM files (without the DICOM preamble, and with a name
  // extension other than DICOM's) are not reported as not stored when unreadable (each is
  // logged all the same).
  bool dicomOnly = true;
  bool rereadExistingItems = false;  // re-index an instance already present (file kept)
  bool generatedByCorvia = false;    // the host wrote the file; imported as any other here
  // Kept in a journal in the database folder while it runs (File > Import): an import cut short
  // (the program ended during it, or cancelled) leaves the studies it stored files of marked
  // incomplete, at once and at later openings, until an import of the same files (or of a
  // folder holding them) runs to its end.
  bool journal = false;
  // Told on the importing thread how many files are done of the files found so far (which
  // grows while folders are walked): after the first file, then now and then, and at the end.
  std::function<void(int done, int found)> progress = nullptr;
  // When set (from any thread), the import stops before its next file; what was stored stays.
  const std::atomic<bool>* cancel = nullptr;
  // For tests of power cuts: called on the importing thread once each step is done. When it
  // returns false the import stops there as the program would at a power cut: nothing after it
  // is done (no flush, the journal left as it is).
  std::function<bool(DicomImportStep step, const QString& path)> faultHook = nullptr;
  // For tests of the flushes: called on the importing thread before each flush the import asks
  // the system for. An error number it returns (not 0) is taken as the system's answer, and the
  // flush is not asked for; 0 lets the system answer.
  std::function<int(DicomImportFlush what, const QString& path)> flushHook = nullptr;
};

// What an import could not store, and why (DicomDatabase::addFilesAtPaths). Only files refused
// for a reason the user must know count: files passed over on purpose (hidden files, files
// that do not look like DICOM files when only DICOM files are asked for, a DICOMDIR, instances
// the database has already) do not. Every file not stored is named in the log with its reason.
struct DicomImportReport {
  enum class Reason {
    DiskFull,      // the disk (or the user's quota) holding the database is full
    WriteFailed,   // the copy into the database failed otherwise (`detail` says how)
    Unreadable,    // not a readable DICOM file (or a folder that cannot be read)
    NotRead,       // not read: the program cannot read DICOM files now (`detail` says why)
    OtherPatient,  // its patient differs from the patient of its study in the database
    NotAFile,      // a link, or no regular file
    NoSuchFile,    // nothing there: no such file or folder (a path mistyped)
  };
  struct Failure {
    QString path;
    Reason reason;
    QString detail;            // the system's or the reader's words
    QString studyInstanceUID;  // the study it belongs to, when its header was read; else empty
  };
  int files = 0;  // the files looked at
  QList<Failure> notStored;
  bool cancelled = false;  // the import was cancelled before its end (DicomImportOptions::cancel)
  // Of a journaled import that could not store every file: the studies it leaves marked
  // incomplete (DicomStudy::importIncomplete), those whose files were not stored (or not on the
  // disk) and those of imports cut short before that it could not show to be whole.
  QStringList incompleteStudies;

  int count(Reason reason) const {
    int n = 0;
    for (const Failure& f : notStored) n += f.reason == reason ? 1 : 0;
    return n;
  }
};

// An import that did not run to its end, or did not store every file
// (DicomDatabase::interruptedImports): the studies it names may lack files.
struct DicomInterruptedImport {
  // What it was asked to import (a name that is not UTF-8 with its other bytes as "\xHH").
  QStringList sources;
  QStringList studyInstanceUIDs;  // the studies it stored files of
  // What it found to store, as its journal says (-1: not said, a journal of an earlier
  // version): how many files, and the digest of their paths, sizes and modification times.
  qsizetype filesFound = -1;
  QByteArray filesDigest;
  // Of those, how many it read (each an instance of a study, or no file of any study), and the
  // SOP instance UIDs of the instances read, by study.
  qsizetype filesRead = 0;
  QHash<QString, QStringList> instances;
  // Whether its journal tells what each file it found held (an earlier version's does not), and
  // then the files it found and did not read, each by its path and content
  // (ImportJournal::contentOf: not by its times, which a copy does not keep).
  bool contentsTold = false;
  QSet<quint64> unreadFiles;
  // Why its journal cannot be read whole (another version's, or damaged: its counts disagree
  // with its lines); empty when it can. Such a journal keeps the marks of every study it names,
  // whatever is imported, until the user marks them complete (DicomDatabase::markStudyComplete).
  QString unreadable;
  // Its journal may name studies it does not tell: it cannot be read at all (`unreadable` says
  // why, `lastWritten` when the disk says it was last written), or a line of it is no record (a
  // study line damaged, say). Studies beyond those it names may lack images and no row can show
  // it, so it is told at every opening and never removed by the program (not once it marks
  // nothing more, nor when its folder is imported again), until it reads whole or the user
  // deletes it.
  bool studiesUnknown = false;
  QDateTime lastWritten;   // UTC; invalid when not known
  QDateTime started;       // UTC
  bool cancelled = false;  // the user cancelled it; else the program ended during it
  // It ran to its end, yet files of the studies it names were not stored (or not on the disk);
  // some of them because the disk holding the database was full.
  bool filesNotStored = false;
  bool diskFull = false;
  bool told = false;  // the user was told (at the cancel, or at an opening since)
  QString journalPath;

  // Whether an import run again over its sources can show its studies whole: its journal is
  // read whole and says which files it found.
  bool tellsWhatItFound() const { return unreadable.isEmpty() && filesFound >= 0; }
  // Whether its journal goes once it marks no study (run again, told, or its studies marked
  // complete): not while it may name studies it does not tell.
  bool goesOnceItMarksNothing() const { return !studiesUnknown; }
};

// The local DICOM database: a folder holding
//   DATABASE/<study UID>/<series UID>/<SOP instance UID>.dcm   the files, one tree per study
//   INCOMING/                                                  the folder the host imports from
//   NOT READABLE/                                              files that failed to import
//   Index.sqlite                                               the index kept between runs
// and an index of patients, studies, series and images kept in memory. The files are the only
// truth: the index file is a cache of their headers (pixel data is never read to index), one
// row per file with what stat says of it. When the database opens, it reads the index file and
// walks the data folder with stat only; a file whose row matches is indexed from its row, a
// stored file no longer there is told with its study (UnreadableFile), never dropped without a
// word, and a new file or one whose size, times or inode changed is read
// again: at once, or with OpenMode::ReadChangesLater on a worker thread once asked to
// (readChangedFilesInBackground, after the window shows). Deleting the index file loses nothing;
// one that is corrupt or not ours is set aside and made again. A folder copied elsewhere opens
// as it is (its files are read again, as their inodes differ).
//
// The database never reaches outside its folder: DATABASE, INCOMING and NOT READABLE must be
// real folders of the user's own (a symbolic link, or a folder of another user, refuses the
// whole database: nothing is read or moved), links found inside are never followed, and every
// file it writes is checked to lie inside DATABASE. One program at a time opens a folder: a lock
// file in it refuses a second one. Files whose patient differs from the patient of their
// already-known study are set aside, never mixed into it.
//
// Opened with OpenMode::ReadIndexLater, the constructor returns at once and the index is read on
// a worker thread; until it is in, every query and import waits for it (isLoaded() tells).
//
// Thread-safety: every operation may be called from any thread (one recursive lock, the
// database's own, guards the index and its records); signals are emitted from the calling thread.
// The lock guards records, not work: an import reads, copies, compares and flushes its files
// without it, and takes it only to look a record up and to publish one, so that a record's
// accessor never waits on an import's work.
class DicomDatabase : public QObject {
  Q_OBJECT
 public:
  using ImportOptions = DicomImportOptions;

  // Opens (creating the folders when missing) the database at `baseDirPath` and indexes it.
  // When the folder is locked by another program, or one of its folders is unsafe, the database
  // stays closed (isOpen() false, openError() says why, and logged): it then holds nothing, and
  // imports and writes do nothing.
  explicit DicomDatabase(const QString& baseDirPath, QObject* parent = nullptr);
  // How the index file is read, and the files found new or changed since it was written, at open.
  enum class OpenMode {
    ReadChangesNow,      // all before the constructor returns
    ReadChangesLater,    // the index before the constructor returns; the changed files when
                         // readChangedFilesInBackground() is called, until then not indexed
    ReadIndexLater,      // the constructor only checks and locks the folder; the index file is read
                         // and the folder walked on a worker thread, and the records appear all at
                         // once (databaseLoaded()); the changed files as with ReadChangesLater
    ReadIndexWhenAsked,  // as ReadIndexLater, but the worker starts at startReadingIndex() (or at
                         // the first query or import, which waits for it)
  };
  DicomDatabase(const QString& baseDirPath, OpenMode mode, QObject* parent = nullptr);
  ~DicomDatabase() override;

  bool isOpen() const { return m_openError.isEmpty(); }
  // Whether the index is read (always, but while a database opened with ReadIndexLater reads it).
  // Every query and import waits for it; a window that must not wait asks this first.
  bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }
  // Waits until the index is read. Call it with no lock of the database held.
  void waitUntilLoaded() const;
  // Starts reading the index on the worker thread (OpenMode::ReadIndexWhenAsked); does nothing
  // when it was started or the database was opened otherwise.
  void startReadingIndex() const;
  // Why the database could not be opened, for the user ("" when open).
  QString openError() const { return m_openError; }

  // The database the host works with (set by the host at start-up); null when none.
  static DicomDatabase* activeLocalDatabase();
  static void setActiveLocalDatabase(DicomDatabase* database);
  // The default database folder: "Corvia Data" under the XDG data folder.
  static QString defaultBaseDirPath();

  QString baseDirPath() const { return m_baseDirPath; }
  QString dataDirPath() const;
  QString incomingDirPath() const;
  QString quarantineDirPath() const;
  QString indexFilePath() const;

  // Files found new or changed at open that wait to be read (OpenMode::ReadChangesLater).
  int filesWaitingToBeRead() const;
  // Whether files found new or changed at open are still to be indexed: waiting to be read, or
  // being read (changedFilesRead() tells the end).
  bool changedFilesPending() const;
  // Reads them on a worker thread and indexes them in batches, each announced by
  // databaseChanged() from the thread the database belongs to, then emits changedFilesRead().
  // Needs that thread's event loop, and is called from it. Does nothing (but emit
  // changedFilesRead) when none wait; a second call while they are read does nothing. Called
  // while the index is read (ReadIndexLater), it starts once the index is in.
  void readChangedFilesInBackground();
  // Waits until every change of the index so far is written to the index file.
  void flushIndexFile();

  // A path inside the database's data folder with the extension `extension` that no file uses
  // yet; the caller creates it exclusively. Empty when the database is closed or its folder for
  // added files cannot be made (its data folder is gone) or would lie outside the data folder;
  // `error` then says why, naming that folder.
  // `store`: the study whose store gets the file; every study has the one data folder here.
  QString uniquePathForNewDataFileWithExtension(const QString& extension,
                                                const DicomStudy* store = nullptr,
                                                QString* error = nullptr);

  // A database object for use off the main thread: this one, as every operation is thread-safe.
  DicomDatabase* independentDatabase() { return this; }

  // Imports the listed files (folders are walked by their names' bytes, links inside them never
  // followed). A file inside the data folder is indexed where it lies; one in the incoming folder
  // is moved into the data folder; any other is copied there (one whose name is not UTF-8 is
  // read by its name's bytes). An unreadable, malformed or truncated file, a link, or a file
  // whose patient differs from its known study's is logged and, when it lies in the incoming
  // folder, moved into "NOT READABLE"; the import goes on. A file naming an instance already
  // present is not imported (the first file is kept, nothing is overwritten); when it names
  // another patient, or its content differs, the log says so. Every file not stored is named in
  // the log with its reason; a path where nothing is, as no such file or folder. Every copy is
  // on the disk (its folders naming it too) before this returns, and the journal of a journaled
  // import goes only then. Returns the images added or re-read; `report`, when given, receives
  // what could not be stored and why (a full disk among the reasons).
  QList<DicomImage*> addFilesAtPaths(const QStringList& paths, const ImportOptions& options = {},
                                     DicomImportReport* report = nullptr);
  // Imports everything waiting in the incoming folder. Files whose name begins with "." are
  // still being written and are left alone. With `settleMs` 0 everything is read now and what
  // cannot be imported is set aside at once. With `settleMs` > 0 (the watched folder) a file
  // modified less than `settleMs` ago is left for a later pass, and so is a file that cannot be
  // read yet while it changed within the last incomingPatienceMs (a slow writer may pause); only
  // then is it set aside. Links are set aside (the link itself is moved, never what it points
  // to). Emptied sub-folders are removed. Returns the number of images imported.
  int importFilesFromIncomingDir(int settleMs = 0);
  static constexpr int kIncomingSettleMs = 1000;
  static constexpr int kIncomingPatienceMs = 30000;
  // Watches the incoming folder: imports what waits there now and what arrives, each file once it
  // has stayed unchanged for kIncomingSettleMs, and tries again later while files wait (needs an
  // event loop).
  void startWatchingIncomingDir();

  // Forgets the index and indexes the data folder again, reading every header (the index file is
  // written anew).
  void rebuild();

  // Index queries. Lists are snapshots; the records stay valid.
  QList<DicomStudy*> studies() const;
  QStringList patientUIDs() const;
  QList<DicomStudy*> studiesForPatientUID(const QString& patientUID) const;
  DicomStudy* studyWithInstanceUID(const QString& uid) const;
  DicomSeries* seriesWithInstanceUID(const QString& uid) const;
  DicomImage* imageWithSOPInstanceUID(const QString& uid) const;
  int numberOfImages() const;

  // A file of a study's folder in the data folder (DATABASE/<study UID>/<series UID>/) that could
  // not be read when the database last read it, at its opening or as a file changed since, or
  // that a viewer could not read since: one stored whole and cut short, overwritten (by an image
  // of another instance, series, study or patient, too), removed or replaced (a folder, a named
  // pipe, a link in its place) since. Its image is not indexed; its study tells it
  // (DicomStudy::unreadableFiles), and a viewer of its series counts it among its files. It is
  // told at every opening (a stored file that is no longer there by its row in the index file)
  // until an import stores its instance again, a whole file is stored in its place, or the user
  // gives it up (forgetUnreadableFiles).
  struct UnreadableFile {
    QString path;  // absolute
    QString seriesInstanceUID;
    QString why;        // the reader's words
    bool gone = false;  // no regular file is at its path (missing, or something else in its place)
  };
  QList<UnreadableFile> unreadableFilesOfStudy(const QString& studyInstanceUID) const;
  // Those of studies the database holds no other file of (so no study of it is listed), by
  // path; once the database is loaded. A study folder with a file that could not be read at all
  // (filesNotRead) may hold other files of its study: its files are not among them.
  QList<UnreadableFile> unreadableFilesOfNoStudy() const;
  // The files of the data folder that could not be read at all since the opening, because the
  // reading cannot be done (the DICOM module cannot be loaded), and why: none of them is indexed
  // or noted unreadable, each keeps its row in the index file (none: it is read as new), and the
  // next opening reads them. Once the database is loaded.
  struct FilesNotRead {
    qsizetype count = 0;
    QString why;
    QSet<QString> studyFolders;  // the study folders (named by study UID) they lie in
  };
  FilesNotRead filesNotRead() const;
  // Files of the data folder a viewer could not read (`why[i]` for `paths[i]`, absolute; others
  // are passed over): each is noted as above and the image record read from it, if any, leaves
  // its series and the index (an import stores that instance again), so that the study's row
  // counts what the viewers find; then databaseChanged(). Any thread.
  void noteFilesFoundUnreadable(const QStringList& paths, const QStringList& why);

  // The imports that did not run to their end (the program ended during them, or they were
  // cancelled) and have not been run to their end since, oldest first: read from their journals
  // when the database opens, and added as they are cancelled. Their studies are marked
  // (DicomStudy::importIncomplete). A journal that cannot be read at all is one of them too,
  // naming no study (DicomInterruptedImport::studiesUnknown).
  QList<DicomInterruptedImport> interruptedImports() const;
  // The user was told of every interrupted import: told at the next openings no more (they stay
  // marked), but for those that may name studies they do not tell.
  void setInterruptedImportsTold();
  // The user says the study of `studyInstanceUID` holds every image there is to have: no
  // interrupted import marks it any more (each journal says so, on the disk, before this returns;
  // one that marks nothing more goes), and its files that can no longer be read are given up
  // (forgetUnreadableFiles). False (logged) when a journal cannot be written (nothing changed) or
  // a file cannot be moved aside (it stays told).
  bool markStudyComplete(const QString& studyInstanceUID);
  // The user gives the files noted unreadable of the study folder `studyInstanceUID` (its study
  // listed or not) up for lost: each is told no more, at this opening and the later ones. A
  // regular file still there (cut short, or holding another image) is moved into NOT READABLE;
  // of one that is not (removed, or a folder, a named pipe or a link in its place, left as it is)
  // the index forgets the row. Each is logged. False when a file cannot be moved (logged; it stays
  // told).
  bool forgetUnreadableFiles(const QString& studyInstanceUID);

  // Removes a series record from its study (its images are detached). The files stay.
  void deleteObject(DicomSeries* series);
  // Commits edits of the records (deleteObject, a study's image count): the index is in memory,
  // so committing is announcing them (databaseChanged()).
  void save();

 signals:
  // Emitted after an import that added images (when notifications were asked for).
  void imagesAdded(const QList<DicomImage*>& images);
  // Emitted after any change of the index.
  void databaseChanged();
  // The files that waited at open have been read (readChangedFilesInBackground).
  void changedFilesRead();
  // The index read on a worker thread is in (ReadIndexLater): the change that brings it in
  // (databaseChanged() is not emitted for it).
  void databaseLoaded();

 private:
  enum class ImportResult { Added, Skipped, Failed, Waiting };
  struct Hint;
  struct Claim;
  // Publishes the record of the file at `path`: its study, series and image made or completed
  // (lock taken here).
  DicomImage* indexFile(const QString& path, const DicomHeaderFields& h, Hint* hint = nullptr);
  DicomStudy* studyFor(const DicomHeaderFields& h, Hint* hint);
  DicomSeries* seriesFor(DicomStudy* study, const DicomHeaderFields& h, Hint* hint);
  DicomImage* imageFor(DicomSeries* series, const QString& path, const DicomHeaderFields& h);
  // The study of that UID: the hint's when it is that one, else looked up. Lock held.
  DicomStudy* knownStudy(const QString& studyInstanceUID, const Hint* hint) const;
  // What the records say of the instance of `h`, for an import about to store it (lock taken
  // here, for that only). An instance another import is storing is waited for; a new one is
  // claimed: no other import stores it until releaseClaim(). So is one whose record is still
  // `lost` (the import found its file gone): it is stored again (Claim::lost).
  Claim claimInstance(const DicomHeaderFields& h, const DicomImage* lost = nullptr);
  void releaseClaim(const QString& sopInstanceUID);
  // Publishes the claimed instance stored at `path`, unless its study became another patient's
  // meanwhile (null, `otherPatient` set). A record `lost` the claim replaces is detached from its
  // series and forgotten by the index (it stays valid for whoever holds it).
  DicomImage* publishClaimed(const QString& path, const DicomHeaderFields& h, bool* otherPatient,
                             const DicomImage* lost = nullptr);
  // A series folder of the data folder, made and checked by the import (taken again for the
  // next file of the same series within one import).
  struct CheckedFolder {
    QString relative;  // "<study UID>/<series UID>"
    QString dir;       // absolute; empty when none was checked
  };
  // A file's header (and its bytes) read ahead of its import, on a worker thread.
  struct ImportRead;
  // A file to import: its path, or its name's bytes where they are not UTF-8.
  struct ImportFile;
  // One import of files, in parts (DicomDatabaseImport.cpp), and one file of it
  // (DicomImportFile.cpp).
  struct Import;
  struct ImportSource;
  // The folders and files of addFilesAtPaths, as files to import; what cannot be (links, other
  // kinds of files, folders that cannot be read, paths where there is nothing) is told to
  // `report` and the log.
  std::vector<ImportFile> filesToImport(const QStringList& paths, const ImportOptions& options,
                                        DicomImportReport* report);
  // What a journaled import did not store, by study (DicomImport.h).
  struct ImportLosses;
  ImportLosses lossesOf(const DicomImportReport& report, const QStringList& notFlushed) const;
  // The end of a journaled import. Run to its end with every file stored (every copy on the
  // disk), the journal is removed and the interrupted imports of the same files are settled.
  // Run to its end without storing every file, its journal stays, marking the studies that lack
  // files (`report` names them), and the interrupted imports of the same files are settled for
  // their other studies. Cancelled, its studies are marked. False when the fault hook stopped it.
  bool endJournal(ImportJournal& journal, const QStringList& sources,
                  const std::vector<ImportFile>& files, const ImportOptions& options,
                  const ImportLosses& losses, DicomImportReport* report);
  // Settles the interrupted imports each of whose sources `sources` holds (imported again to the
  // end, `files` found there): a study of theirs is marked no more when this import stored every
  // file the earlier one meant to store of it: the files it found there are found again as they
  // were, or (changed since) it read every one and each instance it read of the study is in the
  // database. It stays marked when it is one of `lacking`, a file whose study is not known was
  // not stored (`losses`), or the earlier import's journal cannot tell (said in the log); a
  // journal that marks nothing goes. The studies that stay marked are added to `kept`. Whether
  // any mark went.
  bool settleInterruptedImports(const QStringList& sources, const std::vector<ImportFile>& files,
                                const ImportLosses& losses, const QSet<QString>& lacking,
                                QSet<QString>* kept);
  // One settling, in its steps (DicomImportMarks.cpp).
  struct Settling;
  // The files waiting in the incoming folder, ready to import: settled for `settleMs` (a file
  // changed since is left for later, `waiting` set).
  std::vector<ImportFile> incomingFiles(int settleMs, bool* waiting);
  // Marks the studies of the interrupted imports (lock held).
  void markIncompleteStudies();
  // `errorNumber` gets the system's error number of a failed copy or move (0 for other causes).
  // A copy writes `contents` (the bytes the header was read from) when given, else the file's.
  // The folders it makes are added to `madeFolders`.
  struct Placement {
    bool move = false;
    const QByteArray* contents = nullptr;
    CheckedFolder* checked = nullptr;
    QStringList* madeFolders = nullptr;
  };
  QString placeInDataFolder(const QString& sourcePath, const DicomHeaderFields& h,
                            const Placement& how, QString* error, int* errorNumber);
  void quarantine(const QString& path, const QString& reason);
  struct FoundFile;
  struct Background;
  // Reads the index file and walks the data folder (constructor), in the steps of an Opening.
  struct Opening;
  void openIndex(OpenMode mode);
  // The imports cut short before this opening, read from their journals (index lock held).
  void readInterruptedImports();
  // Reads and indexes the files found new or changed at open (OpenMode::ReadChangesNow).
  void readChangedFilesNow(std::vector<DicomFolderFile> changed);
  // readChangedFilesInBackground's reader, started once on whichever thread asks first.
  void startBackgroundReader();
  // Reads every header of the data folder (rebuild), without the lock: what was found.
  std::vector<FoundFile> readDataFolder();
  // Indexes files in the order of a whole opening (images before documents, by path); files of
  // another patient than their known study's are logged and left out. Lock held.
  void indexFoundFiles(std::vector<FoundFile>& found);
  // Indexes one file of such an opening, unless its patient is not its known study's (logged,
  // or added to `deferredLog` when given).
  void indexFoundFile(const QString& path, const DicomHeaderFields& h, Hint* hint,
                      QStringList* deferredLog = nullptr);
  // Drops every record (only before anyone was handed one: while the index is read).
  void forgetEverything();
  // Notes the file of the data folder at `relative` as unreadable for `why` (`gone`: no regular
  // file is there), in the study and series its folder names (nothing for a file outside such a
  // folder: the log tells it); whether it was not noted so before. Lock taken here.
  bool noteUnreadableFile(const QString& relative, const QString& why, bool gone = false);
  // Counts a file that could not be read at all (filesNotRead), `relative` to the data folder.
  // Lock taken here.
  void noteFileNotRead(const QString& relative, const QString& why);
  // Gives up the file noted unreadable `file` as forgetUnreadableFiles says, `because` (for the
  // log); whether it is told no more. A file put back where one was gone meanwhile is left to be
  // read at the next opening. Lock taken here, for the note only.
  bool giveUpUnreadableFile(const UnreadableFile& file, const QString& because);
  // An import stored the instance of `h` at `path`: the files noted unreadable that were stored as
  // that instance (their place names it) are given up, its image being in the database again.
  void settleUnreadableFilesOf(const DicomHeaderFields& h, const QString& path);
  // Moves the entry at `path` into NOT READABLE under a free name (`moved`), replacing nothing.
  bool moveIntoQuarantine(const QString& path, QString* moved, QString* error);
  // Removes the temporary files of writes cut short before this opening (logged).
  void removeStaleTemporaryFiles(const std::vector<DicomFolderFile>& temporary);
  // The index read on the worker thread is in: announced on the database's thread.
  void announceLoaded();
  // Applies files read by the background reader (the database's thread).
  void applyBackgroundReads(std::vector<FoundFile> found, QList<DicomIndexRow> rows, bool last);
  // Records the file's row in the index file (a header, or unreadable). Files outside the data
  // folder are not recorded.
  void recordFile(const QString& absolutePath, const DicomHeaderFields* header);
  // The same row, added to `rows` (written later in one go).
  void recordFile(const QString& absolutePath, const DicomHeaderFields* header,
                  QList<DicomIndexRow>* rows);
  // Why the three folders cannot be used ("" when they can; a missing one can be made).
  QString unsafeFolders() const;
  // Makes (when missing) the folder `relative` under the data folder without following any link;
  // empty with `error` set when a part is a link or no folder, or cannot be made (then with the
  // system's error number in `errorNumber` when given: a full disk is told as such). The folders
  // made are added to `made` when given.
  QString makeFolderInDataFolder(const QString& relative, QString* error,
                                 QStringList* made = nullptr, int* errorNumber = nullptr) const;
  // True when `path` (after resolving links) lies inside the data folder.
  bool insideDataFolder(const QString& path) const;

  QString m_baseDirPath;
  QString m_openError;
  std::unique_ptr<QLockFile> m_lock;
  mutable std::recursive_mutex m_mutex;
  std::vector<std::unique_ptr<DicomStudy>> m_studies;
  std::vector<std::unique_ptr<DicomSeries>> m_series;
  std::vector<std::unique_ptr<DicomImage>> m_images;
  QList<DicomStudy*> m_studyOrder;
  QHash<QString, DicomStudy*> m_studyByUID;
  QHash<QString, DicomSeries*> m_seriesByUID;
  QHash<QString, DicomImage*> m_imageByUID;
  QFileSystemWatcher* m_watcher = nullptr;
  QTimer* m_importTimer = nullptr;
  std::unique_ptr<DicomIndexStore> m_store;
  std::unique_ptr<Background> m_background;
  std::atomic<bool> m_loaded{true};
  qint64 m_openedAtNs = 0;  // when the database was opened (CLOCK_REALTIME, as file times)
  mutable std::mutex m_loadMutex;
  mutable std::condition_variable m_loadedChanged;
  std::thread m_loader;
  // ReadIndexWhenAsked: the index reading waits for its start (startReadingIndex).
  mutable std::once_flag m_loaderStart;
  // On the database's thread: the load was announced.
  bool m_loadAnnounced = true;
  // Changed files were asked for before (m_loadMutex).
  bool m_changesAsked = false;
  // The imports cut short, and the studies they name (m_mutex).
  QList<DicomInterruptedImport> m_interrupted;
  QSet<QString> m_incompleteStudies;
  // The files noted unreadable, by the study folder they lie in (m_mutex).
  QHash<QString, QList<UnreadableFile>> m_unreadableFiles;
  FilesNotRead m_filesNotRead;  // (m_mutex)
  // Files of another patient than their study's found while the index is read, before the index
  // file is open for writing: recorded as unreadable then (m_mutex).
  QStringList m_refusedBeforeStore;
  // The instances imports are storing now (m_mutex), and the change of that set.
  QSet<QString> m_claimed;
  std::condition_variable_any m_claimReleased;
};
