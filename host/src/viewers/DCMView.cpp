/*
 * A Qt widget that shows one image of a series taken from a source (a viewer controller or another
 * DCMViewSource), mapping image coordinates to view pixels through a scale, an origin and the
 * pixel aspect. The source supplies the images, the per-slice ROI lists and the window values.
 * m_index picks the image that paintContents draws, together with its ROIs, the overlays and the
 * corner texts. A mouse press picks one path by tool and button: a shape being drawn (m_drawing),
 * an ROI being edited (m_editing with m_editPoint), or a window or pan drag measured from the
 * press. Release or finishDrawing ends the gesture, and tellStatus remembers which ROI the status
 * text concerns so that forgetROI can clear it.
 */
#include "host/DCMView.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "VolumeGeometry.h"
#include "foundation/StringExtensions.h"
#include "host/DCMPix.h"
#include "host/DCMViewSource.h"
#include "host/DicomHeaderReader.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/ROI.h"
#include "host/ViewerController.h"

// The source interface's destructor, defined here out of line with nothing to release.
DCMViewSource::~DCMViewSource() = default;

namespace {
constexpr double kHitDistance = 6.0;  // view pixels
// The space a corner text keeps from the orientation letter beside it, in view pixels.
constexpr int kCornerTextGap = 6;

// Each line of `text` within `width` pixels of `metrics`: as it is where it fits, else shortened
// in its middle with an ellipsis.
QString fittedLines(const QFontMetrics& metrics, const QString& text, int width) {
  // Each line is elided on its own, so a long first line never shortens the lines after it.
  QStringList lines = text.split(QLatin1Char('\n'));
  // A negative room, as in a view narrower than its margins, is passed to elidedText as 0.
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideMiddle, std::max(0, width));
  return lines.join(QLatin1Char('\n'));
}

// A window level or width as the corner text writes it: whole, or with three significant digits
// for an image whose window can be narrower than 1; beyond what a whole number of 15 digits
// holds (a rescale slope of 1e30), with six significant digits and its exponent.
QString windowNumber(const DCMPix* pix, double value) {
  // For example, a value of 0.012345 is written as 0.0123.
  if (pix->exactWindow()) return QString::number(value, 'g', 3);
  // The negated comparison also sends NaN here; 1e30 is written as 1e+30.
  if (!(std::abs(value) < 1e15)) return QString::number(value, 'g', 6);
  // Rounded to the nearest whole number, so 39.6 is written as 40.
  return QString::number(qRound64(value));
}

// How the picture shows the values, as the corner text says it (DCMView::displayText); the
// VOI LUT's explanation fitted so that the line takes at most `width` pixels of `metrics` when
// given.
QString displayTextOf(const DCMPix* pix, const QFontMetrics* metrics = nullptr, int width = 0) {
  // With a VOI LUT the window numbers do not describe the picture, so its explanation is shown in
  // their place.
  if (pix->showsVOILUT()) {
    // The explanation is cut to 40 characters before it is fitted; an empty one leaves the bare
    // label.
    QString explanation = pix->voiLUT()->explanation.left(40);
    if (explanation.isEmpty()) return DCMView::tr("VOI LUT");
    const QString line = DCMView::tr("VOI LUT: %1");
    // The room left for the explanation is the width minus the advance of the label with an empty
    // argument.
    if (metrics)
      explanation = fittedLines(*metrics, explanation,
                                width - metrics->horizontalAdvance(line.arg(QString())));
    return line.arg(n2::string::isolatedForDisplay(explanation));
  }
  QString text =
      DCMView::tr("WL: %1 WW: %2").arg(windowNumber(pix, pix->wl()), windowNumber(pix, pix->ww()));
  // Only the sigmoid and exact functions get a suffix; any other function shows the bare numbers.
  if (pix->voiFunction() == DCMPixVOIFunction::Sigmoid)
    text += DCMView::tr(" (sigmoid)");
  else if (pix->voiFunction() == DCMPixVOIFunction::LinearExact)
    text += DCMView::tr(" (exact)");
  return text;
}

// The status text of an ROI being moved or reshaped; its name (the user's, or a saved state's)
// set apart, so that a direction control in it never reorders the measurement.
QString editingText(const ROI* roi) {
  return n2::string::isolatedForDisplay(roi->name()) + QStringLiteral(" — ") +
         roi->measurementText();
}

// The status text of an ROI selected (its name set apart, as above).
QString selectionText(const ROI* roi) {
  // An unnamed ROI shows its measurement alone, without a separator.
  const QString name = ROI::isUnnamed(roi->name())
                           ? QString()
                           : n2::string::isolatedForDisplay(roi->name()) + QStringLiteral(" — ");
  return name + roi->measurementText();
}

// Returns the distance from p to the nearest point of segment ab, in the same units as the points.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a;
  const double len2 = QPointF::dotProduct(ab, ab);
  // The projection parameter t is clamped to [0, 1] so the nearest point stays on the segment; a
  // zero-length segment gives t = 0, the distance to a. For example, with a=(0,0), b=(10,0) and
  // p=(15,3), t is 1.5, clamped to 1, and the distance is hypot(5,3) ≈ 5.83.
  double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF d = p - (a + t * ab);
  return std::hypot(d.x(), d.y());
}

