/*
 * Runs the iPhone operations against fake helpers, compilers and system tools, and checks what
 * they return or throw. Environment variables on the Host choose a fake's output and exit status,
 * and the fakes record each start in a log that calls() reads back. The fixture's folders for the
 * project root, the archive and the phone, and that log, are shared by the cases of one test, so
 * loops clear what an earlier case left behind. Import tests also look at the progress lines
 * gathered through request() and at the sessions stored with the archive.
 */
#include "plimber/devices/iphone_import.h"

#include "plimber/devices/device_errors.h"
#include "plimber/devices/devices_test_support.h"
#include "plimber/devices/helper_tools.h"
#include "plimber/staging/staging_layout.h"

namespace plimber {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class IPhoneImportTest : public DeviceSourceTest {
 protected:
  // The helper's path as it stands in recorded calls and in the "Команда:" line of failure texts.
  // It is built from root_, so it fits hosts whose project root is root_ and not the .app root
  // used further down.
  std::string afc() { return (root_ / "bin" / "PlimberAFCImport").string(); }
};

// Calls with omitted arguments pin the header's defaults: list_iphone_files(h) has to give 60 and
// 30. Calls with values pin the parameter order: (h, 5, 2) is time-out 5, then limit 2.
TEST_F(IPhoneImportTest, CollectAllOperationsRunTheirHelperCommandLines) {
  struct Case {
    Os os;
    std::function<std::string(const Host&)> operation;
    std::string program;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {Os::macos,
       [](const Host& h) { return list_iphone_files(h); },
       "PlimberAFCImport",
       {"list", "--timeout", "60", "--limit", "30"}},
      {Os::linux,
       [](const Host& h) { return list_iphone_files(h, 5, 2); },
       "PlimberAFCImport",
       {"list", "--timeout", "5", "--limit", "2"}},
      {Os::macos,
       [](const Host& h) { return debug_iphone_devices(h); },
       "PlimberPhoneImport",
       {"debug", "--timeout", "10"}},
      {Os::linux,
       [](const Host& h) { return debug_iphone_devices(h, 3); },
       "PlimberPhoneImport",
       {"debug", "--timeout", "3"}},
      {Os::macos,
       [](const Host& h) { return list_iphone_directory(h); },
       "PlimberAFCImport",
       {"ls", "--path", "/", "--timeout", "10"}},
      {Os::linux,
       [](const Host& h) { return list_iphone_directory(h, "/DCIM/100APPLE", 4); },
       "PlimberAFCImport",
       {"ls", "--path", "/DCIM/100APPLE", "--timeout", "4"}},
      {Os::linux,
       [](const Host& h) { return first_iphone_media_path(h); },
       "PlimberAFCImport",
       {"first", "--timeout", "10"}},
  };
  for (const auto& c : cases) {
    // The log grows with each start, so without this the second case would find two calls where
    // ElementsAre expects one.
    fs::remove(log_);
    Host host = host_for(c.os);
    // The answer is wrapped in blank lines and leading spaces, so the comparison below also checks
    // the trimming. The doubled backslash hands the fake the two characters \n, which come back as
    // a line end.
    host.env["FAKE_" + c.program + "_OUTPUT"] = "\\n  answer line\\n\\n";
    // A development tree on macOS: the source must exist and be older than the executable.
    const fs::path program = install_helper(c.program);
    make_helpers_current(host);
    EXPECT_EQ(c.operation(host), "answer line") << c.args[0];
    EXPECT_THAT(calls(), ElementsAre(call(program.string(), c.args)));
  }
}

// A failed run without output gets the operation's own text; a failed run with output shows that
// output, wrapped only when it holds a usbmuxd marker of the host's system.
TEST_F(IPhoneImportTest, FailedListingsExplainThemselvesAndWrapUsbmuxdFailures) {
  install_helper("PlimberAFCImport");
  set("FAKE_PlimberAFCImport_EXIT", "1");
  // No output has been set yet, so this is the operation's own text, without exit code or command.
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { list_iphone_files(host_); }), "Не удалось проверить iPhone.");
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { list_iphone_directory(host_, "/DCIM"); }),
            "Не удалось открыть папку iPhone: /DCIM");
  // A path from the command line cannot steer the terminal or end the line early.
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { list_iphone_directory(host_, "/DCIM\x1b[2J\n"); }),
            "Не удалось открыть папку iPhone: /DCIM\uFFFD[2J\uFFFD");

  struct Case {
    Os os;
    std::string output;
    std::string first_paragraph;  // empty: the output is shown unchanged
  };
  const std::string mac = "macOS временно потеряла службу подключения iPhone.";
  const std::string linux_text = "Служба подключения iPhone (usbmuxd) не запущена или не отвечает.";
  // The set of markers depends on the system. PLIMBER_USBMUXD_UNAVAILABLE is plain text on macOS,
  // while 0xE8000063 counts on Linux as well. The last row keeps an ordinary refusal, a locked
  // phone, from sending the user to the repair.
  const std::vector<Case> cases = {
      {Os::macos, "AMDeviceNotificationSubscribe failed 0xE8000063", mac},
      {Os::macos, "status=-402653085", mac},
      {Os::macos, "PLIMBER_USBMUXD_UNAVAILABLE", ""},
      {Os::linux, "Служба usbmuxd не отвечает.\nPLIMBER_USBMUXD_UNAVAILABLE", linux_text},
      {Os::linux, "0xE8000063", linux_text},
      {Os::linux, "iPhone заблокирован паролем.", ""},
  };
  for (const auto& c : cases) {
    Host host = host_for(c.os);
    host.env["FAKE_PlimberAFCImport_EXIT"] = "1";
    // The line end added here is trimmed before the text is thrown, so both comparisons below end
    // with c.output itself.
    host.env["FAKE_PlimberAFCImport_OUTPUT"] = c.output + "\\n";
    make_helpers_current(host);
    const std::string text = failure_of<IPhoneImportError>([&] { list_iphone_files(host); });
    if (c.first_paragraph.empty()) {
      EXPECT_EQ(text, c.output);
    } else {
      // Only the first paragraph differs between the systems. The advice and the details heading
      // are the same, and the helper's output comes last and unchanged, even where it has two
      // lines.
      EXPECT_EQ(text,
                c.first_paragraph +
                    "\n\nВ приложении нажмите «Восстановить iPhone», введите пароль администратора, потом "
                    "отключите и снова подключите iPhone, разблокируйте его и повторите импорт.\n\n"
                    "Технические детали:\n" +
                    c.output);
    }
  }
}

