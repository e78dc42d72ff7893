#pragma once
// The shorthand both map geometries are written in: an outline closed from its edges and a
// cubic Hermite edge.

#include <QPointF>
#include <initializer_list>

#include "kit/Path.h"

namespace psr::mappieces {

inline kit::Path out(std::initializer_list<kit::Path> edges, bool dropClosingLine = false) {
  return kit::Path::closedOutline(edges, dropClosingLine);
}

inline kit::Path hermite(QPointF a, QPointF da, QPointF b, QPointF db) {
  return kit::Path::hermite(a, da, b, db);
}

}  // namespace psr::mappieces
