#include "VolumeFrames.h"

#include <sys/resource.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <thread>

#include "HostModules.h"

namespace {

// Below the GUI thread and the window system (0), above long work (10).
constexpr int kFramesNice = 5;

// The thread and the jobs it has yet to run. Made with the first frame asked for; at the process's
// end (this object's destruction) the thread runs what is left, drawing nothing more, and ends:
// the scenes still held go there, on the thread of their render windows.
class FrameThread {
 public:
  FrameThread() : m_thread([this] { run(); }) {}
  ~FrameThread() {
    {
      std::lock_guard lock(m_mutex);
      m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  void add(std::function<void(bool ending)> job, bool first) {
    {
      std::lock_guard lock(m_mutex);
      if (first)
        m_jobs.push_front(std::move(job));
      else
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
  }

 private:
  void run() {
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), kFramesNice);
    for (;;) {
      std::function<void(bool)> job;
      bool ending = false;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        if (m_jobs.empty()) return;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ending = m_ending;
      }
      job(ending);
      job = nullptr;  // what it held goes here
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void(bool)>> m_jobs;
  bool m_ending = false;
  std::thread m_thread;
};

FrameThread& frameThread() {
  static FrameThread thread;
  return thread;
}

}  // namespace

bool VolumeFrames::Frame::isDone() const {
  std::lock_guard lock(m_mutex);
  return m_done;
}

void VolumeFrames::Frame::waitUntilDone() const {
  std::unique_lock lock(m_mutex);
  m_doneChanged.wait(lock, [this] { return m_done; });
}

QImage VolumeFrames::Frame::picture() const {
  std::lock_guard lock(m_mutex);
  return m_picture;
}

std::shared_ptr<VolumeFrames::Frame> VolumeFrames::ask(
    std::shared_ptr<hostmodules::VolumeScene> scene, const QSize& size, bool interactive,
    bool first) {
  auto frame = std::make_shared<Frame>();
  frame->m_scene = std::move(scene);
  frame->m_size = size;
  frame->m_interactive = interactive;
  frameThread().add(
      [frame](bool ending) {
        QImage picture;
        if (!ending && !frame->m_abandoned.load() && frame->m_scene)
          picture = frame->m_scene->render(frame->m_size, frame->m_interactive);
        frame->m_scene.reset();  // on this thread, where its render window was made
        {
          std::lock_guard lock(frame->m_mutex);
          frame->m_picture = std::move(picture);
          frame->m_done = true;
        }
        frame->m_doneChanged.notify_all();
      },
      first);
  return frame;
}

void VolumeFrames::release(std::shared_ptr<hostmodules::VolumeScene> scene) {
  if (!scene) return;
  frameThread().add([scene = std::move(scene)](bool) mutable { scene.reset(); }, false);
}
