// The liver lesion: defaults, sizes in the unit in force, the diagnostic and characteristic
// texts and colours, the checked key-value entry, and the saved-state record read as outside
// input.

#include <QRegularExpression>
#include <QSignalSpy>
#include <cmath>
#include <limits>
#include <memory>

#include "LSRLesion.h"
#include "LiverModelTest.h"

using namespace lsr;
using lsr::test::LiverModelTest;

namespace {

// Supplies the helpers used unqualified below: setMillimeters, setDefault, logLines and
// logLinesMentioning.
class LSRLesionTest : public LiverModelTest {};

// A default lesion's full record with only the given keys replaced, so each case varies one entry
// while every other key keeps a value the reader accepts; for example recordWith({{"size", 1.25}})
// differs from the default record in "size" alone.
QVariantMap recordWith(const QVariantMap& changes) {
  LSRLesion lesion;
  QVariantMap record = lesion.dictionaryRepresentation();
  for (auto it = changes.begin(); it != changes.end(); ++it) record.insert(it.key(), it.value());
  return record;
}

}  // namespace

TEST_F(LSRLesionTest, NewLesionDefaults) {
  LSRLesion lesion;
  EXPECT_EQ(lesion.number(), 0);
  EXPECT_EQ(lesion.iconSize(), 25.0f);
  EXPECT_EQ(lesion.diagnostic(), LSRDiagnosticIndeterminate);
  EXPECT_EQ(lesion.diagnosticString(), "Indeterminate");
  EXPECT_EQ(LSRLesion::colorForDiagnostic(lesion.diagnostic()),
            n2::Color::rgba(0.161, 0.334, 0.896, 1));
  // A size of 0 means none, and the formatter shows it as the em dash rather than as a number.
  EXPECT_EQ(lesion.size(), 0.0f);
  EXPECT_EQ(LSRLesion::sizeFormatter().stringForValue(lesion.size()), "\u2014");
  EXPECT_TRUE(lesion.diagnosticComment().isNull());
  EXPECT_EQ(lesion.segment(), nullptr);
  EXPECT_TRUE(lesion.representation()->isAtDefaultPosition());
  // The icon points back at its lesion and starts unplaced.
  EXPECT_EQ(lesion.representation()->lesion(), &lesion);
  EXPECT_EQ(lesion.characteristicsString(), "");
}

TEST_F(LSRLesionTest, SizeFollowsTheUnitInForce) {
  LSRLesion lesion;
  // size() and setSize() work in the unit in force, while sizeInCentimeters() does not change with
  // it: under millimetres 2.5 cm reads as 25 and a size of 12 is 1.2 cm; under centimetres both
  // pass through unchanged.
  setMillimeters(true);
  lesion.setSizeInCentimeters(2.5f);
  EXPECT_EQ(lesion.size(), 25.0f);
  lesion.setSize(12);
  EXPECT_EQ(lesion.sizeInCentimeters(), 1.2f);
  EXPECT_EQ(LSRLesion::defaultUnits(), "mm");
  EXPECT_EQ(LSRLesion::sizeFormatter().stringForValue(12.5), "12.5 mm");

  setMillimeters(false);
  lesion.setSizeInCentimeters(2.5f);
  EXPECT_EQ(lesion.size(), 2.5f);
  lesion.setSize(12);
  EXPECT_EQ(lesion.sizeInCentimeters(), 12.0f);
  EXPECT_EQ(LSRLesion::defaultUnits(), "cm");
  EXPECT_EQ(LSRLesion::sizeFormatter().stringForValue(3.14159), "3.14159 cm");
  // A negative size formats as empty text, unlike 0, which gives the dash.
  EXPECT_EQ(LSRLesion::sizeFormatter().stringForValue(-1), "");

  // Without the "ROIPreferMM" default the unit falls back to centimetres.
  n2::UserDefaults::standard().removeObjectForKey("ROIPreferMM");
  EXPECT_EQ(LSRLesion::defaultUnits(), "cm");
}

