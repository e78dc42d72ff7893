#pragma once
// Reading a plug-in's saved state back: the property-list dictionary the framework reads from
// the study's SR. It comes from a file, so it is outside input: every value is read with the
// type it must have, and what cannot be used is dropped with a log line (N2LogError) while the
// rest is restored, so one damaged entry does not cost the others.
//
// Version. A state without "version" restores nothing (hasVersion is false, logged).
//
// Log lines start with the reader's owner (the window controller's class name) and name what was
// dropped and why: "<owner>: saved <noun> <n> not restored: <reason>".
//
// Names under every language. A finding saved with the name of its region in the report
// language of that day is found again under any of the names storedNamesForKey gives.
//
// Read in part. A value that is missing or of the wrong type reads as "not set" (the model's
// own unknown, never the mildest or an absent finding) and makes the state read in part: the
// reader notes what was not read (notRead), for the one alert the window shows, and the model
// keeps the stored value (UnreadValues) so that a later save writes it back as it was.
//
// Repeated keys. A stored dictionary that holds a key more than once has lost nothing yet, but
// nothing says which value is meant: the state is read with the first value of each such key
// (n2::PropertyList reports them to a reader that asks, ReportStateStore::read) and counts as
// read in part, each key logged and noted ("lesion 3: "scoreT2" stored 2 times; the first value
// read"). As with any state read in part, a window writes nothing back until the user edits.
//
// Caps. A list holds at most its cap of entries: a reader builds no more (a state of 100,000
// lesions reads as fast as one of 99), carries the rest back as stored, and tells them once
// (notePastTheCap).
//
// Validation. A value of the right type that cannot be true (not finite, negative where nothing
// can be, beyond its range) is no damage of one field but a state that cannot be trusted: the
// window refuses the whole state (invalidStoredNumber, used by isValidRepresentation).
//
// Main thread only (logging goes through the process's sink); the reader keeps a copy of the
// state.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "foundation/Bundle.h"
#include "foundation/PropertyList.h"

namespace kit {

class UnreadValues;

// The longest stored free text (a conclusion) a window shows, in characters. Beyond it the text
// is cut there for the window (laying out megabytes of text would hold the window for minutes,
// and no report is that long): the user is told, and the stored text is written back as it was
// until the user changes what the window shows. Every report plug-in reads its conclusion
// through shownText (or, with a reader of its own, cutForShowing).
inline constexpr qsizetype kMaximumShownTextLength = 64 * 1024;
// The same bound for the free comment of one finding (a lesion's), which a table cell shows:
// every plug-in with lesion comments cuts a longer stored one there (cutForShowing), tells it as
// not read and writes it back as stored until the user changes that comment.
inline constexpr qsizetype kMaximumShownCommentLength = 4 * 1024;
// Cuts `text` at `bound` (never inside a surrogate pair) when it is longer: true when it did.
// What the user and the log are told then: cutForShowingReason(bound).
bool cutForShowing(QString& text, qsizetype bound = kMaximumShownTextLength);
// "longer than 65536 characters; cut there" (the bound's number)
QString cutForShowingReason(qsizetype bound = kMaximumShownTextLength);

class SavedStateReader {
 public:
  struct Entry {
    int position;  // in the stored list, from 0
    QVariantMap values;
  };

  // `reading` is what the property list's reading reported (its repeated keys are logged and
  // noted as not read at once, see repeatedKeysNotRead); `entryNouns` names the entries of
  // the top-level lists in those notes ({"lesions": "lesion"}).
  SavedStateReader(QVariantMap state, QString owner, const n2::PropertyListReading& reading = {},
                   const QMap<QString, QString>& entryNouns = {});

  const QVariantMap& state() const { return m_state; }
  // Whether the state has "version" (any value); without it nothing may be read (logged once
  // per call).
  bool hasVersion() const;
  // The stored version when it is a whole number.
  std::optional<quint64> version() const;

  // The dictionaries in the list under `key`, in stored order. A value that is not a list drops
  // the whole list (counted once), an entry that is not a dictionary drops that entry; each is
  // logged with `noun` ("lesion"). An absent key gives an empty list silently.
  QList<Entry> dictionaries(const QString& key, const QString& noun);
  // The list under `key`, for a window that writes back what it could not read: missing, it is
  // logged ("<owner>: saved state without "<key>""), kept in `unread` as missing and noted as not
  // read; not a list, it is kept in `unread` (dictionaries() logs and notes it); a list, its
  // entries that are no dictionary are appended to `carried` in stored order (dictionaries()
  // logs and counts them). The stored list; empty when there is none.
  QVariantList storedList(const QString& key, UnreadValues& unread, QVariantList& carried);
  // The text under `key`; absent: std::nullopt silently; another type: logged, std::nullopt.
  std::optional<QString> text(const QString& key) const;
  // The text under `key`, for a window that writes back what it could not read: missing or of
  // another type, std::nullopt, logged (text() above, or "<owner>: saved state without
  // "<key>""), kept in `unread` and noted as not read.
  std::optional<QString> topText(const QString& key, UnreadValues& unread);
  // The free text under `key` as a window shows it (a conclusion): topText, then cut at
  // kMaximumShownTextLength (never inside a surrogate pair) when longer, which is logged, noted
  // as not read ("conclusion" longer than 65536 characters; cut there) and kept in `unread`, so
  // that the stored text is written back unless the user changes the text shown.
  std::optional<QString> shownText(const QString& key, UnreadValues& unread);

