#pragma once
// A stand-in for the maker's services on 127.0.0.1, for tests and for trying the client out:
// four HTTP servers (the account service, the fallback service, the identity service and the
// partner's server) on ports the system picks, answering on a thread of their own, plain or
// over TLS with the checked-in self-signed certificate.
//
// Requests are recorded with their parameter block decoded. Answers come from scripts per
// server and action (the "action" parameter for "reg/reg.php" and "ws/ws.php", the path for
// the identity service and the partner): a reply, a status, a delay, a hang or a dropped
// connection. Without a script the demo account service answers (see DemoAccount).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace quillon::testing {

class FakeAccountService {
 public:
  enum class Server { Main, Fallback, Identity, Partner };

  struct Request {
    Server server = Server::Main;
    QByteArray method;
    QString path;
    QByteArray rawQuery;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool hadBlock = false;   // a parameter block was found and decoded
    QString blockText;       // the block after unscrambling, as the client wrote it
    QVariantMap parameters;  // the block's entries, values URL-decoded where the client encoded
    QString action;          // "action", or the path where there is none
  };

  struct Response {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool hang = false;  // never answers, keeps the connection open
    bool drop = false;  // closes the connection without an answer

    // A reply as the services encode it: part 0 the time, part 1 `answer`, then `more`.
    static Response reply(const QString& answer, const QStringList& more = {});
    static Response json(const QVariant& value);  // reply() of the compact JSON text
    static Response raw(const QByteArray& body, int status = 200,
                        const QByteArray& contentType = "application/octet-stream");
    static Response plainJson(const QVariant& value, int status = 200);  // unscrambled JSON
    static Response withStatus(int status);
    static Response hangs();
    static Response drops();
    Response delayed(int ms) const;
  };

  using Handler = std::function<Response(const Request&)>;

  // An account of the demo service.
  struct DemoAccount {
    QString username;
    QString password;
    QString fullName;
    QString smsCode;      // non-empty: a second step with this code
    QString phoneNumber;  // shown by the second step
    QVariantList subscriptions;
  };

  explicit FakeAccountService(bool tls = false);
  ~FakeAccountService();
  FakeAccountService(const FakeAccountService&) = delete;
  FakeAccountService& operator=(const FakeAccountService&) = delete;

  bool isListening() const;
  QUrl baseUrl(Server server) const;
  static QString certificateDirectory();
  static QSslCertificate certificate();

  // Answers for one action: `responses` in turn, the last one again for later requests.
  void on(Server server, const QString& action, const QList<Response>& responses);
  void on(Server server, const QString& action, const Response& response);
  void handle(Server server, const QString& action, Handler handler);
  // Runs on the servers' thread before each request is answered (tests advance a fake clock).
  void setOnRequest(std::function<void(const Request&)> hook);

  QList<Request> requests() const;
  QList<Request> requests(Server server) const;
  QList<Request> requests(Server server, const QString& action) const;
  int count(Server server, const QString& action) const;
  void clearRequests();

  // The demo service behind unscripted actions.
  void addAccount(const DemoAccount& account);
  QByteArray blob(const QString& username, const QString& key) const;
  void setBlob(const QString& username, const QString& key, const QByteArray& bytes);
  QStringList openSessions() const;

  // Decodes a parameter block (the "data" query value or the "Corvia-Header" text).
  static bool decodeBlock(const QByteArray& block, bool valuesUrlEncoded, QString* text,
                          QVariantMap* parameters);

  // Called by the server thread.
  Response answer(const Request& request);

 private:
  Response demoAnswer(const Request& request);

  struct Servers;
  std::unique_ptr<Servers> m_servers;
  mutable QMutex m_mutex;
  QHash<QString, QList<Response>> m_scripts;
  QHash<QString, Handler> m_handlers;
  std::function<void(const Request&)> m_onRequest;
  QList<Request> m_requests;
  QList<DemoAccount> m_accounts;
  QHash<QString, QString> m_sessions;  // session -> user name
  QHash<QString, QByteArray> m_blobs;  // "user\nkey" -> bytes
  int m_sessionCounter = 0;
};

const char* serverName(FakeAccountService::Server server);

}  // namespace quillon::testing
