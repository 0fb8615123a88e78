// The archive commands as the page calls them: through the dispatcher, on the worker pool, with
// real files, the real decoder and the real PlimberQuickLook.
#include "native/archive/archive_commands.h"

#include <gtest/gtest.h>

#include <future>

#include "native/archive/archive_test_support.h"
#include "native/archive/cache_paths.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using testing::copy_fixture;
using testing::file_at;
using testing::picture_size;
using testing::pixel_at;
using testing::TestArchive;

// Each test gets its own archive folder, command table and pool of four workers. Both executors
// run a task at once on the thread that hands it over, so no event loop is needed; work that the
// commands give to the pool still runs on the workers.
class ArchiveCommandsTest : public ::testing::Test {
 protected:
  ArchiveCommandsTest() : table_(Executors{[](Task task) { task(); }, [](Task task) { task(); }}), pool_(4) {
    QuickLookTool tool;
    tool.program = (fs::path(NOLIKA_TOOLS_DIR) / "PlimberQuickLook").string();
    // Registered in the constructor body, when table_ and pool_ both exist. The base "/" of
    // anywhere() is the first component of each absolute path, so is_below() lets any absolute
    // archive through.
    register_archive_commands(table_, pool_, tool, anywhere());
  }

  // These tests are about the commands' work, not about where an archive may lie.
  static ArchivePlaces anywhere() { return ArchivePlaces({"/"}, std::make_shared<ChosenFolders>()); }

  // Turns a command that answers later into a plain call by blocking until the callback fills the
  // promise. A command that never answers leaves the test hanging instead of failing it. The table
  // is a parameter so that a test can also call one registered with other settings.
  static Outcome call_on(CommandTable& table, const std::string& command, const Json& args) {
    // Shared: the worker may still be inside set_value when get() returns here.
    auto answer = std::make_shared<std::promise<Outcome>>();
    table.dispatch(command, args, [answer](Outcome outcome) { answer->set_value(std::move(outcome)); });
    return answer->get_future().get();
  }
  Outcome call(const std::string& command, const Json& args) { return call_on(table_, command, args); }

  // Uses EXPECT because GoogleTest's ASSERT macros only work in functions returning void, and this
  // one returns the answer.
  Json thumbnails(const fs::path& archive, const std::vector<std::string>& paths) {
    Outcome outcome = call("generate_archive_thumbnails", {{"archivePath", archive.string()}, {"paths", paths}});
    EXPECT_TRUE(outcome.ok) << outcome.error;
    return outcome.value;
  }

  // A photo without a preview still counts as a successful call here, with previewPath null; a
  // refused call fails the expectation.
  Json preview(const fs::path& archive, const fs::path& path) {
    Outcome outcome =
        call("generate_archive_viewer_preview", {{"archivePath", archive.string()}, {"path", path.string()}});
    EXPECT_TRUE(outcome.ok) << outcome.error;
    return outcome.value;
  }

  TestArchive archive_;
  CommandTable table_;
  // Declared last and so destroyed first, while the table and the archive folder still exist.
  WorkerPool pool_;
};

// Both pictures are fitted into a box of 360 by 360 with their proportions kept: the 2:1 GIF
// becomes 360x180 and the 4:3 JPEG 360x270. The GIF is the one smaller than the box, so it has to
// be scaled up.
TEST_F(ArchiveCommandsTest, DecodedThumbnailsFitTheBoxAndEnlargeSmallImages) {
  const fs::path day = archive_.root / "2024/Май/2024-05-17";
  const fs::path gif = copy_fixture("archive/small.gif", day / "small.gif");
  const fs::path large = copy_fixture("archive/large.jpg", day / "large.jpg");

  Json answer = thumbnails(archive_.root, {gif.string(), large.string()});
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0]["path"], gif.string());
  EXPECT_EQ(answer[1]["path"], large.string());
  const fs::path gif_thumb = answer[0]["thumbnailPath"].get<std::string>();
  const fs::path large_thumb = answer[1]["thumbnailPath"].get<std::string>();
  EXPECT_EQ(gif_thumb.parent_path(), archive_.root / ".plimber/thumbnails");
  EXPECT_EQ(gif_thumb.extension(), ".jpg");
  EXPECT_EQ(picture_size(gif_thumb), std::make_pair(360, 180));
  EXPECT_EQ(picture_size(large_thumb), std::make_pair(360, 270));
  // Baseline, not progressive.
  vips::VImage jpeg = vips::VImage::new_from_file(large_thumb.c_str());
  // The field may be absent, and get_int throws for a missing one, so get_typeof, which then gives
  // 0, is asked first.
  EXPECT_FALSE(jpeg.get_typeof("interlaced") != 0 && jpeg.get_int("interlaced") != 0);

  // The scan now finds them.
  struct stat info;
  ASSERT_EQ(::stat(gif.c_str(), &info), 0);
  // Computes the expected name from the file's path and current stamp, without using the answer. A
  // thumbnail named after another path or stamp would not match.
  EXPECT_EQ(archive_thumbnail_path(archive_.root, gif, file_stamp(info), "jpg"), gif_thumb);
}

