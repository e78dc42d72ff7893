// The account session: the shared instance, switching users, the login with its two-step
// code, the session check, the sign-out, the state line and the account's web pages.

#include "SubscriptionsText.h"
#include "account/AccountContext.h"
#include "account/HttpExchange.h"
#include "account/Registration.h"
#include "account/SSKeychainUtility.h"
#include "account/ServerText.h"
#include "account/Subscriptions.h"

#include "foundation/Alerts.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QMutexLocker>
#include <QPointer>

namespace quillon {
namespace {

const QString kSessionWsPath = QStringLiteral("ws/ws.php");
const QString kSavePasswordKey = QStringLiteral("savePasswordIntoKeychain");
const QString kLoginDictionaryKey = QStringLiteral("session_uuid_loginDictionary");
constexpr double kLoginErrorHoldSeconds = 5.0;
constexpr double kValidSessionTrustSeconds = 600.0;

// A zero code counts as no error and prints as "(null)" in the log line; any other code prints its
// domain and number.
QString errorDescription(const KeychainError& error) {
  if (error.code == 0) return QStringLiteral("(null)");
  return QStringLiteral("Error Domain=%1 Code=%2").arg(error.domain, QString::number(error.code));
}

// The phone number as the prompt shows it: 9 characters or more keep their first 5 and last 3.
QString maskedPhone(const QString& phone) {
  // For example, a 12-character number such as "+33612345678" shows as "+3361 XXX 678". A number
  // shorter than 9 characters is shown unmasked.
  if (phone.size() < 9) return phone;
  return phone.left(5) + QStringLiteral(" XXX ") + phone.right(3);
}

// What a value of a reply is, for a message.
QString kindOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QVariantMap:
      return QStringLiteral("an object");
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
      return QStringLiteral("a list");
    case QMetaType::Bool:
      return QStringLiteral("true or false");
    default:
      break;
  }
  // Reached only for types the switch does not name. Anything convertible to double is called a
  // number, and everything else "not text", because the caller has already turned away the string
  // case.
  return value.canConvert<double>() ? QStringLiteral("a number") : QStringLiteral("not text");
}

void logRefusedSession(const QString& why) {
  n2::logLine(QStringLiteral("***** sign-in refused: the service's \"success\" carries no usable "
                             "session: ") +
              why);
}

}  // namespace

// A session is accepted only as a non-empty string of at most kMaxSessionLength characters, each
// printable ASCII (0x21 to 0x7E, so no space). It returns the text itself, or a null QString with
// the reason put in `why` when given. Callers test isNull to tell refusal from acceptance.
QString usableSession(const QVariant& value, QString* why) {
  auto no = [why](const QString& reason) {
    if (why) *why = reason;
    return QString();
  };
  if (!value.isValid() || value.isNull()) return no(QStringLiteral("it sent no session"));
  if (value.typeId() != QMetaType::QString)
    return no(QStringLiteral("the session it sent is %1, not text").arg(kindOf(value)));
  const QString text = value.toString();
  if (text.isEmpty()) return no(QStringLiteral("the session it sent is empty"));
  if (text.size() > kMaxSessionLength)
    return no(QStringLiteral("the session it sent has %1 characters, more than %2")
                  .arg(text.size())
                  .arg(kMaxSessionLength));
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Named by its code point: an emoji is one character (U+1F600), not the first half of its
    // pair; a lone half is named as it stands.
    char32_t c = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    // For example, "ab c" is refused at the space with "(U+0020)". A smiley pair gives
    // "(U+1F600)", and a lone high half 0xD83D gives "(U+D83D)". The first bad character ends the
    // scan, so the low half of a pair is never examined alone.
    if (c < 0x21 || c > 0x7E)
      return no(QStringLiteral("the session it sent holds a character that no session has "
                               "(U+%1)")
                    .arg(QString::number(c, 16).toUpper().rightJustified(4, u'0')));
  }
  return text;
}

// `message`, then `why` as a sentence of its own.
QString withReason(const QString& message, const QString& why) {
  QString reason = why;
  // Only the first letter is raised: "it sent no session" becomes "It sent no session." after the
  // blank line.
  if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
  return message + QStringLiteral("\n\n") + reason + QLatin1Char('.');
}