// Shapes kept as a rect rather than as points, whose handles are their four corners.
bool isRectOrOval(long type) {
  return type == tRectangle || type == tOval;
}

// Shapes whose outline joins the last point back to the first, both when hit-testing and when
// drawing.
bool isClosedOutline(long type) {
  return type == tCPolygon || type == tRectangle || type == tOval || type == tPencil ||
         type == tPlain || type == tFilledArea;
}

// Tools drawn by pressing, dragging and releasing.
bool isDragTool(long tool) {
  return tool == tLength || tool == tRectangle || tool == tOval;
}
}  // namespace

// This constructor also keeps the viewer in m_viewer; the other leaves it unset.
DCMView::DCMView(ViewerController* viewer, QWidget* parent)
    : QWidget(parent), m_source(viewer), m_viewer(viewer) {
  init();
}

DCMView::DCMView(DCMViewSource* source, QWidget* parent) : QWidget(parent), m_source(source) {
  init();
}

// Strong focus lets the keys reach keyPressEvent, and mouse tracking sends moves without a button
// for the pixel readout. The opaque attribute holds because paintContents fills the whole rect
// black first.
void DCMView::init() {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(256, 256);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

DCMView::~DCMView() = default;

QList<DCMPix*> DCMView::dcmPixList() const {
  return m_source->pixList();
}

QList<QList<ROI*>>& DCMView::dcmRoiList() const {
  return m_source->roiList();
}

DicomStudy* DCMView::studyObj() const {
  return m_source->currentStudy();
}

DCMPix* DCMView::curDCM() const {
  return m_source->imageAt(m_index);
}

// The index is clamped to the image count, so with 10 images index 12 becomes 9. Drawing is
// cancelled and selection cleared before the switch, because both refer to ROIs of the slice being
// left.
void DCMView::setIndex(int index) {
  const int n = m_source->imageCount();
  index = n == 0 ? 0 : std::clamp(index, 0, n - 1);
  if (index == m_index) return;
  cancelDrawing();
  selectROI(nullptr);
  m_index = index;
  update();
  emit indexChanged(index);
  NotificationCenter::defaultCenter().postNotification(CorviaDCMViewIndexChangedNotification, this);
}

// Drops the cached image and any edit state, since the images they refer to may be gone. It then
// re-clamps the index and refits the image unless the user has zoomed or panned.
void DCMView::imagesChanged() {
  cancelDrawing();
  m_editing = nullptr;
  m_editPoint = -1;
  m_cached = QImage();
  m_cachedPix = nullptr;
  const int n = m_source->imageCount();
  m_index = n == 0 ? 0 : std::clamp(m_index, 0, n - 1);
  if (!m_userZoomed) scaleToFit();
  update();
}

// Without an image the level is 0 and the width 1.
double DCMView::curWL() const {
  return curDCM() ? curDCM()->wl() : 0;
}
double DCMView::curWW() const {
  return curDCM() ? curDCM()->ww() : 1;
}

QString DCMView::displayText() const {
  const DCMPix* pix = curDCM();
  return pix ? displayTextOf(pix) : QString();
}

// The new values reach the picture through displayImage, whose cache compares the current wl and
// ww with the ones it was built from.
void DCMView::setWLWW(double wl, double ww) {
  m_source->setWLWW(wl, ww);
  update();
}

// The shape in progress is finished, not discarded: one with enough points survives the change of
// tool.
void DCMView::setCurrentTool(long tool) {
  if (tool == m_tool) return;
  finishDrawing();
  m_tool = tool;
  setCursor(tool == 0 ? Qt::ArrowCursor : Qt::CrossCursor);
  emit toolChanged(tool);
}

void DCMView::setScaleValue(double scale) {
  // Non-positive, NaN and infinite scales are ignored; the rest are clamped to [0.01, 100].
  if (!(scale > 0) || !std::isfinite(scale)) return;
  if (scale == m_scale) return;
  m_scale = std::clamp(scale, 0.01, 100.0);
  update();
  NotificationCenter::defaultCenter().postNotification(CorviaViewScaleChanged, this);
}

// The origin is the offset of the image centre from the view centre, in view pixels.
void DCMView::setOrigin(const QPointF& origin) {
  if (origin == m_origin) return;
  m_origin = origin;
  update();
  NotificationCenter::defaultCenter().postNotification(CorviaViewOriginChanged, this);
}

void DCMView::scaleToFit() {
  DCMPix* pix = curDCM();
  if (!pix || width() <= 0 || height() <= 0) return;
  // Non-square pixels are shown with their true aspect: the image is width * sx wide.
  const double aspect = pix->hasPixelSpacing() ? pix->pixelSpacingY() / pix->pixelSpacingX() : 1.0;
  // For example, a 512x512 image with aspect 2 in an 800x600 view gives min(1.5625, 600/1024) ≈
  // 0.586, set by the height.
  const double s = std::min(width() / double(pix->width()), height() / (pix->height() * aspect));
  // Fitting also recentres the image.
  setOrigin(QPointF(0, 0));
  setScaleValue(s);
}

// The image centre maps to the view centre plus m_origin; x is scaled by m_scale and y by m_scale
// times the aspect. For example, with a 512x512 image in an 800x600 view at scale 1 and origin 0,
// image (0,0) maps to (144,44). Without an image the point is returned unchanged.
QPointF DCMView::imageToView(const QPointF& p) const {
  DCMPix* pix = curDCM();
  if (!pix) return p;
  const double aspect = pix->hasPixelSpacing() ? pix->pixelSpacingY() / pix->pixelSpacingX() : 1.0;
  const QPointF c(pix->width() / 2.0, pix->height() / 2.0);
  return QPointF(width() / 2.0, height() / 2.0) + m_origin +
         QPointF((p.x() - c.x()) * m_scale, (p.y() - c.y()) * m_scale * aspect);
}

// The exact inverse of imageToView, with the same fall-back of returning p when there is no image.
QPointF DCMView::viewToImage(const QPointF& p) const {
  DCMPix* pix = curDCM();
  if (!pix) return p;
  const double aspect = pix->hasPixelSpacing() ? pix->pixelSpacingY() / pix->pixelSpacingX() : 1.0;
  const QPointF c(pix->width() / 2.0, pix->height() / 2.0);
  const QPointF d = p - QPointF(width() / 2.0, height() / 2.0) - m_origin;
  return QPointF(c.x() + d.x() / m_scale, c.y() + d.y() / (m_scale * aspect));
}

void DCMView::orientationCorrectedToView(float out[9]) const {
  // With no orientation the nine values stay zero.
  std::fill(out, out + 9, 0.0f);
  if (DCMPix* pix = curDCM(); pix && pix->hasOrientation()) pix->orientation(out);
}

// Returns the first ROI of the slice in list order that is selected or being modified, or null.
ROI* DCMView::selectedROI() const {
  for (ROI* r : m_source->roisOfSlice(m_index))
    if (r->ROImode() == ROI_selected || r->ROImode() == ROI_selectedModify) return r;
  return nullptr;
}

// Selects roi and puts every other selected or modifying ROI of the slice to sleep; null deselects
// all. ROIs in other modes, such as one being drawn, keep their mode. The status bar is only told
// about a non-null ROI.
void DCMView::selectROI(ROI* roi) {
  for (ROI* r : m_source->roisOfSlice(m_index)) {
    if (r == roi && r->ROImode() != ROI_selected) r->setROIMode(ROI_selected);
    if (r != roi && (r->ROImode() == ROI_selected || r->ROImode() == ROI_selectedModify))
      r->setROIMode(ROI_sleep);
  }
  if (roi) tellStatus(selectionText(roi), roi);
  update();
}

QList<QPointF> DCMView::handlesOf(ROI* roi) const {
  if (isRectOrOval(roi->type())) {
    const QRectF r = roi->rect();
    // The corners come in the order top-left, top-right, bottom-right, bottom-left, so handle i is
    // opposite handle (i + 2) % 4, which mouseMoveEvent relies on.
    return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
  }
  return roi->points();
}

// Walks the slice's ROIs from last to first, so the ROI drawn on top wins a shared hit;
// unselectable ROIs are skipped.
ROI* DCMView::roiAt(const QPointF& viewPoint) const {
  const QList<ROI*> rois = m_source->roisOfSlice(m_index);
  for (auto it = rois.rbegin(); it != rois.rend(); ++it) {
    ROI* r = *it;
    if (!r->selectable()) continue;
    const QList<QPointF>& pts = r->points();
    if (pts.size() == 1) {
      const QPointF d = imageToView(pts[0]) - viewPoint;
      if (std::hypot(d.x(), d.y()) <= kHitDistance * 1.5) return r;
      continue;
    }
    const bool closed = isClosedOutline(r->type());
    // An open shape of n points tests n − 1 segments; a closed shape also tests the segment from
    // its last point back to the first, index (n − 1 + 1) % n = 0.
    for (qsizetype i = 0; i + 1 < pts.size() + (closed ? 1 : 0); ++i) {
      const QPointF a = imageToView(pts[i]), b = imageToView(pts[(i + 1) % pts.size()]);
      if (distanceToSegment(viewPoint, a, b) <= kHitDistance) return r;
    }
  }
  return nullptr;
}

// Returns whether a shape was in progress. Polygons need 3 points and other shapes 2; a shape with
// fewer is deleted through the source. The drawing state is cleared before any deletion, whatever
// calls the source makes in return.
bool DCMView::finishDrawing() {
  if (!m_drawing) return false;
  ROI* roi = m_drawing;
  m_drawing = nullptr;
  m_hasRubber = false;
  const qsizetype needed = roi->type() == tCPolygon ? 3 : 2;
  if (roi->points().size() < needed) {
    m_source->deleteROI(roi);
  } else {
    // Observers of the notices below may delete the ROI (later): it stays valid meanwhile.
    roi->setROIMode(ROI_sleep);
    selectROI(roi);
    release(roi, &selectionText);
  }
  update();
  return true;
}

// Tells the ROI's observers that the mouse went up, then reports the ROI with the given text if it
// is still on the current slice.
void DCMView::release(ROI* roi, QString (*text)(const ROI*)) {
  roi->roiChanged({{QStringLiteral("action"), QStringLiteral("mouseUp")}});
  // An observer may have changed the ROI (a point it refused, put back): the status bar tells it
  // as it stands, not as it was last drawn or dragged. One it removed (a new line it refused) was
  // forgotten meanwhile, the status bar cleared.
  if (m_source->roisOfSlice(m_index).contains(roi)) tellStatus(text(roi), roi);
}

// The ROI is remembered so that forgetROI can clear a status text that describes it.
void DCMView::tellStatus(const QString& text, ROI* about) {
  m_statusROI = about;
  emit statusText(text);
}

// Does nothing without an ROI in edit. A modifying ROI goes back to plain selected before
// observers hear the mouse-up.
void DCMView::endEditing() {
  ROI* roi = m_editing;
  m_editing = nullptr;
  m_editPoint = -1;
  if (!roi) return;
  if (roi->ROImode() == ROI_selectedModify) roi->setROIMode(ROI_selected);
  release(roi, &editingText);
}

// Without force the drawing and the edit go on.
void DCMView::stopROIEditingForce(bool force) {
  if (!force) return;
  finishDrawing();
  endEditing();
}

// The shape in progress is deleted through the source, whatever its point count.
void DCMView::cancelDrawing() {
  if (!m_drawing) return;
  ROI* roi = m_drawing;
  m_drawing = nullptr;
  m_hasRubber = false;
  m_source->deleteROI(roi);
  update();
}

// Drops every pointer the view keeps to an ROI that is going away, so no later event uses it.
void DCMView::forgetROI(ROI* roi) {
  if (m_drawing == roi) {
    m_drawing = nullptr;
    m_hasRubber = false;
  }
  if (m_editing == roi) {
    m_editing = nullptr;
    m_editPoint = -1;
  }
  // The status bar never tells an ROI that is gone.
  if (m_statusROI == roi) tellStatus(QString());
}

// With a notification the source deletes the ROI; without one, it is taken out of every slice's
// list here and forgotten by the view.
void DCMView::removeROI(ROI* roi, bool postNotification) {
  if (postNotification) {
    m_source->deleteROI(roi);
    return;
  }
  for (QList<ROI*>& list : dcmRoiList()) list.removeAll(roi);
  forgetROI(roi);
  update();
}

QString DCMView::askTextForNewROI() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, tr("Text"), tr("Text of the label:"),
                                             QLineEdit::Normal, QString(), &ok);
  // A cancelled dialog gives an empty string, which the text tool treats as no label.
  return ok ? text : QString();
}

