#include "TAVITestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "host/CorviaPlugin.h"

// The plug-in's code asks for its bundle through this function, which the plug-in entry defines
// in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(tavitest::resourcesPath());
}

namespace tavitest {

namespace {
std::unique_ptr<QTemporaryDir> g_folder;
}  // namespace

void setUpProcess() {
  g_folder = std::make_unique<QTemporaryDir>();
  const QString root = g_folder->path();
  n2::testing::isolateProcessEnvironment(root);
  // The host's main bundle carries the marker pattern of localized strings.
  QDir().mkpath(root + "/Main");
  QFile::copy(QStringLiteral(CORVIA_SOURCE_DIR "/foundation/resources/RegExPattern.txt"),
              root + "/Main/RegExPattern.txt");
  n2::Bundle::setMain(n2::Bundle(root + "/Main"));
}

QString processFolder() {
  return g_folder ? g_folder->path() : QDir::tempPath();
}

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/tavi/resources");
}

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

void TAVITest::SetUp() {
  for (const char* key : {"ROIPreferMM", "TandryPreferedLanguageForReports"})
    removePreference(QString::fromLatin1(key));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  m_previousSink = n2::setLogSink([this](const QString& line) { logLines.append(line); });
}

void TAVITest::TearDown() {
  n2::setLogSink(m_previousSink);
}

}  // namespace tavitest