QString unusableSessionMessage(const QString& why) {
  return withReason(localized("The account service accepted the sign-in but sent no usable "
                              "session: you are not signed in, and nothing was stored."),
                    why);
}

QString oversizeReplyMessage(const QString& why) {
  return withReason(localized("The account service answered the sign-in, but its answer cannot "
                              "be read: you are not signed in. Try again later."),
                    why);
}

QString maskedPhoneNumber(const QString& phone) {
  return maskedPhone(phone);
}

// Lowers everything, then raises the first letter after each run of whitespace. For example,
// "INVALID code given" becomes "Invalid Code Given".
QString capitalizedWords(const QString& text) {
  QString result = text.toLower();
  bool start = true;
  for (QChar& c : result) {
    if (c.isSpace()) {
      start = true;
    } else if (start) {
      c = c.toUpper();
      start = false;
    }
  }
  return result;
}

QString localized(const char* text) {
  return n2::Bundle::main().localizedString(QString::fromUtf8(text));
}

int runAccountAlert(n2::AlertStyle style, const QString& title, const QString& text,
                    const QStringList& buttons) {
  // The time the user takes over an alert is not counted against a sign-in's deadline.
  const ExchangeScope::Pause userTime;
  // The Pause above lives until return, so the whole time the alert is on screen is excluded from
  // any enclosing ExchangeScope deadline.
  n2::Alert alert;
  alert.style = style;
  alert.messageText = title;
  alert.informativeText = text;
  alert.buttons = buttons;
  return n2::userInteraction().runAlert(alert);
}

