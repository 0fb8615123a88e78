/*
 * Restarts the program by replacing the process image with execv, or ends it through the context's
 * quit callback. A restart that works never returns, so only a failed one is answered; exit
 * answers first and then quits.
 */
#include "native/plugins/process_plugin.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "native/base/running_executable.h"
#include "plimber/common/errors.h"

namespace sorvena {

void register_process_plugin(CommandTable& table, const PluginContext& context) {
  std::vector<std::string> argv = context.argv;
  table.add_main("plugin:process|restart", [argv](const Arguments&) -> Job {
    return [argv](const Reply& reply) {
      std::vector<char*> args;
      // The pointers lead into the captured strings, which outlive the call; execv does not modify
      // them.
      for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      if (args.empty()) args.push_back(const_cast<char*>("sorvena-desktop"));
      args.push_back(nullptr);
      // By path: after an update, /proc/self/exe still leads to the old, replaced file.
      std::string program = running_executable_path();
      if (program.empty()) program = "/proc/self/exe";
      // execv discards unwritten stdio buffers, so they are flushed first.
      std::fflush(nullptr);
      execv(program.c_str(), args.data());
      reply(Outcome::failure("Не удалось перезапустить приложение: " + plimber::os_error_text(errno)));
    };
  });
  auto quit = context.quit;
  table.add_main("plugin:process|exit", [quit](const Arguments& args) -> Job {
    // Keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
    int code = static_cast<int>(args.integer("code") & 0xff);
    return [quit, code](const Reply& reply) {
      reply(Outcome::success(nullptr));
      if (quit) quit(code);
    };
  });
}

}  // namespace sorvena
