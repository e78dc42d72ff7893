#pragma once
// The lesions of one PI-RADS report window: the kit's arranged list (kit/ArrangedList.h:
// ownership, numbering, arranged order, selection, change signals) with the PI-RADS rules: at
// most 26 lesions (one letter each, A..Z), the "Limited to 26 lesions" alert from the plug-in's
// own table, and each listed lesion's changes passed on as lesionDidChange.
//
// The list never calls a view: the window connects displayNeeded to the map's redraw, and
// lesionDidChange, arrangedObjectsChanged and selectionChanged to its tables. Main thread only.

#include <memory>

#include "PSRBundle.h"
#include "PSRLesion.h"
#include "kit/ArrangedList.h"

namespace psr {

inline constexpr int PSRMaxLesionCount = 26;

class PSRLesionsArrayController : public kit::ArrangedListOf<PSRLesion> {
  Q_OBJECT
 public:
  explicit PSRLesionsArrayController(QObject* parent = nullptr)
      : ArrangedListOf(kit::lesionCap(PSRMaxLesionCount, localizedString), parent) {}

  // The map's way to create a lesion: a new lesion, listed and selected unless the list is
  // full, then displayNeeded. When the cap refused it, it is handed to `refused` (the caller
  // keeps it for its gesture) and is not listed.
  PSRLesion* addLesion(std::unique_ptr<PSRLesion>& refused) { return addNew(refused); }

 signals:
  // A score step, a checked key-value edit or a restored key of a listed lesion.
  void lesionDidChange(psr::PSRLesion* lesion);

 protected:
  void itemInserted(kit::ListItem* item) override;
};

}  // namespace psr
