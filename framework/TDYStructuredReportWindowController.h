#pragma once
// The base of every report plug-in's window controller: the report window's life, the plug-in's
// working state saved in the study as a DICOM SR, the exports of the diagram and findings, the
// default conclusion, the report type and language.
//
// Life. The principal class creates the controller with the name of its interface file (the
// controller's class name), sets viewerController, then asks for window(): the window is built
// (setupInterface), the diagram views and then the controller get awakeFromNib, which takes the
// viewer's study and loads the saved state or the default conclusion. The controller owns itself:
// when its window closes (by the user, when no displayed viewer shows the patient any more, or
// when the user default "ROIPreferMM" changes) it saves the state when it differs from what was
// loaded, hides the window and deletes itself and the window at the end of the event. A close
// is refused (the window stays, in front) while what is being typed is refused, while a refusal
// told when the user went to another window has not been seen (EditsInProgress::mayGo), and
// when the state cannot be saved and the user keeps the window.
//
// Interface. A subclass builds its window from its own Qt Designer file named after the class
// (setupInterface). The base finds its outlets and wires its actions by object name, the way an
// interface file connects targets and actions:
//   conclusionTextView (QTextEdit), defaultReportToolbarItem (QAction, labelled with the default
//   report type; triggers createDefaultTypeReport), reportLanguagePopUpButton (QMenu whose first
//   two actions are fixed; one action per report language follows), and the actions
//   actionCreatePDFReport, actionCreateDICOMPDFReport, actionShowReportTemplate,
//   actionSaveDefaultConclusion, actionStartDictation, actionReset, actionExportAsPDF,
//   actionExportAsTIFF, actionExportAsJPEG, actionExportAsPNG, actionExportAsDICOM,
//   actionExportAsCSV, actionAddDiagramToDatabase, actionCopyToClipboard,
//   actionSetDefaultReportLanguage.
// Dictation has no counterpart on this platform: useDictation is false and actionStartDictation
// is hidden.
//
// Parts: the saved state's storage is ReportStateStore; what the window writes for the user
// (reports, exports, the diagram in the database, the clipboard) is WindowOutputs, over
// ReportExporter, and a report goes on in a ReportOutput of the plug-in's, which outlives the
// window; what is being typed, taken before anything is written or the window goes, and the
// refusals the user has not seen, are EditsInProgress; the report-language menu is
// ReportLanguageMenu. This class holds the window's life and wires them.
//
// Failures: what the user must know (the state, an export or the diagram added to the database
// was not written) is an alert on the window, with the reason ("the disk is full (...)"), and a
// log line; everything else is a log line (N2LogError), as kit/Result.h says.
//
// Saved state. dictionaryRepresentation is written as an XML property list inside an SR of the
// study (series DICOMSRSeriesID / DICOMSRSeriesDescription). The state read back is outside
// input: the latest SR that parses strictly as a dictionary within maximumSavedStateSize, names
// this study's patient and passes isValidRepresentation is loaded; refused ones are logged. When
// the state loaded was read only in part (loadFromDictionary called savedStateRestoredPartly),
// the older states are looked through for one that reads whole (restoreRepresentation: each is
// read once, and the one the user opens is shown from that reading), and the user may open that
// one instead (the window is reset first). States dated later than now come last (a
// workstation's clock may be ahead); when one of them reads whole it is logged and offered as
// well. The user is told once, in one alert, which states were refused or read in part (those
// passed over on the way to an offered one too), what was not read, and which state is shown.
// Nothing is written when the window closes unless the state differs from what it was
// right after loading: a window opened and closed without an edit writes no SR, whatever was or
// was not read, and a window closed while it loads (a quit while the alert about its saved
// states waits for the user) writes nothing either. The state read back has its texts cleaned
// as a save cleans them (ReportStateStore::read), and a key one of its dictionaries repeats keeps
// its first value and is handed on for the subclass's reader to tell (savedStateReading). When a
// save fails (write, import, no study) the user is told and the window stays open, unless the
// user chooses to close it without saving.
//
// Subclasses must carry Q_OBJECT: the class name names the default-conclusion user default, and
// the one-window-per-plug-in test compares meta-objects. Main thread only.

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "ExportFileType.h"
#include "ReportFrameworkNamespace.h"
#include "foundation/Bundle.h"
#include "foundation/Color.h"
#include "foundation/PropertyList.h"
#include "kit/Result.h"
#include "kit/SavedStatesAlert.h"

