#pragma once
// The process-wide state of the account client, in one object: the program's defaults and the
// host's preferences suite, the secret store, the clock, the endpoints, the time-outs, the
// transport's state, the shared account session and the error display's state.
//
// The installer program makes one at start-up (`createForProgram`); tests make one per case,
// with their own defaults files, an in-memory secret store and a fake clock, so rules of 5,
// 600 or 1800 seconds are tested without sleeping.
//
// Threads: the context is made on the main thread and lives there; its signal is emitted on
// the main thread. Everything else may be read from any thread. Background work runs on the
// context's own thread pool, which the destructor drains (sleeps of that work end early).

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>

namespace n2 {
class UserDefaults;
}

namespace quillon {

class Registration;
class SecretStore;
class Subscriptions;

// Seconds between 1970-01-01 and the platform reference date 2001-01-01 (both UTC).
inline constexpr double kReferenceDateOffset = 978307200.0;

// What the requests say about the program (the platform's bundle information).
struct ProgramInfo {
  QString shortVersion;         // "CFBundleShortVersionString", e.g. "14.0.1"
  QString bundleVersion;        // "CFBundleVersion"
  QString bundleIdentifier;     // the installer's own identifier
  QString executableName;       // file name of the running program
  QString compilationDateText;  // the compiler's date text, "Jan  5 2026"

  // The facts of the running program: its executable's file name with the given versions,
  // identifier and build date (the program passes its own __DATE__).
  static ProgramInfo forRunningProgram(const QString& shortVersion, const QString& bundleVersion,
                                       const QString& bundleIdentifier,
                                       const QString& compilationDateText);
};

// The maker's addresses. Each is a setting of the program's defaults with a compiled default
// under the reserved domain corvia.example (keys in AccountSettings below).
struct Endpoints {
  QString accountServiceURL;   // base of the account service (server index 0)
  QString fallbackServiceURL;  // base of the fallback service (server index 1)
  QString accountWebURL;       // the account's web pages
  QString identityServiceURL;  // the identity service that refreshes g-tokens
  // Hosts that server discovery may hand out: a name matches itself and its subdomains.
  QStringList allowedHosts;
  // The partner's key under "service_provider" and the first word of the f-token action.
  QString partnerKey;

  // True when `url` is an address server discovery may keep: https (or http to this
  // machine) on an allowed host.
  bool isAllowedServiceURL(const QString& url) const;
};

namespace AccountSettings {
inline constexpr char kAccountServiceURL[] = "AccountServiceURL";
inline constexpr char kFallbackServiceURL[] = "AccountFallbackServiceURL";
inline constexpr char kAccountWebURL[] = "AccountWebURL";
inline constexpr char kIdentityServiceURL[] = "AccountIdentityServiceURL";
inline constexpr char kAllowedServiceHosts[] = "AccountAllowedServiceHosts";
inline constexpr char kPartnerKey[] = "AccountPartnerKey";

inline constexpr char kDefaultAccountServiceURL[] = "https://account.corvia.example/";
inline constexpr char kDefaultFallbackServiceURL[] = "https://fallback.corvia.example/";
inline constexpr char kDefaultAccountWebURL[] = "https://www.corvia.example/";
inline constexpr char kDefaultIdentityServiceURL[] = "https://identity.corvia.example/";
inline constexpr char kDefaultAllowedServiceHost[] = "corvia.example";
inline constexpr char kDefaultPartnerKey[] = "partner";
}  // namespace AccountSettings

// Time-outs of one attempt, in seconds.
struct TimeOuts {
  double get = 10;     // GET exchanges and the liveness question
  double post = 400;   // POSTed JSON and blobs
  double token = 10;   // identity service, partner sign-in, c-token
  double resolve = 5;  // the machine's name and address look-up
  double signIn = 30;  // a whole sign-in, all its exchanges together
};

// Caps on reply bodies; a longer body fails the attempt.
inline constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
inline constexpr qint64 kMaxBlobBytes = 32 * 1024 * 1024;

class AccountContext : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<double()>;                // seconds since the reference date
  using Sleeper = std::function<void(double seconds)>;  // may return early at shutdown
  // The machine's host names and addresses ("CurrentHostNames", "CurrentHostAddresses");
  // a key left out keeps its stored value.
  using HostResolver = std::function<QVariantMap(double timeOutSeconds)>;

