#pragma once
// The account client: the signed-in user of the maker's account service, the session the
// service issues, the two-step sign-in, the subscriptions list and its cloud-storage tokens,
// and the preference synchronisation and data blobs through the account.
//
// One shared instance per context (`sharedInstance`); instances made with `create` behave the
// same without being shared. Every request is synchronous on the calling thread through the
// context's Registration; failures are empty results, never exceptions.
//
// Locking: each instance has a recursive lock, held by setUsername, the whole login, the sign-
// out's request and state changes, and the list and token operations; background work (list
// refresh, cloud-storage sign-in attempts) runs on the context's thread pool. The two-step
// prompt and the error alerts run on the main thread only, through the alert interface
// (n2::userInteraction()); the context's `subscriptionSigned` signal is emitted on the main
// thread.
//
// Secrets: the password is read from and kept in the secret store (service "Corvia Account",
// while "savePasswordIntoKeychain" is on) and in memory; the session identifier is kept in the
// secret store under "Corvia Account Session" for its user, never in the defaults; tokens stay
// in memory.

#include "account/SubscriptionEntry.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <optional>

namespace quillon {

class AccountContext;
struct HttpResult;

// Session state codes.
namespace SessionState {
inline constexpr qint64 kInvalid = 0;    // the service answered "no"
inline constexpr qint64 kValid = 1;      // the service answered "yes"
inline constexpr qint64 kSignedOut = 2;  // signed out; or a check without a user name
inline constexpr qint64 kUnknown = 4;    // any other answer, or none (no connection)
inline constexpr qint64 kFailed = 5;     // the check failed; recorded for a check without user
}  // namespace SessionState

inline constexpr char kAccountKeychainService[] = "Corvia Account";
inline constexpr char kSessionKeychainService[] = "Corvia Account Session";

// The longest session identifier kept: the service's are a few dozen characters.
inline constexpr qsizetype kMaxSessionLength = 4096;
// The session identifier that a reply's "session_uuid" carries: a string of 1 to
// kMaxSessionLength printable ASCII characters, no space. Anything else (a number, an object,
// an empty text, a line break or another control character, megabytes) is no session: null,
// with `why` saying what was sent.
QString usableSession(const QVariant& value, QString* why = nullptr);
// The entry of loginBlocking's error dictionary when the service said "success" without a usable
// session: why the session was refused (the client's own text, never the server's).
inline constexpr char kUnusableSessionKey[] = "unusable_session";
// What the user is told when a sign-in's session was refused for `why`.
QString unusableSessionMessage(const QString& why);
// The entry of loginBlocking's error dictionary when the service's answer to the sign-in was
// larger than the client takes (Registration::lastOversizeReply(): sent once, never again).
inline constexpr char kOversizeReplyKey[] = "oversize_reply";
// What the user is told then, with the note's `why`.
QString oversizeReplyMessage(const QString& why);

class Subscriptions : public QObject {
 public:
  // ---- Class operations

  // Null while the host suite holds no "subscriptionUsername". Made on the first call; later
  // calls on a client that is not `logged` re-set its user (reloading the password and
  // dropping the session held in memory).
  static Subscriptions* sharedInstance(AccountContext& context);
  static bool sharedInstanceInstancied(AccountContext& context);
  static QString subscriptionUsername(AccountContext& context);
  static QString subscriptionUserFullName(AccountContext& context);
  // Does nothing: the sign-in window writes the user name into the host suite itself.
  static void setSubscriptionUsername(AccountContext& context, const QString& username);

  // False when the shared session is valid; otherwise true, with the "Session" alert unless
  // errors are hidden.
  static bool displayErrorIfInvalidSession(AccountContext& context, const QString& message = {});
  // Shows an error dictionary on the main thread (0.1 s later when called there).
  static void displayErrorOnMainThread(AccountContext& context, const QVariantMap& error);
  // Main thread only. A second error while one shows or within 5 s of the last is dropped.
  static void displayErrorSelector(AccountContext& context, const QVariantMap& error);
  // The error dictionary of a failed HTTP exchange; shown when `displayToUser`.
  static QVariantMap handleError(AccountContext& context, const HttpResult& result,
                                 const QString& uuid, bool displayToUser = true);
  static QString connectionStateDescription(AccountContext& context);
  // Opens a partner session with the g-token (holds the context's class lock).
  static bool signinWithgToken(AccountContext& context, const QString& gToken, const QString& uuid,
                               const QString& baseURL, bool showError);
  // Opens an http or https page with the user's browser; anything else opens nothing.
  static bool openWebPage(const QString& url);

  // Null, with an error logged, for an empty user name.
  static std::unique_ptr<Subscriptions> create(AccountContext& context, const QString& username);
  ~Subscriptions() override;

  // ---- Session

  void setUsername(const QString& username);
  void setSession_uuid(const QString& session);

