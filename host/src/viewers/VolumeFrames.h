#pragma once
// The 3D views' frames, drawn one at a time on one thread of their own, never on the GUI thread.
//
// A frame of VTK's ray caster takes the thread that draws it for a few hundred milliseconds (the
// first one of a view longer: VTK makes its render window, its GL context and the shaders then),
// and with several views opening, and others' preparations under way, such turns add up to
// seconds; drawn here, every window answers meanwhile. One thread for every view: VTK's render
// window and GL context stay with the thread that drew their first frame, and frames drawn one
// after the other each finish sooner than frames drawn side by side would. The thread runs below
// the GUI thread and the window system (and the threads VTK starts for a frame inherit that),
// but above the preparations of long work, so that a view prepared gets its picture before the
// others' preparations end.
//
// The view that asks for a frame looks whether it is done (a timer of the GUI thread); nothing is
// posted back across threads. A scene that has drawn a frame is let go on this thread (release),
// where its render window was made.

#include <QImage>
#include <QSize>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace hostmodules {
class VolumeScene;
}

class VolumeFrames {
 public:
  // One frame asked for.
  class Frame {
   public:
    QSize size() const { return m_size; }
    bool interactive() const { return m_interactive; }
    // Drawn (or passed over, abandoned); any thread.
    bool isDone() const;
    // Waits until it is done.
    void waitUntilDone() const;
    // The picture, once done: null when it was passed over or nothing could be read back.
    QImage picture() const;
    // Not drawn when it has not begun yet (the view wants another, or is gone).
    void abandon() { m_abandoned = true; }

   private:
    friend class VolumeFrames;
    std::shared_ptr<hostmodules::VolumeScene> m_scene;  // let go once drawn, on the frames' thread
    QSize m_size;
    bool m_interactive = false;
    std::atomic<bool> m_abandoned{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_doneChanged;
    bool m_done = false;
    QImage m_picture;
  };

  // Asks for a frame of `scene` at `size` (`interactive`: the coarse one of a turn), drawn after
  // the frames asked for before it, or, `first`, before every one not begun yet (a picture a
  // caller waits for). The scene must be prepared (VolumeScene::prepare), or be made so by the
  // frame.
  static std::shared_ptr<Frame> ask(std::shared_ptr<hostmodules::VolumeScene> scene,
                                    const QSize& size, bool interactive, bool first = false);
  // Lets `scene` go on the frames' thread, after the frames asked for before.
  static void release(std::shared_ptr<hostmodules::VolumeScene> scene);
};
