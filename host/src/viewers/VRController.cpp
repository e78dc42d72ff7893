// The 3D viewer: a fixed-point ray-cast volume rendering drawn off screen and shown as a
// picture in a plain widget. The camera and the rendering are VTK's, in the VTK module
// (HostModules.h), loaded by the first view.
#include "host/VRController.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "HostModules.h"
#include "HostWorkers.h"
#include "SeriesVolume.h"
#include "VolumeFrames.h"
#include "X11Display.h"
#include "foundation/Log.h"
#include "host/DCMPix.h"
#include "host/ViewerController.h"

using hostgeom::Vec3;

namespace {

constexpr double kDegrees = 180.0 / M_PI;
// How often a view tells how far its preparation got.
constexpr int kPreparationCheckMs = 40;
// How often the window's angles follow its camera at most.
constexpr int kAnglesMs = 40;

}  // namespace

// What the first frame needs over the whole volume, made on a thread of the host's long work:
// the thread keeps the scene while it works, so a view closed meanwhile goes at once; its
// preparation stops at its next slice and lets the scene (and its memory) go there. The view is
// told at its end.
struct Preparation {
  hostmodules::VolumeScene::Progress progress;
  std::shared_ptr<hostworkers::LongWork> work;
  PostedCall ended;
};

std::atomic<int> gPreparationsUnderway{0};
std::atomic<int> gPreparationsStopped{0};
// The views being turned: while there is one, every preparation waits at its next slice, and the
// turn has the processors.
std::atomic<int> gTurning{0};

struct VRView::Impl {
  std::shared_ptr<const SeriesVolume> volume;
  // The camera and renderer; null when the VTK module cannot be loaded (`missing` says why).
  std::shared_ptr<hostmodules::VolumeScene> scene;
  QString missing;
  std::shared_ptr<Preparation> preparation;  // null once the scene is prepared
  QTimer preparationCheck;
  double radius = 100;

  // The frame shown, drawn on the frames' thread (VolumeFrames).
  QImage frame;
  bool frameInteractive = false;  // `frame` is a coarse frame drawn while turning
  double frameRaySpacing = 0;     // the distance between its rays, in pixels
  // Counts the changes of the camera: a frame asked for at another count is stale once drawn
  // (and one of another size than the view's).
  quint64 changes = 0, frameChanges = 0;
  std::shared_ptr<VolumeFrames::Frame> asked;  // the frame on its way
  quint64 askedChanges = 0;
  bool failed = false;  // the last frame asked for could not be read back
  // A drag turns the view: coarse frames (counted in gTurning), from its first move to its end.
  bool turning = false;
  QPoint lastMouse;

  void frontView() {
    if (!scene) return;
    const Vec3 c = volume->center();
    // In front of the patient (anterior is -y), far enough for the whole volume in a 30 degree
    // view angle.
    const double distance = radius / std::sin(15.0 / kDegrees) * 1.05;
    scene->setView(c, {c.x, c.y - distance, c.z}, {0, 0, 1});
    scene->setViewAngle(30);
  }

  VRView* owner = nullptr;
  // Waits for the preparation, if it still runs. No view turns while the GUI thread waits here, so
  // no preparation is held meanwhile: neither this one nor one making the gradients it takes.
  void prepared() {
    if (!preparation) return;
    preparation->ended.revoke();
    const int turned = gTurning.exchange(0);
    preparation->work->waitForFinished();
    gTurning = turned;
    preparation.reset();
    preparationCheck.stop();
    emit owner->preparedChanged();
  }
  bool canDraw() const { return scene && VRView::canRender(); }
  // Whether the frame shown is the one the camera, the size and the quality of the moment ask
  // for: a full-quality frame is current while turning too, a coarse one only then.
  bool frameCurrent() const {
    return !frame.isNull() && frame.size() == owner->size() && frameChanges == changes &&
           (!frameInteractive || turning);
  }
  // Asks the frames' thread for the frame the view needs, unless one is on its way (the view
  // asks again once it is in, if it is stale by then).
  void askForFrame() {
    if (asked || preparation || !canDraw() || owner->size().isEmpty()) return;
    if (failed && frameChanges == changes) return;
    asked = VolumeFrames::ask(scene, owner->size(),
                              turning ? VolumeFrames::Kind::Turning : VolumeFrames::Kind::Still);
    askedChanges = changes;
    asked->whenDone(owner, [this] { takeFrame(); });
  }
  // A frame asked for came in: the next one is asked for at once when the camera turned (or the
  // view was resized, or the drag ended) while it was drawn, and the view shows this one meanwhile.
  void takeFrame() {
    if (!asked || !asked->isDone()) return;
    const std::shared_ptr<VolumeFrames::Frame> done = std::move(asked);
    const QImage picture = done->picture();
    failed = picture.isNull();
    frameChanges = askedChanges;
    if (!failed) {
      frame = picture;
      frameInteractive = done->interactive();
      frameRaySpacing = done->raySpacing();
    }
    if (!frameCurrent() && owner->isVisible()) askForFrame();
    owner->update();
    emit owner->frameDrawn();
  }
};

