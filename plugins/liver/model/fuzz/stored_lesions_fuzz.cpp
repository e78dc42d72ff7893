// Saved liver lesions are read from a study's structured report: any bytes may arrive. Reads them
// as a property list and applies every dictionary in it as a lesion record, under either unit,
// then uses each lesion the way the window, the report and the diagram do.

#include <cstddef>
#include <cstdint>

#include "LSRLesion.h"
#include "LSRLesionsArrayController.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "kit/fuzzing/StoredRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::fuzzing::setUpQuietProcess();
  const auto stored = kit::fuzzing::storedDictionaries(data, size, 120);
  if (!stored) return 0;
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"), size % 2 == 0);

  lsr::LSRLesionsArrayController list;
  for (const QVariantMap& record : *stored) {
    auto lesion = std::make_unique<lsr::LSRLesion>();
    const QVariant units = record.value(QStringLiteral("sizeUnits"));
    lesion->setPropertiesFromDictionary(record, units);
    list.addObject(lesion);  // beyond 99: the alert (the default presenter only logs)
  }
  list.updateIndexes();
  for (lsr::LSRLesion* lesion : list.arrangedObjects()) {
    (void)lsr::LSRLesion::sizeFormatter().stringForValue(lesion->size());
    (void)lesion->characteristicsString();
    (void)lesion->diagnosticString();
    (void)lsr::LSRLesion::colorForDiagnostic(lesion->diagnostic());
    lsr::LSRLesionRepresentation* icon = lesion->representation();
    icon->setDrawnRect(icon->drawingRect());
    (void)icon->outsideBadge();
    (void)n2::PropertyList::toXml(lesion->dictionaryRepresentation());
  }
  return 0;
}
