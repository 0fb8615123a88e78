// bin/PlimberMTPImport on a machine without an Android phone: the listing and the download end
// with the Russian "not found" text and status 1, and a wrong command line is status 2. Then
// against the emulated phone: the download, the phone's failures, the resume inside a file, a
// stalled phone and a hostile one.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "phone_bed.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nolika_test::run_program;

const fs::path kHelper = fs::path(NOLIKA_TOOLS_DIR) / "PlimberMTPImport";

TEST(PlimberMTPImport, WithoutAPhoneSaysWhatToDo) {
  nolika_test::TempFolder staging;
  for (std::vector<std::string> args : {std::vector<std::string>{"list", "--limit", "5"},
                                        std::vector<std::string>{"download", "--output", staging.path().string(),
                                                                 "--limit", "3", "--media", "photo"}}) {
    args.insert(args.begin(), kHelper.string());
    auto run = run_program(args);
    if (run.exit_code == 0) GTEST_SKIP() << "an MTP phone is attached to this machine";
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("Android-телефон не найден."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Технические детали: LIBMTP_Detect_Raw_Devices"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(staging.path()));
  EXPECT_EQ(run_program({kHelper.string(), "download", "--limit", "3"}).exit_code, 2);
}

// Against the emulated phone (tests/phones/fake_android): the real libmtp and libusb, the phone
// on the other end of usbdevfs.
namespace bed {

using fake_android_test::AndroidPhone;
using fake_android_test::BedRun;
using nolika_test::read_file;
using nolika_test::TempFolder;

const std::string kStorage = "Внутренний общий накопитель";

BedRun download(const AndroidPhone& phone, const fs::path& staging, const std::vector<std::string>& faults = {},
                const std::vector<std::string>& more = {}) {
  std::vector<std::string> command = {kHelper.string(), "download", "--output", staging.string(), "--timeout", "20"};
  command.insert(command.end(), more.begin(), more.end());
  return fake_android_test::run_with_phone(phone.folder(), "mtp", faults, command);
}

fs::path staged(const fs::path& staging, const std::string& path) {
  return staging / fake_android_test::kPhoneStagingFolder / kStorage / path;
}

fs::path partial_of(const fs::path& file) {
  return file.parent_path() / ("." + file.filename().string() + ".plimber-part");
}

TEST(PlimberMTPImport, DownloadsTheMediaAreaAndFetchesNothingTwice) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  TempFolder staging;
  const BedRun first = download(phone, staging.path());
  ASSERT_EQ(first.run.exit_code, 0) << first.run.out;
  EXPECT_NE(first.run.out.find("DEVICE: Pixel 7 (Google Pixel 7)\n"), std::string::npos) << first.run.out;
  uint64_t media_bytes = 0;
  for (const auto& file : phone.files()) {
    SCOPED_TRACE(file.path);
    EXPECT_EQ(fs::exists(staged(staging.path(), file.path)), file.media_area);
    if (!file.media_area) continue;
    EXPECT_EQ(read_file(staged(staging.path(), file.path)), read_file(phone / file.path));
    media_bytes += fs::file_size(phone / file.path);
  }
  EXPECT_EQ(first.file_bytes, media_bytes);
  // libmtp's own notices stay off the lines the backend reads.
  EXPECT_EQ(first.run.out.find("Android device detected"), std::string::npos);

  const BedRun again = download(phone, staging.path());
  EXPECT_EQ(again.run.exit_code, 0);
  EXPECT_NE(again.run.out.find("DONE: media=5 downloaded=0 skipped_existing=5 skipped_imported=0 failed=0 bytes=0"),
            std::string::npos)
      << again.run.out;
  EXPECT_EQ(again.file_bytes, 0u);
}

// An Android phone's sidecars are walked by the same rule as an iPhone's: a photo program's XMP
// comes with its photo, also when only photos are chosen; one without a photo of its name stays.
TEST(PlimberMTPImport, AnXmpSidecarComesWithItsPhoto) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  nolika_test::write_file(phone / "DCIM/Camera/IMG_20210714_093005.jpg.xmp", "<x:xmpmeta/>");
  nolika_test::write_file(phone / "DCIM/Camera/IMG_20200101_000000.xmp", "<x:xmpmeta/>");
  TempFolder staging;
  const BedRun run = download(phone, staging.path(), {}, {"--media", "photo"});
  ASSERT_EQ(run.run.exit_code, 0) << run.run.out;
  EXPECT_EQ(read_file(staged(staging.path(), "DCIM/Camera/IMG_20210714_093005.jpg.xmp")), "<x:xmpmeta/>");
  EXPECT_TRUE(fs::exists(staged(staging.path(), "DCIM/Camera/IMG_20210714_093005.jpg")));
  EXPECT_FALSE(fs::exists(staged(staging.path(), "DCIM/Camera/IMG_20200101_000000.xmp")));
  EXPECT_FALSE(fs::exists(staged(staging.path(), "DCIM/Camera/VID_20240501_104510.mp4")));
}

TEST(PlimberMTPImport, APhoneThatGivesNothingSaysWhatToDo) {
  SKIP_WITHOUT_PHONE_BED();
  struct Case {
    const char* fault;
    std::vector<std::string> says;
  };
  const std::vector<Case> cases = {
      {"busy",
       {"Телефон занят другой программой: его открыл файловый менеджер",
        "Закройте окно телефона в файловом менеджере или отключите телефон там",
        "Технические детали: MTP_OPEN_FAILED: libusb_claim_interface: USB_INTERFACE_BUSY"}},
      {"locked",
       {"Телефон заблокирован", "Разблокируйте телефон и нажмите «Импортировать» снова",
        "Технические детали: MTP_OPEN_FAILED: MTP_NO_STORAGE"}},
      {"charging",
       {"Телефон подключён только для зарядки", "выберите «Передача файлов»", "(18d1:4ee7) без интерфейса MTP/PTP"}},
  };
  AndroidPhone phone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempFolder staging;
    const BedRun run = download(phone, staging.path(), {c.fault});
    EXPECT_EQ(run.run.exit_code, 1);
    for (const std::string& text : c.says) EXPECT_NE(run.run.out.find(text), std::string::npos) << text << "\n" << run.run.out;
    EXPECT_TRUE(fs::is_empty(staging.path()));
  }
}

