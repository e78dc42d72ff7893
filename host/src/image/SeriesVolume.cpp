#include "SeriesVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/DCMPix.h"

using hostgeom::Vec3;

namespace {

Vec3 vec(const double* p) {
  return {p[0], p[1], p[2]};
}

QString refusal(const QString& why) {
  return QStringLiteral("This series cannot be reformatted: %1").arg(why);
}

}  // namespace

SeriesVolume::SeriesVolume() = default;
SeriesVolume::~SeriesVolume() = default;

std::shared_ptr<const SeriesVolume> SeriesVolume::fromImages(const QList<DCMPix*>& images,
                                                             QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = refusal(why);
    return std::shared_ptr<const SeriesVolume>();
  };
  if (images.size() < 2) return fail(QStringLiteral("it has fewer than two images."));
  const DCMPix* first = images.front();
  for (const DCMPix* pix : images) {
    if (pix->isRGB()) return fail(QStringLiteral("its images are in colour."));
    if (!pix->hasOrientation())
      return fail(QStringLiteral("its images have no orientation (Image Orientation Patient)."));
    if (!pix->hasPixelSpacing()) return fail(QStringLiteral("its images have no pixel spacing."));
    if (pix->width() != first->width() || pix->height() != first->height())
      return fail(QStringLiteral("its images have different sizes."));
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
  if (hostgeom::norm(normal) < 0.5 || std::abs(dot(row, column)) > 1e-3)
    return fail(QStringLiteral("its image orientation is not valid."));

  const qint64 bytes =
      qint64(first->width()) * first->height() * images.size() * qint64(sizeof(float));
  if (bytes > kMaxBytes)
    return fail(QStringLiteral("it would need %1 MiB of memory, more than the 1 GiB allowed.")
                    .arg(bytes >> 20));

  // Slices in order along the normal.
  QList<const DCMPix*> sorted(images.begin(), images.end());
  auto position = [](const DCMPix* p) { return Vec3{p->originX(), p->originY(), p->originZ()}; };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const DCMPix* a, const DCMPix* b) {
    return dot(position(a), normal) < dot(position(b), normal);
  });
  const Vec3 p0 = position(sorted.front());
  const double total = dot(position(sorted.back()) - p0, normal);
  const double gap = total / double(sorted.size() - 1);
  if (!(gap > 1e-3)) return fail(QStringLiteral("several images lie at the same position."));
  const double tolerance = std::max(0.01, 0.01 * gap);
  for (qsizetype k = 0; k < sorted.size(); ++k) {
    const Vec3 d = position(sorted[k]) - p0;
    const double along = dot(d, normal);
    if (std::abs(along - gap * double(k)) > tolerance)
      return fail(QStringLiteral("its slices are unevenly spaced."));
    const Vec3 across = d - normal * along;
    if (hostgeom::norm(across) > std::max(0.05, 0.005 * std::abs(along)))
      return fail(QStringLiteral("its slices are tilted (gantry tilt)."));
  }

  std::shared_ptr<SeriesVolume> v(new SeriesVolume);
  v->dims = {first->width(), first->height(), int(sorted.size())};
  v->spacing = {first->pixelSpacingX(), first->pixelSpacingY(), gap};
  v->origin = p0;
  v->axes = {row, column, normal};
  const size_t perSlice = size_t(first->width()) * first->height();
  v->values.resize(perSlice * sorted.size());
  for (qsizetype k = 0; k < sorted.size(); ++k)
    std::memcpy(v->values.data() + perSlice * size_t(k), sorted[k]->fImage().data(),
                perSlice * sizeof(float));
  const auto [lo, hi] = std::minmax_element(v->values.begin(), v->values.end());
  v->minValue = *lo;
  v->maxValue = *hi;
  DCMPix::ComputedGeometry g;
  g.spacingX = v->spacing[0];
  g.spacingY = v->spacing[1];
  v->m_like = DCMPix::computedImage(*first, 1, 1, {0.0f}, g);
  return v;
}

Vec3 SeriesVolume::center() const {
  return toPatient({spacing[0] * (dims[0] - 1) / 2.0, spacing[1] * (dims[1] - 1) / 2.0,
                    spacing[2] * (dims[2] - 1) / 2.0});
}

std::array<Vec3, 8> SeriesVolume::corners() const {
  std::array<Vec3, 8> c;
  for (int n = 0; n < 8; ++n)
    c[n] = toPatient({(n & 1) ? spacing[0] * (dims[0] - 1) : 0.0,
                      (n & 2) ? spacing[1] * (dims[1] - 1) : 0.0,
                      (n & 4) ? spacing[2] * (dims[2] - 1) : 0.0});
  return c;
}

double SeriesVolume::minSpacing() const {
  return std::min({spacing[0], spacing[1], spacing[2]});
}
