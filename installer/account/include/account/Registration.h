#pragma once
// The one transport between the account client and the maker's services, with the request
// parameter block, the scrambling of requests and replies, and the description of the
// machine that the requests carry.
//
// Two servers: the account service (index 0, `baseURL`) and the fallback service (index 1,
// `baseOVHURL`). A request names a server script by a path relative to a base address
// ("ws/ws.php", "reg/reg.php") and carries its parameters as one scrambled, base64- and
// URL-encoded block: in the query item "data" of a GET, in the header "Corvia-Header" of a
// POST. A reply is the base64 text of scrambled UTF-8 text made of parts split at "###":
// part 0 the server's time, part 1 the answer.
//
// Every exchange is synchronous on the calling thread and reports failure by an empty result
// (std::nullopt), never by an exception. The transport's state (learnt base addresses, the
// liveness of the account service) belongs to the one Registration of an AccountContext.
//
// Parameters: a map of string keys. A string value is sent as it stands (URL-encoded first
// when the path ends with "ws/ws.php"); the null marker (`null()`) asks the client to fill
// the value in (see `encodedStringWithParameters`); any other value is sent empty.

#include <QByteArray>
#include <QDate>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <optional>

namespace quillon {

class AccountContext;
struct HttpResult;

class Registration {
 public:
  explicit Registration(AccountContext& context);

  // ---- Parameter block and scrambling

  // The null marker of a parameter whose value the client fills in.
  static QVariant null();
  static bool isNull(const QVariant& value);

  // The finished block. GET form (postMethod false): "timestamp" is added when missing.
  // Entries "key=value": "action" first, the others in key order, "locale" last.
  QString encodedStringWithParameters(const QVariantMap& parameters, bool urlEncoded = false,
                                      bool postMethod = false) const;
  // The block's text before scrambling (what the server reads after unscrambling).
  QString plainParameterText(const QVariantMap& parameters, bool urlEncoded, bool postMethod) const;
  // The value the client fills in for `key` ("pv", "ov", "cname", ...), before the block's
  // own URL-encoding.
  QString clientValueForKey(const QString& key) const;
  // The language code of the current locale ("en").
  static QString currentLanguageCode();
  // A text read as the platform reads a boolean: true when, after blanks, an optional sign
  // and leading zeros, it starts with Y, y, T, t or a digit 1 to 9.
  static bool boolValueOfText(const QString& text);

  // The fixed byte shared with the server.
  static constexpr quint8 kScramblingByte = 0x5A;
  // Twice as long: each byte XOR the scrambling byte, then one random filler byte.
  static QByteArray encodeData(const QByteArray& data);
  // The bytes at even positions XOR the scrambling byte (an odd length keeps its last byte).
  static QByteArray decodeData(const QByteArray& data);

  // "yyyy-MM-dd" in the Gregorian calendar.
  static std::optional<QDate> dateFromYYYYMMDD(const QString& text);
  static QString YYYYMMDDStringFromDate(const std::optional<QDate>& date);
  // The program's build date from the compiler's date text ("Jan  5 2026": runs of blanks
  // read as one); std::nullopt when it does not parse.
  std::optional<QDate> compilationDate() const;
  static std::optional<QDate> compilationDateFromText(const QString& text);
  // The executable's name, or the installer's name for an edition of the host.
  QString getInstallerName() const;
  static QString installerNameForExecutable(const QString& executableName);
  // The first two components of a version joined: "14.0.1" gives "140", "14" gives "".
  static QString corviaVersion(const QString& shortVersion);

  // ---- Machine and network description

  // Refreshes "CurrentHostNames" and "CurrentHostAddresses" in the defaults from the
  // context's host resolver (bounded by the context's resolve time-out). Blocks at least one
  // second: meant for a background thread (`startDNSResolve`).
  void DNSResolve();
  void startDNSResolve();
  std::optional<QStringList> currentHostNames() const;
  std::optional<QStringList> currentHostAddresses() const;
  // This machine's name as the network knows it.
  static QString currentHostName();
  // The machine's host names and addresses from its interfaces and a look-up of its name
  // (abandoned after `timeOutSeconds`).
  static QVariantMap resolveCurrentHost(double timeOutSeconds);

  QString machineModel() const;  // DMI product name, else "UnknownHardware"
  static QString machineCPU();   // "x86_64", "x86", "ARM" or "UnknownCPU"
  static QString machineCPUForArchitecture(const QString& architecture);
  QString OSXVersion() const;  // os-release major and minor written together: "12" gives "120"
  static QString osVersionFromVersionId(const QString& versionId);

