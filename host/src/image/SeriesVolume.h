#pragma once
// A series of parallel slices as one volume, for the reformatting and 3D viewers.
//
// Voxel (i, j, k) is column i and row j of slice k; its centre lies at
// origin + i*spacing[0]*axes[0] + j*spacing[1]*axes[1] + k*spacing[2]*axes[2] in patient
// coordinates (millimetres). axes[0] is the row direction of the images, axes[1] their column
// direction and axes[2] = axes[0] x axes[1]; the slices are sorted along axes[2]. "Local"
// coordinates are millimetres along the three axes from the first voxel's centre.
//
// The voxels are the values of the series' images where the 2D viewer holds them (its store,
// PixelStore.h), in their type: whole values in 16 (or 8) bits as stored, others as floats; each
// voxel is the float its type gives. Immutable once made; shared between the viewers of a series.

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "VolumeGeometry.h"
#include "host/DCMPixValues.h"

class DCMPix;
class PixelStore;

class SeriesVolume {
 public:
  // The volume of `images` (one series, any order): on the images' own values when they lie in
  // one store in slice order, else on a copy. Null, with `error` set to a sentence for the user,
  // when the series cannot be reformatted: fewer than two images, colour images, images without
  // orientation, position or pixel spacing, images of different sizes, spacings or
  // orientations, two images at one position, slices unevenly spaced or tilted (gantry tilt), or
  // a copy that would take more memory than PixelStore::memoryLimit.
  static std::shared_ptr<const SeriesVolume> fromImages(const QList<DCMPix*>& images,
                                                        QString* error = nullptr);
  // The same for images just read, whose store nothing else uses yet (SeriesReader::finish):
  // the store's slices are put in slice order in place, so the volume uses the images' values.
  // `slicesMissing` tells whether the refusal is one that slices left out of `images` would
  // make too (fewer than two, unevenly spaced).
  static std::shared_ptr<const SeriesVolume> arrangeImages(const QList<DCMPix*>& images,
                                                           QString* error = nullptr,
                                                           bool* slicesMissing = nullptr);

  ~SeriesVolume();

  std::array<int, 3> dims{};
  std::array<double, 3> spacing{};
  hostgeom::Vec3 origin;
  std::array<hostgeom::Vec3, 3> axes;
  float minValue = 0, maxValue = 0;

  // The voxels, i fastest, then j, then k, in their type.
  DCMPixSampleType type() const { return m_type; }
  const void* data() const { return m_data; }
  size_t voxelCount() const { return size_t(dims[0]) * size_t(dims[1]) * size_t(dims[2]); }
  qint64 bytes() const { return qint64(voxelCount() * bytesPerSample(m_type)); }
  float valueAt(size_t index) const {
    return withSamples(m_type, m_data, [index](const auto* p) { return float(p[index]); });
  }
  // Whether the voxels are the images' own values (no copy).
  bool sharesImageValues() const { return m_shared; }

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
  static std::shared_ptr<SeriesVolume> layout(const QList<DCMPix*>& images,
                                              std::vector<DCMPix*>* sorted, QString* error,
                                              bool* slicesMissing = nullptr);
  bool copyFrom(const std::vector<DCMPix*>& sorted, QString* error);
  std::unique_ptr<DCMPix> m_like;
  std::shared_ptr<const PixelStore> m_store;
  const void* m_data = nullptr;
  DCMPixSampleType m_type = DCMPixSampleType::Float32;
  bool m_shared = false;
};
