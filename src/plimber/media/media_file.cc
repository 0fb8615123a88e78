/*
 * Sorts files into photos, videos and ignorable ones by extension, and names the archive folders
 * for a dated file. Every path test goes through extension_of, which yields a lower-case extension
 * with its dot, and compares that with the tables or with literals; file contents are not read.
 * The folder names are built from created_at, which must be set before they are asked for.
 */
#include "plimber/media/media_file.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "fmt/format.h"
#include "plimber/common/text.h"

namespace plimber {

namespace {

// Entries must be lower case with the dot, or they would not match. The array size must equal the
// number of entries too: a larger one would add empty strings to the table.
constexpr std::array<std::string_view, 13> kPhotoExtensions = {".jpg",  ".jpeg", ".png", ".heic", ".heif",
                                                               ".tif",  ".tiff", ".dng", ".webp", ".gif",
                                                               ".avif", ".bmp",  ".jxl"};
// Camera raw formats (photos too), dated through exiv2 as JPEGs are.
constexpr std::array<std::string_view, 13> kVideoExtensions = {".mov", ".mp4",  ".m4v",  ".avi", ".3gp",
                                                               ".3g2", ".mts",  ".m2ts", ".mpg", ".mpeg",
                                                               ".mkv", ".webm", ".wmv"};
// ".dng" is listed with the photos instead, so is_camera_raw tests for it separately.
constexpr std::array<std::string_view, 23> kRawExtensions = {
    ".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".srw", ".orf", ".rw2", ".raf",
    ".pef", ".x3f", ".rwl", ".3fr", ".iiq", ".erf", ".mrw", ".dcr", ".kdc", ".mef", ".mos"};
// None of these appear in the media tables, so classify_file gives them no kind either.
constexpr std::array<std::string_view, 5> kIgnoredExtensions = {".aae", ".thm", ".db", ".tmp", ".plist"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view extension) {
  return std::find(table.begin(), table.end(), extension) != table.end();
}

}  // namespace

std::string extension_of(const std::filesystem::path& path) {
  // Bytes of the name, not path::extension(): ".jpg" alone must have none, and names are
  // compared in ASCII lower case only.
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension. Only the last dot counts, so "a.tar.gz"
  // gives ".gz".
  if (dot == std::string::npos || dot == 0) return "";
  return ascii_lower(std::string_view(name).substr(dot));
}

bool is_camera_raw(const std::filesystem::path& path) {
  const std::string extension = extension_of(path);
  return extension == ".dng" || contains(kRawExtensions, extension);
}

bool is_heic_path(const std::filesystem::path& path) {
  const std::string extension = extension_of(path);
  return extension == ".heic" || extension == ".heif";
}

bool is_jpeg_path(const std::filesystem::path& path) {
  const std::string extension = extension_of(path);
  return extension == ".jpg" || extension == ".jpeg";
}

bool is_quicktime_path(const std::filesystem::path& path) {
  const std::string extension = extension_of(path);
  return extension == ".mov" || extension == ".mp4" || extension == ".m4v" || extension == ".3gp" ||
         extension == ".3g2";
}

bool converted_from_heic(const std::filesystem::path& source, const std::filesystem::path& archive_file) {
  // True for "a.heic" archived as "a.jpg", but not as "a.heif", since both extensions count as
  // HEIC.
  return is_heic_path(source) && !is_heic_path(archive_file);
}

std::optional<std::string> classify_file(const std::filesystem::path& path) {
  std::string extension = extension_of(path);
  if (extension.empty()) return std::nullopt;
  // Raw files are reported as plain "photo"; callers that need the difference use is_camera_raw.
  if (contains(kPhotoExtensions, extension) || contains(kRawExtensions, extension)) return "photo";
  if (contains(kVideoExtensions, extension)) return "video";
  return std::nullopt;
}

bool should_ignore(const std::filesystem::path& path) {
  std::string extension = extension_of(path);
  // A name without an extension is not ignored.
  return !extension.empty() && contains(kIgnoredExtensions, extension);
}

const char* russian_month_name(int month) {
  static constexpr const char* kNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                           "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  // Months count from 1 and the table from 0; anything outside 1 to 12 gives "" instead of reading
  // past the table.
  if (month < 1 || month > 12) return "";
  return kNames[month - 1];
}

std::string MediaFile::year_folder() const { return fmt::format("{:04d}", created_at.year); }

// An out-of-range month would give an empty folder name.
std::string MediaFile::month_folder() const { return russian_month_name(created_at.month); }

// Zero padding makes the names sort by date as plain text: 1 May 2024 gives "2024-05-01".
std::string MediaFile::day_folder() const {
  return fmt::format("{:04d}-{:02d}-{:02d}", created_at.year, created_at.month, created_at.day);
}

}  // namespace plimber
