#pragma once
// The desktop's stand-in for the Dock: a desktop entry (freedesktop Desktop Entry
// Specification) for the installed program in the user's applications folder, written as the
// user. No process is started or stopped: desktops watch that folder.

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillon {

// Our own entry's file name in the applications folder.
inline constexpr char kDesktopEntryFileName[] = "corvia-prime.desktop";

// The installed program inside a bundle.
QString programInBundle(const QString& bundlePath);

// One argument of an Exec line: in double quotes, with " ` $ and \ backslash-escaped and % as
// %%. Nothing (nullopt) for an argument with control characters, which no entry can carry.
std::optional<QString> quotedExecArgument(const QString& argument);
// A value written as a desktop-entry string: \ as \\, a leading blank as \s.
QString escapedDesktopString(const QString& value);
// The reverse of escapedDesktopString (also reads \n, \t and \r).
QString unescapedDesktopString(const QString& text);
// The program (first argument) of an unescaped Exec value; null when there is none or its
// quotes are not closed.
QString programOfExec(const QString& exec);

// The entry for the program of a bundle; nullopt when the path has control characters.
std::optional<QByteArray> desktopEntryText(const QString& bundlePath);

// The unescaped value of `key` in the "[Desktop Entry]" group; null when absent.
QString desktopEntryValue(const QByteArray& fileText, const QString& key);

enum class DockOutcome {
  Added,           // our entry written
  Rewritten,       // our entry named another install; it names this one now
  AlreadyPresent,  // our entry names this install, or another entry names "Corvia Prime.app"
  NotABundle,      // the path does not end in ".app" or nothing is there
  Failed,          // no folder, an unwritable folder, or a path no entry can carry (logged)
};

// Adds the desktop entry for the bundle at `bundlePath` ("…/Corvia Prime.app", a final slash
// ignored) to `applicationsFolder` (empty: the user's applications folder), made when missing.
// An entry of any other file whose Exec holds "Corvia Prime.app" or "Corvia%20Prime.app"
// counts as present and nothing is added. Failures are only logged. `entryPath`, when given,
// receives the entry that starts the bundle now (ours, or the other one that counts as
// present); it is left alone for NotABundle and Failed.
DockOutcome addPathToTheDock(const QString& bundlePath, const QString& applicationsFolder = {},
                             QString* entryPath = nullptr);

}  // namespace quillon
