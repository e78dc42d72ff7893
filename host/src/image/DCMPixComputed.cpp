// Images the viewer computes itself (reformations), as opposed to images read from files.
#include <algorithm>

#include "host/DCMPix.h"

std::unique_ptr<DCMPix> DCMPix::computedImage(const DCMPix& like, int width, int height,
                                              DCMPixValues values, const ComputedGeometry& g) {
  // Returns null unless both sides are positive and `values` holds exactly width × height samples
  // (3 × 2 needs 6); this also keeps minmax_element below off an empty range.
  if (width <= 0 || height <= 0 || values.size() != size_t(width) * size_t(height)) return nullptr;
  std::unique_ptr<DCMPix> pix(new DCMPix);
  pix->m_width = width;
  pix->m_height = height;
  // Spacing is kept only when both sides are positive; otherwise both become 0, so a half-known
  // spacing never reaches measurements.
  pix->m_spacingX = g.spacingX > 0 && g.spacingY > 0 ? g.spacingX : 0;
  pix->m_spacingY = g.spacingX > 0 && g.spacingY > 0 ? g.spacingY : 0;
  pix->m_hasOrientation = g.oriented;
  // Without orientation, origin and orientation keep the defaults of a new DCMPix.
  if (g.oriented) {
    pix->m_origin = g.origin;
    pix->m_orientation = g.orientation;
  }
  pix->m_sliceLocation = g.sliceLocation;
  pix->m_sliceThickness = g.sliceThickness;
  pix->m_inverted = like.m_inverted;
  // The computed image is no instance of any file, so it gets no SOP instance UID; series, study,
  // patient and modality come from `like`.
  pix->m_sopInstanceUID.clear();
  pix->m_seriesInstanceUID = like.m_seriesInstanceUID;
  pix->m_studyInstanceUID = like.m_studyInstanceUID;
  pix->m_patientName = like.m_patientName;
  pix->m_seriesDescription = like.m_seriesDescription;
  pix->m_modality = like.m_modality;
  pix->m_values = std::move(values);
  // The range comes from the new values themselves, not from `like`, while the window below is
  // copied.
  const auto [lo, hi] = std::minmax_element(pix->m_values.begin(), pix->m_values.end());
  pix->m_min = *lo;
  pix->m_max = *hi;
  pix->m_savedWL = like.m_savedWL;
  pix->m_savedWW = like.m_savedWW;
  pix->m_wl = like.m_wl;
  pix->m_ww = like.m_ww;
  pix->m_exactWindow = like.m_exactWindow;
  // Shown as the series is: through its VOI function, or its VOI LUT while it shows that.
  pix->m_voiFunction = like.m_voiFunction;
  pix->m_voiLut = like.m_voiLut;
  pix->m_showsVoiLut = like.m_showsVoiLut;
  return pix;
}