QString loginMessageFromReply(const QVariant& reply, const char* key) {
  // Gives an empty string unless the reply is a map whose value at `key` is a string. Numbers or
  // nested objects under that key count as absent.
  if (reply.typeId() != QMetaType::QVariantMap) return QString();
  const QVariant value = reply.toMap().value(QString::fromLatin1(key));
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// ---- Class operations

Subscriptions* Subscriptions::sharedInstance(AccountContext& context) {
  // With no stored username there is no instance, and nullptr is returned even if one was made
  // before.
  const QString username = subscriptionUsername(context);
  if (username.isEmpty()) return nullptr;
  if (!context.m_shared) {
    context.m_shared = create(context, username);
  } else if (!context.m_shared->logged()) {
    context.m_shared->setUsername(QString());
    context.m_shared->setUsername(username);
  }
  return context.m_shared.get();
}

bool Subscriptions::sharedInstanceInstancied(AccountContext& context) {
  return context.sharedSubscriptions() != nullptr;
}

QString Subscriptions::subscriptionUsername(AccountContext& context) {
  return context.hostSuite().stringForKey(QStringLiteral("subscriptionUsername"));
}

QString Subscriptions::subscriptionUserFullName(AccountContext& context) {
  const QString name = context.hostSuite().stringForKey(QStringLiteral("subscriptionUserFullName"));
  // Turns a missing key into an empty but non-null string, so callers never get a null name.
  return name.isNull() ? QStringLiteral("") : name;
}

void Subscriptions::setSubscriptionUsername(AccountContext&, const QString&) {}

std::unique_ptr<Subscriptions> Subscriptions::create(AccountContext& context,
                                                     const QString& username) {
  // An empty name is logged and yields no object; sharedInstance has already returned nullptr
  // before reaching this case.
  if (username.isEmpty()) {
    n2::N2LogErrorImpl("-[Subscriptions initWithUsername:]", "Subscriptions", __LINE__,
                       QStringLiteral("***** username.length == 0"));
    return nullptr;
  }
  return std::unique_ptr<Subscriptions>(new Subscriptions(context, username));
}

Subscriptions::Subscriptions(AccountContext& context, const QString& username)
    : m_context(context) {
  // Queued work aimed at the instance (recording the session state, posting the signal) runs
  // on the context's thread, the main thread.
  if (thread() != context.thread()) moveToThread(context.thread());
  // Done through setUsername, so construction already clears the session and tries the saved
  // password for this user.
  setUsername(username);
}

Subscriptions::~Subscriptions() {
  {
    // Marks the object closing and wakes anything waiting on m_tasksChanged. It then blocks until
    // every running task has decremented m_tasks, so no task touches the fields cleared below.
    QMutexLocker lock(&m_tasksMutex);
    m_closing = true;
    m_tasksChanged.wakeAll();
    while (m_tasks > 0) m_tasksChanged.wait(&m_tasksMutex);
  }
  QMutexLocker lock(&m_lock);
  m_password.clear();
  m_username.clear();
  m_session_uuid.clear();
  m_subscriptions.reset();
}

// ---- Accessors

QString Subscriptions::password() const {
  QMutexLocker lock(&m_lock);
  return m_password;
}

void Subscriptions::setPassword(const QString& password) {
  QMutexLocker lock(&m_lock);
  m_password = password;
}

QString Subscriptions::username() const {
  QMutexLocker lock(&m_lock);
  return m_username;
}

QString Subscriptions::session_uuid() const {
  QMutexLocker lock(&m_lock);
  return m_session_uuid;
}

QVariantMap Subscriptions::loginDictionary() const {
  QMutexLocker lock(&m_stateMutex);
  return m_loginDictionary;
}

void Subscriptions::setLoginDictionary(const QVariantMap& reply) {
  QMutexLocker lock(&m_stateMutex);
  m_loginDictionary = reply;
}

// ---- Stored session

QString Subscriptions::storedSession(const QString& username) const {
  // Sessions are kept per user under kSessionKeychainService; without a name there is nothing to
  // look up.
  if (username.isEmpty()) return QString();
  return SSKeychainUtility(m_context.secrets())
      .passwordForService(QString::fromLatin1(kSessionKeychainService), username);
}

void Subscriptions::storeSession(const QString& username, const QString& session) {
  if (username.isEmpty()) return;
  SSKeychainUtility(m_context.secrets())
      .setPassword(session, QString::fromLatin1(kSessionKeychainService), username);
}

void Subscriptions::forgetStoredSession(const QString& username) {
  if (!username.isEmpty()) {
    SSKeychainUtility(m_context.secrets())
        .deletePasswordForService(QString::fromLatin1(kSessionKeychainService), username);
  }
  // The saved login reply is removed even when the name is empty, because it is stored under one
  // fixed key rather than per user.
  m_context.defaults().removeObjectForKey(kLoginDictionaryKey);
}

// ---- Users and sessions

void Subscriptions::setUsername(const QString& username) {
  QMutexLocker lock(&m_lock);
  // A null current name never matches, so the first call goes through even for an empty name.
  // After that, setting the same name again changes nothing and keeps the password and session.
  if (!m_username.isNull() && username == m_username) return;
  m_username = username.isNull() ? QString() : username;
  m_password = QString();
  // Changing user always drops the session in memory; the session kept in the secret store is left
  // for the new name's lookup.
  setSession_uuid(QString());

  // The saved password is looked up only for a real name and while fewer than three lookups have
  // failed. The count is not reset by a new name; logout resets it.
  if (username.isEmpty() || m_passwordErrorCount >= 3) return;
  KeychainError error;
  QString password;
  // Without the save-password preference, password stays empty and the lookup counts as a failure
  // below.
  if (m_context.defaults().boolForKey(kSavePasswordKey)) {
    password =
        SSKeychainUtility(m_context.secrets())
            .passwordForService(QString::fromLatin1(kAccountKeychainService), username, &error);
  }
  if (!password.isEmpty() && error.code == 0) {
    m_passwordErrorCount = 0;
    m_password = password;
    return;
  }
  n2::logLine(QStringLiteral("---- SSKeychainUtility: No password found for this user: %1 -- %2")
                  .arg(username, errorDescription(error)));
  // A user who cancels the secret-store prompt is not asked again: the count jumps straight to the
  // limit of 3. Any other failure adds one.
  if (error.code == KeychainStatus::kUserCancelled)
    m_passwordErrorCount = 3;
  else
    ++m_passwordErrorCount;
}

void Subscriptions::setSession_uuid(const QString& session) {
  QMutexLocker lock(&m_lock);
  // Same rule as setUsername: a repeated non-empty value is a no-op. downloadSubcriptions runs on
  // every change, including a change to empty.
  if (!m_session_uuid.isNull() && session == m_session_uuid) return;
  m_session_uuid = session.isNull() ? QString() : session;
  downloadSubcriptions();
  if (session.isEmpty()) return;
  // Stored under the current m_username, so a caller that changes the user must do so before
  // adopting the session.
  storeSession(m_username, session);
  const QVariantMap reply = loginDictionary();
  if (!reply.isEmpty()) {
    // The stored reply never carries the session: that stays in the secret store.
    QVariantMap stored = reply;
    stored.remove(QStringLiteral("session_uuid"));
    // This copy is what loginBlocking restores when a stored session is found still valid, so it
    // must already hold the new reply when this runs.
    m_context.defaults().setValue(kLoginDictionaryKey, stored);
  }
}

// ---- Login

bool Subscriptions::login() {
  return loginBlocking(false);
}

bool Subscriptions::loginBlocking(bool blocking, const QString& passwordArgument,
                                  QVariantMap* errorDictionary) {
  bool result = false;
  // One deadline for the whole sign-in: its exchanges (server discovery, session check, login,
  // retries and fallbacks, preferences) share it instead of each waiting out its own.
  const ExchangeScope deadline(m_context.timeOuts().signIn);
  try {
    QMutexLocker lock(&m_lock);
    [&] {
      // Already signed in with a session that still checks valid (possibly from the 600-second
      // trust cache): success with no request, and errorDictionary left as it was.
      if (m_logged && !m_session_uuid.isEmpty() && checkTandrySession() == SessionState::kValid) {
        result = true;
        return;
      }
      if (errorDictionary) errorDictionary->clear();
      // After the user cancels an SMS prompt, background sign-ins stay silent until a blocking one
      // is made or a code is entered.
      if (!blocking && m_SMSCodeCancelled) return;
      // A sign-in that got no reply at all holds off further attempts for 5 seconds. For example,
      // an error at t=100 makes calls at t=103 return false, while a call at t=105 proceeds.
      if (m_context.now() - m_context.lastLoginError < kLoginErrorHoldSeconds) return;

      // A session kept from before, for this user only; one that is no session is not sent.
      QString stored = storedSession(m_username);
      if (!stored.isEmpty() && usableSession(stored).isNull()) {
        n2::logLine(QStringLiteral("***** the stored session is not one: forgotten"));
        forgetStoredSession(m_username);
        stored.clear();
      }
      // The session in memory wins over the stored one; the stored one is tried only when memory
      // holds none.
      const QString candidate =
          m_session_uuid.isNull() || m_session_uuid.isEmpty() ? stored : m_session_uuid;
      if (!candidate.isEmpty()) {
        if (checkTandrySession(candidate) == SessionState::kValid) {
          const QVariant reply = m_context.defaults().value(kLoginDictionaryKey);
          // The saved reply, if any, is restored before setSession_uuid so that it is saved back
          // with the same session. A missing or non-map value gives an empty reply.
          setLoginDictionary(reply.typeId() == QMetaType::QVariantMap ? reply.toMap()
                                                                      : QVariantMap());
          setSession_uuid(candidate);
          downloadPreferences();
          result = true;
          return;
        }
        // Only a stored session that failed is forgotten. A failed in-memory session stays until
        // the next setSession_uuid.
        if (candidate == stored) forgetStoredSession(m_username);
      }

      // An explicit password overrides the one found in the secret store. Nothing is sent while a
      // session is held, while an SMS prompt is pending, or without both a password and a name.
      const QString password = passwordArgument.isEmpty() ? m_password : passwordArgument;
      if (!m_session_uuid.isEmpty() || m_SMSCodeAsked || password.isEmpty() || m_username.isEmpty())
        return;
      QVariantMap parameters{{QStringLiteral("action"), QStringLiteral("login")},
                             {QStringLiteral("password"), password},
                             {QStringLiteral("username"), m_username},
                             {QStringLiteral("ov"), Registration::null()},
                             {QStringLiteral("pv"), Registration::null()},
                             {QStringLiteral("pb"), Registration::null()},
                             {QStringLiteral("bundleid"), Registration::null()}};
      const std::optional<QVariant> reply =
          m_context.registration().dictionaryOrArrayFromEncodedURL(kSessionWsPath, parameters);
      // A missing reply, a non-map reply, or one without a string "login" all give an empty
      // outcome and end in the failure branch below.
      const QString outcome = reply ? loginMessageFromReply(*reply, "login") : QString();

      // The SMS step is taken only on the main thread. Elsewhere, a "2-step login" reply falls
      // through to the failure branch, and its reply is handed back as the error dictionary.
      if (outcome == QLatin1String("2-step login") && m_context.isMainThread() && !m_SMSCodeAsked) {
        const QVariantMap request{{QStringLiteral("parameters"), parameters},
                                  {QStringLiteral("reply"), *reply}};
        // Set before the prompt runs so a concurrent login sees the pending prompt and sends
        // nothing.
        m_SMSCodeAsked = true;
        if (blocking) {
          result = askForSMSCode(request);
          const QString refused = refusedSession();
          if (!result && errorDictionary && !refused.isEmpty())
            *errorDictionary = {{QString::fromLatin1(kUnusableSessionKey), refused}};
        } else {
          // In the background case the prompt is queued on the main thread and this call returns
          // false at once. The QPointer lets the queued work skip an instance destroyed in the
          // meantime.
          QPointer<Subscriptions> self(this);
          m_context.runOnMainThread(
              [self, request] {
                if (!self || self->askForSMSCode(request)) return;
                // Nobody waits for this sign-in's answer: the refusal is told here.
                const QString refused = self->refusedSession();
                if (!refused.isEmpty())
                  runAccountAlert(n2::AlertStyle::Critical, localized("Sign-In"),
                                  unusableSessionMessage(refused), {localized("OK")});
              },
              0.1);
        }
        return;
      }
      if (outcome == QLatin1String("success")) {
        const QVariantMap replyMap = reply->toMap();
        QString why;
        const QString session = usableSession(replyMap.value(QStringLiteral("session_uuid")), &why);
        if (session.isNull()) {
          // Nothing of this reply is kept: not the session, not the reply, not the name.
          logRefusedSession(why);
          setSession_uuid(QString());
          // The reason goes back under kUnusableSessionKey, replacing anything a caller had put in
          // the dictionary.
          if (errorDictionary) *errorDictionary = {{QString::fromLatin1(kUnusableSessionKey), why}};
          return;
        }
        m_logged = true;
        m_hideError = false;
        // The reply belongs to the new session: it is kept before the session is stored, so
        // the stored reply is this one and not the previous session's.
        setLoginDictionary(replyMap);
        setSession_uuid(session);
        downloadPreferences();
        // The full name shown elsewhere comes from the reply's user.name and is written even when
        // absent, as an invalid value.
        m_context.defaults().setValue(
            QStringLiteral("subscriptionUserFullName"),
            replyMap.value(QStringLiteral("user")).toMap().value(QStringLiteral("name")));
        result = true;
        return;
      }
      setSession_uuid(QString());
      // A sign-in the user stopped says nothing of the service.
      if (!reply && !ExchangeScope::stopped()) m_context.lastLoginError = m_context.now();
      if (errorDictionary && reply && reply->typeId() == QMetaType::QVariantMap)
        *errorDictionary = reply->toMap();
      // An oversize answer is reported only when there was no reply at all, and it replaces the
      // refusal dictionary under kOversizeReplyKey.
      if (const QString oversize = Registration::lastOversizeReply();
          errorDictionary && !reply && !oversize.isEmpty())
        *errorDictionary = {{QString::fromLatin1(kOversizeReplyKey), oversize}};
    }();
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, false, "-[Subscriptions loginBlocking:password:errorDictionary:]");
    result = false;
  }
  // Runs on every path, including the early returns inside the lambda and a caught exception, so
  // listeners always hear the last recorded session state.
  postSubscriptionSigned();
  return result;
}

