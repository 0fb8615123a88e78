/*
 * Finds a camera through libgphoto2, opens it by model and port, and serves its folders and files
 * by path. Listings record each file's size and time in files_, which stat consults and refills by
 * listing the parent, and read_file needs that size to plan its ranges. When the size is unknown
 * or the driver refuses ranges, the file is fetched whole and the bytes before the offset are
 * discarded. Failures become DeviceError, except that a stop asked for by the sink simply returns.
 */
#include "gphoto_source.h"

#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "media_walk.h"
#include "phone_errors.h"
#include "plimber/common/text.h"
#include "usb_device_holder.h"
#include "usb_phone_scan.h"

namespace device_import {

namespace {

std::string gp_text(int result) { return fmt::format("libgphoto2 {}: {}", result, gp_result_as_string(result)); }

// Frees the list on every way out, including the throws in list_folder.
struct ListGuard {
  CameraList* list = nullptr;
  ListGuard() { gp_list_new(&list); }
  ~ListGuard() { gp_list_free(list); }
};

// "usb:001,007" -> /dev/bus/usb/001/007
std::string usb_device_node(const std::string& port) {
  unsigned bus = 0, device = 0;
  // A port of another form, such as "disk:/folder", is returned unchanged.
  if (std::sscanf(port.c_str(), "usb:%u,%u", &bus, &device) != 2) return port;
  return fmt::format("/dev/bus/usb/{:03}/{:03}", bus, device);
}

DeviceError open_failure(int result, const std::string& port) {
  const std::string detail = gp_text(result) + " (" + port + ")";
  // These three codes mean the device is there but in use, so the message is about the program
  // holding it. Other codes lead to a fresh look at the USB bus for the explanation.
  if (result == GP_ERROR_IO_USB_CLAIM || result == GP_ERROR_IO_LOCK || result == GP_ERROR_CAMERA_BUSY) {
    return phone_held_by_another_program(usb_device_node(port), detail);
  }
  return explain_no_android_phone(scan_usb_phones(), detail);
}

}  // namespace

// Defined here so that the header does not need the libgphoto2 types.
struct GphotoSource::Handles {
  GPContext* context = gp_context_new();
  Camera* camera = nullptr;
  // Closing the camera uses the context, so the context is released last. The camera stays null if
  // it was never created.
  ~Handles() {
    if (camera) {
      gp_camera_exit(camera, context);
      gp_camera_unref(camera);
    }
    gp_context_unref(context);
  }
};

std::vector<DetectedCamera> detect_cameras() {
  GPContext* context = gp_context_new();
  ListGuard list;
  std::vector<DetectedCamera> cameras;
  // A failed detection gives the same empty result as no cameras, which open() treats as a reason
  // to look at the bus.
  if (gp_camera_autodetect(list.list, context) >= 0) {
    for (int i = 0; i < gp_list_count(list.list); ++i) {
      const char* model = nullptr;
      const char* port = nullptr;
      gp_list_get_name(list.list, i, &model);
      gp_list_get_value(list.list, i, &port);
      if (!model || !port || std::string(port).rfind("disk:", 0) == 0) continue;
      // Copies both texts into strings, because the pointers belong to the list and die with it.
      cameras.push_back({model, port});
    }
  }
  gp_context_unref(context);
  return cameras;
}

// can_resume() reads camera_, so camera_ has to stay declared before partial_reads_ in the class.
GphotoSource::GphotoSource(std::unique_ptr<Handles> handles, DetectedCamera camera)
    : handles_(std::move(handles)), camera_(std::move(camera)), partial_reads_(can_resume()) {}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// Handles type.
GphotoSource::~GphotoSource() = default;

std::unique_ptr<GphotoSource> GphotoSource::open(const std::optional<std::string>& port, int timeout_seconds) {
  DetectedCamera chosen;
  if (port) {
    // A given port skips detection and waiting, and is always opened with the Directory Browse
    // driver.
    chosen = {"Directory Browse", *port};
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    // Detection runs at least once, even with a time-out of zero, and then about once a second
    // until the deadline.
    while (true) {
      std::vector<DetectedCamera> cameras = detect_cameras();
      if (!cameras.empty()) {
        chosen = cameras.front();
        break;
      }
      // Wait only while a phone offering photos is on the bus but not yet answering.
      const std::vector<UsbPhone> phones = scan_usb_phones();
      bool phone_getting_ready = false;
      for (const UsbPhone& phone : phones) phone_getting_ready |= phone.offers_media;
      if (!phone_getting_ready || std::chrono::steady_clock::now() >= deadline) {
        throw explain_no_android_phone(phones, "libgphoto2: камера не найдена");
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }

  // Owns the camera from here on, so each throw below releases it.
  auto handles = std::make_unique<Handles>();
  gp_camera_new(&handles->camera);

  CameraAbilitiesList* abilities_list = nullptr;
  gp_abilities_list_new(&abilities_list);
  gp_abilities_list_load(abilities_list, handles->context);
  int model = gp_abilities_list_lookup_model(abilities_list, chosen.model.c_str());
  CameraAbilities abilities;
  // A negative lookup result is itself an error code; carrying it into result lets one check after
  // the list is freed cover both steps.
  int result = model >= 0 ? gp_abilities_list_get_abilities(abilities_list, model, &abilities) : model;
  gp_abilities_list_free(abilities_list);
  if (result < 0) throw camera_not_found(gp_text(result) + " (" + chosen.model + ")");
  gp_camera_set_abilities(handles->camera, abilities);

  GPPortInfoList* ports = nullptr;
  gp_port_info_list_new(&ports);
  gp_port_info_list_load(ports);
  int index = gp_port_info_list_lookup_path(ports, chosen.port.c_str());
  GPPortInfo info;
  // The port info is a handle into the list, so it is given to the camera before the list is
  // freed.
  result = index >= 0 ? gp_port_info_list_get_info(ports, index, &info) : index;
  if (result >= 0) result = gp_camera_set_port_info(handles->camera, info);
  gp_port_info_list_free(ports);
  if (result < 0) throw camera_not_found(gp_text(result) + " (" + chosen.port + ")");

  // Connects only now, as the driver and port must be set first. A failure here can mean that
  // another program holds the phone, which the two earlier checks do not consider.
  result = gp_camera_init(handles->camera, handles->context);
  if (result < 0) throw open_failure(result, chosen.port);
  return std::unique_ptr<GphotoSource>(new GphotoSource(std::move(handles), chosen));
}

std::string GphotoSource::describe() { return camera_.model + " (" + camera_.port + ")"; }

std::vector<DeviceEntry> GphotoSource::list_folder(const std::string& path) {
  std::vector<DeviceEntry> entries;
  ListGuard folders;
  int result = gp_camera_folder_list_folders(handles_->camera, path.c_str(), folders.list, handles_->context);
  if (result < 0) throw DeviceError{DeviceError::Scope::file, "Папка на телефоне не открылась.", gp_text(result)};
  for (int i = 0; i < gp_list_count(folders.list); ++i) {
    const char* name = nullptr;
    gp_list_get_name(folders.list, i, &name);
    // Folders are returned but not stored in files_, so stat answers for files only.
    if (name) entries.push_back(DeviceEntry{name, true, -1, std::nullopt});
  }
  ListGuard files;
  result = gp_camera_folder_list_files(handles_->camera, path.c_str(), files.list, handles_->context);
  if (result < 0) throw DeviceError{DeviceError::Scope::file, "Папка на телефоне не открылась.", gp_text(result)};
  for (int i = 0; i < gp_list_count(files.list); ++i) {
    const char* name = nullptr;
    gp_list_get_name(files.list, i, &name);
    if (!name) continue;
    DeviceEntry entry{name, false, -1, std::nullopt};
    CameraFileInfo info;
    // Failing to get the details does not drop the file: its size stays -1, which later sends
    // read_file to the whole transfer. The field bits tell which values the driver really filled
    // in.
    if (gp_camera_file_get_info(handles_->camera, path.c_str(), name, &info, handles_->context) >= 0) {
      if (info.file.fields & GP_FILE_INFO_SIZE) entry.size = static_cast<int64_t>(info.file.size);
      if (info.file.fields & GP_FILE_INFO_MTIME) entry.mtime = static_cast<int64_t>(info.file.mtime);
    }
    entries.push_back(entry);
    files_[join_device_path(path, name)] = entry;
  }
  return entries;
}

// One listing of the parent serves its other files too. A cached entry is returned without asking
// the phone again, so a file deleted since then is noticed only when it is read.
DeviceEntry GphotoSource::stat(const std::string& path) {
  auto found = files_.find(path);
  if (found == files_.end()) {
    list_folder(split_device_path(path).first);
    found = files_.find(path);
  }
  if (found == files_.end()) throw DeviceError{DeviceError::Scope::file, "Файл пропал с телефона.", path};
  return found->second;
}

namespace {

constexpr uint64_t kPart = 1 << 20;

DeviceError read_failure(int result, const std::string& path) {
  if (result == GP_ERROR_FILE_NOT_FOUND) return DeviceError{DeviceError::Scope::file, "Файл пропал с телефона.", path};
  // Codes taken as a broken connection rather than trouble with this one file. Codes outside this
  // set stay at file scope.
  const bool lost = result == GP_ERROR_IO || result == GP_ERROR_IO_USB_FIND || result == GP_ERROR_TIMEOUT ||
                    result == GP_ERROR_IO_READ || result == GP_ERROR_CAMERA_ERROR;
  const std::string detail = gp_text(result) + " (" + path + ")";
  if (lost) return android_connection_lost(detail);
  return DeviceError{DeviceError::Scope::file, "Файл не скачался с телефона.", detail};
}

}  // namespace

// Judged by the port alone, so the answer stays the same after read_file clears partial_reads_; an
// offset is then honoured by skipping.
bool GphotoSource::can_resume() const { return camera_.port.rfind("usb:", 0) == 0; }

void GphotoSource::read_file(const std::string& path, int64_t offset, const ChunkSink& sink) {
  auto [folder, name] = split_device_path(path);
  const DeviceEntry entry = stat(path);
  if (partial_reads_ && entry.size >= 0) {
    // libgphoto2 reads a range through the camera driver (PTP GetPartialObject, or Android's
    // 64-bit one); a driver without it answers GP_ERROR_NOT_SUPPORTED and the file comes whole.
    std::vector<char> buffer(kPart);
    // For a file of 2,500,000 bytes and offset 1,048,576, the requests are for 1,048,576 and then
    // 402,848 bytes. An offset at or past the end requests nothing.
    for (uint64_t position = static_cast<uint64_t>(offset); position < static_cast<uint64_t>(entry.size);) {
      // Goes in as the room wanted and comes back as the bytes read.
      uint64_t size = std::min<uint64_t>(kPart, static_cast<uint64_t>(entry.size) - position);
      const int result = gp_camera_file_read(handles_->camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL,
                                             position, buffer.data(), &size, handles_->context);
      // Only the first request may switch methods: nothing has reached the sink yet, so the whole
      // transfer can start from the same offset. Later on, the same code is an ordinary read
      // failure.
      if (result == GP_ERROR_NOT_SUPPORTED && position == static_cast<uint64_t>(offset)) {
        // Remembered for the life of the source, so later files go straight to the whole transfer.
        partial_reads_ = false;
        break;
      }
      if (result < 0) throw read_failure(result, path);
      // Zero bytes end the read without calling the sink and without an error.
      if (size == 0 || !sink(buffer.data(), static_cast<size_t>(size))) return;
      position += size;
    }
    // Still true when the loop ran to its end; only the refusal above falls through to the whole
    // transfer.
    if (partial_reads_) return;
  }
  read_whole(path, offset, sink);
}

void GphotoSource::read_whole(const std::string& path, int64_t skip, const ChunkSink& sink) {
  struct Writer {
    const ChunkSink* sink;
    int64_t skip;
    int64_t seen = 0;
    bool stopped = false;
  } writer{&sink, skip};
  // Zero-initialised, so the callbacks not set here are null.
  CameraFileHandler handler{};
  handler.write = [](void* priv, unsigned char* data, uint64_t* len) -> int {
    auto* w = static_cast<Writer*>(priv);
    const int64_t start = w->seen;
    // Counts the full block even when it is dropped, since skip is measured from the start of the
    // file.
    w->seen += static_cast<int64_t>(*len);
    // With skip 1000 and blocks of 600 bytes, the first block is dropped and the second, starting
    // at 600, loses its first 400 bytes.
    const int64_t from = std::max<int64_t>(0, w->skip - start);
    if (from >= static_cast<int64_t>(*len)) return GP_OK;
    if (!(*w->sink)(reinterpret_cast<const char*>(data) + from, static_cast<size_t>(*len - from))) {
      w->stopped = true;
      return GP_ERROR_CANCEL;
    }
    return GP_OK;
  };
  CameraFile* file = nullptr;
  // The file keeps pointers to handler and writer, so both must outlive the transfer below.
  gp_file_new_from_handler(&file, &handler, &writer);
  auto [folder, name] = split_device_path(path);
  int result = gp_camera_file_get(handles_->camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, file,
                                  handles_->context);
  gp_file_unref(file);
  // A refusal by the sink comes back as an error code as well; the flag tells it from a real
  // failure.
  if (result >= 0 || writer.stopped) return;
  throw read_failure(result, path);
}

// Empty when there is no USB port, no summary or no serial line in it, so callers must expect an
// empty identity.
std::string GphotoSource::identity() {
  if (camera_.port.rfind("usb:", 0) != 0) return {};
  CameraText summary;
  if (gp_camera_get_summary(handles_->camera, &summary, handles_->context) < 0) return {};
  const std::string text = summary.text;
  const std::string label = "Serial Number: ";
  const size_t at = text.find(label);
  if (at == std::string::npos) return {};
  const size_t end = text.find('\n', at);
  // For "Serial Number: AB12" at position 0 the label takes 15 characters and the newline is at
  // 19, leaving 4. Without a newline, npos as the count takes the rest of the text.
  return plimber::trim(text.substr(at + label.size(), end == std::string::npos ? end : end - at - label.size()));
}

}  // namespace device_import
