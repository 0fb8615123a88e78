// The phone sub-commands of the built backend on Linux, with stand-in helpers in a temporary
// project root's bin/: what they print, where failures go and their exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nolika_test::ProgramRun;
using nolika_test::TempFolder;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

const fs::path kHelpers = fs::path(NOLIKA_TEST_HELPERS_DIR) / "devices";
const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";

// Session rows of the archive's store, newest first: "source_type|source_path|status".
std::vector<std::string> session_rows(const fs::path& archive) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Opening read-only means a store the backend never made is not created by looking for it; the
  // function then returns no rows, and the comparison in the test fails.
  if (sqlite3_open_v2((archive / ".plimber" / "imports.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY,
                      nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT source_type || '|' || source_path || '|' || status FROM import_sessions ORDER BY id DESC",
        -1, &stmt, nullptr);
    // A failed prepare, for example when the table does not exist, leaves stmt null, so the loop
    // is skipped and the result is empty.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
  }
  // SQLite can hand back a handle even when opening fails, so the close stands outside the success
  // branch.
  sqlite3_close(db);
  return rows;
}

// googletest builds a new fixture object for each test, so the folders, helpers and variables of
// one test do not reach the next.
class DeviceCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"root/bin", "path", "phone", "tmp"}) fs::create_directories(temp_ / d);
    env_["PLIMBER_PROJECT_ROOT"] = (temp_ / "root").string();
    env_["TMPDIR"] = (temp_ / "tmp").string();
    // The temporary folder comes first, so a tool placed there is found before the system's tool
    // of the same name.
    env_["PATH"] = (temp_ / "path").string() + ":/usr/bin:/bin";
    env_["STANDIN_LOG"] = (temp_ / "calls.log").string();
    env_["FAKE_PHONE_DIR"] = (temp_ / "phone").string();
  }
  void install_helper(const std::string& name) {
    fs::copy_file(kHelpers / "fake-phone-helper", temp_ / "root" / "bin" / name);
  }
  ProgramRun backend(const std::vector<std::string>& args) {
    return nolika_test::run_backend(args, nolika_test::ProgramOptions{std::nullopt, env_, std::nullopt});
  }
  // SetUp does not create this folder, so its existence after a run shows that the backend made
  // it. The Cyrillic name also takes a non-ASCII path through the arguments and the store.
  fs::path archive() const { return temp_ / "Архив"; }

  TempFolder temp_;
  std::map<std::string, std::optional<std::string>> env_;
};

