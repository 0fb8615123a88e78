/*
 * Collects tasks under a mutex and keeps at most one undispatched idle source for them, however
 * many are posted.
 */
#include "native/bridge/main_thread_queue.h"

namespace sorvena {

void MainThreadQueue::post(std::function<void()> task) {
  bool schedule = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    schedule = !scheduled_;
    scheduled_ = true;
  }
  if (!schedule) return;
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where busier sources could hold the tasks back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &MainThreadQueue::drain, this, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
}

gboolean MainThreadQueue::drain(gpointer data) {
  auto* self = static_cast<MainThreadQueue*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    batch.swap(self->tasks_);
    self->scheduled_ = false;
  }
  // The lock is released by now, so a task may itself call post(); that task goes into the next
  // batch.
  for (auto& task : batch) task();
  return G_SOURCE_REMOVE;
}

}  // namespace sorvena
