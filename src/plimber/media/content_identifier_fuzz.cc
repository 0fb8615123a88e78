// libFuzzer target: any bytes, as an Exif block or as a movie's meta box, give an identifier or
// nothing, never a read outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plimber/media/apple_maker_note.h"
#include "plimber/media/quicktime_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto found = plimber::apple_content_identifier(bytes); found && found->empty()) abort();
  if (auto found = plimber::quicktime_key_value_in_meta(bytes, "com.apple.quicktime.content.identifier");
      found && found->size() > size)
    abort();
  return 0;
}
