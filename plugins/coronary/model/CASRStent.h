#pragma once
// A coronary stent: an indicator with a grey marker showing a stent mesh, no number drawn and
// no label. Main thread only.

#include <memory>

#include "CASRIndicator.h"

namespace casr {

class CASRStent : public CASRIndicator {
  Q_OBJECT
 public:
  // A stent with a stent marker.
  explicit CASRStent(QObject* parent = nullptr);
  ~CASRStent() override;

  static std::unique_ptr<CASRStent> stent();

  // The report-language text of "Stent".
  QString name() const override;
};

}  // namespace casr
