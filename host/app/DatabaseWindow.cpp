/*
 * Shows the database's studies as a tree of study rows with their series beneath, and lets the
 * user import folders, open series in viewers and clear the marks on studies that may lack images.
 * The tree is rebuilt whole by refresh, and a single-shot timer folds bursts of databaseChanged
 * signals into one rebuild. An import runs on a std::thread held in a RunningImport; progress and
 * the final finishImport reach the GUI thread as queued calls, and finishImport joins the thread
 * before reading its report. Reading the index starts only once the first frame is out
 * (firstFrameOut). When the index is loaded and files found changed at start have been read,
 * tellInterruptedImports runs once and shows the alerts about interrupted imports and unreadable
 * files.
 */
#include "DatabaseWindow.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/StringEscaping.h"
#include "foundation/StringExtensions.h"
#include "host/BrowserController.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/ProgramQuit.h"
#include "host/ScreenPlacement.h"
#include "host/ViewerController.h"

namespace {
// Column indexes of the tree. kColumns follows the last column, so its value (5) is the column
// count that setColumnCount takes.
enum Column { kPatient, kDescription, kDate, kModality, kImages, kColumns };
// Each row keeps a raw pointer under one of these roles: series rows under kSeriesRole, study rows
// under kStudyRole. refresh and openItem tell what kind of row it is by which role holds a value.
constexpr int kSeriesRole = Qt::UserRole + 1;
constexpr int kStudyRole = Qt::UserRole + 2;
// How many unreadable files a study's row names in its tooltip; the log names them all.
constexpr qsizetype kUnreadableNamed = 10;

// A series counts as showable only when it has at least one image and its SOP class is not one
// listed as non-image. openViewer, firstImageSeries and tellCannotShow all use this same test.
bool showsImages(DicomSeries* s) {
  return s->numberOfImages() > 0 && !DCMAbstractSyntaxUID::isNonImage(s->seriesSOPClassUID());
}
}  // namespace

// An import on its thread (startImport), and what it gives back to the window.
struct DatabaseWindow::RunningImport {
  // Runs addFilesAtPaths. finishImport or the destructor joins it before the struct is freed.
  std::thread thread;
  // The GUI thread sets it (cancelImport, the destructor) and the worker reads it through
  // options.cancel, so it has to be atomic.
  std::atomic<bool> cancel{false};
  // The worker fills report and added. The GUI thread reads them only after the join in
  // finishImport.
  DicomImportReport report;
  QList<DicomImage*> added;
};

// If the index is not loaded yet, the refresh at the end only clears the tree and shows the
// reading message. The studies arrive through databaseLoaded.
DatabaseWindow::DatabaseWindow(DicomDatabase* database, QWidget* parent)
    : QMainWindow(parent), m_database(database) {
  setWindowTitle(tr("Corvia — Local Database"));
  // Its File > Quit stays at hand while the quit is refused by a window closed before it.
  ProgramQuit::setMainWindow(this);
  // The window owns the tree through Qt parenting. Every row in it is rebuilt by refresh.
  m_tree = new QTreeWidget(this);
  m_tree->setColumnCount(kColumns);
  m_tree->setHeaderLabels(
      {tr("Patient"), tr("Study Description"), tr("Date"), tr("Modality"), tr("Images")});
  m_tree->setRootIsDecorated(true);
  m_tree->setUniformRowHeights(true);
  m_tree->setAlternatingRowColors(true);
  // Interactive lets the user drag the column edges. The widths set below are only starting
  // values.
  m_tree->header()->setSectionResizeMode(QHeaderView::Interactive);
  m_tree->setColumnWidth(kPatient, 200);
  m_tree->setColumnWidth(kDescription, 240);
  // Dates and times are shown whole, however the locale writes them.
  m_tree->header()->setSectionResizeMode(kDate, QHeaderView::ResizeToContents);
  m_tree->setColumnWidth(kModality, 80);
  setCentralWidget(m_tree);
  // Activation is the double click (or a single click, as the style has it) and Return: one
  // signal, so a double click opens one viewer.
  connect(m_tree, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { openItem(item); });

  // Every action in the window is on this one menu. The tree has no context menu.
  QMenu* file = menuBar()->addMenu(tr("&File"));
  // The action is kept in a member so that startImport can disable it and finishImport can enable
  // it again.
  m_importAction =
      file->addAction(tr("&Import…"), QKeySequence::Open, this, &DatabaseWindow::importFolder);
  // Acts on the current row, the same as activating it.
  file->addAction(tr("Open &Viewer"), this, [this] {
    if (QTreeWidgetItem* item = m_tree->currentItem()) openItem(item);
  });
  // The way out of a mark no import can take away (its record cannot tell what its import
  // found, the folder is gone, stored files are lost for good): the user's word, asked for with
  // what is known.
  m_markCompleteAction =
      file->addAction(tr("&Mark Study Complete…"), this, &DatabaseWindow::markCurrentStudyComplete);
  // Disabled until the current row belongs to a marked study. The currentItemChanged handler below
  // and refresh both recompute it.
  m_markCompleteAction->setEnabled(false);
  // Series rows count too: currentStudyMarked looks at the study row above them.
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this] { m_markCompleteAction->setEnabled(currentStudyMarked() != nullptr); });
  // The same for stored files of studies no row shows, told at every start.
  m_forgetUnlistedAction = file->addAction(tr("Forget Files of Studies &Not Listed…"), this,
                                           &DatabaseWindow::forgetFilesOfNoStudy);
  // refresh enables it whenever unreadableFilesOfNoStudy returns any file.
  m_forgetUnlistedAction->setEnabled(false);
  file->addSeparator();
  // Quit from whichever window of the program is in front: viewers and report windows too.
  file->addAction(tr("&Quit"), QKeySequence::Quit, qApp, &DatabaseWindow::quitProgram)
      ->setShortcutContext(Qt::ApplicationShortcut);

  // The database may change from another thread (imports of the incoming folder), and often
  // (files read in the background after start): one refresh for every burst of changes.
  m_refreshTimer = new QTimer(this);
  // An interval of 0 on a single-shot timer makes every start before the event loop runs fold into
  // one timeout. refresh stops the timer, so a direct refresh also drops a pending one.
  m_refreshTimer->setSingleShot(true);
  m_refreshTimer->setInterval(0);
  connect(m_refreshTimer, &QTimer::timeout, this, &DatabaseWindow::refresh);
  // Queued, so a signal emitted on an import thread starts the timer on the thread the timer lives
  // on.
  connect(m_database, &DicomDatabase::databaseChanged, m_refreshTimer, qOverload<>(&QTimer::start),
          Qt::QueuedConnection);
  // The index read at start: shown at once, so that whoever is told of it next finds it here.
  connect(m_database, &DicomDatabase::databaseLoaded, this, &DatabaseWindow::refresh);
  // Queued, so it runs after the emitting code returns and after the refresh connected just above.
  // The studies it names are then already rows.
  connect(m_database, &DicomDatabase::databaseLoaded, this, &DatabaseWindow::tellInterruptedImports,
          Qt::QueuedConnection);

  // An import's progress, at the right of the status bar while it runs.
  m_importLabel = new QLabel(this);
  // The progress bar, its label and the Cancel button stay hidden until startImport shows them.
  m_importProgress = new QProgressBar(this);
  m_importProgress->setMaximumWidth(220);
  m_importProgress->setTextVisible(false);
  m_importCancel = new QPushButton(tr("Cancel"), this);
  connect(m_importCancel, &QPushButton::clicked, this, &DatabaseWindow::cancelImport);
  // Each widget goes to the right end of the status bar, which showMessage texts do not cover.
  for (QWidget* w : {static_cast<QWidget*>(m_importLabel), static_cast<QWidget*>(m_importProgress),
                     static_cast<QWidget*>(m_importCancel)}) {
    statusBar()->addPermanentWidget(w);
    w->hide();
  }
  // Whole on a small screen, from the first start on: asked no larger than the screen's free area,
  // then kept inside it once framed.
  resize(ScreenPlacement::sizeForScreen(this, QSize(900, 420)));
  // Not kept in a member. It is constructed with the window as its argument.
  new ScreenPlacement(this);
  // The tree is filled, or the reading message shown, before the window first appears.
  refresh();
}

