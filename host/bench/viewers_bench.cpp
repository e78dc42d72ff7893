// Speed of the viewers on the synthetic CT angiography: 2D repaint of a 512 x 512 image with 10
// ROIs, selecting an ROI with the mouse, the view's picture (nsimage), an oblique MPR plane of
// 512 x 512 and of 1600 x 1000 (beside the same vtkImageReslice call alone), a straightened curved
// reformation of 512 x 256 and of 1000 x 1600 (beside the former way of sampling it), three
// transverse planes, a 3D frame of 512 x 512, and the 3D view turned by the mouse at 1600 x 1000
// beside full-quality frames (only with a display: run it under xvfb-run).
#include <benchmark/benchmark.h>
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkShortArray.h>
#include <vtkSmartPointer.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <time.h>

#include "HostModules.h"
#include "SeriesVolume.h"
#include "VolumeReslicer.h"
#include "foundation/testing/BenchmarkCommandLine.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/ROI.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/VRController.h"
#include "host/ViewerController.h"

namespace {

using hostgeom::Vec3;

QApplication& app() {
  static int argc = 1;
  static char name[] = "viewers_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *a;
}

// The aorto-iliac series of the synthetic CTA, read as the viewer reads it, and its volume.
struct Study {
  QTemporaryDir dir;
  ViewerController* viewer = nullptr;
  std::shared_ptr<const SeriesVolume> volume;
  Study() {
    app();
    SyntheticStudyGenerator::CTAOptions o;
    o.aorticRoot = false;
    const QStringList files = SyntheticStudyGenerator::writeCTA(dir.path(), o);
    viewer = ViewerController::newViewerWithFiles(files);
    volume = SeriesVolume::fromImages(viewer->pixList());
  }
};

Study& study() {
  static Study s;
  return s;
}

void writeSlice(const QString& path, const DCMPixValues& values);

// A 512 x 512 image (the series' middle slice, resampled) in a 512 x 512 view with 10 ROIs.
struct TwoD {
  std::unique_ptr<ViewerController> viewer;
  QTemporaryDir dir;
  TwoD() {
    app();
    // One 512 x 512 CT slice from the study's volume.
    Study& s = study();
    VolumeReslicer reslicer(s.volume);
    hostgeom::PlaneGrid g;
    g.origin = s.volume->toPatient({0, 0, s.volume->spacing[2] * 150});
    g.width = g.height = 512;
    g.spacingX = g.spacingY = 0.5;
    const DCMPixValues values = reslicer.reslice(g);
    // Written as a file so the viewer opens it the ordinary way.
    const QString path = dir.filePath(QStringLiteral("slice.dcm"));
    writeSlice(path, values);
    viewer.reset(ViewerController::newViewerWithFiles({path}));
    DCMView* view = viewer->imageView();
    view->resize(512, 512);
    view->scaleToFit();
    DCMPix* pix = view->curDCM();
    for (int i = 0; i < 10; ++i) {
      const long types[5] = {tLength, tOval, tRectangle, tCPolygon, tOPolygon};
      auto* roi = new ROI(types[i % 5], pix);
      const double x = 40 + 45 * i, y = 60 + 38 * i;
      if (types[i % 5] == tOval || types[i % 5] == tRectangle)
        roi->setROIRect(QRectF(x, y, 40, 30));
      else
        roi->setPoints({{x, y}, {x + 30, y + 5}, {x + 25, y + 30}, {x - 5, y + 25}});
      viewer->addROI(roi, 0);
    }
  }
};

TwoD& twoD() {
  static TwoD t;
  return t;
}

// Writes one 512 x 512 CT slice (HU values) as a DICOM file.
void writeSlice(const QString& path, const DCMPixValues& values) {
  DcmFileFormat ff;
  DcmDataset* ds = ff.getDataset();
  char uid[100];
  ds->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid));
  ds->putAndInsertString(DCM_PatientName, "BENCH^SLICE");
  ds->putAndInsertString(DCM_Modality, "CT");
  ds->putAndInsertString(DCM_ImagePositionPatient, "0\\0\\0");
  ds->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
  ds->putAndInsertString(DCM_PixelSpacing, "0.5\\0.5");
  ds->putAndInsertString(DCM_RescaleIntercept, "-1024");
  ds->putAndInsertString(DCM_RescaleSlope, "1");
  ds->putAndInsertString(DCM_WindowCenter, "250");
  ds->putAndInsertString(DCM_WindowWidth, "800");
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  ds->putAndInsertUint16(DCM_Rows, 512);
  ds->putAndInsertUint16(DCM_Columns, 512);
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  ds->putAndInsertUint16(DCM_BitsStored, 12);
  ds->putAndInsertUint16(DCM_HighBit, 11);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
  std::vector<Uint16> pixels(values.size());
  for (size_t i = 0; i < values.size(); ++i)
    pixels[i] = Uint16(std::clamp(std::lround(values[i] + 1024.0), 0L, 4095L));
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), (unsigned long)pixels.size());
  ff.saveFile(path.toLocal8Bit().constData(), EXS_LittleEndianExplicit);
}

