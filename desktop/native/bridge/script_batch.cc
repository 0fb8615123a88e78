/*
 * Keeps the scripts in one locked string; its being empty means that no take() is owed.
 */
#include "native/bridge/script_batch.h"

namespace sorvena {

bool ScriptBatch::add(std::string_view script) {
  std::lock_guard lock(mutex_);
  const bool first = pending_.empty();
  pending_.append(script);
  // Even an empty script thereby makes the batch non-empty.
  pending_.push_back('\n');
  return first;
}

std::string ScriptBatch::take() {
  std::lock_guard lock(mutex_);
  std::string batch;
  batch.swap(pending_);
  return batch;
}

}  // namespace sorvena
