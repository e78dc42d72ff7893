#pragma once
// The privileged command runner: runs programs with administrator (root) rights after the user
// granted them once, or as a plain child process, and finds and ends processes by name.
//
// Rights come from an elevator (by default polkit's pkexec) that starts, once, the project's small
// root helper "corvia-privileged-helper" on a private socket pair. Commands are argument vectors
// sent over that socket and started without a shell; their output and error output come back on
// pipes. One grant serves every later command until deauthenticate(); a refused grant runs nothing
// and is asked again at the next command. A process that already runs as root runs its commands
// directly.
//
// Threads: every command run holds one process-wide lock for its whole length (the elevator's
// dialog and the waits included), so commands from any threads run one after another. The
// signals are emitted on the calling thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

#include <sys/types.h>

namespace n2 {

// Starts the root helper with administrator rights. Tests install a fake.
class PrivilegeElevator {
 public:
  virtual ~PrivilegeElevator() = default;
  // True when this process already holds the rights: commands then run directly, nobody asks.
  virtual bool alreadyPrivileged() const = 0;
  // Whether the helper it starts runs with more rights than this process. Only then must the
  // helper be root's alone; otherwise a helper of the user's own is accepted too.
  virtual bool raisesRights() const { return true; }
  // Starts `helperPath` with the rights, its standard input and output being `channelFd` (which
  // the elevator must not close). Returns the id of the child started (the caller reaps it), or
  // -1 when nothing could be started. A refusal may also show as a child that ends at once.
  virtual pid_t startPrivileged(const QString& helperPath, int channelFd) = 0;
};

// Starts the helper through a launcher program, by default "/usr/bin/pkexec" (polkit asks the
// user). An empty launcher starts the helper with the caller's own rights.
class PkexecElevator : public PrivilegeElevator {
 public:
  explicit PkexecElevator(QStringList launcher = {QStringLiteral("/usr/bin/pkexec")});
  bool alreadyPrivileged() const override;
  bool raisesRights() const override { return !m_launcher.isEmpty(); }
  pid_t startPrivileged(const QString& helperPath, int channelFd) override;

 private:
  QStringList m_launcher;
};

// Everything known about one command run.
struct CommandResult {
  enum class Outcome {
    Finished,       // ran to its end; see exitStatus
    TimedOut,       // a plain command that ran past its time and was stopped
    Detached,       // started without waiting (wait false); nothing more is known
    NotAuthorized,  // the rights were refused or not obtained: nothing ran
    LaunchFailed,   // not started: missing, not executable, an argument holding a NUL, channel
                    // lost
  };
  Outcome outcome = Outcome::LaunchFailed;
  // The exit code; 128 + the signal number when a signal ended it; -1 when unknown.
  int exitStatus = -1;
  pid_t pid = -1;
  QByteArray output;       // standard output (up to 16 MiB) when waited for
  QByteArray errorOutput;  // standard error (up to 16 MiB) when waited for

  // Started (and ended or stopped, when waited for), whatever its exit status.
  bool ran() const {
    return outcome == Outcome::Finished || outcome == Outcome::TimedOut ||
           outcome == Outcome::Detached;
  }
  // Started and, when waited for, ended with status 0.
  bool succeeded() const {
    return outcome == Outcome::Detached || (outcome == Outcome::Finished && exitStatus == 0);
  }
};

class BLAuthentication : public QObject {
  Q_OBJECT

 public:
  // The process-wide runner, made on first use with a PkexecElevator and kept for the process's
  // life, so that one grant serves every part of the program.
  static BLAuthentication* sharedInstance();

  // Process-wide: when set, the forms of executeCommand() without that argument run commands
  // as plain child processes (no rights asked). Initially false.
  static void setDontAskPrivileges(bool dontAsk);
  static bool dontAskPrivileges();

