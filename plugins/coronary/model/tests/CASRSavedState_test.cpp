// The coronary window's saved state: exactly five keys, indicators read back onto the diagram's
// segments, and values of the wrong type logged and skipped.

#include "CASRSavedState.h"

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "ModelTestSupport.h"

using namespace casr;

namespace {

class CASRSavedStateTest : public casr::test::ModelTest {
 protected:
  bool logged(const QString& text) const { return logLinesMentioning(text) > 0; }
  std::unique_ptr<casr::test::Segments> segments = casr::test::makeSegments();
};

TEST_F(CASRSavedStateTest, FiveKeysAndTheIndicatorsBackOnTheirSegments) {
  auto lesion = CASRLesion::lesionWithType(3);
  lesion->setStenosis(2);
  lesion->setLength(12.5f);
  lesion->setSegment(segments->list[9]);
  lesion->representation()->setFrame(QRectF(850, 200, 35, 35));
  auto unplaced = CASRLesion::lesionWithType(1);
  auto stent = CASRStent::stent();
  stent->setSegment(segments->list[6]);
  stent->representation()->setFrame(QRectF(760, 330, 35, 35));

  const QVariantMap state = CASRSavedState::dictionaryRepresentation(
      {lesion.get(), unplaced.get()}, {stent.get()}, QString(), QStringLiteral("4A"));
  EXPECT_EQ(state.keys(),
            (QStringList{"conclusion", "lesions", "score", "stenosisBands", "stents"}));
  EXPECT_EQ(state.value("stenosisBands"), QVariant("CAD-RADS 2.0"));
  EXPECT_EQ(state.value("conclusion"), QVariant(QStringLiteral("")));
  ASSERT_EQ(state.value("lesions").toList().size(), 2);
  ASSERT_EQ(state.value("stents").toList().size(), 1);
  EXPECT_EQ(state.value("lesions").toList()[1].toMap().value("segmentName").toString(), "");

  const CASRSavedState::Restored restored = CASRSavedState::restore(state, segments->list);
  ASSERT_EQ(restored.lesions.size(), 2u);
  ASSERT_EQ(restored.stents.size(), 1u);
  const CASRLesion& back = *restored.lesions[0];
  EXPECT_EQ(back.segment(), segments->list[9]);
  EXPECT_EQ(back.type(), 3);
  EXPECT_EQ(back.stenosis(), 2);
  EXPECT_FLOAT_EQ(back.length(), 12.5f);
  EXPECT_EQ(back.representation()->frame(), QRectF(850, 200, 35, 35));
  EXPECT_EQ(restored.lesions[1]->segment(), nullptr);  // kept, not drawn
  EXPECT_EQ(restored.stents[0]->segment(), segments->list[6]);
  EXPECT_EQ(restored.stents[0]->representation()->frame(), QRectF(760, 330, 35, 35));
  EXPECT_EQ(restored.conclusion, QString(""));
  EXPECT_EQ(restored.score, QString("4A"));
  EXPECT_EQ(restored.dropped, 0);
  EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();

  // A lesion with no grade stored reads as undetermined (logged), never as the mildest grade;
  // one with no length has none.
  const QVariantMap bare{{"lesions", QVariantList{QVariantMap{{"type", 2}, {"segmentName", "5"}}}}};
  const CASRSavedState::Restored sparse = CASRSavedState::restore(bare, segments->list);
  ASSERT_EQ(sparse.lesions.size(), 1u);
  EXPECT_EQ(sparse.lesions[0]->type(), 2);
  EXPECT_EQ(sparse.lesions[0]->stenosis(), 5);
  EXPECT_TRUE(logged("\"stenosis\" not read"));
  EXPECT_FALSE(sparse.notRead.filter("\"stenosis\" missing").isEmpty());
  EXPECT_EQ(sparse.lesions[0]->length(), 0);
  EXPECT_EQ(sparse.lesions[0]->segment(), segments->list[4]);
}

TEST_F(CASRSavedStateTest, ValuesOfTheWrongTypeAreLoggedAndSkipped) {
  const QVariantMap goodStent{{"segmentName", "7"}, {"representationFrame", "{{1, 2}, {35, 35}}"}};
  struct Case {
    const char* name;
    QVariantMap state;
    size_t lesions, stents;
    bool conclusion, score;
    const char* logged;
  };
  const Case cases[] = {
      {"lesions not a list",
       {{"lesions", "1"}, {"stents", QVariantList{goodStent}}, {"score", "2"}},
       0,
       1,
       false,
       true,
       "lesion"},
      {"an entry not a dictionary",
       {{"lesions", QVariantList{QVariantMap{{"stenosis", 1}}, 42}}, {"conclusion", "ok"}},
       1,
       0,
       true,
       false,
       "lesion 2"},
      {"conclusion and score not text",
       {{"stents", QVariantList{goodStent}}, {"conclusion", 5}, {"score", QVariantList{"3"}}},
       0,
       1,
       false,
       false,
       "score"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logLines.clear();
    const CASRSavedState::Restored r = CASRSavedState::restore(c.state, segments->list);
    EXPECT_EQ(r.lesions.size(), c.lesions);
    EXPECT_EQ(r.stents.size(), c.stents);
    EXPECT_EQ(r.conclusion.has_value(), c.conclusion);
    EXPECT_EQ(r.score.has_value(), c.score);
    EXPECT_TRUE(logged(QString::fromLatin1(c.logged))) << logLines.join('\n').toStdString();
  }
}

}  // namespace
