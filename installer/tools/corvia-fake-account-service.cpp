// Serves the fake account service on 127.0.0.1 until stopped (Ctrl-C), for trying the account
// client out by hand. Prints one line per server: its name and base URL, then the settings
// that point the client at it.
//
//   corvia-fake-account-service [--tls] [--account USER:PASSWORD[:CODE:PHONE]]...
//
// With --tls the servers speak https with the self-signed certificate of installer/tests/fake
// (the client must trust it). Each --account adds a demo account; one with CODE and PHONE
// asks for that code as a second step.

#include "fake/FakeAccountService.h"

#include "account/AccountContext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using quillon::testing::FakeAccountService;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("corvia-fake-account-service"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The fake account service on 127.0.0.1."));
  parser.addHelpOption();
  const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("Serve https."));
  const QCommandLineOption account(QStringLiteral("account"),
                                   QStringLiteral("A demo account USER:PASSWORD[:CODE:PHONE]."),
                                   QStringLiteral("account"));
  parser.addOption(tls);
  parser.addOption(account);
  parser.process(app);

  FakeAccountService service(parser.isSet(tls));
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (!service.isListening()) {
    err << "could not listen on 127.0.0.1\n";
    return 1;
  }
  for (const QString& text : parser.values(account)) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 && parts.size() != 4) {
      err << "an account is USER:PASSWORD or USER:PASSWORD:CODE:PHONE: " << text << "\n";
      return 2;
    }
    service.addAccount({parts[0], parts[1], parts[0], parts.value(2), parts.value(3), {}});
  }

  using Server = FakeAccountService::Server;
  for (const Server server : {Server::Main, Server::Fallback, Server::Identity, Server::Partner})
    out << quillon::testing::serverName(server) << ' ' << service.baseUrl(server).toString()
        << '\n';
  namespace S = quillon::AccountSettings;
  out << "settings: " << S::kAccountServiceURL << '=' << service.baseUrl(Server::Main).toString()
      << ' ' << S::kFallbackServiceURL << '=' << service.baseUrl(Server::Fallback).toString() << ' '
      << S::kIdentityServiceURL << '=' << service.baseUrl(Server::Identity).toString() << ' '
      << S::kAllowedServiceHosts << "=(127.0.0.1)\n";
  if (parser.isSet(tls))
    out << "certificate: " << FakeAccountService::certificateDirectory() << "/fake-service.crt\n";
  out.flush();
  return app.exec();
}
