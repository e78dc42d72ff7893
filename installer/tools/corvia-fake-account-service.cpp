// Serves the fake account service on 127.0.0.1 until stopped (Ctrl-C), for trying the account
// client out by hand. Prints one line per server: its name and base URL, then the settings
// that point the client at it.
//
//   corvia-fake-account-service [--tls] [--delay SECONDS] [--account USER:PASSWORD[:CODE:PHONE]]...
//
// With --tls the servers speak https with the self-signed certificate of installer/tests/fake
// (the client must trust it). Two demo accounts are always there (a password only, and one
// with a second step), each with a preferences blob; each --account adds one more, with CODE
// and PHONE asking for that code as a second step. The account service also serves a server
// message ("message.html") and a DICOM answer ("dicom-query"). --delay holds every answer of
// the account service that long. One line per request goes to the standard output (action,
// user, whether a password, a session or an authorization came; never their values).

#include "fake/FakeAccountService.h"

#include "account/AccountContext.h"
#include "account/Gzip.h"
#include "account/KeyedArchive.h"
#include "foundation/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

using quillon::testing::FakeAccountService;
using Response = FakeAccountService::Response;

namespace {

// The preferences a demo account keeps: one setting to arrive (a key the sync owns), and a
// setting the sync does not own, a window frame and a learnt server address that a download
// must leave behind.
QByteArray demoPreferencesBlob() {
  const QVariantMap preferences{
      {QStringLiteral("TandryPreferedLanguageForReports"), QStringLiteral("fr")},
      {QStringLiteral("SampleSetting"), QStringLiteral("from the demo account")},
      {QStringLiteral("NSWindow Frame DemoWindow"), QStringLiteral("{{10, 10}, {640, 480}}")},
      {QStringLiteral("baseURL-0"), QStringLiteral("https://elsewhere.example/")}};
  return quillon::gzipCompress(
             quillon::KeyedArchive::archivedDataWithRootObject(preferences).value_or(QByteArray()))
      .value_or(QByteArray());
}

QByteArray messagePage() {
  return QByteArrayLiteral(
      "<!-- MESSAGE FROM TANDRY -->\n"
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>News from your account</title>"
      "<style>body{font-family:sans-serif;margin:28px;line-height:1.45}"
      "h1{font-size:20px;color:#1d4e89}a{color:#1d4e89}</style></head><body>"
      "<h1>Welcome to the account service</h1>"
      "<p>This is a server message of the demo service. Tick the box below to stop seeing it."
      "</p><ul>"
      "<li><a href='https://www.corvia.example/news'>Read the news</a> (opens in your browser)"
      "</li>"
      "<li><form action='dicom-query' style='display:inline'>"
      "<button type='submit'>Query the DICOM archive</button></form> (answers DICOM data)</li>"
      "<li><a href='file:///etc/passwd'>A local file</a> (never opened)</li>"
      "</ul></body></html>");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("corvia-fake-account-service"));
  n2::CommandLine commandLine(QStringLiteral("The fake account service on 127.0.0.1."));
  const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("Serve https."));
  const QCommandLineOption account(QStringLiteral("account"),
                                   QStringLiteral("A demo account USER:PASSWORD[:CODE:PHONE]."),
                                   QStringLiteral("account"));
  const QCommandLineOption delay(QStringLiteral("delay"),
                                 QStringLiteral("Hold every account service answer SECONDS."),
                                 QStringLiteral("seconds"));
  commandLine.addOptions({tls, account, delay});
  if (const std::optional<int> ended = commandLine.read(argc, argv)) return *ended;
  for (const QString& text : commandLine.values(account)) {
    const qsizetype parts = text.split(QLatin1Char(':')).size();
    if (parts != 2 && parts != 4)
      return commandLine.wrongUse(
          QStringLiteral("an account is USER:PASSWORD or USER:PASSWORD:CODE:PHONE, not \"%1\"")
              .arg(text));
  }
  bool delayRead = true;
  const double delaySeconds =
      commandLine.isSet(delay) ? commandLine.value(delay).toDouble(&delayRead) : 0.0;
  if (!delayRead || !(delaySeconds >= 0 && delaySeconds <= 3600))
    return commandLine.wrongUse(QStringLiteral("--delay takes seconds from 0 to 3600, not \"%1\"")
                                    .arg(commandLine.value(delay)));
  QCoreApplication app(argc, argv);

  FakeAccountService service(commandLine.isSet(tls));
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (!service.isListening()) {
    err << "could not listen on 127.0.0.1\n";
    return 1;
  }
  using Server = FakeAccountService::Server;
  service.addAccount({QStringLiteral("demo@corvia.example"),
                      QStringLiteral("demo-password"),
                      QStringLiteral("Demo User"),
                      {},
                      {},
                      {}});
  service.addAccount({QStringLiteral("twostep@corvia.example"),
                      QStringLiteral("demo-password"),
                      QStringLiteral("Two Step User"),
                      QStringLiteral("246810"),
                      QStringLiteral("+15550123789"),
                      {}});
  for (const char* user : {"demo@corvia.example", "twostep@corvia.example"})
    service.setBlob(QString::fromLatin1(user), QStringLiteral("preferences"),
                    demoPreferencesBlob());
  Response page = Response::raw(messagePage(), 200, "text/html; charset=utf-8");
  page.headers << qMakePair(QByteArray("Last-Modified"),
                            QByteArray("Mon, 07 Dec 2026 09:00:00 GMT"));
  service.on(Server::Main, QStringLiteral("/message.html"), page);
  service.on(Server::Main, QStringLiteral("/dicom-query"),
             Response::raw("[{\"0020000D\":{\"vr\":\"UI\",\"Value\":[\"1.2.3\"]}}]", 200,
                           "application/dicom+json"));

  const unsigned long delayMs = (unsigned long)(delaySeconds * 1000);
  QTextStream log(stdout);
  service.setOnRequest([&log, delayMs](const FakeAccountService::Request& request) {
    const QVariantMap& p = request.parameters;
    log << quillon::testing::serverName(request.server) << ' ' << request.action;
    if (p.contains(QStringLiteral("username")))
      log << " user=" << p.value(QStringLiteral("username")).toString();
    log << " password=" << (p.value(QStringLiteral("password")).toString().isEmpty() ? "no" : "yes")
        << " session="
        << (p.value(QStringLiteral("session_uuid")).toString().isEmpty() ? "no" : "yes")
        << " authorization=" << (request.headers.contains("authorization") ? "yes" : "no");
    if (request.action == QLatin1String("blob_upload")) {
      // What an uploaded preferences blob holds: its keys (the values stay private).
      const auto archive = quillon::gunzip(request.body);
      const auto root = archive ? quillon::KeyedArchive::unarchiveObjectWithData(*archive)
                                : std::optional<QVariant>();
      log << " keys=" << (root ? root->toMap().keys().join(QLatin1Char(',')) : QStringLiteral("?"));
    }
    log << '\n';
    log.flush();
    if (delayMs > 0 && request.path.endsWith(QLatin1String("ws/ws.php"))) QThread::msleep(delayMs);
  });

  for (const QString& text : commandLine.values(account)) {
    const QStringList parts = text.split(QLatin1Char(':'));
    service.addAccount({parts[0], parts[1], parts[0], parts.value(2), parts.value(3), {}});
  }

  for (const Server server : {Server::Main, Server::Fallback, Server::Identity, Server::Partner})
    out << quillon::testing::serverName(server) << ' ' << service.baseUrl(server).toString()
        << '\n';
  namespace S = quillon::AccountSettings;
  out << "settings: " << S::kAccountServiceURL << '=' << service.baseUrl(Server::Main).toString()
      << ' ' << S::kFallbackServiceURL << '=' << service.baseUrl(Server::Fallback).toString() << ' '
      << S::kIdentityServiceURL << '=' << service.baseUrl(Server::Identity).toString() << ' '
      << S::kAccountWebURL << '=' << service.baseUrl(Server::Main).toString() << ' '
      << S::kAllowedServiceHosts << "=(127.0.0.1)\n";
  if (commandLine.isSet(tls))
    out << "certificate: " << FakeAccountService::certificateDirectory() << "/fake-service.crt\n";
  out << "try-out:";
  for (const auto& [key, server] : {std::pair{S::kAccountServiceURL, Server::Main},
                                    std::pair{S::kFallbackServiceURL, Server::Fallback},
                                    std::pair{S::kIdentityServiceURL, Server::Identity},
                                    std::pair{S::kAccountWebURL, Server::Main}})
    out << " --setting " << key << '=' << service.baseUrl(server).toString();
  out << " --setting " << S::kAllowedServiceHosts << "=127.0.0.1";
  if (commandLine.isSet(tls))
    out << " --trust-certificate " << FakeAccountService::certificateDirectory()
        << "/fake-service.crt";
  out << '\n';
  out.flush();
  return app.exec();
}
