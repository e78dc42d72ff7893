// Plane and curved reformations of a series volume. The sampling and the path splines are VTK's,
// in the VTK module (HostModules.h), loaded by the first reslicer.
#include "VolumeReslicer.h"

#include <algorithm>
#include <cmath>

#include "HostModules.h"
#include "HostWorkers.h"

using hostgeom::PathSamples;
using hostgeom::PlaneGrid;
using hostgeom::Vec3;

namespace {

// Linear interpolation of the volume's values at local points, as the VTK module's interpolator
// takes them (clamped at the border; a point more than a hair outside the voxel centres gets the
// volume's lowest value), written out here so that the curved reformations call no function
// through a pointer per sample. `T` is the type of the voxels, each taken as the float it gives.
template <class T>
class LinearSampler {
 public:
  LinearSampler(const SeriesVolume& v, const T* values)
      : m_values(values),
        m_out(v.minValue),
        m_strideY(size_t(v.dims[0])),
        m_strideZ(size_t(v.dims[0]) * size_t(v.dims[1])) {
    for (int a = 0; a < 3; ++a) {
      m_spacing[a] = v.spacing[a];
      m_last[a] = v.dims[a] - 1;
    }
  }

  float operator()(const Vec3& local) const {
    int i0[3], i1[3];
    double f[3];
    const double p[3] = {local.x, local.y, local.z};
    for (int a = 0; a < 3; ++a) {
      const double x = p[a] / m_spacing[a];
      // Also refuses NaN.
      if (!(x >= -kTolerance && x <= m_last[a] + kTolerance)) return m_out;
      // The floor is taken a hair up, so that a point on a voxel centre (up to rounding) counts
      // as that voxel's; after adding a large whole number (which makes the cast a floor), as
      // VTK does, so that the fraction is rounded as VTK rounds it.
      const double shifted = x + (kFloorOffset + kTolerance);
      const long long whole = static_cast<long long>(shifted);
      f[a] = shifted - double(whole);
      const int i = int(whole - static_cast<long long>(kFloorOffset));
      i0[a] = std::clamp(i, 0, m_last[a]);
      i1[a] = std::clamp(i + (f[a] != 0), 0, m_last[a]);
    }
    const double rx = 1 - f[0], ry = 1 - f[1], rz = 1 - f[2];
    const double ryrz = ry * rz, ryfz = ry * f[2], fyrz = f[1] * rz, fyfz = f[1] * f[2];
    const size_t y0 = size_t(i0[1]) * m_strideY, y1 = size_t(i1[1]) * m_strideY;
    const size_t z0 = size_t(i0[2]) * m_strideZ, z1 = size_t(i1[2]) * m_strideZ;
    const T* a = m_values + i0[0];
    const T* b = m_values + i1[0];
    const auto at = [](const T* p, size_t i) { return double(float(p[i])); };
    const double value = rx * (ryrz * at(a, y0 + z0) + ryfz * at(a, y0 + z1) +
                               fyrz * at(a, y1 + z0) + fyfz * at(a, y1 + z1)) +
                         f[0] * (ryrz * at(b, y0 + z0) + ryfz * at(b, y0 + z1) +
                                 fyrz * at(b, y1 + z0) + fyfz * at(b, y1 + z1));
    return float(value);
  }

 private:
  // In voxels (VTK's tolerance for the same test).
  static constexpr double kTolerance = 7.62939453125e-06;
  static constexpr double kFloorOffset = 103079215104.0;  // 3 * 2^35
  const T* m_values;
  float m_out;
  size_t m_strideY, m_strideZ;
  double m_spacing[3];
  int m_last[3];
};

// Below this many samples a call stays on the calling thread.
constexpr size_t kSamplesPerPart = 16384;

}  // namespace

struct VolumeReslicer::Impl {
  std::unique_ptr<hostmodules::VolumeSampler> sampler;  // null without the VTK module
};

bool VolumeReslicer::available(QString* why) {
  return hostmodules::vtkModule(why) != nullptr;
}

VolumeReslicer::VolumeReslicer(std::shared_ptr<const SeriesVolume> volume)
    : m_volume(std::move(volume)), d(std::make_unique<Impl>()) {
  if (const hostmodules::VtkModule* vtk = hostmodules::vtkModule())
    d->sampler = vtk->makeSampler(m_volume);
}

VolumeReslicer::~VolumeReslicer() = default;

