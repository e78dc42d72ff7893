// The labelling workflow: the host's notices in each state, the drawn inputs, start, stop and
// reset.
#include <QWindow>

#include "PixelGeometry.h"
#include "VertalignFilter.h"
#include "VertalignWindowController.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomStudy.h"
#include "host/NotificationCenter.h"
#include "host/ROI.h"
#include "host/ViewerController.h"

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
    // The planes follow the polygon's points; a notice that leaves them (a new selection
    // state) changes nothing.
    if (m_planes && roi->points() == m_computedPoints) return;
    computeIntervertebralPlanes();
    createLabels();
    createPlanesROIs();
    updateAxialLabels();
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
  if (roi == m_inputLengthROI) m_inputLengthROI = nullptr;
  if (roi == m_inputOpenPolygonROI) {
    m_inputOpenPolygonROI = nullptr;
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
  if (roi->type() == tLength) {
    if (m_inputLengthROI) return;
    m_inputLengthROI = roi;
  } else if (roi->type() == tOPolygon) {
    if (m_inputOpenPolygonROI || roi->stringTags().contains(kConstructionTag)) return;
    m_inputOpenPolygonROI = roi;
  } else {
    return;
  }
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
  const bool longEnough = line->length() >= kMinimumInputLengthCm;
  if (longEnough && m_drawMode != DrawModeLengthLine) return;
  if (!longEnough)
    removeInputLengthROI();
  else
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
  const bool longEnough = polygon->length() >= kMinimumInputLengthCm;
  if (longEnough && m_drawMode != DrawModeOpenPolygon) return;
  if (!longEnough)
    removeInputOpenPolygonROI();
  else
    finalizeInputROI();
}

void VertalignFilter::finalizeInputROI() {
  m_planes.reset();
  if (m_inputLengthROI) m_inputLengthROI->setROIMode(ROI_sleep);
  if (m_inputOpenPolygonROI) m_inputOpenPolygonROI->setROIMode(ROI_sleep);
  createOpenPolygon();
  createLabels();
  createPlanesROIs();
  removeInputLengthROI();
  removeInputOpenPolygonROI();
  if (m_openPolygonROI) m_openPolygonROI->setROIMode(ROI_selected);
  // The axial slices wait while an input is drawn; they take the finished planes now.
  updateAxialLabels();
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

void VertalignFilter::stopWorkflow() {
  Busy busy(this);
  ViewerController* vertical = verticalViewerController();
  if (vertical) restoreTools(vertical);
  if (m_inputLengthROI || m_inputOpenPolygonROI) finalizeInputROI();
  setDisplayLabels(true);
  setIsActive(false);
  saveCurrentState();
  removeConstructionROIs();
  m_study = nullptr;
  m_workflow = WorkflowIdle;
}

void VertalignFilter::reset() {
  Busy busy(this);
  saveEmptyState();
  removeConstructionROIs();
  removeLabels();
  m_planes.reset();
  updateAxialLabels();
}

// ---------------------------------------------------------------------------------------------
// Viewer notices

void VertalignFilter::onCloseViewer(const Notification& n) {
  auto* closing = qobject_cast<ViewerController*>(n.object.data());
  if (!closing || !m_isActive || !showsLabelledStudy(closing) || !closing->imageView()->curDCM())
    return;
  createLabelsOnViewer(closing);
  displayLabelsOnAxialViewer(closing);
  removeTemporaryROIsForViewer(closing);
  if (m_study && openedViewersWithCurrentStudy().isEmpty()) {
    stopWorkflow();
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
    if (savedStateExists()) {
      setIsActive(true);
      loadState();
    } else {
      m_study = nullptr;
    }
  }
  createLabelsOnViewer(viewer);
  displayLabelsOnAxialViewer(viewer);
}

void VertalignFilter::onViewIndexChanged(const Notification& n) {
  auto* view = qobject_cast<DCMView*>(n.object.data());
  if (!view) return;
  ViewerController* viewer = view->viewer();
  if (!m_isActive) {
    setStudy(view->studyObj());
    if (savedStateExists()) {
      setIsActive(true);
      loadState();
    } else {
      m_study = nullptr;
    }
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
  if (m_inputLengthROI || m_inputOpenPolygonROI)
    reset();
  else if (m_workflow == WorkflowLabels)
    stopWorkflow();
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
