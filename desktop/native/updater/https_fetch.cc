/*
 * Fetches a body over https and hands it to callbacks piece by piece. fetch_text is a size-limited
 * collector on top of fetch_stream, which builds a session, lets open() follow redirects until a
 * 200 answer arrives, and then reads the stream in a loop. Library errors are turned into
 * exceptions by fail_with, and an exception from a callback also ends the transfer, with the smart
 * pointers releasing the session, message and stream.
 */
#include "native/updater/https_fetch.h"

#include <fmt/core.h>
#include <libsoup/soup.h>

#include <memory>
#include <stdexcept>

#include "native/base/detailed_error.h"

namespace sorvena::updater {

namespace {

// Ten redirects are followed, hops 0 to 9; a redirect answered at hop 10 throws, so one call sends
// at most eleven requests.
constexpr int kMaxRedirects = 10;

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// What a family can do about a network failure, in Russian, before the library's own words.
const char* network_failure_text(const GError* error) {
  // These texts carry no final full stop because fail_with adds it.
  if (error->domain == G_RESOLVER_ERROR) {
    return "адрес сервера обновлений не найден. Проверьте подключение к интернету";
  }
  if (error->domain == G_TLS_ERROR) return "сервер обновлений не подтвердил свою подлинность";
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED)) {
    return "нет связи с сервером обновлений. Проверьте подключение к интернету";
  }
  // Null makes fail_with keep its general reason.
  return nullptr;
}

// The Russian reason first, the library's words as the detail.
[[noreturn]] void fail_with(GError* error) {
  std::string reason = "ошибка сети при обращении к серверу обновлений.";
  std::string detail;
  if (error) {
    if (const char* known = network_failure_text(error)) reason = fmt::format("{}.", known);
    // Copied before the free below, because the message belongs to the error; fail_with takes
    // ownership of what it is given.
    detail = error->message ? error->message : "";
    g_error_free(error);
  }
  throw DetailedError(reason, detail);
}

GPtr<SoupSession> make_session(const FetchOptions& options) {
  GPtr<SoupSession> session(soup_session_new_with_options("timeout", options.timeout_seconds, "user-agent",
                                                          "sorvena-desktop/" SORVENA_VERSION, nullptr));
  // The body must arrive byte for byte as signed: no transparent decompression.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  // A CA file that cannot be loaded ends the call instead of falling back to the system's anchors.
  if (!options.ca_file.empty()) {
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(options.ca_file.c_str(), &error);
    if (!database) fail_with(error);
    soup_session_set_tls_database(session.get(), database);
    // The session holds its own reference, so the local one is given up here.
    g_object_unref(database);
  }
  return session;
}

// Sends a GET, following redirects by hand so that each hop is checked to be https.
struct Response {
  GPtr<SoupMessage> message;
  GPtr<GInputStream> body;
};

Response open(SoupSession* session, const std::string& first_url) {
  std::string url = first_url;
  for (int hop = 0;; ++hop) {
    // Checked at the top of the loop, so the first address and every redirect target pass here
    // before a request is sent to them.
    if (!is_https_url(url))
      throw DetailedError("сервер обновлений указал адрес без защищённого соединения (https).",
                          fmt::format("not an https address: {}", url));
    Response response;
    response.message.reset(soup_message_new("GET", url.c_str()));
    if (!response.message) throw DetailedError("неверный адрес обновления.", fmt::format("bad address: {}", url));
    // Without this flag libsoup would follow redirects itself and the https check above would not
    // see the new addresses.
    soup_message_add_flags(response.message.get(), SOUP_MESSAGE_NO_REDIRECT);
    GError* error = nullptr;
    // Returns once the response headers are in; the body is read later, from the stream.
    response.body.reset(soup_session_send(session, response.message.get(), nullptr, &error));
    if (!response.body) fail_with(error);
    guint status = soup_message_get_status(response.message.get());
    // Covers the whole 3xx range, so a 304 without a Location also ends as a bad redirect.
    if (SOUP_STATUS_IS_REDIRECTION(status)) {
      const char* location =
          soup_message_headers_get_one(soup_message_get_response_headers(response.message.get()), "Location");
      if (!location || hop >= kMaxRedirects)
        throw DetailedError("сервер обновлений неверно перенаправил запрос.",
                            fmt::format("bad redirect from {}", url));
      GUri* next = g_uri_parse_relative(soup_message_get_uri(response.message.get()), location,
                                        G_URI_FLAGS_NONE, &error);
      if (!next) fail_with(error);
      char* text = g_uri_to_string(next);
      url = text;
      g_free(text);
      g_uri_unref(next);
      continue;
    }
    // Only 200 is accepted; other success codes such as 204 or 206 are reported as errors too.
    if (status != SOUP_STATUS_OK) {
      throw DetailedError(fmt::format("сервер обновлений ответил ошибкой {}.", status),
                          fmt::format("HTTP {} {} for {}", status,
                                      soup_status_get_phrase(status) ? soup_status_get_phrase(status) : "", url));
    }
    return response;
  }
}

}  // namespace

bool is_https_url(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  bool https =
      g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 && g_uri_get_host(uri) && *g_uri_get_host(uri);
  g_uri_unref(uri);
  return https;
}

void fetch_stream(const std::string& url, const FetchOptions& options,
                  const std::function<void(std::optional<uint64_t>)>& started,
                  const std::function<void(const char*, size_t)>& chunk) {
  auto session = make_session(options);
  Response response = open(session.get(), url);
  SoupMessageHeaders* headers = soup_message_get_response_headers(response.message.get());
  std::optional<uint64_t> length;
  // A chunked response declares no length, and started() then receives an empty optional.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    length = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
  }
  started(length);
  char buffer[65536];
  for (;;) {
    GError* error = nullptr;
    gssize n = g_input_stream_read(response.body.get(), buffer, sizeof buffer, nullptr, &error);
    if (n < 0) fail_with(error);
    if (n == 0) break;
    // The buffer is reused by the next read, so the callback must copy whatever it wants to keep.
    chunk(buffer, static_cast<size_t>(n));
  }
  g_input_stream_close(response.body.get(), nullptr, nullptr);
}

std::string fetch_text(const std::string& url, const FetchOptions& options, size_t max_bytes) {
  std::string text;
  fetch_stream(
      url, options, [](std::optional<uint64_t>) {},
      [&](const char* data, size_t size) {
        // Checked before appending, so the text never grows past the limit: with max_bytes 10 and
        // 8 bytes held, a piece of 3 throws. The count is of bytes received, whatever length the
        // server declared.
        if (text.size() + size > max_bytes)
          throw DetailedError("ответ сервера обновлений слишком велик.", fmt::format("{} is too large", url));
        text.append(data, size);
      });
  return text;
}

}  // namespace sorvena::updater
