// libcorviahost_vtk.so: the host's use of VTK. Plane reformations with vtkImageReslice, point
// sampling with vtkImageInterpolator (the reference the host's own curved sampling follows),
// paths with vtkParametricSpline, and the 3D viewer's
// fixed-point ray-cast volume rendering drawn in an off-screen X render window and read back
// with vtkWindowToImageFilter.
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkDirectionEncoder.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImageInterpolator.h>
#include <vtkImageReslice.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMatrix4x4.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkParametricSpline.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkShortArray.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnsignedShortArray.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>
#include <vtkVolumeRayCastSpaceLeapingImageFilter.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "HostModules.h"
#include "SeriesVolume.h"

using hostgeom::Vec3;

namespace {

Vec3 vec(const double* p) {
  return {p[0], p[1], p[2]};
}

// The volume's voxels as a VTK array of their type, without a copy. VTK reads the array and
// never writes it; 1 = the array does not own the memory.
template <class Array, class T>
vtkSmartPointer<vtkDataArray> shared(const SeriesVolume& v) {
  auto scalars = vtkSmartPointer<Array>::New();
  scalars->SetNumberOfComponents(1);
  scalars->SetArray(static_cast<T*>(const_cast<void*>(v.data())), vtkIdType(v.voxelCount()), 1);
  return scalars;
}

// The volume as VTK image data in local coordinates (origin at the first voxel, axes along
// the volume's own), sharing the volume's values without a copy. VTK's sampling and rendering
// take every type; its reslicing gives the same floats from 16-bit voxels as from the floats
// they stand for.
vtkSmartPointer<vtkImageData> wrap(const SeriesVolume& v) {
  vtkSmartPointer<vtkDataArray> scalars;
  switch (v.type()) {
    case DCMPixSampleType::UInt8:
      scalars = shared<vtkUnsignedCharArray, unsigned char>(v);
      break;
    case DCMPixSampleType::Int16:
      scalars = shared<vtkShortArray, short>(v);
      break;
    case DCMPixSampleType::UInt16:
      scalars = shared<vtkUnsignedShortArray, unsigned short>(v);
      break;
    case DCMPixSampleType::Float32:
      scalars = shared<vtkFloatArray, float>(v);
      break;
  }
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(v.dims[0], v.dims[1], v.dims[2]);
  image->SetSpacing(v.spacing[0], v.spacing[1], v.spacing[2]);
  image->SetOrigin(0, 0, 0);
  image->GetPointData()->SetScalars(scalars);
  return image;
}

// vtkImageReslice writing its output into the values it is given, when it has them: the samples
// then need no copy out of a buffer of VTK's own. Any other output (another size or type) is
// VTK's own as usual.
class ResliceInto : public vtkImageReslice {
 public:
  static ResliceInto* New();
  vtkTypeMacro(ResliceInto, vtkImageReslice);
  // `values` (`count` of them) receive the next output; null: VTK's own buffer.
  void setTarget(float* values, vtkIdType count) {
    m_target = values;
    m_count = count;
  }

 protected:
  ResliceInto() = default;
  using vtkImageReslice::AllocateOutputData;
  void AllocateOutputData(vtkImageData* output, vtkInformation* outInfo, int* extent) override {
    const vtkIdType count = vtkIdType(extent[1] - extent[0] + 1) * (extent[3] - extent[2] + 1) *
                            (extent[5] - extent[4] + 1);
    if (m_target == nullptr || count != m_count || GetGenerateStencilOutput() ||
        vtkImageData::GetScalarType(outInfo) != VTK_FLOAT ||
        vtkImageData::GetNumberOfScalarComponents(outInfo) != 1) {
      vtkImageReslice::AllocateOutputData(output, outInfo, extent);
      return;
    }
    output->SetExtent(extent);
    vtkNew<vtkFloatArray> scalars;
    // 1: VTK never frees these values.
    scalars->SetArray(m_target, count, 1);
    output->GetPointData()->SetScalars(scalars);
  }

 private:
  float* m_target = nullptr;
  vtkIdType m_count = 0;
};
vtkStandardNewMacro(ResliceInto);

class Sampler final : public hostmodules::VolumeSampler {
 public:
  explicit Sampler(std::shared_ptr<const SeriesVolume> volume) : m_volume(std::move(volume)) {
    m_image = wrap(*m_volume);
    m_reslice->SetInputData(m_image);
    m_reslice->SetInterpolationModeToLinear();
    m_reslice->SetOutputDimensionality(2);
    m_reslice->SetOutputScalarType(VTK_FLOAT);
    m_reslice->SetBackgroundLevel(m_volume->minValue);
    m_reslice->AutoCropOutputOff();
    m_interpolator->SetInterpolationModeToLinear();
    m_interpolator->SetOutValue(m_volume->minValue);
    m_interpolator->Initialize(m_image);
    m_interpolator->Update();
  }