// A cable pulled inside the 8 MB video: the first run keeps whole 1 MiB parts in staging under
// the partial name; the next run asks the phone only for what is missing (and the checked last
// MiB), however the phone offers it, and the staged file is the phone's byte for byte.
TEST(PlimberMTPImport, ABrokenVideoContinuesFromTheStagedBytes) {
  SKIP_WITHOUT_PHONE_BED();
  struct Case {
    const char* name;
    std::optional<int64_t> staged_part;  // else: left by an unplug at 1.5 MB
    std::vector<std::string> second_run_faults;
    bool resumes;
  };
  const std::vector<Case> cases = {
      {"GetPartialObject64", std::nullopt, {}, true},
      {"GetPartialObject only", std::nullopt, {"no-partial"}, true},
      {"no partial reads: the whole file again", std::nullopt, {"no-partial=all"}, false},
      {"a staged part longer than the phone's file is not kept", AndroidPhone::kBigVideoSize + 10, {}, false},
  };
  constexpr int64_t kPart = 1 << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AndroidPhone phone;
    TempFolder staging;
    const fs::path video = staged(staging.path(), AndroidPhone::kBigVideo);
    if (c.staged_part) {
      nolika_test::write_file(partial_of(video), std::string(static_cast<size_t>(*c.staged_part), 'x'));
    } else {
      const BedRun broken = download(phone, staging.path(), {AndroidPhone::kUnplugInsideTheVideo});
      EXPECT_EQ(broken.run.exit_code, 1);
      EXPECT_NE(broken.run.out.find("Связь с телефоном прервалась"), std::string::npos) << broken.run.out;
      EXPECT_NE(broken.run.out.find("загрузка продолжится с того же места"), std::string::npos);
      EXPECT_FALSE(fs::exists(video));
      const auto kept = static_cast<int64_t>(fs::file_size(partial_of(video)));
      EXPECT_GT(kept, 0);
      EXPECT_EQ(kept % kPart, 0) << "whole parts only";
      EXPECT_EQ(read_file(partial_of(video)), read_file(phone / AndroidPhone::kBigVideo).substr(0, kept));
    }
    const auto staged_part = static_cast<int64_t>(fs::file_size(partial_of(video)));
    uint64_t still_missing = 0;  // the files after the video, never started
    for (const auto& file : phone.files()) {
      if (file.media_area && !fs::exists(staged(staging.path(), file.path)) && file.path != AndroidPhone::kBigVideo) {
        still_missing += fs::file_size(phone / file.path);
      }
    }
    const BedRun resumed = download(phone, staging.path(), c.second_run_faults);
    ASSERT_EQ(resumed.run.exit_code, 0) << resumed.run.out;
    EXPECT_NE(resumed.run.out.find("RETRY_INCOMPLETE: " + std::to_string(AndroidPhone::kBigVideoSize) + " /" + kStorage +
                                   "/" + AndroidPhone::kBigVideo),
              std::string::npos);
    EXPECT_EQ(read_file(video), read_file(phone / AndroidPhone::kBigVideo));
    EXPECT_FALSE(fs::exists(partial_of(video)));
    const int64_t video_bytes = c.resumes ? fake_android_test::resumed_bytes(AndroidPhone::kBigVideoSize, staged_part)
                                          : AndroidPhone::kBigVideoSize;
    EXPECT_EQ(resumed.file_bytes, static_cast<uint64_t>(video_bytes) + still_missing);
    if (c.resumes) {
      EXPECT_LT(video_bytes, AndroidPhone::kBigVideoSize);
    }
  }
}