class DicomImage;
class DicomStudy;
class QAction;
class QComboBox;
class QMainWindow;
class QMenu;
class QKeyEvent;
class QScreen;
class QTableView;
class QTextEdit;
class QWidget;
class ViewerController;

namespace CORVIA_FW_NS {

class EditsInProgress;
class ReportStateStore;
class TDYStructuredReport;
class WindowOutputs;

class TDYStructuredReportWindowController : public QObject {
  Q_OBJECT
 public:
  // initWithWindowNibName: the name of the interface file (the subclass's class name). The
  // window is built on the first call of window().
  explicit TDYStructuredReportWindowController(const QString& windowNibName);
  ~TDYStructuredReportWindowController() override;

  QString windowNibName() const { return m_windowNibName; }

  // The report window, built on first use (interface, awakeFromNib). Owned by the controller.
  QMainWindow* window();
  bool isWindowLoaded() const { return m_window != nullptr; }
  // Shows the window, makes it the key window and brings it to the front. The first time, once
  // it is shown (its frame is known only then), its kept frame is restored and the frame is
  // kept inside the available area of its screen (placeWindowOnScreen); and again each time the
  // window system gives the frame other borders (a window manager frames a window some time
  // after it is shown): title bar and every control on the screen, first and later openings.
  // A resize the program makes later is kept inside the screen as well. Contents that need more
  // than the screen leaves scroll inside the window (the window's least size is bounded by the
  // screen's free area).
  void showWindow();
  // Restores the frame kept under windowFrameAutosaveName (or, without one, places a window that
  // opensBesideViewer beside the viewer), then shrinks and moves the frame into the available
  // area of its screen. Run by showWindow after the first show, and when the frame's borders
  // change after that.
  void placeWindowOnScreen();
  // Closes the window (as the user would): the state is saved, then the controller goes.
  void close();

  // The controller of a report window of this plug-in (this framework copy's class or a
  // subclass), or null for any other window. Windows of other plug-ins never match.
  static TDYStructuredReportWindowController* controllerOfWindow(QWidget* window);

  // ---- Properties ----

  ViewerController* viewerController() const;
  void setViewerController(ViewerController* viewer);
  // The report's study (not owned: the host database keeps it); set by awakeFromNib.
  DicomStudy* study() const { return m_study; }
  void setStudy(DicomStudy* study) { m_study = study; }
  // The saved state read from the study at loading; nullopt when none was read.
  const std::optional<QVariant>& previousRepresentation() const { return m_previous; }
  void setPreviousRepresentation(const std::optional<QVariant>& v) { m_previous = v; }
  QAction* defaultReportToolbarItem() const;
  void setDefaultReportToolbarItem(QAction* item);
  QTextEdit* conclusionTextView() const;
  void setConclusionTextView(QTextEdit* view);
  QMenu* reportLanguagePopUpButton() const;
  void setReportLanguagePopUpButton(QMenu* menu);

  // The plug-in's bundle (its string tables); default: the bundle of the plug-in this framework
  // copy is compiled into.
  virtual n2::Bundle bundle() const;
  // A user-interface text from the plug-in's own string table.
  QString localizedString(const QString& key) const;

  // ---- Hooks (base behaviour in brackets) ----

