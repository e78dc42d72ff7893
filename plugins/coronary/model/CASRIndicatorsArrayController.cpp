/*
 * Adapts the generic arranged list to indicators. Each list item is an Entry that owns one
 * indicator, and the controller converts between items and indicator pointers for the content,
 * arranged and selected views. Subclasses choose the kind of indicator made and the plural word
 * used in the limit message. Every inserted item has its indicator's valueChanged relayed as
 * indicatorDidChange followed by displayNeeded. Adding passes ownership in through a unique_ptr
 * reference and hands a refused indicator back through it.
 */
#include "CASRIndicatorsArrayController.h"

#include <algorithm>

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRTexts.h"
#include "kit/Format.h"

namespace casr {

// A listed indicator as the kit's list holds it. The indicator's number is signed (-1 while
// unlisted); listed, it is 1..n.
class CASRIndicatorsArrayController::Entry : public kit::ListItem {
 public:
  explicit Entry(std::unique_ptr<CASRIndicator> indicator) : indicator(std::move(indicator)) {}

  // An unlisted −1 is clamped to 0, so the unsigned number the list reads never wraps.
  quint64 index() const override { return quint64(std::max(0, indicator->index())); }
  // Renumbering goes through setIndex, which emits valueChanged("index") when the number changes;
  // itemInserted relays that signal.
  void setIndex(quint64 index) override { indicator->setIndex(int(index)); }
  void setSelected(bool selected) override {
    if (CASRIndicatorRepresentation* marker = indicator->representation())
      marker->setSelected(selected);
  }
  QVariant sortValue(const QString& key) const override {
    if (key == QLatin1String("index")) return indicator->index();
    // Segments sort by their name read as an integer. A missing segment, or a name that is not a
    // number, sorts as 0.
    if (key == QLatin1String("segment"))
      return indicator->segment() ? indicator->segment()->name().toInt() : 0;
    // The type, stenosis and length keys apply only to lesions; any other key or kind returns an
    // invalid QVariant.
    if (auto* lesion = qobject_cast<CASRLesion*>(indicator.get())) {
      if (key == QLatin1String("type")) return lesion->type();
      if (key == QLatin1String("stenosis")) return lesion->stenosis();
      if (key == QLatin1String("length")) return double(lesion->length());
    }
    return {};
  }