QString Subscriptions::refusedSession() const {
  QMutexLocker lock(&m_stateMutex);
  return m_refusedSession;
}

bool Subscriptions::askForSMSCode(const QVariantMap& request) {
  bool result = false;
  {
    QMutexLocker lock(&m_stateMutex);
    // Cleared first so a refusal from an earlier prompt is never reported for this one.
    m_refusedSession.clear();
  }
  try {
    QVariantMap parameters = request.value(QStringLiteral("parameters")).toMap();
    const QVariant reply = request.value(QStringLiteral("reply"));
    const QString cause = localized("Cause for authentication failure:");
    const QString title = localized("Two-Factor Authentication");

    const QString firstError = shownServerText(loginMessageFromReply(reply, "error"));
    // An error already in the first reply ends the step before any prompt. The "error" key is
    // tested for presence, so a non-string error shows as an empty cause.
    if (reply.toMap().contains(QStringLiteral("error"))) {
      runAccountAlert(n2::AlertStyle::Critical, title,
                      QStringLiteral("%1\n\n%2").arg(cause, capitalizedWords(firstError)),
                      {localized("OK")});
      m_SMSCodeAsked = false;
      return false;
    }
    QString phone = loginMessageFromReply(reply, "login_phone_number");
    if (!reply.toMap().contains(QStringLiteral("login_phone_number")))
      phone = localized("Unavailable Phone");

    // The loop ends only on success, a refused session, cancel, an oversize answer, or an
    // exception. A wrong code shows an alert and prompts again.
    for (;;) {
      // The prompt is pending again: a login meanwhile sends nothing.
      m_SMSCodeAsked = true;
      n2::TextPrompt prompt;
      prompt.alert.messageText = title;
      prompt.alert.informativeText =
          localized(
              "Two-Factor Authentication is activated for your Corvia account.\n\nEnter "
              "the SMS token received on your phone:\n %@")
              .replace(QStringLiteral("%@"), maskedPhone(phone));
      prompt.alert.buttons = {localized("OK"), localized("Cancel")};
      prompt.placeholder = localized("SMS token");
      QString code;
      int choice = -1;
      {
        const ExchangeScope::Pause userTime;
        choice = n2::userInteraction().runTextPrompt(prompt, &code);
      }
      // Any answer other than the first button counts as cancel, and it also sets the flag that
      // silences background sign-ins.
      if (choice != 0) {
        m_SMSCodeCancelled = true;
        m_SMSCodeAsked = false;
        return false;
      }
      m_SMSCodeCancelled = false;
      // The original login parameters are sent again with the code added; a later pass overwrites
      // the previous code.
      parameters.insert(QStringLiteral("code"), code);
      const std::optional<QVariant> answer =
          m_context.registration().dictionaryOrArrayFromEncodedURL(kSessionWsPath, parameters);
      if (answer && loginMessageFromReply(*answer, "login") == QLatin1String("success")) {
        QString why;
        const QString session =
            usableSession(answer->toMap().value(QStringLiteral("session_uuid")), &why);
        // Cleared before the session is checked, so neither a refused nor an accepted session
        // leaves the prompt marked pending.
        m_SMSCodeAsked = false;
        if (session.isNull()) {
          logRefusedSession(why);
          QMutexLocker lock(&m_stateMutex);
          // Kept for the caller, who reads it with refusedSession() once this returns false.
          m_refusedSession = why;
          return false;
        }
        setSession_uuid(session);
        return true;
      }
      // An answer too large to read is no refused code: the sign-in ends, nothing is sent again.
      if (const QString oversize = answer ? QString() : Registration::lastOversizeReply();
          !oversize.isEmpty()) {
        runAccountAlert(n2::AlertStyle::Critical, title, oversizeReplyMessage(oversize),
                        {localized("OK")});
        m_SMSCodeAsked = false;
        return false;
      }
      const QString error =
          answer ? shownServerText(loginMessageFromReply(*answer, "error")) : QString();
      runAccountAlert(n2::AlertStyle::Critical, title,
                      error.isEmpty()
                          ? localized("Incorrect SMS token")
                          : QStringLiteral("%1\n\n%2").arg(cause, capitalizedWords(error)),
                      {localized("OK")});
    }
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, false, "-[Subscriptions askForSMSCode:]");
    result = false;
  }
  // Reached only after an exception, since every path inside the loop returns.
  m_SMSCodeAsked = false;
  return result;
}

