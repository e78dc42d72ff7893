// The level name of every axial slice of the labelled study, as a text ROI near the top of the
// slice.
#include "AxialLevelNames.h"
#include "MarkGeometry.h"
#include "PixelGeometry.h"
#include "VertalignFilter.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DCMViewSource.h"
#include "host/ROI.h"
#include "host/ViewerController.h"

namespace vertalign {

namespace {

bool showsAxialImage(const DCMView* view) {
  const DCMPix* pix = view ? view->curDCM() : nullptr;
  return pix && isAxial(pix->planeGeometry());
}

}  // namespace

std::optional<QString> VertalignFilter::nameForSliceAtIndex(int index, DCMView* view) {
  DCMPix* slice = view ? view->source()->imageAt(index) : nullptr;
  // Only axial images are named: a localizer's sagittal and coronal images show the labels.
  if (!slice || !isAxial(slice->planeGeometry())) return std::nullopt;
  // An input still drawn only previews planes (a few clicks give them all, millimetres apart):
  // until it ends, every slice, however it comes into view, is named after the labelling the
  // input may replace, which stays should the input be refused.
  const bool drawing = m_inputLengthROI || m_inputOpenPolygonROI;
  const std::optional<IntervertebralPlanes>& planes =
      drawing ? m_planesBeforeInput : intervertebralPlanes();
  if (!planes) return std::nullopt;
  return nameForSlice(slice->planeGeometry(), *planes, tables());
}

void VertalignFilter::setName(const std::optional<QString>& wanted, int index, DCMView* view) {
  const std::optional<QString> name = m_displayLabels ? wanted : std::nullopt;
  ViewerController* viewer = view ? view->viewer() : nullptr;
  if (!viewer) return;
  const DCMPix* shown = view->curDCM();
  if (shown && shown->isRGB()) return;
  QList<QList<ROI*>>& lists = viewer->roiList();
  if (index < 0 || index >= lists.size()) return;

  ROI* label = nullptr;
  QList<ROI*> extra;
  for (ROI* roi : lists[index]) {
    if (roi->type() != tText || !roi->stringTags().contains(kAxialLabelTag)) continue;
    if (label)
      extra << roi;
    else
      label = roi;
  }
  if (!extra.isEmpty()) ROI::deleteROIs(extra, false);
  if (!name) {
    if (label) {
      ROI::deleteROIs({label}, false);
      viewer->needsDisplayUpdate();
    } else if (!extra.isEmpty()) {
      viewer->needsDisplayUpdate();
    }
    return;
  }

  const bool isNew = !label;
  if (isNew) {
    label = viewer->newROI(tText);
    if (!label) return;
    if (DCMPix* slice = view->source()->imageAt(index)) label->setPix(slice);
  }
  label->setName(*name);
  label->setDontDisplayInKeyImagesWindow(true);
  label->setDontSavePreferredWLWW(true);
  if (!label->stringTags().contains(kAxialLabelTag)) label->stringTags() << kAxialLabelTag;

  // Half the view's width across, 40 points below its top, whatever the zoom and pan; never above
  // the image content.
  const QPointF topMiddle = view->viewToImage(QPointF(view->width() * 0.5, kAxialLabelDropPoints));
  const std::optional<QRectF> content =
      shown ? std::optional<QRectF>(shown->contentFrameRect()) : std::nullopt;
  QRectF rect = label->rect();
  rect.moveTopLeft(axialLabelOrigin(topMiddle, content));
  if (isNew || rect != label->rect()) label->setROIRect(rect);
  label->setROIMode(ROI_sleep);
  label->setThickness(20.0);
  if (isNew) lists[index] << label;
  viewer->needsDisplayUpdate();
}

void VertalignFilter::displayLabelsForSliceAtIndex(int index, DCMView* view) {
  setName(nameForSliceAtIndex(index, view), index, view);
}

void VertalignFilter::displayLabelsOnAxialView(DCMView* view) {
  const DCMPix* shown = view ? view->curDCM() : nullptr;
  if (!shown || shown->isRGB()) return;
  for (int index = 0; index < view->source()->imageCount(); ++index)
    displayLabelsForSliceAtIndex(index, view);
}

void VertalignFilter::displayLabelsOnAxialViewer(ViewerController* viewer) {
  if (showsLabelledStudy(viewer) && showsAxialImage(viewer->imageView()))
    displayLabelsOnAxialView(viewer->imageView());
}

void VertalignFilter::updateAxialLabels() {
  if (m_inputLengthROI || m_inputOpenPolygonROI) return;  // the user is drawing
  for (ViewerController* viewer : openedViewersWithCurrentStudy())
    if (showsAxialImage(viewer->imageView())) displayLabelsOnAxialView(viewer->imageView());
}

}  // namespace vertalign
