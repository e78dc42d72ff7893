#pragma once
// What every plug-in tells the user about the saved states of its study, in the same words and
// with the same choices: the one alert after reading them (which were refused, which was read
// only in part and what of it, which is shown, and the older state that reads whole or the one
// dated later than now that the user may show instead), and the alert of a save that failed
// (the window stays open unless the user closes it without saving). The texts come from the
// plug-in's own string table (its bundle); each plug-in's table holds them.
//
// Pure functions (the caller runs the alert); main thread, as the string lookups of the kit.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/Alerts.h"
#include "foundation/Bundle.h"

namespace kit {

// How the user knows a saved state: the date and time it was saved (local, short), else the
// name of its file.
QString savedStateLabel(const QDateTime& saved, const QString& path);
// A line of the alert for a state not read: "Saved on <label>: not read (<why>)."
QString savedStateNotReadLine(const n2::Bundle& bundle, const QString& label, const QString& why);
// A line for a state passed over because it too was read only in part.
QString savedStateReadInPartLine(const n2::Bundle& bundle, const QString& label);

// What the reading found besides the state it shows (labels from savedStateLabel).
struct SavedStatesFound {
  QStringList refused;           // newer states not read, one line each
  std::optional<QString> shown;  // the state shown; none when no state could be read
  bool shownReadInPart = false;
  QStringList notRead;              // what of the state shown was not read, one line each
  std::optional<QString> tiedWith;  // another state of the same moment and number
  // States passed over between the one shown and the older one offered, and among those dated
  // later than now, one line each.
  QStringList passedOver;
  std::optional<QString> older;  // an older state that reads whole, when the shown one does not
  QStringList laterPassedOver;
  std::optional<QString> later;  // a state dated later than now that reads whole
  // States whose moment is not certain, one line each with how they were ordered.
  QStringList uncertain;
};

enum class SavedStateChoice { Shown, Older, Later };

struct SavedStatesQuestion {
  n2::Alert alert;
  QList<SavedStateChoice> choices;  // what each button chooses, in the buttons' order
};

// The alert (a warning) telling `found`: its title names the gravest news (read only in part,
// then not read, then dated later than now, then two of the same date, then a moment not
// certain); one button per choice,
// the state shown first ("OK" when there is no other).
SavedStatesQuestion savedStatesQuestion(const n2::Bundle& bundle, const SavedStatesFound& found);

// The alert of a save that failed for `why`: "Keep Open" (0) or "Close Without Saving" (1).
n2::Alert saveFailedAlert(const n2::Bundle& bundle, const QString& why);

}  // namespace kit
