#pragma once
// For tests only: the process's local time zone set to `zone` (a TZ value) for the life of the
// object, then given back.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace n2::testing {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone)
      : m_before(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (m_had)
      qputenv("TZ", m_before);
    else
      qunsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  QByteArray m_before;
  bool m_had;
};

}  // namespace n2::testing