  // `defaults`: the program's own domain; `hostSuite`: the host's preferences suite. Neither
  // is owned; both must outlive the context.
  AccountContext(n2::UserDefaults& defaults, n2::UserDefaults& hostSuite, SecretStore& secrets,
                 QObject* parent = nullptr);
  ~AccountContext() override;

  // The installer program's context: the "Quillon" domain, the host suite named by the host
  // bundle identifier, the desktop's Secret Service, the program's facts.
  static std::unique_ptr<AccountContext> createForProgram(const ProgramInfo& program);

  n2::UserDefaults& defaults() const { return m_defaults; }
  n2::UserDefaults& hostSuite() const { return m_hostSuite; }
  SecretStore& secrets() const { return m_secrets; }

  double now() const { return m_clock(); }
  void setClock(Clock clock) { m_clock = std::move(clock); }
  // Blocks the calling thread; returns early when the context shuts down.
  void sleep(double seconds) const;
  void setSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }
  bool hasCustomSleeper() const { return bool(m_sleeper); }
  bool isShuttingDown() const;

  const ProgramInfo& program() const { return m_program; }
  void setProgram(const ProgramInfo& program) { m_program = program; }

  // Read from the defaults at each call, so a changed setting holds from the next request.
  Endpoints endpoints() const;

  const TimeOuts& timeOuts() const { return m_timeOuts; }
  void setTimeOuts(const TimeOuts& timeOuts) { m_timeOuts = timeOuts; }

  // Certificates trusted besides the system's (tests trust their fake service's).
  QList<QSslCertificate> extraCaCertificates() const;
  void setExtraCaCertificates(const QList<QSslCertificate>& certificates);
  // Grows whenever any context's trusted certificates change.
  static quint64 trustGeneration();

  // Paths of the machine facts, replaceable by tests.
  QString dmiProductNamePath = QStringLiteral("/sys/class/dmi/id/product_name");
  QString osReleasePath = QStringLiteral("/etc/os-release");
  HostResolver hostResolver;  // default: this machine's interfaces and name

  QThreadPool& pool() { return m_pool; }
  Registration& registration() { return *m_registration; }

  // The shared account session (see Subscriptions::sharedInstance).
  Subscriptions* sharedSubscriptions() const { return m_shared.get(); }
  void setSharedSubscriptions(std::unique_ptr<Subscriptions> instance);

  // State of the error display (main thread only).
  bool errorIsDisplayed = false;
  double lastErrorDisplay = 0;
  // When a login request last got no reply at all (read and written under an instance lock).
  std::atomic<double> lastLoginError{0};
  // The lock of the class operations that the platform serialises on the class object.
  QMutex classLock;

  bool isMainThread() const;

  // Runs `work` on the main thread after `seconds` (0: at the next pass of the event loop).
  void runOnMainThread(std::function<void()> work, double seconds = 0);

 signals:
  // The account's session state changed or was re-stated (Subscriptions' state codes).
  void subscriptionSigned(qint64 state);

 private:
  n2::UserDefaults& m_defaults;
  n2::UserDefaults& m_hostSuite;
  SecretStore& m_secrets;
  std::unique_ptr<SecretStore> m_ownedSecrets;
  Clock m_clock;
  Sleeper m_sleeper;
  ProgramInfo m_program;
  TimeOuts m_timeOuts;
  QList<QSslCertificate> m_extraCa;
  QThreadPool m_pool;
  std::unique_ptr<Registration> m_registration;
  std::unique_ptr<Subscriptions> m_shared;
  struct Shutdown;
  std::unique_ptr<Shutdown> m_shutdown;

  friend class Subscriptions;
};

}  // namespace quillon
