/*
 * Answers the page's requests from resources compiled into the program. Registration hands the
 * handler to the web context; for each request the handler turns the path into a resource name,
 * looks the resource up and replies with its bytes and type. A refused path and an unknown
 * resource get the same 404 reply.
 */
#include "native/page/page_scheme.h"

#include <gio/gio.h>

#include "native/base/config.h"
#include "native/asset/content_type.h"

namespace sorvena {

namespace {

void finish_with_status(WebKitURISchemeRequest* request, int status, const char* text) {
  // The stream is empty, so the stated length of 0 matches it and the reply is only a status.
  GInputStream* stream = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, 0);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), text);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  auto resource = page_resource_path(webkit_uri_scheme_request_get_path(request));
  if (!resource) {
    finish_with_status(request, 404, "Not Found");
    return;
  }
  // Looked up uncompressed: the resource is stored compressed and inflated here.
  GBytes* bytes = g_resources_lookup_data(resource->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) {
    finish_with_status(request, 404, "Not Found");
    return;
  }
  std::string type = content_type_for(*resource);
  // The stream takes its own reference to the bytes, which is why they can be released at the end
  // of this function.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // With explicit headers the web view reads the type from them, not from the setter above.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::optional<std::string> page_resource_path(std::string_view request_path) {
  // An empty path becomes "/", so front and back below have a character to read.
  std::string path(request_path.empty() ? "/" : request_path);
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() == '/') path += "index.html";
  // Resource names never hold dot folders; refuse any attempt to name one.
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view name(path.data() + start, end - start);
    // For "/assets/../../x" the names are read as "assets" and then "..", which ends the walk. An
    // empty name means a doubled slash, as in "//index.html".
    if (name == "." || name == ".." || name.empty()) return std::nullopt;
    start = end + 1;
  }
  // The path starts with a slash by now, so the prefix needs none at its end.
  return std::string(config::kPageResourcePrefix) + path;
}

void register_page_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, config::kPageScheme, serve_page_file, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config::kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config::kPageScheme);
}

}  // namespace sorvena
