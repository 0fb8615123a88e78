/*
 * Runs phone listings and imports on a Windows host, with a fake program installed as
 * powershell.exe, and checks the command lines, texts, progress lines and sessions. Most calls go
 * through the public iPhone and Android operations, so the hand-over to the scripts is tested
 * along with the scripts' arguments. The fixture replaces host_ by a Windows host and creates both
 * scripts. Tests that import more than once keep the archive between runs, because the later runs
 * depend on the journal of the earlier ones.
 */
#include "plimber/devices/windows_device_import.h"

#include "plimber/devices/android_import.h"
#include "plimber/devices/device_errors.h"
#include "plimber/devices/devices_test_support.h"
#include "plimber/devices/iphone_import.h"
#include "plimber/staging/staging_layout.h"

namespace plimber {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// PowerShell's own options, up to and including -File. script_call adds the script path right
// behind them, so their order matters.
const std::vector<std::string> kHost = {"-NoLogo", "-NoProfile",       "-NonInteractive", "-WindowStyle",
                                        "Hidden",  "-ExecutionPolicy", "Bypass",          "-File"};

class WindowsDeviceImportTest : public DeviceSourceTest {
 protected:
  void SetUp() override {
    DeviceSourceTest::SetUp();
    // Comes after the base set-up, which it overrides; the scripts below are created under this
    // host's project root.
    host_ = host_for(Os::windows);
    // The phone helper's fake under another name. Its settings are then called
    // FAKE_powershell_exe_..., with the dot written as an underscore.
    install_tool("powershell.exe", kDeviceHelpers / "fake-phone-helper");
    // The content is not run, because powershell.exe is a fake. The files only have to exist for
    // the check made before each operation.
    write(windows_iphone_script(host_), "# script");
    write(windows_android_script(host_), "# script");
  }
  std::string powershell() const { return (path_dir_ / "powershell.exe").string(); }
  // The expected log entry of one script run: the full path of the fake, the fixed options, the
  // script, then the sub-command with its arguments.
  std::string script_call(const fs::path& script, std::vector<std::string> tail) const {
    std::vector<std::string> args = kHost;
    args.push_back(script.string());
    args.insert(args.end(), tail.begin(), tail.end());
    return call(powershell(), args);
  }
};

TEST_F(WindowsDeviceImportTest, ListingsHandOverToTheScriptsWithTheirLimits) {
  set("FAKE_powershell_exe_OUTPUT", "Apple iPhone\\n2456789 /DCIM/100APPLE/IMG_0001.HEIC\\n");
  EXPECT_EQ(list_iphone_files(host_), "Apple iPhone\n2456789 /DCIM/100APPLE/IMG_0001.HEIC");
  // Diagnostics and first media are listings too and differ only in the limit: 30 for the listing,
  // 10 for the diagnostics, 1 for the first path.
  EXPECT_EQ(debug_iphone_devices(host_), "Apple iPhone\n2456789 /DCIM/100APPLE/IMG_0001.HEIC");
  EXPECT_EQ(first_iphone_media_path(host_), "/DCIM/100APPLE/IMG_0001.HEIC");
  // The second argument is the limit here, not the time-out as in list_iphone_files, so 7 turns up
  // after -Limit.
  EXPECT_EQ(list_android_files(host_, 7), "Apple iPhone\n2456789 /DCIM/100APPLE/IMG_0001.HEIC");
  EXPECT_THAT(calls(), ElementsAre(script_call(windows_iphone_script(host_), {"list", "-Limit", "30"}),
                                   script_call(windows_iphone_script(host_), {"list", "-Limit", "10"}),
                                   script_call(windows_iphone_script(host_), {"list", "-Limit", "1"}),
                                   script_call(windows_android_script(host_), {"list", "-Limit", "7"})));

  set("FAKE_powershell_exe_OUTPUT", "Apple iPhone\\nпусто\\n");
  // A listing without a device path gives no path.
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { first_iphone_media_path(host_); }),
            "Не удалось найти первый медиа-файл на iPhone.");
}

TEST_F(WindowsDeviceImportTest, FailedListingsShowTheScriptsOutputOrTheirOwnText) {
  struct Case {
    std::string output;  // of the script, which exits 1
    bool iphone;
    std::string text;
  };
  // Output of blank lines counts as no output and gives the phone's own text; other output is
  // trimmed and shown alone.
  const std::vector<Case> cases = {
      {"", true, "Не удалось прочитать iPhone через Windows Shell."},
      {"\\n  \\n", false, "Не удалось прочитать Android через Windows Shell."},
      {"  Устройство не найдено.\\n", true, "Устройство не найдено."},
      // No usbmuxd wrapping on Windows.
      {"0xE8000063\\n", true, "0xE8000063"},
  };
  set("FAKE_powershell_exe_EXIT", "1");
  for (const auto& c : cases) {
    set("FAKE_powershell_exe_OUTPUT", c.output);
    // Caught by the common base type, so that one loop can serve both phones.
    EXPECT_EQ(failure_of<DeviceImportError>(
                  [&] { c.iphone ? list_iphone_files(host_) : list_android_files(host_); }),
              c.text);
  }
}

