#pragma once
// The BI-RADS window's three choice lists (category, breast density, following procedure) and
// the rules that tie the chosen category to the conclusion and the following procedure.
//
// Keys are the English texts (the keys of the string tables); the lists are their texts in the
// report language, built anew at each call. The first category is the empty text, not looked up.
//
// Category rules, applied when the user picks a category (never on load): with the
// "BI-RADS 1" or "BI-RADS 2" text in the chosen title, the sentence N ("There's no significant
// abnormality to report. ...") is added after a blank line unless the conclusion holds it, and
// an empty following procedure becomes "None"; any other choice, the empty one included, removes
// every "\n\n" + N from the conclusion and empties a following procedure that reads "None".
// What the rules write is in the report language. What they recognise, N in the conclusion and
// "None" in the following procedure, is recognised in every language of the bundle: a change of
// report language leaves both texts as they were written, so a sentence put in under one language
// is neither added a second time nor left behind under another.
//
// Main thread only (the texts read the plug-in's tables and settings).

#include <QString>
#include <QStringList>

#include "foundation/Bundle.h"

namespace bsr {

class BSRChoices {
 public:
  // 8: "", then "BI-RADS 0 - Inconclusive" .. "BI-RADS 6 - Known biopsy – proven malignancy".
  static const QStringList& biradsKeys();
  // 4: "ACR1 - Almost entirely fatty" .. "ACR4 - Extremely dense".
  static const QStringList& breastDensityKeys();
  // 4: "None", "Control in 4 month", "Biopsy Ultrasound", "Biopsy Mammotome".
  static const QStringList& followingProcedureKeys();
  // The sentence N and the two category markers (keys).
  static QString noAbnormalityKey();

  // The lists in the report language, in pop-up order.
  static QStringList biradsLabels();
  static QStringList breastDensities();
  static QStringList followingProcedures();

  // The position in `keys` of a title saved in any report language (the key itself, or its text
  // in the bundle's own table or any translation: kit::storedNamesForKey); -1 when none matches.
  // The empty title matches only an empty key.
  static int indexOfStoredTitle(const QStringList& keys, const QString& title,
                                const n2::Bundle& bundle);

  // A following procedure as the report language writes it: one of the list's, written in any
  // language of the bundle, becomes its text in the report language; anything else (typed by
  // the user) stays as it is.
  static QString followingProcedureInReportLanguage(const QString& text);
  // The conclusion with the sentence N, as the category rules put it in under any language of
  // the bundle, in the report language; the rest stays as typed.
  static QString conclusionInReportLanguage(const QString& conclusion);

  struct Texts {
    QString noAbnormality;  // N
    QString biradsOne;      // "BI-RADS 1"
    QString biradsTwo;      // "BI-RADS 2"
    QString none;           // the first following procedure
    // N and "None" under every language (kit::storedNamesForKey), recognised besides the two
    // texts above.
    QStringList noAbnormalityInAnyLanguage;
    QStringList noneInAnyLanguage;
  };
  // The rule texts in the report language, with N and "None" in every language of the bundle.
  static Texts reportLanguageTexts();

  struct Outcome {
    QString conclusion;
    QString followingProcedure;
  };
  // The category rules for the chosen `title`.
  static Outcome applyCategoryRules(const QString& title, const QString& conclusion,
                                    const QString& followingProcedure, const Texts& texts);
};

}  // namespace bsr
