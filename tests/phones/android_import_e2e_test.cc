// plimber-backend's android-list and android-import against the emulated Android phone, through
// the real helpers, libmtp, libgphoto2 and libusb: a first import, a re-plug that downloads
// nothing, new photos that download alone, a cable pulled inside a video, the phone's own states
// (held by the file manager, locked, charging only, silent) with their texts, and the PTP
// fallback. Staging folders go to a TMPDIR of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "phone_bed.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fake_android_test::AndroidPhone;
using fake_android_test::BedRun;
using nolika_test::read_file;
using nolika_test::TempFolder;

const fs::path kBackend = NOLIKA_BACKEND_PATH;

struct Archive {
  TempFolder archive;
  TempFolder temp;  // TMPDIR: the staging roots

  BedRun import(const AndroidPhone& phone, const std::vector<std::string>& faults = {},
                const std::string& mode = "mtp") const {
    nolika_test::ProgramOptions options;
    options.env["TMPDIR"] = temp.path().string();
    options.env["TZ"] = "UTC0";
    return fake_android_test::run_with_phone(phone.folder(), mode, faults,
                                             {kBackend.string(), "android-import", "--dest", archive.path().string()},
                                             options);
  }

  // The archive's files by name (the journal left out), with their bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(archive.path())) {
      const fs::path relative = fs::relative(entry.path(), archive.path());
      if (entry.is_regular_file() && *relative.begin() != ".plimber") {
        found[relative.filename().string()] = read_file(entry.path());
      }
    }
    return found;
  }

  // Downloaded files left in the staging folders (the skip manifests not counted).
  std::vector<fs::path> staging_files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
      if (entry.is_regular_file() && entry.path().filename().string().rfind(".nolika-known-", 0) != 0) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
};

// Distinct lines that start with `prefix` (the backend repeats the helper's output in a failure).
size_t count_lines(const std::string& out, const std::string& prefix) {
  std::set<std::string> lines;
  for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) {
    if (at == 0 || out[at - 1] == '\n') lines.insert(out.substr(at, out.find('\n', at) - at));
  }
  return lines.size();
}

// Whether a line starting with `sentence` is the failure's first paragraph, the MTP explanation
// right after it.
bool leads_the_failure(const std::string& out, const std::string& sentence) {
  const std::string explanation = "\n\nAndroid не отдал файлы через режим «Передача файлов / MTP».";
  for (size_t at = out.find("\n" + sentence); at != std::string::npos; at = out.find("\n" + sentence, at + 1)) {
    const size_t end = out.find('\n', at + 1);
    if (end != std::string::npos && out.compare(end, explanation.size(), explanation) == 0) return true;
  }
  return false;
}

// Every archive file is a whole phone file, once: no partial download under a media name.
void expect_only_whole_phone_files(const Archive& archive, const AndroidPhone& phone) {
  std::map<std::string, std::string> by_name;
  for (const auto& file : phone.files()) by_name[fs::path(file.path).filename().string()] = read_file(phone / file.path);
  for (const auto& [name, bytes] : archive.files()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(by_name.count(name)) << "not a phone file";
    EXPECT_EQ(bytes, by_name[name]);
  }
}

TEST(AndroidImport, ReplugDownloadsNothingAndNewPhotosDownloadAlone) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  Archive archive;
  const BedRun first = archive.import(phone);
  ASSERT_EQ(first.run.exit_code, 0) << first.run.out << first.run.err;
  EXPECT_EQ(archive.files().size(), 5u);  // the app cache stays on the phone
  expect_only_whole_phone_files(archive, phone);
  EXPECT_TRUE(archive.staging_files().empty());

  const BedRun replug = archive.import(phone);
  ASSERT_EQ(replug.run.exit_code, 0) << replug.run.out;
  EXPECT_EQ(count_lines(replug.run.out, "SKIPPED_IMPORTED: "), 5u) << replug.run.out;
  EXPECT_EQ(count_lines(replug.run.out, "STARTED: "), 0u);
  EXPECT_EQ(replug.file_bytes, 0u);

  const std::vector<std::string> taken = phone.take_photos(3);
  const BedRun third = archive.import(phone);
  ASSERT_EQ(third.run.exit_code, 0) << third.run.out;
  EXPECT_EQ(count_lines(third.run.out, "DOWNLOADED: "), 3u) << third.run.out;
  uint64_t new_bytes = 0;
  for (const std::string& path : taken) {
    EXPECT_NE(third.run.out.find("DOWNLOADED: " + std::to_string(fs::file_size(phone / path)) +
                                 " /Внутренний общий накопитель/" + path),
              std::string::npos)
        << path;
    new_bytes += fs::file_size(phone / path);
  }
  EXPECT_EQ(third.file_bytes, new_bytes);
  EXPECT_EQ(archive.files().size(), 8u);
  expect_only_whole_phone_files(archive, phone);
}

