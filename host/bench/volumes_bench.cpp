// Opening a large series in the MPR and 3D viewers, beside bare VTK on the same files: the time
// from the files to the first frame and the peak memory of the process, each measured in a
// process of its own (started by this program), several rounds, the medians and their ratios.
//
// The series: the synthetic CT angiography's aorto-iliac series at 512 x 512 x 600 (written once
// into --keep DIR, or a temporary folder), its files read once before the rounds so that every
// process reads them from the page cache.
//
// The viewer (corvia-*): the series opened in a 2D viewer as the database window opens it (shown
// at once, its images read in the background), then Viewers > MPR or 3D; the first frame is the
// MPR window (three planes) or the 3D window painted. The viewer's own figures: the time from the
// menu to that frame, and the longest turn of the event loop while the images were read (into the
// volume) and while the 3D rendering was prepared (a timer that fires every 5 ms sees each gap).
// A window standing in for the program's database window is shown before the clock starts.
//
// The anchor (vtk-*): a bare program of DCMTK and VTK: each file read with DCMTK's DcmFileFormat
// into one 16-bit buffer (its rescale applied, as Hounsfield units), then, for MPR, three
// vtkImageReslice planes through the centre shown with vtkImageActor in a 3 x 512 x 512 window,
// or, for 3D, vtkFixedPointVolumeRayCastMapper with the viewer's transfer functions and shading in
// a 512 x 512 window. DCMTK because the viewer reads with it too (the ratio is what the viewer
// adds, not which parser is quicker); one thread, as such a program reads.
//
// Needs a display for the 3D figures (run it under xvfb-run); without one only MPR is measured.
//
//   host_volumes_bench [--rounds N] [--size S] [--slices K] [--keep DIR] [--only mpr|3d]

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

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "BenchChild.h"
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
  double firstFrameMs = -1, peakMiB = -1, fromMenuMs = -1, framePaintMs = -1;
  // The longest turns of the event loop while the viewer's window was made and first painted,
  // while the series was read (into its volume) and while the 3D rendering was prepared.
  double showingTurnMs = -1, readingTurnMs = -1, preparingTurnMs = -1;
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

Figures anchor3D(const QStringList& files) {
  Figures f;
  const double start = nowMs();
  vtkSmartPointer<vtkImageData> image = readWithDcmtk(files);
  vtkNew<vtkFixedPointVolumeRayCastMapper> mapper;
  mapper->SetInputData(image);
  double spacing[3];
  image->GetSpacing(spacing);
  mapper->AutoAdjustSampleDistancesOff();
  mapper->SetSampleDistance(std::max(0.5, std::min({spacing[0], spacing[1], spacing[2]})));
  mapper->SetImageSampleDistance(1.0);
  vtkNew<vtkColorTransferFunction> color;
  vtkNew<vtkPiecewiseFunction> opacity;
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
  vtkNew<vtkVolumeProperty> property;
  property->SetColor(color);
  property->SetScalarOpacity(opacity);
  property->SetInterpolationTypeToLinear();
  property->ShadeOn();
  property->SetAmbient(0.3);
  property->SetDiffuse(0.75);
  property->SetSpecular(0.25);
  property->SetSpecularPower(20);
  vtkNew<vtkVolume> volume;
  volume->SetMapper(mapper);
  volume->SetProperty(property);
  vtkNew<vtkRenderer> renderer;
  renderer->AddVolume(volume);
  renderer->ResetCamera();
  renderer->GetActiveCamera()->Elevation(-90);
  renderer->GetActiveCamera()->OrthogonalizeViewUp();
  vtkNew<vtkRenderWindow> window;
  window->SetOffScreenRendering(1);
  window->AddRenderer(renderer);
  window->SetSize(512, 512);
  window->Render();
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(window);
  grab->ShouldRerenderOff();
  grab->Update();
  f.firstFrameMs = nowMs() - start;
  f.peakMiB = peakMiB();
  return f;
}

// ---- the viewer ----

// The longest gap between turns of the event loop while it runs (a timer every 5 ms).
struct TurnWatch {
  QTimer timer;
  double last = nowMs(), worst = 0;
  TurnWatch() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const double t = nowMs();
      worst = std::max(worst, t - last);
      last = t;
    });
    timer.start();
  }
  void restart() {
    last = nowMs();
    worst = 0;
  }
};

// Runs the event loop until `done` holds (checked every turn).
void spinUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

