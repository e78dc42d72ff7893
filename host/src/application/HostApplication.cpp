#include "host/HostApplication.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <limits>

#include "foundation/Bundle.h"

bool gDarkAppearance = false;

namespace {
QString& versionStorage() {
  static QString version = QStringLiteral("9.0");
  return version;
}
}  // namespace

void HostApplication::prepareProcess() {
  // Report plug-ins render with Qt WebEngine, which needs this before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QCoreApplication::setApplicationName(QStringLiteral("Corvia"));
  QCoreApplication::setApplicationVersion(shortVersionString());
}

QString HostApplication::shortVersionString() {
  return versionStorage();
}

void HostApplication::setShortVersionString(const QString& version) {
  versionStorage() = version;
}

std::optional<int> HostApplication::versionNumber(const QString& shortVersion) {
  const QStringList parts = shortVersion.split(QLatin1Char('.'));
  if (parts.size() < 2) return std::nullopt;
  const QString joined = parts[0] + parts[1];
  int i = 0;
  while (i < joined.size() && joined[i].isSpace()) ++i;
  bool negative = false;
  if (i < joined.size() && (joined[i] == QLatin1Char('-') || joined[i] == QLatin1Char('+'))) {
    negative = joined[i] == QLatin1Char('-');
    ++i;
  }
  qint64 value = 0;
  const qint64 limit = std::numeric_limits<int>::max();
  for (; i < joined.size() && joined[i] >= QLatin1Char('0') && joined[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (joined[i].unicode() - '0');
    if (value > limit) {
      value = negative ? limit + 1 : limit;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

void HostApplication::setDarkAppearance(bool dark) {
  gDarkAppearance = dark;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  for (QWidget* w : QApplication::allWidgets()) w->update();
}

QString HostApplication::localizedString(const QString& key) {
  const n2::Bundle main = n2::Bundle::main();
  const QStringList available = main.localizations();
  for (const QString& tag : QLocale().uiLanguages()) {
    const QString language = QLocale::languageToCode(QLocale(tag).language());
    if (available.contains(language))
      return main.languageBundleOrSelf(language).localizedString(key);
  }
  return main.localizedString(key);
}

namespace {

bool isOrderedWindowType(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}

// Records the front-to-back order of the application's windows from their show and activation
// events (either brings a window to the front).
class WindowOrderTracker : public QObject {
 public:
  QList<QPointer<QWidget>> order;  // front-most first

  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && object->isWidgetType()) {
      auto* w = static_cast<QWidget*>(object);
      if (w->isWindow() && isOrderedWindowType(w)) {
        for (qsizetype i = 0; i < order.size(); ++i)
          if (order[i].isNull() || order[i] == w) order.removeAt(i--);
        order.prepend(w);
      }
    }
    return false;
  }
};

WindowOrderTracker* tracker() {
  static QPointer<WindowOrderTracker> instance;
  if (!instance && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    instance = new WindowOrderTracker;
    instance->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(instance);
  }
  return instance;
}

}  // namespace

void HostApplication::startWindowOrderTracking() {
  tracker();
}

void HostApplication::bringToFront(QWidget* window) {
  if (!window) return;
  window = window->window();
  window->raise();
  window->activateWindow();
  if (WindowOrderTracker* t = tracker()) {
    t->order.removeAll(QPointer<QWidget>(window));
    t->order.prepend(window);
  }
}

QList<QWidget*> HostApplication::orderedWindows() {
  QList<QWidget*> windows;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return windows;
  if (WindowOrderTracker* t = tracker())
    for (const QPointer<QWidget>& w : t->order)
      if (w) windows.append(w);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (isOrderedWindowType(w) && !windows.contains(w)) windows.append(w);
  return windows;
}

bool HostApplication::isWindowVisible(const QWidget* window) {
  return window && window->isVisible() && !window->isMinimized();
}

namespace {
QSet<HostCapability>& withdrawnCapabilities() {
  static QSet<HostCapability> withdrawn;
  return withdrawn;
}
}  // namespace

bool HostApplication::supports(HostCapability capability) {
  return !withdrawnCapabilities().contains(capability);
}

void HostApplication::setSupports(HostCapability capability, bool offered) {
  if (offered)
    withdrawnCapabilities().remove(capability);
  else
    withdrawnCapabilities().insert(capability);
}
