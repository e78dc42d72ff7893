// Display texts of lengths, areas and angles, in the host's display unit.
#include "TAVIFormat.h"

#include <QLocale>

#include "TAVITestSupport.h"

using namespace tavi;

namespace {

class TAVIFormatTest : public tavitest::TAVITest {};

// Each case sets or removes the preference before formatting, so no case depends on the one
// before. For example, 3.14159 cm² is 314.159 mm² and shows as "314.16 mm²" with two decimals,
// while centimetres show three decimals.
TEST_F(TAVIFormatTest, LengthsAndAreasFollowTheMillimetrePreference) {
  enum Kind { Length, Area };
  const struct {
    std::optional<bool> millimetres;  // none: the preference is absent
    float value;
    Kind kind;
    const char* expected;
  } cases[] = {
      {true, 2.5f, Length, "25.00 mm"},
      {true, 3.14159f, Area, "314.16 mm\u00b2"},
      {false, 2.5f, Length, "2.500 cm"},
      {false, 3.14159f, Area, "3.142 cm\u00b2"},
      {true, 0.0f, Length, "0.00 mm"},
      {false, 0.0f, Length, "0.000 cm"},
      {true, -1.25f, Length, "-12.50 mm"},
      {std::nullopt, 2.5f, Length, "2.500 cm"},
      {std::nullopt, 1.0f, Area, "1.000 cm\u00b2"},
  };
  for (const auto& c : cases) {
    if (c.millimetres)
      tavitest::setPrefersMillimetres(*c.millimetres);
    else
      tavitest::removePreference("ROIPreferMM");
    const QString text =
        c.kind == Length ? TAVIFormat::formattedStringWithUnitsForValueInCentimeters(c.value)
                         : TAVIFormat::formattedStringWithUnitsForValueInSquareCentimeters(c.value);
    // The expected text is streamed so that a failing case names itself.
    EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.expected;
  }
}

TEST_F(TAVIFormatTest, AnglesHaveOneDecimalAndTheDegreeSign) {
  const struct {
    float value;
    const char* expected;
  } cases[] = {{12.34f, "12.3\u00b0"},
               {30.04f, "30.0\u00b0"},
               {-15.46f, "-15.5\u00b0"},
               {0.0f, "0.0\u00b0"}};
  // One decimal: 12.34 gives 12.3 and -15.46 gives -15.5.
  for (const auto& c : cases)
    EXPECT_EQ(TAVIFormat::angleString(c.value), QString::fromUtf8(c.expected));
}

// The stored numbers are shown with a full stop whatever the user's locale.
TEST_F(TAVIFormatTest, DecimalSeparatorIsAlwaysAFullStop) {
  // QLocale::setDefault changes the default locale for the whole process, and French uses a
  // decimal comma; the expected "1.2°" for 1.25 also fixes how a halfway value rounds.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  EXPECT_EQ(TAVIFormat::formattedStringWithUnitsForValueInCentimeters(2.5f), "2.500 cm");
  EXPECT_EQ(TAVIFormat::angleString(1.25f), QString::fromUtf8("1.2\u00b0"));
}

}  // namespace
