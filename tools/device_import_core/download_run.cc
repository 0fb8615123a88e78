#include "download_run.h"

#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <vector>

#include "cancellation.h"
#include "plimber/common/errors.h"
#include "skip_manifest.h"
#include "staged_file.h"

namespace device_import {

namespace {

constexpr int64_t kProgressStep = 1 << 20;  // a FILE_PROGRESS line per MiB received

const char* kStalledText = "Телефон перестал отвечать. Переподключите его, разблокируйте и начните импорт снова.";
const char* kDiskFullText =
    "На диске не хватает места для временной папки. Освободите место (примерно столько, сколько занимают "
    "новые фото и видео на телефоне) и повторите импорт: скачанное продолжится с того же места.";
const char* kReadOnlyText = "Временная папка доступна только для чтения, скачивать в неё нельзя.";
const char* kShortText = "Телефон отдал меньше данных, чем обещал. Файл будет скачан заново при следующем импорте.";

struct PlannedFile {
  DeviceFile file;
  bool imported = false;  // in the skip manifest
};

enum class Outcome { done, failed, stopped, device_lost };

class Download {
 public:
  Download(DeviceSource& source, const DownloadOptions& options, ProgressLines& lines,
           const std::atomic<bool>& cancel, StallWatchdog& watchdog)
      : source_(source), options_(options), lines_(lines), cancel_(cancel), watchdog_(watchdog) {}

  DownloadTotals totals;
  std::optional<DeviceError> lost;  // the phone-wide failure that ended the download

  bool stopping() const { return cancel_.load() || watchdog_.stalled(); }

  Outcome fetch(const PlannedFile& planned) {
    const DeviceFile& file = planned.file;
    const std::string relative = staging_relative_path(file.path);
    if (planned.imported) {
      lines_.skipped_imported(file.size, file.path);
      ++totals.skipped_imported;
      return Outcome::done;
    }
    StagedFile staged(options_.output, relative);
    std::optional<int64_t> complete = staged.final_size();
    std::optional<int64_t> partial = staged.partial_size();
    if (complete && (file.size < 0 || *complete == file.size)) {
      lines_.skipped_existing(*complete, file.path);
      ++totals.skipped_existing;
      return Outcome::done;
    }
    int64_t resume_from = 0;
    if (complete || partial) {
      lines_.retry_incomplete(file.size, file.path);
      // A partial copy of full length is a file that arrived just before the stop: only the
      // rename is missing, and reading from its end gives nothing more.
      if (partial && source_.can_resume() && *partial > 0 && (file.size < 0 || *partial <= file.size)) {
        resume_from = *partial;
      }
    }
    lines_.started(file.size, file.path);
    if (int error = staged.open(resume_from)) return write_failed(file, error);

    int64_t received = resume_from;
    int64_t next_report = received + kProgressStep;
    int write_error = 0;
    watchdog_.touch();
    try {
      source_.read_file(file.path, resume_from, [&](const char* data, size_t size) {
        if (stopping()) return false;
        if (size == 0) return true;
        watchdog_.touch();
        write_error = staged.append(data, size);
        if (write_error) return false;
        received += static_cast<int64_t>(size);
        totals.bytes += static_cast<int64_t>(size);
        if (received >= next_report) {
          lines_.file_progress(received, file.size, file.path);
          next_report = received + kProgressStep;
        }
        return true;
      });
    } catch (const DeviceError& error) {
      staged.abandon();
      if (cancel_.load()) return Outcome::stopped;  // the stop signal broke the phone library's read
      fail(file, error.text + (error.detail.empty() ? "" : " (" + error.detail + ")"));
      if (error.scope == DeviceError::Scope::file) return Outcome::failed;
      lost = error;
      return Outcome::device_lost;
    }
    if (write_error) return write_failed(file, write_error);
    if (cancel_.load()) return Outcome::stopped;
    if (watchdog_.stalled()) {
      fail(file, kStalledText);
      return Outcome::device_lost;
    }
    if (file.size >= 0 && received != file.size) return fail(file, kShortText);
    if (int error = staged.commit(file.mtime)) return write_failed(file, error);
    lines_.file_progress(received, file.size, file.path);
    lines_.downloaded(received, file.path);
    ++totals.downloaded;
    return Outcome::done;
  }

