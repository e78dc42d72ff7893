/*
 * Provides the helpers behind the TAVI test fixtures. It points the plug-in's bundle at the
 * resources folder in the source tree, and draws test pictures and encodes them as JPEG. It sets
 * or removes user defaults, including the millimetre preference that decides how values are
 * formatted. The fixture constructor names the settings that are cleared before each test.
 */
#include "TAVITestSupport.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "host/CorviaPlugin.h"

// The plug-in's code asks for its bundle through this function, which the plug-in entry defines
// in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(tavitest::resourcesPath());
}

namespace tavitest {

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/tavi/resources");
}

// Red grows across the width and green down the height, with blue fixed at 96. qMax(1, width - 1)
// avoids dividing by zero for a picture one pixel wide; at width 40, x = 39 gives 255. The white
// corner mark is an eighth of each side, but never smaller than one pixel.
QImage testPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), 96);
  }
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, qMax(1, width / 8), qMax(1, height / 8)), Qt::white);
  return image;
}

QByteArray jpegBytes(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.write(picture);
  return bytes;
}

void setPrefersMillimetres(bool on) {
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"), on);
}

void removePreference(const QString& key) {
  n2::UserDefaults::standard().removeObjectForKey(key);
}

// These two settings keys are the ones reset before every test; the empty lambda adds no further
// setup.
TAVITest::TAVITest()
    : PluginSettingsTest({"ROIPreferMM", "TandryPreferedLanguageForReports"}, [] {}) {}

}  // namespace tavitest
