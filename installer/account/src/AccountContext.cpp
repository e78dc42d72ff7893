/*
 * Holds what the account code shares per program: the defaults, the host suite, the secret store,
 * a clock, the Registration, a thread pool of up to four threads and the shared Subscriptions
 * client. It also owns a shutdown state that sleeping work waits on, so destroying the context
 * wakes every sleeper, waits for the pool's work to end and only then drops the shared client.
 * Extra CA certificates sit behind their own mutex, and a process-wide generation counter rises
 * with each change. Work for the main thread is queued to the thread the context lives in, at once
 * or after a delay.
 */
#include "account/AccountContext.h"

#include "account/HttpExchange.h"
#include "account/LibsecretStore.h"
#include "account/Registration.h"
#include "account/Subscriptions.h"

#include "foundation/HostBundle.h"
#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

namespace quillon {

// One mutex and wait condition serve sleep() and the destructor: `down`, set once under the mutex,
// cuts every current and later sleep short. `certificateMutex` guards only the extra CA list.
struct AccountContext::Shutdown {
  mutable QMutex mutex;
  mutable QWaitCondition wake;
  bool down = false;
  mutable QMutex certificateMutex;
};

ProgramInfo ProgramInfo::forRunningProgram(const QString& shortVersion,
                                           const QString& bundleVersion,
                                           const QString& bundleIdentifier,
                                           const QString& compilationDateText) {
  // The executable's file name is taken from the running application's path; the other fields are
  // passed through unchanged.
  return {shortVersion, bundleVersion, bundleIdentifier,
          QFileInfo(QCoreApplication::applicationFilePath()).fileName(), compilationDateText};
}

bool Endpoints::isAllowedServiceURL(const QString& text) const {
  // Parsing is strict, and the transport check accepts https for any host but http only for
  // loopback. Each text then has to match one of the allowed names.
  const QUrl url(text, QUrl::StrictMode);
  if (!isPermittedTransportUrl(url)) return false;
  const QString host = url.host().toLower();
  for (const QString& allowed : allowedHosts) {
    const QString name = allowed.trimmed().toLower();
    // Blank entries are skipped so that an empty name cannot act as a suffix that matches every
    // host.
    if (name.isEmpty()) continue;
    // The host matches an allowed name N when it is N itself or ends in ".N". So "a.N" passes,
    // while "aN" does not, because the dot is required.
    if (host == name || host.endsWith(QLatin1Char('.') + name)) return true;
  }
  return false;
}

AccountContext::AccountContext(n2::UserDefaults& defaults, n2::UserDefaults& hostSuite,
                               SecretStore& secrets, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_hostSuite(hostSuite),
      m_secrets(secrets),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateOffset; }),
      m_registration(std::make_unique<Registration>(*this)),
      m_shutdown(std::make_unique<Shutdown>()) {
  // At most four background tasks run at once; further work waits in the pool's queue.
  m_pool.setMaxThreadCount(4);
}

AccountContext::~AccountContext() {
  {
    // Raising `down` and waking every sleeper comes before waitForDone. Without it, pool tasks
    // sleeping in sleep() would hold the destructor for their full sleep.
    QMutexLocker lock(&m_shutdown->mutex);
    m_shutdown->down = true;
    m_shutdown->wake.wakeAll();
  }
  m_pool.waitForDone();
  // The shared client is released only after the pool has drained, so no background task can still
  // be using it.
  m_shared.reset();
}

std::unique_ptr<AccountContext> AccountContext::createForProgram(const ProgramInfo& program) {
  // The context keeps only a reference to the store it is given. Moving the store into the context
  // makes it live as long as the context does.
  auto store = std::make_unique<LibsecretStore>();
  auto context = std::make_unique<AccountContext>(
      n2::UserDefaults::named(QStringLiteral("Quillon")),
      n2::UserDefaults::suite(QString::fromLatin1(n2::kHostBundleIdentifier)), *store);
  context->m_ownedSecrets = std::move(store);
  context->setProgram(program);
  return context;
}

