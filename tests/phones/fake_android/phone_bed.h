// What the end-to-end tests share to run a program next to the emulated Android phone: the phone's
// folder (a family's phone: camera, screenshots, WhatsApp, an app cache that must stay out, one
// 8 MB video to break in the middle), and a run of a command through run-with-phone with its
// mode and faults. A test that needs the test bed skips, saying why, where umockdev is missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace fake_android_test {

// Why the test bed cannot run on this machine (fake-android-phone not built because libumockdev
// is missing, or no umockdev-wrapper), or nothing.
std::optional<std::string> phone_bed_missing();

#define SKIP_WITHOUT_PHONE_BED()                                                   \
  do {                                                                             \
    if (auto why = ::fake_android_test::phone_bed_missing()) GTEST_SKIP() << *why; \
  } while (0)

// The emulated phone's serial number, and the folder of its own that a download puts it in.
inline constexpr const char* kPhoneSerial = "2A111FDH2004KT";
inline constexpr const char* kPhoneStagingFolder = "device-2A111FDH2004KT";

struct PhoneFile {
  std::string path;  // below the phone's top, "DCIM/Camera/IMG_20210714_093005.jpg"
  bool media_area = true;  // false: a file the helpers must leave on the phone
};

class AndroidPhone {
 public:
  AndroidPhone();
  const std::filesystem::path& folder() const { return phone_.path(); }
  std::filesystem::path operator/(const std::string& relative) const { return phone_ / relative; }
  // Every file of the phone, media area or not.
  const std::vector<PhoneFile>& files() const { return files_; }
  // The 8 MB video, and where a test pulls the cable: inside its sixth MiB.
  static constexpr const char* kBigVideo = "DCIM/Camera/VID_20240501_120000.mp4";
  static constexpr int64_t kBigVideoSize = 8'000'000;
  static constexpr const char* kUnplugInsideTheVideo = "unplug-at=5500000";
  // Adds `count` new photos to the camera folder; returns their paths below the top.
  std::vector<std::string> take_photos(int count);

 private:
  nolika_test::TempFolder phone_;
  std::vector<PhoneFile> files_;
};

// What crosses the cable again when a download continues from a staged part of `staged` bytes:
// the download core first re-reads the part's last MiB to check it against the phone.
int64_t resumed_bytes(int64_t size, int64_t staged);

struct BedRun {
  nolika_test::ProgramRun run;
  uint64_t file_bytes = 0;  // file data the phone sent
};

// Runs `command` with the phone on the bus: `mode` "mtp" or "ptp", each of `faults` as a
// --fault. `options.env` reaches the command.
BedRun run_with_phone(const std::filesystem::path& phone, const std::string& mode,
                      const std::vector<std::string>& faults, const std::vector<std::string>& command,
                      const nolika_test::ProgramOptions& options = {});

}  // namespace fake_android_test
