/*
 * Reads a saved state dictionary back while tolerating damaged or mistyped entries, and records
 * what could not be used. SavedStateReader wraps one stored map and an owner name that prefixes
 * every log line. Its getters log problems, append short descriptions to m_notRead and count
 * dropped entries in m_dropped. UnreadValues keeps the stored form of values that were not read;
 * settle records how the rewritten state holds each such key, and mergeInto then puts the original
 * back where nothing replaced it. Free helpers check numbers, texts and units and word stored
 * values for messages.
 */
#include "kit/SavedState.h"

#include <QLocale>
#include <cmath>

#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/PropertyList.h"

namespace kit {

namespace {

const QString kVersionKey = QStringLiteral("version");

// A stored number as the user is told it: every digit it needs to read back as itself, so that
// 3.0000000000000004 is never told as "3, not a whole number".
QString numberText(double number) {
  return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

// m_notRead starts with the repeated-key notes from parsing, which repeatedKeysNotRead has already
// logged.
SavedStateReader::SavedStateReader(QVariantMap state, QString owner,
                                   const n2::PropertyListReading& reading,
                                   const QMap<QString, QString>& entryNouns)
    : m_state(std::move(state)),
      m_owner(std::move(owner)),
      m_notRead(repeatedKeysNotRead(reading, m_owner, entryNouns)) {}

bool SavedStateReader::hasVersion() const {
  // This only checks that the key is present; version() is what reads it as a whole number.
  if (m_state.contains(kVersionKey)) return true;
  N2LogError(QStringLiteral("%1: saved state without \"version\"; nothing restored").arg(m_owner));
  return false;
}

std::optional<quint64> SavedStateReader::version() const {
  return n2::wholeNumber(m_state.value(kVersionKey));
}

QList<SavedStateReader::Entry> SavedStateReader::dictionaries(const QString& key,
                                                              const QString& noun) {
  QList<Entry> entries;
  const QVariant value = m_state.value(key);
  // An absent key is not an error here: nothing is logged, noted or counted.
  if (!value.isValid()) return entries;
  if (value.typeId() != QMetaType::QVariantList) {
    N2LogError(QStringLiteral("%1: saved \"%2\" is not a list (%3); no %4 restored")
                   .arg(m_owner, key, storedKind(value), noun));
    // A value that is not a list counts as a single drop, however much it held.
    ++m_dropped;
    m_notRead.append(QStringLiteral("\"%1\" %2 is not a list").arg(key, storedValueText(value)));
    return entries;
  }
  const QVariantList list = value.toList();
  for (int i = 0; i < list.size(); ++i) {
    if (list.at(i).typeId() != QMetaType::QVariantMap) {
      // drop reports positions from 1, so the entry at index 0 is named entry 1.
      drop(noun, i, QStringLiteral("not a dictionary"));
      continue;
    }
    // Entry keeps i, the index in the stored list rather than in entries, so later messages name
    // the position the user saved.
    entries.append({i, list.at(i).toMap()});
  }
  return entries;
}

QVariantList SavedStateReader::storedList(const QString& key, UnreadValues& unread,
                                          QVariantList& carried) {
  const QVariant value = m_state.value(key);
  // A missing list is logged and recorded both in unread and in m_notRead.
  if (!value.isValid()) {
    N2LogError(QStringLiteral("%1: saved state without \"%2\"").arg(m_owner, key));
    unread.notRead(key, value, QStringLiteral("missing"));
    m_notRead.append(unread.descriptions().constLast());
    return {};
  }
  // A value of the wrong type is recorded only in unread, with no log line and no note in
  // m_notRead.
  if (value.typeId() != QMetaType::QVariantList) {
    unread.notRead(key, value, QStringLiteral("%1 is not a list").arg(storedValueText(value)));
    return {};
  }
  const QVariantList list = value.toList();
  for (const QVariant& entry : list)
    if (entry.typeId() != QMetaType::QVariantMap) carried.append(entry);
  return list;
}

std::optional<QString> SavedStateReader::text(const QString& key) const {
  const QVariant value = m_state.value(key);
  // Only a stored QString counts as text. A missing key returns nullopt silently, while a wrong
  // type is logged.
  if (value.typeId() == QMetaType::QString) return value.toString();
  if (value.isValid())
    N2LogError(QStringLiteral("%1: saved \"%2\" is not text; not restored").arg(m_owner, key));
  return std::nullopt;
}

std::optional<QString> SavedStateReader::topText(const QString& key, UnreadValues& unread) {
  std::optional<QString> read = text(key);
  if (read) return read;
  const QVariant stored = m_state.value(key);
  // text() has already logged a wrong type, so only a missing key is logged below.
  const QString why = stored.isValid()
                          ? QStringLiteral("%1 is not a text").arg(storedValueText(stored))
                          : QStringLiteral("missing");
  if (!stored.isValid())
    N2LogError(QStringLiteral("%1: saved state without \"%2\"").arg(m_owner, key));
  unread.notRead(key, stored, why);
  // constLast is the description that notRead just appended.
  m_notRead.append(unread.descriptions().constLast());
  return std::nullopt;
}

std::optional<QString> SavedStateReader::shownText(const QString& key, UnreadValues& unread) {
  std::optional<QString> read = topText(key, unread);
  // Text that was not read, or that fits the default bound, is returned as is. Otherwise the cut
  // text is returned while unread keeps the full stored value.
  if (!read || !cutForShowing(*read)) return read;
  const QString why = cutForShowingReason();
  N2LogError(QStringLiteral("%1: saved \"%2\" %3").arg(m_owner, key, why));
  unread.notRead(key, m_state.value(key), why);
  m_notRead.append(unread.descriptions().constLast());
  return read;
}

void SavedStateReader::drop(const QString& noun, int position, const QString& reason) {
  N2LogError(QStringLiteral("%1: saved %2 %3 not restored: %4")
                 .arg(m_owner, noun, QString::number(position + 1), reason));
  ++m_dropped;
  m_notRead.append(QStringLiteral("%1 %2: %3").arg(noun, QString::number(position + 1), reason));
}

void SavedStateReader::notePastTheCap(const QString& nouns, qsizetype count, int maximum) {
  // A count of zero or less reports nothing.
  if (count <= 0) return;
  N2LogError(QStringLiteral("%1: %2 saved %3 beyond %4 not restored")
                 .arg(m_owner, QString::number(count), nouns, QString::number(maximum)));
  m_notRead.append(QStringLiteral("%1 %2 past the limit of %3")
                       .arg(QString::number(count), nouns, QString::number(maximum)));
}

QStringList repeatedKeysNotRead(const n2::PropertyListReading& reading, const QString& owner,
                                const QMap<QString, QString>& entryNouns) {
  // Each note is logged under the owner and returned, and the constructor then places them in
  // m_notRead.
  const QStringList notes = reading.repeatedKeyLines(entryNouns);
  for (const QString& note : notes)
    N2LogError(QStringLiteral("%1: saved state: %2").arg(owner, note));
  return notes;
}

void UnreadValues::notRead(const QString& key, const QVariant& stored, const QString& why) {
  // Inserting a key again replaces its earlier entry, but the descriptions keep both lines. readAs
  // starts invalid and settled starts false.
  m_values.insert(key, {stored, {}, false});
  m_descriptions.append(QStringLiteral("\"%1\" %2").arg(key, why));
}

void UnreadValues::carry(const QString& key, const QVariant& stored) {
  // Unlike notRead, carry adds no description, so the value is written back without being
  // reported.
  m_values.insert(key, {stored, {}, false});
}

void UnreadValues::settle(const QVariantMap& storedForm) {
  for (auto it = m_values.begin(); it != m_values.end(); ++it) {
    // A key that storedForm lacks gets an invalid readAs.
    it->readAs = storedForm.value(it.key());
    it->settled = true;
  }
}

void UnreadValues::mergeInto(QVariantMap& storedForm) const {
  for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
    const QVariant now = storedForm.value(it.key());
    // A value counts as unchanged when settle never ran, when the key is still as absent as settle
    // saw it, or when it still equals what settle saw. Example: unread "zoom" was stored as "big"
    // and settle saw no zoom; if the form still has no zoom, "big" goes back in, but if zoom was
    // later set to 2, the 2 is kept.
    const bool unchanged =
        !it->settled || (!now.isValid() && !it->readAs.isValid()) ||
        (now.isValid() && it->readAs.isValid() && n2::PropertyList::equal(now, it->readAs));
    if (!unchanged) continue;
    // A key that was missing from the saved state is removed again.
    if (it->stored.isValid())
      storedForm.insert(it.key(), it->stored);
    else
      storedForm.remove(it.key());
  }
}

bool cutForShowing(QString& text, qsizetype bound) {
  // The bound counts UTF-16 code units, as QString::size does.
  if (text.size() <= bound) return false;
  qsizetype cut = bound;
  // Stepping back over a high surrogate keeps a pair whole; for example, bound 5 with a pair at
  // units 4–5 cuts at 4.
  if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
  text.truncate(cut);
  return true;
}

QString cutForShowingReason(qsizetype bound) {
  return QStringLiteral("longer than %1 characters; cut there").arg(QString::number(bound));
}

QString storedKind(const QVariant& value) {
  if (!value.isValid()) return QStringLiteral("nothing");
  switch (value.typeId()) {
    case QMetaType::Bool:
      return QStringLiteral("a true/false value");
    case QMetaType::QString:
      return QStringLiteral("a text");
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
      return QStringLiteral("a list");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
      return QStringLiteral("a dictionary");
    case QMetaType::QDateTime:
    case QMetaType::QDate:
      return QStringLiteral("a date");
    case QMetaType::QByteArray:
      return QStringLiteral("data");
    default:
      return n2::isNumber(value) ? QStringLiteral("a number") : QStringLiteral("a value");
  }
}

QString storedValueText(const QVariant& value) {
  const QString kind = storedKind(value);
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
      break;
    default:
      // Only true/false values, texts, dates and numbers show their value; every other kind shows
      // only its kind.
      if (!n2::isNumber(value)) return kind;
  }
  QString text = value.toString();
  // A value longer than 40 units is shown as its first 40 units followed by an ellipsis.
  if (text.size() > 40) text = text.left(40) + QStringLiteral("\u2026");
  if (value.typeId() == QMetaType::QString) text = QLatin1Char('"') + text + QLatin1Char('"');
  return QStringLiteral("%1 (%2)").arg(kind, text);
}

std::optional<QString> invalidStoredNumber(const QString& key, const QVariant& value, double lo,
                                           double hi, bool whole) {
  // A value that is not a number passes, because this check looks only at numbers and leaves wrong
  // types to other checks.
  if (!n2::isNumber(value)) return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number))
    return QStringLiteral("\"%1\" is %2, not a finite number").arg(key, numberText(number));
  // Both lo and hi are inclusive.
  if (number < lo || number > hi)
    return QStringLiteral("\"%1\" is %2, outside %3..%4")
        .arg(key, numberText(number), numberText(lo), numberText(hi));
  // Example: with whole set, 2.5 fails and 3.0 passes.
  if (whole && std::floor(number) != number)
    return QStringLiteral("\"%1\" is %2, not a whole number").arg(key, numberText(number));
  return std::nullopt;
}

