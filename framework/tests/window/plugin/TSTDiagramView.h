#pragma once

#include "TSTStructuredReportFramework.h"

// A 254 x 290 design with a filled square at its origin; a click records its design point.
class TSTDiagramView : public TSTStructuredReportDiagramView {
  Q_OBJECT
 public:
  using TSTStructuredReportDiagramView::TSTStructuredReportDiagramView;
  QSizeF initialSize() const override { return QSizeF(254, 290); }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
};
