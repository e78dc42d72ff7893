// Opening a large series in the MPR and 3D viewers, beside bare VTK on the same files: the time
// from the files to the first frame and the peak memory of the process, each measured in a
// process of its own (started by this program), several rounds, the medians and their ratios; and
// how long the viewer's event loop is ever held meanwhile, seen from outside as a user meets it.
//
// The series: the synthetic CT angiography's aorto-iliac series at 512 x 512 x 600 (written once
// into --keep DIR, or a temporary folder), its files read once before the rounds so that every
// process reads them from the page cache.
//
// The viewer (corvia-*): a window standing in for the program's database window is on screen
// before the clock starts; the series is opened as the database window opens it (the viewer's
// window at once, the files read on other threads), then Viewers > MPR or Viewers > 3D Volume
// Rendering is chosen from the viewer's menu as a user chooses it; the first frame is the MPR
// window (three planes) painted, or the 3D window's first frame in (drawn on the frames' thread
// once the rendering is prepared). Besides, three flows of the 3D viewer alone: "3d-twice", two
// viewers of the series (the second reads nothing: it shares the first one's images) each opening
// its 3D window, the second once the first one's preparation is under way, to both first frames;
// "3d-reopen", the 3D window closed with its Cancel button while it prepares, and opened again at
// once, to its first frame (the time the closed window's preparation took to stop is told);
// "3d-four", two series (two patients) each in two viewers, 3D chosen in the four one after
// another, the four closed (Cancel) and chosen again at once, to the four first frames (a window
// without its first frame four minutes after it was chosen counts as never opened, and the flow
// says how many did).
// "3d-turn": the 3D window (its view 720 x 720) turned with the mouse as a user drags it, a move
// every 8 ms, beside bare VTK turning the same volume with the same mapper, transfer functions,
// shading and multisampling at VTK's interactive rate (the ray caster choosing its sampling, as
// VTK's interactor has it) in a window of its own; bare VTK reads the files itself and turns in the
// viewer's own process, in parts of a second taken in turns with the viewer's, so that both meet
// the machine as it is at the same moments. Told: the frames a second of each, the longest gap
// between two, the distance between the rays each drew (the same quality: as far apart), how far
// the last frame of each is from the still frame of its camera, the still frames the viewer
// showed while the button was down; and the time from each 3D window's menu item to the window
// shown.
// "3d-turn-busy": the same while two 3D views of another series prepare.
// Any flow with "-loaded" after its name ("3d-loaded", "3d-turn-loaded"): the same with two
// ordinary busy programs (`sha256sum /dev/zero`) on the same processors through both sides, as a
// user's other work meets them; for a turn, the rays' distance of both sides and the viewer's
// still frames shown while the button was down are told too.
//
// The processes run under the X window system (xcb) on an X server of this benchmark's own
// (Xvfb), and this benchmark is its window manager: it pings the viewer process's window every
// 2 ms (_NET_WM_PING, answered by the event loop), and the longest wait for an answer is the
// longest a user's click would wait. Told apart: while the series is read (with the turn that
// ends the read), while the window opens and its rendering is prepared, and from a 3D window's
// preparation done to its first frame in. The pings go on for half a second after the flow's end
// (the turns that follow it count), then stop: the process's own end, which frees its memory, is
// no wait of a user's. Figures are printed as median [lowest-highest] of the rounds, with the
// machine's load average at the start and the end.
//
// The anchor (vtk-*): a bare program of DCMTK and VTK: each file read with DCMTK's DcmFileFormat
// into one 16-bit buffer (its rescale applied, as Hounsfield units), then, for MPR, three
// vtkImageReslice planes through the centre shown with vtkImageActor in a 3 x 512 x 512 window,
// or, for 3D, vtkFixedPointVolumeRayCastMapper with the viewer's transfer functions and shading in
// a 512 x 512 window. DCMTK because the viewer reads with it too (the ratio is what the viewer
// adds, not which parser is quicker); one thread, as such a program reads.
//
// `taskset -c 0,1` measures on two processors (the X server and this program too).

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageMapper3D.h>
#include <vtkImageProperty.h>
#include <vtkImageReslice.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkShortArray.h>
#include <vtkSmartPointer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>
#include <vtkWindowToImageFilter.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchChild.h"
#include "WindowManager.h"
#include "host/MPRController.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/VRController.h"
#include "host/ViewerController.h"

namespace {

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The peak resident memory of this process, in MiB.
double peakMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
  return -1;
}

QStringList seriesFiles(const QString& dir) {
  QDir series(QDir(dir).filePath(QStringLiteral("study1/CTA_AORTOILIAC")));
  QStringList files;
  for (const QString& name : series.entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name))
    files << series.filePath(name);
  return files;
}

// ---- the anchor ----

// The files read with DCMTK into one buffer of Hounsfield units, slice i from file i.
vtkSmartPointer<vtkImageData> readWithDcmtk(const QStringList& files) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  auto scalars = vtkSmartPointer<vtkShortArray>::New();
  int columns = 0, rows = 0;
  double spacing[2] = {1, 1}, first = 0, last = 0;
  for (qsizetype i = 0; i < files.size(); ++i) {
    DcmFileFormat ff;
    if (ff.loadFile(files[i].toLocal8Bit().constData()).bad()) continue;
    DcmDataset* ds = ff.getDataset();
    Uint16 r = 0, c = 0;
    ds->findAndGetUint16(DCM_Rows, r);
    ds->findAndGetUint16(DCM_Columns, c);
    if (i == 0) {
      rows = r;
      columns = c;
      scalars->SetNumberOfValues(vtkIdType(rows) * columns * files.size());
      ds->findAndGetFloat64(DCM_PixelSpacing, spacing[0], 0);
      ds->findAndGetFloat64(DCM_PixelSpacing, spacing[1], 1);
      ds->findAndGetFloat64(DCM_ImagePositionPatient, first, 2);
    }
    if (i == files.size() - 1) ds->findAndGetFloat64(DCM_ImagePositionPatient, last, 2);
    Float64 slope = 1, intercept = 0;
    ds->findAndGetFloat64(DCM_RescaleSlope, slope);
    ds->findAndGetFloat64(DCM_RescaleIntercept, intercept);
    const Uint16* raw = nullptr;
    unsigned long count = 0;
    if (ds->findAndGetUint16Array(DCM_PixelData, raw, &count).bad() || r != rows || c != columns)
      continue;
    short* out = scalars->GetPointer(vtkIdType(rows) * columns * i);
    for (size_t n = 0; n < size_t(rows) * columns && n < count; ++n)
      out[n] = short(raw[n] * slope + intercept);
  }
  image->SetDimensions(columns, rows, int(files.size()));
  image->SetSpacing(spacing[1], spacing[0],
                    files.size() > 1 ? std::abs(last - first) / double(files.size() - 1) : 1);
  image->GetPointData()->SetScalars(scalars);
  return image;
}

