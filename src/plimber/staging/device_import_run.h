// The one run every phone import follows: choose (or resume) a staging folder, create the
// session, let the variant's helper download into the folder, move the new media into the archive
// with the import engine, clean up and finish the session. A variant (iPhone or Android, macOS or
// Windows) supplies only its checks, its download command and its texts, as a DeviceVariant
// started from its row (device_variant_rows.h).
//
// Session rules: once the session exists and the download has started, the session is finished
// exactly once: "completed"; "stopped" with "Импорт остановлен пользователем." on a cancel; or
// "error" with the failure's text; always with the current summary and the staging path. A failed
// download first rescues what arrived (partial import) and keeps the staging folder for the next
// run; a failed run whose staging folder holds no downloaded file removes the folder. Runs on the
// caller's thread; progress lines arrive on it, in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plimber/common/host.h"
#include "plimber/common/summary.h"
#include "plimber/runner/command_runner.h"  // the variant rows run and word commands
#include "plimber/staging/staging_layout.h"

namespace plimber {

struct DeviceImportRequest {
  std::filesystem::path archive;                    // as the user gave it ("~" and links allowed)
  std::optional<int64_t> limit;                     // for testing: at most this many files
  std::string media_filter = "all";                 // "all", "photo" or "video"
  std::string conversion_mode = "original";         // "original" or "heic_jpeg"
  ProgressCallback progress;                        // optional
  const std::atomic<bool>* cancel_event = nullptr;  // optional, owned by the caller
  bool full_check = false;                          // no skip manifest (Windows, Linux)
};

// What the variant's download step gets.
struct DownloadRequest {
  const Host& host;
  const DeviceImportRequest& request;
  std::filesystem::path archive;  // resolved
  std::filesystem::path staging;
  std::optional<std::filesystem::path> skip_manifest;  // written already, when present

  // Streams `command` with the run's progress callback and cancel flag, under the host's rules
  // and environment (an empty Host::env means this process's environment).
  CommandResult stream(const Command& command, std::optional<int> idle_timeout_seconds = {}) const;
  // Reports one line when the run has a progress callback.
  void report(const std::string& line) const;
  bool cancelled() const { return request.cancel_event && request.cancel_event->load(); }
};

enum class ResumeMessageTest {
  any_entry,  // the staging folder has any entry
  has_files,  // folder_has_files (the folder may already hold the skip manifest)
};

struct DeviceVariant {
  StagingRoot staging_root = StagingRoot::iphone;
  std::string session_source_type;  // "iphone", "android", "iphone_windows", "android_windows"
  std::string session_source_path;  // "iPhone", "Android MTP", "Android PTP", "Apple iPhone"
  std::string stable_source_type;   // "iphone" or "android": partial import and skip manifest
  // File name of the skip manifest written into the staging folder unless full check.
  std::optional<std::string> skip_manifest;
  ResumeMessageTest resume_message_test = ResumeMessageTest::any_entry;
  // A download that brought no media because the helper left the phone's media out as already
  // imported (SKIPPED_IMPORTED) ends as a completed run with nothing new, not as the no-media
  // failure; whatever else lay in the staging folder is removed with it.
  bool nothing_new_is_success = false;
  // After a failed download the skip manifest is removed: the next run writes its own, and a
  // folder that holds nothing else is never resumed, so a manifest of a large journal would only
  // pile up in the temporary directory.
  bool drop_manifest_after_failure = false;
  // The manifest is the escaped one our own helpers read (device file keys of the contents the
  // journal still lists), not the plain key list of the Windows scripts.
  bool device_manifest = false;

  // Platform and helper checks; throws the variant's failure. Optional.
  std::function<void()> check_preconditions;
  // Lines reported after the staging line, given the number of known keys written to the skip
  // manifest (0 without one). Optional.
  std::function<std::vector<std::string>(size_t known_count)> search_lines;
  // Runs the helper (normally through DownloadRequest::stream) and returns its result.
  std::function<CommandResult(const DownloadRequest&)> download;
  // The failure text of a download that did not exit with 0, given the partial import's summary.
  std::function<std::string(const CommandResult&, const ImportSummary& partial)> download_failure_text;
  // Shown, followed by the helper output and a sample of the staging files, when a download
  // brought no media at all.
  std::string no_media_text;
  // Throws the variant's failure type with this text (if it returns, plimber::Error is thrown).
  std::function<void(const std::string& text)> raise;
};

struct DeviceImportOutcome {
  std::string output;  // the helper's whole output, trimmed
  ImportSummary summary;
};

DeviceImportOutcome run_device_import(const Host& host, const DeviceVariant& variant,
                                      const DeviceImportRequest& request);

// Search lines for a variant with a skip manifest: "Уже в журнале <phone>: N файлов." when the
// manifest holds N > 0 keys, then `lines`.
std::function<std::vector<std::string>(size_t known_count)> search_lines_after_known(
    std::string phone, std::vector<std::string> lines);

// The block a download failure text carries when the partial import found media:
// "\n\nЧастично разложено:\n" + summary_text; else empty.
std::string partial_result_block(const ImportSummary& partial);

// The regular files below `folder` (skip manifests included) as relative paths, sorted by text,
// at most `limit` of them.
std::vector<std::string> staging_file_sample(const std::filesystem::path& folder, size_t limit = 30);

}  // namespace plimber
