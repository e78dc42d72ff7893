// The server-message window: which pages are shown, the don't-show-again memory, one window at
// a time, the buttons, the quit timer, DICOM answers, and what the page may reach.

#include "UiTestSupport.h"

#include "ui/MessageWebPage.h"
#include "ui/WebViewAlert.h"
#include "ui/WebViewAlertModel.h"

#include "account/ServerText.h"

#include "foundation/DataExtensions.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

using namespace quillon;
using namespace quillon::testing;

namespace {

// The tag the model looks for at the very start of a fetched page; the first test shows that even
// one newline before it makes the page count as untagged.
const QByteArray kTag = WebViewAlertModel::kMessageTag;
// Seconds in one day, so the steps below read as days: 30 * kDay is the span a hidden message
// stays hidden when the message gives no delayInDays, and 2 * kDay the span set by delayInDays 2.
constexpr double kDay = 86400;

// Builds a page the model accepts: the tag, a newline, then a minimal document whose title the
// window later shows. With body "Hello" and the default title the result is the tag, "\n", then
// "<html><head><title>Message</title></head><body>Hello</body></html>".
QByteArray taggedPage(const QByteArray& body, const QByteArray& title = "Message") {
  return kTag + "\n<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Fixture for the window and its model on top of AccountTest, whose fake service, context,
// defaults, test clock, log lines and recorded UI calls the tests use; the flag goes to
// AccountTest unchanged.
class WebViewAlertTest : public AccountTest {
 protected:
  explicit WebViewAlertTest(bool tls = false) : AccountTest(tls) {}

  // The first timing field is read back as retrySeconds and the second as quitSeconds: a retry of
  // 0.2 s keeps the waiting-message test short, and a quit timer of 120 s stays out of the way of
  // every test that does not set its own.
  void SetUp() override {
    AccountTest::SetUp();
    WebViewAlert::setTiming({0.2, 120});
  }
  // Default timing and an empty quit hook are put back before AccountTest tears down, so a test
  // that changed them, as the quit-timer test does, leaves nothing behind for the next one.
  void TearDown() override {
    WebViewAlert::setTiming({});
    WebViewAlert::setQuitHook({});
    AccountTest::TearDown();
  }

  // Resolves the path against the main server's base URL and then swaps the host. With "localhost"
  // the request still reaches the same fake server under another host name, which the
  // authorization test treats as a host that must not get the header.
  QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
    QUrl u = service->baseUrl(Server::Main).resolved(QUrl(path));
    u.setHost(host);
    return u.toString();
  }
  // Registers a canned answer on the main server at "/" + path. Last-Modified is sent only when
  // given, because the model's checksum comes from that header when present and from the body
  // otherwise.
  void serve(const QString& path, const QByteArray& body, const QByteArray& lastModified = {},
             const QByteArray& type = "text/html", int status = 200) {
    Response response = Response::raw(body, status, type);
    if (!lastModified.isEmpty())
      response.headers << qMakePair(QByteArray("Last-Modified"), lastModified);
    service->on(Server::Main, "/" + path, response);
  }
  // Reads the don't-show-again record that the model keeps in the defaults under a key built from
  // signature and checksum; an empty map when nothing was stored.
  QVariantMap remembered(const QString& signature, quint64 checksum) {
    return defaults->value(WebViewAlertModel::memoryKey(signature, checksum)).toMap();
  }
  // Counts the main server's requests for the path, showing whether the page was fetched and how
  // often.
  int requestsFor(const QString& path) { return service->count(Server::Main, "/" + path); }
};

// Same fixture with the flag set, for the test that needs the authorization header to reach an
// https server.
class WebViewAlertTlsTest : public WebViewAlertTest {
 protected:
  WebViewAlertTlsTest() : WebViewAlertTest(true) {}
};

// ---- Which pages are shown

TEST_F(WebViewAlertTest, OnlyPagesThatBeginWithTheTagAreShown) {
  // Each case serves a page, builds a model from a message holding only "URL", and checks whether
  // it would be shown; shown pages also get their checksum and address checked.
  struct Case {
    const char* name;
    QByteArray body;
    QByteArray lastModified;
    int status;
    bool shown;
  } cases[] = {
      {"tagged", taggedPage("Hello"), {}, 200, true},
      {"tagged with Last-Modified", taggedPage("Hello"), "Tue, 01 Jul 2025 10:00:00 GMT", 200,
       true},
      {"a blank line before the tag", "\n" + taggedPage("Hello"), {}, 200, false},
      {"no tag", "<html><body>Hello</body></html>", {}, 200, false},
      {"not found", taggedPage("Hello"), {}, 404, false},
  };
  // i numbers the paths ("page-1.html" to "page-5.html"), so each case fetches its own answer and
  // never one registered for an earlier case.
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QStringLiteral("page-%1.html").arg(++i);
    serve(path, c.body, c.lastModified, "text/html", c.status);
    // Cleared so that the logged check below sees only this case's lines.
    logLines.clear();
    WebViewAlertModel model(*context, {{"URL", url(path)}});
    EXPECT_EQ(!model.doNotShow(), c.shown);
    if (c.shown) {
      // The checksum is the CRC-32 of the Last-Modified value when the server sends one, otherwise
      // of the whole body including the tag.
      EXPECT_EQ(model.crc32result(),
                n2::data::crc32(c.lastModified.isEmpty() ? c.body : c.lastModified));
      EXPECT_EQ(model.url(), QUrl(url(path)));
    } else {
      EXPECT_TRUE(
          logged("web alert not displayed, because <!-- MESSAGE FROM TANDRY --> tag not "
                 "found"));
    }
  }
}