Figures viewer(const QStringList& files, bool threeD) {
  Figures f;
  // The program's database window is open when a series is opened: the first window of the
  // process (the connection to the display, fonts) is not the viewer's cost.
  QMainWindow database;
  database.resize(800, 600);
  database.show();
  spinUntil([&] { return database.windowHandle() && database.windowHandle()->isExposed(); });
  TurnWatch turns;
  const double start = nowMs();
  QString failure;
  bool failed = false;
  ViewerController* viewer = ViewerController::openFilesInBackground(files, QStringLiteral("bench"),
                                                                     [&](const QString& why) {
                                                                       failure = why;
                                                                       failed = true;
                                                                     });
  // The viewer's window made, shown and painted (with its progress bar), then the reading.
  spinUntil([&] {
    return failed || viewer->isEverythingLoaded() ||
           (viewer->windowHandle() && viewer->windowHandle()->isExposed());
  });
  QCoreApplication::processEvents();
  f.showingTurnMs = turns.worst;
  turns.restart();
  spinUntil([&] { return failed || viewer->isEverythingLoaded(); });
  if (failed) {
    std::fprintf(stderr, "volumes_bench: %s\n", qPrintable(failure));
    return f;
  }
  // The finishing turn (the viewer's window built around its images) counts too.
  QCoreApplication::processEvents();
  f.readingTurnMs = turns.worst;
  turns.restart();
  const double menu = nowMs();
  QString error;
  QMainWindow* window = nullptr;
  double built = nowMs();
  if (threeD) {
    VRController* vr = viewer->openVRViewer(&error);
    if (vr) {
      vr->resize(560, 620);
      // The longest turn until the rendering is prepared: its first frame comes after.
      QObject::connect(vr->view(), &VRView::preparedChanged, [&] {
        f.preparingTurnMs = turns.worst;
        built = nowMs();
      });
      spinUntil([vr] { return vr->view()->isPrepared(); });
    }
    window = vr;
  } else {
    window = viewer->openMPRViewer(&error);
    built = nowMs();
  }
  if (!window) {
    std::fprintf(stderr, "volumes_bench: %s\n", qPrintable(error));
    return f;
  }
  // The window's first full frame (drawn when it is exposed, or now).
  spinUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
  window->repaint();
  const double end = nowMs();
  f.framePaintMs = end - built;
  f.firstFrameMs = end - start;
  f.fromMenuMs = end - menu;
  f.peakMiB = peakMiB();
  viewer->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    f = viewer(files, what == QLatin1String("corvia-3d"));
  }
  std::printf(
      "first_frame_ms=%.1f peak_mib=%.1f from_menu_ms=%.1f showing_turn_ms=%.1f "
      "reading_turn_ms=%.1f preparing_turn_ms=%.1f frame_paint_ms=%.1f\n",
      f.firstFrameMs, f.peakMiB, f.fromMenuMs, f.showingTurnMs, f.readingTurnMs, f.preparingTurnMs,
      f.framePaintMs);
  return f.firstFrameMs < 0 ? 1 : 0;
}

