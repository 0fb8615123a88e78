#include "gphoto_source.h"

#include <gphoto2/gphoto2.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "media_walk.h"
#include "phone_errors.h"
#include "usb_phone_scan.h"

namespace device_import {

namespace {

std::string gp_text(int result) { return fmt::format("libgphoto2 {}: {}", result, gp_result_as_string(result)); }

struct ListGuard {
  CameraList* list = nullptr;
  ListGuard() { gp_list_new(&list); }
  ~ListGuard() { gp_list_free(list); }
};

DeviceError open_failure(int result, const std::string& port) {
  const std::string detail = gp_text(result) + " (" + port + ")";
  if (result == GP_ERROR_IO_USB_CLAIM || result == GP_ERROR_IO_LOCK || result == GP_ERROR_CAMERA_BUSY) {
    return usb_device_busy(detail);
  }
  return explain_no_android_phone(scan_usb_phones(), detail);
}

}  // namespace

struct GphotoSource::Handles {
  GPContext* context = gp_context_new();
  Camera* camera = nullptr;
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
  if (gp_camera_autodetect(list.list, context) >= 0) {
    for (int i = 0; i < gp_list_count(list.list); ++i) {
      const char* model = nullptr;
      const char* port = nullptr;
      gp_list_get_name(list.list, i, &model);
      gp_list_get_value(list.list, i, &port);
      if (!model || !port || std::string(port).rfind("disk:", 0) == 0) continue;
      cameras.push_back({model, port});
    }
  }
  gp_context_unref(context);
  return cameras;
}

GphotoSource::GphotoSource(std::unique_ptr<Handles> handles, DetectedCamera camera)
    : handles_(std::move(handles)), camera_(std::move(camera)) {}

GphotoSource::~GphotoSource() = default;

std::unique_ptr<GphotoSource> GphotoSource::open(const std::optional<std::string>& port, int timeout_seconds) {
  DetectedCamera chosen;
  if (port) {
    chosen = {"Directory Browse", *port};
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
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

  auto handles = std::make_unique<Handles>();
  gp_camera_new(&handles->camera);

  CameraAbilitiesList* abilities_list = nullptr;
  gp_abilities_list_new(&abilities_list);
  gp_abilities_list_load(abilities_list, handles->context);
  int model = gp_abilities_list_lookup_model(abilities_list, chosen.model.c_str());
  CameraAbilities abilities;
  int result = model >= 0 ? gp_abilities_list_get_abilities(abilities_list, model, &abilities) : model;
  gp_abilities_list_free(abilities_list);
  if (result < 0) throw camera_not_found(gp_text(result) + " (" + chosen.model + ")");
  gp_camera_set_abilities(handles->camera, abilities);

  GPPortInfoList* ports = nullptr;
  gp_port_info_list_new(&ports);
  gp_port_info_list_load(ports);
  int index = gp_port_info_list_lookup_path(ports, chosen.port.c_str());
  GPPortInfo info;
  result = index >= 0 ? gp_port_info_list_get_info(ports, index, &info) : index;
  if (result >= 0) result = gp_camera_set_port_info(handles->camera, info);
  gp_port_info_list_free(ports);
  if (result < 0) throw camera_not_found(gp_text(result) + " (" + chosen.port + ")");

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
    if (gp_camera_file_get_info(handles_->camera, path.c_str(), name, &info, handles_->context) >= 0) {
      if (info.file.fields & GP_FILE_INFO_SIZE) entry.size = static_cast<int64_t>(info.file.size);
      if (info.file.fields & GP_FILE_INFO_MTIME) entry.mtime = static_cast<int64_t>(info.file.mtime);
    }
    entries.push_back(entry);
  }
  return entries;
}

DeviceEntry GphotoSource::stat(const std::string& path) {
  auto [folder, name] = split_device_path(path);
  for (DeviceEntry& entry : list_folder(folder)) {
    if (entry.name == name) return entry;
  }
  throw DeviceError{DeviceError::Scope::file, "Файл пропал с телефона.", path};
}

void GphotoSource::read_file(const std::string& path, int64_t, const ChunkSink& sink) {
  struct Writer {
    const ChunkSink* sink;
    bool stopped = false;
  } writer{&sink};
  CameraFileHandler handler{};
  handler.write = [](void* priv, unsigned char* data, uint64_t* len) -> int {
    auto* w = static_cast<Writer*>(priv);
    if (!(*w->sink)(reinterpret_cast<const char*>(data), static_cast<size_t>(*len))) {
      w->stopped = true;
      return GP_ERROR_CANCEL;
    }
    return GP_OK;
  };
  CameraFile* file = nullptr;
  gp_file_new_from_handler(&file, &handler, &writer);
  auto [folder, name] = split_device_path(path);
  int result = gp_camera_file_get(handles_->camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, file,
                                  handles_->context);
  gp_file_unref(file);
  if (result >= 0 || writer.stopped) return;
  if (result == GP_ERROR_FILE_NOT_FOUND) throw DeviceError{DeviceError::Scope::file, "Файл пропал с телефона.", path};
  const bool lost = result == GP_ERROR_IO || result == GP_ERROR_IO_USB_FIND || result == GP_ERROR_TIMEOUT;
  throw DeviceError{lost ? DeviceError::Scope::device : DeviceError::Scope::file, "Связь с телефоном прервалась.",
                    gp_text(result)};
}

}  // namespace device_import
