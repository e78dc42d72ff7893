#pragma once
// What the host's benchmark programs share: starting a program with variables added to this
// environment and its output on a pipe, a private X server for the programs started, ordinary
// busy programs beside them, the median and spread of a run's figures, and the machine's load
// beside them.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace benchchild {

// A started program: its process and the read end of its output (both -1 when it did not start).
struct Child {
  pid_t pid = -1;
  int output = -1;
};

// Starts `argv` (argv[0] a path) with `env` ("NAME=value") added to this environment, in place of
// this environment's own value of a name; its standard output, and its standard error too when
// `errorsToo`, go to the pipe returned.
inline Child startWithOutput(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, bool errorsToo) {
  Child child;
  int out[2];
  if (::pipe(out) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (errorsToo) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    if (std::none_of(env.begin(), env.end(),
                     [&name](const std::string& added) { return added.rfind(name, 0) == 0; }))
      environment.push_back(entry);
  }
  for (const std::string& e : env) environment.push_back(e);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return child;
  }
  child.pid = pid;
  child.output = out[0];
  return child;
}

// An X server of this process's own (Xvfb, which picks a free display), so that the programs
// measured run under the window system users have, and share it with nothing else. It ends with
// this object, or with this process.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& screen = "1366x768x24") {
    int number[2];
    if (::pipe2(number, O_CLOEXEC) != 0) return;
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string fd = std::to_string(number[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                          screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only calls that are safe between fork and exec.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      ::fcntl(number[1], F_SETFD, 0);  // the server writes its display number there
      if (quiet >= 0) {
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
      }
      ::execvp(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(number[1]);
    if (quiet >= 0) ::close(quiet);
    std::string said;
    while (m_pid > 0 && said.find('\n') == std::string::npos) {
      pollfd p{number[0], POLLIN, 0};
      const int ready = ::poll(&p, 1, 20000);
      if (ready < 0 && errno == EINTR) continue;
      char buffer[16];
      const ssize_t n = ready > 0 ? ::read(number[0], buffer, sizeof buffer) : 0;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the server ended, or said nothing in time
      said.append(buffer, size_t(n));
    }
    ::close(number[0]);
    if (said.find('\n') != std::string::npos) m_display = ":" + said.substr(0, said.find('\n'));
  }
  ~PrivateXServer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":N", or empty when the server did not start (Xvfb missing).
  const std::string& display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// Ordinary busy programs beside the ones measured, as a user's other work on the same processors:
// `sha256sum /dev/zero` (coreutils), each taking a processor for as long as it runs, started with
// this process's processors and nice value; they end with this object, or with this process.
class BusyPrograms {
 public:
  explicit BusyPrograms(int count) {
    for (int k = 0; k < count; ++k) {
      const pid_t parent = ::getpid();
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, 1);
        ::execlp("sha256sum", "sha256sum", "/dev/zero", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      if (pid > 0) m_pids.push_back(pid);
    }
  }
  ~BusyPrograms() {
    for (const pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (const pid_t pid : m_pids)
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
  }
  BusyPrograms(const BusyPrograms&) = delete;
  BusyPrograms& operator=(const BusyPrograms&) = delete;

  // Whether every one is running (a program that could not start has ended).
  bool running() const {
    for (const pid_t pid : m_pids)
      if (::waitpid(pid, nullptr, WNOHANG) != 0) return false;
    return true;
  }
  int count() const { return int(m_pids.size()); }

 private:
  std::vector<pid_t> m_pids;
};

// Whether the command line asks for help (--help or -h); it then prints `usage`, and the program
// ends at once having made and written nothing.
inline bool askedForHelp(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return true;
    }
  }
  return false;
}

// A command line of the options the program knows: `valued` take the argument after them,
// `flags` none. Anything else (an unknown option, a valued one at the end) is told with the usage
// on standard error, and the caller ends with 2 before it makes or writes anything.
inline bool wrongOption(int argc, char** argv, std::initializer_list<const char*> valued,
                        std::initializer_list<const char*> flags, const char* usage) {
  const auto among = [](const char* arg, std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (std::strcmp(arg, name) == 0) return true;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    if (among(argv[i], valued) && i + 1 < argc) {
      ++i;
      continue;
    }
    if (among(argv[i], flags)) continue;
    std::fprintf(stderr, "%s: unknown option or option without its value: %s\n\n%s", argv[0],
                 argv[i], usage);
    return true;
  }
  return false;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// "median [lowest-highest]" of `v`, with `decimals` after the point; "-" for none.
inline std::string spread(const std::vector<double>& v, int decimals = 0) {
  if (v.empty()) return "-";
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, median(v), decimals, *lo, decimals,
                *hi);
  return text;
}

// The machine's load average over 1, 5 and 15 minutes, as `uptime` shows it ("?" unreadable):
// printed beside the figures, which a busy machine stretches.
inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (!(in >> one >> five >> fifteen)) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", one, five, fifteen);
  return text;
}

}  // namespace benchchild
