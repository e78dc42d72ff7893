#pragma once
// Escaping, web addresses, file-system paths and drawn text size on QString. Functions return
// new strings; "no result" is std::nullopt. Reentrant; no function throws.

#include <QFont>
#include <QSizeF>
#include <QString>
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
