#pragma once
// Logging functions: one line each, through a replaceable sink (standard error by default).
//
// Line formats (fixed; other programs and tests read them):
//   error:      "Error in %s: %@ (%s:%d)"
//   exception:  "%@ (in %s): %@%@"   (message, where, reason, optional "\n" + stack)
// Thread-safe: exception lines are written under one process-wide lock.

#include <QString>
#include <functional>
#include <source_location>

namespace n2 {

// Where log lines go. The default writes each line to standard error. Tests install a
// capturing sink; the returned value is the previous sink.
using LogSink = std::function<void(const QString& line)>;
LogSink setLogSink(LogSink sink);

// Writes one plain line through the sink (the platform's NSLog). The system's own
// "***** ..." and "--- ..." lines use it.
void logLine(const QString& line);

}  // namespace n2
