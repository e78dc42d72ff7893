#pragma once
// The spine labelling plug-in's principal object: one per host process.
//
// From a length line or open polygon that the user draws along the spine on a sagittal or
// coronal viewer, it builds the construction polygon (one point per intervertebral plane), the
// planes, the plane marks and level labels on the study's sagittal and coronal viewers and the
// level names of its axial slices, and it keeps the planes in the study as an SR. The menu entry
// "Labels" starts the labelling and opens the panel (VertalignWindowController); the host's
// notices drive the rest. Its marks are host ROIs in the viewers' slice lists, found again by
// type and tag: the filter keeps no list of them.
//
// States: idle (not active), displaying (active for the study whose saved planes it shows),
// labelling (active, workflow "Labels", the panel shown: drawn ROIs become input), labelling
// without panel (no drawn ROI is taken).
//
// Threads: everything runs on the main thread; a notice posted on another thread is handled
// when the main thread gets to it. The filter's own changes to ROIs make the host post notices
// at once; those never reach the handlers (they would handle the filter's own edits again), so
// work that must be seen as the user's (ending the polygon the user draws) is queued.

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "IntervertebralPlane.h"
#include "LabellingRule.h"
#include "LevelTables.h"
#include "SavedState.h"
#include "SavedStateLoading.h"
#include "VertalignWindowController.h"
#include "foundation/Alerts.h"
#include "host/PluginFilter.h"
#include "host/ROI.h"
#include "kit/Result.h"

class DCMView;
class DicomImage;
class DicomStudy;
class ViewerController;
struct Notification;

namespace vertalign {

enum Workflow : int { WorkflowIdle = -1, WorkflowLabels = 1 };
enum DrawMode : quint64 { DrawModeLengthLine = 0, DrawModeOpenPolygon = 1 };

// Why the host cannot run the plug-in.
struct RequirementsError {
  QString domain;  // "VertalignFilterError"
  int code = 0;
  QString description, failureReason, recoverySuggestion;
};

class VertalignFilter : public PluginFilter {
  Q_OBJECT
 public:
  // Fixed texts of the host's ROIs and the study's SR.
  static const QString kConstructionTag;  // "kConstructionOpenPolygonStringTag"
  static const QString kPlaneTag;         // "VertalignFilterPlane"
  static const QString kTemporaryTag;     // "VertalignFilterTemporayROI"
  static const QString kLabelTag;         // "VertalignFilterLabel"
  static const QString kAxialLabelTag;    // "VertalignFilterAxialLabel"
  static const QString kLabelsLinesTagPrefix;
  static const int kSeriesNumber;           // 20170720
  static const QString kSeriesDescription;  // "Corvia Spine Labeling Plugin Intervertebral ..."
  static const QString kMenuTitle;          // "Labels"
  static const QString kMakerWebSite;       // opened after the requirement alert
  static constexpr double kMinimumInputLengthCm = 7.0;

  VertalignFilter();
  ~VertalignFilter() override;

  // ---- Entry and host requirements ----
  void initPlugin() override;
  long filterImage(const QString& menuName) override;
  static std::optional<RequirementsError> requirementsError();
  static void alertRequirementsWithError(const std::optional<RequirementsError>& error);
  // Opens a page of the maker's site in the user's browser: https only (others are logged).
  static void openSecurePage(const QString& address);

  // ---- State ----
  bool isActive() const { return m_isActive; }
  // Stores the value and drops any pending input ROI, whatever the value.
  void setIsActive(bool active);
  // Whether drawn ROIs are taken as input: the "Labels" workflow with its panel shown.
  bool isEditingActive() const;
  int workflow() const { return m_workflow; }
  int previousTool() const { return m_previousTool; }
  int previousROITool() const { return m_previousROITool; }
  DicomStudy* study() const { return m_study; }
  ROI* inputLengthROI() const { return m_inputLengthROI; }
  ROI* inputOpenPolygonROI() const { return m_inputOpenPolygonROI; }
  ROI* openPolygonROI() const { return m_openPolygonROI; }
  VertalignWindowController* windowController() const { return m_windowController; }

