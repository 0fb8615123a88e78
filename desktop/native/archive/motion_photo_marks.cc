#include "native/archive/motion_photo_marks.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "plimber/media/motion_photo_xmp.h"

namespace sorvena {

namespace {

// Far more JPEGs than a family archive holds; past it the marks start again rather than grow
// with every rewritten file's old versions.
constexpr size_t kMostMarks = 1'000'000;

std::string mark_key(const std::filesystem::path& jpeg, const FileStamp& stamp) {
  std::string key = jpeg.native();
  key += '\0';
  key += std::to_string(stamp.size);
  key += ':';
  key += std::to_string(stamp.modified_ms);
  return key;
}

}  // namespace

bool is_motion_photo(const std::filesystem::path& jpeg, const FileStamp& stamp) {
  static std::mutex lock;
  static std::unordered_map<std::string, bool> marks;
  const std::string key = mark_key(jpeg, stamp);
  {
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = marks.find(key); it != marks.end()) return it->second;
  }
  // Read outside the lock: listings of two archives do not wait for each other's files.
  const bool motion = plimber::is_motion_photo_jpeg(jpeg);
  std::lock_guard<std::mutex> guard(lock);
  if (marks.size() >= kMostMarks) marks.clear();
  marks.emplace(key, motion);
  return motion;
}

}  // namespace sorvena