void AccountContext::sleep(double seconds) const {
  // A sleeper, when one is set, replaces the wait entirely and the shutdown state is not
  // consulted.
  if (m_sleeper) {
    m_sleeper(seconds);
    return;
  }
  QMutexLocker lock(&m_shutdown->mutex);
  // The call returns at once when shutdown has begun; otherwise it waits until the delay passes or
  // the destructor wakes it. For example, 2.5 s becomes a 2500 ms deadline.
  if (!m_shutdown->down)
    m_shutdown->wake.wait(&m_shutdown->mutex, QDeadlineTimer(qint64(seconds * 1000)));
}

bool AccountContext::isShuttingDown() const {
  QMutexLocker lock(&m_shutdown->mutex);
  return m_shutdown->down;
}

Endpoints AccountContext::endpoints() const {
  namespace S = AccountSettings;
  // A key that is absent or holds an empty text falls back to its default, so an empty setting can
  // never clear an endpoint.
  auto text = [this](const char* key, const char* fallback) {
    const QString value = m_defaults.stringForKey(QString::fromLatin1(key));
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
  };
  Endpoints endpoints;
  endpoints.accountServiceURL = text(S::kAccountServiceURL, S::kDefaultAccountServiceURL);
  endpoints.fallbackServiceURL = text(S::kFallbackServiceURL, S::kDefaultFallbackServiceURL);
  endpoints.accountWebURL = text(S::kAccountWebURL, S::kDefaultAccountWebURL);
  endpoints.identityServiceURL = text(S::kIdentityServiceURL, S::kDefaultIdentityServiceURL);
  endpoints.partnerKey = text(S::kPartnerKey, S::kDefaultPartnerKey);
  const QVariant hosts = m_defaults.value(QString::fromLatin1(S::kAllowedServiceHosts));
  // Only string entries of a list count: a value that is not a list, or a list with no strings,
  // leaves the list empty and the single default host is used.
  for (const QVariant& host : hosts.toList()) {
    if (host.typeId() == QMetaType::QString) endpoints.allowedHosts << host.toString();
  }
  if (endpoints.allowedHosts.isEmpty())
    endpoints.allowedHosts << QString::fromLatin1(S::kDefaultAllowedServiceHost);
  return endpoints;
}

QList<QSslCertificate> AccountContext::extraCaCertificates() const {
  QMutexLocker lock(&m_shutdown->certificateMutex);
  return m_extraCa;
}

namespace {
// The counter is shared by every context in the process and starts at 1.
std::atomic<quint64> g_trustGeneration{1};
}

void AccountContext::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
  QMutexLocker lock(&m_shutdown->certificateMutex);
  m_extraCa = certificates;
  // Each change of certificates raises the generation, so a caller holding an earlier value can
  // tell the certificates changed since it read it.
  ++g_trustGeneration;
}

quint64 AccountContext::trustGeneration() {
  return g_trustGeneration;
}

void AccountContext::setSharedSubscriptions(std::unique_ptr<Subscriptions> instance) {
  m_shared = std::move(instance);
}

bool AccountContext::isMainThread() const {
  // This compares against the thread the context object belongs to, which is the thread treated as
  // "main" throughout.
  return QThread::currentThread() == thread();
}

void AccountContext::runOnMainThread(std::function<void()> work, double seconds) {
  if (seconds <= 0) {
    // A delay of zero or less queues the work to the context's thread with no timer.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this, work = std::move(work), seconds]() mutable {
        // The single-shot timer is started from the context's thread once the queued call runs
        // there, so the delay counts from then. For example, 0.1 s gives 100 ms.
        QTimer::singleShot(int(seconds * 1000), this, std::move(work));
      },
      Qt::QueuedConnection);
}

}  // namespace quillon

#include "account/moc_AccountContext.cpp"
