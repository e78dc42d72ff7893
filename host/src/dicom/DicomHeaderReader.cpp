// The header fields of DICOM files: the reading itself is the DICOM module's
// (libcorviahost_dicom.so, loaded on first use); dates, times, person names and UIDs are read
// here, without DCMTK.
#include "host/DicomHeaderReader.h"

#include <QStringList>
#include <QTimeZone>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "DicomModules.h"

bool DicomHeaderReader::readFile(const QString& path, DicomHeaderFields* out, QString* error,
                                 bool* incomplete, QByteArray* contents) {
  if (incomplete) *incomplete = false;
  if (contents) contents->truncate(0);  // its memory kept for the reading
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(error);
  if (!dicom) return false;
  return dicom->readHeaderFile(path, out, error, incomplete, contents);
}

bool DicomHeaderReader::readBuffer(const QByteArray& bytes, DicomHeaderFields* out,
                                   QString* error) {
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(error);
  if (!dicom) return false;
  return dicom->readHeaderBuffer(bytes, out, error);
}

namespace {

// The decimal digits of `text`, skipping the separator `skipped`, into `digits` (at most
// `capacity`); -1 when another character is met or there are more digits than that.
int digitsOf(QStringView text, char16_t skipped, int* digits, int capacity) {
  int n = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == skipped) continue;
    if (u < u'0' || u > u'9' || n == capacity) return -1;
    digits[n++] = u - u'0';
  }
  return n;
}

int number(const int* digits, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) v = v * 10 + digits[i];
  return v;
}

// The whole milliseconds of the fraction of a second `frac` (0 <= frac < 1 as written): a
// fraction of many nines reads as 1.0, and would carry the time into the next second (past
// midnight, to the day's start).
int millisecondsOf(double frac) {
  return std::min(999, static_cast<int>(frac * 1000.0));
}

}  // namespace

QDate DicomHeaderReader::parseDate(const QString& da) {
  // Also accepts the old "YYYY.MM.DD" form some devices still write.
  int d[8];
  if (digitsOf(da, u'.', d, 8) != 8) return {};
  return QDate(number(d, 4), number(d + 4, 2), number(d + 6, 2));
}

QDateTime DicomHeaderReader::parseDateTime(const QString& da, const QString& tm) {
  return parseDateTime(da, tm, nullptr);
}

QTime DicomHeaderReader::readTime(const QString& tm) {
  // "HHMMSS.ffffff" (or "HH:MM:SS.ffffff"), any precision; the colons are dropped first.
  QVarLengthArray<char16_t, 32> t;
  for (const QChar c : tm)
    if (c != QLatin1Char(':')) t.append(c.unicode());
  const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  const auto twoDigits = [&](qsizetype at, int* v) {
    if (!isDigit(t[at]) || !isDigit(t[at + 1])) return false;
    *v = (t[at] - u'0') * 10 + (t[at + 1] - u'0');
    return true;
  };
  const qsizetype size = t.size();
  int hh = 0, mm = 0, ss = 0;
  double frac = 0.0;
  bool ok = true;
  if (size >= 2) ok = twoDigits(0, &hh);
  if (ok && size >= 4) ok = twoDigits(2, &mm);
  if (ok && size >= 6) ok = twoDigits(4, &ss);
  if (ok && size > 7 && t[6] == u'.') {
    // The fraction as the decimal number "0.ffffff" is read (rounded as any reader rounds it).
    char number[40] = "0.";
    qsizetype n = 2;
    for (qsizetype i = 7; i < size && ok; ++i) {
      ok = isDigit(t[i]);
      if (ok && n < qsizetype(sizeof number) - 1) number[n++] = char(t[i]);
    }
    // Not strtod: it follows the program's locale, whose decimal mark may be a comma.
    if (ok) std::from_chars(number, number + n, frac);
  }
  const QTime time(hh, mm, ss);
  if (!ok || !time.isValid()) return {};
  // The record keeps milliseconds; this host's writers keep their content times at least one
  // millisecond apart, so the saves of one second still order.
  return time.addMSecs(millisecondsOf(frac));
}

QDateTime DicomHeaderReader::parseDateTime(const QString& da, const QString& tm,
                                           const QTimeZone* zone, bool* repeated) {
  if (repeated) *repeated = false;
  const QDate date = parseDate(da);
  if (!date.isValid()) return {};
  QTime time = readTime(tm);
  if (!time.isValid()) time = QTime(0, 0);
  return zone ? QDateTime(date, time, *zone) : localDateTime(date, time, repeated);
}

