#pragma once
// The program's database window: the studies of the main database with their series, File >
// Import for a folder of DICOM files (on a thread of its own, its progress and a Cancel button in
// the status bar), and viewers opened by double-click. It follows the
// database: every burst of changes (imports, the incoming folder, files read after start) is
// shown at the next turn of the event loop, the current row kept. While the database reads its
// index (at start), the window is empty and its status line says so. A database opened to read its
// index when asked (OpenMode::ReadIndexWhenAsked) is asked once the window's first frame is out.
// A study that an import cut short left incomplete, or whose stored files can no longer be read,
// says so in its row, with the step that takes the mark away (the import run again, or File >
// Mark Study Complete where no import can show the study whole or the files are lost for good);
// an import the program's end cut short is told once, when the window first shows the database,
// and a record of an import that may name studies it does not tell (one that cannot be read) and
// stored files of studies the list cannot show at every start (File > Forget Files of Studies
// Not Listed gives them up). The window is kept whole on its screen (ScreenPlacement), a small one
// too.

#include <QList>
#include <QMainWindow>
#include <memory>

#include "host/DicomDatabase.h"

class DicomImage;
struct DicomImportReport;
struct DicomInterruptedImport;
class DicomSeries;
class DicomStudy;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class ViewerController;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;

class DatabaseWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit DatabaseWindow(DicomDatabase* database, QWidget* parent = nullptr);
  // Cancels a running import and waits for it to stop.
  ~DatabaseWindow() override;

  // Starts importing folders or files into the browser's database on a thread of its own: the
  // status bar shows the files done of the files found, with a Cancel button (what was stored
  // stays). When it ends the window shows what was stored, files that could not be stored are
  // told in one alert (how many and why), then importFinished(). One import at a time: false
  // (nothing started) while one runs.
  bool startImport(const QStringList& paths);
  bool isImporting() const { return m_import != nullptr; }
  // Stops the running import before its next file.
  void cancelImport();
  // Opens and shows a viewer on `series` at once, its images read in the background while every
  // window answers (ViewerController::openSeriesInBackground), as a double-click (or Return) does;
  // when they cannot be shown the viewer closes and the user is told why. Null (the user told)
  // for a series without images.
  ViewerController* openViewer(DicomSeries* series);
  // The series of `study` by number (numerically; equal numbers in the order they came).
  static QList<DicomSeries*> seriesInOrder(DicomStudy* study);
  // The first series of `study` in that order that holds acquired images a viewer can show (not
  // SR, not PDF, not a secondary capture such as a plug-in's diagram); a secondary capture only
  // when the study has nothing else to show.
  static DicomSeries* firstImageSeries(DicomStudy* study);
  // The series to show after importing `paths`: that of the first added image's study, else,
  // when everything was there already, that of a study the paths hold and the database has.
  DicomSeries* seriesToOpenAfterImport(const QStringList& paths,
                                       const QList<DicomImage*>& added) const;

  QTreeWidget* tree() const { return m_tree; }

  // File > Quit: the program's quit (ProgramQuit::request), once the turn of the event loop that
  // asked for it is over.
  static void quitProgram();

 signals:
  // The first frame of the window is on screen and the event loop has turned since: the window
  // answers. Emitted once, after the database was asked to read its index; also when the window
  // system has not exposed the window within kFirstFrameWaitMs of its showing (started
  // minimised, or covered whole), so the index and the plug-ins never wait on the window system.
  void firstFrameShown();
  // An import started by startImport() ended (run whole or cancelled), the user told.
  void importFinished(const QList<DicomImage*>& added);

 public slots:
  void refresh();
  void importFolder();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr int kFirstFrameWaitMs = 2000;
  void firstFrameOut();
  void openItem(QTreeWidgetItem* item);
  void tellCannotShow(DicomSeries* series, const QString& error);
  void tellNotStored(const DicomImportReport& report);
  // Every file of an import stored, yet studies an earlier cut import marked stay marked: this one
  // could not show the database holds all that import was to store of them.
  void tellStillIncomplete(const DicomImportReport& report);
  // The studies of `uids` that the list holds, by what it shows of them (the first few, then how
  // many more); their number in `count`.
  QString studiesNamed(const QStringList& uids, qsizetype* count) const;
  void showImportProgress(int done, int found);
  void finishImport();
  // Once the database is in (the files found new at the start read too) and the window on
  // screen: imports the program's end cut short, and imports that did not store every file, each
  // with the studies of the list it marked, or that nothing of it was kept; records that may name
  // studies they do not tell (one that cannot be read at all, one with a damaged line), at every
  // start, with their files and the step left to the user; and stored files that can no longer
  // be read of studies the list cannot show (tellFilesOfNoStudy), after the files the program
  // could not read at all (tellFilesNotRead).
  void tellInterruptedImports();
  void tellFilesOfNoStudy();
  void tellFilesNotRead();
  // An import as the user knows it: its folders, and when it started.
  static QString importNamed(const DicomInterruptedImport& import);
  // What the imports of `interrupted` that mark the study of `studyInstanceUID` did, and (with
  // `step`) the step that takes each mark away: the import run again, or File > Mark Study
  // Complete where no import can show the study whole (its record cannot be read, or does not
  // tell what it found); without it, what the program knows of each.
  QString importsMarking(const QString& studyInstanceUID,
                         const QList<DicomInterruptedImport>& interrupted, bool step) const;
  // The study of the current row (a series row's too) when it is marked (incomplete, or with
  // files that can no longer be read); else null.
  DicomStudy* currentStudyMarked() const;
  // File > Mark Study Complete: asks, with what is known of the imports that marked it and what
  // becomes of its files that can no longer be read, then takes every mark away
  // (DicomDatabase::markStudyComplete).
  void markCurrentStudyComplete();
  // File > Forget Files of Studies Not Listed: asks, naming their folders and what becomes of
  // the files, then gives them up (DicomDatabase::forgetUnreadableFiles).
  void forgetFilesOfNoStudy();
  // What giving `files` up does to them, in a sentence or two (`ofStudy`: the files of the study
  // asked about; else of the folders named before).
  QString filesGivenUp(const QList<DicomDatabase::UnreadableFile>& files, bool ofStudy) const;
  // The folders of studies that hold `files`, each with its number of files (the first few).
  static QStringList foldersNamed(const QList<DicomDatabase::UnreadableFile>& files);

  DicomDatabase* m_database;
  QTreeWidget* m_tree;
  QTimer* m_refreshTimer;
  QAction* m_importAction;
  QAction* m_markCompleteAction;
  QAction* m_forgetUnlistedAction;
  QLabel* m_importLabel;
  QProgressBar* m_importProgress;
  QPushButton* m_importCancel;
  struct RunningImport;
  std::unique_ptr<RunningImport> m_import;
  bool m_watchingFirstFrame = false;
  bool m_firstFrameOut = false;
  bool m_interruptedTold = false;
  bool m_interruptedWaitForChanges = false;
};
