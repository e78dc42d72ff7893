/*
 * Loads localized text tables in the `.strings` format and finds resources and language folders
 * inside a bundle folder. parseStringsFile turns the file's bytes into text and hands it to
 * StringsParser, which builds a key-to-value table. loadTable keeps each parsed table in a
 * process-wide cache keyed by path and checked against the file's modification time and size. Each
 * Bundle keeps its own table cache and, behind its mutex, a once-looked-up "en" folder.
 * localizedString looks in the user's language folder first, then in the bundle's own tables, then
 * in the "en" folder, and otherwise returns the caller's value or the key.
 */
#include "foundation/Bundle.h"

#include "foundation/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QStringDecoder>

namespace n2 {

// ---------------------------------------------------------------------------------------------
// .strings parsing

namespace {

// Single-pass reader over the decoded text: m_pos only moves forward, and the first error message
// is kept for the caller. For `"a" = "b"; c;` it yields a→b and c→c.
class StringsParser {
 public:
  explicit StringsParser(QString text) : m_text(std::move(text)) {}

  // Reads `key = value;` entries until only spaces and comments remain. Every failure path returns
  // through failed(), so a malformed entry anywhere makes the whole parse give nothing rather than
  // a partial table.
  std::optional<QHash<QString, QString>> parse(QString* error) {
    QHash<QString, QString> table;
    for (;;) {
      if (!skipSpaceAndComments()) return failed(error);
      if (atEnd()) break;
      QString key;
      if (!readToken(key)) return failed(error);
      if (!skipSpaceAndComments()) return failed(error);
      QString value;
      if (!atEnd() && peek() == u';') {
        value = key;  // `"key";` stands for `"key" = "key";`
      } else {
        if (atEnd() || peek() != u'=') {
          fail(QStringLiteral("expected '=' after key \"%1\"").arg(key.left(40)));
          return failed(error);
        }
        ++m_pos;
        if (!skipSpaceAndComments()) return failed(error);
        if (!readToken(value)) return failed(error);
        if (!skipSpaceAndComments()) return failed(error);
      }
      if (atEnd() || peek() != u';') {
        fail(QStringLiteral("expected ';' after the entry \"%1\"").arg(key.left(40)));
        return failed(error);
      }
      ++m_pos;
      table.insert(key, value);  // a repeated key keeps its last value
    }
    return table;
  }

 private:
  // Copies the recorded message out, if the caller asked for one, and turns the failure into the
  // empty result.
  std::nullopt_t failed(QString* error) {
    if (error) *error = m_error;
    return std::nullopt;
  }

  // Only the first message is recorded, so the error names the place where parsing first went
  // wrong. It always returns false, so callers can return it directly.
  bool fail(const QString& message) {
    if (m_error.isEmpty())
      m_error = QStringLiteral("%1 (line %2)").arg(message, QString::number(line()));
    return false;
  }

  int line() const {
    int n = 1;
    for (qsizetype i = 0; i < m_pos && i < m_text.size(); ++i) {
      if (m_text.at(i) == u'\n') ++n;
    }
    return n;
  }

  bool atEnd() const { return m_pos >= m_text.size(); }
  QChar peek() const { return m_text.at(m_pos); }

  bool skipSpaceAndComments() {
    while (!atEnd()) {
      const QChar c = peek();
      if (c.isSpace()) {
        ++m_pos;
      } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'*') {
        const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
        if (end < 0) return fail(QStringLiteral("unterminated comment"));
        m_pos = end + 2;
      } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'/') {
        const qsizetype end = m_text.indexOf(u'\n', m_pos + 2);
        m_pos = end < 0 ? m_text.size() : end + 1;
      } else {
        return true;
      }
    }
    return true;
  }

