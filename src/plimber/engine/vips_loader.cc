/*
 * Resolves the libvips functions at run time and keeps one started copy for the process. vips()
 * builds the file name from the headers' ABI number, open_vips fills the function table, and start
 * checks the ABI before initialising. A failure at any step leaves callers with nullptr.
 */
#include "plimber/engine/vips_loader.h"

#include <mutex>
#include <string>

#include "plimber/common/shared_library.h"

namespace plimber {

namespace {

// libvips numbers its file as libtool does: the ABI's current version minus its age.
constexpr int kVipsAbi = VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE;

bool start(const Vips& v) {
  // Items 3 and 5 are the loaded library's current and age numbers; 58 and 16, for example, give
  // ABI 42.
  if (v.vips_version(3) - v.vips_version(5) != kVipsAbi) return false;
  return v.vips_init("plimber-backend") == 0;
}

}  // namespace

std::optional<Vips> open_vips(const char* file_name) {
  const auto library = SharedLibrary::open(file_name);
  if (!library) return std::nullopt;
  Vips f;
  const bool found = library->find("vips_version", f.vips_version) &&
                     library->find("vips_init", f.vips_init) &&
                     library->find("vips_cache_set_max", f.vips_cache_set_max) &&
                     library->find("vips_error_clear", f.vips_error_clear) &&
                     library->find("vips_heifload", f.vips_heifload) &&
                     library->find("vips_autorot", f.vips_autorot) &&
                     library->find("vips_jpegsave_buffer", f.vips_jpegsave_buffer) &&
                     library->find("g_object_unref", f.g_object_unref) &&
                     library->find("g_free", f.g_free);
  if (!found) return std::nullopt;
  return f;
}

const Vips* vips() {
  static std::once_flag once;
  static std::optional<Vips> loaded;
  // A failure is remembered too: later calls return nullptr without trying again.
  std::call_once(once, [] {
    const std::string file_name = "libvips.so." + std::to_string(kVipsAbi);
    loaded = open_vips(file_name.c_str());
    if (loaded && !start(*loaded)) loaded.reset();
  });
  return loaded ? &*loaded : nullptr;
}

}  // namespace plimber
