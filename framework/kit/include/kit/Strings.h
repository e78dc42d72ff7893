#pragma once
// The two text lookups of a plug-in, both in the plug-in's own bundle (its "<language>.lproj"
// string tables):
// - the user-interface language: window texts, alerts, table headers;
// - the report language: everything that goes into a report, a CSV or a diagram's labels, in
//   the language of the plug-in's open report (setOpenReportLanguage), else the language the
//   user chose last for reports (the user default kReportLanguageKey).
// Each open report keeps its own language: a switch in one plug-in's window sets that window's
// language and the user default (what the next report opens in), never another window's.
// A key without entry comes back unchanged; an invalid bundle gives every key back.
//
// The settings are read at every call, so a change of report language shows at once. Reads
// only; safe from any thread (bundles and user defaults are).

#include <QString>

#include "foundation/Bundle.h"

namespace kit {

// The user default naming the report language: a translation folder name of the plug-in bundle
// ("fr"), shared by every plug-in and the framework.
inline const QString kReportLanguageKey = QStringLiteral("TandryPreferedLanguageForReports");

// The stored report language (null when unset). Outside input: use it only through the
// bundle's language lookups, which accept plain folder names only.
QString reportLanguage();

// The first of the default locale's UI languages the bundle has a folder for ("fr-FR" as "fr_FR",
// then its plain language "fr"); empty when it has none of them.
QString userLanguageFolder(const n2::Bundle& bundle);
// The language a report opens in: the setting when it names an existing translation folder by a
// plain name, else the user's language (userLanguageFolder), else "en".
QString chosenReportLanguage(const n2::Bundle& bundle);
// The language of the report `owner` (a window) has open for the plug-in of `bundle`, from now
// until it is set again or cleared; `language` must name a translation folder of the bundle (else
// chosenReportLanguage counts). A plug-in has one report window at a time: the last owner set
// is the one in force, and clearing by an earlier owner (a window going while the next one
// opens) changes nothing.
void setOpenReportLanguage(const n2::Bundle& bundle, const QString& language, const void* owner);
void clearOpenReportLanguage(const n2::Bundle& bundle, const void* owner);
// The language a report of this plug-in is written in: its open report's
// (setOpenReportLanguage), else chosenReportLanguage.
QString effectiveReportLanguage(const n2::Bundle& bundle);
// The table of effectiveReportLanguage (the bundle's own table when it has no such folder).
n2::Bundle reportLanguageBundle(const n2::Bundle& bundle);
// `key` in the report-language table.
QString reportLocalizedString(const n2::Bundle& bundle, const QString& key);

// `key` in the user-interface language, as the bundle's own lookup gives it
// (n2::Bundle::localizedString: the table of userLanguageFolder, then the bundle's own, then
// "en"), kept while a StringMemo lives.
QString localizedString(const n2::Bundle& bundle, const QString& key);

}  // namespace kit
