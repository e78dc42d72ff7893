/*
 * Shows three linked reformatted planes of one series volume side by side, each view drawing the
 * lines where the other two planes cut it. Each view shows a PlaneStackSource that shares one
 * VolumeReslicer. The cross centre is not stored: it is rebuilt from each view's current image, so
 * moving the wheel, dragging the centre or turning a line all work by changing plane indices or
 * plane frames. prepare builds the reslicer and can make the three starting images ahead of time,
 * stopping early if asked to. create then builds the window, and placePlanes hands those images to
 * the sources.
 */
#include "host/MPRController.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "ReformationSources.h"
#include "ViewerTools.h"
#include "foundation/Log.h"
#include "host/DCMView.h"
#include "host/ViewerController.h"

using hostgeom::toQVector3D;
using hostgeom::toVec3;
using hostgeom::Vec3;

namespace {

// One colour per plane index. A plane's lines in the other two views and the frame around its own
// view use its colour, as does its title.
const QColor kPlaneColors[3] = {QColor(235, 80, 80), QColor(80, 205, 100), QColor(90, 150, 255)};

// "Axial", "Coronal" or "Sagittal" for a plane whose normal runs along a patient axis,
// "Oblique" otherwise.
QString planeName(const Vec3& normal) {
  // A component above 0.9999 means the normal is within about 0.8 degrees of that patient axis.
  // For example, (0, 0, 1) gives "Axial".
  const double ax = std::abs(normal.x), ay = std::abs(normal.y), az = std::abs(normal.z);
  if (az > 0.9999) return QObject::tr("Axial");
  if (ay > 0.9999) return QObject::tr("Coronal");
  if (ax > 0.9999) return QObject::tr("Sagittal");
  return QObject::tr("Oblique");
}

// The planes of the start: the acquisition plane; the plane of rows and slices (coronal for an
// axial series) and of columns and slices (sagittal), both with the slices' direction pointing
// up; all through the volume's centre.
std::array<std::pair<Vec3, Vec3>, 3> startFrames(const SeriesVolume& v) {
  const Vec3 row = v.axes[0], column = v.axes[1], normal = v.axes[2];
  // Each pair is the row and column direction of one plane. Using the negated slice normal as the
  // column makes image y, which grows downward, run against the slice direction.
  return {{{row, column}, {row, -normal}, {column, -normal}}};
}

}  // namespace

struct MPRController::Preparation {
  std::shared_ptr<VolumeReslicer> reslicer;
  std::array<std::unique_ptr<DCMPix>, 3> images;  // of the start's planes, when made
};

struct MPRController::Impl {
  QPointer<ViewerController> viewer;
  std::shared_ptr<VolumeReslicer> reslicer;
  // Raw pointers: the sources are children of the controller and the views are children of the
  // central widget. The destructor deletes both explicitly.
  std::array<PlaneStackSource*, 3> sources{};
  std::array<DCMView*, 3> views{};
  std::array<QLabel*, 3> titles{};
  // Index of the last clicked view. It starts at 0.
  int selected = 0;

  // Sums each plane's normal scaled by the offset of its shown image. This is the common point of
  // the three planes when their normals are mutually perpendicular.
  Vec3 center() const {
    Vec3 c;
    for (int k = 0; k < 3; ++k)
      c +=
          sources[size_t(k)]->normal() * sources[size_t(k)]->offsetOf(views[size_t(k)]->curImage());
    return c;
  }
  // Image coordinates (pixels, see ROI.h) of a patient point on plane k, and back.
  QPointF toImage(int k, const Vec3& p) const {
    const hostgeom::PlaneGrid g = sources[size_t(k)]->gridAt(views[size_t(k)]->curImage());
    const Vec3 d = p - g.origin;
    // Pixel centres sit at half-integer image coordinates. The grid origin maps to (0.5, 0.5), and
    // toPatient subtracts the same 0.5.
    return QPointF(dot(d, g.row) / g.spacingX + 0.5, dot(d, g.column) / g.spacingY + 0.5);
  }
  Vec3 toPatient(int k, const QPointF& image) const {
    const hostgeom::PlaneGrid g = sources[size_t(k)]->gridAt(views[size_t(k)]->curImage());
    return g.pointAt(image.x() - 0.5, image.y() - 0.5);
  }
  void updateTitles() {
    for (int k = 0; k < 3; ++k)
      titles[size_t(k)]->setText(
          QStringLiteral("<b style='color:%1'>%2</b>")
              .arg(kPlaneColors[k].name(), planeName(sources[size_t(k)]->normal())));
  }
  void repaintAll() {
    for (DCMView* v : views) v->update();
  }
};

