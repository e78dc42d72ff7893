#pragma once
// Holds a painting composed by a kit::LayerCache against the same painting done directly: every
// pixel within the tolerance, and the same to the bit off the layers' edges, that is wherever
// each kept layer is transparent, or opaque on the pixel and all around it (no antialiased edge
// or translucent paint of a layer over another layer's pixels; a partly covered pixel's alpha
// may round up to opaque, but it lies next to one that is not).
//
// `composed` and `direct` are the two target images (same size); the cache painted its layers
// with their origin at `origin` of the target. Pure function; any thread.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "kit/LayerCache.h"

namespace kit::testing {

struct LayerComparison {
  int differing = 0;         // pixels that differ at all
  int largest = 0;           // the largest difference of a channel, 0..255
  int differingOffEdge = 0;  // differing pixels off every kept layer's edges
  QRect extent;              // where the differing pixels lie (target pixels)

  // Within `tolerance` levels everywhere, and identical off the layers' edges.
  bool acceptable(int tolerance = 3) const { return largest <= tolerance && differingOffEdge == 0; }
  // For failure messages.
  QString describe() const;
};

LayerComparison compareComposedWithDirect(const QImage& composed, const QImage& direct,
                                          const LayerCache& cache, QPoint origin = {});

}  // namespace kit::testing
