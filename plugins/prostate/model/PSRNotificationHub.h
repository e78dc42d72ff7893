#pragma once
// The plug-in's one notification centre: lesion changes that the report window follows.
// Main thread only; signals are delivered synchronously to direct connections.

#include <QObject>

namespace psr {

class PSRLesion;

class PSRNotificationHub : public QObject {
  Q_OBJECT
 public:
  // The hub of this plug-in (one per loaded plug-in library; never destroyed before exit).
  static PSRNotificationHub* instance();

  void postLesionDidChange(PSRLesion* lesion) { emit lesionDidChange(lesion); }

 signals:
  // A score step or a generic key-value edit of `lesion` (the lesion is alive during delivery).
  void lesionDidChange(psr::PSRLesion* lesion);

 private:
  PSRNotificationHub() = default;
};

}  // namespace psr
