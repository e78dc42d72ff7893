#include "kit/SavedState.h"

#include <cmath>

#include "foundation/Log.h"
#include "foundation/Numbers.h"

namespace kit {

namespace {

QString typeNameOf(const QVariant& value) {
  return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("none");
}

const QString kVersionKey = QStringLiteral("version");

}  // namespace

SavedStateReader::SavedStateReader(QVariantMap state, QString owner)
    : m_state(std::move(state)), m_owner(std::move(owner)) {}

bool SavedStateReader::hasVersion() const {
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
  if (!value.isValid()) return entries;
  if (value.typeId() != QMetaType::QVariantList) {
    N2LogError(QStringLiteral("%1: saved \"%2\" is not a list (%3); no %4 restored")
                   .arg(m_owner, key, typeNameOf(value), noun));
    ++m_dropped;
    return entries;
  }
  const QVariantList list = value.toList();
  for (int i = 0; i < list.size(); ++i) {
    if (list.at(i).typeId() != QMetaType::QVariantMap) {
      drop(noun, i, QStringLiteral("not a dictionary"));
      continue;
    }
    entries.append({i, list.at(i).toMap()});
  }
  return entries;
}

std::optional<QString> SavedStateReader::text(const QString& key) const {
  const QVariant value = m_state.value(key);
  if (value.typeId() == QMetaType::QString) return value.toString();
  if (value.isValid())
    N2LogError(QStringLiteral("%1: saved \"%2\" is not text; not restored").arg(m_owner, key));
  return std::nullopt;
}

void SavedStateReader::drop(const QString& noun, int position, const QString& reason) {
  N2LogError(QStringLiteral("%1: saved %2 %3 not restored: %4")
                 .arg(m_owner, noun, QString::number(position + 1), reason));
  ++m_dropped;
}

std::optional<double> storedNumber(const QVariant& value, double lo, double hi, bool whole,
                                   QString* why) {
  const std::optional<double> number = n2::finiteNumber(value);
  if (!number) {
    *why = QStringLiteral("a value of type %1 is not a number").arg(typeNameOf(value));
    return std::nullopt;
  }
  if (whole && std::floor(*number) != *number) {
    *why = QStringLiteral("%1 is not a whole number").arg(QString::number(*number));
    return std::nullopt;
  }
  if (*number < lo || *number > hi) {
    *why = QStringLiteral("%1 is outside %2..%3")
               .arg(QString::number(*number), QString::number(lo), QString::number(hi));
    return std::nullopt;
  }
  return number;
}

std::optional<QString> storedText(const QVariant& value, QString* why) {
  if (value.typeId() == QMetaType::QString) return value.toString();
  *why = QStringLiteral("a value of type %1 is not a text").arg(typeNameOf(value));
  return std::nullopt;
}

std::optional<quint64> storedCode(const QVariant& value, quint64 maximum) {
  return n2::wholeNumber(value, maximum);
}

QStringList storedNamesForKey(const QString& key, const n2::Bundle& bundle) {
  QStringList names{key, bundle.localizedString(key)};
  for (const QString& language : bundle.localizations()) {
    if (auto table = bundle.languageBundle(language)) names.append(table->localizedString(key));
  }
  names.removeDuplicates();
  return names;
}

}  // namespace kit
