/*
 * A stent indicator: it builds its own stent marker at construction and names itself with the
 * report-language text of "Stent".
 */
#include "CASRStent.h"

#include "CASRStentRepresentation.h"
#include "CASRTexts.h"

namespace casr {

CASRStent::CASRStent(QObject* parent) : CASRIndicator(parent) {
  // The marker keeps a pointer to this stent, which CASRStentRepresentation::stent() later casts
  // back from its indicator.
  setRepresentation(CASRStentRepresentation::representationForStent(this));
}

CASRStent::~CASRStent() = default;

std::unique_ptr<CASRStent> CASRStent::stent() {
  return std::make_unique<CASRStent>();
}

QString CASRStent::name() const {
  return reportLocalizedString(QStringLiteral("Stent"));
}

}  // namespace casr

#include "moc_CASRStent.cpp"
