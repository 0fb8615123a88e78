/*
 * Turns one call's JSON arguments into typed values and reports a mismatch as an ArgumentError.
 * Top-level readers go through value(), which settles that the key exists, and then check the
 * type; field readers do the same one level down through object() and field(). Path readers start
 * from the text readers and add the NUL and absolute-path checks. Types are not converted: the
 * string "1" is not taken as an integer, nor the number 1 as a boolean.
 */
#include "native/bridge/arguments.h"

#include <fmt/format.h>

#include "plimber/common/text.h"

namespace sorvena {

// The JSON is copied, so later reads do not depend on the caller's object. Null becomes an empty
// object, so a later lookup reports a missing key in the usual way.
Arguments::Arguments(std::string command, const Json& args) : command_(std::move(command)) {
  if (args.is_null()) {
    args_ = Json::object();
  } else if (args.is_object()) {
    args_ = args;
  } else {
    throw ArgumentError(fmt::format("Команда {}: аргументы должны быть объектом.", command_));
  }
}

// The reference points into args_ and is good only while this object lives; a decoder that needs
// the value in its job must copy it. A key whose value is null is found here and fails the
// caller's type check.
const Json& Arguments::value(const std::string& key) const {
  auto it = args_.find(key);
  if (it == args_.end()) {
    throw ArgumentError(fmt::format("Команда {}: не передан аргумент {}.", command_, key));
  }
  return *it;
}

std::string Arguments::text(const std::string& key) const {
  const Json& v = value(key);
  if (!v.is_string()) {
    throw ArgumentError(fmt::format("Команда {}: аргумент {} должен быть {}.", command_, key, "строкой"));
  }
  return v.get<std::string>();
}

bool Arguments::boolean(const std::string& key) const {
  const Json& v = value(key);
  if (!v.is_boolean()) {
    throw ArgumentError(
        fmt::format("Команда {}: аргумент {} должен быть {}.", command_, key, "логическим значением"));
  }
  return v.get<bool>();
}

int64_t Arguments::integer(const std::string& key) const {
  const Json& v = value(key);
  // A number written as 3.0 is parsed as floating point, so it is refused although its value is
  // whole.
  if (!v.is_number_integer()) {
    throw ArgumentError(fmt::format("Команда {}: аргумент {} должен быть целым числом.", command_, key));
  }
  return v.get<int64_t>();
}

std::vector<std::string> Arguments::text_list(const std::string& key) const {
  const Json& v = value(key);
  // An empty array passes and gives an empty list; one item of another type refuses the whole
  // list.
  bool ok = v.is_array();
  if (ok) {
    for (const auto& item : v) ok = ok && item.is_string();
  }
  if (!ok) {
    throw ArgumentError(
        fmt::format("Команда {}: аргумент {} должен быть {}.", command_, key, "списком строк"));
  }
  return v.get<std::vector<std::string>>();
}

void Arguments::check_no_nul(const std::string& text, const std::string& where) const {
  if (text.find('\0') != std::string::npos) {
    throw ArgumentError(fmt::format("Команда {}: путь в {} содержит нулевой символ.", command_, where));
  }
}

// An empty text and "/home/a" pass, "home/a" is refused. Whether the path exists is not looked at.
void Arguments::check_path(const std::string& text, const std::string& where) const {
  check_no_nul(text, where);
  if (!text.empty() && text.front() != '/') {
    throw ArgumentError(fmt::format("Команда {}: путь в {} должен быть полным, от корня «/»: {}", command_, where,
                                    plimber::printable_text(text)));
  }
}

std::string Arguments::path(const std::string& key) const {
  std::string text = path_or_empty(key);
  // Relative paths were already refused by path_or_empty(), so only the empty text is left to
  // reject.
  if (text.empty()) throw ArgumentError(fmt::format("Команда {}: не указан путь в аргументе {}.", command_, key));
  return text;
}

std::string Arguments::path_or_empty(const std::string& key) const {
  std::string text = this->text(key);
  check_path(text, "аргументе " + key);
  return text;
}

// A relative or empty text passes here, so "~/x" reaches the command exactly as typed.
std::string Arguments::typed_path(const std::string& key) const {
  std::string text = this->text(key);
  check_no_nul(text, "аргументе " + key);
  return text;
}

std::vector<std::string> Arguments::path_list(const std::string& key) const {
  std::vector<std::string> paths = text_list(key);
  for (const auto& item : paths) {
    // check_path() lets an empty text through, so an empty item needs its own test.
    if (item.empty()) throw ArgumentError(fmt::format("Команда {}: в списке {} пустой путь.", command_, key));
    check_path(item, "списке " + key);
  }
  return paths;
}

const Json& Arguments::object(const std::string& key) const {
  const Json& v = value(key);
  if (!v.is_object()) {
    throw ArgumentError(fmt::format("Команда {}: аргумент {} должен быть {}.", command_, key, "объектом"));
  }
  return v;
}

const Json& Arguments::field(const std::string& key, const std::string& name) const {
  const Json& record = object(key);
  auto it = record.find(name);
  if (it == record.end()) {
    throw ArgumentError(fmt::format("Команда {}: в аргументе {} нет поля {}.", command_, key, name));
  }
  return *it;
}

std::string Arguments::field_text(const std::string& key, const std::string& name) const {
  const Json& v = field(key, name);
  if (!v.is_string()) {
    throw ArgumentError(
        fmt::format("Команда {}: поле {} аргумента {} должно быть строкой.", command_, name, key));
  }
  return v.get<std::string>();
}

bool Arguments::field_boolean(const std::string& key, const std::string& name) const {
  const Json& v = field(key, name);
  if (!v.is_boolean()) {
    throw ArgumentError(fmt::format("Команда {}: поле {} аргумента {} должно быть логическим значением.",
                                    command_, name, key));
  }
  return v.get<bool>();
}

std::string Arguments::field_path_or_empty(const std::string& key, const std::string& name) const {
  std::string text = field_text(key, name);
  check_path(text, fmt::format("поле {} аргумента {}", name, key));
  return text;
}

}  // namespace sorvena