struct Figures {
  double firstFrameMs = -1, peakMiB = -1, fromMenuMs = -1;
  // From the end of a 3D window's preparation to its first frame in (the longest of them for
  // several windows), and how long a closed 3D window's preparation took to stop.
  double frameMs = -1, stopMs = -1;
  int opened = -1;  // of the four-window flow: the windows that showed a first frame
  // The longest time a 3D window took to show from its menu item.
  double shownMs = -1;
  // A turn, the viewer's and bare VTK's beside it: the frames a second on screen, the longest gap
  // between two, how far the last frame is from the still frame of its camera, the distance
  // between rays the ray caster chose, in pixels (1: a ray a pixel), on average over the turn's
  // frames; and the viewer's still frames shown while the button was down.
  double turnFps = -1, turnGapMs = -1, turnDifference = -1, turnSampling = -1;
  int turnStillFrames = -1;
  double bareTurnFps = -1, bareTurnGapMs = -1, bareTurnDifference = -1, bareTurnSampling = -1;
};

Figures anchorMPR(const QStringList& files) {
  Figures f;
  const double start = nowMs();
  vtkSmartPointer<vtkImageData> image = readWithDcmtk(files);
  int dims[3];
  image->GetDimensions(dims);
  double spacing[3];
  image->GetSpacing(spacing);
  const double centre[3] = {spacing[0] * (dims[0] - 1) / 2, spacing[1] * (dims[1] - 1) / 2,
                            spacing[2] * (dims[2] - 1) / 2};
  // Axial, coronal, sagittal through the centre, at the finest spacing, 512 pixels a side.
  const double axes[3][9] = {
      {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 1, 0, 0, 0, -1, 1, 0, 0}};
  vtkNew<vtkRenderWindow> window;
  window->SetOffScreenRendering(1);
  window->SetSize(3 * 512, 512);
  std::vector<vtkSmartPointer<vtkImageReslice>> reslices;
  for (int k = 0; k < 3; ++k) {
    auto reslice = vtkSmartPointer<vtkImageReslice>::New();
    reslice->SetInputData(image);
    reslice->SetInterpolationModeToLinear();
    reslice->SetOutputDimensionality(2);
    reslice->SetOutputScalarType(VTK_FLOAT);
    reslice->SetResliceAxesDirectionCosines(axes[k]);
    reslice->SetResliceAxesOrigin(centre[0], centre[1], centre[2]);
    const double step =
        std::max({dims[0] * spacing[0], dims[1] * spacing[1], dims[2] * spacing[2]}) / 512;
    reslice->SetOutputSpacing(step, step, 1);
    reslice->SetOutputOrigin(-256 * step, -256 * step, 0);
    reslice->SetOutputExtent(0, 511, 0, 511, 0, 0);
    auto actor = vtkSmartPointer<vtkImageActor>::New();
    actor->GetMapper()->SetInputConnection(reslice->GetOutputPort());
    actor->GetProperty()->SetColorWindow(800);
    actor->GetProperty()->SetColorLevel(250);
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    renderer->SetViewport(k / 3.0, 0, (k + 1) / 3.0, 1);
    renderer->AddActor(actor);
    renderer->ResetCamera();
    window->AddRenderer(renderer);
    reslices.push_back(reslice);
  }
  window->Render();
  f.firstFrameMs = nowMs() - start;
  f.peakMiB = peakMiB();
  return f;
}

// The viewer's rendering in bare VTK: the ray caster on `image` with the viewer's transfer
// functions and shading, its steps as the viewer's still frames take them.
struct BareVolume {
  explicit BareVolume(vtkImageData* image) {
    mapper->SetInputData(image);
    double spacing[3];
    image->GetSpacing(spacing);
    mapper->AutoAdjustSampleDistancesOff();
    mapper->SetSampleDistance(std::max(0.5, std::min({spacing[0], spacing[1], spacing[2]})));
    mapper->SetImageSampleDistance(1.0);
    color->AddRGBPoint(-1000, 0, 0, 0);
    color->AddRGBPoint(120, 0.55, 0.15, 0.10);
    color->AddRGBPoint(250, 0.85, 0.22, 0.16);
    color->AddRGBPoint(450, 0.95, 0.55, 0.40);
    color->AddRGBPoint(800, 1.0, 0.95, 0.85);
    color->AddRGBPoint(3000, 1, 1, 1);
    opacity->AddPoint(-1000, 0);
    opacity->AddPoint(140, 0);
    opacity->AddPoint(260, 0.22);
    opacity->AddPoint(500, 0.5);
    opacity->AddPoint(1000, 0.8);
    opacity->AddPoint(3000, 0.85);
    property->SetColor(color);
    property->SetScalarOpacity(opacity);
    property->SetInterpolationTypeToLinear();
    property->ShadeOn();
    property->SetAmbient(0.3);
    property->SetDiffuse(0.75);
    property->SetSpecular(0.25);
    property->SetSpecularPower(20);
    volume->SetMapper(mapper);
    volume->SetProperty(property);
    renderer->AddVolume(volume);
    window->AddRenderer(renderer);
  }
  vtkNew<vtkFixedPointVolumeRayCastMapper> mapper;
  vtkNew<vtkColorTransferFunction> color;
  vtkNew<vtkPiecewiseFunction> opacity;
  vtkNew<vtkVolumeProperty> property;
  vtkNew<vtkVolume> volume;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
};

Figures anchor3D(const QStringList& files) {
  Figures f;
  const double start = nowMs();
  vtkSmartPointer<vtkImageData> image = readWithDcmtk(files);
  BareVolume bare(image);
  bare.renderer->ResetCamera();
  bare.renderer->GetActiveCamera()->Elevation(-90);
  bare.renderer->GetActiveCamera()->OrthogonalizeViewUp();
  bare.window->SetOffScreenRendering(1);
  bare.window->SetSize(512, 512);
  bare.window->Render();
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(bare.window);
  grab->ShouldRerenderOff();
  grab->Update();
  f.firstFrameMs = nowMs() - start;
  f.peakMiB = peakMiB();
  return f;
}

