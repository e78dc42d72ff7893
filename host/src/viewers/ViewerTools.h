#pragma once
// The ROI tool bar of the reformation viewers (the 2D viewer builds its own, with the same
// tools and keys).

#include <QString>
#include <functional>
#include <vector>

class QActionGroup;
class QMainWindow;

struct ViewerTool {
  long tool;
  QString title;
  QString key;
};

// The WL/Select tool and the ROI tools, with `extra` tools first.
std::vector<ViewerTool> standardViewerTools(const std::vector<ViewerTool>& extra = {});

// Adds a tool bar of checkable tools to `window`; `apply` receives the chosen tool. The tool
// `initial` starts checked.
QActionGroup* addViewerToolBar(QMainWindow* window, const std::vector<ViewerTool>& tools,
                               long initial, std::function<void(long)> apply);
