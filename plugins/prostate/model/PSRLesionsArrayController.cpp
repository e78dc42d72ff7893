/*
 * Relays each inserted lesion's lesionDidChange through the controller's own signal.
 */
#include "PSRLesionsArrayController.h"

namespace psr {

void PSRLesionsArrayController::itemInserted(kit::ListItem* item) {
  // UniqueConnection: inserting the same lesion again adds no second relay.
  connect(static_cast<PSRLesion*>(item), &PSRLesion::lesionDidChange, this,
          &PSRLesionsArrayController::lesionDidChange, Qt::UniqueConnection);
}

}  // namespace psr

#include "moc_PSRLesionsArrayController.cpp"
