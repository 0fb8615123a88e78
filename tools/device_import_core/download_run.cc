#include "download_run.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "cancellation.h"
#include "plimber/common/errors.h"
#include "plimber/engine/formatting.h"
#include "plimber/store/device_file_key.h"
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
const char* kOversizeText =
    "Телефон отдаёт для этого файла больше данных, чем сам объявил. Файл пропущен: копия была бы испорчена.";
const char* kNameTooLongText =
    "Имя файла слишком длинное для временной папки. Файл пропущен, остальные файлы скачиваются.";
const char* kTailMismatchText =
    "Недокачанная часть файла не совпала с телефоном, файл скачивается заново: ";

// A resumed file re-reads this much before its end and compares it with what the phone gives.
constexpr int64_t kTailCheck = 1 << 20;

struct PlannedFile {
  DeviceFile file;
  bool imported = false;  // in the skip manifest
};

enum class Outcome { done, failed, stopped, device_lost, restart };

class Download {
 public:
  Download(DeviceSource& source, std::string identity, const DownloadOptions& options, ProgressLines& lines,
           const std::atomic<bool>& cancel, StallWatchdog& watchdog)
      : source_(source),
        identity_(std::move(identity)),
        options_(options),
        lines_(lines),
        cancel_(cancel),
        watchdog_(watchdog) {}

  DownloadTotals totals;
  std::optional<DeviceError> lost;  // the phone-wide failure that ended the download

  bool stopping() const { return cancel_.load() || watchdog_.stalled(); }

  Outcome fetch(const PlannedFile& planned) {
    const DeviceFile& file = planned.file;
    if (planned.imported) {
      lines_.skipped_imported(file.size, file.path);
      ++totals.skipped_imported;
      return Outcome::done;
    }
    StagedFile staged(options_.output, staging_relative_path(identity_, file.path));
    std::optional<int64_t> complete = staged.final_size();
    std::optional<int64_t> partial = staged.partial_size();
    // A complete copy of another time is an edited photo of the same name and size: fetched again.
    if (complete && (file.size < 0 || *complete == file.size) && (!file.mtime || staged.final_mtime() == file.mtime)) {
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
    Outcome outcome = transfer(file, staged, resume_from);
    if (outcome == Outcome::restart) {
      lines_.text(kTailMismatchText + std::string(file.path));
      outcome = transfer(file, staged, 0);
    }
    return outcome;
  }

 private:
  // Fetches the file into its partial copy from `resume_from`, after checking the copy's last
  // MiB against the phone. Returns restart when that check fails.
  Outcome transfer(const DeviceFile& file, StagedFile& staged, int64_t resume_from) {
    if (int error = staged.open(resume_from)) {
      if (error == ENAMETOOLONG) return skip(file, kNameTooLongText);
      return write_failed(file, error);
    }
    const int64_t check_from = std::max<int64_t>(0, resume_from - kTailCheck);
    std::string tail;
    if (resume_from > 0 && !staged.read_back(check_from, resume_from - check_from, tail)) {
      staged.abandon();
      return Outcome::restart;
    }
    int64_t position = check_from;  // the phone's offset of the next byte
    int64_t next_report = resume_from + kProgressStep;
    // The size of the partial copy before the latest chunk: a read that the connection broke
    // during or after may have been reported whole, so on a failure the copy is cut back to it.
    int64_t known_whole = resume_from;
    bool mismatch = false;
    bool oversize = false;
    int write_error = 0;
    watchdog_.touch();
    try {
      source_.read_file(file.path, check_from, [&](const char* data, size_t size) {
        if (stopping()) return false;
        if (size == 0) return true;
        watchdog_.touch();
        if (position < resume_from) {
          const size_t overlap = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), resume_from - position));
          if (std::memcmp(data, tail.data() + (position - check_from), overlap) != 0) {
            mismatch = true;
            return false;
          }
          position += static_cast<int64_t>(overlap);
          data += overlap;
          size -= overlap;
          if (size == 0) return true;
        }
        if (file.size >= 0 && position + static_cast<int64_t>(size) > file.size) {
          oversize = true;
          return false;
        }
        known_whole = position;
        write_error = staged.append(data, size);
        if (write_error) return false;
        position += static_cast<int64_t>(size);
        totals.bytes += static_cast<int64_t>(size);
        if (position >= next_report) {
          lines_.file_progress(position, file.size, file.path);
          next_report = position + kProgressStep;
        }
        return true;
      });
    } catch (const DeviceError& error) {
      staged.cut_back(known_whole);
      staged.abandon();
      if (cancel_.load()) return Outcome::stopped;  // the stop signal broke the phone library's read
      fail(file, error.text + (error.detail.empty() ? "" : " (" + error.detail + ")"));
      if (error.scope == DeviceError::Scope::file) return Outcome::failed;
      lost = error;
      return Outcome::device_lost;
    }
    if (mismatch) {
      staged.abandon();
      return Outcome::restart;
    }
    if (oversize) {
      staged.discard();
      return skip(file, fmt::format("{} Объявлено байт: {}.", kOversizeText, file.size));
    }
    // No failure came after the latest chunk (the file ended, or a stop or silence ended the
    // read): it is kept, and a resume checks the copy's end against the phone again.
    if (write_error) return write_failed(file, write_error);
    if (cancel_.load()) return Outcome::stopped;
    if (watchdog_.stalled()) {
      fail(file, kStalledText);
      return Outcome::device_lost;
    }
    if (file.size >= 0 && (position != file.size || staged.written_size() != file.size)) return fail(file, kShortText);
    if (int error = staged.commit(file.mtime)) return write_failed(file, error);
    lines_.file_progress(position, file.size, file.path);
    lines_.downloaded(position, file.path);
    ++totals.downloaded;
    return Outcome::done;
  }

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

  // A file this computer can never take (the same on every run): reported, and the others go on
  // without the run counting as failed, so it does not fail every later import too.
  Outcome skip(const DeviceFile& file, const std::string& message) {
    lines_.error(file.path, message);
    return Outcome::done;
  }

  DeviceSource& source_;
  const std::string identity_;
  const DownloadOptions& options_;
  ProgressLines& lines_;
  const std::atomic<bool>& cancel_;
  StallWatchdog& watchdog_;
};