  // Settings; each does nothing when the value does not change. A new region or extra-vertebra
  // choice resets the labelling (and stores the empty state); a new draw mode ends an input being
  // drawn (as finalizeInputROI), keeps the labelling shown, switches the vertical viewer's ROI
  // tool and is remembered per region; hiding the labels removes them.
  qint64 anatomicalRegion() const { return m_anatomicalRegion; }
  void setAnatomicalRegion(qint64 region);
  bool additionalVertebra() const { return m_additionalVertebra; }
  void setAdditionalVertebra(bool additional);
  quint64 drawMode() const { return m_drawMode; }
  void setDrawMode(quint64 mode);
  bool displayLabels() const { return m_displayLabels; }
  void setDisplayLabels(bool display);
  // "VertalignDrawMode-<region>".
  QString drawModeUserDefaultsKey() const;
  // The level tables of the region and setting (kept until either changes).
  const RegionTables& tables() const;

  // The planes: computed from the construction polygon when none are held. std::nullopt when
  // none are held and there is no construction polygon (holding none differs from an empty
  // list).
  const std::optional<IntervertebralPlanes>& intervertebralPlanes();

  // ---- Workflow ----
  void startWorkflow();
  // Stops the labelling and stores it; an input being drawn is ended first, as any input ends
  // (refused: the labelling from before it is stored). When it cannot be stored the user is told
  // why and chooses to keep labelling (false: nothing is stopped, the panel stays) or to stop
  // without storing.
  bool stopWorkflow();
  // Stores the empty state (a store that fails is told) and clears the labelling.
  void reset();

  // ---- Viewers of the labelled study ----
  QList<ViewerController*> openedViewersWithStudy(const DicomStudy* study) const;
  QList<ViewerController*> openedViewersWithCurrentStudy() const;
  ViewerController* firstViewerWithVerticalSeries() const;
  bool openedViewersContainVerticalSeries() const;
  ViewerController* verticalViewerController() const;
  // The vertical viewer, else the viewer the menu entry was chosen in. (Hides the host's plain
  // accessor on purpose: this is what the plug-in means by its viewer.)
  ViewerController* viewerController() const;
  bool showsLabelledStudy(const ViewerController* viewer) const;
  static bool isVertical(const ViewerController* viewer);

  // ---- Region guess ----
  qint64 guessedAnatomicalRegion() const;
  void setStudyDescriptionAsCustomTermForCurrentRegion();

  // ---- Construction and planes ----
  void createOpenPolygon();
  // Takes the planes of the construction polygon. Those of a finished construction (no input
  // being drawn) must keep the labelling rule (LabellingRule.h) on the images of the viewer the
  // construction is on: otherwise they are not taken, the planes held stay, and the answer is
  // what they break (logged).
  std::optional<LabellingFault> computeIntervertebralPlanes();
  // The images a labelling of the labelled study may lie on (LabellingRule.h), as its database
  // holds them, whether or not a viewer shows them: each image of its series that is not axial,
  // read from the files once per series and number of images (files that cannot be read give
  // none, logged), and each of its open viewers, whichever image they show. Of a series whose
  // first image is axial (an axial series, or a localizer with its sagittal and coronal images
  // after an axial one), only with `withAxialSeries`.
  QList<ImageVolume> studyVolumes(bool withAxialSeries) const;
  // The first rule the planes break on those images, all of them given (ImagesGiven::All); the
  // series beginning with an axial image are read only when the others hold no slice with the
  // planes.
  std::optional<LabellingFault> faultOnStudyImages(const IntervertebralPlanes& planes) const;

  // ---- Marks on the vertical viewers ----
  void createPlanesROIs();
  QList<ROI*> planesROIs() const;
  void removePlanesROIs();
  void createLabels();
  void createLabelsOnViewer(ViewerController* viewer);
  void createLabelsOnView(DCMView* view);
  int labelsSide() const;
  QList<ROI*> labelsOnView(DCMView* view) const;
  QList<ROI*> labels() const;
  void removeLabels();
  void removeLabelsLines();
  void removeConstructionROIs();

