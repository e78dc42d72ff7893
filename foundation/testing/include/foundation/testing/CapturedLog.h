#pragma once
// For test programs: the log lines written while a CapturedLog lives (from any thread), in place
// of the log's usual destination, which comes back when it goes.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include "foundation/Log.h"

namespace n2::testing {

class CapturedLog {
 public:
  CapturedLog() {
    m_previous = setLogSink([this](const QString& line) {
      QMutexLocker lock(&m_mutex);
      m_lines << line;
    });
  }
  ~CapturedLog() { setLogSink(m_previous); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  QStringList lines() {
    QMutexLocker lock(&m_mutex);
    return m_lines;
  }
  // Whether a line holds `text`.
  bool contains(const QString& text) {
    QMutexLocker lock(&m_mutex);
    for (const QString& line : m_lines)
      if (line.contains(text)) return true;
    return false;
  }

 private:
  QMutex m_mutex;
  QStringList m_lines;
  LogSink m_previous;
};

}  // namespace n2::testing