DatabaseWindow::~DatabaseWindow() {
  // The import works on the database, which outlives the window: it stops here (what was stored
  // stays; its studies are marked incomplete).
  if (m_import) {
    // The worker stops at its next check of cancel. join then blocks until it has returned, so the
    // thread never outlives m_import or the this its lambda captured.
    m_import->cancel = true;
    m_import->thread.join();
  }
}

// On the first show that has a native window, this watches that window for its first expose. It
// also arms a timer of kFirstFrameWaitMs, so firstFrameOut runs even if no expose arrives.
// m_watchingFirstFrame keeps later shows from doing this again.
void DatabaseWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!m_watchingFirstFrame && windowHandle() != nullptr) {
    m_watchingFirstFrame = true;
    windowHandle()->installEventFilter(this);
    QTimer::singleShot(kFirstFrameWaitMs, this, &DatabaseWindow::firstFrameOut);
  }
}

// Only the first expose of the native window that is actually visible counts. The filter removes
// itself, so it fires once. Every event is still passed on.
bool DatabaseWindow::eventFilter(QObject* watched, QEvent* event) {
  QWindow* window = windowHandle();
  if (watched == window && event->type() == QEvent::Expose && window->isExposed()) {
    // The window paints and flushes its first frame while it handles this event; what is posted
    // now comes after.
    window->removeEventFilter(this);
    // Posting the call, instead of calling it here, lets the expose handling paint the frame
    // first.
    QMetaObject::invokeMethod(this, &DatabaseWindow::firstFrameOut, Qt::QueuedConnection);
  }
  return QMainWindow::eventFilter(watched, event);
}

// Reached from the queued call after the expose or from the fallback timer, whichever comes first.
// m_firstFrameOut turns the second into a no-op, so the index is read and firstFrameShown emitted
// only once.
void DatabaseWindow::firstFrameOut() {
  if (m_firstFrameOut) return;
  m_firstFrameOut = true;
  if (QWindow* window = windowHandle()) window->removeEventFilter(this);
  m_database->startReadingIndex();
  emit firstFrameShown();
  // If the index loaded before this point, the databaseLoaded call of tellInterruptedImports
  // already returned early because m_firstFrameOut was still false. So the call is posted again
  // here.
  if (m_database->isLoaded())
    QMetaObject::invokeMethod(this, &DatabaseWindow::tellInterruptedImports, Qt::QueuedConnection);
}

// Called from databaseLoaded, firstFrameOut and changedFilesRead. It does nothing until the first
// frame is out and the index is loaded, and it does its work only once.
void DatabaseWindow::tellInterruptedImports() {
  if (m_interruptedTold || !m_firstFrameOut || !m_database->isLoaded()) return;
  // If changed files found at start are still being read, the studies an import stored may not be
  // listed yet. The call waits for changedFilesRead instead.
  if (m_database->changedFilesPending()) {
    // The files found new at the start may be the studies such an import stored: told once
    // they are in the list.
    if (!m_interruptedWaitForChanges)
      connect(m_database, &DicomDatabase::changedFilesRead, this,
              &DatabaseWindow::tellInterruptedImports, Qt::QueuedConnection);
    // The flag keeps repeated calls during the wait from connecting the slot twice.
    m_interruptedWaitForChanges = true;
    return;
  }
  // Set before any alert, so every later call returns at once. The two file alerts below come
  // before the one about imports.
  m_interruptedTold = true;
  tellFilesNotRead();
  tellFilesOfNoStudy();
  const QLocale locale;
  QStringList cut;
  // These flags, gathered over every record not yet told, choose the headline and the closing
  // steps. allUnreadable starts true and stays true only when each record has an unreadable
  // reason.
  bool anyKept = false, anyNothingKept = false, anyNotStored = false, allUnreadable = true;
  bool anyCanTell = false, anyCannotTell = false;  // of the imports that marked studies
  bool anyUnknown = false;  // of the records that may name studies they do not tell
  for (const DicomInterruptedImport& import : m_database->interruptedImports()) {
    // Records already flagged as told in the database are left out, both of the list and of the
    // flags.
    if (import.told) continue;
    qsizetype kept = 0;
    // kept is how many of the record's study UIDs the database still holds. named names the first
    // five of them. For example, a record naming 3 UIDs, 2 of them listed, gives kept 2 and "2
    // studies marked incomplete: A; B."
    const QString named = studiesNamed(import.studyInstanceUIDs, &kept);
    anyKept = anyKept || kept > 0;
    // A readable record that keeps no study in the list leads to the "store it" step. An
    // unreadable record with no listed study does not.
    anyNothingKept = anyNothingKept || (kept == 0 && import.unreadable.isEmpty());
    anyNotStored = anyNotStored || import.filesNotStored;
    anyCannotTell = anyCannotTell || (kept > 0 && !import.tellsWhatItFound());
    anyCanTell = anyCanTell || (kept > 0 && import.tellsWhatItFound());
    anyUnknown = anyUnknown || import.studiesUnknown;
    allUnreadable = allUnreadable && !import.unreadable.isEmpty();
    // A record that cannot be read may name studies in a way this version does not read.
    QString what =
        kept == 0   ? (import.studiesUnknown         ? tr("which studies it stored is not known.")
                       : import.unreadable.isEmpty() ? tr("nothing of it was kept.")
                                                     : tr("no study it names is in the list."))
        : kept == 1 ? tr("1 study marked incomplete: %1.").arg(named)
                    : tr("%1 studies marked incomplete: %2.").arg(locale.toString(kept), named);
    // A record that cannot be read whole may name studies beyond the ones found in the list. The
    // sentence says so even when some were found.
    if (kept > 0 && import.studiesUnknown)
      what += QLatin1Char(' ') + tr("It may name other studies, which it does not tell.");
    const QString which = importNamed(import);
    // The first condition that holds picks the line's prefix, in this order: studies unknown (with
    // the record's path), record unreadable, disk full, files not stored, plain.
    cut << (import.studiesUnknown ? tr("%1, its record %2 cannot be read (%3): %4")
                                        .arg(which, import.journalPath, import.unreadable, what)
            : !import.unreadable.isEmpty()
                ? tr("%1, its record cannot be read (%2): %3").arg(which, import.unreadable, what)
            : import.diskFull
                ? tr("%1, files not stored, the disk holding the database was full: %2")
                      .arg(which, what)
            : import.filesNotStored ? tr("%1, files not stored: %2").arg(which, what)
                                    : tr("%1: %2").arg(which, what));
  }
  // If every record had already been told, no alert is shown and nothing is flagged.
  if (cut.isEmpty()) return;
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  // The headline follows this precedence: every record unreadable, then any import that did not
  // store files, then cut short. For example, two records, one with filesNotStored, give "2
  // imports did not store every file."
  alert.messageText =
      allUnreadable
          ? (cut.size() == 1 ? tr("The record of an import cannot be read.")
                             : tr("The records of %1 imports cannot be read.").arg(cut.size()))
      : anyNotStored
          ? (cut.size() == 1 ? tr("An import did not store every file.")
                             : tr("%1 imports did not store every file.").arg(cut.size()))
      : cut.size() == 1 ? tr("An import was cut short when the program ended.")
                        : tr("%1 imports were cut short when the program ended.").arg(cut.size());
  // The step that takes each mark away: the import run again, or, where its record cannot tell
  // what it found, the user's word.
  const QString cannotTell =
      tr("Where an import's record cannot be read or does not tell which files it found, no "
         "import can show its studies whole: select such a study and choose File > Mark Study "
         "Complete once you know it holds every image.");
  // Where a record may name studies it does not tell, no mark can show them: the user looks
  // them over, and the record is told until it can be read or the user deletes it.
  const QString unknown =
      tr("A record that cannot be read whole may name studies that are not marked: look over "
         "the studies imported then and import their folders again (File > Import). Such a "
         "record is told at every start until it can be read (the disk reads it again, the right "
         "to read it is given back) or you delete its file once you know those studies hold "
         "every image.");
  // The steps follow the list of imports after a blank line. A step about kept studies replaces
  // the "store it" step, and the step about unknown studies is added to either.
  QStringList steps;
  if (anyKept)
    steps << (anyCanTell ? tr("The studies marked incomplete may lack images. Import the same "
                              "folder again to complete them.") +
                               (anyCannotTell ? QLatin1Char(' ') + cannotTell : QString())
                         : tr("The studies marked incomplete may lack images.") + QLatin1Char(' ') +
                               cannotTell);
  else if (anyNothingKept)
    steps << tr("Import the same folder again to store it.");
  if (anyUnknown) steps << unknown;
  // One line per import, then the steps separated by blank lines.
  alert.informativeText =
      cut.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + steps.join(QStringLiteral("\n\n"));
  alert.sheetParent = this;
  n2::userInteraction().runAlert(alert);
  // Called after the alert returns, so the database flags the records it now holds as told.
  m_database->setInterruptedImportsTold();
}

