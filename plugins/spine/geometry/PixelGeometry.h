#pragma once
// Conversions between one image's pixel points (ROI points) and patient points, and the test
// that tells an axial image. Patient points carry single precision, as the host's conversion
// gives them. Pure functions of the image's geometry (DCMPix::planeGeometry); any thread.

#include <QPointF>

#include "IntervertebralPlane.h"
#include "host/ImagePlaneGeometry.h"

namespace vertalign {

// The patient point of a pixel point of `image`.
Point3D Point3DFromNSPoint(const ImagePlaneGeometry& image, const QPointF& pixel);

// The pixel point of a patient point; for a point off the image's plane, that of its
// projection onto the plane.
QPointF NSPointFromPoint3D(const ImagePlaneGeometry& image, const Point3D& point);

// YES for an axial slice: the image normal's largest component (absolute value, single
// precision) is z and above 0.2. Ties go to sagittal (x), then coronal (y); a zero or undefined
// normal is not axial. `orientation` holds row, column and normal.
bool isAxial(const float orientation[9]);
bool isAxial(const ImagePlaneGeometry& image);

}  // namespace vertalign
