/*
 * Builds a SeriesVolume from a series' images. `layout` checks that every image is monochrome,
 * oriented and alike in size, spacing and orientation, sorts the images along the slice normal,
 * and derives the slice spacing from the first and last positions. It refuses images at one
 * position, uneven spacing and tilt. `fromImages` uses the images' store directly when the slices
 * already follow each other in it in slice order; otherwise `copyFrom` copies them into a new
 * store. `arrangeImages` reorders a store that holds exactly these slices in place and rewrites
 * each image's offset, falling back to `fromImages` when the slices do not tile the store.
 */
#include "SeriesVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PixelStore.h"
#include "host/DCMPix.h"

using hostgeom::Vec3;

namespace {

Vec3 vec(const double* p) {
  return {p[0], p[1], p[2]};
}

QString refusal(const QString& why) {
  return QStringLiteral("This series cannot be reformatted: %1").arg(why);
}

Vec3 position(const DCMPix* p) {
  return {p->originX(), p->originY(), p->originZ()};
}

// Two images for a sentence: their files, and their frames beyond a file's first or when they
// share one file.
QString named(const DCMPix* a, const DCMPix* b) {
  // `same` is worked out once for the pair: when both images come from one file, both are named
  // with their frame, counted from 1 (frameNo 0 is "frame 1").
  const auto one = [same = a->srcFile() == b->srcFile()](const DCMPix* p) {
    return same || p->frameNo() > 0
               ? QStringLiteral("%1, frame %2").arg(p->srcFile(), QString::number(p->frameNo() + 1))
               : p->srcFile();
  };
  return QStringLiteral("%1 and %2").arg(one(a), one(b));
}

}  // namespace

SeriesVolume::SeriesVolume() = default;
SeriesVolume::~SeriesVolume() = default;

