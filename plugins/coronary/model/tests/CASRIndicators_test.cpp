// Lesions and stents: defaults, the type and grade tables in the report language, the length
// rules, the stored form and the reset of the marker by a new segment.

#include <QSignalSpy>
#include <cmath>
#include <limits>

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRLesionRepresentation.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRStentRepresentation.h"
#include "ModelTestSupport.h"

using namespace casr;
using casr::test::ModelTest;

using CASRIndicators = ModelTest;

// A new lesion starts at type 0 and grade 5, both undetermined, with length 0, number -1 and no
// segment. Its name is the grade text.
TEST_F(CASRIndicators, NewLesionIsUndeterminedWithoutLengthOrNumber) {
  CASRLesion lesion;
  EXPECT_EQ(lesion.type(), 0);
  EXPECT_EQ(lesion.typeString(), "Undetermined");
  EXPECT_EQ(lesion.stenosis(), 5);
  EXPECT_EQ(lesion.stenosisString(), "Undetermined");
  EXPECT_EQ(CASRLesion::colorForStenosis(lesion.stenosis()), n2::Color::rgba(0.6, 0, 1.0, 1.0));
  EXPECT_EQ(lesion.length(), 0.0f);
  EXPECT_EQ(lesion.index(), -1);
  EXPECT_EQ(lesion.segment(), nullptr);
  EXPECT_EQ(lesion.name(), "Undetermined");
  ASSERT_NE(dynamic_cast<CASRLesionRepresentation*>(lesion.representation()), nullptr);
  EXPECT_EQ(lesion.representation()->indicator(), &lesion);
  // The marker points back at its own lesion and starts at the default position.
  EXPECT_TRUE(lesion.representation()->isAtDefaultPosition());

  CASRStent stent;
  EXPECT_EQ(stent.index(), -1);
  EXPECT_EQ(stent.name(), "Stent");
  EXPECT_NE(dynamic_cast<CASRStentRepresentation*>(stent.representation()), nullptr);
}

TEST_F(CASRIndicators, TypeAndGradeTables) {
  struct Grade {
    qint64 value;
    const char* text;
    n2::Color color;
  };
  // Every grade outside 0 through 5 gets this grey and an empty text; 6 and -1 are checked.
  const n2::Color grey = n2::Color::rgba(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0);
  const Grade grades[] = {
      {0, "1-24%", n2::Color::rgba(0.576, 0.733, 0.141)},
      {1, "25-49%", n2::Color::rgba(0.161, 0.334, 0.896)},
      {2, "50-69%", n2::Color::rgba(1.0, 0.67, 0.0)},
      {3, "70-99%", n2::Color::rgba(0.75, 0.0, 0.0)},
      {4, "100% (occlusion)", n2::Color::rgba(0.0, 0.0, 0.0)},
      {5, "Undetermined", n2::Color::rgba(0.6, 0.0, 1.0)},
      {6, "", grey},
      {-1, "", grey},
  };
  for (const Grade& g : grades) {
    SCOPED_TRACE(g.value);
    EXPECT_EQ(CASRLesion::stringForStenosis(g.value), QString::fromUtf8(g.text));
    EXPECT_EQ(CASRLesion::colorForStenosis(g.value), g.color);
  }
  EXPECT_EQ(CASRLesion::defaultColorForStenosis(), grey);
  // The grey's channel is exactly the double nearest to 1/3, not a rounded value.
  EXPECT_EQ(CASRLesion::defaultColorForStenosis().r, 0.3333333333333333);
  // The list holds only the six known grades, in grade order.
  EXPECT_EQ(CASRLesion::stringsForAllStenosis(), QStringList({"1-24%", "25-49%", "50-69%", "70-99%",
                                                              "100% (occlusion)", "Undetermined"}));
  EXPECT_EQ(CASRLesion::stringsForAllTypes(),
            QStringList({"Undetermined", "Mixed", "Non-Calcified", "Calcified"}));
  // Types outside 0 through 3 give an empty text, just as unknown grades do.
  EXPECT_EQ(CASRLesion::stringForType(4), "");
  EXPECT_EQ(CASRLesion::stringForType(-1), "");
}

