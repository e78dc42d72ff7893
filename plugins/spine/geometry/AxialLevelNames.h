#pragma once
// The level name of an axial slice: the disc ("L3-L4") or the vertebra ("L3") that the slice
// passes through, found from the intervertebral planes.
//
// A slice is named from where the labelling's course (the polyline through the plane points)
// meets it: the last crossing down the course, so that it moves down the course as the slices
// do. Each end step of the course is carried on past its end point by two thirds of its length,
// as far as the vertebra beyond the end plane reaches. Between plane k and plane k + 1, within a
// third of their distances from the crossing of a plane, that plane's name; in the middle third,
// the vertebra between them. On an end step carried on, within a third of the step past the end
// point the end plane's name, up to two thirds the vertebra beyond it: above the first plane the
// region's upper name; below the last the vertebra under it, which is the region's lower name
// ("S1") only below the table's last plane. A single plane has no step: its course runs along
// its normal, a typical disc spacing (the region's average vertebra height) each way, so it
// names only the slices within two thirds of that spacing around it.
//
// A slice gets no name where it passes through no level the planes tell:
//   - the course, so carried on, does not reach it (far above, below or beside the spine);
//   - the course runs up through it or along it at its last crossing: the slice lies nearly
//     parallel to that step, or tilted past it, and cuts the spine lengthwise (a steep
//     lumbosacral step in a stack tilted the other way);
//   - another plane leans over the crossing: it must lie on the foot side of every plane above
//     it and on the head side of every plane below it, never past a plane's neighbour.
//
// So the names of a series of slices follow the course down: for every labelling that keeps the
// labelling rule (LabellingRule.h), consecutive slices are named in head-to-foot order, each name
// one unbroken run, and every named slice passes within two thirds of a step of a plane point.
// (Measured from a point of the slice away from the spine, such as its centre, planes tilted with a
// leaning course would be nearest out of turn.)
//
// Geometry in single precision, thresholds compared in double. Pure; any thread.

#include <QString>
#include <optional>

#include "IntervertebralPlane.h"
#include "LevelTables.h"
#include "host/ImagePlaneGeometry.h"

namespace vertalign {

// The name for the slice through `onSlice` (any point of it) with normal `sliceNormal`;
// std::nullopt when the slice gets none (no planes, see above, or a name past the region's
// tables).
std::optional<QString> nameForSlice(const Point3D& onSlice, const Point3D& sliceNormal,
                                    const IntervertebralPlanes& planes, const RegionTables& tables);

// The same for an image: its plane (through its centre) and its normal.
std::optional<QString> nameForSlice(const ImagePlaneGeometry& slice,
                                    const IntervertebralPlanes& planes, const RegionTables& tables);

}  // namespace vertalign
