/*
 * Collects one download in a partial file and renames it when complete. open() sets the descriptor
 * that append(), written_size(), cut_back() and commit() work on; commit() gives it up once the
 * data is flushed, abandon() at any time. The destructor calls abandon(), so an interrupted
 * download stays on disk. The other queries go by path and need no open() first.
 */
#include "staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "plimber/common/file_handle.h"

namespace device_import {

namespace fs = std::filesystem;

namespace {

std::optional<int64_t> regular_file_size(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace

StagedFile::StagedFile(const fs::path& staging_folder, const std::string& staging_relative)
    : final_(staging_folder / staging_relative),
      partial_(final_.parent_path() / ("." + final_.filename().string() + ".plimber-part")) {}

StagedFile::~StagedFile() { abandon(); }

std::optional<int64_t> StagedFile::final_size() const { return regular_file_size(final_); }

std::optional<int64_t> StagedFile::partial_size() const { return regular_file_size(partial_); }

std::optional<int64_t> StagedFile::final_mtime() const {
  struct stat st {};
  if (::stat(final_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

// Opens its own descriptor, since fd_ is write-only. Short reads are continued: for 100 bytes of a
// 60-byte file the first pread gives 60, the next 0, and the result is false with zero bytes
// filling the rest of `out`. `length` must not be negative.
bool StagedFile::read_back(int64_t offset, int64_t length, std::string& out) const {
  plimber::UniqueFd file(::open(partial_.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  out.assign(static_cast<size_t>(length), '\0');
  int64_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(file.get(), out.data() + done, static_cast<size_t>(length - done), offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

int64_t StagedFile::written_size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int StagedFile::open(int64_t resume_from) {
  std::error_code ec;
  fs::create_directories(final_.parent_path(), ec);
  if (ec) return ec.value();
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (resume_from > 0 ? O_APPEND : O_TRUNC);
  fd_ = ::open(partial_.c_str(), flags, 0666);
  if (fd_ < 0) return errno;
  // O_APPEND keeps the old content, so the end offset is the size found. A missing file was just
  // created empty and gives 0, which ends in ESTALE too.
  if (resume_from > 0 && ::lseek(fd_, 0, SEEK_END) != resume_from) {
    abandon();
    return ESTALE;
  }
  return 0;
}

int StagedFile::append(const char* data, size_t size) { return plimber::write_all(fd_, data, size) ? 0 : errno; }

int StagedFile::commit(std::optional<int64_t> mtime) {
  // The flush must come before the rename, or a crash could leave the final name on incomplete
  // data.
  if (::fdatasync(fd_) != 0) return errno;
  if (mtime) {
    struct timespec times[2];
    times[0].tv_sec = *mtime;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::futimens(fd_, times);  // best effort: the capture date usually comes from the metadata
  }
  int fd = fd_;
  // Cleared before close(), so that the destructor cannot close the same number again after a
  // failure.
  fd_ = -1;
  if (::close(fd) != 0) return errno;
  // Replaces an existing final file in one step.
  if (::rename(partial_.c_str(), final_.c_str()) != 0) return errno;
  return 0;
}

void StagedFile::cut_back(int64_t size) {
  if (fd_ >= 0 && ::ftruncate(fd_, size) == 0) ::fdatasync(fd_);
}

void StagedFile::discard() {
  abandon();
  ::unlink(partial_.c_str());
}

void StagedFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace device_import
