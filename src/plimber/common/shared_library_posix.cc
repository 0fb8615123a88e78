#include "plimber/common/shared_library.h"

#include <dlfcn.h>

namespace plimber {

std::optional<SharedLibrary> SharedLibrary::open(const char* file_name) {
  // Bound at once, so a library missing a symbol fails here and not at its first call; kept out
  // of the global scope, so its symbols are only ever reached through find().
  void* handle = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace plimber