  // Drops the `noun` at `position` (from 0) for `reason`: logged, counted and noted as not
  // read.
  void drop(const QString& noun, int position, const QString& reason);
  // Entries dropped so far.
  int dropped() const { return m_dropped; }
  // `count` stored entries past a list's cap of `maximum` were not read (`nouns`: "lesions"):
  // one log line, one note ("4 lesions past the limit of 99"); nothing when `count` is 0.
  void notePastTheCap(const QString& nouns, qsizetype count, int maximum);

  // Notes that `what` (lesion 2: "scoreT2" missing) was not read; not logged here (the
  // caller logged it where it found it).
  void noteNotRead(const QString& what) { m_notRead.append(what); }
  // Everything noted as not read, in the order found (dropped entries included).
  const QStringList& notRead() const { return m_notRead; }

 private:
  QVariantMap m_state;
  QString m_owner;
  int m_dropped = 0;
  QStringList m_notRead;
};

// The values of one stored record (or of a state's top level) that a restore could not read,
// kept so that the next save writes them back as they were.
//
// The reader records each value it could not read (notRead: missing or of the wrong type; the
// model shows it as not set) and each key it does not know (carry: written by a later version;
// carried without counting as not read). settle() takes what the model's stored form shows for
// those keys right after reading; mergeInto() then puts the stored value back (or leaves the key
// out when it was missing) for every key whose field still shows what it was read as, and keeps
// what the user set since. Before settle(), every stored value is put back.
//
// Value type; main thread.
class UnreadValues {
 public:
  // `key` could not be read: `stored` is what the record held (invalid when it was missing).
  // `why` is for the user ("missing", "a text is not a number").
  void notRead(const QString& key, const QVariant& stored, const QString& why);
  // `key` is not one the model knows: carried back as it was.
  void carry(const QString& key, const QVariant& stored);

  bool isEmpty() const { return m_values.isEmpty(); }
  // Whether any value was not read (carried keys do not count): the record was read in part.
  bool hasNotRead() const { return !m_descriptions.isEmpty(); }
  // "scoreT2" missing, one per value not read.
  const QStringList& descriptions() const { return m_descriptions; }
  QStringList keys() const { return m_values.keys(); }

  // What the model's stored form shows for the kept keys now (right after reading).
  void settle(const QVariantMap& storedForm);
  // Writes the kept values back into `storedForm` where the field still shows what it was read
  // as (PropertyList equality; a key missing in both counts as equal).
  void mergeInto(QVariantMap& storedForm) const;

 private:
  struct Value {
    QVariant stored;
    QVariant readAs;
    bool settled = false;
  };
  QMap<QString, Value> m_values;
  QStringList m_descriptions;
};

// The keys a stored state repeats, as `reading` lists them
// (n2::PropertyListReading::repeatedKeyLines with `entryNouns`): one log line each ("<owner>:
// saved state: lesion 3: "scoreT2" stored 2 times; the first value read") and the same lines
// for the user. Empty when nothing is repeated. A reader that does not use SavedStateReader adds
// these to what it did not read.
QStringList repeatedKeysNotRead(const n2::PropertyListReading& reading, const QString& owner,
                                const QMap<QString, QString>& entryNouns = {});

// One stored number and the values it may take.
struct NumberRule {
  QString key;
  double lo;
  double hi;
  bool whole = false;
};
// Validation of a record's numbers: the first value under a rule's key that is a number (of any
// numeric type) but not finite, outside lo..hi or not whole when it must be, described for the
// user ("scoreT2" is 7, outside 1..5); std::nullopt when there is none. Values of other
// types are no validation failure: they read as not set.
std::optional<QString> invalidStoredNumber(const QVariantMap& record,
                                           const QList<NumberRule>& rules);
// The same for one value.
std::optional<QString> invalidStoredNumber(const QString& key, const QVariant& value, double lo,
                                           double hi, bool whole = false);
// What kind of value a stored value is, in the user's words: "a number", "a text", "a true/false
// value", "a list", "a dictionary", "a date", "data", "nothing" (missing), "a value".
QString storedKind(const QVariant& value);
// A short text of a stored value for logs and alerts: its kind and, for a number, text, date or
// true/false value, the value itself (at most 40 characters): "a number (42)", "a text ("3")",
// "a dictionary".
QString storedValueText(const QVariant& value);

// Strict reads of one stored field. The value, or std::nullopt with `why` saying what is wrong
// (for the caller's log line).
// A number (of any numeric type; booleans and texts are not numbers), finite, from `lo` to
// `hi`, and whole when `whole` is set.
std::optional<double> storedNumber(const QVariant& value, double lo, double hi, bool whole,
                                   QString* why);
// A text (a QString; nothing is converted).
std::optional<QString> storedText(const QVariant& value, QString* why);
// The unit of stored lengths: "mm" or "cm", or "" when the record gives none (missing or the
// empty text), which the caller reads in the unit in force. Any other unit, or a value that is
// not a text, cannot say what its lengths are: std::nullopt, with `why` ("in the unknown unit
// "in""), and those lengths are not read.
std::optional<QString> storedUnit(const QVariant& value, QString* why);
// A code (level, side, kind): a whole number from 0 to `maximum` of any numeric type.
std::optional<quint64> storedCode(const QVariant& value, quint64 maximum = 1'000'000'000'000'000);

// Every name under which something of `key` may have been saved: the key itself, its text in
// the bundle's own table and in each of the bundle's translation folders (no duplicates, in that
// order).
QStringList storedNamesForKey(const QString& key, const n2::Bundle& bundle);

}  // namespace kit