TEST_F(LSRLesionTest, CharacteristicsAreSortedInTheReportLanguage) {
  const struct {
    const char* language;
    QList<LSRCharacteristic> set;
    const char* text;
  } cases[] = {
      {"", {LSRCyst, LSRFat, LSRWashOut}, "Cyst, Fat, Wash Out"},
      {"", {LSRContrastEnhancement, LSRCalcification}, "Calcification, Contrast Enhancement"},
      {"",
       {LSRDWIRestriction, LSRHighT1, LSRHighT2, LSRHeterogenous},
       "DWI Restriction, Heterogenous, High T1, High T2"},
      {"fr", {LSRCyst, LSRFat, LSRWashOut}, "Graisse, Kyste, Lavage"},
      // Without regard to case: the French "calcification" still sorts before "Contrast ...".
      {"fr", {LSRContrastEnhancement, LSRCalcification}, "calcification, Contrast Enhancement"},
  };
  // The language is read from the defaults at each call, so the loop can switch it between cases;
  // sorting uses the translated names, which is why the French row puts Fat, Cyst and Wash Out in
  // the order Graisse, Kyste, Lavage.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    setDefault("TandryPreferedLanguageForReports", QString::fromLatin1(c.language));
    LSRLesion lesion;
    for (LSRCharacteristic ch : c.set) lesion.setCharacteristic(ch, true);
    EXPECT_EQ(lesion.characteristicsString(), c.text);
  }
  // A change of report language shows at the next call.
  LSRLesion lesion;
  lesion.setDiagnostic(LSRDiagnosticBenign);
  // The diagnostic text is not kept: the same lesion gives the French text, then the English text,
  // as the default changes.
  setDefault("TandryPreferedLanguageForReports", "fr");
  EXPECT_EQ(lesion.diagnosticString(), "Bénin");
  setDefault("TandryPreferedLanguageForReports", "en");
  EXPECT_EQ(lesion.diagnosticString(), "Benign");
}

TEST_F(LSRLesionTest, DiagnosticTablesAndTextColours) {
  const struct {
    qint64 value;
    const char* text;
    n2::Color color, textColor;
  } rows[] = {
      {0, "Indeterminate", n2::Color::rgba(0.161, 0.334, 0.896, 1), n2::Color::white(1)},
      {1, "Benign", n2::Color::rgba(0.576, 0.733, 0.141, 1), n2::Color::white(1)},
      {2, "Probably Malignant", n2::Color::rgba(1.0, 0.67, 0.0, 1), n2::Color::white(0)},
      {3, "Certainly Malignant", n2::Color::rgba(0.75, 0.0, 0.0, 1), n2::Color::white(1)},
  };
  // Each class maps to a fixed text and colour; among these four, only the orange of class 2 gets
  // white(0) as its text colour, and the others get white(1).
  for (const auto& row : rows) {
    EXPECT_EQ(LSRLesion::stringForDiagnostic(row.value), row.text);
    EXPECT_EQ(LSRLesion::colorForDiagnostic(row.value), row.color);
    EXPECT_EQ(LSRLesion::textColorForBackgroundColor(row.color), row.textColor) << row.text;
  }
  EXPECT_EQ(LSRLesion::stringsForAllDiagnostics(),
            QStringList({"Indeterminate", "Benign", "Probably Malignant", "Certainly Malignant"}));
  // Values outside 0..3 have no text (a null string) and no colour (an empty optional), so callers
  // must handle both.
  for (qint64 outside : {-1LL, 4LL}) {
    EXPECT_TRUE(LSRLesion::stringForDiagnostic(outside).isNull());
    EXPECT_FALSE(LSRLesion::colorForDiagnostic(outside).has_value());
  }
  // The text colour turns on small differences: a strong red gives white(0) and a green of 0.8999
  // gives white(1); components that are NaN give white(0).
  EXPECT_EQ(LSRLesion::textColorForBackgroundColor(n2::Color::rgba(0.9, 0.1, 0.1)),
            n2::Color::white(0));
  EXPECT_EQ(LSRLesion::textColorForBackgroundColor(n2::Color::rgba(0.1, 0.8999, 0.1)),
            n2::Color::white(1));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(LSRLesion::textColorForBackgroundColor(n2::Color::rgba(nan, nan, nan)),
            n2::Color::white(0));
}

