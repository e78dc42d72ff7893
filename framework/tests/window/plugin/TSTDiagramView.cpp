/*
 * Paints the test design, a blue 20 x 20 square at its origin and a caption near the top, between
 * save and restore.
 */
#include "TSTDiagramView.h"

#include <QPainter>

void TSTDiagramView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
  Q_UNUSED(dirtyRect);
  painter.save();
  concatTransform(painter);
  painter.fillRect(QRectF(0, 0, 20, 20), QColor(0, 0, 255));
  drawText(painter, QRectF(30, 250, 200, 30), Qt::AlignLeft | Qt::AlignTop,
           QStringLiteral("Test diagram"));
  painter.restore();
}

#include "moc_TSTDiagramView.cpp"
