/*
 * Tests the XML property-list reader and writer on nested trees, reals, input from other writers,
 * repeated dictionary keys, malformed, hostile and deeply nested input, values that cannot be
 * written, control characters in text, numeric equality and the exact output layout. The helpers
 * wrap a body into a plist document, read with any failure recorded together with the document,
 * and write then read a value back. Many checks compare with PropertyList::equal, which treats
 * numbers numerically, so the tests also check type ids where the type matters.
 */
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QPoint>
#include <QSize>
#include <cmath>
#include <limits>

using n2::PropertyList;
using n2::PropertyListError;

namespace {

// Adds the XML declaration and a version 1.0 plist root, without a DOCTYPE.
QByteArray wrap(const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// On failure, records the error message with the document and returns an invalid QVariant, so the
// caller's own comparison fails as well.
QVariant readOk(const QByteArray& xml) {
  PropertyListError error;
  const std::optional<QVariant> value = PropertyList::fromXml(xml, &error);
  EXPECT_TRUE(value.has_value()) << error.message.toStdString() << "\n" << xml.toStdString();
  return value.value_or(QVariant());
}

// If writing fails, the value is not read at all and an invalid QVariant is returned.
QVariant roundTrip(const QVariant& value) {
  PropertyListError error;
  const std::optional<QByteArray> xml = PropertyList::toXml(value, &error);
  EXPECT_TRUE(xml.has_value()) << error.message.toStdString();
  return xml ? readOk(*xml) : QVariant();
}

QVariantMap savedState() {
  QVariantList lesions;
  // Three entries with sizes 0.1, 0.2 and 0.1*3 (which is 0.30000000000000004), scores -1, 0 and
  // 1, and visibility true, false, true.
  for (int i = 0; i < 3; ++i) {
    lesions << QVariantMap{
        {"name", QString(QChar('A' + i))},
        {"size", 0.1 * (i + 1)},
        {"score", qint64(i) - 1},
        {"visible", i % 2 == 0},
        {"comment", QStringLiteral("a < b && c > d \"quoted\" 'single' é 漢字 😀\ttab\nline\rcr")},
        {"thumbnail", QByteArray("\x00\x01\xff binary", 10)},
        {"sectors", QVariantList{"1a", "2p", QVariantMap{}}},
    };
  }
  // A leap-day date, an empty key with a null string, an empty list, and values at the edges of
  // qint64 and double: the smallest subnormal, the largest finite double, negative zero, 1e21, and
  // a value with an exact binary fraction.
  return {
      {"lesions", lesions},
      {"created", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC)},
      {"", QString()},  // empty key, empty string
      {"empty", QVariantList{}},
      {"extremes",
       QVariantList{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), 5e-324,
                    1.7976931348623157e308, -0.0, 1e21, 123456789.125}},
  };
}

}  // namespace

TEST(PropertyList, NestedTreeRoundTripsEqual) {
  const QVariantMap state = savedState();
  const QVariant back = roundTrip(state);
  EXPECT_TRUE(PropertyList::equal(back, state));
  // Types survive, not only values.
  const QVariantMap lesion = back.toMap()["lesions"].toList()[0].toMap();
  // A boolean must stay a bool and a score a LongLong, which equal alone would not show.
  EXPECT_EQ(lesion["visible"].typeId(), QMetaType::Bool);
  EXPECT_EQ(lesion["score"].typeId(), QMetaType::LongLong);
  EXPECT_EQ(lesion["size"].typeId(), QMetaType::Double);
  EXPECT_EQ(lesion["thumbnail"].typeId(), QMetaType::QByteArray);
  EXPECT_EQ(lesion["comment"].toString(),
            state["lesions"].toList()[0].toMap()["comment"].toString());
  EXPECT_EQ(back.toMap()["created"].toDateTime(), state["created"].toDateTime());
}