// With only "NonTandryURL" the model decides without any request: no tag is needed, the checksum
// stays 0 and the service sees nothing.
TEST_F(WebViewAlertTest, AnOutsidePageAloneIsShownWithoutFetchOrChecksum) {
  WebViewAlertModel model(*context, {{"NonTandryURL", "https://partner.example/news.html"}});
  EXPECT_FALSE(model.doNotShow());
  EXPECT_EQ(model.crc32result(), 0u);
  EXPECT_EQ(model.url(), QUrl("https://partner.example/news.html"));
  EXPECT_TRUE(service->requests().isEmpty());
}

// ---- Don't show again

TEST_F(WebViewAlertTest, HiddenMessageStaysHiddenForItsDelayAndAChangedPageShowsAtOnce) {
  // Last-Modified is given, so the checksum comes from this date, and serving a later date below
  // yields a different checksum.
  serve("news.html", taggedPage("News"), "Tue, 01 Jul 2025 10:00:00 GMT");
  const QVariantMap message{
      {"URL", url("news.html")}, {"signature", "news"}, {"showDontShowAgain", true}};
  // The first model lives only in the block; the checksum is kept outside it to find the stored
  // record afterwards.
  quint64 checksum = 0;
  {
    WebViewAlertModel first(*context, message);
    ASSERT_FALSE(first.doNotShow());
    checksum = first.crc32result();
    // recordAnswer(true) then storeMemory writes the record checked below: the checksum,
    // hideMessage true and lastDisplay at the current test clock.
    first.recordAnswer(true);
    first.storeMemory();
  }
  const QVariantMap memory = remembered("news", checksum);
  EXPECT_EQ(memory.value("crc32").toULongLong(), checksum);
  EXPECT_EQ(memory.value("hideMessage"), QVariant(true));
  EXPECT_DOUBLE_EQ(memory.value("lastDisplay").toDouble(), clock.load());

  // closed is the moment the record was written; each step sets the clock to closed + after and
  // asks a fresh model. Without delayInDays, 2591999 s is still hidden and 2592001 s shown; with
  // delayInDays 2, 172799 s is hidden and 172801 s shown.
  const double closed = clock.load();
  struct Step {
    double after;
    qint64 delayInDays;
    bool shown;
  } steps[] = {
      {1, 0, false},
      {30 * kDay - 1, 0, false},
      {30 * kDay + 1, 0, true},
      {2 * kDay - 1, 2, false},
      {2 * kDay + 1, 2, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.after);
    clock = closed + s.after;
    QVariantMap withDelay = message;
    // delayInDays is inserted only when nonzero, so the first three steps use the span the model
    // picks on its own.
    if (s.delayInDays) withDelay.insert("delayInDays", s.delayInDays);
    WebViewAlertModel again(*context, withDelay);
    EXPECT_EQ(!again.doNotShow(), s.shown);
  }

  // One second after closing the message is still hidden, and the log names signature and checksum
  // joined by "-" with 0 whole days since the last show.
  clock = closed + 1;
  logLines.clear();
  EXPECT_TRUE(WebViewAlertModel(*context, message).doNotShow());
  EXPECT_TRUE(logged(QStringLiteral("-- WebViewAlert not displayed for signature: news-%1 (last "
                                    "show: 0 days)")
                         .arg(checksum)));
  // A new Last-Modified gives a new checksum, so no record exists under the new key and the page
  // shows at once, one second after it was hidden.
  serve("news.html", taggedPage("News"), "Wed, 02 Jul 2025 10:00:00 GMT");
  EXPECT_FALSE(WebViewAlertModel(*context, message).doNotShow());
}

