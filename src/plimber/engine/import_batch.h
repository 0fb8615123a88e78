// Group commit: the plan items of an import are made durable and recorded in batches of up to
// kBatchItems items or about kBatchTime, instead of one flush and one transaction per file.
//
// For each batch, in this order:
//   1. every new file's content sits under its hidden temporary name (copied by the caller);
//   2. one flush makes all of it durable (flush_batch), then each file is renamed into place, in
//      plan order (a HEIC converted right after its rename);
//   3. the folders that received (or lost) a name are flushed, then the batch's journal rows,
//      duplicates included, are written in one transaction;
//   4. the sources of moves that had to copy are deleted, and the progress lines are printed in
//      plan order.
// A crash therefore leaves either a temporary file (removed by a later run), or a file in place
// whose row was never committed: the next run's collision naming finds the same content at its
// name and records it instead of copying it again.
//
// finish() on a failure (or a stop) records the items that are in place before it ends; a
// failure inside finish() records the items before the failing one and rethrows. Lines: the
// first line of an item that opens a batch is printed at once (so a long copy shows its name),
// the others after the commit, which keeps them in plan order. Single-threaded.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

  // True when the next item should wait for a new batch.
  bool full() const;
  // The names held by files of this batch not yet renamed (for collision naming).
  const ClaimedNames& claimed() const { return claimed_; }

  void add_duplicate(const ImportPlanItem& item, std::string source_key);

  // A new file going to `landing`. `content`: its copy under a temporary name; absent for a move
  // by rename (done in finish) and for a landing that already holds this content.
  void add_new(const ImportPlanItem& item, std::string source_key, const Landing& landing,
               std::optional<PartialFile> content);

  // Steps 2-4 for everything added since the last call. Throws Error (the batch is then empty).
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

  void add(Entry entry, std::string first_line);
  void place(Entry& entry);
  void convert(Entry& entry);
  void record(const Entry& entry);
  void step(ImportStep step) const;
  std::string progress_line(int64_t bytes_done) const;

  const BatchRun& run_;
  int64_t& imported_;
  int64_t bytes_done_ = 0;
  std::vector<Entry> entries_;
  ClaimedNames claimed_;
  SteadyTime opened_;
};

}  // namespace plimber
