#include "plimber/engine/import_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/heic_to_jpeg.h"
#include "plimber/media/media_file.h"
#include "plimber/store/import_store.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

// The same file under two names (a source inside the archive, already at its place).
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string shown_name(const fs::path& path) { return printable_path(path.filename()); }

}  // namespace

ImportBatch::ImportBatch(const BatchRun& run, int64_t& imported) : run_(run), imported_(imported) {}

ImportBatch::~ImportBatch() {
  if (step_.valid()) step_.wait();
}

bool ImportBatch::full() const {
  return !open_.empty() &&
         (open_.size() >= kBatchItems || std::chrono::steady_clock::now() - opened_ >= kBatchTime);
}

void ImportBatch::step(ImportStep point) const {
  if (run_.on_step) run_.on_step(point);
}

void ImportBatch::add_duplicate(const ImportPlanItem& item, std::string source_key) {
  Entry entry;
  entry.item = &item;
  entry.source_key = std::move(source_key);
  add(std::move(entry), "Пропускаю дубликат: " + shown_name(item.media.path));
}

void ImportBatch::announce(const ImportPlanItem& item, const Landing& landing) {
  finish();
  if (run_.progress) run_.progress(new_file_line(item, landing));
  announced_ = &item;
}

std::string ImportBatch::new_file_line(const ImportPlanItem& item, const Landing& landing) const {
  return std::string(run_.move ? "Перемещаю" : "Копирую") + ": " + shown_name(item.media.path) + " -> " +
         printable_path(landing.path.parent_path());
}

void ImportBatch::add(Entry entry, std::string first_line) {
  if (open_.empty()) opened_ = std::chrono::steady_clock::now();
  if (entry.item == announced_) {
    announced_ = nullptr;
  } else if (open_.empty() && sealed_.empty() && placed_.empty() && !step_.valid()) {
    // Nothing waits to be printed before it, so its line may go at once.
    if (run_.progress) run_.progress(first_line);
  } else {
    entry.lines.push_back(std::move(first_line));
  }
  open_.push_back(std::move(entry));
}

void ImportBatch::add_new(const ImportPlanItem& item, std::string source_key, const Landing& landing,
                          std::optional<PartialFile> content) {
  Entry entry;
  entry.item = &item;
  entry.source_key = std::move(source_key);
  entry.is_new = true;
  entry.landing = landing.path;
  entry.same_content = landing.same_content;
  if (!landing.same_content && content) entry.content.emplace(std::move(*content));
  if (!landing.same_content) claimed_.emplace(landing.path, item.sha256);
  const bool copied = entry.content.has_value();
  std::string line = new_file_line(item, landing);
  add(std::move(entry), std::move(line));
  if (copied) step(ImportStep::copied);
}

// The file at its final name: renamed from its temporary copy, moved from the source by rename,
// or found there already.
void ImportBatch::place(Entry& entry) {
  const MediaFile& media = entry.item->media;
  if (entry.content) {
    entry.content->commit_as(entry.landing, false);
    entry.content.reset();
    entry.delete_source = run_.move;
  } else if (entry.same_content) {
    entry.delete_source = run_.move && !same_file(media.path, entry.landing);
  } else {
    move_into_place(media.path, entry.landing, false);
    // Renamed from a card or a private folder, it keeps no bits of its own there.
    give_normal_mode(entry.landing);
  }
  entry.final_path = entry.landing;
  entry.final_size = media.size;
  entry.file_name = path_text(fs::path(media.path).filename());
}

void ImportBatch::convert(Entry& entry) {
  if (!run_.convert || entry.item->media.kind != "photo" || !is_heic_path(entry.final_path)) return;
  entry.lines.push_back("Конвертирую HEIC в JPG: " + shown_name(entry.final_path));
  if (auto jpeg = convert_heic_to_jpeg(run_.host, entry.final_path)) {
    entry.final_path = *jpeg;
    entry.final_size = file_size_of(entry.final_path);
    entry.file_name = path_text(entry.final_path.filename());
    entry.lines.push_back("Готов JPG: " + shown_name(entry.final_path));
  } else {
    entry.lines.push_back("Не удалось конвертировать HEIC, оставляю оригинал: " + shown_name(entry.final_path));
  }
}

