// The viewers of the labelled study, the vertical viewer among them, and the region guess.
#include "RegionGuess.h"
#include "VertalignFilter.h"
#include "foundation/UserDefaults.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/ROI.h"
#include "host/ViewerController.h"

namespace vertalign {

namespace {

// Codes 0 and 1 count as sagittal here, and 2 and 3 as coronal; any other code, including the -1
// given for a missing viewer, is neither.
bool isSagittalCode(int code) {
  return code == 0 || code == 1;
}
bool isCoronalCode(int code) {
  return code == 2 || code == 3;
}

// Null when the ROI has no current view.
ViewerController* viewerOf(const ROI* roi) {
  DCMView* view = roi->curView();
  return view ? view->viewer() : nullptr;
}

}  // namespace

// Studies are matched by study instance UID, not by pointer; it is false without a viewer or
// without a labelled study.
bool VertalignFilter::showsLabelledStudy(const ViewerController* viewer) const {
  if (!viewer || !m_study) return false;
  const DicomStudy* shown = viewer->currentStudy();
  return shown && shown->studyInstanceUID() == m_study->studyInstanceUID();
}

bool VertalignFilter::isVertical(const ViewerController* viewer) {
  const int code = viewer ? viewer->orientationVector() : -1;
  return isSagittalCode(code) || isCoronalCode(code);
}

// Walks the host's viewer list in its own order and keeps each viewer whose shown study has the
// same UID; a null study gives an empty list.
QList<ViewerController*> VertalignFilter::openedViewersWithStudy(const DicomStudy* study) const {
  QList<ViewerController*> found;
  if (!study) return found;
  for (ViewerController* viewer : viewerControllersList()) {
    const DicomStudy* shown = viewer->currentStudy();
    if (shown && shown->studyInstanceUID() == study->studyInstanceUID()) found << viewer;
  }
  return found;
}

QList<ViewerController*> VertalignFilter::openedViewersWithCurrentStudy() const {
  return openedViewersWithStudy(m_study);
}

// The order of preference is the front-most 2D viewer, if it shows the study and is sagittal, then
// the first sagittal viewer in list order, then the first coronal one. With viewers [coronal A,
// sagittal B] and A in front, B is returned.
ViewerController* VertalignFilter::firstViewerWithVerticalSeries() const {
  const QList<ViewerController*> viewers = openedViewersWithCurrentStudy();
  ViewerController* front = ViewerController::frontMostDisplayed2DViewer();
  if (front && viewers.contains(front) && isSagittalCode(front->orientationVector())) return front;
  for (ViewerController* viewer : viewers)
    if (isSagittalCode(viewer->orientationVector())) return viewer;
  for (ViewerController* viewer : viewers)
    if (isCoronalCode(viewer->orientationVector())) return viewer;
  return nullptr;
}

bool VertalignFilter::openedViewersContainVerticalSeries() const {
  return firstViewerWithVerticalSeries() != nullptr;
}

// The held ROIs are tried in this order: input line, input polygon, construction polygon. The
// series search runs only when none is held.
ViewerController* VertalignFilter::verticalViewerController() const {
  // The first reference held decides, even when its view has no viewer.
  for (const QPointer<ROI>& held : {m_inputLengthROI, m_inputOpenPolygonROI, m_openPolygonROI})
    if (held) return viewerOf(held);
  return firstViewerWithVerticalSeries();
}

// Overrides the base so the plug-in's actions go to the vertical viewer; the base viewer is used
// only when no vertical one is found.
ViewerController* VertalignFilter::viewerController() const {
  if (ViewerController* vertical = verticalViewerController()) return vertical;
  return PluginFilter::viewerController();
}

// The body part is read only when the host supports it, from the current image of
// viewerController(); otherwise it stays empty. The study name and the learned custom terms feed
// the guess as well.
qint64 VertalignFilter::guessedAnatomicalRegion() const {
  QString bodyPart;
  if (HostApplication::supports(HostCapability::PixBodyPartExamined)) {
    if (ViewerController* viewer = viewerController())
      if (const DCMPix* pix = viewer->imageView()->curDCM()) bodyPart = pix->bodyPartExamined();
  }
  const QString description = m_study ? m_study->studyName() : QString();
  return vertalign::guessedAnatomicalRegion(
      bodyPart, description, LearnedTerms(n2::UserDefaults::standard()).customTerms());
}

// Maps the study name to the current region in the same learned-terms store whose custom terms
// guessedAnatomicalRegion passes on.
void VertalignFilter::setStudyDescriptionAsCustomTermForCurrentRegion() {
  if (!m_study) return;
  const QString description = m_study->studyName();
  if (description.isEmpty()) return;  // no description, nothing to learn
  LearnedTerms(n2::UserDefaults::standard()).setCustomTerm(description, m_anatomicalRegion);
}

}  // namespace vertalign
