/*
 * Creates the random token and checks it on each request path before decoding what follows.
 * asset_request_path leaves ".." in its result, so the caller still has to resolve the path and
 * check its scope.
 */
#include "native/asset/asset_url.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace sorvena {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%2F" passes, "%2" does not.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tests raw and decoded characters alike; a NUL would cut the path short in C calls.
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> asset_request_path(std::string_view request_path, std::string_view token) {
  // With a token of 32 characters at least 34 are needed, which keeps the comparison and the slash
  // at index 33 in bounds.
  if (token.empty() || request_path.size() < token.size() + 2 || request_path[0] != '/') return std::nullopt;
  std::string_view given = request_path.substr(1, token.size());
  // Takes the same time wherever the first difference lies.
  if (sodium_memcmp(given.data(), token.data(), token.size()) != 0) return std::nullopt;
  if (request_path[token.size() + 1] != '/') return std::nullopt;
  auto path = percent_decode(request_path.substr(token.size() + 2));
  if (!path || path->empty() || (*path)[0] != '/') return std::nullopt;
  return path;
}

std::string new_asset_token() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  static const char* digits = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 15]);
  }
  return token;
}

}  // namespace sorvena
