/*
 * Builds the warning shown when saved states of a report could not be read cleanly, and the
 * warning shown when saving fails. savedStatesQuestion turns a SavedStatesFound summary into a
 * message, an informative text and buttons. It grows question.choices in step with the buttons, so
 * button i selects choices[i]. savedStateLabel names a state by its save date, or by its file name
 * when there is no date.
 */
#include "kit/SavedStatesAlert.h"

#include <QFileInfo>
#include <QLocale>

#include "kit/Format.h"
#include "kit/Strings.h"

namespace kit {

QString savedStateLabel(const QDateTime& saved, const QString& path) {
  // A valid save date is shown in local time in the short format; without one, the file name
  // stands in.
  if (saved.isValid()) return QLocale().toString(saved.toLocalTime(), QLocale::ShortFormat);
  return QFileInfo(path).fileName();
}

QString savedStateNotReadLine(const n2::Bundle& bundle, const QString& label, const QString& why) {
  return fillFormat(localizedString(bundle, QStringLiteral("Saved on %@: not read (%@).")),
                    {label, why});
}

QString savedStateReadInPartLine(const n2::Bundle& bundle, const QString& label) {
  return fillFormat(
      localizedString(bundle, QStringLiteral("Saved on %@: read in part, not offered.")), {label});
}

SavedStatesQuestion savedStatesQuestion(const n2::Bundle& bundle, const SavedStatesFound& found) {
  const auto text = [&bundle](const char* key) {
    return localizedString(bundle, QString::fromUtf8(key));
  };
  // The lines come in this order: refused states, the gaps in the partly read state, what is
  // shown, a tie, states passed over and an older one, then later-dated and uncertain ones.
  QStringList lines = found.refused;
  if (found.shown && found.shownReadInPart) {
    lines << fillFormat(text("Saved on %@: read in part. Not read:"), {*found.shown});
    // The first few, then how many more (the log has them all).
    constexpr int kListed = 12;
    // Example: 15 notes list the first 12 and then "… and 3 more."
    for (int i = 0; i < found.notRead.size() && i < kListed; ++i)
      lines << QStringLiteral("\u2022 ") + found.notRead[i];
    if (found.notRead.size() > kListed)
      lines << fillFormat(text("\u2026 and %d more."),
                          {QString::number(found.notRead.size() - kListed)});
    // A partial read with no notes still gets a bullet, so the list is never empty.
    if (found.notRead.isEmpty()) lines << QStringLiteral("\u2022 \u2026");
  }
  if (found.shown)
    lines << fillFormat(text("Shown: the state saved on %@."), {*found.shown});
  else
    lines << text("No saved state could be read.");
  if (found.tiedWith)
    lines << fillFormat(text("Another state bears the same date (%@) and number; the same one "
                             "is shown at every opening."),
                        {*found.tiedWith});
  lines << found.passedOver;
  if (found.older)
    lines << fillFormat(text("An older state, saved on %@, reads whole."), {*found.older});
  lines << found.laterPassedOver;
  lines << found.uncertain;
  if (found.later)
    lines << fillFormat(text("A state dated %@, later than now, reads whole."), {*found.later});

  SavedStatesQuestion question;
  n2::Alert& alert = question.alert;
  alert.style = n2::AlertStyle::Warning;
  // The first matching case wins: a partial read comes before refused states, then a tie, then an
  // uncertain moment, and a later date is the fallback.
  if (found.shown && found.shownReadInPart)
    alert.messageText = text("A saved state of this report was read only in part.");
  else if (!found.refused.isEmpty())
    alert.messageText = text("A saved state of this report could not be read.");
  else if (!found.later && found.laterPassedOver.isEmpty() && found.tiedWith)
    alert.messageText = text("Two saved states of this report bear the same date.");
  else if (!found.later && found.laterPassedOver.isEmpty())
    alert.messageText = text("The moment of a saved state of this report is not certain.");
  else
    alert.messageText = text("A saved state of this report is dated later than now.");
  alert.informativeText = lines.join(QLatin1Char('\n'));
  // Button 0 always keeps the shown state; the older and later choices are appended together with
  // their buttons.
  question.choices = {SavedStateChoice::Shown};
  // The first button reads "OK" only when there is nothing else to offer.
  if (!found.older && !found.later)
    alert.buttons = {text("OK")};
  else if (found.shown && found.shownReadInPart)
    alert.buttons = {text("Show the State Read in Part")};
  else
    alert.buttons = {text("Keep the State Shown")};
  if (found.older) {
    alert.buttons << text("Show the Older State");
    question.choices << SavedStateChoice::Older;
  }
  if (found.later) {
    alert.buttons << text("Show the Later-Dated State");
    question.choices << SavedStateChoice::Later;
  }
  // Escape keeps the state shown: nothing is read again.
  alert.cancelButton = 0;
  return question;
}

n2::Alert saveFailedAlert(const n2::Bundle& bundle, const QString& why) {
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText =
      localizedString(bundle, QStringLiteral("The report could not be saved in the study."));
  alert.informativeText = why;
  alert.buttons = {localizedString(bundle, QStringLiteral("Keep Open")),
                   localizedString(bundle, QStringLiteral("Close Without Saving"))};
  alert.cancelButton = 0;  // Escape never discards the user's work
  return alert;
}

}  // namespace kit