  // Characters allowed in a token written without quotes, such as `Hello_1.2` or `a/b:c`.
  static bool isUnquotedChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u == '+' || u == '/' || u == ':' || u == '.' || u == '-';
  }

  static int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
  }

  // An unquoted token ends at the first character outside isUnquotedChar, and one of length zero
  // is an error. A quoted token ends at the next unescaped quote, with its escapes decoded into
  // `out`.
  bool readToken(QString& out) {
    out.clear();
    if (atEnd()) return fail(QStringLiteral("unexpected end of file"));
    if (peek() != u'"') {
      const qsizetype start = m_pos;
      while (!atEnd() && isUnquotedChar(peek())) ++m_pos;
      if (m_pos == start) return fail(QStringLiteral("unexpected character '%1'").arg(peek()));
      out = m_text.mid(start, m_pos - start);
      return true;
    }
    ++m_pos;
    for (;;) {
      if (atEnd()) return fail(QStringLiteral("unterminated string"));
      const QChar c = m_text.at(m_pos++);
      if (c == u'"') return true;
      if (c != u'\\') {
        out += c;
        continue;
      }
      if (atEnd()) return fail(QStringLiteral("unterminated string"));
      const QChar e = m_text.at(m_pos++);
      switch (e.unicode()) {
        case 'n':
          out += u'\n';
          break;
        case 't':
          out += u'\t';
          break;
        case 'r':
          out += u'\r';
          break;
        case 'a':
          out += u'\a';
          break;
        case 'b':
          out += u'\b';
          break;
        case 'f':
          out += u'\f';
          break;
        case 'v':
          out += u'\v';
          break;
        case 'U':
        case 'u': {
          char16_t code = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = atEnd() ? -1 : hexValue(peek());
            if (h < 0) return fail(QStringLiteral("\\U needs four hexadecimal digits"));
            code = char16_t(code * 16 + h);
            ++m_pos;
          }
          out += QChar(code);
          break;
        }
        default:
          if (e >= u'0' && e <= u'7') {
            // Up to three octal digits.
            int code = e.unicode() - '0';
            // The first digit is already read, so at most two more follow: `\101` is 1*64 + 0*8 +
            // 1 = 65, 'A'; a following '8' or '9' ends the number.
            for (int i = 0; i < 2 && !atEnd() && peek() >= u'0' && peek() <= u'7'; ++i) {
              code = code * 8 + (peek().unicode() - '0');
              ++m_pos;
            }
            out += QChar(char16_t(code));
          } else {
            out += e;  // \" \\ \' and any other character stand for themselves
          }
      }
    }
  }

  QString m_text;
  qsizetype m_pos = 0;
  QString m_error;
};

}  // namespace

// Detects UTF-16 only by a byte order mark: FF FE means little-endian and FE FF big-endian. Any
// other text must decode as UTF-8, and a leading UTF-8 mark is dropped.
std::optional<QHash<QString, QString>> parseStringsFile(const QByteArray& bytes, QString* error) {
  QString text;
  const auto b = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
  if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    const bool little = b(0) == 0xFF;
    // An odd byte count would leave half a unit at the end, so such text is refused.
    if (bytes.size() % 2 != 0) {
      if (error) *error = QStringLiteral("UTF-16 text with an odd number of bytes");
      return std::nullopt;
    }
    text.reserve((bytes.size() - 2) / 2);
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
      // Little-endian turns the bytes 41 00 into 0x0041, 'A'; big-endian reads the same unit from
      // 00 41.
      text += QChar(char16_t(little ? b(i) | (b(i + 1) << 8) : (b(i) << 8) | b(i + 1)));
    }
  } else {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
    if (decoder.hasError()) {
      if (error) *error = QStringLiteral("text is neither UTF-8 nor UTF-16 with a byte order mark");
      return std::nullopt;
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  }
  return StringsParser(std::move(text)).parse(error);
}

// ---------------------------------------------------------------------------------------------
// Table cache shared by every bundle: one parse per file as long as it does not change.

