#pragma once
// The base class of every plug-in's principal object.
//
// The host creates one instance per loaded bundle (through the bundle's entry, CorviaPlugin.h),
// calls `initPlugin` once, and for every choice of one of the plug-in's menu items in a viewer
// sets `viewerController` to that viewer and calls `filterImage` with the item's title. Main
// thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "foundation/Bundle.h"

class ViewerController;

class PluginFilter : public QObject {
  Q_OBJECT
 public:
  PluginFilter();
  ~PluginFilter() override;

  // Called once, after the host has set the bundle and before any filterImage.
  virtual void initPlugin();

  // Runs the plug-in for the menu item `menuName`. The result is the plug-in's status for the
  // host (0 success); the host logs other values and otherwise ignores them.
  virtual long filterImage(const QString& menuName);

  // The viewer from whose Plugins menu the plug-in was launched; null before the first launch or
  // once that viewer has closed (the host never leaves it dangling).
  ViewerController* viewerController() const;
  void setViewerController(ViewerController* viewer);

  // Every open viewer (shown and not closing), in the host's order: oldest first.
  QList<ViewerController*> viewerControllersList() const;

  // The plug-in's bundle (its "<Name>.plugin" folder), set by the host before initPlugin.
  const n2::Bundle& bundle() const { return m_bundle; }
  void setBundle(const n2::Bundle& bundle) { m_bundle = bundle; }

 private:
  QPointer<ViewerController> m_viewerController;
  n2::Bundle m_bundle;
};