  virtual int DICOMSRSeriesID() const;               // 5152
  virtual QString DICOMSRSeriesDescription() const;  // "Corvia Structured Report SR"
  // The state to save (nullopt: nothing is saved) [nullopt]. Plain maps, lists, strings,
  // numbers, booleans, dates and data only.
  virtual std::optional<QVariantMap> dictionaryRepresentation();
  // Loads a saved state that passed isValidRepresentation [nothing].
  virtual void loadFromDictionary(const QVariantMap& dictionary);
  // Checks the types and ranges of a saved state read from the study before anything of it is
  // loaded; false rejects it as a whole, with the reason in `why` when the subclass can name
  // it (for the log and the alert) [true].
  virtual bool isValidRepresentation(const QVariantMap& dictionary, QString* why) const;
  // A saved state read against the window but not shown yet: what showing it would leave
  // unread (empty when it reads whole), and whatever the subclass needs to show it without
  // reading the dictionary again.
  class RestoredRepresentation {
   public:
    virtual ~RestoredRepresentation() = default;
    QStringList notRead;
  };
  // Reads `dictionary` (a valid one) as loadFromDictionary would, without showing anything: an
  // older state is read once, to know whether it reads whole and, when the user takes it, to be
  // shown [keeps the dictionary; nothing unread]. A subclass that overrides it overrides
  // loadRestoredRepresentation too.
  virtual std::unique_ptr<RestoredRepresentation> restoreRepresentation(
      const QVariantMap& dictionary);
  // Shows what restoreRepresentation read, as loadFromDictionary shows a state (telling
  // savedStateRestoredPartly what it left out) [loadFromDictionary with the kept dictionary].
  virtual void loadRestoredRepresentation(std::unique_ptr<RestoredRepresentation> restored);
  virtual int diagramSeriesID() const;               // 85469
  virtual QString diagramSeriesDescription() const;  // "Corvia Structured Report Diagram"
  virtual QWidget* diagramView();                    // the central widget the interface file made
  virtual QString diagramExportName() const;         // "Corvia Structured Report Diagram"
  virtual QString CSVStringIncludingHeaders(bool includeHeaders);  // ""
  virtual void deleteKeyPressed();                                 // nothing
  virtual TDYStructuredReport* report();                           // null
  virtual void createReport();                                     // nothing
  virtual void reset();                                            // nothing

  // ---- Lifecycle ----

  // The latest saved state of this plug-in in `study` (ReportStateStore::latest: every matching
  // SR series, by content date and time, then instance number); null when there is none. A pure
  // query: it writes nothing.
  DicomImage* latestSavedRepresentationInStudy(DicomStudy* study) const;
  // The clean-up the window does before reading its state: merges every matching SR series into
  // the last one and deletes the others from the database.
  void mergeSavedRepresentationsInStudy(DicomStudy* study);

  // ---- Exports (ExportFileType) ----

  static QString extensionForFileType(int type);
  // Runs the save panel for `type` proposing diagramExportName (the panel of this platform
  // shows no accessory view).
  virtual void exportAs(int type, QWidget* accessoryView = nullptr);
  // The same with another proposed name (sanitized into one plain file name). A subclass that
  // overrides the two-argument form calls this one qualified, as the override hides it.
  void exportAs(int type, const QString& outputFilename, QWidget* accessoryView);
  // Writes the export to `path` when `result` is 1 (OK). A write error is shown on the window.
  virtual void exportPanelDidComplete(const QString& path, int result, int type);
  // The pictures of the diagram that leave the window, for prepareDiagramForPicture.
  enum class DiagramPicture { Export, DatabaseImage, Clipboard };
  // Draws `view` over `background` into an RGB secondary capture of the viewer's study (series
  // diagramSeriesID / diagramSeriesDescription) at `path`, or, when `path` is empty, at a path of
  // the database's choice that is then imported. Answers the written path, empty on failure or
  // without a viewer.
  QString createDICOMImageFromView(QWidget* view, const n2::Color& background, const QString& path);
  // The RGB samples createDICOMImageFromView writes: the view's pixels composited over
  // `background` (alpha t: (1 - t) * bg * 255 + t * c, truncated). Rows from the top.
  static QByteArray compositedRGBSamples(const QImage& image, const n2::Color& background);
  // The PDF converted to SVG by the host, through files in a private temporary folder. Empty
  // when anything fails.
  QByteArray SVGDataFromPDFData(const QByteArray& pdf);
  // One quoted line of headers (when there are any), then one quoted line per row; quotation
  // marks inside a field are doubled; every line ends with "\n".
  static QString CSVStringWithHeaders(const QStringList& headers, const QList<QStringList>& lines);

