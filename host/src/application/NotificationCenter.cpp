/*
 * Broadcasts notifications through one signal of a process-wide center; each observer is a direct
 * connection to that signal whose lambda drops notifications of another name or sender, so
 * handlers run inside postNotification, on its thread.
 */
#include "host/NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

void NotificationCenter::postNotification(const QString& name, QObject* object,
                                          const QVariantMap& userInfo) {
  emit notificationPosted(Notification{name, object, userInfo});
}

QMetaObject::Connection NotificationCenter::addObserver(
    const QString& name, QObject* context, std::function<void(const Notification&)> handler,
    QObject* sender) {
  QPointer<QObject> wantedSender = sender;
  const bool anySender = sender == nullptr;
  return connect(
      this, &NotificationCenter::notificationPosted, context,
      [name, handler = std::move(handler), wantedSender, anySender](const Notification& n) {
        // An empty name observes every notification.
        if (!name.isEmpty() && n.name != name) return;
        if (!anySender && n.object != wantedSender) return;
        handler(n);
      },
      Qt::DirectConnection);
}

#include "host/moc_NotificationCenter.cpp"