TEST_F(WindowsDeviceImportTest, ListingsThatRunIntoTheirTimeLimitSayThePhoneStoppedResponding) {
  set("FAKE_powershell_exe_SLEEP", "5");
  // The script sleeps five seconds against a limit of one, so the limit ends the run.
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { list_iphone_files(host_, 1); }),
            "iPhone stopped responding. Reconnect the phone, unlock it, and start import again.");
  // list_android_files takes a limit in this place, so the time limit is given to the Windows
  // function directly.
  EXPECT_EQ(failure_of<AndroidImportError>([&] { list_android_files_windows(host_, 1); }),
            "Android stopped responding. Reconnect the phone, unlock it, and select File transfer / MTP.");
}

TEST_F(WindowsDeviceImportTest, MissingScriptsAreReportedBeforeAnyFolderOrSession) {
  fs::remove(windows_iphone_script(host_));
  fs::remove(windows_android_script(host_));
  std::vector<std::string> lines;
  struct Case {
    std::function<void()> operation;
    std::string text;
  };
  const std::string iphone = "Не найден Windows iPhone helper: " + windows_iphone_script(host_).string();
  const std::string android = "Не найден Windows Android helper: " + windows_android_script(host_).string();
  const std::vector<Case> cases = {
      {[&] { list_iphone_files(host_); }, iphone},
      {[&] { import_from_iphone(host_, request(&lines)); }, iphone},
      {[&] { list_android_files(host_); }, android},
      {[&] { import_from_android(host_, request(&lines)); }, android},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of<DeviceImportError>(c.operation), c.text);
  // The check for the script comes before any other step of the import: no archive, no staging
  // folder and no PowerShell start.
  EXPECT_FALSE(fs::exists(archive_));
  EXPECT_FALSE(fs::exists(host_.temp_dir / "plimber"));
  EXPECT_THAT(calls(), IsEmpty());
}

// Two imports of one iPhone: the second writes the journal's keys into its skip manifest (CR LF,
// each key with its size-0 twin) and says how many are known; a full check writes none.
TEST_F(WindowsDeviceImportTest, IPhoneImportsWriteTheSkipManifestUnlessFullCheck) {
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  phone_has("IMG_0002.MOV", "mov-creationdate.mov");
  std::vector<std::string> lines;
  EXPECT_EQ(import_from_iphone(host_, request(&lines), 30).summary.imported, 2);
  std::string staging = staging_of(lines);
  EXPECT_EQ(fs::path(staging).parent_path(), iphone_staging_root(host_) / archive_key(archive_));
  // The manifest path is passed even on the first run, when the journal knows nothing yet. The
  // time-out of 30 appears in no argument, since it only shortens the idle limit.
  EXPECT_THAT(calls(), ElementsAre(script_call(windows_iphone_script(host_),
                                               {"download", "-Output", staging, "-SkipManifest",
                                                staging + "/.nolika-known-iphone.txt"})));
  // Keeps begin() + 5 below inside the vector.
  ASSERT_GE(lines.size(), 5u);
  // With an empty journal the search lines follow the staging line directly; no line counts known
  // files.
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              ElementsAre(StartsWith("Временная папка: "), "Ищу iPhone через Windows Shell...",
                          "Сканирую фото и видео на iPhone...", "FILTER: media=all", "DEVICE: Fake phone"));
  EXPECT_EQ(lines.back(), "Временная папка очищена.");
  EXPECT_EQ(sessions()[0].source_type, "iphone_windows");
  EXPECT_EQ(sessions()[0].source_path, "Apple iPhone");

  // A third photo for the second run, which then has exactly one file to import, as the other two
  // are in its manifest.
  phone_has("IMG_0003.JPG", "jpeg-create-date.jpg");
  set("FAKE_powershell_exe_MANIFEST_COPY", (dir_ / "manifest-seen").string());
  lines.clear();
  fs::remove(log_);
  auto second = request(&lines);
  second.limit = 5;
  second.media_filter = "photo";
  EXPECT_EQ(import_from_iphone(host_, second).summary.imported, 1);
  staging = staging_of(lines);
  EXPECT_THAT(calls(),
              ElementsAre(script_call(windows_iphone_script(host_),
                                      {"download", "-Output", staging, "-Limit", "5", "-Media", "photo",
                                       "-SkipManifest", staging + "/.nolika-known-iphone.txt"})));
  const size_t photo = fs::file_size(phone_ / "IMG_0001.JPG"), video = fs::file_size(phone_ / "IMG_0002.MOV");
  // The staging folder is cleaned up after the import, so the fake saves a copy of the manifest
  // for this check. Each key is the path in lower case, a bar and the size, followed by the same
  // path with size 0. CR LF stands between entries and not after the last. IMG_0003.JPG is absent
  // because the manifest was written before it was imported.
  EXPECT_EQ(nolika_test::read_file(dir_ / "manifest-seen"),
            "/dcim/img_0001.jpg|" + std::to_string(photo) +
                "\r\n/dcim/img_0001.jpg|0\r\n/dcim/img_0002.mov|" + std::to_string(video) +
                "\r\n/dcim/img_0002.mov|0");
  ASSERT_GE(lines.size(), 5u);
  // Now that the journal knows two files, their count comes between the staging line and the
  // search lines.
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              ElementsAre(StartsWith("Временная папка: "), "Уже в журнале iPhone: 2 файлов.",
                          "Ищу iPhone через Windows Shell...", "Сканирую фото и видео на iPhone...",
                          "FILTER: media=photo"));

  lines.clear();
  fs::remove(log_);
  auto full = request(&lines);
  full.full_check = true;
  // All three files are downloaded again, the one from the second run included, and none is new to
  // the archive.
  EXPECT_EQ(import_from_iphone(host_, full).summary.duplicates,
            3);  // IMG_0002.MOV, IMG_0001.JPG, IMG_0003.JPG
  // No limit, no media filter and no manifest: only the output folder is left.
  EXPECT_THAT(calls(), ElementsAre(script_call(windows_iphone_script(host_),
                                               {"download", "-Output", staging_of(lines)})));
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains(StartsWith("Уже в журнале"))));
}

