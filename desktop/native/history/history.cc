/*
 * Fetches the import history as the backend's raw output, supplying only the arguments and the
 * Russian texts for the kinds of failure.
 */
#include "native/history/history.h"

#include "native/process/backend_run.h"

namespace sorvena {

std::string load_history(const std::string& archive_path, const BackendSettings& settings) {
  return run_backend_for_output({"history-json", "--archive", archive_path}, "Не удалось прочитать историю: ",
                                {"Неверные параметры запуска чтения истории.", "Не удалось прочитать историю."},
                                settings);
}

}  // namespace sorvena
