#pragma once
// What the privileged helper and its client share: the messages on their private socket and
// the way a command is started and watched. Plain POSIX and the standard library only, so the
// helper that runs as root stays small and links nothing else.
//
// Messages are frames: a 32-bit little-endian length, then that many bytes made of fields
// (32-bit little-endian numbers and length-prefixed byte strings).
//   helper -> client, once at start:  "corvia-privileged-helper 1"
//   client -> helper, per command:    u32 wait, u32 argc, argc strings (argv[0] the absolute path)
//   helper -> client, per command:    u32 error (0 or errno of the start), i32 pid,
//                                     i32 wait status (-1 when not waited for), stdout, stderr
// Commands are argument vectors handed to posix_spawn: no shell ever reads them.
// A frame may carry one open descriptor with it (SCM_RIGHTS on its first bytes), which the
// receiving side gets as a descriptor of its own; a reader that does not ask for it drops it.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace n2::privileged {

inline constexpr const char* kHandshake = "corvia-privileged-helper 1";
inline constexpr std::uint32_t kMaxFrame = 64u << 20;
inline constexpr std::uint32_t kMaxArguments = 65536;
inline constexpr std::size_t kMaxCapture = 16u << 20;  // per stream; the rest is read and dropped

// ---- Frames ---------------------------------------------------------------------------------

inline bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = ::write(fd, data, size);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      data += w;
      size -= std::size_t(w);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

inline bool readAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

class Writer {
 public:
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(char((v >> (8 * i)) & 0xFF));
  }
  void bytes(const std::string& s) {
    u32(std::uint32_t(s.size()));
    m_bytes += s;
  }
  // Sends the frame, with the descriptor `passedFd` when it is one (`fd` a local socket then).
  bool send(int fd, int passedFd = -1) const {
    std::string frame;
    const std::uint32_t n = std::uint32_t(m_bytes.size());
    for (int i = 0; i < 4; ++i) frame.push_back(char((n >> (8 * i)) & 0xFF));
    frame += m_bytes;
    if (passedFd < 0) return writeAll(fd, frame.data(), frame.size());
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{frame.data(), frame.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* passed = CMSG_FIRSTHDR(&message);
    passed->cmsg_level = SOL_SOCKET;
    passed->cmsg_type = SCM_RIGHTS;
    passed->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(passed), &passedFd, sizeof(int));
    ssize_t sent;
    do {
      sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent <= 0) return false;
    return writeAll(fd, frame.data() + sent, frame.size() - std::size_t(sent));
  }

 private:
  std::string m_bytes;
};

class Reader {
 public:
  // Reads one frame; false at end of stream, on error or for an oversized frame. With
  // `passedFd`, a descriptor the frame carries is kept there (close-on-exec; -1 when none).
  bool receive(int fd, int* passedFd = nullptr) {
    unsigned char len[4];
    if (passedFd) {
      *passedFd = -1;
      if (!readLengthKeepingDescriptor(fd, len, passedFd)) return false;
    } else if (!readAll(fd, reinterpret_cast<char*>(len), 4)) {
      return false;
    }
    const std::uint32_t n = std::uint32_t(len[0]) | std::uint32_t(len[1]) << 8 |
                            std::uint32_t(len[2]) << 16 | std::uint32_t(len[3]) << 24;
    if (n > kMaxFrame) return false;
    m_bytes.assign(n, '\0');
    m_pos = 0;
    m_ok = true;
    return readAll(fd, m_bytes.data(), n);
  }
  std::uint32_t u32() {
    if (m_pos + 4 > m_bytes.size()) {
      m_ok = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(m_bytes[m_pos + i])) << (8 * i);
    m_pos += 4;
    return v;
  }
  std::string bytes() {
    const std::uint32_t n = u32();
    if (!m_ok || m_pos + n > m_bytes.size()) {
      m_ok = false;
      return {};
    }
    std::string s = m_bytes.substr(m_pos, n);
    m_pos += n;
    return s;
  }
  // True while every field read so far was complete.
  bool ok() const { return m_ok; }
  bool atEnd() const { return m_pos == m_bytes.size(); }

 private:
  // A frame's length read with recvmsg: the descriptor sent with the frame's first bytes comes
  // with them. One descriptor is kept (the first); any others are closed.
  static bool readLengthKeepingDescriptor(int fd, unsigned char* len, int* passedFd) {
    std::size_t got = 0;
    while (got < 4) {
      alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
      iovec part{len + got, 4 - got};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
      if (n < 0 && errno == EINTR) continue;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          int received;
          std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
          if (*passedFd < 0)
            *passedFd = received;
          else
            ::close(received);
        }
      }
      if (n <= 0) return false;
      got += std::size_t(n);
    }
    return true;
  }

  std::string m_bytes;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

