#pragma once
// The one rule a spine labelling keeps, wherever it comes from: a line or polygon just drawn, a
// point of the construction dragged, a labelling about to be saved, one read back from the study.
//
// A labelling is its intervertebral planes from the head down: points on the spine, each with the
// unit normal of the spine's course there. Its levels are named by distances to these planes (on
// the axial slices) and by the stretches between them (on the sagittal and coronal images), so
// it can name levels only when
//   1. its course, the polyline through the points, runs toward the feet along the body: each
//      step at most 60 degrees off the patient's feet direction (-z), so that it goes down the
//      body rather than across it (the steepest step of a strongly lordotic spine, from L4-L5
//      to L5-S1, leans about 45 degrees). Height alone does not tell it: a line drawn across the
//      spine that slopes a little downward loses height at every step, yet its planes stand
//      along the spine and every axial slice gets the same name;
//   2. each plane cuts across the course: its normal at most 45 degrees off the course's
//      direction at its point (the chord between its neighbours; at an end, the end step). A
//      lone plane (a region with one plane name) has no course but its normal, which is then
//      held against the feet direction as a step is;
//   3. each plane cuts the course once, in order: every point before it lies on its head side,
//      every point after it on its foot side;
//   4. no two planes meet within the spine: nowhere closer to the course than the mean step
//      between the points (a vertebra's height, about its depth). There two discs would overlap
//      and the level names flip. Planes of a curved spine always meet somewhere on the concave
//      side: a lordotic lumbar curve's planes meet 10 to 20 cm behind the spine, outside it (yet
//      often inside a wide field of view, which is why the field is not the bound);
//   5. every point lies inside the images it was drawn on: the images of a series one of whose
//      slices holds all the points (the planes are drawn on one slice). Where several series'
//      slices hold them, inside one of them suffices. Given all the images the labelling may lie
//      on (a study's), points that no slice holds break the rule; given only those at hand (an
//      open viewer's), such points are not checked.
// A real lordotic lumbar spine keeps all five: its course turns by up to about 30 degrees from
// one disc to the next and by 80 from T12-L1 to L5-S1 in a strong lordosis.
//
// All geometry in double precision from the planes' single-precision values. Pure; any thread.

#include <QList>
#include <QString>
#include <optional>

#include "IntervertebralPlane.h"
#include "host/ImagePlaneGeometry.h"

namespace vertalign {

// The largest angles, in degrees, between a step of the course and the feet direction, and
// between a plane's normal and the course.
constexpr double kMaximumCourseTiltDegrees = 60.0;
constexpr double kMaximumPlaneTiltDegrees = 45.0;

// The box a series of parallel images covers, in the frame of its first image: from the outer
// corner along the row and the column over the image's size, and across the slices' planes.
class ImageVolume {
 public:
  // The volume of `images` (one series, in any order); std::nullopt for none, or for an image
  // without a size.
  static std::optional<ImageVolume> ofImages(const QList<ImagePlaneGeometry>& images);

  // Whether one slice's plane holds every point (within a hundredth of a millimetre).
  bool holdsOnOneSlice(const QList<Point3D>& points) const;
  // Whether `point` lies inside the box (within a hundredth of a millimetre).
  bool contains(const Point3D& point) const;

 private:
  // Row, column, normal; from the first image's outer corner; millimetres.
  double m_axes[3][3] = {};
  double m_corner[3] = {};
  double m_width = 0, m_height = 0;
  QList<double> m_slices;  // each slice's offset along the normal
  // The point in the box's frame: along the row, down the column, along the normal.
  void local(const Point3D& p, double out[3]) const;
};

// What breaks the rule, with the planes it concerns.
struct LabellingFault {
  enum Kind {
    StepAcross,   // 1: from `first` to `second` the course does not run down along the spine
    PlaneAcross,  // 2: the plane `first` does not cut across the course
    OutOfOrder,   // 3: the plane `first` leaves the point of `second` on the wrong side
    PlanesMeet,   // 4: the planes `first` and `second` meet within the spine
    Outside,      // 5: the point of `first` lies outside the images it was drawn on
    OffImages,    // 5: no slice of all the images given holds the points
  };
  Kind kind = StepAcross;
  QString first, second;  // plane names

  // For the log and the lines that tell what of a stored state was not read (English).
  QString description() const;
};

// What the volumes given to rule 5 are.
enum class ImagesGiven {
  AtHand,  // the images at hand: a labelling that no slice of them holds is not checked
  All,     // every image the labelling may lie on: one that no slice of them holds breaks it
};

// The first rule the planes break, in the order above; std::nullopt when they keep them all.
// `drawnOn`: the volumes of the series the labelling may lie on; rule 5 checks those whose slice
// holds it, and `given` says what holds when none does. No planes keep the rule.
std::optional<LabellingFault> labellingFault(const IntervertebralPlanes& planes,
                                             const QList<ImageVolume>& drawnOn = {},
                                             ImagesGiven given = ImagesGiven::AtHand);

}  // namespace vertalign
