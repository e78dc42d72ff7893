// Lesion fields, length estimates, volume and its text, letter, change signals, overlap list,
// stored form and reload (including stored forms written by something else).

#include <QSet>
#include <QSignalSpy>
#include <cmath>

#include "ModelTestSupport.h"
#include "PSRLesion.h"
#include "PSRSegment.h"
#include "foundation/PropertyList.h"

namespace psr::test {
namespace {

class LesionTest : public ModelTest {
 protected:
  // Collects the key argument of each valueChanged emission, so tests can check which derived keys
  // were announced.
  static QStringList keysOf(const QSignalSpy& spy) {
    QStringList keys;
    for (const QList<QVariant>& args : spy) keys.append(args.at(0).toString());
    return keys;
  }
};

TEST_F(LesionTest, NewLesion) {
  PSRLesion lesion;
  EXPECT_EQ(lesion.scoreT2(), 1);
  EXPECT_EQ(lesion.scoreDWI(), 1);
  EXPECT_EQ(lesion.scoreDCE(), -1);
  // A new lesion has T2 and DWI at 1 and DCE at -1, but no sector, so no category is computed.
  EXPECT_EQ(lesion.scorePIRADS(), 0);  // not placed: no category
  EXPECT_EQ(lesion.index(), 0u);
  EXPECT_EQ(lesion.lengthAP(), 0.0f);
  EXPECT_EQ(lesion.units(), QStringLiteral("cm"));  // "ROIPreferMM" absent
  EXPECT_TRUE(lesion.overlappedSegments().isEmpty());
  EXPECT_TRUE(lesion.representation()->isAtDefaultPosition());
  EXPECT_EQ(lesion.representation()->lesion(), &lesion);
  EXPECT_EQ(lesion.segment(), nullptr);
  EXPECT_TRUE(lesion.comment().isNull());

  // Units are read from the default each time a lesion is made, so flipping "ROIPreferMM" changes
  // only lesions created afterwards.
  setDefault("ROIPreferMM", true);
  EXPECT_EQ(PSRLesion().units(), QStringLiteral("mm"));
  setDefault("ROIPreferMM", false);
  EXPECT_EQ(PSRLesion().units(), QStringLiteral("cm"));
}

// The expected values fit volume = AP x LR x CC x 0.52 over the autocompleted lengths; for
// example, 20 x 15 x 10 x 0.52 = 1560. In the first case the width of 3 is clamped to 8, and 8 x
// 60/90 = 5.3333 on every axis, giving 5.3333³ x 0.52 ≈ 78.886.
TEST_F(LesionTest, EstimatesAndVolume) {
  const struct {
    float ap, lr, cc;
    double pw, ph;
    float maxAP, maxLR, maxCC, autoAP, autoLR, autoCC, volume;
    const char* text;
  } cases[] = {
      // Nothing measured, smallest ellipse: 90 design units stand for 60 mm.
      {0, 0, 0, 3, 8, 60, 60, 60, 5.3333f, 5.3333f, 5.3333f, 78.886f, "79 mm\u00B3"},
      {0, 0, 0, 90, 120, 60, 60, 60, 60, 60, 60, 112320, "112.3 cm\u00B3"},
      // A measured left-right length sets the scale.
      {0, 10, 0, 45, 30, 20, 60, 20, 6.6667f, 10, 8.3333f, 0, nullptr},
      {12, 10, 0, 45, 30, 20, 36, 28, 12, 10, 11.6667f, 728, "728 mm\u00B3"},
      {20, 15, 10, 45, 30, 30, 60, 45, 20, 15, 10, 1560, "1.6 cm\u00B3"},
      {12.5f, 12.5f, 12.5f, 45, 30, 25, 37.5f, 31.25f, 12.5f, 12.5f, 12.5f, 1015.625f,
       "1 cm\u00B3"},
      // The estimates follow a measured length by the ellipse's aspect, up to what a prostate
      // holds: never past the bound of a measured length.
      {60, 0, 0, 45, 30, 60, 180, 180, 60, 90, 75, 210600, "210.6 cm\u00B3"},
      {149.95f, 0, 0, 45, 30, 60, 449.85f, 449.85f, 149.95f, 150, 150, 1754415, "1,754.4 cm\u00B3"},
      {20, 0, 0, 90, 8, 60, 225, 225, 20, 150, 122.5f, 191100, "191.1 cm\u00B3"},
  };
  // Each case uses a fresh lesion, so no measured length carries over between rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.ap << "/" << c.lr << "/" << c.cc << " at " << c.pw << "x" << c.ph);
    PSRLesion lesion;
    lesion.setLengthAP(c.ap);
    lesion.setLengthLR(c.lr);
    lesion.setLengthCC(c.cc);
    lesion.setPixelWidth(c.pw);
    lesion.setPixelHeight(c.ph);
    EXPECT_NEAR(lesion.maxLengthAP(), c.maxAP, 1e-3);
    EXPECT_NEAR(lesion.maxLengthLR(), c.maxLR, 1e-3);
    EXPECT_NEAR(lesion.maxLengthCC(), c.maxCC, 1e-3);
    EXPECT_NEAR(lesion.autocompletedLengthAP(), c.autoAP, 1e-3);
    EXPECT_NEAR(lesion.autocompletedLengthLR(), c.autoLR, 1e-3);
    EXPECT_NEAR(lesion.autocompletedLengthCC(), c.autoCC, 1e-3);
    // Rows without text have their volume left unchecked.
    if (c.text) {
      EXPECT_NEAR(lesion.volume(), c.volume, 1e-2);
      EXPECT_EQ(lesion.volumeString(), QString::fromUtf8(c.text));
    }
  }
}

// 1923.0769 x 1 x 1 x 0.52 is exactly 1000. The text stays in cubic millimetres, so cm³ is used
// only above 1000; the group separator comes from the English (US) locale.
TEST_F(LesionTest, VolumeOfExactlyOneThousandStaysInCubicMillimetres) {
  PSRLesion lesion;
  lesion.setLengthAP(1923.0769f);
  lesion.setLengthLR(1);
  lesion.setLengthCC(1);
  ASSERT_EQ(lesion.volume(), 1000.0f);
  EXPECT_EQ(lesion.volumeString(), QStringLiteral("1,000 mm\u00B3"));
}

TEST_F(LesionTest, LetterFromIndex) {
  PSRLesion lesion;
  // An index of 0 gives the character just before "A" rather than an error or an empty name.
  const std::pair<quint64, const char*> cases[] = {{1, "A"}, {2, "B"}, {26, "Z"}, {0, "`"}};
  for (const auto& [index, letter] : cases) {
    lesion.setIndex(index);
    EXPECT_EQ(lesion.name(), QString::fromLatin1(letter));
  }
}

// Writing the same width emits nothing. A real change announces the width itself and also the
// estimates and the volume text that derive from it.
TEST_F(LesionTest, PixelSizeNoticesOnlyOnChange) {
  PSRLesion lesion;
  lesion.setPixelWidth(20);
  QSignalSpy spy(&lesion, &PSRLesion::valueChanged);
  lesion.setPixelWidth(20);
  EXPECT_EQ(spy.count(), 0);
  lesion.setPixelWidth(30);
  const QStringList keys = keysOf(spy);
  for (const char* key :
       {"pixelWidth", "autocompletedLengthLR", "autocompletedLengthCC", "volumeString"})
    EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key;
}

// Setting the autocompleted AP writes the measured length and switches the text colour to the one
// for an entered value.
TEST_F(LesionTest, AutocompletedLengthSetters) {
  PSRLesion lesion;
  lesion.setAutocompletedLengthAP(12);
  EXPECT_EQ(lesion.lengthAP(), 12.0f);
  EXPECT_EQ(lesion.autocompletedLengthAPTextFieldTextColor(),
            PSRLesion::autocompletedLengthTextFieldTextColorForInputValue(1));

  QSignalSpy spy(&lesion, &PSRLesion::valueChanged);
  // A negative value is ignored entirely: the length keeps 12 and no signal is sent.
  lesion.setAutocompletedLengthAP(-1);
  EXPECT_EQ(lesion.lengthAP(), 12.0f);
  EXPECT_EQ(spy.count(), 0);

  // Zero clears the length and restores the colour for no input; it also announces the volume
  // text, because the volume depends on this length.
  lesion.setAutocompletedLengthAP(0);
  EXPECT_EQ(lesion.lengthAP(), 0.0f);
  EXPECT_TRUE(keysOf(spy).contains(QStringLiteral("autocompletedLengthAPTextFieldTextColor")));
  EXPECT_TRUE(keysOf(spy).contains(QStringLiteral("volumeString")));
  EXPECT_EQ(lesion.autocompletedLengthAPTextFieldTextColor(),
            PSRLesion::autocompletedLengthTextFieldTextColorForInputValue(0));
  EXPECT_NE(PSRLesion::autocompletedLengthTextFieldTextColorForInputValue(0),
            PSRLesion::autocompletedLengthTextFieldTextColorForInputValue(1));
}

// With millimetres preferred, zero is shown as an em dash, and reading the dash back gives 0.
// Negative or non-numeric text yields no value instead of a guess.
TEST_F(LesionTest, LengthFormatter) {
  setDefault("ROIPreferMM", true);
  const kit::LengthFormatter f = PSRLesion::lengthFormatter();
  EXPECT_EQ(f.stringForValue(12.5), QStringLiteral("12.5 mm"));
  EXPECT_EQ(f.stringForValue(3), QStringLiteral("3 mm"));
  EXPECT_EQ(f.stringForValue(1.23456), QStringLiteral("1.23456 mm"));
  EXPECT_EQ(f.stringForValue(0), QStringLiteral("\u2014"));
  EXPECT_EQ(f.valueForString(QStringLiteral("12.5 mm")), 12.5);
  EXPECT_EQ(f.valueForString(QStringLiteral("\u2014")), 0.0);
  EXPECT_EQ(f.valueForString(QStringLiteral("-2")), std::nullopt);
  EXPECT_EQ(f.valueForString(QStringLiteral("abc")), std::nullopt);
  setDefault("ROIPreferMM", false);
  EXPECT_EQ(PSRLesion::lengthFormatter().stringForValue(1.5), QStringLiteral("1.5 cm"));
}

// Each accepted setValue posts exactly one lesionDidChange, and the generic path converts the
// double 7.5 to the float field.
TEST_F(LesionTest, GenericSetPostsOnceAndRefusesWhatItCannotTake) {
  PSRLesion lesion;
  QSignalSpy hub(&lesion, &PSRLesion::lesionDidChange);
  EXPECT_TRUE(lesion.setValue(QStringLiteral("comment"), QStringLiteral("firm nodule")));
  EXPECT_EQ(hub.count(), 1);
  EXPECT_EQ(lesion.comment(), QStringLiteral("firm nodule"));
  EXPECT_TRUE(lesion.setValue(QStringLiteral("lengthAP"), 7.5));
  EXPECT_EQ(lesion.lengthAP(), 7.5f);
  EXPECT_EQ(hub.count(), 2);

  // Refused: logged, nothing changes, nothing posted.
  const struct {
    // The refused entries cover keys that cannot be set (references and derived text), a score out
    // of range, values of the wrong type, a negative length, a NaN size and a fractional DCE.
    const char* key;
    QVariant value;
  } refused[] = {
      {"segment", QVariant::fromValue<qint64>(1)},
      {"representation", QStringLiteral("x")},
      {"volumeString", QStringLiteral("1 mm")},
      {"scoreT2", QVariant::fromValue<qint64>(6)},
      {"scoreT2", QStringLiteral("3")},
      {"lengthAP", true},
      {"lengthAP", -1.0},
      {"pixelWidth", std::nan("")},
      {"scoreDCE", 0.5},
  };
  // The log is cleared before each try so that every refusal can be shown to log exactly one line
  // naming its key.
  for (const auto& r : refused) {
    logLines.clear();
    EXPECT_FALSE(lesion.setValue(QString::fromLatin1(r.key), r.value)) << r.key;
    EXPECT_EQ(logLinesMentioning(QString::fromLatin1(r.key)), 1) << r.key;
  }
  EXPECT_EQ(hub.count(), 2);
  EXPECT_EQ(lesion.scoreT2(), 1);
  EXPECT_EQ(lesion.lengthAP(), 7.5f);

  // Clearing a numeric field.
  lesion.setHeight(3);
  // A null value clears numeric fields, including a write through the autocompleted setter, but a
  // score cannot be cleared this way and keeps its value.
  EXPECT_TRUE(lesion.setValue(QStringLiteral("height"), QVariant()));
  EXPECT_EQ(lesion.height(), 0.0f);
  EXPECT_TRUE(lesion.setValue(QStringLiteral("autocompletedLengthAP"), QVariant()));
  EXPECT_EQ(lesion.lengthAP(), 0.0f);
  EXPECT_FALSE(lesion.setValue(QStringLiteral("scoreDWI"), QVariant()));
  EXPECT_EQ(lesion.scoreDWI(), 1);
}

// The stored form carries exactly these 18 keys; the key set is compared as a set, so order does
// not matter.
TEST_F(LesionTest, StoredFormHasExactlyTheEighteenKeys) {
  PSRSegment sector;
  sector.setName(QStringLiteral("PZpl"));
  sector.setLevel(PSRSegmentLevelMid);
  sector.setSide(PSRSegmentSideLeft);
  sector.setZone(PSRZonePeripheral);
  PSRLesion lesion;
  lesion.setSegment(&sector);
  lesion.setIndex(3);
  lesion.setHeight(1.5f);
  lesion.setLengthAP(12);
  lesion.setPixelWidth(22.25);
  lesion.setScoreDWI(4);
  lesion.setScoreDCE(1);
  lesion.computePIRADS();
  lesion.representation()->setCenter(QPointF(12.5, 30));

  // Sector keys store the sector's name, level and side numbers, a null comment is written as an
  // empty string, and the centre is written as "{x, y}".
  const QVariantMap d = lesion.dictionaryRepresentation();
  const QStringList expectedKeys = {"segmentName",
                                    "segmentLevel",
                                    "segmentSide",
                                    "height",
                                    "width",
                                    "lengthAP",
                                    "lengthLR",
                                    "lengthCC",
                                    "pixelHeight",
                                    "pixelWidth",
                                    "units",
                                    "comment",
                                    "scoreT2",
                                    "scoreDWI",
                                    "scoreDCE",
                                    "scorePIRADS",
                                    "representationCenter",
                                    "index"};
  EXPECT_EQ(QSet<QString>(d.keyBegin(), d.keyEnd()),
            QSet<QString>(expectedKeys.begin(), expectedKeys.end()));
  EXPECT_EQ(d.value("representationCenter").toString(), QStringLiteral("{12.5, 30}"));
  EXPECT_EQ(d.value("segmentName").toString(), QStringLiteral("PZpl"));
  EXPECT_EQ(d.value("segmentLevel").toLongLong(), 3);
  EXPECT_EQ(d.value("segmentSide").toLongLong(), 1);
  EXPECT_EQ(d.value("comment").toString(), QStringLiteral(""));
  EXPECT_EQ(d.value("scoreDCE").toLongLong(), 1);
  EXPECT_EQ(d.value("index").toLongLong(), 3);
  EXPECT_EQ(d.value("scorePIRADS").toLongLong(), 4);

  // Without a sector the sector keys are empty; the form survives a property list.
  PSRLesion loose;
  const QVariantMap e = loose.dictionaryRepresentation();
  EXPECT_EQ(e.value("segmentName").toString(), QStringLiteral(""));
  EXPECT_EQ(e.value("segmentLevel").toLongLong(), 0);
  EXPECT_EQ(e.value("representationCenter").toString(), QStringLiteral("{0, 0}"));

  // The round trip goes through XML so that types coming back from the property list are what
  // reload must accept.
  const auto xml = n2::PropertyList::toXml(QVariantList{d, e});
  ASSERT_TRUE(xml.has_value());
  const auto back = n2::PropertyList::fromXml(*xml);
  ASSERT_TRUE(back.has_value());
  QVariantMap stored = back->toList().at(0).toMap();
  // The sector keys are removed because reload logs "segmentName" as a key it does not take;
  // without this, the empty-log check would fail. The sector is attached directly instead.
  for (const char* key : {"segmentName", "segmentLevel", "segmentSide"}) stored.remove(key);
  PSRLesion reloaded;
  reloaded.setSegment(&sector);
  reloaded.setValuesForKeysWithDictionary(stored);
  EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();
  // The comparison uses PropertyList::equal rather than == on maps.
  EXPECT_TRUE(n2::PropertyList::equal(reloaded.dictionaryRepresentation(), d));
  EXPECT_EQ(reloaded.scorePIRADS(), 4);  // recomputed: peripheral, DWI 4
}

// Automatic computation is switched on first, so computePIRADS sets a category of 2. Each row then
// switches it to the case's mode before reloading.
TEST_F(LesionTest, CategorySetByHandSurvivesReopenWhileAutomaticComputationIsOff) {
  PSRSegment peripheral;
  peripheral.setZone(PSRZonePeripheral);
  const struct {
    bool automatic;
    QVariant stored;  // invalid: a state saved before the category was stored
    int expected;
  } cases[] = {
      {false, qint64(4), 4},                         // set by hand: restored
      {false, qint64(0), 0},                         // "not assessed" by hand
      {false, qint64(7), PSRScoreNotSet},            // out of range: logged, not known
      {false, QStringLiteral("4"), PSRScoreNotSet},  // wrong type: logged, not known
      {false, QVariant(), PSRScoreNotSet},           // never the mildest category
      {true, qint64(4), 2},                          // automatic: computed from the scores (DWI 2)
  };
  // The automatic flag is static state, so every row sets it again before use.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString() + (c.automatic ? " auto" : " by hand"));
    PSRLesion::setAutoComputePIRADS(true);
    PSRLesion lesion;
    lesion.setSegment(&peripheral);
    lesion.setScoreDWI(2);
    lesion.computePIRADS();  // 2
    PSRLesion::setAutoComputePIRADS(c.automatic);
    QVariantMap stored{{"scoreT2", qint64(1)}, {"scoreDWI", qint64(2)}, {"scoreDCE", qint64(-1)}};
    if (c.stored.isValid()) stored.insert("scorePIRADS", c.stored);
    lesion.setValuesForKeysWithDictionary(stored);
    EXPECT_EQ(lesion.scorePIRADS(), c.expected);
  }
}