// A record with no sources, no start time and unknown studies is named by when its file was last
// written, or just "An import". Otherwise it is named by its sources (the journal path if there
// are none), followed by the start time when that is valid.
QString DatabaseWindow::importNamed(const DicomInterruptedImport& import) {
  // A record that cannot be read may name neither: then its file does, and when it was last
  // written.
  if (import.sources.isEmpty() && !import.started.isValid() && import.studiesUnknown)
    return import.lastWritten.isValid()
               ? tr("An import (its record last written %1)")
                     .arg(
                         QLocale().toString(import.lastWritten.toLocalTime(), QLocale::ShortFormat))
               : tr("An import");
  const QString sources =
      import.sources.isEmpty() ? import.journalPath : import.sources.join(QStringLiteral(", "));
  if (!import.started.isValid()) return sources;
  return tr("%1 (started %2)")
      .arg(sources, QLocale().toString(import.started.toLocalTime(), QLocale::ShortFormat));
}

// Builds one line for each interrupted import whose UIDs include this study, and an empty string
// if none does. With step true, the remedy is worded as an instruction (the tooltip in refresh).
// With step false, it is worded as a statement (the confirmation in markCurrentStudyComplete).
QString DatabaseWindow::importsMarking(const QString& studyInstanceUID,
                                       const QList<DicomInterruptedImport>& interrupted,
                                       bool step) const {
  QStringList told;
  for (const DicomInterruptedImport& import : interrupted) {
    if (!import.studyInstanceUIDs.contains(studyInstanceUID)) continue;
    const QString sources = import.sources.join(QStringLiteral(", "));
    // The %1 in what is filled with importNamed, which adds the start time. The remedy below uses
    // only the joined sources.
    const QString what =
        import.cancelled ? tr("An import of this study from %1 was cancelled")
        : import.diskFull
            ? tr("An import of this study from %1 could not store every file of it: the disk "
                 "holding the database was full")
        : import.filesNotStored ? tr("An import of this study from %1 could not store every file "
                                     "of it")
                                : tr("An import of this study from %1 was cut short when the "
                                     "program ended");
    const QString lack = !import.unreadable.isEmpty()
                             ? tr("its record cannot be read (%1)").arg(import.unreadable)
                             : tr("its record does not tell which files it found");
    // The remedy turns on tellsWhatItFound. Importing again can clear the mark only when the
    // record tells what the import found. Otherwise only Mark Study Complete clears it, and lack
    // says why.
    const QString remedy =
        import.tellsWhatItFound()
            ? (step ? tr("Import %1 again (File > Import) to complete it.")
                    : tr("Importing %1 again completes it while that folder holds what the "
                         "import found."))
                  .arg(sources)
            : (step ? tr("As %1, no import can show it whole: once you know it holds every "
                         "image, choose File > Mark Study Complete.")
                    : tr("As %1, no import can show it whole."))
                  .arg(lack);
    told << what.arg(importNamed(import)) + tr(": images may be missing. ") + remedy;
  }
  return told.join(QLatin1Char('\n'));
}

// Works from a study row or any of its series rows. It returns the study only when it is marked
// incomplete or has unreadable files, so the menu action and its handler agree on the same test.
DicomStudy* DatabaseWindow::currentStudyMarked() const {
  const QTreeWidgetItem* item = m_tree->currentItem();
  if (item == nullptr) return nullptr;
  if (item->parent() != nullptr) item = item->parent();
  // The pointer refresh stored. The tree is rebuilt from the database's current studies on each
  // refresh.
  auto* study = reinterpret_cast<DicomStudy*>(item->data(0, kStudyRole).value<quintptr>());
  return study != nullptr && (study->importIncomplete() || !study->unreadableFiles().isEmpty())
             ? study
             : nullptr;
}

