#pragma once
// The test plug-in's report window: a conclusion and a diagram. Its state is the conclusion
// text; every load posts "CorviaFwTestLoaded" (details: "plugin", "dictionary").

#include "TSTStructuredReportFramework.h"

class TSTWindowController : public TSTStructuredReportWindowController {
  Q_OBJECT
 public:
  TSTWindowController();

  std::optional<QVariantMap> dictionaryRepresentation() override;
  void loadFromDictionary(const QVariantMap& dictionary) override;
  bool isValidRepresentation(const QVariantMap& dictionary, QString* why) const override;
  QWidget* diagramView() override;

 protected:
  void setupInterface(QMainWindow* window) override;
};