// ---- Calls of the report plug-ins ----

bool DCMView::isKeyView() const {
  // The key view is the one that holds the focus of its window.
  const QWidget* w = window();
  return w && w->focusWidget() == this;
}

QList<ROI*> DCMView::curRoiList() const {
  return m_source->roisOfSlice(m_index);
}

void DCMView::setAnnotationType(long level) {
  // The levels are: 0 the image alone, 1 with ROIs and overlays, 2 with corner texts and ROI
  // labels, 3 with the patient's name and the series description.
  level = std::clamp(level, 0L, 3L);
  if (level == m_annotationType) return;
  m_annotationType = level;
  update();
}

// Renders at the widget's size with a device pixel ratio of 1, so one picture pixel is one view
// pixel. Returns an empty image when there is no image or no size.
QImage DCMView::nsimage() {
  if (!curDCM() || width() <= 0 || height() <= 0) return QImage();
  QImage picture(size(), QImage::Format_RGB32);
  picture.setDevicePixelRatio(1);
  QPainter p(&picture);
  // A picture shows the findings, not the handles the user edits them with.
  m_takingPicture = true;
  paintContents(p);
  m_takingPicture = false;
  p.end();
  return picture;
}

QStringList DCMView::getOrientationStrings() const {
  DCMPix* pix = curDCM();
  // The letters are shown only when the image has an orientation and the source says it is fixed;
  // callers check for four entries. The entries go left, right, top and bottom, as
  // drawOrientationLetters uses them.
  if (!pix || !pix->hasOrientation() || !m_source->hasFixedOrientation()) return {};
  const auto& o = pix->orientation();
  return hostgeom::orientationStrings({o[0], o[1], o[2]}, {o[3], o[4], o[5]});
}

