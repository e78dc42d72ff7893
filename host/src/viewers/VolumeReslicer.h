#pragma once
// Sampling of a series volume on planes and along curved paths (VTK inside, in the late-loaded
// VTK module; no VTK here). Neither needs a display. Main thread only for one reslicer (it keeps
// VTK pipeline objects); separate reslicers may run on separate threads.

#include <memory>
#include <optional>
#include <vector>

#include "SeriesVolume.h"
#include "VolumeGeometry.h"
#include "host/DCMPix.h"

namespace hostgeom {

// A grid of sample points on a plane: pixel (i, j) (column i, row j) has its centre at
// origin + i * spacingX * row + j * spacingY * column (patient millimetres).
struct PlaneGrid {
  Vec3 origin;
  Vec3 row{1, 0, 0}, column{0, 1, 0};
  int width = 0, height = 0;
  double spacingX = 1, spacingY = 1;
  Vec3 normal() const { return cross(row, column); }
  Vec3 pointAt(double i, double j) const {
    return origin + row * (i * spacingX) + column * (j * spacingY);
  }
};

// A path resampled at equal steps of arc length, with a rotation-minimising frame at each
// sample: `tangents` along the path, `normals` and `binormals` (= tangent x normal) across it.
struct PathSamples {
  std::vector<Vec3> points, tangents, normals, binormals;
  double step = 1;
  double length = 0;
  int count() const { return int(points.size()); }
};

}  // namespace hostgeom

class VolumeReslicer {
 public:
  explicit VolumeReslicer(std::shared_ptr<const SeriesVolume> volume);
  ~VolumeReslicer();
  VolumeReslicer(const VolumeReslicer&) = delete;
  VolumeReslicer& operator=(const VolumeReslicer&) = delete;

  // Whether the VTK module that samples can be loaded (it is, by this call); `why` says why not.
  // Without it a reslicer samples the volume's lowest value everywhere and samplePath gives
  // nothing for three points or more.
  static bool available(QString* why = nullptr);

  const SeriesVolume& volume() const { return *m_volume; }
  const std::shared_ptr<const SeriesVolume>& sharedVolume() const { return m_volume; }

  // Linear samples of the volume at the grid's pixels, row by row; the volume's lowest value
  // outside it.
  DCMPixValues reslice(const hostgeom::PlaneGrid& grid);

  // The spline through `points` (patient millimetres; consecutive points closer than 0.01 mm
  // count once), resampled every `step` mm. The first frame's normal is `lateral` made
  // perpendicular to the path (any perpendicular when `lateral` runs along it). Nothing when
  // fewer than two distinct points remain.
  static std::optional<hostgeom::PathSamples> samplePath(const std::vector<hostgeom::Vec3>& points,
                                                         double step,
                                                         const hostgeom::Vec3& lateral);

  // Straightened reformation: row r is sample r, column c lies (c - (width - 1) / 2) * step
  // along the sample's normal.
  DCMPixValues straightened(const hostgeom::PathSamples& path, int width) const;

  // Stretched reformation along the fixed direction `lateral`: rows every `step` of the path's
  // length seen across `lateral` (its projection on the plane perpendicular to it), columns
  // every `step` along `lateral`, centred on the path's extent along it, so the path keeps
  // its bends along `lateral`. `rowOfSample[k]` is the row of path sample k.
  struct Stretched {
    DCMPixValues values;
    int width = 0, height = 0;
    std::vector<int> rowOfSample;
    std::vector<double> columnOfSample;  // where the path crosses each sample's row
  };
  Stretched stretched(const hostgeom::PathSamples& path, const hostgeom::Vec3& lateral,
                      int width) const;

  // Linear samples at arbitrary patient points (several threads for large counts).
  void sample(const hostgeom::Vec3* points, size_t count, float* out) const;

 private:
  struct Impl;
  std::shared_ptr<const SeriesVolume> m_volume;
  std::unique_ptr<Impl> d;
};
