// The plug-in entry: host requirements, the menu action, the settings and the way notices reach
// the handlers.
#include "VertalignFilter.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include "VertalignPanelPlacement.h"
#include "VertalignWindowController.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/DCMView.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/ScreenPlacement.h"
#include "host/ViewerController.h"
#include "kit/Strings.h"
#include "kit/WindowFrames.h"

namespace vertalign {

const QString VertalignFilter::kConstructionTag =
    QStringLiteral("kConstructionOpenPolygonStringTag");
const QString VertalignFilter::kPlaneTag = QStringLiteral("VertalignFilterPlane");
const QString VertalignFilter::kTemporaryTag = QStringLiteral("VertalignFilterTemporayROI");
const QString VertalignFilter::kLabelTag = QStringLiteral("VertalignFilterLabel");
const QString VertalignFilter::kAxialLabelTag = QStringLiteral("VertalignFilterAxialLabel");
const QString VertalignFilter::kLabelsLinesTagPrefix = QStringLiteral("kLabelsLinesTagPrefix");
const int VertalignFilter::kSeriesNumber = 20170720;
const QString VertalignFilter::kSeriesDescription =
    QStringLiteral("Corvia Spine Labeling Plugin Intervertebral Planes SR");
const QString VertalignFilter::kMenuTitle = QStringLiteral("Labels");
const QString VertalignFilter::kMakerWebSite = QStringLiteral("https://www.corvia.example/");

VertalignFilter::VertalignFilter() = default;

VertalignFilter::~VertalignFilter() {
  // The panel's close would call back into a filter being destroyed: it is dropped quietly.
  if (m_windowController) {
    m_windowController->setPlugin(nullptr);
    delete m_windowController.data();
  }
}

// ---------------------------------------------------------------------------------------------
// Host requirements

std::optional<RequirementsError> VertalignFilter::requirementsError() {
  auto text = [](const char* english) {
    return HostApplication::localizedString(QString::fromUtf8(english));
  };
  auto missing = [&](int code, const char* reason) {
    return RequirementsError{QStringLiteral("VertalignFilterError"), code,
                             text("Required API unavailable."), text(reason),
                             text("Update Corvia and this plugin to the latest versions.")};
  };
  if (!HostApplication::supports(HostCapability::Point3DArchiving))
    return missing(1, "Point3D does not conforms to NSCoding protocol.");
  if (!HostApplication::supports(HostCapability::PixBodyPartExamined))
    return missing(2, "DCMPix instances do not respond to selector -[DCMPix bodyPartExamined].");
  if (!HostApplication::supports(HostCapability::ROIKeyImagesFlag))
    return missing(3,
                   "ROI instances do not respond to selector -[ROI dontDisplayInKeyImagesWindow].");
  if (!HostApplication::supports(HostCapability::ROIStringTags))
    return missing(5, "ROI instances do not respond to selector -[ROI stringTags].");
  if (!HostApplication::supports(HostCapability::ROIResamplePoints))
    return missing(
        6, "ROI class does not respond to selector +[ROI resamplePoints:number:closeROI:].");
  // Fewer than two parts pass; otherwise the first two joined must read above 89 (9.0 is 90).
  const std::optional<int> version =
      HostApplication::versionNumber(HostApplication::shortVersionString());
  if (version && *version <= 89)
    return RequirementsError{QStringLiteral("VertalignFilterError"), 4,
                             text("This version of Corvia is not compatible."),
                             text("Corvia 9.0 or higher is required."),
                             text("Update to Corvia 9.0 or higher.")};
  return std::nullopt;
}

void VertalignFilter::alertRequirementsWithError(const std::optional<RequirementsError>& error) {
  if (!error) return;
  QStringList lines;
  if (!error->domain.isEmpty())
    lines << QStringLiteral("%1 (%2)").arg(error->domain, QString::number(error->code));
  if (!error->failureReason.isEmpty()) lines << error->failureReason;
  if (!error->recoverySuggestion.isEmpty()) lines << error->recoverySuggestion;
  n2::Alert alert;
  alert.style = n2::AlertStyle::Critical;
  alert.messageText = error->description;
  alert.informativeText = lines.join(QLatin1Char('\n'));
  alert.buttons = {HostApplication::localizedString(QStringLiteral("OK"))};
  n2::userInteraction().runAlert(alert);
  openSecurePage(kMakerWebSite);
}

void VertalignFilter::openSecurePage(const QString& address) {
  if (QUrl(address).scheme() != QLatin1String("https")) {
    n2::logLine(QStringLiteral("***** Vertalign: not opened (not https): %1").arg(address));
    return;
  }
  n2::userInteraction().openUrl(address);
}

// ---------------------------------------------------------------------------------------------
// Start

void VertalignFilter::initPlugin() {
  if (requirementsError()) return;  // shown at each menu choice; nothing is observed
  observe(CorviaROIChangeNotification, &VertalignFilter::onROIChanged);
  observe(CorviaRemoveROINotification, &VertalignFilter::onROIRemoved);
  observe(CorviaAddROINotification, &VertalignFilter::onROIAdded);
  observe(CorviaCloseViewerNotification, &VertalignFilter::onCloseViewer);
  observe(CorviaWillTerminateNotification, &VertalignFilter::onWillTerminate);
  observe(CorviaViewerControllerDidLoadImagesNotification, &VertalignFilter::onViewerDidLoadImages);
  observe(CorviaDCMViewIndexChangedNotification, &VertalignFilter::onViewIndexChanged);
  observe(CorviaViewerWillChangeNotification, &VertalignFilter::onViewerWillChange);
  observe(CorviaViewOriginChanged, &VertalignFilter::onScaleOrOriginChanged);
  observe(CorviaViewScaleChanged, &VertalignFilter::onScaleOrOriginChanged);
  setDisplayLabels(true);
  m_additionalVertebra = false;
}

void VertalignFilter::observe(const char* name, Handler handler) {
  NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(name), this, [this, handler](const Notification& n) {
        if (QThread::currentThread() != thread()) {
          // Everything the handlers touch (viewers, ROIs, the panel) lives on the main thread.
          QMetaObject::invokeMethod(
              this, [this, handler, n] { dispatch(handler, n); }, Qt::QueuedConnection);
          return;
        }
        dispatch(handler, n);
      });
}

