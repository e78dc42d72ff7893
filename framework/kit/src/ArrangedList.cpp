/*
 * Keeps owned items, a sorted view of them and a selection, with a cap on how many there may be.
 * m_content owns the items in insertion order; rearrange() rebuilds m_arranged from it and sorts
 * it by m_sortKeys. m_selection holds indexes into m_arranged, so each step that reorders the view
 * first takes the selected items and then selects them again at their new indexes. An add over the
 * cap shows a warning alert instead of adding.
 */
#include "kit/ArrangedList.h"

#include <algorithm>

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "kit/Format.h"

namespace kit {

ListItem::~ListItem() = default;

ArrangedList::ArrangedList(Cap cap, QObject* parent) : QObject(parent), m_cap(std::move(cap)) {}

ArrangedList::~ArrangedList() = default;

// The texts keep their %d for fillFormat. `localized`, if set, translates each text before the
// number goes in.
ArrangedList::Cap lesionCap(int maximum, std::function<QString(const QString&)> localized) {
  ArrangedList::Cap cap;
  cap.maximum = maximum;
  cap.messageFormat = QStringLiteral("Limited to %d lesions");
  cap.informativeFormat = QStringLiteral("This version allows to create up to %d lesions.");
  cap.buttonTitle = QStringLiteral("OK");
  cap.localized = std::move(localized);
  return cap;
}

QList<ListItem*> ArrangedList::contentItems() const {
  QList<ListItem*> items;
  items.reserve(qsizetype(m_content.size()));
  for (const auto& item : m_content) items.append(item.get());
  return items;
}

void ArrangedList::itemInserted(ListItem*) {}

// Translates first and fills after, so a translation keeps its placeholder; with maximum 50 the
// message reads "Limited to 50 lesions".
void ArrangedList::alertCapReached() {
  auto text = [this](const QString& format) {
    return fillFormat(m_cap.localized ? m_cap.localized(format) : format, {qint64(m_cap.maximum)});
  };
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText = text(m_cap.messageFormat);
  alert.informativeText = text(m_cap.informativeFormat);
  alert.buttons = {m_cap.localized ? m_cap.localized(m_cap.buttonTitle) : m_cap.buttonTitle};
  n2::userInteraction().runAlert(alert);
}

// Takes `item` only on success; when it is null or the cap is reached, the caller still owns it. A
// new item is rearranged into place and becomes the only selection.
bool ArrangedList::addItem(std::unique_ptr<ListItem>& item) {
  if (!item) return false;
  if (count() >= m_cap.maximum) {
    alertCapReached();
    return false;
  }
  ListItem* added = item.get();
  m_content.push_back(std::move(item));
  itemInserted(added);
  rearrange();
  // Inserted items are selected, and their drawings follow the selection.
  applySelection({int(m_arranged.indexOf(added))});
  emit arrangedObjectsChanged();
  return true;
}

// Numbers the new item one past the current count. The pointer is taken before addItem, and a
// refused item is moved into `refused`, so its lifetime is the caller's.
ListItem* ArrangedList::addNewItem(std::unique_ptr<ListItem>& refused) {
  std::unique_ptr<ListItem> item = makeItem();
  item->setIndex(quint64(count()) + 1);
  ListItem* created = item.get();
  if (!addItem(item)) refused = std::move(item);
  emit displayNeeded();
  return created;
}

void ArrangedList::add() {
  std::unique_ptr<ListItem> refused;
  addNewItem(refused);
}

int ArrangedList::restoreItems(std::vector<std::unique_ptr<ListItem>> items) {
  // All at once: one arrangement, one change signal and at most one alert, however long the
  // stored list is.
  ListItem* last = nullptr;
  int refused = 0;
  for (auto& item : items) {
    if (!item) continue;
    if (int(m_content.size()) >= m_cap.maximum) {
      ++refused;  // dropped with `items`
      continue;
    }
    last = item.get();
    m_content.push_back(std::move(item));
    itemInserted(last);
  }
  if (last) {
    rearrange();
    applySelection({int(m_arranged.indexOf(last))});
    emit arrangedObjectsChanged();
  }
  if (refused > 0) {
    N2LogError(QStringLiteral("%1 stored item(s) beyond the limit of %2 not restored")
                   .arg(QString::number(refused), QString::number(m_cap.maximum)));
    alertCapReached();
  }

  // The stored numbers must be exactly 1..count, each once. For two items, 1, 2, 2 fails and so
  // does 1, 3; updateIndexes then numbers them along m_arranged.
  QSet<quint64> seen;
  bool exact = true;
  for (const ListItem* item : m_arranged) {
    const quint64 index = item->index();
    if (index < 1 || index > quint64(count()) || seen.contains(index)) exact = false;
    seen.insert(index);
  }
  if (!exact) {
    N2LogError(
        QStringLiteral("stored numbers are not 1..%1; renumbered in stored order").arg(count()));
    updateIndexes();
  }
  return refused;
}

void ArrangedList::remove() {
  removeItems(selectedItems());
}

// Pointers not in m_content are skipped. Removed items are kept alive in `removed` while
// m_arranged still points at them, until rearrange() replaces it.
void ArrangedList::removeItems(const QList<ListItem*>& items) {
  QList<ListItem*> stillSelected = selectedItems();
  std::vector<std::unique_ptr<ListItem>> removed;
  for (ListItem* item : items) {
    auto it = std::find_if(m_content.begin(), m_content.end(),
                           [item](const auto& owned) { return owned.get() == item; });
    if (it == m_content.end()) continue;
    stillSelected.removeAll(item);
    removed.push_back(std::move(*it));
    m_content.erase(it);
  }
  if (!removed.empty()) {
    rearrange();
    QSet<int> selection;
    // Only what the user had selected stays selected: a neighbour never inherits the selection,
    // or the next Delete would remove an item nobody picked.
    for (ListItem* item : stillSelected) selection.insert(int(m_arranged.indexOf(item)));
    applySelection(selection);
    emit arrangedObjectsChanged();
  }
  // Runs even when nothing was removed, so the numbers are again 1..n in arranged order and a
  // redraw is asked for.
  updateIndexes();
  // The removed items go last, after everyone has let go of them.
  removed.clear();
}

void ArrangedList::updateIndexes() {
  quint64 index = 1;
  for (ListItem* item : m_arranged) item->setIndex(index++);
  emit displayNeeded();
}

void ArrangedList::objectDidEndEditing() {
  emit displayNeeded();
}

bool ArrangedList::setSelectionIndexes(const QSet<int>& indexes) {
  applySelection(indexes);
  emit displayNeeded();
  return true;
}

QList<ListItem*> ArrangedList::selectedItems() const {
  QList<ListItem*> selected;
  for (int i = 0; i < count(); ++i)
    if (m_selection.contains(i)) selected.append(m_arranged[i]);
  return selected;
}

bool ArrangedList::setSelectedItems(const QList<ListItem*>& items) {
  QSet<int> indexes;
  for (ListItem* item : items) {
    const qsizetype i = m_arranged.indexOf(item);
    if (i >= 0) indexes.insert(int(i));
  }
  return setSelectionIndexes(indexes);
}

void ArrangedList::setSortKeys(const QList<SortKey>& keys) {
  m_sortKeys = keys;
  rearrangeObjects();
}

// Holds items, not indexes, so the same items stay selected wherever the sort moves them.
void ArrangedList::rearrangeObjects() {
  const QList<ListItem*> selected = selectedItems();
  rearrange();
  QSet<int> selection;
  for (ListItem* item : selected) selection.insert(int(m_arranged.indexOf(item)));
  applySelection(selection);
  emit arrangedObjectsChanged();
}

void ArrangedList::rearrange() {
  m_arranged = contentItems();
  if (m_sortKeys.isEmpty()) return;
  // The sort is stable, so items equal under every key keep insertion order. Keys are tried in
  // turn, and a pair that compares equal or unordered falls to the next key. For example, with one
  // key descending, sizes 3, 5 become 5, 3.
  std::stable_sort(m_arranged.begin(), m_arranged.end(), [this](ListItem* a, ListItem* b) {
    for (const SortKey& sortKey : m_sortKeys) {
      const QPartialOrdering order =
          QVariant::compare(a->sortValue(sortKey.key), b->sortValue(sortKey.key));
      if (order == QPartialOrdering::Less) return sortKey.ascending;
      if (order == QPartialOrdering::Greater) return !sortKey.ascending;
    }
    return false;
  });
}

// Drops indexes outside 0..count()-1, such as the -1 that indexOf gives for an item not in the
// view. Sets each item's own flag, and signals only when the set really changed.
void ArrangedList::applySelection(const QSet<int>& indexes) {
  QSet<int> valid;
  for (int i : indexes)
    if (i >= 0 && i < count()) valid.insert(i);
  for (int i = 0; i < count(); ++i) m_arranged[i]->setSelected(valid.contains(i));
  const bool changed = valid != m_selection;
  m_selection = valid;
  if (changed) emit selectionChanged();
}

}  // namespace kit

#include "kit/moc_ArrangedList.cpp"