TEST_F(LSRLesionTest, CheckedKeyValueEntry) {
  // displayNeeded counts redraw requests and valueChanged counts key announcements.
  LSRLesion lesion;
  QSignalSpy display(&lesion, &LSRLesion::displayNeeded);
  QSignalSpy changed(&lesion, &LSRLesion::valueChanged);

  // A plain setter announces its key but asks for no redraw.
  lesion.setCharacteristic(LSRCyst, true);
  EXPECT_EQ(changed.count(), 2);  // "cyst", "characteristicsString"
  EXPECT_EQ(display.count(), 0);

  // Sizes given through setValue are in the unit in force, so "size" 25.0 under millimetres stores
  // 2.5 cm, as checked after the loop.
  setMillimeters(true);
  const struct {
    const char* key;
    QVariant value;
    bool accepted;
  } cases[] = {
      {"fat", true, true},
      {"washOut", 1, true},
      {"size", 25.0, true},  // millimetres: 2.5 cm
      {"iconSize", 80, true},
      {"diagnostic", 3, true},
      {"diagnosticComment", QStringLiteral("seen before"), true},
      {"fat", QStringLiteral("yes"), false},
      {"size", -1.0, false},
      {"size", std::nan(""), false},
      {"iconSize", 100.5, false},
      {"diagnostic", 4, false},
      {"diagnostic", 1.5, false},
      {"diagnosticComment", 7, false},
      {"segment", QStringLiteral("8"), false},
      {"index", 3, false},
      {"diagnosticString", QStringLiteral("Benign"), false},
  };
  // Only accepted entries redraw: each accepted case raises the expected count by one, so after
  // the 16 cases 6 redraws are expected.
  int redraws = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Refused values are the wrong type ("yes" for a flag, 7 for a comment), sizes below zero or
    // not finite, icon sizes above 100, diagnostics outside 0..3 or not whole, and keys that
    // cannot be set ("segment", "index", the derived "diagnosticString").
    EXPECT_EQ(lesion.setValue(QString::fromLatin1(c.key), c.value), c.accepted);
    if (c.accepted) ++redraws;
    EXPECT_EQ(display.count(), redraws);
  }
  // Later refusals for the same key leave the accepted values in place; for example, "fat" stays
  // true after "yes" was refused.
  EXPECT_TRUE(lesion.characteristic(LSRFat));
  EXPECT_TRUE(lesion.characteristic(LSRWashOut));
  EXPECT_EQ(lesion.sizeInCentimeters(), 2.5f);
  EXPECT_EQ(lesion.iconSize(), 80.0f);
  EXPECT_EQ(lesion.diagnostic(), 3);
  EXPECT_EQ(lesion.diagnosticComment(), "seen before");
  // Each of the 10 refused cases logs one "not set" line.
  EXPECT_EQ(logLinesMentioning("not set"), 10);

  // Emptied fields: the size becomes 0 (shown as the dash); a comment becomes none; any other
  // key is refused and keeps its value.
  EXPECT_TRUE(lesion.setValue("size", QVariant()));
  EXPECT_EQ(lesion.size(), 0.0f);
  EXPECT_TRUE(lesion.setValue("diagnosticComment", QVariant()));
  EXPECT_TRUE(lesion.diagnosticComment().isNull());
  // setNilValueForKey and setValue with an empty QVariant are both refused for these keys, and the
  // two refusals give the two "cannot be emptied" lines.
  EXPECT_FALSE(lesion.setNilValueForKey("iconSize"));
  EXPECT_FALSE(lesion.setValue("diagnostic", QVariant()));
  EXPECT_EQ(lesion.iconSize(), 80.0f);
  EXPECT_EQ(lesion.diagnostic(), 3);
  EXPECT_EQ(logLinesMentioning("cannot be emptied"), 2);
}

TEST_F(LSRLesionTest, SegmentIsAGuardedReference) {
  LSRLesion lesion;
  auto segment = std::make_unique<LSRSegment>();
  segment->setName("7");
  lesion.setSegment(segment.get());
  EXPECT_EQ(lesion.dictionaryRepresentation().value("segmentName"), "7");
  // Destroying the segment clears the lesion's reference, and the record then names no segment
  // ("") instead of a stale name.
  segment.reset();
  EXPECT_EQ(lesion.segment(), nullptr);
  EXPECT_EQ(lesion.dictionaryRepresentation().value("segmentName"), "");
}

TEST_F(LSRLesionTest, RecordHoldsEighteenEntries) {
  LSRLesion lesion;
  QVariantMap record = lesion.dictionaryRepresentation();
  // The record's entry count and value types are fixed: flags as bools, sizes as doubles, the
  // diagnostic as a 64-bit integer, and the icon centre as text of the form "{x, y}".
  EXPECT_EQ(record.size(), 18);
  EXPECT_EQ(record.value("representationCenter"), "{0, 0}");
  EXPECT_EQ(record.value("segmentName"), "");
  EXPECT_EQ(record.value("diagnosticComment"), "");
  EXPECT_EQ(record.value("cyst").typeId(), QMetaType::Bool);
  EXPECT_EQ(record.value("size").typeId(), QMetaType::Double);
  EXPECT_EQ(record.value("iconSize").typeId(), QMetaType::Double);
  EXPECT_EQ(record.value("diagnostic").typeId(), QMetaType::LongLong);

  lesion.representation()->setCenter({100, 100});
  lesion.setCharacteristic(LSRHighT2, true);
  lesion.setSizeInCentimeters(2.5f);
  lesion.setIconSize(40);
  lesion.setDiagnostic(LSRDiagnosticProbablyMalignant);
  record = lesion.dictionaryRepresentation();
  EXPECT_EQ(record.value("representationCenter"), "{100, 100}");

  // Read back under the same unit, every field returns; the comment is now "" rather than none.
  LSRLesion copy;
  // Read without a unit, the record's sizes are taken in the unit in force, which is the one they
  // were written in, so the round trip is exact.
  copy.setPropertiesFromDictionary(record);
  EXPECT_EQ(copy.dictionaryRepresentation(), record);
  EXPECT_FALSE(copy.diagnosticComment().isNull());
  EXPECT_EQ(copy.segment(), nullptr);
  // logLines holds every line logged during the test, so an exact round trip must leave it empty.
  EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();

  // A record without an icon size gives 0, not the default 25.
  record.remove("iconSize");
  copy.setPropertiesFromDictionary(record);
  EXPECT_EQ(copy.iconSize(), 0.0f);
}