TEST_F(ArchiveCommandsTest, TransparentPixelsKeepTheirStoredColour) {
  const fs::path png = copy_fixture("archive/transparent.png", archive_.root / "2024/transparent.png");
  Json answer = thumbnails(archive_.root, {png.string()});
  ASSERT_EQ(answer.size(), 1u);
  const fs::path thumb = answer[0]["thumbnailPath"].get<std::string>();
  EXPECT_EQ(picture_size(thumb), std::make_pair(360, 180));
  // Left half: transparent, stored blue; right half: opaque red. JPEG keeps them close.
  testing::Rgb left = pixel_at(thumb, 60, 90), right = pixel_at(thumb, 300, 90);
  // The halves meet at x = 180 of 360, so the points x = 60 and x = 300 lie 120 pixels from the
  // border, clear of the blur that scaling and JPEG leave there. The limits of 40 and 200 leave
  // room for JPEG's colour loss.
  EXPECT_LT(left.r, 40);
  EXPECT_GT(left.b, 200);
  EXPECT_GT(right.r, 200);
  EXPECT_LT(right.b, 40);
}

// Six paths go in and one entry comes out. The file outside, the link leading there, the missing
// file and the two files of kinds that get no thumbnail are left out altogether. The damaged photo
// is listed with null, which tells "tried and failed" from "not eligible".
TEST_F(ArchiveCommandsTest, FilesThatCannotBeReadOrShownGetNoEntryAndADamagedPhotoGetsNull) {
  testing::TempDir outside;
  const fs::path far = copy_fixture("archive/small.gif", outside / "far.gif");
  fs::create_directories(archive_.root / "2024");
  // The link itself lies in the archive while its target does not, so a check of the path's text
  // alone would let it through.
  fs::create_symlink(far, archive_.root / "2024/link-out.gif");
  const fs::path damaged = copy_fixture("media/damaged/truncated.jpg", archive_.root / "2024/damaged.jpg");
  file_at(archive_.root / "2024/notes.txt", "text", 1'700'000'000);
  file_at(archive_.root / "2024/clip.flv", "flv", 1'700'000'000);

  Json answer = thumbnails(archive_.root, {far.string(), (archive_.root / "2024/link-out.gif").string(),
                                           (archive_.root / "2024/missing.jpg").string(),
                                           (archive_.root / "2024/notes.txt").string(),
                                           (archive_.root / "2024/clip.flv").string(), damaged.string()});
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].dump(), Json({{"path", damaged.string()}, {"thumbnailPath", nullptr}}).dump());
  // Nothing was made for the file outside, and no partial file stayed behind for the damaged one.
  EXPECT_EQ(std::distance(fs::directory_iterator(archive_.root / ".plimber/thumbnails"), fs::directory_iterator()),
            0);
}

TEST_F(ArchiveCommandsTest, AnswersCarryTheRequestedTextAndARepeatReusesTheFirstThumbnail) {
  const fs::path gif = copy_fixture("archive/small.gif", archive_.root / "2024/small.gif");
  // The extra "./" names the same file by a different text, and the answer must repeat that text,
  // not the resolved path.
  const std::string requested = (archive_.root / "2024/./small.gif").string();
  // With one file asked for twice in a batch, two workers may handle it at the same time. Both
  // requests still get an entry, and both entries must name one thumbnail.
  Json answer = thumbnails(archive_.root, {requested, requested});
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0]["path"], requested);
  EXPECT_EQ(answer[0]["thumbnailPath"], answer[1]["thumbnailPath"]);
}

