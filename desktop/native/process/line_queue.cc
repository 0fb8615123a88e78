/*
 * Passes messages between threads under one mutex, with the count of live Sender handles telling
 * the receiver when to stop. The first Sender must exist before receive() is called, because an
 * empty queue with a count of zero reads as the end.
 */
#include "native/process/line_queue.h"

namespace sorvena {

LineQueue::Sender::Sender(std::shared_ptr<LineQueue> queue) : queue_(std::move(queue)) {
  std::lock_guard lock(queue_->mutex_);
  ++queue_->senders_;
}

LineQueue::Sender::Sender(const Sender& other) : Sender(other.queue_) {}

LineQueue::Sender::~Sender() {
  std::lock_guard lock(queue_->mutex_);
  if (--queue_->senders_ == 0) queue_->ready_.notify_all();
}

void LineQueue::Sender::send(LineMessage message) const {
  std::lock_guard lock(queue_->mutex_);
  queue_->messages_.push_back(std::move(message));
  queue_->ready_.notify_one();
}

std::optional<LineMessage> LineQueue::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !messages_.empty() || senders_ == 0; });
  // Messages still queued when the last sender goes are delivered before this end is reported.
  if (messages_.empty()) return std::nullopt;
  LineMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

}  // namespace sorvena