TEST(PropertyList, RealsAreShortestAndExact) {
  struct Case {
    double value;
    const char* text;
  };
  // Each real is written with the fewest digits that read back to the same double: 1.0 as "1",
  // 1e100 as "1e+100", and 0.30000000000000004 needs all 17 digits.
  for (const Case& c : {Case{0.1, "<real>0.1</real>"}, Case{1.0, "<real>1</real>"},
                        Case{-2.5, "<real>-2.5</real>"}, Case{1e100, "<real>1e+100</real>"},
                        Case{0.30000000000000004, "<real>0.30000000000000004</real>"}}) {
    const QByteArray xml = PropertyList::toXml(c.value).value();
    EXPECT_TRUE(xml.contains(c.text)) << xml.toStdString();
    EXPECT_EQ(readOk(xml).toDouble(), c.value);
  }
  // Infinities and NaN are written and read back as such.
  const QVariantList special{std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  const QVariantList back = roundTrip(special).toList();
  ASSERT_EQ(back.size(), 3);
  EXPECT_EQ(back[0].toDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(back[1].toDouble(), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(back[2].toDouble()));
  // Negative zero keeps its sign.
  EXPECT_TRUE(std::signbit(roundTrip(-0.0).toDouble()));
}

TEST(PropertyList, ReadsWhatOtherWritersProduce) {
  struct Case {
    QByteArray body;
    QVariant expected;
  };
  // Input from other writers: spaces around an integer, hex, qint64's minimum, reals with a
  // leading dot or "+" and "E", overflow to infinity and underflow to zero, CDATA, character and
  // entity references, a comment inside a string, an open-close <true>, base64 split over lines,
  // and fractional seconds. A repeated key keeps its last value.
  const Case cases[] = {
      {"<integer> -42 </integer>", qint64(-42)},
      {"<integer>0x1F</integer>", qint64(31)},
      {"<integer>-9223372036854775808</integer>", std::numeric_limits<qint64>::min()},
      {"<real>.5</real>", 0.5},
      {"<real>+1E3</real>", 1000.0},
      {"<real>1e400</real>", std::numeric_limits<double>::infinity()},
      {"<real>1e-400</real>", 0.0},
      {"<real>-Infinity</real>", -std::numeric_limits<double>::infinity()},
      {"<string/>", QString("")},
      {"<string><![CDATA[<b>&]]></string>", QString("<b>&")},
      {"<string>a&#13;&#x1F600;&lt;&amp;&gt;&quot;&apos;</string>", QString("a\r😀<&>\"'")},
      {"<string>a<!-- note -->b</string>", QString("ab")},
      {"<true></true>", true},
      {"<data>\n  AAEC\n  /w==\n</data>", QByteArray("\x00\x01\x02\xff", 4)},
      {"<data></data>", QByteArray()},
      {"<date>2001-01-01T00:00:00Z</date>", QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)},
      {"<date>2001-01-01T00:00:00.250Z</date>",
       QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 250), Qt::UTC)},
      {"<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
       QVariantMap{{"a", qint64(2)}}},
      {"<array><dict/><array/></array>", QVariantList{QVariantMap{}, QVariantList{}}},
  };
  for (const Case& c : cases) {
    const QVariant value = readOk(wrap(c.body));
    EXPECT_TRUE(PropertyList::equal(value, c.expected)) << c.body.toStdString();
    // The type is checked too, since equal would accept 1 for true.
    EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.body.toStdString();
  }
  // A DOCTYPE without entity declarations, comments and processing instructions are fine.
  EXPECT_TRUE(PropertyList::fromXml(
      "<?xml version=\"1.0\"?>\n<!-- saved -->\n<!DOCTYPE plist SYSTEM \"x.dtd\">\n"
      "<plist><?pi x?><true/></plist>\n<!-- end -->\n"));
  // UTF-16 documents are read too.
  const QString utf16 = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><string>é</string></plist>");
  // A little-endian byte-order mark followed by the string's UTF-16 code units.
  QByteArray bytes("\xff\xfe", 2);
  bytes.append(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
  EXPECT_EQ(readOk(bytes).toString(), QStringLiteral("é"));
}

