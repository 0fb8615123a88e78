/*
 * Walks a real folder once, at construction, into a flat list of objects that are looked up by
 * handle. A handle is the position in that list plus one, and a folder comes before its contents.
 * An optional .fake-phone file overrides the names and sizes told to the host, while file and
 * real_size keep describing the disk. Files added later are not seen.
 */
#include "phone_storage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <sstream>

#include "ptp_codes.h"

namespace fake_android {

namespace fs = std::filesystem;

namespace {

// Two digits make one byte, so 4a50 gives JP; an odd last digit is ignored.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string lower_extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

// The time is in UTC and carries no zone suffix: 0 gives 19700101T000000.
std::string ptp_date(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y%m%dT%H%M%S", &parts);
  return text;
}

uint16_t object_format(const std::string& name, bool is_folder) {
  if (is_folder) return format::Association;
  const std::string ext = lower_extension(name);
  if (ext == "jpg" || ext == "jpeg") return format::Jpeg;
  if (ext == "png") return format::Png;
  if (ext == "gif") return format::Gif;
  if (ext == "mp4") return format::Mp4;
  if (ext == "3gp") return format::ThreeGp;
  if (ext == "mov") return format::QuickTime;
  return format::Undefined;
}

PhoneStorage::PhoneStorage(const fs::path& folder, const std::vector<std::string>& top_folders) : root_(folder) {
  // Read before the walk, because add_folder() consults these maps for each entry.
  std::ifstream directives(folder / ".fake-phone");
  for (std::string line; std::getline(directives, line);) {
    std::istringstream fields(line);
    std::string kind, path, value;
    // Fields are separated by tabs and the value is the rest of the line; a line lacking one of
    // the three is skipped.
    if (!std::getline(fields, kind, '\t') || !std::getline(fields, path, '\t') || !std::getline(fields, value)) continue;
    if (kind == "name") names_[path] = from_hex(value);
    if (kind == "name16") names16_[path] = from_hex(value);
    if (kind == "size") sizes_[path] = std::stoull(value);
  }
  if (top_folders.empty()) {
    add_folder(folder, 0, "");
    return;
  }
  for (const std::string& top : top_folders) {
    if (!fs::is_directory(folder / top)) continue;
    PhoneObject object;
    object.handle = static_cast<uint32_t>(objects_.size() + 1);
    object.is_folder = true;
    object.name = top;
    object.file = folder / top;
    objects_.push_back(object);
    add_folder(folder / top, object.handle, top);
  }
}

void PhoneStorage::add_folder(const fs::path& folder, uint32_t parent, const std::string& relative) {
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  // Directory iteration has no fixed order; sorting gives the same handles for the same tree.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& path : entries) {
    const std::string own = path.filename().string();
    if (relative.empty() && own == ".fake-phone") continue;
    const std::string rel = relative.empty() ? own : relative + "/" + own;
    struct stat st {};
    // lstat() does not follow symbolic links, so links are left out and cannot lead the recursion
    // in a circle.
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) continue;
    PhoneObject object;
    object.handle = static_cast<uint32_t>(objects_.size() + 1);
    object.parent = parent;
    object.is_folder = S_ISDIR(st.st_mode);
    // Overrides are keyed by the path on disk below the served folder, so renaming a folder does
    // not change the keys of its contents.
    object.name = names_.count(rel) ? names_[rel] : own;
    if (names16_.count(rel)) object.name_utf16 = names16_[rel];
    object.file = path;
    object.mtime = st.st_mtim.tv_sec;
    if (!object.is_folder) {
      object.real_size = static_cast<uint64_t>(st.st_size);
      object.reported_size = sizes_.count(rel) ? sizes_[rel] : object.real_size;
      total_bytes_ += object.real_size;
    }
    // Must precede the recursion: children take their handles from objects_.size(), and find()
    // relies on handle n being at index n - 1.
    objects_.push_back(object);
    if (object.is_folder) add_folder(path, object.handle, rel);
  }
}

const PhoneObject* PhoneStorage::find(uint32_t handle) const {
  if (handle == 0 || handle > objects_.size()) return nullptr;
  return &objects_[handle - 1];
}

std::vector<uint32_t> PhoneStorage::children(uint32_t parent) const {
  std::vector<uint32_t> handles;
  for (const PhoneObject& object : objects_) {
    // Top-level objects store parent 0, but an argument of 0 asks for every object, so the top
    // level is requested as kRootParent and mapped to 0 here.
    if (parent == 0 || object.parent == (parent == kRootParent ? 0 : parent)) handles.push_back(object.handle);
  }
  return handles;
}

}  // namespace fake_android
