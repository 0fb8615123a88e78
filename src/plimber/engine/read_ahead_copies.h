// New files copied a few ahead of the import loop, on worker threads, into hidden temporary files
// beside their planned destinations (PartialFile), not yet flushed (the import flushes a whole
// batch at once); the loop takes them in order and gives each its final name in its own turn. The workers only read sources and write temporary
// files: no source is renamed or deleted here, and nothing is recorded.
//
// Whether a job is copied ahead is decided in job order: only if the archive's volume keeps
// kRoomKeptFree bytes free beyond every earlier job not yet taken (made ahead or waiting for its
// turn), so on a nearly full disk files are copied in their turn and a
// run imports exactly what would fit one file after the other. Folders are prepared through the
// run's DayFolders. Dropping the object before every copy is taken (a stop or a failure) joins the
// workers, deletes the copies not taken and removes the folders the run made that are still empty.
//
// How far ahead: up to `window` jobs, but beyond the first kAlwaysAhead only while the copies
// waiting to be taken hold at most kBytesAhead: small files go far ahead (each costs mostly its
// folder, create and rename, which many workers overlap), large ones a few at a time.
//
// take() must be called from one thread with 0, 1, 2, ...
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plimber/engine/day_folders.h"
#include "plimber/engine/file_transfer.h"

namespace plimber {

// An import makes one job per new file: the paths are views of the plan's own strings, which
// outlive the copies (a copy of each would be a plan's worth of memory again).
struct CopyJob {
  std::string_view source;
  std::string_view destination;  // planned; its folder is created when needed
  int64_t size = 0;              // as planned
};

// Room left for the file in turn: its store writes and a converted JPEG.
inline constexpr int64_t kRoomKeptFree = 64 * 1048576;
inline constexpr size_t kAlwaysAhead = 3;
inline constexpr int64_t kBytesAhead = 64 * 1048576;

class ReadAheadCopies {
 public:
  // `volume`: a folder on the archive's volume (its free space decides what may be copied ahead).
  ReadAheadCopies(std::vector<CopyJob> jobs, const std::filesystem::path& volume, DayFolders& folders,
                  int64_t room_kept_free = kRoomKeptFree, size_t threads = 4, size_t window = 64);
  ~ReadAheadCopies();
  ReadAheadCopies(const ReadAheadCopies&) = delete;
  ReadAheadCopies& operator=(const ReadAheadCopies&) = delete;

  // Job n's content, permission bits and times in a temporary file in its folder (prepared
  // here if need be), not yet flushed. Throws Error naming the file and the system error.
  PartialFile take(size_t n);
  // Waits up to `timeout` for job n (the next to take) to be copied; true when take(n) will not
  // wait for a copy made ahead.
  bool ready_within(size_t n, std::chrono::milliseconds timeout);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace plimber
