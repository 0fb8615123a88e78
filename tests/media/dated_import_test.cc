// Real imports by the built backend of folders shaped as families have them: a Google Takeout
// export and a phone's Pictures, WhatsApp and Telegram folders. Every file must land on its day,
// Takeout's JSON must stay behind (an XMP sidecar travels with its photo), and file-info must tell
// where each date came from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nolika_test::read_file;
using nolika_test::write_file;

const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";
// 2024-05-01T10:45:10Z: 2024-05-01 in Japan.
constexpr time_t kModified = 1714560310;

class DatedImport : public ::testing::Test {
 protected:
  // A fixture under `relative` in the source; `tail` makes its content its own (readers ignore
  // bytes after the picture) so that no two files are duplicates of each other.
  void media(const std::string& fixture, const std::string& relative) {
    const fs::path target = write_file(source() / relative, read_file(kMedia / fixture) + "#" + relative);
    const struct timespec times[2] = {{kModified, 0}, {kModified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
  }
  void text(const std::string& relative, const std::string& content) {
    write_file(source() / relative, content);
  }

  nolika_test::ProgramRun backend(const std::vector<std::string>& args) {
    nolika_test::ProgramOptions options;
    options.env["TZ"] = "JST-9";
    return nolika_test::run_backend(args, options);
  }
  nolika_test::ProgramRun import() {
    return backend({"import", "--source", source().string(), "--dest", archive().string(), "--limit", "0"});
  }

  // Files below the archive (its .plimber left out), relative, sorted.
  std::vector<std::string> archive_files() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(archive())) {
      const std::string relative = entry.path().lexically_relative(archive()).string();
      if (entry.is_regular_file() && relative.rfind(".plimber/", 0) != 0) files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  nlohmann::json file_info(const std::string& relative) {
    const auto run = backend(
        {"file-info", "--archive", archive().string(), "--path", (archive() / relative).string(), "--json"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    return nlohmann::json::parse(run.out);
  }

  fs::path source() const { return temp_ / "Источник"; }
  fs::path archive() const { return temp_ / "Архив"; }

  nolika_test::TempFolder temp_;
};

std::string takeout_json(const std::string& title, int64_t taken) {
  return R"({"title": ")" + title +
         R"(", "creationTime": {"timestamp": "1700000000"}, "photoTakenTime": {"timestamp": ")" +
         std::to_string(taken) + R"("}})";
}

TEST_F(DatedImport, ATakeoutExportLandsOnTheDaysItsSidecarsGive) {
  const std::string photos = "Takeout/Google Фото/Photos from 2019/";
  // 2019-05-12T20:00:00Z: already the 13th in Japan.
  media("jpeg-no-date.jpg", photos + "IMG_1234.JPG");
  text(photos + "IMG_1234.JPG.json", takeout_json("IMG_1234.JPG", 1557691200));
  // A second file of the same name, with its number after the extension in the sidecar's name.
  media("jpeg-no-date.jpg", photos + "IMG_1234(1).JPG");
  text(photos + "IMG_1234.JPG(1).json", takeout_json("IMG_1234.JPG", 1557777600));  // 2019-05-13T20:00Z
  // The newer supplemental form, cut to Takeout's length.
  media("jpeg-no-date.jpg", photos + "Screenshot_20241227_105539_Edge.jpg");
  text(photos + "Screenshot_20241227_105539_Edge.jpg.supplement.json",
       takeout_json("Screenshot_20241227_105539_Edge.jpg", 1262304000));  // 2010-01-01T00:00Z
  // An edited copy shares its original's sidecar.
  media("jpeg-no-date.jpg", photos + "IMG_1234-edited.JPG");
  // A video's sidecar too; EXIF in a photo beats its sidecar.
  media("mp4-no-date.mp4", photos + "VID_0001.MP4");
  text(photos + "VID_0001.MP4.supplemental-metadata.json",
       takeout_json("VID_0001.MP4", 1420070400));  // 2015-01-01
  media("jpeg-datetime-original.jpg", photos + "DSC_0001.JPG");
  text(photos + "DSC_0001.JPG.json", takeout_json("DSC_0001.JPG", 1420070400));
  // An album's own metadata and a sidecar whose photo is elsewhere are read by no one.
  text("Takeout/Google Фото/Отпуск/metadata.json", R"({"title": "Отпуск"})");
  text(photos + "LOST.JPG.json", takeout_json("LOST.JPG", 1420070400));
  // An XMP sidecar beats Takeout, and travels with its photo.
  media("jpeg-no-date.jpg", photos + "IMG_5678.JPG");
  text(photos + "IMG_5678.JPG.json", takeout_json("IMG_5678.JPG", 1420070400));
  write_file(source() / (photos + "IMG_5678.xmp"), read_file(kMedia / "formats" / "all-dates.xmp"));

  const auto run = import();
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(archive_files(), (std::vector<std::string>{
                                 "2008/Январь/2008-01-02/IMG_5678.JPG",
                                 "2008/Январь/2008-01-02/IMG_5678.xmp",
                                 "2010/Январь/2010-01-01/Screenshot_20241227_105539_Edge.jpg",
                                 "2015/Январь/2015-01-01/VID_0001.MP4",
                                 "2019/Май/2019-05-13/IMG_1234-edited.JPG",
                                 "2019/Май/2019-05-13/IMG_1234.JPG",
                                 "2019/Май/2019-05-14/IMG_1234(1).JPG",
                                 "2021/Июль/2021-07-14/DSC_0001.JPG",
                             }));
  EXPECT_NE(run.out.find("  ignored: 8\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Без даты съёмки"), std::string::npos) << run.out;

  // A re-sort keeps what only the sidecars dated: the Takeout JSON stayed in the source.
  const auto placed = archive_files();
  const auto resort = backend({"resort", "--archive", archive().string()});
  ASSERT_EQ(resort.exit_code, 0) << resort.out << resort.err;
  EXPECT_NE(resort.out.find("  imported: 0\n"), std::string::npos) << resort.out;
  EXPECT_EQ(archive_files(), placed);

  const auto info = file_info("2019/Май/2019-05-13/IMG_1234.JPG");
  EXPECT_EQ(info["capture_time"], "2019-05-13 05:00:00");
  EXPECT_EQ(info["date_source"], "takeout_json");
  EXPECT_EQ(info["source_path"], (source() / photos / "IMG_1234.JPG").string());
  EXPECT_EQ(file_info("2008/Январь/2008-01-02/IMG_5678.JPG")["date_source"], "xmp_sidecar");
}

TEST_F(DatedImport, APhonesFoldersLandOnTheDaysTheirNamesGive) {
  media("jpeg-no-date.jpg", "Pictures/Screenshots/Screenshot_20210304-101112_Chrome.jpg");
  media("jpeg-no-date.jpg", "Pictures/Screenshots/Снимок экрана 2021-03-05 в 10.11.12.jpg");
  media("jpeg-no-date.jpg", "WhatsApp/Media/WhatsApp Images/IMG-20190512-WA0003.jpg");
  media("jpeg-no-date.jpg", "WhatsApp/Media/WhatsApp Images/Sent/IMG-20190513-WA0001.jpg");
  media("mp4-no-date.mp4", "WhatsApp/Media/WhatsApp Video/VID-20190514-WA0002.mp4");
  media("jpeg-no-date.jpg", "Telegram/Telegram Images/IMG_20200607_080910_123.jpg");
  media("jpeg-no-date.jpg", "Telegram/Desktop/photo_2020-06-08_10-11-12.jpg");
  media("jpeg-no-date.jpg", "Telegram/Desktop/photo_3@09-06-2020_10-11-12.jpg");
  // Pixel names are UTC: 20:00 on New Year's Day is the 2nd in Japan.
  media("jpeg-no-date.jpg", "DCIM/Camera/PXL_20220101_200000123.jpg");
  // EXIF beats the name; a name that is no date and a name from the future fall to the file's time.
  media("jpeg-datetime-original.jpg", "DCIM/Camera/IMG_20190512_101112.jpg");
  media("jpeg-no-date.jpg", "Pictures/holiday.jpg");
  media("jpeg-no-date.jpg", "Pictures/IMG_20990101_000000.jpg");

  const auto run = import();
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(archive_files(), (std::vector<std::string>{
                                 "2019/Май/2019-05-12/IMG-20190512-WA0003.jpg",
                                 "2019/Май/2019-05-13/IMG-20190513-WA0001.jpg",
                                 "2019/Май/2019-05-14/VID-20190514-WA0002.mp4",
                                 "2020/Июнь/2020-06-07/IMG_20200607_080910_123.jpg",
                                 "2020/Июнь/2020-06-08/photo_2020-06-08_10-11-12.jpg",
                                 "2020/Июнь/2020-06-09/photo_3@09-06-2020_10-11-12.jpg",
                                 "2021/Июль/2021-07-14/IMG_20190512_101112.jpg",
                                 "2021/Март/2021-03-04/Screenshot_20210304-101112_Chrome.jpg",
                                 "2021/Март/2021-03-05/Снимок экрана 2021-03-05 в 10.11.12.jpg",
                                 "2022/Январь/2022-01-02/PXL_20220101_200000123.jpg",
                                 "2024/Май/2024-05-01/IMG_20990101_000000.jpg",
                                 "2024/Май/2024-05-01/holiday.jpg",
                             }));
  // The summary counts what only the modification time placed.
  EXPECT_NE(run.out.find("  imported: 12\nБез даты съёмки: 2 (разложены по дате изменения файла)\n"),
            std::string::npos)
      << run.out;

  const auto info = file_info("2019/Май/2019-05-12/IMG-20190512-WA0003.jpg");
  EXPECT_EQ(info["capture_time"], "2019-05-12 00:00:00");
  EXPECT_EQ(info["date_source"], "file_name");
  EXPECT_TRUE(info["session_id"].is_number_integer());
  EXPECT_TRUE(info["imported_at"].is_string());
  EXPECT_EQ(info["size"], fs::file_size(archive() / "2019/Май/2019-05-12/IMG-20190512-WA0003.jpg"));
  EXPECT_EQ(file_info("2024/Май/2024-05-01/holiday.jpg")["date_source"], "filesystem_mtime");

  // Again: nothing new, so nothing placed by its modification time.
  const auto again = import();
  EXPECT_NE(again.out.find("  duplicates: 12\n"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("Без даты съёмки"), std::string::npos) << again.out;
}

TEST_F(DatedImport, AResortPutsOldImportsOnTheDaysTheirNamesGive) {
  // As an import that knew no names left them: on the day they were copied.
  const std::string copied = "2026/Декабрь/2026-12-19/";
  write_file(archive() / copied / "IMG-20190512-WA0003.jpg", read_file(kMedia / "jpeg-no-date.jpg") + "#1");
  write_file(archive() / copied / "PXL_20220101_200000123.jpg",
             read_file(kMedia / "jpeg-no-date.jpg") + "#2");
  write_file(archive() / copied / "holiday.jpg", read_file(kMedia / "jpeg-no-date.jpg") + "#3");
  const auto run = backend({"resort", "--archive", archive().string()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(archive_files(), (std::vector<std::string>{"2019/Май/2019-05-12/IMG-20190512-WA0003.jpg",
                                                       "2022/Январь/2022-01-02/PXL_20220101_200000123.jpg",
                                                       copied + "holiday.jpg"}));
}

TEST_F(DatedImport, FileInfoReadsWithoutWritingAndKnowsOnlyTheJournalsFiles) {
  media("jpeg-no-date.jpg", "IMG-20190512-WA0003.jpg");
  ASSERT_EQ(import().exit_code, 0);
  const fs::path store_folder = archive() / ".plimber";
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(store_folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  struct stat store_before {};
  ASSERT_EQ(::stat((store_folder / "imports.sqlite3").c_str(), &store_before), 0);

  EXPECT_EQ(file_info("2019/Май/2019-05-12/IMG-20190512-WA0003.jpg")["date_source"], "file_name");
  EXPECT_TRUE(file_info("2019/Май/2019-05-12/other.jpg").is_null());
  EXPECT_TRUE(file_info("../elsewhere.jpg").is_null());
  EXPECT_EQ(listing(), before);
  struct stat store_after {};
  ASSERT_EQ(::stat((store_folder / "imports.sqlite3").c_str(), &store_after), 0);
  EXPECT_EQ(store_after.st_mtim.tv_nsec, store_before.st_mtim.tv_nsec);
  EXPECT_EQ(store_after.st_size, store_before.st_size);

  // An archive with no journal knows nothing, and gets no journal.
  const fs::path empty = temp_ / "Пустой архив";
  fs::create_directories(empty);
  const auto run =
      backend({"file-info", "--archive", empty.string(), "--path", (empty / "a.jpg").string(), "--json"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "null\n");
  EXPECT_FALSE(fs::exists(empty / ".plimber"));

  // A file the archive check adopted is known, without a capture date.
  write_file(archive() / "2020/Январь/2020-01-01/adopted.jpg", read_file(kMedia / "jpeg-create-date.jpg"));
  const auto verify = backend({"verify", "--archive", archive().string(), "--adopt-untracked"});
  ASSERT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  const auto adopted = file_info("2020/Январь/2020-01-01/adopted.jpg");
  EXPECT_EQ(adopted["archive_path"], (archive() / "2020/Январь/2020-01-01/adopted.jpg").string());
  EXPECT_TRUE(adopted["capture_time"].is_null());
  EXPECT_TRUE(adopted["date_source"].is_null());
  EXPECT_TRUE(adopted["session_id"].is_null());
  EXPECT_TRUE(adopted["source_path"].is_null());
  EXPECT_EQ(adopted["size"], fs::file_size(archive() / "2020/Январь/2020-01-01/adopted.jpg"));

  // A moved archive still finds its files by their place below it.
  fs::rename(archive(), temp_ / "Новое место");
  const auto moved =
      backend({"file-info", "--archive", (temp_ / "Новое место").string(), "--path",
               (temp_ / "Новое место/2019/Май/2019-05-12/IMG-20190512-WA0003.jpg").string(), "--json"});
  EXPECT_EQ(nlohmann::json::parse(moved.out)["date_source"], "file_name") << moved.out;
}

TEST_F(DatedImport, TheNewFormatsAreImportedCheckedAndKnownAgain) {
  const char* fixtures[] = {"camera.cr2",  "preview.dng",  "avif-exif.avif",    "plain.gif",
                            "idit.avi",    "date-utc.mkv", "creation-date.wmv", "creation-time.3gp",
                            "no-date.mts", "no-date.mpg"};
  for (const char* fixture : fixtures)
    media(std::string("formats/") + fixture, std::string("Камера/") + fixture);
  // The raw file's sidecar travels with it and is known like it.
  text("Камера/camera.cr2.xmp", read_file(kMedia / "formats" / "day-only.xmp"));
  const auto run = import();
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("  media_found: 11\n  ignored: 0\n  new_files: 11\n"), std::string::npos) << run.out;
  EXPECT_EQ(archive_files().size(), 11u);

  // The archive check knows every one of them, and a new raw file dropped in by hand is untracked.
  write_file(archive() / "2015/Август/2015-08-09/by-hand.NEF", read_file(kMedia / "formats" / "camera.nef"));
  const auto verify = backend({"verify", "--archive", archive().string(), "--json"});
  EXPECT_NE(
      verify.out.find("\"checked\": 11, \"intact\": 11, \"changed\": 0, \"missing\": 0, \"untracked\": 1"),
      std::string::npos)
      << verify.out;
  // A second import of the same folder finds only duplicates.
  const auto again = import();
  EXPECT_NE(again.out.find("  new_files: 0\n  duplicates: 11\n"), std::string::npos) << again.out;
}

}  // namespace