// A stored state must not lose a value silently to a later one under the same key: a reader
// that asks is told every repeated key, and keeps the first value; one that does not ask keeps
// the last, as before.
TEST(PropertyList, RepeatedKeysAreReportedToAReaderThatAsks) {
  const QByteArray xml = wrap(
      "<dict>"
      "<key>lesions</key><array>"
      "  <dict><key>score</key><integer>3</integer></dict>"
      "  <dict><key>score</key><integer>4</integer><key>score</key><integer>5</integer>"
      "        <key>score</key><integer>6</integer></dict>"
      "</array>"
      "<key>conclusion</key><string>first</string>"
      "<key>lesions</key><array><dict><key>x</key><true/><key>x</key><false/></dict></array>"
      "<key>conclusion</key><string>second</string>"
      "</dict>");
  // A plain read keeps each key's last value: the later "conclusion", and the later one-item
  // "lesions".
  const QVariant last = readOk(xml);
  EXPECT_EQ(last.toMap().value("conclusion").toString(), "second");
  EXPECT_EQ(last.toMap().value("lesions").toList().size(), 1);

  n2::PropertyListReading reading;
  PropertyListError error;
  // Passing a PropertyListReading keeps each key's first value instead. The second lesion's score
  // is 4, the first of 4, 5 and 6.
  const std::optional<QVariant> first = PropertyList::fromXml(xml, &error, &reading);
  ASSERT_TRUE(first) << error.message.toStdString();
  const QVariantMap map = first->toMap();
  EXPECT_EQ(map.value("conclusion").toString(), "first");
  const QVariantList lesions = map.value("lesions").toList();
  ASSERT_EQ(lesions.size(), 2);
  EXPECT_EQ(lesions[1].toMap().value("score").toLongLong(), 4);

  using Step = n2::PropertyListStep;
  // Paths use a key step with index -1 and an array step with an empty name. Reports come in the
  // order the repeats are met: the nested score first, then "lesions", then "conclusion". The "x"
  // lies in the second "lesions" value, which is passed over, so it is not reported.
  ASSERT_EQ(reading.repeatedKeys.size(), 3);  // not the "x" inside the value passed over
  EXPECT_EQ(reading.repeatedKeys[0].path,
            (n2::PropertyListPath{Step{"lesions", -1}, Step{QString(), 1}, Step{"score", -1}}));
  EXPECT_EQ(reading.repeatedKeys[0].count, 3);
  EXPECT_EQ(reading.repeatedKeys[1].path, (n2::PropertyListPath{Step{"lesions", -1}}));
  EXPECT_EQ(reading.repeatedKeys[1].count, 2);
  EXPECT_EQ(reading.repeatedKeys[2].path, (n2::PropertyListPath{Step{"conclusion", -1}}));
  EXPECT_EQ(reading.unlisted, 0);

  // The value passed over must still be well formed.
  EXPECT_FALSE(PropertyList::fromXml(
      wrap("<dict><key>a</key><true/><key>a</key><integer>x</integer></dict>"), &error, &reading));
  EXPECT_FALSE(reading.hasRepeatedKeys());

  // Without repeats the reading is the same with or without a report, which is then empty.
  const QByteArray plain = *PropertyList::toXml(savedState());
  // The same reading object is reused. A read without repeats gives the same tree and an empty
  // report.
  EXPECT_TRUE(PropertyList::equal(*PropertyList::fromXml(plain, nullptr, &reading), savedState()));
  EXPECT_FALSE(reading.hasRepeatedKeys());

  // A hostile list of repeats is listed up to a bound and counted beyond it.
  QByteArray many = "<array>";
  // Each of the 150 dictionaries repeats "k" once; the reports past kMaximumListed are only
  // counted in unlisted.
  for (int i = 0; i < 150; ++i) many += "<dict><key>k</key><true/><key>k</key><true/></dict>";
  ASSERT_TRUE(PropertyList::fromXml(wrap(many + "</array>"), nullptr, &reading));
  EXPECT_EQ(reading.repeatedKeys.size(), n2::PropertyListReading::kMaximumListed);
  EXPECT_EQ(reading.unlisted, 150 - n2::PropertyListReading::kMaximumListed);
}

