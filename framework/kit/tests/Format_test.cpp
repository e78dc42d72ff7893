// Filling translated formats: placeholders in order and by position, and formats that do not
// match what the caller expected never break or reinterpret the text.

#include <gtest/gtest.h>

#include "kit/Format.h"

using kit::fillFormat;

TEST(KitFormat, FillsPlaceholders) {
  const struct {
    const char* format;
    QStringList values;
    const char* expected;
  } cases[] = {
      {"%@ PI-RADS %@ Diagram", {"Doe", "T2"}, "Doe PI-RADS T2 Diagram"},
      {"Diagramme %2$@ de %1$@", {"Doe", "T2"}, "Diagramme T2 de Doe"},
      {"Limited to %d lesions", {"26"}, "Limited to 26 lesions"},
      {"Page %d/%d", {"2", "7"}, "Page 2/7"},
      {"%ld of %lu, %i", {"1", "2", "3"}, "1 of 2, 3"},
      {"100%% of %@", {"x"}, "100% of x"},
      // Fewer values than placeholders: the missing ones are empty.
      {"%@ and %@", {"one"}, "one and "},
      {"%3$@", {"a", "b"}, ""},
      // Not placeholders of ours: kept as written; a lone '%' at the end too.
      {"%s %x 50%", {"a"}, "%s %x 50%"},
      // Values are inserted once, never read as formats.
      {"%@ / %@", {"%@", "%1$@"}, "%@ / %1$@"},
      {"%@", {"%d%%"}, "%d%%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fillFormat(QString::fromUtf8(c.format), c.values), QString::fromUtf8(c.expected))
        << c.format;
  }
  EXPECT_EQ(fillFormat(QStringLiteral("Page %d/%d"), {qint64(3), qint64(12)}),
            QStringLiteral("Page 3/12"));
}
