// Group commit: the plan items of an import are made durable and recorded in batches of up to
// kBatchItems items or about kBatchTime, instead of one flush and one transaction per file.
//
// Every batch goes through three stages:
//   open    new files sit under their hidden temporary names (copied by the caller);
//   sealed  one flush (make_durable) makes their content durable; then each file is renamed into
//           place, in plan order (a HEIC converted right after its rename);
//   placed  the next flush makes the names durable; then the batch's journal rows, duplicates
//           included, are written in one transaction and the sources of moves that had to copy
//           are deleted.
// seal() hands the sealed batch and the placed one to a step on a thread of its own: one flush (the
// content of the one, the names of the other), then the rows of the placed batch beside the renames
// of the sealed one, each on a thread (in turn for a move). Meanwhile the loop fills the next
// batch, so it neither waits for the disk nor spends its time on renames and the journal; the step
// and the loop never touch the same entries, and the journal is used by the step alone until
// finish() returns. A crash therefore leaves either a temporary file (removed by a later run), or a
// file in place whose row was never committed: the next run's collision naming finds the same
// content at its name and records it instead of copying it again.
//
// finish() makes everything added durable, placed and recorded; on a failure (or a stop) the
// caller calls it to record the items already added. A failure records the items in place before
// the failing one, drops the rest and goes on to the caller. Lines go out on the caller's thread,
// in plan order: an item's first line at once when nothing waits to be printed before it (or
// through announce()), the others once a step has recorded the item. ImportStep hooks other than
// `copied` are called on the step's threads (`renamed` and `committed` may come at the same time
// from two). Used from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "plimber/common/host.h"
#include "plimber/common/summary.h"
#include "plimber/engine/collision.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/formatting.h"
#include "plimber/engine/import_files.h"

namespace plimber {

class ImportStore;

inline constexpr size_t kBatchItems = 256;
inline constexpr std::chrono::milliseconds kBatchTime{250};

// What the batch needs to know about the run, fixed for all its batches.
struct BatchRun {
  const Host& host;
  ImportStore& store;
  std::optional<int64_t> session;
  std::string stable_type;
  bool move = false;
  bool convert = false;  // HEIC photos to JPEG
  std::filesystem::path archive_root;
  ProgressCallback progress;
  std::function<void(ImportStep)> on_step;
  int64_t new_files = 0;    // for the progress lines
  int64_t total_bytes = 0;  // of the new files
  SteadyTime start;
};

class ImportBatch {
 public:
  // `imported` is counted up as files are recorded.
  ImportBatch(const BatchRun& run, int64_t& imported);
  // Waits for a step still running; temporary copies never renamed are deleted.
  ~ImportBatch();
  ImportBatch(const ImportBatch&) = delete;
  ImportBatch& operator=(const ImportBatch&) = delete;

  // True when the open batch should be sealed before the next item.
  bool full() const;
  // The names held by files added but not yet renamed (for collision naming).
  const ClaimedNames& claimed() const { return claimed_; }

  void add_duplicate(const ImportPlanItem& item, std::string source_key);

  // For a new file whose copy takes long: everything before it is finished and shown, then its
  // "Копирую" line goes out now, while it is still being copied (add_new does not repeat it).
  void announce(const ImportPlanItem& item, const Landing& landing);

  // A new file going to `landing`. `content`: its copy under a temporary name; absent for a move
  // by rename (done when placed) and for a landing that already holds this content.
  void add_new(const ImportPlanItem& item, std::string source_key, const Landing& landing,
               std::optional<PartialFile> content);

  // Waits for the step in flight and prints its lines, then seals the open batch and starts the
  // next step. Throws Error (a failure of the step).
  void seal();
  // Everything added so far durable, placed and recorded. Throws Error.
  void finish();

 private:
  struct Entry {
    const ImportPlanItem* item = nullptr;
    std::string source_key;
    bool is_new = false;
    std::filesystem::path landing;
    bool same_content = false;          // the landing holds this content already
    std::optional<PartialFile> content;  // renamed onto the landing
    std::vector<std::string> lines;      // printed after the commit
    std::filesystem::path final_path;    // after a conversion, the JPEG
    int64_t final_size = 0;
    std::string file_name;
    bool delete_source = false;  // a move that copied: the source goes once recorded
  };
  using Entries = std::vector<Entry>;

  void add(Entry entry, std::string first_line);
  std::string new_file_line(const ImportPlanItem& item, const Landing& landing) const;
  void start_step();
  void collect();
  // On the step's thread, with sealed_, placed_ and the step_ lists its own.
  void run_step();
  void place_sealed(std::future<void>& rows);
  void record_placed();
  // Records `entries` in one transaction and releases their lines.
  void record_entries(Entries& entries);
  void place(Entry& entry);
  void convert(Entry& entry);
  void record(const Entry& entry);
  void release_lines(Entry& entry);
  void step(ImportStep step) const;
  std::string progress_line(int64_t bytes_done) const;

  const BatchRun& run_;
  int64_t& imported_;
  int64_t bytes_done_ = 0;
  Entries open_;
  // Owned by the step in flight while there is one.
  Entries sealed_, placed_;
  std::vector<std::string> step_lines_;            // to print, in plan order
  std::vector<std::filesystem::path> step_renamed_;  // landings no longer held by a copy
  ClaimedNames claimed_;
  SteadyTime opened_;
  const ImportPlanItem* announced_ = nullptr;  // its first line is out already
  // Declared last, so it is waited for before the entries it works on go.
  std::future<void> step_;
};

}  // namespace plimber
