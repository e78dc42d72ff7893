#include "foundation/StringEscaping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "ExtensionSupport.h"
#include "foundation/DataExtensions.h"

namespace n2::string {
namespace {

struct Entity {
  char16_t character;
  const char16_t* text;
};
// "&" is handled apart from the table in both directions.
constexpr Entity kEntities[] = {
    {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'\'', u"&#39;"}, {u'"', u"&quot;"}};

}  // namespace

// ---- Web addresses

QString urlEncodedString(const QString& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  QString out;
  const QByteArray utf8 = text.toUtf8();
  for (char byte : utf8) {
    if (byte == '\0') break;
    const auto b = static_cast<unsigned char>(byte);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out.append(QLatin1Char(char(b)));
    } else {
      out.append(u'%');
      out.append(QLatin1Char(kDigits[b >> 4]));
      out.append(QLatin1Char(kDigits[b & 15]));
    }
  }
  return out;
}

std::optional<QString> urlDecodedString(const QString& text) {
  // "+" is a form-encoded blank; reading it before the escapes keeps an encoded "%2B" a "+".
  const QByteArray in = text.toUtf8();
  QByteArray bytes;
  bytes.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      bytes.append(' ');
    } else if (c == '%') {
      if (i + 2 >= in.size()) {
        return std::nullopt;  // cut-off escape
      }
      const int high = data::hexchar2dec(in[i + 1]);
      const int low = data::hexchar2dec(in[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes.append(char(high * 16 + low));
      i += 2;
    } else {
      bytes.append(c);
    }
  }
  return detail::strictUtf8(bytes);
}

QString fallbackWebHost() {
  return QStringLiteral("localhost");
}
QString fallbackWebAddress() {
  return QStringLiteral("http://") + fallbackWebHost() + QStringLiteral("/wado");
}

QString correctWebURL(const QString& text) {
  QString address = text;
  // A bare "host/path" parses as a path whose first segment would have to become the host;
  // giving it a scheme first keeps a port or a path where it belongs.
  if (!address.contains(QLatin1String("://"))) address.prepend(QLatin1String("http://"));
  QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return fallbackWebAddress();
  if (url.host().isEmpty() && !url.path().isEmpty()) {
    const QString path = url.path();
    const qsizetype slash = path.indexOf(u'/', 1);
    QString host = slash < 0 ? path : path.left(slash);
    if (host.startsWith(u'/')) host.remove(0, 1);
    url.setPath(slash < 0 ? QString() : path.mid(slash));
    url.setHost(host);
  }
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
    url.setScheme(QStringLiteral("http"));
  }
  if (url.host().isEmpty()) url.setHost(fallbackWebHost());
  if (!url.isValid()) return fallbackWebAddress();
  return url.toString(QUrl::FullyEncoded);
}