namespace {

using Table = std::shared_ptr<const QHash<QString, QString>>;

// Records what a cached table was parsed from: a later load reparses the file when either the
// modification time or the size differs.
struct CachedFile {
  QDateTime modified;
  qint64 size = -1;
  Table table;
};

QMutex g_fileCacheMutex;

// Function-local static shared by every bundle and read or written only under g_fileCacheMutex.
QHash<QString, CachedFile>& fileCache() {
  static QHash<QString, CachedFile> cache;
  return cache;
}

// One shared empty table, returned for missing, unreadable or malformed files, so callers always
// get a table to read.
const Table& emptyTable() {
  static const Table empty = std::make_shared<const QHash<QString, QString>>();
  return empty;
}

// A path that is not a file gets the empty table and no cache entry. Otherwise the cache is
// checked under the lock, then the file is read and parsed outside it. The result is stored for
// this time and size, even when it is the empty table after an error. Two threads may both parse
// the same file, and the later insert stays.
Table loadTable(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return emptyTable();
  const QDateTime modified = info.lastModified();
  const qint64 size = info.size();
  {
    QMutexLocker lock(&g_fileCacheMutex);
    auto it = fileCache().constFind(path);
    if (it != fileCache().cend() && it->modified == modified && it->size == size) return it->table;
  }
  QFile file(path);
  Table table = emptyTable();
  if (!file.open(QIODevice::ReadOnly)) {
    logLine(QStringLiteral("Cannot read the string table %1: %2").arg(path, file.errorString()));
  } else {
    QString error;
    std::optional<QHash<QString, QString>> parsed = parseStringsFile(file.readAll(), &error);
    if (parsed) {
      table = std::make_shared<const QHash<QString, QString>>(std::move(*parsed));
    } else {
      logLine(QStringLiteral("Cannot read the string table %1: %2").arg(path, error));
    }
  }
  QMutexLocker lock(&g_fileCacheMutex);
  fileCache().insert(path, CachedFile{modified, size, table});
  return table;
}

// Accepts a single path component only: empty, ".", "..", either slash and NUL are all rejected.
bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// Empty means no subfolder. Rejects absolute paths, backslashes, NUL and any ".." component:
// "img//icons" passes, "img/../x" does not.
bool isSafeRelative(const QString& path) {
  if (path.isEmpty()) return true;
  if (path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0))) return false;
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) return false;
  }
  return true;
}

const QString kLproj = QStringLiteral(".lproj");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bundle

struct Bundle::Data {
  // Absolute form of the path given to the constructor.
  QString path;
  bool exists = false;
  // Set when the folder name ends in ".lproj"; localizedString never falls back to another folder
  // for such a bundle.
  bool isLanguageFolder = false;
  // Guards tables, development and developmentLooked, which const methods fill in lazily.
  mutable QMutex mutex;
  mutable QHash<QString, Table> tables;       // by table name, this folder's own tables
  mutable std::optional<Bundle> development;  // the "en" folder, looked up once
  // Set even when no "en" folder is found, so the lookup runs once either way.
  mutable bool developmentLooked = false;
};

namespace {
QMutex g_mainMutex;
Bundle& mainBundleStorage() {
  static Bundle b;
  return b;
}
}  // namespace

// Only records the folder; nothing is read until a table or a resource is asked for. A path that
// is not a folder gives a bundle whose isValid is false.
Bundle::Bundle(const QString& folderPath) {
  auto data = std::make_shared<Data>();
  const QFileInfo info(folderPath);
  data->path = info.absoluteFilePath();
  data->exists = info.isDir();
  data->isLanguageFolder = info.fileName().endsWith(kLproj);
  d = std::move(data);
}

bool Bundle::isValid() const {
  return d && d->exists;
}

QString Bundle::bundlePath() const {
  return d ? d->path : QString();
}

// Returns a copy taken under g_mainMutex, so it is never read in the middle of a setMain.
Bundle Bundle::main() {
  QMutexLocker lock(&g_mainMutex);
  return mainBundleStorage();
}

void Bundle::setMain(const Bundle& bundle) {
  QMutexLocker lock(&g_mainMutex);
  mainBundleStorage() = bundle;
}

// Rejects a name or type that is not a single component and an unsafe subfolder. It then looks in
// the folder itself and then in its Resources folder: "icon", "png", "img" tries
// `<path>/img/icon.png`, then `<path>/Resources/img/icon.png`. The result is empty when neither
// exists.
QString Bundle::pathForResource(const QString& name, const QString& type,
                                const QString& subdir) const {
  if (!isValid() || !isPlainName(name) || !isSafeRelative(subdir) ||
      (!type.isEmpty() && !isPlainName(type))) {
    return {};
  }
  const QString file = type.isEmpty() ? name : name + u'.' + type;
  const QString relative = subdir.isEmpty() ? file : subdir + u'/' + file;
  for (const QString& base : {d->path, d->path + QStringLiteral("/Resources")}) {
    const QString candidate = base + u'/' + relative;
    if (QFileInfo(candidate).exists()) return candidate;
  }
  return {};
}

// Gives the language names of every `*.lproj` folder at either level, without duplicates and
// sorted: "fr.lproj" and "Resources/fr.lproj" give one "fr". A folder named just ".lproj" is
// skipped.
QStringList Bundle::localizations() const {
  if (!isValid()) return {};
  QStringList names;
  for (const QString& base : {d->path, d->path + QStringLiteral("/Resources")}) {
    const QStringList entries =
        QDir(base).entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
      const QString language = entry.chopped(kLproj.size());
      if (!language.isEmpty() && !names.contains(language)) names << language;
    }
  }
  names.sort();
  return names;
}