// The run itself gets "--timeout 7", but the command in the text stops after "first". Exit code
// and command follow the message, and the trimmed output comes after a blank line.
TEST_F(IPhoneImportTest, FirstMediaFailureNamesOnlyTheSubCommand) {
  install_helper("PlimberAFCImport");
  set("FAKE_PlimberAFCImport_EXIT", "2");
  set("FAKE_PlimberAFCImport_OUTPUT", "no media\\n");
  EXPECT_EQ(
      failure_of<IPhoneImportError>([&] { first_iphone_media_path(host_, 7); }),
      "Не удалось найти первый медиа-файл на iPhone.\nКод: 2\nКоманда: " + afc() + " first\n\nno media");
}

// Locating and building on macOS (development tree unless the root lies in an .app), and the
// Linux rule: the executable exists or the helper is missing.
TEST_F(IPhoneImportTest, HelpersAreFoundOrBuiltByTheFreshnessRules) {
  // Fake compilers, so that a build is a recorded call and a ready-made product at the path after
  // -o.
  install_tool("clang", kDeviceHelpers / "clang");
  install_tool("swiftc", fs::path(NOLIKA_TEST_HELPERS_DIR) / "media" / "swiftc");
  // The ".app" folder above the root is what makes the host count as packaged. The Cyrillic name
  // also sends a non-ASCII path through the error texts, where it has to appear unchanged.
  const fs::path app_root = dir_ / "Сорвена.app" / "Contents" / "Resources";
  struct Case {
    const char* name;
    Os os;
    bool packaged;
    bool allow_build;
    bool source;
    int program_age;      // hours relative to the source; 0: no executable
    std::string failure;  // "" means ready; "exe" / "source" name the path in the text
    bool built;
  };
  // The source is looked for before the executable on macOS, so with neither present the text
  // names the source. A packaged application keeps an executable five hours older than its source
  // unless building is allowed. A development tree needs the source even when the executable
  // exists, and builds when only the executable is absent. Linux looks at neither the source nor
  // the age and starts no compiler.
  const std::vector<Case> cases = {
      {"packaged, no executable", Os::macos, true, false, true, 0, "exe", false},
      {"packaged, nothing", Os::macos, true, false, false, 0, "source", false},
      {"packaged, old executable", Os::macos, true, false, true, -5, "", false},
      {"packaged, old executable, build allowed", Os::macos, true, true, true, -5, "", true},
      {"tree, newer executable", Os::macos, false, false, true, 5, "", false},
      {"tree, executable without source", Os::macos, false, false, false, 5, "source", false},
      {"tree, no executable", Os::macos, false, false, true, 0, "", true},
      {"linux, no executable", Os::linux, false, false, true, 0, "exe", false},
      {"linux, old executable", Os::linux, false, false, true, -5, "", false},
      {"linux, executable only", Os::linux, false, false, false, 5, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both roots go before each case: a program built or copied for an earlier row would turn a
    // "no executable" row into a ready one.
    fs::remove_all(app_root);
    fs::remove_all(root_);
    fs::remove(log_);
    Host host = host_for(c.os);
    host.project_root = c.packaged ? app_root : root_;
    fs::create_directories(host.project_root / "tools");
    if (c.allow_build) host.env["PLIMBER_ALLOW_HELPER_BUILD"] = "1";
    host.env["CLANG_PRODUCT"] = (kDeviceHelpers / "fake-phone-helper").string();
    const fs::path source = afc_helper_source(host), program = afc_helper_program(host);
    // Both file times come from one reading of the clock, so an age of 5 is a program exactly five
    // hours newer than its source and -5 one five hours older, however long the writes take.
    const auto now = fs::file_time_type::clock::now();
    if (c.source) {
      write(source);
      fs::last_write_time(source, now);
    }
    if (c.program_age != 0) {
      fs::create_directories(program.parent_path());
      fs::copy_file(kDeviceHelpers / "fake-phone-helper", program);
      // Copying writes the file and with it the file's time, so the chosen age has to be set
      // afterwards.
      fs::last_write_time(program, now + std::chrono::hours(c.program_age));
    }
    std::string failure;
    // Success is an expected outcome for some rows, so failure_of does not fit here. An empty text
    // means the helper is ready, and an exception of another type still fails the test.
    try {
      ensure_afc_helper(host);
    } catch (const IPhoneImportError& e) {
      failure = e.what();
    }
    // Both failures begin with the same words; only the path tells which of the two files was
    // looked for in vain.
    const std::string expected = c.failure == "exe"      ? "Не найден AFC-helper: " + program.string()
                                 : c.failure == "source" ? "Не найден AFC-helper: " + source.string()
                                                         : "";
    EXPECT_EQ(failure, expected);
    if (c.built) {
      // The build runs in the project root, as the recorded "cwd" line shows. MobileDevice is
      // passed as the path of the framework's binary, while CoreFoundation goes through
      // -framework.
      EXPECT_THAT(
          calls(),
          ElementsAre(call("clang", {source.string(), "-o", program.string(), "-framework", "CoreFoundation",
                                     "/System/Library/PrivateFrameworks/MobileDevice.framework/"
                                     "MobileDevice"}),
                      "cwd " + host.project_root.string()));
      EXPECT_TRUE(fs::exists(program));
    } else {
      // A helper that is ready, even an old one, and a helper reported as not found both have to
      // leave the compiler alone.
      EXPECT_THAT(calls(), IsEmpty());
    }
  }
}

// Covers the two helpers in turn: the AFC helper is built by clang and the phone helper by swiftc,
// each with its own failure text.
TEST_F(IPhoneImportTest, BuildFailuresCarryTheCompilerOutputAndSwiftGetsItsModuleCaches) {
  install_tool("clang", kDeviceHelpers / "clang");
  install_tool("swiftc", fs::path(NOLIKA_TEST_HELPERS_DIR) / "media" / "swiftc");
  Host mac = host_for(Os::macos);
  write(afc_helper_source(mac));
  mac.env["CLANG_EXIT"] = "1";
  // The compiler's message is appended as it came, final line end included, unlike the output of a
  // failed listing, which is trimmed.
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { ensure_afc_helper(mac); }),
            "Не удалось собрать AFC-helper:\nerror: MobileDevice.h: No such file or directory\n");

  write(phone_helper_source(mac));
  mac.env["SWIFTC_PRODUCT"] = (kDeviceHelpers / "fake-phone-helper").string();
  // Drops the record of the failed clang run, so that the list below holds the Swift build alone.
  fs::remove(log_);
  ensure_helper(mac);
  // The Swift build gets two module cache folders below the project root's .build, passed as
  // environment variables. The fake records them after the arguments and the working folder.
  const std::string caches = (root_ / ".build").string();
  EXPECT_THAT(calls(), ElementsAre("swiftc " + phone_helper_source(mac).string() + " -o " +
                                       phone_helper_program(mac).string() +
                                       " -framework Foundation -framework ImageCaptureCore",
                                   "cwd " + root_.string(),
                                   "CLANG_MODULE_CACHE_PATH=" + caches + "/clang-module-cache",
                                   "SWIFT_MODULE_CACHE_PATH=" + caches + "/swift-module-cache"));
  EXPECT_TRUE(fs::is_directory(root_ / ".build" / "swift-module-cache"));

  // The program built a moment ago is newer than its source and would be taken as ready. Removing
  // it forces a second build, which then fails.
  fs::remove(phone_helper_program(mac));
  mac.env["SWIFTC_EXIT"] = "3";
  // The text holds both what the compiler printed and its warning from standard error, in that
  // order.
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { ensure_helper(mac); }),
            "Не удалось собрать iPhone-helper:\ncompiling...\nwarning: noise on standard error\n");

  // A compiler that cannot be started at all is not turned into the helper's failure.
  fs::remove(path_dir_ / "swiftc");
  EXPECT_THROW(ensure_helper(mac), CommandStartError);
}

