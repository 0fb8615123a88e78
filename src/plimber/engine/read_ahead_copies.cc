#include "plimber/common/file_handle.h"
#include "plimber/engine/read_ahead_copies.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "plimber/engine/ordered_prefetch.h"

namespace plimber {

namespace fs = std::filesystem;

struct ReadAheadCopies::State {
  std::vector<CopyJob> jobs;
  fs::path volume;
  DayFolders& folders;
  int64_t room_kept_free = 0;

  std::mutex mutex;
  std::condition_variable turn;
  size_t decided = 0;                  // jobs 0 .. decided-1 know whether they are copied ahead
  int64_t reserved = 0;                // bytes of decided jobs not yet taken
  size_t taken = 0;                    // jobs whose room is given back
  size_t handed = 0;                   // consumer only: copies taken
  bool closing = false;                // dropped: nothing more is copied ahead

  std::optional<OrderedPrefetch<std::optional<PartialFile>>> prefetch;

  // In job order, so a later job never takes the room an earlier one needs in its turn. Waits
  // while the copies not yet taken hold kBytesAhead, unless the job is among the next few.
  bool decide(size_t n) {
    const int64_t size = std::max<int64_t>(jobs[n].size, 0);
    std::unique_lock lock(mutex);
    turn.wait(lock, [&] {
      return closing || (decided == n && (n < taken + kAlwaysAhead || reserved + size <= kBytesAhead));
    });
    if (closing) return false;
    bool ahead = false;
    struct statvfs volume_info;
    if (::statvfs(volume.c_str(), &volume_info) == 0) {
      const auto free_bytes = static_cast<int64_t>(std::min<unsigned long long>(
          static_cast<unsigned long long>(volume_info.f_bavail) * volume_info.f_frsize,
          static_cast<unsigned long long>(INT64_MAX / 2)));
      ahead = free_bytes - reserved >= size + room_kept_free;
    }
    reserved += size;
    ++decided;
    lock.unlock();
    turn.notify_all();
    return ahead;
  }

  void release(size_t n) {
    {
      std::lock_guard lock(mutex);
      reserved -= std::max<int64_t>(jobs[n].size, 0);
      ++taken;
    }
    turn.notify_all();
  }

  PartialFile copy_now(const CopyJob& job) {
    folders.prepare(fs::path(job.destination).parent_path());
    return copy_to_partial(fs::path(job.source), fs::path(job.destination));
  }

  std::optional<PartialFile> copy_ahead(size_t n) {
    if (!decide(n)) return std::nullopt;
    return copy_now(jobs[n]);
  }
};

ReadAheadCopies::ReadAheadCopies(std::vector<CopyJob> jobs, const fs::path& volume, DayFolders& folders,
                                 int64_t room_kept_free, size_t threads, size_t window)
    : state_(new State{std::move(jobs), volume, folders, room_kept_free}) {
  state_->prefetch.emplace(state_->jobs.size(), threads, window,
                           [state = state_.get()](size_t n) { return state->copy_ahead(n); });
}

ReadAheadCopies::~ReadAheadCopies() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
  }
  state_->turn.notify_all();
  // Joins the workers; the copies not taken delete their temporary files.
  state_->prefetch.reset();
  if (state_->handed != state_->jobs.size()) state_->folders.remove_empty_created();
}

bool ReadAheadCopies::ready_within(size_t n, std::chrono::milliseconds timeout) {
  return state_->prefetch->ready_within(n, timeout);
}

PartialFile ReadAheadCopies::take(size_t n) {
  State& state = *state_;
  // The job's room is given back once its bytes are on disk, or when it failed.
  struct Release {
    State& state;
    size_t n;
    ~Release() { state.release(n); }
  } release{state, n};
  std::optional<PartialFile> ahead = state.prefetch->take(n);
  PartialFile file = ahead ? std::move(*ahead) : state.copy_now(state.jobs[n]);
  ++state.handed;
  return file;
}

}  // namespace plimber
