#pragma once
// The outcome of an operation that can fail: its value, or why it failed.
//
// The rule for failures, the same in every plug-in and the framework:
// - what the user must know (their work was not saved or written) is an alert, through the one
//   alert interface (n2::userInteraction), with texts from the plug-in's table;
// - everything else is a log line through the N2Log functions (N2LogError: the function, the
//   reason and the source position), never a hand-formatted line.
// An operation that fails returns a Result with the reason; the caller, which knows whether the
// user is waiting for the outcome, applies the rule once. The reason is for the log line and the
// alert's informative text: what failed and why, in plain words ("no database", the library's
// message), no secrets.
//
// Value type; any thread.

#include <QString>
#include <optional>
#include <utility>

namespace kit {

template <class T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_value(std::move(value)) {}  // NOLINT: a value is a success
  static Result failure(QString why) {
    Result r;
    r.m_why = std::move(why);
    return r;
  }

  bool ok() const { return m_value.has_value(); }
  explicit operator bool() const { return ok(); }
  // The value; only when ok().
  const T& value() const { return *m_value; }
  T& value() { return *m_value; }
  T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
  // Why it failed; empty when ok().
  const QString& why() const { return m_why; }

 private:
  Result() = default;
  std::optional<T> m_value;
  QString m_why;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;  // success
  static Result failure(QString why) {
    Result r;
    r.m_failed = true;
    r.m_why = std::move(why);
    return r;
  }

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const QString& why() const { return m_why; }

 private:
  bool m_failed = false;
  QString m_why;
};

}  // namespace kit
