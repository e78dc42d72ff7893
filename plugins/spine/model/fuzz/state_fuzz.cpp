// Stored labellings are read from a study's structured report: any bytes may arrive. Reads them
// through the window's own load sequence (the codec, then the labelling rule on the planes) and
// holds what comes out to the reader's promises: regions in range, planes only with the region
// and setting whose table names them, unit normals, finite coordinates, planes that keep the
// labelling rule, no state of which nothing was read, and a state that reads back the same once
// written (read in part alike, but for keys stored twice, which a write stores once).

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "LabellingRule.h"
#include "LevelTables.h"
#include "SavedStateLoading.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"

namespace {

// The rule as the window holds it against stored planes, but for the images (the fuzzer has no
// study): every part that needs none.
std::optional<vertalign::PlanesFault> rule(const vertalign::IntervertebralPlanes& planes) {
  if (const auto fault = vertalign::labellingFault(planes))
    return vertalign::PlanesFault{fault->description(), {}};
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    n2::setLogSink([](const QString&) {});
    return true;
  }();
  (void)quiet;
  using namespace vertalign;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const LoadedState loaded = loadSavedState(bytes, rule);
  if (!loaded.state) return 0;
  const SavedState& state = *loaded.state;
  if (!loaded.unread.isEmpty() && state.isEmpty()) __builtin_trap();
  if (state.anatomicalRegion && (*state.anatomicalRegion < -1 || *state.anatomicalRegion > 2))
    __builtin_trap();
  if (state.intervertebralPlanes) {
    if (!state.anatomicalRegion || !state.additionalVertebra) __builtin_trap();
    const RegionTables tables =
        RegionTables::forRegion(*state.anatomicalRegion, *state.additionalVertebra);
    if (state.intervertebralPlanes->size() > tables.planeNames.size()) __builtin_trap();
    for (qsizetype i = 0; i < state.intervertebralPlanes->size(); ++i)
      if (state.intervertebralPlanes->at(i).name != tables.planeNames[i]) __builtin_trap();
    for (const IntervertebralPlane& p : *state.intervertebralPlanes) {
      const Point3D v = p.vector;
      const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
      if (!std::isfinite(p.point.x + p.point.y + p.point.z) || std::abs(length - 1) > 1e-5)
        __builtin_trap();
    }
    if (rule(*state.intervertebralPlanes)) __builtin_trap();
  }
  const LoadedState again = loadSavedState(SavedStateCodec::encode(state), rule);
  if (!again.state || !(*again.state == state)) __builtin_trap();
  // A key stored twice is read in part once: the state written back holds it once.
  n2::PropertyListReading reading;
  if (!n2::PropertyList::fromXml(bytes, nullptr, &reading))
    n2::PropertyList::fromXml(bytes.chopped(1), nullptr, &reading);
  QStringList unread = loaded.unread;
  for (const QString& line : reading.repeatedKeyLines({{SavedState::kPlanesKey, "plane"}}))
    unread.removeOne(line);
  if (unread.isEmpty() != again.unread.isEmpty() && !state.isEmpty()) __builtin_trap();
  return 0;
}
