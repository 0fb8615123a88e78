/*
 * Detects and opens a phone over libmtp, then answers listings, lookups and reads by path. MTP
 * addresses objects by number, so listings fill objects_ with path-to-id records and the other
 * calls resolve their paths through that map, listing parent folders when a path is not known yet.
 * open() has to seed the storage folders first, because that climb ends at them. Reads go out in
 * ranges where possible and otherwise as a whole transfer whose leading bytes are dropped. Both
 * feed the same sink, and a false answer from it ends the read without an error.
 */
#include "mtp_source.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "mtp_errors.h"
#include "phone_errors.h"

namespace device_import {

namespace {

// Upper bound of one ranged request, 1,048,576 bytes, so a failed call costs at most one part.
constexpr uint32_t kPart = 1 << 20;

// libusb gives up on a silent phone after libmtp's time-out (a minute for Android phones), which
// libmtp reports as a bare failure; a failed call that took this long was that silence.
constexpr auto kSilentCall = std::chrono::seconds(30);

// The caller measures the silence and passes the verdict in; libmtp's own text travels along as
// the detail either way.
DeviceError lost_or_silent(bool silent, const std::string& detail) {
  if (!silent) return android_connection_lost(detail);
  return DeviceError{DeviceError::Scope::device,
                     "Телефон перестал отвечать: он больше минуты не присылал данные. Переподключите его, "
                     "разблокируйте и нажмите «Импортировать» снова — скачанное продолжится с того же места.",
                     detail};
}

// Takes over a string allocated by libmtp: copies it, then frees it. Null becomes an empty string,
// and free() accepts null, so a property the phone does not report needs no check by the caller.
std::string owned(char* text) {
  std::string value = text ? text : "";
  free(text);
  return value;
}

std::string storage_folder_name(const LIBMTP_devicestorage_t* storage) {
  std::string name = storage->StorageDescription && *storage->StorageDescription ? storage->StorageDescription
                                                                                  : fmt::format("storage-{:08x}", storage->id);
  // A slash would split the name into two path components: "SD/card" becomes "SD_card". A name
  // that still fails the check gives way to the id, so storage 0x00010001 becomes
  // "storage-00010001".
  std::replace(name.begin(), name.end(), '/', '_');
  return is_safe_component(name) ? name : fmt::format("storage-{:08x}", storage->id);
}

// The phone's error stack as one line, cleared.
std::string take_errors(LIBMTP_mtpdevice_t* device) {
  // The texts are copied before the stack is cleared, because clearing frees the records. Clearing
  // also matters to list_folder, which takes a non-empty stack after a null listing as a failure.
  std::string text;
  for (LIBMTP_error_t* error = LIBMTP_Get_Errorstack(device); error; error = error->next) {
    if (!text.empty()) text += "; ";
    text += error->error_text ? error->error_text : "?";
  }
  LIBMTP_Clear_Errorstack(device);
  return text.empty() ? "libmtp error" : text;
}

}  // namespace

std::unique_ptr<MtpSource> MtpSource::open() {
  LIBMTP_Init();
  LIBMTP_raw_device_t* raw = nullptr;
  int count = 0;
  LIBMTP_error_number_t result = LIBMTP_Detect_Raw_Devices(&raw, &count);
  if (result != LIBMTP_ERROR_NONE || count == 0) {
    // The pointer is still null if detection allocated nothing, which free() accepts.
    free(raw);
    const char* what = result == LIBMTP_ERROR_NO_DEVICE_ATTACHED ? "no MTP device attached"
                       : result == LIBMTP_ERROR_CONNECTING  ? "error connecting"
                       : result == LIBMTP_ERROR_USB_LAYER   ? "USB layer error"
                                                            : "error";
    throw mtp_detect_failure(scan_usb_phones(),
                             fmt::format("LIBMTP_Detect_Raw_Devices: {} ({})", what, static_cast<int>(result)));
  }
  // Built before raw is freed, since the open failure below still needs it. Bus 1, device 7 gives
  // /dev/bus/usb/001/007.
  const std::string node = fmt::format("/dev/bus/usb/{:03}/{:03}", raw[0].bus_location, raw[0].devnum);
  LIBMTP_mtpdevice_t* device = LIBMTP_Open_Raw_Device_Uncached(&raw[0]);
  free(raw);
  if (!device) throw mtp_open_failure(node);
  // From here the source owns the device, so a throw further down releases it through the
  // destructor.
  auto source = std::unique_ptr<MtpSource>(new MtpSource(device));
  if (LIBMTP_Get_Storage(device, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0 || !device->storage) {
    throw mtp_no_storage(source->describe());
  }
  for (LIBMTP_devicestorage_t* storage = device->storage; storage; storage = storage->next) {
    std::string folder = "/" + storage_folder_name(storage);
    // Two storages may share a description, and the folder is the map key. A second "/SD" with id
    // 0x00020001 becomes "/SD-00020001" instead of replacing the first.
    if (source->objects_.count(folder)) folder += fmt::format("-{:08x}", storage->id);
    Object root;
    // The object id keeps its default, the storage's root, so listing this folder returns the top
    // level of the storage.
    root.storage = storage->id;
    root.entry = DeviceEntry{folder.substr(1), true, -1, std::nullopt};
    source->objects_[folder] = root;
    source->storage_folders_.push_back(folder);
  }
  return source;
}

// The capability is asked once and holds for the life of the source; read_file and can_resume both
// go by it.
MtpSource::MtpSource(LIBMTP_mtpdevice_t* device)
    : device_(device), partial_reads_(LIBMTP_Check_Capability(device, LIBMTP_DEVICECAP_GetPartialObject) != 0) {}

MtpSource::~MtpSource() { LIBMTP_Release_Device(device_); }

WalkRules MtpSource::media_area() const {
  WalkRules rules;
  rules.roots = storage_folders_;
  rules.plain_names_only = true;
  for (const std::string& folder : storage_folders_) {
    rules.skipped_folders.push_back(folder + "/Android/data");
    rules.skipped_folders.push_back(folder + "/Android/obb");
  }
  return rules;
}

std::string MtpSource::describe() {
  std::string maker = owned(LIBMTP_Get_Manufacturername(device_));
  std::string model = owned(LIBMTP_Get_Modelname(device_));
  std::string name = owned(LIBMTP_Get_Friendlyname(device_));
  // The result reads "Name (Maker Model)", or just the model when the phone gives neither maker
  // nor name.
  std::string text = maker.empty() ? model : maker + " " + model;
  return name.empty() ? text : name + " (" + text + ")";
}

std::string MtpSource::identity() { return owned(LIBMTP_Get_Serialnumber(device_)); }

// Resolves a path to its object. An unknown path makes list_folder read the parent, which in turn
// resolves itself here, so a deep path is filled in from the nearest known ancestor downwards. The
// reference points into a std::map and survives later insertions.
const MtpSource::Object& MtpSource::object(const std::string& path) {
  auto found = objects_.find(path);
  if (found == objects_.end()) {
    const std::string parent = split_device_path(path).first;
    // Storage folders are registered by open() alone, so listing "/" could not add a missing one.
    if (parent != "/") list_folder(parent);
    found = objects_.find(path);
  }
  if (found == objects_.end()) throw DeviceError{DeviceError::Scope::file, "Файл пропал с телефона.", path};
  return found->second;
}

std::vector<DeviceEntry> MtpSource::list_folder(const std::string& path) {
  if (path == "/") {
    std::vector<DeviceEntry> storages;
    for (const std::string& folder : storage_folders_) storages.push_back(objects_[folder].entry);
    return storages;
  }
  // A copy, because the loop below writes to the same map.
  const Object folder = object(path);
  if (!folder.entry.is_folder) throw DeviceError{DeviceError::Scope::file, "Это не папка.", path};
  LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(device_, folder.storage, folder.id);
  std::vector<DeviceEntry> entries;
  for (LIBMTP_file_t* file = files; file;) {
    DeviceEntry entry;
    entry.name = file->filename ? file->filename : "";
    entry.is_folder = file->filetype == LIBMTP_FILETYPE_FOLDER;
    entry.size = entry.is_folder ? -1 : static_cast<int64_t>(file->filesize);
    if (file->modificationdate > 0) entry.mtime = static_cast<int64_t>(file->modificationdate);
    // A name that fails the check is still returned to the caller but gets no map record, so it
    // cannot be opened by path afterwards.
    if (is_safe_component(entry.name)) {
      objects_[join_device_path(path, entry.name)] = Object{file->storage_id, file->item_id, entry};
    }
    entries.push_back(entry);
    // The link is read before the record holding it is destroyed.
    LIBMTP_file_t* next = file->next;
    LIBMTP_destroy_file_t(file);
    file = next;
  }
  // An empty folder also yields a null list, so only the error stack tells it from a failed call.
  if (!files && LIBMTP_Get_Errorstack(device_)) {
    throw android_connection_lost(take_errors(device_));
  }
  return entries;
}

DeviceEntry MtpSource::stat(const std::string& path) { return object(path).entry; }

// GetPartialObject reaches only the first 4 GiB; a phone without GetPartialObject64 gives the
// rest of a larger video through GetObject.
constexpr uint64_t kPartialLimit = uint64_t{1} << 32;

void MtpSource::read_file(const std::string& path, int64_t offset, const ChunkSink& sink) {
  const Object file = object(path);
  // Without ranges the offset becomes a skip: the earlier bytes are transferred again and dropped.
  if (!partial_reads_ || file.entry.size < 0) return read_whole(file, offset, sink);
  const int64_t size = file.entry.size;
  for (int64_t position = offset; position < size;) {
    const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(kPart, size - position));
    unsigned char* data = nullptr;
    unsigned int got = 0;
    const auto asked = std::chrono::steady_clock::now();
    if (LIBMTP_GetPartialObject(device_, file.id, static_cast<uint64_t>(position), want, &data, &got) != 0) {
      free(data);
      // A part ending exactly at the limit still counts as reachable. For a 5 GiB file the first
      // request past it starts at 4 GiB; if that fails, the whole transfer takes over from this
      // position, and the sink sees no gap or repeat.
      if (static_cast<uint64_t>(position) + want > kPartialLimit) {
        // The refused range is not an error of the read, so its messages must not linger for a
        // later call to report.
        LIBMTP_Clear_Errorstack(device_);
        return read_whole(file, position, sink);
      }
      throw lost_or_silent(std::chrono::steady_clock::now() - asked >= kSilentCall, take_errors(device_));
    }
    // An empty answer ends the loop without calling the sink; otherwise the same position would be
    // requested forever.
    const bool more = got > 0 && sink(reinterpret_cast<const char*>(data), got);
    free(data);
    if (!more) return;
    // Advances by what arrived, not by what was asked, so a short answer is followed by a request
    // for the remainder.
    position += got;
  }
}

void MtpSource::read_whole(const Object& file, int64_t skip, const ChunkSink& sink) {
  // State for one transfer. The C callback cannot capture variables, so it reaches this through
  // its private pointer.
  struct Writer {
    const ChunkSink* sink;
    int64_t skip;
    int64_t seen = 0;
    bool stopped = false;
    std::chrono::steady_clock::time_point last_data{};
  } writer{&sink, skip};
  MTPDataPutFunc put = [](void*, void* priv, uint32_t size, unsigned char* data, uint32_t* taken) -> uint16_t {
    auto* w = static_cast<Writer*>(priv);
    *taken = size;
    // Dropped blocks count too, as they still show that the phone is sending.
    w->last_data = std::chrono::steady_clock::now();
    const int64_t start = w->seen;
    w->seen += size;
    // Part of this block that lies before the skip point. With skip 100 and blocks of 64 bytes,
    // the first is dropped, the second starts at 64 and loses 36 bytes, passing on 28, and the
    // third passes whole.
    const int64_t from = std::max<int64_t>(0, w->skip - start);
    if (from >= size) return LIBMTP_HANDLER_RETURN_OK;
    if (!(*w->sink)(reinterpret_cast<const char*>(data) + from, size - static_cast<uint32_t>(from))) {
      w->stopped = true;
      return LIBMTP_HANDLER_RETURN_CANCEL;
    }
    return LIBMTP_HANDLER_RETURN_OK;
  };
  // The silence is measured from the last data, not from the start of a long video.
  writer.last_data = std::chrono::steady_clock::now();
  const int result = LIBMTP_Get_File_To_Handler(device_, file.id, put, &writer, nullptr, nullptr);
  // Cancelling from the callback also makes the call fail, so the flag keeps a stop requested by
  // the sink from being reported as a lost phone.
  if (result != 0 && !writer.stopped) {
    throw lost_or_silent(std::chrono::steady_clock::now() - writer.last_data >= kSilentCall, take_errors(device_));
  }
}

}  // namespace device_import
