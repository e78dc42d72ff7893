// Stored labellings are read from a study's structured report: any bytes may arrive. Holds what
// comes out to the reader's promises: regions in range, planes only with the region and setting
// whose table names them, unit normals, finite coordinates, and a state that reads back the same
// once written (read in part alike, but for keys stored twice, which a write stores once).

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "LevelTables.h"
#include "SavedState.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    n2::setLogSink([](const QString&) {});
    return true;
  }();
  (void)quiet;
  using namespace vertalign;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QStringList unread;
  const std::optional<SavedState> state = SavedStateCodec::decode(bytes, nullptr, &unread);
  if (!state) return 0;
  if (state->anatomicalRegion && (*state->anatomicalRegion < -1 || *state->anatomicalRegion > 2))
    __builtin_trap();
  if (state->intervertebralPlanes) {
    if (!state->anatomicalRegion || !state->additionalVertebra) __builtin_trap();
    const RegionTables tables =
        RegionTables::forRegion(*state->anatomicalRegion, *state->additionalVertebra);
    if (state->intervertebralPlanes->size() > tables.planeNames.size()) __builtin_trap();
    for (qsizetype i = 0; i < state->intervertebralPlanes->size(); ++i)
      if (state->intervertebralPlanes->at(i).name != tables.planeNames[i]) __builtin_trap();
    for (const IntervertebralPlane& p : *state->intervertebralPlanes) {
      const Point3D v = p.vector;
      const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
      if (!std::isfinite(p.point.x + p.point.y + p.point.z) || std::abs(length - 1) > 1e-5)
        __builtin_trap();
    }
  }
  QStringList unreadAgain;
  const std::optional<SavedState> again =
      SavedStateCodec::decode(SavedStateCodec::encode(*state), nullptr, &unreadAgain);
  if (!again || !(*again == *state)) __builtin_trap();
  // A key stored twice is read in part once: the state written back holds it once. (A state of
  // which nothing was read writes as the empty state, which is whole.)
  n2::PropertyListReading reading;
  if (!n2::PropertyList::fromXml(bytes, nullptr, &reading))
    n2::PropertyList::fromXml(bytes.chopped(1), nullptr, &reading);
  for (const QString& line : reading.repeatedKeyLines({{SavedState::kPlanesKey, "plane"}}))
    unread.removeOne(line);
  if (unread.isEmpty() != unreadAgain.isEmpty() && !state->isEmpty()) __builtin_trap();
  return 0;
}