void VertalignFilter::dispatch(Handler handler, const Notification& notification) {
  if (m_ownWork > 0) return;  // a notice of the filter's own edit
  Busy busy(this);
  (this->*handler)(notification);
}

QString VertalignFilter::localizedString(const QString& english) const {
  return kit::localizedString(bundle(), english);
}

void VertalignFilter::runAlertOutsideOwnWork(const std::function<void()>& alert) {
  // A modal alert runs the event loop: notices of the user's or the host's doing may arrive
  // meanwhile and must be handled.
  const int depth = m_ownWork;
  m_ownWork = 0;
  alert();
  m_ownWork = depth;
}

// ---------------------------------------------------------------------------------------------
// The menu action

long VertalignFilter::filterImage(const QString& menuName) {
  if (const std::optional<RequirementsError> error = requirementsError()) {
    alertRequirementsWithError(error);
    return 0;
  }
  Busy busy(this);
  // Stops and stores the running workflow; when its labelling could not be stored and the user
  // keeps the panel open, the labelling goes on and nothing new starts.
  if (m_windowController && !closePanel()) return 0;
  ViewerController* invoking = PluginFilter::viewerController();
  setStudy(invoking ? invoking->currentStudy() : nullptr);
  m_workflow = WorkflowIdle;
  m_additionalVertebra = false;

  if (menuName == kMenuTitle) {
    m_workflow = WorkflowLabels;
    if (openedViewersContainVerticalSeries() || savedStateExists()) {
      m_windowController = new VertalignWindowController(bundle());
    } else {
      runAlertOutsideOwnWork([] {
        n2::Alert alert;
        alert.messageText = QStringLiteral("Coronal or Sagittal series needed");
        alert.buttons = {QStringLiteral("OK")};
        n2::userInteraction().runAlert(alert);
      });
    }
  }
  if (m_workflow < 0) {
    emit settingsChanged();
    return 0;
  }

  if (ViewerController* vertical = firstViewerWithVerticalSeries()) {
    HostApplication::bringToFront(vertical);
    m_previousROITool = int(vertical->ROIToolTag());
    m_previousTool = int(vertical->imageView()->currentTool());
    if (m_drawMode == DrawModeLengthLine) vertical->setROIToolTag(tLength);
    if (m_drawMode == DrawModeOpenPolygon) vertical->setROIToolTag(tOPolygon);
  }
  if (m_windowController) placePanel();

  const qint64 guessed = guessedAnatomicalRegion();
  m_anatomicalRegion = guessed == SpineRegionUnknown ? SpineRegionLumbar : guessed;

  const QVariant stored = n2::UserDefaults::standard().value(drawModeUserDefaultsKey());
  quint64 mode = DrawModeLengthLine;
  if (stored.isValid()) {
    bool ok = false;
    const qlonglong value = stored.toLongLong(&ok);
    if (ok && (value == DrawModeLengthLine || value == DrawModeOpenPolygon))
      mode = quint64(value);
    else
      n2::logLine(QStringLiteral("***** Vertalign: the stored draw mode %1 is not one; the length "
                                 "line is used")
                      .arg(stored.toString()));
  }
  setDrawMode(mode);
  startWorkflow();
  emit settingsChanged();
  return 0;
}

