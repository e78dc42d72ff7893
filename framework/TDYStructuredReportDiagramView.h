#pragma once
// The base of every report plug-in's anatomical diagram view. A plug-in draws its diagram in a
// fixed design space of its own size (initialSize); this view fits that space uniformly into
// whatever rectangle it has, centred, and keeps the fit as `transform` (design to view) and
// `invertedTransform` (view to design).
//
// Coordinates. The design space and the view coordinates of `transform` are y-up (origin at the
// bottom left), so a plug-in keeps the numbers of its artwork as they are. The widget itself is
// y-down: the flip happens once, in paintEvent (the painter handed to drawRect is already in
// y-up view coordinates) and in viewPointFromWidgetPoint for mouse positions. Text drawn in a
// y-up painter comes out mirrored; drawText puts it right with a local flip.
//
// Drawing: subclasses override drawRect and concatenate `transform` themselves
// (concatTransform) before drawing in design coordinates; the same routine serves the screen,
// the PDF (dataWithPDFInsideRect), the bitmap (image) and the DICOM image of the window.
//
// Main thread only.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

#include "ReportFrameworkNamespace.h"

class QPainter;

namespace CORVIA_FW_NS {

class TDYStructuredReportWindowController;

class TDYStructuredReportDiagramView : public QWidget {
  Q_OBJECT
 public:
  explicit TDYStructuredReportDiagramView(QWidget* parent = nullptr);
  ~TDYStructuredReportDiagramView() override;

  // The controller of the view's window; not owned. Null until awakeFromNib.
  TDYStructuredReportWindowController* windowController() const { return m_windowController; }

  // Design space to y-up view coordinates: p -> s * p + (tx, ty). Identity until the first fit.
  // Both follow every change of the view's size (also while the view is hidden, when Qt holds
  // the resize event back until it is shown).
  QTransform transform() const;
  void setTransform(const QTransform& transform) { m_transform = transform; }
  QTransform invertedTransform() const;
  void setInvertedTransform(const QTransform& transform) { m_invertedTransform = transform; }

  // The design size; the base answers the zero size, every subclass a positive one.
  virtual QSizeF initialSize() const;

  // Called by the window controller once the window's interface is built: sets
  // windowController to `controller`. Subclasses that override it call the base first.
  virtual void awakeFromNib(TDYStructuredReportWindowController* controller);

  // Fits the design size into a rectangle of `bounds`' width and height (its origin is not
  // used): s = min(W / w, H / h) in single precision, centred. A zero or negative design size
  // leaves both transforms at the identity.
  void computeTransformForBounds(const QRectF& bounds);

  // The view's bounds in y-up view coordinates (origin 0, 0; the widget's size).
  QRectF bounds() const { return QRectF(QPointF(0, 0), QSizeF(size())); }

  // The fitted drawing area in y-up view coordinates: the images of the design origin and size.
  QRectF drawingArea() const;

  // A one-page PDF of the drawing area only (page size = the area in points, no margins), after
  // fitting to `rect`. The transforms stay fitted to `rect` afterwards.
  QByteArray dataWithPDFInsideRect(const QRectF& rect);

  // A bitmap of the drawing area after fitting to the bounds, at the view's device pixel ratio
  // (transparent where nothing is drawn).
  QImage image();

  // A widget position (y-down, as mouse events give it) in y-up view coordinates, and straight
  // into design coordinates through invertedTransform.
  QPointF viewPointFromWidgetPoint(const QPointF& widgetPoint) const;
  QPointF designPointFromWidgetPoint(const QPointF& widgetPoint) const;

  // Concatenates `transform` to the painter (y-up view coordinates to design coordinates).
  void concatTransform(QPainter& painter) const;

  // Draws `text` in `rect` given in the painter's current y-up coordinates, upright, with Qt
  // alignment `flags` inside the rectangle.
  static void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text);

 protected:
  // Draws the view. `painter` is in y-up view coordinates; `dirtyRect` is the part to draw in the
  // same coordinates. The base draws nothing.
  virtual void drawRect(QPainter& painter, const QRectF& dirtyRect);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // Renders drawRect into `painter` so that the y-up view rectangle `area` fills a device of
  // `area`'s size times `scale` (y-down device coordinates).
  void renderArea(QPainter& painter, const QRectF& area, qreal scale);

  TDYStructuredReportWindowController* m_windowController = nullptr;

 private:
  // Refits to the bounds when the size changed since the last frame change was seen.
  void syncFrame() const;

  QTransform m_transform;
  QTransform m_invertedTransform;
  mutable QSize m_frameSize{-1, -1};
};

}  // namespace CORVIA_FW_NS
