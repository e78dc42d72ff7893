#include "TAVIFormat.h"

#include <locale.h>
#include <QChar>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "foundation/UserDefaults.h"

namespace tavi {

namespace {

const QChar kSuperscriptTwo(0x00B2);
const QChar kDegree(0x00B0);

// printf's digits and rounding (ties of exact binary values go to even: 1.25 gives "1.2"), with
// a full stop whatever the process's locale. The C locale is taken for this thread only.
QString printed(const char* format, double value) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  const locale_t previous = uselocale(cLocale);
  char* text = nullptr;
  const int length = asprintf(&text, format, value);
  uselocale(previous);
  QString out = length >= 0 ? QString::fromLatin1(text, length) : QString();
  std::free(text);
  return out;
}

}  // namespace

bool TAVIFormat::prefersMillimetres() {
  return n2::UserDefaults::standard().boolForKey(QStringLiteral("ROIPreferMM"));
}

QString TAVIFormat::formattedStringWithUnitsForValueInCentimeters(float value) {
  if (prefersMillimetres()) return printed("%0.2f mm", double(value) * 10.0);
  return printed("%0.3f cm", double(value));
}

QString TAVIFormat::formattedStringWithUnitsForValueInSquareCentimeters(float value) {
  if (prefersMillimetres()) return printed("%0.2f mm", double(value) * 100.0) + kSuperscriptTwo;
  return printed("%0.3f cm", double(value)) + kSuperscriptTwo;
}

QString TAVIFormat::angleString(float degrees) {
  return printed("%0.1f", double(degrees)) + kDegree;
}

}  // namespace tavi
