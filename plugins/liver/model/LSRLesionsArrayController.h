#pragma once
// The lesions of the liver report window: the kit's arranged list (kit/ArrangedList.h:
// ownership, numbering 1..n and renumbering after every removal, arranged order, selection
// marked on the icons, change signals) with the liver's rules: at most 99 lesions, the "Limited
// to 99 lesions" alert from the plug-in's own table, each listed lesion's redraw requests
// passed on as displayNeeded, and a developer aid that adds a lesion with random contents.
//
// The list never calls a view: the window connects displayNeeded to the 2D diagram's redraw and
// the other signals to its table. Main thread only.

#include <QList>
#include <QRandomGenerator>
#include <memory>

#include "LSRLesion.h"
#include "kit/ArrangedList.h"

namespace lsr {

class LSRSegment;

inline constexpr int LSRMaxLesionCount = 99;

class LSRLesionsArrayController : public kit::ArrangedListOf<LSRLesion> {
  Q_OBJECT
 public:
  explicit LSRLesionsArrayController(QObject* parent = nullptr);
  ~LSRLesionsArrayController() override;

  // The diagram's way to create a lesion: a new lesion numbered count + 1, listed and selected
  // unless the list is full (then the capacity alert), then displayNeeded. Returns the lesion in
  // either case; a refused one is handed to `refused`, numbered 100 and in no list.
  LSRLesion* add(std::unique_ptr<LSRLesion>& refused) { return addNew(refused); }
  using kit::ArrangedList::add;

  // The developer aid: a new lesion with random flags, size (0 to 2.97 in the unit in force),
  // icon size (0 to 99), diagnostic and comment (up to 29 words of up to 9 letters), in a
  // segment drawn from `segments` with its icon at a random point inside it, added as any other
  // (the cap applies), then displayNeeded. A point is drawn at most 10,000 times; when none
  // falls inside, the icon stays unplaced (the diagram centres it in its segment). Without
  // segments the lesion has none. Returns the lesion; a refused one is handed to `refused`.
  LSRLesion* addRandom(const QList<LSRSegment*>& segments, std::unique_ptr<LSRLesion>& refused,
                       QRandomGenerator* random = QRandomGenerator::global());

 protected:
  std::unique_ptr<kit::ListItem> makeItem() const override;
  void itemInserted(kit::ListItem* item) override;
};

}  // namespace lsr
