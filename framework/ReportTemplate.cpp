/*
 * Fills HTML report templates from a content map and supplies the small text pieces that report
 * pages use. fill walks the map: a list value goes to fillRows, which repeats the block between
 * two item markers once per map row, and any other value goes through insertedText. insertedText
 * escapes strings with htmlText, passes ReportMarkup through unchanged, and returns null for other
 * kinds. A null result leaves that key's marker in place. The helpers for the base address, CSS
 * colour and SVG data URI stand alone.
 */
#include "ReportTemplate.h"

#include <QUrl>

namespace CORVIA_FW_NS {

QString ReportTemplate::keyMarker(const QString& key) {
  return QStringLiteral("<<%1>>").arg(key.toUpper());
}

QString ReportTemplate::htmlText(const QString& text) {
  QString out;
  // Reserves about one eighth extra for entities; 80 characters reserve 90.
  out.reserve(text.size() + text.size() / 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      case '\'':
        out += QLatin1String("&#39;");
        break;
      case '\r':
        // A "\r\n" pair gives one break: the '\n' is skipped, so "a\r\nb" becomes "a<br/>b", not
        // two breaks.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        out += QLatin1String("<br/>");
        break;
      case '\n':
      case 0x0085:
        out += QLatin1String("<br/>");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString ReportTemplate::insertedText(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return htmlText(value.toString());
  if (value.typeId() == qMetaTypeId<ReportMarkup>()) {
    const QString html = value.value<ReportMarkup>().html;
    // A null html becomes an empty non-null string, so the marker is removed rather than kept.
    return html.isNull() ? QLatin1String("") : html;
  }
  return {};
}

QString ReportTemplate::insertBaseAddress(const QString& html, const QString& folder) {
  // '/' stays unencoded so the path keeps its separators: "/a b" becomes "/a%20b".
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(folder, "/"));
  QString out = html;
  out.replace(QLatin1String("<head>"),
              QStringLiteral("<head><base href='file://%1/'>").arg(encoded));
  return out;
}

namespace {

QString fillRows(const QString& html, const QString& key, const QVariantList& rows) {
  const QString itemMarker = ReportTemplate::keyMarker(QStringLiteral("%1_item").arg(key));
  // Exactly two markers split into three parts: the text before, the row block, and the text
  // after.
  const QStringList parts = html.split(itemMarker);
  // With one marker there are two parts, and with none there is one. The block is not filled; only
  // the markers are removed.
  if (parts.size() != 3) {
    QString out = html;
    out.remove(itemMarker);
    return out;
  }
  QStringList filled;
  filled.reserve(rows.size());
  for (const QVariant& rowValue : rows) {
    // Non-map rows produce no block.
    if (rowValue.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap row = rowValue.toMap();
    QString block = parts.at(1);
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
      const QString text = ReportTemplate::insertedText(it.value());
      if (!text.isNull()) block.replace(ReportTemplate::keyMarker(it.key()), text);
    }
    filled << block;
  }
  // With no rows, the result is the text before, then "\n\n", then the text after.
  return parts.at(0) + QLatin1Char('\n') + filled.join(QLatin1Char('\n')) + QLatin1Char('\n') +
         parts.at(2);
}

}  // namespace

QString ReportTemplate::fill(const QString& html, const QVariantMap& content) {
  QString out = html;
  for (auto it = content.cbegin(); it != content.cend(); ++it) {
    const QVariant& value = it.value();
    if (value.typeId() == QMetaType::QVariantList) {
      out = fillRows(out, it.key(), value.toList());
      continue;
    }
    const QString text = insertedText(value);
    // ReportMarkup goes in unescaped, so markers inside it can still be replaced by later keys in
    // the map's sorted order.
    if (!text.isNull()) out.replace(keyMarker(it.key()), text);
  }
  return out;
}

QString ReportTemplate::cssColorString(const n2::Color& color) {
  const float alpha = float(color.a);
  // The negated test also sends a NaN alpha to "transparent".
  if (!(alpha > 0.0f)) return QStringLiteral("transparent");
  // For example, g = 0.5 gives 127, because 127.5 is truncated.
  return QString::asprintf("rgba(%d, %d, %d, %g)", int(color.r * 255.0), int(color.g * 255.0),
                           int(color.b * 255.0), double(alpha));
}

QString ReportTemplate::svgDataUri(const QByteArray& svg) {
  return QStringLiteral("data:image/svg+xml;base64,%1").arg(QString::fromLatin1(svg.toBase64()));
}

}  // namespace CORVIA_FW_NS
