#pragma once
// The host's notification centre: named notices with an object and a dictionary of details,
// delivered synchronously on the main thread to every observer of that name.
//
// The host posts the notices below; plug-ins observe them (and may post their own names through
// the same centre). Observers connect with `addObserver`, which ties the connection to a context
// object: it ends when the context is destroyed, or with QObject::disconnect.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

// Host notices. Object and details of each:
// viewer closing; object: the ViewerController (already absent from getDisplayed2DViewers).
inline constexpr char CorviaCloseViewerNotification[] = "CorviaCloseViewerNotification";
// a viewer has loaded all its images; object: the ViewerController. Posted from the event loop
// right after the viewer is created (its study and records are set by then).
inline constexpr char CorviaViewerControllerDidLoadImagesNotification[] =
    "CorviaViewerControllerDidLoadImagesNotification";
// a viewer is about to show other images; object: the ViewerController. (The viewers here keep
// their series for life, so the host does not post it yet.)
inline constexpr char CorviaViewerWillChangeNotification[] = "CorviaViewerWillChangeNotification";
// the shown slice changed; object: the DCMView.
inline constexpr char CorviaDCMViewIndexChangedNotification[] =
    "CorviaDCMViewIndexChangedNotification";
// an ROI was added; object: the DCMView; details: "ROI" -> the ROI (QObject*).
inline constexpr char CorviaAddROINotification[] = "CorviaAddROINotification";
// an ROI changed (points, name, finished drawing); object: the ROI.
inline constexpr char CorviaROIChangeNotification[] = "CorviaROIChangeNotification";
// an ROI is being removed (still alive during delivery); object: the ROI.
inline constexpr char CorviaRemoveROINotification[] = "CorviaRemoveROINotification";
// the program ends by a termination signal (a logout, a shutdown): every window stores what it
// keeps now, whatever panel or alert is up, without asking anything (the session ends the process
// soon, answered or not; the quit that follows closes the windows as File > Quit does). No object.
inline constexpr char CorviaWillTerminateNotification[] = "CorviaWillTerminateNotification";
// a view's origin or scale changed; object: the DCMView.
inline constexpr char CorviaViewOriginChanged[] = "CorviaViewOriginChanged";
inline constexpr char CorviaViewScaleChanged[] = "CorviaViewScaleChanged";

struct Notification {
  QString name;
  QPointer<QObject> object;
  QVariantMap userInfo;
};

class NotificationCenter : public QObject {
  Q_OBJECT
 public:
  static NotificationCenter& defaultCenter();

  // Delivers the notice to every observer of `name` (and of every name) before returning.
  void postNotification(const QString& name, QObject* object = nullptr,
                        const QVariantMap& userInfo = {});

  // Calls `handler` for every notice named `name` (every notice when `name` is empty) whose
  // object is `sender` (any object when `sender` is null), for as long as `context` lives.
  QMetaObject::Connection addObserver(const QString& name, QObject* context,
                                      std::function<void(const Notification&)> handler,
                                      QObject* sender = nullptr);

 signals:
  void notificationPosted(const Notification& notification);
};

// The QObject held under a details key (such as "ROI"), cast to T; null when absent or of
// another class.
template <typename T>
T* notificationObject(const Notification& n, const QString& key) {
  return qobject_cast<T*>(n.userInfo.value(key).template value<QObject*>());
}
