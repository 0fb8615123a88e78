/*
 * Looks up libav's functions by name at run time and keeps one table of them for the process,
 * which a background thread can fill ahead of the first caller.
 */
#include "plimber/media/libav_loader.h"

#include <mutex>
#include <thread>

#include "plimber/common/shared_library.h"

namespace plimber {

namespace {

constexpr const char* kAvformatFile = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kAvutilFile = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

}  // namespace

std::optional<Libav> open_libav(const char* avformat_file, const char* avutil_file) {
  const auto avformat = SharedLibrary::open(avformat_file);
  const auto avutil = SharedLibrary::open(avutil_file);
  if (!avformat || !avutil) return std::nullopt;
  Libav f;
  // The pointers in f start uninitialised and the chain stops at the first missing name, so f may
  // only be returned when all were found.
  const bool found = avutil->find("av_log_set_level", f.av_log_set_level) &&
                     avutil->find("av_max_alloc", f.av_max_alloc) &&
                     avutil->find("av_dict_set", f.av_dict_set) &&
                     avutil->find("av_dict_get", f.av_dict_get) &&
                     avutil->find("av_dict_free", f.av_dict_free) &&
                     avformat->find("av_find_input_format", f.av_find_input_format) &&
                     avformat->find("avformat_open_input", f.avformat_open_input) &&
                     avformat->find("avformat_close_input", f.avformat_close_input);
  if (!found) return std::nullopt;
  return f;
}

const Libav* libav() {
  static std::once_flag once;
  static std::optional<Libav> loaded;
  // Callers arriving during the load block here until it ends. A failed load is kept too: later
  // calls get nullptr without another try.
  std::call_once(once, [] { loaded = open_libav(kAvformatFile, kAvutilFile); });
  return loaded ? &*loaded : nullptr;
}

void start_loading_libav() {
  // Assigning to a jthread that still runs would join it first, so without this flag a second call
  // could block.
  static std::once_flag once;
  // Joined when static objects are destroyed at exit, never left running past them.
  static std::jthread loader;
  std::call_once(once, [] { loader = std::jthread([] { libav(); }); });
}

}  // namespace plimber
