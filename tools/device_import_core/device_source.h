// The one seam between the shared download core and a phone library. A DeviceSource answers three
// questions about an opened phone: what is in a folder, what one path is, and the bytes of a file
// (from an offset, in chunks). One implementation per library (AFC, MTP, PTP) plus a local folder
// for the tests. Paths are device paths: "/" then components separated by "/".
// A source is used from one thread; the core never calls it concurrently.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace device_import {

struct DeviceEntry {
  std::string name;                  // one component, as the phone spells it
  bool is_folder = false;
  int64_t size = -1;                 // bytes; -1 when the phone does not say
  std::optional<int64_t> mtime;      // seconds since the epoch, when known
};

// A failure talking to the phone. `text` is ready to show (Russian); `detail` is the library's
// own wording. `scope` says whether the download can go on with the next file.
struct DeviceError {
  enum class Scope { file, device };
  Scope scope = Scope::file;
  std::string text;
  std::string detail;
};

// Called with each chunk of a file as it arrives; returns false to stop reading (cancel, or the
// phone went silent). A source that waits for the phone may call it with size 0 now and then, so
// that a stop is seen without data arriving.
using ChunkSink = std::function<bool(const char* data, size_t size)>;

class DeviceSource {
 public:
  virtual ~DeviceSource() = default;

  // One line describing the phone (the "DEVICE:" line).
  virtual std::string describe() = 0;

  // What names this phone and no other, the same on every connection (an iPhone's UDID, an
  // Android phone's serial number); empty when the library gives nothing stable. A phone with an
  // identity downloads into a folder of its own in the staging folder and is keyed by it in the
  // skip manifest; without one, files are keyed by path and size as before.
  virtual std::string identity() { return {}; }

  // The entries of a folder, in any order, without "." and "..". Throws DeviceError.
  virtual std::vector<DeviceEntry> list_folder(const std::string& path) = 0;

  // One entry by path. Throws DeviceError (scope file when the path does not exist).
  virtual DeviceEntry stat(const std::string& path) = 0;

  // Whether read_file honours an offset above 0; when false the core restarts broken files.
  virtual bool can_resume() const = 0;

  // The file's bytes from `offset`, handed to `sink` chunk by chunk. Returns when the file has
  // been read or the sink asked to stop. Throws DeviceError. A chunk handed on just before a
  // DeviceError is cut off again (some libraries report success for a chunk the broken
  // connection cut short), so a source need not hold chunks back itself.
  virtual void read_file(const std::string& path, int64_t offset, const ChunkSink& sink) = 0;
};

}  // namespace device_import
