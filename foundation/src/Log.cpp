/*
 * Routes log lines through one replaceable sink, which writes to stderr by default, and formats
 * exceptions, stack traces and raw bytes for those lines. Exception captures a backtrace when it
 * is built. N2LogExceptionVImpl builds a "lead (in where): reason" head, optionally appends that
 * stored stack, and sends it through logLine under a recursive lock, so each exception line stays
 * whole. logLine copies the sink under its own mutex and calls it outside. quotedForLog renders
 * arbitrary bytes as a quoted, escaped string.
 */
#include "foundation/Log.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <QMutex>
#include <QRecursiveMutex>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace n2 {
namespace {

// Guards only the copy and the swap of the sink, never a call to it.
QMutex g_sinkMutex;
// Exception lines from several threads must never interleave. Recursive, because a sink may
// itself log an exception line.
QRecursiveMutex g_exceptionMutex;
// Each plug-in carries its own copy of this library: the host's debug option reaches them through
// the environment, read when each copy is loaded.
std::atomic<bool> g_debugActive{qEnvironmentVariableIntValue("CORVIA_DEBUG") != 0};

// Flushed so each line is out by the time the sink returns.
void writeToStderr(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::fprintf(stderr, "%s\n", bytes.constData());
  std::fflush(stderr);
}

LogSink& sink() {
  // A function-local static is built on first use, so logging during other static initialization
  // still finds a sink.
  static LogSink s = writeToStderr;
  return s;
}

QString demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer and status 0 on success; on any failure the raw name
  // is kept, and free accepts the null pointer it may leave.
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString result = QString::fromUtf8(status == 0 && readable ? readable : name);
  std::free(readable);
  return result;
}

// One frame a line: "<index> <binary> <function>+<offset> [<address>]", function names
// demangled where the symbol table has them.
[[gnu::noinline]] QString captureStack(int skipFrames) {
  void* frames[128];
  // At most 128 frames are taken; deeper stacks are cut there.
  const int count = backtrace(frames, 128);
  char** symbols = backtrace_symbols(frames, count);
  if (!symbols) return QStringLiteral("");
  QStringList lines;
  // Frame 0 is captureStack itself, hence the one extra frame skipped; the noinline attributes
  // keep that count right. Indexes are renumbered from 0.
  for (int i = skipFrames + 1; i < count; ++i) {
    QString text = QString::fromLocal8Bit(symbols[i]);
    // glibc's form is "binary(mangled+0xoff) [0xaddr]".
    const qsizetype open = text.indexOf(u'(');
    const qsizetype plus = text.indexOf(u'+', open);
    // Only a non-empty symbol between "(" and "+" is demangled; a frame without one keeps its text
    // as it is.
    if (open >= 0 && plus > open + 1) {
      const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLatin1();
      text = text.left(open + 1) + demangle(mangled.constData()) + text.mid(plus);
    }
    // The index is padded to three characters, so frame 0 starts "0   " before its text.
    lines << QString::number(i - skipFrames - 1).leftJustified(3) + QLatin1Char(' ') + text;
  }
  std::free(symbols);
  const QString joined = lines.join(u'\n');
  // An empty list joins to a null string; "" is returned instead so callers always get a non-null
  // result.
  return joined.isNull() ? QStringLiteral("") : joined;
}

QString exceptionName(const std::exception& e) {
  // Our Exception reports the name it was built with; any other exception reports its demangled
  // dynamic type, e.g. "std::runtime_error".
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return ours->name();
  return demangle(typeid(e).name());
}

QString exceptionReason(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return ours->reason();
  return QString::fromUtf8(e.what());
}

QString exceptionStack(const std::exception& e) {
  // Only our Exception carries a stack, so other exceptions log none even when one is asked for.
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return ours->stackTrace();
  return QStringLiteral("");
}

}  // namespace

// An empty sink puts the stderr writer back; the previous sink is returned so the caller can
// restore it later.
LogSink setLogSink(LogSink newSink) {
  QMutexLocker lock(&g_sinkMutex);
  LogSink previous = sink();
  sink() = newSink ? std::move(newSink) : LogSink(writeToStderr);
  return previous;
}

void logLine(const QString& line) {
  // The sink is copied under the lock and called after the lock is released, so a sink that logs
  // or swaps the sink does not deadlock on the non-recursive mutex.
  LogSink current;
  {
    QMutexLocker lock(&g_sinkMutex);
    current = sink();
  }
  current(line);
}