// ---- Session check

qint64 Subscriptions::checkTandrySession() {
  return checkTandrySessionNow(false);
}

qint64 Subscriptions::checkTandrySessionNow(bool now) {
  const qint64 state = checkTandrySession(session_uuid(), now);
  // A definite "no", or a check made with no user name, signs the instance out. Unknown or failed
  // checks keep the session.
  if (state == SessionState::kInvalid || state == SessionState::kSignedOut) {
    setSession_uuid(QString());
    logout();
  }
  return state;
}

qint64 Subscriptions::checkTandrySession(const QString& session, bool now) {
  qint64 result = SessionState::kFailed;
  qint64 toRecord = SessionState::kFailed;
  try {
    // A valid answer is trusted for a while, for the identifier it was given for only.
    bool trusted = false;
    {
      QMutexLocker lock(&m_stateMutex);
      // For example, a valid check at t=1000 for session "abc" answers later calls for "abc" until
      // t=1600 without a request. A different session, or now set, always asks the service.
      trusted = !now && m_lastTandrySessionState == SessionState::kValid &&
                m_context.now() - m_lastTandryStateIntervalDate < kValidSessionTrustSeconds &&
                session == m_lastCheckedSession;
    }
    // The trusted shortcut records nothing, so the trust window still counts from the last real
    // check.
    if (trusted) return SessionState::kValid;
    const QVariantMap parameters{{QStringLiteral("action"), QStringLiteral("check_session")},
                                 {QStringLiteral("session_uuid"), session},
                                 {QStringLiteral("ov"), Registration::null()},
                                 {QStringLiteral("pv"), Registration::null()},
                                 {QStringLiteral("pb"), Registration::null()},
                                 {QStringLiteral("bundleid"), Registration::null()}};
    // Without a user the service is not asked. The caller gets kSignedOut, but kFailed is recorded
    // so the cache never trusts this outcome.
    if (username().isEmpty()) {
      toRecord = SessionState::kFailed;
      result = SessionState::kSignedOut;
    } else {
      const std::optional<QString> answer =
          m_context.registration().stringFromEncodedURL(kSessionWsPath, parameters);
      const QString text = answer ? answer->toLower() : QString();
      // The answer is compared without case. Anything other than yes or no, including no answer at
      // all, is kUnknown.
      if (text == QLatin1String("yes")) {
        result = SessionState::kValid;
      } else if (text == QLatin1String("no")) {
        result = SessionState::kInvalid;
        // Only a definite "no" clears m_logged here.
        m_logged = false;
      } else {
        result = SessionState::kUnknown;
      }
      toRecord = result;
    }
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, false, "-[Subscriptions checkTandrySession:now:]");
    result = toRecord = SessionState::kFailed;
  }
  // Every path that reaches the service records its outcome, including a caught exception.
  recordSessionState(toRecord, session);
  return result;
}

