// Putting files into the archive without ever showing a partial file under a media name.
//
// New content is written to a hidden temporary name in the destination folder
// (".nolika-partial-<random>-<name>"), given the source's times and the user's normal file mode
// (0666 less the umask: never the bits a memory card shows, such as 0700 or 0777), flushed to
// disk (by itself, or with the other files of an import batch in one make_durable) and only then
// renamed to its final name. The writer holds an exclusive advisory lock on
// the temporary file until the rename, so a later run can tell the leftover of a killed run (no
// lock) from a file still being written by a live one, and removes only the former.
// All functions are safe to call from several threads on different files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace plimber {

inline constexpr std::string_view kPartialPrefix = ".nolika-partial-";

// True for a name made by PartialFile (a file being written or the leftover of a killed run).
bool is_partial_name(std::string_view file_name);

// Deletes the leftovers of interrupted writes in `folder` (not its subfolders). Best effort:
// failures are ignored.
void remove_partial_leftovers(const std::filesystem::path& folder);

// A temporary file being written beside its final name. Removed on destruction unless committed.
// Movable, so a file copied ahead on another thread can be handed over.
class PartialFile {
 public:
  // Creates and locks the temporary file (mode 0600). Throws Error naming the destination.
  explicit PartialFile(const std::filesystem::path& destination);
  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return temp_; }
  // Flushes the content to disk (once). Throws Error.
  void flush();
  // Whether its content is durable already (flush, or make_durable).
  bool flushed() const { return flushed_; }
  void set_flushed() { flushed_ = true; }
  // Flushes and renames onto the destination. With `replace` false an existing file there is
  // never overwritten (the commit fails instead). Throws Error.
  void commit(bool replace);
  // The same onto another name in the same folder (the one collision naming chose).
  void commit_as(const std::filesystem::path& destination, bool replace);

 private:
  std::filesystem::path destination_, temp_;
  int fd_ = -1;
  bool flushed_ = false;
};

// The content and access and modification times of `source` (links followed) written to a
// temporary file beside `destination` with the user's normal file mode, not yet flushed or
// renamed. Throws Error naming the file and the system error.
PartialFile copy_to_partial(const std::filesystem::path& source, const std::filesystem::path& destination);

// copy_to_partial, flushed and renamed onto `destination`. `replace`: the destination holds the same content
// and may be replaced; otherwise it must be free. Throws Error naming the file and the system error.
void copy_into_place(const std::filesystem::path& source, const std::filesystem::path& destination,
                     bool replace);

// A rename on the same volume (the file keeps its mode: an import gives it the normal one with
// give_normal_mode); across volumes a copy as above, then the source is deleted. A symbolic link is never moved as a
// link: the file it points to is copied and the link deleted.
void move_into_place(const std::filesystem::path& source, const std::filesystem::path& destination,
                     bool replace);

// The user's normal mode for a new file: 0666 less the process's umask.
mode_t normal_file_mode();

// Sets the file's mode to normal_file_mode() with `change_mode` (chmod; tests inject failures).
// A file system that keeps no permissions (FAT, exFAT, some network shares: ENOSYS, EPERM,
// EOPNOTSUPP) is not an error. Throws Error naming the file for any other failure.
using ChangeMode = int (*)(const char* path, mode_t mode);
void give_normal_mode(const std::filesystem::path& path, ChangeMode change_mode = nullptr);

// Makes the content of `files` and the renames into (or out of) `folders` survive a power cut:
// one syncfs of the file system holding `volume` where there is one, else (or when it reports a
// failure) an fsync of each file, then of each folder, so the failing one is named. May run on
// another thread while nothing else touches `files`. Throws Error naming the file or folder.
void make_durable(const std::vector<PartialFile*>& files, const std::set<std::filesystem::path>& folders,
                  const std::filesystem::path& volume);

// Makes the names in `folder` survive a power cut (an fsync of the folder); false with errno set
// when it cannot.
bool flush_folder(const std::filesystem::path& folder);

// The size of the file at `path` (links followed). Throws Error naming the file.
int64_t file_size_of(const std::filesystem::path& path);

// Creates the folder and its parents. Throws Error naming the folder.
void create_folders(const std::filesystem::path& folder);

}  // namespace plimber