  void reslice(const Vec3& o, const Vec3& u, const Vec3& w, int width, int height, double spacingX,
               double spacingY, float* out) override {
    const Vec3 n = cross(u, w);
    const double x[3] = {u.x, u.y, u.z}, y[3] = {w.x, w.y, w.z}, z[3] = {n.x, n.y, n.z};
    m_reslice->SetResliceAxesDirectionCosines(x, y, z);
    m_reslice->SetResliceAxesOrigin(o.x, o.y, o.z);
    m_reslice->SetOutputOrigin(0, 0, 0);
    m_reslice->SetOutputSpacing(spacingX, spacingY, 1);
    m_reslice->SetOutputExtent(0, width - 1, 0, height - 1, 0, 0);
    const size_t n2 = size_t(width) * size_t(height);
    // Written into `out`: always run (an unchanged plane would leave `out` as it is).
    m_reslice->setTarget(out, vtkIdType(n2));
    m_reslice->Modified();
    m_reslice->Update();
    m_reslice->setTarget(nullptr, 0);
    vtkImageData* result = m_reslice->GetOutput();
    if (result && result->GetPointData()->GetScalars() &&
        size_t(result->GetNumberOfPoints()) == n2) {
      if (result->GetScalarPointer() != out)
        std::memcpy(out, result->GetScalarPointer(), n2 * sizeof(float));
    } else {
      std::fill(out, out + n2, m_volume->minValue);
    }
    // VTK keeps no pointer to `out`, which its caller takes away.
    if (result) result->GetPointData()->Initialize();
  }

  // The interpolator is read-only once updated, so threads may share it.
  void sampleLocal(const Vec3* local, size_t count, float* out) const override {
    vtkImageInterpolator* interp = m_interpolator;
    for (size_t i = 0; i < count; ++i) {
      const double p[3] = {local[i].x, local[i].y, local[i].z};
      double value = m_volume->minValue;
      interp->Interpolate(p, &value);
      out[i] = float(value);
    }
  }