// Texts are looked up at each call, so changing the language after the values are set changes what
// is read. In French, the grade text gains a space before the percent sign.
TEST_F(CASRIndicators, TextsFollowTheReportLanguageAtEveryCall) {
  CASRLesion lesion;
  lesion.setType(3);
  lesion.setStenosis(2);
  CASRStent stent;
  setReportLanguage(QStringLiteral("fr"));
  EXPECT_EQ(lesion.typeString(), QString::fromUtf8("Calcifiée"));
  EXPECT_EQ(lesion.name(), "50-69 %");
  EXPECT_EQ(CASRLesion::stringsForAllTypes().first(), QString::fromUtf8("Indéterminée"));
  // An unknown or unsafe language name falls back to the bundle's own table.
  for (const char* language : {"xx", "../fr", ""}) {
    setReportLanguage(QString::fromLatin1(language));
    EXPECT_EQ(lesion.typeString(), "Calcified") << language;
  }
  // An empty language name goes back to the English texts.
  setReportLanguage(QString());
  EXPECT_EQ(stent.name(), "Stent");
}

TEST_F(CASRIndicators, StoredForm) {
  CASRSegment segment;
  segment.setName(QStringLiteral("7"));
  CASRLesion lesion;
  lesion.setType(2);
  lesion.setStenosis(3);
  QVariantMap d = lesion.dictionaryRepresentation();
  // The keys come out sorted. Length is absent while it is 0, and the segment name is empty while
  // there is no segment.
  EXPECT_EQ(d.keys(), QStringList({"representationFrame", "segmentName", "stenosis", "type"}));
  EXPECT_EQ(d["segmentName"], QString(""));
  // The frame is stored as text in the form "{{x, y}, {w, h}}".
  EXPECT_EQ(d["representationFrame"], "{{0, 0}, {0, 0}}");
  EXPECT_EQ(d["type"], qint64(2));
  EXPECT_EQ(d["stenosis"], qint64(3));

  lesion.setSegment(&segment);
  lesion.representation()->setFrame(QRectF(100, 200, 35, 35));
  // Once a segment, a frame and a length are set, all three appear in the stored form.
  ASSERT_TRUE(lesion.setLength(2.5f));
  d = lesion.dictionaryRepresentation();
  EXPECT_EQ(d["segmentName"], "7");
  EXPECT_EQ(d["representationFrame"], "{{100, 200}, {35, 35}}");
  EXPECT_EQ(d["length"], 2.5);

  // Fractional coordinates keep their digits in the text, with no fixed precision.
  lesion.representation()->setFrame(QRectF(424.625, 321.08, 35, 35));
  EXPECT_EQ(lesion.dictionaryRepresentation()["representationFrame"],
            "{{424.625, 321.08}, {35, 35}}");

  // A stent stores only its frame and its segment's name.
  CASRStent stent;
  EXPECT_EQ(stent.dictionaryRepresentation().keys(),
            QStringList({"representationFrame", "segmentName"}));
}

TEST_F(CASRIndicators, NewSegmentPutsTheMarkerBackToItsDefaultPosition) {
  CASRSegment five, six;
  CASRLesion lesion;
  // A change of segment clears a frame set by hand, and so does setting no segment.
  QSignalSpy spy(&lesion, &CASRIndicator::valueChanged);
  lesion.setSegment(&five);
  lesion.representation()->setFrame(QRectF(10, 20, 35, 35));
  lesion.setSegment(&six);
  EXPECT_EQ(lesion.representation()->frame(), QRectF());
  lesion.representation()->setFrame(QRectF(10, 20, 35, 35));
  lesion.setSegment(nullptr);
  EXPECT_EQ(lesion.representation()->frame(), QRectF());
  EXPECT_EQ(spy.count(), 3);
  // A segment that goes away reads as none.
  {
    // The segment is destroyed at the end of this scope, after which the lesion reports no
    // segment.
    CASRSegment gone;
    lesion.setSegment(&gone);
  }
  EXPECT_EQ(lesion.segment(), nullptr);
}

