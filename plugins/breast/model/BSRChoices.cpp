/*
 * Keeps the fixed English key lists of the BI-RADS window and turns them into report-language
 * texts through reportLocalizedString. Stored texts are recognised in any language by
 * namesSavedForKey, which adds straight-apostrophe variants and an earlier French text to
 * kit::storedNamesForKey. reportLanguageTexts gathers the rule texts once; applyCategoryRules then
 * works only on the strings passed in and reads no settings itself. indexOfStoredTitle,
 * followingProcedureInReportLanguage and conclusionInReportLanguage map texts saved under one
 * language back to keys, or to texts in the current report language.
 */
#include "BSRChoices.h"

#include <algorithm>

#include "BSRBundle.h"
#include "kit/SavedState.h"

namespace bsr {

namespace {

QStringList inReportLanguage(const QStringList& keys) {
  QStringList texts;
  for (const QString& key : keys)
    texts.append(key.isEmpty() ? QString(QLatin1String("")) : reportLocalizedString(key));
  return texts;
}

// Texts saved before the French tables took the typographic apostrophe.
QString withStraightApostrophes(QString text) {
  return text.replace(QChar(0x2019), QLatin1Char('\''));
}

// Every name of `key` a saved state or a conclusion may hold: its texts in every language
// (kit::storedNamesForKey), as written before with straight apostrophes too, and the earlier
// texts of the French list.
QStringList namesSavedForKey(const QString& key, const n2::Bundle& bundle) {
  QStringList names = kit::storedNamesForKey(key, bundle);
  // Iterates over a copy, because appending to `names` while looping over it would keep feeding
  // the loop its own additions.
  for (const QString& name : QStringList(names)) names << withStraightApostrophes(name);
  if (key == QLatin1String("BI-RADS 3 - Probably benign"))
    names << QStringLiteral("BI-RADS 3 - Probablement b\u00e9nin");
  // Texts without a typographic apostrophe come back unchanged from withStraightApostrophes, so
  // duplicates are expected here.
  names.removeDuplicates();
  return names;
}

// The text in force first, then its other translations; no empty text (it is in everything).
QStringList recognisedRuleTexts(const QString& inForce, const QStringList& inAnyLanguage) {
  QStringList texts{inForce};
  texts += inAnyLanguage;
  // Besides the always-true contains, an empty entry would make the rules remove every "\n\n" from
  // a conclusion.
  texts.removeAll(QString());
  texts.removeDuplicates();
  return texts;
}

}  // namespace

const QStringList& BSRChoices::biradsKeys() {
  static const QStringList keys = {
      QStringLiteral(""),
      QStringLiteral("BI-RADS 0 - Inconclusive"),
      QStringLiteral("BI-RADS 1 - Negative"),
      QStringLiteral("BI-RADS 2 - Benign finding(s)"),
      QStringLiteral("BI-RADS 3 - Probably benign"),
      QStringLiteral("BI-RADS 4 - Suspicious abnormality"),
      QStringLiteral("BI-RADS 5 - Highly suggestive of malignancy"),
      QStringLiteral("BI-RADS 6 - Known biopsy \u2013 proven malignancy"),
  };
  return keys;
}

const QStringList& BSRChoices::breastDensityKeys() {
  static const QStringList keys = {
      QStringLiteral("ACR1 - Almost entirely fatty"),
      QStringLiteral("ACR2 - Scattered areas of fibroglandular density"),
      QStringLiteral("ACR3 - Heterogeneously dense"),
      QStringLiteral("ACR4 - Extremely dense"),
  };
  return keys;
}

const QStringList& BSRChoices::followingProcedureKeys() {
  static const QStringList keys = {
      QStringLiteral("None"),
      QStringLiteral("Control in 4 month"),
      QStringLiteral("Biopsy Ultrasound"),
      QStringLiteral("Biopsy Mammotome"),
  };
  return keys;
}

QString BSRChoices::noAbnormalityKey() {
  return QStringLiteral(
      "There's no significant abnormality to report. The breasts look the same (they are "
      "symmetrical) with no suspicious masses (lumps), distorted structures, or suspicious "
      "calcifications. There's no sign of cancer.");
}

QStringList BSRChoices::biradsLabels() {
  return inReportLanguage(biradsKeys());
}

QStringList BSRChoices::breastDensities() {
  return inReportLanguage(breastDensityKeys());
}

QStringList BSRChoices::followingProcedures() {
  return inReportLanguage(followingProcedureKeys());
}

int BSRChoices::indexOfStoredTitle(const QStringList& keys, const QString& title,
                                   const n2::Bundle& bundle) {
  // namesSavedForKey is rebuilt for each non-empty key at every call; nothing is cached.
  for (int i = 0; i < keys.size(); ++i) {
    if (keys[i].isEmpty()) {
      if (title.isEmpty()) return i;
      continue;
    }
    // A non-empty title never matches the empty key, and an empty title matches no non-empty key.
    // With biradsKeys, "" gives 0, and an unknown title gives -1.
    if (!title.isEmpty() && namesSavedForKey(keys[i], bundle).contains(title)) return i;
  }
  return -1;
}

QString BSRChoices::followingProcedureInReportLanguage(const QString& text) {
  const int index = indexOfStoredTitle(followingProcedureKeys(), text, pluginBundle());
  // An empty or typed-in text matches no key and comes back as given.
  return index < 0 ? text : reportLocalizedString(followingProcedureKeys()[index]);
}

QString BSRChoices::conclusionInReportLanguage(const QString& conclusion) {
  const QString inForce = reportLocalizedString(noAbnormalityKey());
  QString out = conclusion;
  for (const QString& sentence : namesSavedForKey(noAbnormalityKey(), pluginBundle()))
    if (!sentence.isEmpty() && sentence != inForce) out.replace(sentence, inForce);
  return out;
}

BSRChoices::Texts BSRChoices::reportLanguageTexts() {
  // A copy of the bundle is taken once and used for both name lists.
  const n2::Bundle bundle = pluginBundle();
  return {reportLocalizedString(noAbnormalityKey()),
          reportLocalizedString(QStringLiteral("BI-RADS 1")),
          reportLocalizedString(QStringLiteral("BI-RADS 2")),
          reportLocalizedString(followingProcedureKeys().first()),
          namesSavedForKey(noAbnormalityKey(), bundle),
          namesSavedForKey(followingProcedureKeys().first(), bundle)};
}

BSRChoices::Outcome BSRChoices::applyCategoryRules(const QString& title, const QString& conclusion,
                                                   const QString& followingProcedure,
                                                   const Texts& texts) {
  Outcome outcome{conclusion, followingProcedure};
  // An empty marker text is skipped, because every title contains the empty string. For example,
  // "BI-RADS 2 - Benign finding(s)" contains "BI-RADS 2", so it counts as benign.
  const bool benignOrNegative = (!texts.biradsOne.isEmpty() && title.contains(texts.biradsOne)) ||
                                (!texts.biradsTwo.isEmpty() && title.contains(texts.biradsTwo));
  const QStringList sentences =
      recognisedRuleTexts(texts.noAbnormality, texts.noAbnormalityInAnyLanguage);
  const bool holdsSentence = std::any_of(sentences.begin(), sentences.end(),
                                         [&](const QString& n) { return conclusion.contains(n); });
  if (benignOrNegative) {
    if (!holdsSentence)
      outcome.conclusion = QStringLiteral("%1\n\n%2").arg(conclusion, texts.noAbnormality);
    if (followingProcedure.isEmpty()) outcome.followingProcedure = texts.none;
  } else if (holdsSentence) {
    // Only occurrences that follow a blank line are removed; N at the very start of the conclusion
    // stays.
    for (const QString& n : sentences) outcome.conclusion.remove(QStringLiteral("\n\n") + n);
    // The whole procedure must equal a None text to be emptied; without N in the conclusion, this
    // branch changes nothing, even when the procedure reads None.
    if (recognisedRuleTexts(texts.none, texts.noneInAnyLanguage).contains(followingProcedure))
      outcome.followingProcedure = QStringLiteral("");
  }
  return outcome;
}

}  // namespace bsr
