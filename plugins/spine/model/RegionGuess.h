#pragma once
// Which part of the spine a study shows, guessed from the image's Body Part Examined, the study
// description and the descriptions learned in earlier labellings; and the learning itself.
//
// The guess tries three stages and the first match decides:
//   1. Body Part Examined, upper-cased, equal to a built-in value ("CSPINE", "CHEST", "LSPINE"...);
//   2. a built-in term ("cervical", "thoracic", "lumbar"...) found in the description with case,
//      diacritical marks and character width ignored (NFKD without combining marks, case
//      folded), so "ZERVIKAL" with accents still matches "zervikal";
//   3. a learned term found in the lower-cased description as a plain substring (accents and
//      width count here).
// Regions and terms are tried in table order. Nothing found gives -1 (SpineRegionUnknown).
//
// Learned terms live in the user default "kVertalignCustomStudyDescriptionSearchTerms": a list
// of {"anatomicalRegion": integer, "terms": [string]}, by default three empty entries for the
// cervical, thoracic and lumbar regions (not written until a term is learned). The stored value
// is outside input: entries that are not such dictionaries, and terms that are not strings, are
// skipped with a log line and left out when the list is next written; a value that is not a
// list counts as absent.

#include <QList>
#include <QString>
#include <QStringList>

namespace n2 {
class UserDefaults;
}

namespace vertalign {

struct LearnedTermsEntry {
  qint64 anatomicalRegion = -1;
  QStringList terms;  // as recorded, letter case kept; each at most once
  friend bool operator==(const LearnedTermsEntry&, const LearnedTermsEntry&) = default;
};

// The guessed region code. A null or empty `bodyPartExamined` skips stage 1; a null or empty
// description matches nothing in stages 2 and 3.
qint64 guessedAnatomicalRegion(const QString& bodyPartExamined, const QString& studyDescription,
                               const QList<LearnedTermsEntry>& learned);

// The text as stage 2 compares it: compatibility decomposition, combining marks removed, case
// folded.
QString foldedForSearch(const QString& text);

class LearnedTerms {
 public:
  static const QString kDefaultsKey;  // "kVertalignCustomStudyDescriptionSearchTerms"

  // Reads and writes the given defaults (the host's standard defaults for the plug-in).
  explicit LearnedTerms(n2::UserDefaults& defaults);

  // The learned entries in stored order, malformed ones skipped; the three empty default
  // entries when the default is absent.
  QList<LearnedTermsEntry> customTerms() const;

  // Moves `term` to the entry of `region` and out of every other entry (exact, case-sensitive
  // comparison), then writes the whole list, even when nothing changed. A null term does
  // nothing; a region without an entry only removes the term everywhere.
  void setCustomTerm(const QString& term, qint64 region);

 private:
  n2::UserDefaults& m_defaults;
};

}  // namespace vertalign