 private:
  std::shared_ptr<const SeriesVolume> m_volume;
  vtkSmartPointer<vtkImageData> m_image;
  vtkNew<ResliceInto> m_reslice;
  vtkNew<vtkImageInterpolator> m_interpolator;
};

std::vector<Vec3> splinePoints(const std::vector<Vec3>& points, int segments) {
  vtkNew<vtkPoints> vp;
  for (const Vec3& p : points) vp->InsertNextPoint(p.x, p.y, p.z);
  vtkNew<vtkParametricSpline> spline;
  spline->SetPoints(vp);
  spline->ParameterizeByLengthOn();
  spline->ClosedOff();
  std::vector<Vec3> dense;
  dense.reserve(size_t(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    double u[3] = {double(i) / segments, 0, 0}, pt[3], du[9];
    spline->Evaluate(u, pt, du);
    dense.push_back({pt[0], pt[1], pt[2]});
  }
  return dense;
}

using SceneProgress = hostmodules::VolumeScene::Progress;

// Raises `progress.done` to at least `value` (several threads report).
void reach(SceneProgress& progress, int value) {
  int now = progress.done.load(std::memory_order_relaxed);
  while (now < value && !progress.done.compare_exchange_weak(now, value)) {
  }
}

// Waits while the preparation is held (a view of the process being turned has the processors),
// unless it is cancelled; false once it is.
bool goOn(const SceneProgress& progress) {
  while (progress.holds && progress.holds->load() > 0 && !progress.cancelled.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !progress.cancelled.load();
}

// Runs `work(z)` for every slice z of `slices` on `threads` threads (this one among them), the
// slices taken in turn; each slice waits while the preparation is held, and slices not yet taken
// once it is cancelled are left. Threads of the preparation's own, made for it (a preparation
// takes seconds).
void forEachSlice(int slices, int threads, const SceneProgress& progress,
                  const std::function<void(int)>& work) {
  std::atomic<int> next{0};
  const auto take = [&] {
    for (int z; goOn(progress) && (z = next++) < slices;) work(z);
  };
  std::vector<std::thread> helpers;
  for (int i = 1; i < std::min(threads, slices); ++i) {
    try {
      helpers.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: fewer do the work
    }
  }
  take();
  for (std::thread& helper : helpers) helper.join();
}

// The lowest and highest value of the volume's voxels, slice by slice: false once cancelled.
// VTK's own range of a whole-valued array is the same two values.
template <class T>
bool voxelRange(const T* voxels, size_t perSlice, int slices, int threads, SceneProgress& progress,
                double range[2]) {
  std::mutex mutex;
  T lo = std::numeric_limits<T>::max(), hi = std::numeric_limits<T>::lowest();
  forEachSlice(slices, threads, progress, [&](int z) {
    const auto [a, b] =
        std::minmax_element(voxels + size_t(z) * perSlice, voxels + size_t(z + 1) * perSlice);
    {
      std::lock_guard lock(mutex);
      lo = std::min(lo, *a);
      hi = std::max(hi, *b);
    }
    ++progress.done;
  });
  range[0] = double(lo);
  range[1] = double(hi);
  return !progress.cancelled.load();
}

// Gives `scalars` the range it has, as VTK keeps it once it has computed it: the mapper's tables
// and gradients take it from there instead of going over the voxels once more, a pass that could
// not stop.
void keepRange(vtkDataArray* scalars, const double range[2]) {
  vtkNew<vtkInformationVector> components;
  components->SetNumberOfInformationObjects(1);
  components->GetInformationObject(0)->Set(vtkDataArray::COMPONENT_RANGE(), range, 2);
  scalars->GetInformation()->Set(vtkDataArray::PER_COMPONENT(), components);
}

// The gradient of every voxel of slice `z` as vtkFixedPointVolumeRayCastMapper makes it: central
// differences inside; at the volume's faces, and at the last slice of each part of the slices its
// threads take (`lastOfPart`), the difference with the one neighbour there is (not doubled); each
// divided by its axis' share of the spacing; the magnitude scaled to 0..255 over a quarter of the
// scalar range, the direction normalised and encoded by the mapper's encoder. The same values, so
// that the pictures stay those the mapper makes by itself; here a slice at a time, so that the
// preparation can stop between slices.
template <class T>
void sliceGradients(const T* voxels, const int dim[3], const double aspect[3], float scale,
                    float tolerance, int z, bool lastOfPart, vtkDirectionEncoder* encoder,
                    unsigned short* normals, unsigned char* magnitudes) {
  const vtkIdType xstep = 1, ystep = dim[0], zstep = vtkIdType(dim[0]) * dim[1];
  for (int y = 0; y < dim[1]; ++y) {
    for (int x = 0; x < dim[0]; ++x) {
      const T* d = voxels + z * zstep + y * ystep + x;
      float n[3] = {0, 0, 0};
      if (dim[0] > 1) {
        if (x < 1)
          n[0] = float(*d) - float(*(d + xstep));
        else if (x >= dim[0] - 1)
          n[0] = float(*(d - xstep)) - float(*d);
        else
          n[0] = float(*(d - xstep)) - float(*(d + xstep));
      }
      if (dim[1] > 1) {
        if (y < 1)
          n[1] = float(*d) - float(*(d + ystep));
        else if (y >= dim[1] - 1)
          n[1] = float(*(d - ystep)) - float(*d);
        else
          n[1] = float(*(d - ystep)) - float(*(d + ystep));
      }
      if (dim[2] > 1) {
        if (z < 1)
          n[2] = float(*d) - float(*(d + zstep));
        else if (lastOfPart)
          n[2] = float(*(d - zstep)) - float(*d);
        else
          n[2] = float(*(d - zstep)) - float(*(d + zstep));
      }
      n[0] /= aspect[0];
      n[1] /= aspect[1];
      n[2] /= aspect[2];
      const float t = float(std::sqrt(double(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])));
      float g = t * scale;
      g = g < 0.0f ? 0.0f : g;
      g = g > 255.0f ? 255.0f : g;
      const size_t at = size_t(y) * size_t(dim[0]) + size_t(x);
      magnitudes[at] = static_cast<unsigned char>(g + 0.5);
      if (t > tolerance) {
        n[0] /= t;
        n[1] /= t;
        n[2] /= t;
      } else {
        n[0] = n[1] = n[2] = 0;
      }
      normals[at] = encoder->GetEncodedDirection(n);
    }
  }
}

// The mapper's space-leaping filter, in small pieces on VTK's threads (the values are the same
// however the volume is cut), each piece waiting while the preparation is held, and skipped once
// it is cancelled.
class StoppableSpaceLeaping : public vtkVolumeRayCastSpaceLeapingImageFilter {
 public:
  static StoppableSpaceLeaping* New();
  vtkTypeMacro(StoppableSpaceLeaping, vtkVolumeRayCastSpaceLeapingImageFilter);
  // The preparation that runs it now (null: none), whose progress goes from `from` by `steps`.
  void watch(SceneProgress* progress, int from, int steps) {
    m_progress = progress;
    m_from = from;
    m_steps = steps;
    m_voxelsDone = 0;
  }

 protected:
  StoppableSpaceLeaping() { SetEnableSMP(true); }
  void ThreadedRequestData(vtkInformation* request, vtkInformationVector** inputs,
                           vtkInformationVector* outputs, vtkImageData*** in, vtkImageData** out,
                           int extent[6], int id) override {
    if (m_progress && !goOn(*m_progress)) return;
    vtkVolumeRayCastSpaceLeapingImageFilter::ThreadedRequestData(request, inputs, outputs, in, out,
                                                                 extent, id);
    if (!m_progress || !out || !out[0]) return;
    const auto voxels = [](const int* e) {
      return double(e[1] - e[0] + 1) * double(e[3] - e[2] + 1) * double(e[5] - e[4] + 1);
    };
    const double whole = voxels(out[0]->GetExtent());
    const double done = m_voxelsDone += voxels(extent);
    if (whole > 0) reach(*m_progress, m_from + int(m_steps * std::min(1.0, done / whole)));
  }

 private:
  SceneProgress* m_progress = nullptr;
  int m_from = 0, m_steps = 0;
  std::atomic<double> m_voxelsDone{0};
};
vtkStandardNewMacro(StoppableSpaceLeaping);

// The gradients of one volume in the mapper's layout (an encoded normal of 2 bytes and a
// magnitude of 1 byte a voxel: 1.5 times a 16-bit volume), made once for every scene of that
// volume, so that two 3D views of one series hold them once. Found by the voxels they are made of
// (their address, which no other volume can have while a scene holds these: the scene holds the
// voxels too), their dimensions and spacing; the scalar range, the encoder and the mapper's cut
// into parts, the rest of what they are made of, are the same for every scene of them.
class SharedGradients {
 public:
  SharedGradients(const void* voxels, const int dim[3], const double spacing[3])
      : m_voxels(voxels),
        m_dim{dim[0], dim[1], dim[2]},
        m_spacing{spacing[0], spacing[1], spacing[2]},
        m_count(size_t(dim[0]) * size_t(dim[1]) * size_t(dim[2])),
        normals(new unsigned short[m_count]),
        magnitudes(new unsigned char[m_count]) {
    g_bytes += qint64(3 * m_count);
  }
  ~SharedGradients() { g_bytes -= qint64(3 * m_count); }
  SharedGradients(const SharedGradients&) = delete;
  SharedGradients& operator=(const SharedGradients&) = delete;

  // The gradients of these voxels made, or being made, for another scene; else new ones, which
  // the caller makes (`*make` set) and then says made() or dropped().
  static std::shared_ptr<SharedGradients> find(const void* voxels, const int dim[3],
                                               const double spacing[3], bool* make) {
    std::lock_guard lock(s_mutex);
    std::vector<std::weak_ptr<SharedGradients>>& all = known();
    std::shared_ptr<SharedGradients> found;
    std::erase_if(all, [&](const std::weak_ptr<SharedGradients>& w) {
      const std::shared_ptr<SharedGradients> g = w.lock();
      if (!g || g->state() == State::Dropped) return true;
      if (!found && g->m_voxels == voxels &&
          g->m_dim == std::array<int, 3>{dim[0], dim[1], dim[2]} &&
          g->m_spacing == std::array<double, 3>{spacing[0], spacing[1], spacing[2]})
        found = g;
      return false;
    });
    *make = !found;
    if (!found) {
      found = std::make_shared<SharedGradients>(voxels, dim, spacing);
      all.push_back(found);
    }
    return found;
  }

  void made() { settle(State::Made); }
  void dropped() { settle(State::Dropped); }
  // Waits while another scene makes them, telling `progress` the slices it made: true once made,
  // false once dropped there or `cancelled` here.
  bool waitUntilMade(const std::atomic<bool>& cancelled, const std::function<void(int)>& progress) {
    std::unique_lock lock(m_mutex);
    while (m_state == State::Making && !cancelled.load()) {
      m_changed.wait_for(lock, std::chrono::milliseconds(40));
      progress(slicesDone.load());
    }
    return m_state == State::Made && !cancelled.load();
  }

  // The bytes of every scene's gradients now.
  static qint64 bytesHeld() { return g_bytes.load(); }

 private:
  enum class State { Making, Made, Dropped };
  State state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
  }
  void settle(State state) {
    {
      std::lock_guard lock(m_mutex);
      m_state = state;
    }
    m_changed.notify_all();
  }
  static std::vector<std::weak_ptr<SharedGradients>>& known() {
    static std::vector<std::weak_ptr<SharedGradients>> all;
    return all;
  }

  const void* m_voxels;
  std::array<int, 3> m_dim;
  std::array<double, 3> m_spacing;
  size_t m_count;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  State m_state = State::Making;
  static inline std::mutex s_mutex;
  static inline std::atomic<qint64> g_bytes{0};

 public:
  const std::unique_ptr<unsigned short[]> normals;
  const std::unique_ptr<unsigned char[]> magnitudes;
  std::atomic<int> slicesDone{0};
};

// The ray caster, with what its first frame makes over the whole volume (the scalar range, the
// colour and opacity tables, the gradients for the shading, the space-leaping volume) made
// beforehand on any thread: the frame then finds them made, for the same input and property.
class PreparedMapper : public vtkFixedPointVolumeRayCastMapper {
 public:
  static PreparedMapper* New();
  vtkTypeMacro(PreparedMapper, vtkFixedPointVolumeRayCastMapper);
  // False once `progress.cancelled` stopped it.
  bool prepare(vtkRenderer* renderer, vtkVolume* volume, SceneProgress& progress) {
    vtkImageData* input = vtkImageData::SafeDownCast(GetInput());
    vtkDataArray* scalars = input ? input->GetPointData()->GetScalars() : nullptr;
    if (!scalars || scalars->GetNumberOfComponents() != 1) {
      // Nothing this knows how to make ahead: the first frame makes it all.
      PerVolumeInitialization(renderer, volume);
      UpdateMinMaxVolume(volume);
      return !progress.cancelled.load();
    }
    int dim[3];
    input->GetDimensions(dim);
    const size_t perSlice = size_t(dim[0]) * size_t(dim[1]);
    progress.total = 3 * dim[2];
    double range[2] = {0, 0};
    bool going = false;
    switch (scalars->GetDataType()) {
      vtkTemplateMacro(going = voxelRange(static_cast<const VTK_TT*>(scalars->GetVoidPointer(0)),
                                          perSlice, dim[2], threads(), progress, range));
    }
    if (!going) return false;
    keepRange(scalars, range);
    // As the first frame takes its scalars and tables, so that it finds them unchanged.
    CurrentScalars = scalars;
    UpdateColorTable(volume);
    switch (scalars->GetDataType()) {
      vtkTemplateMacro(going = gradients(static_cast<const VTK_TT*>(scalars->GetVoidPointer(0)),
                                         dim, input->GetSpacing(), range, progress));
    }
    if (!going) return false;
    SavedGradientsInput = input;
    SavedGradientsMTime.Modified();
    // The space-leaping volume is made here (by the volume's initialisation, or after it).
    m_leaping->watch(&progress, 2 * dim[2], dim[2]);
    PerVolumeInitialization(renderer, volume);
    if (!progress.cancelled.load()) UpdateMinMaxVolume(volume);
    m_leaping->watch(nullptr, 0, 0);
    if (progress.cancelled.load()) return false;
    progress.done = progress.total.load();
    return true;
  }

