/*
 * Finds a MIME type by a linear search of a fixed table, with the lower-cased text after the file
 * name's last dot as the key.
 */
#include "native/asset/content_type.h"

#include <array>
#include <utility>

#include "plimber/common/text.h"

namespace sorvena {

std::string content_type_for(std::string_view file_name) {
  // Keys are in lower case because the lookup text is lowered first. The size must match the
  // number of rows: spare places would hold empty pairs, which the empty extension of "a." would
  // match.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kTypes = {{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"dng", "image/x-adobe-dng"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"mov", "video/quicktime"},
      {"webm", "video/webm"},
  }};
  size_t slash = file_name.find_last_of('/');
  // Folders are cut off first, so a dot in a folder name is not taken for an extension:
  // "v1.2/readme" has none.
  std::string_view name = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // A name whose only dot comes first, such as ".png", has no extension.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string extension = plimber::ascii_lower(name.substr(dot + 1));
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace sorvena