// ---- Drawing ----

void DCMView::drawOverlays(QPainter&) {}
// These overlay hooks do nothing here; a press returns false, so the view handles it itself.
bool DCMView::overlayMousePress(QMouseEvent*) {
  return false;
}
void DCMView::overlayMouseMove(QMouseEvent*) {}
void DCMView::overlayMouseRelease(QMouseEvent*) {}

// The rendered image is rebuilt only when the image, the index, wl, ww, the VOI LUT flag or the
// source's generation differs from the cached one, or when no image is cached. The returned
// reference lasts until the next rebuild.
const QImage& DCMView::displayImage(DCMPix* pix) {
  if (m_cachedPix != pix || m_cachedIndex != m_index || m_cachedWL != pix->wl() ||
      m_cachedWW != pix->ww() || m_cachedVoiLut != pix->showsVOILUT() ||
      m_cachedGeneration != m_source->generation() || m_cached.isNull()) {
    m_cached = pix->image();
    m_cachedPix = pix;
    m_cachedIndex = m_index;
    m_cachedWL = pix->wl();
    m_cachedWW = pix->ww();
    m_cachedVoiLut = pix->showsVOILUT();
    m_cachedGeneration = m_source->generation();
  }
  return m_cached;
}

void DCMView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintContents(p);
}

