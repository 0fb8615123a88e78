#include "plimber/engine/import_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <unordered_map>

#include "plimber/common/errors.h"
#include "plimber/common/file_handle.h"
#include "plimber/common/paths.h"
#include "plimber/common/text.h"
#include "plimber/engine/collision.h"
#include "plimber/engine/content_hash.h"
#include "plimber/engine/damaged_copies.h"
#include "plimber/engine/day_folders.h"
#include "plimber/engine/file_error.h"
#include "plimber/engine/file_transfer.h"
#include "plimber/engine/formatting.h"
#include "plimber/engine/import_batch.h"
#include "plimber/engine/largest_first.h"
#include "plimber/engine/ordered_prefetch.h"
#include "plimber/engine/read_ahead_copies.h"
#include "plimber/engine/source_key.h"
#include "plimber/engine/source_walk.h"
#include "plimber/engine/item_landing.h"
#include "plimber/engine/trusted_copies.h"
#include "plimber/media/capture_date.h"
#include "plimber/media/content_identifier.h"
#include "plimber/media/media_item.h"
#include "plimber/media/sidecar_files.h"
#include "plimber/store/device_file_key.h"
#include "plimber/store/damage_marks.h"
#include "plimber/store/import_store.h"
#include "plimber/store/undo_journal.h"

namespace plimber {

namespace fs = std::filesystem;

namespace {

constexpr int kReportEvery = 25;
// Why a companion is left out with its photo.
constexpr const char* kWithItsPhoto = "не удалось прочитать фото, с которым он идёт";
constexpr std::chrono::milliseconds kLongCopy{1000};

// Files are read and hashed on every core ahead of the loop that decides about them; the loop
// keeps every progress line, stop check and store lookup in plan order.
size_t reader_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores, 1, 16);
}

void report(const PlanOptions& options, const std::string& line) {
  if (options.progress) options.progress(line);
}

void check_stop(const StopCheck& stop_check) {
  if (stop_check && stop_check()) throw ImportCancelled();
}

// "~" expanded, absolute, links followed, no trailing separator.
fs::path resolved(const fs::path& path) { return resolve_archive_path(path); }

// The volume a path lies on (its folder's for a path that does not exist yet); 0 if unknown.
dev_t device_of(const fs::path& path) {
  struct stat st;
  for (fs::path p = path; !p.empty(); p = p.parent_path()) {
    if (::stat(p.c_str(), &st) == 0) return st.st_dev;
    if (p == p.parent_path()) break;
  }
  return 0;
}

bool is_link(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct Dated {
  CaptureDate date;
  int64_t size = 0;
  std::string sha256;  // up to hashed_with_dates
  std::string error;   // the file could not be read
};

// Refuses a source that is the archive or lies inside it: an import from there would record
// archive files as their own sources, and an undo of it would delete them.
void check_source_outside_archive(const fs::path& source_root, const fs::path& archive_root) {
  if (is_same_or_inside(source_root, archive_root))
    throw Error("Папка источника находится внутри архива: " + printable_path(source_root));
}

// The archive folder, when it exists, so a walk of a source holding it leaves it out.
std::optional<FolderIdentity> folder_identity(const fs::path& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderIdentity{st.st_dev, st.st_ino};
}

// Why a file could not be read: a file error's part after its empty line (the cause and the
// system's text), any other message whole.
std::string unreadable_reason(const std::string& message) {
  const size_t gap = message.find("\n\n");
  return gap == std::string::npos ? message : message.substr(gap + 2);
}

// The file name a source key holds ("IMG_0001.MOV" of "/dcim/100apple/img_0001.mov|1696" and of
// a phone's "@UDID|/DCIM/100APPLE/IMG_0001.MOV|1696|1700000000"), and the key prefix its folder
// and stem share with the other files of its item.
struct KeyStem {
  std::string name, prefix;
};
std::optional<KeyStem> key_stem(const std::string& key) {
  const std::optional<DeviceFileKey> device = parse_device_file_key(key);
  std::string path = device ? device->device_path : key.substr(0, key.rfind('|'));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || (!device && key.find('|') == std::string::npos)) return std::nullopt;
  KeyStem stem{path.substr(slash + 1), ""};
  const std::string_view shared = item_stem(stem.name);
  if (shared.size() == stem.name.size()) return std::nullopt;
  const std::string folder_and_stem = path.substr(0, slash + 1) + std::string(shared) + ".";
  if (device) {
    // The device key's own spelling, without its size ("|0").
    stem.prefix = device_file_key_prefix(device->identity, folder_and_stem, 0);
    stem.prefix.resize(stem.prefix.size() - 2);
  } else {
    stem.prefix = folder_and_stem;
  }
  return stem;
}

