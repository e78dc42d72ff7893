// Showing the services' errors: the error dictionary of a failed exchange, the error alert
// with its resolution, settings and sign-in buttons, and the invalid-session alert.

#include "SubscriptionsText.h"
#include "account/AccountContext.h"
#include "account/HttpExchange.h"
#include "account/ServerText.h"
#include "account/Subscriptions.h"

#include "foundation/Alerts.h"
#include "foundation/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace quillon {
namespace {

// Minimum gap, in seconds, between the end of one error alert and the start of the next; errors
// arriving sooner are dropped.
constexpr double kErrorSpacingSeconds = 5.0;

QString stringValue(const QVariantMap& map, const char* key) {
  const QVariant value = map.value(QString::fromLatin1(key));
  // A missing key or a non-string value gives an empty string, so a numeric "message" is ignored.
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace

bool Subscriptions::openWebPage(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  // The text is parsed strictly, and anything isWebPageUrl rejects is only logged, quoted and cut
  // to 200 characters, never opened.
  if (!isWebPageUrl(url)) {
    n2::logLine(QStringLiteral("******* not opened, not a web page: %1")
                    .arg(n2::quotedForLog(text.left(200).toUtf8())));
    return false;
  }
  return n2::userInteraction().openUrl(url.toString(QUrl::FullyEncoded));
}

void Subscriptions::displayErrorOnMainThread(AccountContext& context, const QVariantMap& error) {
  AccountContext* target = &context;
  // Adds a delay of a tenth of a second when the caller is already on the main thread, and none
  // otherwise. The map is captured by value, so it outlives the caller.
  context.runOnMainThread([target, error] { displayErrorSelector(*target, error); },
                          context.isMainThread() ? 0.1 : 0);
}

void Subscriptions::displayErrorSelector(AccountContext& context, const QVariantMap& error) {
  // errorIsDisplayed stops a second alert while one is open. Both flags are reset after the try
  // block, so an exception does not leave errors blocked.
  if (context.errorIsDisplayed || context.now() - context.lastErrorDisplay < kErrorSpacingSeconds)
    return;
  context.errorIsDisplayed = true;
  try {
    // Refreshes the subscription list before the alert, then reads the shared instance again for
    // the rest of the method.
    if (Subscriptions* shared = context.sharedSubscriptions()) shared->downloadSubcriptions();
    Subscriptions* shared = context.sharedSubscriptions();
    // Titles and messages may be the server's own: shown cut to a readable length.
    const QString title = shownServerText(stringValue(error, "error_title").isEmpty()
                                              ? stringValue(error, "title")
                                              : stringValue(error, "error_title"));
    const QString message = shownServerText(stringValue(error, "message"));
    const QString resolutionURL = stringValue(error, "resolution_url");
    const QString resolutionTitle = shownServerText(stringValue(error, "resolution_button_title"));
    const QString settingsURL = stringValue(error, "settingsURL");
    const bool showSignIn = error.value(QStringLiteral("showSignIn")).toBool();

    // hideError is set by choosing "OK" below and during the session alert; while it is set,
    // errors are only logged.
    if (shared && shared->hideError()) {
      n2::logLine(QStringLiteral("--- error not displayed"));
    } else if (!resolutionURL.isEmpty() && !resolutionTitle.isEmpty()) {
      if (runAccountAlert(n2::AlertStyle::Critical, title, message,
                          {resolutionTitle, localized("Cancel")}) == 0)
        context.runOnMainThread([resolutionURL] { openWebPage(resolutionURL); }, 0.1);
    } else {
      n2::Alert alert;
      alert.style = n2::AlertStyle::Critical;
      alert.messageText = title;
      alert.informativeText = message;
      if (showSignIn) {
        alert.informativeText +=
            QStringLiteral("\n\n") +
            localized("You can try to sign-in again to re-activate the service.");
      }
      const QString ok = localized("OK");
      const QString trySignIn = localized("Try to Sign In");
      const QString settings = localized("Settings");
      // Buttons are OK, then Try to Sign In when showSignIn is set, then Settings when a settings
      // URL exists. The answer index is mapped back to its label, so a negative answer matches no
      // branch.
      alert.buttons = {ok};
      if (showSignIn) alert.buttons << trySignIn;
      if (!settingsURL.isEmpty()) alert.buttons << settings;
      alert.cancelButton = 0;  // "OK": Escape never signs the user out to sign in again
      const int answer = n2::userInteraction().runAlert(alert);
      const QString chosen = answer >= 0 ? alert.buttons.value(answer) : QString();
      if (chosen == settings) {
        context.runOnMainThread([settingsURL] { openWebPage(settingsURL); }, 0.1);
      } else if (chosen == ok) {
        // Keeps later errors quiet until hideError is cleared again, as checkSessionForUUID does.
        if (shared) shared->setHideError(true);
      } else if (chosen == trySignIn) {
        if (shared) shared->logout();
        Subscriptions* again = sharedInstance(context);
        // Signs in again, blocking, through the instance sharedInstance returns. A missing
        // instance counts as a failed sign-in.
        const bool signedIn = again && again->loginBlocking(true);
        if (!signedIn) {
          runAccountAlert(n2::AlertStyle::Critical, localized("Sign-In"),
                          localized("Failed to sign-in."), {localized("Continue")});
        } else if (error.contains(QStringLiteral("uuid"))) {
          const QString uuid = error.value(QStringLiteral("uuid")).toString();
          again->gTokenForUUID(uuid);
          if (again->isSignedInForUUID(uuid)) {
            runAccountAlert(n2::AlertStyle::Informational, localized("Sign-In"),
                            localized("Successfully signed in."), {localized("Continue")});
          }
        }
      }
    }
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, false, "+[Subscriptions displayErrorSelector:]");
  }
  context.lastErrorDisplay = context.now();
  context.errorIsDisplayed = false;
}

QVariantMap Subscriptions::handleError(AccountContext& context, const HttpResult& result,
                                       const QString& uuid, bool displayToUser) {
  // Builds the message in a fixed order: transport error, HTTP status, the server's text, the
  // redacted URL and the cloud-storage name, joined by blank lines. For example, status 404 with
  // body {"error":"x"} gives "HTTP status code: 404 - …", then "x", then the URL.
  QStringList parts;
  if (result.failed && !result.errorText.isEmpty()) parts << result.errorText;
  // Statuses 200 and 0 add no status line.
  if (result.status != 200 && result.status != 0) {
    parts << QStringLiteral("HTTP status code: %1 - %2")
                 .arg(result.status)
                 .arg(localizedStringForStatusCode(result.status));
  }
  if (!result.body.isEmpty()) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(result.body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
      const QVariantMap reply = document.object().toVariantMap();
      QStringList server;
      for (const char* key : {"error", "message"}) {
        const QString text = shownServerText(stringValue(reply, key));
        if (!text.isEmpty()) server << text;
      }
      // "code" is used only when neither "error" nor "message" gave any text.
      if (server.isEmpty() && reply.contains(QStringLiteral("code")))
        server << shownServerText(reply.value(QStringLiteral("code")).toString());
      if (!server.isEmpty()) parts << server.join(QStringLiteral("\n\n"));
    }
  }
  if (!result.url.isEmpty()) parts << redactedUrl(result.url);
  SubscriptionEntryRef entry;
  if (!uuid.isEmpty()) {
    if (Subscriptions* shared = context.sharedSubscriptions()) {
      entry = shared->subscriptionForCloudStorageUUID(uuid);
      const QString name =
          entry ? entry->stringAtPath({QStringLiteral("cloud_storage"), QStringLiteral("name")})
                : QString();
      if (!name.isEmpty()) parts << name;
    }
  }
  // showSignIn is always true here, so the plain alert offers Try to Sign In. An empty uuid is
  // sent as "0".
  const QVariantMap error{
      {QStringLiteral("title"), localized("Network Error")},
      {QStringLiteral("message"), parts.join(QStringLiteral("\n\n"))},
      {QStringLiteral("showSignIn"), true},
      {QStringLiteral("settingsURL"), entry ? entry->string(QStringLiteral("URL")) : QString()},
      {QStringLiteral("error_code"), result.errorCode},
      {QStringLiteral("error_domain"), result.errorDomain},
      {QStringLiteral("uuid"), uuid.isEmpty() ? QStringLiteral("0") : uuid}};
  if (displayToUser) displayErrorOnMainThread(context, error);
  return error;
}

bool Subscriptions::displayErrorIfInvalidSession(AccountContext& context, const QString& message) {
  Subscriptions* shared = context.sharedSubscriptions();
  // Returns false only for a valid session, and true otherwise. When errors are hidden it returns
  // true without an alert.
  if (shared && shared->checkTandrySession() == SessionState::kValid) return false;
  if (shared && shared->hideError()) return true;
  // The QPointer becomes null if the instance is destroyed before the alert runs. hadShared tells
  // that case, where the alert is skipped, apart from there never having been an instance.
  QPointer<Subscriptions> target(shared);
  const bool hadShared = shared != nullptr;
  context.runOnMainThread([target, hadShared, message] {
    if (hadShared && !target) return;
    // Errors stay hidden while the session alert is open and are shown again once it closes,
    // whatever button was chosen.
    if (target) target->setHideError(true);
    QString text = localized("There is no valid / active session. Please log in.");
    if (!message.isEmpty()) text += QStringLiteral("\n\n") + message;
    runAccountAlert(n2::AlertStyle::Critical, localized("Session"), text,
                    {localized("OK"), localized("Cancel")});
    if (target) target->setHideError(false);
  });
  return true;
}

}  // namespace quillon
