#pragma once
// Reads the stored form of one lesion or stent back into an indicator. The saved state comes
// from a file in the study, so it is outside input: only these values are taken; a value that is
// missing or cannot be used is logged and kept in the indicator as not read (unreadValues, to be
// written back with the next save), the indicator keeping its default, which means "not set",
// for that value:
//   "type"                a whole number 0..3                      (default 0, "Undetermined")
//   "stenosis"            a whole number 0..5                      (default 5, "Undetermined":
//                                                                   a lost grade never reads as
//                                                                   a benign one)
//   "length"              a finite number of 0 or more, in mm      (default 0, no length)
//   "earlierBandsStenosis" the grade again while it is as recorded under the earlier bands
//                         (CASRLesion::kStoredEarlierBandsKey); read only from a state of the
//                         current bands, and only when it equals the grade read
//   "segmentName"         a text naming one of `segments`          (default none)
//   "representationFrame" "{{x, y}, {width, height}}", four finite numbers; taken only when
//                         the segment was found (default: the marker's default position)
// A stent takes only the last two. Unknown keys are logged and carried back unchanged. A
// "segmentName" of "" is an indicator on no segment; a missing "length" a lesion without one.
//
// Main thread only (indicators are QObjects of the GUI thread).

#include <QList>
#include <QVariant>
#include <memory>

namespace casr {

class CASRLesion;
class CASRSegment;
class CASRStent;

class CASRStoredIndicatorReader {
 public:
  // The bands of the saved state a lesion comes from. Every grade of a state saved before the
  // current bands is as recorded under the earlier ones; in a later state only the grades stored
  // with their mark are.
  enum class StateBands { Earlier, Current };

  // A lesion from `stored`; nullptr (logged) when `stored` is not a dictionary. The segment is
  // the first of `segments`, in their order, whose name matches.
  static std::unique_ptr<CASRLesion> readLesion(const QVariant& stored,
                                                const QList<CASRSegment*>& segments,
                                                StateBands bands = StateBands::Current);
  static std::unique_ptr<CASRStent> readStent(const QVariant& stored,
                                              const QList<CASRSegment*>& segments);
};

}  // namespace casr