bool DicomHeaderReader::parseTime(const QString& tm, QTime* out) {
  const QStringView t = QStringView(tm).trimmed();
  const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  // Older files put colons between the parts: all of them, or none.
  const bool colons = t.size() > 2 && t[2] == u':';
  qsizetype at = 0;
  const auto part = [&](int* v, bool first) {
    if (!first && colons) {
      if (at >= t.size() || t[at] != u':') return false;
      ++at;
    }
    if (at + 2 > t.size() || !isDigit(t[at]) || !isDigit(t[at + 1])) return false;
    *v = (t[at].unicode() - u'0') * 10 + (t[at + 1].unicode() - u'0');
    at += 2;
    return true;
  };
  int hh = 0, mm = 0, ss = 0;
  if (!part(&hh, true)) return false;
  if (at < t.size() && !part(&mm, false)) return false;
  if (at < t.size() && t[at] != u'.' && !part(&ss, false)) return false;
  double frac = 0.0;
  if (at < t.size()) {
    // Seconds, then a fraction of at least one digit ("HHMMSS.F..."), and nothing else.
    if (at != (colons ? 8 : 6) || t[at] != u'.' || at + 1 == t.size()) return false;
    char number[40] = "0.";
    qsizetype n = 2;
    for (qsizetype i = at + 1; i < t.size(); ++i) {
      if (!isDigit(t[i])) return false;
      if (n < qsizetype(sizeof number) - 1) number[n++] = char(t[i].unicode());
    }
    // Not strtod: it follows the program's locale, whose decimal mark may be a comma.
    std::from_chars(number, number + n, frac);
  }
  if (hh > 23 || mm > 59 || ss > 60) return false;
  // The record keeps milliseconds, as parseDateTime does.
  QTime time = QTime(hh, mm, std::min(ss, 59)).addMSecs(millisecondsOf(frac));
  if (ss == 60) time = QTime(hh, mm, 59, 999);
  *out = time;
  return true;
}

QDateTime DicomHeaderReader::parseMoment(const QString& da, const QString& tm,
                                         const QTimeZone* zone, bool* repeated) {
  if (repeated) *repeated = false;
  const QDate date = parseDate(da);
  QTime time;
  if (!date.isValid() || !parseTime(tm, &time)) return {};
  return zone ? QDateTime(date, time, *zone) : localDateTime(date, time, repeated);
}

namespace {

constexpr qint64 kHourMs = 3600 * 1000;

// A change of the local offset from UTC: at `atMs` (UTC) from `before` to `after` seconds east.
struct OffsetChange {
  qint64 atMs;
  int before, after;
  // The wall-clock times the change skips (after > before) or repeats (after < before), as
  // milliseconds of a wall clock read as UTC: [first, end).
  qint64 first() const { return atMs + qint64(std::min(before, after)) * 1000; }
  qint64 end() const { return atMs + qint64(std::max(before, after)) * 1000; }
};

// The changes of the system's time zone within a day of the wall-clock time `wallMs` (read as
// UTC).
QVarLengthArray<OffsetChange, 4> offsetChangesNear(qint64 wallMs) {
  QVarLengthArray<OffsetChange, 4> changes;
  const QTimeZone zone = QTimeZone::systemTimeZone();
  if (!zone.isValid() || !zone.hasTransitions()) return changes;
  constexpr qint64 kDayMs = 24 * kHourMs;
  const auto transitions =
      zone.transitions(QDateTime::fromMSecsSinceEpoch(wallMs - kDayMs, QTimeZone::utc()),
                       QDateTime::fromMSecsSinceEpoch(wallMs + kDayMs, QTimeZone::utc()));
  for (const QTimeZone::OffsetData& t : transitions) {
    const qint64 at = t.atUtc.toMSecsSinceEpoch();
    const int before = zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(at - 1, QTimeZone::utc()));
    if (before != t.offsetFromUtc) changes.append({at, before, t.offsetFromUtc});
  }
  return changes;
}

qint64 wallClockMs(const QDate& date, const QTime& time) {
  return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
}

}  // namespace