DCMPixValues VolumeReslicer::reslice(const PlaneGrid& grid) {
  DCMPixValues out;
  if (grid.width <= 0 || grid.height <= 0) return out;
  const SeriesVolume& v = *m_volume;
  if (!d->sampler) {
    out.assign(size_t(grid.width) * size_t(grid.height), v.minValue);
    return out;
  }
  // Every value is written by the sampler (the lowest value outside the volume).
  out.resize(size_t(grid.width) * size_t(grid.height));
  const Vec3 u = v.directionToLocal(hostgeom::normalized(grid.row));
  const Vec3 w = v.directionToLocal(hostgeom::normalized(grid.column));
  d->sampler->reslice(v.toLocal(grid.origin), u, w, grid.width, grid.height, grid.spacingX,
                      grid.spacingY, out.data());
  return out;
}

void VolumeReslicer::sample(const Vec3* points, size_t count, float* out) const {
  const SeriesVolume& v = *m_volume;
  if (!d->sampler) {
    std::fill(out, out + count, v.minValue);
    return;
  }
  withSamples(v.type(), v.data(), [&](const auto* voxels) {
    const LinearSampler sampler(v, voxels);
    // On the host's kept worker threads (no thread is made per call).
    hostworkers::parallelFor(count, kSamplesPerPart, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) out[i] = sampler(v.toLocal(points[i]));
    });
  });
}

std::optional<PathSamples> VolumeReslicer::samplePath(const std::vector<Vec3>& input, double step,
                                                      const Vec3& lateral) {
  if (!(step > 0)) return std::nullopt;
  std::vector<Vec3> pts;
  for (const Vec3& p : input) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    if (!pts.empty() && hostgeom::norm(p - pts.back()) < 0.01) continue;
    pts.push_back(p);
  }
  if (pts.size() < 2) return std::nullopt;

  // A dense polyline on the spline, then equal arc-length steps along it.
  double chord = 0;
  for (size_t i = 1; i < pts.size(); ++i) chord += hostgeom::norm(pts[i] - pts[i - 1]);
  std::vector<Vec3> dense;
  if (pts.size() == 2) {
    dense = pts;
  } else {
    const hostmodules::VtkModule* vtk = hostmodules::vtkModule();
    if (!vtk) return std::nullopt;
    dense = vtk->splinePoints(pts, std::clamp(int(chord * 8), 64, 40000));
  }
  std::vector<double> cumulative(dense.size(), 0.0);
  for (size_t i = 1; i < dense.size(); ++i)
    cumulative[i] = cumulative[i - 1] + hostgeom::norm(dense[i] - dense[i - 1]);
  const double length = cumulative.back();
  if (!(length > 0.01)) return std::nullopt;

  PathSamples s;
  s.step = step;
  s.length = length;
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
  if (s.points.size() < 2) s.points.push_back(dense.back());

  // Tangents by central differences.
  const size_t n = s.points.size();
  s.tangents.resize(n);
  for (size_t k = 0; k < n; ++k) {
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
  for (size_t k = 0; k < n; ++k) s.binormals[k] = cross(s.tangents[k], s.normals[k]);
  return s;
}

DCMPixValues VolumeReslicer::straightened(const PathSamples& path, int width) const {
  const int height = path.count();
  const SeriesVolume& v = *m_volume;
  DCMPixValues out(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), v.minValue);
  if (!d->sampler || out.empty()) return out;
  const double c0 = (width - 1) / 2.0;
  withSamples(v.type(), v.data(), [&](const auto* voxels) {
    const LinearSampler sampler(v, voxels);
    // Row by row on the host's kept worker threads, each point made where it is sampled.
    const size_t rowsPerPart = std::max<size_t>(1, kSamplesPerPart / size_t(width));
    hostworkers::parallelFor(size_t(height), rowsPerPart, [&](size_t first, size_t end) {
      for (size_t r = first; r < end; ++r) {
        const Vec3 p = path.points[r], n = path.normals[r];
        float* row = out.data() + r * size_t(width);
        for (int c = 0; c < width; ++c) row[c] = sampler(v.toLocal(p + n * ((c - c0) * path.step)));
      }
    });
  });
  return out;
}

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
    s.columnOfSample[size_t(j)] = c0 + (dot(path.points[size_t(j)], lateral) - middle) / path.step;
  }
  return s;
}