// ---- Starting and watching a command --------------------------------------------------------

struct Started {
  int error = 0;  // errno of a failed start, else 0
  pid_t pid = -1;
  int outFd = -1;  // read ends when output is captured, else -1
  int errFd = -1;
};

// Starts argv[0] (an absolute path: no search) with the given arguments and this process's
// environment. Standard input is /dev/null; standard output and error go to two new pipes when
// `capture`, else to /dev/null. Signal dispositions and mask are reset to the defaults.
inline Started spawnCommand(const std::vector<std::string>& args, bool capture) {
  Started s;
  if (args.empty() || args[0].empty() || args[0][0] != '/') {
    s.error = EINVAL;
    return s;
  }
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (capture && (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)) {
    s.error = errno;
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    return s;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (capture) {
    ::close(out[1]);
    ::close(err[1]);
  }
  if (rc != 0) {
    s.error = rc;
    if (capture) {
      ::close(out[0]);
      ::close(err[0]);
    }
    return s;
  }
  s.pid = pid;
  if (capture) {
    s.outFd = out[0];
    s.errFd = err[0];
    ::fcntl(s.outFd, F_SETFL, ::fcntl(s.outFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(s.errFd, F_SETFL, ::fcntl(s.errFd, F_GETFL) | O_NONBLOCK);
  }
  return s;
}

struct Finished {
  int waitStatus = -1;    // as waitpid() gives it
  bool timedOut = false;  // interrupted because it ran past its time
  std::string out, err;
};

inline std::int64_t monotonicMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads the command's output and waits for it to end. With `timeoutMs` >= 0 a command still
// running then gets SIGINT, and SIGKILL `graceMs` later. Output left open by a program the command
// started in the background does not hold the wait once the command itself has ended. Closes the
// started descriptors.
inline Finished waitForCommand(const Started& s, std::int64_t timeoutMs, std::int64_t graceMs) {
  Finished f;
  const std::int64_t start = monotonicMs();
  bool interrupted = false, killed = false, reaped = false;
  int fds[2] = {s.outFd, s.errFd};
  std::string* sinks[2] = {&f.out, &f.err};

  auto drain = [&](int i) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
      if (n > 0) {
        const std::size_t room = kMaxCapture - std::min(kMaxCapture, sinks[i]->size());
        sinks[i]->append(buffer, std::min<std::size_t>(room, std::size_t(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {  // end of stream
        ::close(fds[i]);
        fds[i] = -1;
      }
      return;
    }
  };

  while (!reaped) {
    pollfd p[2];
    nfds_t count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        p[count] = {fds[i], POLLIN, 0};
        which[count++] = i;
      }
    if (count > 0) {
      if (::poll(p, count, 50) > 0)
        for (nfds_t k = 0; k < count; ++k)
          if (p[k].revents) drain(which[k]);
    }

    // With both streams at their end only the exit is left to wait for: block when there is no
    // time limit, else look again shortly.
    const bool block = count == 0 && timeoutMs < 0;
    if (count == 0 && !block) ::usleep(10 * 1000);
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(s.pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == s.pid || (r < 0 && errno == ECHILD)) {
      if (r == s.pid) f.waitStatus = status;
      reaped = true;
      break;
    }
    const std::int64_t elapsed = monotonicMs() - start;
    if (timeoutMs >= 0 && !interrupted && elapsed >= timeoutMs) {
      ::kill(s.pid, SIGINT);
      interrupted = true;
      f.timedOut = true;
    }
    if (interrupted && !killed && elapsed >= timeoutMs + graceMs) {
      ::kill(s.pid, SIGKILL);
      killed = true;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i] < 0) continue;
    drain(i);
    if (fds[i] >= 0) ::close(fds[i]);
  }
  return f;
}

// A helper's command line. Helpers take nothing there: their one client talks to them on
// their standard input. Anything on it (someone trying --help) gets `usage`, on standard output
// for --help or -h, else on standard error after what is wrong, and the helper does nothing
// else: true, with the status it ends with (0 or 2). False: nothing on it, the helper runs.
inline bool answersCommandLine(int argc, char** argv, const char* usage, int* status) {
  if (argc <= 1) return false;
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help) {
    std::fputs(usage, stdout);
    *status = 0;
  } else {
    std::fprintf(stderr, "%s: unexpected argument \"%s\"\n\n%s", argv[0], argv[1], usage);
    *status = 2;
  }
  return true;
}

}  // namespace n2::privileged
