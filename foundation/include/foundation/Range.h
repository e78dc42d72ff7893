#pragma once
// A span of consecutive indexes: `location` and `length`, both counted in the container's own
// units (list elements, UTF-16 code units).

#include <QtGlobal>

namespace n2 {

struct Range {
  qsizetype location = 0;
  qsizetype length = 0;

  qsizetype end() const { return location + length; }
  friend bool operator==(const Range&, const Range&) = default;
};

}  // namespace n2
