// The 3D viewer: a fixed-point ray-cast volume rendering (VTK) drawn off screen and shown as a
// picture in a plain widget.
#include "host/VRController.h"

#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkUnsignedShortArray.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>
#include <vtkWindowToImageFilter.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "SeriesVolume.h"
#include "X11Display.h"
#include "host/DCMPix.h"
#include "host/ViewerController.h"

using hostgeom::Vec3;

namespace {

Vec3 vec(const double* p) {
  return {p[0], p[1], p[2]};
}

// Multiplying radians by this gives degrees; dividing degrees by it gives radians.
constexpr double kDegrees = 180.0 / M_PI;

}  // namespace

// Owns the camera, which exists from construction, and the VTK pipeline, which is built on the
// first render. frameStale marks the cached frame as outdated by a camera or size change, and
// renderQueued merges many changes into one repaint.
struct VRView::Impl {
  std::shared_ptr<const SeriesVolume> volume;
  vtkNew<vtkCamera> camera;
  // Largest distance from the volume's center to a corner, at least 1; it sets how far frontView
  // places the camera.
  double radius = 100;
  // The rendering pipeline, made at the first frame and only with a display.
  vtkSmartPointer<vtkRenderWindow> window;
  vtkSmartPointer<vtkRenderer> renderer;
  vtkSmartPointer<vtkWindowToImageFilter> grabber;
  QImage frame;
  bool frameStale = true;
  bool renderQueued = false;
  QPoint lastMouse;

  void frontView() {
    const Vec3 c = volume->center();
    camera->SetFocalPoint(c.x, c.y, c.z);
    // In front of the patient (anterior is -y), far enough for the whole volume in a 30 degree
    // view angle.
    const double distance = radius / std::sin(15.0 / kDegrees) * 1.05;
    camera->SetPosition(c.x, c.y - distance, c.z);
    camera->SetViewUp(0, 0, 1);
    camera->SetViewAngle(30);
  }

