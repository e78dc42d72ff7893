// Shows one server message with a quit timer of half a second and leaves it alone: the quit
// timer must end the program with status 0 and "didQuitNormally" written.
//   ui_quit_timer_probe <defaults.ini> <message URL>

#include "account/AccountContext.h"
#include "account/MemorySecretStore.h"
#include "ui/WebViewAlert.h"

#include "foundation/CommandLine.h"
#include "foundation/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral(
      "For tests: shows one server message with a quit timer of half a second and leaves it "
      "alone, so that the quit timer ends the program."));
  commandLine.addPositionalArgument(QStringLiteral("defaults.ini"),
                                    QStringLiteral("The program's defaults."));
  commandLine.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("The message page."));
  commandLine.setArgumentCount(2, 2);
  commandLine.acceptQtOptions();
  if (const std::optional<int> ended = commandLine.readWithQtOptions<QApplication>(argc, argv))
    return *ended;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QTemporaryDir suite;
  n2::UserDefaults defaults(commandLine.positionalArguments().at(0));
  n2::UserDefaults hostSuite(suite.filePath("host.ini"));
  quillon::MemorySecretStore secrets;
  quillon::AccountContext context(defaults, hostSuite, secrets);
  quillon::WebViewAlert::setTiming({5, 0.5});
  const QUrl url(commandLine.positionalArguments().at(1));
  // Nobody answers: only the quit timer ends the window, and with it the program.
  QTimer::singleShot(0, [&] { quillon::WebViewAlert::alertWithURL(context, url); });
  return app.exec();
}
