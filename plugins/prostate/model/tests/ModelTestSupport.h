#pragma once
// Shared test set-up for the PI-RADS model: user defaults in a private temporary file, the
// plug-in's real string tables, an English (US) locale, a scripted alert presenter and a log
// capture per test; sectors for the saved state.

#include <QList>
#include <QPainterPath>
#include <memory>
#include <vector>

#include "PSRBundle.h"
#include "PSRSegment.h"
#include "foundation/Bundle.h"
#include "kit/testing/PluginTest.h"

namespace psr::test {

inline QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/prostate/resources");
}

inline ::testing::Environment* const kModelEnvironment =
    ::testing::AddGlobalTestEnvironment(new kit::testing::PrivateDefaultsEnvironment);

// Every model test starts from absent settings, the real tables and an English locale.
class ModelTest : public kit::testing::PluginTest {
 protected:
  ModelTest()
      : PluginTest({"ROIPreferMM", "PSRAutoComputePIRADSScore", "TandryPreferedLanguageForReports"},
                   [] { setPluginBundle(n2::Bundle(resourcesPath())); }) {}
};

// Sectors as the saved state reads them: keys, levels, sides and zones of the map's, named in
// the report language as the map names them, each a 20 x 20 square of its own in a row far
// from the map's design space (owned by the holder).
struct Sectors {
  std::vector<std::unique_ptr<PSRSegment>> owned;
  QList<PSRSegment*> list;
  // The sector of `key` at `level` and `side`.
  PSRSegment* find(const QString& key, quint64 level, quint64 side) const {
    for (PSRSegment* s : list)
      if (s->key() == key && s->level() == level && s->side() == side) return s;
    return nullptr;
  }
};
inline std::unique_ptr<Sectors> makeSectors() {
  struct Attributes {
    const char* key;
    quint64 level, side, zone;
  };
  static const Attributes attributes[] = {
      {"PZpm", PSRSegmentLevelMid, PSRSegmentSideRight, PSRZonePeripheral},
      {"PZpm", PSRSegmentLevelMid, PSRSegmentSideLeft, PSRZonePeripheral},
      {"TZa", PSRSegmentLevelBase, PSRSegmentSideLeft, PSRZoneTransition},
      {"TZa", PSRSegmentLevelMid, PSRSegmentSideRight, PSRZoneTransition},
      {"TZa", PSRSegmentLevelApex, PSRSegmentSideRight, PSRZoneTransition},
      {"SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideRight, PSRZoneNone},
      {"SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft, PSRZoneNone},
      {"Urethra", PSRSegmentLevelUrethra, PSRSegmentSideNone, PSRZoneNone},
  };
  auto sectors = std::make_unique<Sectors>();
  qreal x = 1000;
  for (const Attributes& a : attributes) {
    auto sector = std::make_unique<PSRSegment>();
    QPainterPath square;
    square.addRect(x, 1000, 20, 20);
    x += 40;
    sector->setPath(square);
    sector->setKey(QString::fromLatin1(a.key));
    sector->setName(reportLocalizedString(sector->key()));
    sector->setLevel(a.level);
    sector->setSide(a.side);
    sector->setZone(a.zone);
    sectors->list.append(sector.get());
    sectors->owned.push_back(std::move(sector));
  }
  return sectors;
}

}  // namespace psr::test