// Ticking the box and pressing OK in the real window must store the same memory the model test
// wrote by hand, so the next call opens no window.
TEST_F(WebViewAlertTest, TheBoxAndOkHideTheMessageThroughTheWindow) {
  serve("welcome.html", taggedPage("Welcome", "Welcome page"));
  // quitTimer false is given in the windowed tests so that no quit timer can close the window
  // while the test acts on it.
  const QVariantMap message{{"URL", url("welcome.html")},
                            {"signature", "welcome"},
                            {"showDontShowAgain", true},
                            {"quitTimer", false}};
  QString title;
  bool boxShown = false, cancelShown = true;
  // whenModalOf acts from inside the modal loop that alertWithDictionary runs; the title is waited
  // for because it comes from the page's title only once the load has finished.
  whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
    boxShown = w->dontShowAgainBox()->isVisible();
    cancelShown = w->cancelButton()->isVisible();
    processEventsUntil([&] { return w->windowTitle() == "Welcome page"; }, 20);
    title = w->windowTitle();
    w->dontShowAgainBox()->setChecked(true);
    w->okButton()->click();
  });
  // OK gives 1; the second call gives 0 because the stored memory hides the message, and it opens
  // no window, so no pending whenModal is needed for it.
  EXPECT_EQ(WebViewAlert::alertWithDictionary(*context, message), 1);
  EXPECT_TRUE(boxShown);
  EXPECT_FALSE(cancelShown);
  EXPECT_EQ(title, "Welcome page");
  EXPECT_FALSE(WebViewAlert::isAnyMessageOpen());
  EXPECT_EQ(WebViewAlert::alertWithDictionary(*context, message), 0);  // no window this time
}

