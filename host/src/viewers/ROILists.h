#pragma once
// The ROI bookkeeping shared by the sources of the image views (the 2D viewer and the
// reformations): one list per position, the ROIs owned by the source, the view told, and the
// add and remove notices.

#include <QList>

class DCMView;
class QObject;
class ROI;

namespace roilists {

// Adds `roi` at `index` of `lists`, makes `owner` its parent and posts CorviaAddROINotification
// (object: the view). `view` is the source's view member, read when needed (it may be null).
// An ROI deleted by someone else leaves the lists. False, changing nothing, outside the lists.
bool add(QObject* owner, QList<QList<ROI*>>& lists, DCMView* const& view, ROI* roi, int index);
// Posts CorviaRemoveROINotification, takes the ROI out of the lists and deletes it later.
void remove(QList<QList<ROI*>>& lists, DCMView* view, ROI* roi);

}  // namespace roilists
