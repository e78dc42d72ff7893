#pragma once
// The fonts the coronary diagram names ("Helvetica", "Helvetica-Bold", "HelveticaNeue-Bold"),
// sized in design units on a given paint device. Those faces are not on Linux; a font with
// Helvetica metrics (Nimbus Sans) stands in for them.
//
// Needs the GUI application. The first call installs the font substitutions; the diagram's
// renderer makes it on the GUI thread before it draws its kept pixels on a thread of Qt's pool
// (while the GUI thread waits).

#include <QFont>
#include <QString>

class QPaintDevice;

namespace casr {

// `name` at `size` design units on `device`: the point size is chosen so that one design unit
// is one unit of the painter's user space. Without a device, for measuring and laying out text
// off any painter (QFontMetricsF(font), QPainterPath::addText). Unhinted, so that layouts
// scale with the diagram instead of snapping to device pixels.
QFont CASRFont(const QString& name, double size, const QPaintDevice* device = nullptr);

}  // namespace casr