TEST_F(WebViewAlertTest, ASecondMessageWaitsForTheFirstToClose) {
  serve("one.html", taggedPage("One", "One"));
  serve("two.html", taggedPage("Two", "Two"));
  const QVariantMap one{{"URL", url("one.html")}, {"quitTimer", false}};
  const QVariantMap two{{"URL", url("two.html")}, {"windowTitle", "Second"}, {"quitTimer", false}};
  qint64 secondAnswer = -1;
  bool retried = false;
  whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
    // Asked for while the first window is modal, the second message returns 0 at once and is
    // retried every retrySeconds.
    secondAnswer = WebViewAlert::alertWithDictionary(*context, two);
    // Asked for after the second message's retry, and due later: once it has run, the second
    // message has had its turn while the first was open.
    context->runOnMainThread([&] { retried = true; }, 2 * WebViewAlert::timing().retrySeconds);
    processEventsUntil([&] { return retried; }, 20);
    w->okButton()->click();
  });
  EXPECT_EQ(WebViewAlert::alertWithDictionary(*context, one), 1);
  ASSERT_TRUE(retried);
  EXPECT_EQ(secondAnswer, 0);
  // No request for the second page shows that the retries wait without fetching while the first
  // window stays open.
  EXPECT_EQ(requestsFor("two.html"), 0);  // not even prepared while the first was open

  QString secondTitle;
  // Once the first window closes, a retry opens the second one outside any call of the test, so
  // the event loop is spun until the hook has run; the message's windowTitle wins over the page's
  // title "Two".
  whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
    secondTitle = w->windowTitle();
    w->okButton()->click();
  });
  EXPECT_TRUE(processEventsUntil([&] { return !secondTitle.isEmpty(); }, 10));
  EXPECT_EQ(secondTitle, "Second");
}

// With no buttonTitle OK is the default button and Return answers 1; with a title of its own
// Return does nothing and the delayed Cancel below gives 0.
TEST_F(WebViewAlertTest, ReturnPressesOkOnlyWithTheDefaultTitle) {
  serve("keys.html", taggedPage("Keys"));
  // The server's titles show as they read: "&" marks no shortcut, "[*]" is no modified mark.
  struct Case {
    QString buttonTitle;
    qint64 answer;
    QString windowTitle;
  } cases[] = {{"", 1, ""}, {"Open the page", 0, ""}, {"Renew & pay", 0, "Offer [*] of the day"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttonTitle.toStdString());
    QVariantMap message{{"URL", url("keys.html")}, {"displayCancel", true}, {"quitTimer", false}};
    if (!c.buttonTitle.isEmpty()) message.insert("buttonTitle", c.buttonTitle);
    if (!c.windowTitle.isEmpty()) message.insert("windowTitle", c.windowTitle);
    QString okText, shownTitle;
    whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
      // A server "&" must come out escaped: "Renew & pay" should show as "Renew && pay", which has
      // no mnemonic and reads back as "Renew & pay"; a real mnemonic records "a shortcut", which
      // matches no expected text.
      okText = QKeySequence::mnemonic(w->okButton()->text()).isEmpty()
                   ? w->okButton()->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                   : QStringLiteral("a shortcut");
      // Read from the window handle, the title the platform itself shows.
      shownTitle = w->windowHandle() ? w->windowHandle()->title() : QString();
      QTest::keyClick(w, Qt::Key_Return);
      // Cancel is pressed after 200 ms only if Return left the window open; QPointer keeps the
      // timer from touching a window already destroyed.
      QPointer<WebViewAlert> still(w);
      QTimer::singleShot(200, [still] {
        if (still) still->cancelButton()->click();
      });
    });
    EXPECT_EQ(WebViewAlert::alertWithDictionary(*context, message), c.answer);
    EXPECT_EQ(okText, c.buttonTitle.isEmpty() ? "OK" : c.buttonTitle);
    if (!c.windowTitle.isEmpty()) {
      EXPECT_EQ(shownTitle, c.windowTitle);
    }
  }
}