  // ---- Temporary marks ----
  QList<ROI*> temporaryROIs() const;
  QList<ROI*> temporaryROIsForViewer(ViewerController* viewer) const;
  ROI* temporaryROIWithUID(const QString& uid) const;
  void addTemporaryROI(ROI* roi, DCMView* view, const QString& uid, const QColor& color);
  void removeTemporaryROIs();
  void removeTemporaryROIsForViewer(ViewerController* viewer);
  static QColor defaultTemporaryColor();
  void displayTemporaryVector(const QPointF& from, const QPointF& to, bool arrow, DCMView* view,
                              const QString& uid, const QColor& color);
  void displayTemporaryVector(const QPointF& from, const QPointF& to, DCMView* view,
                              const QString& uid) {
    displayTemporaryVector(from, to, true, view, uid, defaultTemporaryColor());
  }
  void displayTemporaryPoint(const QPointF& point, DCMView* view, const QString& uid,
                             const QColor& color);
  void displayTemporaryPoint(const QPointF& point, DCMView* view, const QString& uid) {
    displayTemporaryPoint(point, view, uid, defaultTemporaryColor());
  }

  // ---- Axial level names ----
  // While an input is drawn, the names of the labelling from before it (its preview is none).
  std::optional<QString> nameForSliceAtIndex(int index, DCMView* view);
  void setName(const std::optional<QString>& name, int index, DCMView* view);
  void displayLabelsForSliceAtIndex(int index, DCMView* view);
  void displayLabelsOnAxialView(DCMView* view);
  void displayLabelsOnAxialViewer(ViewerController* viewer);
  void updateAxialLabels();

  // ---- Saved planes in the study ----
  // Stores the labelling when there are planes (see saveState); success when there is nothing to
  // store.
  kit::Result<> saveCurrentState();
  kit::Result<> saveEmptyState();
  bool isSavedStateEmpty() const;
  // Stores `state` as a new SR of the study, unless it is the state remembered for this study,
  // or the labelling as a state read only in part left it (nothing changed since: the stored
  // state stays the latest, unaltered; logged). Planes that break the labelling rule are never
  // stored. Remembered only once written and imported; otherwise the failure says why (logged;
  // the caller tells the user).
  kit::Result<> saveState(const SavedState& state);
  // The SRs of the study's saved states in the order they are tried: latest first by content
  // date and time (fractions of a second count), then instance number; those dated after now
  // last, so that a state from a workstation whose clock is ahead never hides later ones.
  QList<DicomImage*> savedStateCandidates() const;
  // The saved state, as the report windows read theirs: the first candidate that reads, whole or
  // in part (an entry not read, a key stored twice, planes that break the labelling rule on the
  // open sagittal and coronal viewers: such planes are not read); or the older or later-dated one
  // the user chose instead of it (in the alert of loadState). A candidate that cannot be read, of
  // which nothing could be read, that names another patient or whose file is far larger than a
  // state can be is passed over (logged).
  std::optional<SavedState> savedState() const;
  bool savedStateExists() const;
  // Takes over the saved state (see savedState()). The user is told, once per stored state, in
  // the report windows' words and with their choices (an alert after the current work): the
  // newer states not read, what of the state shown was not read, which is shown, and the older
  // state that reads whole (when the one shown was read in part) or the one dated later than now
  // that reads whole, either of which the user may show instead.
  void loadState();
  // A study a viewer shows while nothing is labelled (`m_study` set to it): its saved state is
  // taken as loadState() takes it; when none can be read, the states refused are told all the
  // same (as loadState() tells them, once each), and the study is left.
  void takeSavedStateOfStudy();
  // The state last read from or written to the labelled study's SR, or null.
  const SavedState* savedDictionary() const;
  // Whether that state was read only in part.
  bool savedDictionaryReadInPart() const;

 signals:
  // A setting changed (region, extra vertebra, draw mode, labels shown), by the panel, the menu
  // action or a loaded state.
  void settingsChanged();

 private:
  friend class VertalignWindowController;
  // The filter's own work: notices its edits make the host post meanwhile are not handled.
  class Busy {
   public:
    explicit Busy(VertalignFilter* filter) : m_filter(filter) { ++m_filter->m_ownWork; }
    ~Busy() { --m_filter->m_ownWork; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    VertalignFilter* m_filter;
  };

  using Handler = void (VertalignFilter::*)(const Notification&);
  void observe(const char* name, Handler handler);
  void dispatch(Handler handler, const Notification& notification);

