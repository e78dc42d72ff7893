// Reading stored lesions and stents back: what is taken, what is logged and skipped, and the
// defaults a skipped or missing value leaves (a lost grade reads as undetermined).

#include <QPainterPath>
#include <cmath>
#include <limits>

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRStoredIndicatorReader.h"
#include "ModelTestSupport.h"
#include "foundation/PropertyList.h"

using namespace casr;

namespace {

// Exercises the reader one stored dictionary at a time. readLesion and readStent take a value and
// the segment list, and in these cases return an indicator for every dictionary and null for
// anything else. Table-driven cases change one key on a valid base, then check the default left
// behind and the exact number of log lines: one for each bad value and none for a good one. The
// segment list holds two segments named "7" to pin matching to the first, and a final case sends a
// lesion through property-list XML to check that reading gives back what was written.
class CASRStoredIndicatorReading : public casr::test::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // Segments "1".."16", plus a second "7" that a match must never reach.
    for (int n = 1; n <= 17; ++n) {
      auto* segment = new CASRSegment(&owner);
      segment->setName(QString::number(n == 17 ? 7 : n));
      segments.append(segment);
    }
  }
  QObject owner;
  QList<CASRSegment*> segments;
};

// Builds a map from Latin-1 keys, so cases can be written as brace lists with explicit qint64,
// double or text values whose type the reader checks.
QVariantMap stored(std::initializer_list<std::pair<const char*, QVariant>> entries) {
  QVariantMap d;
  for (const auto& [key, value] : entries) d.insert(QString::fromLatin1(key), value);
  return d;
}

}  // namespace

TEST_F(CASRStoredIndicatorReading, TakesAValidLesionWhole) {
  const auto lesion = CASRStoredIndicatorReader::readLesion(
      stored({{"type", qint64(3)},
              {"stenosis", qint64(2)},
              {"length", 12.5},
              {"segmentName", "7"},
              {"representationFrame", "{{100, 200}, {35, 35}}"}}),
      segments);
  ASSERT_TRUE(lesion);
  EXPECT_EQ(lesion->type(), 3);
  EXPECT_EQ(lesion->stenosis(), 2);
  EXPECT_EQ(lesion->length(), 12.5f);
  EXPECT_EQ(lesion->segment(), segments[6]);
  EXPECT_EQ(lesion->representation()->frame(), QRectF(100, 200, 35, 35));
  EXPECT_EQ(lesion->index(), -1);  // the list numbers it
  EXPECT_TRUE(logLines.isEmpty()) << logLines.join("\n").toStdString();
}

TEST_F(CASRStoredIndicatorReading, SkipsWhatIsNoValidValueAndKeepsTheDefault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    QVariantMap d;
    qint64 type, stenosis;
    float length;
    int logged;
  };
  // On no segment (""), so that only the value under test may be logged.
  const QVariantMap base =
      stored({{"type", qint64(1)}, {"stenosis", qint64(1)}, {"segmentName", ""}});
  // Copies the base and overrides or adds a single key, so each case differs from the valid lesion
  // in exactly one value.
  auto with = [&](const char* key, const QVariant& value) {
    QVariantMap d = base;
    d.insert(QString::fromLatin1(key), value);
    return d;
  };
  // The columns are the expected type, grade, length and log count. A refused type falls back to
  // 0, a refused or missing grade to 5, and a refused length to 0. A whole real 2.0 and an integer
  // 7 are accepted as numbers, while text, booleans and fractions are not. 1e300 is refused
  // because it does not fit a float.
  const Case cases[] = {
      {"type out of range", with("type", qint64(4)), 0, 1, 0, 1},
      {"negative type", with("type", qint64(-1)), 0, 1, 0, 1},
      {"type as a whole real", with("type", 2.0), 2, 1, 0, 0},
      {"type as a fraction", with("type", 2.5), 0, 1, 0, 1},
      {"type as a text", with("type", "2"), 0, 1, 0, 1},
      {"type as a boolean", with("type", true), 0, 1, 0, 1},
      {"grade out of range", with("stenosis", qint64(6)), 1, 5, 0, 1},
      {"grade not a number", with("stenosis", QVariantList{}), 1, 5, 0, 1},
      {"grade missing", stored({{"type", qint64(1)}, {"segmentName", ""}}), 1, 5, 0, 1},
      {"negative length", with("length", -1.0), 1, 1, 0, 1},
      {"length not a number", with("length", nan), 1, 1, 0, 1},
      {"infinite length", with("length", inf), 1, 1, 0, 1},
      {"length beyond single precision", with("length", 1e300), 1, 1, 0, 1},
      {"length as a text", with("length", "3"), 1, 1, 0, 1},
      {"integer length", with("length", qint64(7)), 1, 1, 7, 0},
      {"unknown key", with("colour", "red"), 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logLines.clear();
    const auto lesion = CASRStoredIndicatorReader::readLesion(c.d, segments);
    // A bad value never stops the lesion from being built; only that value is skipped.
    ASSERT_TRUE(lesion);
    EXPECT_EQ(lesion->type(), c.type);
    EXPECT_EQ(lesion->stenosis(), c.stenosis);
    EXPECT_EQ(lesion->length(), c.length);
    EXPECT_EQ(logLines.size(), c.logged) << logLines.join("\n").toStdString();
  }
}

