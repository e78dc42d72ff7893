#pragma once
// A minimal plug-in, compiled twice (Alpha and Beta) with the same class name, to check that the
// host keeps plug-ins apart.

#include "host/PluginFilter.h"

class TestFilter : public PluginFilter {
  Q_OBJECT
 public:
  void initPlugin() override;
  // "Run": shows an alert "<name> ran" through the host's presenter and posts
  // "CorviaTestPluginRan" with the viewer as object and details "plugin" (the plug-in's name),
  // "greeting" (its own string table's "Hello"), "menu", "studyUID", and what it sees of the
  // host's state: "hostOK", "hostMainBundle", "preferMM".
  // "Probe": answers 1 when the object in the dynamic property "probeTarget" is a TestFilter
  // of this plug-in (qobject_cast), else 0.
  // "FrontViewer": finds the host viewer in front as a report plug-in does (the first visible
  // viewer window of the host's window order) and answers its kind by casting its controller:
  // 1 ViewerController, 2 MPRController, 3 CPRController, 4 VRController, 0 none.
  // "Report": opens a window standing for a report window with unsaved work: closing it stores
  // an SR (series 7001 "Corvia Test Report SR", payload "test report state") in the viewer's
  // study and logs "--- test report stored: <path>". "AskingReport": the same, but its close
  // first asks the user (a modal alert, announced by "--- test report asks"). Each logs
  // "--- test report open" once shown.
  long filterImage(const QString& menuName) override;

  int initCount = 0;
};
