/*
 * Fills printf-style placeholders from a list of texts: %d, %i, %u and %@, with optional h or l
 * modifiers and an optional "n$" position; "%%" gives "%". Unnumbered placeholders take the values
 * in turn, and numbered ones do not advance that turn.
 */
#include "kit/Format.h"

namespace kit {

QString fillFormat(const QString& format, const QStringList& values) {
  QString out;
  out.reserve(format.size());
  qsizetype next = 0;
  const qsizetype n = format.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = format.at(i);
    if (c != QLatin1Char('%') || i + 1 >= n) {
      out += c;
      continue;
    }
    if (format.at(i + 1) == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    // An optional position "<digits>$".
    qsizetype position = -1;
    qsizetype k = j;
    while (k < n && format.at(k).isDigit() && k - j < 4) ++k;
    if (k > j && k < n && format.at(k) == QLatin1Char('$')) {
      position = format.mid(j, k - j).toLongLong() - 1;
      j = k + 1;
    }
    // Length modifiers, then the conversion.
    while (j < n && (format.at(j) == QLatin1Char('l') || format.at(j) == QLatin1Char('h'))) ++j;
    if (j >= n || !QStringView(u"@diu").contains(format.at(j))) {
      out += c;  // not a placeholder of ours: the text stays as written
      continue;
    }
    const qsizetype index = position >= 0 ? position : next++;
    // A placeholder with no value gives nothing. For example, "%2$d of %1$d" with {3, 7} gives "7
    // of 3".
    if (index >= 0 && index < values.size()) out += values.at(index);
    i = j;
  }
  return out;
}

// Turns the numbers into decimal text, then fills as above.
QString fillFormat(const QString& format, std::initializer_list<qint64> values) {
  QStringList texts;
  for (qint64 v : values) texts.append(QString::number(v));
  return fillFormat(format, texts);
}

}  // namespace kit