TEST_F(WebViewAlertTest, TitlesOfTheServerAreShownCut) {
  // A 1.4 MB title in the message, and the page's own title as long as a page may be.
  const QString huge(1400 * 1000, QChar('w'));
  serve("plain.html", taggedPage("Plain"));
  serve("titled.html", taggedPage("Titled", QByteArray(900 * 1000, 'w')));
  const struct {
    const char* what;
    QVariantMap message;
  } cases[] = {
      {"in the message",
       {{"URL", url("plain.html")}, {"windowTitle", huge}, {"buttonTitle", huge}}},
      {"of the page", {{"URL", url("titled.html")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QVariantMap message = c.message;
    message.insert("quitTimer", false);
    QString title, okText;
    whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
      // Waits for any title, since the page's own title arrives only after the load.
      processEventsUntil([&] { return !w->windowTitle().isEmpty(); }, 30);
      title = w->windowTitle();
      okText = w->okButton()->text();
      w->okButton()->click();
    });
    WebViewAlert::alertWithDictionary(*context, message);
    // Both titles and the button text are cut to kMaxShownServerText characters, ending with
    // U+2026, the ellipsis.
    EXPECT_LE(title.size(), kMaxShownServerText);
    EXPECT_TRUE(title.endsWith(QChar(0x2026))) << title.left(40).toStdString();
    EXPECT_LE(okText.size(), kMaxShownServerText);
  }
}

// For each action address OK answers 1; of the two, only the https address is passed on to be
// opened, and the file address is dropped.
TEST_F(WebViewAlertTest, OkOpensTheActionAddressOnlyWhenItIsAWebPage) {
  serve("action.html", taggedPage("Action"));
  for (const QString& action :
       {QStringLiteral("https://www.corvia.example/offer"), QStringLiteral("file:///etc/passwd")}) {
    ui.openedUrls.clear();
    whenModalOf<WebViewAlert>([](WebViewAlert* w) { w->okButton()->click(); });
    EXPECT_EQ(WebViewAlert::alertWithDictionary(
                  *context,
                  {{"URL", url("action.html")}, {"buttonActionURL", action}, {"quitTimer", false}}),
              1);
    EXPECT_EQ(ui.openedUrls, action.startsWith("https") ? QStringList{action} : QStringList{});
  }
}

// ---- Quit timer

TEST_F(WebViewAlertTest, TheQuitTimerFiresWhileTheWindowIsModal) {
  serve("quit.html", taggedPage("Quit"));
  // A quit timer of 0.3 s; the hook takes the place of the default quit, counts its calls and
  // cancels the modal window so that alertWithURL returns 0.
  WebViewAlert::setTiming({5, 0.3});
  int quits = 0;
  WebViewAlert::setQuitHook([&](AccountContext&) {
    ++quits;
    if (auto* w = qobject_cast<WebViewAlert*>(QApplication::activeModalWidget())) w->cancel();
  });
  EXPECT_EQ(WebViewAlert::alertWithURL(*context, QUrl(url("quit.html"))), 0);
  EXPECT_EQ(quits, 1);
  // Without the timer nothing quits: the window stays until a moment due well after the quit
  // timer would have fired, started after it would have been.
  bool due = false;
  whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
    // The second call passes false for the quit timer; the moment is due at twice quitSeconds, 0.6
    // s, so a timer would have fired first, yet the window is still up and quits stays 1.
    context->runOnMainThread([&] { due = true; }, 2 * WebViewAlert::timing().quitSeconds);
    processEventsUntil([&] { return due; }, 20);
    if (w->isVisible()) w->okButton()->click();
  });
  EXPECT_EQ(WebViewAlert::alertWithURL(*context, QUrl(url("quit.html")), false), 1);
  EXPECT_TRUE(due);
  EXPECT_EQ(quits, 1);
}

// The default quit ends the process, so it is checked in a child process: the probe runs offscreen
// with the web engine sandbox off and uses a quit timer of 0.5 s.
TEST_F(WebViewAlertTest, TheDefaultQuitEndsTheProgramWithStatusZero) {
  serve("quit.html", taggedPage("Quit"));
  // Passed to the probe as its defaults file; the quit writes didQuitNormally into it, read back
  // after the probe has exited.
  const QString ini = dir.filePath("probe-defaults.ini");
  QProcess probe;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  probe.setProcessEnvironment(env);
  probe.start(QUIT_TIMER_PROBE, {ini, url("quit.html")});
  // Up to 60 s for the probe, which must start the web engine before its timer can fire.
  ASSERT_TRUE(probe.waitForFinished(60000));
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
  n2::UserDefaults written(ini);
  EXPECT_TRUE(written.boolForKey("didQuitNormally"));
  // The fetch always happens; whether the window's own load reached the server before the
  // half-second quit timer fired depends on how busy the machine is.
  EXPECT_GE(requestsFor("quit.html"), 1);
  EXPECT_LE(requestsFor("quit.html"), 2);
}

