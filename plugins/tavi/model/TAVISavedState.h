#pragma once
// The TAVI window's working state as the framework keeps it in the study: a flat property-list
// dictionary of the findings' dictionary forms ("AscendingAortaFinding", ...), each image view's
// transform ("<View>ImageViewTransform") and orientation texts ("<View>ImageViewOrientation"),
// the window texts stored beside their finding (choice titles, comments, typed angles) and
// "Conclusion". TAVIFindingTable names every key.
//
// The window hands its state over as a TAVIWindowState (plain values: no widget here) and gets
// one back when loading; applying it to the controls is the window's work.
//
// Writing: a finding is written only when the window holds it, with its views' transforms (and
// orientation texts when a view has some) and the texts of its entries that have keys of their
// own; a missing text is written as "". Entries the user makes create their finding, so what is
// typed without any picture is kept too.
// "Conclusion" is written whenever the window has a conclusion view. A window loaded and not
// changed writes an equal dictionary (pictures as their stored bytes), so the framework stores
// no new SR.
//
// Validation: a number that cannot be true (invalidValue) refuses the whole state.
//
// Reading: the dictionary comes from a file of the study, so every entry is checked. An entry of
// the wrong type is logged, noted as not read and skipped (kept as stored, to be written back
// unless the user changes what it held); numbers must be finite (a transform value that is not,
// or that a float cannot hold, is refused, so the view keeps its fit); pictures follow
// TAVISRFinding's rules. A finding whose entry is absent leaves its controls as they are. For a
// present finding the state gives:
//   - the finding;
//   - each of its views: the picture to show (null: none), the transform to apply after it and
//     the orientation texts (none when absent);
//   - its buttons: each on exactly when the finding holds its section's picture (the projection
//     angle, which has none, on);
//   - its measurement fields: lengths and areas in the host's display unit, angles in degrees. A
//     value that is missing leaves its field empty, never "0.00 mm";
//   - the user's entries (TAVIFindingTable): from their own keys, or from the finding for those
//     kept only there; typed texts "" when absent, choice titles only when stored (a title that
//     matches no item is the window's to handle). An earlier layout kept the choices under their
//     own keys alone, the finding holding none: a stored title other than the first of its list
//     (which a pop-up shows before any choice) is a choice made, and the finding holds it too
//     (TAVISRFinding::setParameterStoredElsewhere), so clearing the capture keeps it while the
//     state is written back in its own layout.
//
// Loading (load): the one sequence by which the window reads a stored state, and the fuzzer with
// it: invalidValue refuses the whole state, else restore reads it, and the keys the stored
// property list repeats are told first among what was not read.
//
// Main thread only (pictures).

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <optional>

#include "TAVIFindingTable.h"
#include "TAVISRFinding.h"
#include "foundation/PropertyList.h"
#include "kit/Result.h"
#include "kit/SavedState.h"

namespace tavi {

// A finding image view's part of the state.
struct TAVIViewState {
  // Loading only: the picture the view shows (null: no picture).
  QImage image;
  // The transform dictionary ("transformTranslateX", "transformTranslateY", "transformScale");
  // when loading, only the entries that passed the checks, none when the key was absent.
  std::optional<QVariantMap> transform;
  // The orientation texts (left, right, top, bottom); none when the view has none.
  std::optional<QStringList> orientation;
};

struct TAVIWindowState {
  std::array<std::optional<TAVISRFinding>, kTAVIFindingCount> findings;
  std::array<std::optional<TAVIViewState>, kTAVIImageViewCount> views;
  // Loading only: the state of each toggle; none leaves the toggle as it is.
  std::array<std::optional<bool>, kTAVIButtonCount> buttons;
  // The controls' texts; none leaves a control as it is.
  std::array<std::optional<QString>, kTAVIControlCount> texts;
  // The conclusion's text; none: the window has no conclusion view (writing) or none was stored
  // (loading).
  std::optional<QString> conclusion;

  std::optional<TAVISRFinding>& finding(TAVIFinding f) { return findings[size_t(f)]; }
  const std::optional<TAVISRFinding>& finding(TAVIFinding f) const { return findings[size_t(f)]; }
  std::optional<TAVIViewState>& view(TAVIImageView v) { return views[size_t(v)]; }
  const std::optional<TAVIViewState>& view(TAVIImageView v) const { return views[size_t(v)]; }
  std::optional<bool>& button(TAVIButton b) { return buttons[size_t(b)]; }
  const std::optional<bool>& button(TAVIButton b) const { return buttons[size_t(b)]; }
  std::optional<QString>& text(TAVIControl c) { return texts[size_t(c)]; }
  const std::optional<QString>& text(TAVIControl c) const { return texts[size_t(c)]; }
};

class TAVISavedState {
 public:
  // Series of the saved-state SR and of the window picture filed in the study.
  static constexpr int kDICOMSRSeriesID = -173195220;
  static QString DICOMSRSeriesDescription() { return QStringLiteral("Corvia TAVI Report SR"); }
  static constexpr int kDiagramSeriesID = -1143417848;
  static QString diagramSeriesDescription() { return QStringLiteral("Corvia TAVI Report Diagram"); }

  static QVariantMap dictionaryRepresentation(const TAVIWindowState& state);

  struct Restored {
    TAVIWindowState state;
    // Entries skipped (each logged).
    int dropped = 0;
    // What was not read, one line each, for the user: entries skipped, values of a finding
    // skipped, pictures that cannot be shown.
    QStringList notRead;
    // The top-level entries not read and the keys of no TAVI state, kept to be written back
    // (the window settles them once loaded and merges them into what it saves).
    kit::UnreadValues unread;
  };
  // Why the state cannot be trusted at all: a number that is not finite or beyond single
  // precision, a negative length or area. std::nullopt when there is none.
  static std::optional<QString> invalidValue(const QVariantMap& dictionary);
  // Whether `key` is one a TAVI state has.
  static bool isStateKey(const QString& key);
  // `owner` starts the log lines (the window controller's class name).
  static Restored restore(const QVariantMap& dictionary,
                          const QString& owner = QStringLiteral("TAVISRWindowController"));

  // The stored state as the window loads it: refused whole with the reason (invalidValue), or
  // restored, the keys the stored property list repeats (`reading`) told first in notRead.
  static kit::Result<Restored> load(
      const QVariantMap& dictionary, const n2::PropertyListReading& reading,
      const QString& owner = QStringLiteral("TAVISRWindowController"));

  // The texts of the measurement fields of `finding` (TAVIFindingTable::valueFields), in the
  // current display unit; "" for a value that is missing or not a number.
  static QList<std::pair<TAVIControl, QString>> fieldTexts(TAVIFinding kind,
                                                           const TAVISRFinding& finding);
  static QString fieldText(const TAVIValueField& field, const TAVISRFinding& finding);
};

}  // namespace tavi
