/*
 * Runs the backend's file-info command and hands back its output, supplying the Russian texts for
 * a failure to start, for wrong arguments and for other failed runs.
 */
#include "native/history/file_info.h"

#include "native/process/backend_run.h"

namespace sorvena {

std::string file_info(const std::string& archive_path, const std::string& path, const BackendSettings& settings) {
  return run_backend_for_output({"file-info", "--archive", archive_path, "--path", path, "--json"},
                                "Не удалось прочитать сведения о файле: ",
                                {"Неверные параметры запуска чтения сведений о файле.",
                                 "Не удалось прочитать сведения о файле."},
                                settings);
}

}  // namespace sorvena