// Splits the files into gone ones, which the database forgets, and ones still there but
// unreadable, which are moved into the quarantine folder. ofStudy chooses wording about one study
// or about the listed folders. For example, 3 files with 1 gone give "1 of them is missing…" and
// "2 of them are there but cannot be read…".
QString DatabaseWindow::filesGivenUp(const QList<DicomDatabase::UnreadableFile>& files,
                                     bool ofStudy) const {
  const QLocale locale;
  qsizetype gone = 0;
  for (const DicomDatabase::UnreadableFile& f : files) gone += f.gone ? 1 : 0;
  const qsizetype there = files.size() - gone;
  QStringList told;
  if (gone > 0)
    told << (ofStudy ? (gone == 1 ? tr("1 file stored for it is missing (removed, or something "
                                       "else in its place): the database forgets it.")
                                  : tr("%1 files stored for it are missing (removed, or something "
                                       "else in their place): the database forgets them.")
                                        .arg(locale.toString(gone)))
             : files.size() == 1
                 ? tr("It is missing (removed, or something else in its "
                      "place): the database forgets it.")
                 : (gone == 1 ? tr("1 of them is missing (removed, or something else in its "
                                   "place): the database forgets it.")
                              : tr("%1 of them are missing (removed, or something else in "
                                   "their place): the database forgets them.")
                                    .arg(locale.toString(gone))));
  // In the plural texts the count fills %1, so the trailing arg fills the remaining placeholder
  // (%2, or %1 in the singular texts) with the quarantine path.
  if (there > 0)
    told << (ofStudy ? (there == 1 ? tr("1 file stored for it can no longer be read: it is moved "
                                        "into the database's folder %1.")
                                   : tr("%1 files stored for it can no longer be read: they are "
                                        "moved into the database's folder %2.")
                                         .arg(locale.toString(there)))
             : files.size() == 1
                 ? tr("It is there but cannot be read: it is moved into "
                      "the database's folder %1.")
                 : (there == 1 ? tr("1 of them is there but cannot be read: it is moved into "
                                    "the database's folder %1.")
                               : tr("%1 of them are there but cannot be read: they are moved "
                                    "into the database's folder %2.")
                                     .arg(locale.toString(there))))
                .arg(m_database->quarantineDirPath());
  // Closes every message, whatever was counted, because the file names are kept out of the dialog.
  told << tr("The log names each file.");
  return told.join(QLatin1Char(' '));
}

// Asks first, then calls markStudyComplete. On success nothing more is shown. On failure, a
// warning says which part stayed.
void DatabaseWindow::markCurrentStudyComplete() {
  DicomStudy* study = currentStudyMarked();
  if (study == nullptr) return;
  const QString uid = study->studyInstanceUID();
  qsizetype count = 0;
  // count is unused here but studiesNamed requires it. named is the study's display text, or its
  // UID when the study has no name, description or date.
  const QString named = studiesNamed({uid}, &count);
  const QList<DicomDatabase::UnreadableFile> files = m_database->unreadableFilesOfStudy(uid);
  QStringList told{named};
  // The imports that marked the study are explained only while it is marked incomplete. Its
  // unreadable files are counted by filesGivenUp.
  if (study->importIncomplete())
    told << importsMarking(uid, m_database->interruptedImports(), false);
  if (!files.isEmpty()) told << filesGivenUp(files, true);
  told << (files.isEmpty()
               ? tr("Mark it complete only once you know it holds every image: it will no longer "
                    "be shown as one that may lack images.")
               : tr("Mark it complete only once you know the images it lacks are lost for good "
                    "(importing the study's files again stores them again): it will no longer be "
                    "shown as one that may lack images."));
  n2::Alert question;
  question.style = n2::AlertStyle::Warning;
  question.messageText = tr("Mark this study complete?");
  question.informativeText = told.join(QStringLiteral("\n\n"));
  question.buttons = {tr("Mark Complete"), tr("Cancel")};
  question.sheetParent = this;
  // Any result other than 0 (the first button, Mark Complete) leaves with nothing changed.
  if (n2::userInteraction().runAlert(question) != 0) return;
  if (m_database->markStudyComplete(uid)) return;
  n2::Alert failed;
  failed.style = n2::AlertStyle::Warning;
  // Checked after the failed call. If the study is still marked incomplete, the import record
  // could not be written. Otherwise an unreadable file could not be moved.
  if (study->importIncomplete()) {
    failed.messageText = tr("The study stays marked incomplete.");
    failed.informativeText =
        tr("The record of the import that marked it cannot be written in the "
           "database folder (the log says why).");
  } else {
    failed.messageText = tr("The study stays marked.");
    failed.informativeText =
        tr("A file stored for it that can no longer be read cannot be moved into the database's "
           "folder %1 (the log says why): it is still told.")
            .arg(m_database->quarantineDirPath());
  }
  failed.sheetParent = this;
  n2::userInteraction().runAlert(failed);
}

// Lists the unreadable files whose studies have no readable file, by folder, and asks before
// forgetting them. Each study is then forgotten on its own.
void DatabaseWindow::forgetFilesOfNoStudy() {
  const QList<DicomDatabase::UnreadableFile> files = m_database->unreadableFilesOfNoStudy();
  if (files.isEmpty()) return;
  const QStringList named = foldersNamed(files);  // one line for one folder
  const QLocale locale;
  n2::Alert question;
  question.style = n2::AlertStyle::Warning;
  question.messageText = files.size() == 1
                             ? tr("Forget a file of a study that is not in the list?")
                             : tr("Forget %1 files of studies that are not in the list?")
                                   .arg(locale.toString(files.size()));
  const QString stored =
      files.size() == 1 ? tr("It is stored in the database, yet can no longer be read, and the "
                             "database holds no other file of its study. Its folder:")
      : named.size() == 1
          ? tr("They are stored in the database, yet can no longer be read, and the database "
               "holds no other file of their study. Its folder:")
          : tr("They are stored in the database, yet can no longer be read, and the database "
               "holds no other file of their studies. Their folders:");
  const QString when =
      files.size() == 1
          ? tr("Forget it only once you know its image is lost for good (importing its study's "
               "files again stores it again): it will no longer be told at each start.")
      : named.size() == 1
          ? tr("Forget them only once you know their images are lost for good (importing their "
               "study's files again stores them again): they will no longer be told at each "
               "start.")
          : tr("Forget them only once you know their images are lost for good (importing their "
               "studies' files again stores them again): they will no longer be told at each "
               "start.");
  question.informativeText = stored + QLatin1Char('\n') + named.join(QLatin1Char('\n')) +
                             QStringLiteral("\n\n") + filesGivenUp(files, false) +
                             QStringLiteral("\n\n") + when;
  question.buttons = {tr("Forget"), tr("Cancel")};
  question.sheetParent = this;
  if (n2::userInteraction().runAlert(question) != 0) return;
  QSet<QString> studies;
  // The study UID is taken as the name of the folder two levels above the file. For example,
  // "a/b/c/f" gives "a/b", then "b". The set keeps each study once.
  for (const DicomDatabase::UnreadableFile& f : files)
    studies.insert(QFileInfo(QFileInfo(f.path).path()).path().section(QLatin1Char('/'), -1));
  bool all = true;
  // The call sits left of &&, so every study is tried even after one fails. all ends true only if
  // each call succeeded.
  for (const QString& uid : std::as_const(studies))
    all = m_database->forgetUnreadableFiles(uid) && all;
  if (all) return;
  n2::Alert failed;
  failed.style = n2::AlertStyle::Warning;
  failed.messageText = tr("Some of the files are still told.");
  failed.informativeText =
      tr("A file that can no longer be read cannot be moved into the database's folder %1 (the "
         "log says why).")
          .arg(m_database->quarantineDirPath());
  failed.sheetParent = this;
  n2::userInteraction().runAlert(failed);
}

