/*
 * Checks the static helpers of ReportTemplate directly, with no shared state between tests. The
 * helpers covered are marker filling, repeated row blocks, escaping of typed text against
 * code-built markup, base-address insertion, CSS colour strings and SVG data URIs. Table-driven
 * cases stream their name so a failing row can be identified.
 */
#include "ReportTemplate.h"

#include <gtest/gtest.h>

using fwtest::ReportMarkup;
using fwtest::ReportTemplate;

namespace {

QString fill(const QString& html, const QVariantMap& content) {
  return ReportTemplate::fill(html, content);
}

TEST(ReportTemplateTest, StringValuesFillEveryUpperCaseMarkerOnly) {
  // A key becomes its marker by upper-casing it and wrapping it in double angle brackets.
  EXPECT_EQ(ReportTemplate::keyMarker("patient_name"), "<<PATIENT_NAME>>");
  // Every occurrence of the exact upper-case marker is filled. The mixed-case marker and markers
  // of absent keys stay as written.
  EXPECT_EQ(fill("<<NAME>>|<<NAME>>|<<Name>>|<<OTHER>>", {{"name", "Ann"}}),
            "Ann|Ann|<<Name>>|<<OTHER>>");
  // Kinds the template does not know leave their marker.
  EXPECT_EQ(fill("<<AGE>> <<LIST>>", {{"age", 42}, {"list", QStringList{"a"}}}),
            "<<AGE>> <<LIST>>");
}

TEST(ReportTemplateTest, RowBlocks) {
  const QVariantList twoRows{QVariantMap{{"size", "1"}}, QVariantMap{{"size", "2"}}};
  struct Case {
    const char* name;
    QString html;
    QVariantList rows;
    QString expected;
  } cases[] = {
      {"two rows", "before<<LESIONS_ITEM>>row<<SIZE>><<LESIONS_ITEM>>after", twoRows,
       "before\nrow1\nrow2\nafter"},
      {"no rows", "before<<LESIONS_ITEM>>row<<SIZE>><<LESIONS_ITEM>>after", {}, "before\n\nafter"},
      {"one marker", "before<<LESIONS_ITEM>>row<<SIZE>>after", twoRows, "beforerow<<SIZE>>after"},
      {"three markers", "a<<LESIONS_ITEM>>b<<SIZE>><<LESIONS_ITEM>>c<<LESIONS_ITEM>>d", twoRows,
       "ab<<SIZE>>cd"},
      {"row key absent from block",
       "<<LESIONS_ITEM>>x<<LESIONS_ITEM>>",
       {QVariantMap{{"other", "1"}}},
       "\nx\n"},
      {"element that is no row", "<<LESIONS_ITEM>>x<<LESIONS_ITEM>>", {QVariant(3)}, "\n\n"},
  };
  // A list under "lesions" drives the <<LESIONS_ITEM>> pair. The text between exactly two markers
  // is repeated once per map row, and each row's keys are filled. Newlines wrap each copy, so two
  // rows give "\nrow1\nrow2\n" and no rows give "\n\n". With one or three markers the markers are
  // dropped and nothing is filled. A non-map element adds no copy.
  for (const Case& c : cases) {
    EXPECT_EQ(fill(c.html, {{"lesions", c.rows}}), c.expected) << c.name;
  }
}

TEST(ReportTemplateTest, TextIsEscapedMarkupIsNot) {
  EXPECT_EQ(fill("<p><<NAME>></p>", {{"name", "<script>alert(1)</script>"}}),
            "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>");
  // Both "\n" and "\r\n" become <br/>, while &, " and ' become entities.
  EXPECT_EQ(ReportTemplate::htmlText("a & b \"c\" 'd'\nline\r\nlast"),
            "a &amp; b &quot;c&quot; &#39;d&#39;<br/>line<br/>last");
  // Nothing typed is markup: a "<br>" the user typed is printed as typed.
  EXPECT_EQ(ReportTemplate::htmlText("one<br/>two<br>three"), "one&lt;br/&gt;two&lt;br&gt;three");
  // Code-built markup (data URI, colour, class) is inserted as it stands, rows alike.
  EXPECT_EQ(fill("<img src='<<IMG>>' class='<<C>>'>",
                 {{"img", ReportMarkup::value("data:image/svg+xml;base64,PHN2Zz4=")},
                  {"c", ReportMarkup::value("corvia_hidden")}}),
            "<img src='data:image/svg+xml;base64,PHN2Zz4=' class='corvia_hidden'>");
  // Row values follow the same rule as top-level values: a plain string is escaped, and a
  // ReportMarkup value is inserted raw.
  EXPECT_EQ(fill("<<L_ITEM>><<V>><<L_ITEM>>",
                 {{"l", QVariantList{QVariantMap{{"v", "<b>"}},
                                     QVariantMap{{"v", ReportMarkup::value("<b>")}}}}}),
            "\n&lt;b&gt;\n<b>\n");
  // A value cannot smuggle in a marker that a later key would fill.
  EXPECT_EQ(fill("<<A>> <<B>>", {{"a", "<<B>>"}, {"b", "x"}}), "&lt;&lt;B&gt;&gt; x");
}

TEST(ReportTemplateTest, BaseAddressGoesIntoLowerCaseHeadsOnly) {
  EXPECT_EQ(ReportTemplate::insertBaseAddress("<head></head><HEAD><head>", "/data/My Reports/#1'x"),
            "<head><base href='file:///data/My%20Reports/%231%27x/'></head><HEAD>"
            "<head><base href='file:///data/My%20Reports/%231%27x/'>");
}

TEST(ReportTemplateTest, CssColours) {
  struct Case {
    n2::Color color;
    const char* expected;
  } cases[] = {
      {n2::Color::rgba(1, 0, 0, 1), "rgba(255, 0, 0, 1)"},
      {n2::Color::rgba(0.5, 0.25, 0, 0.5), "rgba(127, 63, 0, 0.5)"},
      {n2::Color::rgba(1, 1, 1, 0), "transparent"},
      {n2::Color::rgba(1, 1, 1, -0.5), "transparent"},
      {n2::Color::rgba(0.2, 0.4, 0.6, 0.3), "rgba(51, 102, 153, 0.3)"},
  };
  // Channels are scaled by 255 and truncated, so 0.5 gives 127 and 0.25 gives 63. Any alpha of 0
  // or below prints "transparent".
  for (const Case& c : cases) EXPECT_EQ(ReportTemplate::cssColorString(c.color), c.expected);
}

TEST(ReportTemplateTest, SvgDataUri) {
  // The expected value is the input's bytes in base64 behind the svg+xml data prefix.
  EXPECT_EQ(ReportTemplate::svgDataUri("<svg/>"), "data:image/svg+xml;base64,PHN2Zy8+");
}

}  // namespace