void ImportBatch::record(const Entry& entry) {
  const ImportPlanItem& item = *entry.item;
  const MediaFile& media = item.media;
  const std::string source_path = path_text(media.path);
  const std::string source_name = path_text(fs::path(media.path).filename());
  if (!entry.is_new) {
    run_.store.attach_source_key(item.fingerprint, run_.stable_type, entry.source_key, source_path);
    if (run_.session)
      run_.store.record_session_file(*run_.session, source_path, path_text(item.destination), source_name,
                                     media.kind, "duplicate", media.created_at.text(), media.date_source,
                                     media.size, item.sha256, item.item_fingerprint);
    return;
  }
  const std::string final_path = path_text(entry.final_path);
  run_.store.record(item.fingerprint, source_path, final_path, entry.final_size, item.sha256, run_.stable_type,
                    entry.source_key, item.item_fingerprint);
  if (run_.session)
    run_.store.record_session_file(*run_.session, source_path, final_path, entry.file_name, media.kind,
                                   "imported", media.created_at.text(), media.date_source, entry.final_size,
                                   item.sha256, item.item_fingerprint);
}

std::string ImportBatch::progress_line(int64_t bytes_done) const {
  return "Прогресс: " + std::to_string(imported_) + "/" + std::to_string(run_.new_files) + " файлов, " +
         progress_percent(bytes_done, run_.total_bytes) + ", " + format_size(bytes_done) + " из " +
         format_size(run_.total_bytes) + ", скорость " +
         format_size(speed_bytes_per_second(bytes_done, run_.start)) + "/с, осталось " +
         format_eta(bytes_done, run_.total_bytes, run_.start) + ".";
}

void ImportBatch::finish() {
  do {
    seal();
  } while (step_.valid());
}

void ImportBatch::seal() {
  collect();
  sealed_ = std::exchange(open_, {});
  start_step();
}

