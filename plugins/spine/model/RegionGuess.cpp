/*
 * Guesses a spine region code in three stages: built-in Body Part Examined values, then built-in
 * description terms compared through foldedForSearch, then learned terms. The learned terms come
 * from the injected user defaults via LearnedTerms::customTerms. setCustomTerm reads that same
 * list back and rewrites all of it, so malformed entries skipped on reading vanish at the next
 * write.
 */
#include "RegionGuess.h"

#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <limits>

#include "LevelTables.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace vertalign {

namespace {

struct BuiltIn {
  qint64 region;
  // Rows of different lengths share one array type; loops stop at nothing but skip the null
  // places.
  std::array<const char*, 4> values;  // unused places are null
};

// Each value is compared as a whole upper-cased string, so "LSPINE" matches but "L-SPINE" does
// not.
constexpr std::array<BuiltIn, 3> kBodyParts{{
    {SpineRegionCervical, {"CSPINE", "HEADNECK", "NECK", nullptr}},
    {SpineRegionThoracic, {"BREAST", "CHEST", "TSPINE", nullptr}},
    {SpineRegionLumbar, {"ABDOMEN", "LSPINE", "LSSPINE", nullptr}},
}};

// The rows are tried in order, so a description holding both "cervical" and "lumbar" gives the
// cervical code 0.
constexpr std::array<BuiltIn, 3> kDescriptionTerms{{
    {SpineRegionCervical, {"cervical", "zervikal", nullptr, nullptr}},
    {SpineRegionThoracic, {"thoracic", "thorax", "dorsal", "torax"}},
    {SpineRegionLumbar, {"lombaire", "lumbar", "lumbale", nullptr}},
}};

const QString kRegionKey = QStringLiteral("anatomicalRegion");
const QString kTermsKey = QStringLiteral("terms");

// The index is the entry's zero-based position in the stored list.
void logSkipped(qsizetype index, const QString& why) {
  n2::logLine(QStringLiteral("***** Vertalign: learned search terms, entry %1 skipped: %2")
                  .arg(index)
                  .arg(why));
}

// Signed and unsigned integers of either width pass. Doubles, booleans and numeric strings fail,
// even where toLongLong could convert them.
bool isAnyInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

}  // namespace

QString foldedForSearch(const QString& text) {
  // Compatibility decomposition splits "é" into "e" plus a combining accent and maps full-width
  // letters to plain ones. Dropping the three mark categories then leaves the base letters.
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString kept;
  kept.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    const QChar::Category cat = c.category();
    if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
        cat == QChar::Mark_Enclosing)
      continue;
    kept.append(c);
  }
  return kept.toCaseFolded();
}

qint64 guessedAnatomicalRegion(const QString& bodyPartExamined, const QString& studyDescription,
                               const QList<LearnedTermsEntry>& learned) {
  if (!bodyPartExamined.isEmpty()) {
    const QString part = bodyPartExamined.toUpper();
    for (const BuiltIn& b : kBodyParts)
      for (const char* v : b.values)
        if (v && part == QLatin1String(v)) return b.region;
  }
  if (studyDescription.isEmpty()) return SpineRegionUnknown;

  // Each built-in term goes through the same folding, so a term and a description differing only
  // in accents, width or case still match.
  const QString folded = foldedForSearch(studyDescription.toLower());
  for (const BuiltIn& b : kDescriptionTerms)
    for (const char* term : b.values)
      if (term && folded.contains(foldedForSearch(QLatin1String(term)))) return b.region;

  // Learned terms are only lower-cased, not folded: "lombaire" does not match a description
  // holding "lombaíre".
  const QString lower = studyDescription.toLower();
  for (const LearnedTermsEntry& entry : learned)
    for (const QString& term : entry.terms)
      if (!term.isEmpty() && lower.contains(term.toLower())) return entry.anatomicalRegion;
  return SpineRegionUnknown;
}

const QString LearnedTerms::kDefaultsKey =
    QStringLiteral("kVertalignCustomStudyDescriptionSearchTerms");

LearnedTerms::LearnedTerms(n2::UserDefaults& defaults) : m_defaults(defaults) {}

QList<LearnedTermsEntry> LearnedTerms::customTerms() const {
  const QVariant stored = m_defaults.value(kDefaultsKey);
  // An absent default is an invalid QVariant and is not logged; only a present value of another
  // type gets the log line.
  if (stored.typeId() != QMetaType::QVariantList) {
    if (stored.isValid())
      n2::logLine(QStringLiteral("***** Vertalign: learned search terms are not a list; ignored"));
    return {{SpineRegionCervical, {}}, {SpineRegionThoracic, {}}, {SpineRegionLumbar, {}}};
  }
  QList<LearnedTermsEntry> entries;
  const QVariantList list = stored.toList();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].typeId() != QMetaType::QVariantMap) {
      logSkipped(i, QStringLiteral("not a dictionary"));
      continue;
    }
    const QVariantMap d = list[i].toMap();
    const QVariant region = d.value(kRegionKey);
    bool inRange = false;
    const qint64 code = region.toLongLong(&inRange);
    // The 32-bit bounds reject a stored value such as 2^40, even though it converts to qint64.
    if (!isAnyInteger(region) || !inRange || code < std::numeric_limits<qint32>::min() ||
        code > std::numeric_limits<qint32>::max()) {
      logSkipped(i, QStringLiteral("no 32-bit integer \"anatomicalRegion\""));
      continue;
    }
    if (d.value(kTermsKey).typeId() != QMetaType::QVariantList) {
      logSkipped(i, QStringLiteral("no list of \"terms\""));
      continue;
    }
    LearnedTermsEntry entry{code, {}};
    for (const QVariant& term : d.value(kTermsKey).toList()) {
      // A non-string term is dropped along with its log line, and the rest of the entry is kept.
      if (term.typeId() != QMetaType::QString) {
        logSkipped(i, QStringLiteral("a term that is not a string"));
        continue;
      }
      // Duplicates are compared case-sensitively and the first occurrence wins, so "Lumbar" and
      // "lumbar" both stay.
      if (!entry.terms.contains(term.toString())) entry.terms << term.toString();
    }
    entries << entry;
  }
  return entries;
}

void LearnedTerms::setCustomTerm(const QString& term, qint64 region) {
  // Only a null string is ignored; an empty, non-null term is still stored.
  if (term.isNull()) return;
  QVariantList written;
  // The loop edits a copy returned by customTerms; only the entries rebuilt into `written` reach
  // the defaults.
  for (LearnedTermsEntry& entry : customTerms()) {
    entry.terms.removeAll(term);
    // The term goes on the end of the list, so a relearned term moves to last place. A region
    // without an entry only loses the term everywhere else.
    if (entry.anatomicalRegion == region) entry.terms << term;
    written << QVariantMap{{kRegionKey, entry.anatomicalRegion}, {kTermsKey, entry.terms}};
  }
  // The whole list is written every time. This also stores the three empty default entries on the
  // first call.
  m_defaults.setValue(kDefaultsKey, written);
}

}  // namespace vertalign
