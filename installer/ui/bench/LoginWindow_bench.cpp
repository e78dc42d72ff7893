// Opening the sign-in window with 50 accounts in the keyring: the pop-up list, the remembered
// name and its stored password, the window shown. Goal: 50 ms or less.

#include "ui/LoginWindow.h"

#include "account/AccountContext.h"
#include "account/MemorySecretStore.h"
#include "account/SSKeychainUtility.h"
#include "account/Subscriptions.h"

#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include "foundation/testing/BenchmarkCommandLine.h"

namespace {

// Set-up runs once, outside the timed loop: 50 passwords in an in-memory store, and keyring use
// switched on.
void BM_OpenLoginWindowWith50Accounts(benchmark::State& state) {
  QTemporaryDir dir;
  n2::UserDefaults defaults(dir.filePath("Quillon.ini"));
  n2::UserDefaults hostSuite(dir.filePath("Corvia.ini"));
  defaults.setValue("savePasswordIntoKeychain", true);
  quillon::MemorySecretStore store;
  quillon::SSKeychainUtility keychain(store);
  const QString service = QString::fromLatin1(quillon::kAccountKeychainService);
  for (int i = 0; i < 50; ++i)
    keychain.setPassword(QStringLiteral("password-%1").arg(i), service,
                         QStringLiteral("user%1@corvia.example").arg(i));
  // Only the host suite names user7. The window fills its stored password during construction
  // without signing in, so each timed pass includes one password lookup.
  hostSuite.setValue("subscriptionUsername", QStringLiteral("user7@corvia.example"));
  quillon::AccountContext context(defaults, hostSuite, store);

  // Each pass builds, shows and destroys a window. processEvents lets the show's events run inside
  // the timing, and DoNotOptimize keeps the account list's result in use.
  for (auto _ : state) {
    quillon::LoginWindow window(context, {}, {});
    window.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.keychainAccounts());
  }
}
BENCHMARK(BM_OpenLoginWindowWith50Accounts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral("The sign-in window's benchmarks."));
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<QApplication>(commandLine, &argc, argv))
    return *ended;
  QTemporaryDir root;
  // The environment is isolated before QApplication is built, so the benchmarks never use the
  // user's own settings.
  n2::testing::isolateProcessEnvironment(root.path());
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
