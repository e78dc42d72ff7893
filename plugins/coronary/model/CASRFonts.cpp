/*
 * Maps the diagram's face names onto Qt fonts. A "HelveticaNeue" prefix selects the Neue family,
 * and a "-Bold" suffix selects bold weight. Both families get substitutes once per process.
 */
#include "CASRFonts.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>
#include <QStringList>
#include <mutex>

namespace casr {

QFont CASRFont(const QString& name, double size, const QPaintDevice* device) {
  static std::once_flag once;
  std::call_once(once, [] {
    const QStringList helveticaLike = {QStringLiteral("Nimbus Sans"),
                                       QStringLiteral("Nimbus Sans L"), QStringLiteral("Arial")};
    QFont::insertSubstitutions(QStringLiteral("Helvetica"), helveticaLike);
    QFont::insertSubstitutions(QStringLiteral("Helvetica Neue"), helveticaLike);
  });
  const bool bold = name.endsWith(QLatin1String("-Bold"));
  const bool neue = name.startsWith(QLatin1String("HelveticaNeue"));
  QFont font(neue ? QStringLiteral("Helvetica Neue") : QStringLiteral("Helvetica"));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  // Without a device, fonts are measured at the resolution Qt gives text that has none: the
  // primary screen's logical resolution.
  int dpi = 72;
  if (device) {
    dpi = device->logicalDpiY();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    dpi = qRound(screen->logicalDotsPerInchY());
  }
  // Design units become points through the resolution. At 96 dpi, size 12 gives 12 × 72 / 96 = 9
  // points, which is 12 logical pixels, one per user-space unit. The value 72 is kept when there
  // is no device and no screen.
  font.setPointSizeF(size * 72.0 / dpi);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace casr