namespace {
QString upperHex(char32_t value, int width) {
  return QString::number(uint(value), 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

// Characters that show nothing though their category is a mark's or a letter's (the rest of
// Unicode's default-ignorable ones): a joiner, fillers, variation selectors.
bool isInvisibleMarkOrLetter(char32_t c) {
  static constexpr struct {
    char32_t first, last;
  } kRanges[] = {{0x034F, 0x034F}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
                 {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFFA0, 0xFFA0}, {0xE0100, 0xE01EF}};
  for (const auto& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}
}  // namespace

// Decodes UTF-8 by hand so that each invalid byte shows as \xNN instead of being replaced, while
// quotes, backslashes and invisible characters are escaped.
QString quotedForLog(QByteArrayView bytes) {
  QString out = QStringLiteral("\"");
  const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  for (qsizetype i = 0; i < bytes.size();) {
    // One UTF-8 sequence, or the one byte that begins no valid one.
    const unsigned char lead = at(i);
    // 0 marks a byte that starts no sequence: a continuation byte or a lead of 0xF8 and above.
    int length = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    for (int k = 1; k < length; ++k) {
      // A missing or wrong continuation byte makes only the lead invalid; the bytes after it are
      // then examined on their own.
      if (i + k >= bytes.size() || (at(i + k) & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      c = (c << 6) | (at(i + k) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, values past U+10FFFF and surrogate halves are refused: C0 80 decodes to 0,
    // below the least value 0x80 for two bytes, so it shows as \xC0 followed by \x80.
    if (length == 0 || c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += QStringLiteral("\\x") + upperHex(lead, 2);
      ++i;
      continue;
    }
    i += length;
    if (c == '"' || c == '\\') {
      out += QLatin1Char('\\');
      out += QChar(c);
      continue;
    }
    // The plain space is the only separator shown as it is.
    bool shown = c == ' ';
    if (!shown && !isInvisibleMarkOrLetter(c)) {
      switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
          break;
        default:
          shown = true;
      }
    }
    if (shown) {
      out += QString::fromUcs4(&c, 1);
    } else if (c < 0x80) {
      out += QStringLiteral("\\x") + upperHex(c, 2);
    } else {
      out += QStringLiteral("\\u{") + upperHex(c, 4) + QLatin1Char('}');
    }
  }
  out += QLatin1Char('"');
  return out;
}

// The backtrace is taken when the exception is built, skipping this constructor's own frame.
[[gnu::noinline]] Exception::Exception(QString name, QString reason)
    : m_name(std::move(name)),
      m_reason(std::move(reason)),
      m_stack(captureStack(1)),
      m_what(m_reason.toUtf8()) {}

void N2LogErrorImpl(const char* function, const char* file, int line, const QVariant& details) {
  // Only string details are printed: function f at a.cpp:12 with "disk full" logs "Error in f:
  // disk full (a.cpp:12)".
  const QString text =
      details.typeId() == QMetaType::QString ? details.toString() : QStringLiteral("no details");
  logLine(QStringLiteral("Error in %1: %2 (%3:%4)")
              .arg(QString::fromUtf8(function ? function : ""), text,
                   QString::fromUtf8(file ? file : ""), QString::number(line)));
}

void N2LogExceptionImpl(const std::exception& e, bool withStack, const char* where) {
  N2LogExceptionVImpl(e, withStack, where, QString());
}

void N2LogExceptionVImpl(const std::exception& e, bool withStack, const char* where,
                         const QString& message) {
  // A null message selects the exception's name; an empty, non-null one leaves the lead empty.
  const QString lead = message.isNull() ? exceptionName(e) : message;
  const QString head = QStringLiteral("%1 (in %2): %3")
                           .arg(lead, QString::fromUtf8(where ? where : ""), exceptionReason(e));
  QMutexLocker lock(&g_exceptionMutex);
  // Building the stack text and calling the sink both happen under the recursive lock, so a stack
  // never separates from its head.
  try {
    logLine(withStack ? head + u'\n' + exceptionStack(e) : head);
  } catch (...) {
    // The lock is released by its guard; a failing sink must not take the caller down.
  }
}

void N2LogStackTrace(const QString& message) {
  // The exception exists only to capture the present stack; its name is replaced by the message,
  // with null turned into "".
  const Exception e(QStringLiteral("NSGenericException"), QStringLiteral(""));
  N2LogExceptionVImpl(e, true, "", message.isNull() ? QStringLiteral("") : message);
}

[[gnu::noinline]] QString N2StackTraceString() {
  // noinline keeps the frame count fixed, so skipping one frame drops exactly this function.
  return captureStack(1);
}

QString RectString(double x, double y, double width, double height) {
  // %f always prints six decimals: (1, 2.5, 3, 4) gives "[1.000000,2.500000,3.000000,4.000000]".
  return QString::asprintf("[%f,%f,%f,%f]", x, y, width, height);
}

QString PointString(double x, double y) {
  return QString::asprintf("[%f,%f]", x, y);
}

bool N2Debug::isActive() {
  // Relaxed order is enough because the flag guards no other data.
  return g_debugActive.load(std::memory_order_relaxed);
}

void N2Debug::setActive(bool active) {
  g_debugActive.store(active, std::memory_order_relaxed);
}

}  // namespace n2