TEST_F(DeviceCommandsTest, IPhoneImportPrintsTheDeviceLinesTheHelperBlockAndTheSummary) {
  install_helper("PlimberAFCImport");
  fs::copy_file(kMedia / "jpeg-datetime-original.jpg", temp_ / "phone" / "IMG_0001.JPG");
  auto run = backend({"iphone-import", "--dest", archive().string()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  // The staging folder has to follow TMPDIR from SetUp; only the start is compared because the
  // rest of the path differs from run to run.
  const std::string staging_prefix =
      "Временная папка: " + (temp_ / "tmp" / "plimber" / "iphone-staging").string();
  EXPECT_THAT(run.out, StartsWith(staging_prefix));
  // 15190 is only a placeholder for the photo's size, replaced below, so the test keeps working
  // when the fixture file changes.
  const std::string helper_output =
      "DEVICE: Fake phone\nSTARTED: 15190 /DCIM/IMG_0001.JPG\nDOWNLOADED: 15190 /DCIM/IMG_0001.JPG\n"
      "DONE: media=1 downloaded=1 skipped_existing=0 skipped_imported=0 failed=0 bytes=0\n";
  const size_t size = fs::file_size(kMedia / "jpeg-datetime-original.jpg");
  std::string expected_block = helper_output;
  // Both size fields are replaced, while "bytes=0" stays as it is. Searching on from at + 1 lets
  // the loop end even if the real size is 15190 itself, when the replaced text would match again
  // at the same place.
  for (auto at = expected_block.find("15190"); at != std::string::npos;
       at = expected_block.find("15190", at + 1))
    expected_block.replace(at, 5, std::to_string(size));
  EXPECT_THAT(run.out, HasSubstr("\n" + expected_block));  // the live lines
  EXPECT_THAT(run.out, HasSubstr("Временная папка очищена.\n" + expected_block +
                                 "\nСорвена summary\n  total_seen: 1\n  media_found: 1\n  ignored: 0\n"
                                 "  new_files: 1\n  duplicates: 0\n  imported: 1\n"));
  // The substring check above would allow more text after the summary; this one does not.
  EXPECT_THAT(run.out, EndsWith("  imported: 1\n"));
  EXPECT_EQ(session_rows(archive()), std::vector<std::string>{"iphone|iPhone|completed"});
}

TEST_F(DeviceCommandsTest, SourceFailuresGoToStandardOutputWithStatusOne) {
  const std::string bin = (temp_ / "root" / "bin").string();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // SetUp leaves bin/ empty, so each command fails on the first helper it needs. The two iPhone
  // diagnostics differ here: the list needs PlimberAFCImport, the debug command
  // PlimberPhoneImport.
  const std::vector<Case> cases = {
      {{"iphone-list"}, "Не найден AFC-helper: " + bin + "/PlimberAFCImport\n"},
      {{"iphone-debug"}, "Не найден Swift-helper: " + bin + "/PlimberPhoneImport\n"},
      {{"iphone-import", "--dest", archive().string()},
       "Не найден AFC-helper: " + bin + "/PlimberAFCImport\n"},
      {{"android-import", "--dest", archive().string()},
       "Не найден MTP-helper: " + bin + "/PlimberMTPImport\n"},
  };
  for (const auto& c : cases) {
    auto run = backend(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[0];
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_FALSE(fs::exists(archive())) << "a missing helper is found before any session";

  // Now the helper exists but fails. PlimberPhoneImport is still not installed, and the details
  // must report that the PTP fallback saw no phone either.
  install_helper("PlimberMTPImport");
  env_["FAKE_PlimberMTPImport_EXIT"] = "1";
  // The variable holds a backslash and an n, not a line break; the break appears only when the
  // text is printed.
  env_["FAKE_PlimberMTPImport_OUTPUT"] = "MTP_OPEN_FAILED\\n";
  auto list = backend({"android-list"});
  EXPECT_EQ(list.exit_code, 1);
  EXPECT_THAT(list.out, StartsWith("Android не отдал файлы через режим «Передача файлов / MTP».\n\n"));
  EXPECT_THAT(list.out,
              EndsWith("Технические детали:\nMTP-устройство не открылось, а системный PTP-fallback тоже "
                       "не увидел Android.\n"));
}

TEST_F(DeviceCommandsTest, ListingsAndRepairPrintTheirText) {
  install_helper("PlimberAFCImport");
  // The link has to exist before iphone-repair runs, otherwise the search through PATH could reach
  // the system's own pkexec and ask for real rights.
  fs::create_symlink(kHelpers / "fake-tool", temp_ / "path" / "pkexec");
  // The text ends in two line breaks and the expected listing in one, so the backend trims the
  // helper's trailing blank line.
  env_["FAKE_PlimberAFCImport_OUTPUT"] = "iPhone (Анна)\\n/DCIM/100APPLE/IMG_0001.HEIC\\n\\n";
  auto list = backend({"iphone-list", "--limit", "1"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.out, "iPhone (Анна)\n/DCIM/100APPLE/IMG_0001.HEIC\n");

  auto repair = backend({"iphone-repair"});
  EXPECT_EQ(repair.exit_code, 0);
  EXPECT_THAT(repair.out, StartsWith("Служба подключения iPhone перезапущена.\n\n"));
  // pkexec itself exits with 127 when authorization is not obtained, so this plays a refused
  // password prompt. The backend still returns its own status 1.
  env_["FAKE_pkexec_EXIT"] = "127";
  env_["FAKE_pkexec_OUTPUT"] = "Error executing command as another user: Not authorized\\n";
  repair = backend({"iphone-repair"});
  EXPECT_EQ(repair.exit_code, 1);
  EXPECT_THAT(repair.out, StartsWith("Не удалось восстановить подключение iPhone: система не дала прав администратора"));
  EXPECT_THAT(repair.out, EndsWith("\n\nТехнические детали: Error executing command as another user: Not authorized\n"));
}

// MTP breaks off without a permission marker after one file, the PTP probe sees the phone: the
// import goes on over PTP in the staging folder the MTP attempt left behind.
TEST_F(DeviceCommandsTest, AndroidImportFallsBackToPtpInTheSameStagingFolder) {
  install_helper("PlimberMTPImport");
  install_helper("PlimberPhoneImport");
  // This file comes first and is the one MTP delivers before breaking off. Its text is 9 bytes
  // long, which is the 9 in the SKIPPED_EXISTING line of the PTP run below.
  nolika_test::write_file(temp_ / "phone" / "0-notes.txt", "not media");
  fs::copy_file(kMedia / "jpeg-datetime-original.jpg", temp_ / "phone" / "PXL_0001.jpg");
  env_["FAKE_PlimberMTPImport_FAIL_AFTER"] = "1";
  // This answers the probe that decides whether the fallback to PTP is worth starting.
  env_["FAKE_PlimberPhoneImport_OUTPUT"] = "BROWSER_DEVICES: 1\\n";
  auto run = backend({"android-import", "--dest", archive().string(), "--media", "photo", "--limit", "3"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("\nИщу Android через Передача файлов / MTP...\n"));
  EXPECT_THAT(run.out, HasSubstr("\nERROR: /DCIM/PXL_0001.jpg phone went away\n"));
  EXPECT_THAT(run.out, HasSubstr("\nMTP не открылся, пробую ограниченный режим Передача "
                                 "фото/PTP...\nПродолжаю с временной папки: "));
  EXPECT_THAT(run.out, HasSubstr("\nSKIPPED_EXISTING: 9 /DCIM/0-notes.txt\n"));
  EXPECT_THAT(run.out, HasSubstr("\nИщу Android через системный импорт фото/PTP...\n"));
  EXPECT_THAT(run.out, EndsWith("  imported: 1\n"));
  // The fallback opens a session of its own instead of continuing the first: the MTP session stays
  // recorded as an error, and the newer PTP one completes.
  EXPECT_EQ(session_rows(archive()),
            (std::vector<std::string>{"android|Android PTP|completed", "android|Android MTP|error"}));

  // Both runs used the one staging folder the MTP attempt created.
  const size_t from = run.out.find("Временная папка: ") + std::string("Временная папка: ").size();
  // Positions count bytes, and Cyrillic letters take two each in UTF-8, so the label's length
  // comes from size() and not from a count of letters. The path runs up to the end of that line.
  const std::string staging = run.out.substr(from, run.out.find('\n', from) - from);
  EXPECT_THAT(run.out, HasSubstr("\nПродолжаю с временной папки: " + staging + "\n"));
  const std::string bin = (temp_ / "root" / "bin").string();
  const std::string manifest = staging + "/.nolika-known-android.txt";
  std::vector<std::string> calls;
  std::ifstream in(temp_ / "calls.log");
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  // The whole log is compared, so an extra, missing or reordered helper call fails. The probe uses
  // its own short timeout and a limit of 1, while both downloads get the user's limit of 3, not
  // reduced by the file already fetched, and the same manifest.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       bin + "/PlimberMTPImport [download] [--output] [" + staging +
                           "] [--limit] [3] [--media] [photo] [--skip-manifest] [" + manifest + "]",
                       bin + "/PlimberPhoneImport [list] [--timeout] [8] [--limit] [1]",
                       bin + "/PlimberPhoneImport [download] [--output] [" + staging +
                           "] [--timeout] [600] [--media] [photo] [--limit] [3] [--skip-manifest] [" +
                           manifest + "]",
                   }));
}

}  // namespace
