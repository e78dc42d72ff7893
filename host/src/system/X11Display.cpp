/*
 * Tells whether the X server named by DISPLAY answers, by opening a connection and closing it at
 * once, and remembers each DISPLAY value's answer so later calls open no connection.
 */
#include "X11Display.h"

#include <X11/Xlib.h>

#include <QByteArray>
#include <QHash>

bool x11DisplayAvailable(QString* why) {
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) {
    if (why) *why = QStringLiteral("no display (DISPLAY is not set)");
    return false;
  }
  static QHash<QByteArray, bool> known;
  auto it = known.find(display);
  if (it == known.end()) {
    Display* x = XOpenDisplay(display.constData());
    if (x) XCloseDisplay(x);
    it = known.insert(display, x != nullptr);
  }
  if (!*it && why)
    *why = QStringLiteral("the display %1 cannot be opened").arg(QString::fromLocal8Bit(display));
  return *it;
}
