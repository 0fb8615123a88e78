// Scripts for the page gathered between two turns of the main loop, so that a burst of events
// (an import prints a line per file) reaches the web view as one evaluation instead of thousands:
// each evaluation is a round trip to the web process, and on a busy machine those fall behind.
// add() from any thread; take() on the thread that evaluates. Order is kept.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace sorvena {

class ScriptBatch {
 public:
  // Appends a script; true when the batch was empty, so the caller posts one take() for it.
  bool add(std::string_view script);

  // Everything added since the last take(), in order, each script on its own line; the next
  // add() starts a new batch.
  std::string take();

 private:
  std::mutex mutex_;
  std::string pending_;
};

}  // namespace sorvena
