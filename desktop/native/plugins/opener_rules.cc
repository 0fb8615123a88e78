/*
 * Decides what may be opened and words the refusals and launch failures. Addresses are judged by
 * their first characters alone, paths by their canonical form against the canonical home folder.
 */
#include "native/plugins/opener_rules.h"

#include <fmt/format.h>

#include <array>

#include "native/asset/file_scope.h"
#include "plimber/common/text.h"

namespace sorvena {

bool opener_url_allowed(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://", "https://"};
  std::string lowered = plimber::ascii_lower(url.substr(0, 8));
  for (std::string_view prefix : kPrefixes) {
    if (lowered.size() >= prefix.size() && lowered.compare(0, prefix.size(), prefix) == 0 &&
        url.size() > prefix.size()) {
      return true;
    }
  }
  return false;
}

OpenerPath opener_path_check(const std::string& path,
                             const std::optional<std::filesystem::path>& canonical_home) {
  auto canonical = canonical_for_scope(path);
  // Without a canonical path or a known home folder everything is refused.
  if (canonical && canonical_home && opener_path_allowed(*canonical, *canonical_home)) return {canonical, {}};
  return {std::nullopt, fmt::format("Открывать можно только папки внутри домашней папки: {}",
                                    plimber::sanitize_utf8(path))};
}

std::string opener_failure_text(OpenerTarget target, bool no_application) {
  if (target == OpenerTarget::folder) {
    return no_application ? "Не удалось открыть папку: в системе не задана программа для папок."
                          : "Не удалось открыть папку.";
  }
  return no_application ? "Не удалось открыть адрес: в системе не задана программа для таких адресов."
                        : "Не удалось открыть адрес.";
}

}  // namespace sorvena
