// A BI-RADS lesion: its tables of texts and colours, a new lesion, units, its segments, the
// stored form and the table's key-value edits.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "BSRLesion.h"
#include "BSRSegment.h"
#include "BreastTestSupport.h"

using namespace bsr;

namespace {

// The fixture provides useReportLanguage, setDefault and the captured logLines that the tests
// below count.
class BSRLesionTest : public test::BreastTest {};

// The type texts are nine entries, codes 0 to 8, and the characterization texts five, codes 0 to
// 4; each characterization code has its own colour, checked by index.
TEST_F(BSRLesionTest, TextAndColourTables) {
  EXPECT_EQ(BSRLesion::stringsForAllTypes(),
            (QStringList{"Benign Calcifications", "Pleomorphic Calcifications",
                         "Round Circumscribed Mass", "Irregular or Ill-Defined Mass", "Spiculated",
                         "Architectural Distortion", "Asymmetrical Density", "Preexisting Mass",
                         "Other"}));
  EXPECT_EQ(BSRLesion::stringsForAllCharacterizations(),
            (QStringList{"Benign", "Undetermined", "Suspect", "Highly Suspect", "Post-Op"}));
  const n2::Color colours[5] = {n2::Color::rgba(0.576, 0.733, 0.141, 1),
                                n2::Color::rgba(0.6, 0, 1, 1), n2::Color::rgba(1, 0.67, 0, 1),
                                n2::Color::rgba(0.75, 0, 0, 1),
                                n2::Color::rgba(0.161, 0.334, 0.896, 1)};
  // The streamed index names the failing characterization code.
  for (int c = 0; c < 5; ++c) EXPECT_EQ(BSRLesion::colorForCharacterization(c), colours[c]) << c;
  // Outside the tables: no text (not looked up) and the mid grey.
  const n2::Color grey = n2::Color::rgba(1.0 / 3, 1.0 / 3, 1.0 / 3, 1);
  // One below and one past each table: -1 and 9 for the nine types, -1 and 5 for the five
  // characterizations.
  for (qint64 outside : {-1, 9}) EXPECT_EQ(BSRLesion::stringForType(outside), "") << outside;
  for (qint64 outside : {-1, 5}) {
    EXPECT_EQ(BSRLesion::stringForCharacterization(outside), "");
    EXPECT_EQ(BSRLesion::colorForCharacterization(outside), grey);
  }
  EXPECT_EQ(BSRLesion::defaultColorForCharacterization(), grey);
  // Looked up in the report language at each call.
  useReportLanguage("fr");
  // Type 4 is "Spiculated" in the English table above, so its French text shows that the lookup
  // follows the language just set.
  EXPECT_EQ(BSRLesion::stringForType(4), QStringLiteral("Spicul\u00e9e"));
  EXPECT_EQ(BSRLesion::stringsForAllCharacterizations()[3], QStringLiteral("Tr\u00e8s suspect"));
  EXPECT_EQ(BSRLesion::stringForType(0), "Benign Calcifications");  // no entry
}

// A lesion from lesionWithType takes only the type given; every other value is its unset form, and
// index 0 means not yet numbered by a list.
TEST_F(BSRLesionTest, NewLesionHasNothingYetAndTwoUnplacedMarkers) {
  auto lesion = BSRLesion::lesionWithType(5);
  EXPECT_EQ(lesion->index(), 0u);
  EXPECT_EQ(lesion->type(), 5);
  EXPECT_EQ(lesion->characterization(), -1);
  EXPECT_EQ(lesion->size(), 0);
  EXPECT_EQ(lesion->nippleDistance(), 0);
  EXPECT_EQ(lesion->comment(), "");
  EXPECT_EQ(lesion->obliqueSegment(), nullptr);
  EXPECT_EQ(lesion->craniocaudalSegment(), nullptr);
  ASSERT_TRUE(lesion->obliqueRepresentation());
  ASSERT_TRUE(lesion->craniocaudalRepresentation());
  // Each view gets its own marker object, and each marker points back to the lesion that made it.
  EXPECT_NE(lesion->obliqueRepresentation(), lesion->craniocaudalRepresentation());
  for (const auto& marker :
       {lesion->obliqueRepresentation(), lesion->craniocaudalRepresentation()}) {
    EXPECT_EQ(marker->lesion(), lesion.get());
    EXPECT_FALSE(marker->isValid());
    EXPECT_EQ(marker->opacity(), 1.0);
    EXPECT_EQ(marker->iconColor(), n2::Color::white(1));
    EXPECT_FALSE(marker->selected() || marker->mouseOver() || marker->outside());
  }
  // A default-constructed lesion has the unset type -1, unlike one made by lesionWithType.
  EXPECT_EQ(BSRLesion().type(), -1);
}

// lesionWithType reads ROIPreferMM when the lesion is made: false gives "cm", true gives "mm", and
// the earlier lesion keeps "cm" after the switch.
TEST_F(BSRLesionTest, UnitsAreThoseOfTheMomentTheLesionWasMade) {
  auto before = BSRLesion::lesionWithType(0);
  setDefault("ROIPreferMM", true);
  auto after = BSRLesion::lesionWithType(0);
  EXPECT_EQ(before->units(), "cm");
  EXPECT_EQ(after->units(), "mm");
  // Switching back makes defaultUnits report "cm" again.
  setDefault("ROIPreferMM", false);
  EXPECT_EQ(BSRLesion::defaultUnits(), "cm");
}

// Both markers are given frames first, so the checks can tell a marker that was put back from one
// left where it was.
TEST_F(BSRLesionTest, SettingASegmentPutsThatViewsMarkerBack) {
  BSRSegment oblique, craniocaudal;
  auto lesion = BSRLesion::lesionWithType(1);
  lesion->setObliqueSegment(&oblique);
  lesion->setCraniocaudalSegment(&craniocaudal);
  lesion->obliqueRepresentation()->setFrame({10, 20, 20, 20});
  lesion->craniocaudalRepresentation()->setFrame({400, 20, 20, 20});
  lesion->setObliqueSegment(&oblique);  // the same segment again still puts it back
  // The oblique marker is back at its default place, while the craniocaudal marker, whose segment
  // was not set again, keeps its frame.
  EXPECT_TRUE(lesion->obliqueRepresentation()->isAtDefaultPosition());
  EXPECT_TRUE(lesion->craniocaudalRepresentation()->isValid());
  // Clearing a segment to null also puts that view's marker back.
  lesion->setCraniocaudalSegment(nullptr);
  EXPECT_TRUE(lesion->craniocaudalRepresentation()->isAtDefaultPosition());
  EXPECT_EQ(lesion->craniocaudalSegment(), nullptr);
}

// The lesion holds the segment by a guarded pointer, so after the segment is destroyed it reads as
// none, with a zero nipple point and an empty stored name.
TEST_F(BSRLesionTest, ASegmentThatGoesAwayReadsAsNone) {
  auto segment = std::make_unique<BSRSegment>();
  segment->setName(QStringLiteral("7"));
  auto lesion = BSRLesion::lesionWithType(1);
  lesion->setObliqueSegment(segment.get());
  EXPECT_EQ(lesion->dictionaryRepresentation()["obliqueSegmentName"], "7");
  segment.reset();
  EXPECT_EQ(lesion->obliqueSegment(), nullptr);
  EXPECT_EQ(lesion->obliqueRepresentation()->nipplePoint(), QPointF());
  EXPECT_EQ(lesion->dictionaryRepresentation()["obliqueSegmentName"], "");
}

// In the unplaced stored form the codes are qint64, the lengths doubles, the segment names empty
// and the zero frames written as "{{x, y}, {w, h}}" text.
TEST_F(BSRLesionTest, StoredFormHasExactlyTenEntries) {
  auto lesion = BSRLesion::lesionWithType(3);
  const QVariantMap unplaced = lesion->dictionaryRepresentation();
  EXPECT_EQ(unplaced, (QVariantMap{{"type", qint64(3)},
                                   {"size", 0.0},
                                   {"nippleDistance", 0.0},
                                   {"units", "cm"},
                                   {"characterization", qint64(-1)},
                                   {"comment", ""},
                                   {"obliqueSegmentName", ""},
                                   {"craniocaudalSegmentName", ""},
                                   {"obliqueRepresentationFrame", "{{0, 0}, {0, 0}}"},
                                   {"craniocaudalRepresentationFrame", "{{0, 0}, {0, 0}}"}}));
  BSRSegment five, nineteen;
  five.setName(QStringLiteral("5"));
  nineteen.setName(QStringLiteral("19"));
  lesion->setIndex(2);
  lesion->setCharacterization(4);
  lesion->setSize(12.5f);
  lesion->setNippleDistance(0.1f);
  lesion->setComment(QStringLiteral("two\nlines"));
  lesion->setObliqueSegment(&five);
  lesion->obliqueRepresentation()->setFrame({12.5, 30, 20, 20});
  lesion->setCraniocaudalSegment(&nineteen);
  const QVariantMap placed = lesion->dictionaryRepresentation();
  // There are still ten keys after setIndex(2), because the index is not stored.
  EXPECT_EQ(placed.size(), 10);
  EXPECT_FALSE(placed.contains("index"));
  EXPECT_EQ(placed["characterization"], qint64(4));
  EXPECT_EQ(placed["size"].toDouble(), 12.5);
  // Stored as the decimal the table shows, which reads back as the same float.
  EXPECT_EQ(placed["nippleDistance"].toDouble(), 0.1);
  EXPECT_EQ(placed["comment"], "two\nlines");
  EXPECT_EQ(placed["obliqueSegmentName"], "5");
  EXPECT_EQ(placed["craniocaudalSegmentName"], "19");
  EXPECT_EQ(placed["obliqueRepresentationFrame"], "{{12.5, 30}, {20, 20}}");
  // The craniocaudal segment was set without a frame, so that marker's frame stays at zero.
  EXPECT_EQ(placed["craniocaudalRepresentationFrame"], "{{0, 0}, {0, 0}}");
}

// There are fourteen edits: five are accepted (the two emptied lengths, characterization 3, type
// 2.0 and the units) and nine are refused.
TEST_F(BSRLesionTest, TableEditsAreCheckedAndEmptiedCellsOnlyForTheNumbers) {
  auto lesion = BSRLesion::lesionWithType(0);
  lesion->setSize(3);
  lesion->setNippleDistance(4);
  lesion->setComment(QStringLiteral("kept"));
  QSignalSpy changes(lesion.get(), &BSRLesion::valueChanged);
  struct Edit {
    const char* key;
    QVariant value;
    bool accepted;
  };
  const Edit edits[] = {
      {"size", QVariant(), true},            // emptied: 0
      {"nippleDistance", QVariant(), true},  // emptied: 0
      {"comment", QVariant(), false},        // no empty form: logged, left as it was
      {"type", QVariant(), false},
      {"characterization", 3, true},
      {"type", 2.0, true},
      {"type", 2.5, false},
      {"type", QStringLiteral("2"), false},
      {"size", std::nan(""), false},
      {"size", 1e300, false},
      {"comment", 42, false},
      {"units", QStringLiteral("mm"), true},
      {"index", 7, false},  // the list numbers lesions
      {"typeString", QStringLiteral("x"), false},
  };
  for (const Edit& e : edits) {
    EXPECT_EQ(lesion->setValue(QString::fromLatin1(e.key), e.value), e.accepted) << e.key;
  }
  // The emptied lengths read 0, and the refused comment edits left "kept" in place.
  EXPECT_EQ(lesion->size(), 0);
  EXPECT_EQ(lesion->nippleDistance(), 0);
  EXPECT_EQ(lesion->comment(), "kept");
  EXPECT_EQ(lesion->type(), 2);
  EXPECT_EQ(lesion->characterization(), 3);
  EXPECT_EQ(lesion->units(), "mm");
  EXPECT_EQ(lesion->index(), 0u);
  // The log holds one line for each of the nine refused edits.
  EXPECT_EQ(logLines.size(), 9);
  // Emptying a cell works only for size and nippleDistance; characterization refuses it.
  EXPECT_FALSE(lesion->setNilValueForKey(QStringLiteral("characterization")));
  // Each real change announced its key (and the derived text), refusals nothing.
  QStringList keys;
  // The five accepted edits gave seven signals, because the characterization and type changes also
  // announced their derived strings.
  for (const QList<QVariant>& c : changes) keys << c.first().toString();
  EXPECT_EQ(keys, (QStringList{"size", "nippleDistance", "characterization",
                               "characterizationString", "type", "typeString", "units"}));
  // Characterization 3 is index 3 of the characterization table, "Highly Suspect".
  EXPECT_EQ(lesion->value(QStringLiteral("characterizationString")), "Highly Suspect");
  // An unknown key reads as an invalid QVariant.
  EXPECT_FALSE(lesion->value(QStringLiteral("nothing")).isValid());
}

// Setting a marker replaces it and marks it as the craniocaudal one; passing null keeps the
// existing oblique marker and logs one line.
TEST_F(BSRLesionTest, MarkersAreReplacedButNeverRemoved) {
  auto lesion = BSRLesion::lesionWithType(0);
  auto dragged = std::make_shared<BSRLesionRepresentation>(lesion.get());
  dragged->setFrame({1, 2, 20, 20});
  lesion->setCraniocaudalRepresentation(dragged);
  EXPECT_EQ(lesion->craniocaudalRepresentation(), dragged);
  EXPECT_TRUE(dragged->isCraniocaudalRepresentation());
  lesion->setObliqueRepresentation(nullptr);
  EXPECT_TRUE(lesion->obliqueRepresentation());
  EXPECT_EQ(logLines.size(), 1);
}

// The states are codes 0, 1 and 2; the hidden fill, made as white(0, 0.5), equals rgba(0, 0, 0,
// 0.5).
TEST_F(BSRLesionTest, SegmentStatesAndTheirFills) {
  BSRSegment segment;
  EXPECT_EQ(segment.state(), 0u);
  EXPECT_EQ(segment.backgroundColor(), n2::Color::clear());
  segment.highlight();
  EXPECT_EQ(segment.state(), 1u);
  EXPECT_EQ(segment.backgroundColor(), n2::Color::rgba(0.6, 0, 1, 0.2));
  segment.hide();
  EXPECT_EQ(segment.state(), 2u);
  EXPECT_EQ(segment.backgroundColor(), n2::Color::rgba(0, 0, 0, 0.5));
  segment.reset();
  EXPECT_EQ(segment.backgroundColor(), n2::Color::clear());
  QPainterPath path;
  path.addRect(0, 0, 1, 1);
  // A new QPainterPath has the odd-even fill rule, so reading back winding fill shows that setPath
  // replaced it.
  segment.setPath(path);
  EXPECT_EQ(segment.path().fillRule(), Qt::WindingFill);
}

}  // namespace
