/*
 * Checks file classification by name alone and the archive folder names derived from a capture
 * time. One table drives the kind, the ignored flag and the extension together, so the three
 * answers are seen to agree for each path; the folder tests build MediaFile records by hand and
 * touch no file on disk.
 */
#include "plimber/media/media_file.h"

#include <gtest/gtest.h>

namespace plimber {
namespace {

struct NameCase {
  const char* path;
  const char* kind;  // "" for none
  bool ignored;
  const char* extension;
};

TEST(MediaFile, ClassifiesByLowerCasedExtension) {
  const NameCase cases[] = {
      {"/a/IMG_0001.JPG", "photo", false, ".jpg"},
      {"/a/IMG_0001.jpeg", "photo", false, ".jpeg"},
      {"/a/shot.PNG", "photo", false, ".png"},
      {"/a/IMG_0002.HEIC", "photo", false, ".heic"},
      {"/a/x.heif", "photo", false, ".heif"},
      {"/a/scan.tif", "photo", false, ".tif"},
      {"/a/scan.TIFF", "photo", false, ".tiff"},
      {"/a/raw.DNG", "photo", false, ".dng"},
      {"/a/pic.webp", "photo", false, ".webp"},
      {"/a/clip.MOV", "video", false, ".mov"},
      {"/a/clip.mp4", "video", false, ".mp4"},
      {"/a/clip.M4V", "video", false, ".m4v"},
      {"/a/IMG_0001.AAE", "", true, ".aae"},
      {"/a/clip.THM", "", true, ".thm"},
      {"/a/Thumbs.db", "", true, ".db"},
      {"/a/x.tmp", "", true, ".tmp"},
      {"/a/Info.plist", "", true, ".plist"},
      {"/a/notes.txt", "", false, ".txt"},
      {"/a/.jpg", "", false, ""},  // hidden file, its only dot first: no extension
      {"/a/README", "", false, ""},
      {"/a/archive.tar.JPG", "photo", false, ".jpg"},
      {"/a/.hidden.mov", "video", false, ".mov"},
      {"/a/photo.jpg.txt", "", false, ".txt"},
      {"/a/trailing.", "", false, "."},
      {"/a/Фото.ЖПГ.jpg", "photo", false, ".jpg"},
  };
  // An absent kind is compared as "", so a row states it in the same column. Having no kind is not
  // the same as being ignored: ".txt" has neither, while ".aae" has no kind and is ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto kind = classify_file(c.path);
    EXPECT_EQ(kind.value_or(""), c.kind);
    EXPECT_EQ(should_ignore(c.path), c.ignored);
    EXPECT_EQ(extension_of(c.path), c.extension);
  }
}

TEST(MediaFile, FolderNamesComeFromTheCaptureTime) {
  const char* months[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                          "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  // Months count from 1 and the array from 0, hence month - 1: month 5 must give months[4], "Май".
  for (int month = 1; month <= 12; ++month) {
    MediaFile file;
    file.created_at = LocalTime{2024, month, 9, 13, 45, 10};
    EXPECT_EQ(file.month_folder(), months[month - 1]);
    EXPECT_STREQ(russian_month_name(month), months[month - 1]);
  }
  MediaFile file;
  // A year below 1000 is padded to four digits, 987 to "0987", and the 500 microseconds leave no
  // trace in the folder names.
  file.created_at = LocalTime{987, 5, 1, 0, 0, 0, 500};
  EXPECT_EQ(file.year_folder(), "0987");
  EXPECT_EQ(file.day_folder(), "0987-05-01");
  // Half an hour before midnight on the last day of a year must stay in that day, month and year.
  file.created_at = LocalTime{2023, 12, 31, 23, 30, 0};
  EXPECT_EQ(file.year_folder(), "2023");
  EXPECT_EQ(file.month_folder(), "Декабрь");
  EXPECT_EQ(file.day_folder(), "2023-12-31");
}

}  // namespace
}  // namespace plimber