std::optional<QString> invalidStoredNumber(const QVariantMap& record,
                                           const QList<NumberRule>& rules) {
  for (const NumberRule& rule : rules) {
    const auto it = record.constFind(rule.key);
    // An absent key passes, and the first failing rule in list order gives the message.
    if (it == record.cend()) continue;
    if (std::optional<QString> why =
            invalidStoredNumber(rule.key, *it, rule.lo, rule.hi, rule.whole))
      return why;
  }
  return std::nullopt;
}

std::optional<double> storedNumber(const QVariant& value, double lo, double hi, bool whole,
                                   QString* why) {
  // This checks wholeness before range, unlike invalidStoredNumber, so 2.5 against 3..9 with whole
  // set reports "not a whole number". why is written only on failure and must then point to a
  // QString.
  const std::optional<double> number = n2::finiteNumber(value);
  if (!number) {
    *why = QStringLiteral("%1 is not a number").arg(storedValueText(value));
    return std::nullopt;
  }
  if (whole && std::floor(*number) != *number) {
    *why = QStringLiteral("%1 is not a whole number").arg(numberText(*number));
    return std::nullopt;
  }
  if (*number < lo || *number > hi) {
    *why = QStringLiteral("%1 is outside %2..%3")
               .arg(numberText(*number), numberText(lo), numberText(hi));
    return std::nullopt;
  }
  return number;
}