// Groups the files by the folder two levels above each file, keeping the order in which folders
// are first met. It names up to 10 folders, each with its file count. With 12 folders, there are
// 10 lines and then "… and 2 more folders."
QStringList DatabaseWindow::foldersNamed(const QList<DicomDatabase::UnreadableFile>& files) {
  QStringList folders;  // in the order of the files' paths
  QHash<QString, qsizetype> counts;
  for (const DicomDatabase::UnreadableFile& f : files) {
    const QString folder = QFileInfo(QFileInfo(f.path).path()).path();
    // True only the first time a folder is met, so each folder appears once in folders while
    // counts keeps adding.
    if (counts[folder]++ == 0) folders << folder;
  }
  const QLocale locale;
  const auto count = [&](qsizetype n) {
    return n == 1 ? tr("1 file") : tr("%1 files").arg(locale.toString(n));
  };
  constexpr qsizetype kNamed = 10;  // folders
  QStringList named;
  for (const QString& folder : folders.first(std::min(folders.size(), kNamed)))
    named << tr("%1: %2").arg(folder, count(counts.value(folder)));
  if (folders.size() > kNamed)
    named << tr("… and %1 more folders.").arg(locale.toString(folders.size() - kNamed));
  return named;
}

// Shown when the database reports files it could not read because reading is unavailable. Only a
// count and the reason are given, and no action is offered.
void DatabaseWindow::tellFilesNotRead() {
  // The program cannot read, not the files: nothing of them is changed or offered to be given up.
  const DicomDatabase::FilesNotRead notRead = m_database->filesNotRead();
  if (notRead.count == 0) return;
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText = notRead.count == 1 ? tr("A file stored in the database cannot be read now.")
                                         : tr("%1 files stored in the database cannot be read now.")
                                               .arg(QLocale().toString(notRead.count));
  alert.informativeText =
      tr("Corvia cannot read DICOM files: %1").arg(notRead.why) + QStringLiteral("\n\n") +
      (notRead.count == 1
           ? tr("The file is left as it is, and read again at the next start. Until then its "
                "study may be missing from the list or show fewer images.")
           : tr("The files are left as they are, and read again at the next start. Until then "
                "their studies may be missing from the list or show fewer images."));
  alert.sheetParent = this;
  n2::userInteraction().runAlert(alert);
}

// Warns about stored files whose studies have no readable file left, naming their folders and
// pointing to importing again or to the Forget action.
void DatabaseWindow::tellFilesOfNoStudy() {
  // A study is listed by the files of it that read; one none of whose files reads any more would
  // leave the list unseen. Its folder (named after the study) is what is left to name it by; the
  // log names each file and why.
  const QList<DicomDatabase::UnreadableFile> files = m_database->unreadableFilesOfNoStudy();
  if (files.isEmpty()) return;
  const QStringList named = foldersNamed(files);  // one line for one folder
  const QLocale locale;
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText = files.size() == 1
                          ? tr("A file stored in the database can no longer be read.")
                          : tr("%1 files stored in the database can no longer be read.")
                                .arg(locale.toString(files.size()));
  // The wording depends on whether there is one file, several files in one folder, or several
  // folders.
  const QString why =
      files.size() == 1
          ? tr("It was cut short, overwritten, removed or replaced since. The database holds no "
               "other file of its study, so the study is not in the list. Its folder:")
      : named.size() == 1
          ? tr("They were cut short, overwritten, removed or replaced since. The database holds "
               "no other file of their study, so the study is not in the list. Its folder:")
          : tr("They were cut short, overwritten, removed or replaced since. The database holds "
               "no other file of their studies, so those studies are not in the list. Their "
               "folders:");
  alert.informativeText =
      why + QStringLiteral("\n") + named.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
      tr("The log names each file and why it cannot be read.") + QStringLiteral("\n\n") +
      (files.size() == 1 ? tr("Importing its study's files again (File > Import) stores it again. "
                              "If it is lost for good, choose File > Forget Files of Studies Not "
                              "Listed: it is then told no more.")
       : named.size() == 1
           ? tr("Importing their study's files again (File > Import) stores them again. If they "
                "are lost for good, choose File > Forget Files of Studies Not Listed: they are "
                "then told no more.")
           : tr("Importing their studies' files again (File > Import) stores them again. If they "
                "are lost for good, choose File > Forget Files of Studies Not Listed: they are "
                "then told no more."));
  alert.sheetParent = this;
  n2::userInteraction().runAlert(alert);
}

// Names the studies among uids that the database holds, skipping the rest, and sets *count to how
// many it found. Only the first 5 are named. With 7 found, 5 names are joined by "; ", followed by
// "; and 2 more".
QString DatabaseWindow::studiesNamed(const QStringList& uids, qsizetype* count) const {
  const QLocale locale;
  QStringList kept;
  for (const QString& uid : uids) {
    // A UID the database no longer holds is neither counted nor named.
    const DicomStudy* study = m_database->studyWithInstanceUID(uid);
    if (study == nullptr) continue;
    // Each set apart: a direction control in one never reorders the others.
    QStringList parts{n2::string::isolatedForDisplay(study->name()),
                      n2::string::isolatedForDisplay(study->studyName())};
    if (study->date().isValid()) parts << locale.toString(study->date(), QLocale::ShortFormat);
    // Empty name or description parts are dropped. A study with none of the three parts is named
    // by its UID.
    parts.removeAll(QString());
    kept << (parts.isEmpty() ? uid : parts.join(QStringLiteral(", ")));
  }
  *count = kept.size();
  // The first few by name (the list marks them all).
  constexpr qsizetype kNamed = 5;
  const qsizetype more = kept.size() - kNamed;
  // mid also handles fewer than 5, and more is then zero or negative, so nothing is added.
  QString named = QStringList(kept.mid(0, kNamed)).join(QStringLiteral("; "));
  if (more > 0)
    named += more == 1 ? tr("; and 1 more") : tr("; and %1 more").arg(locale.toString(more));
  return named;
}

void DatabaseWindow::quitProgram() {
  ProgramQuit::request();
}

