/*
 * Reads DICOM Integer String elements. `wholeValue` fetches the element's full text, backslashes
 * included, so a second value fails the digit check. `readIntegerString` checks that text and its
 * range, `shownValue` makes it printable for messages, and `readNumberOfFrames` uses both.
 */
#include "IntegerStrings.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcelem.h>

#include <limits>

namespace corviadicom {

namespace {

// The whole value of `element` (a second one after a backslash included), as its bytes.
QString wholeValue(DcmElement* element) {
  OFString value;
  // A null element or a failed read gives "", which has no digits and so is refused.
  if (element == nullptr || element->getOFStringArray(value).bad()) return {};
  return QString::fromLatin1(value.c_str(), qsizetype(value.length()));
}

}  // namespace

bool readIntegerString(DcmElement* element, int* value) {
  const QString text = wholeValue(element);
  QStringView digits = QStringView(text).trimmed();
  const bool negative = digits.startsWith(QLatin1Char('-'));
  if (negative || digits.startsWith(QLatin1Char('+'))) digits = digits.mid(1);
  // Ten digits at most keeps toLongLong exact; "9999999999" passes here and fails the range check
  // below.
  bool whole = !digits.isEmpty() && digits.size() <= 10;
  for (const QChar c : digits) whole = whole && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  if (!whole) return false;
  // "-2147483648" gives digits 2147483648, which negates to exactly the qint32 minimum.
  const qint64 n = negative ? -digits.toLongLong() : digits.toLongLong();
  if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
    return false;
  *value = int(n);
  return true;
}

QString shownValue(DcmElement* element) {
  const QString value = wholeValue(element);
  QString shown;
  for (const QChar c : QStringView(value).left(32))
    shown += c.unicode() >= 0x20 && c.unicode() < 0x7f ? c : QChar(u'?');
  return shown.trimmed();
}

bool readNumberOfFrames(DcmElement* element, int* frames, QString* why) {
  *frames = 1;
  if (element == nullptr) return true;
  int n = 0;
  // The `n >= 1` test refuses "0" and negative counts, which would otherwise parse.
  if (readIntegerString(element, &n) && n >= 1) {
    *frames = n;
    return true;
  }
  *why = QStringLiteral(
             "its Number of Frames \"%1\" is not a whole number from 1 to 2147483647, so its "
             "frames are not known")
             .arg(shownValue(element));
  return false;
}

}  // namespace corviadicom
