#pragma once
// Logging functions: one line each, through a replaceable sink (standard error by default).
//
// Line formats (fixed; other programs and tests read them):
//   error:      "Error in %s: %@ (%s:%d)"
//   exception:  "%@ (in %s): %@%@"   (message, where, reason, optional "\n" + stack)
// Thread-safe: exception lines are written under one process-wide lock.
//
// The leading underscore of the original C names is dropped (reserved in C++); the macros fill
// in the caller's position.

#include <QString>
#include <QVariant>
#include <exception>
#include <functional>

namespace n2 {

// Where log lines go. The default writes each line to standard error. Tests install a
// capturing sink; the returned value is the previous sink.
using LogSink = std::function<void(const QString& line)>;
LogSink setLogSink(LogSink sink);

// Writes one plain line through the sink. The system's own "***** ..." and "--- ..." lines use it.
void logLine(const QString& line);

// Text from outside (a peer's reply, a file's bytes) as a log line quotes it: between double
// quotes, with what a reader could not see written out: bytes that are not UTF-8 and control
// characters as "\xNN", invisible characters (formatting, separators other than the space,
// private or unassigned ones, variation selectors and fillers) as "\u{XXXX}", the quote and the
// backslash preceded by a backslash. Two texts that differ are quoted differently.
QString quotedForLog(QByteArrayView bytes);

// An exception raised by a failing platform operation: a name, a reason and the call stack
// recorded when it was made. `what()` is the reason.
class Exception : public std::exception {
 public:
  Exception(QString name, QString reason);
  const QString& name() const { return m_name; }
  const QString& reason() const { return m_reason; }
  // The stack recorded at construction, one frame a line ("<n> <binary>(<function>+<offset>)
  // [<address>]", function names demangled where the binary exports them, e.g. linked with
  // -rdynamic); never null (empty when unknown).
  const QString& stackTrace() const { return m_stack; }
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  QString m_name, m_reason, m_stack;
  QByteArray m_what;
};

// Error line. `details` is the already formatted text when it is a string, an error
// description when it holds an n2::ErrorInfo-like QString, anything else gives "no details".
void N2LogErrorImpl(const char* function, const char* file, int line, const QVariant& details);
// Exception line without a message: the exception's name stands first.
void N2LogExceptionImpl(const std::exception& e, bool withStack, const char* where);
// Exception line with a message in place of the name (a null message means "use the name").
void N2LogExceptionVImpl(const std::exception& e, bool withStack, const char* where,
                         const QString& message);
// Logs the message with the current call stack.
void N2LogStackTrace(const QString& message);
// The current call stack as text, one frame a line.
QString N2StackTraceString();

QString RectString(double x, double y, double width, double height);  // "[%f,%f,%f,%f]"
QString PointString(double x, double y);                              // "[%f,%f]"

// Debug switch, off at start unless the environment variable CORVIA_DEBUG is a non-zero number
// (how the host's --debug option reaches the plug-ins, which each carry their own copy).
struct N2Debug {
  static bool isActive();
  static void setActive(bool active);
};

}  // namespace n2

#define N2LogError(details) ::n2::N2LogErrorImpl(Q_FUNC_INFO, __FILE__, __LINE__, QVariant(details))
#define N2LogException(e) ::n2::N2LogExceptionImpl((e), false, Q_FUNC_INFO)
#define N2LogExceptionWithStack(e) ::n2::N2LogExceptionImpl((e), true, Q_FUNC_INFO)
