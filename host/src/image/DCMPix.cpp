// One image of a DICOM file: its values, window and picture. Files are read by the DICOM module
// (libcorviahost_dicom.so, loaded on first use) into a store of values (SeriesReading.h).
#include "host/DCMPix.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "PixelStore.h"
#include "SeriesReading.h"

std::vector<std::unique_ptr<DCMPix>> DCMPix::loadFile(const QString& path, QString* error) {
  SeriesReader reader(1);
  QString why;
  if (!reader.readFile(path, &why)) {
    if (error) *error = why;
    return {};
  }
  return reader.takeImages();
}

const DCMPixValues& DCMPix::fImage() const {
  if (stored() && m_values.empty()) {
    const size_t n = size_t(m_width) * size_t(m_height);
    m_values.resize(n);
    withSamples(m_store->type(), m_store->at(m_offset), [this, n](const auto* p) {
      for (size_t i = 0; i < n; ++i) m_values[i] = float(p[i]);
    });
  }
  return m_values;
}

float DCMPix::getPixelValue(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  const size_t i = static_cast<size_t>(y) * m_width + x;
  return stored() ? m_store->valueAt(m_offset + i) : m_values[i];
}

void DCMPix::changeWLWW(double wl, double ww) {
  if (!std::isfinite(wl) || !std::isfinite(ww)) return;
  m_wl = wl;
  m_ww = std::max(minimumWindowWidth(), ww);
}

double DCMPix::minimumWindowWidth() const {
  if (!m_exactWindow) return 1;
  // A thousandth of the values' range (of their size when they are all one value).
  const double span = double(m_max) - m_min;
  const double scale =
      span > 0 ? span : std::max({std::abs(double(m_min)), std::abs(double(m_max)), 1e-3});
  return scale / 1000;
}

QImage DCMPix::image() const {
  if (m_rgb) return m_rgbImage;
  QImage img(m_width, m_height, QImage::Format_Grayscale8);
  // The linear VOI function: values at or below c - 0.5 - (w - 1) / 2 are black, at or above
  // c - 0.5 + (w - 1) / 2 white; an exact window shows c - w / 2 black and c + w / 2 white.
  // Every type of value is taken as the float it stands for.
  const double c = m_exactWindow ? m_wl : m_wl - 0.5;
  const double w = m_exactWindow ? std::max(minimumWindowWidth(), m_ww) : std::max(1.0, m_ww - 1.0);
  const auto draw = [&](const auto* values) {
    for (int y = 0; y < m_height; ++y) {
      uchar* line = img.scanLine(y);
      const auto* src = values + static_cast<size_t>(y) * m_width;
      for (int x = 0; x < m_width; ++x) {
        double f = (double(float(src[x])) - c) / w + 0.5;
        f = std::clamp(f, 0.0, 1.0);
        const int v = static_cast<int>(std::lround(f * 255));
        line[x] = static_cast<uchar>(m_inverted ? 255 - v : v);
      }
    }
  };
  if (stored())
    withSamples(m_store->type(), m_store->at(m_offset), draw);
  else
    draw(m_values.data());
  return img;
}
