// The machine and network description carried by the requests, and the e-mail address test.

#include "account/AccountContext.h"
#include "account/Registration.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>

namespace quillon {
namespace {

// Defaults keys under which DNSResolve stores the host's names and addresses. Both are on the
// client-owned list, so they are never uploaded.
const QString kHostNamesKey = QStringLiteral("CurrentHostNames");
const QString kHostAddressesKey = QStringLiteral("CurrentHostAddresses");

std::optional<QStringList> stringListForKey(const n2::UserDefaults& defaults, const QString& key) {
  // A stored value that is not a list gives no result at all. A list keeps only its text items, so
  // [1, "a"] yields ["a"].
  const QVariant value = defaults.value(key);
  if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
    return std::nullopt;
  QStringList strings;
  for (const QVariant& item : value.toList()) {
    if (item.typeId() == QMetaType::QString) strings << item.toString();
  }
  return strings;
}

}  // namespace

void Registration::DNSResolve() {
  try {
    // Waits a second before resolving, and gives up if the program starts shutting down meanwhile.
    m_context.sleep(1.0);
    if (m_context.isShuttingDown()) return;
    const double start = m_context.now();
    // A resolver set in the context replaces the real look-up; it gets the same time-out and must
    // answer under the same two keys.
    const AccountContext::HostResolver resolver =
        m_context.hostResolver ? m_context.hostResolver : &Registration::resolveCurrentHost;
    const QVariantMap facts = resolver(m_context.timeOuts().resolve);
    for (const QString& key : {kHostNamesKey, kHostAddressesKey}) {
      const QVariant value = facts.value(key);
      // Only list values are stored, so a resolver that leaves a key out or returns another type
      // keeps the previously stored list.
      if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        m_context.defaults().setValue(key, value.toList());
    }
    n2::logLine(
        QStringLiteral("---- end DNSResolve : %1 [s]").arg(m_context.now() - start, 0, 'f', 2));
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, false, "+[Registration DNSResolve:]");
  }
}

void Registration::startDNSResolve() {
  // Returns at once. The task uses this, so the Registration object has to outlive it.
  m_context.pool().start([this] { DNSResolve(); });
}

QVariantMap Registration::resolveCurrentHost(double timeOutSeconds) {
  QStringList names{currentHostName()};
  QStringList addresses;
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    // The scope id is cleared, so a link-local address is listed without its %interface suffix.
    QHostAddress plain = address;
    plain.setScopeId(QString());
    addresses << plain.toString();
  }

  // The name's own look-up may wait on the network: it is abandoned after the time-out.
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  bool answered = false;
  QHostInfo info;
  // The look-up's answer is delivered through loop's events. answered is tested before exec in
  // case the result has already come in.
  const int lookup = QHostInfo::lookupHost(names.first(), &loop, [&](const QHostInfo& result) {
    info = result;
    answered = true;
    loop.quit();
  });
  // A negative time-out counts as zero, and 1.5 s becomes a 1500 ms single-shot timer that quits
  // the loop.
  timer.start(int(qMax(0.0, timeOutSeconds) * 1000));
  if (!answered) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!answered) {
    QHostInfo::abortHostLookup(lookup);
    n2::logLine(QStringLiteral("---- DNSResolve: no answer for %1 within %2 s")
                    .arg(names.first(), QString::number(timeOutSeconds)));
  } else if (info.error() == QHostInfo::NoError) {
    // Only new names and addresses are added, so the local name and the interface addresses stay
    // first. A look-up that fails leaves just those.
    if (!info.hostName().isEmpty() && !names.contains(info.hostName())) names << info.hostName();
    for (const QHostAddress& address : info.addresses()) {
      if (!addresses.contains(address.toString())) addresses << address.toString();
    }
  }
  return QVariantMap{{kHostNamesKey, names}, {kHostAddressesKey, addresses}};
}

std::optional<QStringList> Registration::currentHostNames() const {
  return stringListForKey(m_context.defaults(), kHostNamesKey);
}

std::optional<QStringList> Registration::currentHostAddresses() const {
  return stringListForKey(m_context.defaults(), kHostAddressesKey);
}

QString Registration::currentHostName() {
  return QHostInfo::localHostName();
}

QString Registration::machineModel() const {
  QFile file(m_context.dmiProductNamePath);
  if (file.open(QIODevice::ReadOnly)) {
    // At most 256 bytes are read and trimmed. A missing, unreadable or blank file gives
    // UnknownHardware.
    const QString model = QString::fromUtf8(file.read(256)).trimmed();
    if (!model.isEmpty()) return model;
  }
  return QStringLiteral("UnknownHardware");
}

