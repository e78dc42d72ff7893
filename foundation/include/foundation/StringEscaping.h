#pragma once
// Escaping, web addresses, file-system paths and drawn text size on QString. Functions return
// new strings; "no result" is std::nullopt. Reentrant; no function throws.

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <optional>

namespace n2::string {

// ---- Web addresses

// Percent-encoding of the UTF-8 bytes (up to a first zero character): letters, digits and
// "-._~" stay, every other byte becomes "%XX" in upper case ("+" and "/" included).
QString urlEncodedString(const QString& text);
// "+" read as a blank, then percent escapes decoded as UTF-8, so an encoded "%2B" stays "+".
// std::nullopt when the escapes do not form valid UTF-8 text.
std::optional<QString> urlDecodedString(const QString& text);
// An absolute http or https address. A text without a scheme gets "http://"; another scheme
// becomes "http"; a missing host becomes fallbackWebHost(). A text that is no address gives
// fallbackWebAddress().
QString correctWebURL(const QString& text);
// True when the text parses as an address with both a scheme and a host.
bool validURL(const QString& text);
// Placeholder host for addresses that have none ("localhost"), and the address "http://" +
// that host + "/wado".
QString fallbackWebHost();
QString fallbackWebAddress();

// ---- XML and HTML

// The five XML characters as entities ("&" -> "&amp;", "<", ">", "'" -> "&#39;", "\""), or
// with `unescape` back; "&amp;" is handled first both ways, so unescaping "&amp;lt;" gives "<".
QString xmlEscapedString(const QString& text, bool unescape);
QString xmlEscapedString(const QString& text);
QString xmlUnescapedString(const QString& text);
// A UTF-8 HTML document that shows the text as plain text: escaped, one paragraph a line,
// blanks kept.
QString txtToHtml(const QString& text);

// ---- Text from outside (a file, a database row, a server, the user) shown in widgets
//
// Qt reads some texts as more than their characters: a tool tip, a "What's This?" text and a
// label or message box of automatic format as rich text when the text looks like HTML
// (Qt::mightBeRichText), "[*]" in a window title as the place of the window's modified mark, and
// "&" in the text of a button, menu item or tab as the mark of its shortcut letter. A text that
// holds anything from outside goes to such a place through the function for that place, so that
// it shows as the very characters it holds: the text as a whole, once it is put together. (Labels
// of our own take Qt::PlainText; item texts, status bar messages and painted texts are plain.)

// For a place of automatic format (Qt::AutoText: a tool tip, a "What's This?" text, a label or
// message box not given Qt::PlainText): the text itself when Qt takes it as plain text; else the
// text with an invisible word joiner (U+2060) after each "<" and "&lt;"'s "&" of its first line
// that is not blank, the part Qt guesses from, so that Qt takes it as plain text too: it shows
// those characters laid out as plain text is (a tool tip on one line where it fits, wrapped only
// when wider than the screen).
QString plainAutoText(const QString& text);
// For a text shown where it may wrap but never be copied (a tool tip): a zero width space after
// each "/", so that a path too wide for the screen breaks between its folders (Qt breaks no line
// in a run of digits and dots such as a DICOM UID folder). Never for a text stored, logged or
// offered for copying: the spaces would go with it.
QString breakablePaths(const QString& text);
// For a window title: every "[*]" doubled, which Qt shows as "[*]".
QString plainWindowTitle(const QString& text);
// For the text of a button, menu item or tab: every "&" doubled, which Qt shows as "&".
QString plainButtonText(const QString& text);

// ---- Text from outside (pasted, typed, read from a file or from DICOM), fit to store and print

// What cleanedText changed, counted in characters; add up several texts for one log line.
struct TextCleaning {
  int lineBreaks = 0;         // vertical tabs, form feeds and next lines (NEL), made line feeds
  int controls = 0;           // other C0 controls, DEL, other C1 controls, U+FFFE, U+FFFF: left out
  int directionControls = 0;  // U+202A..U+202E and U+2066..U+2069, left out
  bool changed() const { return lineBreaks + controls + directionControls > 0; }
  // "1 direction control(s) (embedding, override, isolate), 2 other control or non-character(s)
  // left out, 1 vertical tab, form feed or next line made a line feed": the counts that are not
  // zero.
  QString description() const;
};

// The text with tab, line feed and carriage return kept, vertical tab, form feed and next line
// (NEL, U+0085) made line feeds, every other C0 control (U+0000..U+001F), DEL (U+007F), every
// other C1 control (U+0080..U+009F) and the non-characters U+FFFE and U+FFFF left out, and the
// explicit direction formatting left out: the embeddings and overrides U+202A..U+202E and the
// isolates U+2066..U+2069, which make a reader show characters in another order than they were
// typed ("RTL" U+202E "abc" U+202C reads "RTLcba"). The implicit marks (U+200E, U+200F,
// U+061C) only place neutral characters and stay. The changes are added to `cleaning` when given.
// A text that needs no change is returned as it is (shared, no copy).
QString cleanedText(const QString& text, TextCleaning* cleaning = nullptr);
// cleanedText on every string of a tree of maps, hashes and lists (the keys of the maps and
// hashes included, and the strings of a QStringList); every other value stays as it is.
QVariant cleanedTexts(const QVariant& value, TextCleaning* cleaning = nullptr);

// ---- Files and paths

// Without the characters / \ ? % * | " < > and :.
QString sanitizeFileName(const QString& text);
// `relative` resolved against the text as in relative web addresses ("a/b/c" with "../d" gives
// "a/d", "/a/b/" with "d" gives "/a/b/d"). A relative base stays relative; an empty base is
// the root "/" made relative.
QString stringByComposingPathWithString(const QString& base, const QString& relative);
// The destination of the symbolic link at `path`: an absolute destination as it is, a relative
// one joined to the link's folder and cleaned. std::nullopt when `path` is no symbolic link.
std::optional<QString> stringByConditionallyResolvingSymlink(const QString& path);
// Aliases (a file-manager kind of reference file) do not exist on this platform: always
// std::nullopt. Symbolic links are resolved by stringByConditionallyResolvingSymlink.
std::optional<QString> stringByConditionallyResolvingAlias(const QString& path);

// ---- Drawn text

// Width and height of the text drawn in `font` on one line per line break. Needs a
// QGuiApplication (font metrics).
QSizeF sizeOfStringWithFont(const QString& text, const QFont& font);

}  // namespace n2::string