void BM_Repaint512With10ROIs(benchmark::State& state) {
  DCMView* view = twoD().viewer->imageView();
  QImage target(view->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&target);
    view->render(&p);
  }
}
BENCHMARK(BM_Repaint512With10ROIs)->Unit(benchmark::kMillisecond);

// A repaint after a window change, which converts the image again.
void BM_Repaint512AfterWindowChange(benchmark::State& state) {
  DCMView* view = twoD().viewer->imageView();
  QImage target(view->size(), QImage::Format_RGB32);
  double level = 200;
  for (auto _ : state) {
    view->setWLWW(level += 0.5, 800);
    QPainter p(&target);
    view->render(&p);
  }
}
BENCHMARK(BM_Repaint512AfterWindowChange)->Unit(benchmark::kMillisecond);

// A press of the selection tool on an ROI's outline: hit-test and selection.
void BM_HitTest(benchmark::State& state) {
  DCMView* view = twoD().viewer->imageView();
  view->setCurrentTool(0);
  // On the first side of the last ROI, drawn last and so tested first.
  const QPointF at = view->imageToView(QPointF(40 + 45 * 9 + 15, 60 + 38 * 9 + 2.5));
  for (auto _ : state) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
  }
  if (!view->selectedROI()) state.SkipWithError("nothing selected");
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

void BM_NSImage512(benchmark::State& state) {
  DCMView* view = twoD().viewer->imageView();
  for (auto _ : state) benchmark::DoNotOptimize(view->nsimage());
}
BENCHMARK(BM_NSImage512)->Unit(benchmark::kMillisecond);

// An oblique MPR plane of 512 x 512 through the aorto-iliac volume.
void BM_MPRPlane512(benchmark::State& state) {
  VolumeReslicer reslicer(study().volume);
  hostgeom::PlaneGrid g;
  g.row = hostgeom::normalized(Vec3{1, 0.2, 0.3});
  g.column = hostgeom::normalized(cross(Vec3{0, 0.4, 1}, g.row));
  g.width = g.height = 512;
  g.spacingX = g.spacingY = 0.5;
  g.origin = study().volume->center() - g.row * 128.0 - g.column * 128.0;
  double shift = 0;
  for (auto _ : state) {
    g.origin += g.normal() * (shift += 0.001);
    benchmark::DoNotOptimize(reslicer.reslice(g));
  }
}
BENCHMARK(BM_MPRPlane512)->Unit(benchmark::kMillisecond);

// Processor time of the whole process (every thread) from its construction, per iteration, as
// the counter "process_cpu_ms" beside the wall time.
struct ProcessCpu {
  benchmark::State& state;
  double start = now();
  static double now() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  }
  ~ProcessCpu() {
    state.counters["process_cpu_ms"] =
        benchmark::Counter(now() - start, benchmark::Counter::kAvgIterations);
  }
};

// An oblique MPR plane of 1600 x 1000 (a maximised viewer), as the viewer asks for it: the values
// handed over as the plane's image.
hostgeom::PlaneGrid plane1600x1000() {
  hostgeom::PlaneGrid g;
  g.row = hostgeom::normalized(Vec3{1, 0.2, 0.3});
  g.column = hostgeom::normalized(cross(Vec3{0, 0.4, 1}, g.row));
  g.width = 1600;
  g.height = 1000;
  g.spacingX = g.spacingY = 0.25;
  g.origin = study().volume->center() - g.row * 200.0 - g.column * 125.0;
  return g;
}

