// bin/PlimberAFCImport against the fake iPhone: what a family's iPhone gives, and the Russian
// errors when it does not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fake_iphone.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fake_iphone::FakeIphone;
using fake_iphone::FakeIphoneOptions;
using fake_iphone::Trust;
using nolika_test::read_file;
using nolika_test::run_program;
using nolika_test::TempFolder;
using nolika_test::write_file;

const fs::path kHelper = fs::path(NOLIKA_TOOLS_DIR) / "PlimberAFCImport";

struct IphoneMedia {
  TempFolder phone;
  IphoneMedia() {
    write_file(phone / "DCIM/100APPLE/IMG_0001.HEIC", std::string(250'000, 'h'));
    write_file(phone / "DCIM/100APPLE/IMG_0001.MOV", std::string(180'000, 'm'));
    write_file(phone / "DCIM/100APPLE/IMG_0002.JPG", "jpeg");
    write_file(phone / "DCIM/100APPLE/IMG_0002.AAE", "<plist/>");
    write_file(phone / "DCIM/101APPLE/IMG_0003.MP4", std::string(3000, 'v'));
    write_file(phone / "PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.HEIC/5005.JPG", "thumb");
    write_file(phone / "PhotoData/Photos.sqlite", "db");
  }
};

nolika_test::ProgramRun helper(const FakeIphone& iphone, const std::vector<std::string>& args) {
  nolika_test::ProgramOptions options;
  options.env["USBMUXD_SOCKET_ADDRESS"] = iphone.socket_address();
  std::vector<std::string> argv{kHelper.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

TEST(PlimberAFCImport, DownloadsTheMediaAreaAndLeavesPhotoDataAlone) {
  IphoneMedia media;
  FakeIphone iphone(media.phone.path());
  TempFolder staging;
  auto run = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});

  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("DEVICE: iPhone Маши (iPhone14,5, iOS 17.5, 00008110-000A1D2E3F40001E)"), std::string::npos);
  EXPECT_NE(run.out.find("PLAN: media=4 bytes=433004"), std::string::npos);
  EXPECT_NE(run.out.find("DONE: media=4 downloaded=4 skipped_existing=0 skipped_imported=0 failed=0 bytes=433004"),
            std::string::npos);
  // A Live Photo is two files and both come.
  for (const char* name : {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0001.MOV", "DCIM/100APPLE/IMG_0002.JPG",
                           "DCIM/101APPLE/IMG_0003.MP4"}) {
    EXPECT_EQ(read_file(staging / name), read_file(media.phone / name)) << name;
  }
  EXPECT_FALSE(fs::exists(staging / "PhotoData"));
  EXPECT_FALSE(fs::exists(staging / "DCIM/100APPLE/IMG_0002.AAE"));
}

TEST(PlimberAFCImport, ABrokenCableLeavesAPartialCopyThatTheNextRunContinues) {
  IphoneMedia media;
  FakeIphoneOptions options;
  options.break_at["/DCIM/100APPLE/IMG_0001.MOV"] = 100'000;
  FakeIphone iphone(media.phone.path(), options);
  TempFolder staging;
  auto broken = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
  EXPECT_EQ(broken.exit_code, 1) << broken.out;
  EXPECT_NE(broken.out.find("ERROR: /DCIM/100APPLE/IMG_0001.MOV: Связь с iPhone прервалась."), std::string::npos)
      << broken.out;
  EXPECT_EQ(fs::file_size(staging / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part"), 100'000u);

  const int64_t served_before = iphone.bytes_served();
  auto resumed = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err;
  EXPECT_NE(resumed.out.find("SKIPPED_EXISTING: 250000 /DCIM/100APPLE/IMG_0001.HEIC"), std::string::npos);
  EXPECT_NE(resumed.out.find("RETRY_INCOMPLETE: 180000 /DCIM/100APPLE/IMG_0001.MOV"), std::string::npos);
  // Only the missing 80000 bytes of the video and the two later files cross the cable.
  EXPECT_EQ(iphone.bytes_served() - served_before, 80'000 + 4 + 3000);
  EXPECT_EQ(read_file(staging / "DCIM/100APPLE/IMG_0001.MOV"), read_file(media.phone / "DCIM/100APPLE/IMG_0001.MOV"));
}

// The helper started in the background with its output in a file, for stopping it mid-download.
struct BackgroundHelper {
  pid_t pid = -1;
  fs::path output;

  BackgroundHelper(const FakeIphone& iphone, const std::vector<std::string>& args, const fs::path& output_file)
      : output(output_file) {
    std::vector<std::string> argv{kHelper.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string address = "USBMUXD_SOCKET_ADDRESS=" + iphone.socket_address();
    pid = ::fork();
    if (pid == 0) {
      FILE* out = std::freopen(output.c_str(), "w", stdout);
      (void)out;
      ::putenv(const_cast<char*>(address.c_str()));
      std::vector<char*> raw;
      for (std::string& arg : argv) raw.push_back(arg.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
  }

  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
};

void wait_for_size(const fs::path& file, uintmax_t size) {
  std::error_code ec;
  while (fs::file_size(file, ec) != size) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(PlimberAFCImport, SigtermStopsTheDownloadAndKeepsThePartialCopy) {
  IphoneMedia media;
  FakeIphoneOptions options;
  options.stall_at["/DCIM/100APPLE/IMG_0001.MOV"] = 60'000;
  FakeIphone iphone(media.phone.path(), options);
  TempFolder staging;
  TempFolder logs;
  BackgroundHelper helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "600"},
                          logs / "out.txt");
  const fs::path partial = staging / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part";
  wait_for_size(partial, 60'000);
  ::kill(helper.pid, SIGTERM);

  EXPECT_EQ(helper.wait(), 143);
  EXPECT_EQ(fs::file_size(partial), 60'000u);
  EXPECT_TRUE(fs::exists(staging / "DCIM/100APPLE/IMG_0001.HEIC"));
  EXPECT_EQ(read_file(logs / "out.txt").find("DONE:"), std::string::npos);
}

TEST(PlimberAFCImport, APhoneSilentForTheTimeOutEndsTheDownloadWithWhatCame) {
  IphoneMedia media;
  FakeIphoneOptions options;
  options.stall_at["/DCIM/100APPLE/IMG_0001.MOV"] = 60'000;
  FakeIphone iphone(media.phone.path(), options);
  TempFolder staging;
  auto run = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "1"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("Телефон перестал отвечать."), std::string::npos) << run.out;
  EXPECT_EQ(fs::file_size(staging / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part"), 60'000u);
  EXPECT_TRUE(fs::exists(staging / "DCIM/100APPLE/IMG_0001.HEIC"));
}

TEST(PlimberAFCImport, ListingsShowTheMediaArea) {
  IphoneMedia media;
  FakeIphone iphone(media.phone.path());
  auto list = helper(iphone, {"list", "--timeout", "10", "--limit", "2"});
  EXPECT_EQ(list.exit_code, 0) << list.out;
  EXPECT_NE(list.out.find("250000 /DCIM/100APPLE/IMG_0001.HEIC\n180000 /DCIM/100APPLE/IMG_0001.MOV\nFILES: 2\n"),
            std::string::npos)
      << list.out;

  auto first = helper(iphone, {"first", "--timeout", "10"});
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, "/DCIM/100APPLE/IMG_0001.HEIC\n");

  auto ls = helper(iphone, {"ls", "--path", "/", "--timeout", "10"});
  EXPECT_EQ(ls.exit_code, 0);
  EXPECT_EQ(ls.out, "DIR DCIM\nDIR PhotoData\n");
  auto missing = helper(iphone, {"ls", "--path", "/Nowhere", "--timeout", "10"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out.rfind("Папка на iPhone не открылась.\n", 0), 0u) << missing.out;
}

TEST(PlimberAFCImport, EachConnectionProblemHasItsOwnRussianText) {
  struct Case {
    const char* what;
    FakeIphoneOptions options;
    const char* text;
  };
  FakeIphoneOptions pending;
  pending.trust = Trust::dialog_pending;
  FakeIphoneOptions denied;
  denied.trust = Trust::denied;
  FakeIphoneOptions locked;
  locked.trust = Trust::passcode_locked;
  FakeIphoneOptions absent;
  absent.no_phone = true;
  const Case cases[] = {
      {"trust dialog not answered", pending, "iPhone ждёт ответа на вопрос «Доверять этому компьютеру?»"},
      {"trust denied", denied, "На iPhone выбрано «Не доверять»."},
      {"passcode", locked, "iPhone заблокирован код-паролем."},
      {"no phone", absent, "iPhone не найден."},
  };
  IphoneMedia media;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeIphone iphone(media.phone.path(), c.options);
    auto run = helper(iphone, {"list", "--timeout", "1", "--limit", "5"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Технические детали: "), std::string::npos);
  }
}

TEST(PlimberAFCImport, TheTrustDialogIsWaitedForUntilTheUserAnswers) {
  IphoneMedia media;
  FakeIphoneOptions options;
  options.trust = Trust::dialog_pending;
  options.trusted_on_attempt = 2;
  FakeIphone iphone(media.phone.path(), options);
  auto run = helper(iphone, {"first", "--timeout", "20"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out,
            "На iPhone открыт вопрос «Доверять этому компьютеру?». Разблокируйте iPhone и нажмите «Доверять» — жду...\n"
            "/DCIM/100APPLE/IMG_0001.HEIC\n");
  EXPECT_EQ(iphone.pair_requests(), 2);
}

TEST(PlimberAFCImport, NoUsbmuxdIsNamedWithTheMarkerTheBackendLooksFor) {
  TempFolder folder;
  nolika_test::ProgramOptions options;
  options.env["USBMUXD_SOCKET_ADDRESS"] = "UNIX:" + (folder / "no-such-socket").string();
  auto run = run_program({kHelper.string(), "list", "--timeout", "1", "--limit", "1"}, options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("Служба подключения iPhone (usbmuxd) не запущена"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PLIMBER_USBMUXD_UNAVAILABLE"), std::string::npos);
}

TEST(PlimberAFCImport, AWrongCommandLineIsStatus2) {
  for (std::vector<std::string> args : {std::vector<std::string>{"download", "--timeout", "5"},
                                        std::vector<std::string>{"list", "--limit", "-3"},
                                        std::vector<std::string>{"list", "--media", "photos"},
                                        std::vector<std::string>{"erase"}}) {
    args.insert(args.begin(), kHelper.string());
    EXPECT_EQ(run_program(args).exit_code, 2) << args[1];
  }
}

}  // namespace
