#pragma once
// The list of findings of a report window (lesions, nodules, stents...) with the mechanics every
// diagram plug-in shares: ownership, numbering, a cap with its alert, the table's arranged
// (sorted) order and selection, and change signals.
//
// Orders. Content order is the order of addition; the arranged order is the content sorted by
// the table's sort keys (stable: equal keys keep their content order; no keys: content order).
// Selection indexes refer to the arranged order.
//
// Numbers. A new item is numbered count + 1. After every removal the remaining items are
// numbered 1..n in arranged order, so numbers (and the letters a plug-in derives from them)
// never repeat or leave gaps. A restored list keeps its stored numbers when they are exactly
// 1..n, otherwise it is renumbered in stored order (logged).
//
// Cap. With `Cap::maximum` items listed an addition is refused and the user is told through the
// alert interface (n2::userInteraction), with the plug-in's own texts: the cap's formats looked
// up through `Cap::localized` at alert time and filled with the maximum ("%d", kit/Format.h).
//
// Signals, for the window to connect: arrangedObjectsChanged (added, removed, re-sorted),
// selectionChanged, displayNeeded (the diagram should redraw: after an addition through
// addNew, a renumbering, the end of a table edit, a selection set by the table). The list never
// calls a view.
//
// Ownership: the list owns listed items and deletes removed ones after every signal about the
// removal was delivered. Items are of the plug-in's type through ArrangedListOf<T>. Main thread
// only.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/Log.h"

namespace kit {

// What the list needs of an item.
class ListItem {
 public:
  virtual ~ListItem();
  // The item's number, 1..n while listed.
  virtual quint64 index() const = 0;
  virtual void setIndex(quint64 index) = 0;
  // The value sorted on for `key` (compared with QVariant::compare; an invalid value for an
  // unknown key compares as unordered, which keeps the order).
  virtual QVariant sortValue(const QString& key) const = 0;
  // The list's selection, for the item's drawing.
  virtual void setSelected(bool selected) = 0;
};

class ArrangedList : public QObject {
  Q_OBJECT
 public:
  struct SortKey {
    QString key;
    bool ascending = true;
  };
  struct Cap {
    int maximum = std::numeric_limits<int>::max();
    // User-interface formats of the alert (keys of the plug-in's table), "%d" for the maximum.
    QString messageFormat;
    QString informativeFormat;
    QString buttonTitle = QStringLiteral("OK");
    // The plug-in's user-interface lookup; null: the formats are used as written.
    std::function<QString(const QString&)> localized;
  };

  explicit ArrangedList(Cap cap, QObject* parent = nullptr);
  ~ArrangedList() override;

  const Cap& cap() const { return m_cap; }
  int count() const { return int(m_arranged.size()); }
  QList<ListItem*> contentItems() const;
  QList<ListItem*> arrangedItems() const { return m_arranged; }

  // Adds `item` at the end of the content and selects it, taking ownership (`item` becomes
  // null). With the cap reached it shows the alert instead, leaves `item` with the caller and
  // returns false. Does not renumber; emits arrangedObjectsChanged, not displayNeeded.
  bool addItem(std::unique_ptr<ListItem>& item);
  // A new item (makeItem, numbered count + 1) added as addItem does; emits displayNeeded.
  // Returns the new item; when the cap refused it, it is handed to `refused` and not listed.
  ListItem* addNewItem(std::unique_ptr<ListItem>& refused);
  // The add button: addNewItem, the refused item dropped.
  void add();
  // Restores a saved list: adds the items in order with one arrangement and one change signal;
  // those beyond the cap are dropped with one log line and one alert. Then keeps or renumbers
  // the stored numbers (see above). Returns how many were dropped (the last ones).
  int restoreItems(std::vector<std::unique_ptr<ListItem>> items);
  // The cap's alert, as an addition past the cap shows it: for a restore whose reader left the
  // stored items past the cap out before listing any.
  void alertCapReached();

  // Removes (and deletes) the listed ones of `items`, renumbers, emits displayNeeded. The
  // selection keeps the selected items that remain and nothing else: no item becomes selected
  // by a removal.
  void removeItems(const QList<ListItem*>& items);
  // The remove button: the selected items.
  void remove();
  void removeAll() { removeItems(contentItems()); }

  // Numbers the arranged items 1, 2, 3 ... in arranged order; emits displayNeeded.
  void updateIndexes();
  // A table edit ended: emits displayNeeded.
  void objectDidEndEditing();

  // Selection, as indexes into the arranged items; out-of-range indexes are dropped. Setting it
  // marks each item, emits selectionChanged when it changed and displayNeeded. Returns true.
  QSet<int> selectionIndexes() const { return m_selection; }
  bool setSelectionIndexes(const QSet<int>& indexes);
  QList<ListItem*> selectedItems() const;
  bool setSelectedItems(const QList<ListItem*>& items);