// Builds a new Bundle on each call, so its own table cache starts empty and reuse comes from the
// file cache. The folder beside the bundle wins over the one in Resources.
std::optional<Bundle> Bundle::languageBundle(const QString& language) const {
  if (!isValid() || !isPlainName(language)) return std::nullopt;
  const QString folder = language + kLproj;
  if (!isPlainName(folder)) return std::nullopt;
  for (const QString& base : {d->path, d->path + QStringLiteral("/Resources")}) {
    const QString candidate = base + u'/' + folder;
    if (QFileInfo(candidate).isDir()) return Bundle(candidate);
  }
  return std::nullopt;
}

Bundle Bundle::languageBundleOrSelf(const QString& language) const {
  // A text asked for in a language never comes in the user's: without that language, the
  // development language's.
  if (std::optional<Bundle> bundle = languageBundle(language)) return *bundle;
  if (std::optional<Bundle> development = languageBundle(QStringLiteral("en"))) return *development;
  return *this;
}

namespace {

QString tableName(const QString& table) {
  return table.isEmpty() ? QStringLiteral("Localizable") : table;
}

}  // namespace

// An empty table name means "Localizable", read from `Localizable.strings` in this folder. The
// name is looked up under the mutex, loaded without it, then stored, and after that the stored
// table is reused for this bundle. A missing file counts as an empty table, so the answer is false
// rather than an error.
bool Bundle::hasLocalizedString(const QString& key, const QString& table) const {
  if (!isValid()) return false;
  const QString name = tableName(table);
  if (!isPlainName(name)) return false;
  Table loaded;
  {
    QMutexLocker lock(&d->mutex);
    auto it = d->tables.constFind(name);
    if (it != d->tables.cend()) loaded = *it;
  }
  if (!loaded) {
    loaded = loadTable(d->path + u'/' + name + QStringLiteral(".strings"));
    QMutexLocker lock(&d->mutex);
    d->tables.insert(name, loaded);
  }
  return loaded->contains(key);
}

// Folder names look like "fr_CA", so the first pass turns each tag's dashes into underscores
// ("fr-CA" becomes "fr_CA"). Only the second pass cuts tags down to "fr". The result is empty when
// no tag has a folder.
QString Bundle::userLanguage() const {
  if (!isValid()) return {};
  // Every tag as it is ("fr-Latn-CA", "fr-CA"), then their plain languages: a folder of the
  // user's region comes before that of the language alone.
  const QStringList tags = QLocale().uiLanguages();
  for (const QString& tag : tags) {
    if (const QString name = QString(tag).replace(u'-', u'_'); languageBundle(name)) return name;
  }
  for (const QString& tag : tags) {
    if (const QString name = tag.section(u'-', 0, 0); languageBundle(name)) return name;
  }
  return {};
}

QString Bundle::localizedString(const QString& key, const QString& value,
                                const QString& table) const {
  // When nothing matches, the result is `value`, or the key when `value` is empty.
  const QString missing = value.isEmpty() ? key : value;
  if (!isValid()) return missing;
  const QString name = tableName(table);
  // The user's language bundle is itself a language folder, so the recursive call reads only its
  // own table.
  if (!d->isLanguageFolder) {
    const std::optional<Bundle> language = languageBundle(userLanguage());
    if (language && language->hasLocalizedString(key, name))
      return language->localizedString(key, value, name);
  }
  if (hasLocalizedString(key, name)) {
    QMutexLocker lock(&d->mutex);
    // hasLocalizedString has just stored this table, so value(name) returns a table here.
    return d->tables.value(name)->value(key);
  }
  // A language folder stops at its own table.
  if (d->isLanguageFolder) return missing;
  std::optional<Bundle> development;
  {
    QMutexLocker lock(&d->mutex);
    // The "en" folder is looked up once for this bundle and kept, even when it is absent.
    if (!d->developmentLooked) {
      d->developmentLooked = true;
      d->development = languageBundle(QStringLiteral("en"));
    }
    development = d->development;
  }
  if (development && development->hasLocalizedString(key, name)) {
    return development->localizedString(key, value, name);
  }
  return missing;
}

}  // namespace n2
