/*
 * Computes the staging paths of device downloads from the host's temporary directory, the kind of
 * phone and the archive path. new_staging_folder joins the three parts: staging_root picks the
 * root, archive_key names the archive and staging_time_stamp names the run.
 */
#include "plimber/staging/staging_layout.h"

#include <fmt/core.h>

#include <ctime>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/content_hash.h"

namespace plimber {

std::filesystem::path iphone_staging_root(const Host& host) {
  return host.temp_dir / "plimber" / "iphone-staging";
}

std::filesystem::path android_staging_root(const Host& host) {
  return host.temp_dir / "sorvena" / "android-staging";
}

std::filesystem::path staging_root(const Host& host, StagingRoot root) {
  return root == StagingRoot::iphone ? iphone_staging_root(host) : android_staging_root(host);
}

std::filesystem::path old_iphone_staging_root(const std::filesystem::path& archive) {
  return archive / ".plimber" / "iphone-staging";
}

std::string archive_key(const std::filesystem::path& archive) {
  // Resolving comes before hashing, or two spellings of one folder would get two keys and a later
  // run would look in the wrong place.
  return sha256_hex(resolve_archive_path(archive).native()).substr(0, 16);
}

std::string staging_time_stamp(const LocalTime& t) {
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::filesystem::path new_staging_folder(const Host& host, StagingRoot root,
                                         const std::filesystem::path& archive) {
  // The stamp counts whole seconds, so two calls within one second give the same path.
  return staging_root(host, root) / archive_key(archive) /
         staging_time_stamp(local_time_from_epoch(static_cast<int64_t>(std::time(nullptr))));
}

}  // namespace plimber
