// The import engine: plans a folder (walk, classify, date, hash, mark what the archive already
// holds) and imports it into the archive layout archive / year / Russian month / YYYY-MM-DD / name,
// recording every file in the archive's store and reporting Russian progress lines.
//
// Single-threaded from the caller's view: progress lines arrive on the calling thread, in order.
// The stop check is asked before each listed entry, before each media file's duplicate check and
// before each plan item; a stop never interrupts a file being copied or converted. It may be answered
// from another thread (through a flag the caller owns).
//
// Failures are plimber::Error with ready-to-show Russian text (ImportCancelled for a stop).
// A new file is written under a hidden temporary name in its day folder and renamed into place
// when complete, so an interrupted run never leaves a partial file under a media name; files are
// flushed, renamed and recorded in batches (import_batch.h), the store rows only after the
// renames. A file found at its name (or an earlier collision name) with the same content is
// recorded, never copied again. The store is opened once per run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plimber/common/host.h"
#include "plimber/common/summary.h"
#include "plimber/engine/source_walk.h"
#include "plimber/media/media_file.h"
#include "plimber/media/media_item.h"

namespace plimber {

struct ImportPlanItem {
  MediaFile media;
  std::string destination;            // planned archive path (a plain string, as MediaFile::path)
  std::string sha256;                 // 64 lower-case hex digits
  std::string fingerprint;            // "<size>:<sha256>"
  std::string status;                 // "new" or "duplicate"
  // Its part of its item (media_item.h): an item's files follow each other in the plan, the
  // primary first; a companion's day is its primary's.
  ItemRole role = ItemRole::primary;
  size_t item_files = 1;              // on a primary: the files of its item
  std::string item_fingerprint;       // the primary's fingerprint; empty for an item of one file
  // A content the journal knows whose archive copy the archive check found damaged: that copy,
  // set aside into ".plimber/damaged/" before this file takes its place (the destination).
  std::string replaces;
};

struct ImportPlan {
  std::vector<ImportPlanItem> items;  // plan order
  ImportSummary summary;              // imported is 0
  // Photos and videos that could not be read, and folders that could not be opened, in path
  // order: left out of the plan (seen, not counted as media), each announced by a progress line.
  std::vector<UnreadableEntry> unreadable;
};

// Files up to this size (messenger pictures, screenshots, thumbnails) are hashed by the worker
// that reads their date, in the same pass: another pass would cost a second open of each of
// them. Larger ones are hashed on workers of their own, the largest first, as soon as they are
// dated: hashed in their turn, a long video found near the end would be hashed on one core while
// the others wait, and a folder of 2 MB photos would be dated no faster than it is hashed.
inline constexpr int64_t kHashedWithDates = 1048576;

struct PlanOptions {
  std::string media_filter = "all";  // "all", "photo" or "video"
  ProgressCallback progress;         // optional
  StopCheck stop_check;              // optional
  int64_t hashed_with_dates = kHashedWithDates;
};

// Walks `source` (every entry at any depth, sorted component by component by byte order; an
// archive folder inside it left out), dates and hashes every photo and video, and marks as
// "duplicate" those whose fingerprint the store of `archive` knows or an earlier file of the same
// plan has. Creates the store if missing. Throws Error "Папка источника находится внутри архива:
// …" when the source is the archive or lies inside it, before anything is made.
ImportPlan build_plan(const Host& host, const std::filesystem::path& source,
                      const std::filesystem::path& archive, const PlanOptions& options = {});

// The moments of an import at which a crash leaves the most behind; tests end the process there.
enum class ImportStep {
  copied,     // a new file's content is complete under its temporary name
  flushed,    // a batch's copies are durable, none renamed yet
  renamed,    // one more file of the batch is at its final name, its row not yet committed
  committed,  // a batch's rows are committed
};

struct ImportOptions {
  bool move = false;
  std::string media_filter = "all";
  std::string conversion_mode = "original";  // "original" or "heic_jpeg"
  ProgressCallback progress;
  StopCheck stop_check;
  std::string source_type = "folder";  // "folder", "iphone", "iphone_windows", "android", ...
  // A session created by the caller; when absent the engine creates its own.
  std::optional<int64_t> session_id;
  std::optional<std::filesystem::path> staging_path;
  // Finish the engine's own session at the end ("completed", "stopped" or "error"). A session
  // given by the caller is never finished here.
  bool finish_session = true;
  // Called at each ImportStep (optional).
  std::function<void(ImportStep)> on_step;
};

struct ImportResult {
  std::vector<ImportPlanItem> items;  // as planned, statuses unchanged
  ImportSummary summary;              // the plan's counters with imported set
  std::vector<UnreadableEntry> unreadable;  // as planned; the session notes how many
};

// Plans `source` and copies (or moves) every new file into `archive` (the source checked as for
// build_plan); the caller holds the archive's writer lock (archive_lock.h) for the whole call. A
// file of a folder import that cannot be read is left where it is and listed; the run goes on. A
// device import's (its staging folder's) fails the run before anything is copied. On failure the
// engine's
// own session is finished as "stopped" or "error" and the failure goes on to the caller; files
// already imported stay imported and recorded.
ImportResult import_files(const Host& host, const std::filesystem::path& source,
                          const std::filesystem::path& archive, const ImportOptions& options = {});

// The engine's stable source type: "iphone..." -> "iphone", "android..." -> "android",
// "" -> "folder", anything else unchanged.
std::string engine_source_type(const std::string& source_type);

}  // namespace plimber