 protected:
  PreparedMapper() {
    SpaceLeapFilter->Delete();
    m_leaping = StoppableSpaceLeaping::New();
    SpaceLeapFilter = m_leaping;
  }
  // Before the mapper's own destructor, which would free shared gradients as its own.
  ~PreparedMapper() override { releaseGradients(); }

 private:
  // The gradients of every slice in the mapper's own layout, slice by slice on threads of the
  // preparation's own; made once for every scene of the volume (SharedGradients): a scene whose
  // volume has them made, or being made, for another takes those.
  template <class T>
  bool gradients(const T* voxels, const int dim[3], const double spacing[3], const double range[2],
                 SceneProgress& progress) {
    releaseGradients();
    const int from = progress.done.load();
    bool make = false;
    std::shared_ptr<SharedGradients> shared;
    for (;;) {
      shared = SharedGradients::find(voxels, dim, spacing, &make);
      if (make) break;
      if (shared->waitUntilMade(progress.cancelled, [&](int n) { reach(progress, from + n); }))
        break;
      if (progress.cancelled.load()) return false;
      // Dropped by the scene that made them (closed meanwhile): looked for again.
    }
    if (make && !makeGradients(voxels, dim, spacing, range, progress, *shared)) {
      shared->dropped();
      return false;
    }
    if (make) shared->made();
    // The mapper's slices point into them; they are this mapper's to let go (releaseGradients),
    // never to free.
    const size_t perSlice = size_t(dim[0]) * size_t(dim[1]);
    NumberOfGradientSlices = dim[2];
    GradientNormal = new unsigned short*[size_t(dim[2])];
    GradientMagnitude = new unsigned char*[size_t(dim[2])];
    ContiguousGradientNormal = shared->normals.get();
    ContiguousGradientMagnitude = shared->magnitudes.get();
    for (int z = 0; z < dim[2]; ++z) {
      GradientNormal[z] = ContiguousGradientNormal + perSlice * size_t(z);
      GradientMagnitude[z] = ContiguousGradientMagnitude + perSlice * size_t(z);
    }
    m_gradients = std::move(shared);
    reach(progress, from + dim[2]);
    return true;
  }

