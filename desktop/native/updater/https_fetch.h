// HTTPS GET with libsoup 3 on the calling thread (a session of its own per call). Only https://
// addresses are accepted, also for every redirect; certificates are always checked. Failures
// throw DetailedError: a short Russian reason in lower case (it follows "Не удалось ...: "), the
// library's or the server's own words as the detail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sorvena::updater {

struct FetchOptions {
  std::string ca_file;            // PEM trust anchors instead of the system's (tests); empty: the system's
  unsigned timeout_seconds = 60;  // per network wait, not for the whole transfer
};

// Whether the address is an absolute https:// URL.
bool is_https_url(const std::string& url);

// The whole body, at most max_bytes.
std::string fetch_text(const std::string& url, const FetchOptions& options, size_t max_bytes);

// Streams the body: started(content length, if the server gave one) once, then chunk(data, size)
// for every piece as it arrives.
void fetch_stream(const std::string& url, const FetchOptions& options,
                  const std::function<void(std::optional<uint64_t>)>& started,
                  const std::function<void(const char*, size_t)>& chunk);

}  // namespace sorvena::updater
