/*
 * Creates the phone folder that the end-to-end tests serve and runs a command beside it.
 * AndroidPhone fills a temporary folder from fixtures and records each file in files_.
 * run_with_phone() passes such a folder to the launcher with a mode and faults, then learns from a
 * stats file how much file data was sent. Tests ask phone_bed_missing() first, since the launcher
 * needs programs that a machine may lack.
 */
#include "phone_bed.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace fake_android_test {

namespace fs = std::filesystem;

namespace {

const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";

// The same seed gives the same bytes on each run, as the standard fixes the sequence of
// std::mt19937.
std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  // Clamping end to the length lets the last entry be handled like the others: "/bin:/usr/bin" is
  // cut at 0 to 4 and 5 to 13, then start is 14 and the loop ends.
  for (size_t start = 0; start <= rest.size();) {
    const size_t end = std::min(rest.find(':', start), rest.size());
    if (::access((fs::path(rest.substr(start, end - start)) / program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> phone_bed_missing() {
  const std::string phone = NOLIKA_FAKE_ANDROID_PHONE;
  if (phone.empty()) return "the emulated Android phone is not built: libumockdev-dev is missing (scripts/install-deps)";
  if (!on_path("umockdev-wrapper")) return "umockdev-wrapper is missing: install umockdev (scripts/install-deps)";
  return std::nullopt;
}

AndroidPhone::AndroidPhone() {
  auto copy = [&](const std::string& fixture, const std::string& to, bool media = true) {
    fs::create_directories((phone_ / to).parent_path());
    fs::copy_file(kMedia / fixture, phone_ / to);
    files_.push_back({to, media});
  };
  copy("jpeg-datetime-original.jpg", "DCIM/Camera/IMG_20210714_093005.jpg");
  copy("mp4-creation-time.mp4", "DCIM/Camera/VID_20240501_104510.mp4");
  copy("png-exif.png", "Pictures/Screenshots/Screenshot_20230305-101500.png");
  copy("jpeg-create-date.jpg", "WhatsApp/Media/WhatsApp Images/IMG-20220809-WA0001.jpg");
  copy("jpeg-xmp-date.jpg", "Android/data/com.example.app/cache/ad_banner.jpg", false);
  nolika_test::write_file(phone_ / kBigVideo, random_bytes(kBigVideoSize, 7));
  files_.push_back({kBigVideo, true});
}

std::vector<std::string> AndroidPhone::take_photos(int count) {
  std::vector<std::string> taken;
  for (int i = 0; i < count; ++i) {
    const std::string path = "DCIM/Camera/IMG_20250101_12000" + std::to_string(i) + ".jpg";
    // The same picture with a different tail: a new file for the journal too.
    nolika_test::write_file(phone_ / path, nolika_test::read_file(kMedia / "jpeg-no-date.jpg") + random_bytes(64, 100 + i));
    files_.push_back({path, true});
    taken.push_back(path);
  }
  return taken;
}

// With 8000000 bytes and 5500000 staged, 2500000 are missing and 1048576 are read again, 3548576
// in all. A part below 1 MiB is re-read whole, so the result is then the full size.
int64_t resumed_bytes(int64_t size, int64_t staged) { return size - staged + std::min<int64_t>(staged, 1 << 20); }

BedRun run_with_phone(const fs::path& phone, const std::string& mode, const std::vector<std::string>& faults,
                      const std::vector<std::string>& command, const nolika_test::ProgramOptions& options) {
  nolika_test::TempFolder stats_folder;
  const fs::path stats = stats_folder / "stats";
  std::vector<std::string> argv = {NOLIKA_RUN_WITH_PHONE, "--mode", mode};
  for (const std::string& fault : faults) {
    argv.push_back("--fault");
    argv.push_back(fault);
  }
  argv.push_back(phone.string());
  argv.push_back("--");
  argv.insert(argv.end(), command.begin(), command.end());
  // Set on a copy after the caller's options, so these two variables win over any of the same
  // name.
  nolika_test::ProgramOptions with_bed = options;
  with_bed.env["FAKE_ANDROID_PHONE"] = std::string(NOLIKA_FAKE_ANDROID_PHONE);
  with_bed.env["FAKE_ANDROID_STATS"] = stats.string();
  BedRun result{nolika_test::run_program(argv, with_bed)};
  const std::string text = nolika_test::read_file(stats);
  // Without the prefix, which is 11 characters long, file_bytes stays 0.
  if (text.rfind("file_bytes=", 0) == 0) result.file_bytes = std::stoull(text.substr(11));
  return result;
}

}  // namespace fake_android_test