// Rebuilds the whole tree from the database, keeping the current row and the scroll position. It
// also sets both marked-file actions and the study count in the status bar.
void DatabaseWindow::refresh() {
  // Stops a pending coalesced refresh, since this one covers it.
  m_refreshTimer->stop();
  // Until the index is loaded, the tree stays empty and the menu actions keep their last state.
  if (!m_database->isLoaded()) {
    // The index is read on a worker thread: the studies come all at once when it is in
    // (databaseLoaded).
    m_tree->clear();
    statusBar()->showMessage(tr("Reading the database…"));
    return;
  }
  // The row the user is on stays the current one.
  QVariant current;
  int currentRole = 0;
  // Remembers the current row by its role and stored pointer. Records outlive the rebuild, so the
  // same pointer finds the same record's new row.
  if (const QTreeWidgetItem* item = m_tree->currentItem()) {
    currentRole = item->data(0, kSeriesRole).isValid() ? kSeriesRole : kStudyRole;
    current = item->data(0, currentRole);
  }
  // Saved before clear resets it, and set back once every row exists, so the scroll range can hold
  // the old value again.
  const int scroll = m_tree->verticalScrollBar()->value();
  m_tree->clear();
  QTreeWidgetItem* restored = nullptr;
  // Takes the first new row whose role and pointer match the saved ones. A study row never matches
  // a series pointer, because the role is compared too.
  const auto restore = [&](QTreeWidgetItem* item, int role) {
    if (!restored && role == currentRole && item->data(0, role) == current) restored = item;
  };
  const QLocale locale;
  // Fetched once, then searched for every marked study.
  const QList<DicomInterruptedImport> interrupted = m_database->interruptedImports();
  for (DicomStudy* study : m_database->studies()) {
    auto* item = new QTreeWidgetItem(m_tree);
    // Set apart: direction controls in a name stop at its end.
    item->setText(kPatient, n2::string::isolatedForDisplay(study->name()));
    item->setText(kDescription, study->studyName());
    item->setText(kDate, study->date().isValid()
                             ? locale.toString(study->date(), QLocale::ShortFormat)
                             : QString());
    item->setText(kModality, study->modality());
    // Never shown as whole when an import of it was cut short, or files stored for it can no
    // longer be read.
    QStringList marks, told;
    // A study with an interrupted import is marked, and the tooltip explains each import that
    // marked it.
    if (study->importIncomplete()) {
      marks << tr("incomplete");
      told << importsMarking(study->studyInstanceUID(), interrupted, true);
    }
    qsizetype gone = 0;
    // gone is set to how many of the unreadable files are missing. The rest are present but
    // unreadable, and the two are marked apart. For example, 4 files with 1 gone on an incomplete
    // study show "120 (incomplete, 3 unreadable, 1 missing)".
    if (const QStringList unreadable = study->unreadableFiles(&gone); !unreadable.isEmpty()) {
      if (unreadable.size() > gone)
        marks << tr("%1 unreadable").arg(locale.toString(unreadable.size() - gone));
      if (gone > 0) marks << tr("%1 missing").arg(locale.toString(gone));
      // The tooltip gives the count, then up to kUnreadableNamed paths, then how many more there
      // are, then what to do.
      told << (unreadable.size() == 1
                   ? tr("A file stored for this study can no longer be read (cut short, "
                        "overwritten, removed or replaced since): what it holds is not shown.")
                   : tr("%1 files stored for this study can no longer be read (cut short, "
                        "overwritten, removed or replaced since): what they hold is not shown.")
                         .arg(locale.toString(unreadable.size())))
           << unreadable.first(std::min(unreadable.size(), kUnreadableNamed));
      if (unreadable.size() > kUnreadableNamed)
        told << tr("… and %1 more (the log names each).")
                    .arg(locale.toString(unreadable.size() - kUnreadableNamed));
      told << (unreadable.size() == 1
                   ? tr("Importing the study's files again (File > Import) stores its image "
                        "again. If it is lost for good, choose File > Mark Study Complete: the "
                        "file is then told no more.")
                   : tr("Importing the study's files again (File > Import) stores their images "
                        "again. If they are lost for good, choose File > Mark Study Complete: the "
                        "files are then told no more."));
    }
    // An unmarked study shows only its image count, with no icon or tooltip on that column.
    if (marks.isEmpty()) {
      item->setText(kImages, QString::number(study->numberOfImages()));
    } else {
      item->setText(kImages, tr("%1 (%2)").arg(QString::number(study->numberOfImages()),
                                               marks.join(QStringLiteral(", "))));
      item->setIcon(kImages, style()->standardIcon(QStyle::SP_MessageBoxWarning));
      // Stored files' paths run through three UID folders: too wide for a screen, they break
      // between folders.
      item->setToolTip(kImages, n2::string::plainAutoText(
                                    n2::string::breakablePaths(told.join(QLatin1Char('\n')))));
    }
    item->setTextAlignment(kImages, Qt::AlignRight | Qt::AlignVCenter);
    // Read back by currentStudyMarked, openItem and the restore step.
    item->setData(0, kStudyRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(study)));
    item->setToolTip(kPatient, n2::string::plainAutoText(study->patientID()));
    restore(item, kStudyRole);
    // Series rows are sorted by number, as seriesInOrder gives them.
    for (DicomSeries* series : seriesInOrder(study)) {
      auto* child = new QTreeWidgetItem(item);
      // The number is formatted as is, with no locale grouping.
      child->setText(kPatient, tr("Series %1").arg(series->id()));
      child->setText(kDescription, series->name());
      child->setText(kDate, series->date().isValid()
                                ? locale.toString(series->date(), QLocale::ShortFormat)
                                : QString());
      child->setText(kModality, series->modality());
      child->setText(kImages, QString::number(series->numberOfImages()));
      child->setTextAlignment(kImages, Qt::AlignRight | Qt::AlignVCenter);
      child->setData(0, kSeriesRole,
                     QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(series)));
      restore(child, kSeriesRole);
    }
    // Each study row is expanded, so its series show without a click.
    item->setExpanded(true);
  }
  // If no row matched, the tree is left with no current row, as clear left it.
  if (restored) m_tree->setCurrentItem(restored);
  // Recomputed because the rebuild can change which studies are marked, even when the current row
  // is the same.
  m_markCompleteAction->setEnabled(currentStudyMarked() != nullptr);
  // This action is enabled only while the database has unreadable files of unlisted studies.
  m_forgetUnlistedAction->setEnabled(!m_database->unreadableFilesOfNoStudy().isEmpty());
  m_tree->verticalScrollBar()->setValue(scroll);
  // The number of study rows, which is also the number of studies the database returned.
  const int studies = m_tree->topLevelItemCount();
  statusBar()->showMessage(studies == 1 ? tr("1 study")
                                        : tr("%1 studies").arg(QLocale().toString(studies)));
}

// Does nothing while an import runs. Cancelling the folder dialog returns an empty path and starts
// nothing.
void DatabaseWindow::importFolder() {
  if (isImporting()) return;
  const QString dir = QFileDialog::getExistingDirectory(this, tr("Import a Folder of DICOM Files"));
  if (dir.isEmpty()) return;
  startImport({dir});
}

// Returns false, changing nothing, while another import runs. Otherwise it shows the progress
// widgets and starts the worker. The result arrives later through finishImport.
bool DatabaseWindow::startImport(const QStringList& paths) {
  if (isImporting()) return false;
  // The database comes from the current browser, not from m_database. A null one still leads to a
  // finishImport with nothing added.
  DicomDatabase* database = BrowserController::currentBrowser()->database();
  // Set before the thread starts, so isImporting is true from here on and cancel, progress and
  // finish can find the run.
  m_import = std::make_unique<RunningImport>();
  RunningImport* run = m_import.get();
  m_importAction->setEnabled(false);
  m_importCancel->setEnabled(true);
  // Starts the bar at "0 of 0" before any progress arrives.
  showImportProgress(0, 0);
  for (QWidget* w : {static_cast<QWidget*>(m_importLabel), static_cast<QWidget*>(m_importProgress),
                     static_cast<QWidget*>(m_importCancel)})
    w->show();
  // The lambda captures the run's raw pointer. That is enough because m_import keeps the run alive
  // until after the join.
  run->thread = std::thread([this, run, database, paths] {
    DicomImportOptions options;
    options.journal = true;
    // The import polls this flag, which is owned by the run.
    options.cancel = &run->cancel;
    // Called on the worker thread. The queued invoke carries each count to the GUI thread.
    options.progress = [this](int done, int found) {
      QMetaObject::invokeMethod(
          this, [this, done, found] { showImportProgress(done, found); }, Qt::QueuedConnection);
    };
    if (database != nullptr) run->added = database->addFilesAtPaths(paths, options, &run->report);
    // Posted after the work ends, so finishImport's join returns at once.
    QMetaObject::invokeMethod(this, &DatabaseWindow::finishImport, Qt::QueuedConnection);
  });
  return true;
}

