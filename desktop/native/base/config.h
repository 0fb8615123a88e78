// The application's configuration, fixed when the program is built (desktop/native/CMakeLists.txt
// passes the values). Nothing here is read from disk at start-up. Every shell folder may use it.
#pragma once

namespace sorvena::config {

inline constexpr const char* kProductName = "НОЛИКА";
inline constexpr const char* kVersion = SORVENA_VERSION;
inline constexpr const char* kAppId = SORVENA_APP_ID;
// The release manifest's platform key of this build: "linux-" and the processor, as the build
// names it ("linux-x86_64", "linux-aarch64").
inline constexpr const char* kUpdatePlatform = SORVENA_UPDATE_PLATFORM;

inline constexpr const char* kWindowLabel = "main";
inline constexpr int kWindowWidth = 1240;
inline constexpr int kWindowHeight = 740;
inline constexpr int kWindowMinWidth = 980;
inline constexpr int kWindowMinHeight = 640;

// The page's own scheme, served from the resource compiled into the executable.
inline constexpr const char* kPageScheme = "sorvena";
inline constexpr const char* kPageOrigin = "sorvena://localhost";
inline constexpr const char* kPageEntry = "sorvena://localhost/index.html";
// Where the page build's files sit inside the compiled-in resource.
inline constexpr const char* kPageResourcePrefix = "/app/nolika/sorvena/page";

// The page during development: the Vite server.
inline constexpr const char* kDevServerOrigin = "http://localhost:1420";
inline constexpr const char* kDevServerEntry = "http://localhost:1420/";
inline constexpr bool kUseDevServer = SORVENA_USE_DEV_SERVER;

inline const char* page_origin() { return kUseDevServer ? kDevServerOrigin : kPageOrigin; }
inline const char* page_entry() { return kUseDevServer ? kDevServerEntry : kPageEntry; }

}  // namespace sorvena::config