  void buildPipeline() {
    const SeriesVolume& v = *volume;
    // The ray caster works on 16-bit values: the volume's range mapped onto 0..4095 (for CT in
    // HU about one step per HU), and the transfer functions given in the volume's own units.
    const double lo = v.minValue, span = std::max(1e-6, double(v.maxValue) - lo);
    const double k = 4095 / span;
    auto u = [lo, k](double value) { return (value - lo) * k; };
    auto scalars = vtkSmartPointer<vtkUnsignedShortArray>::New();
    scalars->SetNumberOfValues(vtkIdType(v.values.size()));
    unsigned short* out = scalars->GetPointer(0);
    for (size_t i = 0; i < v.values.size(); ++i)
      out[i] = static_cast<unsigned short>(std::clamp(std::lround(u(v.values[i])), 0L, 65535L));
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(v.dims[0], v.dims[1], v.dims[2]);
    image->SetSpacing(v.spacing[0], v.spacing[1], v.spacing[2]);
    image->SetOrigin(0, 0, 0);
    image->GetPointData()->SetScalars(scalars);

    auto mapper = vtkSmartPointer<vtkFixedPointVolumeRayCastMapper>::New();
    mapper->SetInputData(image);
    mapper->AutoAdjustSampleDistancesOff();
    // Sample spacing along a ray is the smallest voxel spacing, but not below 0.5, and automatic
    // adjustment is off so it stays fixed while the camera moves.
    mapper->SetSampleDistance(std::max(0.5, v.minSpacing()));
    mapper->SetImageSampleDistance(1.0);

    auto color = vtkSmartPointer<vtkColorTransferFunction>::New();
    auto opacity = vtkSmartPointer<vtkPiecewiseFunction>::New();
    if (v.like().modality() == QLatin1String("CT")) {
      // Contrast-filled vessels in red, calcium and bone in ivory; soft tissue and air clear.
      color->AddRGBPoint(u(-1000), 0, 0, 0);
      color->AddRGBPoint(u(120), 0.55, 0.15, 0.10);
      color->AddRGBPoint(u(250), 0.85, 0.22, 0.16);
      color->AddRGBPoint(u(450), 0.95, 0.55, 0.40);
      color->AddRGBPoint(u(800), 1.0, 0.95, 0.85);
      color->AddRGBPoint(u(3000), 1, 1, 1);
      opacity->AddPoint(u(-1000), 0);
      opacity->AddPoint(u(140), 0);
      opacity->AddPoint(u(260), 0.22);
      opacity->AddPoint(u(500), 0.5);
      opacity->AddPoint(u(1000), 0.8);
      opacity->AddPoint(u(3000), 0.85);
    } else {
      // Other modalities get a ramp over their own range: clear up to 30% of the span, then
      // reaching 0.6 opacity and white at the maximum.
      const double hi = v.maxValue;
      color->AddRGBPoint(u(lo), 0, 0, 0);
      color->AddRGBPoint(u(lo + 0.3 * span), 0.6, 0.45, 0.35);
      color->AddRGBPoint(u(hi), 1, 1, 1);
      opacity->AddPoint(u(lo), 0);
      opacity->AddPoint(u(lo + 0.3 * span), 0);
      opacity->AddPoint(u(hi), 0.6);
    }
    auto property = vtkSmartPointer<vtkVolumeProperty>::New();
    property->SetColor(color);
    property->SetScalarOpacity(opacity);
    property->SetInterpolationTypeToLinear();
    property->ShadeOn();
    property->SetAmbient(0.3);
    property->SetDiffuse(0.75);
    property->SetSpecular(0.25);
    property->SetSpecularPower(20);

    auto prop = vtkSmartPointer<vtkVolume>::New();
    prop->SetMapper(mapper);
    prop->SetProperty(property);
    // Local (voxel-axis) coordinates to patient coordinates, so the camera works in the patient's.
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int i = 0; i < 3; ++i) {
      // Column j holds axis j and column 3 the origin, so a point p in voxel-axis units maps to
      // origin + Σ p[j]·axes[j].
      for (int j = 0; j < 3; ++j) matrix->SetElement(i, j, v.axes[size_t(j)][i]);
      matrix->SetElement(i, 3, v.origin[i]);
    }
    prop->SetUserMatrix(matrix);

    renderer = vtkSmartPointer<vtkRenderer>::New();
    renderer->SetBackground(0, 0, 0);
    renderer->AddVolume(prop);
    renderer->SetActiveCamera(camera);
    window = vtkSmartPointer<vtkRenderWindow>::New();
    // Drawn off screen: the frame is read back through the grabber instead of being shown in a
    // native window.
    window->SetOffScreenRendering(1);
    window->AddRenderer(renderer);
    grabber = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grabber->SetInput(window);
    // The grabber reads what window->Render() just drew rather than rendering again; Modified() in
    // render() makes each Update() read the new frame.
    grabber->ShouldRerenderOff();
    grabber->ReadFrontBufferOff();
    grabber->SetInputBufferTypeToRGB();
  }

  // Renders a frame of `size`; a null image without a display.
  QImage render(const QSize& size) {
    if (size.isEmpty() || !VRView::canRender()) return QImage();
    if (!window) buildPipeline();
    window->SetSize(size.width(), size.height());
    // The clipping range is recomputed each frame, since the camera may have moved or zoomed since
    // the last one.
    renderer->ResetCameraClippingRange();
    window->Render();
    grabber->Modified();
    grabber->Update();
    vtkImageData* out = grabber->GetOutput();
    int dims[3];
    out->GetDimensions(dims);
    auto* rgb = static_cast<unsigned char*>(out->GetScalarPointer());
    if (!rgb || dims[0] <= 0 || dims[1] <= 0) return QImage();
    // The picture takes its size from the grabber's output, and its rows are copied in reverse
    // order.
    QImage picture(dims[0], dims[1], QImage::Format_RGB888);
    for (int y = 0; y < dims[1]; ++y)  // VTK's rows go up from the bottom
      std::memcpy(picture.scanLine(dims[1] - 1 - y), rgb + size_t(y) * dims[0] * 3,
                  size_t(dims[0]) * 3);
    picture.setDevicePixelRatio(1);
    return picture;
  }
};