// The checks and the geometry: `sorted` gets the images in slice order.
std::shared_ptr<SeriesVolume> SeriesVolume::layout(const QList<DCMPix*>& images,
                                                   std::vector<DCMPix*>* sorted, QString* error,
                                                   bool* slicesMissing) {
  // Reset first so that every return leaves it defined; only failForGap sets it true.
  if (slicesMissing) *slicesMissing = false;
  auto fail = [&](const QString& why) {
    if (error) *error = refusal(why);
    return std::shared_ptr<SeriesVolume>();
  };
  // What slices left out would leave as well: too few, or a gap.
  auto failForGap = [&](const QString& why) {
    if (slicesMissing) *slicesMissing = true;
    return fail(why);
  };
  // With fewer than two images there is no spacing to derive, since the gap divides by size - 1.
  if (images.size() < 2) return failForGap(QStringLiteral("it has fewer than two images."));
  const DCMPix* first = images.front();
  for (const DCMPix* pix : images) {
    if (pix->isRGB()) return fail(QStringLiteral("its images are in colour."));
    if (!pix->hasOrientation())
      return fail(QStringLiteral("its images have no orientation (Image Orientation Patient)."));
    if (!pix->hasPixelSpacing()) return fail(QStringLiteral("its images have no pixel spacing."));
    if (pix->width() != first->width() || pix->height() != first->height())
      return fail(QStringLiteral("its images have different sizes."));
    // Each image is compared with the first rather than with its neighbour, so small differences
    // cannot add up along the series.
    if (std::abs(pix->pixelSpacingX() - first->pixelSpacingX()) > 1e-4 ||
        std::abs(pix->pixelSpacingY() - first->pixelSpacingY()) > 1e-4)
      return fail(QStringLiteral("its images have different pixel spacings."));
    for (int i = 0; i < 6; ++i)
      if (std::abs(pix->orientation()[i] - first->orientation()[i]) > 1e-4)
        return fail(QStringLiteral("its images have different orientations."));
  }
  const Vec3 row = hostgeom::normalized(vec(first->orientation().data()));
  const Vec3 column = hostgeom::normalized(vec(first->orientation().data() + 3));
  const Vec3 normal = hostgeom::normalized(cross(row, column));
  // A normal shorter than 0.5 means row and column are zero or parallel (normalized leaves zero as
  // zero); the dot test requires them perpendicular within 1e-3.
  if (hostgeom::norm(normal) < 0.5 || std::abs(dot(row, column)) > 1e-3)
    return fail(QStringLiteral("its image orientation is not valid."));

  // Slices in order along the normal.
  sorted->assign(images.begin(), images.end());
  // stable_sort keeps images at equal positions in their input order, so the duplicate check below
  // names them in that order.
  std::stable_sort(sorted->begin(), sorted->end(), [&](const DCMPix* a, const DCMPix* b) {
    return dot(position(a), normal) < dot(position(b), normal);
  });
  const Vec3 p0 = position(sorted->front());
  const double total = dot(position(sorted->back()) - p0, normal);
  // The mean spacing: first slice at 0 mm and last at 9 mm along the normal with 4 images gives a
  // gap of 3 mm.
  const double gap = total / double(sorted->size() - 1);
  // Written as !(gap > 1e-3) so that a NaN gap is refused too.
  if (!(gap > 1e-3)) return fail(QStringLiteral("several images lie at the same position."));
  // At least 0.01 mm, otherwise 1% of the gap: a gap of 3 mm gives 0.03 mm.
  const double tolerance = std::max(0.01, 0.01 * gap);
  // Two images at one place are told as such: the spacing they make uneven is not the cause.
  for (size_t k = 1; k < sorted->size(); ++k) {
    const DCMPix* a = (*sorted)[k - 1];
    const DCMPix* b = (*sorted)[k];
    // Neighbours closer than min(tolerance, gap / 2) count as one position; with a gap of 3 that
    // is 0.03 mm. They are reported before the evenness check below.
    if (dot(position(b) - position(a), normal) <= std::min(tolerance, gap / 2))
      return fail(QStringLiteral("two of its images lie at one position (%1).").arg(named(a, b)));
  }
  for (size_t k = 0; k < sorted->size(); ++k) {
    const Vec3 d = position((*sorted)[k]) - p0;
    const double along = dot(d, normal);
    // Slice k must lie within tolerance of k * gap: with gap 3 and tolerance 0.03, slice 2 must
    // lie between 5.97 and 6.03 mm.
    if (std::abs(along - gap * double(k)) > tolerance)
      return failForGap(QStringLiteral("its slices are unevenly spaced."));
    const Vec3 across = d - normal * along;
    // The offset within the image plane may be at most 0.05 mm, or 0.5% of the distance along the
    // normal: 0.5 mm for a slice 100 mm from the first.
    if (hostgeom::norm(across) > std::max(0.05, 0.005 * std::abs(along)))
      return fail(QStringLiteral("its slices are tilted (gantry tilt)."));
  }

  std::shared_ptr<SeriesVolume> v(new SeriesVolume);
  v->dims = {first->width(), first->height(), int(sorted->size())};
  v->spacing = {first->pixelSpacingX(), first->pixelSpacingY(), gap};
  v->origin = p0;
  v->axes = {row, column, normal};
  v->minValue = first->minValue();
  v->maxValue = first->maxValue();
  for (const DCMPix* pix : *sorted) {
    v->minValue = std::min(v->minValue, pix->minValue());
    v->maxValue = std::max(v->maxValue, pix->maxValue());
  }
  DCMPix::ComputedGeometry g;
  g.spacingX = v->spacing[0];
  g.spacingY = v->spacing[1];
  // A 1 x 1 image carrying the first image's patient, series and window, with the volume's pixel
  // spacing, for the computed images to copy.
  v->m_like = DCMPix::computedImage(*first, 1, 1, {0.0f}, g);
  return v;
}

// The voxels copied out of the images, in the type that holds them all.
bool SeriesVolume::copyFrom(const std::vector<DCMPix*>& sorted, QString* error) {
  // Float32 unless every image is stored in one and the same type, in which case that type is kept
  // and slices are copied as raw samples.
  DCMPixSampleType type = DCMPixSampleType::Float32;
  if (sorted.front()->stored()) {
    type = sorted.front()->m_store->type();
    for (const DCMPix* pix : sorted)
      if (!pix->stored() || pix->m_store->type() != type) type = DCMPixSampleType::Float32;
  }
  // The size is checked against the limit before any store is made.
  const qint64 bytes = qint64(voxelCount() * bytesPerSample(type));
  if (bytes > PixelStore::memoryLimit()) {
    if (error)
      *error = refusal(QStringLiteral("it would need %1 of memory, more than the %2 allowed.")
                           .arg(PixelStore::describeSize(bytes),
                                PixelStore::describeSize(PixelStore::memoryLimit())));
    return false;
  }
  const size_t perSlice = size_t(dims[0]) * size_t(dims[1]);
  std::shared_ptr<PixelStore> store = PixelStore::make(type, voxelCount());
  // The volume needs all its room from offset 0, so any other offset is treated as a failure.
  if (!store || store->take(voxelCount()) != 0) {
    if (error) *error = refusal(QStringLiteral("there is no memory for its volume."));
    return false;
  }
  for (size_t k = 0; k < sorted.size(); ++k) {
    const DCMPix* pix = sorted[k];
    char* target = static_cast<char*>(store->at(perSlice * k));
    // Any mismatch has already turned `type` into Float32, so the else branch copies floats into a
    // Float32 store.
    if (pix->stored() && pix->m_store->type() == type) {
      std::memcpy(target, pix->m_store->at(pix->m_offset), perSlice * bytesPerSample(type));
    } else {
      const DCMPixValues& values = pix->fImage();
      std::memcpy(target, values.data(), perSlice * sizeof(float));
    }
  }
  m_type = type;
  m_data = store->at(0);
  m_store = std::move(store);
  // The volume owns this copy rather than sharing the images' values.
  m_shared = false;
  return true;
}

