/*
 * Builds fonts from the drawing's face names, measures wrapped text and draws it into y-up
 * rectangles. font() installs the font substitutions once before it makes any font. draw() flips
 * the painter locally so that text stands upright with its top at rect.bottom().
 */
#include "BSRText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <mutex>

#include "kit/DiagramFonts.h"

namespace bsr::text {

namespace {

// The kit puts a Helvetica-metric face in the place of "HelveticaNeue"; the markers and buttons
// name plain "Helvetica", which gets the same faces.
void installSubstitutions() {
  static std::once_flag once;
  std::call_once(once, [] {
    kit::installFontSubstitutions();
    QFont::insertSubstitutions(QStringLiteral("Helvetica"),
                               QFont::substitutes(kit::kDiagramFontFamily));
  });
}

}  // namespace

QFont font(const QString& name, double size) {
  installSubstitutions();
  const bool bold = name.endsWith(QLatin1String("-Bold"));
  // A "-Bold" suffix is cut off with chopped(5) and turned into setBold. The size is rounded and
  // kept at 1 or more, so 0.4 gives 1 and 13.6 gives 14.
  QFont f = kit::diagramFont(bold ? name.chopped(5) : name, std::max(1, int(std::lround(size))));
  f.setBold(bold);
  return f;
}

QSizeF measure(const QString& text, const QFont& font, double width) {
  const QFontMetricsF metrics(font);
  // The 1e6 height leaves the layout open downward, so only the width makes lines wrap.
  return metrics
      .boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
      .size();
}

void draw(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
          const n2::Color& color, Qt::Alignment alignment) {
  painter.save();
  painter.translate(rect.left(), rect.bottom());
  painter.scale(1, -1);
  painter.setFont(font);
  painter.setPen(color.toQColor());
  painter.drawText(QRectF(0, 0, rect.width(), rect.height()),
                   int(alignment | Qt::AlignTop) | Qt::TextWordWrap, text);
  painter.restore();
}

QString unbreakable(const QString& text) {
  return QString(text).replace(QLatin1Char(' '), QChar(0x00A0));
}

}  // namespace bsr::text