// A turn: its parts (the viewer's and bare VTK's take turns, each as long), how long each lasts,
// the size of the view turned (the 3D window's own size), and how far the mouse goes at each of
// its moves (a mouse reports 125 times a second).
constexpr int kTurnParts = 6;
constexpr double kTurnPartMs = 1000;
constexpr int kTurnSide = 720;
constexpr int kMoveEveryMs = 8;
constexpr int kMovePixels = 4;
// VTK's interactive and still rates, as its interactor asks for them while the mouse turns a view
// and once it stops.
constexpr double kInteractiveUpdateRate = 15;
constexpr double kStillUpdateRate = 0.0001;

// The root mean square of the differences of two pictures' channels (0-255), `count` bytes each:
// how far a frame drawn while turning is from the still frame of the same camera.
double rmsDifference(const unsigned char* a, const unsigned char* b, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
  return count ? std::sqrt(sum / double(count)) : -1;
}

// The frames of a turn, counted in its parts from the first frame of each to its last (what a
// part's first frame waits for, and the frame it leaves unfinished, are left out alike): the
// frames a second between them, the longest gap between two; and how far its last frame is from
// the still frame of its camera.
struct TurnFrames {
  double lastMs = -1, longestGapMs = 0, betweenMs = 0, difference = -1;
  int gaps = 0;
  bool first = true;  // the next frame is the first of a part
  // The rays' distance of its frames drawn as a turn's, summed; still frames among them.
  double sampling = 0;
  int sampled = 0, still = 0;
  void add(double at) {
    if (!first) {
      longestGapMs = std::max(longestGapMs, at - lastMs);
      betweenMs += at - lastMs;
      ++gaps;
    }
    first = false;
    lastMs = at;
  }
  double perSecond() const { return betweenMs > 0 ? gaps / (betweenMs / 1000) : -1; }
  double meanSampling() const { return sampled ? sampling / sampled : -1; }
};

// Bare VTK turning the same volume in a window of its own on the screen, as a VTK program's
// interactor turns it: the mouse's moves rendered one after the other at VTK's interactive rate,
// the ray caster choosing its own sampling for it, from the same camera as the viewer's first.
// It reads the files itself; its parts are run between the viewer's, in the same process, so that
// both meet the machine as it is at the same moments.
class BareTurn {
 public:
  explicit BareTurn(const QStringList& files) : m_image(readWithDcmtk(files)), m_bare(m_image) {
    int dims[3];
    m_image->GetDimensions(dims);
    m_image->GetSpacing(m_spacing);
    const double half[3] = {m_spacing[0] * (dims[0] - 1) / 2, m_spacing[1] * (dims[1] - 1) / 2,
                            m_spacing[2] * (dims[2] - 1) / 2};
    const double radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    const double distance = radius / std::sin(15.0 * M_PI / 180) * 1.05;
    vtkCamera* camera = m_bare.renderer->GetActiveCamera();
    camera->SetFocalPoint(half[0], half[1], half[2]);
    camera->SetPosition(half[0], half[1] - distance, half[2]);
    camera->SetViewUp(0, 0, 1);
    camera->SetViewAngle(30);
    m_bare.window->SetSize(kTurnSide, kTurnSide);
    m_stillSamples = m_bare.window->GetMultiSamples();
    render(false);  // the still frame before the turn
  }

  // One part of the turn.
  void turnFor(double ms) {
    m_frames.first = true;
    const double start = nowMs();
    while (nowMs() - start < ms) {
      m_bare.renderer->GetActiveCamera()->Azimuth(-kMovePixels * 0.5);
      render(true);
      m_frames.add(nowMs());
      m_frames.sampling += m_bare.mapper->GetImageSampleDistance();
      ++m_frames.sampled;
    }
  }

  // The turn's frames, with its last frame beside the still frame of its camera.
  TurnFrames end() {
    const vtkSmartPointer<vtkImageData> turning = grab();
    render(false);
    const vtkSmartPointer<vtkImageData> still = grab();
    if (turning->GetNumberOfPoints() == still->GetNumberOfPoints())
      m_frames.difference = rmsDifference(static_cast<unsigned char*>(turning->GetScalarPointer()),
                                          static_cast<unsigned char*>(still->GetScalarPointer()),
                                          size_t(still->GetNumberOfPoints()) * 3);
    return m_frames;
  }

 private:
  void render(bool turning) {
    m_bare.mapper->SetAutoAdjustSampleDistances(turning);
    if (!turning) {
      m_bare.mapper->SetSampleDistance(
          std::max(0.5, std::min({m_spacing[0], m_spacing[1], m_spacing[2]})));
      m_bare.mapper->SetImageSampleDistance(1.0);
    }
    m_bare.window->SetDesiredUpdateRate(turning ? kInteractiveUpdateRate : kStillUpdateRate);
    // The viewer's settings: its frames of a turn without the window's multisampling, its still
    // frames with VTK's default.
    m_bare.window->SetMultiSamples(turning ? 0 : m_stillSamples);
    m_bare.renderer->ResetCameraClippingRange();
    m_bare.window->Render();
  }
  vtkSmartPointer<vtkImageData> grab() {
    vtkNew<vtkWindowToImageFilter> grabber;
    grabber->SetInput(m_bare.window);
    grabber->ShouldRerenderOff();
    grabber->SetInputBufferTypeToRGB();
    grabber->Update();
    vtkSmartPointer<vtkImageData> picture = grabber->GetOutput();
    return picture;
  }

  vtkSmartPointer<vtkImageData> m_image;
  BareVolume m_bare;
  double m_spacing[3] = {1, 1, 1};
  int m_stillSamples = 0;
  TurnFrames m_frames;
};

// ---- the viewer ----

// How long the viewer goes on answering pings after its flow's end.
constexpr qint64 kSettleMs = 500;

// Says a line to the benchmark at once (it times the lines as they come).
void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Runs the event loop until `done` holds, asleep between events as the program's own loop is (a
// timer wakes it every 5 ms to look). processEvents with a time given never sleeps: its loop took
// a whole processor from the viewer's reading and preparing threads, one of two on a small
// workstation. The events are handled at this level, as before, not in a loop of their own (where
// deferred deletions would wait).
void spinUntil(const std::function<bool()>& done) {
  QTimer tick;
  tick.start(5);
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

template <class Window>
Window* shownWindow(const QList<Window*>& besides = {}) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<Window*>(w);
        window && window->isVisible() && !besides.contains(window))
      return window;
  return nullptr;
}

// Chooses `title` in the viewer's Viewers menu, as a user does.
void choose(ViewerController* viewer, const QString& title) {
  for (QAction* a : viewer->viewersMenu()->actions())
    if (a->text() == title) a->trigger();
}