  bool login();
  // A "success" whose session is not usable (usableSession) signs nobody in, stores nothing and
  // gives the error dictionary {kUnusableSessionKey: why}; an answer larger than the client
  // takes gives {kOversizeReplyKey: why}.
  bool loginBlocking(bool blocking, const QString& password = {},
                     QVariantMap* errorDictionary = nullptr);
  // {"parameters": the login parameters, "reply": the login reply}. Main thread. An accepted
  // code whose reply has no usable session ends the prompt with false; refusedSession() says why.
  bool askForSMSCode(const QVariantMap& request);
  // Why the last two-step sign-in's session was refused; empty when it was not.
  QString refusedSession() const;

  qint64 checkTandrySession();
  qint64 checkTandrySessionNow(bool now);
  qint64 checkTandrySession(const QString& session, bool now = false);

  bool logout();
  QString connectionStateDescription();

  QUrl auditWebPageURL() const;
  QUrl webLoginURL() const;
  QUrl webCloudSharedStudiesURL() const;
  QUrl webCloudStorageURL() const;

  void resetPasswordErrorCount() { m_passwordErrorCount = 0; }

  QString password() const;
  void setPassword(const QString& password);
  QString username() const;
  QString session_uuid() const;
  QVariantMap loginDictionary() const;
  void setLoginDictionary(const QVariantMap& reply);
  bool logged() const { return m_logged; }
  bool hideError() const { return m_hideError; }
  void setHideError(bool hide) { m_hideError = hide; }
  bool SMSCodeAsked() const { return m_SMSCodeAsked; }
  void setSMSCodeAsked(bool asked) { m_SMSCodeAsked = asked; }
  bool SMSCodeCancelled() const { return m_SMSCodeCancelled; }
  int passwordErrorCount() const { return m_passwordErrorCount; }
  qint64 lastTandrySessionState() const { return m_lastTandrySessionState; }
  double lastSubscriptionsDownload() const { return m_lastSubscriptionsDownload; }

  // ---- Subscriptions and cloud-storage tokens

  // A copy of the list: downloads first when there is none; queues a background refresh when
  // it is 1800 s old or older. std::nullopt when there is no list.
  std::optional<SubscriptionList> subscriptions();
  void setSubscriptions(const std::optional<SubscriptionList>& list);
  void downloadSubcriptions();
  std::optional<SubscriptionList> subscriptionsAndTryLogin();
  SubscriptionEntryRef subscriptionForUUID(const QString& uuid);
  SubscriptionEntryRef subscriptionForCloudStorageUUID(const QString& uuid);
  SubscriptionEntryRef subscriptionForCloudShareTokens();
  bool hasAuditSubscription() const { return true; }
  // A local value for a subscription, kept in "localSubscriptionsPreferences"; an invalid
  // value removes the key. Token keys are refused: tokens never reach the defaults.
  void setLocalPrefTo(const QVariant& value, const QString& key, const QString& uuid);

  std::optional<QString> refreshgTokenForUUID(const QString& uuid, bool showError = true);
  // Obtains nothing: always std::nullopt, without a request.
  std::optional<QString> gTokenForUUID(const QString& uuid, bool showError = true);
  bool isSignedInForUUID(const QString& uuid);
  void refreshfTokenForUUID(const QString& uuid);
  std::optional<QString> cTokenForUUID(const QString& uuid, bool showError = true);
  bool checkSessionForUUID(const QString& uuid);

  // ---- Preference synchronisation and data blobs

  bool uploadData(const QByteArray& data, const QString& key);
  std::optional<QByteArray> downloadDataForKey(const QString& key);
  void uploadPreferences();
  void downloadPreferences();

  static bool isTokenKey(const QString& key);

 private:
  Subscriptions(AccountContext& context, const QString& username);

  void postSubscriptionSigned();
  void recordSessionState(qint64 state, const QString& session);
  QString storedSession(const QString& username) const;
  void storeSession(const QString& username, const QString& session);
  void forgetStoredSession(const QString& username);
  QString partnerKey() const;
  QStringList partnerPath(const QString& key) const;
  void runInBackground(std::function<void()> work);
  void sleepUnlessClosing(double seconds);
  Subscriptions* blobClient();

  AccountContext& m_context;
  mutable QRecursiveMutex m_lock;

  QString m_password;
  QString m_username;
  QString m_session_uuid;
  std::optional<SubscriptionList> m_subscriptions;
  std::atomic<double> m_lastSubscriptionsDownload{0};
  std::atomic<bool> m_logged{false};
  std::atomic<bool> m_SMSCodeAsked{false};
  std::atomic<bool> m_SMSCodeCancelled{false};
  std::atomic<bool> m_hideError{false};
  std::atomic<int> m_passwordErrorCount{0};
  std::atomic<double> m_lastTandryStateIntervalDate{0};
  std::atomic<qint64> m_lastTandrySessionState{SessionState::kInvalid};
  QString m_lastCheckedSession;  // the identifier the recorded state belongs to
  mutable QMutex m_stateMutex;   // guards m_lastCheckedSession and m_loginDictionary
  QVariantMap m_loginDictionary;
  QString m_refusedSession;  // guarded by m_stateMutex

  QMutex m_tasksMutex;
  QWaitCondition m_tasksChanged;
  int m_tasks = 0;
  bool m_closing = false;
};

}  // namespace quillon
