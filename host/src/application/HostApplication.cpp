#include "host/HostApplication.h"

#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QSet>
#include <QWidget>
#include <functional>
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

namespace {

// An icon made the first time it is drawn, measured or asked about; until then nothing is read.
// Every answer is the made icon's: at a pixel ratio above 1 through QIcon's own scaling calls,
// sizes given in device pixels turned back into the icon's.
class DeferredIconEngine : public QIconEngine {
 public:
  explicit DeferredIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // QIcon asks with the size in device pixels when the application's pixel ratio is above 1.
    if (qApp->devicePixelRatio() > 1.0) return icon().pixmap(size, 1.0, mode, state).size();
    return icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return icon().pixmap(size / scale, scale, mode, state);
  }
  void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
    icon().addPixmap(pixmap, mode, state);
  }
  void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode,
               QIcon::State state) override {
    icon().addFile(fileName, size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  QString iconName() override { return icon().name(); }
  bool isNull() override { return icon().isNull(); }
  QString key() const override { return QStringLiteral("DeferredIconEngine"); }
  QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

 private:
  DeferredIconEngine(const DeferredIconEngine& other)
      : QIconEngine(other), m_make(other.m_make), m_icon(other.m_icon), m_made(other.m_made) {}

  QIcon& icon() {
    if (!m_made) {
      m_made = true;
      m_icon = m_make();
    }
    return m_icon;
  }

  std::function<QIcon()> m_make;
  QIcon m_icon;
  bool m_made = false;
};

// The application's style, but for the overflow buttons' icons, made when first used: every
// QMenuBar and QToolBar makes its overflow button, icon included, when it is made.
class DeferredIconsStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (option != nullptr ||
        (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton))
      return QProxyStyle::standardIcon(icon, option, widget);
    return QIcon(new DeferredIconEngine(
        [style = QPointer<QStyle>(baseStyle()), icon, widget = QPointer<const QWidget>(widget)] {
          // The style may have been replaced since.
          QStyle* from = style ? style.data() : QApplication::style();
          return from->standardIcon(icon, nullptr, widget);
        }));
  }
};

}  // namespace

void HostApplication::prepareApplication() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
      dynamic_cast<DeferredIconsStyle*>(QApplication::style()) != nullptr)
    return;
  // The proxy takes the style over (it becomes its child, so the application keeps it).
  QApplication::setStyle(new DeferredIconsStyle(QApplication::style()));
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
  return n2::Bundle::main().localizedString(key);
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
  // A minimised window comes back as it was before (maximised stays so).
  if (window->isMinimized()) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
  }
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
