#pragma once
// The level name of an axial slice: the disc ("L3-L4") or the vertebra ("L3") that the slice
// passes through, found from the intervertebral planes.
//
// Every plane is measured from where the labelling's course (the polyline through the plane
// points) crosses the slice: the last crossing down the course. The plane nearest to that point
// (the earlier on a tie) and its neighbour on the slice's side decide: within a third of their
// spacing from a plane, that plane's name; in the middle third, the vertebra between them.
// A slice beyond the course's ends is measured from the foot on the slice of the plane point
// nearest to it, and named from that end plane and its neighbour: within a third of their
// spacing the end plane's name, up to two thirds the vertebra beyond it (the region's upper or
// lower name), farther nothing, and nothing either once it lies past the neighbour plane too
// (the two lean into each other there). A single plane names every slice.
//
// So the names of a series of slices follow the course down: for every labelling that keeps the
// labelling rule (LabellingRule.h), consecutive slices that the course runs down through are
// named in head-to-foot order, each name one unbroken run. (Measured from a point of the slice
// away from the spine, such as its centre, planes tilted with a leaning course would be nearest
// out of turn.)
//
// Geometry in single precision, thresholds compared in double. Pure; any thread.

#include <QString>
#include <optional>

#include "IntervertebralPlane.h"
#include "LevelTables.h"
#include "host/ImagePlaneGeometry.h"

namespace vertalign {

// The name for the slice through `onSlice` (any point of it) with normal `sliceNormal`;
// std::nullopt when the slice gets none (no planes, too far beyond the ends, or a name past the
// region's tables).
std::optional<QString> nameForSlice(const Point3D& onSlice, const Point3D& sliceNormal,
                                    const IntervertebralPlanes& planes, const RegionTables& tables);

// The same for an image: its plane (through its centre) and its normal.
std::optional<QString> nameForSlice(const ImagePlaneGeometry& slice,
                                    const IntervertebralPlanes& planes, const RegionTables& tables);

}  // namespace vertalign