TEST_F(IPhoneImportTest, ImportHandsTheHelperItsOptionsAndOnLinuxTheSkipManifest) {
  install_helper("PlimberAFCImport");
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  phone_has("IMG_0002.MOV", "mov-creationdate.mov");
  struct Case {
    Os os;
    std::string media;
    std::optional<int64_t> limit;
    bool full_check;
    std::vector<std::string> tail;  // after "--timeout" "<timeout>"; "MANIFEST" is the manifest path
  };
  // Defaults add no option: "all" gives no --media and an unset limit no --limit. On macOS no
  // manifest is passed in either row; on Linux a full check leaves it out.
  const std::vector<Case> cases = {
      {Os::macos, "video", 5, false, {"--media", "video", "--limit", "5"}},
      {Os::macos, "all", std::nullopt, true, {}},
      {Os::linux, "photo", 3, false, {"--media", "photo", "--limit", "3", "--skip-manifest", "MANIFEST"}},
      {Os::linux, "all", std::nullopt, true, {}},
  };
  for (const auto& c : cases) {
    // Each case imports the same two files. Removing the archive also removes the earlier case's
    // session, which the check for exactly one session relies on.
    fs::remove_all(archive_);
    fs::remove(log_);
    Host host = host_for(c.os);
    // On Linux an existing executable is enough, so only the macOS host needs sources and file
    // dates in order.
    if (c.os == Os::macos) make_helpers_current(host);
    std::vector<std::string> lines;
    auto r = request(&lines);
    r.media_filter = c.media;
    r.limit = c.limit;
    r.full_check = c.full_check;
    const auto outcome = import_from_iphone(host, r, 42);
    // The staging folder is chosen during the run, so its path has to be read back from the
    // progress lines before the expected arguments can be put together.
    const std::string staging = staging_of(lines);
    std::vector<std::string> args = {"download", "--output", staging, "--timeout", "42"};
    for (const auto& a : c.tail) args.push_back(a == "MANIFEST" ? staging + "/.nolika-known-iphone.txt" : a);
    EXPECT_THAT(calls(), ElementsAre(call(afc(), args)));
    // The staging folder is a direct child of a folder named by the archive's key, which keeps the
    // downloads for different archives apart.
    EXPECT_EQ(fs::path(staging).parent_path(), iphone_staging_root(host) / archive_key(archive_));
    EXPECT_EQ(lines.back(), "Временная папка очищена.");
    EXPECT_THAT(outcome.output, StartsWith("DEVICE: Fake phone"));
    auto all = sessions();
    // The lines below index the first session, so the test has to stop here when there is none.
    ASSERT_EQ(all.size(), 1u);
    // macOS and Linux imports are stored under the same source type and path.
    EXPECT_EQ(all[0].source_type, "iphone");
    EXPECT_EQ(all[0].source_path, "iPhone");
    EXPECT_EQ(all[0].status, "completed");
  }
}