  template <class T>
  bool makeGradients(const T* voxels, const int dim[3], const double spacing[3],
                     const double range[2], SceneProgress& progress, SharedGradients& into) {
    const size_t perSlice = size_t(dim[0]) * size_t(dim[1]);
    // The parts the mapper's threads would take, as it cuts them.
    std::vector<bool> lastOfPart(size_t(dim[2]), false);
    const int parts = threads();
    for (int t = 0; t < parts; ++t) {
      const int begin = int((float(t) / float(parts)) * dim[2]);
      const int end = std::min(dim[2], int((float(t + 1) / float(parts)) * dim[2]));
      if (end > begin) lastOfPart[size_t(end - 1)] = true;
    }
    const double average = (spacing[0] + spacing[1] + spacing[2]) / 3.0;
    const double aspect[3] = {spacing[0] * 2.0 / average, spacing[1] * 2.0 / average,
                              spacing[2] * 2.0 / average};
    const double span = range[1] - range[0];
    const float scale = span != 0 ? float(255.0 / (0.25 * span)) : 1.0f;
    const float tolerance = float(.00001 * span);
    vtkDirectionEncoder* encoder = DirectionEncoder;
    const int from = progress.done.load();
    forEachSlice(dim[2], threads(), progress, [&](int z) {
      sliceGradients(voxels, dim, aspect, scale, tolerance, z, lastOfPart[size_t(z)], encoder,
                     into.normals.get() + perSlice * size_t(z),
                     into.magnitudes.get() + perSlice * size_t(z));
      reach(progress, from + ++into.slicesDone);
    });
    return !progress.cancelled.load();
  }