// Height and width are converted only when a known stored unit differs from the current
// preference: 1.5 cm becomes 15 mm, and 1.5 mm becomes 0.15 cm. The AP length is never converted.
TEST_F(LesionTest, ReloadConvertsHeightAndWidthOnARealChangeOfUnit) {
  const struct {
    QVariant storedUnits;  // invalid: no "units" entry
    bool preferMM;
    double expected;
  } cases[] = {
      {QStringLiteral("cm"), true, 15},  // centimetres now shown in millimetres
      {QStringLiteral("mm"), false, 0.15},
      {QStringLiteral("mm"), true, 1.5},
      {QStringLiteral("cm"), false, 1.5},
      {QStringLiteral("inch"), true, 0},  // not a known unit: not read, not guessed
      {QStringLiteral(""), false, 1.5},
      {QVariant(), false, 1.5},
  };
  // An empty or missing unit counts as the current one, so no conversion happens; an unknown unit
  // leaves both fields at 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedUnits.toString().toStdString() + (c.preferMM ? " -> mm" : " -> cm"));
    setDefault("ROIPreferMM", c.preferMM);
    QVariantMap stored{{"height", 1.5}, {"width", 1.5}, {"lengthAP", 12.0}};
    if (c.storedUnits.isValid()) stored.insert("units", c.storedUnits);
    PSRLesion lesion;
    lesion.setValuesForKeysWithDictionary(stored);
    EXPECT_NEAR(lesion.height(), c.expected, 1e-6);
    EXPECT_NEAR(lesion.width(), c.expected, 1e-6);
    EXPECT_EQ(lesion.lengthAP(), 12.0f);
    EXPECT_EQ(lesion.units(), c.preferMM ? QStringLiteral("mm") : QStringLiteral("cm"));
    // Not read: height, width and their unit are written back as stored.
    const bool unknown = c.storedUnits == QStringLiteral("inch");
    EXPECT_EQ(lesion.unreadValues().keys().contains("units"), unknown);
    if (unknown) {
      const QVariantMap back = lesion.dictionaryRepresentation();
      for (const char* key : {"height", "width", "units"})
        EXPECT_EQ(back.value(key), stored.value(key)) << key;
    }
  }
}

