// The one reading of a typed length and its written form: a comma or a point before the
// decimals in either language, never a thousands separator, and a written number that reads
// back as the value kept.

#include <gtest/gtest.h>

#include <QLocale>
#include <random>

#include "kit/LengthFormatter.h"

using namespace kit;

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kFrench(QLocale::French, QLocale::France);

}  // namespace

TEST(KitLengthFormatter, ReadsAPlainNumberWithAPointOrACommaInEitherLanguage) {
  struct Case {
    const char* typed;
    std::optional<double> read;
  };
  const Case cases[] = {
      {"0,125", 0.125},
      {"0.125", 0.125},
      {"12,5", 12.5},
      {"1,5", 1.5},
      {"12.5 mm", 12.5},
      {"12,5mm", 12.5},
      {" 150.1 ", 150.1},
      {".5", 0.5},
      {"7", 7},
      {"", 0},
      {"\u2014", 0},
      {"0", 0},
      // Not a plain number: refused, whatever one language would make of it.
      {"1,234.5", {}},
      {"1.234,5", {}},
      {"1,234", 1.234},
      {"1 234", {}},
      {"1\u202F234", {}},
      {"1\u00A0234", {}},
      {"1e3", {}},
      {"-2", {}},
      {"+2", {}},
      {"abc", {}},
      {"12,5 cm", {}},
      {",", {}},
      {"1..2", {}},
      {"1,2,3", {}},
      {"\u0661\u0662", {}},
      {"0x10", {}},
      {"inf", {}},
      {"nan", {}},
      {"12.5 mm mm", {}},
  };
  for (const QLocale& locale : {kEnglish, kFrench}) {
    const LengthFormatter f(QStringLiteral("mm"), locale);
    for (const Case& c : cases) {
      SCOPED_TRACE(locale.name().toStdString() + ": \"" + c.typed + "\"");
      EXPECT_EQ(f.valueForString(QString::fromUtf8(c.typed)), c.read);
    }
  }
}