// One plane of the MPR viewer: draws the lines of the two other planes and turns or moves them.
class MPRPlaneView : public DCMView {
 public:
  MPRPlaneView(MPRController* controller, int plane, PlaneStackSource* source, QWidget* parent)
      : DCMView(static_cast<DCMViewSource*>(source), parent),
        m_controller(controller),
        m_plane(plane) {}

 protected:
  MPRController::Impl& mpr() const { return *m_controller->d; }

  // The line where plane j cuts this one, through the cross centre, in view coordinates.
  QLineF lineOf(int j) const {
    const Vec3 c = mpr().center();
    // The cut line runs along the cross product of the two normals. Its ends are placed 5000 units
    // either side of the centre so the segment spans past any image edge.
    const Vec3 dir = hostgeom::normalized(
        cross(mpr().sources[size_t(j)]->normal(), mpr().sources[size_t(m_plane)]->normal()));
    return QLineF(imageToView(mpr().toImage(m_plane, c - dir * 5000.0)),
                  imageToView(mpr().toImage(m_plane, c + dir * 5000.0)));
  }
  QPointF centerInView() const { return imageToView(mpr().toImage(m_plane, mpr().center())); }

  void drawOverlays(QPainter& p) override {
    // Below annotation level 2 the cross is neither drawn nor hit-tested; overlayMousePress checks
    // the same level.
    if (annotationType() < 2) return;
    const QPointF c = centerInView();
    constexpr double kGap = 14;
    for (int j = 0; j < 3; ++j) {
      if (j == m_plane) continue;
      const QLineF line = lineOf(j);
      // Unit direction along the line. The 1e-9 floor avoids dividing by zero if both ends project
      // to one point.
      const QPointF u = (line.p2() - line.p1()) / std::max(1e-9, line.length());
      QPen pen(kPlaneColors[j], 1.5);
      p.setPen(pen);
      // Each half starts kGap pixels from the centre, leaving the centre itself visible and easy
      // to grab.
      p.drawLine(QLineF(c + u * kGap, line.p2()));
      p.drawLine(QLineF(c - u * kGap, line.p1()));
    }
    QPen frame(kPlaneColors[m_plane], 3);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    // Inset by half the 3-pixel pen so the whole frame stays inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  }

  bool overlayMousePress(QMouseEvent* event) override {
    // Returning false leaves the press to DCMView's own handling.
    if (currentTool() != 0 || annotationType() < 2) return false;
    const QPointF pos = event->position();
    const QPointF c = centerInView();
    m_mode = None;
    // The centre is tested before the lines, so a press near the crossing always moves rather than
    // turns.
    if (QLineF(pos, c).length() <= 12) {
      m_mode = Move;
      return true;
    }
    for (int j = 0; j < 3; ++j) {
      if (j == m_plane) continue;
      const QLineF line = lineOf(j);
      const QPointF d = line.p2() - line.p1();
      const double len = line.length();
      if (len <= 0) continue;
      const double distance =
          std::abs(d.x() * (line.p1().y() - pos.y()) - (line.p1().x() - pos.x()) * d.y()) / len;
      // Presses closer than 20 pixels to the centre are not taken as turns, since the angle
      // measured from the centre is unsteady there.
      if (distance <= 6 && QLineF(pos, c).length() >= 20) {
        m_mode = Rotate;
        m_turned = 0;
        // Patient-space vector from the cross centre to the press. Later moves are measured as
        // angles from it.
        m_start = mpr().toPatient(m_plane, viewToImage(pos)) - mpr().center();
        return true;
      }
    }
    return false;
  }

  void overlayMouseMove(QMouseEvent* event) override {
    const Vec3 at = mpr().toPatient(m_plane, viewToImage(event->position()));
    if (m_mode == Move) {
      m_controller->setCrossCenter(toQVector3D(at));
    } else if (m_mode == Rotate) {
      const Vec3 n = mpr().sources[size_t(m_plane)]->normal();
      const Vec3 b = at - mpr().center();
      // Signed angle from m_start to the current vector, with the sign taken about this plane's
      // normal. For example, a = (1,0,0), b = (0,1,0) and n = (0,0,1) give atan2(1, 0), which is
      // 90 degrees.
      const double angle = std::atan2(dot(n, cross(m_start, b)), dot(m_start, b)) * 180.0 / M_PI;
      // Only the change since the last move is applied. Drags reaching 10 and then 25 degrees turn
      // the planes by 10 and then 15.
      m_controller->rotatePlanes(m_plane, angle - m_turned);
      m_turned = angle;
    }
  }

  void overlayMouseRelease(QMouseEvent*) override { m_mode = None; }

 private:
  enum Mode { None, Move, Rotate };
  MPRController* m_controller;
  int m_plane;
  Mode m_mode = None;
  Vec3 m_start;
  double m_turned = 0;
};

MPRController::MPRController() : d(std::make_unique<Impl>()) {
  // The window deletes itself when closed, so the destructor runs on close.
  setAttribute(Qt::WA_DeleteOnClose);
}

std::shared_ptr<MPRController::Preparation> MPRController::prepare(
    std::shared_ptr<const SeriesVolume> volume, bool planes, QString* error,
    const std::atomic<bool>* cancelled) {
  // Fails with an error text and returns null.
  if (!volume) {
    if (error) *error = QStringLiteral("no series");
    return nullptr;
  }
  QString why;
  if (!VolumeReslicer::available(&why)) {
    N2LogError(QStringLiteral("The MPR viewer cannot open: %1").arg(why));
    if (error) *error = tr("Reformation is not available: %1.").arg(why);
    return nullptr;
  }
  auto prepared = std::make_shared<Preparation>();
  prepared->reslicer = std::make_shared<VolumeReslicer>(std::move(volume));
  if (!planes) return prepared;
  // Each plane's first image from a source of the same positions as the window's, made and gone
  // here; the window's sources take the images in.
  const auto frames = startFrames(prepared->reslicer->volume());
  const Vec3 c = prepared->reslicer->volume().center();
  for (size_t k = 0; k < 3; ++k) {
    // Cancellation returns null without setting error.
    if (cancelled && cancelled->load()) return nullptr;
    // A temporary source with no study or parent. setPlanes with the same frames and centre gives
    // the same indices as the window's sources, so the taken images match the positions they are
    // later adopted at.
    PlaneStackSource source(nullptr, prepared->reslicer);
    prepared->images[k] = source.takeImage(source.setPlanes(frames[k].first, frames[k].second, c));
  }
  return prepared;
}

MPRController* MPRController::create(ViewerController* viewer,
                                     std::shared_ptr<const SeriesVolume> volume, QString* error) {
  if (!viewer) {
    if (error) *error = QStringLiteral("no series");
    return nullptr;
  }
  // No images are made ahead here; the views compute them when first shown.
  std::shared_ptr<Preparation> prepared = prepare(std::move(volume), false, error);
  return prepared ? create(viewer, std::move(prepared)) : nullptr;
}

MPRController* MPRController::create(ViewerController* viewer,
                                     std::shared_ptr<Preparation> prepared) {
  // prepared must be non-null: it is dereferenced unchecked.
  auto* c = new MPRController;
  Impl& d = *c->d;
  d.viewer = viewer;
  d.reslicer = prepared->reslicer;

  auto* central = new QWidget(c);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(4, 4, 4, 4);
  for (int k = 0; k < 3; ++k) {
    auto* source = new PlaneStackSource(viewer->currentStudy(), d.reslicer, c);
    auto* view = new MPRPlaneView(c, k, source, central);
    // The source keeps the view so it can tell it when images change; the ROI lists also read this
    // view.
    source->setView(view);
    d.sources[size_t(k)] = source;
    d.views[size_t(k)] = view;
    auto* column = new QVBoxLayout;
    d.titles[size_t(k)] = new QLabel(central);
    column->addWidget(d.titles[size_t(k)]);
    column->addWidget(view, 1);
    row->addLayout(column, 1);
    connect(view, &DCMView::clicked, c, [c, k] { c->d->selected = k; });
    // Moving one plane moves the cross centre, so every view must redraw its lines.
    connect(view, &DCMView::indexChanged, c, [c] { c->d->repaintAll(); });
    connect(view, &DCMView::statusText, c,
            [c](const QString& t) { c->statusBar()->showMessage(t); });
  }
  c->setCentralWidget(central);
  // Needs the sources and views made above. It sets their planes and hands over any prepared
  // images.
  c->placePlanes(prepared.get());

  addViewerToolBar(c, standardViewerTools(), 0, [c](long tool) {
    // A tool choice applies to all three views alike.
    for (DCMView* v : c->d->views) v->setCurrentTool(tool);
  });
  QToolBar* planes = c->addToolBar(tr("Planes"));
  planes->setObjectName(QStringLiteral("MPRPlanes"));
  planes->addAction(tr("Reset Planes"), c, &MPRController::resetPlanes);
  c->statusBar()->showMessage(
      tr("Drag the centre of the cross to move it, a line to turn the other planes; the wheel "
         "moves a plane."));
  c->setWindowTitle(tr("MPR — %1").arg(viewer->windowTitle()));
  c->resize(1320, 560);
  return c;
}

// Deleting a QObject child removes it from its parent, so Qt will not delete these again later.
MPRController::~MPRController() {
  // The views go before the sources they show; the sources take their ROIs with them.
  for (DCMView*& v : d->views) {
    delete v;
    v = nullptr;
  }
  for (PlaneStackSource*& s : d->sources) {
    delete s;
    s = nullptr;
  }
}

DCMView* MPRController::selectedView() const {
  return d->views[size_t(d->selected)];
}

DCMView* MPRController::mprView(int plane) const {
  return plane >= 0 && plane < 3 ? d->views[size_t(plane)] : nullptr;
}

ViewerController* MPRController::viewer() const {
  return d->viewer;
}

QVector3D MPRController::crossCenter() const {
  return toQVector3D(d->center());
}

void MPRController::setCrossCenter(const QVector3D& point) {
  const Vec3 p = toVec3(point);
  for (int k = 0; k < 3; ++k)
    d->views[size_t(k)]->setIndex(
        d->sources[size_t(k)]->indexOfOffset(dot(p, d->sources[size_t(k)]->normal())));
  d->repaintAll();
}

void MPRController::rotatePlanes(int plane, double degrees) {
  // Zero or non-finite angles and unknown planes change nothing.
  if (plane < 0 || plane > 2 || !std::isfinite(degrees) || degrees == 0) return;
  const Vec3 c = d->center();
  const Vec3 axis = d->sources[size_t(plane)]->normal();
  for (int j = 0; j < 3; ++j) {
    if (j == plane) continue;
    PlaneStackSource* s = d->sources[size_t(j)];
    // Turns the other planes about the current centre. setPlanes rebuilds their stacks, which
    // drops their images and ROIs, and returns the index of the image through the centre.
    const int index = s->setPlanes(hostgeom::rotated(s->row(), axis, degrees),
                                   hostgeom::rotated(s->column(), axis, degrees), c);
    d->views[size_t(j)]->setIndex(index);
  }
  // Turned planes may no longer lie along a patient axis, so their names can change.
  d->updateTitles();
  d->repaintAll();
}

QVector3D MPRController::planeNormal(int plane) const {
  if (plane < 0 || plane > 2) return {};
  return toQVector3D(d->sources[size_t(plane)]->normal());
}

void MPRController::resetPlanes() {
  placePlanes(nullptr);
}

void MPRController::placePlanes(Preparation* prepared) {
  const SeriesVolume& v = d->reslicer->volume();
  const auto frames = startFrames(v);
  for (size_t k = 0; k < 3; ++k) {
    const int index = d->sources[k]->setPlanes(frames[k].first, frames[k].second, v.center());
    // setPlanes has just cleared the source's images, so the adopted image takes that slot. With
    // null (reset), images are recomputed on demand.
    if (prepared) d->sources[k]->adoptImage(index, std::move(prepared->images[k]));
    d->views[k]->setIndex(index);
    d->views[k]->imagesChanged();
  }
  d->updateTitles();
  d->repaintAll();
}

#include "host/moc_MPRController.cpp"