QDateTime DicomHeaderReader::localDateTime(const QDate& date, const QTime& time, bool* repeated) {
  if (repeated) *repeated = false;
  if (!date.isValid() || !time.isValid()) return {};
  const QDateTime local(date, time);
  if (local.isValid()) {
    // Most times lie far from any change of the offset: the same offset three hours before and
    // after says so without asking the time zone.
    const qint64 ms = local.toMSecsSinceEpoch();
    const int offset = local.offsetFromUtc();
    if (QDateTime::fromMSecsSinceEpoch(ms - 3 * kHourMs).offsetFromUtc() == offset &&
        QDateTime::fromMSecsSinceEpoch(ms + 3 * kHourMs).offsetFromUtc() == offset)
      return local;
  }
  const qint64 wall = wallClockMs(date, time);
  for (const OffsetChange& change : offsetChangesNear(wall)) {
    if (wall < change.first() || wall >= change.end()) continue;
    if (change.after > change.before)  // skipped: read at the offset before the gap
      return QDateTime::fromMSecsSinceEpoch(wall - qint64(change.before) * 1000);
    if (repeated) *repeated = true;  // the later pass
    return QDateTime::fromMSecsSinceEpoch(wall - qint64(change.after) * 1000);
  }
  return local;
}

qint64 DicomHeaderReader::firstPassOfRepeatedTime(const QDateTime& local) {
  if (!local.isValid()) return -1;
  const QDateTime wallClock = local.toLocalTime();
  const qint64 wall = wallClockMs(wallClock.date(), wallClock.time());
  for (const OffsetChange& change : offsetChangesNear(wall)) {
    if (change.after < change.before && wall >= change.first() && wall < change.end())
      return change.first() - qint64(change.before) * 1000;
  }
  return -1;
}

bool DicomHeaderReader::parseTimezoneOffset(const QString& value, int* seconds) {
  const QString v = value.trimmed();
  if (v.size() != 5 || (v[0] != QLatin1Char('+') && v[0] != QLatin1Char('-'))) return false;
  for (qsizetype i = 1; i < 5; ++i)
    if (v[i] < QLatin1Char('0') || v[i] > QLatin1Char('9')) return false;
  const int hours = v.mid(1, 2).toInt(), minutes = v.mid(3, 2).toInt();
  const int total = (hours * 60 + minutes) * (v[0] == QLatin1Char('-') ? -1 : 1);
  if (minutes > 59 || total < -12 * 60 || total > 14 * 60) return false;
  *seconds = total * 60;
  return true;
}

DicomHeaderReader::OffsetForm DicomHeaderReader::timezoneOffsetForm(const QString& value,
                                                                    int* seconds) {
  if (value.trimmed().isEmpty()) return OffsetForm::None;
  return parseTimezoneOffset(value, seconds) ? OffsetForm::Offset : OffsetForm::Unreadable;
}

bool DicomHeaderReader::isValidUID(const QString& uid) {
  if (uid.isEmpty() || uid.size() > 64) return false;
  // Components of digits between dots, none empty, none with a leading zero.
  qsizetype start = 0;
  for (qsizetype i = 0; i <= uid.size(); ++i) {
    if (i == uid.size() || uid[i] == QLatin1Char('.')) {
      const qsizetype length = i - start;
      if (length == 0 || (length > 1 && uid[start] == QLatin1Char('0'))) return false;
      start = i + 1;
    } else if (uid[i] < QLatin1Char('0') || uid[i] > QLatin1Char('9')) {
      return false;
    }
  }
  return true;
}

QString DicomHeaderReader::displayPersonName(const QString& pn) {
  // Each group's components joined by blanks, empty ones dropped (made from views of `pn`: one
  // string for the result, none per component).
  const auto group = [&pn](int index) {
    QStringView rest(pn);
    for (int i = 0; i < index; ++i) {
      const qsizetype next = rest.indexOf(QLatin1Char('='));
      if (next < 0) return QString();
      rest = rest.mid(next + 1);
    }
    const qsizetype end = rest.indexOf(QLatin1Char('='));
    if (end >= 0) rest = rest.left(end);
    QString joined;
    for (QStringView component : rest.tokenize(QLatin1Char('^'))) {
      component = component.trimmed();
      if (component.isEmpty()) continue;
      if (!joined.isEmpty()) joined += QLatin1Char(' ');
      joined += component;
    }
    return joined;
  };
  const QString alphabetic = group(0), ideographic = group(1);
  if (alphabetic.isEmpty()) return ideographic.isEmpty() ? group(2) : ideographic;
  if (ideographic.isEmpty() || ideographic == alphabetic) return alphabetic;
  return QStringLiteral("%1 (%2)").arg(alphabetic, ideographic);
}
