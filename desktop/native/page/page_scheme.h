// The page's own URL scheme: "sorvena://localhost/<file>" answered from the page build that is
// compiled into the executable (a compressed GResource). "/" is the entry "index.html". The
// scheme is registered as secure and CORS-enabled so the page behaves as on an https origin.
// Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace sorvena {

void register_page_scheme(WebKitWebContext* context);

// The resource path for a request path ("/" -> "<prefix>/index.html"), or nothing for a path
// that tries to climb out of the page's folder.
std::optional<std::string> page_resource_path(std::string_view request_path);

}  // namespace sorvena
