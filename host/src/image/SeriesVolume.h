#pragma once
// A series of parallel slices as one volume, for the reformatting and 3D viewers.
//
// Voxel (i, j, k) is column i and row j of slice k; its centre lies at
// origin + i*spacing[0]*axes[0] + j*spacing[1]*axes[1] + k*spacing[2]*axes[2] in patient
// coordinates (millimetres). axes[0] is the row direction of the images, axes[1] their column
// direction and axes[2] = axes[0] x axes[1]; the slices are sorted along axes[2]. "Local"
// coordinates are millimetres along the three axes from the first voxel's centre.
// Immutable once built; shared between the viewers of one series.

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "VolumeGeometry.h"

class DCMPix;

class SeriesVolume {
 public:
  // Volumes beyond this many bytes of voxel values are refused.
  static constexpr long long kMaxBytes = 1LL << 30;

  // The volume of `images` (one series, any order). Null, with `error` set to a sentence for the
  // user, when the series cannot be reformatted: fewer than two images, colour images, images
  // without orientation, position or pixel spacing, images of different sizes, spacings or
  // orientations, slices unevenly spaced or tilted (gantry tilt), or more than kMaxBytes.
  static std::shared_ptr<const SeriesVolume> fromImages(const QList<DCMPix*>& images,
                                                        QString* error = nullptr);

  ~SeriesVolume();

  std::array<int, 3> dims{};
  std::array<double, 3> spacing{};
  hostgeom::Vec3 origin;
  std::array<hostgeom::Vec3, 3> axes;
  std::vector<float> values;  // i fastest, then j, then k
  float minValue = 0, maxValue = 0;

  // The patient, study, series and window of the computed images (a 1 x 1 image of the series).
  const DCMPix& like() const { return *m_like; }

  hostgeom::Vec3 toLocal(const hostgeom::Vec3& patient) const {
    const hostgeom::Vec3 d = patient - origin;
    return {dot(d, axes[0]), dot(d, axes[1]), dot(d, axes[2])};
  }
  hostgeom::Vec3 directionToLocal(const hostgeom::Vec3& d) const {
    return {dot(d, axes[0]), dot(d, axes[1]), dot(d, axes[2])};
  }
  hostgeom::Vec3 toPatient(const hostgeom::Vec3& local) const {
    return origin + axes[0] * local.x + axes[1] * local.y + axes[2] * local.z;
  }
  // The centre of the volume, and its eight corner voxel centres, in patient coordinates.
  hostgeom::Vec3 center() const;
  std::array<hostgeom::Vec3, 8> corners() const;
  double minSpacing() const;

 private:
  SeriesVolume();
  std::unique_ptr<DCMPix> m_like;
};
