#pragma once
// The lesions of one report window in table order, with the table's selection. Numbers the
// lesions 1..n (their letters A..Z), refuses more than 26, keeps each ellipse's `selected` flag in
// step with the selection and has the map redrawn after every change.
//
// Content order is the order of addition; the arranged order is the content sorted by the
// table's sort keys (stable, so equal keys keep their content order). Selection indexes refer to
// the arranged order. The list owns its lesions. Main thread only.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace psr {

class PSRLesion;

inline constexpr int PSRMaxLesionCount = 26;

class PSRLesionsArrayController : public QObject {
  Q_OBJECT
 public:
  struct SortKey {
    QString key;  // a key PSRLesion::value() answers ("scorePIRADS", "index", ...)
    bool ascending = true;
  };

  explicit PSRLesionsArrayController(QObject* parent = nullptr);
  ~PSRLesionsArrayController() override;

  // In content order and in arranged (table) order; the list keeps ownership.
  QList<PSRLesion*> content() const;
  QList<PSRLesion*> arrangedObjects() const { return m_arranged; }
  int count() const { return int(m_arranged.size()); }

  // A new lesion numbered next (arranged count + 1); the caller owns it, it is not listed yet.
  std::unique_ptr<PSRLesion> newObject() const;

  // Adds `lesion` at the end and selects it, taking ownership (`lesion` becomes null). With 26
  // lesions listed it shows the "Limited to 26 lesions" alert instead, leaves `lesion` with the
  // caller and returns false. Does not renumber and does not redraw.
  bool addObject(std::unique_ptr<PSRLesion>& lesion);

  // The add button: a new lesion, added unless the list is full; redraws the map.
  void add();
  // The map's way to create a lesion: as add(), returning the new lesion. When the cap refused it,
  // the lesion is handed to `refused` (the caller keeps it for its gesture) and is not listed.
  PSRLesion* addLesion(std::unique_ptr<PSRLesion>& refused);

  // Restores a saved list: adds the lesions in order (each one beyond 26 brings the alert and is
  // dropped). Stored numbers are kept when they are exactly 1..n; otherwise (duplicates, gaps,
  // 0 or numbers beyond n) the list is renumbered in order, with a log line.
  void restoreObjects(std::vector<std::unique_ptr<PSRLesion>> lesions);

  // The remove button: removes the selected lesions.
  void remove();
  // Removes (and deletes) the lesions, then renumbers the rest and redraws. A single removal
  // renumbers too, so letters never repeat.
  void removeObjects(const QList<PSRLesion*>& lesions);
  void removeObject(PSRLesion* lesion) { removeObjects({lesion}); }
  void removeAllObjects() { removeObjects(content()); }

  // Numbers the arranged lesions 1, 2, 3 ... in arranged order, then redraws the map.
  void updateIndexes();

  // An edit in the table ended: redraws the map.
  void objectDidEndEditing();

  // Selection, as indexes into the arranged lesions; out-of-range indexes are dropped.
  QSet<int> selectionIndexes() const { return m_selection; }
  // Marks each lesion's ellipse selected by `indexes`, redraws the map, selects. Returns true.
  bool setSelectionIndexes(const QSet<int>& indexes);
  QList<PSRLesion*> selectedObjects() const;
  bool setSelectedObjects(const QList<PSRLesion*>& lesions);

  // Table sorting: changes the arranged order, never the numbers.
  QList<SortKey> sortKeys() const { return m_sortKeys; }
  void setSortKeys(const QList<SortKey>& keys);
  // Sorts again (after a lesion's sort value changed).
  void rearrangeObjects();

 signals:
  // The arranged lesions changed (added, removed, re-sorted).
  void arrangedObjectsChanged();
  void selectionChanged();

 private:
  void rearrange();
  void applySelection(const QSet<int>& indexes);

  std::vector<std::unique_ptr<PSRLesion>> m_content;
  QList<PSRLesion*> m_arranged;
  QSet<int> m_selection;
  QList<SortKey> m_sortKeys;
};

}  // namespace psr
