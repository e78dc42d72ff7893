// Plane and curved reformations of a series volume with VTK (vtkImageReslice for planes,
// vtkParametricSpline for paths, vtkImageInterpolator for curved sampling).
#include "VolumeReslicer.h"

#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImageInterpolator.h>
#include <vtkImageReslice.h>
#include <vtkNew.h>
#include <vtkParametricSpline.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

using hostgeom::PathSamples;
using hostgeom::PlaneGrid;
using hostgeom::Vec3;

namespace {

// The volume as VTK image data in local coordinates (origin at the first voxel, axes along
// the volume's own), sharing the volume's values without a copy.
vtkSmartPointer<vtkImageData> wrap(const SeriesVolume& v) {
  auto scalars = vtkSmartPointer<vtkFloatArray>::New();
  // VTK reads the array and never writes it; 1 = the array does not own the memory.
  scalars->SetArray(const_cast<float*>(v.values.data()), vtkIdType(v.values.size()), 1);
  scalars->SetNumberOfComponents(1);
  auto image = vtkSmartPointer<vtkImageData>::New();
  // The origin is the first voxel, so callers must convert patient positions with toLocal before
  // sampling.
  image->SetDimensions(v.dims[0], v.dims[1], v.dims[2]);
  image->SetSpacing(v.spacing[0], v.spacing[1], v.spacing[2]);
  image->SetOrigin(0, 0, 0);
  image->GetPointData()->SetScalars(scalars);
  return image;
}

}  // namespace

// One reslice filter and one interpolator per reslicer, both reading the same wrapped image.
struct VolumeReslicer::Impl {
  vtkSmartPointer<vtkImageData> image;
  vtkNew<vtkImageReslice> reslice;
  vtkNew<vtkImageInterpolator> interpolator;
};

VolumeReslicer::VolumeReslicer(std::shared_ptr<const SeriesVolume> volume)
    : m_volume(std::move(volume)), d(std::make_unique<Impl>()) {
  // The wrapped image points into the volume's values, so the volume must outlive it; m_volume
  // holds the shared pointer that keeps it alive.
  d->image = wrap(*m_volume);
  d->reslice->SetInputData(d->image);
  d->reslice->SetInterpolationModeToLinear();
  d->reslice->SetOutputDimensionality(2);
  d->reslice->SetOutputScalarType(VTK_FLOAT);
  // Points outside the volume take its minimum value, in both the reslice and the sampled paths.
  d->reslice->SetBackgroundLevel(m_volume->minValue);
  // Keeps the output exactly at the extent asked for below.
  d->reslice->AutoCropOutputOff();
  d->interpolator->SetInterpolationModeToLinear();
  d->interpolator->SetOutValue(m_volume->minValue);
  d->interpolator->Initialize(d->image);
  d->interpolator->Update();
}

VolumeReslicer::~VolumeReslicer() = default;

// Reconfigures the one shared reslice filter on every call; an empty grid gives an empty vector.
std::vector<float> VolumeReslicer::reslice(const PlaneGrid& grid) {
  std::vector<float> out;
  if (grid.width <= 0 || grid.height <= 0) return out;
  const SeriesVolume& v = *m_volume;
  // Grid directions become local axes and the normal is their cross product, so output pixel (i,
  // j) lies at origin + i·spacingX·row + j·spacingY·column.
  const Vec3 u = v.directionToLocal(hostgeom::normalized(grid.row));
  const Vec3 w = v.directionToLocal(hostgeom::normalized(grid.column));
  const Vec3 n = cross(u, w);
  const Vec3 o = v.toLocal(grid.origin);
  const double x[3] = {u.x, u.y, u.z}, y[3] = {w.x, w.y, w.z}, z[3] = {n.x, n.y, n.z};
  d->reslice->SetResliceAxesDirectionCosines(x, y, z);
  d->reslice->SetResliceAxesOrigin(o.x, o.y, o.z);
  d->reslice->SetOutputOrigin(0, 0, 0);
  d->reslice->SetOutputSpacing(grid.spacingX, grid.spacingY, 1);
  d->reslice->SetOutputExtent(0, grid.width - 1, 0, grid.height - 1, 0, 0);
  d->reslice->Update();
  vtkImageData* result = d->reslice->GetOutput();
  const size_t n2 = size_t(grid.width) * size_t(grid.height);
  out.resize(n2);
  // If VTK returns no data or a size that differs from the grid, the image is filled with the
  // minimum value instead.
  if (result && result->GetPointData()->GetScalars() && size_t(result->GetNumberOfPoints()) == n2) {
    std::memcpy(out.data(), result->GetScalarPointer(), n2 * sizeof(float));
  } else {
    std::fill(out.begin(), out.end(), v.minValue);
  }
  return out;
}