  // Lets the gradients go: the mapper's own (made by its first frame, unprepared) freed as it
  // frees them, shared ones given back.
  void releaseGradients() {
    if (m_gradients) {
      ContiguousGradientNormal = nullptr;
      ContiguousGradientMagnitude = nullptr;
    }
    delete[] ContiguousGradientNormal;
    delete[] ContiguousGradientMagnitude;
    if (!ContiguousGradientNormal && GradientNormal && !m_gradients)
      for (int z = 0; z < NumberOfGradientSlices; ++z) delete[] GradientNormal[z];
    if (!ContiguousGradientMagnitude && GradientMagnitude && !m_gradients)
      for (int z = 0; z < NumberOfGradientSlices; ++z) delete[] GradientMagnitude[z];
    delete[] GradientNormal;
    delete[] GradientMagnitude;
    ContiguousGradientNormal = nullptr;
    ContiguousGradientMagnitude = nullptr;
    GradientNormal = nullptr;
    GradientMagnitude = nullptr;
    NumberOfGradientSlices = 0;
    m_gradients.reset();
  }

  // As many threads as the mapper takes for its own frames, and for this work when its first frame
  // makes it (VTK's default: one a processor of the machine): a preparation on fewer would come
  // after a bare VTK program's first frame on a machine whose other programs share the processors.
  int threads() const { return std::max(1, Threader->GetNumberOfThreads()); }

  std::shared_ptr<SharedGradients> m_gradients;  // those the mapper's slices point into
  StoppableSpaceLeaping* m_leaping = nullptr;    // SpaceLeapFilter, which the mapper owns
};
vtkStandardNewMacro(PreparedMapper);

// Frames drawn while the process ends. The software renderer's compiler, loaded with the first
// render window, is torn down at exit before the host's frames' thread (made before it) is ended,
// and a frame still drawn then never ended. So at exit, before that teardown (registered once the
// first window is made, after the loading), the frames being drawn are waited for; none is drawn
// afterwards, and a render window let go afterwards is left to the process's end.
class DrawingAtExit {
 public:
  // A frame begins: false once the process ends.
  static bool begin() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.ending) return false;
    ++s.drawing;
    return true;
  }
  static void end() {
    State& s = state();
    {
      std::lock_guard lock(s.mutex);
      --s.drawing;
    }
    s.idle.notify_all();
  }
  static bool ending() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.ending;
  }
  // Once the first render window is made.
  static void waitAtExit() {
    static std::once_flag registered;
    std::call_once(registered, [] {
      std::atexit([] {
        State& s = state();
        std::unique_lock lock(s.mutex);
        s.ending = true;
        s.idle.wait(lock, [&s] { return s.drawing == 0; });
      });
    });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    int drawing = 0;
    bool ending = false;
  };
  // Never destroyed: frames may end after the exit's handlers.
  static State& state() {
    static State* const s = new State;
    return *s;
  }
};

class Scene final : public hostmodules::VolumeScene {
  // Runs `use` on the view's camera, locked.
  template <class Use>
  auto withCamera(Use use) const {
    std::lock_guard lock(m_cameraMutex);
    return use(m_camera.Get());
  }

 public:
  Scene(std::shared_ptr<const SeriesVolume> volume, bool ct)
      : m_volume(std::move(volume)), m_ct(ct) {}
  ~Scene() override {
    // Its render window (with what it holds) would call into the renderer torn down at exit.
    if (m_window && DrawingAtExit::ending()) m_window->Register(nullptr);
  }

  // The camera is turned by the view's thread while another draws: every use of it is locked,
  // and a frame draws through a camera of its own (renderCamera) set to the one it is given.
  Vec3 focalPoint() const override {
    return withCamera([](vtkCamera* c) { return vec(c->GetFocalPoint()); });
  }
  Vec3 position() const override {
    return withCamera([](vtkCamera* c) { return vec(c->GetPosition()); });
  }
  Vec3 viewUp() const override {
    return withCamera([](vtkCamera* c) { return vec(c->GetViewUp()); });
  }
  Vec3 directionOfProjection() const override {
    return withCamera([](vtkCamera* c) { return vec(c->GetDirectionOfProjection()); });
  }
  void setView(const Vec3& f, const Vec3& p, const Vec3& up) override {
    withCamera([&](vtkCamera* c) {
      c->SetFocalPoint(f.x, f.y, f.z);
      c->SetPosition(p.x, p.y, p.z);
      c->SetViewUp(up.x, up.y, up.z);
    });
  }
  void setViewAngle(double degrees) override {
    withCamera([&](vtkCamera* c) { c->SetViewAngle(degrees); });
  }
  void elevation(double degrees) override {
    withCamera([&](vtkCamera* c) {
      c->Elevation(degrees);
      c->OrthogonalizeViewUp();
    });
  }
  void roll(double degrees) override {
    withCamera([&](vtkCamera* c) { c->Roll(degrees); });
  }
  void zoom(double factor) override {
    withCamera([&](vtkCamera* c) { c->Zoom(factor); });
  }
  Camera camera() const override {
    return withCamera([](vtkCamera* c) {
      return Camera{vec(c->GetFocalPoint()), vec(c->GetPosition()), vec(c->GetViewUp()),
                    c->GetViewAngle()};
    });
  }