VRView::VRView(std::shared_ptr<const SeriesVolume> volume, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Impl>()) {
  d->owner = this;
  d->volume = std::move(volume);
  if (const hostmodules::VtkModule* vtk = hostmodules::vtkModule(&d->missing))
    d->scene = vtk->makeScene(d->volume, d->volume->like().modality() == QLatin1String("CT"));
  if (d->scene && canRender()) {
    // Seconds for a large volume: on another thread, while the window answers.
    auto preparation = std::make_shared<Preparation>();
    preparation->progress.holds = &gTurning;
    d->preparation = preparation;
    ++gPreparationsUnderway;
    preparation->ended.set(this, [this] {
      d->prepared();
      update();
    });
    preparation->work = hostworkers::LongWork::start(
        [scene = d->scene, preparation](const hostworkers::LongWork&) mutable {
          if (!scene->prepare(preparation->progress)) ++gPreparationsStopped;
          scene.reset();  // the last owner when the view is gone: its memory goes now
          --gPreparationsUnderway;
          preparation->ended.post();
        });
    d->preparationCheck.setInterval(kPreparationCheckMs);
    connect(&d->preparationCheck, &QTimer::timeout, this, [this] {
      if (d->preparation)
        emit preparationProgress(d->preparation->progress.done.load(),
                                 d->preparation->progress.total.load());
    });
    d->preparationCheck.start();
  }
  const std::array<Vec3, 8> corners = d->volume->corners();
  const Vec3 c = d->volume->center();
  d->radius = 1;
  for (const Vec3& p : corners) d->radius = std::max(d->radius, hostgeom::norm(p - c));
  d->frontView();
  setFocusPolicy(Qt::StrongFocus);
  // Moves without a button come too: one of them ends a drag whose release went elsewhere.
  setMouseTracking(true);
  setMinimumSize(256, 256);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

VRView::~VRView() {
  if (d->turning) --gTurning;
  // A preparation still at work stops at its next slice.
  if (d->preparation) {
    d->preparation->ended.revoke();
    d->preparation->progress.cancelled = true;
  }
  if (d->asked) d->asked->abandon();
  // Its render window (with what else it holds) goes on the thread that made it.
  if (canRender()) VolumeFrames::release(std::move(d->scene));
}

int VRView::preparationsUnderway() {
  return gPreparationsUnderway.load();
}

int VRView::preparationsStopped() {
  return gPreparationsStopped.load();
}

bool VRView::canRender(QString* why) {
  return x11DisplayAvailable(why);
}

bool VRView::isPrepared() const {
  return !d->preparation;
}

bool VRView::showsCurrentFrame() const {
  return d->frameCurrent();
}

bool VRView::showsTurningFrame() const {
  return !d->frame.isNull() && d->frameInteractive;
}

double VRView::shownRaySpacing() const {
  return d->frame.isNull() ? 0 : d->frameRaySpacing;
}

QImage VRView::nsimage(bool rerender) {
  if (!rerender && d->frameCurrent() && !d->frameInteractive) return d->frame;
  if (size().isEmpty() || !d->canDraw()) return QImage();
  d->prepared();
  // Drawn before every frame not begun, and waited for; a frame on its way is not needed now.
  if (d->asked) {
    d->asked->abandon();
    d->asked.reset();
  }
  const std::shared_ptr<VolumeFrames::Frame> still =
      VolumeFrames::ask(d->scene, size(), VolumeFrames::Kind::Awaited);
  still->waitUntilDone();
  d->frame = still->picture();
  d->frameInteractive = false;
  d->frameRaySpacing = still->raySpacing();
  d->frameChanges = d->changes;
  d->failed = d->frame.isNull();
  update();
  return d->frame;
}

void VRView::endTurn() {
  if (!d->turning) return;
  d->turning = false;
  --gTurning;
  // The coarse frame on screen gives way to the full-quality one (asked for once the frame on its
  // way, if any, is in).
  if (d->frameInteractive && isVisible()) d->askForFrame();
}

float VRView::LROrientationInDegrees() const {
  if (!d->scene) return 0;
  const Vec3 toCamera = -d->scene->directionOfProjection();
  if (std::abs(toCamera.x) < 1e-12 && std::abs(toCamera.y) < 1e-12) return 0;
  return float(std::atan2(toCamera.x, -toCamera.y) * kDegrees);
}

float VRView::SIOrientationInDegrees() const {
  if (!d->scene) return 0;
  const Vec3 toCamera = -d->scene->directionOfProjection();
  return float(std::asin(std::clamp(toCamera.z, -1.0, 1.0)) * kDegrees);
}

float VRView::RollOrientationInDegrees() const {
  if (!d->scene) return 0;
  const Vec3 dop = hostgeom::normalized(d->scene->directionOfProjection());
  const Vec3 head{0, 0, 1};
  const Vec3 up = d->scene->viewUp();
  const Vec3 h = head - dop * dot(head, dop), u = up - dop * dot(up, dop);
  if (hostgeom::norm(h) < 1e-9 || hostgeom::norm(u) < 1e-9) return 0;
  return float(std::atan2(dot(dop, cross(h, u)), dot(h, u)) * kDegrees);
}

void VRView::azimuth(double degrees) {
  // About the patient's head-foot axis through the focal point, so the elevation stays.
  if (!d->scene) return;
  const Vec3 f = d->scene->focalPoint();
  const Vec3 axis{0, 0, 1};
  const Vec3 rel = hostgeom::rotated(d->scene->position() - f, axis, degrees);
  const Vec3 up = hostgeom::rotated(d->scene->viewUp(), axis, degrees);
  d->scene->setView(f, f + rel, up);
  scheduleRender();
}

void VRView::elevation(double degrees) {
  // Not past the poles, where left-right would flip.
  if (!d->scene) return;
  const double si = SIOrientationInDegrees();
  degrees = std::clamp(degrees, -89.0 - si, 89.0 - si);
  d->scene->elevation(degrees);
  scheduleRender();
}

void VRView::roll(double degrees) {
  if (!d->scene) return;
  d->scene->roll(degrees);
  scheduleRender();
}

void VRView::resetCamera() {
  d->frontView();
  scheduleRender();
}

void VRView::scheduleRender() {
  ++d->changes;
  emit cameraChanged();
  // The frame of the camera now, at once unless one is on its way (the next is asked for as that
  // one comes in). Nothing is painted before it comes: the frame on screen stays.
  if (isVisible()) d->askForFrame();
}

void VRView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The picture is drawn on the frames' thread: until it is in, the last one stays (a stale one
  // included), or the view says that it prepares.
  if (!d->frameCurrent()) d->askForFrame();
  if (!d->frame.isNull()) {
    p.drawImage(0, 0, d->frame);
    // What a frame of another size leaves (one drawn before a resize).
    for (const QRect& r : QRegion(rect()) - QRect(QPoint(0, 0), d->frame.size()))
      p.fillRect(r, Qt::black);
    return;
  }
  p.fillRect(rect(), Qt::black);
  p.setPen(Qt::gray);
  if (d->canDraw() && !d->failed) {
    p.drawText(rect(), Qt::AlignCenter, tr("Preparing the 3D rendering…"));
    return;
  }
  QString why = d->missing;
  if (why.isEmpty()) canRender(&why);
  if (why.isEmpty()) why = tr("the frame could not be read back");
  p.drawText(rect(), Qt::AlignCenter, tr("No 3D rendering: %1").arg(why));
}