void Subscriptions::recordSessionState(qint64 state, const QString& session) {
  QPointer<Subscriptions> self(this);
  // The state is written by queued work on the main thread. Until that work runs, a check from
  // another thread still sees the previous state in the trust cache.
  m_context.runOnMainThread([self, state, session] {
    if (!self) return;
    // The signal fires only when the state differs from the last recorded one, and before the new
    // one is stored.
    if (state != self->m_lastTandrySessionState) emit self->m_context.subscriptionSigned(state);
    QMutexLocker lock(&self->m_stateMutex);
    self->m_lastTandrySessionState = state;
    self->m_lastTandryStateIntervalDate = self->m_context.now();
    self->m_lastCheckedSession = session;
  });
}

void Subscriptions::postSubscriptionSigned() {
  QPointer<Subscriptions> self(this);
  m_context.runOnMainThread([self] {
    // Unlike recordSessionState, this emits the last recorded state whether or not it changed.
    if (self) emit self->m_context.subscriptionSigned(self->m_lastTandrySessionState);
  });
}

// ---- Sign-out

bool Subscriptions::logout() {
  // Cleared even when already signed out, so a pending prompt never blocks a later sign-in.
  m_SMSCodeAsked = false;
  if (!m_logged) return true;
  {
    QMutexLocker lock(&m_lock);
    m_passwordErrorCount = 0;
    // The shared instance may be this one or another; both have their lookup count reset so the
    // saved password is tried again.
    if (Subscriptions* shared = m_context.sharedSubscriptions()) shared->resetPasswordErrorCount();
    const bool hadSession = !m_session_uuid.isEmpty();
    // Taken before setUsername clears the name, so the session forgotten below is this user's.
    const QString username = m_username;
    if (hadSession) {
      const std::optional<QString> answer = m_context.registration().stringFromEncodedURL(
          kSessionWsPath, {{QStringLiteral("action"), QStringLiteral("logout")},
                           {QStringLiteral("session_uuid"), m_session_uuid},
                           {QStringLiteral("ov"), Registration::null()},
                           {QStringLiteral("bundleid"), Registration::null()}});
      // A refusal or silence from the service is only logged: the local sign-out goes ahead either
      // way, and the call always returns true.
      if (!answer || answer->toLower() != QLatin1String("yes"))
        n2::logLine(
            QStringLiteral("******** logout reply: %1")
                .arg(answer ? n2::quotedForLog(answer->toUtf8()) : QStringLiteral("(null)")));
    }
    m_logged = false;
    if (m_subscriptions) m_subscriptions->clear();
    if (hadSession) m_hideError = false;
    m_password = QString();
    // setUsername with an empty name also drops the password and the session, leaving no
    // saved-password lookup to run.
    setUsername(QString());
    setSession_uuid(QString());
    m_SMSCodeAsked = false;
    {
      QMutexLocker stateLock(&m_stateMutex);
      m_lastTandrySessionState = SessionState::kSignedOut;
      // A zero time with kSignedOut means the next check can never be trusted and always asks the
      // service.
      m_lastTandryStateIntervalDate = 0;
      m_lastCheckedSession.clear();
    }
    m_lastSubscriptionsDownload = 0;
    forgetStoredSession(username);
  }
  postSubscriptionSigned();
  return true;
}

