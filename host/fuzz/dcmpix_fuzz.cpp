// Feeds arbitrary bytes to the viewer's image reader as a DICOM file and renders every frame it
// accepts: no crash, no read beyond the pixel data, whatever the header claims.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "host/DCMPix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;  // private (0700) folder, removed at exit
  const QString path = dir.filePath(QStringLiteral("input.dcm"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.close();
  for (const auto& pix : DCMPix::loadFile(path)) {
    const QImage image = pix->image();
    (void)pix->getPixelValue(pix->width() - 1, pix->height() - 1);
    (void)image;
  }
  return 0;
}
