#include "ReformationSources.h"

#include <algorithm>
#include <cmath>

#include "ROILists.h"
#include "host/DCMView.h"
#include "host/NotificationCenter.h"
#include "host/ROI.h"

using hostgeom::PlaneGrid;
using hostgeom::Vec3;

namespace {

DCMPix::ComputedGeometry planeGeometry(const PlaneGrid& g, double offset, double thickness) {
  DCMPix::ComputedGeometry geometry;
  geometry.spacingX = g.spacingX;
  geometry.spacingY = g.spacingY;
  geometry.oriented = true;
  geometry.origin = {g.origin.x, g.origin.y, g.origin.z};
  geometry.orientation = {g.row.x, g.row.y, g.row.z, g.column.x, g.column.y, g.column.z};
  geometry.sliceLocation = offset;
  geometry.sliceThickness = thickness;
  return geometry;
}

}  // namespace

// ---- ReformationSource ----

ReformationSource::ReformationSource(DicomStudy* study, std::shared_ptr<VolumeReslicer> reslicer,
                                     QObject* parent)
    : QObject(parent), m_study(study), m_reslicer(std::move(reslicer)) {
  m_wl = m_reslicer->volume().like().wl();
  m_ww = m_reslicer->volume().like().ww();
}

ReformationSource::~ReformationSource() {
  // The ROIs go before the images they measure, without notices (as a closing viewer's do).
  for (const QList<ROI*>& list : m_rois)
    for (ROI* roi : list) {
      disconnect(roi, nullptr, this, nullptr);
      delete roi;
    }
  m_rois.clear();
}

DCMPix* ReformationSource::imageAt(int index) {
  if (index < 0 || index >= m_count) return nullptr;
  auto it = m_images.find(index);
  if (it != m_images.end()) return it->second.get();
  std::unique_ptr<DCMPix> pix = compute(index);
  if (!pix) return nullptr;
  pix->changeWLWW(m_wl, m_ww);
  // Keep the images that carry ROIs; the others only until another one is computed.
  for (auto k = m_images.begin(); k != m_images.end();)
    k = m_rois.value(k->first).isEmpty() ? m_images.erase(k) : std::next(k);
  return (m_images[index] = std::move(pix)).get();
}

std::unique_ptr<DCMPix> ReformationSource::takeImage(int index) {
  // An image that carries ROIs stays: they point at it.
  if (!m_rois.value(index).isEmpty() || !imageAt(index)) return nullptr;
  auto it = m_images.find(index);
  std::unique_ptr<DCMPix> pix = std::move(it->second);
  m_images.erase(it);
  return pix;
}

void ReformationSource::adoptImage(int index, std::unique_ptr<DCMPix> pix) {
  if (!pix || index < 0 || index >= m_count || m_images.count(index)) return;
  pix->changeWLWW(m_wl, m_ww);
  m_images[index] = std::move(pix);
}

QList<DCMPix*> ReformationSource::pixList() const {
  QList<DCMPix*> list;
  for (const auto& [index, pix] : m_images) list.append(pix.get());
  return list;
}

bool ReformationSource::addROI(ROI* roi, int index) {
  return roilists::add(this, m_rois, m_view, roi, index);
}

void ReformationSource::deleteROI(ROI* roi) {
  roilists::remove(m_rois, m_view, roi);
}

void ReformationSource::setWLWW(double wl, double ww) {
  m_wl = wl;
  m_ww = ww;
  for (auto& [index, pix] : m_images) pix->changeWLWW(wl, ww);
}

void ReformationSource::reset(int count) {
  QList<ROI*> all;
  for (const QList<ROI*>& list : m_rois) all += list;
  for (ROI* roi : all) deleteROI(roi);
  m_rois = QList<QList<ROI*>>(std::max(0, count));
  m_images.clear();
  m_count = std::max(0, count);
  ++m_generation;
  if (m_view) m_view->imagesChanged();
}

std::unique_ptr<DCMPix> ReformationSource::makeImage(
    int width, int height, DCMPixValues values, const DCMPix::ComputedGeometry& geometry) const {
  return DCMPix::computedImage(volume().like(), width, height, std::move(values), geometry);
}

// ---- PlaneStackSource ----