// ---- What the page may do

TEST_F(WebViewAlertTest, ADicomAnswerIsNotShownAndGivesTheDicomAlert) {
  // A DICOM JSON answer is not shown as a page: the window raises one informational alert, logs
  // the MIME type and leaves its view on about:blank.
  service->on(Server::Main, "/qido",
              Response::raw("[{\"0020000D\":{}}]", 200, "application/dicom+json"));
  whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
    processEventsUntil([&] { return !ui.alerts.empty(); }, 20);
    processEventsUntil([&] { return w->webView()->url() == QUrl("about:blank"); }, 5);
    w->okButton()->click();
  });
  WebViewAlert::alertWithDictionary(*context,
                                    {{"NonTandryURL", url("qido")}, {"quitTimer", false}});
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "DICOM Network");
  EXPECT_EQ(ui.alerts[0].informativeText,
            "Succesfully received DICOM data.\r\rYou can try to query again.");
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Informational);
  EXPECT_TRUE(logged("MIMEType: application/dicom+json"));
}

// Three clicks on the message page: the file link opens nothing, while the web link and the _blank
// link are passed out to be opened, and the view itself stays on the message page.
TEST_F(WebViewAlertTest, LinksOpenOutsideAndNeverALocalFile) {
  serve("links.html",
        taggedPage("<p><a id='file' href='file:///etc/passwd'>file</a></p>"
                   "<p><a id='web' href='https://www.corvia.example/news'>web</a></p>"
                   "<p><a id='blank' target='_blank' href='https://www.corvia.example/blank'>"
                   "new window</a></p>"
                   "<iframe src='file:///etc/passwd'></iframe>",
                   "Links"));
  QUrl shownUrl;
  whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
    QWebEngineView* view = w->webView();
    processEventsUntil([&] { return w->windowTitle() == "Links"; }, 20);
    // Clicked in turn: a link that opens outside is awaited, and its opening shows that the
    // clicks before it have been handled too.
    const struct {
      const char* id;
      QString opens;
    } links[] = {{"file", {}},
                 {"web", "https://www.corvia.example/news"},
                 {"blank", "https://www.corvia.example/blank"}};
    for (const auto& link : links) {
      QPoint at;
      bool known = false;
      // Asks the page for the link's box and clicks 3 pixels inside its corner; the answer arrives
      // asynchronously, hence the known flag and the wait.
      view->page()->runJavaScript(
          QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                         "return [r.left+3,r.top+3];})()")
              .arg(link.id),
          [&](const QVariant& v) {
            const QVariantList xy = v.toList();
            at = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
            known = true;
          });
      processEventsUntil([&] { return known; }, 5);
      // Mouse input for the web view goes to its focus proxy when it has one, the widget that
      // receives events for the page.
      QWidget* target = view->focusProxy() ? view->focusProxy() : view;
      QTest::mouseClick(target, Qt::LeftButton, {}, at);
      if (!link.opens.isEmpty())
        processEventsUntil([&] { return ui.openedUrls.contains(link.opens); }, 20);
    }
    shownUrl = view->url();
    w->okButton()->click();
  });
  WebViewAlert::alertWithDictionary(*context, {{"URL", url("links.html")}, {"quitTimer", false}});
  EXPECT_EQ(ui.openedUrls,
            QStringList({"https://www.corvia.example/news", "https://www.corvia.example/blank"}));
  EXPECT_EQ(shownUrl, QUrl(url("links.html")));
}

