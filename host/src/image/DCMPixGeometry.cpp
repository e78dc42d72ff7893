// DCMPix's place in the patient: what the plug-ins convert pixel points and patient points with.
#include "host/DCMPix.h"

void DCMPix::orientation(float out[9]) const {
  const ImagePlaneGeometry g = planeGeometry();
  for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(g.orientation[i]);
}

ImagePlaneGeometry DCMPix::planeGeometry() const {
  ImagePlaneGeometry g;
  g.origin = m_origin;
  const auto& o = m_orientation;
  // The third row is the cross product of the row and column directions, the plane's normal: rows
  // (1,0,0) and (0,1,0) give (0,0,1).
  const double nx = o[1] * o[5] - o[2] * o[4], ny = o[2] * o[3] - o[0] * o[5],
               nz = o[0] * o[4] - o[1] * o[3];
  g.orientation = {o[0], o[1], o[2], o[3], o[4], o[5], nx, ny, nz};
  // Without pixel spacing, the spacing fields keep ImagePlaneGeometry's defaults.
  if (hasPixelSpacing()) {
    g.spacingX = m_spacingX;
    g.spacingY = m_spacingY;
  }
  g.width = m_width;
  g.height = m_height;
  return g;
}

// Each conversion builds the plane geometry anew from the current fields.
void DCMPix::convertPixX(float x, float y, float out[3]) const {
  planeGeometry().convertPixX(x, y, out);
}

void DCMPix::convertDICOMCoords(const float in[3], float out[3]) const {
  planeGeometry().convertDICOMCoords(in, out);
}

QRectF DCMPix::contentFrameRect() const {
  // The content frame is in pixels, from the image's top-left corner.
  return QRectF(0, 0, m_width, m_height);
}
