/*
 * Passes each listed lesion's field changes on as lesionDidChange, and builds lesions with random
 * contents for filling the list. The connection is made when the arranged list inserts an item,
 * and it ends when the list deletes the lesion.
 */
#include "BSRLesionsArrayController.h"

#include <QStringList>

namespace bsr {

namespace {

QString randomWords(QRandomGenerator& random) {
  QStringList words;
  // bounded(1, 8) gives 1 to 7 words, and the inner bounded(2, 10) gives 2 to 9 letters, each from
  // a to z.
  const int count = random.bounded(1, 8);
  for (int w = 0; w < count; ++w) {
    QString word;
    const int letters = random.bounded(2, 10);
    for (int l = 0; l < letters; ++l) word += QChar(u'a' + random.bounded(26));
    words << word;
  }
  return words.join(QLatin1Char(' '));
}

}  // namespace

void BSRLesionsArrayController::itemInserted(kit::ListItem* item) {
  // The static_cast relies on this list holding only BSRLesion items.
  auto* lesion = static_cast<BSRLesion*>(item);
  // Listed once: the list deletes a lesion it removes, and with it the connection.
  connect(lesion, &BSRLesion::valueChanged, this,
          [this, lesion](const QString& key) { emit lesionDidChange(lesion, key); });
}

std::unique_ptr<BSRLesion> BSRLesionsArrayController::newRandomObject(
    QRandomGenerator& random) const {
  std::unique_ptr<BSRLesion> lesion = newObject();
  // Goes through the setters, which announce their keys, but the lesion is not listed yet, so no
  // lesionDidChange follows.
  lesion->setType(random.bounded(BSRLesion::kTypeCount));
  lesion->setCharacterization(random.bounded(BSRLesion::kCharacterizationCount));
  // bounded(10.0) returns a value in [0, 10), cast to float.
  lesion->setSize(float(random.bounded(10.0)));
  lesion->setNippleDistance(float(random.bounded(10.0)));
  lesion->setComment(randomWords(random));
  return lesion;
}

void BSRLesionsArrayController::addRandom(QRandomGenerator& random) {
  std::unique_ptr<BSRLesion> lesion = newRandomObject(random);
  addObject(lesion);
  // displayNeeded is emitted after addObject however the list handled the lesion.
  emit displayNeeded();
}

}  // namespace bsr

#include "moc_BSRLesionsArrayController.cpp"
