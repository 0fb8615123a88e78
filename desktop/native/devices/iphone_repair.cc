#include "native/devices/iphone_repair.h"

#include <stdexcept>

#include "native/process/backend_run.h"
#include "plimber/common/text.h"

namespace sorvena {

namespace {

constexpr const char* kRepairFailed = "Не удалось восстановить подключение iPhone.";

}  // namespace

std::string repair_iphone_connection(const BackendSettings& settings) {
  const BackendRunResult run =
      run_backend_to_end({"iphone-repair"}, "Не удалось восстановить подключение iPhone: ", settings);
  const std::string out = plimber::trim(run.out);
  if (run.succeeded) return out;
  // A phone source's own failure is a ready text on standard output, with status 1; any other
  // failure the backend reports on standard error.
  if (run.exit_code == 1 && !out.empty() && !is_backend_failure_report(run.err)) throw std::runtime_error(out);
  throw failed_run(run, {kRepairFailed, kRepairFailed});
}

}  // namespace sorvena