  void onROIChanged(const Notification& n);
  void onROIRemoved(const Notification& n);
  void onROIAdded(const Notification& n);
  void onCloseViewer(const Notification& n);
  // The program ends by a termination signal: the labelling under way is stored now, whatever is
  // up (a failure is logged; the panel's close that follows tries again, and tells).
  void onWillTerminate(const Notification& n);
  void onViewerDidLoadImages(const Notification& n);
  void onViewIndexChanged(const Notification& n);
  void onViewerWillChange(const Notification& n);
  void onScaleOrOriginChanged(const Notification& n);
  static ROI* ROIFromNotification(const Notification& n);

  void inputLengthROIDrawingEvent();
  void inputLengthROICreatedEvent();
  void inputOpenPolygonROIDrawingEvent();
  void inputOpenPolygonROICreatedEvent();
  // Ends the input held, whatever ends it: taken as a finished drawing is, or refused (told).
  void finalizeInputROI();
  // The input goes and the labelling held when it was taken comes back, on every viewer.
  void keepLabellingBeforeInput();
  // A finished input shorter than kMinimumInputLengthCm: the labelling from before it comes back
  // and the user is told the least length.
  void refuseShortInput();
  // Tells a refusal once the current work is done, over the program's windows; when they are all
  // closed by then (a quit), it is logged only, so that it never holds the quit.
  void tellRefusal(const n2::Alert& alert);
  void tellPendingRefusal();
  // The planes held when the input now drawn was taken come back, with their construction and
  // marks (none when none were held).
  void restorePlanesBeforeInput();
  bool isInputBeingDrawn() const;
  // Tells the user, once the current work is done, that planes breaking the labelling rule were
  // not taken (`outcome` says what was kept instead).
  void tellLabellingRefused(const LabellingFault& fault, const QString& outcome);
  // A store failed for `why`: the user is told, and chooses to stop without storing (true) or to
  // keep the panel open (false).
  bool closeWithoutSaving(const QString& why);
  // The slice lists of `viewer` whose images lie as `image` does (the same row and column
  // directions): every slice of a series of parallel slices, only the slices of the image's own
  // orientation of a localizer. Marks placed by `image`'s pixels go into these alone: never over
  // an axial image, nor one across the image.
  static QList<QList<ROI*>*> slicesLike(ViewerController* viewer, const DCMPix* image);
  // The images of `viewer` that are not axial, each its own volume (none without images).
  static QList<ImageVolume> volumesOf(ViewerController* viewer);
  // What studyVolumes() are made of: the study's series of images and their numbers of images,
  // for telling whether a stored state was read against the same images.
  QString studyVolumesKey() const;
  // The plug-in's text for an English one.
  QString localizedString(const QString& english) const;
  void removeInputLengthROI();
  void removeInputOpenPolygonROI();

  // The labelled study; held planes belong to one study and go when another is labelled.
  void setStudy(DicomStudy* study);
  void setPlanes(std::optional<IntervertebralPlanes> planes);
  void placePanel();
  // Closes the panel (which stops and stores the workflow) and drops it; false when the user
  // chose to keep it open after a store failed.
  bool closePanel();
  void restoreTools(ViewerController* viewer);
  void runAlertOutsideOwnWork(const std::function<void()>& alert);
  // How the saved states were read: the one shown, those passed over before it, and the older or
  // later-dated one offered instead.
  struct StoredStateReading {
    struct Offer {
      QString key;    // the SR's SOP instance UID
      QString label;  // its date as shown to the user
      SavedState state;
    };
    std::optional<SavedState> state;  // the state shown (or chosen instead of it)
    QStringList unread;               // what of it was not read: read in part when not empty
    QString shownKey, shownLabel;
    qsizetype shownAt = -1;  // its place among savedStateCandidates()
    QStringList refused;     // newer states not read, one line each
    QStringList passedOver, laterPassedOver;
    // States whose moment is not certain (an offset from UTC that is not one, a local time the
    // clocks went through twice), one line each with how they were ordered.
    QStringList uncertain;
    std::optional<Offer> older, later;
    bool chosen = false;   // the state is the one the user chose instead of the one read
    QStringList toldKeys;  // what the alert says of which state, told once each
    QString volumesKey;    // the images the planes were held against
    bool readInPart() const { return state && !unread.isEmpty(); }
  };
  StoredStateReading readSavedStates() const;
  // The states among `candidates` whose moment is not certain, each logged and told in a line
  // of `lines` with how it was ordered (its key in `keys`).
  void noteUncertainStates(const QList<DicomImage*>& candidates, QStringList* lines,
                           QStringList* keys) const;
  // Reads candidates from `next` on, at most `limit` of them, until one reads whole (returned);
  // each passed over is a line of `passedOver`. `laterThanNow` picks those dated after now, or
  // those up to now.
  std::optional<StoredStateReading::Offer> findWholeState(const QList<DicomImage*>& candidates,
                                                          qsizetype next, int limit,
                                                          bool laterThanNow,
                                                          QStringList* passedOver,
                                                          QStringList* keys) const;
  void tellAboutSavedStates(const StoredStateReading& reading);
  // Takes over `state` (read in part or not), as loading does.
  void takeState(const SavedState& state, bool readInPart, const QString& volumesKey);
  // Shows the saved state of the SR `chosen` in place of the one read as `shown`, when it still
  // reads whole (the user chose it in the alert); it stays the one shown at later loads.
  void showSavedState(const QString& shown, const QString& chosen);
  // The study's images changed since its stored state was read (a series imported, images added
  // to one): when any viewer of the study loads, the state is read again against them, and
  // planes that break the rule there go from every viewer.
  void readStoredPlanesAgainstNewImages(ViewerController* loaded);

