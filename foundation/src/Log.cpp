#include "foundation/Log.h"

#include <QMutex>
#include <cstdio>

namespace n2 {
namespace {

QMutex g_sinkMutex;

void writeToStderr(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::fprintf(stderr, "%s\n", bytes.constData());
  std::fflush(stderr);
}

LogSink& sink() {
  static LogSink s = writeToStderr;
  return s;
}

}  // namespace

LogSink setLogSink(LogSink newSink) {
  QMutexLocker lock(&g_sinkMutex);
  LogSink previous = sink();
  sink() = newSink ? std::move(newSink) : LogSink(writeToStderr);
  return previous;
}

void logLine(const QString& line) {
  LogSink current;
  {
    QMutexLocker lock(&g_sinkMutex);
    current = sink();
  }
  current(line);
}

}  // namespace n2
