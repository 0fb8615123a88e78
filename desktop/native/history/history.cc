#include "native/history/history.h"

#include <stdexcept>

#include "native/history/backend_run.h"

namespace sorvena {

std::string load_history(const std::string& archive_path, const BackendSettings& settings) {
  BackendRunResult run = run_backend_to_end({"history-json", "--archive", archive_path},
                                            "Не удалось прочитать историю: ", settings);
  if (run.succeeded) return run.out;
  throw std::runtime_error(run.err);
}

}  // namespace sorvena
