// Matching a path against a folder pattern of the kind the page's file scopes use: "**" stands
// for any number of folder levels, "*" for any part of one name. A name that begins with a dot
// is matched only by a pattern segment that spells that dot itself, so "**" and "*" never reach
// into hidden files or folders. Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sorvena {

// The names of a path, in order; the root and empty names (a trailing separator) are dropped.
std::vector<std::string> path_names(const std::filesystem::path& path);

// True when the names match the pattern segments ("**", or a name pattern with "*").
bool glob_match_names(const std::vector<std::string>& pattern, const std::vector<std::string>& names);

// One name against one name pattern ("*" any run of characters, everything else literal),
// with the dot rule.
bool glob_match_name(std::string_view pattern, std::string_view name);

}  // namespace sorvena
