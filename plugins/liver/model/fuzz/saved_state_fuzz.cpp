// A saved liver state is read from a study's structured report: any bytes may arrive. Reads them
// as the window does (a property list whose repeated keys are reported, validated, restored
// against the diagram's nine segments, then taken in by the window's own load, the lesion cap
// included) and writes the state back as the window's next save would; every dictionary in it is
// also applied as a lesion record on its own, under either unit. The lesions are used the way the
// window, the report and the diagram do.

#include <QPainterPath>
#include <cstddef>
#include <cstdint>

#include "LSRLesion.h"
#include "LSRLesionsArrayController.h"
#include "LSRSavedState.h"
#include "LSRSegment.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "kit/fuzzing/StoredRecords.h"

namespace {

// The diagram's nine segments by name, each a square of its own.
const QList<lsr::LSRSegment*>& segments() {
  static const QList<lsr::LSRSegment*> list = [] {
    QList<lsr::LSRSegment*> out;
    qreal x = 0;
    for (const char* name : {"2", "8", "1", "7", "4a", "5", "3", "6", "4b"}) {
      auto* segment = new lsr::LSRSegment;
      QPainterPath square;
      square.addRect(x, 0, 100, 100);
      x += 120;
      segment->setPath(square);
      segment->setName(QString::fromLatin1(name));
      out.append(segment);
    }
    return out;
  }();
  return list;
}

void use(lsr::LSRLesion& lesion) {
  (void)lsr::LSRLesion::sizeFormatter().stringForValue(lesion.size());
  (void)lesion.characteristicsString();
  (void)lesion.diagnosticString();
  (void)lsr::LSRLesion::colorForDiagnostic(lesion.diagnostic());
  lsr::LSRLesionRepresentation* icon = lesion.representation();
  icon->setDrawnRect(icon->drawingRect());
  (void)icon->outsideBadge();
  (void)n2::PropertyList::toXml(lesion.dictionaryRepresentation());
}

// The whole state, as the window reads, shows and saves it again: the window's own load.
void readState(const kit::fuzzing::StoredState& stored) {
  if (stored.root.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap state = stored.root.toMap();
  if (lsr::LSRSavedState::invalidValue(state)) return;
  lsr::LSRSavedState::Restored restored =
      lsr::LSRSavedState::restore(state, segments(), stored.reading);
  lsr::LSRLesionsArrayController list;
  lsr::LSRSavedState::Carried carried;
  QString conclusion;
  (void)lsr::LSRSavedState::load(restored, list, carried,
                                 [&](const lsr::LSRSavedState::Restored& shown) {
                                   conclusion = shown.conclusion.value_or(QString());
                                   return conclusion;
                                 });
  for (lsr::LSRLesion* lesion : list.arrangedObjects()) use(*lesion);
  (void)n2::PropertyList::toXml(
      lsr::LSRSavedState::dictionaryRepresentation(list.arrangedObjects(), conclusion, carried));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::fuzzing::setUpQuietProcess();
  const auto stored = kit::fuzzing::storedState(data, size);
  if (!stored) return 0;
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"), size % 2 == 0);
  readState(*stored);

  QList<QVariantMap> records;
  kit::fuzzing::collectDictionaries(stored->root, records, 120);
  lsr::LSRLesionsArrayController list;
  for (const QVariantMap& record : records) {
    auto lesion = std::make_unique<lsr::LSRLesion>();
    const QVariant units = record.value(QStringLiteral("sizeUnits"));
    lesion->setPropertiesFromDictionary(record, units);
    list.addObject(lesion);  // beyond 99: the alert (the default presenter only logs)
  }
  list.updateIndexes();
  for (lsr::LSRLesion* lesion : list.arrangedObjects()) use(*lesion);
  return 0;
}
