// bin/PlimberPhoneImport on libgphoto2's Directory Browse driver (a folder opened as a camera
// through the same gp_camera_* calls a phone in "Передача фото" mode takes), its diagnostics, and
// against the emulated Android phone on USB.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake_iphone.h"
#include "phone_bed.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nolika_test::read_file;
using nolika_test::run_program;
using nolika_test::TempFolder;

const fs::path kHelper = fs::path(NOLIKA_TOOLS_DIR) / "PlimberPhoneImport";
const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";

// Lays out a phone as a plain folder with files the tests count on: one photo and one video that
// the driver lists, a HEIC it does not, and a thumbnail in a hidden folder. The expected media=2
// follows from this mix, so a file added here changes the numbers in the tests below.
struct AndroidCamera {
  TempFolder phone;
  AndroidCamera() {
    fs::create_directories(phone / "DCIM/Camera");
    fs::copy_file(kMedia / "jpeg-datetime-original.jpg", phone / "DCIM/Camera/IMG_20210714_093005.jpg");
    fs::copy_file(kMedia / "mp4-creation-time.mp4", phone / "DCIM/Camera/VID_20240501_104510.mp4");
    // Directory Browse lists only the extensions it knows; a HEIC stays invisible there.
    fs::copy_file(kMedia / "heic-exif.heic", phone / "DCIM/Camera/IMG_20231231_233000.heic");
    nolika_test::write_file(phone / "DCIM/Camera/.thumbnails/1.jpg", "thumb");
  }
};

