/*
 * Keeps ROIs in one list per image position. Adding an ROI parents it to the owning source, sets
 * its view and announces it. Removing one announces it first, then unlists it and deletes it
 * later. An ROI destroyed elsewhere drops out of the lists by itself.
 */
#include "ROILists.h"

#include <QObject>
#include <algorithm>

#include "host/DCMView.h"
#include "host/NotificationCenter.h"
#include "host/ROI.h"

namespace roilists {

// view is a reference to the caller's member, so the destroyed handler reads whatever view is
// current at that time. lists is captured by reference; the owner as connection context drops the
// handler when the owner goes.
bool add(QObject* owner, QList<QList<ROI*>>& lists, DCMView* const& view, ROI* roi, int index) {
  if (!roi || index < 0 || index >= lists.size()) return false;
  roi->setParent(owner);
  const bool listed = std::any_of(lists.begin(), lists.end(),
                                  [roi](const QList<ROI*>& list) { return list.contains(roi); });
  // Connects only on the ROI's first listing, so adding it again does not stack handlers.
  if (!listed) {
    // A plug-in may delete an ROI itself: never keep a dangling pointer in the lists.
    QObject::connect(roi, &QObject::destroyed, owner, [&lists, &view, roi] {
      for (auto& list : lists) list.removeAll(roi);
      if (view) view->forgetROI(roi);
    });
  }
  roi->setCurView(view);
  lists[index].append(roi);
  if (view) view->update();
  NotificationCenter::defaultCenter().postNotification(
      CorviaAddROINotification, view,
      {{QStringLiteral("ROI"), QVariant::fromValue<QObject*>(roi)}});
  return true;
}

void remove(QList<QList<ROI*>>& lists, DCMView* view, ROI* roi) {
  if (!roi) return;
  // Posted before unlisting, so receivers still find the ROI in place.
  NotificationCenter::defaultCenter().postNotification(CorviaRemoveROINotification, roi);
  for (auto& list : lists) list.removeAll(roi);
  if (view) view->forgetROI(roi);
  // When the ROI is later destroyed, the handler removes it from the lists again, which then
  // changes nothing.
  roi->deleteLater();
  if (view) view->update();
}

}  // namespace roilists
