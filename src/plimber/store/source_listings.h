// What a phone or card held when it was imported: every file its helper listed, with the path,
// size and time the device gave and what became of it in that run. The receipt reads it to tell,
// file by file, what may be deleted from the device. Written once per run by the device import,
// under the archive's writer lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plimber {

// What the run did with a listed file.
namespace listed_outcome {
inline constexpr const char* downloaded = "downloaded";      // in the staging folder, imported from there
inline constexpr const char* known = "known";                // left on the device as already imported
inline constexpr const char* failed = "failed";              // the download failed
inline constexpr const char* media_choice = "media_choice";  // a photo or video the media choice left out
inline constexpr const char* not_media = "not_media";        // not a photo or video
inline constexpr const char* not_fetched = "not_fetched";    // listed, never downloaded (a stop, a limit)
}  // namespace listed_outcome

struct ListedSourceFile {
  std::string path;  // the device's path
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch, as the device gave it
  std::string outcome;
  std::string detail;  // the helper's message for a failure
  std::string device;  // the phone's identity (UDID, serial) when it names itself, else empty
};

// Replaces the listing of a session with `files`, in one transaction. Throws StoreError.
void record_source_listing(const std::filesystem::path& archive, int64_t session,
                           const std::vector<ListedSourceFile>& files);

// The listing of a session in the order recorded; empty without one (a folder session).
std::vector<ListedSourceFile> read_source_listing(const std::filesystem::path& archive, int64_t session);

}  // namespace plimber