TEST_F(CASRIndicators, ChangesAreAnnouncedByKey) {
  CASRLesion lesion;
  QSignalSpy spy(&lesion, &CASRIndicator::valueChanged);
  // Each setter announces its key once. Setting a value equal to the current one announces
  // nothing.
  lesion.setIndex(4);
  lesion.setType(1);
  lesion.setStenosis(0);
  lesion.setLength(7);
  lesion.setStenosis(0);  // no change, no notice
  QStringList keys;
  for (const QList<QVariant>& args : spy) keys.append(args.at(0).toString());
  EXPECT_EQ(keys, QStringList({"index", "type", "stenosis", "length"}));
}

// A grade recorded under the earlier bands: any pick makes it a grade of the current band, the
// same number too, and is announced, so that the table and the diagram show the band at once.
// Occlusion and undetermined have no earlier band of their own.
TEST_F(CASRIndicators, APickedBandEndsAGradeAsRecordedUnderTheEarlierBands) {
  CASRLesion lesion;
  lesion.setStenosis(2);
  QSignalSpy spy(&lesion, &CASRIndicator::valueChanged);
  // While marked, the name shows the earlier band, and the stored form carries the grade under its
  // own key.
  lesion.markStenosisUnderEarlierBands();
  EXPECT_EQ(lesion.name(), "50-75% (earlier bands)");
  EXPECT_EQ(lesion.storedForm().value("earlierBandsStenosis"), QVariant(qint64(2)));
  // Picking the same grade ends the mark. The spy's two notices are the mark and this pick.
  lesion.setStenosis(2);
  EXPECT_EQ(lesion.name(), "50-69%");
  EXPECT_FALSE(lesion.storedForm().contains("earlierBandsStenosis"));
  EXPECT_EQ(spy.count(), 2);
  // Grades 4 and 5 cannot be marked.
  for (qint64 grade : {4, 5}) {
    lesion.setStenosis(grade);
    lesion.markStenosisUnderEarlierBands();
    EXPECT_FALSE(lesion.stenosisUnderEarlierBands()) << grade;
  }
}

TEST_F(CASRIndicators, LengthRefusesWhatIsNoLengthAndAnEmptiedCellIsZero) {
  CASRLesion lesion;
  ASSERT_TRUE(lesion.setLength(3.5f));
  // Negative, NaN and infinite lengths are refused, and the earlier value 3.5 is kept.
  for (float bad :
       {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(lesion.setLength(bad)) << bad;
    EXPECT_EQ(lesion.length(), 3.5f);
  }
  // Each of the four refusals logs one line that mentions the length.
  EXPECT_EQ(logLinesMentioning("length"), 4);
  // Clearing the length sets it to 0, which drops it from the stored form. Clearing the stenosis
  // is refused, and grade 5 stays.
  EXPECT_TRUE(lesion.setNilValueForKey(QStringLiteral("length")));
  EXPECT_EQ(lesion.length(), 0.0f);
  EXPECT_FALSE(lesion.dictionaryRepresentation().contains("length"));
  EXPECT_FALSE(lesion.setNilValueForKey(QStringLiteral("stenosis")));
  EXPECT_EQ(lesion.stenosis(), 5);
}

TEST_F(CASRIndicators, LengthFormatter) {
  const kit::LengthFormatter f = CASRLesion::lengthFormatter();
  // Zero shows as a dash, positive values keep their digits followed by " mm", and negatives show
  // as empty text.
  EXPECT_EQ(f.stringForValue(0), QString::fromUtf8("\u2014"));
  EXPECT_EQ(f.stringForValue(7), "7 mm");
  EXPECT_EQ(f.stringForValue(12.5), "12.5 mm");
  EXPECT_EQ(f.stringForValue(3.14159), "3.14159 mm");
  EXPECT_EQ(f.stringForValue(-1), "");
  // Parsing works in reverse: "-1" gives no value, and the dash reads as 0.
  EXPECT_EQ(f.valueForString("-1"), std::nullopt);
  EXPECT_EQ(f.valueForString("3.142 mm"), 3.142);
  EXPECT_EQ(f.valueForString(QString::fromUtf8("\u2014")), 0.0);
}
