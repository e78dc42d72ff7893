// The construction polygon on the vertical viewer and the planes computed from it.
#include <QTimer>

#include "Construction.h"
#include "PixelGeometry.h"
#include "VertalignFilter.h"
#include "foundation/Log.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/ROI.h"
#include "host/ViewerController.h"

namespace vertalign {

namespace {

// The host's drawing modes of an input still being drawn.
bool lineBeingDrawn(const ROI* line) {
  return line->ROImode() == ROI_drawing;
}
bool polygonBeingDrawn(const ROI* polygon) {
  return polygon->ROImode() == ROI_drawing || polygon->ROImode() == ROI_selected;
}

DrawnInput drawnInput(const ROI* roi, bool beingDrawn) {
  return DrawnInput{roi->points(), beingDrawn, double(roi->length())};
}

}  // namespace

const std::optional<IntervertebralPlanes>& VertalignFilter::intervertebralPlanes() {
  if (!m_planes) computeIntervertebralPlanes();
  return m_planes;
}

void VertalignFilter::createOpenPolygon() {
  if (!m_inputLengthROI && !m_inputOpenPolygonROI && !intervertebralPlanes()) return;
  ViewerController* vertical = verticalViewerController();
  if (!vertical || !vertical->imageView()->curDCM()) return;
  DCMView* view = vertical->imageView();

  // One viewer owns an ROI: a construction left on another viewer is made anew on this one.
  if (m_openPolygonROI && m_openPolygonROI->curView() != view) {
    ROI::deleteROIs({m_openPolygonROI}, false);
    m_openPolygonROI = nullptr;
  }
  if (!m_openPolygonROI) {
    m_openPolygonROI = vertical->newROI(tOPolygon);
    if (!m_openPolygonROI) return;
    m_openPolygonROI->stringTags() << kConstructionTag;
    m_openPolygonROI->setDontDisplayInKeyImagesWindow(true);
    m_openPolygonROI->setDontSavePreferredWLWW(true);
  }

  const RegionTables regionTables = tables();
  QList<QPointF> points;
  DCMPix* image = nullptr;  // the image whose pixels the points are
  if (ROI* line = m_inputLengthROI) {
    const bool drawing = lineBeingDrawn(line);
    if (drawing) m_planes.reset();
    image = line->pix();
    if (image)
      points =
          constructionFromLine(drawnInput(line, drawing), image->planeGeometry(), regionTables);
  } else if (ROI* polygon = m_inputOpenPolygonROI) {
    const bool drawing = polygonBeingDrawn(polygon);
    if (drawing) m_planes.reset();
    image = polygon->pix();
    if (image)
      points = constructionFromPolygon(drawnInput(polygon, drawing), image->planeGeometry(),
                                       regionTables);
  } else if (m_planes) {
    image = view->curDCM();
    points = constructionFromPlanes(*m_planes, image->planeGeometry());
  }
  // The planes are computed through the image the points were made on.
  if (image) m_openPolygonROI->setPix(image);
  m_openPolygonROI->setPoints(points);

  m_openPolygonROI->setOriginalIndexForAlias(view->curImage());
  m_openPolygonROI->setIsAliased(true);
  for (QList<ROI*>& list : vertical->roiList()) list.removeAll(m_openPolygonROI.data());
  for (QList<ROI*>* list : slicesLike(vertical, image ? image : view->curDCM()))
    list->prepend(m_openPolygonROI);
  m_openPolygonROI->setDisplayTextualData(false);
  m_openPolygonROI->setSelectable(true);
  m_openPolygonROI->setThickness(1.0);
  m_openPolygonROI->setColor(QColor::fromRgbF(0, 1, 0, 1));
  vertical->needsDisplayUpdate();
}

std::optional<LabellingFault> VertalignFilter::computeIntervertebralPlanes() {
  ROI* construction = m_openPolygonROI;
  if (!construction || !construction->pix()) return std::nullopt;
  const QList<QPointF>& points = construction->points();
  const QStringList names = tables().planeNames;

  // In polygon mode the user clicks one point per plane: the drawing ends at the last one. The
  // host tells the end at once, so it comes after this work, as the user's own release would.
  const long mode = construction->ROImode();
  if (m_drawMode == DrawModeOpenPolygon && points.size() >= names.size() && mode != ROI_selected &&
      mode != ROI_selectedModify && !m_stopQueued) {
    if (QPointer<DCMView> view = construction->curView()) {
      m_stopQueued = true;
      QTimer::singleShot(0, this, [this, view] {
        m_stopQueued = false;
        if (view) view->stopROIEditingForce(true);
      });
    }
  }
  IntervertebralPlanes planes =
      vertalign::computeIntervertebralPlanes(points, construction->pix()->planeGeometry(), names);
  // While an input is drawn the planes follow the drawing, upward too; a finished construction's
  // must keep the labelling rule on the images it is drawn on, or they would name discs after
  // others: such planes are not taken.
  if (!isInputBeingDrawn()) {
    QList<ImageVolume> drawnOn;
    if (DCMView* view = construction->curView()) drawnOn = volumesOf(view->viewer());
    // Told (alert and log line) once per refusal by whoever refuses: this runs again for every
    // step of a drag and every view of the planes asked for meanwhile.
    if (const std::optional<LabellingFault> fault = labellingFault(planes, drawnOn)) return fault;
  }
  m_computedPoints = points;
  setPlanes(std::move(planes));
  return std::nullopt;
}

QList<ImageVolume> VertalignFilter::volumesOf(ViewerController* viewer) {
  QList<ImageVolume> volumes;
  if (!viewer) return volumes;
  // Each image on its own: a series may hold images of several orientations (a localizer). Its
  // axial images never hold a labelling.
  for (const DCMPix* pix : viewer->pixList()) {
    const ImagePlaneGeometry geometry = pix->planeGeometry();
    if (isAxial(geometry)) continue;
    if (std::optional<ImageVolume> volume = ImageVolume::ofImages({geometry})) volumes << *volume;
  }
  return volumes;
}

namespace {

// The study's series of images: all but its structured reports (the saved states among them).
QList<DicomSeries*> imageSeries(const DicomStudy* study) {
  QList<DicomSeries*> found;
  if (!study) return found;
  const QList<DicomSeries*> reports = study->CorviaSRSeries();
  for (DicomSeries* series : study->series())
    if (!reports.contains(series)) found << series;
  return found;
}

QString seriesKey(const DicomSeries* series) {
  return series->seriesInstanceUID() + QLatin1Char(':') + QString::number(series->numberOfImages());
}

// The images of `series` a labelling may lie on, each its own volume: every image that is not
// axial (labellings are drawn on sagittal and coronal images, a localizer's among them), none for
// a series whose first file cannot be read (a document, not an image). `startsAxial` tells
// whether its first image is axial.
QList<ImageVolume> seriesVolumes(const DicomSeries* series, bool* startsAxial,
                                 bool firstImageOnly) {
  QList<ImageVolume> volumes;
  const QList<DicomImage*> images = series->images();
  for (qsizetype i = 0; i < images.size(); ++i) {
    QString error;
    const std::vector<std::unique_ptr<DCMPix>> frames = DCMPix::loadStoredImage(*images[i], &error);
    if (frames.empty()) {
      n2::logLine(QStringLiteral("***** Vertalign: %1 of series %2 cannot be read as an image a "
                                 "labelling may lie on: %3")
                      .arg(images[i]->completePathResolved(), series->seriesInstanceUID(), error));
      if (i == 0) return {};
      continue;
    }
    if (i == 0) {
      *startsAxial = isAxial(frames.front()->planeGeometry());
      if (*startsAxial && firstImageOnly) return {};
    }
    for (const std::unique_ptr<DCMPix>& frame : frames) {
      const ImagePlaneGeometry geometry = frame->planeGeometry();
      if (isAxial(geometry)) continue;
      if (std::optional<ImageVolume> volume = ImageVolume::ofImages({geometry})) volumes << *volume;
    }
  }
  return volumes;
}

}  // namespace

QList<ImageVolume> VertalignFilter::studyVolumes(bool withAxialSeries) const {
  QList<ImageVolume> volumes;
  // The open viewers' images first, whichever image each shows: they hold those whose files can
  // no longer be read.
  for (ViewerController* viewer : openedViewersWithCurrentStudy()) volumes += volumesOf(viewer);
  for (const DicomSeries* series : imageSeries(m_study)) {
    const QString key = seriesKey(series);
    auto known = m_seriesVolumes.find(key);
    if (known == m_seriesVolumes.end()) {
      SeriesVolumes read;
      read.volumes = seriesVolumes(series, &read.startsAxial, true);
      read.whole = !read.startsAxial;
      known = m_seriesVolumes.insert(key, read);
    }
    if (known->startsAxial && !withAxialSeries) continue;
    if (!known->whole) {
      known->volumes = seriesVolumes(series, &known->startsAxial, false);
      known->whole = true;
    }
    volumes += known->volumes;
  }
  return volumes;
}

std::optional<LabellingFault> VertalignFilter::faultOnStudyImages(
    const IntervertebralPlanes& planes) const {
  // Every image of a series that begins with an axial one is read only when the others hold no
  // slice with the planes (a localizer's sagittal image does): a long axial series costs a
  // reading of every file, and more images only ever let planes keep the rule.
  const std::optional<LabellingFault> fault =
      labellingFault(planes, studyVolumes(false), ImagesGiven::All);
  if (!fault ||
      (fault->kind != LabellingFault::Outside && fault->kind != LabellingFault::OffImages))
    return fault;
  return labellingFault(planes, studyVolumes(true), ImagesGiven::All);
}

QString VertalignFilter::studyVolumesKey() const {
  QStringList series;
  for (const DicomSeries* s : imageSeries(m_study)) series << seriesKey(s);
  series.sort();
  return QStringLiteral("images:") + series.join(QLatin1Char(' '));
}

bool VertalignFilter::isInputBeingDrawn() const {
  return (m_inputLengthROI && lineBeingDrawn(m_inputLengthROI)) ||
         (m_inputOpenPolygonROI && polygonBeingDrawn(m_inputOpenPolygonROI));
}

}  // namespace vertalign
