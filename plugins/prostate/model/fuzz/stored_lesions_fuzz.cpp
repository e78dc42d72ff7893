// Saved lesion lists are read from a study's structured report: any bytes may arrive. Reads them
// as a property list and restores every dictionary in it as a lesion, then uses each lesion the
// way the window, the report and the map do.

#include <cstddef>
#include <cstdint>

#include "PSRLesion.h"
#include "PSRLesionsArrayController.h"
#include "foundation/PropertyList.h"
#include "kit/fuzzing/StoredRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::fuzzing::setUpQuietProcess();
  const auto stored = kit::fuzzing::storedDictionaries(data, size, 40);
  if (!stored) return 0;

  psr::PSRSegment sector;
  sector.setZone(psr::PSRZoneTransition);
  std::vector<std::unique_ptr<psr::PSRLesion>> lesions;
  for (const QVariantMap& d : *stored) {
    auto lesion = psr::PSRLesion::lesionInSegment(&sector);
    lesion->setValuesForKeysWithDictionary(d);
    lesions.push_back(std::move(lesion));
  }
  psr::PSRLesionsArrayController list;
  list.restoreObjects(std::move(lesions));
  for (psr::PSRLesion* lesion : list.arrangedObjects()) {
    (void)lesion->name();
    (void)lesion->volumeString();
    (void)lesion->overlappedSegmentsString();
    for (quint64 type = 0; type < 5; ++type) {
      (void)psr::PSRLesion::cssColorString(lesion->colorForScoreType(type));
    }
    (void)psr::PSRLesion::descriptionForScore(lesion->scoreT2(), psr::PSRScoreTypeT2, 4);
    (void)psr::PSRLesion::descriptionForScore(lesion->scoreDWI(), psr::PSRScoreTypeDWI, 3);
    (void)n2::PropertyList::toXml(lesion->dictionaryRepresentation());
  }
  return 0;
}
