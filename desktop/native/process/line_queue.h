// The multi-producer queue that carries output lines from the reader threads to the import
// worker. Receiving ends when every sender is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sorvena {

struct LineMessage {
  std::string stream;  // "stdout" or "stderr"
  std::string line;
};

class LineQueue {
 public:
  // A handle that keeps the queue open; copies count as further senders.
  class Sender {
   public:
    explicit Sender(std::shared_ptr<LineQueue> queue);
    Sender(const Sender& other);
    Sender& operator=(const Sender&) = delete;
    ~Sender();
    void send(LineMessage message) const;

   private:
    std::shared_ptr<LineQueue> queue_;
  };

  // The next message in arrival order, or nothing once the queue is empty and no sender is left.
  std::optional<LineMessage> receive();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<LineMessage> messages_;
  int senders_ = 0;
};

}  // namespace sorvena