// A viewer of the series as the database window opens it, once it has its images; null (and why
// said) when it could not read them.
ViewerController* readSeries(const QStringList& files) {
  QString failure;
  bool failed = false;
  QPointer<ViewerController> viewer = ViewerController::openFilesInBackground(
      files, QStringLiteral("bench"), [&](const QString& why) {
        failure = why;
        failed = true;
      });
  spinUntil([&] { return failed || !viewer || viewer->isEverythingLoaded(); });
  if (failed || !viewer) {
    std::fprintf(stderr, "volumes_bench: %s\n", qPrintable(failure));
    return nullptr;
  }
  // The turn that ends the read (the viewer's window built around its images) counts too.
  QCoreApplication::processEvents();
  return viewer;
}

// The 3D window chosen from the menu, once it is shown (its rendering then prepares). Its first
// frame is drawn on the frames' thread once the preparation is done; the time from the end of the
// preparation to the first frame in goes to `drawnMs`. The benchmark is told both moments
// ("--- prepared N", "--- first frame N", N from 1 for each window the process opens).
// The longest time from a 3D window's menu item to the window on screen goes to `shownMs`.
VRController* open3D(ViewerController* viewer, double* drawnMs,
                     const QList<VRController*>& besides = {}, double* shownMs = nullptr,
                     int side = 512) {
  static int opened = 0;
  const int id = ++opened;
  const double chosen = nowMs();
  choose(viewer, QStringLiteral("3D Volume Rendering"));
  VRController* vr = nullptr;
  spinUntil([&] {
    return (vr = shownWindow<VRController>(besides)) && vr->windowHandle() &&
           vr->windowHandle()->isExposed();
  });
  if (shownMs) *shownMs = std::max(*shownMs, nowMs() - chosen);
  // Its view as large as bare VTK's window: the frames cost by the pixel.
  vr->resize(vr->size() - vr->view()->size() + QSize(side, side));
  auto prepared = std::make_shared<double>(-1);
  QObject::connect(
      vr->view(), &VRView::preparedChanged, vr,
      [id, prepared] {
        say(qPrintable(QStringLiteral("--- prepared %1").arg(id)));
        *prepared = nowMs();
      },
      Qt::SingleShotConnection);
  QObject::connect(
      vr->view(), &VRView::frameDrawn, vr,
      [id, prepared, drawnMs] {
        say(qPrintable(QStringLiteral("--- first frame %1").arg(id)));
        *drawnMs = nowMs() - *prepared;
      },
      Qt::SingleShotConnection);
  return vr;
}

// Until the first frame is drawn; false when it is not within `limitMs`.
bool waitForFirstFrame(const double& drawnMs, double limitMs = 1e300) {
  const double until = nowMs() + limitMs;
  spinUntil([&] { return drawnMs >= 0 || nowMs() > until; });
  return drawnMs >= 0;
}

// How long a 3D window of the four-window flow may take to show its first frame once chosen
// again, before the flow counts it as never opened.
constexpr double kOpenLimitMs = 240000;

// Closes a 3D window as a user does: with Cancel while it prepares, else as a window.
void close3D(VRController* vr) {
  const QList<QPushButton*> cancel = vr->statusBar()->findChildren<QPushButton*>();
  if (!cancel.isEmpty())
    cancel.front()->click();
  else
    vr->close();
}

// The picture `view` shows, as RGB bytes.
QImage shownPicture(VRView* view) {
  return view->grab().toImage().convertToFormat(QImage::Format_RGB888);
}

// Turns `view` with the mouse as a user drags it, in kTurnParts parts of kTurnPartMs, and bare
// VTK's view (`bare`) in as many parts of its own between them (the order alternating): the
// button pressed in the middle of the view, then a move every kMoveEveryMs (sideways, back and
// forth) through each of its parts, each part ended once the frame of its last move is in (the
// button still down); the last one's is held beside the still frame that comes once the button is
// released. The benchmark is told when bare VTK's parts begin and end (the event loop waits
// meanwhile). The frames that reached the view in its parts (their rays' distance, and the still
// frames among them: none should come while the button is down), and bare VTK's in its own.
TurnFrames turn(VRView* view, BareTurn& bare, TurnFrames* bareFrames) {
  const auto mouse = [view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
  };
  TurnFrames frames;
  bool counting = false;
  const QMetaObject::Connection counted = QObject::connect(view, &VRView::frameDrawn, view, [&] {
    if (!counting) return;
    frames.add(nowMs());
    if (!view->showsTurningFrame()) {
      ++frames.still;
      return;
    }
    frames.sampling += view->shownRaySpacing();
    ++frames.sampled;
  });
  QPoint at(view->width() / 2, view->height() / 2);
  int moves = 0;
  QTimer mover;
  mover.setTimerType(Qt::PreciseTimer);
  QObject::connect(&mover, &QTimer::timeout, view, [&] {
    // 50 moves one way, then 50 the other.
    at.rx() += (moves++ / 50) % 2 ? -kMovePixels : kMovePixels;
    mouse(QEvent::MouseMove, at, Qt::LeftButton);
  });
  const auto viewersPart = [&] {
    frames.first = true;
    counting = true;
    const double start = nowMs();
    mover.start(kMoveEveryMs);
    spinUntil([&] { return nowMs() - start >= kTurnPartMs; });
    mover.stop();
    counting = false;
    spinUntil([view] { return view->showsCurrentFrame(); });
  };
  const auto baresPart = [&] {
    say("--- bare VTK begins");
    bare.turnFor(kTurnPartMs);
    say("--- bare VTK ends");
  };
  mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
  for (int part = 0; part < kTurnParts; ++part) {
    if (part % 2) baresPart();
    viewersPart();
    if (part % 2 == 0) baresPart();
  }
  QObject::disconnect(counted);
  const bool lastTurning = view->showsTurningFrame();
  const QImage last = shownPicture(view);
  mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
  spinUntil([view] { return view->showsCurrentFrame(); });
  const QImage still = shownPicture(view);
  if (lastTurning && last.size() == still.size()) {
    double sum = 0;
    for (int y = 0; y < still.height(); ++y) {
      const double row =
          rmsDifference(last.constScanLine(y), still.constScanLine(y), size_t(still.width()) * 3);
      sum += row * row;
    }
    frames.difference = std::sqrt(sum / still.height());
  }
  say("--- bare VTK begins");
  *bareFrames = bare.end();
  say("--- bare VTK ends");
  return frames;
}

