/*
 * Keeps preferences in INI files through QSettings, with one UserDefaults per domain, created on
 * first use and kept for the life of the process. Values that PropertyList can write as XML are
 * stored as "plist:" followed by the XML inside the root element and read back through decode, so
 * typed values survive the INI format; anything else is stored as given. Each object guards its
 * QSettings with its own mutex, and setters emit valueChanged only after releasing it. The
 * standard object can be pointed at another file for tests without invalidating references already
 * handed out.
 */
#include "foundation/UserDefaults.h"

#include "foundation/HostBundle.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"

#include <QHash>
#include <QMutexLocker>

namespace n2 {
namespace {

// Marks a stored value as a property-list fragment (see the header).
constexpr QLatin1StringView kPlistPrefix("plist:");

QMutex g_standardMutex;
UserDefaults* g_standard = nullptr;
// When this path is not empty, it is used instead of the host domain's file.
QString g_standardTestPath;

QString domainPath(const QString& domain) {
  // Returns the INI file name QSettings would use with the domain as both organization and
  // application, in the user scope.
  return QSettings(QSettings::IniFormat, QSettings::UserScope, domain, domain).fileName();
}

QString standardPath() {
  if (!g_standardTestPath.isEmpty()) return g_standardTestPath;
  return domainPath(QString::fromLatin1(kHostDefaultsDomain));
}

// Named domains live as long as the process, like the standard one.
QMutex g_namedMutex;
// Entries are never removed or deleted, so returned references stay valid.
QHash<QString, UserDefaults*> g_named;

bool isPlainDomainName(const QString& domain) {
  // Refuses empty names and anything that could leave the settings folder or hide a file: slashes,
  // backslashes, ".." or a leading dot.
  return !domain.isEmpty() && !domain.contains(QLatin1Char('/')) &&
         !domain.contains(QLatin1Char('\\')) && !domain.contains(QLatin1String("..")) &&
         !domain.startsWith(QLatin1Char('.'));
}

QVariant encode(const QVariant& value) {
  const std::optional<QByteArray> xml = PropertyList::toXml(value);
  if (!xml) return value;
  // Keep only what stands between the root tags: the declaration and DOCTYPE are the same
  // for every value.
  static const QByteArray open("<plist version=\"1.0\">\n");
  const qsizetype begin = xml->indexOf(open);
  const qsizetype end = xml->lastIndexOf("</plist>");
  // If the XML is not in the expected form, the value goes to QSettings as it is.
  if (begin < 0 || end < begin) return value;
  const qsizetype from = begin + open.size();
  // If the XML holds "<integer>5</integer>" between the root tags, the stored text is
  // "plist:<integer>5</integer>".
  return QString(kPlistPrefix) + QString::fromUtf8(xml->constData() + from, end - from).trimmed();
}

QVariant decode(const QVariant& stored) {
  if (stored.typeId() != QMetaType::QString) return stored;
  const QString text = stored.toString();
  if (!text.startsWith(kPlistPrefix)) return stored;  // written by something else: as it stands
  // Rebuilds the XML with only the root tags around it; if that fails to parse, the stored string
  // is returned unchanged.
  const QByteArray xml =
      "<plist version=\"1.0\">" + text.mid(kPlistPrefix.size()).toUtf8() + "</plist>";
  std::optional<QVariant> value = PropertyList::fromXml(xml);
  return value ? *value : stored;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  QMutexLocker lock(&g_standardMutex);
  // The standard object is created once under the lock and never deleted.
  if (!g_standard) g_standard = new UserDefaults(standardPath());
  return *g_standard;
}

void UserDefaults::setStandardStorageForTesting(const QString& iniPath) {
  QMutexLocker lock(&g_standardMutex);
  // An empty path here brings back the host domain's file.
  g_standardTestPath = iniPath;
  if (g_standard) {
    // Re-point the existing object so references handed out earlier stay valid.
    QMutexLocker objectLock(&g_standard->m_mutex);
    g_standard->m_settings = std::make_unique<QSettings>(standardPath(), QSettings::IniFormat);
  }
}

UserDefaults& UserDefaults::named(const QString& domain) {
  if (domain == QLatin1String(kHostDefaultsDomain)) return standard();
  QString name = domain;
  // Refused names all share the "Invalid" domain instead of failing.
  if (!isPlainDomainName(domain)) {
    logLine(QStringLiteral("***** refused defaults domain name: %1").arg(domain));
    name = QStringLiteral("Invalid");
  }
  QMutexLocker lock(&g_namedMutex);
  // operator[] inserts a null entry on first use, which is filled just below.
  UserDefaults*& defaults = g_named[name];
  if (!defaults) defaults = new UserDefaults(domainPath(name));
  return *defaults;
}

UserDefaults& UserDefaults::suite(const QString& bundleIdentifier) {
  if (bundleIdentifier == QLatin1String(kHostBundleIdentifier)) return standard();
  return named(bundleIdentifier);
}

UserDefaults::UserDefaults(const QString& iniPath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::contains(const QString& key) const {
  QMutexLocker lock(&m_mutex);
  return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key, const QVariant& fallback) const {
  QMutexLocker lock(&m_mutex);
  // The fallback is used only when the key is absent, not when its value is empty.
  if (!m_settings->contains(key)) return fallback;
  return decode(m_settings->value(key));
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = value(key);
  if (v.typeId() == QMetaType::QString) {
    // Text as the platform reads it: "YES"/"true"/a non-zero number.
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
        s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
      return true;
    }
    // Any other text is read as a whole number: " 2 " gives true, and "no" gives 0 and so false.
    return s.toLongLong() != 0;
  }
  return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
  const QVariant v = value(key);
  // Doubles truncate toward zero, so 2.9 gives 2, and the text "3.7" gives 3; other types go
  // through QVariant's own conversion.
  if (v.typeId() == QMetaType::Double) return qint64(v.toDouble());
  if (v.typeId() == QMetaType::QString) return qint64(v.toString().trimmed().toDouble());
  return v.toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const {
  const QVariant v = value(key);
  if (v.typeId() == QMetaType::QString) return v.toString().trimmed().toDouble();
  return v.toDouble();
}

QString UserDefaults::stringForKey(const QString& key) const {
  const QVariant v = value(key);
  // A value that is not a string gives an empty string, not its text form.
  if (v.typeId() != QMetaType::QString) return {};
  return v.toString();
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
  QMutexLocker lock(&m_mutex);
  QVariantMap all;
  const QStringList keys = m_settings->allKeys();
  for (const QString& key : keys) all.insert(key, decode(m_settings->value(key)));
  return all;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
  // An invalid QVariant means removal.
  if (!value.isValid()) {
    removeObjectForKey(key);
    return;
  }
  {
    QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, encode(value));
  }
  // The signal is emitted outside the lock, so slots can read this object again.
  emit valueChanged(key);
}

void UserDefaults::removeObjectForKey(const QString& key) {
  {
    QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
  }
  // The signal is emitted even if the key was not there.
  emit valueChanged(key);
}

void UserDefaults::synchronize() {
  QMutexLocker lock(&m_mutex);
  m_settings->sync();
}

}  // namespace n2

#include "foundation/moc_UserDefaults.cpp"
