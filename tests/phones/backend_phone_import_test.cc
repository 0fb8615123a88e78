// plimber-backend's phone imports on Linux, end to end through the real helpers: iphone-import
// against the fake iPhone, android-import through libgphoto2's Directory Browse driver (after
// the MTP attempt finds no phone). Staging folders go to a TMPDIR of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_iphone.h"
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
  // The video continues at byte 1000; the two files after it come whole.
  EXPECT_EQ(phone.bytes_served() - served,
            static_cast<int64_t>(1696 - 1000 + fs::file_size(iphone.phone / "DCIM/100APPLE/IMG_0002.JPG") +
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
      {"no usbmuxd", std::nullopt, {"usbmuxd", "PLIMBER_USBMUXD_UNAVAILABLE"}},
      {"trust denied", denied, {"Не удалось скачать файлы с iPhone.", "На iPhone выбрано «Не доверять»."}},
      {"passcode", locked, {"Не удалось скачать файлы с iPhone.", "iPhone заблокирован код-паролем."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Archive archive;
    std::unique_ptr<FakeIphone> phone;
    std::map<std::string, std::optional<std::string>> env{
        {"USBMUXD_SOCKET_ADDRESS", "UNIX:" + (archive.temp / "no-usbmuxd").string()}};
    if (c.phone) {
      phone = std::make_unique<FakeIphone>(iphone.phone.path(), *c.phone);
      env = on(*phone);
    }
    auto run = archive.backend(iphone_import(archive, {}, "1"), env);
    EXPECT_EQ(run.exit_code, 1);
    for (const char* text : c.texts) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    EXPECT_TRUE(archive.files().empty());
  }
}

TEST(AndroidImport, APhoneInPhotoTransferModeIsImportedThroughPtp) {
  TempFolder camera;
  fs::create_directories(camera / "DCIM/Camera");
  fs::copy_file(kMedia / "jpeg-datetime-original.jpg", camera / "DCIM/Camera/IMG_20210714_093005.jpg");
  fs::copy_file(kMedia / "mp4-creation-time.mp4", camera / "DCIM/Camera/VID_20240501_104510.mp4");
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
