#include "VolumeFrames.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <thread>

#include <QCoreApplication>

#include "HostModules.h"

namespace {

// The thread and the jobs it has yet to run. Made with the first frame asked for; once finished
// (finish, or this object's destruction) the thread runs what is left, drawing nothing more, and
// ends: the scenes still held go there, on the thread of their render windows.
class FrameThread {
 public:
  FrameThread() : m_thread([this] { run(); }) {}
  ~FrameThread() { finish(); }

  void finish() {
    {
      std::lock_guard lock(m_mutex);
      m_ending = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  // `job` runs after the jobs not begun yet of its rank and below (0 first), before those of a
  // higher rank.
  void add(std::function<void(bool ending)> job, int rank) {
    {
      std::lock_guard lock(m_mutex);
      const auto at = std::find_if(m_jobs.begin(), m_jobs.end(),
                                   [rank](const Job& queued) { return queued.rank > rank; });
      m_jobs.insert(at, Job{std::move(job), rank});
    }
    m_wake.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::function<void(bool)> job;
      bool ending = false;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        if (m_jobs.empty()) return;
        job = std::move(m_jobs.front().run);
        m_jobs.pop_front();
        ending = m_ending;
      }
      job(ending);
      job = nullptr;  // what it held goes here
    }
  }

  struct Job {
    std::function<void(bool)> run;
    int rank;
  };
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Job> m_jobs;
  bool m_ending = false;
  std::thread m_thread;
};

FrameThread& frameThread() {
  static FrameThread* const thread = [] {
    // Ended with the application object, before the process's exit tears down what a frame draws
    // with (a frame drawn or the software renderer loaded while it does so never ends).
    qAddPostRoutine(&VolumeFrames::finish);
    return new FrameThread;
  }();
  return *thread;
}

// Still frames and the scenes let go come after every frame a caller waits for and every frame of
// a turn.
int rankOf(VolumeFrames::Kind kind) {
  switch (kind) {
    case VolumeFrames::Kind::Awaited:
      return 0;
    case VolumeFrames::Kind::Turning:
      return 1;
    case VolumeFrames::Kind::Still:
      break;
  }
  return 2;
}

}  // namespace

void PostedCall::set(QObject* receiver, std::function<void()> call) {
  std::lock_guard lock(m_mutex);
  m_receiver = receiver;
  m_call = std::move(call);
}

void PostedCall::post() {
  // Under the lock that revoke() takes: the receiver, which revokes before it goes, is there.
  std::lock_guard lock(m_mutex);
  if (m_receiver) QMetaObject::invokeMethod(m_receiver, m_call, Qt::QueuedConnection);
}

void PostedCall::revoke() {
  std::lock_guard lock(m_mutex);
  m_receiver = nullptr;
  m_call = nullptr;
}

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

double VolumeFrames::Frame::raySpacing() const {
  std::lock_guard lock(m_mutex);
  return m_raySpacing;
}

void VolumeFrames::Frame::whenDone(QObject* receiver, std::function<void()> call) {
  m_told.set(receiver, std::move(call));
  if (isDone()) m_told.post();  // done before it was set: told once more at most, harmlessly
}

void VolumeFrames::Frame::abandon() {
  m_abandoned = true;
  m_told.revoke();
}

std::shared_ptr<VolumeFrames::Frame> VolumeFrames::ask(
    std::shared_ptr<hostmodules::VolumeScene> scene, const QSize& size, Kind kind) {
  auto frame = std::make_shared<Frame>();
  frame->m_camera = scene->camera();
  frame->m_scene = std::move(scene);
  frame->m_size = size;
  frame->m_kind = kind;
  frameThread().add(
      [frame](bool ending) {
        QImage picture;
        double spacing = 0;
        if (!ending && !frame->m_abandoned.load() && frame->m_scene) {
          picture = frame->m_scene->render(frame->m_size, frame->interactive(), frame->m_camera);
          spacing = frame->m_scene->lastRaySpacing();
        }
        frame->m_scene.reset();  // on this thread, where its render window was made
        {
          std::lock_guard lock(frame->m_mutex);
          frame->m_picture = std::move(picture);
          frame->m_raySpacing = spacing;
          frame->m_done = true;
        }
        frame->m_doneChanged.notify_all();
        if (!ending) frame->m_told.post();
      },
      rankOf(kind));
  return frame;
}

void VolumeFrames::finish() {
  frameThread().finish();
}

void VolumeFrames::release(std::shared_ptr<hostmodules::VolumeScene> scene) {
  if (!scene) return;
  frameThread().add([scene = std::move(scene)](bool) mutable { scene.reset(); },
                    rankOf(Kind::Still));
}