TEST_F(LSRLesionTest, RecordSizeAcrossUnits) {
  LSRLesion written;
  // The record is written in the unit in force at writing, so 2.5 cm under millimetres is stored
  // as 25.
  written.setSizeInCentimeters(2.5f);
  setMillimeters(true);
  const QVariantMap record = written.dictionaryRepresentation();
  EXPECT_EQ(record.value("size").toDouble(), 25.0);

  const struct {
    bool readInMillimeters;
    QString units;
    float centimeters;
  } cases[] = {
      {true, {}, 2.5f},     // same preference, no unit: the stored size comes back
      {false, "mm", 2.5f},  // the preference changed meanwhile: the unit keeps the size
      {true, "mm", 2.5f},
      {false, {}, 25.0f},   // without a unit a changed preference reads it 10x off
      {false, "in", 0.0f},  // an unknown unit is not guessed: the size is not read (logged)
      {true, "in", 0.0f},
  };
  // A stored unit of "mm" or "cm" converts 25 back to 2.5 cm whatever the preference; with no
  // unit, 25 is read in the preference's unit, which gives 25 cm under centimetres.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units.toStdString());
    setMillimeters(c.readInMillimeters);
    LSRLesion read;
    read.setPropertiesFromDictionary(record, c.units);
    EXPECT_EQ(read.sizeInCentimeters(), c.centimeters);
    EXPECT_EQ(read.unreadValues().hasNotRead(), c.units == "in");
    // Not read: written back as it was stored while the size is not set anew.
    if (c.units == "in") {
      EXPECT_EQ(read.dictionaryRepresentation().value("size"), record.value("size"));
    }
  }
  // One "unknown unit" line is logged for each "in" case, whichever preference is in force.
  EXPECT_EQ(logLinesMentioning("unknown unit"), 2);
  setMillimeters(false);
  LSRLesion read;
  read.setPropertiesFromDictionary(recordWith({{"size", 1.25}}), "cm");
  EXPECT_EQ(read.sizeInCentimeters(), 1.25f);

  // The bound of what a liver holds (40 cm) in the unit the size is read in: a size beyond it is
  // not read (told, written back as stored).
  const struct {
    double stored;
    QString units;
    bool readInMillimeters;
    float centimeters;  // 0: not read
  } bounds[] = {
      {41, "cm", true, 0.f},   {41, {}, false, 0.f},  {399, "cm", false, 0.f},
      {40, "cm", true, 40.f},  {400, {}, true, 40.f}, {41, "mm", false, 4.1f},
      {401, "mm", false, 0.f},
  };
  // Worked cases of the 40 cm bound: 400 with no unit under millimetres is 40 cm and is read; 41
  // "mm" under centimetres is 4.1 cm; 401 "mm" is 40.1 cm and is not read; 41 "cm" is refused
  // under either preference, because the stored unit, not the preference, decides.
  for (const auto& c : bounds) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.stored).arg(c.units).toStdString());
    setMillimeters(c.readInMillimeters);
    LSRLesion bounded;
    const QVariantMap stored = recordWith({{"size", c.stored}});
    bounded.setPropertiesFromDictionary(stored, c.units);
    // A size that is not read leaves 0 and marks the lesion as having unread values, and the next
    // record writes the stored number.
    EXPECT_FLOAT_EQ(bounded.sizeInCentimeters(), c.centimeters);
    EXPECT_EQ(bounded.unreadValues().hasNotRead(), c.centimeters == 0);
    if (c.centimeters == 0) {
      EXPECT_EQ(bounded.dictionaryRepresentation().value("size"), stored.value("size"));
    }
  }
}