namespace {

// The volume axis `d` runs along (either way), -1 when it runs along none.
int volumeAxisAlong(const SeriesVolume& v, const Vec3& d) {
  for (int a = 0; a < 3; ++a)
    if (std::abs(dot(d, v.axes[size_t(a)])) > 1 - 1e-9) return a;
  return -1;
}

}  // namespace

int PlaneStackSource::setPlanes(const Vec3& row, const Vec3& column, const Vec3& through) {
  m_row = hostgeom::normalized(row);
  m_column = hostgeom::normalized(column - m_row * dot(column, m_row));
  const Vec3 n = normal();
  const SeriesVolume& v = volume();
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const Vec3& c : v.corners()) {
    const double d[3] = {dot(c, m_row), dot(c, m_column), dot(c, n)};
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], d[i]);
      hi[i] = std::max(hi[i], d[i]);
    }
  }
  // Planes across a volume axis lie on its voxel centres, one a voxel, the first and last on the
  // volume's faces (the corners are voxel centres): the acquisition plane's are the slices. The
  // plane through `through` is the nearest of them. Other planes are one finest voxel spacing
  // apart, the one through `through` among them.
  const int normalAxis = volumeAxisAlong(v, n);
  m_step = normalAxis >= 0 ? v.spacing[size_t(normalAxis)] : v.minSpacing();
  const double wanted = std::clamp(dot(through, n), lo[2], hi[2]);
  int count = 0;
  if (normalAxis >= 0) {
    count = v.dims[size_t(normalAxis)];
    m_referenceIndex = std::clamp(int(std::lround((wanted - lo[2]) / m_step)), 0, count - 1);
    m_reference = lo[2] + m_referenceIndex * m_step;
  } else {
    m_reference = wanted;
    m_referenceIndex = int(std::floor((m_reference - lo[2]) / m_step + 1e-6));
    count = m_referenceIndex + int(std::floor((hi[2] - m_reference) / m_step + 1e-6)) + 1;
  }
  // The pixels: in a plane spanned by two volume axes, their voxels (one pixel a voxel centre,
  // as the slices are); else square ones of the finest voxel spacing. At most 1024 a side.
  constexpr int kMaxSide = 1024;
  const int rowAxis = volumeAxisAlong(v, m_row), columnAxis = volumeAxisAlong(v, m_column);
  const bool onVoxels = normalAxis >= 0 && rowAxis >= 0 && columnAxis >= 0;
  m_spacingX = onVoxels ? v.spacing[size_t(rowAxis)] : v.minSpacing();
  m_spacingY = onVoxels ? v.spacing[size_t(columnAxis)] : v.minSpacing();
  if (!onVoxels) {
    m_spacingX = m_spacingY =
        std::max({m_spacingX, (hi[0] - lo[0]) / (kMaxSide - 1), (hi[1] - lo[1]) / (kMaxSide - 1)});
  } else {
    m_spacingX = std::max(m_spacingX, (hi[0] - lo[0]) / (kMaxSide - 1));
    m_spacingY = std::max(m_spacingY, (hi[1] - lo[1]) / (kMaxSide - 1));
  }
  m_minRow = lo[0];
  m_minColumn = lo[1];
  m_width = int(std::floor((hi[0] - lo[0]) / m_spacingX + 1e-6)) + 1;
  m_height = int(std::floor((hi[1] - lo[1]) / m_spacingY + 1e-6)) + 1;
  reset(count);
  return m_referenceIndex;
}

int PlaneStackSource::indexOfOffset(double offset) const {
  const int i = m_referenceIndex + int(std::lround((offset - m_reference) / m_step));
  return std::clamp(i, 0, std::max(0, imageCount() - 1));
}

PlaneGrid PlaneStackSource::gridAt(int index) const {
  PlaneGrid g;
  g.row = m_row;
  g.column = m_column;
  g.width = m_width;
  g.height = m_height;
  g.spacingX = m_spacingX;
  g.spacingY = m_spacingY;
  g.origin = m_row * m_minRow + m_column * m_minColumn + normal() * offsetOf(index);
  return g;
}

