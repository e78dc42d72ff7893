#pragma once
// The level name of an axial slice: the disc ("L3-L4") or the vertebra ("L3") that the slice
// passes through, found from the intervertebral planes.
//
// Walking the planes from the top, the reference point is the slice's centre until a segment
// between two consecutive plane points crosses the slice; from then on it is that crossing.
// The plane nearest to the reference point (the earlier on a tie) and its neighbour on the
// slice's side decide: within a third of their spacing from a plane, that plane's name; in the
// middle third, the vertebra between them. Beyond the first or the last plane, within a third
// of the spacing the end plane's name, up to two thirds the vertebra beyond it (the region's
// upper or lower name), farther nothing. A single plane names every slice.
//
// Geometry in single precision, thresholds compared in double. Pure; any thread.

#include <QString>
#include <optional>

#include "IntervertebralPlane.h"
#include "LevelTables.h"
#include "host/ImagePlaneGeometry.h"

namespace vertalign {

// The name for the slice through `centre` with normal `sliceNormal`; std::nullopt when the
// slice gets none (no planes, too far beyond the ends, or a name past the region's tables).
std::optional<QString> nameForSlice(const Point3D& centre, const Point3D& sliceNormal,
                                    const IntervertebralPlanes& planes, const RegionTables& tables);

// The same for an image: its centre (width / 2, height / 2 in pixels) and its normal.
std::optional<QString> nameForSlice(const ImagePlaneGeometry& slice,
                                    const IntervertebralPlanes& planes, const RegionTables& tables);

}  // namespace vertalign