// Runs the helper with its camera port pointed at a folder, so no USB device is needed. For a
// folder /tmp/x the variable becomes "disk:/tmp/x"; the rest of the environment is inherited,
// since run_program only lays options.env over it.
nolika_test::ProgramRun helper(const fs::path& camera_folder, const std::vector<std::string>& args) {
  nolika_test::ProgramOptions options;
  options.env["PLIMBER_TEST_PTP_PORT"] = "disk:" + camera_folder.string();
  std::vector<std::string> argv{kHelper.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

TEST(PlimberPhoneImport, DownloadsThroughLibgphoto2) {
  AndroidCamera camera;
  TempFolder staging;
  auto run = helper(camera.phone.path(), {"download", "--output", staging.path().string(), "--timeout", "10"});
  // Stops the test here on failure, because the file comparisons below would say nothing useful
  // after a failed download.
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("DEVICE: Directory Browse"), std::string::npos);
  // The space after the 2 is part of the check: without it "media=20" would match too.
  EXPECT_NE(run.out.find("PLAN: media=2 "), std::string::npos) << run.out;
  for (const char* name : {"DCIM/Camera/IMG_20210714_093005.jpg", "DCIM/Camera/VID_20240501_104510.mp4"}) {
    EXPECT_EQ(read_file(staging / name), read_file(camera.phone / name)) << name;
  }
  // The thumbnail is a JPEG by its extension, so it is the hidden folder that must keep it out of
  // the staging folder.
  EXPECT_FALSE(fs::exists(staging / "DCIM/Camera/.thumbnails"));

  // A second run over the same staging folder fetches nothing.
  auto again = helper(camera.phone.path(), {"download", "--output", staging.path().string(), "--timeout", "10"});
  EXPECT_EQ(again.exit_code, 0);
  // Both files must be counted as already there, with zero bytes fetched; the counters would show
  // a repeated download even though the files on disk looked the same.
  EXPECT_NE(again.out.find("DONE: media=2 downloaded=0 skipped_existing=2 skipped_imported=0 failed=0 bytes=0"),
            std::string::npos)
      << again.out;
}

TEST(PlimberPhoneImport, MediaFilterLimitAndSkipManifestApply) {
  AndroidCamera camera;
  TempFolder staging;
  // The manifest pairs a path with a size, so the size is read from the file itself and the entry
  // stays right if the fixture changes.
  const auto size = fs::file_size(camera.phone / "DCIM/Camera/IMG_20210714_093005.jpg");
  // The manifest spells the path in lower case while the phone has /DCIM/Camera/IMG_..., so the
  // match has to ignore case.
  const fs::path manifest = nolika_test::write_file(staging / ".nolika-known-android.txt",
                                                    "/dcim/camera/img_20210714_093005.jpg|" + std::to_string(size));
  // The photo filter leaves one of the two listed files, and the limit of 5 is above that. The
  // single photo is then skipped through the manifest, which gives media=1 and skipped_imported=1.
  auto run = helper(camera.phone.path(), {"download", "--output", staging.path().string(), "--timeout", "10", "--media",
                                          "photo", "--skip-manifest", manifest.string(), "--limit", "5"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("SKIPPED_IMPORTED: " + std::to_string(size) + " /DCIM/Camera/IMG_20210714_093005.jpg"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("DONE: media=1 downloaded=0 skipped_existing=0 skipped_imported=1 failed=0"), std::string::npos);
  // Looks for DCIM and not for an empty staging folder, because the manifest itself lies in there.
  // A skipped file must not even leave its folders behind.
  EXPECT_FALSE(fs::exists(staging / "DCIM"));
}

TEST(PlimberPhoneImport, ListCountsTheCameras) {
  AndroidCamera camera;
  auto run = helper(camera.phone.path(), {"list", "--timeout", "5", "--limit", "1"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // rfind with position 0 can match at the very start only, so this is a prefix test: the device
  // count must be the first line printed.
  EXPECT_EQ(run.out.rfind("BROWSER_DEVICES: 1\nDEVICE: Directory Browse", 0), 0u) << run.out;
  // The phone has two listed files, but the limit of 1 ends the listing after the photo, and FILES
  // counts what was printed.
  EXPECT_NE(run.out.find("/DCIM/Camera/IMG_20210714_093005.jpg\nFILES: 1\n"), std::string::npos);
}

TEST(PlimberPhoneImport, WithoutACameraTheListingSaysNoDevice) {
  // Does not go through helper(), so no folder port is set and the program looks for real cameras.
  // That is why the result depends on the machine and the test may skip itself.
  auto run = run_program({kHelper.string(), "list", "--timeout", "1", "--limit", "1"});
  if (run.out.rfind("BROWSER_DEVICES: 1", 0) == 0) GTEST_SKIP() << "a camera is attached to this machine";
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out.rfind("BROWSER_DEVICES: 0\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Технические детали: "), std::string::npos);
}

// Runs the debug command against three states in turn: a paired iPhone, one whose trust dialog is
// still open, and a socket nobody listens on. The same options object is reused, and each step
// overwrites the socket address.
TEST(PlimberPhoneImport, DebugShowsUsbmuxdTheIphonesAndTheirPairing) {
  TempFolder media;
  fake_iphone::FakeIphone iphone(media.path());
  nolika_test::ProgramOptions options;
  options.env["USBMUXD_SOCKET_ADDRESS"] = iphone.socket_address();
  auto run = run_program({kHelper.string(), "debug", "--timeout", "5"}, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("USBMUXD: отвечает\nIPHONE_DEVICES: 1\nIPHONE: 00008110-000A1D2E3F40001E usb pairing=paired\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("PTP_CAMERAS: "), std::string::npos);

  fake_iphone::FakeIphoneOptions pending;
  // With the dialog unanswered the phone is still reachable, so debug must report the pairing as
  // pending.
  pending.trust = fake_iphone::Trust::dialog_pending;
  fake_iphone::FakeIphone untrusted(media.path(), pending);
  options.env["USBMUXD_SOCKET_ADDRESS"] = untrusted.socket_address();
  EXPECT_NE(run_program({kHelper.string(), "debug", "--timeout", "5"}, options).out.find("pairing=trust pending"),
            std::string::npos);

  // Nothing creates this socket. Its path lies inside the test's own folder, so a usbmuxd running
  // on the machine cannot answer in its place.
  options.env["USBMUXD_SOCKET_ADDRESS"] = "UNIX:" + (media / "no-socket").string();
  // An iPhone on the bus: then a silent usbmuxd is the broken service the marker names.
  nolika_test::write_file(media / "usb/1-1/idVendor", "05ac\n");
  options.env["PLIMBER_TEST_SYSFS_USB"] = (media / "usb").string();
  auto without = run_program({kHelper.string(), "debug", "--timeout", "5"}, options);
  // A silent usbmuxd is a finding for debug to print and not a failure of the command, so the exit
  // code stays 0.
  EXPECT_EQ(without.exit_code, 0);
  EXPECT_NE(without.out.find("USBMUXD: не отвечает"), std::string::npos);
  EXPECT_NE(without.out.find("PLIMBER_USBMUXD_UNAVAILABLE"), std::string::npos);
}

// Against the emulated phone on USB (tests/phones/fake_android): libgphoto2's PTP driver over the
// real libusb.
namespace bed {

using fake_android_test::AndroidPhone;
using fake_android_test::BedRun;

// Files from the emulated phone land under this folder inside staging, followed by their path on
// the phone. The tests build their expected paths from it.
const std::string kStore = std::string(fake_android_test::kPhoneStagingFolder) + "/store_00010001";

// Runs one download against the emulated phone in the given USB mode. The faults are passed on to
// the emulated phone; an empty list means that it behaves normally. Calling it twice with the same
// staging folder is how a test checks resuming.
BedRun download(const AndroidPhone& phone, const std::string& mode, const fs::path& staging,
                const std::vector<std::string>& faults = {}) {
  return fake_android_test::run_with_phone(
      phone.folder(), mode, faults, {kHelper.string(), "download", "--output", staging.string(), "--timeout", "20"});
}

// A phone in "Передача фото" shows its pictures; over "Передача файлов" libgphoto2 sees every
// folder, and the app caches in Android/data stay on the phone either way.
TEST(PlimberPhoneImport, DownloadsFromAPhoneOnUsbWithoutAppCaches) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  for (const std::string mode : {"ptp", "mtp"}) {
    SCOPED_TRACE(mode);
    // A new folder for each mode, or files left by the ptp pass would satisfy the checks of the
    // mtp pass.
    TempFolder staging;
    const BedRun run = download(phone, mode, staging.path());
    ASSERT_EQ(run.run.exit_code, 0) << run.run.out;
    EXPECT_NE(run.run.out.find("DEVICE: Google Inc Nexus/Pixel (" + std::string(mode == "ptp" ? "PTP" : "MTP") +
                               ") (usb:001,007)"),
              std::string::npos)
        << run.run.out;
    for (const auto& file : phone.files()) {
      SCOPED_TRACE(file.path);
      const bool pictures = file.path.rfind("DCIM/", 0) == 0 || file.path.rfind("Pictures/", 0) == 0;
      // A media file under Download/, for example, is expected over mtp but not over ptp, while
      // one under DCIM/ is expected over both. Where media_area is false the file is expected in
      // neither mode.
      const bool expected = file.media_area && (mode == "mtp" || pictures);
      const fs::path at = staging / kStore / file.path;
      // Checks absence as well as presence, so a file that should have stayed on the phone fails
      // the test too.
      EXPECT_EQ(fs::exists(at), expected);
      if (expected) {
        EXPECT_EQ(read_file(at), read_file(phone / file.path));
      }
    }
  }
}

// libgphoto2 reads a range (gp_camera_file_read, GetPartialObject underneath), so a broken video
// continues from its staged part; a phone without ranges gives the file whole again.
TEST(PlimberPhoneImport, ABrokenVideoContinuesWhereThePhoneReadsRanges) {
  SKIP_WITHOUT_PHONE_BED();
  // 1 << 20 is 1048576 bytes, the size of one range that the staged part must be made of.
  constexpr int64_t kPart = 1 << 20;
  for (const bool ranges : {true, false}) {
    SCOPED_TRACE(ranges ? "ranges" : "whole files only");
    AndroidPhone phone;
    TempFolder staging;
    // A phone without ranges stays without them in the second run as well, so this list is kept
    // apart from the unplug fault, which belongs to the first run alone.
    const std::vector<std::string> faults = ranges ? std::vector<std::string>{} : std::vector<std::string>{"no-partial=all"};
    std::vector<std::string> broken_faults = faults;
    broken_faults.push_back(AndroidPhone::kUnplugInsideTheVideo);
    const BedRun broken = download(phone, "ptp", staging.path(), broken_faults);
    EXPECT_EQ(broken.run.exit_code, 1);
    EXPECT_NE(broken.run.out.find("Связь с телефоном прервалась"), std::string::npos) << broken.run.out;
    const fs::path video = staging / kStore / AndroidPhone::kBigVideo;
    // The unfinished file lies beside its final place under a hidden name: clip.mp4 is staged as
    // .clip.mp4.plimber-part. The final name must not exist until the video is complete.
    const fs::path part = video.parent_path() / ("." + video.filename().string() + ".plimber-part");
    EXPECT_FALSE(fs::exists(video));
    const int64_t staged = static_cast<int64_t>(fs::file_size(part));
    // The size of the part is checked only where it can be continued; without ranges the video is
    // sent from the start whatever was staged.
    if (ranges) {
      EXPECT_GT(staged, 0);
      // Three whole ranges are 3145728 bytes and leave no remainder; a part of 3.5 MiB would leave
      // 524288 and fail.
      EXPECT_EQ(staged % kPart, 0) << "whole ranges only";
    }

    // Same phone and staging folder, but without the unplug, so this run has to finish what the
    // first one left.
    const BedRun resumed = download(phone, "ptp", staging.path(), faults);
    ASSERT_EQ(resumed.run.exit_code, 0) << resumed.run.out;
    // Comparing the whole content also covers the seam: a repeated or missing range where the two
    // runs join would show here.
    EXPECT_EQ(read_file(video), read_file(phone / AndroidPhone::kBigVideo));
    // The resumed run may transfer the video's remainder and this screenshot. The exact sum below
    // therefore also proves that the files finished before the break were not fetched again.
    const uint64_t rest = fs::file_size(phone / "Pictures/Screenshots/Screenshot_20230305-101500.png");
    const int64_t video_bytes =
        ranges ? fake_android_test::resumed_bytes(AndroidPhone::kBigVideoSize, staged) : AndroidPhone::kBigVideoSize;
    EXPECT_EQ(resumed.file_bytes, static_cast<uint64_t>(video_bytes) + rest);
    if (ranges) {
      // The count above relies on resumed_bytes; this separately makes sure that the staged part
      // really saved some of the transfer.
      EXPECT_LT(video_bytes, AndroidPhone::kBigVideoSize);
    }
  }
}

TEST(PlimberPhoneImport, APhoneHeldByTheFileManagerSaysHowToReleaseIt) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  TempFolder staging;
  const BedRun run = download(phone, "ptp", staging.path(), {"busy"});
  EXPECT_EQ(run.run.exit_code, 1);
  EXPECT_NE(run.run.out.find("Телефон занят другой программой: его открыл файловый менеджер"), std::string::npos)
      << run.run.out;
  EXPECT_NE(run.run.out.find("USB_INTERFACE_BUSY"), std::string::npos);
  // The interface must be found busy before anything is written, so not even a folder is left
  // behind.
  EXPECT_TRUE(fs::is_empty(staging.path()));
}

}  // namespace bed

}  // namespace