// Runs one measurement in a process of its own and reads its figures.
std::map<std::string, double> measure(const std::string& self, const std::string& what,
                                      const QString& dir) {
  std::map<std::string, double> figures;
  const benchchild::Child c =
      benchchild::startWithOutput({self, "--child", what, dir.toStdString()}, {}, false);
  if (c.pid < 0) return figures;
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(c.output, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  ::close(c.output);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  for (const QString& field : QString::fromStdString(out).simplified().split(QLatin1Char(' '))) {
    const qsizetype eq = field.indexOf(QLatin1Char('='));
    if (eq > 0) figures[field.left(eq).toStdString()] = field.mid(eq + 1).toDouble();
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
    return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

  int rounds = 5, size = 512, slices = 600;
  QString keep, only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--size") size = std::atoi(argv[i + 1]);
    if (option == "--slices") slices = std::atoi(argv[i + 1]);
    if (option == "--keep") keep = QString::fromLocal8Bit(argv[i + 1]);
    if (option == "--only") only = QString::fromLocal8Bit(argv[i + 1]);
  }
  QTemporaryDir temporary;
  const QString dir = keep.isEmpty() ? temporary.path() : keep;
  if (seriesFiles(dir).size() != slices) {
    int qargc = 1;
    char name[] = "volumes_bench";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    QDir(QDir(dir).filePath(QStringLiteral("study1/CTA_AORTOILIAC"))).removeRecursively();
    SyntheticStudyGenerator::CTAOptions o;
    o.aorticRoot = false;
    o.aortoIliacSize = size;
    o.aortoIliacSlices = slices;
    QString error;
    std::printf("writing %d slices of %d x %d into %s\n", slices, size, size, qPrintable(dir));
    std::fflush(stdout);
    SyntheticStudyGenerator::writeCTA(dir, o, &error);
    if (!error.isEmpty()) {
      std::fprintf(stderr, "volumes_bench: %s\n", qPrintable(error));
      return 1;
    }
  }
  // Every process reads the files from the page cache.
  for (const QString& file : seriesFiles(dir)) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) f.readAll();
  }

  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
  std::vector<std::string> kinds;
  if (only.isEmpty() || only == QLatin1String("mpr")) kinds.insert(kinds.end(), {"mpr"});
  if (display && (only.isEmpty() || only == QLatin1String("3d"))) kinds.push_back("3d");
  if (!display) std::printf("no display: 3D is not measured (run under xvfb-run)\n");
  const std::string self = argv[0];
  std::map<std::string, std::vector<double>> series;
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& kind : kinds) {
      // Anchor and viewer side by side; which goes first alternates.
      const std::string a = "vtk-" + kind, b = "corvia-" + kind;
      for (const std::string& what : (r % 2 ? std::vector{b, a} : std::vector{a, b})) {
        const auto figures = measure(self, what, dir);
        for (const auto& [key, value] : figures) series[what + " " + key].push_back(value);
        std::printf("round %d %-11s first frame %8.0f ms  peak %7.0f MiB\n", r + 1, what.c_str(),
                    figures.count("first_frame_ms") ? figures.at("first_frame_ms") : -1.0,
                    figures.count("peak_mib") ? figures.at("peak_mib") : -1.0);
        std::fflush(stdout);
      }
    }
  }
  const auto med = [&](const std::string& key) { return benchchild::median(series[key]); };
  const auto worst = [&](const std::string& key) {
    const std::vector<double>& values = series[key];
    return values.empty() ? -1.0 : *std::max_element(values.begin(), values.end());
  };
  // The ratio round by round, beside the anchor of the same round (a change of the machine's speed
  // touches both alike), and their median.
  const auto ratio = [&](const std::string& viewerKey, const std::string& anchorKey) {
    const std::vector<double>&v = series[viewerKey], &a = series[anchorKey];
    if (v.size() != a.size() || v.empty()) return med(viewerKey) / med(anchorKey);
    std::vector<double> ratios;
    for (size_t i = 0; i < v.size(); ++i) ratios.push_back(v[i] / a[i]);
    return benchchild::median(ratios);
  };
  std::printf(
      "\nmedians of %d rounds (ratios: the median of the rounds' own), %d slices of %d x %d\n",
      rounds, slices, size, size);
  for (const std::string& kind : kinds) {
    const std::string a = "vtk-" + kind, b = "corvia-" + kind;
    const double goal = kind == "mpr" ? 1.5 : 1.2;
    std::printf(
        "%-3s first frame: viewer %6.0f ms, bare VTK %6.0f ms, ratio %.2f (goal <= %.1f)\n"
        "    peak memory: viewer %6.0f MiB, bare VTK %6.0f MiB, ratio %.2f (goal <= 1.3)\n"
        "    viewer: from the menu %6.0f ms, of it the window's first frame %5.0f ms\n"
        "    longest turn of the event loop (goal <= 100 ms), median / worst of the rounds: "
        "while the series is read %.0f / %.0f ms%s; the viewer's window made and first "
        "painted %.0f / %.0f ms\n",
        kind.c_str(), med(b + " first_frame_ms"), med(a + " first_frame_ms"),
        ratio(b + " first_frame_ms", a + " first_frame_ms"), goal, med(b + " peak_mib"),
        med(a + " peak_mib"), ratio(b + " peak_mib", a + " peak_mib"), med(b + " from_menu_ms"),
        med(b + " frame_paint_ms"), med(b + " reading_turn_ms"), worst(b + " reading_turn_ms"),
        kind == "3d" ? QStringLiteral(", while the rendering is prepared %1 / %2 ms")
                           .arg(med(b + " preparing_turn_ms"), 0, 'f', 0)
                           .arg(worst(b + " preparing_turn_ms"), 0, 'f', 0)
                           .toLocal8Bit()
                           .constData()
                     : "",
        med(b + " showing_turn_ms"), worst(b + " showing_turn_ms"));
  }
  return 0;
}
