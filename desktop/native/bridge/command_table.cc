/*
 * Finds a command by name, decodes its arguments on the calling thread, then runs the job there or
 * hands it to the pool. A pool job gets a wrapped reply that carries the outcome back through
 * to_main. Failures before the job starts are answered at once, without using the pool.
 */
#include "native/bridge/command_table.h"

#include <fmt/format.h>

#include <memory>

#include "native/base/detailed_error.h"

namespace sorvena {

Job value_job(std::function<Json()> compute) {
  return [compute = std::move(compute)](const Reply& reply) {
    Outcome outcome;
    try {
      outcome = Outcome::success(compute());
    } catch (const DetailedError& error) {
      outcome = Outcome::failure(error.what(), error.detail());
    } catch (const std::exception& error) {
      outcome = Outcome::failure(error.what());
    }
    // The reply stands outside the try, so an exception thrown by it cannot lead to a second
    // answer.
    reply(std::move(outcome));
  };
}

// Registering a name again replaces the earlier command, whichever placement it had.
void CommandTable::add_main(const std::string& name, Decoder decoder) {
  commands_[name] = Command{Placement::main, std::move(decoder)};
}

void CommandTable::add_pool(const std::string& name, Decoder decoder) {
  commands_[name] = Command{Placement::pool, std::move(decoder)};
}

void CommandTable::dispatch(const std::string& name, const Json& args, Reply reply) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    reply(Outcome::failure(fmt::format("Неизвестная команда: {}.", name)));
    return;
  }
  Job job;
  try {
    job = it->second.decoder(Arguments(name, args));
  } catch (const std::exception& error) {
    reply(Outcome::failure(error.what()));
    return;
  }
  if (it->second.placement == Placement::main) {
    job(reply);
    return;
  }
  // A copy, so the pool task needs nothing from this table.
  auto to_main = executors_.to_main;
  executors_.to_pool([job = std::move(job), reply = std::move(reply), to_main] {
    job([reply, to_main](Outcome outcome) {
      // Copies of the posted task share this one outcome, which is moved out when the task runs.
      auto shared = std::make_shared<Outcome>(std::move(outcome));
      to_main([reply, shared] { reply(std::move(*shared)); });
    });
  });
}

}  // namespace sorvena
