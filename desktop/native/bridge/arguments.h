// Reading a command's named arguments from the page's JSON object. Every reader throws
// ArgumentError, naming the argument and the command, when a key is missing or its value has the
// wrong type; commands read all their arguments before they run, so a bad call does nothing.
// A path argument must be absolute and free of NUL characters: the shell never resolves a path
// against its own working folder, and a NUL would cut the name short at the system call.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvena {

using Json = nlohmann::ordered_json;

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Arguments {
 public:
  // args: the call's arguments (an object; null counts as no arguments).
  Arguments(std::string command, const Json& args);

  std::string text(const std::string& key) const;
  bool boolean(const std::string& key) const;
  int64_t integer(const std::string& key) const;
  std::vector<std::string> text_list(const std::string& key) const;
  // A path: a string, not empty, absolute, without NUL.
  std::string path(const std::string& key) const;
  // The same, but an empty string is taken as "no path" and returned as it is.
  std::string path_or_empty(const std::string& key) const;
  // A path as the user typed it: any text without NUL (the command itself judges the rest).
  std::string typed_path(const std::string& key) const;
  // A list of paths, each as path() takes it.
  std::vector<std::string> path_list(const std::string& key) const;
  // An object argument; its fields are read through field_* below.
  const Json& object(const std::string& key) const;

  // A field of an object argument (for records such as ImportRequest).
  std::string field_text(const std::string& key, const std::string& field) const;
  bool field_boolean(const std::string& key, const std::string& field) const;
  // A path field of an object argument, as path_or_empty() takes it.
  std::string field_path_or_empty(const std::string& key, const std::string& field) const;

  const std::string& command() const { return command_; }

 private:
  const Json& value(const std::string& key) const;
  const Json& field(const std::string& key, const std::string& field) const;
  // Throws unless `text` is empty or an absolute path without NUL; `where` names the argument.
  void check_path(const std::string& text, const std::string& where) const;
  void check_no_nul(const std::string& text, const std::string& where) const;

  std::string command_;
  Json args_;
};

}  // namespace sorvena