// An archive path that is a file or does not exist is no error for these two commands: the batch
// answers an empty array, the preview its path with null.
TEST_F(ArchiveCommandsTest, ANotFolderArchiveAnswersEmptyAndNull) {
  file_at(archive_.root / "file", "x", 1'700'000'000);
  EXPECT_EQ(thumbnails(archive_.root / "file", {(archive_.root / "file").string()}), Json::array());
  EXPECT_EQ(preview(archive_.root / "missing", archive_.root / "x.heic").dump(),
            Json({{"path", (archive_.root / "x.heic").string()}, {"previewPath", nullptr}}).dump());
}

// A frame lying on its side would measure 360x270 instead of 270x360 and show its two colours side
// by side, so both size and colours are checked.
TEST_F(ArchiveCommandsTest, APortraitVideoGetsAnUprightFrame) {
  const fs::path clip = copy_fixture("archive/portrait.mp4", archive_.root / "2024/Май/2024-05-17/portrait.mp4");
  Json answer = thumbnails(archive_.root, {clip.string()});
  ASSERT_EQ(answer.size(), 1u);
  ASSERT_TRUE(answer[0]["thumbnailPath"].is_string());
  const fs::path thumb = answer[0]["thumbnailPath"].get<std::string>();
  // The scan's ThumbnailLookup looks for .png as well as .jpg, so a video frame kept under this
  // extension can be found by a listing too.
  EXPECT_EQ(thumb.extension(), ".png");
  EXPECT_EQ(picture_size(thumb), std::make_pair(270, 360));
  // Upright the clip is red above blue.
  EXPECT_GT(pixel_at(thumb, 135, 40).r, 200);
  EXPECT_GT(pixel_at(thumb, 135, 320).b, 200);
  EXPECT_FALSE(fs::exists(fs::path(thumb).replace_extension("tmp")));
}

// The upper-case extension of IMG.HEIC has to be recognised as well.
TEST_F(ArchiveCommandsTest, AHeicPreviewIsMadeOnceAndThenReused) {
  const fs::path heic = copy_fixture("media/heic-exif.heic", archive_.root / "2024/Май/2024-05-17/IMG.HEIC");
  Json first = preview(archive_.root, heic);
  // Stops the test on null, because get<std::string>() below would throw on it.
  ASSERT_TRUE(first["previewPath"].is_string()) << first.dump();
  const fs::path made = first["previewPath"].get<std::string>();
  EXPECT_EQ(made.parent_path(), archive_.root / ".plimber/previews");
  EXPECT_TRUE(fs::is_regular_file(made));

  // Without any tool the same answer comes back: the preview is taken from the cache.
  CommandTable without_tool(Executors{[](Task task) { task(); }, [](Task task) { task(); }});
  // Shares the pool but gets a QuickLookTool with no program set, so a path in the answer cannot
  // come from a new rendering.
  register_archive_commands(without_tool, pool_, QuickLookTool{}, anywhere());
  EXPECT_EQ(call_on(without_tool, "generate_archive_viewer_preview",
                    {{"archivePath", archive_.root.string()}, {"path", heic.string()}})
                .value,
            first);
}

// The four paths fail for different reasons: outside the archive, a JPEG, a video, and a file that
// does not exist.
TEST_F(ArchiveCommandsTest, PreviewsOnlyForPhotosTheWebViewCannotShowAndOnlyInsideTheArchive) {
  testing::TempDir outside;
  const fs::path far = copy_fixture("media/heic-exif.heic", outside / "far.heic");
  const fs::path jpeg = copy_fixture("archive/large.jpg", archive_.root / "2024/large.jpg");
  const fs::path clip = copy_fixture("archive/portrait.mp4", archive_.root / "2024/clip.mov");
  for (const fs::path& path : {far, jpeg, clip, archive_.root / "2024/gone.heic"}) {
    EXPECT_EQ(preview(archive_.root, path)["previewPath"], nullptr) << path;
  }
  // Not even the folder is created, so these cases are turned down before anything is written.
  EXPECT_FALSE(fs::exists(archive_.root / ".plimber/previews"));
}

TEST_F(ArchiveCommandsTest, PathsAreAbsoluteWithoutNulAndArchivesOnlyWhereTheyMayLie) {
  const fs::path photo = copy_fixture("archive/large.jpg", archive_.root / "2024/large.jpg");
  const std::string archive = archive_.root.string();
  struct Case {
    const char* command;
    Json args;
    const char* names;
  };
  // One relative path refuses the whole batch, even beside a valid one. The NUL is added as a
  // std::string because a literal would end at it. A C call would read that path as the existing
  // large.jpg, with ".png" cut off.
  const Case cases[] = {
      {"list_archive_media", Json{{"archivePath", ""}}, "archivePath"},
      {"list_archive_media", Json{{"archivePath", "Сорвена"}}, "полным"},
      {"generate_archive_thumbnails", Json{{"archivePath", archive}, {"paths", {photo.string(), "2024/large.jpg"}}},
       "paths"},
      {"generate_archive_thumbnails",
       Json{{"archivePath", archive}, {"paths", {photo.string() + std::string(1, '\0') + ".png"}}}, "нулевой"},
      {"generate_archive_viewer_preview", Json{{"archivePath", archive}, {"path", "large.jpg"}}, "полным"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Outcome outcome = call(c.command, c.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find(c.names), std::string::npos) << outcome.error;
  }
  EXPECT_FALSE(fs::exists(archive_.root / ".plimber"));  // nothing was made

  // Only below the places given, and then the archive is chosen (the asset protocol shows it).
  CommandTable narrow(Executors{[](Task task) { task(); }, [](Task task) { task(); }});
  // The test keeps its own reference, to see what the commands add to the chosen folders.
  auto chosen = std::make_shared<ChosenFolders>();
  testing::TempDir home;
  register_archive_commands(narrow, pool_, QuickLookTool{}, ArchivePlaces({home.path()}, chosen));
  Outcome refused = call_on(narrow, "list_archive_media", {{"archivePath", archive}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("архив может находиться только"), std::string::npos) << refused.error;
  // admit() throws before it adds, so a refused folder leaves no trace in the chosen folders.
  EXPECT_TRUE(chosen->list().empty());
  // This folder was never created. The listing still succeeds, because a missing archive has no
  // items, and the folder is chosen all the same.
  EXPECT_TRUE(call_on(narrow, "list_archive_media", {{"archivePath", (home / "Сорвена").string()}}).ok);
  EXPECT_EQ(chosen->list().size(), 1u);
}

}  // namespace
}  // namespace sorvena