void VertalignFilter::placePanel() {
  QWidget* panel = m_windowController->window();  // loaded here, at its first use
  panel->adjustSize();                            // its laid-out size, before it shows
  QPointer<ViewerController> front = ViewerController::frontMostDisplayed2DViewer();
  // A tool window owned by the viewer's window: the window system keeps it above that viewer,
  // also when the user clicks into the viewer to draw.
  if (front && front->windowHandle()) {
    panel->winId();  // its native window, to be owned
    panel->windowHandle()->setTransientParent(front->windowHandle());
  }
  // Beside the viewer, or over its image, never over its menu, tool bar and image counter;
  // inside the free area of the viewer's screen. Placed as it shows, and again once the window
  // system has framed it (its title bar's height is known only then) and the viewer stands where
  // it is shown.
  const ScreenPlacement::Rule rule = [front](const QRect& frame, const QSize& least,
                                             const QRect& available) {
    if (!front || !front->isVisible()) return kit::frameInside(frame, available, least);
    const DCMView* view = front->imageView();
    PanelPlacement placement;
    placement.frame = frame.size();
    placement.minimum = least;
    placement.viewerFrame = front->frameGeometry();
    placement.viewerControls = placement.viewerFrame;
    placement.viewerControls.setBottom(view->mapToGlobal(QPoint(0, 0)).y() - 1);
    const QRect counter = view->topLeftTextRect();
    if (!counter.isEmpty())
      placement.cornerText = QRect(view->mapToGlobal(counter.topLeft()), counter.size());
    placement.imageCorner = view->mapToGlobal(view->imageToView(QPointF(0, 0)).toPoint());
    placement.available = front->screen() ? front->screen()->availableGeometry() : available;
    return panelFrame(placement);
  };
  // First where its frame would go without a title bar, so that it shows near its place.
  const QScreen* screen = front ? front->screen() : panel->screen();
  const QRect guess = rule(panel->geometry(), panel->minimumSizeHint(),
                           screen ? screen->availableGeometry() : QRect());
  panel->move(guess.topLeft());
  new ScreenPlacement(panel, rule);
  panel->show();
  panel->raise();
  panel->activateWindow();
  m_windowController->setPlugin(this);
}

bool VertalignFilter::closePanel() {
  QPointer<VertalignWindowController> panel = m_windowController;
  if (!panel) return true;
  if (!panel->close()) return false;  // its close stops the workflow, or is refused
  m_windowController = nullptr;
  if (panel) panel->deleteLater();
  return true;
}

void VertalignFilter::restoreTools(ViewerController* viewer) {
  if (!viewer) return;
  if (m_previousROITool != 0) viewer->setROIToolTag(m_previousROITool);
  viewer->setToolTag(m_previousTool);
}

// ---------------------------------------------------------------------------------------------
// State and settings

void VertalignFilter::setIsActive(bool active) {
  Busy busy(this);
  m_isActive = active;
  removeInputLengthROI();
  removeInputOpenPolygonROI();
}

bool VertalignFilter::isEditingActive() const {
  if (m_workflow != WorkflowLabels) return false;
  return m_windowController && m_windowController->isWindowVisible();
}

QString VertalignFilter::drawModeUserDefaultsKey() const {
  return QStringLiteral("VertalignDrawMode-%1").arg(m_anatomicalRegion);
}

const RegionTables& VertalignFilter::tables() const {
  if (!m_tables || m_tables->second.region != m_anatomicalRegion ||
      m_tables->first != m_additionalVertebra)
    m_tables.emplace(m_additionalVertebra,
                     RegionTables::forRegion(m_anatomicalRegion, m_additionalVertebra));
  return m_tables->second;
}

void VertalignFilter::setAnatomicalRegion(qint64 region) {
  if (region == m_anatomicalRegion) return;
  Busy busy(this);
  m_anatomicalRegion = region;
  reset();
  emit settingsChanged();
}

void VertalignFilter::setAdditionalVertebra(bool additional) {
  if (additional == m_additionalVertebra) return;
  Busy busy(this);
  m_additionalVertebra = additional;
  reset();
  emit settingsChanged();
}

void VertalignFilter::setDrawMode(quint64 mode) {
  if (mode == m_drawMode) return;
  Busy busy(this);
  // An input being drawn ends as any input does; the labelling stays as it stands, shown as it
  // would be stored, for the new tool to replace or edit.
  finalizeInputROI();
  m_drawMode = mode;
  if (ViewerController* vertical = firstViewerWithVerticalSeries()) {
    if (mode == DrawModeLengthLine) vertical->setROIToolTag(tLength);
    if (mode == DrawModeOpenPolygon) vertical->setROIToolTag(tOPolygon);
  }
  n2::UserDefaults::standard().setValue(drawModeUserDefaultsKey(), QVariant::fromValue(mode));
  emit settingsChanged();
}

void VertalignFilter::setDisplayLabels(bool display) {
  if (display == m_displayLabels) return;
  Busy busy(this);
  m_displayLabels = display;
  if (!display) removeLabelsLines();
  createLabels();
  updateAxialLabels();
  emit settingsChanged();
}

void VertalignFilter::setStudy(DicomStudy* study) {
  if (study && study->studyInstanceUID() != m_planesStudyUID) {
    // Planes held for another study must never label this one.
    m_planes.reset();
    m_planesStudyUID = study->studyInstanceUID();
  }
  m_study = study;
}

void VertalignFilter::setPlanes(std::optional<IntervertebralPlanes> planes) {
  m_planes = std::move(planes);
  if (m_study) m_planesStudyUID = m_study->studyInstanceUID();
}

}  // namespace vertalign

#include "moc_VertalignFilter.cpp"
