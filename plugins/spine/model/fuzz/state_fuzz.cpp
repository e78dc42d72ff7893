// Stored labellings are read from a study's structured report: any bytes may arrive. Decodes
// them against every region and setting, and holds what comes out to the reader's promises:
// regions in range, unit normals, finite coordinates, no more planes than names, and a state
// that reads back the same once written.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "LevelTables.h"
#include "SavedState.h"
#include "foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    n2::setLogSink([](const QString&) {});
    return true;
  }();
  (void)quiet;
  using namespace vertalign;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (qint64 region : {-1LL, 0LL, 1LL, 2LL, 7LL}) {
    const bool additional = region % 2 == 0;
    const std::optional<SavedState> state = SavedStateCodec::decode(bytes, region, additional);
    if (!state) continue;
    if (state->anatomicalRegion && (*state->anatomicalRegion < -1 || *state->anatomicalRegion > 2))
      __builtin_trap();
    if (state->intervertebralPlanes) {
      const RegionTables tables = RegionTables::forRegion(
          state->anatomicalRegion.value_or(region), state->additionalVertebra.value_or(additional));
      if (state->intervertebralPlanes->size() > tables.planeNames.size()) __builtin_trap();
      for (const IntervertebralPlane& p : *state->intervertebralPlanes) {
        const Point3D v = p.vector;
        const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        if (!std::isfinite(p.point.x + p.point.y + p.point.z) || std::abs(length - 1) > 1e-5)
          __builtin_trap();
      }
    }
    const std::optional<SavedState> again =
        SavedStateCodec::decode(SavedStateCodec::encode(*state), region, additional);
    if (!again || !(*again == *state)) __builtin_trap();
  }
  return 0;
}