// Linux: a second import of the same phone downloads nothing the journal knows; a full check
// downloads everything again and the engine finds the duplicates. A run that finds nothing new
// is a success, not the "no media" failure.
TEST_F(IPhoneImportTest, LinuxSkipManifestKeepsKnownFilesOnThePhone) {
  install_helper("PlimberAFCImport");
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  phone_has("IMG_0002.MOV", "mov-creationdate.mov");
  write(phone_ / "IMG_0003.AAE", "edits of no photo");  // downloaded every time, never imported
  std::vector<std::string> lines;
  EXPECT_EQ(import_from_iphone(host_, request(&lines)).summary.imported, 2);

  // The next import reports into the same vector. Without clearing it, lines[1] below would be
  // read from the first run.
  lines.clear();
  const auto again = import_from_iphone(host_, request(&lines));
  // Counts what reached the staging folder, not what the phone holds: three files are on the
  // phone, two stay there, and only the .AAE arrives and is ignored.
  EXPECT_EQ(again.summary, (ImportSummary{.total_seen = 1, .ignored = 1}));  // the .AAE
  // The helper's own count shows that it was given the manifest and matched both journal entries.
  EXPECT_THAT(again.output, HasSubstr("skipped_imported=2"));
  EXPECT_THAT(lines, Contains("Новых фото и видео на телефоне нет: всё уже в архиве."));
  EXPECT_EQ(lines.back(), "Временная папка очищена.");
  EXPECT_EQ(sessions()[0].status, "completed");
  EXPECT_EQ(lines[1], "Уже в журнале iPhone: 2 файлов.");
  EXPECT_THAT(lines, Contains(StartsWith("SKIPPED_IMPORTED: ")));

  lines.clear();
  auto full = request(&lines);
  full.full_check = true;
  const auto outcome = import_from_iphone(host_, full);
  EXPECT_EQ(outcome.summary.duplicates, 2);
  EXPECT_EQ(outcome.summary.imported, 0);
  // A full check writes no manifest, so the line counting the known files is absent too.
  EXPECT_THAT(lines, ::testing::Not(Contains(StartsWith("Уже в журнале"))));
}