// A clip or raw file alone in this run whose photo an earlier run of the same source brought is
// that photo's companion (a phone's second download skips the photo the journal knows): it goes
// beside the photo under its archive stem. True when it does. A folder's keys are relative to
// the folder imported, so any other folder with the same names has them too: there the photo
// must have come from this file's own folder.
bool join_archived_photo(ImportStore& store, const std::string& type, const std::string& key, ImportPlanItem& item) {
  const std::optional<KeyStem> own_key = key_stem(key);
  if (!own_key) return false;
  const bool device = parse_device_file_key(key).has_value();
  const std::string stem = to_lower_unicode(item_stem(own_key->name));
  const std::string own_folder = path_text(fs::path(item.media.path).parent_path());
  for (const ImportStore::KeyedFile& file : store.files_with_key_prefix(type, own_key->prefix)) {
    const std::optional<KeyStem> other = key_stem(file.key);
    if (!other || item_name_kind(other->name) != ItemNameKind::photo || to_lower_unicode(item_stem(other->name)) != stem)
      continue;
    if (!device && path_text(fs::path(file.source_path).parent_path()) != own_folder) continue;
    struct stat st;
    if (::stat(file.archived_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const fs::path archived(file.archived_path);
    const std::string own = fs::path(item.destination).filename().native();
    item.destination = (archived.parent_path() / (std::string(item_stem(archived.filename().native())) +
                                                  own.substr(item_stem(own).size())))
                           .native();
    item.item_fingerprint = file.fingerprint;
    return true;
  }
  return false;
}

// A good copy takes the place of the damaged one the archive check found: that one is set aside.
void set_aside_what_it_replaces(const fs::path& archive_root, const ImportPlanItem& item) {
  if (item.replaces.empty() || !entry_exists(item.replaces)) return;
  set_aside_damaged(archive_root, item.replaces);
  clear_damage_mark(archive_root, item.replaces);
}

// A clip or raw file that joined no photo, here or in an earlier run: it must not land beside a
// photo of its name (another phone's IMG_0001.HEIC beside this IMG_0001.MOV reads as a pair).
bool keeps_apart_from_photos(const ImportPlanItem& item) {
  return item.role == ItemRole::primary && item.item_files == 1 && item.item_fingerprint.empty() &&
         (item.media.kind == "video" || is_camera_raw(item.media.path));
}

// Whether the file at this plan index is named with its item (item_destinations) rather than alone.
bool landed_as_item(const ImportPlanItem& item) {
  return item.role != ItemRole::primary || item.item_files > 1 || keeps_apart_from_photos(item);
}

// One number for every new file of the item starting at `first` (its duplicates keep their
// places); entries for duplicates are left empty.
std::vector<Landing> item_destinations(const std::vector<ImportPlanItem>& items, size_t first, bool convert,
                                       const fs::path& archive_root, DayFolders& folders, ImportBatch& batch) {
  const size_t count = items[first].item_files;
  std::vector<ItemFileToLand> files;
  for (size_t i = first; i < first + count; ++i) {
    const ImportPlanItem& item = items[i];
    if (item.status != "new") continue;
    folders.prepare(fs::path(item.destination).parent_path());
    set_aside_what_it_replaces(archive_root, item);
    files.push_back(ItemFileToLand{item.destination, item.media.size, item.sha256,
                                   convert && item.media.kind == "photo" && is_heic_path(item.destination),
                                   count == 1 && keeps_apart_from_photos(item)});
  }
  auto chosen = choose_item_destinations(files, batch.claimed());
  for (const Landing& landing : chosen) {
    if (landing.same_content && batch.claimed().count(landing.path)) {
      // A twin of this batch is not in place yet: let it land, then name the item.
      batch.finish();
      chosen = choose_item_destinations(files, batch.claimed());
      break;
    }
  }
  std::vector<Landing> landings(count);
  size_t next = 0;
  for (size_t i = first; i < first + count; ++i)
    if (items[i].status == "new") landings[i - first] = std::move(chosen[next++]);
  return landings;
}

}  // namespace

std::string engine_source_type(const std::string& source_type) {
  if (source_type.empty()) return "folder";
  return stable_source_type(source_type);
}

namespace {

// A new companion of a photo the archive already holds goes beside that photo, under its archive
// stem: "IMG_0101_1.jpg" in the archive takes "IMG_0101.MOV" as "IMG_0101_1.MOV". Where the
// journal's file is gone, the companion keeps its planned place.
void beside_archived_primary(ImportStore& store, const ImportPlanItem& primary, ImportPlanItem& companion) {
  const std::optional<RecordedCopy> recorded = store.recorded_copy(primary.fingerprint);
  if (!recorded) return;
  struct stat st;
  if (::stat(recorded->dest_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const fs::path archived_path(recorded->dest_path);
  const std::string archived_name = archived_path.filename().native();
  const std::string name = fs::path(companion.destination).filename().native();
  const std::string tail = name.substr(item_stem(name).size());
  companion.destination = (archived_path.parent_path() / (std::string(item_stem(archived_name)) + tail)).native();
}

ImportPlan plan_with_store(const Host& host, const fs::path& source_root, const fs::path& archive_root,
                           const PlanOptions& options, ImportStore& store) {
  const std::string& filter = options.media_filter;
  if (filter != "all" && filter != "photo" && filter != "video")
    throw Error("Unknown media_filter: " + filter);

  report(options, "Сканирую папку: " + printable_path(source_root));
  SourceListing listing = list_source_tree(source_root, folder_identity(archive_root));
  std::vector<TreeEntry> entries = std::move(listing.entries);
  std::vector<UnreadableEntry> unreadable;
  for (UnreadableEntry& folder : listing.unreadable) {
    report(options, "Не удалось открыть папку, пропускаю: " + printable_path(folder.path) + " (" +
                        folder.reason + ")");
    unreadable.push_back(std::move(folder));
  }

  // Which entries are media, and which travel together as an item, is decided by name alone, so
  // their dates can be read ahead.
  enum class Role { skip, ignored, media };
  std::vector<Role> roles(entries.size(), Role::skip);
  // Sidecars are found among the names the walk listed: no file is looked for on its own.
  SidecarFiles sidecars;
  // The candidates of each folder, in walk order, for the item rule.
  std::unordered_map<std::string, std::vector<size_t>> folder_files;
  std::vector<std::string> folder_order;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].is_file) continue;
    const std::string_view whole = entries[i].path;
    const size_t slash = whole.rfind('/');
    const std::string_view name = whole.substr(slash + 1);
    if (is_skip_manifest_name(name) || is_partial_name(name)) continue;
    roles[i] = Role::ignored;
    if (is_sidecar_name(name)) sidecars.add(whole);
    if (item_name_kind(name) == ItemNameKind::other) continue;
    auto [it, added] = folder_files.try_emplace(std::string(whole.substr(0, slash)));
    if (added) folder_order.push_back(it->first);
    it->second.push_back(i);
  }
  // Each item's files follow each other in the plan, its primary first, at the primary's place.
  struct Member {
    size_t entry = 0;
    ItemRole role = ItemRole::primary;
  };
  std::vector<std::vector<Member>> item_at(entries.size());
  for (const std::string& folder : folder_order) {
    const std::vector<size_t>& indices = folder_files[folder];
    std::vector<std::string_view> names;
    names.reserve(indices.size());
    for (size_t i : indices) names.push_back(std::string_view(entries[i].path).substr(folder.size() + 1));
    const ContentIdentifier identifier = [&](size_t k) { return content_identifier(entries[indices[k]].path); };
    for (const MediaItem& item : group_items(names, identifier)) {
      const size_t primary = indices[item.primary()];
      const std::string kind = *classify_file(entries[primary].path);
      // The filter asks for photos or videos: an item goes whole, by what its primary is.
      if (filter != "all" && kind != filter) continue;
      if (kind == "video") start_loading_video_reader(host, entries[primary].path);
      for (const ItemFile& file : item.files) item_at[primary].push_back(Member{indices[file.index], file.role});
    }
  }
  folder_files.clear();
  std::vector<Member> members;
  for (size_t i = 0; i < entries.size(); ++i)
    for (const Member& member : item_at[i]) {
      roles[member.entry] = Role::media;
      members.push_back(member);
    }
  std::vector<std::vector<Member>>().swap(item_at);

  ImportSummary summary;
  for (size_t i = 0; i < entries.size(); ++i) {
    check_stop(options.stop_check);
    if (roles[i] == Role::skip) continue;
    ++summary.total_seen;
    if (roles[i] == Role::ignored) ++summary.ignored;
  }

  // The macOS chain runs outside tools and may build the date helper: one file at a time there.
  const size_t date_threads = host.os == Os::linux ? reader_threads() : 0;
  // The plan's items are made here, one per readable media file (its sha256 empty where it is
  // not hashed yet), and completed in place below: no second list of 50,000 files.
  ImportPlan plan;
  std::vector<ImportPlanItem>& items = plan.items;
  items.reserve(members.size());
  // The files too large to hash with their dates, hashed from the moment they are dated, the
  // largest first, and taken back in plan order by the duplicate check below. A few hash while
  // the dates are read, so the readers find the long videos soon; then every core.
  LargestFirst<std::string, ContentHash> late_hashes(
      date_threads == 0 ? reader_threads() : std::max<size_t>(1, reader_threads() / 4),
      [](const std::string& path) { return hash_file(path); });
  {
    // A wide window: a slot is a few dozen bytes, and the photos after the first video are dated
    // while that video waits for its reader to load. A companion takes its primary's date, so
    // only primaries are dated.
    OrderedPrefetch<Dated> dates(members.size(), date_threads, 1024, [&](size_t n) {
      const fs::path path(entries[members[n].entry].path);
      Dated dated;
      try {
        dated.size = file_size_of(path);
        if (members[n].role == ItemRole::primary) dated.date = media_created_at(host, path, &sidecars);
        if (dated.size <= options.hashed_with_dates) dated.sha256 = hash_file(path).sha256;
      } catch (const Error& failure) {
        dated.error = unreadable_reason(failure.what());
      }
      return dated;
    });
    size_t current_primary = 0;
    bool item_dropped = false;
    for (size_t n = 0; n < members.size(); ++n) {
      check_stop(options.stop_check);
      Dated dated = dates.take(n);
      const Member& member = members[n];
      // An unreadable photo takes its item with it: its clip has no day of its own.
      if (member.role == ItemRole::primary)
        item_dropped = !dated.error.empty();
      else if (item_dropped && dated.error.empty())
        dated.error = kWithItsPhoto;
      if (!dated.error.empty()) {
        report(options, "Не удалось прочитать файл, пропускаю: " + printable_path(entries[member.entry].path) +
                            " (" + dated.error + ")");
        unreadable.push_back({std::move(entries[member.entry].path), std::move(dated.error)});
        continue;
      }
      std::string path = std::move(entries[member.entry].path);
      std::string kind = member.role == ItemRole::sidecar ? "sidecar" : *classify_file(path);
      ImportPlanItem& item = items.emplace_back();
      if (member.role == ItemRole::primary) {
        current_primary = items.size() - 1;
        item.media = MediaFile{std::move(path), std::move(kind), dated.size, dated.date.time, dated.date.label};
      } else {
        const MediaFile& primary = items[current_primary].media;
        item.media = MediaFile{std::move(path), std::move(kind), dated.size, primary.created_at, primary.date_source};
      }
      item.sha256 = std::move(dated.sha256);
      item.role = member.role;
      if (item.sha256.empty()) late_hashes.add(item.media.path, item.media.size);
      if (items.size() % kReportEvery == 0)
        report(options, "Найдено медиа-файлов: " + std::to_string(items.size()));
    }
  }
  late_hashes.widen(reader_threads());
  // The listing is no longer needed: free it before the hashes add their part.
  std::vector<TreeEntry>().swap(entries);
  const size_t listed = items.size();
  int64_t media_count = static_cast<int64_t>(listed);
  report(options, "Сканирование готово: файлов " + std::to_string(summary.total_seen) + ", медиа " +
                      std::to_string(media_count) + ", пропущено " + std::to_string(summary.ignored) +
                      ". Проверяю дубликаты...");

  {
    size_t next_hash = 0;
    // A content met earlier in this plan is a duplicate of that file, as one the store knows:
    // its fingerprint (a view of the plan item's own) names the plan item.
    std::unordered_map<std::string_view, size_t> planned;
    planned.reserve(listed);
    size_t item_primary = 0;  // the plan index of the current item's primary
    bool item_dropped = false;
    TrustedCopies trusted(store, archive_root);
    size_t kept = 0;  // items[0 .. kept-1] are the plan so far
    for (size_t n = 0; n < listed; ++n) {
      check_stop(options.stop_check);
      ImportPlanItem& item = items[n];
      std::string error;
      if (item.sha256.empty()) {
        try {
          item.sha256 = late_hashes.take(next_hash++).sha256;
        } catch (const Error& failure) {
          error = unreadable_reason(failure.what());
        }
      }
      // An unreadable photo takes its item with it: its clip has no day of its own.
      if (item.role == ItemRole::primary)
        item_dropped = !error.empty();
      else if (item_dropped && error.empty())
        error = kWithItsPhoto;
      const MediaFile& media = item.media;
      if (!error.empty()) {
        report(options, "Не удалось прочитать файл, пропускаю: " + printable_path(media.path) + " (" + error + ")");
        unreadable.push_back({std::move(item.media.path), std::move(error)});
        --media_count;
        continue;
      }
      item.fingerprint = make_fingerprint(media.size, item.sha256);
      const auto earlier = planned.find(item.fingerprint);
      const bool first_here = earlier == planned.end();
      const CopyTrust trust = first_here ? trusted.check(item.fingerprint)
                                         : CopyTrust{CopyState::trusted, items[earlier->second].destination};
      item.status = trust.state == CopyState::trusted ? "duplicate" : "new";
      if (item.status == "duplicate") ++summary.duplicates;
      if (item.status == "new" && media.date_source == kModificationTimeLabel) ++summary.undated;
      item.destination = (archive_root / media.year_folder() / media.month_folder() / media.day_folder() /
                          archive_file_name(fs::path(media.path).filename().native()))
                             .native();
      // The good copy takes the damaged one's place; a missing one comes back to its day folder.
      if (trust.state == CopyState::damaged) item.destination = item.replaces = trust.path;
      // A duplicate names the file that holds its content, which may have another name or day.
      if (item.status == "duplicate" && !trust.path.empty()) item.destination = trust.path;
      if (item.role == ItemRole::primary)
        item_primary = kept;
      else
        ++items[item_primary].item_files;
      if (kept != n) items[kept] = std::move(item);
      if (first_here) planned.emplace(items[kept].fingerprint, kept);
      ++kept;
      const size_t number = n + 1;
      if (number % kReportEvery == 0 || number == listed)
        report(options, "Проверяю дубликаты: " + std::to_string(number) + "/" + std::to_string(listed));
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
  }
  // Each file names its item once the item's readable files are known; a new companion of a photo
  // the archive holds goes beside it.
  for (size_t first = 0; first < plan.items.size(); first += plan.items[first].item_files) {
    const ImportPlanItem& primary = plan.items[first];
    if (primary.item_files == 1) continue;
    for (size_t i = first; i < first + primary.item_files; ++i) {
      ImportPlanItem& file = plan.items[i];
      file.item_fingerprint = primary.fingerprint;
      if (i > first && file.status == "new" && primary.status == "duplicate")
        beside_archived_primary(store, primary, file);
    }
  }
  summary.media_found = media_count;
  summary.new_files = media_count - summary.duplicates;
  report(options, "План готов: фото и видео " + std::to_string(media_count) + ", новых " +
                      std::to_string(summary.new_files) + ", дубликатов " +
                      std::to_string(summary.duplicates) + ".");
  plan.summary = summary;
  std::sort(unreadable.begin(), unreadable.end(), [](const UnreadableEntry& a, const UnreadableEntry& b) {
    return path_order_less(a.path, b.path);
  });
  plan.unreadable = std::move(unreadable);
  return plan;
}

}  // namespace

ImportPlan build_plan(const Host& host, const fs::path& source, const fs::path& archive,
                      const PlanOptions& options) {
  const fs::path archive_root = resolved(archive);
  check_source_outside_archive(resolved(source), archive_root);
  ImportStore store(archive_root);
  return plan_with_store(host, resolved(source), archive_root, options, store);
}

ImportResult import_files(const Host& host, const fs::path& source, const fs::path& archive,
                          const ImportOptions& options) {
  const fs::path source_root = resolved(source);
  const fs::path archive_root = resolved(archive);
  const PlanOptions plan_options{options.media_filter, options.progress, options.stop_check};
  check_source_outside_archive(source_root, archive_root);
  // The journal is never written through a link either.
  refuse_linked_folder(archive_root / ".plimber");

  // One connection for the whole run: the schema is looked at once.
  ImportStore store(archive_root);
  std::optional<int64_t> session = options.session_id;
  const bool own_session = !session.has_value();
  if (own_session) {
    session = store.create_session(options.source_type, path_text(source_root), path_text(archive_root),
                                   options.staging_path ? path_text(*options.staging_path) : "");
    // Noted beside the session, so an undo of this import knows whether to put files back.
    record_import_move(archive_root, *session, options.move);
  }
  const bool finish = own_session && options.finish_session;

  ImportSummary summary;
  try {
    if (options.conversion_mode != "original" && options.conversion_mode != "heic_jpeg")
      throw Error("Unknown conversion_mode: " + options.conversion_mode);

    ImportPlan plan = plan_with_store(host, source_root, archive_root, plan_options, store);
    summary = plan.summary;
    // A phone's staging folder holds our own downloads, removed once the import is done: a file
    // there that cannot be read fails the run, which keeps the folder, instead of being skipped.
    if (!plan.unreadable.empty() && engine_source_type(options.source_type) != "folder")
      throw Error("Не удалось прочитать файл: " + printable_path(plan.unreadable.front().path) + "\n\n" +
                  plan.unreadable.front().reason);

    int64_t total_bytes = 0;
    for (const ImportPlanItem& item : plan.items)
      if (item.status == "new") total_bytes += item.media.size;
    const SteadyTime start = std::chrono::steady_clock::now();
    report(plan_options,
           "К импорту: " + std::to_string(summary.new_files) + " файлов, " + format_size(total_bytes) + ".");

    const std::string stable_type = engine_source_type(options.source_type);
    SourceKeys source_keys(stable_type, source_root, options.staging_path);
    // Before any batch: the journal is the batches' alone once they run.
    for (ImportPlanItem& item : plan.items)
      if (item.role == ItemRole::primary && item.item_files == 1 && item.status == "new" &&
          (item.media.kind == "video" || is_camera_raw(item.media.path)))
        join_archived_photo(store, stable_type, source_keys.key(item.media.path, item.media.size), item);
    // Made, or cleared of a killed run's leftovers, the first time only.
    DayFolders folders(archive_root);

    // Files whose data must be written (every new one when copying; moves across volumes) are
    // copied a few ahead of this loop; each still gets its name, record and progress line in plan
    // order, and a source is deleted only once its file is recorded.
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> copy_slot(plan.items.size(), kNone);
    std::vector<CopyJob> copy_jobs;
    const dev_t archive_device = device_of(archive_root);
    for (size_t i = 0; i < plan.items.size(); ++i) {
      const ImportPlanItem& item = plan.items[i];
      if (item.status != "new") continue;
      if (options.move && !is_link(item.media.path) && device_of(item.media.path) == archive_device) continue;
      copy_slot[i] = copy_jobs.size();
      copy_jobs.push_back(CopyJob{item.media.path, item.destination, item.media.size});
    }
    ReadAheadCopies copies(std::move(copy_jobs), archive_root, folders);

    const BatchRun run{host,
                       store,
                       session,
                       stable_type,
                       options.move,
                       options.conversion_mode == "heic_jpeg",
                       archive_root,
                       options.progress,
                       options.on_step,
                       summary.new_files,
                       total_bytes,
                       start};
    ImportBatch batch(run, summary.imported);
    try {
      // The landings of the current item's new files, by plan index.
      std::vector<Landing> item_landings;
      size_t item_start = 0;
      for (size_t index = 0; index < plan.items.size(); ++index) {
        const ImportPlanItem& item = plan.items[index];
        // A batch never ends inside an item, so a crash finds every file of it named alike.
        if (item.role == ItemRole::primary && batch.full()) batch.seal();
        check_stop(options.stop_check);
        const MediaFile& media = item.media;
        if (item.role == ItemRole::primary && landed_as_item(item)) {
          item_start = index;
          item_landings = item_destinations(plan.items, index, run.convert, archive_root, folders, batch);
        }
        std::string key = source_keys.key(media.path, media.size);
        if (item.status == "duplicate") {
          batch.add_duplicate(item, std::move(key));
          continue;
        }

        Landing landing;
        if (landed_as_item(item)) {
          landing = item_landings[index - item_start];
        } else {
          folders.prepare(fs::path(item.destination).parent_path());
          set_aside_what_it_replaces(archive_root, item);
          landing = choose_destination(item.destination, media.size, item.sha256, batch.claimed());
          if (landing.same_content && batch.claimed().count(landing.path)) {
            // Its twin of this batch is not in place yet: let it land, then name this one.
            batch.finish();
            landing = choose_destination(item.destination, media.size, item.sha256, batch.claimed());
          }
        }
        std::optional<PartialFile> content;
        if (copy_slot[index] != kNone) {
          // A copy still running after a moment is a long one: its name is shown while it runs.
          if (!copies.ready_within(copy_slot[index], kLongCopy)) batch.announce(item, landing);
          content.emplace(copies.take(copy_slot[index]));
        }
        batch.add_new(item, std::move(key), landing, std::move(content));
      }
      batch.finish();
    } catch (...) {
      // What is already copied or in place is recorded before the failure (or stop) goes on;
      // a second failure there does not hide the first.
      try {
        batch.finish();
      } catch (const std::exception&) {
      }
      throw;
    }
    if (finish)
      store.finish_session(
          *session, "completed", summary,
          plan.unreadable.empty()
              ? ""
              : "Не удалось прочитать: " + std::to_string(plan.unreadable.size()) + ", они пропущены.");
    return ImportResult{std::move(plan.items), summary, std::move(plan.unreadable)};
  } catch (const std::exception& failure) {
    if (finish) {
      const bool stopped = dynamic_cast<const ImportCancelled*>(&failure) != nullptr;
      // The run's own failure matters more than one to record it, which is dropped.
      try {
        store.finish_session(*session, stopped ? "stopped" : "error", summary, failure.what());
      } catch (const std::exception&) {
      }
    }
    throw;
  }
}

}  // namespace plimber
