// One image of a DICOM file: its values, window and picture. Files are read by the DICOM module
// (libcorviahost_dicom.so, loaded on first use) into a store of values (SeriesReading.h).
#include "host/DCMPix.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "PixelStore.h"
#include "SeriesReading.h"
#include "host/DicomImage.h"

namespace {
std::vector<std::unique_ptr<DCMPix>> load(const QString& path, const DicomImageIdentity* stored,
                                          QString* error) {
  SeriesReader reader(1);
  QString why;
  if (!reader.readFile(path, &why, stored)) {
    if (error) *error = why;
    return {};
  }
  return reader.takeImages();
}
}  // namespace

std::vector<std::unique_ptr<DCMPix>> DCMPix::loadFile(const QString& path, QString* error) {
  return load(path, nullptr, error);
}

std::vector<std::unique_ptr<DCMPix>> DCMPix::loadStoredImage(const DicomImage& record,
                                                             QString* error) {
  const DicomImageIdentity stored = record.identity();
  return load(record.completePathResolved(), &stored, error);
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
  ww = std::max(minimumWindowWidth(), ww);
  if (wl == m_wl && ww == m_ww) return;
  m_wl = wl;
  m_ww = ww;
  m_showsVoiLut = false;
}

void DCMPix::resetWindow() {
  m_wl = m_savedWL;
  m_ww = m_savedWW;
  m_showsVoiLut = true;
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
  // Every type of value is taken as the float it stands for.
  const auto paint = [&](const auto& grey) {
    const auto draw = [&](const auto* values) {
      for (int y = 0; y < m_height; ++y) {
        uchar* line = img.scanLine(y);
        const auto* src = values + static_cast<size_t>(y) * m_width;
        for (int x = 0; x < m_width; ++x) {
          const int v = grey(double(float(src[x])));
          line[x] = static_cast<uchar>(m_inverted ? 255 - v : v);
        }
      }
    };
    if (stored())
      withSamples(m_store->type(), m_store->at(m_offset), draw);
    else
      draw(m_values.data());
  };
  if (showsVOILUT()) {
    const DCMPixVOILUT& lut = *m_voiLut;
    std::vector<uchar> greys(lut.entries.size());
    for (size_t i = 0; i < greys.size(); ++i) greys[i] = uchar(lut.grey(i));
    paint([&](double v) { return int(greys[lut.indexOf(v)]); });
  } else if (m_voiFunction == DCMPixVOIFunction::Sigmoid) {
    // The sigmoid: 1 / (1 + exp(-4 (v - c) / w)) of the grey scale.
    const double c = m_wl, w = m_ww > 0 ? m_ww : 1;
    paint([&](double v) { return int(std::lround(255.0 / (1.0 + std::exp(-4.0 * (v - c) / w)))); });
  } else {
    // The linear VOI function: values at or below c - 0.5 - (w - 1) / 2 are black, above
    // c - 0.5 + (w - 1) / 2 white; an exact window shows c - w / 2 black and c + w / 2 white.
    const bool exact = m_exactWindow || m_voiFunction == DCMPixVOIFunction::LinearExact;
    const double c = exact ? m_wl : m_wl - 0.5;
    if (!exact && m_ww <= 1) {
      // Its narrowest window, 1 wide, is a threshold: two values a step apart (a mask of 0 and
      // 1) show black and white.
      paint([&](double v) { return v <= c ? 0 : 255; });
      return img;
    }
    const double w = m_exactWindow ? std::max(minimumWindowWidth(), m_ww)
                     : exact       ? (m_ww > 0 ? m_ww : 1)
                                   : m_ww - 1.0;
    paint([&](double v) {
      return static_cast<int>(std::lround(std::clamp((v - c) / w + 0.5, 0.0, 1.0) * 255));
    });
  }
  return img;
}