  // ---- Report type, conclusion, language ----

  void setReportDefaultType(int type);
  QString nameForReportType(int type) const;
  QString defaultConclusionUserDefaultKey() const;
  void loadDefaultConclusion();
  void appendPerformingPhysicianNameInTextView(QTextEdit* textView);
  // The "Performing Physician" heading in the current report language.
  QString performingPhysicianHeading() const;
  // After a change of report language: every occurrence of `before` (the heading in the earlier
  // language) in the conclusion becomes the current heading. A subclass's setReportLanguage
  // reads the heading first, calls the base, then this.
  void translatePerformingPhysicianHeading(const QString& before);
  // When the window opens: a line of the conclusion that starts with the heading in another
  // language of the plug-in, followed by ":" (as appendPerformingPhysicianNameInTextView writes
  // it), gets the heading in the current report language, since the language may have changed
  // in another plug-in's window since the conclusion was written. The rest stays as it is.
  void translateForeignPerformingPhysicianHeadings();
  bool useDictation() const { return false; }
  void startDictationInView(QWidget* view);
  // Entries {"LanguageShortName", "LanguageFullName"} of the plug-in bundle's localizations,
  // sorted by full name.
  QVariantList reportLanguagesArray() const;
  void updateReportLanguagePopUpButton();
  // The report's language: this window's from now on (lists, inserted texts, report), and the
  // one the next report opens in (the shared user default). A switch in another plug-in's
  // window leaves this one's as it is.
  virtual void setReportLanguage(const QString& language);
  // The language this window's report is written in.
  QString reportLanguage() const;
  // Makes the list of `popUp` as wide as its longest item and cuts no text in it, and the closed
  // pop-up no narrower than its longest item (its least width), now and whenever its items change
  // (a change of language). Qt lists an editable pop-up's items, and on some styles every
  // pop-up's, no wider than the field, and squeezes a field to a few characters. Run on every
  // pop-up of the window once its interface is built.
  static void fitPopUpListToItems(QComboBox* popUp);
  // Handles a key that no view of the window took: the delete keys call deleteKeyPressed.
  void keyDown(QKeyEvent* event);
  // Forward delete, delete, backspace or the delete-character key (by the event's first
  // character; a text-less Delete key counts too).
  static bool isDeleteKeyEvent(const QKeyEvent& event);

 public slots:
  void updateDefaultReportButtonName();
  void createPDFReport();
  void createDICOMPDFReport();
  void createDefaultTypeReport();
  void showReportTemplate();
  void saveDefaultConclusion();
  void startDictationInConclusion();
  void resetAction();
  void exportAsPDF() { exportAs(ExportFileTypePDF); }
  void exportAsTIFF() { exportAs(ExportFileTypeTIFF); }
  void exportAsJPEG() { exportAs(ExportFileTypeJPEG); }
  void exportAsPNG() { exportAs(ExportFileTypePNG); }
  void exportAsDICOM() { exportAs(ExportFileTypeDICOM); }
  void exportAsCSV() { exportAs(ExportFileTypeCSV); }
  virtual void addDiagramToDatabase();
  virtual void copyToClipboard();
  void setDefaultReportLanguage();
  void changeReportLanguageFromPopUpButton(QAction* item);

