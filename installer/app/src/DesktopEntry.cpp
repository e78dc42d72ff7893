/*
 * Writes and finds the desktop entry that puts the installed bundle into the applications menu.
 * addPathToTheDock checks the bundle and builds the entry text from the program inside it. It then
 * keeps, rewrites or adds the entry file in the applications folder. The Exec value is built by
 * quotedExecArgument and then escapedDesktopString. It is read back by desktopEntryValue,
 * unescapedDesktopString and programOfExec, which undo those steps in reverse order, so a written
 * entry compares equal to the program path.
 */
#include "app/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include "foundation/FileManagerExtensions.h"
#include "foundation/Log.h"

namespace quillon {
namespace {

// The installed edition's bundle name, plain and as it appears in a file URL.
const QString kEditionMarks[] = {QStringLiteral("Corvia Prime.app"),
                                 QStringLiteral("Corvia%20Prime.app")};

// Entries larger than this are no desktop entries of ours to read.
constexpr qint64 kMaxEntryBytes = 256 * 1024;
// Enough for any applications folder; a larger one is not searched further.
constexpr int kMaxEntriesExamined = 20000;

// Any control character, such as a newline or tab, makes the text unfit for a one-line Exec value;
// the caller then gives up rather than escaping it.
bool hasControlCharacters(const QString& text) {
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control) return true;
  return false;
}

// Gives empty bytes when the file cannot be opened or is over kMaxEntryBytes; desktopEntryValue
// then finds no Exec, and the entry counts as naming nothing.
QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes) return {};
  return file.read(kMaxEntryBytes);
}

// Matches the bundle name anywhere in the Exec value, so an entry naming the bundle under any
// folder counts.
bool holdsEdition(const QString& exec) {
  for (const QString& mark : kEditionMarks)
    if (exec.contains(mark, Qt::CaseSensitive)) return true;
  return false;
}

bool writeEntry(const QString& path, const QByteArray& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    n2::logLine(QStringLiteral("***** cannot write the desktop entry %1: %2")
                    .arg(path, file.errorString()));
    return false;
  }
  return true;
}

}  // namespace

QString programInBundle(const QString& bundlePath) {
  return bundlePath + QStringLiteral("/corvia");
}

// Wraps the argument in double quotes, puts a backslash before each of " ` $ and \, and doubles
// each %, so a/50%$x becomes "a/50%%\$x". Gives nullopt for text with control characters.
std::optional<QString> quotedExecArgument(const QString& argument) {
  if (hasControlCharacters(argument)) return std::nullopt;
  QString quoted = QStringLiteral("\"");
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    // A % is doubled rather than backslash-escaped; programOfExec undoes this by replacing %% with
    // %.
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  quoted += QLatin1Char('"');
  return quoted;
}

// Applies the second escaping layer over the quoted Exec: each backslash is doubled and a leading
// space becomes \s, so "a\$b" becomes "a\\$b". Other characters pass unchanged.
QString escapedDesktopString(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == QLatin1Char('\\'))
      out += QStringLiteral("\\\\");
    else if (i == 0 && c == QLatin1Char(' '))
      out += QStringLiteral("\\s");
    else
      out += c;
  }
  return out;
}

// Reverses escapedDesktopString as well as the \s \n \t \r escapes. An unknown escape keeps both
// of its characters, and a backslash at the very end stays as it is.
QString unescapedDesktopString(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\\') || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const QChar next = text[++i];
    switch (next.unicode()) {
      case 's':
        out += QLatin1Char(' ');
        break;
      case 'n':
        out += QLatin1Char('\n');
        break;
      case 't':
        out += QLatin1Char('\t');
        break;
      case 'r':
        out += QLatin1Char('\r');
        break;
      case '\\':
        out += QLatin1Char('\\');
        break;
      default:
        out += c;
        out += next;
    }
  }
  return out;
}

// Returns the first word of an Exec value: a quoted one with its backslash escapes removed, or the
// run up to the first space, with %% made % in both cases. An empty or all-space value, or a quote
// that is never closed, gives an empty string, which never equals a program path.
QString programOfExec(const QString& exec) {
  qsizetype i = 0;
  while (i < exec.size() && exec[i] == QLatin1Char(' ')) ++i;
  if (i == exec.size()) return QString();
  QString program;
  if (exec[i] == QLatin1Char('"')) {
    for (++i; i < exec.size(); ++i) {
      const QChar c = exec[i];
      if (c == QLatin1Char('"')) return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
      // Only the four characters that quotedExecArgument escapes lose their backslash; any other
      // backslash is kept as text.
      if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
        const QChar next = exec[i + 1];
        if (next == QLatin1Char('"') || next == QLatin1Char('`') || next == QLatin1Char('$') ||
            next == QLatin1Char('\\')) {
          program += next;
          ++i;
          continue;
        }
      }
      program += c;
    }
    return QString();  // the quote is not closed
  }
  while (i < exec.size() && exec[i] != QLatin1Char(' ')) program += exec[i++];
  return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// The entry text is returned as UTF-8; nullopt when the program path cannot be quoted.