QString Registration::machineCPUForArchitecture(const QString& architecture) {
  if (architecture == QLatin1String("x86_64")) return QStringLiteral("x86_64");
  if (architecture == QLatin1String("i386") || architecture == QLatin1String("i686") ||
      architecture == QLatin1String("x86"))
    return QStringLiteral("x86");
  // Any name starting with arm, such as arm64, is reported as ARM. Unlisted architectures give
  // UnknownCPU.
  if (architecture.startsWith(QLatin1String("arm"))) return QStringLiteral("ARM");
  return QStringLiteral("UnknownCPU");
}

QString Registration::machineCPU() {
  return machineCPUForArchitecture(QSysInfo::currentCpuArchitecture());
}

QString Registration::osVersionFromVersionId(const QString& versionId) {
  const QStringList parts = versionId.trimmed().split(QLatin1Char('.'));
  bool majorOk = false;
  const int major = parts.value(0).toInt(&majorOk);
  if (!majorOk) return QString();
  bool minorOk = true;
  // Major and minor are joined without a separator, so 22.04 gives 224 (the minor's leading zero
  // is lost) and 12 gives 120. A non-numeric minor counts as 0, and a non-numeric major gives an
  // empty text.
  const int minor = parts.size() > 1 ? parts[1].toInt(&minorOk) : 0;
  return QStringLiteral("%1%2").arg(major).arg(minorOk ? minor : 0);
}

QString Registration::OSXVersion() const {
  QFile file(m_context.osReleasePath);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
    // Only the first VERSION_ID line counts, and each line is read up to 4096 bytes.
    if (!line.startsWith(QLatin1String("VERSION_ID="))) continue;
    // 11 is the length of VERSION_ID=. A leading single or double quote removes both the first and
    // the last character of the value.
    QString value = line.mid(11);
    if (value.size() >= 2 &&
        (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
      value = value.mid(1, value.size() - 2);
    return osVersionFromVersionId(value);
  }
  return QString();
}

QStringList Registration::IPv4AddressesFrom(const std::optional<QStringList>& addresses) {
  QStringList found;
  for (const QString& address : addresses.value_or(QStringList())) {
    // Any text with exactly four dot-separated parts counts as IPv4, except the loopback. When
    // nothing is left, or nothing is stored, the loopback address alone is returned.
    if (address.split(QLatin1Char('.')).size() == 4 && address != QLatin1String("127.0.0.1"))
      found << address;
  }
  if (found.isEmpty()) found << QStringLiteral("127.0.0.1");
  return found;
}

QStringList Registration::IPv6AddressesFrom(const std::optional<QStringList>& addresses) {
  QStringList found;
  for (const QString& address : addresses.value_or(QStringList())) {
    // At least four colons are needed, so short forms such as ::1, or any address with only three
    // colons, are left out. Link-local fe80:: addresses are also dropped, and the fallback is ::1.
    if (address.split(QLatin1Char(':')).size() >= 5 &&
        !address.startsWith(QLatin1String("fe80::"), Qt::CaseInsensitive))
      found << address;
  }
  if (found.isEmpty()) found << QStringLiteral("::1");
  return found;
}

QString Registration::joinedSorted(QStringList addresses) {
  // A case-insensitive order keeps the joined IPv6 text the same whichever case the hex digits
  // were stored in.
  std::sort(addresses.begin(), addresses.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return addresses.join(QLatin1Char(','));
}

QStringList Registration::IPv4Address() const {
  return IPv4AddressesFrom(currentHostAddresses());
}

QStringList Registration::IPv6Address() const {
  return IPv6AddressesFrom(currentHostAddresses());
}

QString Registration::IPv4AddressAsString() const {
  return joinedSorted(IPv4Address());
}

QString Registration::IPv6AddressAsString() const {
  return joinedSorted(IPv6Address());
}

bool Registration::validateEmail(const QString& text) {
  // The general e-mail expression of RFC 5322, matched whole and without regard to case.
  static const QRegularExpression kEmail(
      QRegularExpression::anchoredPattern(QStringLiteral(
          R"RE((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))RE")),
      QRegularExpression::CaseInsensitiveOption);
  // After the pattern matches, the text must hold exactly one @, which refuses quoted local parts
  // that contain another @.
  if (!kEmail.match(text).hasMatch()) return false;
  return text.split(QLatin1Char('@')).size() == 2;
}

}  // namespace quillon