TEST_F(IPhoneImportTest, BrokenDownloadTextsAreWrappedForUsbmuxd) {
  install_helper("PlimberAFCImport");
  phone_has("IMG_0001.JPG", "jpeg-datetime-original.jpg");
  set("FAKE_PlimberAFCImport_EXIT", "1");
  set("FAKE_PlimberAFCImport_OUTPUT", "AMDeviceNotificationSubscribe status=-402653085\\n");
  std::vector<std::string> lines;
  // This host carries the exit status and output set above, as the code 1 and the marker in the
  // text below show.
  Host mac = mac_with_current_helpers();
  const std::string text = failure_of<IPhoneImportError>([&] { import_from_iphone(mac, request(&lines)); });
  // The photo arrived before the failure and was rescued: the partial block is inside the details.
  EXPECT_THAT(text, StartsWith("macOS временно потеряла службу подключения iPhone.\n\n"));
  // The wrapping goes around the whole failure of the run and not just the helper's output, so the
  // details open with the run's own message, code and command.
  EXPECT_THAT(text,
              HasSubstr("\n\nТехнические детали:\nСкачивание с iPhone прервалось, но часть файлов удалось "
                        "разложить.\nКод: 1\nКоманда: " +
                        afc() + " download --output "));
  EXPECT_THAT(text,
              EndsWith("\n\nЧастично разложено:\nВсего файлов: 1\nФото и видео: 1\nНовых: 1\nДубликатов: "
                       "0\nИмпортировано: 1"));

  // Nothing rescued: the plain download failure, here without a usbmuxd marker.
  fs::remove_all(archive_);
  // The archive and the temporary folder both go, so that no file of the first run can count as
  // rescued in the second.
  fs::remove_all(mac.temp_dir);
  // This status replaces the 1 used above, as "Код: 4" in the expected text shows.
  mac.env["FAKE_PlimberAFCImport_FIRST_EXIT"] = "4";
  mac.env["FAKE_PlimberAFCImport_OUTPUT"] = "iPhone заблокирован.\\n";
  fs::remove(log_.string() + ".PlimberAFCImport.downloads");
  EXPECT_THAT(failure_of<IPhoneImportError>([&] { import_from_iphone(mac, request(&lines)); }),
              StartsWith("Не удалось скачать файлы с iPhone.\nКод: 4\nКоманда: " + afc() + " download"));
}