TEST_F(LSRLesionTest, RecordIsOutsideInput) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* key;
    QVariant stored;
    const char* field;  // the value field() reads afterwards
    QVariant expected;
    bool logged;
  } cases[] = {
      {"cyst", QStringLiteral("yes"), "cyst", false, true},
      {"cyst", 1, "cyst", true, false},
      {"size", QStringLiteral("2"), "size", 0.0f, true},
      {"size", -2.0, "size", 0.0f, true},
      {"size", std::nan(""), "size", 0.0f, true},
      // Beyond what the diagram sets: shown within 0..100, not read (told, written back).
      {"iconSize", 250.0, "iconSize", 100.0f, true},
      {"iconSize", -3, "iconSize", 0.0f, true},
      {"iconSize", 100, "iconSize", 100.0f, false},
      {"iconSize", inf, "iconSize", 0.0f, true},
      {"diagnostic", 1.5, "diagnostic", qint64(0), true},
      {"diagnostic", 2.0, "diagnostic", qint64(2), false},
      // Outside 0..3 from a record: kept, without text or colour, and not read (told).
      {"diagnostic", 7, "diagnostic", qint64(7), true},
      {"diagnosticComment", 7, "diagnosticComment", QString(), true},
      {"representationCenter", QStringLiteral("{100.5, 20}"), "center", QPointF(100.5, 20), false},
      {"representationCenter", QStringLiteral("{0, 5}"), "center", QPointF(0, 5), false},
      {"representationCenter", QStringLiteral("{2000, 10}"), "center", QPointF(0, 0), true},
      {"representationCenter", QStringLiteral("{1, -0.5}"), "center", QPointF(0, 0), true},
      {"representationCenter", QStringLiteral("{1, nan}"), "center", QPointF(0, 0), true},
      {"representationCenter", QStringLiteral("{1, 2, 3}"), "center", QPointF(0, 0), true},
      {"representationCenter", QStringLiteral("100, 100"), "center", QPointF(0, 0), true},
      {"representationCenter", 5, "center", QPointF(0, 0), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 = %2").arg(c.key, c.stored.toString()).toStdString());
    // The log is cleared for each case, so "logged" concerns this record alone.
    logLines.clear();
    LSRLesion lesion;
    // Setting a centre beforehand shows that reading replaces it: a refused "representationCenter"
    // leaves the default (0, 0), not (50, 50).
    lesion.representation()->setCenter({50, 50});
    lesion.setPropertiesFromDictionary(recordWith({{QString::fromLatin1(c.key), c.stored}}));
    const QString field = QString::fromLatin1(c.field);
    // Reads the centre from the icon, "cyst" from the characteristic flag, and any other field
    // from the key-value getter.
    const QVariant actual = field == "center" ? QVariant(lesion.representation()->center())
                            : field == "cyst" ? QVariant(lesion.characteristic(LSRCyst))
                                              : lesion.value(field);
    // A flag stored as 1 reads as true without a log line, while "yes" reads as false and is
    // logged; a diagnostic of 2.0 is taken as 2 because it is whole, while 1.5 leaves 0.
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(!logLines.isEmpty(), c.logged) << logLines.join('\n').toStdString();
    // Every logged case is also kept among the unread values, so no refused value is lost from the
    // next save.
    EXPECT_EQ(lesion.unreadValues().hasNotRead(), c.logged);
    // The text between the "LSRLesion: " prefix and the trailing " (" location must not contain,
    // as a whole word, the stored value's type name, such as QString or double.
    for (const QString& line : logLines) {
      // What the line says, without the source location it ends with.
      QString said = line.mid(line.indexOf(QLatin1String("LSRLesion: ")));
      said.truncate(said.lastIndexOf(QLatin1String(" (")));
      EXPECT_FALSE(said.contains(
          QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(c.stored.typeName())))))
          << "a log line names a program type: " << said.toStdString();
    }
  }
  // An empty record gives every field its empty reading.
  LSRLesion lesion;
  lesion.setCharacteristic(LSRFat, true);
  lesion.setDiagnosticComment("x");
  lesion.representation()->setCenter({10, 10});
  // An empty record clears what was set before: the flag, the comment (to none, not ""), the
  // centre, and the icon size, which reads as 0.
  lesion.setPropertiesFromDictionary({});
  EXPECT_EQ(lesion.characteristicsString(), "");
  EXPECT_EQ(lesion.iconSize(), 0.0f);
  EXPECT_TRUE(lesion.diagnosticComment().isNull());
  EXPECT_TRUE(lesion.representation()->isAtDefaultPosition());
}
