// Group commit: the plan items of an import are made durable and recorded in batches of up to
// kBatchItems items or about kBatchTime, instead of one flush and one transaction per file.
//
// Every batch goes through three stages, and while the loop fills the next batch the flush of the
// one before it runs on another thread, so an import seldom waits for the disk:
//   open    new files sit under their hidden temporary names (copied by the caller);
//   sealed  one flush (make_durable) makes their content durable; then each file is renamed into
//           place, in plan order (a HEIC converted right after its rename);
//   placed  the next flush makes the names durable; then the batch's journal rows, duplicates
//           included, are written in one transaction, the sources of moves that had to copy are
//           deleted and the progress lines are printed in plan order.
// One flush serves two batches: the content of the one just sealed and the names of the one
// placed before it. A crash therefore leaves either a temporary file (removed by a later run), or
// a file in place whose row was never committed: the next run's collision naming finds the same
// content at its name and records it instead of copying it again.
//
// finish() makes everything added durable, placed and recorded; on a failure (or a stop) the
// caller calls it to record the items already added. A failure records the items in place before
// the failing one, drops the rest and goes on to the caller. Lines: the first line of an item that
// opens a batch is printed at once (so a long copy shows its name), the others after its commit,
// which keeps them in plan order. Used from one thread.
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
  // Waits for a flush still running; temporary copies never renamed are deleted.
  ~ImportBatch();
  ImportBatch(const ImportBatch&) = delete;
  ImportBatch& operator=(const ImportBatch&) = delete;

  // True when the open batch should be sealed before the next item.
  bool full() const;
  // The names held by files added but not yet renamed (for collision naming).
  const ClaimedNames& claimed() const { return claimed_; }

  void add_duplicate(const ImportPlanItem& item, std::string source_key);

  // A new file going to `landing`. `content`: its copy under a temporary name; absent for a move
  // by rename (done when placed) and for a landing that already holds this content.
  void add_new(const ImportPlanItem& item, std::string source_key, const Landing& landing,
               std::optional<PartialFile> content);

  // Moves every stage one step: waits for the flush in flight, records the placed batch, places
  // the sealed one, seals the open one and starts the next flush. Throws Error.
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
  void advance();
  void start_flush();
  void wait_for_flush();
  void place_sealed();
  void record_placed();
  void abandon();
  void place(Entry& entry);
  void convert(Entry& entry);
  void record(const Entry& entry);
  void print_lines(Entry& entry) const;
  void step(ImportStep step) const;
  std::string progress_line(int64_t bytes_done) const;

  const BatchRun& run_;
  int64_t& imported_;
  int64_t bytes_done_ = 0;
  Entries open_, sealed_, placed_;
  ClaimedNames claimed_;
  SteadyTime opened_;
  bool sealed_flush_ = false;  // the flush in flight covers copies of sealed_
  // Declared last, so it is waited for before the entries it reads go.
  std::future<void> flush_;
};

}  // namespace plimber