// The radius from the volume's eight corners places the first front camera; the widget paints
// every pixel itself, hence the opaque paint event.
VRView::VRView(std::shared_ptr<const SeriesVolume> volume, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Impl>()) {
  d->volume = std::move(volume);
  const std::array<Vec3, 8> corners = d->volume->corners();
  const Vec3 c = d->volume->center();
  d->radius = 1;
  for (const Vec3& p : corners) d->radius = std::max(d->radius, hostgeom::norm(p - c));
  d->frontView();
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(256, 256);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

VRView::~VRView() = default;

bool VRView::canRender(QString* why) {
  return x11DisplayAvailable(why);
}

// Renders again only when asked to, when there is no frame, when the widget's size differs from
// the frame's, or when a change marked the frame stale; otherwise it returns the cached frame.
QImage VRView::nsimage(bool rerender) {
  if (rerender || d->frame.isNull() || d->frame.size() != size() || d->frameStale) {
    d->frame = d->render(size());
    d->frameStale = false;
  }
  return d->frame;
}

// Angle about the head-foot axis of the vector toward the camera, measured from -y: a camera
// straight in front gives 0 and one toward +x gives +90. Zero when looking straight along z.
float VRView::LROrientationInDegrees() const {
  const Vec3 toCamera = -vec(d->camera->GetDirectionOfProjection());
  if (std::abs(toCamera.x) < 1e-12 && std::abs(toCamera.y) < 1e-12) return 0;
  return float(std::atan2(toCamera.x, -toCamera.y) * kDegrees);
}

// Elevation of the vector toward the camera above the axial plane, from -90 to 90; z is clamped so
// rounding cannot leave asin's domain.
float VRView::SIOrientationInDegrees() const {
  const Vec3 toCamera = -vec(d->camera->GetDirectionOfProjection());
  return float(std::asin(std::clamp(toCamera.z, -1.0, 1.0)) * kDegrees);
}

// Projects the head direction and the view-up onto the plane across the line of sight and gives
// the signed angle between them; 0 when either projection vanishes, as when looking along the
// head-foot axis.
float VRView::RollOrientationInDegrees() const {
  const Vec3 dop = hostgeom::normalized(vec(d->camera->GetDirectionOfProjection()));
  const Vec3 head{0, 0, 1};
  const Vec3 up = vec(d->camera->GetViewUp());
  const Vec3 h = head - dop * dot(head, dop), u = up - dop * dot(up, dop);
  if (hostgeom::norm(h) < 1e-9 || hostgeom::norm(u) < 1e-9) return 0;
  return float(std::atan2(dot(dop, cross(h, u)), dot(h, u)) * kDegrees);
}

void VRView::azimuth(double degrees) {
  // About the patient's head-foot axis through the focal point, so the elevation stays.
  double f[3], p[3], u[3];
  d->camera->GetFocalPoint(f);
  d->camera->GetPosition(p);
  d->camera->GetViewUp(u);
  const Vec3 axis{0, 0, 1};
  const Vec3 rel = hostgeom::rotated(vec(p) - vec(f), axis, degrees);
  const Vec3 up = hostgeom::rotated(vec(u), axis, degrees);
  d->camera->SetPosition(f[0] + rel.x, f[1] + rel.y, f[2] + rel.z);
  d->camera->SetViewUp(up.x, up.y, up.z);
  scheduleRender();
}

void VRView::elevation(double degrees) {
  // Not past the poles, where left-right would flip.
  const double si = SIOrientationInDegrees();
  // Clamps the step so the result stays within ±89°: at an elevation of 80, a step of 20 becomes
  // 9.
  degrees = std::clamp(degrees, -89.0 - si, 89.0 - si);
  d->camera->Elevation(degrees);
  // VTK's Elevation leaves view-up as it was; orthogonalizing makes it perpendicular to the new
  // direction again.
  d->camera->OrthogonalizeViewUp();
  scheduleRender();
}

void VRView::roll(double degrees) {
  d->camera->Roll(degrees);
  scheduleRender();
}

void VRView::resetCamera() {
  d->frontView();
  scheduleRender();
}

// Marks the frame stale and tells listeners at once, but queues at most one repaint until that
// repaint runs; a hidden widget is not repainted, and its next paint renders anyway because the
// frame is still stale.
void VRView::scheduleRender() {
  d->frameStale = true;
  emit cameraChanged();
  if (d->renderQueued) return;
  d->renderQueued = true;
  QTimer::singleShot(0, this, [this] {
    d->renderQueued = false;
    if (isVisible()) update();
  });
}

void VRView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // canRender is asked first so no pipeline is built without a display; it is asked again only to
  // get the reason for the message.
  const QImage frame = canRender() ? nsimage(false) : QImage();
  if (frame.isNull()) {
    QString why;
    canRender(&why);
    p.setPen(Qt::gray);
    p.drawText(rect(), Qt::AlignCenter, tr("No 3D rendering: %1").arg(why));
    return;
  }
  p.drawImage(0, 0, frame);
}