bool validURL(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

// ---- XML and HTML

QString xmlEscapedString(const QString& text, bool unescape) {
  QString out;
  out.reserve(text.size());
  if (!unescape) {
    for (QChar c : text) {
      if (c == u'&') {
        out.append(QLatin1String("&amp;"));
        continue;
      }
      bool replaced = false;
      for (const Entity& e : kEntities) {
        if (c.unicode() == e.character) {
          out.append(QStringView(e.text));
          replaced = true;
          break;
        }
      }
      if (!replaced) out.append(c);
    }
    return out;
  }
  // One pass from left to right: the text an entity produces is never read again, so "&amp;lt;"
  // gives back "&lt;" and escaping followed by unescaping always returns the original.
  for (qsizetype i = 0; i < text.size();) {
    const QStringView rest = QStringView(text).mid(i);
    if (text[i] == u'&') {
      if (rest.startsWith(QLatin1String("&amp;"))) {
        out.append(u'&');
        i += 5;
        continue;
      }
      bool replaced = false;
      for (const Entity& e : kEntities) {
        const QStringView entity(e.text);
        if (rest.startsWith(entity)) {
          out.append(QChar(e.character));
          i += entity.size();
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out.append(text[i++]);
  }
  return out;
}

QString xmlEscapedString(const QString& text) {
  return xmlEscapedString(text, false);
}
QString xmlUnescapedString(const QString& text) {
  return xmlEscapedString(text, true);
}

QString txtToHtml(const QString& text) {
  QString html = QStringLiteral(
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
      "<style>p { margin: 0; white-space: pre-wrap; }</style>\n</head>\n<body>\n");
  QString normalized = text;
  normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  for (const QString& line : normalized.split(u'\n')) {
    html += QLatin1String("<p>");
    html += line.isEmpty() ? QStringLiteral("<br>") : xmlEscapedString(line, false);
    html += QLatin1String("</p>\n");
  }
  html += QLatin1String("</body>\n</html>\n");
  return html;
}

// ---- Text from outside shown in widgets

QString plainAutoText(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // Qt guesses from the first line only: from its first "<" that opens a tag it knows, or an
  // "&lt;" before it. A word joiner (invisible, no break) after each "<" and each "&" of "&lt;"
  // there makes it take the text as plain, so that it is laid out as plain text is (one line
  // where it fits, wrapped at the screen's width), where the HTML laid out as rich text wraps in
  // a narrow box.
  QString shown = text;
  // Its first line is the first after the blanks and blank lines it starts with.
  qsizetype start = 0;
  while (start < shown.size() && shown[start].isSpace()) ++start;
  const qsizetype firstLineEnd = shown.indexOf(QLatin1Char('\n'), start);
  for (qsizetype i = (firstLineEnd < 0 ? shown.size() : firstLineEnd) - 1; i >= start; --i) {
    if (shown[i] == QLatin1Char('<') ||
        (shown[i] == QLatin1Char('&') && QStringView(shown).mid(i + 1, 3) == QLatin1String("lt;")))
      shown.insert(i + 1, QChar(0x2060));
  }
  if (!Qt::mightBeRichText(shown)) return shown;
  // A guess that reads further: the text escaped as HTML, in one paragraph that keeps its
  // blanks, tabs and line feeds as a plain one shows them.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

QString breakablePaths(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
  return shown;
}

QString plainWindowTitle(const QString& text) {
  QString title = text;
  return title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

QString plainButtonText(const QString& text) {
  QString shown = text;
  return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// ---- Text from outside

namespace {

enum class Cleaned { Kept, LineBreak, Control, Direction };

Cleaned classify(char16_t c) {
  if (c < 0x20) {
    if (c == u'\t' || c == u'\n' || c == u'\r') return Cleaned::Kept;
    if (c == u'\v' || c == u'\f') return Cleaned::LineBreak;
    return Cleaned::Control;
  }
  if (c < 0x7F) return Cleaned::Kept;
  // DEL and the C1 controls, of which NEL (next line) ends a line in the texts that carry it.
  if (c <= 0x9F) return c == 0x85 ? Cleaned::LineBreak : Cleaned::Control;
  if (c < 0x202A) return Cleaned::Kept;
  if (c <= 0x202E || (c >= 0x2066 && c <= 0x2069)) return Cleaned::Direction;
  if (c == 0xFFFE || c == 0xFFFF) return Cleaned::Control;
  return Cleaned::Kept;
}

}  // namespace

QString TextCleaning::description() const {
  QStringList parts;
  if (directionControls > 0)
    parts << QStringLiteral("%1 direction control(s) (embedding, override, isolate)")
                 .arg(directionControls);
  if (controls > 0) parts << QStringLiteral("%1 other control or non-character(s)").arg(controls);
  QString text = parts.join(QStringLiteral(", "));
  if (!text.isEmpty()) text += QStringLiteral(" left out");
  if (lineBreaks > 0) {
    if (!text.isEmpty()) text += QStringLiteral(", ");
    text +=
        QStringLiteral("%1 vertical tab, form feed or next line made a line feed").arg(lineBreaks);
  }
  return text;
}

QString cleanedText(const QString& text, TextCleaning* cleaning) {
  const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  qsizetype first = 0;
  while (first < n && classify(chars[first]) == Cleaned::Kept) ++first;
  if (first == n) return text;

  TextCleaning counts;
  QString out;
  out.reserve(n);
  out.append(text.constData(), first);
  for (qsizetype i = first; i < n; ++i) {
    switch (classify(chars[i])) {
      case Cleaned::Kept:
        out.append(QChar(chars[i]));
        break;
      case Cleaned::LineBreak:
        out.append(u'\n');
        ++counts.lineBreaks;
        break;
      case Cleaned::Control:
        ++counts.controls;
        break;
      case Cleaned::Direction:
        ++counts.directionControls;
        break;
    }
  }
  if (cleaning) {
    cleaning->lineBreaks += counts.lineBreaks;
    cleaning->controls += counts.controls;
    cleaning->directionControls += counts.directionControls;
  }
  return out;
}

QVariant cleanedTexts(const QVariant& value, TextCleaning* cleaning) {
  switch (value.typeId()) {
    case QMetaType::QString:
      return cleanedText(value.toString(), cleaning);
    case QMetaType::QStringList: {
      QStringList list = value.toStringList();
      for (QString& item : list) item = cleanedText(item, cleaning);
      return list;
    }
    case QMetaType::QVariantList: {
      QVariantList list = value.toList();
      for (QVariant& item : list) item = cleanedTexts(item, cleaning);
      return list;
    }
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      QVariantMap out;
      for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.insert(cleanedText(it.key(), cleaning), cleanedTexts(it.value(), cleaning));
      return out;
    }
    case QMetaType::QVariantHash: {
      const QVariantHash hash = value.toHash();
      QVariantHash out;
      for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        out.insert(cleanedText(it.key(), cleaning), cleanedTexts(it.value(), cleaning));
      return out;
    }
    default:
      return value;
  }
}

// ---- Files and paths

QString sanitizeFileName(const QString& text) {
  static const QString kForbidden = QStringLiteral("/\\?%*|\"<>:");
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (!kForbidden.contains(c)) out.append(c);
  }
  return out;
}

QString stringByComposingPathWithString(const QString& base, const QString& relative) {
  const bool relativeBase = !base.startsWith(u'/');
  QUrl baseUrl;
  baseUrl.setScheme(QStringLiteral("file"));
  baseUrl.setPath(relativeBase ? u'/' + base : base, QUrl::DecodedMode);
  QUrl relativeUrl;
  relativeUrl.setPath(relative, QUrl::DecodedMode);
  QString path = baseUrl.resolved(relativeUrl).path(QUrl::FullyDecoded);
  if (relativeBase && !path.isEmpty()) path.remove(0, 1);
  return path;
}

std::optional<QString> stringByConditionallyResolvingSymlink(const QString& path) {
  const std::filesystem::path link(QFile::encodeName(path).toStdString());
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link, error)) || error) {
    return std::nullopt;
  }
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return std::nullopt;
  const QString destination = QFile::decodeName(QByteArray::fromStdString(target.string()));
  if (destination.startsWith(u'/')) return destination;
  return QDir::cleanPath(QFileInfo(path).path() + u'/' + destination);
}

std::optional<QString> stringByConditionallyResolvingAlias(const QString&) {
  return std::nullopt;
}

// ---- Drawn text

QSizeF sizeOfStringWithFont(const QString& text, const QFont& font) {
  return QFontMetricsF(font).size(0, text);
}

}  // namespace n2::string
