#include "PSRLesionsArrayController.h"

#include "PSRBundle.h"

namespace psr {

namespace {

kit::ArrangedList::Cap lesionCap() {
  kit::ArrangedList::Cap cap;
  cap.maximum = PSRMaxLesionCount;
  cap.messageFormat = QStringLiteral("Limited to %d lesions");
  cap.informativeFormat = QStringLiteral("This version allows to create up to %d lesions.");
  cap.buttonTitle = QStringLiteral("OK");
  cap.localized = [](const QString& key) { return localizedString(key); };
  return cap;
}

}  // namespace

PSRLesionsArrayController::PSRLesionsArrayController(QObject* parent)
    : kit::ArrangedListOf<PSRLesion>(lesionCap(), parent) {}

PSRLesionsArrayController::~PSRLesionsArrayController() = default;

std::unique_ptr<kit::ListItem> PSRLesionsArrayController::makeItem() const {
  return std::make_unique<PSRLesion>();
}

void PSRLesionsArrayController::itemInserted(kit::ListItem* item) {
  connect(static_cast<PSRLesion*>(item), &PSRLesion::lesionDidChange, this,
          &PSRLesionsArrayController::lesionDidChange, Qt::UniqueConnection);
}

}  // namespace psr