TEST(KitLengthFormatter, WritesTheDigitsTheKeptValueNeedsInTheLocalesStyle) {
  struct Case {
    float value;
    int minimumFractionDigits;
    const char* english;
    const char* french;
  };
  const Case cases[] = {
      {9.95f, 0, "9.95 mm", "9,95 mm"},
      {9.95f, 1, "9.95 mm", "9,95 mm"},
      {13.0f, 0, "13 mm", "13 mm"},
      {13.0f, 1, "13.0 mm", "13,0 mm"},
      {12.5f, 1, "12.5 mm", "12,5 mm"},
      {3.14159f, 0, "3.14159 mm", "3,14159 mm"},
      {0.125f, 0, "0.125 mm", "0,125 mm"},
      {1234.5f, 0, "1234.5 mm", "1234,5 mm"},
      {0.0001f, 0, "0.0001 mm", "0,0001 mm"},
      {0.0f, 1, "\u2014", "\u2014"},
      {-1.0f, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(LengthFormatter(QStringLiteral("mm"), kEnglish, c.minimumFractionDigits)
                  .stringForValue(double(c.value)),
              QString::fromUtf8(c.english));
    EXPECT_EQ(LengthFormatter(QStringLiteral("mm"), kFrench, c.minimumFractionDigits)
                  .stringForValue(double(c.value)),
              QString::fromUtf8(c.french));
  }
}

// What a cell shows reads back as the value kept, so an edit that hands the shown text back
// changes nothing; and the stored form is that number.
TEST(KitLengthFormatter, EveryKeptLengthReadsBackFromItsTextAndItsStoredForm) {
  std::mt19937 random(78);
  std::uniform_real_distribution<float> anyLength(0.0001f, 500.0f);
  for (const QLocale& locale : {kEnglish, kFrench}) {
    for (int minimum : {0, 1}) {
      const LengthFormatter f(QStringLiteral("cm"), locale, minimum);
      for (int i = 0; i < 20000; ++i) {
        // Hundredths typed as such, and lengths of every other kind.
        const float kept = i % 2 ? float(i / 2) / 100.0f : anyLength(random);
        if (!(kept > 0)) continue;
        const QString shown = f.stringForValue(double(kept));
        const std::optional<double> read = f.valueForString(shown);
        ASSERT_TRUE(read) << shown.toStdString();
        ASSERT_EQ(float(*read), kept) << shown.toStdString();
        ASSERT_EQ(float(storedLength(kept)), kept);
      }
    }
  }
  EXPECT_EQ(storedLength(9.95f), 9.95);
  EXPECT_EQ(storedLength(12.5f), 12.5);
  EXPECT_EQ(storedLength(0.0f), 0.0);
}

TEST(KitLengthFormatter, ARefusalSaysWhy) {
  const LengthFormatter mm(QStringLiteral("mm"), kEnglish);
  const QString beyond = QStringLiteral("Not taken: no organ holds a length over %@.");
  const auto localized = [](const QString& key) { return key; };
  EXPECT_EQ(typedLengthRefusal(mm, QStringLiteral("150"), 150, beyond, localized), QString());
  EXPECT_EQ(typedLengthRefusal(mm, QStringLiteral("150,1"), 150, beyond, localized),
            "Not taken: no organ holds a length over 150 mm.");
  EXPECT_EQ(typedLengthRefusal(LengthFormatter(QStringLiteral("cm"), kFrench),
                               QStringLiteral("50,1"), 500, beyond, localized),
            "Not taken: no organ holds a length over 50 cm.");
  EXPECT_EQ(typedLengthRefusal(mm, QStringLiteral("1,234.5"), 150, beyond, localized),
            "Not taken: \u201C1,234.5\u201D is not a plain number. Type the digits with a point "
            "or a comma before the decimals, without thousands separators.");
  EXPECT_EQ(typedLengthRefusal(mm, QStringLiteral(""), 150, beyond, localized), QString());
}

// Lengths are kept in single precision: a number that is not zero but would be kept as 0 is
// refused as too small (never kept as "—" without a word), one of hundreds of digits names the
// real problem (longer than the organ holds, or too small), and neither reads as a value.
TEST(KitLengthFormatter, ANumberThatCannotBeKeptAsTypedIsRefusedForWhatItIs) {
  const LengthFormatter cm(QStringLiteral("cm"), kFrench);
  const QString beyond = QStringLiteral("Not taken: no organ holds a length over %@.");
  const auto localized = [](const QString& key) { return key; };
  const QString tooSmall = QStringLiteral(
      "Not taken: \u201C%1\u201D is too small a length to be kept; it would be kept as 0.");
  const QString tiny = QStringLiteral("0,") + QString(46, QLatin1Char('0')) + QStringLiteral("1");
  const QString manyDigits = QStringLiteral("1") + QString(399, QLatin1Char('0'));
  const QString manyFractionDigits =
      QStringLiteral("0.") + QString(399, QLatin1Char('0')) + QStringLiteral("1");
  const struct {
    const char* what;
    QString typed;
    QString refusal;  // empty: taken
  } cases[] = {
      {"not zero, kept as 0", tiny, tooSmall.arg(tiny.left(39) + QStringLiteral("\u2026"))},
      {"400 digits", manyDigits, QStringLiteral("Not taken: no organ holds a length over 50 cm.")},
      {"400 digits after the separator", manyFractionDigits,
       tooSmall.arg(manyFractionDigits.left(39) + QStringLiteral("\u2026"))},
      {"the smallest length kept",
       QStringLiteral("0,000000000000000000000000000000000000000000002"), QString()},
      {"zero with many zeros", QStringLiteral("0,") + QString(60, QLatin1Char('0')), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(typedLengthRefusal(cm, c.typed, 500, beyond, localized), c.refusal);
    const std::optional<double> read = cm.valueForString(c.typed);
    EXPECT_EQ(read.has_value(), c.refusal.isEmpty());
    if (read && c.typed.contains(QLatin1Char('2'))) {
      EXPECT_GT(float(*read), 0.0f);
    }
  }
}
