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
// Main thread only (logging goes through the process's sink); the reader keeps a copy of the
// state.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "foundation/Bundle.h"

namespace kit {

class SavedStateReader {
 public:
  struct Entry {
    int position;  // in the stored list, from 0
    QVariantMap values;
  };

  SavedStateReader(QVariantMap state, QString owner);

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
  // The text under `key`; absent: std::nullopt silently; another type: logged, std::nullopt.
  std::optional<QString> text(const QString& key) const;

  // Drops the `noun` at `position` (from 0) for `reason`: logged and counted.
  void drop(const QString& noun, int position, const QString& reason);
  // Entries dropped so far.
  int dropped() const { return m_dropped; }

 private:
  QVariantMap m_state;
  QString m_owner;
  int m_dropped = 0;
};

// Strict reads of one stored field. The value, or std::nullopt with `why` saying what is wrong
// (for the caller's log line).
// A number (of any numeric type; booleans and texts are not numbers), finite, from `lo` to
// `hi`, and whole when `whole` is set.
std::optional<double> storedNumber(const QVariant& value, double lo, double hi, bool whole,
                                   QString* why);
// A text (a QString; nothing is converted).
std::optional<QString> storedText(const QVariant& value, QString* why);
// A code (level, side, kind): a whole number from 0 to `maximum` of any numeric type.
std::optional<quint64> storedCode(const QVariant& value, quint64 maximum = 1'000'000'000'000'000);

// Every name under which something of `key` may have been saved: the key itself, its text in
// the bundle's own table and in each of the bundle's translation folders (no duplicates, in that
// order).
QStringList storedNamesForKey(const QString& key, const n2::Bundle& bundle);

}  // namespace kit
