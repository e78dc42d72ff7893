#pragma once
// User defaults: per-key persistent settings over QSettings, in one application domain.
//
// The host application and every plug-in it loads share the host's domain ("Corvia"); the
// installer has its own ("Quillon", `named`), and opens the host's domain as a suite named by
// the host's bundle identifier (`suite`, foundation/HostBundle.h). Absent keys are distinct from
// false/0/"" (`contains`). Every write emits `valueChanged(key)`, so observers of one key connect
// to that signal and filter. Main thread only for the signal; reads and writes are safe from any
// thread (one lock per object around its QSettings).
//
// Storage: each value is kept as a property-list fragment in text ("plist:<integer>5</integer>",
// see PropertyList), so booleans, integers, reals, strings, dates, data, arrays and dictionaries
// come back with their own types even though the INI format only stores text. Values that a
// property list cannot carry (QPoint, QColor...) fall back to QSettings' own serialization.

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

namespace n2 {

class UserDefaults : public QObject {
  Q_OBJECT
 public:
  // The shared defaults of the host application's domain. Tests may redirect storage with
  // `setStandardStorageForTesting` before first use (an INI file path), so they never touch
  // the user's real settings.
  static UserDefaults& standard();
  static void setStandardStorageForTesting(const QString& iniPath);

  // The shared defaults of a named domain (a plain name such as "Quillon"): the file of that
  // name in the user's configuration folder (XDG_CONFIG_HOME, which test programs point into
  // their own folder). One object per name for the life of the process. The host's domain
  // name ("Corvia") gives `standard()`. A name that is empty or holds a path separator or
  // ".." is refused: the shared defaults of "Invalid" are returned and a line is logged.
  static UserDefaults& named(const QString& domain);
  // The defaults suite of an application named by its bundle identifier: the host's
  // identifier (kHostBundleIdentifier) is the host's own domain, `standard()`; any other
  // identifier is `named(identifier)`.
  static UserDefaults& suite(const QString& bundleIdentifier);

  // A defaults object over its own file (used by the installer's domain and by tests).
  explicit UserDefaults(const QString& iniPath, QObject* parent = nullptr);
  ~UserDefaults() override;

  bool contains(const QString& key) const;
  QVariant value(const QString& key, const QVariant& fallback = {}) const;
  bool boolForKey(const QString& key) const;       // absent -> false
  qint64 integerForKey(const QString& key) const;  // absent -> 0
  double doubleForKey(const QString& key) const;   // absent -> 0
  QString stringForKey(const QString& key) const;  // absent or not a string -> null QString

  // Every key with its value, as `value` reads it.
  QVariantMap dictionaryRepresentation() const;

  void setValue(const QString& key, const QVariant& value);
  void removeObjectForKey(const QString& key);
  void synchronize();

 signals:
  void valueChanged(const QString& key);

 private:
  mutable QMutex m_mutex;
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace n2
