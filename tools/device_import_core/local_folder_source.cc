/*
 * Serves a folder on disk through the DeviceSource interface, with faults played at chosen paths
 * and bytes. Each device path is mapped under the root first, while the fault tables are looked up
 * by the device path itself. A vanished file is still listed, and fails only when it is asked for
 * by stat or read_file. Breaks and stalls act inside the read loop, which cuts its chunks so that
 * they fall on the exact byte.
 */
#include "local_folder_source.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "download_run.h"

namespace device_import {

namespace fs = std::filesystem;

namespace {

DeviceError missing(const std::string& path) {
  return DeviceError{DeviceError::Scope::file, "Файл пропал с телефона.", "no such file: " + path};
}

DeviceEntry entry_of(const fs::path& file) {
  struct stat st {};
  DeviceEntry entry;
  entry.name = file.filename().string();
  // Follows symbolic links, so a link to a folder counts as a folder. If the call fails, only the
  // name is filled in.
  if (::stat(file.c_str(), &st) == 0) {
    entry.is_folder = S_ISDIR(st.st_mode);
    entry.size = entry.is_folder ? -1 : static_cast<int64_t>(st.st_size);
    entry.mtime = static_cast<int64_t>(st.st_mtime);
  }
  return entry;
}

}  // namespace

LocalFolderSource::LocalFolderSource(fs::path root, LocalFaults faults)
    : root_(std::move(root)), faults_(std::move(faults)) {
  if (faults_.busy) {
    throw DeviceError{DeviceError::Scope::device, "Телефон занят другой программой.", "device busy (test fault)"};
  }
}

std::string LocalFolderSource::describe() { return "Local folder " + root_.string(); }

fs::path LocalFolderSource::local(const std::string& device_path) const {
  // The right side must be relative: operator/ would drop root_ in front of an absolute path.
  return root_ / staging_relative_path("", device_path);
}

std::vector<DeviceEntry> LocalFolderSource::list_folder(const std::string& path) {
  std::error_code ec;
  fs::directory_iterator it(local(path), ec);
  if (ec) throw DeviceError{DeviceError::Scope::file, "Папка на телефоне не открылась.", path + ": " + ec.message()};
  std::vector<DeviceEntry> entries;
  for (const fs::directory_entry& item : it) entries.push_back(entry_of(item.path()));
  return entries;
}

DeviceEntry LocalFolderSource::stat(const std::string& path) {
  if (faults_.vanish.count(path) || !fs::exists(local(path))) throw missing(path);
  return entry_of(local(path));
}

// Hands the file to the sink in chunks from offset on. It returns normally both at the end of the
// file and when the sink returns false, so the caller has to tell these apart.
void LocalFolderSource::read_file(const std::string& path, int64_t offset, const ChunkSink& sink) {
  if (faults_.vanish.count(path)) throw missing(path);
  std::ifstream in(local(path), std::ios::binary);
  if (!in) throw missing(path);
  in.seekg(offset);
  auto breaks = faults_.break_at.find(path);
  auto stalls = faults_.stall_at.find(path);
  int64_t position = offset;
  std::vector<char> storage(1 << 20);  // the chunk size of the AFC source
  char* buffer = storage.data();
  while (true) {
    int64_t want = static_cast<int64_t>(storage.size());
    // Tested before the stall, so a break at the same byte wins. A read resumed at or past the
    // break fails before any data is sent.
    if (breaks != faults_.break_at.end() && position >= breaks->second) {
      auto scope = faults_.file_scope.count(path) ? DeviceError::Scope::file : DeviceError::Scope::device;
      throw DeviceError{scope, "Связь с телефоном прервалась.", "connection broken (test fault)"};
    }
    // A silent phone is played by empty chunks every 10 ms, which give the sink its chance to stop
    // the read.
    if (stalls != faults_.stall_at.end() && position >= stalls->second) {
      while (sink(buffer, 0)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    // Ends the chunk at the fault: with a break at 1500000, the first read takes 1048576 bytes,
    // the second 451424, and the next pass throws.
    if (breaks != faults_.break_at.end()) want = std::min<int64_t>(want, breaks->second - position);
    if (stalls != faults_.stall_at.end()) want = std::min<int64_t>(want, stalls->second - position);
    in.read(buffer, want);
    // The last chunk may be short and set the stream's fail state; gcount still counts its bytes,
    // and the next pass gets 0 and returns.
    std::streamsize got = in.gcount();
    if (got <= 0) return;
    position += got;
    if (!sink(buffer, static_cast<size_t>(got))) return;
  }
}

}  // namespace device_import