 protected:
  // Builds the window's interface. The base loads the framework's own interface file; a
  // subclass loads its own (Ui::<Class>::setupUi(window)).
  virtual void setupInterface(QMainWindow* window);
  // Runs once the interface is built. Subclasses call the base first.
  virtual void awakeFromNib();
  // The window is closing (its state was saved just before). Subclasses call the base last.
  virtual void windowWillClose();
  // Called by loadFromDictionary when it left out part of the saved state (a value missing or
  // of the wrong type, an entry it could not use, one past a cap), with what it left out, one
  // line each ("lesion 2: "scoreT2" missing"): the user is told, and an older state that
  // reads whole is offered.
  void savedStateRestoredPartly(const QStringList& whatWasNotRead = {});
  // What the reading of the saved state read last found beyond its dictionary: its repeated
  // keys, which the reader gives first values to. loadFromDictionary and restoreRepresentation
  // run right after that state was read, so a subclass's reader passes this on to tell them
  // (kit::SavedStateReader, kit::repeatedKeysNotRead). Empty for a dictionary not read from
  // the study.
  const n2::PropertyListReading& savedStateReading() const { return m_savedStateReading; }
  // The user default under which the window's frame is kept from one opening to the next
  // (QWidget::saveGeometry, base64); empty: not kept [""].
  virtual QString windowFrameAutosaveName() const;
  // Whether a window without a kept frame opens beside the viewer it was launched from rather
  // than over it (a window the user works with while drawing in the viewer) [false].
  virtual bool opensBesideViewer() const;
  // Around every picture of the diagram that leaves the window (exportPanelDidComplete, whatever
  // its outcome, addDiagramToDatabase, copyToClipboard): before it, the controls drawn on the
  // diagram that must not be in the picture are hidden; after it, shown again [nothing].
  virtual void prepareDiagramForPicture(DiagramPicture picture);
  virtual void diagramPictureTaken();
  // A kept frame was just restored; before the frame is put inside the screen, a window whose
  // size follows its contents sets it here [nothing].
  virtual void adjustRestoredWindowFrame();
  // The largest saved state read back, in bytes (refused before parsing beyond it) [8 MiB]. A
  // plug-in whose state carries pictures returns a bound that fits them.
  virtual qint64 maximumSavedStateSize() const;
  // A host viewer closed: closes the window when no displayed viewer shows the patient.
  void viewerWillClose();
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class WindowOutputs;
  void loadWindow();
  // The borders the window system gives the shown window (none before it is shown).
  QMargins windowFrameMargins() const;
  // Places the window again (queued) when its frame's borders differ from those it was placed
  // with; keeps it inside the screen again after the program resized it.
  void placeAgainWhenFramed(bool resizedByProgram);
  // Shrinks and moves the frame into the available area of its screen (beside the viewer, when
  // asked and the viewer is shown).
  void keepWindowInsideScreen(bool besideViewer);
  // Puts the window's contents (its central widget, as the interface file built it) into a
  // scroll area that lets the window be smaller than they are (fitContentsToRoom).
  void wrapContentsToFitScreen();
  // The window's least size at most `windowRoom` (the screen's free area less the frame's
  // borders); contents larger than what is left for them scroll.
  void fitContentsToRoom(const QSize& windowRoom);
  // The screen the window is on, before it is shown the viewer's, else the primary one.
  QScreen* screenForWindow() const;
  void findOutlets();
  void wireActions();
  void loadSavedState();
  // The saved state in `image` when it reads, names the patient and validates; why not in
  // `why` (logged).
  std::optional<QVariantMap> readSavedState(DicomImage* image, QString* why);
  // A state the user may open instead of the one shown, read once.
  struct OfferedState {
    DicomImage* image = nullptr;
    QVariantMap dictionary;
    std::unique_ptr<RestoredRepresentation> restored;
  };
  // What loadSavedState found besides the state it shows, for the one alert.
  struct SavedStatesFound {
    QStringList refused;  // newer states not read, one line each
    DicomImage* shown = nullptr;
    // States passed over between the one shown and the older one offered, and among those
    // dated later than now, one line each (not read, or read in part).
    QStringList passedOver;
    QStringList laterPassedOver;
    OfferedState older;  // when the one shown was read in part: an older one that reads whole
    OfferedState later;  // one dated later than now that reads whole, when the one shown is not
    DicomImage* tiedWith = nullptr;  // a state of the same moment and number as the one shown
    QStringList uncertain;           // states whose moment is not certain, one line each with why
  };
  // Reads candidates from `next` on, at most `limit`, until one reads whole: that one is
  // returned (restored once); each passed over is named in `passedOver`. `laterThanNow` picks
  // the candidates dated after now, or those up to now.
  OfferedState findWholeState(const QList<DicomImage*>& candidates, qsizetype next, int limit,
                              bool laterThanNow, QStringList* passedOver);
  using SavedStateChoice = kit::SavedStateChoice;
  // Tells the user, in one alert, which states were refused, passed over or read in part, and
  // which one is shown; offers the older state that reads whole and the one dated later than
  // now when there are. The user's choice.
  SavedStateChoice tellAboutSavedStates(const SavedStatesFound& found);
  // How the user knows a saved state: the date and time it was saved.
  static QString savedStateLabel(DicomImage* image);
  // The states among `candidates` whose moment is not certain (an offset from UTC that is not
  // one, a local time the clocks went through twice), one line each saying how they were
  // ordered; each is logged.
  QStringList uncertainStates(const QList<DicomImage*>& candidates);
  // Takes what is being typed as leaving the field would (EditsInProgress::take), before the
  // state is saved or anything is written: a window closed or an export chosen with the typing
  // not yet left loses nothing. False when some of it was refused: the window tells why, and the
  // user decides.
  bool takeEditsInProgress();
  // Saves the state when it differs from what was loaded. False when it could not be saved and
  // the user chose to keep the window open (told through saveFailed).
  bool saveStateIfChanged();
  // The same without asking anything (logged under `where`): why it could not be stored.
  kit::Result<> storeStateIfChanged(const QString& where);
  // The program is ending by a termination signal, whatever panel or alert is up: the state is
  // stored now, when the window shows one the user chose; a failure is only logged (the close
  // that follows tries again, and tells).
  void storeStateBeforeTheEnd();
  bool saveFailed(const QString& why);
  ReportStateStore stateStore() const;
  void alertUser(const QString& message, const QString& informative);
  QString methodName(const char* selector) const;

