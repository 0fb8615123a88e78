#include "plimber/media/heif_metadata.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace plimber {

namespace {

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

std::string block(const heif_image_handle* handle, heif_item_id id) {
  const size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size == 0) return {};
  std::string data(size, '\0');
  if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok) return {};
  return data;
}

// An EXIF item starts with the big-endian distance from its fifth byte to the TIFF header.
std::string tiff_part(const std::string& item) {
  if (item.size() < 4) return {};
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(item[i])); };
  const uint64_t offset = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  if (offset >= item.size() - 4) return {};
  return item.substr(4 + offset);
}

}  // namespace

HeifMetadata heif_metadata(const std::filesystem::path& path) {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });

  HeifMetadata result;
  try {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return result;
    if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok)
      return result;
    heif_image_handle* raw_handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw_handle).code != heif_error_Ok ||
        !raw_handle) {
      return result;
    }
    std::unique_ptr<const heif_image_handle, HandleRelease> handle(raw_handle);

    const int count = heif_image_handle_get_number_of_metadata_blocks(handle.get(), nullptr);
    if (count <= 0) return result;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed =
        heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), nullptr, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
      const char* type = heif_image_handle_get_metadata_type(handle.get(), ids[i]);
      const char* content_type = heif_image_handle_get_metadata_content_type(handle.get(), ids[i]);
      if (result.exif.empty() && type && std::strcmp(type, "Exif") == 0) {
        result.exif = tiff_part(block(handle.get(), ids[i]));
      } else if (result.xmp.empty() && type && std::strcmp(type, "mime") == 0 && content_type &&
                 std::strcmp(content_type, "application/rdf+xml") == 0) {
        result.xmp = block(handle.get(), ids[i]);
      }
    }
  } catch (...) {
    // libheif is C underneath, but its C++ core may still throw (std::bad_alloc) on damaged files.
  }
  return result;
}

}  // namespace plimber
