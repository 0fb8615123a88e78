// bin/PlimberAFCImport against the fake iPhone: what a family's iPhone gives, and the Russian
// errors when it does not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fake_iphone.h"
#include "phone_test_files.h"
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
// Where the fake iPhone's files land in the staging folder: the phone's own folder, by its UDID.
const fs::path kPhoneFolder = "device-00008110-000A1D2E3F40001E";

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
  EXPECT_NE(run.out.find("PLAN: media=5 bytes=433012"), std::string::npos);
  EXPECT_NE(run.out.find("DONE: media=5 downloaded=5 skipped_existing=0 skipped_imported=0 failed=0 bytes=433012"),
            std::string::npos);
  // A Live Photo is two files and both come; an edit file comes with its photo.
  for (const char* name : {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0001.MOV", "DCIM/100APPLE/IMG_0002.JPG",
                           "DCIM/100APPLE/IMG_0002.AAE", "DCIM/101APPLE/IMG_0003.MP4"}) {
    EXPECT_TRUE(read_file(staging / kPhoneFolder / name) == read_file(media.phone / name)) << name;
  }
  EXPECT_FALSE(fs::exists(staging / kPhoneFolder / "PhotoData"));
}

TEST(PlimberAFCImport, ABrokenCableLeavesAPartialCopyThatTheNextRunContinues) {
  IphoneMedia media;
  // Three reads of the helper's 1 MiB: the third, ended by the pull, is never trusted.
  const std::string video = phone_test::varied_bytes(2'600'000, 7);
  write_file(media.phone / "DCIM/100APPLE/IMG_0001.MOV", video);
  FakeIphoneOptions options;
  options.break_at["/DCIM/100APPLE/IMG_0001.MOV"] = 2'200'000;
  FakeIphone iphone(media.phone.path(), options);
  TempFolder staging;
  auto broken = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
  EXPECT_EQ(broken.exit_code, 1) << broken.out;
  EXPECT_NE(broken.out.find("ERROR: /DCIM/100APPLE/IMG_0001.MOV: Связь с iPhone прервалась."), std::string::npos)
      << broken.out;
  EXPECT_EQ(fs::file_size(staging / kPhoneFolder / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part"), 2u << 20);

  const int64_t served_before = iphone.bytes_served();
  auto resumed = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err;
  EXPECT_NE(resumed.out.find("SKIPPED_EXISTING: 250000 /DCIM/100APPLE/IMG_0001.HEIC"), std::string::npos);
  EXPECT_NE(resumed.out.find("RETRY_INCOMPLETE: 2600000 /DCIM/100APPLE/IMG_0001.MOV"), std::string::npos);
  // The video's last kept MiB is read again and compared, then only the rest crosses the cable.
  EXPECT_EQ(iphone.bytes_served() - served_before, (2'600'000 - (1 << 20)) + 4 + 8 + 3000);
  EXPECT_TRUE(read_file(staging / kPhoneFolder / "DCIM/100APPLE/IMG_0001.MOV") == video);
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (fs::file_size(file, ec) != size) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waiting for " << file << " to hold " << size << " bytes";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  const fs::path partial = staging / kPhoneFolder / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part";
  wait_for_size(partial, 60'000);
  ::kill(helper.pid, SIGTERM);

  EXPECT_EQ(helper.wait(), 143);
  EXPECT_EQ(fs::file_size(partial), 60'000u);
  EXPECT_TRUE(fs::exists(staging / kPhoneFolder / "DCIM/100APPLE/IMG_0001.HEIC"));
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
  EXPECT_EQ(fs::file_size(staging / kPhoneFolder / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part"), 60'000u);
  EXPECT_TRUE(fs::exists(staging / kPhoneFolder / "DCIM/100APPLE/IMG_0001.HEIC"));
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

// A silent usbmuxd is the normal state on Debian while no iPhone is plugged in (udev starts it):
// only with an Apple device on the USB bus is it the broken service the repair is for.
TEST(PlimberAFCImport, NoUsbmuxdIsNamedWithTheMarkerTheBackendLooksFor) {
  const struct {
    const char* what;
    const char* vendor;  // of the one device on the stand-in bus
    const char* text;
    bool marker;
  } cases[] = {
      {"an iPhone plugged in", "05ac", "Служба подключения iPhone (usbmuxd) не запущена", true},
      {"a mouse only", "046d", "iPhone не найден. Подключите iPhone кабелем", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_file(folder / "usb/1-1/idVendor", std::string(c.vendor) + "\n");
    nolika_test::ProgramOptions options;
    options.env["USBMUXD_SOCKET_ADDRESS"] = "UNIX:" + (folder / "no-such-socket").string();
    options.env["PLIMBER_TEST_SYSFS_USB"] = (folder / "usb").string();
    auto run = run_program({kHelper.string(), "list", "--timeout", "1", "--limit", "1"}, options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("PLIMBER_USBMUXD_UNAVAILABLE") != std::string::npos, c.marker) << run.out;
  }
}

// However the cable goes, the staged part holds only bytes the phone really has at their
// places, and the next run completes the video byte for byte.
TEST(PlimberAFCImport, ACablePullNeverLeavesBytesThatAreNotThePhones) {
  const struct {
    const char* what;
    fake_iphone::Cut how;
    int64_t at;
  } cases[] = {
      {"short chunk reported as success, then gone", fake_iphone::Cut::packet_edge, 1'500'000},
      {"inside a packet", fake_iphone::Cut::inside_packet, 2'345'678},
      {"zeros reported as success, then gone", fake_iphone::Cut::garbage_chunk, 2 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IphoneMedia media;
    const fs::path video = media.phone / "DCIM/100APPLE/IMG_0001.MOV";
    phone_test::write_varied_file(video, 3'500'000, 11);
    FakeIphoneOptions options;
    options.pull["/DCIM/100APPLE/IMG_0001.MOV"] = fake_iphone::CablePull{c.at, c.how};
    FakeIphone iphone(media.phone.path(), options);
    TempFolder staging;
    auto broken = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
    EXPECT_EQ(broken.exit_code, 1) << broken.out;
    const fs::path partial = staging / kPhoneFolder / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part";
    ASSERT_TRUE(fs::exists(partial)) << broken.out;
    EXPECT_LE(static_cast<int64_t>(fs::file_size(partial)), c.at);
    const int64_t differs = phone_test::first_difference(partial, video);
    EXPECT_EQ(differs, static_cast<int64_t>(fs::file_size(partial))) << "the part is no prefix of the video";

    auto resumed = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
    EXPECT_EQ(phone_test::first_difference(staging / kPhoneFolder / "DCIM/100APPLE/IMG_0001.MOV", video), -1);
  }
}

// A staged part whose end is not what the phone holds (left by an older helper, or a chunk kept
// just before a kill) is found by reading its last MiB again, and the file starts over.
TEST(PlimberAFCImport, AResumeComparesTheLastMebibyteWithThePhone) {
  IphoneMedia media;
  const fs::path video = media.phone / "DCIM/100APPLE/IMG_0001.MOV";
  phone_test::write_varied_file(video, 3'000'000, 5);
  FakeIphone iphone(media.phone.path());
  TempFolder staging;
  std::string damaged = phone_test::varied_bytes(2'000'000, 5);
  damaged[1'999'000] ^= 0x40;
  write_file(staging / kPhoneFolder / "DCIM/100APPLE/.IMG_0001.MOV.plimber-part", damaged);

  auto run = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("Недокачанная часть файла не совпала с телефоном, файл скачивается заново: "
                         "/DCIM/100APPLE/IMG_0001.MOV"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(phone_test::first_difference(staging / kPhoneFolder / "DCIM/100APPLE/IMG_0001.MOV", video), -1);
}

// A phone that reads on past a file's announced size is stopped there: nothing of that file
// stays in staging, the others come, and the run does not count as failed.
TEST(PlimberAFCImport, AFileThatSendsMoreThanItsSizeIsSkippedWithItsOwnText) {
  IphoneMedia media;
  FakeIphoneOptions options;
  options.endless.insert("/DCIM/100APPLE/IMG_0002.JPG");
  FakeIphone iphone(media.phone.path(), options);
  TempFolder staging;
  auto run = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("ERROR: /DCIM/100APPLE/IMG_0002.JPG: Телефон отдаёт для этого файла больше данных, чем сам "
                         "объявил. Файл пропущен"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(staging / kPhoneFolder / "DCIM/100APPLE/IMG_0002.JPG"));
  EXPECT_FALSE(fs::exists(staging / kPhoneFolder / "DCIM/100APPLE/.IMG_0002.JPG.plimber-part"));
  EXPECT_TRUE(fs::exists(staging / kPhoneFolder / "DCIM/101APPLE/IMG_0003.MP4"));
  EXPECT_LT(iphone.bytes_served(), 433'004 + (8 << 20));
}

// A folder that holds itself (here a link to "." or to ".." on the phone) ends the walk once its
// listing repeats; the photos around it still come.
TEST(PlimberAFCImport, AFolderThatContainsItselfIsNotWalkedForever) {
  for (const char* target : {".", ".."}) {
    SCOPED_TRACE(target);
    IphoneMedia media;
    fs::create_directory_symlink(target, media.phone / "DCIM/100APPLE/loop");
    FakeIphone iphone(media.phone.path());
    TempFolder staging;
    auto run = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "20"});
    EXPECT_EQ(run.exit_code, 0) << run.out.substr(0, 4000);
    EXPECT_NE(run.out.find("Папка на телефоне повторяет уже просмотренную папку"), std::string::npos) << run.out.substr(0, 4000);
    EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 200) << run.out.substr(0, 4000);
    // Each photo comes once (by whichever way the walk met its folder first).
    EXPECT_NE(run.out.find("DONE: media=5 downloaded=5 "), std::string::npos) << run.out.substr(0, 4000);
  }
}

// The silence time-out counts from the start of the listing: a phone whose folders keep coming
// slowly is given up on, instead of each folder starting the time-out again.
TEST(PlimberAFCImport, TheTimeOutCountsFromTheStartOfTheListing) {
  IphoneMedia media;
  fs::path deep = media.phone / "DCIM";
  for (int i = 0; i < 25; ++i) deep /= "sub";
  write_file(deep / "IMG_9999.JPG", "deep");
  FakeIphoneOptions options;
  options.listing_delay_ms = 300;
  FakeIphone iphone(media.phone.path(), options);
  TempFolder staging;
  const auto started = std::chrono::steady_clock::now();
  auto run = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "2"});
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("Телефон перестал отвечать."), std::string::npos) << run.out;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(7));
}

// Folders deeper than the cap are reported and not entered.
TEST(PlimberAFCImport, TheWalkStopsAtThirtyTwoFoldersDeep) {
  IphoneMedia media;
  fs::path deep = media.phone / "DCIM";
  for (int i = 0; i < 33; ++i) deep /= "d" + std::to_string(i);
  write_file(deep / "IMG_9999.JPG", "too deep");
  write_file(media.phone / "DCIM/d0/IMG_0010.JPG", "shallow");
  FakeIphone iphone(media.phone.path());
  TempFolder staging;
  auto run = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("Папки на телефоне вложены слишком глубоко, дальше не захожу."), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(staging / kPhoneFolder / "DCIM/d0/IMG_0010.JPG"));
  EXPECT_EQ(run.out.find("IMG_9999.JPG"), std::string::npos);
}

// A name the staging file system cannot hold skips that one file with a report; the run goes on
// and does not fail (it would fail every later import too).
TEST(PlimberAFCImport, ANameTooLongForTheStagingFolderSkipsOnlyThatFile) {
  IphoneMedia media;
  const std::string name = std::string(246, 'n') + ".JPG";  // fits, but not with the partial name
  write_file(media.phone / "DCIM/100APPLE" / name, "long");
  FakeIphone iphone(media.phone.path());
  TempFolder staging;
  auto run = helper(iphone, {"download", "--output", staging.path().string(), "--timeout", "10"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find(name + ": Имя файла слишком длинное для временной папки. Файл пропущен"), std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::exists(staging / kPhoneFolder / "DCIM/101APPLE/IMG_0003.MP4"));
  EXPECT_NE(run.out.find("Итог скачивания: найдено 6, скачано 5,"), std::string::npos) << run.out;
}

// --timeout holds while the phone's lockdownd says nothing at all.
TEST(PlimberAFCImport, ALockdowndThatNeverAnswersEndsWithinTheTimeOut) {
  IphoneMedia media;
  FakeIphoneOptions options;
  options.silent_lockdown = true;
  FakeIphone iphone(media.phone.path(), options);
  const auto started = std::chrono::steady_clock::now();
  auto run = helper(iphone, {"list", "--timeout", "2", "--limit", "5"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("iPhone не ответил за 2 с."), std::string::npos) << run.out;
  // The time-out, the pause between attempts and the grace: nowhere near libimobiledevice's 90 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// A phone that has forgotten this computer: the stale pairing record is dropped and the phone
// asks for trust again; the family is told why.
TEST(PlimberAFCImport, APhoneThatForgotThisComputerIsPairedAgain) {
  IphoneMedia media;
  FakeIphoneOptions options;
  options.trust = Trust::forgotten;
  options.trusted_on_attempt = 2;
  FakeIphone iphone(media.phone.path(), options);
  auto run = helper(iphone, {"first", "--timeout", "20"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("iPhone забыл этот компьютер. Удаляю устаревшую запись о доверии"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("/DCIM/100APPLE/IMG_0001.HEIC"), std::string::npos);
  EXPECT_EQ(iphone.pair_requests(), 2);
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