  QString m_windowNibName;
  QMainWindow* m_window = nullptr;
  QPointer<ViewerController> m_viewerController;
  DicomStudy* m_study = nullptr;
  std::optional<QVariant> m_previous;
  // A saved state was found but rejected: the state right after loading, to tell whether the
  // user changed anything before the window closed.
  bool m_savedStateRejected = false;
  bool m_restoredPartly = false;
  QStringList m_notRead;
  n2::PropertyListReading m_savedStateReading;
  // The state right after loading (whatever was read): what the window saves only when it
  // differs, so that opening and closing without an edit writes nothing.
  std::optional<QVariantMap> m_representationAfterLoading;
  // Loading is over and the state the window shows is settled (the user answered any question
  // about the saved states): until then a close saves nothing.
  bool m_stateChosen = false;
  QPointer<QAction> m_defaultReportToolbarItem;
  QPointer<QTextEdit> m_conclusionTextView;
  QPointer<QMenu> m_reportLanguagePopUpButton;
  bool m_closing = false;
  bool m_placed = false;
  // The frame's borders at the last placement, and a placement waiting in the event queue.
  QMargins m_placedFrameMargins;
  bool m_placementPending = false;
  bool m_resizedByProgram = false;  // since the last placement
  // The contents as the interface file built them, and the scroll area they are shown in.
  QPointer<QWidget> m_contentView;
  QPointer<QWidget> m_contentScrollArea;
  bool m_keptFrameRefused = false;
  // The window's outputs (reports, exports, database image, clipboard), and what is typed in
  // it (a child of the window).
  std::unique_ptr<WindowOutputs> m_outputs;
  QPointer<EditsInProgress> m_edits;
  // The bundle whose open report language this window set (kit::setOpenReportLanguage).
  std::optional<n2::Bundle> m_languageBundle;
};

}  // namespace CORVIA_FW_NS
