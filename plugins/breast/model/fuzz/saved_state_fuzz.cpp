// A saved BI-RADS state is read from a study's structured report: any bytes may arrive. Reads
// them as the window does (a property list whose repeated keys are reported, validated, restored
// against segments of both views, with the stored titles looked up in the choice lists, then taken
// in by the window's own load) and writes the state back as the window's next save would, under
// either unit. The lesions are used the way the window, the report and the diagram do: their texts,
// stored form and markers.

#include <QPainterPath>
#include <cstddef>
#include <cstdint>

#include "BSRChoices.h"
#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"
#include "BSRLesionsArrayController.h"
#include "BSRSavedState.h"
#include "BSRSegment.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "kit/fuzzing/StoredRecords.h"

namespace {

// The segments of both views, named as the diagram names them (the oblique view "1" to "14",
// "29" and "30", the craniocaudal one "15" to "28"), each a square of its own.
struct Segments {
  QList<bsr::BSRSegment*> oblique;
  QList<bsr::BSRSegment*> craniocaudal;
};
const Segments& segments() {
  static const Segments all = [] {
    Segments out;
    for (int n = 1; n <= 30; ++n) {
      auto* segment = new bsr::BSRSegment;
      QPainterPath square;
      square.addRect(20.0 * n, 0, 20, 20);
      segment->setPath(square);
      segment->setName(QString::number(n));
      (n >= 15 && n <= 28 ? out.craniocaudal : out.oblique).append(segment);
    }
    return out;
  }();
  return all;
}

void use(bsr::BSRLesion& lesion) {
  (void)lesion.typeString();
  (void)lesion.characterizationString();
  for (const QString& key : bsr::BSRLesion::storedKeys()) (void)lesion.value(key);
  for (const auto& marker : {lesion.obliqueRepresentation(), lesion.craniocaudalRepresentation()}) {
    marker->setDrawnRect(marker->frame());
    (void)marker->nipplePoint();
  }
  (void)n2::PropertyList::toXml(lesion.dictionaryRepresentation());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::fuzzing::setUpQuietProcess();
  const auto stored = kit::fuzzing::storedState(data, size);
  if (!stored || stored->root.typeId() != QMetaType::QVariantMap) return 0;
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"), size % 2 == 0);
  const QVariantMap state = stored->root.toMap();
  if (bsr::BSRSavedState::invalidValue(state)) return 0;
  bsr::BSRSavedState::Restored restored = bsr::BSRSavedState::restore(
      state, segments().oblique, segments().craniocaudal, n2::Bundle(), stored->reading);
  bsr::BSRLesionsArrayController list;
  bsr::BSRSavedState::Carried carried;
  // The choices as the window's fields show them: the titles of the positions read.
  bsr::BSRSavedState::Choices choices;
  (void)bsr::BSRSavedState::load(
      restored, list, carried, [&](const bsr::BSRSavedState::Restored& shown) {
        choices = {bsr::BSRChoices::breastDensityKeys().value(shown.breastDensityIndex),
                   bsr::BSRChoices::biradsKeys().value(shown.biradsIndex),
                   shown.followingProcedure.value_or(QString()),
                   shown.conclusion.value_or(QString())};
        return choices;
      });
  for (bsr::BSRLesion* lesion : list.arrangedObjects()) use(*lesion);
  (void)n2::PropertyList::toXml(
      bsr::BSRSavedState::dictionaryRepresentation(list.arrangedObjects(), choices, carried));
  return 0;
}
