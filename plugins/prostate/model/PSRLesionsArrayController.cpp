#include "PSRLesionsArrayController.h"

#include <algorithm>

#include "PSRBundle.h"
#include "PSRLesion.h"
#include "PSRMapAccess.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "kit/Format.h"

namespace psr {

PSRLesionsArrayController::PSRLesionsArrayController(QObject* parent) : QObject(parent) {}

PSRLesionsArrayController::~PSRLesionsArrayController() = default;

QList<PSRLesion*> PSRLesionsArrayController::content() const {
  QList<PSRLesion*> lesions;
  for (const auto& lesion : m_content) lesions.append(lesion.get());
  return lesions;
}

std::unique_ptr<PSRLesion> PSRLesionsArrayController::newObject() const {
  auto lesion = std::make_unique<PSRLesion>();
  lesion->setIndex(quint64(count()) + 1);
  return lesion;
}

bool PSRLesionsArrayController::addObject(std::unique_ptr<PSRLesion>& lesion) {
  if (!lesion) return false;
  if (count() >= PSRMaxLesionCount) {
    n2::Alert alert;
    alert.style = n2::AlertStyle::Warning;
    alert.messageText = kit::fillFormat(localizedString(QStringLiteral("Limited to %d lesions")),
                                        {PSRMaxLesionCount});
    alert.informativeText = kit::fillFormat(
        localizedString(QStringLiteral("This version allows to create up to %d lesions.")),
        {PSRMaxLesionCount});
    alert.buttons = {localizedString(QStringLiteral("OK"))};
    n2::userInteraction().runAlert(alert);
    return false;
  }
  PSRLesion* added = lesion.get();
  m_content.push_back(std::move(lesion));
  rearrange();
  // Inserted objects are selected, and the ellipses follow the selection.
  applySelection({int(m_arranged.indexOf(added))});
  emit arrangedObjectsChanged();
  return true;
}

void PSRLesionsArrayController::add() {
  std::unique_ptr<PSRLesion> refused;
  addLesion(refused);
}

PSRLesion* PSRLesionsArrayController::addLesion(std::unique_ptr<PSRLesion>& refused) {
  std::unique_ptr<PSRLesion> lesion = newObject();
  PSRLesion* created = lesion.get();
  if (!addObject(lesion)) refused = std::move(lesion);
  PSRMapAccess::refreshCurrent();
  return created;
}

void PSRLesionsArrayController::restoreObjects(std::vector<std::unique_ptr<PSRLesion>> lesions) {
  for (auto& lesion : lesions) addObject(lesion);  // refused ones are dropped with `lesions`

  QSet<quint64> seen;
  bool exact = true;
  for (PSRLesion* lesion : m_arranged) {
    const quint64 index = lesion->index();
    if (index < 1 || index > quint64(count()) || seen.contains(index)) exact = false;
    seen.insert(index);
  }
  if (!exact) {
    N2LogError(QStringLiteral("PSRLesionsArrayController: stored lesion numbers are not 1..%1; "
                              "renumbered in stored order")
                   .arg(count()));
    updateIndexes();
  }
}

void PSRLesionsArrayController::remove() {
  removeObjects(selectedObjects());
}

void PSRLesionsArrayController::removeObjects(const QList<PSRLesion*>& lesions) {
  int firstRemoved = -1;
  QList<PSRLesion*> stillSelected = selectedObjects();
  std::vector<std::unique_ptr<PSRLesion>> removed;
  for (PSRLesion* lesion : lesions) {
    auto it = std::find_if(m_content.begin(), m_content.end(),
                           [lesion](const auto& owned) { return owned.get() == lesion; });
    if (it == m_content.end()) continue;
    const int position = int(m_arranged.indexOf(lesion));
    if (firstRemoved < 0 || position < firstRemoved) firstRemoved = position;
    stillSelected.removeAll(lesion);
    removed.push_back(std::move(*it));
    m_content.erase(it);
  }
  if (!removed.empty()) {
    rearrange();
    QSet<int> selection;
    for (PSRLesion* lesion : stillSelected) selection.insert(int(m_arranged.indexOf(lesion)));
    // Like the table, keep a selection when lesions remain: the one now at the removed place.
    if (selection.isEmpty() && count() > 0) selection.insert(std::min(firstRemoved, count() - 1));
    applySelection(selection);
    emit arrangedObjectsChanged();
  }
  updateIndexes();
  // The removed lesions go last, after everyone has let go of them.
  removed.clear();
}

void PSRLesionsArrayController::updateIndexes() {
  quint64 index = 1;
  for (PSRLesion* lesion : m_arranged) lesion->setIndex(index++);
  PSRMapAccess::refreshCurrent();
}

void PSRLesionsArrayController::objectDidEndEditing() {
  PSRMapAccess::refreshCurrent();
}

bool PSRLesionsArrayController::setSelectionIndexes(const QSet<int>& indexes) {
  applySelection(indexes);
  PSRMapAccess::refreshCurrent();
  return true;
}

QList<PSRLesion*> PSRLesionsArrayController::selectedObjects() const {
  QList<PSRLesion*> selected;
  for (int i = 0; i < count(); ++i)
    if (m_selection.contains(i)) selected.append(m_arranged[i]);
  return selected;
}

bool PSRLesionsArrayController::setSelectedObjects(const QList<PSRLesion*>& lesions) {
  QSet<int> indexes;
  for (PSRLesion* lesion : lesions) {
    const qsizetype i = m_arranged.indexOf(lesion);
    if (i >= 0) indexes.insert(int(i));
  }
  return setSelectionIndexes(indexes);
}

void PSRLesionsArrayController::setSortKeys(const QList<SortKey>& keys) {
  m_sortKeys = keys;
  rearrangeObjects();
}

void PSRLesionsArrayController::rearrangeObjects() {
  const QList<PSRLesion*> selected = selectedObjects();
  rearrange();
  QSet<int> selection;
  for (PSRLesion* lesion : selected) selection.insert(int(m_arranged.indexOf(lesion)));
  applySelection(selection);
  emit arrangedObjectsChanged();
}

void PSRLesionsArrayController::rearrange() {
  m_arranged = content();
  if (m_sortKeys.isEmpty()) return;
  std::stable_sort(m_arranged.begin(), m_arranged.end(), [this](PSRLesion* a, PSRLesion* b) {
    for (const SortKey& sortKey : m_sortKeys) {
      const QPartialOrdering order =
          QVariant::compare(a->value(sortKey.key), b->value(sortKey.key));
      if (order == QPartialOrdering::Less) return sortKey.ascending;
      if (order == QPartialOrdering::Greater) return !sortKey.ascending;
    }
    return false;
  });
}

void PSRLesionsArrayController::applySelection(const QSet<int>& indexes) {
  QSet<int> valid;
  for (int i : indexes)
    if (i >= 0 && i < count()) valid.insert(i);
  for (int i = 0; i < count(); ++i) m_arranged[i]->representation()->setSelected(valid.contains(i));
  const bool changed = valid != m_selection;
  m_selection = valid;
  if (changed) emit selectionChanged();
}

}  // namespace psr