// ---- State line and pages

QString Subscriptions::connectionStateDescription() {
  QString line;
  if (!m_logged) {
    line = QStringLiteral("%1 %2 \u26A0\uFE0F")
               .arg(localized("Not logged in."), localized("Subscriptions are not available."));
  } else {
    // This may ask the service. A definite "no" signs the instance out through
    // checkTandrySessionNow while the line is being built.
    const qint64 state = checkTandrySession();
    Subscriptions* shared = m_context.sharedSubscriptions();
    if (state == SessionState::kValid) {
      line = QStringLiteral("%1 %2").arg(localized("Signed in as"),
                                         shared ? shared->username() : username());
    } else if (state == SessionState::kUnknown) {
      line = QStringLiteral("%1 %2 \u26A0\uFE0F")
                 .arg(localized("Not logged in."), localized("Internet not available."));
    } else {
      line = QStringLiteral("%1 %2 \u26A0\uFE0F")
                 .arg(localized("Not logged in."), localized("Invalid session."));
    }
  }
  // When isRegAliveOK() is false, the line is framed by construction signs, whatever the sign-in
  // state.
  if (!m_context.registration().isRegAliveOK())
    line = QStringLiteral("\U0001F6A7 %1 \U0001F6A7").arg(line);
  return line;
}

