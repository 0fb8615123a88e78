// plimber-backend's phone imports on Linux, end to end through the real helpers: iphone-import
// against the fake iPhone, android-import through libgphoto2's Directory Browse driver (after
// the MTP attempt finds no phone). Staging folders go to a TMPDIR of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_iphone.h"
#include "phone_test_files.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fake_iphone::FakeIphone;
using fake_iphone::FakeIphoneOptions;
using nolika_test::read_file;
using nolika_test::TempFolder;

const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";

// A family's iPhone: a Live Photo (HEIC + MOV), a JPEG, a video in the next folder, and the
// Photos library's own files under /PhotoData that must never be imported.
struct Iphone {
  TempFolder phone;
  Iphone() {
    fs::create_directories(phone / "DCIM/100APPLE");
    fs::create_directories(phone / "DCIM/101APPLE");
    fs::create_directories(phone / "PhotoData/Thumbnails");
    fs::copy_file(kMedia / "heic-exif.heic", phone / "DCIM/100APPLE/IMG_0001.HEIC");
    fs::copy_file(kMedia / "mov-creationdate.mov", phone / "DCIM/100APPLE/IMG_0001.MOV");
    fs::copy_file(kMedia / "jpeg-datetime-original.jpg", phone / "DCIM/100APPLE/IMG_0002.JPG");
    fs::copy_file(kMedia / "mp4-creation-time.mp4", phone / "DCIM/101APPLE/IMG_0003.MP4");
    fs::copy_file(kMedia / "jpeg-create-date.jpg", phone / "PhotoData/Thumbnails/IMG_0004.JPG");
  }
};

// Where each phone file belongs in the archive (its capture date; TZ=UTC0 for the MP4's UTC time).
const std::vector<std::pair<std::string, std::string>> kLanded = {
    {"DCIM/100APPLE/IMG_0001.HEIC", "2023/Декабрь/2023-12-31/IMG_0001.HEIC"},
    // A Live Photo's clip lands in its photo's day, whatever its own clock says.
    {"DCIM/100APPLE/IMG_0001.MOV", "2023/Декабрь/2023-12-31/IMG_0001.MOV"},
    {"DCIM/100APPLE/IMG_0002.JPG", "2021/Июль/2021-07-14/IMG_0002.JPG"},
    {"DCIM/101APPLE/IMG_0003.MP4", "2024/Май/2024-05-01/IMG_0003.MP4"},
};

struct Archive {
  TempFolder archive;
  TempFolder temp;  // TMPDIR: the staging roots

  nolika_test::ProgramRun backend(const std::vector<std::string>& args,
                                  std::map<std::string, std::optional<std::string>> env = {}) const {
    nolika_test::ProgramOptions options;
    options.env = std::move(env);
    options.env["TMPDIR"] = temp.path().string();
    options.env["TZ"] = "UTC0";
    return nolika_test::run_backend(args, options);
  }

  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(archive.path())) {
      const fs::path relative = fs::relative(entry.path(), archive.path());
      if (entry.is_regular_file() && *relative.begin() != ".plimber") found.push_back(relative);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // The staging folders of the archive's runs still there (empty ones included).
  size_t staging_folders() const {
    size_t count = 0;
    std::error_code ec;
    for (const auto& key : fs::directory_iterator(temp / "plimber" / "iphone-staging", ec))
      for (const auto& folder : fs::directory_iterator(key.path(), ec)) count += folder.is_directory() ? 1 : 0;
    return count;
  }

  // Downloaded files left in the staging folders (the backend's skip manifests not counted).
  std::vector<fs::path> staging_files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
      if (entry.is_regular_file() && entry.path().filename().string().rfind(".nolika-known-", 0) != 0) {
        found.push_back(fs::relative(entry.path(), temp.path()));
      }
    }
    return found;
  }
};

std::map<std::string, std::optional<std::string>> on(const FakeIphone& iphone) {
  return {{"USBMUXD_SOCKET_ADDRESS", iphone.socket_address()}};
}

