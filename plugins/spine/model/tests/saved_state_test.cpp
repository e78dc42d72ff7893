// The stored labelling: its property-list form, the round trip, the DICOM pad byte, and every
// way stored bytes are refused.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "LevelTables.h"
#include "SavedState.h"
#include "SavedStateLoading.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"

namespace vertalign {
namespace {

IntervertebralPlanes lumbarPlanes(int count = 6) {
  const QStringList names = RegionTables::forRegion(SpineRegionLumbar, false).planeNames;
  IntervertebralPlanes planes;
  for (int i = 0; i < count; ++i)
    planes << IntervertebralPlane{
        names.value(i), {0.1f, 30.0f + i / 3.0f, 70.0f - 35.0f * i}, {0, 0.6f, -0.8f}};
  return planes;
}

// Words of a caller that tell every field of what the planes say against their table.
QString factWords(const PlanesAgainstTable& f) {
  static const char* const kinds[] = {"short", "none", "too many", "misnamed"};
  QString words = QStringLiteral("%1 %2 %3 %4/%5")
                      .arg(QLatin1String(kinds[f.kind]))
                      .arg(f.region)
                      .arg(int(f.additionalVertebra))
                      .arg(f.stored)
                      .arg(f.named);
  if (f.kind == PlanesAgainstTable::Short) words += ' ' + f.name;
  if (f.kind == PlanesAgainstTable::Misnamed)
    words += QStringLiteral(" %1 at %2 for %3").arg(f.name).arg(f.at).arg(f.expected);
  return words;
}

class SavedStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = n2::setLogSink([this](const QString& line) { logged << line; });
  }
  void TearDown() override { n2::setLogSink(previousSink); }
  QStringList logged;
  n2::LogSink previousSink;
};

TEST_F(SavedStateTest, RoundTripsExactlyInItsPropertyListForm) {
  const SavedState state = SavedState::current(SpineRegionLumbar, false, lumbarPlanes());
  const QByteArray bytes = SavedStateCodec::encode(state);
  EXPECT_EQ(SavedStateCodec::decode(bytes), state);

  const QVariantMap d = n2::PropertyList::fromXml(bytes)->toMap();
  EXPECT_EQ(d.value(SavedState::kRegionKey).typeId(), QMetaType::LongLong);
  EXPECT_EQ(d.value(SavedState::kAdditionalKey).typeId(), QMetaType::Bool);
  const QVariantMap first = d.value(SavedState::kPlanesKey).toList().value(0).toMap();
  EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("T12-L1"));
  EXPECT_EQ(first.value(QStringLiteral("point")).toList(),
            (QVariantList{double(0.1f), 30.0, 70.0}));

  // The empty state is an empty dictionary and reads back empty.
  const QByteArray empty = SavedStateCodec::encode(SavedState{});
  EXPECT_TRUE(n2::PropertyList::fromXml(empty)->toMap().isEmpty());
  const auto back = SavedStateCodec::decode(empty);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEmpty());
  EXPECT_TRUE(logged.isEmpty());
}

TEST_F(SavedStateTest, APadByteAfterTheListIsDroppedOnASecondTry) {
  const QByteArray bytes =
      SavedStateCodec::encode(SavedState::current(SpineRegionThoracic, true, {}));
  for (char pad : {'\0', 'x', '<'}) {
    const auto state = SavedStateCodec::decode(bytes + pad);
    ASSERT_TRUE(state) << int(pad);
    EXPECT_EQ(state->anatomicalRegion, SpineRegionThoracic);
    EXPECT_EQ(state->additionalVertebra, true);
  }
  // Only one byte is dropped.
  EXPECT_FALSE(SavedStateCodec::decode(bytes + "xx"));
}

