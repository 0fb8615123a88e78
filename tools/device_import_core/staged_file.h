// One phone file's place in the staging folder. The bytes are written under a hidden partial
// name beside the final one (".IMG_0001.HEIC.plimber-part") and renamed to the final name only
// when complete and flushed to disk, so a final name always holds a whole file and a partial
// name is what a broken download left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace device_import {

class StagedFile {
 public:
  StagedFile(const std::filesystem::path& staging_folder, const std::string& staging_relative);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const std::filesystem::path& final_path() const { return final_; }
  const std::filesystem::path& partial_path() const { return partial_; }

  // Size of the complete copy / of the partial copy, when there is one.
  std::optional<int64_t> final_size() const;
  std::optional<int64_t> partial_size() const;
  // Modification time (seconds) of the complete copy, when there is one.
  std::optional<int64_t> final_mtime() const;

  // Each returns 0 or the system's error number.
  // Opens the partial copy: kept and appended to when `resume_from` > 0 (it must hold exactly
  // that many bytes, else ESTALE), otherwise truncated.
  int open(int64_t resume_from);
  int append(const char* data, size_t size);
  // `length` bytes of the partial copy from `offset` into `out`; false when it has fewer.
  bool read_back(int64_t offset, int64_t length, std::string& out) const;
  // The open partial copy's size, or -1.
  int64_t written_size() const;
  // Flushes, sets the modification time (when known) and renames into place.
  int commit(std::optional<int64_t> mtime);
  // Closes the partial copy and leaves it for a later run.
  void abandon();
  // Shortens the open partial copy to `size` bytes (best effort: a resume checks the end anyway).
  void cut_back(int64_t size);
  // Closes and deletes the partial copy.
  void discard();

 private:
  std::filesystem::path final_;
  std::filesystem::path partial_;
  int fd_ = -1;
};

}  // namespace device_import