// Points are in patient coordinates; out must have room for count floats.
void VolumeReslicer::sample(const Vec3* points, size_t count, float* out) const {
  const SeriesVolume& v = *m_volume;
  vtkImageInterpolator* interp = d->interpolator;
  auto work = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const Vec3 l = v.toLocal(points[i]);
      const double p[3] = {l.x, l.y, l.z};
      double value = v.minValue;
      interp->Interpolate(p, &value);
      out[i] = float(value);
    }
  };
  // The interpolator is read-only once updated, so the samples can be shared out.
  const unsigned threads =
      count < 20000 ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  if (threads == 1) {
    work(0, count);
    return;
  }
  std::vector<std::thread> pool;
  // For example 20001 points on 4 threads gives a chunk of 5001; the last range is cut to end at
  // 20001.
  const size_t chunk = (count + threads - 1) / threads;
  for (unsigned t = 0; t < threads; ++t) {
    const size_t begin = t * chunk, end = std::min(count, begin + chunk);
    if (begin < end) pool.emplace_back(work, begin, end);
  }
  for (std::thread& th : pool) th.join();
}

std::optional<PathSamples> VolumeReslicer::samplePath(const std::vector<Vec3>& input, double step,
                                                      const Vec3& lateral) {
  // The negated test also rejects a NaN step.
  if (!(step > 0)) return std::nullopt;
  std::vector<Vec3> pts;
  for (const Vec3& p : input) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    // Non-finite points and points closer than 0.01 to the last kept point are dropped, and at
    // least two must remain.
    if (!pts.empty() && hostgeom::norm(p - pts.back()) < 0.01) continue;
    pts.push_back(p);
  }
  if (pts.size() < 2) return std::nullopt;

  // A dense polyline on the spline, then equal arc-length steps along it.
  double chord = 0;
  for (size_t i = 1; i < pts.size(); ++i) chord += hostgeom::norm(pts[i] - pts[i - 1]);
  std::vector<Vec3> dense;
  // Two points make a straight segment, with no spline.
  if (pts.size() == 2) {
    dense = pts;
  } else {
    vtkNew<vtkPoints> vp;
    for (const Vec3& p : pts) vp->InsertNextPoint(p.x, p.y, p.z);
    vtkNew<vtkParametricSpline> spline;
    spline->SetPoints(vp);
    spline->ParameterizeByLengthOn();
    spline->ClosedOff();
    // About eight dense points per unit of chord length, within 64 to 40000 segments: a chord of
    // 100 gives 800 segments, 801 points.
    const int m = std::clamp(int(chord * 8), 64, 40000);
    dense.reserve(size_t(m) + 1);
    for (int i = 0; i <= m; ++i) {
      double u[3] = {double(i) / m, 0, 0}, pt[3], du[9];
      spline->Evaluate(u, pt, du);
      dense.push_back({pt[0], pt[1], pt[2]});
    }
  }
  std::vector<double> cumulative(dense.size(), 0.0);
  for (size_t i = 1; i < dense.size(); ++i)
    cumulative[i] = cumulative[i - 1] + hostgeom::norm(dense[i] - dense[i - 1]);
  const double length = cumulative.back();
  if (!(length > 0.01)) return std::nullopt;

  PathSamples s;
  s.step = step;
  s.length = length;
  // Length 10.5 with step 1 gives 11 samples at 0 through 10; the remaining 0.5 is not sampled.
  const int count = int(std::floor(length / step)) + 1;
  s.points.reserve(size_t(count));
  size_t seg = 1;
  for (int k = 0; k < count; ++k) {
    const double at = std::min(length, k * step);
    while (seg + 1 < dense.size() && cumulative[seg] < at) ++seg;
    const double span = cumulative[seg] - cumulative[seg - 1];
    const double t = span > 0 ? (at - cumulative[seg - 1]) / span : 0;
    s.points.push_back(dense[seg - 1] + (dense[seg] - dense[seg - 1]) * t);
  }
  // A path shorter than one step would give a single sample; its end point is added so there are
  // always at least two.
  if (s.points.size() < 2) s.points.push_back(dense.back());

  // Tangents by central differences.
  const size_t n = s.points.size();
  s.tangents.resize(n);
  for (size_t k = 0; k < n; ++k) {
    // Indices are clamped at the ends, which turns the first and last tangents into one-sided
    // differences.
    const Vec3 a = s.points[k == 0 ? 0 : k - 1], b = s.points[k + 1 < n ? k + 1 : n - 1];
    s.tangents[k] = hostgeom::normalized(b - a);
  }
  // Rotation-minimising frames by double reflection.
  Vec3 r0 = lateral - s.tangents[0] * dot(lateral, s.tangents[0]);
  if (hostgeom::norm(r0) < 1e-6) {
    const Vec3 t = s.tangents[0];
    r0 = std::abs(t.x) < 0.9 ? cross(t, Vec3{1, 0, 0}) : cross(t, Vec3{0, 1, 0});
  }
  s.normals.resize(n);
  s.normals[0] = hostgeom::normalized(r0);
  // The first reflection is across the plane bisecting the chord to the next sample; the second
  // turns the reflected tangent onto the next tangent, which carries the normal along with little
  // twist.
  for (size_t k = 0; k + 1 < n; ++k) {
    const Vec3 v1 = s.points[k + 1] - s.points[k];
    const double c1 = dot(v1, v1);
    Vec3 r = s.normals[k];
    if (c1 > 0) {
      const Vec3 rl = r - v1 * (2 / c1 * dot(v1, r));
      const Vec3 tl = s.tangents[k] - v1 * (2 / c1 * dot(v1, s.tangents[k]));
      const Vec3 v2 = s.tangents[k + 1] - tl;
      const double c2 = dot(v2, v2);
      r = c2 > 0 ? rl - v2 * (2 / c2 * dot(v2, rl)) : rl;
    }
    // Keep it exactly perpendicular and of unit length against rounding drift.
    r = r - s.tangents[k + 1] * dot(r, s.tangents[k + 1]);
    s.normals[k + 1] = hostgeom::normalized(r);
  }
  s.binormals.resize(n);
  // The binormal completes a right-handed frame from tangent and normal.
  for (size_t k = 0; k < n; ++k) s.binormals[k] = cross(s.tangents[k], s.normals[k]);
  return s;
}