  QStringList IPv4Address() const;
  QStringList IPv6Address() const;
  QString IPv4AddressAsString() const;
  QString IPv6AddressAsString() const;
  static QStringList IPv4AddressesFrom(const std::optional<QStringList>& addresses);
  static QStringList IPv6AddressesFrom(const std::optional<QStringList>& addresses);
  static QString joinedSorted(QStringList addresses);

  static bool validateEmail(const QString& text);

  // ---- Transport

  // The GET exchange: the raw reply body, or std::nullopt when there is none. With an
  // explicit base there is one retry and no fallback; without one the account service is
  // tried (twice) unless it is known to be down, then the fallback service once.
  std::optional<QByteArray> dataFromEncodedURL(const QString& path, const QVariantMap& parameters,
                                               const QUrl& baseURL = {}, int* httpCode = nullptr,
                                               qint64 maxBodyBytes = 0);
  std::optional<QStringList> arrayFromEncodedURL(const QString& path, const QVariantMap& parameters,
                                                 const QUrl& baseURL = {}, int* httpCode = nullptr);
  std::optional<QString> stringFromEncodedURL(const QString& path, const QVariantMap& parameters,
                                              bool* validServerResponse = nullptr,
                                              const QUrl& baseURL = {});
  // The answer parsed as JSON: a map or a list (other JSON values are logged and returned).
  std::optional<QVariant> dictionaryOrArrayFromEncodedURL(const QString& path,
                                                          const QVariantMap& parameters,
                                                          bool* validServerResponse = nullptr);

  std::optional<QStringList> POSTJSON(const QVariant& json, const QString& path,
                                      const QVariantMap& parameters);
  std::optional<QStringList> POSTData(const QByteArray& data, const QString& path,
                                      const QVariantMap& parameters);
  std::optional<QString> stringFromPOSTJSON(const QVariant& json, const QString& path,
                                            const QVariantMap& parameters);
  std::optional<QString> stringFromPOSTData(const QByteArray& data, const QString& path,
                                            const QVariantMap& parameters);
  std::optional<QVariant> dictionaryOrArrayFromPOSTJSON(const QVariant& json, const QString& path,
                                                        const QVariantMap& parameters);

  // A reply larger than the client takes (kMaxReplyBytes, or the caller's cap) is dropped and
  // logged, and the request is sent no more (no retry, no fallback: the service did answer, and
  // the request may carry a password). Then, until the calling thread's next GET or POST, this
  // says why in a few words ("its reply is larger than 4 MB, ..."); otherwise it is empty.
  // Exchanges are synchronous on the calling thread: the note is the thread's own.
  static QString lastOversizeReply();

  // Part 1 of a reply; std::nullopt (and `valid` false) for fewer than two parts.
  static std::optional<QString> stringFromEncodedArray(const std::optional<QStringList>& parts,
                                                       bool* validServerResponse = nullptr);
  // A reply body as parts: std::nullopt for an empty body; a body that is not the scrambled
  // base64 text gives one empty part.
  static std::optional<QStringList> decodeReply(const QByteArray& body);
  // The reply body for `text` (what the server sends): base64 of the scrambled UTF-8.
  static QByteArray encodeReply(const QString& text);

  // The GET-form address; an empty base means `baseURL()`.
  QUrl encodedURLWithPath(const QString& path, const QVariantMap& parameters,
                          const QUrl& baseURL = {});

  QUrl baseURL();
  QUrl baseOVHURL();
  // One resolution with server discovery (see the source for the steps).
  QUrl baseURLForIndex(int index, const QString& defaultURL);
  void resetBaseURLs();

  bool isRegAliveOK();
  bool isRegAlive();
  void resetPreviousIsRegAlive();
  int previousIsRegAlive() const { return m_previousIsRegAlive; }

  // Kept for callers of the platform's leniency switch: it changes nothing. Certificates are
  // always checked; tests trust their own through the context.
  void allowAnyHTTPSCertificateForURL(const QUrl& url);

 private:
  HttpResult attemptGET(const QUrl& url, qint64 maxBodyBytes);
  std::optional<QStringList> postExchange(const QByteArray& body, const QByteArray& contentType,
                                          const QString& path, const QVariantMap& parameters,
                                          const char* operation);
  void setAlive(int state);
  bool acceptsStoredURL(const QString& url) const;

  AccountContext& m_context;
  QRecursiveMutex m_classLock;
  std::optional<QUrl> m_corviaWebBaseURL;
  std::optional<QUrl> m_corviaWebBaseOVHURL;
  std::atomic<int> m_previousIsRegAlive{-1};
  std::atomic<double> m_regAliveLastTimeInterval{0};
};

}  // namespace quillon
