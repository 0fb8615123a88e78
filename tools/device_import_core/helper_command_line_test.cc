/*
 * Checks the parser without a phone: argument lists go through parse(), and the tests look at the
 * resulting command, the download options made from it, or the exact error text. Those texts are
 * compared in full, so rewording a message means changing it here too.
 */
#include "helper_command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace device_import {
namespace {

// Puts a program name in front, as the parser reads the command from argv[1]; an empty list thus
// gives argc 1.
ParsedCommand parse(std::vector<const char*> args) {
  args.insert(args.begin(), "Helper");
  return parse_helper_command(static_cast<int>(args.size()), args.data(), {"list", "download"}, 600);
}

TEST(HelperCommandLine, OptionsComeInAnyOrderAfterTheSubcommand) {
  // The backend puts --skip-manifest last on Linux, the tests anywhere.
  for (auto args : {std::vector<const char*>{"download", "--output", "/s", "--timeout", "30", "--media", "video",
                                             "--limit", "5", "--skip-manifest", "/s/.nolika-known-iphone.txt"},
                    std::vector<const char*>{"download", "--skip-manifest", "/s/.nolika-known-iphone.txt", "--limit",
                                             "5", "--media", "video", "--timeout", "30", "--output", "/s"}}) {
    ParsedCommand parsed = parse(args);
    // ASSERT, because the next line dereferences the command.
    ASSERT_TRUE(parsed.command) << parsed.error;
    DownloadOptions options = download_options(*parsed.command);
    EXPECT_EQ(options.output, "/s");
    EXPECT_EQ(options.timeout_seconds, 30);
    EXPECT_EQ(options.media, "video");
    EXPECT_EQ(options.limit, 5);
    EXPECT_EQ(options.skip_manifest, std::filesystem::path("/s/.nolika-known-iphone.txt"));
  }
  ParsedCommand plain = parse({"list"});
  ASSERT_TRUE(plain.command);
  EXPECT_EQ(plain.command->timeout_seconds, 600);
  // No limit is kept apart from a limit of 0, which would fetch nothing.
  EXPECT_FALSE(plain.command->limit);
}

TEST(HelperCommandLine, WrongCommandLinesSayWhatIsWrong) {
  // Each line breaks one rule. --force has a value because a missing value is reported before an
  // unknown option.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{}, "не указана команда"},
      {{"erase"}, "неизвестная команда: erase"},
      {{"download", "--limit", "3"}, "download требует --output"},
      {{"list", "--limit"}, "нет значения у --limit"},
      {{"list", "--limit", "-1"}, "--limit ждёт целое неотрицательное число, а не «-1»"},
      {{"list", "--timeout", "10s"}, "--timeout ждёт целое неотрицательное число, а не «10s»"},
      {{"list", "--media", "photos"}, "--media ждёт all, photo или video, а не «photos»"},
      {{"list", "--force", "1"}, "неизвестный параметр: --force"},
  };
  for (const auto& [args, error] : cases) {
    ParsedCommand parsed = parse(args);
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.error, error);
  }
}

}  // namespace
}  // namespace device_import
