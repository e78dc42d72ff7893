/*
 * A report window controller whose saved state is the conclusion text plus a version number.
 * dictionaryRepresentation writes that map, isValidRepresentation accepts a map only when its
 * conclusion is a string, and loadFromDictionary restores the text and announces the load.
 */
#include "TSTWindowController.h"

#include <QMainWindow>
#include <QTextEdit>

#include "TSTDiagramView.h"
#include "host/NotificationCenter.h"
#include "ui_TSTWindowController.h"

TSTWindowController::TSTWindowController()
    : TSTStructuredReportWindowController(QStringLiteral("TSTWindowController")) {}

void TSTWindowController::setupInterface(QMainWindow* window) {
  Ui::TSTWindowController ui;
  ui.setupUi(window);
  window->setWindowTitle(QStringLiteral(CORVIA_TEST_PLUGIN_NAME));
}

std::optional<QVariantMap> TSTWindowController::dictionaryRepresentation() {
  return QVariantMap{{QStringLiteral("conclusion"), conclusionTextView()->toPlainText()},
                     {QStringLiteral("version"), 1}};
}

void TSTWindowController::loadFromDictionary(const QVariantMap& dictionary) {
  conclusionTextView()->setPlainText(dictionary.value(QStringLiteral("conclusion")).toString());
  // Posted after the text is set; the plug-in name lets observers tell the A and B builds apart.
  NotificationCenter::defaultCenter().postNotification(
      QStringLiteral("CorviaFwTestLoaded"), this,
      {{QStringLiteral("plugin"), QStringLiteral(CORVIA_TEST_PLUGIN_NAME)},
       {QStringLiteral("dictionary"), dictionary}});
}

bool TSTWindowController::isValidRepresentation(const QVariantMap& dictionary, QString*) const {
  return dictionary.value(QStringLiteral("conclusion")).typeId() == QMetaType::QString;
}

// Searched by object name on each call; null when the interface has no TSTDiagramView named
// diagramView.
QWidget* TSTWindowController::diagramView() {
  return window()->findChild<TSTDiagramView*>(QStringLiteral("diagramView"));
}

#include "moc_TSTWindowController.cpp"
