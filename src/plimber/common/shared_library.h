// A shared library opened while the program runs instead of linked to it, so that a run pays for
// loading it (and every library it pulls in) only once something needs it. The library is found
// by file name as the dynamic loader finds a linked one (LD_LIBRARY_PATH, the cache, the default
// folders). shared_library_posix.cc; thread-safe.
#pragma once

#include <optional>

namespace plimber {

class SharedLibrary {
 public:
  // The library of that file name ("libavutil.so.57"), or nothing when it cannot be found or
  // loaded. It stays loaded until the process ends: the libraries we open keep state that cannot
  // be taken back (registered types, allocators), and the functions taken from them stay usable.
  static std::optional<SharedLibrary> open(const char* file_name);

  // Points `function` at the symbol `name` of this library or of one it pulls in; false, with
  // `function` null, when there is none. `Function` is the pointer type the library's own header
  // gives (decltype(&avformat_open_input)), so a changed header fails the build, not the run.
  template <typename Function>
  bool find(const char* name, Function& function) const {
    function = reinterpret_cast<Function>(symbol(name));
    return function != nullptr;
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* symbol(const char* name) const;

  void* handle_;
};

}  // namespace plimber