  bool prepare(SceneProgress& progress) override {
    if (!m_renderer && !buildVolume(&progress)) return false;
    // The gradients, tables and space-leaping volume the first frame would make, here: they need
    // the volume and a renderer but no render window. A renderer of its own, whose camera no
    // other thread turns meanwhile.
    vtkNew<vtkRenderer> scratch;
    scratch->AddVolume(m_prop);
    const bool prepared = m_mapper->prepare(scratch, m_prop, progress);
    scratch->RemoveVolume(m_prop);
    return prepared;
  }

  QImage render(const QSize& size, bool interactive, const Camera& from) override {
    if (size.isEmpty() || !DrawingAtExit::begin()) return QImage();
    struct Drawn {
      ~Drawn() { DrawingAtExit::end(); }
    } drawn;
    if (!m_renderer) buildVolume();
    if (!m_window) buildWindow(size);
    applyQuality(interactive);
    // Set as the view's camera got there (its view transform comes from these alone).
    m_renderCamera->SetFocalPoint(from.focalPoint.x, from.focalPoint.y, from.focalPoint.z);
    m_renderCamera->SetPosition(from.position.x, from.position.y, from.position.z);
    m_renderCamera->SetViewUp(from.viewUp.x, from.viewUp.y, from.viewUp.z);
    m_renderCamera->SetViewAngle(from.viewAngle);
    m_window->SetSize(size.width(), size.height());
    m_renderer->ResetCameraClippingRange();
    m_window->Render();
    m_raySpacing = m_mapper->GetImageSampleDistance();
    m_grabber->Modified();
    m_grabber->Update();
    vtkImageData* out = m_grabber->GetOutput();
    int dims[3];
    out->GetDimensions(dims);
    auto* rgb = static_cast<unsigned char*>(out->GetScalarPointer());
    if (!rgb || dims[0] <= 0 || dims[1] <= 0) return QImage();
    QImage picture(dims[0], dims[1], QImage::Format_RGB888);
    for (int y = 0; y < dims[1]; ++y)  // VTK's rows go up from the bottom
      std::memcpy(picture.scanLine(dims[1] - 1 - y), rgb + size_t(y) * dims[0] * 3,
                  size_t(dims[0]) * 3);
    picture.setDevicePixelRatio(1);
    return picture;
  }
  double lastRaySpacing() const override { return m_raySpacing; }

 private:
  // Full quality: a ray per pixel, steps of the finest voxel spacing (at least half a millimetre).
  // While turning, as VTK's interactor has its views drawn: at its interactive rate (15 frames a
  // second), for which the ray caster chooses the rays it casts by the time its frames took
  // (AutoAdjustSampleDistances: a ray per one to ten pixels) and takes its interactive steps along
  // them; and without the render window's multisampling, which the software renderer pays for
  // with more time than the rays themselves take, for a few pixels at the rendering's edges. The
  // still frame drawn afterwards is the full-quality frame, multisampled as VTK's default has it,
  // pixel for pixel.
  static constexpr double kInteractiveUpdateRate = 15;
  static constexpr double kStillUpdateRate = 0.0001;
  void applyQuality(bool interactive) {
    if (m_window) {
      m_window->SetDesiredUpdateRate(interactive ? kInteractiveUpdateRate : kStillUpdateRate);
      m_window->SetMultiSamples(interactive ? 0 : m_stillMultiSamples);
    }
    if (interactive) {
      m_mapper->AutoAdjustSampleDistancesOn();
      return;
    }
    const SeriesVolume& v = *m_volume;
    const double still = std::max(0.5, std::min({v.spacing[0], v.spacing[1], v.spacing[2]}));
    m_mapper->AutoAdjustSampleDistancesOff();
    m_mapper->SetSampleDistance(still);
    m_mapper->SetImageSampleDistance(1.0);
  }

