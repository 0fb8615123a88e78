// Hands tasks from any thread to the main loop, run there in the order they were posted (events
// of one import must reach the page in the order they were sent). Lives as long as the process:
// worker threads may post until the very end.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace sorvena {

class MainThreadQueue {
 public:
  // context: the main loop's context (nullptr: the global default one).
  explicit MainThreadQueue(GMainContext* context = nullptr) : context_(context) {}
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  void post(std::function<void()> task);

 private:
  static gboolean drain(gpointer self);

  GMainContext* context_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
};

}  // namespace sorvena
