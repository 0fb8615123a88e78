// bin/PlimberMTPImport on a machine without an Android phone (no USB gadget can play one here):
// the listing and the download end with the Russian "not found" text and status 1, and a wrong
// command line is status 2. The error mapping for busy, closed and locked phones is tested on
// its own beside the helper's source.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nolika_test::run_program;

const fs::path kHelper = fs::path(NOLIKA_TOOLS_DIR) / "PlimberMTPImport";

TEST(PlimberMTPImport, WithoutAPhoneSaysWhatToDo) {
  nolika_test::TempFolder staging;
  for (std::vector<std::string> args : {std::vector<std::string>{"list", "--limit", "5"},
                                        std::vector<std::string>{"download", "--output", staging.path().string(),
                                                                 "--limit", "3", "--media", "photo"}}) {
    args.insert(args.begin(), kHelper.string());
    auto run = run_program(args);
    if (run.exit_code == 0) GTEST_SKIP() << "an MTP phone is attached to this machine";
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("Android-телефон не найден."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Технические детали: LIBMTP_Detect_Raw_Devices"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(staging.path()));
  EXPECT_EQ(run_program({kHelper.string(), "download", "--limit", "3"}).exit_code, 2);
}

}  // namespace