  // Table sorting: changes the arranged order, never the numbers; the selected items stay
  // selected.
  QList<SortKey> sortKeys() const { return m_sortKeys; }
  void setSortKeys(const QList<SortKey>& keys);
  // Sorts again (after an item's sort value changed).
  void rearrangeObjects();

 signals:
  void arrangedObjectsChanged();
  void selectionChanged();
  void displayNeeded();

 protected:
  // A new, unlisted item of the plug-in's type (its number is set by the list).
  virtual std::unique_ptr<ListItem> makeItem() const = 0;
  // The list has just taken ownership of `item` (to follow its own signals).
  virtual void itemInserted(ListItem* item);

 private:
  void rearrange();
  void applySelection(const QSet<int>& indexes);

  Cap m_cap;
  std::vector<std::unique_ptr<ListItem>> m_content;
  QList<ListItem*> m_arranged;
  QSet<int> m_selection;
  QList<SortKey> m_sortKeys;
};

// The lesion cap of the diagram plug-ins: at most `maximum`, the alert "Limited to %d lesions"
// / "This version allows to create up to %d lesions." / "OK" looked up through `localized`.
ArrangedList::Cap lesionCap(int maximum, std::function<QString(const QString&)> localized);

// The list with the plug-in's item type T (a ListItem). Typed views of the same operations.
template <class T>
class ArrangedListOf : public ArrangedList {
 public:
  using ArrangedList::ArrangedList;

  QList<T*> content() const { return typed(contentItems()); }
  QList<T*> arrangedObjects() const { return typed(arrangedItems()); }
  QList<T*> selectedObjects() const { return typed(selectedItems()); }

  // A new item numbered count + 1; the caller owns it, it is not listed yet.
  std::unique_ptr<T> newObject() const {
    std::unique_ptr<ListItem> item = makeItem();
    item->setIndex(quint64(count()) + 1);
    return std::unique_ptr<T>(static_cast<T*>(item.release()));
  }
  bool addObject(std::unique_ptr<T>& object) {
    std::unique_ptr<ListItem> item(object.release());
    const bool added = addItem(item);
    object.reset(static_cast<T*>(item.release()));
    return added;
  }
  T* addNew(std::unique_ptr<T>& refused) {
    std::unique_ptr<ListItem> item;
    ListItem* created = addNewItem(item);
    refused.reset(static_cast<T*>(item.release()));
    return static_cast<T*>(created);
  }
  int restoreObjects(std::vector<std::unique_ptr<T>> objects) {
    std::vector<std::unique_ptr<ListItem>> items;
    for (auto& object : objects) items.emplace_back(object.release());
    return restoreItems(std::move(items));
  }
  void removeObjects(const QList<T*>& objects) { removeItems(untyped(objects)); }
  void removeObject(T* object) { removeItems({object}); }
  void removeAllObjects() { removeAll(); }
  bool setSelectedObjects(const QList<T*>& objects) { return setSelectedItems(untyped(objects)); }

 protected:
  // A new, unlisted T; a plug-in whose items need more than default construction overrides it.
  std::unique_ptr<ListItem> makeItem() const override { return std::make_unique<T>(); }

 private:
  static QList<T*> typed(const QList<ListItem*>& items) {
    QList<T*> out;
    out.reserve(items.size());
    for (ListItem* item : items) out.append(static_cast<T*>(item));
    return out;
  }
  static QList<ListItem*> untyped(const QList<T*>& objects) {
    return QList<ListItem*>(objects.begin(), objects.end());
  }
};

// A saved state's findings (`restored`, in stored order) added to `list` one by one; at the
// first one the cap refuses, the user gets the cap's alert once and that one and all after it
// are kept in their stored form in front of `carried` (written back unchanged with the next
// save), logged as "<who>: N saved <noun> beyond <maximum> not restored" and told to the user in
// `notRead` ("N <noun> past the limit of <maximum>"). The list is numbered 1..n afterwards.
// T has dictionaryRepresentation().
template <class T>
void addRestoredFindings(ArrangedListOf<T>& list, std::vector<std::unique_ptr<T>>& restored,
                         QVariantList& carried, QStringList& notRead, const QString& who,
                         const QString& noun, int maximum) {
  int refused = 0;
  QVariantList pastTheCap;
  for (std::unique_ptr<T>& finding : restored) {
    if (refused == 0 && list.addObject(finding)) continue;
    ++refused;
    pastTheCap.append(finding->dictionaryRepresentation());
  }
  carried = pastTheCap + carried;
  if (refused > 0) {
    N2LogError(QStringLiteral("%1: %2 saved %3 beyond %4 not restored")
                   .arg(who)
                   .arg(refused)
                   .arg(noun)
                   .arg(maximum));
    notRead << QStringLiteral("%1 %2 past the limit of %3").arg(refused).arg(noun).arg(maximum);
  }
  list.updateIndexes();
}

}  // namespace kit