  bool m_isActive = false;
  bool m_displayLabels = false;
  bool m_additionalVertebra = false;
  int m_previousTool = 0;
  int m_previousROITool = 0;
  int m_workflow = 0;
  quint64 m_drawMode = DrawModeLengthLine;
  qint64 m_anatomicalRegion = SpineRegionCervical;
  DicomStudy* m_study = nullptr;
  QPointer<ROI> m_inputLengthROI, m_inputOpenPolygonROI, m_openPolygonROI;
  std::optional<IntervertebralPlanes> m_planes;
  QString m_planesStudyUID;
  QList<QPointF> m_computedPoints;  // the construction points the planes were computed from
  // The planes held when the input now drawn was taken, or when the construction polygon's
  // drag began: they come back when the input or the drag is refused.
  std::optional<IntervertebralPlanes> m_planesBeforeInput;
  std::optional<IntervertebralPlanes> m_planesBeforeDrag;
  bool m_dragging = false;
  mutable std::optional<std::pair<bool, RegionTables>> m_tables;  // additional vertebra, tables
  QPointer<VertalignWindowController> m_windowController;
  struct Remembered {
    QString studyUID;
    SavedState state;
    bool readInPart = false;
    // The labelling as the state read in part left it: stored again only once it changes.
    std::optional<SavedState> afterLoading;
    // For a state read from the study: the images its planes were held against.
    std::optional<QString> volumesKey;
  };
  std::optional<Remembered> m_saved;
  // What the user was told of which saved states (how each appeared, and its SOP instance UID).
  QSet<QString> m_toldStates;
  // The state the user chose to show instead of the one read (SOP instance UIDs): shown at every
  // load since, while the same state is the one read.
  QHash<QString, QString> m_chosenInsteadOf;
  // What each stored file read as (by path, size and time, and the images its planes were held
  // against), so that it is read and logged once.
  mutable QHash<QString, LoadedState> m_readStates;
  // What the SR of `image` reads as (read once against the study's images, kept in
  // m_readStates); null when its file is gone (logged).
  const LoadedState* readSavedState(const DicomImage* image) const;
  // The user's words for what stored planes say against their region's table, and for the rule
  // they break (a radiologist's, in the user's language): the spine region by its name.
  QString toldOfStoredPlanes(const PlanesAgainstTable& fact) const;
  QString toldOfStoredPlanes(const LabellingFault& fault) const;
  QString spineNamed(qint64 region, bool additionalVertebra) const;
  // The images of each series read for studyVolumes(), by series and number of images: of a
  // series beginning with an axial image, none until every image is read.
  struct SeriesVolumes {
    bool startsAxial = false;
    bool whole = false;  // every image read
    QList<ImageVolume> volumes;
  };
  mutable QHash<QString, SeriesVolumes> m_seriesVolumes;
  int m_ownWork = 0;  // depth of the filter's own work (Busy)
  bool m_stopQueued = false;
  std::optional<n2::Alert> m_refusalToTell;
};

}  // namespace vertalign