TEST_F(CASRStoredIndicatorReading, PlacesOnlyOnAKnownSegmentWithAValidFrame) {
  struct Case {
    const char* what;
    QVariant name, frame;
    int segment;  // 0: none
    QRectF frameAfter;
    int logged;
  };
  // The segment column is a 1-based index into segments, and 0 means none. "17" matches nothing
  // because the 17th segment is also named "7". An empty name is silently unplaced. The frame text
  // is "{{x, y}, {w, h}}" with free spacing and exponents, and a negative origin is accepted. A
  // negative size, nan, inf, three numbers or a non-text value leave the default empty frame.
  const Case cases[] = {
      {"first segment of that name", "7", "{{1, 2}, {35, 35}}", 7, QRectF(1, 2, 35, 35), 0},
      // Missing or unknown: not read (logged, kept to be written back), not placed.
      {"no segment", QVariant(), "{{1, 2}, {35, 35}}", 0, QRectF(), 1},
      {"empty name", "", "{{1, 2}, {35, 35}}", 0, QRectF(), 0},
      {"unknown name", "17", "{{1, 2}, {35, 35}}", 0, QRectF(), 1},
      {"name not a text", qint64(7), "{{1, 2}, {35, 35}}", 0, QRectF(), 1},
      {"no frame", "16", QVariant(), 16, QRectF(), 1},
      {"three numbers", "16", "{{1, 2}, {35}}", 16, QRectF(), 1},
      {"not finite", "16", "{{nan, 2}, {35, 35}}", 16, QRectF(), 1},
      {"infinite", "16", "{{1, 2}, {inf, 35}}", 16, QRectF(), 1},
      {"frame not a text", "16", QVariantList{1, 2, 35, 35}, 16, QRectF(), 1},
      {"negative size", "16", "{{1, 2}, {-35, 35}}", 16, QRectF(), 1},
      {"spaces as written by hand", "3", " { {-4.5,2e1} ,{ 35 , 35 } } ", 3,
       QRectF(-4.5, 20, 35, 35), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logLines.clear();
    QVariantMap d;
    if (c.name.isValid()) d.insert("segmentName", c.name);
    if (c.frame.isValid()) d.insert("representationFrame", c.frame);
    const auto stent = CASRStoredIndicatorReader::readStent(d, segments);
    ASSERT_TRUE(stent);
    EXPECT_EQ(stent->segment(), c.segment ? segments[c.segment - 1] : nullptr);
    EXPECT_EQ(stent->representation()->frame(), c.frameAfter);
    EXPECT_EQ(logLines.size(), c.logged) << logLines.join("\n").toStdString();
    // Every logged value is also kept in the stent's unread values, so the log and what can be
    // written back agree.
    EXPECT_EQ(stent->unreadValues().hasNotRead(), c.logged > 0);
  }
}

TEST_F(CASRStoredIndicatorReading, RefusesWhatIsNoDictionary) {
  // Text, a number, a list and an invalid QVariant: none of them is a dictionary.
  for (const QVariant& v :
       {QVariant("lesion"), QVariant(qint64(3)), QVariant(QVariantList{}), QVariant()}) {
    logLines.clear();
    EXPECT_EQ(CASRStoredIndicatorReader::readLesion(v, segments), nullptr);
    EXPECT_EQ(CASRStoredIndicatorReader::readStent(v, segments), nullptr);
    // One line from each of the two calls.
    EXPECT_EQ(logLines.size(), 2);
  }
}

TEST_F(CASRStoredIndicatorReading, WhatIsWrittenReadsBackThroughAPropertyList) {
  CASRLesion lesion;
  lesion.setType(2);
  lesion.setStenosis(4);
  lesion.setLength(3.14159f);
  lesion.setSegment(segments[12]);
  // 158.2 has no exact binary form, and 3.14159f is a float, so equality after the round trip
  // shows that writing keeps enough digits.
  lesion.representation()->setFrame(QRectF(460.375, 158.2, 35, 35));
  const auto xml = n2::PropertyList::toXml(lesion.dictionaryRepresentation());
  ASSERT_TRUE(xml);
  const auto back = n2::PropertyList::fromXml(*xml);
  ASSERT_TRUE(back);
  const auto read = CASRStoredIndicatorReader::readLesion(*back, segments);
  ASSERT_TRUE(read);
  // Comparing the whole dictionaries checks every written key at once.
  EXPECT_EQ(read->dictionaryRepresentation(), lesion.dictionaryRepresentation());
  EXPECT_EQ(read->length(), 3.14159f);
  EXPECT_TRUE(logLines.isEmpty());
}
