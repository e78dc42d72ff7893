/*
 * Builds the viewers' tool list and turns it into a tool bar. standardViewerTools puts the
 * caller's extra tools before WL/Select and the ROI tools. addViewerToolBar makes each tool a
 * checkable action that carries its tool number, groups the actions so only one is checked at a
 * time, and passes the chosen number to `apply`.
 */
#include "ViewerTools.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMainWindow>
#include <QToolBar>

#include "host/ROI.h"

std::vector<ViewerTool> standardViewerTools(const std::vector<ViewerTool>& extra) {
  auto tr = [](const char* text) { return QCoreApplication::translate("ViewerTools", text); };
  std::vector<ViewerTool> tools = extra;
  // WL/Select is tool 0; the others use the ROI tool numbers from host/ROI.h.
  const std::vector<ViewerTool> standard = {{0, tr("WL/Select"), QStringLiteral("W")},
                                            {tLength, tr("Length"), QStringLiteral("L")},
                                            {tRectangle, tr("Rectangle"), QStringLiteral("R")},
                                            {tOval, tr("Oval"), QStringLiteral("E")},
                                            {tOPolygon, tr("Open Polygon"), QStringLiteral("O")},
                                            {tCPolygon, tr("Closed Polygon"), QStringLiteral("C")},
                                            {t2DPoint, tr("Point"), QStringLiteral("P")},
                                            {tText, tr("Text"), QStringLiteral("T")}};
  tools.insert(tools.end(), standard.begin(), standard.end());
  return tools;
}

QActionGroup* addViewerToolBar(QMainWindow* window, const std::vector<ViewerTool>& tools,
                               long initial, std::function<void(long)> apply) {
  QToolBar* toolbar = window->addToolBar(QCoreApplication::translate("ViewerTools", "Tools"));
  toolbar->setObjectName(QStringLiteral("ROITools"));
  // Owned by `window`. A QActionGroup is exclusive by default, so checking one action unchecks the
  // rest.
  auto* group = new QActionGroup(window);
  for (const ViewerTool& t : tools) {
    QAction* a = toolbar->addAction(t.title);
    a->setCheckable(true);
    // Read back as a long long when an action triggers.
    a->setData(QVariant::fromValue<qlonglong>(t.tool));
    // No action starts checked when `initial` matches no tool.
    a->setChecked(t.tool == initial);
    a->setShortcut(QKeySequence(t.key));
    // For example, "Length (L)".
    a->setToolTip(QStringLiteral("%1 (%2)").arg(t.title, t.key));
    group->addAction(a);
  }
  // Bound to `window`, so the connection ends with it.
  QObject::connect(group, &QActionGroup::triggered, window,
                   [apply](QAction* a) { apply(a->data().toLongLong()); });
  return group;
}