  // The volume, its transfer functions and the renderer: any thread, before the first frame. False
  // once the preparation that makes them (`progress`) was cancelled (looked at every slice, where
  // it waits while it is held).
  bool buildVolume(const SceneProgress* progress = nullptr) {
    const SeriesVolume& v = *m_volume;
    // The ray caster reads whole voxels (8 or 16 bits) as they are, and the transfer functions
    // are given in their units (Hounsfield units for CT). Float voxels are first mapped onto
    // 0..4095 over their range, 16 bits a voxel: the ray caster's gradients and tables work in
    // steps of its own, and their pictures stay those of before.
    std::function<double(double)> u = [](double value) { return value; };
    vtkSmartPointer<vtkImageData> input;
    if (v.type() == DCMPixSampleType::Float32) {
      const double lo = v.minValue, span = std::max(1e-6, double(v.maxValue) - lo);
      const double k = 4095 / span;
      u = [lo, k](double value) { return (value - lo) * k; };
      auto scalars = vtkSmartPointer<vtkUnsignedShortArray>::New();
      scalars->SetNumberOfValues(vtkIdType(v.voxelCount()));
      unsigned short* out = scalars->GetPointer(0);
      const float* in = static_cast<const float*>(v.data());
      const size_t perSlice = size_t(v.dims[0]) * size_t(v.dims[1]);
      for (int z = 0; z < v.dims[2]; ++z) {
        if (progress && !goOn(*progress)) return false;
        for (size_t i = perSlice * size_t(z); i < perSlice * size_t(z + 1); ++i)
          out[i] = static_cast<unsigned short>(std::clamp(std::lround(u(in[i])), 0L, 65535L));
      }
      input = vtkSmartPointer<vtkImageData>::New();
      input->SetDimensions(v.dims[0], v.dims[1], v.dims[2]);
      input->SetSpacing(v.spacing[0], v.spacing[1], v.spacing[2]);
      input->SetOrigin(0, 0, 0);
      input->GetPointData()->SetScalars(scalars);
    } else {
      input = wrap(v);
    }
    auto mapper = vtkSmartPointer<PreparedMapper>::New();
    mapper->SetInputData(input);
    m_mapper = mapper;
    applyQuality(false);

    auto color = vtkSmartPointer<vtkColorTransferFunction>::New();
    auto opacity = vtkSmartPointer<vtkPiecewiseFunction>::New();
    if (m_ct) {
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
      const double lo = v.minValue, hi = v.maxValue, span = std::max(1e-6, hi - lo);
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

    m_prop = vtkSmartPointer<vtkVolume>::New();
    m_prop->SetMapper(mapper);
    m_prop->SetProperty(property);
    // Local (voxel-axis) coordinates to patient coordinates, so the camera works in the patient's.
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) matrix->SetElement(i, j, v.axes[size_t(j)][i]);
      matrix->SetElement(i, 3, v.origin[i]);
    }
    m_prop->SetUserMatrix(matrix);

    m_renderer = vtkSmartPointer<vtkRenderer>::New();
    m_renderer->SetBackground(0, 0, 0);
    m_renderer->AddVolume(m_prop);
    m_renderer->SetActiveCamera(m_renderCamera);
    return true;
  }

  // The off-screen render window (made at `size`) and its read-back, on the thread that renders.
  void buildWindow(const QSize& size) {
    m_window = vtkSmartPointer<vtkRenderWindow>::New();
    m_window->SetOffScreenRendering(1);
    m_stillMultiSamples = m_window->GetMultiSamples();
    m_window->AddRenderer(m_renderer);
    // Made now rather than by the first frame, which loads the software renderer: frames are
    // waited for at exit before it is torn down.
    m_window->SetSize(size.width(), size.height());
    m_window->Start();
    DrawingAtExit::waitAtExit();
    m_grabber = vtkSmartPointer<vtkWindowToImageFilter>::New();
    m_grabber->SetInput(m_window);
    m_grabber->ShouldRerenderOff();
    m_grabber->ReadFrontBufferOff();
    m_grabber->SetInputBufferTypeToRGB();
  }

  std::shared_ptr<const SeriesVolume> m_volume;
  bool m_ct = false;
  mutable std::mutex m_cameraMutex;
  vtkNew<vtkCamera> m_camera;        // the view's, under m_cameraMutex
  vtkNew<vtkCamera> m_renderCamera;  // the renderer's: m_camera's as the frame began
  vtkSmartPointer<PreparedMapper> m_mapper;
  vtkSmartPointer<vtkVolume> m_prop;
  vtkSmartPointer<vtkRenderWindow> m_window;
  int m_stillMultiSamples = 0;
  double m_raySpacing = 0;  // of the last frame drawn
  vtkSmartPointer<vtkRenderer> m_renderer;
  vtkSmartPointer<vtkWindowToImageFilter> m_grabber;
};

std::unique_ptr<hostmodules::VolumeSampler> makeSampler(std::shared_ptr<const SeriesVolume> v) {
  return std::make_unique<Sampler>(std::move(v));
}

std::unique_ptr<hostmodules::VolumeScene> makeScene(std::shared_ptr<const SeriesVolume> v,
                                                    bool ct) {
  return std::make_unique<Scene>(std::move(v), ct);
}

qint64 gradientBytes() {
  return SharedGradients::bytesHeld();
}

const hostmodules::VtkModule kModule{hostmodules::kVtkModuleVersion, &makeSampler, &splinePoints,
                                     &makeScene, &gradientBytes};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* CORVIAHOST_VTK_MODULE_ENTRY() {
  return &kModule;
}