void VRView::resizeEvent(QResizeEvent*) {
  // A frame of another size is stale by its size (frameCurrent); a resize to the same size, as
  // a grab of a widget never shown sends, leaves it current.
  update();
}

void VRView::mousePressEvent(QMouseEvent* event) {
  setFocus();
  d->lastMouse = event->position().toPoint();
}

void VRView::mouseMoveEvent(QMouseEvent* event) {
  // A move without the button: its release went elsewhere, and the drag is over.
  if (!(event->buttons() & Qt::LeftButton)) endTurn();
  if (!(event->buttons() & Qt::LeftButton) || d->preparation) return;
  const QPoint delta = event->position().toPoint() - d->lastMouse;
  d->lastMouse = event->position().toPoint();
  if (delta.isNull()) return;
  if (!d->turning) ++gTurning;
  d->turning = true;
  if (event->modifiers() & Qt::ShiftModifier) {
    roll(delta.x() * 0.5);
    return;
  }
  if (delta.x() != 0) azimuth(-delta.x() * 0.5);
  if (delta.y() != 0) elevation(delta.y() * 0.5);
}

void VRView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) endTurn();
  QWidget::mouseReleaseEvent(event);
}

// A drag whose release this view will not see (its window hidden, another window or a modal
// panel taking the keyboard) ends here: a turn left on would hold every preparation.
void VRView::hideEvent(QHideEvent* event) {
  endTurn();
  QWidget::hideEvent(event);
}

void VRView::focusOutEvent(QFocusEvent* event) {
  endTurn();
  QWidget::focusOutEvent(event);
}