TEST_F(SavedStateTest, NormalsAreMadeUnitLength) {
  QVariantMap d =
      SavedState::current(SpineRegionLumbar, false, lumbarPlanes()).dictionaryRepresentation();
  QVariantList planes = d.value(SavedState::kPlanesKey).toList();
  QVariantMap p = planes[0].toMap();
  p[QStringLiteral("vector")] = QVariantList{0, qint64(3), 4.0};  // integers are numbers too
  planes[0] = p;
  d[SavedState::kPlanesKey] = planes;
  QStringList unread;
  const auto state = SavedStateCodec::fromPropertyList(d, nullptr, &unread);
  ASSERT_TRUE(state);
  EXPECT_TRUE(unread.isEmpty());
  ASSERT_EQ(state->intervertebralPlanes->size(), 6);
  const Point3D v = state->intervertebralPlanes->at(0).vector;
  EXPECT_FLOAT_EQ(v.y, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  EXPECT_TRUE(logged.isEmpty());
}

// Plane names are checked against the table of the state's own region and setting: names that
// contradict it refuse the whole state, since either the names or the region are wrong and
// nothing tells which.
TEST_F(SavedStateTest, PlanesNamedOtherwiseThanTheRegionsTableRefuseTheState) {
  const QVariantMap good =
      SavedState::current(SpineRegionLumbar, false, lumbarPlanes()).dictionaryRepresentation();
  const auto renamed = [&](const std::function<QString(int)>& name, int count) {
    QVariantMap d = good;
    QVariantList planes;
    const QVariantList stored = good.value(SavedState::kPlanesKey).toList();
    for (int i = 0; i < count; ++i) {
      QVariantMap p = stored[i % stored.size()].toMap();
      p[QStringLiteral("name")] = name(i);
      planes << p;
    }
    d[SavedState::kPlanesKey] = planes;
    return d;
  };
  const QStringList lumbar = RegionTables::forRegion(SpineRegionLumbar, false).planeNames;
  const QStringList lumbarL6 = RegionTables::forRegion(SpineRegionLumbar, true).planeNames;
  const QStringList thoracic = RegionTables::forRegion(SpineRegionThoracic, false).planeNames;
  QVariantMap withL6 = renamed([&](int i) { return lumbarL6[i]; }, 7);
  const struct {
    const char* what;
    QVariantMap root;
    const char* fact;  // what the caller's words are given (factWords)
  } refused[] = {
      {"region 2 with planes P0 ... P8",
       renamed([](int i) { return QStringLiteral("P%1").arg(i); }, 9), "too many 2 0 9/6"},
      {"region 2 with P0 ... P5 (as many as the table)",
       renamed([](int i) { return QStringLiteral("P%1").arg(i); }, 6),
       "misnamed 2 0 6/6 P0 at 0 for T12-L1"},
      {"one plane renamed",
       renamed([&](int i) { return i == 3 ? QStringLiteral("L2-L3") : lumbar[i]; }, 6),
       "misnamed 2 0 6/6 L2-L3 at 3 for L3-L4"},
      {"planes in the wrong order", renamed([&](int i) { return lumbar[5 - i]; }, 6),
       "misnamed 2 0 6/6 L5-S1 at 0 for T12-L1"},
      {"a seventh plane beyond the table", renamed([&](int i) { return lumbarL6[i]; }, 7),
       "too many 2 0 7/6"},
      {"thoracic names in a lumbar state", renamed([&](int i) { return thoracic[i]; }, 6),
       "misnamed 2 0 6/6 C7-T1 at 0 for T12-L1"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    logged.clear();
    QString why;
    EXPECT_FALSE(SavedStateCodec::fromPropertyList(c.root, &why));
    EXPECT_EQ(logged.filter(QStringLiteral("not read: ") + why).size(), 1);
    // The user's line is the caller's words; the log keeps the codec's.
    logged.clear();
    EXPECT_FALSE(SavedStateCodec::fromPropertyList(c.root, &why, nullptr, factWords));
    EXPECT_EQ(why, QLatin1String(c.fact));
    EXPECT_EQ(logged.filter(QStringLiteral("not read")).size(), 1);
    EXPECT_TRUE(logged.filter(QLatin1String(c.fact)).isEmpty());
  }

  // Seven lumbar planes are the table's with the extra vertebra.
  withL6[SavedState::kAdditionalKey] = true;
  const auto l6 = SavedStateCodec::fromPropertyList(withL6);
  ASSERT_TRUE(l6);
  EXPECT_EQ(l6->intervertebralPlanes->size(), 7);
}

// A drawing gives every plane of its region's table, so a state with fewer planes is one cut
// short (written elsewhere, edited, damaged): its planes are read, and it counts as read in part.
// What a drawing gives, the unknown region's one plane among them, is read whole.
TEST_F(SavedStateTest, PlanesShortOfTheTableAreReadInPart) {
  const auto first = [](int count, qint64 region = SpineRegionLumbar, bool extra = false) {
    const QStringList names = RegionTables::forRegion(region, extra).planeNames;
    IntervertebralPlanes planes = lumbarPlanes(count);
    for (int i = 0; i < count; ++i) planes[i].name = names.value(i);
    return SavedState::current(region, extra, planes);
  };
  const struct {
    const char* what;
    SavedState stored;
    const char* told;  // the line of what was not read (the log's); null: read whole
    const char* fact;  // what the caller's words are given (factWords)
    int planes;        // the planes read
  } cases[] = {
      {"one lumbar plane", first(1),
       "the planes after T12-L1: 1 of the 6 planes region 2 names are stored",
       "short 2 0 1/6 T12-L1", 1},
      {"three lumbar planes", first(3),
       "the planes after L2-L3: 3 of the 6 planes region 2 names are stored", "short 2 0 3/6 L2-L3",
       3},
      {"six lumbar planes with the extra vertebra", first(6, SpineRegionLumbar, true),
       "the planes after L5-L6: 6 of the 7 planes region 2 names are stored", "short 2 1 6/7 L5-L6",
       6},
      {"no plane", first(0), "the planes: none of the 6 planes region 2 names is stored",
       "none 2 0 0/6", -1},
      {"six lumbar planes", first(6), nullptr, nullptr, 6},
      {"seven with the extra vertebra", first(7, SpineRegionLumbar, true), nullptr, nullptr, 7},
      {"the unknown region's plane", first(1, SpineRegionUnknown), nullptr, nullptr, 1},
      {"thirteen thoracic planes", first(13, SpineRegionThoracic), nullptr, nullptr, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logged.clear();
    QStringList unread;
    const QByteArray bytes = SavedStateCodec::encode(c.stored);
    // The user's line is the caller's words; the log keeps the codec's.
    EXPECT_TRUE(SavedStateCodec::decode(bytes, nullptr, &unread, factWords));
    EXPECT_EQ(unread, c.fact ? QStringList{c.fact} : QStringList());
    EXPECT_EQ(logged.filter(QStringLiteral("read in part")).size(), c.fact ? 1 : 0);
    logged.clear();
    const auto state = SavedStateCodec::decode(bytes, nullptr, &unread);
    ASSERT_TRUE(state);
    EXPECT_EQ(unread, c.told ? QStringList{c.told} : QStringList());
    EXPECT_EQ(logged.size(), c.told ? 1 : 0) << logged.join('\n').toStdString();
    EXPECT_EQ(state->anatomicalRegion, c.stored.anatomicalRegion);
    if (c.planes < 0) {
      EXPECT_FALSE(state->intervertebralPlanes);
    } else {
      ASSERT_TRUE(state->intervertebralPlanes);
      EXPECT_EQ(*state->intervertebralPlanes, *c.stored.intervertebralPlanes);
    }
  }
}

// A missing entry, or one of the wrong type or range, is read as not set: the rest of the state
// is read, each such entry is logged once, and the state counts as read in part.
TEST_F(SavedStateTest, AMissingOrMistypedEntryIsNotSetAndMarksTheStateReadInPart) {
  const QVariantMap good =
      SavedState::current(SpineRegionLumbar, false, lumbarPlanes()).dictionaryRepresentation();
  const auto withPlaneValue = [&](const char* key, const QVariant& value) {
    QVariantMap d = good;
    QVariantList planes = d.value(SavedState::kPlanesKey).toList();
    QVariantMap p = planes[1].toMap();
    if (value.isValid())
      p[QLatin1String(key)] = value;
    else
      p.remove(QLatin1String(key));
    planes[1] = p;
    d[SavedState::kPlanesKey] = planes;
    return d;
  };
  const auto with = [&](const QString& key, const QVariant& value) {
    QVariantMap d = good;
    if (value.isValid())
      d[key] = value;
    else
      d.remove(key);
    return d;
  };
  enum Field { Region = 1, Setting = 2, Planes = 4 };
  const double inf = INFINITY;
  const struct {
    const char* what;
    QVariantMap root;
    int notSet;  // the fields read as not set
  } cases[] = {
      // Without their region or setting, the planes are not read either.
      {"region missing", with(SavedState::kRegionKey, {}), Region | Planes},
      {"region 3", with(SavedState::kRegionKey, qint64(3)), Region | Planes},
      {"region -2", with(SavedState::kRegionKey, qint64(-2)), Region | Planes},
      {"region beyond 32 bits", with(SavedState::kRegionKey, qint64(2) + (qint64(1) << 32)),
       Region | Planes},
      {"region as a real", with(SavedState::kRegionKey, 2.0), Region | Planes},
      {"region as text \"oops\"", with(SavedState::kRegionKey, QStringLiteral("oops")),
       Region | Planes},
      {"region as a boolean", with(SavedState::kRegionKey, true), Region | Planes},
      {"setting missing", with(SavedState::kAdditionalKey, {}), Setting | Planes},
      {"setting as an integer", with(SavedState::kAdditionalKey, qint64(1)), Setting | Planes},
      {"setting as text", with(SavedState::kAdditionalKey, QStringLiteral("YES")),
       Setting | Planes},
      {"planes missing", with(SavedState::kPlanesKey, {}), Planes},
      {"planes as a dictionary", with(SavedState::kPlanesKey, QVariantMap{}), Planes},
      {"plane as text", with(SavedState::kPlanesKey, QVariantList{QStringLiteral("L1")}), Planes},
      {"name missing", withPlaneValue("name", {}), Planes},
      {"name as a number", withPlaneValue("name", qint64(1)), Planes},
      {"point missing", withPlaneValue("point", {}), Planes},
      {"point of two", withPlaneValue("point", QVariantList{1.0, 2.0}), Planes},
      {"point of four", withPlaneValue("point", QVariantList{1.0, 2.0, 3.0, 4.0}), Planes},
      {"point with text", withPlaneValue("point", QVariantList{1.0, QStringLiteral("2"), 3.0}),
       Planes},
      {"point with a boolean", withPlaneValue("point", QVariantList{1.0, true, 3.0}), Planes},
      {"point not finite", withPlaneValue("point", QVariantList{1.0, NAN, 3.0}), Planes},
      {"point beyond float", withPlaneValue("point", QVariantList{1.0, 1e300, 3.0}), Planes},
      {"vector infinite", withPlaneValue("vector", QVariantList{0.0, 0.0, -inf}), Planes},
      {"vector zero", withPlaneValue("vector", QVariantList{0.0, 0.0, 0.0}), Planes},
      {"vector missing", withPlaneValue("vector", {}), Planes},
      {"only the planes", QVariantMap{{SavedState::kPlanesKey, good.value(SavedState::kPlanesKey)}},
       Region | Setting | Planes},
      {"region and setting mistyped",
       [&] {
         QVariantMap d = with(SavedState::kRegionKey, QStringLiteral("oops"));
         d[SavedState::kAdditionalKey] = 0.5;
         return d;
       }(),
       Region | Setting | Planes},
  };
  for (const auto& c : cases) {
    logged.clear();
    QString why;
    QStringList unread;
    const auto state = SavedStateCodec::fromPropertyList(c.root, &why, &unread);
    ASSERT_TRUE(state) << c.what << ": " << why.toStdString();
    const int fields = std::popcount(unsigned(c.notSet));
    EXPECT_EQ(unread.size(), fields) << c.what;
    EXPECT_EQ(logged.size(), fields) << c.what << ": " << logged.join('\n').toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("read in part")).size(), fields) << c.what;
    // What is not set is absent; the rest is read as stored.
    EXPECT_EQ(state->anatomicalRegion.has_value(), !(c.notSet & Region)) << c.what;
    EXPECT_EQ(state->additionalVertebra.has_value(), !(c.notSet & Setting)) << c.what;
    EXPECT_EQ(state->intervertebralPlanes.has_value(), !(c.notSet & Planes)) << c.what;
    if (!(c.notSet & Region)) {
      EXPECT_EQ(state->anatomicalRegion, SpineRegionLumbar) << c.what;
    }
    if (!(c.notSet & Setting)) {
      EXPECT_EQ(state->additionalVertebra, false) << c.what;
    }
    if (!(c.notSet & Planes)) {
      EXPECT_EQ(state->intervertebralPlanes->size(), 6) << c.what;
    }
    // The same through the stored bytes, where they can be written at all.
    if (const auto xml = n2::PropertyList::toXml(c.root)) {
      QStringList again;
      EXPECT_TRUE(SavedStateCodec::decode(*xml, nullptr, &again)) << c.what;
      EXPECT_EQ(again, unread) << c.what;
    }
  }

  // The empty state is whole, and so is a complete one.
  for (const QVariantMap& whole : {QVariantMap{}, good}) {
    logged.clear();
    QStringList unread{QStringLiteral("left over")};
    EXPECT_TRUE(SavedStateCodec::fromPropertyList(whole, nullptr, &unread));
    EXPECT_TRUE(unread.isEmpty());
    EXPECT_TRUE(logged.isEmpty());
  }
}

// A key stored more than once is read with its first value, and the state is read in part: the
// later value would otherwise win silently (an empty list of planes after the labelled ones).
TEST_F(SavedStateTest, AKeyStoredTwiceIsReadWithItsFirstValueAndMarksTheStateReadInPart) {
  const SavedState state = SavedState::current(SpineRegionLumbar, false, lumbarPlanes());
  const QByteArray bytes = SavedStateCodec::encode(state);
  const auto withEntry = [&](const QByteArray& entry, int closing) {
    // Before the `closing`th "</dict>" from the end (1: the root's).
    QByteArray edited = bytes;
    qsizetype at = edited.size();
    for (int i = 0; i < closing; ++i) at = edited.lastIndexOf("</dict>", at - 1);
    return edited.insert(at, entry);
  };
  const struct {
    const char* what;
    QByteArray bytes;
    const char* told;
  } cases[] = {
      {"an empty list of planes after the first",
       withEntry("<key>intervertebralPlanes</key><array/>", 1),
       "\"intervertebralPlanes\" stored 2 times; the first value read"},
      {"a later region", withEntry("<key>VertalignAnatomicalRegion</key><integer>0</integer>", 1),
       "\"VertalignAnatomicalRegion\" stored 2 times; the first value read"},
      {"a plane's name stored twice", withEntry("<key>name</key><string>L5-S1</string>", 2),
       "plane 6: \"name\" stored 2 times; the first value read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logged.clear();
    QStringList unread;
    EXPECT_EQ(SavedStateCodec::decode(c.bytes, nullptr, &unread), state);
    EXPECT_EQ(unread, QStringList{c.told});
    EXPECT_EQ(logged.filter(c.told).size(), 1) << logged.join('\n').toStdString();
  }
}

TEST_F(SavedStateTest, RejectsBytesThatAreNoState) {
  QString why;
  EXPECT_FALSE(SavedStateCodec::fromPropertyList(QVariantList{}, &why));
  EXPECT_FALSE(why.isEmpty());

  const QByteArray tooLong =
      SavedStateCodec::encode(SavedState{}) + QByteArray(SavedStateCodec::kMaxBytes, ' ');
  for (const QByteArray& bytes :
       {QByteArray(), QByteArray("\0", 1), QByteArray("not a property list"),
        QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><dict/></plist>"),
        tooLong}) {
    QString why;
    EXPECT_FALSE(SavedStateCodec::decode(bytes, &why)) << bytes.left(40).toStdString();
    EXPECT_FALSE(why.isEmpty());
  }
}

// The load sequence the window and the fuzzer share: planes the caller's rule refuses are not
// read (the state read in part, told and logged once), and a state left with nothing is refused.
TEST_F(SavedStateTest, TheLoadSequenceReadsPlanesOnlyWhenTheRuleKeepsThem) {
  const PlanesCheck refusing = [](const IntervertebralPlanes&) {
    return std::optional<PlanesFault>({QStringLiteral("they cross"), QStringLiteral("crossing")});
  };
  const PlanesCheck keeping = [](const IntervertebralPlanes&) {
    return std::optional<PlanesFault>();
  };
  const QByteArray whole =
      SavedStateCodec::encode(SavedState::current(SpineRegionLumbar, false, lumbarPlanes()));
  QVariantMap planesOnly =
      SavedState::current(SpineRegionLumbar, false, lumbarPlanes()).dictionaryRepresentation();
  planesOnly.remove(SavedState::kRegionKey);

  const LoadedState kept = loadSavedState(whole, keeping);
  EXPECT_EQ(kept.state, SavedStateCodec::decode(whole));
  EXPECT_FALSE(kept.readInPart());
  EXPECT_EQ(loadSavedState(whole, {}).state, kept.state);  // no rule given

  logged.clear();
  const LoadedState refused = loadSavedState(whole, refusing);
  ASSERT_TRUE(refused.state);
  EXPECT_FALSE(refused.state->intervertebralPlanes);
  EXPECT_EQ(refused.state->anatomicalRegion, SpineRegionLumbar);
  EXPECT_TRUE(refused.readInPart());
  EXPECT_EQ(refused.unread, QStringList{"crossing"});  // the rule's words for the user
  EXPECT_EQ(logged.filter(QStringLiteral("the planes, since they cross")).size(), 1);

  // Planes without their region are not read either way; with no other entry, nothing is.
  const QByteArray nothingElse =
      n2::PropertyList::toXml(
          QVariantMap{{SavedState::kPlanesKey, planesOnly.value(SavedState::kPlanesKey)}})
          .value_or(QByteArray());
  const LoadedState empty = loadSavedState(nothingElse, keeping);
  EXPECT_FALSE(empty.state);
  EXPECT_TRUE(empty.why.contains(QStringLiteral("no region"))) << empty.why.toStdString();
  EXPECT_TRUE(empty.unread.isEmpty());
  EXPECT_FALSE(loadSavedState(QByteArray("<plist>"), keeping).state);
  // The empty state (a reset) is read whole.
  const LoadedState reset = loadSavedState(SavedStateCodec::encode(SavedState{}), refusing);
  ASSERT_TRUE(reset.state);
  EXPECT_TRUE(reset.state->isEmpty());
  EXPECT_FALSE(reset.readInPart());
}

}  // namespace
}  // namespace vertalign