void ImportBatch::start_step() {
  if (sealed_.empty() && placed_.empty()) return;
  try {
    step_ = std::async(std::launch::async, [this] { run_step(); });
  } catch (const std::system_error&) {
    // No thread to spare: the step runs here.
    std::promise<void> done;
    try {
      run_step();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
    step_ = done.get_future();
  }
}

void ImportBatch::collect() {
  if (!step_.valid()) return;
  std::exception_ptr failure;
  try {
    step_.get();
  } catch (...) {
    failure = std::current_exception();
  }
  if (run_.progress)
    for (const std::string& line : step_lines_) run_.progress(line);
  step_lines_.clear();
  for (const fs::path& landing : step_renamed_) claimed_.erase(landing);
  step_renamed_.clear();
  if (failure) {
    // What is not recorded yet is dropped. Files already at their names stay for the next run's
    // reconciliation; temporary copies are deleted with their entries.
    placed_.clear();
    sealed_.clear();
    open_.clear();
    claimed_.clear();
    std::rethrow_exception(failure);
  }
}

void ImportBatch::run_step() {
  std::vector<PartialFile*> copies;
  for (Entry& entry : sealed_)
    if (entry.content) copies.push_back(&*entry.content);
  std::set<fs::path> folders;
  for (const Entry& entry : placed_) {
    if (!entry.is_new) continue;
    folders.insert(entry.final_path.parent_path());
    if (run_.move) folders.insert(fs::path(entry.item->media.path).parent_path());
  }
  try {
    make_durable(copies, folders, run_.archive_root);
  } catch (...) {
    // Nothing more is recorded; the first file waiting is the one the error most likely names.
    for (Entries* stage : {&placed_, &sealed_}) {
      if (stage->empty()) continue;
      release_lines(stage->front());
      break;
    }
    throw;
  }
  if (!copies.empty()) step(ImportStep::flushed);
  // The placed batch's rows and the sealed batch's renames share no entry and no resource (the
  // journal is the rows' alone): they run side by side, unless files are moved, where a rename
  // takes the source away and so waits, as a copy's delete does, for the rows before it.
  Entries recording = std::exchange(placed_, {});
  std::future<void> rows;
  if (!recording.empty() && !sealed_.empty() && !run_.move) {
    try {
      rows = std::async(std::launch::async, [this, &recording] { record_entries(recording); });
    } catch (const std::system_error&) {
      // No thread to spare: one after the other.
    }
  }
  if (!rows.valid()) record_entries(recording);
  place_sealed(rows);
}

// Renamed in plan order; a failure leaves the entries before it placed and recorded, and names
// the file in its lines. `rows`: the earlier batch's rows still being written, waited for before
// anything of this batch is recorded (and at the end).
void ImportBatch::place_sealed(std::future<void>& rows) {
  size_t placed = 0;
  try {
    for (; placed < sealed_.size(); ++placed) {
      Entry& entry = sealed_[placed];
      if (entry.is_new) {
        place(entry);
        step_renamed_.push_back(entry.landing);
        step(ImportStep::renamed);
        convert(entry);
      }
      placed_.push_back(std::move(entry));
    }
    sealed_.clear();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    Entry failed = std::move(sealed_[placed]);
    sealed_.clear();
    // The earlier batch's failure comes first: after it nothing more is recorded.
    if (rows.valid()) rows.get();
    // The files already placed are recorded once their names are durable; a second failure on
    // the way does not hide the first.
    try {
      std::set<fs::path> folders;
      for (const Entry& entry : placed_)
        if (entry.is_new) folders.insert(entry.final_path.parent_path());
      make_durable({}, folders, run_.archive_root);
      record_placed();
      release_lines(failed);
    } catch (const std::exception&) {
    }
    std::rethrow_exception(failure);
  }
  if (rows.valid()) rows.get();
}

void ImportBatch::record_placed() {
  if (placed_.empty()) return;
  Entries entries = std::exchange(placed_, {});
  record_entries(entries);
}

void ImportBatch::record_entries(Entries& entries) {
  std::exception_ptr failure;
  size_t recorded = 0;
  try {
    try {
      ImportStore::Batch transaction(run_.store);
      for (const Entry& entry : entries) record(entry);
      transaction.commit();
      recorded = entries.size();
    } catch (const StoreError&) {
      // One refused row must not cost the others: each on its own, up to the one that fails.
      for (; recorded < entries.size(); ++recorded) {
        ImportStore::Batch transaction(run_.store);
        record(entries[recorded]);
        transaction.commit();
      }
    }
    step(ImportStep::committed);
  } catch (...) {
    failure = std::current_exception();
  }

  // The lines of the entry that failed go too: they name the file the error is about.
  for (size_t i = 0; i < entries.size() && i <= recorded; ++i) {
    Entry& entry = entries[i];
    if (i < recorded && entry.is_new) {
      ++imported_;
      bytes_done_ += entry.item->media.size;
      entry.lines.push_back(progress_line(bytes_done_));
    }
    release_lines(entry);
  }
  // A move that had to copy deletes its source last, once the file is in the archive and
  // recorded: a failure before that leaves the source where it was.
  for (size_t i = 0; i < recorded; ++i) {
    const fs::path source = entries[i].item->media.path;
    if (entries[i].delete_source && ::unlink(source.c_str()) != 0 && !failure)
      failure = std::make_exception_ptr(
          file_error("Файл скопирован в архив, но не удалось удалить исходный файл", source, errno));
  }
  if (failure) std::rethrow_exception(failure);
}

void ImportBatch::release_lines(Entry& entry) {
  for (std::string& line : entry.lines) step_lines_.push_back(std::move(line));
  entry.lines.clear();
}

}  // namespace plimber
