#include "plimber/staging/device_import_run.h"

#include <algorithm>

#include "plimber/common/errors.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/import_files.h"
#include "plimber/staging/device_listing.h"
#include "plimber/staging/partial_import.h"
#include "plimber/staging/staging_resume.h"
#include "plimber/store/archive_lock.h"
#include "plimber/store/import_store.h"
#include "plimber/store/source_listings.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSampleSize = 30;

// The archive is locked for the journal's first steps and for the engine, never for the download:
// a phone's download of hours does not keep other writers out.
constexpr std::string_view kActivity = "импорт с телефона";

[[noreturn]] void raise_variant(const DeviceVariant& variant, const std::string& text) {
  if (variant.raise) variant.raise(text);
  throw Error(text);
}

void remove_staging(const fs::path& staging) {
  std::error_code ec;
  fs::remove_all(staging, ec);
}

// Finishing after a failure must not hide that failure: a store error here is dropped. A staging
// folder without a downloaded file (nothing came, or everything was rescued) would only pile up
// in the temporary directory; one with partial downloads stays for the next run to continue.
void finish_after_failure(const fs::path& archive, int64_t session_id, const std::string& status,
                          const ImportSummary& summary, const std::string& text, const fs::path& staging) {
  try {
    ImportStore store(archive);
    store.finish_session(session_id, status, summary, text, path_text(staging));
  } catch (const std::exception&) {
  }
  if (!folder_has_files(staging)) remove_staging(staging);
}

std::string no_media_detail(const std::string& output, const std::vector<std::string>& sample) {
  std::string detail = trim(output);
  if (!sample.empty()) {
    detail += "\n\nФайлы во временной папке:\n";
    for (size_t i = 0; i < sample.size(); ++i) {
      if (i) detail += '\n';
      detail += sample[i];
    }
  }
  return detail;
}

// Whether the helper left out at least one file as imported before: a line starts with
// "SKIPPED_IMPORTED:".
bool reports_skipped_imported(std::string_view output) {
  return starts_with(output, "SKIPPED_IMPORTED:") ||
         output.find("\nSKIPPED_IMPORTED:") != std::string_view::npos;
}

}  // namespace

CommandResult DownloadRequest::stream(const Command& command, std::optional<int> idle_timeout_seconds) const {
  StreamingCommandOptions options;
  // The phone's listing is for the journal, not for the user.
  if (request.progress)
    options.progress = [progress = request.progress](const std::string& line) {
      if (!is_listing_line(line)) progress(line);
    };
  options.cancel_event = request.cancel_event;
  options.idle_timeout_seconds = idle_timeout_seconds;
  options.os = host.os;
  if (!host.env.empty()) options.env = host.env;
  return run_streaming_command(command, options);
}

void DownloadRequest::report(const std::string& line) const {
  if (request.progress) request.progress(line);
}

std::function<std::vector<std::string>(size_t)> search_lines_after_known(std::string phone,
                                                                         std::vector<std::string> lines) {
  return [phone = std::move(phone), lines = std::move(lines)](size_t known) {
    std::vector<std::string> all;
    if (known > 0) all.push_back("Уже в журнале " + phone + ": " + std::to_string(known) + " файлов.");
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
  };
}

std::string partial_result_block(const ImportSummary& partial) {
  if (partial.media_found <= 0) return {};
  return "\n\nЧастично разложено:\n" + summary_text(partial);
}

std::vector<std::string> staging_file_sample(const fs::path& folder, size_t limit) {
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec)) files.push_back(path_text(it->path().lexically_relative(folder)));
  }
  std::sort(files.begin(), files.end());
  if (files.size() > limit) files.resize(limit);
  return files;
}

