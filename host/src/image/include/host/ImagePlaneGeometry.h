#pragma once
// Where one image lies in the patient: the mapping between its pixel coordinates and DICOM
// patient coordinates (millimetres; x toward the patient's left, y posterior, z toward the head).
//
// Pixel coordinates are those of ROI points: pixel (i, j) covers [i, i+1) x [j, j+1), so the
// centre of the first pixel, the point (0.5, 0.5), is Image Position (Patient), and (0, 0) is
// the outer corner of the image.
//
// The conversions take and give single-precision values, as the plug-in interface does; they
// compute in double precision inside. A plain value: copy it freely, use it from any thread.

#include <QPointF>
#include <QRectF>
#include <array>

struct ImagePlaneGeometry {
  // Image Position (Patient): the centre of the first pixel.
  std::array<double, 3> origin{0, 0, 0};
  // Row direction, column direction and normal (row x column), nine values.
  std::array<double, 9> orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Millimetres per pixel along a row (x) and down a column (y). Images without a pixel spacing
  // map one pixel to one millimetre.
  double spacingX = 1, spacingY = 1;
  int width = 0, height = 0;  // pixels

  // Pixel point (x, y) to patient coordinates (out[3]).
  void convertPixX(float x, float y, float out[3]) const {
    const double u = (double(x) - 0.5) * spacingX, v = (double(y) - 0.5) * spacingY;
    for (int i = 0; i < 3; ++i)
      out[i] = static_cast<float>(origin[i] + u * orientation[i] + v * orientation[3 + i]);
  }

  // Patient coordinates to the position in the image plane in millimetres from the image's
  // corner, the pixel point (0, 0): out[0] along the row, out[1] down the column, out[2] the
  // signed distance from the plane along the normal. So (out[0] / spacingX, out[1] / spacingY)
  // is the pixel point, and for a point off the plane, that of its projection.
  void convertDICOMCoords(const float in[3], float out[3]) const {
    double d[3];
    for (int i = 0; i < 3; ++i)
      d[i] = double(in[i]) - origin[i] + 0.5 * spacingX * orientation[i] +
             0.5 * spacingY * orientation[3 + i];
    for (int axis = 0; axis < 3; ++axis) {
      const double* a = orientation.data() + 3 * axis;
      out[axis] = static_cast<float>(d[0] * a[0] + d[1] * a[1] + d[2] * a[2]);
    }
  }

  // The image content in pixel coordinates: (0, 0, width, height).
  QRectF contentFrameRect() const { return QRectF(0, 0, width, height); }
};