std::optional<QByteArray> desktopEntryText(const QString& bundlePath) {
  const std::optional<QString> exec = quotedExecArgument(programInBundle(bundlePath));
  if (!exec) return std::nullopt;
  QString text;
  text += QStringLiteral("[Desktop Entry]\n");
  text += QStringLiteral("Type=Application\n");
  text += QStringLiteral("Version=1.0\n");
  text += QStringLiteral("Name=Corvia Prime\n");
  text += QStringLiteral("Comment=DICOM viewer\n");
  text += QStringLiteral("Exec=") + escapedDesktopString(*exec) + QLatin1Char('\n');
  text += QStringLiteral("Terminal=false\n");
  text += QStringLiteral("Categories=Science;MedicalSoftware;\n");
  return text.toUtf8();
}

// Returns the unescaped value of the first key=value line inside the [Desktop Entry] group,
// passing over other groups, comments and lines without =. No match gives an empty string. Keys
// are compared after trimming, so "Exec = x" matches Exec.
QString desktopEntryValue(const QByteArray& fileText, const QString& key) {
  bool inMainGroup = false;
  for (const QByteArray& rawLine : fileText.split('\n')) {
    const QString line = QString::fromUtf8(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      inMainGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inMainGroup) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed() != key) continue;
    return unescapedDesktopString(line.mid(eq + 1).trimmed());
  }
  return QString();
}

// Returns NotABundle for a path that does not end in .app or does not exist, and Failed when the
// entry cannot be built or written. Otherwise it returns Added, Rewritten or AlreadyPresent, with
// entryPath set to the entry that starts the program. Any standard exception is logged and becomes
// Failed.
DockOutcome addPathToTheDock(const QString& bundlePathIn, const QString& applicationsFolder,
                             QString* entryPath) {
  try {
    // A final slash names the same bundle.
    QString bundlePath = bundlePathIn;
    while (bundlePath.size() > 1 && bundlePath.endsWith(QLatin1Char('/'))) bundlePath.chop(1);
    struct stat st;
    if (!bundlePath.endsWith(QStringLiteral(".app")) ||
        ::stat(QFile::encodeName(bundlePath).constData(), &st) != 0)
      return DockOutcome::NotABundle;

    const std::optional<QByteArray> entry = desktopEntryText(bundlePath);
    if (!entry) {
      n2::logLine(QStringLiteral("***** no desktop entry can name %1").arg(bundlePath));
      return DockOutcome::Failed;
    }
    const QString folder = applicationsFolder.isEmpty()
                               ? n2::fm::findSystemFolderOfType(n2::fm::kApplicationsFolderType)
                               : applicationsFolder;
    if (!QDir().mkpath(folder)) {
      n2::logLine(QStringLiteral("***** cannot make the applications folder %1").arg(folder));
      return DockOutcome::Failed;
    }
    // Only this file is ever written; entries under other names are only read.
    const QString ownPath = folder + QLatin1Char('/') + QLatin1String(kDesktopEntryFileName);
    const QString program = programInBundle(bundlePath);
    const auto startedBy = [entryPath](const QString& path, DockOutcome outcome) {
      if (entryPath) *entryPath = path;
      return outcome;
    };

    // Our own entry follows the latest install: one naming an older root is rewritten.
    if (QFileInfo::exists(ownPath)) {
      const QString exec = desktopEntryValue(readSmallFile(ownPath), QStringLiteral("Exec"));
      // The exact program path is compared, so the same bundle under a different root leads to a
      // rewrite.
      if (programOfExec(exec) == program) return startedBy(ownPath, DockOutcome::AlreadyPresent);
      if (!writeEntry(ownPath, *entry)) return DockOutcome::Failed;
      n2::logLine(QStringLiteral("--- desktop entry %1 now names %2").arg(ownPath, program));
      return startedBy(ownPath, DockOutcome::Rewritten);
    }

    // Another entry naming the edition, wherever it lies, counts as present.
    const QStringList others = QDir(folder).entryList({QStringLiteral("*.desktop")},
                                                      QDir::Files | QDir::Hidden, QDir::Name);
    int examined = 0;
    for (const QString& name : others) {
      // At most kMaxEntriesExamined files are read; the rest are treated as not naming the
      // edition, and the own entry is added.
      if (++examined > kMaxEntriesExamined) break;
      // An entry that throws while being read is logged and passed over without ending the search.
      try {
        const QString otherPath = folder + QLatin1Char('/') + name;
        const QString exec = desktopEntryValue(readSmallFile(otherPath), QStringLiteral("Exec"));
        if (holdsEdition(exec)) {
          n2::logLine(QStringLiteral("--- desktop entry %1 already starts the edition").arg(name));
          return startedBy(otherPath, DockOutcome::AlreadyPresent);
        }
      } catch (const std::exception& e) {
        n2::logLine(QString::fromLocal8Bit(e.what()));
      }
    }

    if (!writeEntry(ownPath, *entry)) return DockOutcome::Failed;
    return startedBy(ownPath, DockOutcome::Added);
  } catch (const std::exception& e) {
    n2::logLine(QString::fromLocal8Bit(e.what()));
    return DockOutcome::Failed;
  }
}

}  // namespace quillon
