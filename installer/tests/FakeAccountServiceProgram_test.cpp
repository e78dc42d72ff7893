// The fake service as a program: it prints its base URLs and the client reaches them.

#include "AccountTestSupport.h"

#include <QProcess>

using namespace quillon;
using namespace quillon::testing;

namespace {

TEST(FakeAccountServiceProgram, PrintsItsBaseUrlsAndServesTheDemoAccount) {
  ensureApplication();
  QProcess program;
  // The --account value is name:password, and the first login below uses exactly that pair.
  program.start(QStringLiteral(FAKE_SERVICE_PROGRAM), {"--account", "jane@corvia.example:pw"});
  ASSERT_TRUE(program.waitForStarted(5000));
  QMap<QString, QUrl> urls;
  // Reads until four named URLs have arrived; five seconds of silence ends the loop early and the
  // key check then fails.
  while (urls.size() < 4 && program.waitForReadyRead(5000)) {
    while (program.canReadLine()) {
      const QStringList words = QString::fromUtf8(program.readLine()).trimmed().split(' ');
      // A wanted line is a name and a URL separated by one space; lines of any other shape are
      // skipped.
      if (words.size() == 2) urls.insert(words[0], QUrl(words[1]));
    }
  }
  // QMap keys come back sorted, so this holds whatever order the program printed them in.
  ASSERT_EQ(urls.keys(), (QStringList{"fallback", "identity", "main", "partner"}));

  QTemporaryDir dir;
  // Both settings files sit in the temporary directory and go with it.
  n2::UserDefaults defaults(dir.filePath("Quillon.ini")), host(dir.filePath("Corvia.ini"));
  defaults.setValue(AccountSettings::kAccountServiceURL, urls["main"].toString());
  defaults.setValue(AccountSettings::kFallbackServiceURL, urls["fallback"].toString());
  MemorySecretStore store;
  AccountContext context(defaults, host, store);
  // This call names the main URL itself; the logins below give no base URL.
  EXPECT_EQ(context.registration().stringFromEncodedURL("reg/reg.php", {{"action", "return_yes"}},
                                                        nullptr, urls["main"]),
            "yes");
  const auto reply = context.registration().dictionaryOrArrayFromEncodedURL(
      "ws/ws.php", {{"action", "login"}, {"username", "jane@corvia.example"}, {"password", "pw"}});
  EXPECT_EQ(reply.value_or(QVariant()).toMap().value("login"), "success");
  // The two demo accounts: a password only, and one with a second step.
  const auto demo = context.registration().dictionaryOrArrayFromEncodedURL(
      "ws/ws.php",
      {{"action", "login"}, {"username", "demo@corvia.example"}, {"password", "demo-password"}});
  EXPECT_EQ(demo.value_or(QVariant()).toMap().value("login"), "success");
  const auto twoStep = context.registration().dictionaryOrArrayFromEncodedURL(
      "ws/ws.php",
      {{"action", "login"}, {"username", "twostep@corvia.example"}, {"password", "demo-password"}});
  // The second demo account answers with the two-step marker instead of success, though its
  // password is the same.
  EXPECT_EQ(twoStep.value_or(QVariant()).toMap().value("login"), "2-step login");
  // Waiting after the kill lets the process end before QProcess is destroyed.
  program.kill();
  program.waitForFinished(5000);
}

}  // namespace
