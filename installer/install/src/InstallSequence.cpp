#include "install/InstallSequence.h"

#include <cxxabi.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <thread>
#include <typeinfo>

#include <sys/stat.h>

#include "foundation/Bundle.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/HostRunningLock.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "install/InstallerArchives.h"
#include "install/OffMainThread.h"
#include "install/TemporaryFolder.h"

namespace quillon {
namespace {

QString localized(const QString& text) {
  return n2::Bundle::main().localizedString(text);
}

QString bundleName() {
  return QString::fromUtf8(kBundleName.data(), qsizetype(kBundleName.size()));
}

bool existsWithoutFollowing(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The name, reason and description of an exception, as its alert shows them.
struct ExceptionText {
  QString name, reason, description;
};

ExceptionText describe(const std::exception& e) {
  if (const auto* n2e = dynamic_cast<const n2::Exception*>(&e))
    return {n2e->name(), n2e->reason(), n2e->reason()};
  int status = 0;
  char* readable = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString name = QString::fromLatin1(status == 0 && readable ? readable : typeid(e).name());
  std::free(readable);
  const QString reason = QString::fromLocal8Bit(e.what());
  return {name, reason, reason};
}

}  // namespace

InstallSequence::InstallSequence(InstallSettings settings, InstallEnvironment environment)
    : m_settings(std::move(settings)), m_env(std::move(environment)) {
  if (m_settings.installerArchiveNames.isEmpty())
    m_settings.installerArchiveNames = defaultInstallerArchiveNames();
  if (!m_env.showAgreement) m_env.showAgreement = [] { return true; };
  if (!m_env.hideProgress) m_env.hideProgress = [] {};
  if (!m_env.showInstallerWindow) m_env.showInstallerWindow = [] {};
  if (!m_env.launch) {
    m_env.launch = [](const QString& program, const QStringList& arguments) {
      return QProcess::startDetached(program, arguments);
    };
  }
  if (!m_env.addToDock) m_env.addToDock = [](const QString&) { return QString(); };
  if (!m_env.logout) m_env.logout = [] {};
  if (!m_env.sleep)
    m_env.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  if (!m_env.helper) m_env.helper = &InstallHelperClient::shared();
}

QString InstallSequence::destination() const {
  return QDir::cleanPath(m_settings.installRoot) + QLatin1Char('/') + bundleName();
}

QString InstallSequence::installedProgram() const {
  return destination() + QLatin1Char('/') +
         QString::fromUtf8(kHostProgram.data(), qsizetype(kHostProgram.size()));
}

int InstallSequence::alert(n2::AlertStyle style, const QString& title, const QString& message,
                           const QString& button) {
  n2::Alert a;
  a.style = style;
  a.messageText = title;
  a.informativeText = message;
  a.buttons = {button};
  return n2::userInteraction().runAlert(a);
}

void InstallSequence::logoutOnce() {
  if (m_loggedOut) return;
  m_loggedOut = true;
  m_env.logout();
}

InstallOutcome InstallSequence::failedRun() {
  m_env.hideProgress();
  m_env.showInstallerWindow();
  if (m_env.defaults) m_env.defaults->setValue(QStringLiteral("message"), QString(""));
  logoutOnce();
  return InstallOutcome::Failed;
}

InstallOutcome InstallSequence::failWithAlert(const QString& detail) {
  // What failed may name files of the archive or of the root, and the helper's own words: quoted.
  n2::logLine(QStringLiteral("***** install failed: ") + n2::quotedForLog(detail.toUtf8()));
  m_env.hideProgress();
  alert(n2::AlertStyle::Warning, localized(QStringLiteral("Installation Failed")),
        localized(QStringLiteral("%1 could not be installed in the Applications folder."))
                .arg(QFileInfo(destination()).completeBaseName()) +
            QStringLiteral("\r\r") + detail,
        localized(QStringLiteral("OK")));
  return failedRun();
}

InstallOutcome InstallSequence::run(bool launchCorvia) {
  m_loggedOut = false;
  try {
    return runSteps(launchCorvia);
  } catch (const std::exception& e) {
    const ExceptionText text = describe(e);
    n2::N2LogExceptionImpl(e, false, "InstallSequence::run");
    m_env.hideProgress();
    alert(n2::AlertStyle::Critical, text.name,
          QStringLiteral("%1\r\r%2").arg(text.reason, text.description),
          localized(QStringLiteral("Quit")));
    logoutOnce();
    return InstallOutcome::Aborted;
  } catch (...) {
    // Anything thrown that is not an exception ends the run quietly, as a failed run.
    n2::logLine(QStringLiteral("***** install: unknown error thrown"));
    return failedRun();
  }
}

InstallOutcome InstallSequence::runSteps(bool launchCorvia) {
  // 1. The private temporary folder can be written.
  if (!privateTemporaryFolderWorks()) {
    m_env.hideProgress();
    alert(n2::AlertStyle::Warning, localized(QStringLiteral("tmp directory")),
          localized(QStringLiteral("tmp directory is not writable.")),
          localized(QStringLiteral("OK")));
    return failedRun();
  }

  // 2. The end-user agreement.
  if (!m_env.showAgreement()) {
    logoutOnce();
    return InstallOutcome::Declined;
  }
  // The agreement panel goes away while the main loop runs on.
  runOffMainThread([&] { m_env.sleep(std::chrono::milliseconds(1000)); });

  // 3-4. The install root, and the rights to work in it.
  const QString root = QDir::cleanPath(m_settings.installRoot);
  const QString dest = destination();
  InstallHelper* helper = m_env.helper;
  const HelperReply checked = runOffMainThread([&] { return helper->check(root); });
  if (checked.status == HelperReply::Status::NotAuthorized) {
    m_env.hideProgress();
    alert(n2::AlertStyle::Informational, localized(QStringLiteral("Registration")),
          localized(QStringLiteral("This installer requires admin privileges.")),
          localized(QStringLiteral("OK")));
    return failedRun();
  }
  if (!checked.ok()) return failWithAlert(checked.message);

  // 5-6. The payload, unpacked as the user into a folder of its own, in the private temporary
  // folder held for this run; what interrupted runs left there goes first.
  // The folder is held first (it may have gone and been made anew since the installer started).
  const QString tmp = runOffMainThread([] { return holdPrivateTemporaryFolder(); });
  if (tmp.isEmpty())
    return failWithAlert(QStringLiteral("The private temporary folder %1 cannot be used.")
                             .arg(n2::fm::tmpDirPath()));
  runOffMainThread([] { removeInterruptedUnpackings(); });
  UnpackingFolder staging(tmp);
  if (!staging.isValid()) return failWithAlert(staging.errorString());
  // Whatever the run leaves in the unpacking folder goes with it, through open folders however
  // deep; what cannot go is told with the run's alert.
  auto removeStaging = [&] { return runOffMainThread([&] { return staging.remove(); }); };
  auto withLeftover = [](const QString& text, const QString& leftover) {
    return leftover.isEmpty() ? text : text + QStringLiteral("\r\r") + leftover;
  };
  const QString archive = m_settings.archivePath;
  UnpackLimits limits = m_settings.limits;
  limits.maxNameBytes = std::min(limits.maxNameBytes, maxNameBytesBelow(root));
  const QString stagingPath = staging.path();
  const UnpackResult unpacked =
      runOffMainThread([&] { return unpackPayload(archive, stagingPath, limits); });
  if (!unpacked.ok()) return failWithAlert(withLeftover(unpacked.message, removeStaging()));

  // 7. The bundle, copied and swapped in by the helper, with the host's lock held as an
  // installer holds it from before the copy to after the swap: one take decides, and the helper
  // holds the lock with the installer, so that no host starts while it can still swap. A host
  // started since the installer's own start, another installation, or a lock that cannot be
  // used: nothing is installed, and the alert says why.
  auto hostLock = std::make_unique<n2::HostRunningLock>(n2::HostRunningLock::Holder::Installer,
                                                        n2::HostRunningLock::Start::Later);
  if (!hostLock->tryTake()) {
    QString why;
    switch (hostLock->blocker()) {
      case n2::RunningProgram::Installation:
        why = localized(QStringLiteral(
            "Another installation is under way. Wait for it to end, then install again."));
        break;
      case n2::RunningProgram::Host:
        why = localized(QStringLiteral("Corvia is running. Quit Corvia, then install again."));
        break;
      case n2::RunningProgram::None:
      case n2::RunningProgram::Unknown:
        why = localized(QStringLiteral("Whether Corvia is running cannot be told: %1. Nothing "
                                       "was installed."))
                  .arg(hostLock->error());
        break;
    }
    return failWithAlert(withLeftover(why, removeStaging()));
  }
  const HelperReply installed =
      runOffMainThread([&] { return helper->installFromStaging(root, stagingPath, *hostLock); });
  // What is told is what the disk holds. A helper that ended before it answered may have
  // swapped the bundle in, or, cut between the two renames of a swap on a file system that cannot
  // exchange, left none in place: a new helper's check then puts the whole one it left in place,
  // while the lock still keeps hosts from starting. The bundle in the root is then held against
  // the one unpacked.
  QString afterSwap;     // a clean-up after a completed swap that did not go as it should
  QString notInstalled;  // why the run fails, once the helper stopped before it answered
  if (installed.status == HelperReply::Status::Interrupted) {
    QString notPutBack;
    const bool putBack = !existsWithoutFollowing(dest);
    if (putBack) {
      n2::logLine(
          QStringLiteral("--- no bundle in place once the helper stopped: a new helper "
                         "puts one back"));
      const HelperReply repaired = runOffMainThread([&] { return helper->check(root); });
      if (!repaired.ok()) {
        notPutBack = repaired.message;
        n2::logLine(QStringLiteral("***** no bundle put back in %1: %2")
                        .arg(root, n2::quotedForLog(notPutBack.toUtf8())));
      }
    }
    const QList<PayloadEntry> manifest = unpacked.manifest;
    const UnpackResult onDisk =
        runOffMainThread([&] { return checkInstalledBundle(root, manifest); });
    if (!onDisk.ok()) {
      n2::logLine(QStringLiteral("--- not installed: ") +
                  n2::quotedForLog(onDisk.message.toUtf8()));
      notInstalled = installed.message;
      if (!existsWithoutFollowing(dest)) {
        notInstalled += QStringLiteral("\r\r") +
                        localized(QStringLiteral("No Corvia is in place in %1, and none starts "
                                                 "until the next installation puts back the one "
                                                 "the install helper left: %2"))
                            .arg(root, notPutBack);
      }
    } else if (putBack) {
      n2::logLine(
          QStringLiteral("--- the new bundle is in place, put back after the helper "
                         "stopped"));
      afterSwap =
          localized(QStringLiteral("Installed; the install helper stopped before it put "
                                   "the new bundle in place, which was done after it."));
    } else {
      n2::logLine(QStringLiteral("--- the new bundle is in place, though the helper stopped"));
      afterSwap = localized(QStringLiteral(
                                "Installed; the install helper stopped once the new bundle was in "
                                "place: what is left of the old bundle in %1 is removed at the "
                                "next installation."))
                      .arg(root);
    }
  }
  // The helper's copy of the lock is closed by now: it answered, or has ended; nothing more is put
  // in place.
  hostLock.reset();
  if (!notInstalled.isEmpty()) return failWithAlert(withLeftover(notInstalled, removeStaging()));
  if (installed.status != HelperReply::Status::Interrupted && !installed.ok())
    return failWithAlert(withLeftover(installed.message, removeStaging()));
  const QString leftover = removeStaging();

  // The bundle it replaced goes now, a step of its own: whatever becomes of it, the new bundle
  // is installed, and said to be.
  if (installed.ok() && !installed.oldBundle.isEmpty()) {
    const QString oldBundle = installed.oldBundle;
    const HelperReply removedOld =
        runOffMainThread([&] { return helper->removeOldBundle(root, oldBundle); });
    if (!removedOld.ok()) {
      n2::logLine(QStringLiteral("***** installed; could not remove the old bundle %1/%2: %3")
                      .arg(root, oldBundle, n2::quotedForLog(removedOld.message.toUtf8())));
      afterSwap = localized(QStringLiteral("Installed; could not remove the old bundle %1: %2 It "
                                           "is removed at the next installation."))
                      .arg(root + QLatin1Char('/') + oldBundle, removedOld.message);
    }
  }

  // 8. The installer's leftover preference file.
  QFile::remove(n2::fm::userApplicationSupportFolderForApp() + QStringLiteral("/.tmpPref"));

  // 10. The Dock, before the alert that says where its entry went.
  const QString dockSentence = m_env.addToDock(dest);

  // 9. Success, naming the folder: a trial install goes elsewhere than the default root.
  m_env.hideProgress();
  QString message =
      QStringLiteral("%1 has been successfully installed in the Applications folder (%2).")
          .arg(QFileInfo(dest).completeBaseName(), root);
  if (!dockSentence.isEmpty()) message += QStringLiteral("\r\r") + dockSentence;
  if (!afterSwap.isEmpty()) message += QStringLiteral("\r\r") + afterSwap;
  if (!leftover.isEmpty()) message += QStringLiteral("\r\r") + leftover;
  message += QStringLiteral(
      "\r\rThe first launch can take several minutes, if you had an "
      "existing database with many studies.");
  alert(n2::AlertStyle::Informational, QStringLiteral("Installation Succeeded"), message,
        localized(QStringLiteral("OK")));

  // 11-12. The downloaded installer archives beside the installer program.
  const QString installerPath = m_settings.installerPath;
  const QStringList names = m_settings.installerArchiveNames;
  // Without a known installer location (a relative path would mean the current folder) nothing
  // is removed.
  const QStringList removed = runOffMainThread([&] {
    if (!QFileInfo(installerPath).isAbsolute()) return QStringList();
    return removeInstallerArchives(QFileInfo(installerPath).absolutePath(), names);
  });
  for (const QString& name : removed) n2::logLine(QStringLiteral("--- removed ") + name);

  // 13. The installed program.
  if (launchCorvia) {
    runOffMainThread([&] { m_env.sleep(std::chrono::milliseconds(5000)); });
    if (!m_env.launch(installedProgram(), {QStringLiteral("InstallerPath:") + installerPath}))
      n2::logLine(QStringLiteral("***** cannot start ") + installedProgram());
  }

  // 14. The installer's message, cleared.
  if (m_env.defaults) m_env.defaults->setValue(QStringLiteral("message"), QString(""));

  // 15. Older editions. The install has succeeded by now: an edition that cannot be removed
  // is said in a message of its own and changes nothing of that.
  for (std::string_view edition : kOlderEditions) {
    const QString name = QString::fromUtf8(edition.data(), qsizetype(edition.size()));
    if (name == bundleName() || !existsWithoutFollowing(root + QLatin1Char('/') + name)) continue;
    const HelperReply removedEdition =
        runOffMainThread([&] { return helper->removeEdition(root, name); });
    if (!removedEdition.ok()) {
      n2::logLine(QStringLiteral("***** older edition not removed: %1: %2")
                      .arg(name, n2::quotedForLog(removedEdition.message.toUtf8())));
      alert(n2::AlertStyle::Warning, localized(QStringLiteral("Older Edition Not Removed")),
            localized(QStringLiteral("%1 has been installed, but the older edition %2 could not "
                                     "be removed from the Applications folder."))
                    .arg(QFileInfo(dest).completeBaseName(), QFileInfo(name).completeBaseName()) +
                QStringLiteral("\r\r") + removedEdition.message,
            localized(QStringLiteral("OK")));
    }
  }

  // 16. The account session ends.
  logoutOnce();
  return InstallOutcome::Completed;
}

}  // namespace quillon