// The first half succeeds in downloading but finds no photo or video; the second half has the
// script itself fail.
TEST_F(WindowsDeviceImportTest, AndroidImportUsesItsScriptAndTexts) {
  write(phone_ / "notes.txt", "not media");
  std::vector<std::string> lines;
  EXPECT_THAT(failure_of<AndroidImportError>([&] { import_from_android(host_, request(&lines)); }),
              StartsWith("Файлы с Android скачались, но Сорвена не нашел среди них фото/видео.\n"));
  EXPECT_EQ(fs::path(staging_of(lines)).parent_path(), android_staging_root(host_) / archive_key(archive_));
  // Android has one search line where the iPhone import has two, so the filter line comes at index
  // 2.
  EXPECT_EQ(lines[1], "Ищу Android через Windows MTP...");
  EXPECT_EQ(lines[2], "FILTER: media=all");
  EXPECT_EQ(sessions()[0].source_type, "android_windows");
  EXPECT_EQ(sessions()[0].source_path, "Android MTP");

  set("FAKE_powershell_exe_EXIT", "5");
  lines.clear();
  // The text shows the command as it was built, with the bare program name, while calls() holds
  // the full path found through PATH.
  EXPECT_THAT(failure_of<AndroidImportError>([&] { import_from_android(host_, request(&lines)); }),
              StartsWith("Скачивание с Android через Windows MTP прервалось.\nКод: 5\nКоманда: "
                         "powershell.exe -NoLogo"));
}

TEST_F(WindowsDeviceImportTest, ASilentScriptIsStoppedAfterTheIdleLimit) {
  // The three values are one below the 120 second ceiling, one above it, and one too large for an
  // int, which has to end at 120 too.
  EXPECT_EQ(windows_iphone_idle_limit(30), 30);
  EXPECT_EQ(windows_iphone_idle_limit(600), 120);
  EXPECT_EQ(windows_iphone_idle_limit(int64_t{1} << 40), 120);
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  set("FAKE_powershell_exe_SLEEP", "20");
  std::vector<std::string> lines;
  // --timeout 1: the idle limit is one second, and the script is not given the time-out.
  const std::string text =
      failure_of<IPhoneImportError>([&] { import_from_iphone(host_, request(&lines), 1); });
  // The status reported for a script that was stopped; it would have slept for 20 seconds.
  EXPECT_THAT(text, StartsWith("Скачивание с iPhone через Windows прервалось.\nКод: -15\n"));
  // The runner's idle line stands where the script's output goes, so the user reads why the
  // download ended.
  EXPECT_THAT(text,
              EndsWith("\n\nERROR: iPhone stopped responding. Reconnect the phone, unlock it, and start "
                       "import again."));
  EXPECT_THAT(calls(), ElementsAre(HasSubstr("[download] [-Output] [")));
  // The manifest path is the last argument, so no time-out follows it.
  EXPECT_THAT(calls()[0], EndsWith(".nolika-known-iphone.txt]"));
  // A stopped download still closes its session, with the status "error".
  EXPECT_EQ(sessions()[0].status, "error");
}

}  // namespace
}  // namespace plimber