// Only sets the flag. The worker stops when it next checks, and finishImport still runs. The
// button is disabled so it cannot be pressed twice.
void DatabaseWindow::cancelImport() {
  if (!m_import) return;
  m_import->cancel = true;
  m_importCancel->setEnabled(false);
  m_importLabel->setText(tr("Cancelling the import…"));
}

// Ignores progress posted after cancel, so the cancelling text stays, and after finishImport, when
// m_import is gone.
void DatabaseWindow::showImportProgress(int done, int found) {
  if (!m_import || m_import->cancel) return;
  m_importLabel->setText(
      tr("Importing: %1 of %2 files").arg(QLocale().toString(done), QLocale().toString(found)));
  // The maximum is at least 1, so a found count of 0 gives an empty bar instead of the busy
  // indicator a 0..0 range shows.
  m_importProgress->setRange(0, std::max(found, 1));
  m_importProgress->setValue(done);
}

// Returns if no run is held. Otherwise it joins, takes the run out of m_import, hides the widgets,
// rebuilds the tree and reports. Failures to store are reported in preference to studies still
// incomplete.
void DatabaseWindow::finishImport() {
  if (!m_import) return;
  m_import->thread.join();
  // Moved out before the alerts, so a new import can start once they close. run frees the struct
  // when this returns.
  const std::unique_ptr<RunningImport> run = std::move(m_import);
  for (QWidget* w : {static_cast<QWidget*>(m_importLabel), static_cast<QWidget*>(m_importProgress),
                     static_cast<QWidget*>(m_importCancel)})
    w->hide();
  m_importAction->setEnabled(true);
  // Rebuilds at once, so the rows are current before the alerts and importFinished.
  refresh();
  const int stored = int(run->added.size());
  const QString images =
      stored == 1 ? tr("1 image") : tr("%1 images").arg(QLocale().toString(stored));
  statusBar()->showMessage(run->report.cancelled ? tr("Import cancelled: %1 stored").arg(images)
                                                 : tr("%1 imported").arg(images));
  // The still-incomplete alert is shown only when nothing failed to store and the import was not
  // cancelled.
  if (!run->report.notStored.isEmpty())
    tellNotStored(run->report);
  else if (!run->report.cancelled && !run->report.incompleteStudies.isEmpty())
    tellStillIncomplete(run->report);
  emit importFinished(run->added);
}

// Logs the failure count, then groups the failures by reason, one line each, in a fixed order.
// Paths that do not exist are listed one by one first. The studies left incomplete are named last.
void DatabaseWindow::tellNotStored(const DicomImportReport& report) {
  using Reason = DicomImportReport::Reason;
  // failed counts entries in notStored. report.files is the total that files() words.
  const int failed = int(report.notStored.size());
  const QLocale locale;
  const auto files = [&](int n) {
    return n == 1 ? tr("1 file") : tr("%1 files").arg(locale.toString(n));
  };
  n2::logLine(QStringLiteral("***** import: %1 of %2 not stored in the database")
                  .arg(failed)
                  .arg(files(report.files)));
  QStringList why;
  // report.count gives the failures of one reason. Reasons with none add no line.
  const auto add = [&](Reason reason, const QString& text) {
    const int n = report.count(reason);
    if (n == 0) return;
    // The text goes in whole: a detail in it (a path, the system's words) may hold "%".
    why << tr("%1: %2").arg(files(n), text);
  };
  // A path where nothing is (mistyped): named, it is no file that failed.
  QStringList missing;
  // Each missing path gets its own line. These are also counted under NoSuchFile, which add is
  // never called for.
  for (const DicomImportReport::Failure& f : report.notStored)
    if (f.reason == Reason::NoSuchFile) missing << tr("No such file or folder: %1").arg(f.path);
  add(Reason::DiskFull, tr("the disk holding the database is full."));
  // Uses the detail of the first write failure that has one, or "?" when none does.
  QString writeDetail = QStringLiteral("?");
  for (const DicomImportReport::Failure& f : report.notStored) {
    if (f.reason == Reason::WriteFailed && !f.detail.isEmpty()) {
      writeDetail = f.detail;
      break;
    }
  }
  add(Reason::WriteFailed, tr("the copy into the database failed (%1).").arg(writeDetail));
  add(Reason::Unreadable, tr("not readable as DICOM files."));
  // The program's lack, not the files': they are whole for all it knows.
  for (const DicomImportReport::Failure& f : report.notStored) {
    if (f.reason == Reason::NotRead) {
      add(Reason::NotRead, tr("not read, as Corvia cannot read DICOM files now (%1). Import them "
                              "again once it can.")
                               .arg(f.detail));
      break;
    }
  }
  add(Reason::OtherPatient,
      tr("their patient differs from the patient of their study in the database."));
  add(Reason::NotAFile, tr("links or not regular files."));
  // True when every failure is a missing path and every file counted failed. For example, one
  // mistyped path gives files 1, failed 1 and missing 1, so the headline says there is no such
  // file and the closing note is left off.
  const bool onlyMissing = missing.size() == failed && report.files == failed;
  why = missing + why;
  if (!onlyMissing)
    why << QString()
        << tr("The files that were stored are in the database; the others were not changed. "
              "The log names each file.");
  // Never shown whole: the studies that lack files stay marked until an import stores them all.
  qsizetype marked = 0;
  // Only the studies the database holds are counted and named.
  const QString named = studiesNamed(report.incompleteStudies, &marked);
  if (marked > 0)
    why << QString()
        << (marked == 1
                ? tr("1 study stays marked incomplete: %1.").arg(named)
                : tr("%1 studies stay marked incomplete: %2.").arg(locale.toString(marked), named))
        << (marked == 1 ? tr("Import the same folder again, once the cause is mended, to "
                             "complete it.")
                        : tr("Import the same folder again, once the cause is mended, to "
                             "complete them."));
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  // The headline counts failures against every file. For example, 2 of 10 failed gives "2 of 10
  // files were not stored in the database."
  alert.messageText =
      onlyMissing   ? (failed == 1 ? tr("There is no such file or folder to import.")
                                   : tr("There are no such files or folders to import."))
      : failed == 1 ? tr("1 of %1 was not stored in the database.").arg(files(report.files))
                    : tr("%1 of %2 were not stored in the database.")
                          .arg(locale.toString(failed), files(report.files));
  alert.informativeText = why.join(QLatin1Char('\n'));
  // A sheet only on a window already on screen (at start, --import runs before it is).
  alert.sheetParent = windowHandle() && windowHandle()->isExposed() ? this : nullptr;
  n2::userInteraction().runAlert(alert);
}

