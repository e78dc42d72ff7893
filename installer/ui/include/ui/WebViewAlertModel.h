#pragma once
// What a server message is and whether it is shown: the message dictionary read into its
// fields, the page fetched for the tag test and the checksum, and the don't-show-again memory
// in the program's defaults. No widgets; the window (WebViewAlert) runs on top of it.
//
// Message dictionary keys (all optional): "URL", "NonTandryURL", "signature",
// "showDontShowAgain", "delayInDays", "windowTitle", "Authorization", "displayCancel",
// "buttonTitle", "buttonActionURL", "quitTimer".
//
// Memory of a message: a dictionary under "WebViewAlert-<signature>-<checksum>" ("crc32",
// "hideMessage", "lastDisplay" in seconds since the reference date); a message without a
// signature has no memory.

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace quillon {

class AccountContext;

class WebViewAlertModel {
 public:
  // Every server message page begins with this tag.
  static constexpr char kMessageTag[] = "<!-- MESSAGE FROM TANDRY -->";
  static constexpr double kFetchTimeOutSeconds = 5;
  static constexpr qint64 kMaxPageBytes = 1024 * 1024;
  static constexpr double kDefaultHideSeconds = 2592000;  // 30 days

  // Prepares the message: fetches "URL" (tag test and checksum) and applies the memory. Runs
  // on any thread; the fetch is synchronous.
  WebViewAlertModel(AccountContext& context, const QVariantMap& parameters);

  const QVariantMap& parameters() const { return m_parameters; }
  bool doNotShow() const { return m_doNotShow; }
  quint64 crc32result() const { return m_crc32; }
  QUrl url() const { return m_url; }  // the page shown: "NonTandryURL", else "URL"
  QString authorization() const { return m_authorization; }
  QString signature() const { return m_signature; }
  bool showDontShowAgain() const { return m_showDontShowAgain; }
  bool displayCancel() const { return m_displayCancel; }
  QString windowTitle() const { return m_windowTitle; }
  QString buttonTitle() const { return m_buttonTitle; }
  QString buttonActionURL() const { return m_buttonActionURL; }
  const QVariantMap& preferences() const { return m_preferences; }

  // True when the "Authorization" value may go with a request to `url`: https on one of the
  // account service's allowed hosts.
  bool mayAuthorize(const QUrl& url) const;

  // The user's answer: with the memory on, records "hideMessage" and "lastDisplay" (now).
  void recordAnswer(bool dontShowAgain);
  // Writes the memory to the defaults when it holds anything (once, at the end of a show).
  void storeMemory();

  static QString memoryKey(const QString& signature, quint64 checksum);
  static QUrl urlValue(const QVariant& value);

 private:
  void prepare();
  bool fetchPage();

  AccountContext& m_context;
  QVariantMap m_parameters;
  bool m_doNotShow = false;
  quint64 m_crc32 = 0;
  QUrl m_url;
  QString m_authorization;
  QString m_signature;
  bool m_showDontShowAgain = false;
  bool m_displayCancel = false;
  QString m_windowTitle;
  QString m_buttonTitle;
  QString m_buttonActionURL;
  QVariantMap m_preferences;
  bool m_stored = false;
};

}  // namespace quillon
