#pragma once
// What the account client's tests share: a private folder with the program's defaults and
// the host suite, an in-memory secret store, a context with a fake clock pointed at the fake
// account service, captured log lines and scripted alerts.

#include "fake/FakeAccountService.h"

#include "account/AccountContext.h"
#include "account/MemorySecretStore.h"
#include "account/Registration.h"

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>

namespace quillon::testing {

using Server = FakeAccountService::Server;
using Response = FakeAccountService::Response;

// The account the tests sign in with.
inline const QString kJane = QStringLiteral("jane@corvia.example");

// One application object for the whole test program (event loops need it).
inline void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static QTemporaryDir root;
  n2::testing::isolateProcessEnvironment(root.path());
  static int argc = 1;
  static char name[] = "account_test";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // lives as long as the process
}

// Runs the main thread's event loop until `done` holds or `seconds` pass. The default is only a
// bound for a machine busy with other work: the wait ends as soon as `done` holds.
template <typename Predicate>
bool processEventsUntil(Predicate done, double seconds = 60) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

inline void processPendingEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// True when some file under `folder` holds `needle` as bytes.
inline bool anyFileHolds(const QString& folder, const QByteArray& needle) {
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) return true;
  }
  return false;
}

class AccountTest : public ::testing::Test {
 protected:
  explicit AccountTest(bool tls = false) : m_tls(tls) {}

  void SetUp() override {
    ensureApplication();
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<n2::UserDefaults>(dir.filePath("Quillon.ini"));
    hostSuite = std::make_unique<n2::UserDefaults>(dir.filePath("Corvia.ini"));
    service = std::make_unique<FakeAccountService>(m_tls);
    ASSERT_TRUE(service->isListening());
    pointAt(*service);
    previousSink = n2::setLogSink([this](const QString& line) {
      QMutexLocker lock(&logMutex);
      logLines << line;
    });
    makeContext();
    scope = std::make_unique<n2::ScopedUserInteraction>(&ui);
  }

  void TearDown() override {
    scope.reset();
    context.reset();
    service.reset();
    n2::setLogSink(previousSink);
  }

  void makeContext() {
    context = std::make_unique<AccountContext>(*defaults, *hostSuite, secretsForContext());
    context->setClock([this] { return clock.load(); });
    context->setProgram({QStringLiteral("14.0.1"), QStringLiteral("1401"),
                         QStringLiteral("example.corvia.Quillon"), QStringLiteral("quillon"),
                         QStringLiteral("Jan  5 2026")});
    TimeOuts timeOuts;
    timeOuts.get = 3;
    timeOuts.post = 3;
    timeOuts.token = 3;
    context->setTimeOuts(timeOuts);
    context->dmiProductNamePath = dir.filePath("product_name");
    context->osReleasePath = dir.filePath("os-release");
    context->hostResolver = [](double) { return QVariantMap(); };
    if (m_tls) context->setExtraCaCertificates({FakeAccountService::certificate()});
  }

  // The endpoints of the fake service, and loopback as the maker's host.
  void pointAt(const FakeAccountService& fake) {
    namespace S = AccountSettings;
    defaults->setValue(S::kAccountServiceURL, fake.baseUrl(Server::Main).toString());
    defaults->setValue(S::kFallbackServiceURL, fake.baseUrl(Server::Fallback).toString());
    defaults->setValue(S::kIdentityServiceURL, fake.baseUrl(Server::Identity).toString());
    defaults->setValue(S::kAccountWebURL, QStringLiteral("https://www.corvia.example/"));
    defaults->setValue(S::kAllowedServiceHosts, QVariantList{QStringLiteral("127.0.0.1")});
  }

  Registration& registration() { return context->registration(); }
  virtual SecretStore& secretsForContext() { return store; }

  QStringList logs() {
    QMutexLocker lock(&logMutex);
    return logLines;
  }
  bool logged(const QString& part) {
    for (const QString& line : logs()) {
      if (line.contains(part)) return true;
    }
    return false;
  }

  QTemporaryDir dir;
  std::unique_ptr<n2::UserDefaults> defaults;
  std::unique_ptr<n2::UserDefaults> hostSuite;
  MemorySecretStore store;
  std::atomic<double> clock{800000000.0};
  std::unique_ptr<FakeAccountService> service;
  std::unique_ptr<AccountContext> context;
  n2::ScriptedUserInteraction ui;
  std::unique_ptr<n2::ScopedUserInteraction> scope;
  QMutex logMutex;
  QStringList logLines;
  n2::LogSink previousSink;

 private:
  bool m_tls;
};

}  // namespace quillon::testing
