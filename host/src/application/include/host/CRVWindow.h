#pragma once
// The window class of every host viewer: the 2D viewer (ViewerController), the MPR viewer
// (MPRController), the curved MPR viewer (CPRController) and the 3D viewer (VRController).
// Plug-ins find the viewer in front by going through HostApplication::orderedWindows() and
// taking the first visible window of this class (HostApplication::isWindowVisible).
// Main thread only.

#include <QMainWindow>

class CRVWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit CRVWindow(QWidget* parent = nullptr);
  ~CRVWindow() override;

  // The controller of the viewer: the window itself, which a plug-in tells apart with
  // qobject_cast<ViewerController*>, <MPRController*>, <CPRController*> or <VRController*>.
  virtual QObject* windowController();
};
