// Plane marks and level labels on the sagittal and coronal viewers, and the temporary marks.
#include <array>
#include <cmath>

#include "MarkGeometry.h"
#include "PixelGeometry.h"
#include "VectorMath.h"
#include "VertalignFilter.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/ROI.h"
#include "host/ViewerController.h"

namespace vertalign {

namespace {

// The ROIs of `view`'s slice lists of `type` (any type when 0) carrying `tag`, once per list
// that holds them.
QList<ROI*> taggedROIs(const DCMView* view, long type, const QString& tag) {
  QList<ROI*> found;
  if (!view) return found;
  for (const QList<ROI*>& list : view->dcmRoiList())
    for (ROI* roi : list)
      if ((type == 0 || roi->type() == type) && roi->stringTags().contains(tag)) found << roi;
  return found;
}

ViewerController* viewerOfRoi(const ROI* roi) {
  DCMView* view = roi->curView();
  return view ? view->viewer() : nullptr;
}

}  // namespace

// Returns pointers into the viewer's own slice lists, one for each slice whose image orientation
// matches `image`'s within 1e-3 on all six components; the loop stops at the shorter of the ROI
// and pixel lists. The pointers hold only while the viewer's list is not resized.
QList<QList<ROI*>*> VertalignFilter::slicesLike(ViewerController* viewer, const DCMPix* image) {
  QList<QList<ROI*>*> found;
  if (!viewer || !image) return found;
  const std::array<double, 6>& like = image->orientation();
  QList<QList<ROI*>>& lists = viewer->roiList();
  const QList<DCMPix*> images = viewer->pixList();
  for (qsizetype i = 0; i < lists.size() && i < images.size(); ++i) {
    const std::array<double, 6>& o = images[i]->orientation();
    bool same = true;
    // Example: (1,0,0,0,0,-1) against (1,0.0005,0,0,0,-1) matches, because every difference is
    // under 1e-3, so both slices get the mark.
    for (size_t k = 0; k < 6; ++k) same = same && std::fabs(o[k] - like[k]) < 1e-3;
    if (same) found << &lists[i];
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Plane marks

void VertalignFilter::createPlanesROIs() {
  // Old marks go first, so calling this again redraws the marks instead of stacking a second set.
  removePlanesROIs();
  const std::optional<IntervertebralPlanes>& planes = intervertebralPlanes();
  ViewerController* vertical = verticalViewerController();
  if (!planes || planes->isEmpty() || !vertical) return;
  DCMView* view = vertical->imageView();
  const DCMPix* pix = view->curDCM();
  if (!pix) return;
  const ImagePlaneGeometry image = pix->planeGeometry();
  for (const IntervertebralPlane& plane : *planes) {
    // A plane seen edge-on has no direction on the image: it gets no mark.
    const auto ends = planeMarkEnds(image, plane);
    if (!ends) continue;
    ROI* mark = vertical->newROI(tLength);
    // When the viewer refuses a new ROI, the marks already made stay in place and no display
    // update is asked for.
    if (!mark) return;
    // The plane tag lets planesROIs find this mark. The temporary tag added below also puts it in
    // temporaryROIs, so removeTemporaryROIs sweeps it as well.
    mark->stringTags() << kPlaneTag;
    mark->setPoints({ends->first, ends->second});
    mark->setDisplayTextualData(false);
    mark->setDontSavePreferredWLWW(true);
    mark->setColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.8f));
    mark->setSelectable(false);
    mark->setDontDisplayInKeyImagesWindow(true);
    mark->stringTags() << kTemporaryTag;
    // One ROI object is appended to every slice list with the same orientation, so the mark shows
    // on each of those slices. It is aliased to the slice shown now.
    mark->setOriginalIndexForAlias(view->curImage());
    mark->setIsAliased(true);
    for (QList<ROI*>* list : slicesLike(vertical, pix)) *list << mark;
  }
  vertical->needsDisplayUpdate();
}

QList<ROI*> VertalignFilter::planesROIs() const {
  ViewerController* vertical = verticalViewerController();
  // Only length ROIs carrying the plane tag count. A mark aliased onto several slices comes back
  // once per slice list.
  return vertical ? taggedROIs(vertical->imageView(), tLength, kPlaneTag) : QList<ROI*>();
}

void VertalignFilter::removePlanesROIs() {
  const QList<ROI*> marks = planesROIs();
  for (ROI* mark : marks) mark->setSelectable(true);
  // The list can name one mark several times, once per slice it is aliased to.
  ROI::deleteROIs(marks, false);
  if (ViewerController* vertical = verticalViewerController()) vertical->needsDisplayUpdate();
}

// ---------------------------------------------------------------------------------------------
// Level labels

void VertalignFilter::createLabels() {
  for (ViewerController* viewer : openedViewersWithCurrentStudy()) createLabelsOnViewer(viewer);
}

void VertalignFilter::createLabelsOnViewer(ViewerController* viewer) {
  // Only viewers that show the labelled study and are vertical get labels.
  if (showsLabelledStudy(viewer) && isVertical(viewer)) createLabelsOnView(viewer->imageView());
}

int VertalignFilter::labelsSide() const {
  // Stays all zeros when there is no vertical viewer, and is passed on as it is.
  float orientation[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (ViewerController* vertical = verticalViewerController())
    vertical->imageView()->orientationCorrectedToView(orientation);
  return vertalign::labelsSide(orientation);
}

QList<ROI*> VertalignFilter::labelsOnView(DCMView* view) const {
  return taggedROIs(view, tText, kLabelTag);
}

QList<ROI*> VertalignFilter::labels() const {
  QList<ROI*> all;
  for (ViewerController* viewer : openedViewersWithCurrentStudy())
    all += labelsOnView(viewer->imageView());
  return all;
}

void VertalignFilter::removeLabels() {
  ROI::deleteROIs(labels(), false);
  if (ViewerController* vertical = verticalViewerController()) vertical->needsDisplayUpdate();
}

void VertalignFilter::createLabelsOnView(DCMView* view) {
  const DCMPix* pix = view ? view->curDCM() : nullptr;
  ViewerController* viewer = view ? view->viewer() : nullptr;
  // RGB images and views without an image or viewer get no labels.
  if (!pix || !viewer || pix->isRGB()) return;
  // With neither a construction polygon nor planes, the labels present are deleted only when no
  // saved state is remembered or it is empty. Otherwise they are left untouched.
  if (!m_openPolygonROI && !intervertebralPlanes()) {
    if (isSavedStateEmpty()) ROI::deleteROIs(labelsOnView(view), false);
    return;
  }
  // Old labels always go before redrawing. With labels switched off, the view is left without any.
  ROI::deleteROIs(labelsOnView(view), false);
  if (!m_displayLabels) return;

  const ImagePlaneGeometry image = pix->planeGeometry();
  // While the polygon is being drawn on this view, its vertices place the labels. Otherwise the
  // plane points, projected onto this image, place them.
  const bool showsConstruction = m_openPolygonROI && m_openPolygonROI->curView() == view;
  const std::optional<IntervertebralPlanes> planes = intervertebralPlanes();
  QList<QPointF> points;
  if (showsConstruction) {
    points = m_openPolygonROI->points();
  } else {
    if (!planes || planes->isEmpty()) return;
    for (const IntervertebralPlane& plane : *planes)
      points << NSPointFromPoint3D(image, plane.point);
  }
  const QStringList names = tables().vertebrae;
  const qsizetype m = names.size();
  // Example: the first point at z=100 and the last at z=20 gives downward, so segment 0 takes
  // names[0]. When z rises instead, segment 0 takes names[m-1]. Fewer than two points also counts
  // as downward.
  const bool downward = points.size() < 2 || Point3DFromNSPoint(image, points.last()).z <=
                                                 Point3DFromNSPoint(image, points.first()).z;
  const QList<DCMPix*> series = view->dcmPixList();
  if (series.isEmpty()) return;
  // The labels are attached to the middle image of the series. For example, 15 images give index 7
  // and 16 give index 8.
  const int middle = int(std::floor(series.size() * 0.5));
  const int side = labelsSide();
  const QPointF distance = labelDistanceInPixels(image, m_anatomicalRegion);

  // Segments run between neighbouring points, so there are at most points-1 of them, and never
  // more than there are vertebra names.
  for (qsizetype i = 0; i + 1 < points.size() && i < m; ++i) {
    // Each label needs the directions of the planes on both sides; a plane missing (the unknown
    // region has one) or seen edge-on leaves the segment without a label.
    if (!planes || i + 1 >= planes->size()) break;
    const std::optional<QPointF> above = projectedNormal(image, (*planes)[i]);
    const std::optional<QPointF> below = projectedNormal(image, (*planes)[i + 1]);
    if (!above || !below) continue;
    const QPointF c = pointBetween(points[i], points[i + 1], 0.5f);
    const QPointF position = labelPosition(c, *above, *below, downward, side, distance);
    const QString name = downward ? names[i] : names[m - 1 - i];

    ROI* label = viewer->newROI(tText);
    if (!label) return;
    label->setPix(series[middle]);
    label->setDontSavePreferredWLWW(true);
    label->setName(name);
    label->setThickness(15);
    label->setDontDisplayInKeyImagesWindow(true);
    label->stringTags() << kLabelTag;
    // The label keeps its own size; only its top-left corner moves to the computed position.
    QRectF rect = label->rect();
    rect.moveTopLeft(position);
    label->setROIRect(rect);
    if (showsConstruction) {
      // The construction line runs from the segment's middle toward the label, a fraction
      // kLabelLineRatio of the way. Its uid begins with kLabelsLinesTagPrefix, which is how
      // removeLabelsLines finds it.
      const QPointF end = c + double(kLabelLineRatio) * (position - c);
      displayTemporaryVector(c, end, false, view,
                             QStringLiteral("%1 %2").arg(kLabelsLinesTagPrefix, name),
                             QColor::fromRgbF(1, 1, 0, 0.2f));
    }
    // The label is aliased into the slice lists that match the current image's orientation, with
    // the middle image as its original index.
    for (QList<ROI*>* list : slicesLike(viewer, pix)) *list << label;
    label->setOriginalIndexForAlias(middle);
    label->setIsAliased(true);
  }
  viewer->needsDisplayUpdate();
}

void VertalignFilter::removeLabelsLines() {
  QList<ROI*> lines;
  QList<ViewerController*> viewers;
  // A temporary mark with any tag containing the prefix is collected, once per such tag. Its
  // viewer is looked up before deleteROIs runs.
  for (ROI* mark : temporaryROIs()) {
    for (const QString& tag : mark->stringTags()) {
      if (!tag.contains(kLabelsLinesTagPrefix)) continue;
      lines << mark;
      if (ViewerController* viewer = viewerOfRoi(mark)) viewers << viewer;
    }
  }
  ROI::deleteROIs(lines, false);
  for (ViewerController* viewer : viewers) viewer->needsDisplayUpdate();
}

void VertalignFilter::removeConstructionROIs() {
  QList<ROI*> construction;
  // The held ROIs are QPointers, so any already deleted are null and skipped.
  for (const QPointer<ROI>& held : {m_inputLengthROI, m_inputOpenPolygonROI, m_openPolygonROI})
    if (held) construction << held;
  ROI::deleteROIs(construction, false);
  m_inputLengthROI = nullptr;
  m_inputOpenPolygonROI = nullptr;
  m_openPolygonROI = nullptr;
  // Plane marks also carry the temporary tag, so either of the two calls below would remove them.
  removePlanesROIs();
  removeTemporaryROIs();
  if (ViewerController* vertical = verticalViewerController()) vertical->needsDisplayUpdate();
}

// ---------------------------------------------------------------------------------------------
// Temporary marks

QColor VertalignFilter::defaultTemporaryColor() {
  return QColor::fromRgbF(1, 0.5f, 0, 0.5f);
}

QList<ROI*> VertalignFilter::temporaryROIsForViewer(ViewerController* viewer) const {
  // Type 0 matches ROIs of any type.
  return viewer ? taggedROIs(viewer->imageView(), 0, kTemporaryTag) : QList<ROI*>();
}

QList<ROI*> VertalignFilter::temporaryROIs() const {
  QList<ROI*> all;
  // Searches every open viewer, not only those showing the current study.
  for (ViewerController* viewer : viewerControllersList()) all += temporaryROIsForViewer(viewer);
  return all;
}

ROI* VertalignFilter::temporaryROIWithUID(const QString& uid) const {
  // The first mark holding `uid` among its tags wins, across all viewers.
  for (ROI* mark : temporaryROIs())
    if (mark->stringTags().contains(uid)) return mark;
  return nullptr;
}

void VertalignFilter::addTemporaryROI(ROI* roi, DCMView* view, const QString& uid,
                                      const QColor& color) {
  ViewerController* viewer = view ? view->viewer() : nullptr;
  if (!roi || !viewer) return;
  // Tags are added only when no mark yet holds `uid`, so a mark that is reused does not collect
  // duplicate tags.
  if (!temporaryROIWithUID(uid)) roi->stringTags() << uid << kTemporaryTag;
  QList<QList<ROI*>>& lists = viewer->roiList();
  const int slice = view->curImage();
  // The ROI ends up once, at the end of the current slice's list. When the slice index is out of
  // range, it is styled but added to no list.
  if (slice >= 0 && slice < lists.size()) {
    lists[slice].removeAll(roi);
    lists[slice] << roi;
  }
  roi->setROIMode(ROI_sleep);
  roi->setDisplayTextualData(false);
  roi->setSelectable(false);
  roi->setColor(color);
  roi->setDontDisplayInKeyImagesWindow(true);
  viewer->needsDisplayUpdate();
}

namespace {

// The mark under `uid`, when it belongs to the viewer of `view`; one of another viewer is
// dropped (an ROI lives in the lists of the viewer that owns it).
ROI* markOfViewer(ROI* found, const DCMView* view) {
  // A mark found on another view is deleted, and null is returned so the caller creates a fresh
  // one in this viewer.
  if (!found || found->curView() == view) return found;
  ROI::deleteROIs({found}, false);
  return nullptr;
}

}  // namespace

void VertalignFilter::displayTemporaryVector(const QPointF& from, const QPointF& to, bool arrow,
                                             DCMView* view, const QString& uid,
                                             const QColor& color) {
  ViewerController* viewer = view ? view->viewer() : nullptr;
  if (!viewer) return;
  ROI* mark = markOfViewer(temporaryROIWithUID(uid), view);
  if (!mark) {
    mark = viewer->newROI(arrow ? tArrow : tLength);
    if (!mark) return;
    mark->setDontDisplayInKeyImagesWindow(true);
    mark->setDontSavePreferredWLWW(true);
  }
  // The points are stored in the order `to`, then `from`. An existing mark is moved rather than
  // recreated.
  mark->setPoints({to, from});
  mark->setThickness(2.0);
  addTemporaryROI(mark, view, uid, color);
}

void VertalignFilter::displayTemporaryPoint(const QPointF& point, DCMView* view, const QString& uid,
                                            const QColor& color) {
  ViewerController* viewer = view ? view->viewer() : nullptr;
  if (!viewer) return;
  ROI* mark = markOfViewer(temporaryROIWithUID(uid), view);
  if (!mark) {
    mark = viewer->newROI(t2DPoint);
    if (!mark) return;
    mark->setDontDisplayInKeyImagesWindow(true);
    mark->setDontSavePreferredWLWW(true);
  }
  mark->setPoints({point});
  // The point's rectangle is moved so its top-left corner sits on the point, keeping its size.
  QRectF rect = mark->rect();
  rect.moveTopLeft(point);
  mark->setROIRect(rect);
  addTemporaryROI(mark, view, uid, color);
}

void VertalignFilter::removeTemporaryROIs() {
  const QList<ROI*> marks = temporaryROIs();
  QList<ViewerController*> viewers;
  // Viewers are gathered before deleteROIs, while each mark can still give its view.
  for (ROI* mark : marks)
    if (ViewerController* viewer = viewerOfRoi(mark)) viewers << viewer;
  ROI::deleteROIs(marks, false);
  for (ViewerController* viewer : viewers) viewer->needsDisplayUpdate();
}

void VertalignFilter::removeTemporaryROIsForViewer(ViewerController* viewer) {
  ROI::deleteROIs(temporaryROIsForViewer(viewer), false);
  // A null viewer yields an empty list, so nothing is deleted or redrawn.
  if (viewer) viewer->needsDisplayUpdate();
}

}  // namespace vertalign