// The totals for the family, just before the DONE line the backend reads.
std::string russian_summary(const DownloadTotals& t) {
  return fmt::format(
      "Итог скачивания: найдено {}, скачано {}, уже были во временной папке {}, уже в архиве {}, с ошибкой {}; "
      "получено {}.",
      t.media, t.downloaded, t.skipped_existing, t.skipped_imported, t.failed, plimber::format_size(t.bytes));
}

}  // namespace

void report_device_error(ProgressLines& lines, const DeviceError& error) {
  lines.text(error.text);
  if (!error.detail.empty()) lines.text("Технические детали: " + error.detail);
}

std::string staging_relative_path(const std::string& identity, const std::string& device_path) {
  size_t start = device_path.find_first_not_of('/');
  std::string relative = start == std::string::npos ? "" : device_path.substr(start);
  if (identity.empty()) return relative;
  return plimber::device_staging_folder(identity) + (relative.empty() ? "" : "/" + relative);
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
  const std::string identity = source.identity();
  Download download(source, identity, options, lines, cancel, watchdog);
  if (!identity.empty()) lines.listed_device(identity);

  // The plan: every media file up to the limit of files not yet imported. The silence time-out
  // counts from the start of the listing: a phone whose folders never end must not keep it off.
  std::vector<PlannedFile> planned;
  int64_t new_files = 0;
  int64_t planned_bytes = 0;
  int64_t walk_failures = 0;
  try {
    walk_media(source, rules, options.media,
               WalkCallbacks{
                   [&](const std::string& folder) {
                     lines.scanning(folder);
                     return !download.stopping();
                   },
                   [&](const DeviceFile& file) {
                     if (download.stopping()) return false;
                     // A sidecar comes right after its photo and is no file of the limit's.
                     const bool sidecar = is_sidecar(file);
                     if (!sidecar && options.limit && new_files >= *options.limit) return false;
                     bool imported = manifest.contains(identity, file);
                     if (!imported && !sidecar) ++new_files;
                     planned.push_back(PlannedFile{file, imported});
                     planned_bytes += file.size > 0 ? file.size : 0;
                     return true;
                   },
                   [&](const std::string& path, const DeviceError& error) {
                     lines.error(path, error.text);
                     ++walk_failures;
                   },
                   [&](const std::string& path, const std::string& text) { lines.error(path, text); },
                   [&](const DeviceFile& file, const char* state) {
                     lines.listed(file.size, file.mtime, state, file.path);
                   },
               });
  } catch (const DeviceError& error) {
    report_device_error(lines, error);
    return 1;
  }
  if (cancel.load()) return kCancelledExitStatus;
  if (watchdog.stalled()) {
    lines.text(kStalledText);
    return 1;
  }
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
  lines.text(russian_summary(download.totals));
  lines.done(download.totals);
  if (download.lost) report_device_error(lines, *download.lost);
  if (watchdog.stalled()) lines.text(kStalledText);
  return download.totals.failed > 0 || device_lost || watchdog.stalled() ? 1 : 0;
}

}  // namespace device_import
