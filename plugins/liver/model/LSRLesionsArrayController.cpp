/*
 * Sets up the kit's arranged list for lesions: the cap and the texts of its alert, how new lesions
 * are created, the forwarding of each inserted lesion's redraw requests, and a filler that builds
 * a random lesion. addRandom fills in the lesion completely before addObject, so the cap is
 * checked only at the end, and a refused lesion's ownership passes to the caller.
 */
#include "LSRLesionsArrayController.h"

#include <QPainterPath>

#include "LSRBundle.h"
#include "LSRSegment.h"
#include "foundation/Log.h"

namespace lsr {

namespace {

// Bounds the search for a random point inside the segment.
constexpr int kMaxPlacementDraws = 10000;

kit::ArrangedList::Cap lesionCap() {
  kit::ArrangedList::Cap cap;
  cap.maximum = LSRMaxLesionCount;
  cap.messageFormat = QStringLiteral("Limited to %d lesions");
  cap.informativeFormat = QStringLiteral("This version allows to create up to %d lesions.");
  cap.buttonTitle = QStringLiteral("OK");
  // The alert texts are looked up in the plug-in's own table.
  cap.localized = [](const QString& key) { return localizedString(key); };
  return cap;
}

}  // namespace

LSRLesionsArrayController::LSRLesionsArrayController(QObject* parent)
    : kit::ArrangedListOf<LSRLesion>(lesionCap(), parent) {}

LSRLesionsArrayController::~LSRLesionsArrayController() = default;

std::unique_ptr<kit::ListItem> LSRLesionsArrayController::makeItem() const {
  return std::make_unique<LSRLesion>();
}

void LSRLesionsArrayController::itemInserted(kit::ListItem* item) {
  // UniqueConnection keeps a single forwarding per lesion even if itemInserted runs again for the
  // same lesion.
  connect(static_cast<LSRLesion*>(item), &LSRLesion::displayNeeded, this,
          &LSRLesionsArrayController::displayNeeded, Qt::UniqueConnection);
}

LSRLesion* LSRLesionsArrayController::addRandom(const QList<LSRSegment*>& segments,
                                                std::unique_ptr<LSRLesion>& refused,
                                                QRandomGenerator* random) {
  auto r = [random] { return random->generate(); };
  std::unique_ptr<LSRLesion> lesion = newObject();
  for (int c = 0; c < LSRCharacteristicCount; ++c) {
    lesion->setCharacteristic(LSRCharacteristic(c), r() % 2 == 1);
  }
  // r() % 100 is 0..99, so the size runs from 0 to 2.97; for example, 57 gives 1.71 in the unit in
  // force.
  lesion->setSize(float(double(r() % 100) / 100 * 3.0));
  lesion->setIconSize(float(r() % 100));
  lesion->setDiagnostic(qint64(r() % 4));

  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  QStringList words;
  // Word counts and lengths can be 0, so empty words (double spaces) and an empty comment are
  // possible.
  const quint32 wordCount = r() % 30;
  for (quint32 w = 0; w < wordCount; ++w) {
    QString word;
    const quint32 length = r() % 10;
    for (quint32 l = 0; l < length; ++l) word += QLatin1Char(letters[r() % 26]);
    words << word;
  }
  lesion->setDiagnosticComment(words.join(QLatin1Char(' ')));

  if (segments.isEmpty()) {
    N2LogError(QStringLiteral("no diagram segments: the random lesion has no segment"));
  } else {
    LSRSegment* segment = segments.at(int(r() % quint32(segments.size())));
    lesion->setSegment(segment);
    const QRectF box = segment->path().boundingRect();
    // Points lie on a 100 x 100 grid over the bounding box; if none of the draws falls inside, the
    // centre stays (0, 0), which means unplaced.
    for (int draw = 0; draw < kMaxPlacementDraws; ++draw) {
      const QPointF p(box.left() + double(r() % 100) / 100 * box.width(),
                      box.top() + double(r() % 100) / 100 * box.height());
      if (segment->path().contains(p)) {
        lesion->representation()->setCenter(p);
        break;
      }
    }
  }

  // The pointer stays valid either way: the list owns the lesion, or `refused` does.
  LSRLesion* created = lesion.get();
  if (!addObject(lesion)) refused = std::move(lesion);
  // Emitted even when the lesion was refused.
  emit displayNeeded();
  return created;
}

}  // namespace lsr

#include "moc_LSRLesionsArrayController.cpp"