std::vector<std::string> iphone_import(const Archive& archive, std::vector<std::string> more = {},
                                       const char* timeout = "30") {
  std::vector<std::string> args{"iphone-import", "--dest", archive.archive.path().string(), "--timeout", timeout};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(IphoneImport, PhotosLivePhotosAndVideosLandInTheirDayFoldersUnchanged) {
  Iphone iphone;
  FakeIphone phone(iphone.phone.path());
  Archive archive;
  auto run = archive.backend(iphone_import(archive), on(phone));

  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  std::vector<fs::path> expected;
  for (const auto& [on_phone, in_archive] : kLanded) {
    expected.push_back(in_archive);
    EXPECT_EQ(read_file(archive.archive / in_archive), read_file(iphone.phone / on_phone)) << in_archive;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(archive.files(), expected);  // nothing from /PhotoData
  EXPECT_NE(run.out.find("Временная папка очищена."), std::string::npos);
  EXPECT_TRUE(archive.staging_files().empty());
}

// The Photos app's edit file is downloaded with its photo and lands beside it, in the photo's day
// even where the clip's clock has passed midnight; a choice of photos leaves the clip behind
// but not the edit file.
TEST(IphoneImport, AnEditFileComesWithItsPhotoAndLandsBesideIt) {
  const fs::path items = kMedia / "items";
  struct Case {
    std::vector<std::string> more;
    std::vector<fs::path> landed;
  };
  const Case cases[] = {
      {{},
       {"2023/Декабрь/2023-12-31/IMG_0101.AAE", "2023/Декабрь/2023-12-31/IMG_0101.HEIC",
        "2023/Декабрь/2023-12-31/IMG_0101.MOV"}},
      {{"--media", "photo"}, {"2023/Декабрь/2023-12-31/IMG_0101.AAE", "2023/Декабрь/2023-12-31/IMG_0101.HEIC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.more.empty() ? "all" : c.more.back());
    TempFolder phone_area;
    fs::create_directories(phone_area / "DCIM/100APPLE");
    fs::copy_file(items / "live.heic", phone_area / "DCIM/100APPLE/IMG_0101.HEIC");
    fs::copy_file(items / "live.mov", phone_area / "DCIM/100APPLE/IMG_0101.MOV");
    fs::copy_file(items / "live.aae", phone_area / "DCIM/100APPLE/IMG_0101.AAE");
    FakeIphone phone(phone_area.path());
    Archive archive;
    auto run = archive.backend(iphone_import(archive, c.more), on(phone));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(archive.files(), c.landed) << run.out;
    EXPECT_EQ(read_file(archive.archive / "2023/Декабрь/2023-12-31/IMG_0101.AAE"), read_file(items / "live.aae"));
    EXPECT_TRUE(archive.staging_files().empty());
  }
}

TEST(IphoneImport, ASecondImportDownloadsNothingAndAFullCheckFindsDuplicates) {
  Iphone iphone;
  FakeIphone phone(iphone.phone.path());
  Archive archive;
  ASSERT_EQ(archive.backend(iphone_import(archive), on(phone)).exit_code, 0);
  const auto files = archive.files();
  const int64_t served = phone.bytes_served();

  auto again = archive.backend(iphone_import(archive), on(phone));
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_NE(again.out.find("SKIPPED_IMPORTED: 739 /DCIM/100APPLE/IMG_0001.HEIC"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("downloaded=0 skipped_existing=0 skipped_imported=4 failed=0 bytes=0"), std::string::npos);
  EXPECT_NE(again.out.find("  imported: 0"), std::string::npos);
  EXPECT_EQ(phone.bytes_served(), served);
  EXPECT_EQ(archive.files(), files);

  auto full = archive.backend(iphone_import(archive, {"--full-check"}), on(phone));
  EXPECT_EQ(full.exit_code, 0) << full.out;
  EXPECT_EQ(full.out.find("SKIPPED_IMPORTED"), std::string::npos);
  EXPECT_NE(full.out.find("  duplicates: 4\n  imported: 0"), std::string::npos) << full.out;
  EXPECT_EQ(archive.files(), files);
}

TEST(IphoneImport, ADownloadBrokenAtByteNResumesFromTheStagingFolder) {
  Iphone iphone;
  FakeIphoneOptions options;
  options.break_at["/DCIM/100APPLE/IMG_0001.MOV"] = 1000;
  FakeIphone phone(iphone.phone.path(), options);
  Archive archive;
  auto broken = archive.backend(iphone_import(archive), on(phone));

  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_NE(broken.out.find("Скачивание с iPhone прервалось, но часть файлов удалось разложить."), std::string::npos)
      << broken.out;
  EXPECT_NE(broken.out.find("Частично разложено:"), std::string::npos);
  EXPECT_TRUE(fs::exists(archive.archive / "2023/Декабрь/2023-12-31/IMG_0001.HEIC"));
  ASSERT_EQ(archive.staging_files().size(), 1u);
  EXPECT_EQ(archive.staging_files()[0].filename(), ".IMG_0001.MOV.plimber-part");

  const int64_t served = phone.bytes_served();
  auto resumed = archive.backend(iphone_import(archive), on(phone));
  ASSERT_EQ(resumed.exit_code, 0) << resumed.out;
  EXPECT_NE(resumed.out.find("Продолжаю с временной папки: "), std::string::npos);
  EXPECT_NE(resumed.out.find("SKIPPED_IMPORTED: 739 /DCIM/100APPLE/IMG_0001.HEIC"), std::string::npos);
  EXPECT_NE(resumed.out.find("RETRY_INCOMPLETE: 1696 /DCIM/100APPLE/IMG_0001.MOV"), std::string::npos);
  // The video's only chunk before the pull is never trusted, so it comes whole; so do the two
  // files after it (the resume inside a longer file is shown by the 200 MB video below).
  EXPECT_EQ(phone.bytes_served() - served,
            static_cast<int64_t>(1696 + fs::file_size(iphone.phone / "DCIM/100APPLE/IMG_0002.JPG") +
                                 fs::file_size(iphone.phone / "DCIM/101APPLE/IMG_0003.MP4")));
  for (const auto& [on_phone, in_archive] : kLanded) {
    EXPECT_EQ(read_file(archive.archive / in_archive), read_file(iphone.phone / on_phone)) << in_archive;
  }
  EXPECT_TRUE(archive.staging_files().empty());
}

TEST(IphoneImport, TheFamilyReadsWhatToDoWhenTheIphoneDoesNotOpen) {
  Iphone iphone;
  FakeIphoneOptions denied;
  denied.trust = fake_iphone::Trust::denied;
  FakeIphoneOptions locked;
  locked.trust = fake_iphone::Trust::passcode_locked;
  struct Case {
    const char* what;
    std::optional<FakeIphoneOptions> phone;
    std::vector<const char*> texts;
  };
  const Case cases[] = {
      {"no usbmuxd, an iPhone on the bus",
       std::nullopt,
       {"Служба подключения iPhone (usbmuxd) не запущена или не отвечает.", "«Восстановить iPhone»",
        "PLIMBER_USBMUXD_UNAVAILABLE"}},
      {"trust denied", denied, {"Не удалось скачать файлы с iPhone.", "На iPhone выбрано «Не доверять»."}},
      {"passcode", locked, {"Не удалось скачать файлы с iPhone.", "iPhone заблокирован код-паролем."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Archive archive;
    std::unique_ptr<FakeIphone> phone;
    TempFolder bus;
    nolika_test::write_file(bus / "1-1/idVendor", "05ac\n");
    std::map<std::string, std::optional<std::string>> env{
        {"USBMUXD_SOCKET_ADDRESS", "UNIX:" + (archive.temp / "no-usbmuxd").string()},
        {"PLIMBER_TEST_SYSFS_USB", bus.path().string()}};
    if (c.phone) {
      phone = std::make_unique<FakeIphone>(iphone.phone.path(), *c.phone);
      env = on(*phone);
    }
    auto run = archive.backend(iphone_import(archive, {}, "1"), env);
    EXPECT_EQ(run.exit_code, 1);
    for (const char* text : c.texts) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    EXPECT_TRUE(archive.files().empty());
    EXPECT_EQ(archive.staging_folders(), 0u) << "a failed run leaves no staging folder behind";
  }
}

// With no iPhone plugged in, udev has not started usbmuxd: that is no broken service, and the
// family is told to plug the iPhone in, without «Восстановить iPhone».
TEST(IphoneImport, NoIphoneOnTheBusIsNotFoundRatherThanABrokenService) {
  Archive archive;
  TempFolder bus;
  nolika_test::write_file(bus / "1-1/idVendor", "046d\n");
  auto run = archive.backend(iphone_import(archive, {}, "1"),
                             {{"USBMUXD_SOCKET_ADDRESS", "UNIX:" + (archive.temp / "no-usbmuxd").string()},
                              {"PLIMBER_TEST_SYSFS_USB", bus.path().string()}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("iPhone не найден. Подключите iPhone кабелем"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Восстановить iPhone"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("PLIMBER_USBMUXD_UNAVAILABLE"), std::string::npos) << run.out;
  EXPECT_EQ(archive.staging_folders(), 0u);
}

// Two family iPhones whose cameras named a photo alike, with the same size: each phone's photo
// is its own, and both reach the archive.
TEST(IphoneImport, TwoPhonesWithSameNamedSameSizedPhotosBothLand) {
  TempFolder first_phone;
  TempFolder second_phone;
  fs::create_directories(first_phone / "DCIM/100APPLE");
  fs::create_directories(second_phone / "DCIM/100APPLE");
  const std::string first_photo = phone_test::varied_bytes(40'000, 1);
  const std::string second_photo = phone_test::varied_bytes(40'000, 2);
  nolika_test::write_file(first_phone / "DCIM/100APPLE/IMG_0002.JPG", first_photo);
  nolika_test::write_file(second_phone / "DCIM/100APPLE/IMG_0002.JPG", second_photo);
  // Same modification time too: only the phone tells them apart.
  const auto when = fs::last_write_time(first_phone / "DCIM/100APPLE/IMG_0002.JPG");
  fs::last_write_time(second_phone / "DCIM/100APPLE/IMG_0002.JPG", when);
  FakeIphoneOptions maria;
  FakeIphoneOptions ivan;
  ivan.udid = "00008030-0016A9E22E02802E";
  ivan.device_name = "iPhone Ивана";
  Archive archive;
  {
    FakeIphone phone(first_phone.path(), maria);
    ASSERT_EQ(archive.backend(iphone_import(archive), on(phone)).exit_code, 0);
  }
  FakeIphone phone(second_phone.path(), ivan);
  auto second = archive.backend(iphone_import(archive), on(phone));
  ASSERT_EQ(second.exit_code, 0) << second.out;
  EXPECT_EQ(second.out.find("SKIPPED_IMPORTED"), std::string::npos) << second.out;

  std::vector<std::string> contents;
  for (const fs::path& file : archive.files()) contents.push_back(read_file(archive.archive / file));
  std::sort(contents.begin(), contents.end());
  std::vector<std::string> expected{first_photo, second_photo};
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(contents == expected) << archive.files().size() << " files in the archive";

  // And each phone, plugged in again, downloads nothing.
  const int64_t served = phone.bytes_served();
  auto again = archive.backend(iphone_import(archive), on(phone));
  EXPECT_NE(again.out.find("SKIPPED_IMPORTED: 40000 /DCIM/100APPLE/IMG_0002.JPG"), std::string::npos) << again.out;
  EXPECT_EQ(phone.bytes_served(), served);
}

// A name with a line end (or other control characters) on the phone: the manifest keeps it on
// one line, so the next run knows it; the archive name has the control characters replaced.
TEST(IphoneImport, ANameWithALineEndIsKnownTheNextTimeAndLandsWithAPrintableName) {
  Iphone iphone;
  fs::copy_file(kMedia / "jpeg-create-date.jpg", iphone.phone / "DCIM/100APPLE/IMG\n0005\x1b.JPG");
  FakeIphone phone(iphone.phone.path());
  Archive archive;
  auto first = archive.backend(iphone_import(archive), on(phone));
  ASSERT_EQ(first.exit_code, 0) << first.out;
  bool landed = false;
  for (const fs::path& file : archive.files()) landed = landed || file.filename() == "IMG_0005_.JPG";
  EXPECT_TRUE(landed) << first.out;

  const int64_t served = phone.bytes_served();
  auto again = archive.backend(iphone_import(archive), on(phone));
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_NE(again.out.find("skipped_imported=5 failed=0 bytes=0"), std::string::npos) << again.out;
  EXPECT_EQ(phone.bytes_served(), served);
}

// «Остановить» sends SIGTERM to the backend's process group: the session ends as stopped (not
// "running" for ever) and the partial download stays for the next run.
TEST(IphoneImport, ASigtermMarksTheSessionStopped) {
  Iphone iphone;
  FakeIphoneOptions options;
  options.stall_at["/DCIM/100APPLE/IMG_0001.MOV"] = 500;
  FakeIphone phone(iphone.phone.path(), options);
  Archive archive;
  const std::vector<std::string> args = {std::string(NOLIKA_BACKEND_PATH), "iphone-import", "--dest",
                                         archive.archive.path().string(), "--timeout", "60"};
  const std::vector<std::string> env = {"USBMUXD_SOCKET_ADDRESS=" + phone.socket_address(),
                                        "TMPDIR=" + archive.temp.path().string(), "TZ=UTC0"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (!std::freopen((archive.temp / "backend.out").c_str(), "w", stdout)) ::_exit(126);
    for (const std::string& variable : env) ::putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> raw;
    for (const std::string& arg : args) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto partial_there = [&] {
    for (const fs::path& file : archive.staging_files())
      if (file.filename() == ".IMG_0001.MOV.plimber-part" && fs::file_size(archive.temp / file) == 500) return true;
    return false;
  };
  while (!partial_there()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waiting for the stalled video's partial copy";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the backend was ended by the signal instead of stopping";

  auto history = archive.backend({"history-json", "--archive", archive.archive.path().string()});
  EXPECT_NE(history.out.find("\"status\": \"stopped\""), std::string::npos) << history.out << history.err;
  EXPECT_EQ(history.out.find("\"status\": \"running\""), std::string::npos) << history.out;
}

// The resume inside a file: a 200 MB video broken at a packet edge and then inside a packet
// comes whole on the third run, byte for byte, with each run going on where the last kept ended.
TEST(IphoneImport, ALargeVideoBrokenTwiceIsByteIdenticalInTheArchive) {
  TempFolder phone_folder;
  const fs::path video = phone_folder / "DCIM/100APPLE/IMG_0100.MOV";
  constexpr int64_t kSize = 200'000'000;
  phone_test::write_varied_file(video, kSize, 42);
  FakeIphoneOptions options;
  options.pull["/DCIM/100APPLE/IMG_0100.MOV"] = fake_iphone::CablePull{118 << 20, fake_iphone::Cut::packet_edge};
  FakeIphone phone(phone_folder.path(), options);
  Archive archive;
  auto first = archive.backend(iphone_import(archive), on(phone));
  EXPECT_EQ(first.exit_code, 1) << first.out;
  const int64_t after_first = phone.bytes_served();
  EXPECT_EQ(after_first, 118 << 20);

  // The second pull is inside a packet of the run that resumed.
  FakeIphoneOptions inside;
  inside.pull["/DCIM/100APPLE/IMG_0100.MOV"] = fake_iphone::CablePull{123'456'790, fake_iphone::Cut::inside_packet};
  FakeIphone second_phone(phone_folder.path(), inside);
  auto second = archive.backend(iphone_import(archive), on(second_phone));
  EXPECT_EQ(second.exit_code, 1) << second.out;
  EXPECT_NE(second.out.find("RETRY_INCOMPLETE: 200000000 /DCIM/100APPLE/IMG_0100.MOV"), std::string::npos);
  // Resumed one MiB before the kept end (the check), not from the start.
  EXPECT_LT(second_phone.bytes_served(), 123'456'790 - (100 << 20));

  FakeIphone third_phone(phone_folder.path());
  auto third = archive.backend(iphone_import(archive), on(third_phone));
  ASSERT_EQ(third.exit_code, 0) << third.out;
  EXPECT_LT(third_phone.bytes_served(), kSize - (100 << 20));
  std::vector<fs::path> files = archive.files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(phone_test::first_difference(archive.archive / files[0], video), -1);
}

TEST(AndroidImport, APhoneInPhotoTransferModeIsImportedThroughPtp) {
  TempFolder camera;
  fs::create_directories(camera / "DCIM/Camera");
  fs::copy_file(kMedia / "jpeg-datetime-original.jpg", camera / "DCIM/Camera/IMG_20210714_093005.jpg");
  fs::copy_file(kMedia / "mp4-creation-time.mp4", camera / "DCIM/Camera/VID_20240501_104510.mp4");
  // App caches and thumbnails are no family photos, wherever the phone keeps them.
  for (const char* cache : {"Android/data/com.example.game/cache/ad_banner.jpg",
                            "Android/obb/com.example.game/splash.jpg", "DCIM/.thumbnails/1.jpg",
                            "Pictures/.hidden/secret.jpg"}) {
    fs::create_directories((camera / cache).parent_path());
    fs::copy_file(kMedia / "jpeg-create-date.jpg", camera / cache);
  }
  Archive archive;
  const std::map<std::string, std::optional<std::string>> env{
      {"PLIMBER_TEST_PTP_PORT", "disk:" + camera.path().string()}};
  auto run = archive.backend({"android-import", "--dest", archive.archive.path().string()}, env);

  if (run.out.find("Ищу Android через Передача файлов / MTP...\nDEVICE:") != std::string::npos) {
    GTEST_SKIP() << "an MTP phone is attached to this machine";
  }
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("MTP не открылся, пробую ограниченный режим Передача фото/PTP..."), std::string::npos);
  EXPECT_EQ(archive.files(), (std::vector<fs::path>{"2021/Июль/2021-07-14/IMG_20210714_093005.jpg",
                                                     "2024/Май/2024-05-01/VID_20240501_104510.mp4"}));
  EXPECT_EQ(read_file(archive.archive / "2024/Май/2024-05-01/VID_20240501_104510.mp4"),
            read_file(camera / "DCIM/Camera/VID_20240501_104510.mp4"));
  EXPECT_TRUE(archive.staging_files().empty());

  auto again = archive.backend({"android-import", "--dest", archive.archive.path().string()}, env);
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_NE(again.out.find("skipped_imported=2"), std::string::npos) << again.out;
  EXPECT_EQ(archive.files().size(), 2u);
}

}  // namespace