void VRView::resizeEvent(QResizeEvent*) {
  // Only marks the frame stale; the repaint that follows a resize renders at the new size.
  d->frameStale = true;
}

void VRView::mousePressEvent(QMouseEvent* event) {
  setFocus();
  d->lastMouse = event->position().toPoint();
}

void VRView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint delta = event->position().toPoint() - d->lastMouse;
  d->lastMouse = event->position().toPoint();
  if (event->modifiers() & Qt::ShiftModifier) {
    // Half a degree per pixel of drag, here and for azimuth and elevation below.
    roll(delta.x() * 0.5);
    return;
  }
  if (delta.x() != 0) azimuth(-delta.x() * 0.5);
  if (delta.y() != 0) elevation(delta.y() * 0.5);
}

void VRView::wheelEvent(QWheelEvent* event) {
  // One step per 120 units of wheel angle; a smaller delta gives no step and the event is not
  // accepted. Each step zooms by a factor of 1.1, and negative steps zoom out.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  d->camera->Zoom(std::pow(1.1, steps));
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
};

VRController::VRController() : d(std::make_unique<Impl>()) {
  // The window deletes itself when it is closed.
  setAttribute(Qt::WA_DeleteOnClose);
}

// Makes nothing and sets `error` when there is no display or no viewer or volume, checking the
// display first; the returned window is not shown here.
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
  auto* c = new VRController;
  // A QPointer, so viewer() gives null once that viewer is deleted.
  c->d->viewer = viewer;
  c->d->view = new VRView(std::move(volume), c);
  c->setCentralWidget(c->d->view);
  c->d->angles = new QLabel(c);
  c->statusBar()->addPermanentWidget(c->d->angles);
  // Keeps the status-bar angles in step with every camera change: LAO or RAO by the sign of the
  // left-right angle, CRA or CAU by the sign of the head-foot one.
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
  connect(c->d->view, &VRView::cameraChanged, c, showAngles);
  showAngles();
  QToolBar* bar = c->addToolBar(tr("Camera"));
  bar->setObjectName(QStringLiteral("VRCamera"));
  // The toolbar button returns the camera to the starting front view.
  bar->addAction(tr("Front (AP)"), c->d->view, &VRView::resetCamera);
  c->statusBar()->showMessage(tr("Drag to turn, Shift-drag to roll, wheel to zoom."));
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