std::optional<QString> storedText(const QVariant& value, QString* why) {
  if (value.typeId() == QMetaType::QString) return value.toString();
  *why = QStringLiteral("%1 is not a text").arg(storedValueText(value));
  return std::nullopt;
}

std::optional<QString> storedUnit(const QVariant& value, QString* why) {
  // An absent unit reads as an empty text, meaning no unit.
  if (!value.isValid()) return QString();
  if (value.typeId() != QMetaType::QString) {
    *why = QStringLiteral("the unit is %1, not a text").arg(storedValueText(value));
    return std::nullopt;
  }
  const QString unit = value.toString();
  // Only an empty unit, "mm" and "cm" are accepted.
  if (unit.isEmpty() || unit == QLatin1String("mm") || unit == QLatin1String("cm")) return unit;
  *why = QStringLiteral("in the unknown unit \"%1\"").arg(unit.left(40));
  return std::nullopt;
}

std::optional<quint64> storedCode(const QVariant& value, quint64 maximum) {
  return n2::wholeNumber(value, maximum);
}

QStringList storedNamesForKey(const QString& key, const n2::Bundle& bundle) {
  // The list holds the key itself, its translation in the bundle, and its translation in each
  // language folder. removeDuplicates keeps the first occurrence, so the key stays first.
  QStringList names{key, bundle.localizedString(key)};
  for (const QString& language : bundle.localizations()) {
    if (auto table = bundle.languageBundle(language)) names.append(table->localizedString(key));
  }
  names.removeDuplicates();
  return names;
}

}  // namespace kit