DeviceImportOutcome run_device_import(const Host& host, const DeviceVariant& variant,
                                      const DeviceImportRequest& request) {
  auto report = [&](const std::string& line) {
    if (request.progress) request.progress(line);
  };

  if (variant.check_preconditions) variant.check_preconditions();
  const fs::path archive = resolve_archive_path(request.archive);
  const fs::path staging = prepare_staging_folder(host, variant.staging_root, archive);
  std::optional<fs::path> manifest;
  if (variant.skip_manifest && !request.full_check) manifest = staging / *variant.skip_manifest;
  ImportSummary current;

  size_t known_count = 0;
  int64_t session_id = 0;
  {
    const ArchiveWriterLock lock = ArchiveWriterLock::acquire(archive, kActivity);
    ImportStore store(archive);
    if (manifest)
      known_count = variant.device_manifest
                        ? store.write_device_skip_manifest(variant.stable_source_type, *manifest)
                        : store.write_source_skip_manifest(variant.stable_source_type, *manifest, host.line_end());
    session_id = store.create_session(variant.session_source_type, variant.session_source_path,
                                      path_text(archive), path_text(staging));
  }

  if (request.progress) {
    const bool resumed = variant.resume_message_test == ResumeMessageTest::any_entry
                             ? folder_has_entries(staging)
                             : folder_has_files(staging);
    report((resumed ? "Продолжаю с временной папки: " : "Временная папка: ") + printable_path(staging));
    if (variant.search_lines)
      for (const auto& line : variant.search_lines(known_count)) report(line);
  }

  std::string output;
  try {
    CommandResult download = variant.download(DownloadRequest{host, request, archive, staging, manifest});
    // What the phone held, for the receipt of this run; never part of what the user reads.
    const std::vector<ListedSourceFile> listing = device_listing(download.output);
    download.output = without_listing_lines(download.output);
    // The helper, stopped with the backend's process group, may end before the runner sees the
    // flag: a stop, not a failed download.
    if (download.exit_code != 0 && request.cancel_event && request.cancel_event->load()) throw ImportCancelled();
    if (download.exit_code != 0) {
      const ArchiveWriterLock lock = ArchiveWriterLock::acquire(archive, kActivity);
      if (!listing.empty()) record_source_listing(archive, session_id, listing);
      current = import_partial(host, staging, archive, request.media_filter, request.conversion_mode,
                               session_id, variant.stable_source_type);
      if (manifest && variant.drop_manifest_after_failure) {
        std::error_code ec;
        fs::remove(*manifest, ec);
      }
      raise_variant(variant, variant.download_failure_text(download, current));
    }

    report("Раскладываю скачанные файлы по архиву...");
    const ArchiveWriterLock lock = ArchiveWriterLock::acquire(archive, kActivity);
    ImportOptions options;
    options.move = true;
    options.media_filter = request.media_filter;
    options.conversion_mode = request.conversion_mode;
    options.progress = request.progress;
    if (request.cancel_event) {
      const std::atomic<bool>* flag = request.cancel_event;
      options.stop_check = [flag] { return flag->load(); };
    }
    options.source_type = variant.session_source_type;
    options.session_id = session_id;
    options.staging_path = staging;
    options.finish_session = false;
    if (!listing.empty()) record_source_listing(archive, session_id, listing);
    current = import_files(host, staging, archive, options).summary;

    if (current.media_found == 0) {
      // Everything the helper saw is in the journal already: nothing new, not a failure.
      if (variant.nothing_new_is_success && reports_skipped_imported(download.output)) {
        report("Новых фото и видео на телефоне нет: всё уже в архиве.");
      } else {
        const auto sample = staging_file_sample(staging, kSampleSize);
        remove_staging(staging);
        raise_variant(variant, variant.no_media_text + "\n" + no_media_detail(download.output, sample));
      }
    }

    remove_staging(staging);
    remove_folders_without_downloads(host, variant.staging_root, archive);
    ImportStore store(archive);
    store.finish_session(session_id, "completed", current, "", path_text(staging));
    output = trim(download.output);
  } catch (const ImportCancelled& e) {
    finish_after_failure(archive, session_id, "stopped", current, e.what(), staging);
    throw;
  } catch (const std::exception& e) {
    finish_after_failure(archive, session_id, "error", current, e.what(), staging);
    throw;
  }

  // After the session is finished: a failure from here on must not finish it a second time.
  report("Временная папка очищена.");
  return DeviceImportOutcome{std::move(output), current};
}

}  // namespace plimber
