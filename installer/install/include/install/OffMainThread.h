#pragma once
// Long work of the install sequence (unpacking, the helper's verbs, waits) runs on a worker
// thread while the main loop goes on painting the progress panel.

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace quillon {

// Runs `work` on a new thread and returns its result; an exception it throws is thrown again
// here. Called on the thread of a Qt application object, the caller waits in a nested event
// loop, so the main loop keeps running; elsewhere it simply waits.
template <class Work>
auto runOffMainThread(Work&& work) -> std::invoke_result_t<Work&> {
  using Result = std::invoke_result_t<Work&>;
  std::exception_ptr error;
  std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};

  QCoreApplication* app = QCoreApplication::instance();
  const bool onAppThread = app && QThread::currentThread() == app->thread();
  QEventLoop loop;
  std::thread worker([&] {
    try {
      if constexpr (std::is_void_v<Result>)
        work();
      else
        result.emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
    if (onAppThread) QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The loop also returns when the application quits meanwhile; the join then waits the rest.
  if (onAppThread) loop.exec();
  worker.join();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace quillon