Figures viewer(const QString& dir, const QString& flow) {
  const QStringList files = seriesFiles(dir);
  Figures f;
  // The program's database window is open when a series is opened: the first window of the
  // process (the connection to the display, fonts) is not the viewer's cost.
  QMainWindow database;
  database.resize(800, 600);
  database.show();
  spinUntil([&] { return database.windowHandle() && database.windowHandle()->isExposed(); });
  QCoreApplication::processEvents();
  say("--- window shown");
  const double start = nowMs();
  ViewerController* first = readSeries(files);
  if (!first) return f;
  say("--- read");
  const double menu = nowMs();
  if (flow == QLatin1String("mpr")) {
    choose(first, QStringLiteral("MPR"));
    MPRController* mpr = nullptr;
    spinUntil([&] {
      mpr = shownWindow<MPRController>();
      return mpr && mpr->windowHandle() && mpr->windowHandle()->isExposed();
    });
    mpr->repaint();
  } else if (flow == QLatin1String("3d")) {
    open3D(first, &f.frameMs, {}, &f.shownMs);
    waitForFirstFrame(f.frameMs);
  } else if (flow == QLatin1String("3d-turn") || flow == QLatin1String("3d-turn-busy")) {
    // One view turned beside bare VTK; in the busy flow, while two 3D views of another series
    // prepare (each series' viewers are read first).
    QList<ViewerController*> others;
    if (flow == QLatin1String("3d-turn-busy")) {
      const QStringList other = seriesFiles(QDir(dir).filePath(QStringLiteral("second")));
      others = {readSeries(other), readSeries(other)};
      if (others.contains(nullptr)) return f;
    }
    VRController* turned = open3D(first, &f.frameMs, {}, &f.shownMs, kTurnSide);
    waitForFirstFrame(f.frameMs);
    say("--- bare VTK begins");
    auto bare = std::make_unique<BareTurn>(files);
    say("--- bare VTK ends");
    QList<VRController*> shown = {turned};
    double unused[2] = {-1, -1};
    for (int k = 0; k < others.size(); ++k)
      shown.append(open3D(others[k], &unused[k], shown, &f.shownMs));
    if (!others.isEmpty()) turned->activateWindow();
    TurnFrames bares;
    const TurnFrames frames = turn(turned->view(), *bare, &bares);
    f.turnFps = frames.perSecond();
    f.turnGapMs = frames.longestGapMs;
    f.turnDifference = frames.difference;
    f.turnSampling = frames.meanSampling();
    f.turnStillFrames = frames.still;
    f.bareTurnFps = bares.perSecond();
    f.bareTurnGapMs = bares.longestGapMs;
    f.bareTurnDifference = bares.difference;
    f.bareTurnSampling = bares.meanSampling();
    say("--- bare VTK begins");
    bare.reset();
    say("--- bare VTK ends");
    if (!others.isEmpty() && VRView::preparationsUnderway() < 2)
      std::fprintf(stderr, "volumes_bench: the other views' preparations ended before the turn\n");
  } else if (flow == QLatin1String("3d-reopen")) {
    double unused = -1;
    VRController* closing = open3D(first, &unused, {}, &f.shownMs);
    // Closed with Cancel once a quarter of the preparation is done, as a user changing their mind.
    spinUntil([closing] {
      const QList<QProgressBar*> bars = closing->statusBar()->findChildren<QProgressBar*>();
      return closing->view()->isPrepared() ||
             (!bars.isEmpty() && bars.front()->maximum() > 0 &&
              bars.front()->value() * 4 >= bars.front()->maximum());
    });
    if (closing->view()->isPrepared()) {
      std::fprintf(stderr, "volumes_bench: the 3D window was prepared before it could close\n");
      return f;
    }
    closing->statusBar()->findChildren<QPushButton*>().front()->click();
    const double closed = nowMs();
    spinUntil([] { return VRView::preparationsUnderway() == 0; });
    f.stopMs = nowMs() - closed;
    say("--- stopped");
    open3D(first, &f.frameMs, {}, &f.shownMs);
    waitForFirstFrame(f.frameMs);
  } else if (flow == QLatin1String("3d-twice")) {
    ViewerController* second = readSeries(files);
    if (!second) return f;
    double drawn[2] = {-1, -1};
    VRController* one = open3D(first, &drawn[0], {}, &f.shownMs);
    spinUntil([one] {
      const QList<QProgressBar*> bars = one->statusBar()->findChildren<QProgressBar*>();
      return one->view()->isPrepared() || (!bars.isEmpty() && bars.front()->value() > 0);
    });
    open3D(second, &drawn[1], {one}, &f.shownMs);
    waitForFirstFrame(drawn[0]);
    waitForFirstFrame(drawn[1]);
    f.frameMs = std::max(drawn[0], drawn[1]);
  } else if (flow == QLatin1String("3d-four")) {
    // Two series, each in two viewers; 3D chosen in the four one after another (each once the
    // window before is shown), the four closed (Cancel while they prepare) and chosen again at
    // once, to the four first frames.
    const QStringList other = seriesFiles(QDir(dir).filePath(QStringLiteral("second")));
    ViewerController* viewers[4] = {first, readSeries(files), readSeries(other), readSeries(other)};
    for (ViewerController* v : viewers)
      if (!v) return f;
    say("--- read all");
    QList<VRController*> shown;
    double unused[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) shown.append(open3D(viewers[k], &unused[k], shown, &f.shownMs));
    say("--- opened four");
    for (VRController* vr : shown) close3D(vr);
    say("--- closed four");
    // Chosen again in the same turn of the event loop, before the closed windows are deleted, as
    // a busy program meets a Cancel and the menu chosen right after it.
    shown.clear();
    double drawn[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) shown.append(open3D(viewers[k], &drawn[k], shown, &f.shownMs));
    f.opened = 0;
    f.frameMs = 0;
    for (const double& d : drawn) {
      if (!waitForFirstFrame(d, kOpenLimitMs)) break;
      ++f.opened;
      f.frameMs = std::max(f.frameMs, d);
    }
    if (f.opened < 4) {
      std::fprintf(stderr, "volumes_bench: %d of the four 3D windows showed a first frame\n",
                   f.opened);
      f.peakMiB = peakMiB();
      return f;
    }
  }
  const double end = nowMs();
  f.firstFrameMs = end - start;
  f.fromMenuMs = end - menu;
  f.peakMiB = peakMiB();
  say("--- done");
  // The turns that follow the flow's end count too (the rest of a window's first paintings), but
  // not the process's own end: its window answers pings for a while longer, then says so.
  QElapsedTimer settling;
  settling.start();
  spinUntil([&] { return settling.elapsed() >= kSettleMs; });
  say("--- settled");
  return f;
}

