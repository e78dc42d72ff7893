// One image of a DICOM file: its values, window and picture. Files are read by the DICOM module
// (libcorviahost_dicom.so, loaded on first use).
#include "host/DCMPix.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "DicomModules.h"

std::vector<std::unique_ptr<DCMPix>> DCMPix::loadFile(const QString& path, QString* error) {
  QString why;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&why);
  if (!dicom) {
    if (error) *error = path + QStringLiteral(": ") + why;
    return {};
  }
  std::vector<hostmodules::PixelFrame> frames = dicom->loadPixels(path, error);
  std::vector<std::unique_ptr<DCMPix>> result;
  result.reserve(frames.size());
  for (hostmodules::PixelFrame& f : frames) {
    std::unique_ptr<DCMPix> pix(new DCMPix);
    pix->m_srcFile = std::move(f.srcFile);
    pix->m_frame = f.frame;
    pix->m_width = f.width;
    pix->m_height = f.height;
    pix->m_rgb = f.rgb;
    pix->m_inverted = f.inverted;
    pix->m_spacingX = f.spacingX;
    pix->m_spacingY = f.spacingY;
    pix->m_sliceLocation = f.sliceLocation;
    pix->m_sliceThickness = f.sliceThickness;
    pix->m_origin = f.origin;
    pix->m_orientation = f.orientation;
    pix->m_hasOrientation = f.hasOrientation;
    pix->m_instanceNumber = f.instanceNumber;
    pix->m_sopInstanceUID = std::move(f.sopInstanceUID);
    pix->m_seriesInstanceUID = std::move(f.seriesInstanceUID);
    pix->m_studyInstanceUID = std::move(f.studyInstanceUID);
    pix->m_patientName = std::move(f.patientName);
    pix->m_seriesDescription = std::move(f.seriesDescription);
    pix->m_modality = std::move(f.modality);
    pix->m_bodyPartExamined = std::move(f.bodyPartExamined);
    pix->m_values = std::move(f.values);
    pix->m_rgbImage = std::move(f.rgbImage);
    pix->m_min = f.min;
    pix->m_max = f.max;
    pix->m_savedWL = pix->m_wl = f.windowCenter;
    pix->m_savedWW = pix->m_ww = f.windowWidth;
    result.push_back(std::move(pix));
  }
  return result;
}

float DCMPix::getPixelValue(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return m_values[static_cast<size_t>(y) * m_width + x];
}

void DCMPix::changeWLWW(double wl, double ww) {
  if (!std::isfinite(wl) || !std::isfinite(ww)) return;
  m_wl = wl;
  m_ww = std::max(1.0, ww);
}

QImage DCMPix::image() const {
  if (m_rgb) return m_rgbImage;
  QImage img(m_width, m_height, QImage::Format_Grayscale8);
  // The linear VOI function: values at or below c - 0.5 - (w - 1) / 2 are black, at or above
  // c - 0.5 + (w - 1) / 2 white.
  const double c = m_wl - 0.5, w = std::max(1.0, m_ww - 1.0);
  for (int y = 0; y < m_height; ++y) {
    uchar* line = img.scanLine(y);
    const float* src = m_values.data() + static_cast<size_t>(y) * m_width;
    for (int x = 0; x < m_width; ++x) {
      double f = (src[x] - c) / w + 0.5;
      f = std::clamp(f, 0.0, 1.0);
      const int v = static_cast<int>(std::lround(f * 255));
      line[x] = static_cast<uchar>(m_inverted ? 255 - v : v);
    }
  }
  return img;
}
