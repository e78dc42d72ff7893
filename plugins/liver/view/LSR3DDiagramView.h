#pragma once
// The 3D segment view of the liver report window: a fixed pseudo-3D drawing of the liver with its
// nine Couinaud segments and its vessels (LSR3DGeometry), in a design space of 794 x 500 units
// that the framework's diagram view fits into the widget. At most one segment is highlighted: it
// is drawn at full strength and the other eight faded; with none highlighted all nine are at full
// strength. The view takes no mouse or keyboard input.
//
// Current view: the view constructed last is the one the 2D diagram's segments reach through
// LSR3DDiagramAccess (highlightCurrent); the destructor clears that, so a highlight after the
// window has gone does nothing.
//
// Drawing: draw() composes segment "1", the vessels, then segments "2" to "8" (later over
// earlier), each member with the colour methods of this view. A drawing exception
// (n2::Exception) ends the pass, leaves what was painted, restores the painter and logs one line
// "Liver Structured Report: <reason>".
//
// Repaints on screen: a highlight change repaints the whole view, which as plain vector passes
// costs several times the 4 ms a drag over the 2D diagram allows. So the screen keeps one bitmap
// per highlight index, painted by the same passes, for the widget's current size,
// pixel ratio and fit (any change of these forgets them all), up to kBitmapBudget bytes (the
// least recently used go first). A pass that ends in a drawing exception is not kept. A highlight
// whose bitmap is not kept yet (the first painting at a size, or a highlight shown before idle
// time has painted its bitmap) is painted directly onto the widget, as the base paints: a bitmap
// painted then would cost that painting more (new memory, whose first touch costs more than the
// painting). Once the view has been shown at a size for a quarter of a second, the bitmaps are
// painted in idle time, the shown highlight's first, one per turn of the event loop. Bitmaps, and
// the direct painting when the widget paints into an image (its backing store), are painted on a
// thread of Qt's pool while the main thread waits (kit/PoolThreads.h): on the main thread Qt hands
// every fill of the picture's many paths out to the pool and back, which costs more than the
// painting. The members then run there, and must touch no widget. The PDF, the clipboard and the
// base's image() always draw the vectors, on the calling thread.
//
// Main thread only.

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QVector>

#include "LSR3DDiagramAccess.h"
#include "TDYStructuredReportDiagramView.h"
#include "foundation/Color.h"

class QPainter;
class QTimer;

namespace lsr {

class LSR3DDiagramView : public CORVIA_FW_NS::TDYStructuredReportDiagramView,
                         public LSR3DDiagramAccess {
  Q_OBJECT
 public:
  explicit LSR3DDiagramView(QWidget* parent = nullptr);
  ~LSR3DDiagramView() override;

  // The view constructed last, or nullptr when there is none (any more).
  static LSR3DDiagramView* view();

  // 794 x 500.
  QSizeF initialSize() const override;
  void awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) override;

  // 0: no segment highlighted; 1..9: "1", "2", "3", "4a", "4b", "5", "6", "7", "8". The setter
  // only stores (no range check, no redraw); a value outside 0..9 fades all nine.
  qint64 highlightedSegment() const { return m_highlightedSegment; }
  void setHighlightedSegment(qint64 index) { m_highlightedSegment = index; }

  // The exact name sets its index (1..9), anything else (a null text too) sets 0; then refresh.
  void highlightSegmentWithName(const QString& name) override;

  // Marks the whole view for redrawing.
  virtual void refresh();

  // Puts a one-page PDF of the fitted drawing area on the clipboard, under the PDF type only.
  void copy();

  // Composes the picture into `painter`, which maps the view's y-up coordinates.
  void draw(QPainter& painter);

  // The members of the segment family; `highlighted` picks full strength or faded colours.
  virtual void drawSegment1Highlighted(QPainter& painter, bool highlighted);
  virtual void drawSegment2Highlighted(QPainter& painter, bool highlighted);
  virtual void drawSegment3Highlighted(QPainter& painter, bool highlighted);
  virtual void drawSegment4aHighlighted(QPainter& painter, bool highlighted);
  virtual void drawSegment4bHighlighted(QPainter& painter, bool highlighted);
  virtual void drawSegment5Highlighted(QPainter& painter, bool highlighted);
  virtual void drawSegment6Highlighted(QPainter& painter, bool highlighted);
  virtual void drawSegment7Highlighted(QPainter& painter, bool highlighted);
  virtual void drawSegment8Highlighted(QPainter& painter, bool highlighted);
  // The vessels, the same for every highlight.
  virtual void drawVessels(QPainter& painter);

  // The palette: full strength, or the same colour with its alpha (rounded to single precision)
  // halved.
  n2::Color contourColorForHighlightedSegment(bool highlighted) const;
  n2::Color lightColorForHighlightedSegment(bool highlighted) const;
  n2::Color darkColorForHighlightedSegment(bool highlighted) const;
  n2::Color textColorForHighlightedSegment(bool highlighted) const;

  // The labels' font: "HelveticaNeue-Medium" (the kit's diagram face, medium weight) at 38.7
  // design units on `device`.
  static QFont labelFont(const QPaintDevice* device);

  // The most memory the kept bitmaps of the screen may take.
  static constexpr qsizetype kBitmapBudget = 64 * 1024 * 1024;
  // How many bitmaps are kept now.
  int keptBitmapCount() const;
  // The delay after a change of size, pixel ratio or fit before the other highlights' bitmaps are
  // painted in idle time.
  static constexpr int kPrerenderDelayMs = 250;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
  void paintEvent(QPaintEvent* event) override;

  // The whole view at the current highlight as a kept bitmap, painted first if there is none (a
  // null image for an empty view).
  QImage bitmapForCurrentHighlight();
  // The passes at highlight `index` into a new bitmap of the view's size as the kept bitmaps last
  // fitted it (kept unless they failed): what the first showing of a highlight costs.
  QImage paintBitmap(qint64 index);
  // Forgets every kept bitmap (for benchmarks: the next painting is the first at its size).
  void forgetKeptBitmaps() { m_kept.clear(); }

 private:
  // The one routine of the nine members.
  void drawSegment(QPainter& painter, int index, bool highlighted);
  // Forgets the kept bitmaps when the size, pixel ratio or fit changed; true when they fit.
  bool keptBitmapsFit();
  // The passes painted onto the widget as the base paints them, on a pool thread when the widget
  // paints into an image (its backing store).
  void paintDirectly(QPaintEvent* event);
  // The kept bitmap of highlight `index` (then the most recently used), or null.
  const QImage* keptBitmap(qint64 index);
  // Paints the next missing highlight's bitmap in idle time.
  void prerenderNext();

  qint64 m_highlightedSegment = 0;
  bool m_passFailed = false;
  struct Kept {
    qint64 index;
    QImage bitmap;
  };
  QVector<Kept> m_kept;  // most recently used last
  QSize m_keptSize;
  qreal m_keptRatio = 0;
  QTransform m_keptTransform;
  QTimer* m_prerender;
};

}  // namespace lsr