 private:
  // A full or read-only disk fails every file after this one too: the download ends there.
  Outcome write_failed(const DeviceFile& file, int error) {
    const std::string detail = options_.output.string() + ": " + plimber::os_error_text(error);
    if (error == ENOSPC || error == EDQUOT || error == EROFS) {
      fail(file, error == EROFS ? kReadOnlyText : kDiskFullText);
      lost = DeviceError{DeviceError::Scope::device, error == EROFS ? kReadOnlyText : kDiskFullText, detail};
      return Outcome::device_lost;
    }
    return fail(file, "Не удалось записать файл во временную папку: " + plimber::os_error_text(error));
  }

  Outcome fail(const DeviceFile& file, const std::string& message) {
    lines_.error(file.path, message);
    ++totals.failed;
    return Outcome::failed;
  }

  DeviceSource& source_;
  const DownloadOptions& options_;
  ProgressLines& lines_;
  const std::atomic<bool>& cancel_;
  StallWatchdog& watchdog_;
};

}  // namespace

void report_device_error(ProgressLines& lines, const DeviceError& error) {
  lines.text(error.text);
  if (!error.detail.empty()) lines.text("Технические детали: " + error.detail);
}

std::string staging_relative_path(const std::string& device_path) {
  size_t start = device_path.find_first_not_of('/');
  return start == std::string::npos ? "" : device_path.substr(start);
}

int run_download(DeviceSource& source, const WalkRules& rules, const DownloadOptions& options, ProgressLines& lines,
                 const std::atomic<bool>& cancel) {
  SkipManifest manifest;
  if (options.skip_manifest) manifest = SkipManifest::read(*options.skip_manifest);

  StallWatchdog watchdog(std::chrono::seconds(options.timeout_seconds), cancel, [&lines](bool cancelled) {
    // The phone library is stuck in a call that the stop could not interrupt.
    if (!cancelled) lines.text(kStalledText);
    std::fflush(stdout);
    ::_exit(cancelled ? kCancelledExitStatus : 1);
  });
  Download download(source, options, lines, cancel, watchdog);

  // The plan: every media file up to the limit of files not yet imported.
  std::vector<PlannedFile> planned;
  int64_t new_files = 0;
  int64_t planned_bytes = 0;
  int64_t walk_failures = 0;
  try {
    walk_media(source, rules, options.media,
               WalkCallbacks{
                   [&](const std::string& folder) {
                     watchdog.touch();
                     lines.scanning(folder);
                   },
                   [&](const DeviceFile& file) {
                     if (download.stopping()) return false;
                     if (options.limit && new_files >= *options.limit) return false;
                     bool imported = manifest.contains(staging_relative_path(file.path), file.size);
                     if (!imported) ++new_files;
                     planned.push_back(PlannedFile{file, imported});
                     planned_bytes += file.size > 0 ? file.size : 0;
                     return true;
                   },
                   [&](const std::string& path, const DeviceError& error) {
                     lines.error(path, error.text);
                     ++walk_failures;
                   },
                   [&](const DeviceFile& file, const char* state) {
                     lines.listed(file.size, file.mtime, state, file.path);
                   },
               });
  } catch (const DeviceError& error) {
    report_device_error(lines, error);
    return 1;
  }
  if (cancel.load()) return kCancelledExitStatus;
  lines.plan(static_cast<int64_t>(planned.size()), planned_bytes);

  download.totals.media = static_cast<int64_t>(planned.size());
  download.totals.failed = walk_failures;
  bool device_lost = false;
  for (const PlannedFile& file : planned) {
    if (download.stopping()) break;
    Outcome outcome = download.fetch(file);
    if (outcome == Outcome::stopped) break;
    if (outcome == Outcome::device_lost) {
      device_lost = true;
      break;
    }
  }
  if (cancel.load()) return kCancelledExitStatus;
  lines.done(download.totals);
  if (download.lost) report_device_error(lines, *download.lost);
  if (watchdog.stalled()) lines.text(kStalledText);
  return download.totals.failed > 0 || device_lost || watchdog.stalled() ? 1 : 0;
}

}  // namespace device_import
