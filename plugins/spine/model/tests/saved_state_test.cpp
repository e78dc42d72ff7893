// The stored labelling: its property-list form, the round trip, the DICOM pad byte, and every
// way stored bytes are refused.

#include <gtest/gtest.h>

#include <cmath>

#include "LevelTables.h"
#include "SavedState.h"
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
  EXPECT_EQ(SavedStateCodec::decode(bytes, SpineRegionCervical, true), state);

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
  const auto back = SavedStateCodec::decode(empty, SpineRegionLumbar, false);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEmpty());
  EXPECT_TRUE(logged.isEmpty());
}

TEST_F(SavedStateTest, APadByteAfterTheListIsDroppedOnASecondTry) {
  const QByteArray bytes =
      SavedStateCodec::encode(SavedState::current(SpineRegionThoracic, true, {}));
  for (char pad : {'\0', 'x', '<'}) {
    const auto state = SavedStateCodec::decode(bytes + pad, SpineRegionLumbar, false);
    ASSERT_TRUE(state) << int(pad);
    EXPECT_EQ(state->anatomicalRegion, SpineRegionThoracic);
    EXPECT_EQ(state->additionalVertebra, true);
  }
  // Only one byte is dropped.
  EXPECT_FALSE(SavedStateCodec::decode(bytes + "xx", SpineRegionLumbar, false));
}

TEST_F(SavedStateTest, NormalsAreMadeUnitLengthAndPlanesBeyondTheNamesDropped) {
  QVariantMap d =
      SavedState::current(SpineRegionLumbar, false, lumbarPlanes()).dictionaryRepresentation();
  QVariantList planes = d.value(SavedState::kPlanesKey).toList();
  QVariantMap p = planes[0].toMap();
  p[QStringLiteral("vector")] = QVariantList{0, qint64(3), 4.0};  // integers are numbers too
  planes[0] = p;
  planes << planes[1];  // a seventh plane: lumbar without L6 has six names
  d[SavedState::kPlanesKey] = planes;
  auto state = SavedStateCodec::fromPropertyList(d, SpineRegionCervical, true);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->intervertebralPlanes->size(), 6);
  const Point3D v = state->intervertebralPlanes->at(0).vector;
  EXPECT_FLOAT_EQ(v.y, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  EXPECT_EQ(logged.size(), 1);

  // Without a stored region and setting, the current ones decide: cervical with C8 has eight.
  d.remove(SavedState::kRegionKey);
  d.remove(SavedState::kAdditionalKey);
  state = SavedStateCodec::fromPropertyList(d, SpineRegionCervical, true);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->anatomicalRegion);
  EXPECT_EQ(state->intervertebralPlanes->size(), 7);
  state = SavedStateCodec::fromPropertyList(d, SpineRegionUnknown, false);
  EXPECT_EQ(state->intervertebralPlanes->size(), 1);
}

TEST_F(SavedStateTest, RejectsEveryMalformedState) {
  const QVariantMap good =
      SavedState::current(SpineRegionLumbar, false, lumbarPlanes(2)).dictionaryRepresentation();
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
    d[key] = value;
    return d;
  };
  const double inf = INFINITY;
  const struct {
    const char* what;
    QVariant root;
  } cases[] = {
      {"root is a list", QVariantList{good}},
      {"region 3", with(SavedState::kRegionKey, qint64(3))},
      {"region -2", with(SavedState::kRegionKey, qint64(-2))},
      {"region beyond 32 bits", with(SavedState::kRegionKey, qint64(2) + (qint64(1) << 32))},
      {"region as a real", with(SavedState::kRegionKey, 2.0)},
      {"region as text", with(SavedState::kRegionKey, QStringLiteral("2"))},
      {"setting as an integer", with(SavedState::kAdditionalKey, qint64(1))},
      {"planes as a dictionary", with(SavedState::kPlanesKey, QVariantMap{})},
      {"plane as text", with(SavedState::kPlanesKey, QVariantList{QStringLiteral("L1")})},
      {"name missing", withPlaneValue("name", {})},
      {"name as a number", withPlaneValue("name", qint64(1))},
      {"point missing", withPlaneValue("point", {})},
      {"point of two", withPlaneValue("point", QVariantList{1.0, 2.0})},
      {"point of four", withPlaneValue("point", QVariantList{1.0, 2.0, 3.0, 4.0})},
      {"point with text", withPlaneValue("point", QVariantList{1.0, QStringLiteral("2"), 3.0})},
      {"point with a boolean", withPlaneValue("point", QVariantList{1.0, true, 3.0})},
      {"point not finite", withPlaneValue("point", QVariantList{1.0, NAN, 3.0})},
      {"point beyond float", withPlaneValue("point", QVariantList{1.0, 1e300, 3.0})},
      {"vector infinite", withPlaneValue("vector", QVariantList{0.0, 0.0, -inf})},
      {"vector zero", withPlaneValue("vector", QVariantList{0.0, 0.0, 0.0})},
      {"vector missing", withPlaneValue("vector", {})},
  };
  for (const auto& c : cases) {
    logged.clear();
    QString why;
    EXPECT_FALSE(SavedStateCodec::fromPropertyList(c.root, SpineRegionLumbar, false, &why))
        << c.what;
    EXPECT_FALSE(why.isEmpty()) << c.what;
    EXPECT_EQ(logged.size(), 1) << c.what;
    // The same through the stored bytes, where they can be written at all.
    if (const auto xml = n2::PropertyList::toXml(c.root)) {
      EXPECT_FALSE(SavedStateCodec::decode(*xml, SpineRegionLumbar, false)) << c.what;
    }
  }

  const QByteArray tooLong =
      SavedStateCodec::encode(SavedState{}) + QByteArray(SavedStateCodec::kMaxBytes, ' ');
  for (const QByteArray& bytes :
       {QByteArray(), QByteArray("\0", 1), QByteArray("not a property list"),
        QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><dict/></plist>"),
        tooLong}) {
    QString why;
    EXPECT_FALSE(SavedStateCodec::decode(bytes, SpineRegionLumbar, false, &why))
        << bytes.left(40).toStdString();
    EXPECT_FALSE(why.isEmpty());
  }
}

}  // namespace
}  // namespace vertalign
