// An optional value as the page reads it: the value itself, or JSON null when there is none
// (nlohmann::json has no conversion of std::optional of its own).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace sorvena {

template <typename T>
nlohmann::ordered_json json_or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace sorvena
