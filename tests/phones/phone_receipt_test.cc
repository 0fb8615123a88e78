// The receipt of an iPhone import through the real helper and the fake iPhone: every file the
// phone held is in one of the two lists, and only a file whose archive copy was read back whole
// is safe to delete.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fake_iphone.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nolika_test::read_file;
using nolika_test::TempFolder;

const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";

nolika_test::ProgramRun run(const TempFolder& temp, const std::vector<std::string>& args,
                            const fake_iphone::FakeIphone& phone) {
  nolika_test::ProgramOptions options;
  options.env["TMPDIR"] = (temp / "tmp").string();
  options.env["TZ"] = "UTC0";
  options.env["USBMUXD_SOCKET_ADDRESS"] = phone.socket_address();
  return nolika_test::run_backend(args, options);
}

TEST(PhoneReceipt, ASkippedVideoAFailedDownloadAndANonMediaFileAreNotSafeEverythingElseIs) {
  TempFolder temp;
  fs::create_directories(temp / "tmp");
  const fs::path phone_area = temp / "phone", archive = temp / "archive";
  fs::create_directories(phone_area / "DCIM/100APPLE");
  fs::copy_file(kMedia / "heic-exif.heic", phone_area / "DCIM/100APPLE/IMG_0001.HEIC");
  fs::copy_file(kMedia / "mov-creationdate.mov", phone_area / "DCIM/100APPLE/IMG_0001.MOV");
  fs::copy_file(kMedia / "jpeg-create-date.jpg", phone_area / "DCIM/100APPLE/IMG_0002.JPG");
  fs::copy_file(kMedia / "jpeg-datetime-original.jpg", phone_area / "DCIM/100APPLE/IMG_0003.JPG");
  nolika_test::write_file(phone_area / "DCIM/100APPLE/IMG_0003.AAE", "<plist/>");
  nolika_test::write_file(phone_area / "DCIM/100APPLE/IMG_0009.AAE", "<plist/>");  // an edit whose photo is gone
  fake_iphone::FakeIphoneOptions options;
  options.break_at["/DCIM/100APPLE/IMG_0003.JPG"] = 1000;
  fake_iphone::FakeIphone phone(phone_area, options);

  const auto imported = run(temp, {"iphone-import", "--dest", archive.string(), "--timeout", "30", "--media", "photo"}, phone);
  ASSERT_EQ(imported.exit_code, 1) << imported.out;
  EXPECT_EQ(imported.out.find("LISTED"), std::string::npos) << "the listing is for the journal only";

  const auto receipt = run(temp, {"receipt", "--archive", archive.string(), "--session", "1"}, phone);
  EXPECT_EQ(receipt.exit_code, 1) << receipt.out;
  // The edit file of the photo that broke comes after it and was never fetched.
  for (const char* line : {"Можно удалить с устройства: 2 — каждый проверен в архиве\n", "Не удаляйте: 4\n",
                           "  /DCIM/100APPLE/IMG_0001.MOV: пропущен выбором медиа\n",
                           "  /DCIM/100APPLE/IMG_0003.AAE: не скачан\n", "  /DCIM/100APPLE/IMG_0009.AAE: не фото и не видео\n",
                           "  /DCIM/100APPLE/IMG_0003.JPG: не "})
    EXPECT_NE(receipt.out.find(line), std::string::npos) << line << "\n" << receipt.out;

  const auto json = run(temp, {"receipt", "--archive", archive.string(), "--session", "1", "--json"}, phone);
  for (const char* safe : {"{\"path\": \"/DCIM/100APPLE/IMG_0001.HEIC\", \"size\": 739, \"archive_path\": ",
                           "{\"path\": \"/DCIM/100APPLE/IMG_0002.JPG\", \"size\": "})
    EXPECT_NE(json.out.find(safe), std::string::npos) << safe << "\n" << json.out;
  EXPECT_EQ(read_file(archive / ".plimber" / "receipts" / "1.json"), json.out.substr(json.out.rfind("{\"session\"")));

  // Plugged in again: the broken photo is finished and its edit file with it, the two imported
  // ones are not downloaded and are still safe, found by this phone's own keys.
  const auto again = run(temp, {"iphone-import", "--dest", archive.string(), "--timeout", "30", "--media", "photo"}, phone);
  ASSERT_EQ(again.exit_code, 0) << again.out;
  const auto second = run(temp, {"receipt", "--archive", archive.string(), "--session", "2"}, phone);
  EXPECT_NE(second.out.find("Можно удалить с устройства: 4 — каждый проверен в архиве\n"), std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("Не удаляйте: 2\n"), std::string::npos) << second.out;

  // Once the archive copy is gone, the file is no longer safe to delete.
  fs::remove(archive / "2023/Декабрь/2023-12-31/IMG_0001.HEIC");
  const auto later = run(temp, {"receipt", "--archive", archive.string(), "--session", "1"}, phone);
  EXPECT_NE(later.out.find("  /DCIM/100APPLE/IMG_0001.HEIC: копии в архиве нет\n"), std::string::npos) << later.out;
}

}  // namespace