// Both systems return the same advice after different commands. A failure is explained by the
// tool's output on macOS and by the exit status of pkexec on Linux.
TEST_F(IPhoneImportTest, RepairRestartsTheConnectionServiceOfEachSystem) {
  install_tool("osascript", kDeviceHelpers / "fake-tool");
  install_tool("pkexec", kDeviceHelpers / "fake-tool");
  const std::string done =
      "Служба подключения iPhone перезапущена.\n\nТеперь отключите кабель, подключите iPhone снова, "
      "разблокируйте "
      "его, подтвердите доверие компьютеру, если появится запрос, и повторите импорт.";
  EXPECT_EQ(repair_iphone_connection(host_for(Os::macos)), done);
  EXPECT_EQ(repair_iphone_connection(host_), done);
  // The whole AppleScript, its quotes included, is one argument after -e. On Linux pkexec gets the
  // command as separate arguments.
  EXPECT_THAT(calls(),
              ElementsAre(call("osascript", {"-e",
                                             "do shell script \"killall -QUIT usbmuxd\" with administrator "
                                             "privileges with prompt \"Сорвене нужно восстановить "
                                             "подключение к iPhone.\""}),
                          call("pkexec", {"systemctl", "restart", "usbmuxd"})));

  Host mac = host_for(Os::macos);
  // A cancelled password prompt has no text of its own on macOS. Exit status 1 gives the general
  // failure, and osascript's message after the blank line tells the user about the cancellation.
  mac.env["FAKE_osascript_EXIT"] = "1";
  mac.env["FAKE_osascript_OUTPUT"] = "0:47: execution error: User canceled. (-128)\\n";
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { repair_iphone_connection(mac); }),
            "Не удалось восстановить подключение iPhone.\n\n0:47: execution error: User canceled. (-128)");
  // pkexec's own statuses, and no pkexec at all, say what happened and what to do instead.
  const struct {
    const char* exit;
    const char* starts;
  } refusals[] = {
      {"126", "Восстановление подключения iPhone отменено: окно с паролем администратора закрыто."},
      {"127", "Не удалось восстановить подключение iPhone: система не дала прав администратора"},
  };
  for (const auto& r : refusals) {
    set("FAKE_pkexec_EXIT", r.exit);
    const std::string text = failure_of<IPhoneImportError>([&] { repair_iphone_connection(host_); });
    EXPECT_THAT(text, StartsWith(r.starts)) << r.exit;
    // Whichever way the rights were withheld, the text has to offer the command the user can run
    // in a terminal.
    EXPECT_THAT(text, HasSubstr("sudo systemctl restart usbmuxd")) << r.exit;
  }
  // A copy, so that host_ keeps its PATH. The folder named here holds no tools, which hides the
  // pkexec installed above.
  Host without_pkexec = host_;
  without_pkexec.env["PATH"] = (archive_ / "no-tools").string();
  EXPECT_THAT(failure_of<IPhoneImportError>([&] { repair_iphone_connection(without_pkexec); }),
              StartsWith("Не удалось восстановить подключение iPhone: на компьютере нет программы pkexec, которая "
                         "спрашивает пароль администратора.\n\nУстановите пакет policykit-1"));

  // Windows refuses instead of running a command, and the text tells the user to reconnect and
  // unlock the phone.
  EXPECT_EQ(
      failure_of<IPhoneImportError>([&] { repair_iphone_connection(host_for(Os::windows)); }),
      "Восстановление usbmuxd относится только к macOS.\n\nНа Windows отключите кабель, подключите iPhone "
      "снова, разблокируйте его и подтвердите доступ к фото.");
  EXPECT_EQ(failure_of<IPhoneImportError>([&] { list_iphone_directory(host_for(Os::windows)); }),
            "Просмотр произвольных папок iPhone на Windows пока не реализован. Используйте iphone-list.");
}

TEST(FirstMediaPathInListing, TakesTheFirstDevicePath) {
  struct Case {
    std::string listing, path;
  };
  // The first line of the first row has spaces but no " /" and is passed over. A line starting
  // with "/" is taken whole, with the space in "IMG 0002.JPG". In the third row " /" makes the
  // line qualify, yet the cut is made at the first space, after "12", so "34 " stays in the
  // result.
  const std::vector<Case> cases = {
      {"Apple iPhone (Internal Storage)\n2456789 /DCIM/100APPLE/IMG_0001.HEIC",
       "/DCIM/100APPLE/IMG_0001.HEIC"},
      {"/DCIM/100APPLE/IMG 0002.JPG\n/DCIM/other", "/DCIM/100APPLE/IMG 0002.JPG"},
      {"12 34 /DCIM/a b.mov", "34 /DCIM/a b.mov"},
      {"Apple iPhone\nnothing here", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(first_media_path_in_listing(c.listing), c.path) << c.listing;
}

}  // namespace
}  // namespace plimber