// In these cases http and https pass with a host, file, qrc and ftp never pass, data and blob pass
// only as subresources (data as navigation is refused), and https without a host is refused.
TEST(MessageUrlInterceptor, LetsOnlyWebRequestsThrough) {
  struct Case {
    const char* url;
    bool navigation;
    bool allowed;
  } cases[] = {
      {"https://www.corvia.example/a", true, true},
      {"http://127.0.0.1:8080/a", true, true},
      {"file:///etc/passwd", true, false},
      {"file:///etc/passwd", false, false},
      {"qrc:/page.html", false, false},
      {"ftp://files.example/a", false, false},
      {"data:image/png;base64,AAAA", false, true},
      {"data:text/html,<p>x</p>", true, false},
      {"blob:https://www.corvia.example/1", false, true},
      {"https:///nohost", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageUrlInterceptor::isAllowed(QUrl(c.url), c.navigation), c.allowed) << c.url;
}

TEST_F(WebViewAlertTlsTest, AuthorizationGoesOnlyToHttpsOnAnAllowedHost) {
  service->on(Server::Main, "/page", Response::raw(taggedPage("Page"), 200, "text/html"));
  Response redirect = Response::withStatus(302);
  // Redirects to the same server under "localhost", the host that gets no header above.
  redirect.headers << qMakePair(QByteArray("Location"), url("elsewhere", "localhost").toUtf8());
  service->on(Server::Main, "/redirect", redirect);
  service->on(Server::Main, "/elsewhere", Response::raw(taggedPage("Elsewhere"), 200, "text/html"));

  struct Case {
    const char* name;
    QString page;
    QString expectPath;  // the request to wait for
    bool authorized;
  } cases[] = {
      {"allowed host", url("page"), "/page", true},
      {"another host", url("page", "localhost"), "/page", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so each case reads only its own requests.
    service->clearRequests();
    whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
      processEventsUntil([&] { return service->count(Server::Main, c.expectPath) > 0; }, 20);
      w->okButton()->click();
    });
    WebViewAlert::alertWithDictionary(
        *context,
        {{"NonTandryURL", c.page}, {"Authorization", "Bearer secret"}, {"quitTimer", false}});
    const auto requests = service->requests(Server::Main, c.expectPath);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().headers.value("authorization"),
              c.authorized ? QByteArray("Bearer secret") : QByteArray());
  }

  // A redirect away from the allowed host is not followed with the header.
  service->clearRequests();
  logLines.clear();
  whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
    // Once the refusal is logged, 300 ms more give a followed redirect time to reach "/elsewhere",
    // which the count below must still find at 0.
    processEventsUntil([&] { return logged("redirect refused"); }, 20);
    QTest::qWait(300);
    w->okButton()->click();
  });
  WebViewAlert::alertWithDictionary(*context, {{"NonTandryURL", url("redirect")},
                                               {"Authorization", "Bearer secret"},
                                               {"quitTimer", false}});
  EXPECT_EQ(service->count(Server::Main, "/redirect"), 1);
  EXPECT_EQ(service->count(Server::Main, "/elsewhere"), 0);
}

// On the allowed host but over plain http, the header is left out altogether rather than sent
// empty.
TEST_F(WebViewAlertTest, PlainHttpGetsNoAuthorization) {
  serve("plain.html", taggedPage("Plain"));
  whenModalOf<WebViewAlert>([&](WebViewAlert* w) {
    processEventsUntil([&] { return requestsFor("plain.html") > 0; }, 20);
    w->okButton()->click();
  });
  WebViewAlert::alertWithDictionary(*context, {{"NonTandryURL", url("plain.html")},
                                               {"Authorization", "Bearer secret"},
                                               {"quitTimer", false}});
  const auto requests = service->requests(Server::Main, "/plain.html");
  ASSERT_FALSE(requests.isEmpty());
  EXPECT_FALSE(requests.first().headers.contains("authorization"));
}

}  // namespace