TEST(AndroidImport, AVideoBrokenByTheCableIsKeptInStagingAndContinued) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  Archive archive;
  const BedRun broken = archive.import(phone, {AndroidPhone::kUnplugInsideTheVideo});
  EXPECT_EQ(broken.run.exit_code, 1);
  EXPECT_NE(broken.run.out.find("Связь с телефоном прервалась: кабель отключён или телефон заблокировался. Скачанное "
                                "сохранено во временной папке.") ,
            std::string::npos)
      << broken.run.out;
  EXPECT_FALSE(archive.files().count("VID_20240501_120000.mp4"));
  expect_only_whole_phone_files(archive, phone);
  const auto parts = archive.staging_files();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].filename(), ".VID_20240501_120000.mp4.plimber-part");
  const auto staged = static_cast<int64_t>(fs::file_size(parts[0]));

  const BedRun resumed = archive.import(phone);
  ASSERT_EQ(resumed.run.exit_code, 0) << resumed.run.out;
  EXPECT_NE(resumed.run.out.find("Продолжаю с временной папки: "), std::string::npos);
  uint64_t rest = 0;  // what never reached staging before the cable went
  for (const char* path : {"Pictures/Screenshots/Screenshot_20230305-101500.png",
                           "WhatsApp/Media/WhatsApp Images/IMG-20220809-WA0001.jpg"}) {
    rest += fs::file_size(phone / path);
  }
  EXPECT_EQ(resumed.file_bytes,
            static_cast<uint64_t>(fake_android_test::resumed_bytes(AndroidPhone::kBigVideoSize, staged)) + rest);
  EXPECT_GT(staged, 1 << 20);
  EXPECT_EQ(archive.files().size(), 5u);
  expect_only_whole_phone_files(archive, phone);
  EXPECT_TRUE(archive.staging_files().empty());
}

// The phone's own states: its sentence leads the failure, and PTP, over the same USB interface, is
// not tried for a held or locked phone. A phone unlocked during the wait is imported.
TEST(AndroidImport, APhoneStateFailsWithItsOwnSentence) {
  SKIP_WITHOUT_PHONE_BED();
  struct Case {
    const char* fault;
    std::string sentence;  // the failure's first paragraph starts with it; empty: the import succeeds
    std::string retry_line;
  };
  const std::vector<Case> cases = {
      {"busy", "Телефон занят другой программой: его открыл файловый менеджер",
       "Закройте окно телефона в файловом менеджере. Повторю Android MTP через 8 секунд..."},
      {"locked", "Телефон заблокирован: он не показывает свою память. Разблокируйте телефон и нажмите «Импортировать» снова.",
       "Разблокируйте телефон. Повторю Android MTP через 8 секунд..."},
      {"charging", "Телефон подключён только для зарядки. Откройте на телефоне уведомление о USB-подключении и выберите "
                   "«Передача файлов».", ""},
      {"locked=1", "", "Разблокируйте телефон. Повторю Android MTP через 8 секунд..."},
  };
  AndroidPhone phone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Archive archive;
    const BedRun run = archive.import(phone, {c.fault});
    if (!c.retry_line.empty()) {
      EXPECT_NE(run.run.out.find("\n" + c.retry_line + "\n"), std::string::npos) << run.run.out;
    }
    EXPECT_EQ(run.run.out.find("пробую ограниченный режим Передача фото/PTP"), std::string::npos);
    if (c.sentence.empty()) {
      EXPECT_EQ(run.run.exit_code, 0) << run.run.out;
      EXPECT_EQ(archive.files().size(), 5u);
      continue;
    }
    EXPECT_EQ(run.run.exit_code, 1);
    EXPECT_TRUE(leads_the_failure(run.run.out, c.sentence)) << run.run.out;
    EXPECT_TRUE(archive.files().empty());
  }
}

// libmtp finds only the phones it knows or that name MTP; a phone in "Передача фото" of a maker
// it does not list is taken over PTP.
TEST(AndroidImport, FallsBackToPtpWhenLibmtpDoesNotTakeThePhone) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  Archive archive;
  const BedRun run = archive.import(phone, {"unlisted"}, "ptp");
  ASSERT_EQ(run.run.exit_code, 0) << run.run.out;
  EXPECT_NE(run.run.out.find("\nMTP не открылся, пробую ограниченный режим Передача фото/PTP...\n"), std::string::npos);
  EXPECT_NE(run.run.out.find("DEVICE: USB PTP Class Camera (usb:001,007)"), std::string::npos);
  const auto files = archive.files();
  EXPECT_EQ(files.size(), 4u);  // DCIM and Pictures
  EXPECT_TRUE(files.count("Screenshot_20230305-101500.png"));
  expect_only_whole_phone_files(archive, phone);
}

TEST(AndroidImport, AndroidListShowsTheMediaAreaOverMtp) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  const BedRun run = fake_android_test::run_with_phone(phone.folder(), "mtp", {}, {kBackend.string(), "android-list"});
  ASSERT_EQ(run.run.exit_code, 0) << run.run.out << run.run.err;
  EXPECT_NE(run.run.out.find(std::to_string(AndroidPhone::kBigVideoSize) + " /Внутренний общий накопитель/" + AndroidPhone::kBigVideo),
            std::string::npos)
      << run.run.out;
  EXPECT_NE(run.run.out.find("FILES: 5"), std::string::npos);
  EXPECT_EQ(run.run.out.find("ad_banner.jpg"), std::string::npos);
}

// A phone that stops sending inside the video: libusb gives up after libmtp's minute of silence,
// the helper says the phone went silent, nothing partial reaches the archive and PTP is not tried.
TEST(AndroidImport, ASilentPhoneEndsWithItsSentenceAndNothingPartialLands) {
  SKIP_WITHOUT_PHONE_BED();
  AndroidPhone phone;
  Archive archive;
  const auto started = std::chrono::steady_clock::now();
  const BedRun run = archive.import(phone, {"stall=5500000"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(4)) << "libmtp's minute of silence";
  EXPECT_EQ(run.run.exit_code, 1);
  EXPECT_NE(run.run.out.find("\nТелефон перестал отвечать: он больше минуты не присылал данные."), std::string::npos)
      << run.run.out;
  EXPECT_EQ(run.run.out.find("пробую ограниченный режим Передача фото/PTP"), std::string::npos);
  EXPECT_FALSE(archive.files().count("VID_20240501_120000.mp4"));
  expect_only_whole_phone_files(archive, phone);
}

}  // namespace
