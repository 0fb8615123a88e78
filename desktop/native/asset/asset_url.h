// The asset protocol's URLs: http://127.0.0.1:<port>/<token>/<absolute path, percent-encoded>.
// The token is random per launch, so nothing but the page learns a valid address.
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvena {

// The local path a request path asks for ("/<token>/<encoded path>"), or nothing when the token
// does not match, the encoding is broken, the path holds a NUL byte or is not absolute.
std::optional<std::string> asset_request_path(std::string_view request_path, std::string_view token);

// Percent-decoding; nothing on a broken escape or a decoded NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

// A fresh random token: 32 lower-case hex digits from the system's random source.
std::string new_asset_token();

}  // namespace sorvena
