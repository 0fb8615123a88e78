// Items on real archives: a Live Photo, its edit file, a raw + JPEG pair and their XMP sidecars
// imported by the built backend land together, under one name, on the photo's day, and move and
// undo take every file of an item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/real_archive.h"

namespace nolika_test {
namespace {

using testing::HasSubstr;

// A source file: the fixture's bytes and a tag after them that makes this copy's content its own
// (readers stop at the end of the picture or the clip's last box).
struct Source {
  std::string name, fixture, tag;
};

// The tag follows the last '#', which is how archive_tags() finds it again, so a tag must hold no
// '#' itself. {"IMG_0101.HEIC", kLive, "p"} gives the bytes of live.heic followed by "#p". The
// name is not part of the content: two sources with the same fixture and tag are the same photo to
// a content check, which the cases that import one photo twice rely on.
std::string content(const Source& file) { return fixture(file.fixture) + "#" + file.tag; }

struct Import {
  std::string folder;  // below the test's temporary folder
  std::vector<Source> files;
  // Appended after --source and --dest. Left out, the import is a plain copy without conversion
  // arguments.
  std::vector<std::string> args;
};

// The photo fixtures land on this day, while the clip lands on 2024-01-01 when it is imported
// alone. The folder a clip ends up in therefore shows whether it was taken as part of an item.
const std::string kNewYearsEve = "2023/Декабрь/2023-12-31/";
const std::string kLive = "media/items/live.heic", kClip = "media/items/live.mov", kEdit = "media/items/live.aae";
// A Live Photo whose halves carry Apple's content identifier, and a clip carrying another one.
const std::string kIdentifiedLive = "media/items/live-id.heic", kSameClip = "media/items/live-id-same.mov",
                  kOtherClip = "media/items/live-id-other.mov";

class MediaItems : public testing::Test {
 protected:
  fs::path archive() const { return temp_.path() / "Архив"; }

  // Files left in the folder by an earlier import of the same name stay there, so importing {"B",
  // photo} and then {"B", clip} shows the backend both files the second time. import_folder()
  // expects exit code 0, so an import that is meant to fail cannot go through here.
  ProgramRun run(const Import& import) {
    const fs::path source = temp_.path() / import.folder;
    for (const Source& file : import.files) write_file(source / file.name, content(file));
    return import_folder(source, archive(), import.args);
  }

  // Every archive file by its path, as the tag of the source it came from ("jpeg" for a
  // converted photo).
  std::map<std::string, std::string> archive_tags() {
    std::map<std::string, std::string> tags;
    for (const auto& [path, bytes] : snapshot(archive())) {
      // The search runs from the end because the fixture's own bytes may contain a '#'. Without
      // any '#', npos + 1 wraps to 0 and the whole content becomes the value, which matches no
      // expected tag.
      const size_t hash = bytes.rfind('#');
      // FF D9 is the marker that ends a JPEG. A copied source ends in its tag instead, even when
      // it is a JPEG, so this tells a picture written by the conversion from a copied one:
      // IMG_0106.jpg ending in "#other" gives "other", the converted IMG_0106_1.jpg gives "jpeg".
      const bool converted = bytes.size() > 2 && bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
      tags[path] = converted ? "jpeg" : bytes.substr(hash + 1);
    }
    return tags;
  }

