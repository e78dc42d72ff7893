// A saved state is read from a study's structured report: any bytes may arrive. Reads them as
// the window does (a property list whose repeated keys are reported, validated, restored against
// sectors of the map's kinds, then taken in by the window's own load) and writes the state back as
// the window's next save would; every dictionary in it is also restored as a lesion on its own. The
// lesions are used the way the window, the report and the map do.

#include <QPainterPath>
#include <cstddef>
#include <cstdint>

#include "PSRLesion.h"
#include "PSRLesionsArrayController.h"
#include "PSRSavedState.h"
#include "PSRSegment.h"
#include "foundation/PropertyList.h"
#include "kit/fuzzing/StoredRecords.h"

namespace {

// Sectors of each kind the map has (key, level, side, zone), each a square of its own.
const QList<psr::PSRSegment*>& sectors() {
  static const QList<psr::PSRSegment*> list = [] {
    struct Attributes {
      const char* key;
      quint64 level, side, zone;
    };
    const Attributes attributes[] = {
        {"PZpm", psr::PSRSegmentLevelMid, psr::PSRSegmentSideRight, psr::PSRZonePeripheral},
        {"TZa", psr::PSRSegmentLevelMid, psr::PSRSegmentSideLeft, psr::PSRZoneTransition},
        {"TZa", psr::PSRSegmentLevelBase, psr::PSRSegmentSideRight, psr::PSRZoneTransition},
        {"CZ", psr::PSRSegmentLevelBase, psr::PSRSegmentSideLeft, psr::PSRZoneCentral},
        {"AS", psr::PSRSegmentLevelApex, psr::PSRSegmentSideLeft, psr::PSRZoneAnteriorStroma},
        {"SV", psr::PSRSegmentLevelSeminalVesicles, psr::PSRSegmentSideRight, psr::PSRZoneNone},
        {"Urethra", psr::PSRSegmentLevelUrethra, psr::PSRSegmentSideNone, psr::PSRZoneNone},
    };
    QList<psr::PSRSegment*> out;
    qreal x = 0;
    for (const Attributes& a : attributes) {
      auto* sector = new psr::PSRSegment;
      QPainterPath square;
      square.addRect(x, 0, 40, 40);
      x += 40;
      sector->setPath(square);
      sector->setKey(QString::fromLatin1(a.key));
      sector->setName(sector->key());
      sector->setLevel(a.level);
      sector->setSide(a.side);
      sector->setZone(a.zone);
      out.append(sector);
    }
    return out;
  }();
  return list;
}

void use(psr::PSRLesion& lesion) {
  (void)lesion.name();
  (void)lesion.volumeString();
  (void)lesion.overlappedSegmentsString();
  for (quint64 type = 0; type < 5; ++type) {
    (void)psr::PSRLesion::cssColorString(lesion.colorForScoreType(type));
  }
  (void)psr::PSRLesion::descriptionForScore(lesion.scoreT2(), psr::PSRScoreTypeT2, 4);
  (void)psr::PSRLesion::descriptionForScore(lesion.scoreDWI(), psr::PSRScoreTypeDWI, 3);
  (void)n2::PropertyList::toXml(lesion.dictionaryRepresentation());
}

// The whole state, as the window reads, shows and saves it again: the window's own load.
void readState(const kit::fuzzing::StoredState& stored) {
  if (stored.root.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap state = stored.root.toMap();
  if (psr::PSRSavedState::invalidValue(state)) return;
  psr::PSRSavedState::Restored restored =
      psr::PSRSavedState::restore(state, sectors(), n2::Bundle(), stored.reading);
  psr::PSRLesionsArrayController list;
  psr::PSRSavedState::Carried carried;
  QString conclusion;
  (void)psr::PSRSavedState::load(restored, list, carried,
                                 [&](const psr::PSRSavedState::Restored& shown) {
                                   conclusion = shown.conclusion.value_or(QString());
                                   return conclusion;
                                 });
  for (psr::PSRLesion* lesion : list.arrangedObjects()) use(*lesion);
  (void)n2::PropertyList::toXml(
      psr::PSRSavedState::dictionaryRepresentation(list.arrangedObjects(), conclusion, carried));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::fuzzing::setUpQuietProcess();
  const auto stored = kit::fuzzing::storedState(data, size);
  if (!stored) return 0;
  readState(*stored);

  QList<QVariantMap> dictionaries;
  kit::fuzzing::collectDictionaries(stored->root, dictionaries, 40);
  psr::PSRSegment sector;
  sector.setZone(psr::PSRZoneTransition);
  std::vector<std::unique_ptr<psr::PSRLesion>> lesions;
  for (const QVariantMap& d : dictionaries) {
    auto lesion = psr::PSRLesion::lesionInSegment(&sector);
    lesion->setValuesForKeysWithDictionary(d);
    lesions.push_back(std::move(lesion));
  }
  psr::PSRLesionsArrayController list;
  list.restoreObjects(std::move(lesions));
  for (psr::PSRLesion* lesion : list.arrangedObjects()) use(*lesion);
  return 0;
}