void BM_MPRPlane1600x1000(benchmark::State& state) {
  VolumeReslicer reslicer(study().volume);
  hostgeom::PlaneGrid g = plane1600x1000();
  double shift = 0;
  const ProcessCpu cpu{state};
  for (auto _ : state) {
    g.origin += g.normal() * (shift += 0.001);
    benchmark::DoNotOptimize(reslicer.reslice(g));
  }
}
BENCHMARK(BM_MPRPlane1600x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its yardstick: the same vtkImageReslice call, set up as the VTK module sets it, on the same
// volume, its output left in VTK's own buffer.
void BM_MPRPlane1600x1000_VtkImageResliceAlone(benchmark::State& state) {
  const SeriesVolume& v = *study().volume;
  vtkSmartPointer<vtkDataArray> scalars;
  void* voxels = const_cast<void*>(v.data());
  const vtkIdType count = vtkIdType(v.voxelCount());
  if (v.type() == DCMPixSampleType::Int16) {
    auto shorts = vtkSmartPointer<vtkShortArray>::New();
    shorts->SetArray(static_cast<short*>(voxels), count, 1);
    scalars = shorts;
  } else {
    auto floats = vtkSmartPointer<vtkFloatArray>::New();
    floats->SetArray(static_cast<float*>(voxels), count, 1);
    scalars = floats;
  }
  if (v.type() != DCMPixSampleType::Int16 && v.type() != DCMPixSampleType::Float32)
    state.SkipWithError("the volume is neither 16-bit nor float");
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(v.dims[0], v.dims[1], v.dims[2]);
  image->SetSpacing(v.spacing[0], v.spacing[1], v.spacing[2]);
  image->GetPointData()->SetScalars(scalars);
  vtkNew<vtkImageReslice> reslice;
  reslice->SetInputData(image);
  reslice->SetInterpolationModeToLinear();
  reslice->SetOutputDimensionality(2);
  reslice->SetOutputScalarType(VTK_FLOAT);
  reslice->SetBackgroundLevel(v.minValue);
  reslice->AutoCropOutputOff();
  hostgeom::PlaneGrid g = plane1600x1000();
  double shift = 0;
  const ProcessCpu cpu{state};
  for (auto _ : state) {
    g.origin += g.normal() * (shift += 0.001);
    const Vec3 u = v.directionToLocal(hostgeom::normalized(g.row));
    const Vec3 w = v.directionToLocal(hostgeom::normalized(g.column));
    const Vec3 n = cross(u, w), o = v.toLocal(g.origin);
    const double x[3] = {u.x, u.y, u.z}, y[3] = {w.x, w.y, w.z}, z[3] = {n.x, n.y, n.z};
    reslice->SetResliceAxesDirectionCosines(x, y, z);
    reslice->SetResliceAxesOrigin(o.x, o.y, o.z);
    reslice->SetOutputOrigin(0, 0, 0);
    reslice->SetOutputSpacing(g.spacingX, g.spacingY, 1);
    reslice->SetOutputExtent(0, g.width - 1, 0, g.height - 1, 0, 0);
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
}
BENCHMARK(BM_MPRPlane1600x1000_VtkImageResliceAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The path down the aorta into the left iliac artery, 512 samples.
hostgeom::PathSamples aortaPath() {
  const SyntheticStudyGenerator::CTAOptions o;
  std::vector<Vec3> points = {
      {22, 40, -40}, {18, 38, -120}, {12, 34, -200}, {4, 18, -300}, {2, 15, -385}};
  for (const QVector3D& q : o.leftIliacPath().mid(1)) points.push_back({q.x(), q.y(), q.z()});
  const auto rough = VolumeReslicer::samplePath(points, 1.0, {1, 0, 0});
  return *VolumeReslicer::samplePath(points, rough->length / 511.5, {1, 0, 0});
}

void BM_CPRStraightened512x256(benchmark::State& state) {
  VolumeReslicer reslicer(study().volume);
  const hostgeom::PathSamples path = aortaPath();
  if (path.count() != 512) state.SkipWithError("path is not 512 samples");
  for (auto _ : state) benchmark::DoNotOptimize(reslicer.straightened(path, 256));
}
BENCHMARK(BM_CPRStraightened512x256)->Unit(benchmark::kMillisecond);

// A straightened reformation of 1000 columns on a path of 1600 samples (the aorta and the left
// iliac artery), as the viewer makes it, beside the way it was made before as the yardstick: the
// same points sampled through the VTK module's interpolator (a call through a function pointer
// per sample) on four threads made for the call. The ratio of the two is read in one run.
hostgeom::PathSamples aortaPath1600() {
  const SyntheticStudyGenerator::CTAOptions o;
  std::vector<Vec3> points = {
      {22, 40, -40}, {18, 38, -120}, {12, 34, -200}, {4, 18, -300}, {2, 15, -385}};
  for (const QVector3D& q : o.leftIliacPath().mid(1)) points.push_back({q.x(), q.y(), q.z()});
  const auto rough = VolumeReslicer::samplePath(points, 1.0, {1, 0, 0});
  return *VolumeReslicer::samplePath(points, rough->length / 1599.5, {1, 0, 0});
}

void BM_CPRStraightened1000x1600(benchmark::State& state) {
  VolumeReslicer reslicer(study().volume);
  const hostgeom::PathSamples path = aortaPath1600();
  if (path.count() != 1600) state.SkipWithError("path is not 1600 samples");
  for (auto _ : state) benchmark::DoNotOptimize(reslicer.straightened(path, 1000));
}
BENCHMARK(BM_CPRStraightened1000x1600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CPRStraightened1000x1600_VtkInterpolatorThreadsPerCall(benchmark::State& state) {
  const hostmodules::VtkModule* vtk = hostmodules::vtkModule();
  if (vtk == nullptr) {
    state.SkipWithError("no VTK module");
    return;
  }
  const SeriesVolume& v = *study().volume;
  const std::unique_ptr<hostmodules::VolumeSampler> sampler = vtk->makeSampler(study().volume);
  const hostgeom::PathSamples path = aortaPath1600();
  const int width = 1000, height = path.count();
  for (auto _ : state) {
    std::vector<Vec3> points(size_t(width) * size_t(height));
    const double c0 = (width - 1) / 2.0;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c)
        points[size_t(r) * width + c] =
            path.points[size_t(r)] + path.normals[size_t(r)] * ((c - c0) * path.step);
    std::vector<float> out(points.size());
    const auto work = [&](size_t begin, size_t end) {
      constexpr size_t kBlock = 1024;
      Vec3 local[kBlock];
      for (size_t at = begin; at < end; at += kBlock) {
        const size_t n = std::min(kBlock, end - at);
        for (size_t i = 0; i < n; ++i) local[i] = v.toLocal(points[at + i]);
        sampler->sampleLocal(local, n, out.data() + at);
      }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    const size_t chunk = (points.size() + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
      const size_t begin = t * chunk, end = std::min(points.size(), begin + chunk);
      if (begin < end) pool.emplace_back(work, begin, end);
    }
    for (std::thread& th : pool) th.join();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CPRStraightened1000x1600_VtkInterpolatorThreadsPerCall)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The three transverse planes (240 x 240 each) on the path frame, as the curved MPR shows them.
void BM_ThreeTransversePlanes(benchmark::State& state) {
  VolumeReslicer reslicer(study().volume);
  const hostgeom::PathSamples path = aortaPath();
  int middle = 200;
  for (auto _ : state) {
    middle = middle == 300 ? 200 : middle + 1;
    for (int k : {middle - 10, middle, middle + 10}) {
      hostgeom::PlaneGrid g;
      g.row = path.normals[size_t(k)];
      g.column = -path.binormals[size_t(k)];
      g.width = g.height = 240;
      g.spacingX = g.spacingY = 0.25;
      g.origin = path.points[size_t(k)] - g.row * 29.875 - g.column * 29.875;
      benchmark::DoNotOptimize(reslicer.reslice(g));
    }
  }
}
BENCHMARK(BM_ThreeTransversePlanes)->Unit(benchmark::kMillisecond);

// A new 3D frame of 512 x 512 after the camera turned (needs a display).
void BM_VolumeRenderingFrame512(benchmark::State& state) {
  if (!VRView::canRender()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  VRView view(study().volume);
  view.resize(512, 512);
  view.nsimage(true);  // the first frame builds the pipeline
  for (auto _ : state) {
    view.azimuth(2);
    benchmark::DoNotOptimize(view.nsimage(true));
  }
}
BENCHMARK(BM_VolumeRenderingFrame512)->Unit(benchmark::kMillisecond);

// Turning the 3D view with the mouse at 1600 x 1000 (needs a display): one mouse move and the
// frame the view paints for it once it is in (coarse while the mouse turns it), beside the same
// turn with every frame at full quality (as every frame was drawn before), in one run.
void BM_VolumeTurning1600x1000(benchmark::State& state) {
  if (!VRView::canRender()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  VRView view(study().volume);
  view.resize(1600, 1000);
  view.nsimage(true);  // the first frame builds the pipeline
  const auto mouse = [&view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
  };
  QPoint at(800, 500);
  mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
  int step = 4;
  for (auto _ : state) {
    if (at.x() > 1200 || at.x() < 400) step = -step;
    at.rx() += step;
    mouse(QEvent::MouseMove, at, Qt::LeftButton);
    // The frame is drawn on the frames' thread: painted once it is in.
    do {
      benchmark::DoNotOptimize(view.grab());
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } while (!view.showsCurrentFrame());
    benchmark::DoNotOptimize(view.grab());
  }
  mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VolumeTurning1600x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VolumeTurning1600x1000_FullQualityFrames(benchmark::State& state) {
  if (!VRView::canRender()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  VRView view(study().volume);
  view.resize(1600, 1000);
  view.nsimage(true);
  for (auto _ : state) {
    view.azimuth(2);
    benchmark::DoNotOptimize(view.nsimage(true));
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VolumeTurning1600x1000_FullQualityFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return n2::testing::runBenchmarks(argc, argv, QStringLiteral("The viewers' benchmarks."));
}
