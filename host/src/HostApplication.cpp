/*
 * Holds process-wide application settings. The short version string lives in a function-local
 * static, so it exists before any caller uses it, and it can be parsed into one number. A
 * dark-appearance flag repaints every widget when it is set.
 */
#include "host/HostApplication.h"

#include <QApplication>
#include <QWidget>
#include <limits>

bool gDarkAppearance = false;

namespace {
QString& versionStorage() {
  static QString version = QStringLiteral("9.0");
  return version;
}
}  // namespace

QString HostApplication::shortVersionString() {
  return versionStorage();
}

void HostApplication::setShortVersionString(const QString& version) {
  versionStorage() = version;
}

// Joins the first two dot-separated parts and parses them like an integer with optional leading
// spaces and sign, stopping at the first non-digit: "9.0" gives 90, "10.2.1" gives 102, "9.x"
// gives 9, and "9" gives nullopt.
std::optional<int> HostApplication::versionNumber(const QString& shortVersion) {
  const QStringList parts = shortVersion.split(QLatin1Char('.'));
  if (parts.size() < 2) return std::nullopt;
  const QString joined = parts[0] + parts[1];
  int i = 0;
  while (i < joined.size() && joined[i].isSpace()) ++i;
  bool negative = false;
  if (i < joined.size() && (joined[i] == QLatin1Char('-') || joined[i] == QLatin1Char('+'))) {
    negative = joined[i] == QLatin1Char('-');
    ++i;
  }
  qint64 value = 0;
  const qint64 limit = std::numeric_limits<int>::max();
  for (; i < joined.size() && joined[i] >= QLatin1Char('0') && joined[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (joined[i].unicode() - '0');
    // Clamps instead of overflowing: past INT_MAX the value becomes INT_MAX, or INT_MAX + 1 when
    // negative so that the negation below gives INT_MIN.
    if (value > limit) {
      value = negative ? limit + 1 : limit;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

void HostApplication::setDarkAppearance(bool dark) {
  gDarkAppearance = dark;
  // When the application object is not a QApplication, or there is none, only the flag is set.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  for (QWidget* w : QApplication::allWidgets()) w->update();
}
