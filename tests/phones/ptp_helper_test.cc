// bin/PlimberPhoneImport on libgphoto2's Directory Browse driver (a folder opened as a camera
// through the same gp_camera_* calls a phone in "Передача фото" mode takes), and its diagnostics.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake_iphone.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nolika_test::read_file;
using nolika_test::run_program;
using nolika_test::TempFolder;

const fs::path kHelper = fs::path(NOLIKA_TOOLS_DIR) / "PlimberPhoneImport";
const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";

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
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("DEVICE: Directory Browse"), std::string::npos);
  EXPECT_NE(run.out.find("PLAN: media=2 "), std::string::npos) << run.out;
  for (const char* name : {"DCIM/Camera/IMG_20210714_093005.jpg", "DCIM/Camera/VID_20240501_104510.mp4"}) {
    EXPECT_EQ(read_file(staging / name), read_file(camera.phone / name)) << name;
  }
  EXPECT_FALSE(fs::exists(staging / "DCIM/Camera/.thumbnails"));

  // A second run over the same staging folder fetches nothing.
  auto again = helper(camera.phone.path(), {"download", "--output", staging.path().string(), "--timeout", "10"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.out.find("DONE: media=2 downloaded=0 skipped_existing=2 skipped_imported=0 failed=0 bytes=0"),
            std::string::npos)
      << again.out;
}

TEST(PlimberPhoneImport, MediaFilterLimitAndSkipManifestApply) {
  AndroidCamera camera;
  TempFolder staging;
  const auto size = fs::file_size(camera.phone / "DCIM/Camera/IMG_20210714_093005.jpg");
  const fs::path manifest = nolika_test::write_file(staging / ".nolika-known-android.txt",
                                                    "/dcim/camera/img_20210714_093005.jpg|" + std::to_string(size));
  auto run = helper(camera.phone.path(), {"download", "--output", staging.path().string(), "--timeout", "10", "--media",
                                          "photo", "--skip-manifest", manifest.string(), "--limit", "5"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("SKIPPED_IMPORTED: " + std::to_string(size) + " /DCIM/Camera/IMG_20210714_093005.jpg"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("DONE: media=1 downloaded=0 skipped_existing=0 skipped_imported=1 failed=0"), std::string::npos);
  EXPECT_FALSE(fs::exists(staging / "DCIM"));
}

TEST(PlimberPhoneImport, ListCountsTheCameras) {
  AndroidCamera camera;
  auto run = helper(camera.phone.path(), {"list", "--timeout", "5", "--limit", "1"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.rfind("BROWSER_DEVICES: 1\nDEVICE: Directory Browse", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("/DCIM/Camera/IMG_20210714_093005.jpg\nFILES: 1\n"), std::string::npos);
}

TEST(PlimberPhoneImport, WithoutACameraTheListingSaysNoDevice) {
  auto run = run_program({kHelper.string(), "list", "--timeout", "1", "--limit", "1"});
  if (run.out.rfind("BROWSER_DEVICES: 1", 0) == 0) GTEST_SKIP() << "a camera is attached to this machine";
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out.rfind("BROWSER_DEVICES: 0\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Технические детали: "), std::string::npos);
}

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
  pending.trust = fake_iphone::Trust::dialog_pending;
  fake_iphone::FakeIphone untrusted(media.path(), pending);
  options.env["USBMUXD_SOCKET_ADDRESS"] = untrusted.socket_address();
  EXPECT_NE(run_program({kHelper.string(), "debug", "--timeout", "5"}, options).out.find("pairing=trust pending"),
            std::string::npos);

  options.env["USBMUXD_SOCKET_ADDRESS"] = "UNIX:" + (media / "no-socket").string();
  // An iPhone on the bus: then a silent usbmuxd is the broken service the marker names.
  nolika_test::write_file(media / "usb/1-1/idVendor", "05ac\n");
  options.env["PLIMBER_TEST_SYSFS_USB"] = (media / "usb").string();
  auto without = run_program({kHelper.string(), "debug", "--timeout", "5"}, options);
  EXPECT_EQ(without.exit_code, 0);
  EXPECT_NE(without.out.find("USBMUXD: не отвечает"), std::string::npos);
  EXPECT_NE(without.out.find("PLIMBER_USBMUXD_UNAVAILABLE"), std::string::npos);
}

}  // namespace
