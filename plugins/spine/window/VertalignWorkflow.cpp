// The labelling workflow: the host's notices in each state, the drawn inputs, start, stop and
// reset.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "PixelGeometry.h"
#include "VertalignFilter.h"
#include "VertalignWindowController.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/ROI.h"
#include "host/ViewerController.h"
#include "kit/Format.h"
#include "kit/LengthFormatter.h"
#include "kit/SavedStatesAlert.h"

namespace vertalign {

namespace {

bool isMouseUp(const Notification& n) {
  const QVariant action = n.userInfo.value(QStringLiteral("action"));
  return action.typeId() == QMetaType::QString && action.toString() == QLatin1String("mouseUp");
}

}  // namespace

ROI* VertalignFilter::ROIFromNotification(const Notification& n) {
  if (auto* roi = qobject_cast<ROI*>(n.object.data())) return roi;
  if (qobject_cast<DCMView*>(n.object.data()))
    return notificationObject<ROI>(n, QStringLiteral("ROI"));
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// ROI notices: the inputs and the construction polygon while labelling with the panel shown

void VertalignFilter::onROIChanged(const Notification& n) {
  ROI* roi = ROIFromNotification(n);
  if (!roi || !m_isActive || !isEditingActive()) return;
  if (roi == m_openPolygonROI) {
    // A drag of its points begins: the planes it comes back to if it ends out of order.
    if (!m_dragging && roi->ROImode() == ROI_selectedModify) {
      m_dragging = true;
      m_planesBeforeDrag = m_planes;
    }
    const bool released = isMouseUp(n);
    std::optional<IntervertebralPlanes> beforeDrag;
    if (released) {
      m_dragging = false;
      beforeDrag = std::exchange(m_planesBeforeDrag, std::nullopt);
    }
    // The planes follow the polygon's points; a notice that leaves them (a new selection
    // state) changes nothing.
    if (m_planes && roi->points() == m_computedPoints) return;
    const std::optional<LabellingFault> fault = computeIntervertebralPlanes();
    if (!fault) {
      createLabels();
      createPlanesROIs();
      updateAxialLabels();
      return;
    }
    // A point dragged off the rule (past another, off the spine, out of the image): while the
    // drag goes on the labels stay on the planes held; at the release the polygon and its labels
    // take the planes from before the drag again.
    if (!released) return;
    if (beforeDrag) setPlanes(std::move(beforeDrag));
    if (!m_planes) return;
    createOpenPolygon();
    createLabels();
    createPlanesROIs();
    updateAxialLabels();
    tellLabellingRefused(*fault,
                         localizedString(QStringLiteral("The point you moved was put back.")));
  } else if (roi == m_inputLengthROI) {
    inputLengthROIDrawingEvent();
    if (isMouseUp(n)) inputLengthROICreatedEvent();
  } else if (roi == m_inputOpenPolygonROI) {
    inputOpenPolygonROIDrawingEvent();
    if (isMouseUp(n)) inputOpenPolygonROICreatedEvent();
  }
}

void VertalignFilter::onROIRemoved(const Notification& n) {
  ROI* roi = ROIFromNotification(n);
  if (!roi || !m_isActive || !isEditingActive()) return;
  if (roi == m_inputLengthROI || roi == m_inputOpenPolygonROI) {
    if (roi == m_inputLengthROI) m_inputLengthROI = nullptr;
    if (roi == m_inputOpenPolygonROI) m_inputOpenPolygonROI = nullptr;
    // Taken away before it ended (Escape, a click that drew no line): what it previewed goes, and
    // the labelling from before it comes back.
    if (!m_inputLengthROI && !m_inputOpenPolygonROI) keepLabellingBeforeInput();
    return;
  }
  if (roi == m_openPolygonROI) {
    m_openPolygonROI = nullptr;
    m_planes.reset();
    removeConstructionROIs();
    removeLabels();
    // Without planes no axial slice has a level: their names go now, not at the next zoom.
    updateAxialLabels();
  }
}

void VertalignFilter::onROIAdded(const Notification& n) {
  ROI* roi = ROIFromNotification(n);
  if (!roi || !m_isActive || !isEditingActive()) return;
  DCMView* view = roi->curView();
  ViewerController* viewer = view ? view->viewer() : nullptr;
  if (!showsLabelledStudy(viewer) || !isVertical(viewer)) return;
  const bool taken = m_inputLengthROI || m_inputOpenPolygonROI;
  if (roi->type() == tLength) {
    if (m_inputLengthROI) return;
    m_inputLengthROI = roi;
  } else if (roi->type() == tOPolygon) {
    if (m_inputOpenPolygonROI || roi->stringTags().contains(kConstructionTag)) return;
    m_inputOpenPolygonROI = roi;
  } else {
    return;
  }
  // The labelling the new input replaces, should it be refused.
  if (!taken) m_planesBeforeInput = intervertebralPlanes();
  roi->setDontDisplayInKeyImagesWindow(true);
  roi->setDontSavePreferredWLWW(true);
  roi->setDisplayTextualData(false);
}

// ---------------------------------------------------------------------------------------------
// Input events

void VertalignFilter::inputLengthROIDrawingEvent() {
  ROI* line = m_inputLengthROI;
  if (!line || line->length() < kMinimumInputLengthCm || m_drawMode != DrawModeLengthLine) return;
  removeTemporaryROIs();
  createOpenPolygon();
  m_planes.reset();
  createLabels();
  createPlanesROIs();
}

void VertalignFilter::inputLengthROICreatedEvent() {
  ROI* line = m_inputLengthROI;
  if (!line) return;
  if (m_drawMode != DrawModeLengthLine) {
    // Taken in polygon mode, it builds nothing: one too short to label the spine goes unsaid.
    if (line->length() < kMinimumInputLengthCm) removeInputLengthROI();
    return;
  }
  finalizeInputROI();
}

void VertalignFilter::inputOpenPolygonROIDrawingEvent() {
  ROI* polygon = m_inputOpenPolygonROI;
  if (!polygon || m_drawMode != DrawModeOpenPolygon) return;
  if (polygon->points().size() < 3 && polygon->length() < kMinimumInputLengthCm) return;
  removeTemporaryROIs();
  createOpenPolygon();
  m_planes.reset();
  createLabels();
  createPlanesROIs();
}

void VertalignFilter::inputOpenPolygonROICreatedEvent() {
  ROI* polygon = m_inputOpenPolygonROI;
  if (!polygon || polygon->ROImode() == ROI_drawing) return;
  if (m_drawMode != DrawModeOpenPolygon) {
    if (polygon->length() < kMinimumInputLengthCm) removeInputOpenPolygonROI();
    return;
  }
  finalizeInputROI();
}

void VertalignFilter::keepLabellingBeforeInput() {
  removeInputLengthROI();
  removeInputOpenPolygonROI();
  // A preview drawn while the input was longer, or had three points, goes with it.
  restorePlanesBeforeInput();
  m_planesBeforeInput.reset();
  if (m_openPolygonROI) m_openPolygonROI->setROIMode(ROI_sleep);
  updateAxialLabels();
}

void VertalignFilter::refuseShortInput() {
  keepLabellingBeforeInput();
  const bool mm = n2::UserDefaults::standard().boolForKey(QStringLiteral("ROIPreferMM"));
  const QString least =
      kit::LengthFormatter(mm ? QStringLiteral("mm") : QStringLiteral("cm"))
          .stringForValue(mm ? kMinimumInputLengthCm * 10 : kMinimumInputLengthCm);
  n2::logLine(QStringLiteral("***** Vertalign: a line shorter than %1 cm was not taken")
                  .arg(kMinimumInputLengthCm));
  n2::Alert alert;
  alert.messageText = localizedString(QStringLiteral("The line is too short to label the spine."));
  alert.informativeText =
      kit::fillFormat(localizedString(m_planes ? QStringLiteral("Draw it at least %@ long, along "
                                                                "the spine from its first disc to "
                                                                "its last. The labelling was left "
                                                                "as it was.")
                                               : QStringLiteral("Draw it at least %@ long, along "
                                                                "the spine from its first disc to "
                                                                "its last.")),
                      {least});
  alert.buttons = {HostApplication::localizedString(QStringLiteral("OK"))};
  tellRefusal(alert);
}

void VertalignFilter::tellRefusal(const n2::Alert& alert) {
  // Decided inside the host's notices (the release in the viewer, a stop, a viewer closing):
  // told once that work is done.
  m_refusalToTell = alert;
  QTimer::singleShot(0, this, [this] { tellPendingRefusal(); });
}

namespace {

// Whether a window of the program is open to tell something over.
bool programWindowShown() {
  const auto shown = [](const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return w->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
  };
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.cbegin(), windows.cend(), shown);
}

}  // namespace

void VertalignFilter::tellPendingRefusal() {
  std::optional<n2::Alert> alert = std::exchange(m_refusalToTell, std::nullopt);
  if (!alert) return;
  // A quit closes every window of the program before this turn: an alert then would hold the
  // quit until answered, over no window. The labelling the refusal kept is stored, and the
  // refusal was logged as it was decided.
  if (!programWindowShown()) {
    n2::logLine(QStringLiteral("***** Vertalign: not told, every window of the program closed "
                               "(a quit): %1")
                    .arg(alert->messageText));
    return;
  }
  runAlertOutsideOwnWork([&alert] { n2::userInteraction().runAlert(*alert); });
}

void VertalignFilter::restorePlanesBeforeInput() {
  setPlanes(m_planesBeforeInput);
  if (m_planes) {
    createOpenPolygon();
  } else if (m_openPolygonROI) {
    ROI::deleteROIs({m_openPolygonROI}, false);
    m_openPolygonROI = nullptr;
  }
  createLabels();
  createPlanesROIs();
}

void VertalignFilter::finalizeInputROI() {
  // Every input ends here, however it ends (its release or double click, a switch of tool, Stop,
  // a closing panel or viewer, a quit), and is taken only as a finished drawing is: the input the
  // construction is built from (the line before the polygon) must be long enough, and its planes
  // must keep the labelling rule. Otherwise the labelling from before it stays, shown and stored.
  ROI* input = m_inputLengthROI ? m_inputLengthROI.data() : m_inputOpenPolygonROI.data();
  if (!input) return;
  if (input->points().size() < 2 || !(input->length() > 0)) {
    // A click that drew no line: nothing to keep, nothing to tell.
    keepLabellingBeforeInput();
    return;
  }
  if (input->length() < kMinimumInputLengthCm) {
    refuseShortInput();
    return;
  }
  m_planes.reset();
  if (m_inputLengthROI) m_inputLengthROI->setROIMode(ROI_sleep);
  if (m_inputOpenPolygonROI) m_inputOpenPolygonROI->setROIMode(ROI_sleep);
  createOpenPolygon();
  const std::optional<LabellingFault> fault = computeIntervertebralPlanes();
  createLabels();
  createPlanesROIs();
  removeInputLengthROI();
  removeInputOpenPolygonROI();
  if (fault) {
    // An input across the spine, turning back or leaving the image would name discs after
    // others: the labelling it was to replace comes back.
    restorePlanesBeforeInput();
    tellLabellingRefused(
        *fault,
        localizedString(m_planes ? QStringLiteral("Draw the line along the spine inside the image, "
                                                  "from a disc to one above or below it, without "
                                                  "turning back. The labelling was left as it was.")
                                 : QStringLiteral("Draw the line along the spine inside the image, "
                                                  "from a disc to one above or below it, without "
                                                  "turning back.")));
  }
  m_planesBeforeInput.reset();
  // Left unselected: the next press of the drawing tool starts a new line, even on one of its
  // points, and never drags the construction unseen. The selection tool takes its points.
  if (m_openPolygonROI) m_openPolygonROI->setROIMode(ROI_sleep);
  // The axial slices wait while an input is drawn; they take the finished planes now.
  updateAxialLabels();
}

void VertalignFilter::tellLabellingRefused(const LabellingFault& fault, const QString& outcome) {
  const auto sentence = [&]() -> QString {
    switch (fault.kind) {
      case LabellingFault::StepAcross:
        return kit::fillFormat(localizedString(QStringLiteral(
                                   "From %@ to %@ the line would not run down along the spine.")),
                               {fault.first, fault.second});
      case LabellingFault::PlaneAcross:
        return kit::fillFormat(
            localizedString(QStringLiteral("The plane %@ would not cut across the spine.")),
            {fault.first});
      case LabellingFault::OutOfOrder:
        return kit::fillFormat(
            localizedString(QStringLiteral("The plane %@ would leave %@ on the wrong side.")),
            {fault.first, fault.second});
      case LabellingFault::PlanesMeet:
        return kit::fillFormat(
            localizedString(QStringLiteral("The planes %@ and %@ would meet within the spine.")),
            {fault.first, fault.second});
      case LabellingFault::Outside:
        return kit::fillFormat(localizedString(QStringLiteral("%@ would lie outside the image.")),
                               {fault.first});
      case LabellingFault::OffImages:
        return localizedString(QStringLiteral("The planes would lie on no image of the study."));
    }
    return QString();
  };
  n2::logLine(QStringLiteral("***** Vertalign: planes not taken: %1").arg(fault.description()));
  n2::Alert alert;
  alert.messageText =
      localizedString(QStringLiteral("The disc planes would not follow the spine."));
  alert.informativeText = sentence() + QLatin1Char('\n') + outcome;
  alert.buttons = {HostApplication::localizedString(QStringLiteral("OK"))};
  tellRefusal(alert);
}

void VertalignFilter::removeInputLengthROI() {
  if (!m_inputLengthROI) return;
  ViewerController* vertical = verticalViewerController();
  ROI::deleteROI(m_inputLengthROI);
  if (vertical) vertical->needsDisplayUpdate();
  m_inputLengthROI = nullptr;
}

void VertalignFilter::removeInputOpenPolygonROI() {
  if (!m_inputOpenPolygonROI) return;
  ViewerController* vertical = verticalViewerController();
  ROI::deleteROI(m_inputOpenPolygonROI);
  if (vertical) vertical->needsDisplayUpdate();
  m_inputOpenPolygonROI = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Start, stop, reset

void VertalignFilter::startWorkflow() {
  if (m_workflow != WorkflowLabels || !m_study) return;
  Busy busy(this);
  setIsActive(true);
  loadState();
  const std::optional<IntervertebralPlanes>& planes = intervertebralPlanes();
  if (planes && !planes->isEmpty()) {
    createOpenPolygon();
    createLabels();
    createPlanesROIs();
    updateAxialLabels();
  }
}

bool VertalignFilter::stopWorkflow() {
  Busy busy(this);
  ViewerController* vertical = verticalViewerController();
  // An input being drawn ends as any input does: only a labelling it could give is stored.
  finalizeInputROI();
  // Stored first: the user's labelling must not vanish with a store that failed (a full disk).
  if (const kit::Result<> saved = saveCurrentState(); !saved && !closeWithoutSaving(saved.why()))
    return false;
  if (vertical) restoreTools(vertical);
  setDisplayLabels(true);
  setIsActive(false);
  removeConstructionROIs();
  m_study = nullptr;
  m_workflow = WorkflowIdle;
  return true;
}

void VertalignFilter::reset() {
  Busy busy(this);
  if (const kit::Result<> saved = saveEmptyState(); !saved) {
    // The labelling goes from the viewers all the same; the study keeps the one stored before.
    n2::Alert alert = kit::saveFailedAlert(bundle(), saved.why());
    alert.buttons = {HostApplication::localizedString(QStringLiteral("OK"))};
    n2::userInteraction().runAlert(alert);
  }
  removeConstructionROIs();
  removeLabels();
  m_planes.reset();
  updateAxialLabels();
}

// ---------------------------------------------------------------------------------------------
// Viewer notices

void VertalignFilter::onWillTerminate(const Notification&) {
  if (m_isActive) static_cast<void>(saveCurrentState());
}

void VertalignFilter::onCloseViewer(const Notification& n) {
  auto* closing = qobject_cast<ViewerController*>(n.object.data());
  if (!closing || !m_isActive || !showsLabelledStudy(closing) || !closing->imageView()->curDCM())
    return;
  createLabelsOnViewer(closing);
  displayLabelsOnAxialViewer(closing);
  removeTemporaryROIsForViewer(closing);
  if (m_study && openedViewersWithCurrentStudy().isEmpty()) {
    // Kept open after a store that failed: the labelling waits in the panel for the next stop.
    if (!stopWorkflow()) return;
    m_planes.reset();
    m_study = nullptr;
    if (m_windowController) {
      closePanel();
      restoreTools(closing);
    }
  }
  if (!firstViewerWithVerticalSeries() && m_windowController) {
    closePanel();
    restoreTools(closing);
  }
  // The panel stays open while a vertical viewer of the study is left: when the viewer that
  // owns it closes, that viewer owns it next, so the window system keeps it above it. The
  // window system reads the owner when a window maps, so a shown panel is shown again; it
  // stays where it is: the user may have moved it.
  if (m_windowController) {
    QWidget* panel = m_windowController->window();
    ViewerController* next = firstViewerWithVerticalSeries();
    if (panel->windowHandle() &&
        panel->windowHandle()->transientParent() == closing->windowHandle() && next &&
        next->windowHandle()) {
      const bool shown = panel->isVisible();
      const QPoint at = panel->pos();
      if (shown) panel->hide();
      panel->windowHandle()->setTransientParent(next->windowHandle());
      if (shown) {
        panel->move(at);
        panel->show();
      }
    }
  }
}

void VertalignFilter::onViewerDidLoadImages(const Notification& n) {
  auto* viewer = qobject_cast<ViewerController*>(n.object.data());
  if (!viewer) return;
  if (m_isActive) {
    if (!m_study) setStudy(viewer->currentStudy());
    if (!savedDictionary()) loadState();
  } else {
    setStudy(viewer->currentStudy());
    takeSavedStateOfStudy();
  }
  readStoredPlanesAgainstNewImages(viewer);
  createLabelsOnViewer(viewer);
  displayLabelsOnAxialViewer(viewer);
}

void VertalignFilter::onViewIndexChanged(const Notification& n) {
  auto* view = qobject_cast<DCMView*>(n.object.data());
  if (!view) return;
  ViewerController* viewer = view->viewer();
  if (!m_isActive) {
    setStudy(view->studyObj());
    takeSavedStateOfStudy();
  }
  if (!m_isActive || !viewer || !showsLabelledStudy(viewer) || !intervertebralPlanes()) return;
  const DCMPix* shown = viewer->imageView()->curDCM();
  if (shown && isAxial(shown->planeGeometry()))
    displayLabelsForSliceAtIndex(view->curImage(), view);
  else
    createLabelsOnViewer(viewer);
}

void VertalignFilter::onViewerWillChange(const Notification&) {
  if (viewerControllersList().size() != 1) return;
  // The stop ends an input being drawn as any input ends: the labelling from before it stays
  // stored unless the input can replace it.
  if (m_workflow == WorkflowLabels && !stopWorkflow()) return;  // kept open after a failed store
  if (m_windowController) closePanel();
}

void VertalignFilter::onScaleOrOriginChanged(const Notification& n) {
  auto* view = qobject_cast<DCMView*>(n.object.data());
  ViewerController* viewer = view ? view->viewer() : nullptr;
  if (!viewer || !viewer->isEverythingLoaded() || !m_study) return;
  const DicomStudy* shownStudy = view->studyObj();
  if (!shownStudy || shownStudy->studyInstanceUID() != m_study->studyInstanceUID()) return;
  const DCMPix* shown = view->curDCM();
  if (shown && isAxial(shown->planeGeometry())) displayLabelsOnAxialView(view);
}

}  // namespace vertalign
