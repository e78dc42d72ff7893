// Reads any bytes as the agreement's RTF: the reader must end, within its caps, on any input.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>

#include "app/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "rtf_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  QTextDocument document;
  quillon::readRtf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &document);
  (void)document.toPlainText();
  return 0;
}
