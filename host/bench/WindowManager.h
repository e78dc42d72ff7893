#pragma once
// The window manager of a benchmark's private X server (BenchChild.h), as small as one can be: it
// maps the windows programs ask to map and configures them as asked. It also pings a program's
// window as window managers do: a _NET_WM_PING client message, which Qt answers from its event
// loop on the main thread by sending it back to the root window, where only the window manager
// (the client that redirects the root window's children) is given it. How long an answer takes is
// how long a user's click would wait: the longest is the longest turn of the program's event loop,
// seen from outside. One ping is out at a time, the next sent a little after the answer. Needs
// xcb.

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace benchchild {

class WindowManager {
 public:
  static constexpr double kPingIntervalMs = 2;

  explicit WindowManager(const std::string& display)
      : m_connection(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(m_connection)) return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* refused = xcb_request_check(
        m_connection,
        xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
    std::free(refused);  // another window manager
    m_protocols = atom("WM_PROTOCOLS");
    m_ping = atom("_NET_WM_PING");
    m_ok = !refused && m_protocols != XCB_ATOM_NONE && m_ping != XCB_ATOM_NONE;
  }
  ~WindowManager() { xcb_disconnect(m_connection); }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool ok() const { return m_ok; }
  int fd() const { return xcb_get_file_descriptor(m_connection); }

  // A new program: its window is yet to come, and it is pinged when `pinging`.
  void reset(bool pinging) {
    m_pid = -1;
    read(0);  // what the last program left
    m_pinging = pinging;
    m_window = XCB_WINDOW_NONE;
    m_out = false;
    m_counting = false;
    m_stoppedAtMs = -1;
    m_worstMs = 0;
    m_nextAtMs = 0;
    m_waits.clear();
  }
  // Answers to pings sent from now on count.
  void startCounting() { m_counting = true; }
  // Pings sent from now on do not count, and one still out is counted as far as it has waited
  // (what comes after, the program's own end, is no wait of a user's).
  void stopCounting(double nowMs) {
    m_counting = false;
    m_stoppedAtMs = nowMs;
  }
  // The program's process: each wait is then told apart (Linux's scheduler statistics of its main
  // thread): the time that thread was ready to run but had no processor.
  void watch(pid_t pid) { m_pid = pid; }

  // Takes the events that came; `nowMs` on the caller's clock. libxcb also reads the connection
  // while it writes (a flush), and an event it takes then waits in its queue, where poll() on the
  // connection's descriptor cannot see it: so each flush is followed by a look into that queue,
  // and nothing is left there when this returns (else an answer could wait for poll's timeout).
  void read(double nowMs) {
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) take(event, nowMs);
      xcb_flush(m_connection);
      xcb_generic_event_t* queued = xcb_poll_for_queued_event(m_connection);
      if (!queued) return;
      take(queued, nowMs);
    }
  }

  // Sends a ping when one is due; the milliseconds until the next is, for the caller's poll.
  int ping(double nowMs) {
    if (!m_pinging || m_window == XCB_WINDOW_NONE || m_out) return 100;
    if (nowMs < m_nextAtMs) return std::max(1, int(m_nextAtMs - nowMs));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_window;
    message.type = m_protocols;
    message.data.data32[0] = m_ping;
    message.data.data32[1] = ++m_serial;  // the answer carries it back
    message.data.data32[2] = m_window;
    // No event mask: to the client that made the window.
    xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    m_out = true;
    m_outCounts = m_counting;
    m_sentAtMs = nowMs;
    m_atSend = times();
    read(nowMs);  // flushes, and takes what the flush read
    return m_out ? 100 : std::max(1, int(m_nextAtMs - nowMs));
  }

  // The longest wait for an answer counted, a ping still out counted as far as it waited.
  double worstMs(double nowMs) const {
    return m_out && m_outCounts ? std::max(m_worstMs, outUntil(nowMs) - m_sentAtMs) : m_worstMs;
  }

  // Every wait counted (when the ping went, when its answer came), a ping still out as far as it
  // waited.
  struct Wait {
    double sentMs, answeredMs;
    // Of it, the time the program's main thread was ready but had no processor, and the time it
    // ran (the rest it slept: on a lock, the X server, the disk).
    double queuedMs = 0, ranMs = 0;
    double ms() const { return answeredMs - sentMs; }
    double ownMs() const { return std::max(0.0, ms() - queuedMs); }
  };
  std::vector<Wait> waits(double nowMs) const {
    std::vector<Wait> all = m_waits;
    if (m_out && m_outCounts) {
      const Times t = times();
      all.push_back(
          {m_sentAtMs, outUntil(nowMs), t.queuedMs - m_atSend.queuedMs, t.ranMs - m_atSend.ranMs});
    }
    return all;
  }

 private:
  // The time the program's main thread has run, and waited for a processor, so far (0 without a
  // pid).
  struct Times {
    double ranMs = 0, queuedMs = 0;
  };
  Times times() const {
    if (m_pid <= 0) return {};
    const std::string path =
        "/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) + "/schedstat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long running = 0, queued = 0;
    if (n <= 0 || std::sscanf(text, "%llu %llu", &running, &queued) != 2) return {};
    return {double(running) / 1e6, double(queued) / 1e6};
  }

  // Until when a ping still out has waited, as counted.
  double outUntil(double nowMs) const {
    return m_stoppedAtMs >= 0 ? std::max(m_sentAtMs, std::min(nowMs, m_stoppedAtMs)) : nowMs;
  }

  // One event, then freed.
  void take(xcb_generic_event_t* event, double nowMs) {
    switch (event->response_type & 0x7f) {
      case XCB_MAP_REQUEST:
        xcb_map_window(m_connection, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
        break;
      case XCB_CONFIGURE_REQUEST:
        configure(*reinterpret_cast<xcb_configure_request_event_t*>(event));
        break;
      case XCB_MAP_NOTIFY: {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (!map->override_redirect && m_window == XCB_WINDOW_NONE) m_window = map->window;
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (m_out && message->type == m_protocols && message->data.data32[0] == m_ping &&
            message->data.data32[1] == m_serial) {
          m_out = false;
          if (m_outCounts) {
            m_worstMs = std::max(m_worstMs, nowMs - m_sentAtMs);
            const Times t = times();
            m_waits.push_back(
                {m_sentAtMs, nowMs, t.queuedMs - m_atSend.queuedMs, t.ranMs - m_atSend.ranMs});
          }
          m_nextAtMs = nowMs + kPingIntervalMs;
        }
        break;
      }
      default:
        break;
    }
    std::free(event);
  }

  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
  }

  // As the program asks: the values given, in the order of their bits.
  void configure(const xcb_configure_request_event_t& request) {
    std::vector<uint32_t> values;
    const uint16_t mask = request.value_mask;
    if (mask & XCB_CONFIG_WINDOW_X) values.push_back(uint32_t(request.x));
    if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(uint32_t(request.y));
    if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(request.width);
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(request.height);
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values.push_back(request.border_width);
    if (mask & XCB_CONFIG_WINDOW_SIBLING) values.push_back(request.sibling);
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values.push_back(request.stack_mode);
    xcb_configure_window(m_connection, request.window, mask, values.data());
  }

  xcb_connection_t* m_connection;
  xcb_window_t m_root = XCB_WINDOW_NONE;
  xcb_atom_t m_protocols = XCB_ATOM_NONE, m_ping = XCB_ATOM_NONE;
  bool m_ok = false;
  bool m_pinging = false;
  xcb_window_t m_window = XCB_WINDOW_NONE;
  uint32_t m_serial = 0;
  bool m_out = false, m_outCounts = false, m_counting = false;
  double m_sentAtMs = 0, m_worstMs = 0, m_nextAtMs = 0, m_stoppedAtMs = -1;
  Times m_atSend;
  pid_t m_pid = -1;
  std::vector<Wait> m_waits;
};

}  // namespace benchchild