// Reload replaces the whole form rather than merging it: a missing height falls to 0, and the
// change is announced only once.
TEST_F(LesionTest, ReloadWithoutHeightOrWidthClearsThem) {
  PSRLesion lesion;
  lesion.setHeight(4);
  QSignalSpy hub(&lesion, &PSRLesion::lesionDidChange);
  lesion.setValuesForKeysWithDictionary({{"scoreT2", qint64(4)}});
  EXPECT_EQ(lesion.height(), 0.0f);
  EXPECT_EQ(lesion.scoreT2(), 4);
  EXPECT_EQ(hub.count(), 1);           // one notice for the whole stored form
  EXPECT_EQ(lesion.scorePIRADS(), 0);  // no sector: no category

  // With automatic computation off and no stored category, the category becomes not set rather
  // than being computed from DWI 5.
  PSRLesion::setAutoComputePIRADS(false);
  PSRSegment peripheral;
  peripheral.setZone(PSRZonePeripheral);
  PSRLesion off;
  off.setSegment(&peripheral);
  off.setValuesForKeysWithDictionary({{"scoreDWI", qint64(5)}});
  EXPECT_EQ(off.scorePIRADS(), PSRScoreNotSet);
}

// Each bad entry is logged once, with its key in quotes, and is then skipped. "scorePIRADS" is not
// in the logged list because automatic computation ignores it.
TEST_F(LesionTest, HostileStoredLesionIsLoggedAndSkipped) {
  PSRSegment sector;
  sector.setZone(PSRZoneTransition);
  PSRLesion lesion;
  lesion.setSegment(&sector);
  const QVariantMap stored{
      {"segmentName", QStringLiteral("TZa")},  // the window's key, not the lesion's
      {"segment", qint64(3)},                  // must not reach the sector reference
      {"representation", QStringLiteral("x")},
      {"scorePIRADS", qint64(5)},  // automatic computation on: computed, not restored
      {"bogus", QVariantList{1, 2}},
      {"scoreT2", qint64(9)},             // out of range
      {"scoreDWI", QStringLiteral("4")},  // wrong type
      {"scoreDCE", qint64(1)},            // fine
      {"lengthAP", -3.0},
      {"lengthLR", true},
      {"lengthCC", 8.0},  // fine
      {"pixelWidth", std::numeric_limits<double>::infinity()},
      {"comment", qint64(12)},
      {"index", 2.5},
      {"representationCenter", QStringLiteral("{12.5; x}")},
  };
  lesion.setValuesForKeysWithDictionary(stored);

  for (const char* key :
       {"segmentName", "segment", "representation", "bogus", "scoreT2", "scoreDWI", "lengthAP",
        "lengthLR", "pixelWidth", "comment", "index", "representationCenter"})
    EXPECT_EQ(logLinesMentioning(QStringLiteral("\"%1\"").arg(QString::fromLatin1(key))), 1) << key;
  // The references to the sector and to the representation are untouched by stored keys of the
  // same names.
  EXPECT_EQ(lesion.segment(), &sector);
  EXPECT_EQ(lesion.representation()->lesion(), &lesion);
  // What cannot be read is not set: never the mildest score.
  EXPECT_EQ(lesion.scoreT2(), PSRScoreNotSet);
  EXPECT_EQ(lesion.scoreDWI(), PSRScoreNotSet);
  EXPECT_EQ(lesion.scoreDCE(), 1);
  EXPECT_EQ(lesion.lengthAP(), 0.0f);
  EXPECT_EQ(lesion.lengthCC(), 8.0f);
  EXPECT_EQ(lesion.pixelWidth(), 0.0);
  EXPECT_TRUE(lesion.comment().isNull());
  EXPECT_EQ(lesion.index(), 0u);
  EXPECT_TRUE(lesion.representation()->isAtDefaultPosition());
  EXPECT_EQ(lesion.scorePIRADS(), PSRScoreNotSet);  // transition zone, T2 not known
  // A score that is not set has an empty label, so reports show nothing rather than a number.
  EXPECT_EQ(PSRLesion::stringForScore(lesion.scoreT2(), PSRScoreTypeT2), "");
  EXPECT_TRUE(lesion.unreadValues().hasNotRead());

  // Written back: what was not read as it was stored, the keys of no lesion carried.
  const QVariantMap written = lesion.dictionaryRepresentation();
  for (const char* key : {"bogus", "scoreT2", "scoreDWI", "lengthAP", "lengthLR", "comment",
                          "representationCenter", "segment", "representation"})
    EXPECT_TRUE(n2::PropertyList::equal(written.value(key), stored.value(key))) << key;
  EXPECT_FALSE(written.contains("scorePIRADS"));
  // Stepping a score that is not set starts its cycle, and it is then stored as set.
  lesion.incrementScoreType(PSRScoreTypeT2);
  EXPECT_EQ(lesion.scoreT2(), 1);
  EXPECT_EQ(lesion.dictionaryRepresentation().value("scoreT2"), QVariant(qint64(1)));

  // Every table lookup stays total on whatever a score holds.
  logLines.clear();
  // A table lookup with a score out of range returns the clear colour and logs one line.
  EXPECT_EQ(PSRLesion::colorForScore(9, PSRScoreTypeT2), n2::Color::clear());
  EXPECT_EQ(logLines.size(), 1);
}

