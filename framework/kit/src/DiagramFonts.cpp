/*
 * Builds fonts for diagrams: the first call registers fallback families for kDiagramFontFamily,
 * once per process even across threads; each font gets a pixel size and no hinting.
 */
#include "kit/DiagramFonts.h"

#include <QStringList>
#include <mutex>

namespace kit {

void installFontSubstitutions() {
  static std::once_flag once;
  std::call_once(once, [] {
    QFont::insertSubstitutions(
        kDiagramFontFamily,
        QStringList{QStringLiteral("Nimbus Sans"), QStringLiteral("Nimbus Sans L"),
                    QStringLiteral("Helvetica"), QStringLiteral("Arial")});
  });
}

QFont diagramFont(const QString& family, int pixelSize) {
  installFontSubstitutions();
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace kit
