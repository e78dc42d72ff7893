#pragma once
// The process's file size limit lowered for a scope: a write past `bytes` fails with EFBIG, as on
// a disk that takes no more (SIGXFSZ, which would end the process, ignored meanwhile). Needs no
// right and no mount, so every test can meet a write refused; a full disk of its own is SmallDisk.

#include <csignal>

#include <sys/resource.h>

namespace n2::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_before);
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = m_before;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    std::signal(SIGXFSZ, m_signal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_before{};
  void (*m_signal)(int) = SIG_DFL;
};

}  // namespace n2::testing
