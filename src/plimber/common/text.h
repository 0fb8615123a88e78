// UTF-8 text helpers shared by the backend.
#pragma once

#include <string>
#include <string_view>

namespace plimber {

// The text with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal bad subpart).
std::string sanitize_utf8(std::string_view bytes);

// Outside text (a file name, a path) made safe to put inside a printed line: UTF-8 repaired as
// above, and every C0 control character (line feed, carriage return, tab, escape, ...) and DEL
// shown as U+FFFD, so a name can never end a line early or steer a terminal. For what is shown
// only: the names on disk and in the store stay as they are.
std::string printable_text(std::string_view bytes);

// Lower-cased by Unicode rules (ICU, root locale). Invalid UTF-8 is replaced first.
std::string to_lower_unicode(std::string_view text);

// White space (ASCII space, tab, CR, LF, VT, FF) removed from both ends / from the end.
std::string trim(std::string_view text);
std::string trim_right(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// ASCII-only lower case, for extensions and other fixed tokens.
std::string ascii_lower(std::string_view text);

}  // namespace plimber
