#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"

struct DicomHeaderFields;
class QFileSystemWatcher;
class QTimer;

// The local DICOM database: a folder holding
//   DATABASE/<study UID>/<series UID>/<SOP instance UID>.dcm   the files, one tree per study
//   INCOMING/                                                  the folder the host imports from
//   NOT READABLE/                                              files that failed to import
// and an index of patients, studies, series and images kept in memory. The index is rebuilt from
// the files' headers when the database opens (pixel data is never read to index), so the files
// are the only truth: nothing can go stale or need migrating, and a folder copied elsewhere opens
// as it is.
//
// Thread-safety: every operation may be called from any thread (one recursive lock guards the
// index); signals are emitted from the calling thread.
class DicomDatabase : public QObject {
  Q_OBJECT
 public:
  // Opens (creating the folders when missing) the database at `baseDirPath` and indexes it.
  explicit DicomDatabase(const QString& baseDirPath, QObject* parent = nullptr);
  ~DicomDatabase() override;

  // The database the host works with (set by the host at start-up); null when none.
  static DicomDatabase* activeLocalDatabase();
  static void setActiveLocalDatabase(DicomDatabase* database);
  // The default database folder: "Corvia Data" under the XDG data folder.
  static QString defaultBaseDirPath();

  QString baseDirPath() const { return m_baseDirPath; }
  QString dataDirPath() const;
  QString incomingDirPath() const;
  QString quarantineDirPath() const;

  // A path inside the database's data folder with the extension `extension` that no file uses
  // yet. The file is created empty (exclusively) so that two callers never get the same path;
  // the caller then replaces it. `store` is accepted for callers that name the study's store; all
  // studies share one store here.
  QString uniquePathForNewDataFileWithExtension(const QString& extension,
                                                const DicomStudy* store = nullptr);

  // A database object that may be used off the main thread. This database is thread-safe, so it
  // is the database itself.
  DicomDatabase* independentDatabase() { return this; }

  // Imports the listed files (folders are walked). A file inside the data folder is indexed where
  // it lies; one in the incoming folder is moved into the data folder; any other is copied there.
  // An unreadable or malformed file is logged and, when it lies in the incoming folder, moved
  // into "NOT READABLE"; the import goes on. `dicomOnly` skips files without the DICOM preamble
  // silently; `rereadExistingItems` re-indexes an instance already present (the first file is
  // kept, nothing is overwritten). Returns the images added or re-read.
  QList<DicomImage*> addFilesAtPaths(const QStringList& paths, bool postNotifications = true,
                                     bool dicomOnly = true, bool rereadExistingItems = false,
                                     bool generatedByCorvia = false);
  // Imports everything waiting in the incoming folder (files whose name begins with "." are
  // still being written and are left alone, and so are files modified less than `settleMs` ago).
  // Emptied sub-folders are removed. Returns the number of images imported.
  int importFilesFromIncomingDir(int settleMs = 0);
  // Watches the incoming folder and imports what arrives once it has stayed unchanged for a
  // second (needs an event loop).
  void startWatchingIncomingDir();

  // Forgets the index and indexes the data folder again.
  void rebuild();

  // Index queries. Lists are snapshots; the records stay valid.
  QList<DicomStudy*> studies() const;
  QStringList patientUIDs() const;
  QList<DicomStudy*> studiesForPatientUID(const QString& patientUID) const;
  DicomStudy* studyWithInstanceUID(const QString& uid) const;
  DicomSeries* seriesWithInstanceUID(const QString& uid) const;
  DicomImage* imageWithSOPInstanceUID(const QString& uid) const;
  int numberOfImages() const;

  // Removes a series record from its study (its images are detached). The files stay.
  void deleteObject(DicomSeries* series);
  // Commits index edits. The index lives in memory, so this only announces the change; kept so
  // that callers written for a persistent store need no special case. Always true.
  bool save();

  // The lock of the index (a standard mutex, so that thread checkers see it).
  std::recursive_mutex& mutex() const { return m_mutex; }

 signals:
  // Emitted after an import that added images (when notifications were asked for).
  void imagesAdded(const QList<DicomImage*>& images);
  // Emitted after any change of the index.
  void databaseChanged();

 private:
  DicomImage* indexFile(const QString& path, const DicomHeaderFields& h);
  DicomImage* importOneFile(const QString& path, bool dicomOnly, bool reread, bool* failed);
  QString placeInDataFolder(const QString& sourcePath, const DicomHeaderFields& h, bool move,
                            QString* error);
  void quarantine(const QString& path, const QString& reason);
  void indexDataFolder();

  QString m_baseDirPath;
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
};