  // A null elevator means a PkexecElevator.
  explicit BLAuthentication(std::shared_ptr<PrivilegeElevator> elevator = nullptr,
                            QObject* parent = nullptr);
  ~BLAuthentication() override;  // deauthenticates

  // Replaces the elevator (dropping any grant held). Null restores the PkexecElevator.
  void setElevator(std::shared_ptr<PrivilegeElevator> elevator);
  // The helper program. Defaults to "corvia-privileged-helper" beside the running program when
  // it and every folder above it belong to root and are writable by nobody else, else
  // "/usr/libexec/corvia/corvia-privileged-helper". It is started with rights only when it passes
  // that test (for an elevator that raises no rights, the user may own it too).
  void setHelperPath(const QString& path);
  QString helperPath() const;
  // How long a plain command may run before it is interrupted (default 30 s), and how long it
  // then has to end before it is killed (default 1 s).
  void setPlainCommandTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds plainCommandTimeout() const;
  void setInterruptGrace(std::chrono::milliseconds grace);

  // True when commands can run with rights now, without asking (also when already root).
  // An empty list gives false.
  bool isAuthenticated(const QStringList& commandPaths);
  // Asks for the rights through the elevator when they are not held; true when granted (then
  // authenticated() is emitted). An empty list gives false without asking.
  bool fetchPassword(const QStringList& commandPaths);
  // isAuthenticated(), else fetchPassword().
  bool authenticate(const QStringList& commandPaths);
  // Ends the grant (the helper exits); deauthenticated() is emitted when one was held.
  void deauthenticate();

  // Runs `commandPath` (absolute) with `arguments`, every one passed unchanged, however many;
  // a path or argument holding a NUL character is refused (logged) for every path. With rights
  // unless `dontAskPrivileges`. Plain commands always wait, within the timeout; with rights,
  // `wait` false returns once the program started. `output`, when not null, receives the
  // command's standard output. True when the command was started (and, when waited for, ended or
  // was stopped); false when the rights were not obtained or it could not be started. The exit
  // status never changes the result: a non-zero one is logged as "--- <name> exited with status:
  // <n>".
  bool executeCommand(const QString& commandPath, const QStringList& arguments);
  bool executeCommand(const QString& commandPath, const QStringList& arguments, bool wait);
  bool executeCommand(const QString& commandPath, const QStringList& arguments, bool wait,
                      QByteArray* output);
  bool executeCommand(const QString& commandPath, const QStringList& arguments, bool wait,
                      QByteArray* output, bool dontAskPrivileges);
  // The same, with everything that is known about the run.
  CommandResult runCommand(const QString& commandPath, const QStringList& arguments, bool wait,
                           bool dontAskPrivileges);

  // The id of a running process of this user whose executable is exactly `name` (a file name,
  // or a full path when it holds a "/"), the lowest such id, never this process; 0 when there is
  // none. The executable is known from the process's "exe" link only, never from its command
  // line (which any program may set).
  pid_t getPID(const QString& name);
  // Sends "/bin/kill <pid>" for getPID(name), with rights unless dontAskPrivileges(). False when
  // no such process runs (logged); otherwise true, whatever the kill gives (its status is
  // logged).
  bool killProcess(const QString& name);

 signals:
  void authenticated();    // a grant was obtained
  void deauthenticated();  // a grant was given up

 private:
  // Runs as this process, within `timeoutMs` (negative: no limit).
  CommandResult runPlain(const QString& commandPath, const QStringList& arguments,
                         qint64 timeoutMs);
  CommandResult runPrivileged(const QString& commandPath, const QStringList& arguments, bool wait);
  bool helperAlive();
  void dropChannel();

  std::shared_ptr<PrivilegeElevator> m_elevator;
  QString m_helperPath;
  std::chrono::milliseconds m_timeout{30000};
  std::chrono::milliseconds m_grace{1000};
  int m_channel = -1;        // our end of the socket pair to the helper
  pid_t m_elevatorPid = -1;  // the child the elevator started
};

}  // namespace n2