QString Subscriptions::connectionStateDescription(AccountContext& context) {
  if (Subscriptions* shared = context.sharedSubscriptions())
    return shared->connectionStateDescription();
  // Without a shared instance the line carries no warning sign and no check is made.
  return QStringLiteral("%1 %2").arg(localized("Not logged in."),
                                     localized("Subscriptions are not available."));
}

namespace {

QUrl accountPage(const AccountContext& context, const QVariantMap& loginDictionary, const char* key,
                 const QString& path, const QString& fragment) {
  const QVariant value =
      loginDictionary.value(QStringLiteral("user")).toMap().value(QString::fromLatin1(key));
  if (value.typeId() == QMetaType::QString) {
    const QUrl url(value.toString());
    // Only web pages: a reply cannot make the client open a file or another program.
    if (isWebPageUrl(url)) return url;
  }
  // An absolute path such as "/login/index.php" replaces the whole path of accountWebURL and keeps
  // only its scheme and host.
  QUrl url = QUrl(context.endpoints().accountWebURL).resolved(QUrl(path));
  if (!fragment.isEmpty()) url.setFragment(fragment);
  return url;
}

}  // namespace

QUrl Subscriptions::auditWebPageURL() const {
  return accountPage(m_context, loginDictionary(), "audit_url",
                     QStringLiteral("/corvia/statistical-analysis/"), {});
}

QUrl Subscriptions::webLoginURL() const {
  return accountPage(m_context, loginDictionary(), "account_url",
                     QStringLiteral("/login/index.php"), {});
}

// Both cloud pages fall back to the same path and "cloud" fragment; they differ only in the reply
// key tried first.
QUrl Subscriptions::webCloudSharedStudiesURL() const {
  return accountPage(m_context, loginDictionary(), "cloud_shares_url",
                     QStringLiteral("/login/index.php"), QStringLiteral("cloud"));
}

QUrl Subscriptions::webCloudStorageURL() const {
  return accountPage(m_context, loginDictionary(), "cloud_storages_url",
                     QStringLiteral("/login/index.php"), QStringLiteral("cloud"));
}

}  // namespace quillon
