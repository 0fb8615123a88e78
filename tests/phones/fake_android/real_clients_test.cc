// The emulated phone as the clients that no one here wrote see it: mtp-detect and mtp-files
// (libmtp), gphoto2 (libgphoto2), each through the real libusb under run-with-phone, as root and
// as an ordinary user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "phone_bed.h"

namespace {

namespace fs = std::filesystem;
using fake_android_test::AndroidPhone;
using fake_android_test::run_with_phone;

// One client run: every text in `shows` must turn up in its output and none of those in `hides`
// may. `name` only labels a failure.
struct ClientCase {
  const char* name;
  std::string mode;
  std::vector<std::string> command;
  std::vector<std::string> shows;
  std::vector<std::string> hides;
};

// Both tests go through this table. The texts depend on the phone's folder and on the USB side:
// "18d1:4ee1" comes from product_id(), "dev 7" and "usb:001,007" from kBus and kDeviceNumber, so a
// change there has to be made here too.
const std::vector<ClientCase> kClients = {
    {"mtp-detect reads the MTP device",
     "mtp",
     {"mtp-detect"},
     {"Google Inc: Nexus/Pixel (MTP) (18d1:4ee1) @ bus 1, dev 7", "Vendor extension description: microsoft.com: 1.0; "
      "android.com: 1.0;", "Model: Pixel 7", "95c1: Get Partial Object (64bit Offset)", "Friendly name: Pixel 7"},
     {}},
    {"mtp-files lists every file with its size",
     "mtp",
     {"mtp-files"},
     {"Filename: IMG_20210714_093005.jpg", "Filename: VID_20240501_120000.mp4",
      "File size 8000000 (0x00000000007A1200) bytes", "Filename: IMG-20220809-WA0001.jpg",
      "Filename: Screenshot_20230305-101500.png"},
     {}},
    {"gphoto2 sees the MTP phone and its folders",
     "mtp",
     {"gphoto2", "--auto-detect", "--list-files"},
     {"Google Inc Nexus/Pixel (MTP)   usb:001,007", "folder '/store_00010001/DCIM/Camera'",
      "IMG_20210714_093005.jpg", "folder '/store_00010001/WhatsApp/Media/WhatsApp Images'"},
     {}},
    {"gphoto2 sees the PTP phone's pictures only",
     "ptp",
     {"gphoto2", "--auto-detect", "--list-files"},
     {"Google Inc Nexus/Pixel (PTP)   usb:001,007", "There are 3 files in folder '/store_00010001/DCIM/Camera'",
      "VID_20240501_120000.mp4", "Screenshot_20230305-101500.png"},
     {"WhatsApp", "ad_banner.jpg"}},
};

// Both streams are searched as one text, so it does not matter where a client prints a line.
// EXPECT rather than ASSERT lets one run report every text that is wrong.
void expect_listing(const ClientCase& c, const nolika_test::ProgramRun& run) {
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string all = run.out + run.err;
  for (const std::string& text : c.shows) EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
  for (const std::string& text : c.hides) EXPECT_EQ(all.find(text), std::string::npos) << text << "\n" << all;
}

TEST(EmulatedAndroidPhone, TheRealClientsSeeItAndListItsFiles) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  for (const ClientCase& c : kClients) {
    SCOPED_TRACE(c.name);
    expect_listing(c, run_with_phone(phone.folder(), c.mode, {}, c.command).run);
  }
}

// run-with-phone needs no privileges: the same listings as the user "nobody".
TEST(EmulatedAndroidPhone, AnOrdinaryUserRunsTheClientsToo) {
  SKIP_WITHOUT_PHONE_BED();
  if (::geteuid() != 0) GTEST_SKIP() << "this run is an ordinary user's already (the other test covers it)";
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  // One `test` run as nobody checks both programs; it also fails when a directory on the way to
  // them is closed to that user.
  const std::string reachable = as_nobody + " test -x " + NOLIKA_RUN_WITH_PHONE + " -a -x " + NOLIKA_FAKE_ANDROID_PHONE;
  if (std::system(reachable.c_str()) != 0) GTEST_SKIP() << "the user nobody cannot reach this checkout's build";
  AndroidPhone phone;
  // Opening the folder itself is not enough, as nobody must be able to pass through each directory
  // above it. For /tmp/a/phone this opens /tmp/a/phone and /tmp/a, then stops before touching
  // /tmp.
  for (fs::path at = phone.folder(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
    ::chmod(at.c_str(), 0755);  // the phone's folder, readable by nobody
    if (at.parent_path() == fs::temp_directory_path()) break;
  }
  // Directories need the execute bit to be entered, files only the read bit.
  for (const auto& entry : fs::recursive_directory_iterator(phone.folder())) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
  }
  nolika_test::ProgramOptions options;
  // With a home that does not exist, the outcome cannot depend on client settings kept there.
  options.env["HOME"] = "/nonexistent";
  for (const ClientCase& c : kClients) {
    SCOPED_TRACE(c.name);
    // setpriv wraps run-with-phone itself and not just the client, so whatever run-with-phone
    // starts is an ordinary user's process as well.
    std::vector<std::string> command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                        NOLIKA_RUN_WITH_PHONE, "--mode", c.mode, phone.folder().string(), "--"};
    command.insert(command.end(), c.command.begin(), c.command.end());
    options.env["FAKE_ANDROID_PHONE"] = std::string(NOLIKA_FAKE_ANDROID_PHONE);
    expect_listing(c, nolika_test::run_program(command, options));
  }
}

}  // namespace