int child(const QString& what, const QString& dir) {
  const QStringList files = seriesFiles(dir);
  Figures f;
  if (what.startsWith(QLatin1String("vtk-"))) {
    f = what == QLatin1String("vtk-3d") ? anchor3D(files) : anchorMPR(files);
  } else {
    int argc = 1;
    char name[] = "volumes_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    f = viewer(dir, what.mid(int(std::strlen("corvia-"))));
    // Its windows go as the program's do at its quit (a preparation under way stops with its
    // window), so that the application's end need not wait for it.
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf(
      "figures: first_frame_ms=%.1f peak_mib=%.1f from_menu_ms=%.1f frame_ms=%.1f "
      "stop_ms=%.1f opened=%d shown_ms=%.1f turn_fps=%.2f turn_gap_ms=%.1f turn_difference=%.2f "
      "turn_sampling=%.2f turn_still=%d bare_turn_fps=%.2f bare_turn_gap_ms=%.1f "
      "bare_turn_difference=%.2f bare_turn_sampling=%.2f\n",
      f.firstFrameMs, f.peakMiB, f.fromMenuMs, f.frameMs, f.stopMs, f.opened, f.shownMs, f.turnFps,
      f.turnGapMs, f.turnDifference, f.turnSampling, f.turnStillFrames, f.bareTurnFps,
      f.bareTurnGapMs, f.bareTurnDifference, f.bareTurnSampling);
  // Ended here: what the process holds goes with it.
  std::fflush(stdout);
  ::_exit(f.firstFrameMs < 0 ? 1 : 0);
}

using benchchild::WindowManager;

// One measurement in a process of its own, its window pinged from "--- window shown" on: its
// figures, and the longest waits for a ping's answer.
std::map<std::string, double> measure(WindowManager& wm, const std::string& self,
                                      const std::string& what, const QString& dir,
                                      const std::vector<std::string>& env) {
  std::map<std::string, double> figures;
  const bool pinged = what.rfind("corvia-", 0) == 0;
  wm.reset(pinged);
  const auto now = [] { return nowMs(); };
  const benchchild::Child c =
      benchchild::startWithOutput({self, "--child", what, dir.toStdString()}, env, false);
  if (c.pid < 0) return figures;
  wm.watch(c.pid);
  std::map<std::string, double> said;  // marker -> when it came
  // From each 3D window's preparation done to its first frame in: begin, end.
  std::map<std::string, std::pair<double, double>> frames;
  // When bare VTK turned in the viewer's process (its event loop waiting meanwhile): begin, end.
  std::vector<std::pair<double, double>> bare;
  std::string pending;
  for (;;) {
    pollfd p[2] = {{c.output, POLLIN, 0}, {wm.fd(), POLLIN, 0}};
    if (::poll(p, 2, std::min(100, wm.ping(now()))) <= 0) continue;
    if (p[1].revents) wm.read(now());
    if (!p[0].revents) continue;
    char buffer[4096];
    const ssize_t n = ::read(c.output, buffer, sizeof buffer);
    if (n <= 0) break;  // the process ended
    const double at = now();
    pending.append(buffer, size_t(n));
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      if (line.rfind("--- ", 0) == 0) {
        said.emplace(line, at);
        if (line == "--- window shown") wm.startCounting();
        if (line == "--- settled") wm.stopCounting(at);
        if (line.rfind("--- prepared ", 0) == 0) frames[line.substr(13)] = {at, -1};
        if (line.rfind("--- first frame ", 0) == 0 && frames.count(line.substr(16)))
          frames[line.substr(16)].second = at;
        if (line == "--- bare VTK begins") bare.push_back({at, 1e300});
        if (line == "--- bare VTK ends" && !bare.empty()) bare.back().second = at;
      } else if (line.rfind("figures: ", 0) == 0) {
        for (const QString& field :
             QString::fromStdString(line.substr(9)).simplified().split(QLatin1Char(' '))) {
          const qsizetype eq = field.indexOf(QLatin1Char('='));
          if (eq > 0) figures[field.left(eq).toStdString()] = field.mid(eq + 1).toDouble();
        }
      }
    }
  }
  wm.read(now());
  const std::vector<WindowManager::Wait> waits = wm.waits(now());
  ::close(c.output);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  if (!pinged || !said.count("--- read")) return figures;
  // A wait that overlaps the time from a 3D window's preparation done to its first frame in is
  // that frame's; the others count in the part of the flow in which their ping went.
  const double read = said.at("--- read");
  // Each part's longest wait, and its longest less the time the main thread waited for a
  // processor (on a busy machine the other programs' part).
  double longest[3] = {0, 0, 0}, own[3] = {0, 0, 0}, ran[3] = {0, 0, 0};
  for (const WindowManager::Wait& w : waits) {
    // Bare VTK's parts are no wait of the viewer's.
    if (std::any_of(bare.begin(), bare.end(), [&](const std::pair<double, double>& b) {
          return w.sentMs < b.second && w.answeredMs > b.first;
        }))
      continue;
    const bool framing = std::any_of(frames.begin(), frames.end(), [&](const auto& named) {
      const auto& fr = named.second;
      return w.sentMs < (fr.second < 0 ? 1e300 : fr.second) && w.answeredMs > fr.first;
    });
    const int part = framing ? 2 : (w.sentMs < read ? 0 : 1);
    longest[part] = std::max(longest[part], w.ms());
    own[part] = std::max(own[part], w.ownMs());
    ran[part] = std::max(ran[part], w.ranMs);
  }
  const char* const parts[3] = {"reading", "opening", "frame"};
  for (int k = 0; k < 3; ++k) {
    if (k == 2 && frames.empty()) continue;
    figures[std::string(parts[k]) + "_wait_ms"] = longest[k];
    figures[std::string(parts[k]) + "_own_ms"] = own[k];
    figures[std::string(parts[k]) + "_ran_ms"] = ran[k];
  }
  return figures;
}

// A flow with "-loaded" after its name is the flow with kBusyPrograms ordinary busy programs on
// the same processors, for both sides: a user's other work on the machine.
constexpr int kBusyPrograms = 2;
std::string baseFlow(const std::string& flow) {
  const std::string loaded = "-loaded";
  return flow.size() > loaded.size() &&
                 flow.compare(flow.size() - loaded.size(), loaded.size(), loaded) == 0
             ? flow.substr(0, flow.size() - loaded.size())
             : flow;
}

