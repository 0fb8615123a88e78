// Where device downloads wait before they are imported: the staging layout in the temporary
// directory. Binding for the desktop shell's listing and for clear-staging:
//
//   temp dir / "plimber" / "iphone-staging"  / archive key / YYYYMMDD-HHMMSS / <helper's files>
//   temp dir / "sorvena" / "android-staging" / archive key / YYYYMMDD-HHMMSS / <helper's files>
//
// Pure path arithmetic: nothing here creates or reads folders, except that resolving an archive
// path follows the symbolic links that exist. Thread-safe.
#pragma once

#include <filesystem>
#include <string>

#include "plimber/common/host.h"
#include "plimber/media/local_time.h"

namespace plimber {

enum class StagingRoot { iphone, android };

std::filesystem::path iphone_staging_root(const Host& host);
std::filesystem::path android_staging_root(const Host& host);
std::filesystem::path staging_root(const Host& host, StagingRoot root);
// Where iPhone downloads waited before they moved to the temporary directory: archive /
// ".plimber" / "iphone-staging" (still listed and cleared).
std::filesystem::path old_iphone_staging_root(const std::filesystem::path& archive);

// One key per archive folder, the same for every spelling of it ("~", links, relative): the first
// 16 lower-case hex digits of the SHA-256 of the text of resolve_archive_path (common/paths.h).
std::string archive_key(const std::filesystem::path& archive);

// "YYYYMMDD-HHMMSS".
std::string staging_time_stamp(const LocalTime& time);

// root / archive key / time stamp of now (local time); not created.
std::filesystem::path new_staging_folder(const Host& host, StagingRoot root,
                                         const std::filesystem::path& archive);
inline std::filesystem::path android_staging_folder(const Host& host, const std::filesystem::path& archive) {
  return new_staging_folder(host, StagingRoot::android, archive);
}

// The skip manifests that the device runs write into their staging folders.
inline constexpr const char* IPHONE_SKIP_MANIFEST = ".nolika-known-iphone.txt";
inline constexpr const char* ANDROID_SKIP_MANIFEST = ".nolika-known-android.txt";

}  // namespace plimber