// The lesion's references to a sector become null once the sector is destroyed, so it does not
// read freed memory. Its overlap list empties, and the stored level falls to 0.
TEST_F(LesionTest, DestroyedSectorReadsAsNone) {
  PSRLesion lesion;
  {
    PSRSegment sector;
    sector.setZone(PSRZonePeripheral);
    lesion.setSegment(&sector);
    lesion.setOverlappedSegments({&sector});
  }
  EXPECT_EQ(lesion.segment(), nullptr);
  EXPECT_TRUE(lesion.overlappedSegments().isEmpty());
  EXPECT_EQ(lesion.dictionaryRepresentation().value("segmentLevel").toLongLong(), 0);
}

TEST_F(LesionTest, OverlapListInSectorOrder) {
  // Name and key are both set to the English name, so the French string below can only come from
  // looking up the key.
  auto sector = [](const char* name, quint64 side, QRectF rect) {
    auto s = std::make_unique<PSRSegment>();
    s->setName(QString::fromLatin1(name));  // the name in the report language of creation
    s->setKey(QString::fromLatin1(name));
    s->setSide(side);
    QPainterPath path;
    path.addRect(rect);
    s->setPath(path);
    return s;
  };
  auto pzpl = sector("PZpl", PSRSegmentSideLeft, QRectF(0, 0, 10, 10));
  auto tza = sector("TZa", PSRSegmentSideRight, QRectF(10, 0, 10, 10));
  auto urethra = sector("Urethra", PSRSegmentSideNone, QRectF(5, 5, 10, 10));
  // The drawn rectangle covers x 2 to 18 and y 2 to 10, which is far from this sector at (100,
  // 100), so "AS" is never listed.
  auto far = sector("AS", PSRSegmentSideLeft, QRectF(100, 100, 10, 10));

  PSRLesion lesion;
  EXPECT_EQ(lesion.overlappedSegmentsString(), QStringLiteral("None."));
  lesion.representation()->setDrawnRect(QRectF(2, 2, 16, 8));
  QSignalSpy spy(&lesion, &PSRLesion::valueChanged);
  // Adding "PZpl" a second time does not duplicate it. The list keeps the order in which the three
  // overlapping sectors were first added.
  for (PSRSegment* s : {pzpl.get(), tza.get(), urethra.get(), far.get(), pzpl.get()})
    lesion.addOverlappedSegment(s);
  EXPECT_EQ(lesion.overlappedSegments(),
            (QList<PSRSegment*>{pzpl.get(), tza.get(), urethra.get()}));
  // Each entry is the sector's name followed by a side letter; "Urethra" has no side and so no
  // letter.
  EXPECT_EQ(lesion.overlappedSegmentsString(), QStringLiteral("PZpl (L), TZa (R), Urethra"));
  EXPECT_TRUE(keysOf(spy).contains(QStringLiteral("overlappedSegmentsString")));

  // The text is rebuilt from the report-language default whenever it is read, so changing the
  // language needs no recomputation.
  setDefault("TandryPreferedLanguageForReports", QStringLiteral("fr"));
  // Sector names, sides and "none" all in the report language.
  EXPECT_EQ(lesion.overlappedSegmentsString(), QStringLiteral("ZPpl (G), ZTa (D), Urètre"));

  // Once the list is emptied, the "none" text also follows the report language.
  lesion.removeAllOverlappedSegments();
  EXPECT_EQ(lesion.overlappedSegmentsString(), QStringLiteral("Aucun."));
}

}  // namespace
}  // namespace psr::test
