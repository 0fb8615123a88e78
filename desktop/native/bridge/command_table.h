// The command dispatcher: named commands, each decoding its arguments first (a bad argument is
// rejected before anything runs) and then running on the main thread or on the pool for
// blocking work. Replies always reach the caller on the main thread, exactly once.
// Independent of the web view, so dispatch can be tested without a window.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "native/bridge/arguments.h"

namespace sorvena {

// A command's answer: a JSON value, or one error text (a Russian sentence) with, when there is
// one, the technical detail behind it.
struct Outcome {
  bool ok = true;
  Json value;
  std::string error;
  std::string detail;

  static Outcome success(Json value) { return {true, std::move(value), {}, {}}; }
  static Outcome failure(std::string error, std::string detail = {}) {
    return {false, nullptr, std::move(error), std::move(detail)};
  }
};

using Reply = std::function<void(Outcome)>;
// The operation itself, arguments already read. It calls the reply once, now or later.
using Job = std::function<void(const Reply& reply)>;
// Reads the arguments (throwing ArgumentError) and returns the operation to run.
using Decoder = std::function<Job(const Arguments& args)>;
using Task = std::function<void()>;

struct Executors {
  std::function<void(Task)> to_pool;  // runs the task on a blocking-work thread
  std::function<void(Task)> to_main;  // runs the task on the main thread, in order, from any thread
};

// A job that computes its value at once; any exception becomes the rejection text, and a
// DetailedError's detail the rejection's detail.
Job value_job(std::function<Json()> compute);

class CommandTable {
 public:
  explicit CommandTable(Executors executors) : executors_(std::move(executors)) {}

  void add_main(const std::string& name, Decoder decoder);
  void add_pool(const std::string& name, Decoder decoder);
  bool contains(const std::string& name) const { return commands_.count(name) != 0; }

  // Main thread. Unknown names and bad arguments are rejected at once.
  void dispatch(const std::string& name, const Json& args, Reply reply) const;

 private:
  enum class Placement { main, pool };
  struct Command {
    Placement placement;
    Decoder decoder;
  };
  Executors executors_;
  std::map<std::string, Command> commands_;
};

}  // namespace sorvena
