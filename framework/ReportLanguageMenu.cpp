/*
 * Builds the report-language menu's entries from the bundle's localizations and keeps the menu in
 * step with them. languages() names each localization through displayName, drops those that name
 * no language, and sorts by that name. update() turns that list into checkable actions tagged with
 * their index, and languageOfAction maps a triggered action back through the list, so both must be
 * given the same entries.
 */
#include "ReportLanguageMenu.h"

#include <unicode/uloc.h>

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <algorithm>

namespace CORVIA_FW_NS {

namespace {

const QString kLanguageShortName = QStringLiteral("LanguageShortName");
const QString kLanguageFullName = QStringLiteral("LanguageFullName");

}  // namespace

QString ReportLanguageMenu::displayName(const QString& identifier) {
  const QLocale locale(identifier);
  // QLocale gives C or AnyLanguage for an identifier it cannot read as a language; such entries
  // are left out of the menu.
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
  QString user = QLocale().name();
  // ICU is asked for names in the user's language; the C locale has no names, so English is used
  // instead.
  if (user.isEmpty() || user == QLatin1String("C")) user = QStringLiteral("en");
  QByteArray id = identifier.toLatin1();
  // ICU locale ids use underscores, so "pt-BR" becomes "pt_BR".
  id.replace('-', '_');
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getDisplayName(id.constData(), user.toLatin1().constData(), buffer,
                                             int32_t(std::size(buffer)), &status);
  QString name;
  // On an error, such as a name longer than the buffer, name stays empty and the fallback below
  // applies.
  if (U_SUCCESS(status) && length > 0)
    name = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
  // ICU echoes back an id it cannot name; that echo, or an empty result, falls back to the
  // language name from QLocale.
  if (name.isEmpty() || name.compare(identifier, Qt::CaseInsensitive) == 0)
    name = QLocale::languageToString(locale.language());
  // Each word with a capital initial and the rest in lower case.
  QString capitalized;
  bool wordStart = true;
  for (const QChar c : name) {
    if (c.isLetter()) {
      capitalized += wordStart ? c.toUpper() : c.toLower();
      wordStart = false;
    } else {
      capitalized += c;
      // A new word starts after any non-letter other than a digit, so "português (brasil)" becomes
      // "Português (Brasil)", while "x2y" keeps its "y" in lower case.
      wordStart = !c.isDigit();
    }
  }
  return capitalized;
}

QVariantList ReportLanguageMenu::languages(const n2::Bundle& bundle) {
  QList<QVariantMap> entries;
  for (const QString& localization : bundle.localizations()) {
    const QString name = displayName(localization);
    if (name.isEmpty()) continue;
    entries << QVariantMap{{kLanguageShortName, localization}, {kLanguageFullName, name}};
  }
  // The stable sort keeps bundle order for equal names, and names compare by UTF-16 code units,
  // not by locale collation.
  std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return a.value(kLanguageFullName).toString().compare(b.value(kLanguageFullName).toString()) < 0;
  });
  QVariantList result;
  for (const QVariantMap& e : entries) result << e;
  return result;
}

void ReportLanguageMenu::update(QMenu* menu, const QVariantList& entries, const QString& current,
                                QObject* receiver, const std::function<void(QAction*)>& picked) {
  if (!menu) return;
  // Every action after the first two is removed, starting from the end; actions the menu owns are
  // deleted later, and others are only detached.
  while (menu->actions().size() >= 3) {
    QAction* last = menu->actions().last();
    menu->removeAction(last);
    if (last->parent() == menu) last->deleteLater();
  }
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const QVariantMap entry = entries[i].toMap();
    const QString title = entry.value(kLanguageFullName).toString();
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == title) item = a;
    if (!item) item = menu->addAction(title);
    // The index into entries is the tag that languageOfAction reads back; it is only meaningful
    // against this same list.
    item->setData(qulonglong(i));
    item->setCheckable(true);
    item->setChecked(entry.value(kLanguageShortName).toString() == current);
    // Earlier triggered connections to receiver are dropped first, so a reused action calls picked
    // only once.
    QObject::disconnect(item, &QAction::triggered, receiver, nullptr);
    QObject::connect(item, &QAction::triggered, receiver, [item, picked] { picked(item); });
  }
}

std::optional<QString> ReportLanguageMenu::languageOfAction(const QAction* action,
                                                            const QVariantList& entries) {
  if (!action) return std::nullopt;
  bool ok = false;
  const qulonglong tag = action->data().toULongLong(&ok);
  // An action with no numeric tag, or with a tag past the end of the list, stands for no language.
  if (!ok || tag >= qulonglong(entries.size())) return std::nullopt;
  if (entries[qsizetype(tag)].typeId() != QMetaType::QVariantMap) return std::nullopt;
  return entries[qsizetype(tag)].toMap().value(kLanguageShortName).toString();
}

}  // namespace CORVIA_FW_NS
