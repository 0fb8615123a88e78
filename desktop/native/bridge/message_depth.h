// How deeply a bridge message nests, read from its JSON text before anything is built from it:
// a DOM of thousands of nested arrays would exhaust the stack while it is copied or freed.
// Pure function; safe from any thread.
#pragma once

#include <string_view>

namespace sorvena {

// The deepest nesting a message may have; the message object itself is the first level.
inline constexpr int kMaxMessageDepth = 64;

// True when no array or object in `text` lies deeper than `limit` levels. Brackets inside
// strings do not count; the text need not be valid JSON (the parser judges that afterwards).
bool json_depth_within(std::string_view text, int limit = kMaxMessageDepth);

}  // namespace sorvena