TEST(PlimberMTPImport, AStalledPhoneEndsBySilenceAndKeepsThePartHidden) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  TempFolder staging;
  const auto started = std::chrono::steady_clock::now();
  const BedRun run = download(phone, staging.path(), {"stall=1500000"}, {"--timeout", "2"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40)) << "the silence limit of 2 s";
  EXPECT_EQ(run.run.exit_code, 1);
  EXPECT_NE(run.run.out.find("Телефон перестал отвечать"), std::string::npos) << run.run.out;
  const fs::path video = staged(staging.path(), AndroidPhone::kBigVideo);
  EXPECT_FALSE(fs::exists(video));
  EXPECT_TRUE(fs::exists(partial_of(video)));
}

// A phone that sends slowly but steadily is not a silent one: with a silence limit of 2 s, a
// video at 2.5 MB/s (1 MiB parts every 0.4 s) arrives whole.
TEST(PlimberMTPImport, ASlowPhoneIsNotTakenForASilentOne) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  TempFolder staging;
  const auto started = std::chrono::steady_clock::now();
  const BedRun run = download(phone, staging.path(), {"slow=2500000/s"}, {"--timeout", "2"});
  ASSERT_EQ(run.run.exit_code, 0) << run.run.out;
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "the phone was not slow";
  EXPECT_EQ(read_file(staged(staging.path(), AndroidPhone::kBigVideo)), read_file(phone / AndroidPhone::kBigVideo));
}

// A hostile phone: names that would leave the staging folder or cannot be a file name here, and
// sizes that do not match the bytes. Each such file is reported and skipped; the rest arrive.
TEST(PlimberMTPImport, HostileNamesAndSizesAreReportedAndSkipped) {
  SKIP_WITHOUT_PHONE_BED();
  struct Case {
    std::string file;       // the real file on the phone, below DCIM/Camera
    std::string directive;  // its line in .fake-phone (after the path), or empty
    std::string reported;   // what the ERROR line says, or empty: downloaded as it is
  };
  auto hex = [](const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) text += fmt::format("{:02x}", c);
    return text;
  };
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "ф";
  const std::vector<Case> cases = {
      {"a.jpg", "name\t" + hex("../../../escape.jpg"), "/DCIM/Camera/../../../escape.jpg: Недопустимое имя файла"},
      {"b.jpg", "name\t" + hex("x/y.jpg"), "/DCIM/Camera/x/y.jpg: Недопустимое имя файла"},
      {"c.jpg", "name\t" + hex(".."), "/DCIM/Camera/..: Недопустимое имя файла"},
      {"d.jpg", "name\t" + hex("bad\x1b[31m\n.jpg"), "/DCIM/Camera/bad\xEF\xBF\xBD[31m\xEF\xBF\xBD.jpg: Недопустимое имя"},
      {"e.jpg", "name\t" + hex(long_name + ".jpg"), "/DCIM/Camera/" + long_name + ".jpg: Имя файла слишком длинное"},
      {"f.jpg", "size\t100", "/DCIM/Camera/f.jpg: Телефон отдаёт для этого файла больше данных, чем сам объявил. Файл пропущен"},
      {"g.jpg", "size\t900000", "/DCIM/Camera/g.jpg: Телефон отдал меньше данных, чем обещал."},
      {"IMG_0001.jpg", "", ""},
  };
  TempFolder top;  // the phone and the staging folder side by side: nothing may land beside them
  const fs::path phone = top / "phone";
  const fs::path staging = top / "staging";
  std::string directives;
  for (const Case& c : cases) {
    fs::create_directories(phone / "DCIM/Camera");
    fs::copy_file(fs::path(NOLIKA_FIXTURES_DIR) / "media/jpeg-datetime-original.jpg", phone / "DCIM/Camera" / c.file);
    const std::string kind = c.directive.substr(0, c.directive.find('\t'));
    if (!c.directive.empty()) {
      directives += kind + "\tDCIM/Camera/" + c.file + c.directive.substr(kind.size()) + "\n";
    }
  }
  nolika_test::write_file(phone / ".fake-phone", directives);
  // GetObject (no partial reads) hands the whole file over, so the phone can send more than it said.
  const BedRun run = fake_android_test::run_with_phone(
      phone, "mtp", {"no-partial=all"},
      {kHelper.string(), "download", "--output", staging.string(), "--timeout", "20"});
  EXPECT_EQ(run.run.exit_code, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.reported.empty()) {
      EXPECT_EQ(read_file(staging / fake_android_test::kPhoneStagingFolder / kStorage / "DCIM/Camera" / c.file),
                read_file(phone / "DCIM/Camera" / c.file));
    } else {
      EXPECT_NE(run.run.out.find("ERROR: /" + kStorage + c.reported), std::string::npos) << run.run.out;
    }
  }
  std::vector<std::string> landed;
  for (const auto& entry : fs::recursive_directory_iterator(staging)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') landed.push_back(entry.path().filename());
  }
  EXPECT_EQ(landed, std::vector<std::string>{"IMG_0001.jpg"});
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(top.path())) beside.push_back(entry.path().filename());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"phone", "staging"}));
  EXPECT_FALSE(fs::exists(staging / "escape.jpg"));
}

}  // namespace bed

}  // namespace