TEST(PropertyList, RejectsMalformedAndHostileInput) {
  // Hex is accepted for integers but not reals, and the integer one past qint64's maximum is
  // refused. Dates must be valid and in ISO form with T and Z. Dictionaries must alternate key and
  // value. Any entity declaration is refused, whether internal or external, along with a root
  // other than a version 1.0 plist, content after the root, a control character and bytes that are
  // not UTF-8.
  const QByteArray cases[] = {
      "",
      "not xml",
      "<?xml version=\"1.0\"?>",
      wrap(""),
      wrap("<true/><false/>"),
      wrap("<integer>1.5</integer>"),
      wrap("<integer>9223372036854775808</integer>"),
      wrap("<integer>--1</integer>"),
      wrap("<integer></integer>"),
      wrap("<real>1,5</real>"),
      wrap("<real>0x10</real>"),
      wrap("<real></real>"),
      wrap("<true>yes</true>"),
      wrap("<date>2001-02-30T00:00:00Z</date>"),
      wrap("<date>2001-01-01 00:00:00</date>"),
      wrap("<data>@@@</data>"),
      wrap("<dict><key>a</key></dict>"),
      wrap("<dict><integer>1</integer></dict>"),
      wrap("<dict><key>a</key><key>b</key><true/></dict>"),
      wrap("<array><key>a</key></array>"),
      wrap("<string><b/></string>"),
      wrap("<unknown/>"),
      wrap("<string>&bogus;</string>"),
      wrap("<string>unterminated"),
      "<dict><key>a</key><true/></dict>",  // root must be <plist>
      "<plist version=\"2.0\"><true/></plist>",
      "<plist><true/></plist>trailing",
      "<plist><true/></plist><plist/>",
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x "
      "\"boom\">]><plist><string>&x;</string></plist>",
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<plist><string>&x;</string></plist>",
      QByteArray("<plist><string>a\x01</string></plist>"),
      QByteArray("<plist><string>\xff\xfe</string></plist>"),
  };
  for (const QByteArray& xml : cases) {
    PropertyListError error;
    EXPECT_FALSE(PropertyList::fromXml(xml, &error)) << xml.toStdString();
    // Every refusal must also come with a message.
    EXPECT_FALSE(error.message.isEmpty()) << xml.toStdString();
  }
  // Half a surrogate pair fits in a UTF-16 document but could never be written back.
  const QString lone =
      QStringLiteral("<plist><string>") + QChar(0xD800) + QStringLiteral("</string></plist>");
  QByteArray utf16("\xff\xfe", 2);
  utf16.append(reinterpret_cast<const char*>(lone.utf16()), lone.size() * 2);
  EXPECT_FALSE(PropertyList::fromXml(utf16));

  PropertyListError error;
  EXPECT_FALSE(PropertyList::fromXml(wrap("<array>\n<integer>x</integer></array>"), &error));
  EXPECT_TRUE(error.message.contains("line 3")) << error.message.toStdString();
}

TEST(PropertyList, DeepNestingIsRefusedNotRecursedInto) {
  QByteArray deep = "<plist>";
  // 100,000 unclosed arrays must be refused, and by the test's name not recursed into, while 100
  // balanced levels are read.
  for (int i = 0; i < 100000; ++i) deep += "<array>";
  EXPECT_FALSE(PropertyList::fromXml(deep));
  QByteArray fine = "<plist>" + QByteArray("<array>").repeated(100) +
                    QByteArray("</array>").repeated(100) + "</plist>";
  EXPECT_TRUE(PropertyList::fromXml(fine));
}

TEST(PropertyList, WriterRefusesWhatItCannotCarry) {
  // The writer refuses an invalid QVariant, geometry types even when nested, a lone surrogate,
  // quint64's maximum (above qint64), an invalid date and years outside 0 to 9999.
  for (const QVariant& value :
       {QVariant(), QVariant(QPoint(1, 2)), QVariant(QVariantList{QVariant(QSize(1, 1))}),
        QVariant(QString(QChar(0xD800))), QVariant(std::numeric_limits<quint64>::max()),
        QVariant(QDateTime()), QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)),
        QVariant(QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC))}) {
    PropertyListError error;
    EXPECT_FALSE(PropertyList::toXml(value, &error)) << value.typeName();
    EXPECT_FALSE(error.message.isEmpty());
  }
  // Other integer widths, string lists and hashes are written as their plist counterparts.
  const QVariant back = roundTrip(QVariantHash{{"n", 7u}, {"list", QStringList{"a", "b"}}});
  EXPECT_TRUE(PropertyList::equal(back, QVariantMap{{"n", 7}, {"list", QVariantList{"a", "b"}}}));
}

