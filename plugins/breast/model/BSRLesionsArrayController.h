#pragma once
// The lesions of one BI-RADS report window: the kit's arranged list (kit/ArrangedList.h:
// ownership, numbering with renumbering after every removal, arranged order, selection, change
// signals) with the BI-RADS rules: at most 99 lesions, the "Limited to 99 lesions" alert from the
// plug-in's own table, and each listed lesion's changes passed on as lesionDidChange.
//
// The list never calls a view: the window connects displayNeeded to the diagram's redraw, and
// lesionDidChange, arrangedObjectsChanged and selectionChanged to its table. Main thread only.

#include <QRandomGenerator>
#include <memory>

#include "BSRBundle.h"
#include "BSRLesion.h"
#include "kit/ArrangedList.h"

namespace bsr {

inline constexpr int BSRMaxLesionCount = 99;

class BSRLesionsArrayController : public kit::ArrangedListOf<BSRLesion> {
  Q_OBJECT
 public:
  explicit BSRLesionsArrayController(QObject* parent = nullptr)
      : ArrangedListOf(kit::lesionCap(BSRMaxLesionCount, localizedString), parent) {}

  // The diagram's way to create a lesion: a new lesion numbered count + 1, listed and selected
  // unless the list is full, then displayNeeded. The lesion is returned either way; when the
  // cap refused it, it is handed to `refused` (the diagram keeps it for its gesture) and is not
  // listed.
  BSRLesion* addLesion(std::unique_ptr<BSRLesion>& refused) { return addNew(refused); }

  // A developer aid for filling the list: a lesion numbered count + 1 with a random type and
  // characterization, a size and a nipple distance below 10, and a comment of a few random
  // lower-case words. addRandom lists one as add does.
  std::unique_ptr<BSRLesion> newRandomObject(QRandomGenerator& random) const;
  void addRandom(QRandomGenerator& random);

 signals:
  // A listed lesion's field changed (`key` as BSRLesion::valueChanged names it).
  void lesionDidChange(bsr::BSRLesion* lesion, const QString& key);

 protected:
  void itemInserted(kit::ListItem* item) override;
};

}  // namespace bsr