constexpr char kUsage[] =
    "usage: host_volumes_bench [--rounds N] [--size S] [--slices K] [--keep DIR]\n"
    "                          [--only mpr,3d,3d-twice,3d-reopen,3d-four,3d-turn,3d-turn-busy,\n"
    "                                  3d-loaded,3d-turn-loaded]\n"
    "  The synthetic CT angiography's aorto-iliac series (S x S x K: 512 x 512 x 600, written "
    "once\n"
    "  into DIR, else into a temporary folder; for 3d-four and 3d-turn-busy a second patient's\n"
    "  in DIR/second) opened in the MPR and 3D viewers beside bare VTK (first frame, peak\n"
    "  memory), the 3D viewer's flows 3d-twice, 3d-reopen and 3d-four, and a 3D view turned with\n"
    "  the mouse beside bare VTK turning the volume (frames a second; 3d-turn-busy: while two\n"
    "  views of the second series prepare), N rounds (5), each in a process of its own\n"
    "  (FLOW-loaded, any flow: the same with two busy programs, sha256sum /dev/zero, on the\n"
    "  same processors for both sides)\n"
    "  under xcb on a private X server (Xvfb), the viewer's window pinged for the longest wait "
    "of\n"
    "  its event loop; the machine's load average is printed beside the figures. On two\n"
    "  processors: taskset -c 0,1 ...\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
    return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  if (benchchild::askedForHelp(argc, argv, kUsage)) return 0;
  if (benchchild::wrongOption(argc, argv, {"--rounds", "--size", "--slices", "--keep", "--only"},
                              {}, kUsage))
    return 2;

  int rounds = 5, size = 512, slices = 600;
  QString keep;
  QStringList only = {QStringLiteral("mpr"),           QStringLiteral("3d"),
                      QStringLiteral("3d-twice"),      QStringLiteral("3d-reopen"),
                      QStringLiteral("3d-four"),       QStringLiteral("3d-turn"),
                      QStringLiteral("3d-turn-busy"),  QStringLiteral("3d-loaded"),
                      QStringLiteral("3d-turn-loaded")};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--size") size = std::atoi(argv[i + 1]);
    if (option == "--slices") slices = std::atoi(argv[i + 1]);
    if (option == "--keep") keep = QString::fromLocal8Bit(argv[i + 1]);
    if (option == "--only") only = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','));
  }
  QTemporaryDir temporary;
  const QString dir = keep.isEmpty() ? temporary.path() : keep;
  // The series, and for the four-window flow and the turn beside other views a second one
  // (another patient) in DIR/second.
  QStringList folders = {dir};
  if (std::any_of(only.begin(), only.end(), [](const QString& flow) {
        return flow.startsWith(QLatin1String("3d-four")) ||
               flow.startsWith(QLatin1String("3d-turn-busy"));
      }))
    folders << QDir(dir).filePath(QStringLiteral("second"));
  for (int k = 0; k < folders.size(); ++k) {
    const QString& folder = folders[k];
    if (seriesFiles(folder).size() == slices) continue;
    int qargc = 1;
    char name[] = "volumes_bench";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    QDir(QDir(folder).filePath(QStringLiteral("study1/CTA_AORTOILIAC"))).removeRecursively();
    SyntheticStudyGenerator::CTAOptions o;
    o.aorticRoot = false;
    o.aortoIliacSize = size;
    o.aortoIliacSlices = slices;
    if (k > 0) {
      o.seed += QStringLiteral("-second");
      o.patientName = QStringLiteral("TAVI^SECOND");
      o.patientID = QStringLiteral("CORVIA-TAVI-0002");
    }
    QString error;
    std::printf("writing %d slices of %d x %d into %s\n", slices, size, size, qPrintable(folder));
    std::fflush(stdout);
    SyntheticStudyGenerator::writeCTA(folder, o, &error);
    if (!error.isEmpty()) {
      std::fprintf(stderr, "volumes_bench: %s\n", qPrintable(error));
      return 1;
    }
  }
  // Every process reads the files from the page cache.
  for (const QString& folder : folders)
    for (const QString& file : seriesFiles(folder)) {
      QFile f(file);
      if (f.open(QIODevice::ReadOnly)) f.readAll();
    }

  // The processes' own X server, and this benchmark as its window manager.
  const benchchild::PrivateXServer xServer("1920x1080x24");
  if (xServer.display().empty()) {
    std::fprintf(stderr, "volumes_bench: cannot start an X server (Xvfb)\n");
    return 1;
  }
  WindowManager wm(xServer.display());
  if (!wm.ok()) {
    std::fprintf(stderr, "volumes_bench: cannot manage the windows of %s\n",
                 xServer.display().c_str());
    return 1;
  }
  const QString runtime = QDir(temporary.path()).filePath(QStringLiteral("runtime"));
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + xServer.display(),
                                        "XDG_RUNTIME_DIR=" + runtime.toStdString()};
  cpu_set_t processors;
  CPU_ZERO(&processors);
  ::sched_getaffinity(0, sizeof processors, &processors);

  const std::string self = argv[0];
  const std::string loadAtStart = benchchild::loadAverage();
  std::map<std::string, std::vector<double>> series;
  for (int r = 0; r < rounds; ++r) {
    for (const QString& flow : only) {
      const std::string kind = flow.toStdString();
      const std::string base = baseFlow(kind);
      // Anchor and viewer side by side; which goes first alternates. The turns have bare VTK's
      // turn beside them in the viewer's own process.
      const bool anchored = base == "mpr" || base == "3d";
      const std::string a = "vtk-" + kind, b = "corvia-" + kind;
      std::vector<std::string> order = {b};
      if (anchored) order = r % 2 ? std::vector{b, a} : std::vector{a, b};
      // The busy programs of a loaded flow run through both sides.
      std::unique_ptr<benchchild::BusyPrograms> busy;
      if (base != kind) {
        busy = std::make_unique<benchchild::BusyPrograms>(kBusyPrograms);
        if (!busy->running()) {
          std::fprintf(stderr, "volumes_bench: cannot run sha256sum, the busy programs\n");
          return 1;
        }
      }
      for (const std::string& what : order) {
        const std::string child = (what == a ? "vtk-" : "corvia-") + base;
        const auto figures = measure(wm, self, child, dir, env);
        for (const auto& [key, value] : figures) series[what + " " + key].push_back(value);
        const auto get = [&](const char* key) {
          return figures.count(key) ? figures.at(key) : -1.0;
        };
        std::printf("round %d %-16s first frame %7.0f ms  peak %6.0f MiB", r + 1, what.c_str(),
                    get("first_frame_ms"), get("peak_mib"));
        if (what == b)
          std::printf(
              "  longest ping wait (less queued for a processor; GUI thread ran): reading %.0f "
              "(%.0f; %.0f), opening %.0f (%.0f; %.0f), to a first 3D frame %.0f (%.0f; %.0f) ms",
              get("reading_wait_ms"), get("reading_own_ms"), get("reading_ran_ms"),
              get("opening_wait_ms"), get("opening_own_ms"), get("opening_ran_ms"),
              get("frame_wait_ms"), get("frame_own_ms"), get("frame_ran_ms"));
        if (get("stop_ms") >= 0) std::printf("  stopped in %.0f ms", get("stop_ms"));
        if (get("opened") >= 0) std::printf("  %.0f of 4 windows showed a frame", get("opened"));
        if (get("shown_ms") >= 0) std::printf("  3D window shown in %.0f ms", get("shown_ms"));
        if (get("turn_fps") >= 0)
          std::printf(
              "  turning: %.1f frames a second (bare VTK %.1f), longest gap %.0f ms (%.0f), its "
              "last frame %.2f from the still one (%.2f; RMS), rays %.2f pixels apart (%.2f), "
              "%.0f still frames while the button was down",
              get("turn_fps"), get("bare_turn_fps"), get("turn_gap_ms"), get("bare_turn_gap_ms"),
              get("turn_difference"), get("bare_turn_difference"), get("turn_sampling"),
              get("bare_turn_sampling"), get("turn_still"));
        std::printf("  (load %s)", benchchild::loadAverage().c_str());
        std::printf("\n");
        std::fflush(stdout);
      }
    }
  }
  const auto spread = [&](const std::string& key, int decimals = 0) {
    return benchchild::spread(series[key], decimals);
  };
  // The ratios round by round, beside the anchor of the same round (a change of the machine's
  // speed touches both alike).
  const auto ratios = [&](const std::string& viewerKey, const std::string& anchorKey) {
    const std::vector<double>&v = series[viewerKey], &a = series[anchorKey];
    std::vector<double> each;
    for (size_t i = 0; i < v.size() && i < a.size(); ++i) each.push_back(v[i] / a[i]);
    return benchchild::spread(each, 2);
  };
  std::printf(
      "\n%d rounds, median [lowest-highest] (ratios: round by round), %d slices of %d x %d, on %d "
      "processor(s), under xcb on a private X server; load average %s at the start, %s at the "
      "end\n",
      rounds, slices, size, size, CPU_COUNT(&processors), loadAtStart.c_str(),
      benchchild::loadAverage().c_str());
  for (const QString& flow : only) {
    const std::string kind = flow.toStdString();
    const std::string base = baseFlow(kind);
    const std::string a = "vtk-" + kind, b = "corvia-" + kind;
    if (base != kind)
      std::printf("%s: with %d busy programs (sha256sum /dev/zero) on the same processors\n",
                  kind.c_str(), kBusyPrograms);
    if (base.rfind("3d-turn", 0) == 0) {
      std::printf(
          "%-9s frames a second while turning: viewer %s, bare VTK %s, ratio %s (goal >= 0.9)\n"
          "          longest gap between two frames: viewer %s ms, bare VTK %s ms (goal <= 500)\n"
          "          rays' distance, pixels (1: a ray a pixel): viewer %s, bare VTK %s; still "
          "frames while the button was down: viewer %s\n"
          "          the last frame of the turn beside the still frame of its camera (RMS of the "
          "channels' differences, 0-255; the lower, the finer): viewer %s, bare VTK %s\n",
          kind.c_str(), spread(b + " turn_fps", 1).c_str(), spread(b + " bare_turn_fps", 1).c_str(),
          ratios(b + " turn_fps", b + " bare_turn_fps").c_str(), spread(b + " turn_gap_ms").c_str(),
          spread(b + " bare_turn_gap_ms").c_str(), spread(b + " turn_sampling", 2).c_str(),
          spread(b + " bare_turn_sampling", 2).c_str(), spread(b + " turn_still").c_str(),
          spread(b + " turn_difference", 2).c_str(),
          spread(b + " bare_turn_difference", 2).c_str());
    } else if (base == "mpr" || base == "3d") {
      const double goal = base == "mpr" ? 1.5 : 1.2;
      std::printf(
          "%-9s first frame: viewer %s ms, bare VTK %s ms, ratio %s (goal <= %.1f)\n"
          "          peak memory: viewer %s MiB, bare VTK %s MiB, ratio %s (goal <= 1.3)\n",
          kind.c_str(), spread(b + " first_frame_ms").c_str(),
          spread(a + " first_frame_ms").c_str(),
          ratios(b + " first_frame_ms", a + " first_frame_ms").c_str(), goal,
          spread(b + " peak_mib").c_str(), spread(a + " peak_mib").c_str(),
          ratios(b + " peak_mib", a + " peak_mib").c_str());
    } else {
      std::printf("%-9s to the first frame%s %s ms, peak memory %s MiB\n", kind.c_str(),
                  base == "3d-twice"  ? "s of both"
                  : base == "3d-four" ? "s of the four reopened"
                                      : "",
                  spread(b + " first_frame_ms").c_str(), spread(b + " peak_mib").c_str());
    }
    std::printf("          viewer: from the menu %s ms", spread(b + " from_menu_ms").c_str());
    if (base != "mpr")
      std::printf(
          ", from a 3D window's menu item to the window shown (the longest) %s ms (goal <= "
          "1000)",
          spread(b + " shown_ms").c_str());
    if (base != "mpr")
      std::printf(", from the preparation's end to the first frame in %s ms",
                  spread(b + " frame_ms").c_str());
    if (base == "3d-reopen")
      std::printf(", the closed window's preparation stopped in %s ms",
                  spread(b + " stop_ms").c_str());
    if (base == "3d-four") {
      const std::vector<double>& opened = series[b + " opened"];
      std::printf(", windows that showed their first frame: %s of 4 in every round",
                  benchchild::spread(opened).c_str());
    }
    std::printf(
        "\n          longest wait for a ping (goal <= 100 ms): while the series is read %s ms, "
        "while the window%s%s %s ms",
        spread(b + " reading_wait_ms").c_str(), base == "3d-four" ? "s open" : " opens",
        base == "mpr"       ? ""
        : base == "3d-four" ? " and their renderings are prepared"
                            : " and its rendering is prepared",
        spread(b + " opening_wait_ms").c_str());
    if (base != "mpr")
      std::printf(", from a preparation's end to its first frame %s ms",
                  spread(b + " frame_wait_ms").c_str());
    std::printf(
        "\n          the same less the time the GUI thread was queued for a processor: %s, %s",
        spread(b + " reading_own_ms").c_str(), spread(b + " opening_own_ms").c_str());
    if (base != "mpr") std::printf(", %s", spread(b + " frame_own_ms").c_str());
    std::printf("\n          the longest time the GUI thread ran within one wait: %s, %s",
                spread(b + " reading_ran_ms").c_str(), spread(b + " opening_ran_ms").c_str());
    if (base != "mpr") std::printf(", %s", spread(b + " frame_ran_ms").c_str());
    std::printf("\n");
  }
  return 0;
}
