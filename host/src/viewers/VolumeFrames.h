#pragma once
// The 3D views' frames, drawn one at a time on one thread of their own, never on the GUI thread.
//
// A frame of VTK's ray caster takes the thread that draws it for a few hundred milliseconds (the
// first one of a view longer: VTK makes its render window, its GL context and the shaders then),
// and with several views opening, and others' preparations under way, such turns add up to
// seconds; drawn here, every window answers meanwhile. One thread for every view: VTK's render
// window and GL context stay with the thread that drew their first frame, and frames drawn one
// after the other each finish sooner than frames drawn side by side would. The thread runs at the
// program's own nice value (made by the GUI thread; the threads VTK starts for a frame inherit
// it): a picture a user waits for, below the program it would come after every other program on
// the machine, and a turn's frames, which the ray caster makes coarser the longer its last one
// took, coarser than a program's beside it. A frame of a view being turned is drawn before the
// still frames not begun yet, so that a turn never waits behind other views' first frames.
//
// A frame is drawn from the camera as it was when it was asked for: a turn made meanwhile is for
// the next frame. The view that asked for it is told once it is done (a call posted to it, which
// it may revoke); a scene that has drawn a frame is let go on this thread (release), where its
// render window was made.

#include <QImage>
#include <QObject>
#include <QSize>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "HostModules.h"

// A call to be posted to an object of the GUI thread from another thread, which that object may
// call off before it goes (revoke): once revoked, or once the object is gone, the call is not made.
class PostedCall {
 public:
  // `call` runs on `receiver`'s thread each time post() is called, until revoked.
  void set(QObject* receiver, std::function<void()> call);
  void post();
  void revoke();

 private:
  std::mutex m_mutex;
  QObject* m_receiver = nullptr;
  std::function<void()> m_call;
};

class VolumeFrames {
 public:
  enum class Kind {
    Still,    // full quality, drawn after the frames asked for before it
    Turning,  // of a view being turned: sampled as VTK samples while it turns a view (the
              // interactive rate), drawn before every still frame not begun yet
    Awaited,  // full quality, drawn before every frame not begun yet (a picture a caller waits for)
  };

  // One frame asked for.
  class Frame {
   public:
    QSize size() const { return m_size; }
    bool interactive() const { return m_kind == Kind::Turning; }
    // Drawn (or passed over, abandoned); any thread.
    bool isDone() const;
    // Waits until it is done.
    void waitUntilDone() const;
    // The picture, once done: null when it was passed over or nothing could be read back.
    QImage picture() const;
    // The distance between its rays in pixels, once done (1: a ray a pixel; 0 when not drawn).
    double raySpacing() const;
    // Runs `call` on `receiver`'s thread once the frame is done (at once if it is), unless it was
    // abandoned before. GUI thread.
    void whenDone(QObject* receiver, std::function<void()> call);
    // Not drawn when it has not begun yet (the view wants another, or is gone), and whoever was to
    // be told once it is done is not.
    void abandon();

   private:
    friend class VolumeFrames;
    std::shared_ptr<hostmodules::VolumeScene> m_scene;  // let go once drawn, on the frames' thread
    hostmodules::VolumeScene::Camera m_camera;
    QSize m_size;
    Kind m_kind = Kind::Still;
    std::atomic<bool> m_abandoned{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_doneChanged;
    bool m_done = false;
    QImage m_picture;
    double m_raySpacing = 0;
    PostedCall m_told;
  };

  // Asks for a frame of `scene` at `size` from its camera as it is now, of `kind`. The scene must
  // be prepared (VolumeScene::prepare), or be made so by the frame. GUI thread.
  static std::shared_ptr<Frame> ask(std::shared_ptr<hostmodules::VolumeScene> scene,
                                    const QSize& size, Kind kind);
  // Lets `scene` go on the frames' thread, after the frames asked for before.
  static void release(std::shared_ptr<hostmodules::VolumeScene> scene);
  // Lets the frame being drawn end, draws no frame after it, lets the scenes still held go and
  // ends the frames' thread; frames asked for afterwards never come. Called as the application
  // object goes (and by a program without one before it ends): at the process's exit, what a
  // frame draws with is torn down under it.
  static void finish();
};
