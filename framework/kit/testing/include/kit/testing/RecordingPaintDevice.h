#pragma once
// A paint device that draws nothing and records what a painter asks of it: every path it fills
// or strokes (with the pen and brush of that moment) and every text (with its font and the box
// it covers), all in device coordinates. Verifier tests hold a diagram's drawing passes against
// their tables with it: which outlines are filled, in which order and style, which texts appear.
//
// The device has the diagram's design size in units of one point (72 dpi), so a drawing routine
// that reads the device's size sees the design space. A path both filled and stroked by one call
// is recorded twice, fill first. Images and pixmaps are ignored.
//
// Use: construct, open a QPainter on it, draw, end the painter, read `ops()` and `texts()`.
// One painter at a time; the device must outlive it. GUI thread only (fonts need the
// application object).

#include <QBrush>
#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>
#include <memory>

namespace kit::testing {

class RecordingPaintDevice : public QPaintDevice {
 public:
  struct Op {
    bool fill;          // else a stroke
    QPainterPath path;  // in device coordinates
    QPen pen;
    QBrush brush;
  };
  struct Text {
    QString text;
    QFont font;      // as the painter set it (pixel or point size as given)
    QRectF rect;     // the box from ascent to descent over the text's advance, device coordinates
    QPointF origin;  // the baseline start, device coordinates
  };

  // `designSize` in design units, rounded to whole units for the device metrics.
  explicit RecordingPaintDevice(QSizeF designSize);
  ~RecordingPaintDevice() override;

  QPaintEngine* paintEngine() const override;
  const QVector<Op>& ops() const { return m_ops; }
  const QVector<Text>& texts() const { return m_texts; }
  void clear();

 protected:
  int metric(PaintDeviceMetric m) const override;

 private:
  class Engine;
  friend class Engine;

  QSize m_size;
  std::unique_ptr<Engine> m_engine;
  QVector<Op> m_ops;
  QVector<Text> m_texts;
};

}  // namespace kit::testing
