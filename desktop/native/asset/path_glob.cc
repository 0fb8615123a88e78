/*
 * Splits a path into names and matches them against pattern segments by recursion. A "**" segment
 * is handled in match_from itself; any other goes through glob_match_name, which applies the dot
 * rule before match_star compares characters.
 */
#include "native/asset/path_glob.h"

#include <cstddef>

namespace sorvena {

std::vector<std::string> path_names(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) names.push_back(part.native());
  }
  return names;
}

namespace {

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

bool match_star(std::string_view pattern, std::string_view text) {
  // Classic wildcard matching with one backtrack point per star.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and matching resumes behind it. For "*ab" on "aab"
      // the star first takes nothing, fails at the second "a", then takes the first "a" and
      // succeeds.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool match_from(const std::vector<std::string>& pattern, size_t p, const std::vector<std::string>& names,
                size_t n) {
  // Pattern and names must end together; a name left over means no match.
  if (p == pattern.size()) return n == names.size();
  if (pattern[p] == "**") {
    // Zero levels, or swallow one visible name and try again.
    if (match_from(pattern, p + 1, names, n)) return true;
    return n < names.size() && !hidden(names[n]) && match_from(pattern, p, names, n + 1);
  }
  return n < names.size() && glob_match_name(pattern[p], names[n]) &&
         match_from(pattern, p + 1, names, n + 1);
}

}  // namespace

bool glob_match_name(std::string_view pattern, std::string_view name) {
  if (name.empty()) return false;
  // So "*" refuses ".cache", while the segment ".plimber" can match its own name.
  if (hidden(name) && !hidden(pattern)) return false;
  return match_star(pattern, name);
}

bool glob_match_names(const std::vector<std::string>& pattern, const std::vector<std::string>& names) {
  return match_from(pattern, 0, names, 0);
}

}  // namespace sorvena