void DCMView::paintContents(QPainter& p) {
  // The whole rect is filled first; init's opaque attribute depends on this.
  p.fillRect(rect(), Qt::black);
  DCMPix* pix = curDCM();
  if (!pix) {
    p.setPen(Qt::gray);
    p.drawText(rect(), Qt::AlignCenter, tr("No image"));
    return;
  }
  // The target spans the image's two corners in view pixels, so the scale, the origin and the
  // aspect all apply to the drawn image.
  const QRectF target(imageToView(QPointF(0, 0)),
                      imageToView(QPointF(pix->width(), pix->height())));
  // Smooth scaling is used only below 4x, so strongly enlarged pixels stay sharp blocks.
  p.setRenderHint(QPainter::SmoothPixmapTransform, m_scale < 4);
  p.drawImage(target, displayImage(pix));
  if (m_annotationType < 1) return;

  p.setRenderHint(QPainter::Antialiasing);
  for (ROI* roi : m_source->roisOfSlice(m_index)) drawROI(p, roi);
  // Overlays are painted between save and restore, so pen, font or transform changes they make do
  // not reach the corner texts.
  p.save();
  drawOverlays(p);
  p.restore();
  if (m_annotationType < 2) return;

  // Corner texts: position and window at the top left, location at the bottom left; patient
  // at the top right and series at the bottom left from level 3. Each line fits beside the
  // orientation letter of its edge, and the patient's name beside the image counter.
  p.setFont(cornerTextFont());
  const QFontMetrics metrics(cornerTextFont());
  const QColor textColor = gDarkAppearance ? QColor(200, 200, 200) : QColor(255, 255, 255);
  p.setPen(textColor);
  const QString topLeft = topLeftText(pix);
  p.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, topLeft);
  // The file's texts set apart: a direction control in one never reorders the lines after it
  // (Qt lays the corner's lines out as one paragraph).
  const int bottomRoom = cornerTextRoom(Qt::BottomEdge);
  QStringList bottom;
  if (m_annotationType >= 3)
    bottom << n2::string::isolatedForDisplay(
        fittedLines(metrics, pix->seriesDescription(), bottomRoom));
  // The location line is shown when the image has an orientation or a location other than 0.
  if (pix->hasOrientation() || pix->sliceLocation() != 0)
    bottom << fittedLines(metrics, tr("Location: %1 mm").arg(pix->sliceLocation(), 0, 'f', 2),
                          bottomRoom);
  p.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignBottom,
             bottom.join(QLatin1Char('\n')));
  if (m_annotationType >= 3) {
    int room = cornerTextRoom(Qt::TopEdge);
    // Without four letters there is no top letter to keep clear of, so the name gets the width
    // left after the first top-left line and the gap.
    if (getOrientationStrings().size() != 4)
      room = rect().adjusted(6, 4, -6, -4).width() - kCornerTextGap -
             metrics.horizontalAdvance(topLeft.section(QLatin1Char('\n'), 0, 0));
    const QString name = DicomHeaderReader::displayPersonName(pix->patientName());
    p.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignTop,
               n2::string::isolatedForDisplay(fittedLines(metrics, name, room)));
  }
  drawOrientationLetters(p);
}

QFont DCMView::cornerTextFont() const {
  QFont f = font();
  f.setPixelSize(12);
  return f;
}

QFont DCMView::orientationLetterFont() const {
  QFont f = font();
  f.setPixelSize(15);
  f.setBold(true);
  return f;
}

// With four letters each corner may take half the width left by the middle letter of its edge,
// less the gap. For example, a width of 788 and a letter 10 pixels wide give (788 − 10) / 2 − 6 =
// 383. Without them the full width is used.
int DCMView::cornerTextRoom(Qt::Edge edge) const {
  const int width = rect().adjusted(6, 4, -6, -4).width();
  const QStringList letters = getOrientationStrings();
  if (letters.size() != 4) return width;
  const int letter =
      QFontMetrics(orientationLetterFont()).horizontalAdvance(letters[edge == Qt::TopEdge ? 2 : 3]);
  return (width - letter) / 2 - kCornerTextGap;
}

// Two lines, the 1-based image counter and the window text, each fitted to the top edge's room.
QString DCMView::topLeftText(const DCMPix* pix) const {
  const int n = m_source->imageCount();
  const QFontMetrics metrics(cornerTextFont());
  const int room = cornerTextRoom(Qt::TopEdge);
  return fittedLines(metrics,
                     tr("Image %1 / %2").arg(QString::number(m_index + 1), QString::number(n)),
                     room) +
         QLatin1Char('\n') + fittedLines(metrics, displayTextOf(pix, &metrics, room), room);
}

// Uses the same font, margins and text as paintContents, so the rect matches what is drawn; it is
// empty below level 2 or without an image.
QRect DCMView::topLeftTextRect() const {
  const DCMPix* pix = curDCM();
  if (!pix || m_annotationType < 2) return {};
  return QFontMetrics(cornerTextFont())
      .boundingRect(rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, topLeftText(pix));
}

void DCMView::drawOrientationLetters(QPainter& p) {
  const QStringList letters = getOrientationStrings();
  if (letters.size() != 4) return;
  p.setFont(orientationLetterFont());
  p.setPen(QColor(255, 220, 120));
  const QRect r = rect().adjusted(6, 4, -6, -4);
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, letters[0]);
  p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, letters[1]);
  p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, letters[2]);
  p.drawText(r, Qt::AlignHCenter | Qt::AlignBottom, letters[3]);
}

