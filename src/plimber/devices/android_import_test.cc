/*
 * Drives the Android listing and import against fake helper programs, whose output and exit status
 * are set through environment variables. Each test compares the logged helper calls with the
 * expected ones, which shows the order of MTP and PTP and proves that a step did not run. The
 * import tests also read the progress lines and the stored sessions. Tests that loop over cases
 * must reset the log and, where downloads are counted, the fake's download counter, or one case
 * would leak into the next.
 */
#include "plimber/devices/android_import.h"

#include <chrono>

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

class AndroidImportTest : public DeviceSourceTest {
 protected:
  std::string bin(const std::string& name) const { return (root_ / "bin" / name).string(); }
};

TEST_F(AndroidImportTest, ListingTakesMtpThenPtpThenFails) {
  struct Case {
    const char* name;
    bool mtp, ptp;  // installed
    // The outputs hold a backslash and an "n", which the fake helper prints as a line feed; the
    // expected results hold real line feeds, without the trailing ones that the listing trims.
    std::string mtp_exit, mtp_output, ptp_exit, ptp_output;
    std::string result;  // "" means the listing fails
    size_t calls;
  };
  const std::vector<Case> cases = {
      {"mtp answers", true, true, "0", "Pixel 8\\n/DCIM/Camera/PXL_1.jpg\\n", "0", "",
       "Pixel 8\n/DCIM/Camera/PXL_1.jpg", 1},
      {"mtp error line with status 0", true, true, "0", "Pixel 8\\nERROR: storage locked\\n", "0",
       "Pixel 8 (PTP)\\nBROWSER_DEVICES: 1\\n", "Pixel 8 (PTP)\nBROWSER_DEVICES: 1", 2},
      {"mtp fails", true, true, "1", "MTP_OPEN_FAILED\\n", "0", "BROWSER_DEVICES: 1\\n", "BROWSER_DEVICES: 1",
       2},
      {"mtp silent", true, true, "0", "\\n \\n", "0", "BROWSER_DEVICES: 1\\n", "BROWSER_DEVICES: 1", 2},
      {"no mtp helper", false, true, "0", "", "0", "BROWSER_DEVICES: 1\\n", "BROWSER_DEVICES: 1", 1},
      {"ptp sees none", true, true, "1", "", "0", "BROWSER_DEVICES: 0\\n", "", 2},
      {"ptp fails", true, true, "1", "", "2", "BROWSER_DEVICES: 1\\n", "", 2},
      {"no helpers", false, false, "0", "", "0", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, since a helper left over from the case before would count as
    // installed.
    fs::remove_all(root_ / "bin");
    fs::create_directories(root_ / "bin");
    fs::remove(log_);
    if (c.mtp) install_helper("PlimberMTPImport");
    if (c.ptp) install_helper("PlimberPhoneImport");
    set("FAKE_PlimberMTPImport_EXIT", c.mtp_exit);
    set("FAKE_PlimberMTPImport_OUTPUT", c.mtp_output);
    set("FAKE_PlimberPhoneImport_EXIT", c.ptp_exit);
    set("FAKE_PlimberPhoneImport_OUTPUT", c.ptp_output);
    if (c.result.empty()) {
      EXPECT_EQ(failure_of<AndroidImportError>([&] { list_android_files(host_, 4); }),
                android_mtp_error_text(
                    "MTP-устройство не открылось, а системный PTP-fallback тоже не увидел Android."));
    } else {
      EXPECT_EQ(list_android_files(host_, 4), c.result);
    }
    const auto all = calls();
    // The count shows where the listing stopped: 1 when MTP answered or was not installed, 2 when
    // PTP was asked after it, and 0 when neither helper exists, as then no process is started.
    ASSERT_EQ(all.size(), c.calls);
    if (c.mtp && !all.empty()) {
      EXPECT_EQ(all[0], call(bin("PlimberMTPImport"), {"list", "--limit", "4"}));
    }
    if (c.calls == 2) {
      EXPECT_EQ(all[1], call(bin("PlimberPhoneImport"), {"list", "--timeout", "20", "--limit", "4"}));
    }
  }
}

// On macOS the MTP helper is built against Homebrew's libmtp; without it a listing goes to PTP.
TEST_F(AndroidImportTest, MacMtpHelperNeedsHomebrewLibmtp) {
  // A fake compiler, so the build step can be checked without a real one; CLANG_PRODUCT below
  // names the program that stands for the built helper.
  install_tool("clang", kDeviceHelpers / "clang");
  install_helper("PlimberPhoneImport");
  Host mac = mac_with_current_helpers();
  mac.env["FAKE_PlimberPhoneImport_OUTPUT"] = "BROWSER_DEVICES: 1\\nPixel (PTP)\\n";
  mac.env["CLANG_PRODUCT"] = (kDeviceHelpers / "fake-phone-helper").string();
  const fs::path nowhere = dir_ / "no-homebrew";
  EXPECT_EQ(failure_of<AndroidImportError>([&] { ensure_mtp_helper(mac, nowhere); }),
            "Не найден libmtp. Установите libmtp через Homebrew: brew install libmtp");
  // The same missing library is no failure for a listing: list_android_files_via_mtp absorbs the
  // AndroidImportError, and the one logged call is the PTP listing with its defaults, 20 and 30.
  EXPECT_EQ(list_android_files(mac), "BROWSER_DEVICES: 1\nPixel (PTP)");  // no /opt/homebrew here either
  EXPECT_THAT(calls(),
              ElementsAre(call(bin("PlimberPhoneImport"), {"list", "--timeout", "20", "--limit", "30"})));

  const fs::path brew = dir_ / "homebrew";
  write(brew / "include" / "libmtp.h");
  write(brew / "lib" / "libmtp.dylib");
  fs::remove(log_);
  ensure_mtp_helper(mac, brew);
  // Two log entries are expected from one build: the compiler's command line and the folder it ran
  // in, which is root_.
  EXPECT_THAT(calls(), ElementsAre(call("clang", {mtp_helper_source(mac).string(), "-I",
                                                  (brew / "include").string(), "-L", (brew / "lib").string(),
                                                  "-lmtp", "-o", mtp_helper_program(mac).string()}),
                                   "cwd " + root_.string()));
  EXPECT_TRUE(fs::exists(mtp_helper_program(mac)));

  // Removed so that the next call has to build again, this time with a compiler that fails; its
  // output must end up in the failure text.
  fs::remove(mtp_helper_program(mac));
  mac.env["CLANG_EXIT"] = "1";
  EXPECT_EQ(failure_of<AndroidImportError>([&] { ensure_mtp_helper(mac, brew); }),
            "Не удалось собрать MTP-helper:\nerror: MobileDevice.h: No such file or directory\n");
  // CLANG_EXIT is still 1 here, so getting this text and not the build failure shows that the
  // source is looked for before the compiler runs.
  fs::remove(mtp_helper_source(mac));
  EXPECT_EQ(failure_of<AndroidImportError>([&] { ensure_mtp_helper(mac, brew); }),
            "Не найден MTP-helper: " + mtp_helper_source(mac).string());
}

TEST_F(AndroidImportTest, PermissionRetryRunsTheDownloadOnceMore) {
  install_helper("PlimberMTPImport");
  const fs::path staging = dir_ / "staging";
  const Command command = {bin("PlimberMTPImport"), "download", "--output", staging.string()};
  struct Case {
    const char* name;
    // first_exit is the status of the first download and exit that of later ones; an empty
    // first_exit leaves exit in force for both. So "4" with "0" fails once and then succeeds, and
    // "" with "4" fails twice.
    std::string output, first_exit, exit;
    size_t runs;
    int exit_code;
    bool joined;
  };
  // The last case prints a marker but exits with 0, and must not be retried.
  const std::vector<Case> cases = {
      {"no marker: no retry", "Телефон заблокирован.\\n", "", "1", 1, 1, false},
      {"marker, then success", "libusb_claim_interface: Resource busy\\n", "4", "0", 2, 0, false},
      {"marker twice", "MTP_OPEN_FAILED\\n", "", "4", 2, 4, true},
      {"success at once", "MTP_OPEN_FAILED is only a word here\\n", "", "0", 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_);
    // The fake's count of downloads. Without removing it, first_exit would have no effect after
    // the first case.
    fs::remove(log_.string() + ".PlimberMTPImport.downloads");
    set("FAKE_PlimberMTPImport_OUTPUT", c.output);
    set("FAKE_PlimberMTPImport_FIRST_EXIT", c.first_exit);
    set("FAKE_PlimberMTPImport_EXIT", c.exit);
    std::vector<std::string> lines;
    DeviceImportRequest r = request(&lines);
    // Waits 50 ms in place of the default 8 s, which the test would otherwise sit through in each
    // retried case.
    const CommandResult result = run_mtp_download_with_permission_retry(
        DownloadRequest{host_, r, archive_, staging, std::nullopt}, command, std::chrono::milliseconds(50));
    EXPECT_EQ(calls().size(), c.runs);
    EXPECT_EQ(result.exit_code, c.exit_code);
    const bool retried = c.runs == 2;
    // None of the outputs holds USB_INTERFACE_BUSY or MTP_NO_STORAGE, so the general request to
    // confirm access is the line to expect.
    EXPECT_EQ(
        std::count(
            lines.begin(), lines.end(),
            "Подтвердите доступ к данным на телефоне кнопкой «ДА». Повторю Android MTP через 8 секунд..."),
        retried ? 1 : 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Повторяю Android MTP после подтверждения доступа..."),
              retried ? 1 : 0);
    const std::string separator = "\n--- Повтор после подтверждения доступа ---\n";
    if (c.joined) {
      // What the fake prints in one download: the configured output, then its own device and
      // result lines. It ends with a line feed and the separator begins with one, so a blank line
      // stands between the runs.
      const std::string one_run =
          "MTP_OPEN_FAILED\nDEVICE: Fake phone\nDONE: media=0 downloaded=0 skipped_existing=0 "
          "skipped_imported=0 "
          "failed=0 bytes=0\n";
      EXPECT_EQ(result.output, one_run + separator + one_run);
    } else {
      EXPECT_THAT(result.output, ::testing::Not(HasSubstr(separator)));
    }
  }
}

TEST_F(AndroidImportTest, CancelDuringThePermissionWaitStopsTheImport) {
  install_helper("PlimberMTPImport");
  install_helper("PlimberPhoneImport");
  set("FAKE_PlimberMTPImport_EXIT", "1");
  set("FAKE_PlimberMTPImport_OUTPUT", "failed to open session\\n");
  set("FAKE_PlimberPhoneImport_OUTPUT", "BROWSER_DEVICES: 1\\n");
  // Raised from inside the progress callback below, so the cancel falls in the wait between the
  // two runs and not before the first download. The line that triggers it is reported just before
  // the wait loop, whose first step is to look at the flag.
  std::atomic<bool> cancel{false};
  std::vector<std::string> lines;
  DeviceImportRequest r;
  r.archive = archive_;
  r.cancel_event = &cancel;
  r.progress = [&](const std::string& line) {
    lines.push_back(line);
    if (line.rfind("Подтвердите доступ", 0) == 0) cancel = true;
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(import_from_android(host_, r), ImportCancelled);
  // The limit of 5 s leaves room for a slow machine yet stays below the 8 s of the full wait,
  // which this test does not shorten.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "waited out the 8 s";
  // No retry and no PTP probe after a cancel.
  EXPECT_THAT(calls(), ElementsAre(StartsWith(bin("PlimberMTPImport") + " [download]")));
  auto all = sessions();
  // A single session shows that no PTP import was begun; the cancelled one is stored as "stopped",
  // not as an error.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].status, "stopped");
  EXPECT_EQ(all[0].error_text, "Импорт остановлен пользователем.");
}

TEST_F(AndroidImportTest, MtpImportPassesLimitBeforeMedia) {
  install_helper("PlimberMTPImport");
  phone_has("PXL_0001.jpg", "jpeg-datetime-original.jpg");
  Host mac = mac_with_current_helpers();
  std::vector<std::string> lines;
  auto r = request(&lines);
  r.limit = 3;
  r.media_filter = "photo";
  r.full_check = true;  // not used on macOS
  EXPECT_EQ(import_from_android(mac, r).summary.imported, 1);
  const std::string staging = staging_of(lines);
  // The staging folder lies under the Android root in a folder named by the archive's key, so the
  // path depends on the archive that is imported into.
  EXPECT_EQ(fs::path(staging).parent_path(), android_staging_root(mac) / archive_key(archive_));
  EXPECT_EQ(lines[1], "Ищу Android через Передача файлов / MTP...");
  // The exact command also shows that macOS gets no skip manifest. The helper is already current,
  // so no compiler call is logged before the download.
  EXPECT_THAT(calls(), ElementsAre(call(bin("PlimberMTPImport"), {"download", "--output", staging, "--limit",
                                                                  "3", "--media", "photo"})));
  EXPECT_EQ(sessions()[0].source_path, "Android MTP");
}

// The MTP attempt fails in its own way; the PTP probe decides whether the import goes on.
TEST_F(AndroidImportTest, FailedMtpImportFallsBackToPtpOnlyWhenTheProbeSeesThePhone) {
  // The MTP output set below holds no permission marker, so the download fails after one run. With
  // a marker, each case would wait 8 s and run it again.
  install_helper("PlimberMTPImport");
  install_helper("PlimberPhoneImport");
  phone_has("PXL_0001.jpg", "jpeg-datetime-original.jpg");
  set("FAKE_PlimberMTPImport_FIRST_EXIT", "1");
  set("FAKE_PlimberMTPImport_OUTPUT", "Телефон в режиме «Только зарядка».\\n");
  struct Case {
    Os os;
    std::string ptp_output, ptp_exit;
    std::string failure_start;  // "" means the PTP import succeeds
  };
  // The probe's output alone decides about the fallback. With "BROWSER_DEVICES: 0" the MTP text
  // must come through unchanged; with 1 and status 3 the PTP attempt fails in turn, and its text,
  // which differs between Linux and macOS, is the one reported.
  const std::vector<Case> cases = {
      {Os::linux, "BROWSER_DEVICES: 0\\n", "0",
       "Android не отдал файлы через режим «Передача файлов / MTP»."},
      {Os::linux, "BROWSER_DEVICES: 1\\n", "0", ""},
      {Os::macos, "BROWSER_DEVICES: 1\\n", "0", ""},
      {Os::linux, "BROWSER_DEVICES: 1\\n", "3", "Android не отдал фото через режим «Передача фото / PTP»."},
      {Os::macos, "BROWSER_DEVICES: 1\\n", "3", "Android не отдал фото через обычный системный режим macOS."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ptp_output + c.ptp_exit);
    // Cleared so that sessions() counts only the runs of this case.
    fs::remove_all(archive_);
    fs::remove(log_);
    fs::remove(log_.string() + ".PlimberMTPImport.downloads");
    set("FAKE_PlimberPhoneImport_OUTPUT", c.ptp_output);
    // The probe (a listing) succeeds; a download over PTP fails with this status.
    set("FAKE_PlimberPhoneImport_FIRST_EXIT", c.ptp_exit == "0" ? "" : c.ptp_exit);
    fs::remove(log_.string() + ".PlimberPhoneImport.downloads");
    Host host = c.os == Os::linux ? host_ : mac_with_current_helpers();
    std::vector<std::string> lines;
    std::string failure;
    try {
      import_from_android(host, request(&lines));
    } catch (const AndroidImportError& e) {
      failure = e.what();
    }
    // This line is reported after the probe has seen the phone and before the PTP import starts,
    // so it marks the fallback even in the cases where PTP then fails.
    const bool fell_back =
        std::find(lines.begin(), lines.end(),
                  "MTP не открылся, пробую ограниченный режим Передача фото/PTP...") != lines.end();
    EXPECT_EQ(fell_back, c.ptp_output == "BROWSER_DEVICES: 1\\n");
    if (c.failure_start.empty()) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(lines.back(), "Временная папка очищена.");
      EXPECT_THAT(lines, Contains("Ищу Android через системный импорт фото/PTP..."));
      auto all = sessions();
      // One session for each attempt, newest first: the failed MTP attempt keeps its own record as
      // an error beside the completed PTP one.
      ASSERT_EQ(all.size(), 2u);
      EXPECT_EQ(all[0].source_path, "Android PTP");
      EXPECT_EQ(all[0].status, "completed");
      EXPECT_EQ(all[1].source_path, "Android MTP");
      EXPECT_EQ(all[1].status, "error");
    } else {
      // The failure opens with the advice text because the fake prints neither a details line nor
      // the time-out line, so there is no helper sentence to put in front.
      EXPECT_THAT(failure, StartsWith(c.failure_start + "\n\n"));
      // Cut off after "через " because the MTP and PTP texts are the same up to there.
      EXPECT_THAT(failure, HasSubstr("\n\nТехнические детали:\nНе удалось скачать файлы с Android через "));
    }
  }
}

}  // namespace
}  // namespace plimber