std::vector<float> VolumeReslicer::straightened(const PathSamples& path, int width) const {
  const int height = path.count();
  std::vector<Vec3> points(size_t(width) * size_t(height));
  // Columns are centred on the path and spaced by the path step, so width 5 gives offsets of -2 to
  // 2 steps along the normal.
  const double c0 = (width - 1) / 2.0;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      points[size_t(r) * width + c] =
          path.points[size_t(r)] + path.normals[size_t(r)] * ((c - c0) * path.step);
  std::vector<float> out(points.size());
  sample(points.data(), points.size(), out.data());
  return out;
}

// Rows follow the path's length with its lateral part removed, and columns run along lateral,
// centred on the middle of the path's lateral range; rowOfSample and columnOfSample place each
// path sample in that image.
VolumeReslicer::Stretched VolumeReslicer::stretched(const PathSamples& path, const Vec3& lateralIn,
                                                    int width) const {
  Stretched s;
  const Vec3 lateral = hostgeom::normalized(lateralIn);
  const int n = path.count();
  if (n < 2 || hostgeom::norm(lateral) == 0) return s;
  // Length of the path seen across `lateral`, sample by sample.
  std::vector<double> seen(size_t(n), 0.0);
  double lo = dot(path.points[0], lateral), hi = lo;
  for (int k = 1; k < n; ++k) {
    const Vec3 d = path.points[size_t(k)] - path.points[size_t(k) - 1];
    // Only the part of each segment perpendicular to lateral is counted.
    seen[size_t(k)] = seen[size_t(k) - 1] + hostgeom::norm(d - lateral * dot(d, lateral));
    lo = std::min(lo, dot(path.points[size_t(k)], lateral));
    hi = std::max(hi, dot(path.points[size_t(k)], lateral));
  }
  s.width = width;
  s.height = int(std::floor(seen.back() / path.step)) + 1;
  const double middle = (lo + hi) / 2, c0 = (width - 1) / 2.0;
  std::vector<Vec3> points(size_t(width) * size_t(s.height));
  int k = 1;
  for (int r = 0; r < s.height; ++r) {
    const double at = r * path.step;
    while (k + 1 < n && seen[size_t(k)] < at) ++k;
    const double span = seen[size_t(k)] - seen[size_t(k) - 1];
    const double t = span > 0 ? std::clamp((at - seen[size_t(k) - 1]) / span, 0.0, 1.0) : 0;
    const Vec3 p =
        path.points[size_t(k) - 1] + (path.points[size_t(k)] - path.points[size_t(k) - 1]) * t;
    // The point's lateral part is removed and replaced by the column's lateral offset, so column
    // c0 sits at the middle of the range.
    const Vec3 base = p - lateral * dot(p, lateral);
    for (int c = 0; c < width; ++c)
      points[size_t(r) * width + c] = base + lateral * (middle + (c - c0) * path.step);
  }
  s.values.resize(points.size());
  sample(points.data(), points.size(), s.values.data());
  s.rowOfSample.resize(size_t(n));
  s.columnOfSample.resize(size_t(n));
  for (int j = 0; j < n; ++j) {
    s.rowOfSample[size_t(j)] =
        std::clamp(int(std::lround(seen[size_t(j)] / path.step)), 0, s.height - 1);
    // Fractional: a sample whose lateral coordinate equals the middle lands exactly on column c0.
    s.columnOfSample[size_t(j)] = c0 + (dot(path.points[size_t(j)], lateral) - middle) / path.step;
  }
  return s;
}
