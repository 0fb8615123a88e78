/*
 * Reads an iPhone's media area over an open session and turns AFC results into DeviceEntry values
 * or DeviceError exceptions. The constructor starts the service and opens one AFC client, which
 * the listing, stat and read calls share. Errors are split in two kinds: a lost connection has
 * device scope, and a problem with one path has file scope.
 */
#include "afc_source.h"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "media_walk.h"
#include "phone_errors.h"

namespace device_import {

namespace {

constexpr uint32_t kChunk = 1 << 20;

// Errors after which the connection itself is gone; the others concern one path.
bool connection_lost(afc_error_t error) {
  // Unknown errors count as a lost connection too, so they are not put down to a single file.
  return error == AFC_E_MUX_ERROR || error == AFC_E_SERVICE_NOT_CONNECTED || error == AFC_E_NOT_ENOUGH_DATA ||
         error == AFC_E_OP_TIMEOUT || error == AFC_E_UNKNOWN_ERROR || error == AFC_E_OP_HEADER_INVALID;
}

DeviceError afc_failure(afc_error_t error, const std::string& path) {
  const std::string detail = fmt::format("AFC error {} ({})", static_cast<int>(error), path);
  if (connection_lost(error)) return DeviceError{DeviceError::Scope::device, "Связь с iPhone прервалась.", detail};
  if (error == AFC_E_OBJECT_NOT_FOUND) return DeviceError{DeviceError::Scope::file, "Файл пропал с iPhone.", detail};
  return DeviceError{DeviceError::Scope::file, "iPhone не отдал файл.", detail};
}

// Owns a string list that libimobiledevice allocates. The calls fill it through &list, and it is
// freed on every way out, exceptions included.
struct Strings {
  char** list = nullptr;
  ~Strings() {
    if (list) afc_dictionary_free(list);
  }
};

DeviceEntry entry_from_info(const std::string& name, char** info) {
  DeviceEntry entry;
  entry.name = name;
  // The list alternates keys and values up to a null pointer; a last key without a value is
  // ignored.
  for (size_t i = 0; info && info[i] && info[i + 1]; i += 2) {
    const char* key = info[i];
    const char* value = info[i + 1];
    if (std::strcmp(key, "st_size") == 0) entry.size = std::strtoll(value, nullptr, 10);
    if (std::strcmp(key, "st_ifmt") == 0) entry.is_folder = std::strcmp(value, "S_IFDIR") == 0;
    // AFC gives the time in nanoseconds and the entry keeps seconds: 1700000000500000000 becomes
    // 1700000000.
    if (std::strcmp(key, "st_mtime") == 0) entry.mtime = std::strtoll(value, nullptr, 10) / 1'000'000'000;
  }
  if (entry.is_folder) entry.size = -1;
  return entry;
}

}  // namespace

AfcSource::AfcSource(std::unique_ptr<IphoneSession> session) : session_(std::move(session)) {
  lockdownd_service_descriptor_t service = nullptr;
  lockdownd_error_t result = lockdownd_start_service(session_->lockdown(), AFC_SERVICE_NAME, &service);
  if (result != LOCKDOWN_E_SUCCESS) throw lockdown_failure(result, session_->description());
  afc_error_t error = afc_client_new(session_->device(), service, &afc_);
  // Freed before the result is checked, so that the throw below does not leak it.
  lockdownd_service_descriptor_free(service);
  if (error != AFC_E_SUCCESS) {
    throw iphone_connection_failed(fmt::format("afc_client_new: AFC error {}", static_cast<int>(error)));
  }
}

AfcSource::~AfcSource() {
  // The client goes first: session_, whose device it uses, is destroyed after this body.
  if (afc_) afc_client_free(afc_);
}

std::string AfcSource::describe() { return session_->description(); }

std::vector<DeviceEntry> AfcSource::list_folder(const std::string& path) {
  Strings names;
  afc_error_t error = afc_read_directory(afc_, path.c_str(), &names.list);
  // A path error gets a text about a folder here, since the one in afc_failure speaks of a file.
  if (error != AFC_E_SUCCESS && !connection_lost(error)) {
    throw DeviceError{DeviceError::Scope::file, "Папка на iPhone не открылась.",
                      fmt::format("AFC error {} ({})", static_cast<int>(error), path)};
  }
  if (error != AFC_E_SUCCESS) throw afc_failure(error, path);
  std::vector<DeviceEntry> entries;
  for (size_t i = 0; names.list && names.list[i]; ++i) {
    const std::string name = names.list[i];
    if (name == "." || name == "..") continue;
    // The root already ends in a slash: "/" and "DCIM" give "/DCIM", not "//DCIM".
    const std::string child = path == "/" ? "/" + name : path + "/" + name;
    Strings info;
    error = afc_get_file_info(afc_, child.c_str(), &info.list);
    if (error != AFC_E_SUCCESS) {
      if (connection_lost(error)) throw afc_failure(error, child);
      continue;  // gone between the listing and the question: nothing to fetch
    }
    entries.push_back(entry_from_info(name, info.list));
  }
  return entries;
}

DeviceEntry AfcSource::stat(const std::string& path) {
  Strings info;
  afc_error_t error = afc_get_file_info(afc_, path.c_str(), &info.list);
  if (error != AFC_E_SUCCESS) throw afc_failure(error, path);
  return entry_from_info(split_device_path(path).second, info.list);
}

void AfcSource::read_file(const std::string& path, int64_t offset, const ChunkSink& sink) {
  uint64_t handle = 0;
  afc_error_t error = afc_file_open(afc_, path.c_str(), AFC_FOPEN_RDONLY, &handle);
  if (error != AFC_E_SUCCESS) throw afc_failure(error, path);
  // Declared right after the open, so the handle is closed on return, on a read error and when the
  // sink throws.
  struct Closer {
    afc_client_t afc;
    uint64_t handle;
    ~Closer() { afc_file_close(afc, handle); }
  } closer{afc_, handle};
  if (offset > 0) {
    error = afc_file_seek(afc_, handle, offset, SEEK_SET);
    if (error != AFC_E_SUCCESS) throw afc_failure(error, path);
  }
  std::vector<char> buffer(kChunk);
  while (true) {
    uint32_t got = 0;
    error = afc_file_read(afc_, handle, buffer.data(), kChunk, &got);
    if (error != AFC_E_SUCCESS) throw afc_failure(error, path);
    // A successful read of zero bytes is the end of the file. A sink that returns false also ends
    // the reading, without an error.
    if (got == 0) return;
    if (!sink(buffer.data(), got)) return;
  }
}

}  // namespace device_import