std::unique_ptr<DCMPix> PlaneStackSource::compute(int index) {
  const PlaneGrid g = gridAt(index);
  return makeImage(g.width, g.height, reslicer().reslice(g),
                   planeGeometry(g, offsetOf(index), m_step));
}

// ---- CurvedSource ----

CurvedSource::CurvedSource(bool stretched, DicomStudy* study,
                           std::shared_ptr<VolumeReslicer> reslicer, QObject* parent)
    : ReformationSource(study, std::move(reslicer), parent), m_stretched(stretched) {}

void CurvedSource::setPath(std::shared_ptr<const CurvedPath> path) {
  m_path = std::move(path);
  m_rowOfSample.clear();
  m_layoutKnown = false;
  reset(m_path ? 1 : 0);
}

void CurvedSource::ensureLayout() {
  if (!m_layoutKnown && m_path) imageAt(0);
}

double CurvedSource::rowOfSample(int k) {
  if (!m_path || k < 0 || k >= m_path->samples.count()) return -1;
  if (!m_stretched) return k;
  ensureLayout();
  return size_t(k) < m_rowOfSample.size() ? m_rowOfSample[size_t(k)] : -1;
}

int CurvedSource::sampleAtRow(double row) {
  if (!m_path) return -1;
  const int n = m_path->samples.count();
  if (!m_stretched) return std::clamp(int(std::lround(row)), 0, n - 1);
  ensureLayout();
  int best = 0;
  for (int k = 0; k < n && size_t(k) < m_rowOfSample.size(); ++k)
    if (std::abs(m_rowOfSample[size_t(k)] - row) < std::abs(m_rowOfSample[size_t(best)] - row))
      best = k;
  return best;
}

std::unique_ptr<DCMPix> CurvedSource::compute(int) {
  if (!m_path) return nullptr;
  const hostgeom::PathSamples& s = m_path->samples;
  const int margin = int(std::ceil(kHalfWidth / s.step));
  DCMPix::ComputedGeometry geometry;
  geometry.spacingX = geometry.spacingY = s.step;
  if (m_stretched) {
    // Wide enough for the path's excursion along the lateral direction, plus the margin.
    double lo = 1e300, hi = -1e300;
    const Vec3 lateral = hostgeom::normalized(m_path->lateral);
    for (const Vec3& p : s.points) {
      lo = std::min(lo, dot(p, lateral));
      hi = std::max(hi, dot(p, lateral));
    }
    const int width = int(std::ceil((hi - lo) / s.step)) + 2 * margin + 1;
    VolumeReslicer::Stretched out = reslicer().stretched(s, lateral, width);
    if (out.values.empty()) return nullptr;
    m_rowOfSample = out.rowOfSample;
    m_layoutKnown = true;
    return makeImage(out.width, out.height, std::move(out.values), geometry);
  }
  m_layoutKnown = true;
  const int width = 2 * margin + 1;
  return makeImage(width, s.count(), reslicer().straightened(s, width), geometry);
}

// ---- PathPlaneSource ----

void PathPlaneSource::setPath(std::shared_ptr<const CurvedPath> path) {
  m_path = std::move(path);
  reset(m_path ? m_path->samples.count() : 0);
}

PlaneGrid PathPlaneSource::gridAt(int index) const {
  PlaneGrid g;
  if (!m_path || index < 0 || index >= m_path->samples.count()) return g;
  const hostgeom::PathSamples& s = m_path->samples;
  // Rows along the normal, columns against the binormal: for a path running to the feet with
  // its normal to the patient's left, the plane looks like an axial image.
  g.row = s.normals[size_t(index)];
  g.column = -s.binormals[size_t(index)];
  g.width = g.height = kPixels;
  g.spacingX = g.spacingY = kFieldOfView / kPixels;
  const double half = (kPixels - 1) / 2.0 * g.spacingX;
  g.origin = s.points[size_t(index)] - g.row * half - g.column * half;
  return g;
}

std::unique_ptr<DCMPix> PathPlaneSource::compute(int index) {
  const PlaneGrid g = gridAt(index);
  if (g.width == 0) return nullptr;
  return makeImage(g.width, g.height, reslicer().reslice(g),
                   planeGeometry(g, index * m_path->samples.step, m_path->samples.step));
}

#include "moc_ReformationSources.cpp"