TEST(PropertyList, ControlCharactersPastedIntoTextDoNotCostTheValue) {
  // Vertical tab and form feed break the line; other controls and U+FFFE/U+FFFF are left out;
  // tab, line feed and carriage return are kept. Keys follow the same rule.
  const struct {
    QString in, out;
  } cases[] = {
      {QStringLiteral("a\vb\fc"), QStringLiteral("a\nb\nc")},
      {QString(QStringLiteral("x")) + QChar(1) + QChar(0x1F) + QChar(0) + QStringLiteral("y"),
       QStringLiteral("xy")},
      {QString(QStringLiteral("p")) + QChar(0xFFFE) + QStringLiteral("q") + QChar(0xFFFF),
       QStringLiteral("pq")},
      {QStringLiteral("t\tl\nr\r&<>"), QStringLiteral("t\tl\nr\r&<>")},
      {QStringLiteral("\u00e9\f\u4e2d"), QStringLiteral("\u00e9\n\u4e2d")},
  };
  for (const auto& c : cases) {
    // The same text is used as the key behind "k" and as the value, so one write checks both.
    // map.size() of 1 shows that cleaning the key neither dropped nor split the entry.
    const QVariant back = roundTrip(QVariantMap{{QStringLiteral("k") + c.in, c.in}});
    ASSERT_EQ(back.typeId(), QMetaType::QVariantMap);
    const QVariantMap map = back.toMap();
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map.firstKey(), QStringLiteral("k") + c.out);
    EXPECT_EQ(map.first().toString(), c.out);
  }
}

TEST(PropertyList, EqualComparesNumbersNumerically) {
  struct Case {
    QVariant a, b;
    bool equal;
  };
  const Case cases[] = {
      {1, 1.0, true},
      {1, true, true},
      {1.0, true, true},
      {0, false, true},
      {qint64(2), 2u, true},
      {2, 2.5, false},
      {qint64(9007199254740993), 9007199254740992.0, false},
      {std::numeric_limits<quint64>::max(), -1, false},
      {1, QString("1"), false},
      {QString("a"), QString("a"), true},
      {QVariantList{1, "x"}, QVariantList{1.0, "x"}, true},
      {QVariantList{1}, QVariantList{1, 2}, false},
      {QVariantMap{{"a", true}}, QVariantMap{{"a", 1}}, true},
      {QVariantMap{{"a", 1}}, QVariantMap{{"b", 1}}, false},
      {QVariantMap{}, QVariantList{}, false},
      {QByteArray("x"), QString("x"), false},
  };
  for (const Case& c : cases) {
    // Each pair is compared both ways, so equal must be symmetric.
    EXPECT_EQ(PropertyList::equal(c.a, c.b), c.equal) << c.a.typeName() << " vs " << c.b.typeName();
    EXPECT_EQ(PropertyList::equal(c.b, c.a), c.equal) << c.b.typeName() << " vs " << c.a.typeName();
  }
}

TEST(PropertyList, WritesTheUsualLayout) {
  const QVariantMap value{
      {"b", QVariantList{true, 2}}, {"a", QByteArray("hi")}, {"c", QVariantMap{}}};
  // The layout: a DOCTYPE line, one tab per level, base64 data on its own line at the element's
  // indent, "<dict/>" for an empty dictionary, keys in order and a final newline.
  const QByteArray expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist>\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>a</key>\n"
      "\t<data>\n"
      "\taGk=\n"
      "\t</data>\n"
      "\t<key>b</key>\n"
      "\t<array>\n"
      "\t\t<true/>\n"
      "\t\t<integer>2</integer>\n"
      "\t</array>\n"
      "\t<key>c</key>\n"
      "\t<dict/>\n"
      "</dict>\n"
      "</plist>\n";
  EXPECT_EQ(PropertyList::toXml(value).value(), expected);
}
