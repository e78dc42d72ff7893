/*
 * Wraps the host image's conversions between pixel points and patient points, and classifies a
 * plane as axial from its normal. Pixel to patient goes through convertPixX. Patient to pixel
 * takes the in-plane millimetres from convertDICOMCoords and divides them by the pixel spacing.
 */
#include "PixelGeometry.h"

#include <cmath>

namespace vertalign {

Point3D Point3DFromNSPoint(const ImagePlaneGeometry& image, const QPointF& pixel) {
  float p[3] = {0, 0, 0};
  image.convertPixX(float(pixel.x()), float(pixel.y()), p);
  return {p[0], p[1], p[2]};
}

QPointF NSPointFromPoint3D(const ImagePlaneGeometry& image, const Point3D& point) {
  const float in[3] = {point.x, point.y, point.z};
  float mm[3] = {0, 0, 0};
  image.convertDICOMCoords(in, mm);
  return {mm[0] / image.spacingX, mm[1] / image.spacingY};
}

bool isAxial(const float orientation[9]) {
  const float a = std::fabs(orientation[6]), b = std::fabs(orientation[7]),
              c = std::fabs(orientation[8]);
  // The threshold is compared in double precision: a normal component of 0.2f counts as above.
  if (a > 0.2 && a >= b && a >= c) return false;  // sagittal
  if (b > 0.2 && b >= a && b >= c) return false;  // coronal
  return c > 0.2 && c >= a && c >= b;
}

bool isAxial(const ImagePlaneGeometry& image) {
  float o[9];
  // The orientation is narrowed to single precision first, so both overloads judge the same
  // values.
  for (int i = 0; i < 9; ++i) o[i] = float(image.orientation[size_t(i)]);
  return isAxial(o);
}

}  // namespace vertalign