void DCMView::drawROI(QPainter& p, ROI* roi) {
  const QList<QPointF>& pts = roi->points();
  if (pts.isEmpty()) return;
  const bool selected = roi->ROImode() == ROI_selected || roi->ROImode() == ROI_selectedModify;
  QPen pen(roi->color(), roi->thickness());
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);

  // Labels go beside the last point unless the shape sets a place of its own.
  QPointF labelAt = imageToView(pts.last());
  switch (roi->type()) {
    case t2DPoint: {
      const QPointF c = imageToView(pts[0]);
      p.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
      p.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
      break;
    }
    case tText:
      labelAt = imageToView(pts[0]);
      break;
    case tArrow: {
      if (pts.size() < 2) break;
      // Point 0 is the head and point 1 the tail. The head's two strokes run back along the unit
      // vector u and apart along its normal n; a thickness of 2 gives strokes 10 pixels back and 5
      // to each side.
      const QPointF head = imageToView(pts[0]), tail = imageToView(pts[1]);
      p.drawLine(tail, head);
      const QPointF d = tail - head;
      const double length = std::hypot(d.x(), d.y());
      if (length > 0) {
        const QPointF u = d / length, n(-u.y(), u.x());
        const double size = 6 + 2 * roi->thickness();
        p.drawLine(head, head + size * u + 0.5 * size * n);
        p.drawLine(head, head + size * u - 0.5 * size * n);
      }
      break;
    }
    case tRectangle:
    case tOval: {
      // Rectangles and ovals are drawn from their rect, not from their points.
      const QRectF r(imageToView(roi->rect().topLeft()), imageToView(roi->rect().bottomRight()));
      if (roi->type() == tOval)
        p.drawEllipse(r);
      else
        p.drawRect(r);
      labelAt = r.bottomRight();
      break;
    }
    default: {
      QPainterPath path(imageToView(pts[0]));
      for (qsizetype i = 1; i < pts.size(); ++i) path.lineTo(imageToView(pts[i]));
      // While a polygon is drawn, a line to the mouse (the rubber band) previews the next point.
      if (roi == m_drawing && m_hasRubber) path.lineTo(imageToView(m_rubber));
      // A closed shape is closed only once finished, so the outline in progress does not jump back
      // to its first point.
      if (isClosedOutline(roi->type()) && roi != m_drawing) path.closeSubpath();
      p.drawPath(path);
      break;
    }
  }
  // Handles are 6x6 squares around each handle point; they are left out of pictures.
  if ((selected || roi == m_drawing) && !m_takingPicture) {
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(roi->color());
    for (const QPointF& pt : handlesOf(roi))
      p.drawRect(QRectF(imageToView(pt) - QPointF(3, 3), QSizeF(6, 6)));
  }
  if (!roi->displayTextualData() || m_annotationType < 2) return;
  // A text ROI shows its name alone; other kinds show the measurement, with the name above it
  // unless the ROI is unnamed, a point or an arrow.
  QString text = roi->type() == tText ? roi->name() : roi->measurementText();
  if (roi->type() != tText && roi->type() != t2DPoint && roi->type() != tArrow &&
      !ROI::isUnnamed(roi->name()))
    text = n2::string::isolatedForDisplay(roi->name()) + QLatin1Char('\n') + text;
  if (text.isEmpty()) return;
  QFont f = font();
  // A text ROI's font size in pixels is its rounded thickness, at least 1.
  f.setPixelSize(roi->type() == tText ? std::max(1, qRound(roi->thickness())) : 12);
  p.setFont(f);
  // The label is laid out in a box of at most 400x100 pixels, 8 pixels below and right of its
  // anchor, on a translucent background.
  const QRectF box = p.boundingRect(QRectF(labelAt + QPointF(8, 8), QSizeF(400, 100)),
                                    Qt::AlignLeft | Qt::AlignTop, text);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 150));
  p.drawRoundedRect(box.adjusted(-3, -2, 3, 2), 3, 3);
  p.setPen(roi->type() == tText ? roi->color() : QColor(Qt::white));
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

// ---- Events ----

void DCMView::resizeEvent(QResizeEvent*) {
  // Follow the window size until the user zooms or pans.
  if (!m_userZoomed) scaleToFit();
}

void DCMView::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units; integer division drops smaller deltas. With Ctrl, two notches zoom by
  // 1.25², about 1.56; otherwise one notch up goes back one image.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  if (event->modifiers() & Qt::ControlModifier) {
    m_userZoomed = true;
    setScaleValue(m_scale * std::pow(1.25, steps));
  } else {
    setIndex(m_index - steps);
  }
  event->accept();
}

