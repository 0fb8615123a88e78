// Media classification and the MediaFile record: what a file is (photo, video, ignored) and
// where its capture time puts it in the archive (year / Russian month / day).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "plimber/media/local_time.h"

namespace plimber {

// "photo" (JPEG, PNG, HEIC/HEIF, TIFF, DNG, WebP, GIF, AVIF, BMP, JPEG XL and 23 camera raw
// formats), "video" (QuickTime/MP4, 3GP, AVI, MTS/M2TS, MPG, MKV, WebM, WMV), or nothing: by the extension,
// compared in lower case. A name without a dot, or whose only dot is its first character, has no extension.
std::optional<std::string> classify_file(const std::filesystem::path& path);

// True when the extension is in the ignored table (.aae, .thm, .db, .tmp, .plist).
bool should_ignore(const std::filesystem::path& path);

// The extension as defined above, lower-cased, with its dot ("" when none).
std::string extension_of(const std::filesystem::path& path);

// True for a camera raw file: one of the 23 raw formats or a DNG (any case).
bool is_camera_raw(const std::filesystem::path& path);

// True for a ".heic" or ".heif" extension (any case).
bool is_heic_path(const std::filesystem::path& path);

// True for a ".jpg" or ".jpeg" extension (any case).
bool is_jpeg_path(const std::filesystem::path& path);

// True for the QuickTime family read from its boxes (quicktime_keys.h): ".mov", ".mp4", ".m4v",
// ".3gp", ".3g2" (any case).
bool is_quicktime_path(const std::filesystem::path& path);

// True when an archive file came from its source through the import's HEIC to JPEG conversion:
// the source is a HEIC and the archive file is not. Its journal rows then hold the HEIC's hash.
bool converted_from_heic(const std::filesystem::path& source, const std::filesystem::path& archive_file);

struct MediaFile {
  // Absolute, as its bytes. A plain string: a std::filesystem::path also keeps every component
  // apart, which costs a plan of 50,000 files tens of megabytes.
  std::string path;
  std::string kind;            // "photo" or "video"
  int64_t size = 0;
  LocalTime created_at;
  std::string date_source;

  std::string year_folder() const;   // "2024"
  std::string month_folder() const;  // "Май"
  std::string day_folder() const;    // "2024-05-01"
};

// The Russian month name, capitalised, nominative: 1 "Январь" ... 12 "Декабрь".
const char* russian_month_name(int month);

}  // namespace plimber