  TempFolder temp_;
};

// Comparing whole maps makes a file too many fail as surely as a missing or misnamed one.
TEST_F(MediaItems, EveryFileOfAnItemLandsBesideItsPhoto) {
  struct Case {
    const char* what;
    // Run in this order, which decides who gets the plain name and who gets a number.
    std::vector<Import> imports;
    std::map<std::string, std::string> archive;
  };
  // In the case of the passed-over number, p1 holds IMG_0102.HEIC and p2 holds IMG_0102_1.HEIC.
  // For the third item, _1 would be free for the clip but is taken for the photo, so both go to
  // _2. The clip keeps its own spelling and becomes img_0102_2.mov.
  const Case cases[] = {
      {"a Live Photo across midnight lands in the photo's day with its edit file",
       {{"iPhone", {{"IMG_0101.HEIC", kLive, "p"}, {"IMG_0101.MOV", kClip, "c"}, {"IMG_0101.AAE", kEdit, "e"}}}},
       {{kNewYearsEve + "IMG_0101.HEIC", "p"}, {kNewYearsEve + "IMG_0101.MOV", "c"}, {kNewYearsEve + "IMG_0101.AAE", "e"}}},
      {"two phones' pairs of one name: the second is renamed alike",
       {{"A", {{"IMG_0001.HEIC", kLive, "pa"}, {"IMG_0001.MOV", kClip, "ca"}}},
        {"B", {{"IMG_0001.HEIC", kLive, "pb"}, {"IMG_0001.MOV", kClip, "cb"}, {"IMG_0001.AAE", kEdit, "eb"}}}},
       {{kNewYearsEve + "IMG_0001.HEIC", "pa"},
        {kNewYearsEve + "IMG_0001.MOV", "ca"},
        {kNewYearsEve + "IMG_0001_1.HEIC", "pb"},
        {kNewYearsEve + "IMG_0001_1.MOV", "cb"},
        {kNewYearsEve + "IMG_0001_1.AAE", "eb"}}},
      {"a number taken by one file of the item is passed over for all",
       {{"A", {{"IMG_0102.HEIC", kLive, "p1"}}},
        {"B", {{"IMG_0102_1.HEIC", kLive, "p2"}}},
        {"C", {{"IMG_0102.HEIC", kLive, "p3"}, {"img_0102.mov", kClip, "c3"}}}},
       {{kNewYearsEve + "IMG_0102.HEIC", "p1"},
        {kNewYearsEve + "IMG_0102_1.HEIC", "p2"},
        {kNewYearsEve + "IMG_0102_2.HEIC", "p3"},
        {kNewYearsEve + "img_0102_2.mov", "c3"}}},
      {"conversion keeps the pair's stem, a taken JPEG name included",
       {{"A", {{"IMG_0106.jpg", "media/items/eve.jpg", "other"}}},
        {"B", {{"IMG_0106.HEIC", kLive, "p"}, {"IMG_0106.MOV", kClip, "c"}}, {"--conversion", "heic_jpeg"}},
        {"C", {{"IMG_0107.HEIC", kLive, "p2"}, {"IMG_0107.MOV", kClip, "c2"}}, {"--conversion", "heic_jpeg"}}},
       {{kNewYearsEve + "IMG_0106.jpg", "other"},
        {kNewYearsEve + "IMG_0106_1.jpg", "jpeg"},
        {kNewYearsEve + "IMG_0106_1.MOV", "c"},
        {kNewYearsEve + "IMG_0107.jpg", "jpeg"},
        {kNewYearsEve + "IMG_0107.MOV", "c2"}}},
      {"raw + JPEG with both XMP namings land on the JPEG's day, byte for byte",
       {{"Камера",
         {{"DSC_0042.NEF", "media/formats/camera.nef", "r"},
          {"DSC_0042.JPG", "media/items/pair.jpg", "j"},
          {"DSC_0042.xmp", "media/formats/day-only.xmp", "x1"},
          {"DSC_0042.JPG.xmp", "media/formats/all-dates.xmp", "x2"}}}},
       {{"2022/Июнь/2022-06-15/DSC_0042.NEF", "r"},
        {"2022/Июнь/2022-06-15/DSC_0042.JPG", "j"},
        {"2022/Июнь/2022-06-15/DSC_0042.xmp", "x1"},
        {"2022/Июнь/2022-06-15/DSC_0042.JPG.xmp", "x2"}}},
      {"a clip without its photo is a video of its own day; an edit file alone stays behind",
       {{"iPhone", {{"IMG_0200.MOV", kClip, "c"}, {"IMG_0300.AAE", kEdit, "e"}}}},
       {{"2024/Январь/2024-01-01/IMG_0200.MOV", "c"}}},
      {"a photo imported once without its clip: the clip and edit file go beside it, under its name",
       {{"A", {{"IMG_0101.HEIC", kLive, "other"}}},
        {"B", {{"IMG_0101.HEIC", kLive, "p"}}},
        {"C", {{"IMG_0101.HEIC", kLive, "p"}, {"IMG_0101.MOV", kClip, "c"}, {"IMG_0101.AAE", kEdit, "e"}}}},
       {{kNewYearsEve + "IMG_0101.HEIC", "other"},
        {kNewYearsEve + "IMG_0101_1.HEIC", "p"},
        {kNewYearsEve + "IMG_0101_1.MOV", "c"},
        {kNewYearsEve + "IMG_0101_1.AAE", "e"}}},
      {"a clip that comes alone later from the folder its photo came from joins that photo",
       {{"A", {{"IMG_0101.HEIC", kLive, "other"}}},
        {"B", {{"IMG_0101.HEIC", kLive, "p"}}},
        {"B", {{"IMG_0101.MOV", kClip, "c"}}}},
       {{kNewYearsEve + "IMG_0101.HEIC", "other"},
        {kNewYearsEve + "IMG_0101_1.HEIC", "p"},
        {kNewYearsEve + "IMG_0101_1.MOV", "c"}}},
      {"a clip of its own beside another camera's photo of its name takes a number, not that photo",
       {{"A", {{"IMG_0200.JPG", "media/items/20240101_120000.jpg", "p"}}}, {"B", {{"IMG_0200.MOV", kClip, "c"}}}},
       {{"2024/Январь/2024-01-01/IMG_0200.JPG", "p"}, {"2024/Январь/2024-01-01/IMG_0200_1.MOV", "c"}}},
      {"so does one whose photo of that name lands earlier in the same run",
       {{"Телефоны", {{"A/IMG_0201.JPG", "media/items/20240101_120000.jpg", "p"}, {"B/img_0201.mov", kClip, "c"}}}},
       {{"2024/Январь/2024-01-01/IMG_0201.JPG", "p"}, {"2024/Январь/2024-01-01/img_0201_1.mov", "c"}}},
      {"Apple's content identifiers that agree confirm the pair",
       {{"iPhone", {{"IMG_0400.HEIC", kIdentifiedLive, "p"}, {"IMG_0400.MOV", kSameClip, "c"}}}},
       {{kNewYearsEve + "IMG_0400.HEIC", "p"}, {kNewYearsEve + "IMG_0400.MOV", "c"}}},
      {"a clip whose identifier differs from its photo's is a video of its own day, also beside a JPEG",
       {{"iPhone",
         {{"IMG_0401.HEIC", kIdentifiedLive, "p"},
          {"IMG_0401.MOV", kOtherClip, "c"},
          {"IMG_0402.JPG", "media/items/live-id.jpg", "j"},
          {"IMG_0402.MOV", kOtherClip, "c2"}}}},
       {{kNewYearsEve + "IMG_0401.HEIC", "p"},
        {"2024/Январь/2024-01-01/IMG_0401.MOV", "c"},
        {kNewYearsEve + "IMG_0402.JPG", "j"},
        {"2024/Январь/2024-01-01/IMG_0402.MOV", "c2"}}},
      {"a photo without an identifier keeps its clip by the stem",
       {{"iPhone", {{"IMG_0403.HEIC", kLive, "p"}, {"IMG_0403.MOV", kOtherClip, "c"}}}},
       {{kNewYearsEve + "IMG_0403.HEIC", "p"}, {kNewYearsEve + "IMG_0403.MOV", "c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This removes the sources, the archive and its journal together, so no case sees names or
    // contents known from the one before. remove_all() deletes the temporary folder itself as
    // well, hence the new one on the next line.
    fs::remove_all(temp_.path());
    fs::create_directories(temp_.path());
    for (const Import& import : c.imports) run(import);
    EXPECT_EQ(archive_tags(), c.archive);

    // A second import of the last folder adds nothing.
    const ProgramRun again = run(c.imports.back());
    // The repeated run writes the same bytes again, so the backend has to recognise them from the
    // journal. That includes a HEIC whose archive file is a JPEG with other bytes, and an edit
    // file without a photo must not be counted as new either.
    EXPECT_THAT(again.out, HasSubstr("  new_files: 0\n")) << again.out;
    EXPECT_EQ(archive_tags(), c.archive);
  }
}

// The journal names each file's item by its primary; a photo alone is an item of one file.
TEST_F(MediaItems, TheJournalRecordsEachFilesItem) {
  // Both photos use one fixture, and their tags alone make the contents differ. The query below
  // depends on that: it rebuilds "size:sha256" for the session's rows and looks up the one that
  // equals the item fingerprint, so equal photos would make the answer ambiguous. A row without a
  // match gives an empty name.
  run({"iPhone",
       {{"IMG_0101.HEIC", kLive, "p"}, {"IMG_0101.MOV", kClip, "c"}, {"IMG_0101.AAE", kEdit, "e"},
        {"IMG_0500.HEIC", kLive, "alone"}}});
  // Each row as "file=the file its item's fingerprint names".
  EXPECT_THAT(journal_rows(archive(), "SELECT s.file_name || '=' || ifnull((SELECT p.file_name FROM "
                                      "import_session_files p WHERE p.size || ':' || p.sha256 = s.item_fingerprint), '') "
                                      "FROM import_session_files s ORDER BY s.id"),
              testing::ElementsAre("IMG_0101.HEIC=IMG_0101.HEIC", "IMG_0101.MOV=IMG_0101.HEIC",
                                   "IMG_0101.AAE=IMG_0101.HEIC", "IMG_0500.HEIC="));
  // The three files of the Live Photo share one fingerprint, and the lone photo's empty one is
  // filtered out, so exactly one value remains.
  EXPECT_THAT(journal_rows(archive(), "SELECT count(DISTINCT item_fingerprint) FROM imported_files "
                                      "WHERE item_fingerprint != ''"),
              testing::ElementsAre("1"));
  // journal_rows() turns NULL into an empty string too, so this accepts either for a photo without
  // companions.
  EXPECT_THAT(journal_rows(archive(), "SELECT item_fingerprint FROM imported_files WHERE dest_path LIKE '%0500%'"),
              testing::ElementsAre(""));
}

TEST_F(MediaItems, MoveAndUndoTakeTheWholeItem) {
  // The second edit file has the same fixture but its own tag. With equal content it could be
  // taken for the edit file that belongs to the photo.
  const Import import{"iPhone",
                      {{"IMG_0101.HEIC", kLive, "p"}, {"IMG_0101.MOV", kClip, "c"}, {"IMG_0101.AAE", kEdit, "e"},
                       {"IMG_0300.AAE", kEdit, "alone"}},
                      {"--move"}};
  const fs::path source = temp_.path() / import.folder;
  run(import);
  // The parentheses around the expected map keep the preprocessor from splitting the macro's
  // arguments at the commas inside it.
  EXPECT_EQ(archive_tags(), (std::map<std::string, std::string>{{kNewYearsEve + "IMG_0101.HEIC", "p"},
                                                                {kNewYearsEve + "IMG_0101.MOV", "c"},
                                                                {kNewYearsEve + "IMG_0101.AAE", "e"}}));
  // The edit file of no photo was not part of any item: it stays where it was.
  EXPECT_EQ(files_below(source), (std::vector<std::string>{"IMG_0300.AAE"}));

  // The fixture's archive starts out empty, so the move above is session 1.
  const ProgramRun undone = run_backend({"undo", "--archive", archive().string(), "--session", "1"});
  ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
  EXPECT_TRUE(archive_tags().empty());
  EXPECT_EQ(files_below(source),
            (std::vector<std::string>{"IMG_0101.AAE", "IMG_0101.HEIC", "IMG_0101.MOV", "IMG_0300.AAE"}));
  // The listing above compares names alone. This also catches a file put back under the name of
  // another or with changed bytes.
  for (const Source& file : import.files) EXPECT_EQ(read_file(source / file.name), content(file)) << file.name;
}

}  // namespace
}  // namespace nolika_test

namespace nolika_test {
namespace {

// A photo that cannot be read takes its clip and edit file with it: they are named as skipped,
// nothing of the item lands, and the rest of the folder is imported.
TEST_F(MediaItems, AnUnreadablePhotoLeavesItsWholeItemBehind) {
  const fs::path source = temp_.path() / "iPhone";
  // The files are written directly because run() would report the exit code 1 expected here as a
  // failure. content() does not use the name, so it is left empty.
  write_file(source / "IMG_0101.HEIC", content({"", kLive, "p"}));
  write_file(source / "IMG_0101.MOV", content({"", kClip, "c"}));
  write_file(source / "IMG_0101.AAE", content({"", kEdit, "e"}));
  write_file(source / "IMG_0200.HEIC", content({"", kLive, "other"}));
  // With no mode bits left, opening the photo fails for an ordinary user, while its folder can
  // still be listed and its companions can still be read.
  fs::permissions(source / "IMG_0101.HEIC", fs::perms::none);
  ProgramOptions options;
  options.file_modes_hold = true;
  const ProgramRun run =
      run_backend({"import", "--source", source.string(), "--dest", archive().string()}, options);
  // One unreadable file makes the run end with 1, although the rest was imported.
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  // Both photos come from the same fixture, so the one that lands shows that the other was refused
  // for its mode and not for its content.
  EXPECT_EQ(archive_tags(), (std::map<std::string, std::string>{{kNewYearsEve + "IMG_0200.HEIC", "other"}}));
  // Clip and edit file are readable themselves. The reason in brackets has to name the photo as
  // the cause, and each companion needs a line of its own with its full source path.
  for (const char* name : {"IMG_0101.MOV", "IMG_0101.AAE"})
    EXPECT_THAT(run.out, HasSubstr(std::string("Не удалось прочитать файл, пропускаю: ") + (source / name).string() +
                                   " (не удалось прочитать фото, с которым он идёт)"))
        << run.out;
}

}  // namespace
}  // namespace nolika_test