void DCMView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      setIndex(m_index - 1);
      break;
    case Qt::Key_Down:
    case Qt::Key_Right:
      setIndex(m_index + 1);
      break;
    case Qt::Key_PageUp:
      setIndex(m_index - 5);
      break;
    case Qt::Key_PageDown:
      setIndex(m_index + 5);
      break;
    case Qt::Key_Home:
      setIndex(0);
      break;
    case Qt::Key_End:
      setIndex(m_source->imageCount() - 1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      finishDrawing();
      break;
    case Qt::Key_Escape:
      cancelDrawing();
      break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      // Deletion goes through the source, which handles the notices.
      if (ROI* r = selectedROI()) m_source->deleteROI(r);
      update();
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

// Clears any edit, then grabs the handle of the selected ROI within the hit distance of pos. The
// loop does not stop at the first match, so where handles overlap the last one wins. Returns
// whether a handle was grabbed.
bool DCMView::grabSelectedHandle(QPointF pos) {
  m_editing = nullptr;
  m_editPoint = -1;
  ROI* selected = selectedROI();
  if (!selected) return false;
  const QList<QPointF> pts = handlesOf(selected);
  for (qsizetype i = 0; i < pts.size(); ++i) {
    const QPointF d = imageToView(pts[i]) - pos;
    if (std::hypot(d.x(), d.y()) <= kHitDistance) {
      m_editing = selected;
      m_editPoint = static_cast<int>(i);
    }
  }
  return m_editing != nullptr;
}

// m_editing must be set. The starting points and rect are saved so that each move applies the
// total delta from the press rather than accumulating. Clearing the drag button keeps the move
// from also changing the window.
void DCMView::beginEditing() {
  m_editStartPoints = m_editing->points();
  m_editStartRect = m_editing->rect();
  m_editing->setROIMode(ROI_selectedModify);
  m_dragButton = Qt::NoButton;
}

void DCMView::mousePressEvent(QMouseEvent* event) {
  setFocus();
  emit clicked();
  DCMPix* pix = curDCM();
  if (!pix) return;
  const QPointF pos = event->position();
  const QPointF img = viewToImage(pos);
  m_dragButton = event->button();
  // The press position, the window and the origin are saved because the window and pan drags are
  // measured from them.
  m_dragStart = pos;
  m_dragWL = pix->wl();
  m_dragWW = pix->ww();
  m_dragOrigin = m_origin;

  // The right button finishes a shape in progress; otherwise its drag changes the window.
  if (event->button() == Qt::RightButton) {
    if (m_drawing) {
      finishDrawing();
      m_dragButton = Qt::NoButton;
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;

  // With a drawing tool too, a handle of the selected ROI moves that point (while no shape is
  // being drawn): a shape just made is corrected without a change of tool.
  if (m_tool != 0 && !m_drawing && grabSelectedHandle(pos)) {
    beginEditing();
    return;
  }

  switch (m_tool) {
    case 0: {
      // A handle of the selected ROI moves that point; the body of an ROI moves it whole; else
      // the viewer's own lines may take the press.
      if (!grabSelectedHandle(pos)) {
        ROI* hit = roiAt(pos);
        if (!hit && overlayMousePress(event)) {
          selectROI(nullptr);
          m_overlayGesture = true;
          m_dragButton = Qt::NoButton;
          return;
        }
        selectROI(hit);
        m_editing = selectedROI();
      }
      if (m_editing) beginEditing();
      return;
    }
    case tLength:
    case tRectangle:
    case tOval: {
      // A drag shape starts at zero size at the press point and is added to the current slice at
      // once, so it is drawn while it grows.
      auto* roi = new ROI(m_tool, pix);
      if (m_tool == tLength)
        roi->setPoints({img, img});
      else
        roi->setROIRect(QRectF(img, img));
      roi->setROIMode(ROI_drawing);
      m_source->addROI(roi, m_index);
      m_drawing = roi;
      m_drawStart = img;
      break;
    }
    case tOPolygon:
    case tCPolygon:
      // The first press starts a polygon and each later one adds a point; the polygon ends by a
      // double click, Return or the right button.
      if (!m_drawing) {
        auto* roi = new ROI(m_tool, pix);
        roi->setROIMode(ROI_drawing);
        roi->setPoints({img});
        m_source->addROI(roi, m_index);
        m_drawing = roi;
      } else {
        m_drawing->addPoint(img);
      }
      m_rubber = img;
      m_hasRubber = true;
      break;
    case t2DPoint: {
      // Points and text labels are complete with one press and are selected at once.
      auto* roi = new ROI(t2DPoint, pix);
      roi->setPoints({img});
      m_source->addROI(roi, m_index);
      selectROI(roi);
      break;
    }
    case tText: {
      const QString text = askTextForNewROI();
      if (text.isEmpty()) break;
      auto* roi = new ROI(tText, pix);
      roi->setPoints({img});
      roi->setName(text);
      m_source->addROI(roi, m_index);
      selectROI(roi);
      break;
    }
    default:
      if (overlayMousePress(event)) {
        m_overlayGesture = true;
        m_dragButton = Qt::NoButton;
        return;
      }
      break;
  }
  // For the drawing tools the button is cleared, so a left drag draws rather than changing the
  // window.
  m_dragButton = Qt::NoButton;
  update();
}

void DCMView::mouseMoveEvent(QMouseEvent* event) {
  DCMPix* pix = curDCM();
  if (!pix) return;
  if (m_overlayGesture) {
    overlayMouseMove(event);
    return;
  }
  const QPointF pos = event->position();
  const QPointF img = viewToImage(pos);
  // While a drag shape is drawn, a line moves its second point and a rect or oval spans the press
  // point and the mouse, normalized so a drag up or left works.
  if (m_drawing && isDragTool(m_drawing->type()) && (event->buttons() & Qt::LeftButton)) {
    if (m_drawing->type() == tLength) {
      QList<QPointF> pts = m_drawing->points();
      if (pts.size() == 2) {
        pts[1] = img;
        m_drawing->setPoints(pts);
      }
    } else {
      m_drawing->setROIRect(QRectF(m_drawStart, img).normalized());
    }
    tellStatus(m_drawing->measurementText(), m_drawing);
    update();
    return;
  }
  // The rubber band follows the mouse; the event then goes on to the window, pan and readout
  // steps.
  if (m_drawing && m_hasRubber) {
    m_rubber = img;
    update();
  }
  if (m_editing && (event->buttons() & Qt::LeftButton)) {
    // The delta is in image coordinates from the press, applied to the saved start state.
    const QPointF delta = img - viewToImage(m_dragStart);
    if (isRectOrOval(m_editing->type())) {
      QRectF r = m_editStartRect;
      if (m_editPoint >= 0 && m_editPoint < 4) {
        // The dragged corner follows the mouse; the opposite corner stays.
        const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        // For example, dragging corner 1 (top-right) keeps corner 3 (bottom-left) fixed.
        r = QRectF(corners[(m_editPoint + 2) % 4], corners[m_editPoint] + delta).normalized();
      } else {
        // A move without a handle, m_editPoint −1, translates the whole shape.
        r.translate(delta);
      }
      m_editing->setROIRect(r);
    } else {
      QList<QPointF> pts = m_editStartPoints;
      if (m_editPoint >= 0 && m_editPoint < pts.size()) {
        pts[m_editPoint] += delta;
      } else {
        for (QPointF& p : pts) p += delta;
      }
      m_editing->setPoints(pts);
    }
    tellStatus(editingText(m_editing), m_editing);
    update();
    return;
  }
  const QPointF d = pos - m_dragStart;
  if (m_dragButton == Qt::RightButton || (m_dragButton == Qt::LeftButton && m_tool == 0)) {
    // Window: horizontal motion widens the window, vertical motion moves the level; the speed
    // follows the image's value range so 8-bit and 16-bit series, and values spanning less than
    // 1, feel alike.
    const double range = std::max(pix->exactWindow() ? pix->minimumWindowWidth() * 1000 : 1.0,
                                  double(pix->maxValue()) - pix->minValue());
    const double k = range / 512.0;
    setWLWW(m_dragWL + d.y() * k, std::max(pix->minimumWindowWidth(), m_dragWW + d.x() * k));
    return;
  }
  // The middle button pans; a pan, like a zoom, stops the view refitting on resize.
  if (m_dragButton == Qt::MiddleButton) {
    m_userZoomed = true;
    setOrigin(m_dragOrigin + d);
    return;
  }
  // floor rather than truncation keeps −0.5 at −1, outside the image, instead of at pixel 0.
  const int x = static_cast<int>(std::floor(img.x())), y = static_cast<int>(std::floor(img.y()));
  if (x >= 0 && y >= 0 && x < pix->width() && y < pix->height())
    tellStatus(tr("X: %1 Y: %2  Value: %3")
                   .arg(QString::number(x), QString::number(y),
                        pix->exactWindow() ? QString::number(pix->getPixelValue(x, y), 'g', 3)
                                           : QString::number(pix->getPixelValue(x, y), 'f', 1)));
}

void DCMView::mouseReleaseEvent(QMouseEvent* event) {
  if (m_overlayGesture) {
    m_overlayGesture = false;
    overlayMouseRelease(event);
    return;
  }
  endEditing();
  // A drag shape whose corners end under 2 view pixels apart was a click, and is cancelled.
  if (m_drawing && isDragTool(m_drawing->type()) && event->button() == Qt::LeftButton) {
    const QPointF a = imageToView(m_drawing->type() == tLength ? m_drawing->points().value(0)
                                                               : m_drawing->rect().topLeft());
    const QPointF b = imageToView(m_drawing->type() == tLength ? m_drawing->points().value(1)
                                                               : m_drawing->rect().bottomRight());
    if (std::hypot(a.x() - b.x(), a.y() - b.y()) < 2) {
      cancelDrawing();  // a click without a drag makes no shape
    } else {
      finishDrawing();
    }
  }
  m_dragButton = Qt::NoButton;
}

void DCMView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Trailing points near the double click that repeat each other are removed until one is left,
  // and the position is appended only if the last point is not already there. For example, ..., A,
  // P, P becomes ..., A, P with nothing appended.
  if (m_drawing && (m_drawing->type() == tOPolygon || m_drawing->type() == tCPolygon)) {
    // Depending on the platform the double click arrives with zero, one or two presses before
    // it: make sure its position is the last point, once.
    QList<QPointF> pts = m_drawing->points();
    const QPointF pos = event->position();
    auto near = [&](const QPointF& img) {
      const QPointF d = imageToView(img) - pos;
      return std::hypot(d.x(), d.y()) <= 2.0;
    };
    while (pts.size() >= 2 && near(pts.last()) && near(pts[pts.size() - 2])) pts.removeLast();
    if (pts.isEmpty() || !near(pts.last())) pts.append(viewToImage(pos));
    m_drawing->setPoints(pts);
    finishDrawing();
    event->accept();
    return;
  }
  // Outside a polygon, a double click acts as a press.
  mousePressEvent(event);
}

#include "host/moc_DCMView.cpp"
