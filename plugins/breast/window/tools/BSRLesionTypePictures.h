#pragma once
// The report's lesion-type pictures ("BSRLesionType<type>.svg", types 0 to 8), made from the very
// paths of the marker pictograms (BSRLesionIcons): the 29 x 29 artboard, its y axis turned down
// for SVG, every path filled under the non-zero rule in a dark slate, so that the picture shows
// on white paper (on the markers the pictograms are white on the characterization's colour).
//
// The pictures are resources of the bundle, written by breast_type_pictures and committed; a test
// holds them equal to what this function makes. Pure text; any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "BSRLesionIcons.h"

namespace bsr {

inline QString svgNumber(double v) {
  QString text = QString::number(v, 'f', 3);
  while (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

// The picture of a lesion type; empty for a type without one.
inline QByteArray lesionTypePicture(qint64 type) {
  const QVector<kit::Path>& paths = BSRLesionIcons::pathsForType(type);
  if (paths.isEmpty()) return {};
  auto point = [](const QPointF& p) {
    return svgNumber(p.x()) + QLatin1Char(' ') + svgNumber(p.y());
  };
  QStringList lines;
  lines << QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"29\" height=\"29\" "
               "viewBox=\"0 0 29 29\">")
        << QStringLiteral(
               "<g transform=\"matrix(1 0 0 -1 0 29)\" fill=\"#2b3440\" "
               "fill-rule=\"nonzero\">");
  for (const kit::Path& path : paths) {
    QStringList d;
    for (const kit::Path::Element& e : path.elements()) {
      switch (e.kind) {
        case kit::Path::Move:
          d << QStringLiteral("M") + point(e.p);
          break;
        case kit::Path::Line:
          d << QStringLiteral("L") + point(e.p);
          break;
        case kit::Path::Curve:
          d << QStringLiteral("C") + point(e.c1) + QLatin1Char(' ') + point(e.c2) +
                   QLatin1Char(' ') + point(e.p);
          break;
        case kit::Path::Close:
          d << QStringLiteral("Z");
          break;
      }
    }
    lines << QStringLiteral("<path d=\"%1\"/>").arg(d.join(QLatin1Char(' ')));
  }
  lines << QStringLiteral("</g>") << QStringLiteral("</svg>");
  return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

}  // namespace bsr
