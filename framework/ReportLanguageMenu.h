#pragma once
// The report-language menu of a report window: the plug-in bundle's translations by their names
// in the user's language, sorted by name, each checked when it is the report language.
//
// The menu keeps its first two actions (fixed ones of the window's interface file) and lists the
// languages after them; each language action carries its position in languages() as data, which
// languageOfAction reads back. Main thread only (menus are widgets).

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "ReportFrameworkNamespace.h"
#include "foundation/Bundle.h"

class QAction;
class QMenu;
class QObject;

namespace CORVIA_FW_NS {

class ReportLanguageMenu {
 public:
  // Entries {"LanguageShortName", "LanguageFullName"} of the bundle's localizations (those that
  // name a language), sorted by full name.
  static QVariantList languages(const n2::Bundle& bundle);
  // The name of a locale identifier in the user's language, capitalized word by word; empty when
  // the identifier names no language.
  static QString displayName(const QString& identifier);

  // Lists `entries` in `menu` after its first two actions, `current` checked; a triggered
  // language action calls `picked` with it (in the context of `receiver`).
  static void update(QMenu* menu, const QVariantList& entries, const QString& current,
                     QObject* receiver, const std::function<void(QAction*)>& picked);
  // The short name of the language `action` stands for in `entries`, or std::nullopt.
  static std::optional<QString> languageOfAction(const QAction* action,
                                                 const QVariantList& entries);
};

}  // namespace CORVIA_FW_NS