// Shown after an import that was not cancelled and stored every file but left studies marked. It
// says why and points to Mark Study Complete. If none of the studies is in the database, nothing
// is shown.
void DatabaseWindow::tellStillIncomplete(const DicomImportReport& report) {
  qsizetype marked = 0;
  const QString named = studiesNamed(report.incompleteStudies, &marked);
  if (marked == 0) return;
  // Why: the record of an import that marked them cannot tell what it found, or the files it
  // found are not there as they were (the log says which, of each).
  QString lack;
  // Finds the first interrupted import that marks any of these studies and whose record cannot
  // tell what it found. Its reason becomes lack.
  for (const DicomInterruptedImport& import : m_database->interruptedImports()) {
    const bool marks =
        std::any_of(report.incompleteStudies.begin(), report.incompleteStudies.end(),
                    [&](const QString& uid) { return import.studyInstanceUIDs.contains(uid); });
    if (!marks || import.tellsWhatItFound()) continue;
    lack = !import.unreadable.isEmpty()
               ? tr("Its record cannot be read (%1)").arg(import.unreadable)
               : tr("Its record does not tell which files it found");
    break;
  }
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText =
      marked == 1 ? tr("1 study stays marked incomplete.")
                  : tr("%1 studies stay marked incomplete.").arg(QLocale().toString(marked));
  const QString which = marked == 1 ? tr("it") : tr("them");
  // With no such record, the cause is that files the earlier import found are no longer as they
  // were.
  const QString why =
      lack.isEmpty()
          ? tr("An import cut short earlier was to store files of %1. Some of the files it found "
               "are not in the folder as they were then, and the database does not hold them: "
               "import them from where they are now.")
                .arg(which)
          : tr("An import cut short earlier was to store files of %1. %2: no import can show "
               "that the database now holds them all.")
                .arg(which, lack);
  alert.informativeText =
      named + QStringLiteral("\n\n") + why + QLatin1Char(' ') +
      (marked == 1 ? tr("Once you know it holds every image, select it and choose File > Mark "
                        "Study Complete.")
                   : tr("Once you know a study holds every image, select it and choose File > "
                        "Mark Study Complete."));
  alert.sheetParent = windowHandle() && windowHandle()->isExposed() ? this : nullptr;
  n2::userInteraction().runAlert(alert);
}

// A null study gives an empty list. The sort is stable, so series with equal numbers keep the
// order the study gave them.
QList<DicomSeries*> DatabaseWindow::seriesInOrder(DicomStudy* study) {
  QList<DicomSeries*> series = study ? study->series() : QList<DicomSeries*>{};
  // By number as numbers (3 before 5002), equal numbers in the order they came.
  std::stable_sort(series.begin(), series.end(),
                   [](const DicomSeries* a, const DicomSeries* b) { return a->id() < b->id(); });
  return series;
}

// Returns the first showable series, by number, that is not a secondary capture. Failing that it
// returns the first showable secondary capture, and failing that nullptr. A null study gives
// nullptr.
DicomSeries* DatabaseWindow::firstImageSeries(DicomStudy* study) {
  // What the plug-ins file into a study (diagrams and captures, secondary captures often under
  // negative numbers) comes before the acquired images by number, yet is never what the study
  // is opened for.
  DicomSeries* derived = nullptr;
  for (DicomSeries* s : seriesInOrder(study)) {
    if (!showsImages(s)) continue;
    if (!DCMAbstractSyntaxUID::isSecondaryCapture(s->seriesSOPClassUID())) return s;
    // Only the first secondary capture is kept, as the fallback.
    if (!derived) derived = s;
  }
  return derived;
}

// Picks the series to open after an import. It tries the studies of the images just added, in
// order, then the studies whose headers are found under the imported paths. It returns nullptr if
// neither gives a showable series.
DicomSeries* DatabaseWindow::seriesToOpenAfterImport(const QStringList& paths,
                                                     const QList<DicomImage*>& added) const {
  for (DicomImage* image : added) {
    DicomSeries* series = image->series();
    // An image with no series, or a study with nothing showable, moves on to the next added image.
    if (DicomSeries* shown = series ? firstImageSeries(series->study()) : nullptr) return shown;
  }
  // Nothing new (imported at an earlier start): the study the folder holds, when the database
  // has it.
  for (const QString& path : paths) {
    QStringList files;
    // A folder is searched recursively for files, stopping at 64. The sort orders only those
    // collected, so the 64 are the first the iterator gave.
    if (QFileInfo(path).isDir()) {
      QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext() && files.size() < 64) files << it.next();
      files.sort();
    } else {
      files << path;
    }
    for (const QString& file : files) {
      DicomHeaderFields header;
      // Files that do not read as DICOM headers, or that have no study UID, are skipped.
      if (!DicomHeaderReader::readFile(file, &header) || header.studyInstanceUID.isEmpty())
        continue;
      // A study the database does not hold gives nullptr from firstImageSeries, so the search goes
      // on.
      if (DicomSeries* shown =
              firstImageSeries(m_database->studyWithInstanceUID(header.studyInstanceUID)))
        return shown;
    }
  }
  return nullptr;
}

// When a series is given and is not showable, a fixed text says it holds no images. Otherwise the
// error passed in is shown, which may be empty.
void DatabaseWindow::tellCannotShow(DicomSeries* series, const QString& error) {
  n2::Alert alert;
  alert.messageText = tr("This series cannot be shown.");
  alert.informativeText =
      series && !showsImages(series) ? tr("It holds no images (a report or a document).") : error;
  alert.sheetParent = this;
  n2::userInteraction().runAlert(alert);
}

// Returns nullptr after telling the user when there is nothing showable. Otherwise it returns the
// viewer, which reads its images in the background.
ViewerController* DatabaseWindow::openViewer(DicomSeries* series) {
  if (!series || !showsImages(series)) {
    tellCannotShow(series, QString());
    return nullptr;
  }
  // The viewer shows at once and reads its images while every window answers.
  const QPointer<DatabaseWindow> self(this);
  // The error callback can come after the window is gone. The QPointer is then null and nothing is
  // shown.
  return ViewerController::openSeriesInBackground(series, [self](const QString& error) {
    if (self) self->tellCannotShow(nullptr, error);
  });
}

// A series row opens that series. A study row opens its firstImageSeries. When neither gives a
// series, openViewer tells the user it cannot be shown.
void DatabaseWindow::openItem(QTreeWidgetItem* item) {
  if (!item) return;
  // Records are owned by the database and live as long as it does; the tree is rebuilt from it.
  DicomSeries* series = nullptr;
  if (const auto s = item->data(0, kSeriesRole).value<quintptr>())
    series = reinterpret_cast<DicomSeries*>(s);
  else if (const auto st = item->data(0, kStudyRole).value<quintptr>())
    series = firstImageSeries(reinterpret_cast<DicomStudy*>(st));
  openViewer(series);
}

#include "moc_DatabaseWindow.cpp"