std::shared_ptr<const SeriesVolume> SeriesVolume::fromImages(const QList<DCMPix*>& images,
                                                             QString* error) {
  std::vector<DCMPix*> sorted;
  std::shared_ptr<SeriesVolume> v = layout(images, &sorted, error);
  if (!v) return nullptr;
  // The images' own values when they follow each other in one store in slice order.
  const size_t perSlice = size_t(v->dims[0]) * size_t(v->dims[1]);
  const DCMPix* first = sorted.front();
  bool inPlace = first->stored();
  // Slice k must sit at the first's offset plus k * perSlice in the same store; for 512 x 512
  // slices, slice 2 lies 524288 samples after the first.
  for (size_t k = 0; inPlace && k < sorted.size(); ++k)
    inPlace = sorted[k]->m_store == first->m_store &&
              sorted[k]->m_offset == first->m_offset + k * perSlice;
  if (inPlace) {
    v->m_store = first->m_store;
    v->m_type = first->m_store->type();
    v->m_data = first->m_store->at(first->m_offset);
    v->m_shared = true;
    return v;
  }
  if (!v->copyFrom(sorted, error)) return nullptr;
  return v;
}

std::shared_ptr<const SeriesVolume> SeriesVolume::arrangeImages(const QList<DCMPix*>& images,
                                                                QString* error,
                                                                bool* slicesMissing) {
  std::vector<DCMPix*> sorted;
  std::shared_ptr<SeriesVolume> v = layout(images, &sorted, error, slicesMissing);
  if (!v) return nullptr;
  // The store holds these slices and nothing else: put them in slice order.
  const size_t perSlice = size_t(v->dims[0]) * size_t(v->dims[1]);
  const std::shared_ptr<const PixelStore>& store = sorted.front()->m_store;
  // The store size must equal the slices alone, each slice at a multiple of perSlice, and no slot
  // may be used twice; then every slot is filled exactly once.
  bool tiles = store && store->size() == perSlice * sorted.size();
  std::vector<size_t> from;
  std::vector<bool> seen(sorted.size(), false);
  for (const DCMPix* pix : sorted) {
    if (!tiles) break;
    const size_t slot = pix->m_offset / perSlice;
    tiles =
        pix->m_store == store && pix->m_offset % perSlice == 0 && slot < seen.size() && !seen[slot];
    if (tiles) seen[slot] = true;
    // from[k] is where slice k in sorted order lies now; after arrange it lies at k * perSlice.
    from.push_back(pix->m_offset);
  }
  if (!tiles) return fromImages(images, error);
  // Nothing reads the store yet (it was just read), so it may be written.
  const_cast<PixelStore&>(*store).arrange(from, perSlice);
  for (size_t k = 0; k < sorted.size(); ++k) {
    // Each image's offset follows its slice to the new place, so the image still reads its own
    // values.
    sorted[k]->m_offset = k * perSlice;
    sorted[k]->m_values.clear();  // a copy of the values of the old place, if any
  }
  v->m_store = store;
  v->m_type = store->type();
  v->m_data = store->at(0);
  v->m_shared = true;
  return v;
}

Vec3 SeriesVolume::center() const {
  // Halfway between the first and last voxel centres along each axis: 512 columns at 0.5 mm give
  // 127.75 mm.
  return toPatient({spacing[0] * (dims[0] - 1) / 2.0, spacing[1] * (dims[1] - 1) / 2.0,
                    spacing[2] * (dims[2] - 1) / 2.0});
}

std::array<Vec3, 8> SeriesVolume::corners() const {
  std::array<Vec3, 8> c;
  // Bits 1, 2 and 4 of n pick the low or high end of each axis: n = 0 is the origin and n = 7 the
  // far corner.
  for (int n = 0; n < 8; ++n)
    c[n] = toPatient({(n & 1) ? spacing[0] * (dims[0] - 1) : 0.0,
                      (n & 2) ? spacing[1] * (dims[1] - 1) : 0.0,
                      (n & 4) ? spacing[2] * (dims[2] - 1) : 0.0});
  return c;
}

double SeriesVolume::minSpacing() const {
  return std::min({spacing[0], spacing[1], spacing[2]});
}
