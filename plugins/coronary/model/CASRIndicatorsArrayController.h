#pragma once
// The report window's two lists of indicators: lesions and stents, each capped at 20, numbered
// 1..n in list order (renumbered after every removal, a single one included), with the table's
// selection mirrored in the markers' `selected` flags.
//
// The list mechanics (ownership, arranged order, selection, numbering, the cap's alert,
// signals) are the kit's; this class keeps the coronary indicators in them. Signals for the
// window: displayNeeded (the diagram should redraw: after an addition through add, a
// renumbering, a selection, the end of a table edit, and every change of a listed indicator),
// arrangedObjectsChanged, selectionChanged, and indicatorDidChange for each change of a listed
// indicator. The list never calls a view.
//
// Ownership: the list owns its indicators and deletes removed ones after every signal about
// the removal was delivered. Main thread only.

#include <QList>
#include <memory>

#include "CASRIndicator.h"
#include "kit/ArrangedList.h"

namespace casr {

class CASRIndicatorsArrayController : public kit::ArrangedList {
  Q_OBJECT
 public:
  explicit CASRIndicatorsArrayController(QObject* parent = nullptr);
  ~CASRIndicatorsArrayController() override;

  // 20, for both lists; not configurable.
  static int indicatorsCountLimit() { return 20; }
  // The list's name in the capacity alert, in the user-interface language: "indicators" here,
  // "lesions" and "stents" in the subclasses.
  virtual QString indicatorsName() const;

  QList<CASRIndicator*> content() const;
  QList<CASRIndicator*> arrangedObjects() const;
  QList<CASRIndicator*> selectedObjects() const;

  // A new indicator of the list's kind numbered count + 1; the caller owns it, it is not listed.
  std::unique_ptr<CASRIndicator> newObject() const;
  // Adds the indicator at the end and selects it, taking ownership. With 20 listed, the alert
  // "Limited to 20 <name>" / "This version allows to create up to 20 <name>." is shown, the
  // indicator stays with the caller and the answer is false. Does not redraw.
  bool addObject(std::unique_ptr<CASRIndicator>& indicator);
  // The diagram's way to create an indicator: a new one, added unless the list is full, and a
  // redraw. Returns the new indicator; a refused one is handed to `refused` (in no list; the
  // caller owns it) and is returned all the same.
  CASRIndicator* add(std::unique_ptr<CASRIndicator>& refused);
  using kit::ArrangedList::add;  // the add button: a refused indicator is dropped

  // Removes and deletes the listed ones of `indicators`, renumbers the rest, redraws.
  void removeObjects(const QList<CASRIndicator*>& indicators);
  void removeObject(CASRIndicator* indicator) { removeObjects({indicator}); }
  void removeAllObjects() { removeAll(); }

  bool setSelectedObjects(const QList<CASRIndicator*>& indicators);

  // Whether `indicator` is listed here.
  bool contains(const CASRIndicator* indicator) const;

 signals:
  // A listed indicator changed `key` (the indicator is alive during delivery).
  void indicatorDidChange(casr::CASRIndicator* indicator, const QString& key);

 protected:
  // A new, unnumbered indicator of the list's kind.
  virtual std::unique_ptr<CASRIndicator> makeIndicator() const;

 private:
  class Entry;
  std::unique_ptr<kit::ListItem> makeItem() const override;
  void itemInserted(kit::ListItem* item) override;
  QList<kit::ListItem*> itemsOf(const QList<CASRIndicator*>& indicators) const;
  static QList<CASRIndicator*> indicatorsOf(const QList<kit::ListItem*>& items);
};

class CASRLesionsArrayController : public CASRIndicatorsArrayController {
  Q_OBJECT
 public:
  using CASRIndicatorsArrayController::CASRIndicatorsArrayController;
  QString indicatorsName() const override;

 protected:
  std::unique_ptr<CASRIndicator> makeIndicator() const override;
};

class CASRStentsArrayController : public CASRIndicatorsArrayController {
  Q_OBJECT
 public:
  using CASRIndicatorsArrayController::CASRIndicatorsArrayController;
  QString indicatorsName() const override;

 protected:
  std::unique_ptr<CASRIndicator> makeIndicator() const override;
};

}  // namespace casr