void VRView::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0 || !d->scene) return;
  d->scene->zoom(std::pow(1.1, steps));
  scheduleRender();
  event->accept();
}

void VRView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Home) {
    resetCamera();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- VRController ----

struct VRController::Impl {
  QPointer<ViewerController> viewer;
  VRView* view = nullptr;
  QLabel* angles = nullptr;
  QWidget* preparing = nullptr;  // the progress bar and Cancel, while the view is prepared
};

VRController::VRController() : d(std::make_unique<Impl>()) {
  setAttribute(Qt::WA_DeleteOnClose);
}

VRController* VRController::create(ViewerController* viewer,
                                   std::shared_ptr<const SeriesVolume> volume, QString* error) {
  QString why;
  if (!canRender(&why)) {
    if (error) *error = tr("3D rendering is not available: %1.").arg(why);
    return nullptr;
  }
  if (!viewer || !volume) {
    if (error) *error = QStringLiteral("no series");
    return nullptr;
  }
  if (!hostmodules::vtkModule(&why)) {
    N2LogError(QStringLiteral("The 3D viewer cannot open: %1").arg(why));
    if (error) *error = tr("3D rendering is not available: %1.").arg(why);
    return nullptr;
  }
  auto* c = new VRController;
  c->d->viewer = viewer;
  c->d->view = new VRView(std::move(volume), c);
  c->setCentralWidget(c->d->view);
  c->d->angles = new QLabel(c);
  c->statusBar()->addPermanentWidget(c->d->angles);
  auto showAngles = [c] {
    const VRView* v = c->d->view;
    const float lr = v->LROrientationInDegrees(), si = v->SIOrientationInDegrees();
    c->d->angles->setText(tr("%1 %2°  %3 %4°  Roll %5°")
                              .arg(lr >= 0 ? tr("LAO") : tr("RAO"))
                              .arg(std::abs(lr), 0, 'f', 1)
                              .arg(si >= 0 ? tr("CRA") : tr("CAU"))
                              .arg(std::abs(si), 0, 'f', 1)
                              .arg(v->RollOrientationInDegrees(), 0, 'f', 1));
  };
  // A drag turns the camera at the mouse's rate (125 times a second), and each new text lays the
  // status bar out again on the GUI thread, beside the frames' thread drawing the turn, whose
  // rays the ray caster makes coarser the longer its frames take.
  auto* anglesDue = new QTimer(c);
  anglesDue->setSingleShot(true);
  anglesDue->setInterval(kAnglesMs);
  connect(anglesDue, &QTimer::timeout, c, showAngles);
  connect(c->d->view, &VRView::cameraChanged, anglesDue, [anglesDue] {
    if (!anglesDue->isActive()) anglesDue->start();
  });
  showAngles();
  QToolBar* bar = c->addToolBar(tr("Camera"));
  bar->setObjectName(QStringLiteral("VRCamera"));
  bar->addAction(tr("Front (AP)"), c->d->view, &VRView::resetCamera);
  const QString hint = tr("Drag to turn, Shift-drag to roll, wheel to zoom.");
  c->statusBar()->showMessage(hint);
  if (!c->d->view->isPrepared()) {
    // The window answers while the rendering is prepared; Cancel closes it. The row is no taller
    // than the status bar's line, so the view keeps its size when the row goes; the hint (which
    // would hide the row) comes back with the first frame.
    const int line = c->statusBar()->fontMetrics().height();
    c->statusBar()->clearMessage();
    auto* preparing = new QWidget(c);
    preparing->setFixedHeight(line);
    auto* row = new QHBoxLayout(preparing);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr("Preparing the 3D rendering…"), preparing));
    auto* progress = new QProgressBar(preparing);
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    progress->setTextVisible(false);
    connect(c->d->view, &VRView::preparationProgress, progress, [progress](int done, int total) {
      if (total <= 0) return;
      progress->setRange(0, total);
      progress->setValue(done);
    });
    row->addWidget(progress);
    auto* cancel = new QPushButton(tr("Cancel"), preparing);
    connect(cancel, &QPushButton::clicked, c, &QWidget::close);
    row->addWidget(cancel);
    c->statusBar()->addWidget(preparing, 1);
    c->d->preparing = preparing;
    connect(c->d->view, &VRView::preparedChanged, c, [c, hint] {
      delete c->d->preparing;
      c->d->preparing = nullptr;
      c->statusBar()->showMessage(hint);
    });
  }
  c->setWindowTitle(tr("3D — %1").arg(viewer->windowTitle()));
  c->resize(720, 720);
  return c;
}

VRController::~VRController() = default;

VRView* VRController::view() const {
  return d->view;
}

ViewerController* VRController::viewer() const {
  return d->viewer;
}

#include "host/moc_VRController.cpp"