  std::unique_ptr<CASRIndicator> indicator;
};

namespace {

kit::ArrangedList::Cap capOf(const CASRIndicatorsArrayController* list) {
  kit::ArrangedList::Cap cap;
  // The lambda below stores only the pointer and calls indicatorsName() when it runs. Because that
  // function is virtual, a call made after construction gets the subclass's word.
  cap.maximum = CASRIndicatorsArrayController::indicatorsCountLimit();
  cap.messageFormat = QStringLiteral("Limited to %d %@");
  cap.informativeFormat = QStringLiteral("This version allows to create up to %d %@.");
  cap.buttonTitle = QStringLiteral("OK");
  // The list fills "%d" with the limit; the list's name goes into "%@" first. The name is
  // inserted as a value, and the limit's "%d" passed through for the list to fill.
  cap.localized = [list](const QString& key) {
    return kit::fillFormat(localizedString(key),
                           QStringList{QStringLiteral("%d"), list->indicatorsName()});
  };
  return cap;
}

}  // namespace

CASRIndicatorsArrayController::CASRIndicatorsArrayController(QObject* parent)
    : kit::ArrangedList(capOf(this), parent) {}

CASRIndicatorsArrayController::~CASRIndicatorsArrayController() = default;

QString CASRIndicatorsArrayController::indicatorsName() const {
  return localizedString(QStringLiteral("indicators"));
}

QString CASRLesionsArrayController::indicatorsName() const {
  return localizedString(QStringLiteral("lesions"));
}

QString CASRStentsArrayController::indicatorsName() const {
  return localizedString(QStringLiteral("stents"));
}

std::unique_ptr<CASRIndicator> CASRIndicatorsArrayController::makeIndicator() const {
  // The base list makes plain indicators; the lesion and stent lists override this.
  return CASRIndicator::indicator();
}

std::unique_ptr<CASRIndicator> CASRLesionsArrayController::makeIndicator() const {
  return std::make_unique<CASRLesion>();
}

std::unique_ptr<CASRIndicator> CASRStentsArrayController::makeIndicator() const {
  return CASRStent::stent();
}

std::unique_ptr<kit::ListItem> CASRIndicatorsArrayController::makeItem() const {
  // The indicator wrapped here keeps its number of −1; unlike newObject, this call does not number
  // it.
  return std::make_unique<Entry>(makeIndicator());
}

void CASRIndicatorsArrayController::itemInserted(kit::ListItem* item) {
  // The cast relies on every item being an Entry, which makeItem, addObject and add are the code
  // here that creates.
  CASRIndicator* indicator = static_cast<Entry*>(item)->indicator.get();
  // The connection has this controller as its context, so it ends when either the controller or
  // the indicator is destroyed.
  connect(indicator, &CASRIndicator::valueChanged, this, [this, indicator](const QString& key) {
    emit indicatorDidChange(indicator, key);
    emit displayNeeded();
  });
}

QList<CASRIndicator*> CASRIndicatorsArrayController::indicatorsOf(
    const QList<kit::ListItem*>& items) {
  QList<CASRIndicator*> out;
  out.reserve(items.size());
  // Keeps the items' order, with one pointer per item.
  for (kit::ListItem* item : items) out.append(static_cast<Entry*>(item)->indicator.get());
  return out;
}

QList<kit::ListItem*> CASRIndicatorsArrayController::itemsOf(
    const QList<CASRIndicator*>& indicators) const {
  QList<kit::ListItem*> out;
  // The result follows the list's content order rather than the order of `indicators`. Pointers
  // that are not in the list are dropped.
  for (kit::ListItem* item : contentItems()) {
    if (indicators.contains(static_cast<Entry*>(item)->indicator.get())) out.append(item);
  }
  return out;
}

QList<CASRIndicator*> CASRIndicatorsArrayController::content() const {
  return indicatorsOf(contentItems());
}

QList<CASRIndicator*> CASRIndicatorsArrayController::arrangedObjects() const {
  return indicatorsOf(arrangedItems());
}

QList<CASRIndicator*> CASRIndicatorsArrayController::selectedObjects() const {
  return indicatorsOf(selectedItems());
}

bool CASRIndicatorsArrayController::contains(const CASRIndicator* indicator) const {
  // The const_cast only matches the element type for QList::contains, which performs a linear
  // search over a fresh copy of the content.
  return content().contains(const_cast<CASRIndicator*>(indicator));
}

std::unique_ptr<CASRIndicator> CASRIndicatorsArrayController::newObject() const {
  std::unique_ptr<CASRIndicator> indicator = makeIndicator();
  // Numbered one past the current count: with 3 entries the new indicator gets 4. It is not added
  // to the list.
  indicator->setIndex(count() + 1);
  return indicator;
}

bool CASRIndicatorsArrayController::addObject(std::unique_ptr<CASRIndicator>& indicator) {
  // A null indicator is refused before any Entry is built.
  if (!indicator) return false;
  std::unique_ptr<kit::ListItem> item = std::make_unique<Entry>(std::move(indicator));
  if (addItem(item)) return true;
  // On refusal the indicator moves back into the caller's pointer, so the caller keeps ownership.
  // The emptied item is then destroyed.
  indicator = std::move(static_cast<Entry*>(item.get())->indicator);
  return false;
}

CASRIndicator* CASRIndicatorsArrayController::add(std::unique_ptr<CASRIndicator>& refused) {
  std::unique_ptr<kit::ListItem> item;
  // The pointer is taken from the returned item unconditionally. When addNewItem leaves an item in
  // `item`, that item's indicator is moved out to `refused`.
  kit::ListItem* created = addNewItem(item);
  CASRIndicator* indicator = static_cast<Entry*>(created)->indicator.get();
  if (item) refused = std::move(static_cast<Entry*>(item.get())->indicator);
  return indicator;
}

void CASRIndicatorsArrayController::removeObjects(const QList<CASRIndicator*>& indicators) {
  // Indicators that are not in the list are ignored, because itemsOf drops them.
  removeItems(itemsOf(indicators));
}

bool CASRIndicatorsArrayController::setSelectedObjects(const QList<CASRIndicator*>& indicators) {
  // In the order given, as the table selects them.
  QList<kit::ListItem*> items;
  const QList<kit::ListItem*> all = contentItems();
  // Each requested indicator is looked up across all the items, in the order given. An indicator
  // requested twice adds its item twice.
  for (CASRIndicator* indicator : indicators) {
    for (kit::ListItem* item : all)
      if (static_cast<Entry*>(item)->indicator.get() == indicator) items.append(item);
  }
  return setSelectedItems(items);
}

}  // namespace casr

#include "moc_CASRIndicatorsArrayController.cpp"
