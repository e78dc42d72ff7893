#pragma once
// Localized-string markers in report templates and other texts.
//
// A marker names a key of a string table; resolving a text replaces every marker by the key's
// text in the table of a language. The marker pattern is the regular expression in the main
// bundle's resource "RegExPattern.txt" (group 1 is the key). The one we ship is
//
//     {{L10N:key}}        e.g.  <h1>{{L10N:Findings}}</h1>
//
// which nothing in HTML, CSS or JavaScript produces by accident. The key runs to the first "}}"
// on the same line. Written inside a script string as 'JS:{{L10N:key}}', the prefix "JS:" is
// dropped and the text escaped for a JavaScript string literal (when resolving without
// escaping; with escaping on, every marker is escaped and "JS:" stays as ordinary text).
//
// Every function takes the text to resolve or translate first and returns a new text. Language
// bundles of the main bundle are opened once per language and kept; the caches are guarded by
// one lock, so any thread may call. Failures never reach the caller: they are logged, and the
// text as resolved so far comes back.

#include "foundation/Bundle.h"

#include <QString>

namespace n2 {

// Replaces every marker of `text` with its key's text in the "Localizable" table of `language`
// (an empty language means the user's first preferred language) in `bundle`'s language folder,
// or the main bundle's when `bundle` is null; a missing folder falls back to "en". A key the
// table lacks yields the key itself. Numbered placeholders ("%1$@") become plain ones ("%@").
// Each text is set as its language sets it (string::typesetForLanguage: French no-break spaces),
// and a colon right after a marker gets the space the language puts before it.
// With `escapeQuotationMarks`, each inserted text has ' and " preceded by a backslash and CR/LF
// written as \r and \n.
QString resolveNSLocalizedStringsForLanguage(const QString& text, const QString& language,
                                             const Bundle* bundle, bool escapeQuotationMarks);
// The same with escaping on.
QString resolveNSLocalizedStringsForLanguage(const QString& text, const QString& language,
                                             const Bundle* bundle);
// The same with the main bundle and escaping on.
QString resolveNSLocalizedStringsForLanguage(const QString& text, const QString& language);
// The main bundle, escaping on, and the language of the user default "webPortalLanguage".
QString resolveNSLocalizedStrings(const QString& text);
// The main bundle, the language of "webPortalLanguage", and the given escaping.
QString resolveNSLocalizedStringsEscapeQuotationMarks(const QString& text,
                                                      bool escapeQuotationMarks);

// `text` used as its own key in the main bundle's table of `language` ("en" when the bundle has
// no such folder): the translation, or `text` when the table lacks it. An empty language, or no
// language folder at all, gives the empty string.
QString localizedForLanguage(const QString& text, const QString& language);
// localizedForLanguage with the language of "webPortalLanguage".
QString localizedForWebPortal(const QString& text);

}  // namespace n2
