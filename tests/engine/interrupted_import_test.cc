// An import killed with SIGKILL in the middle of a large file: nothing may appear under that
// file's media name, and the next import completes the archive with nothing missing or doubled.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "engine/real_archive.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using nolika_test::TempFolder;
using nolika_test::write_file;

// Two tests start an import as a child process, kill it, and judge the result by the files in the
// archive and by what later runs report. The first waits for one chosen moment: it polls the
// archive until the large file's temporary copy holds bytes, then kills. The second kills at five
// drawn delays, each round going on with the archive the last one left. In both, the child is
// reaped before the archive is examined, and a final uninterrupted import has to bring in whatever
// is still lacking.
extern char** environ;

namespace {

// 300 MiB, 314572800 bytes: the copy has to last long enough for a poll to catch it half done.
constexpr int64_t kLarge = 300 * 1048576;

// Fills the file from a generator with a fixed seed, so its bytes are the same on every run. An
// ASSERT that fails in here ends this helper, not the test that called it.
void write_random_file(const fs::path& path, int64_t size) {
  fs::create_directories(path.parent_path());
  std::mt19937_64 generator(42);
  // 131072 words of 8 bytes make a block of 1 MiB, so a file of kLarge takes 300 writes.
  std::vector<uint64_t> block(1 << 17);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  for (int64_t written = 0; written < size;) {
    for (auto& word : block) word = generator();
    // The last write is cut to what remains, so a size that is no multiple of 1 MiB still comes
    // out exact.
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(size - written, block.size() * 8));
    ASSERT_EQ(::write(fd, block.data(), chunk), static_cast<ssize_t>(chunk));
    written += static_cast<int64_t>(chunk);
  }
  ::close(fd);
}

// Returns at once with the child's pid while the import runs on; the caller has to reap it with
// waitpid.
pid_t start_import(const fs::path& source, const fs::path& archive) {
  return nolika_test::start_backend_quietly({"import", "--source", source.string(), "--dest", archive.string()});
}

// Looks at the folder's own entries, not below them. A folder that cannot be read gives no value,
// the same as one without a temporary file.
std::optional<fs::path> partial_in(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().filename().string().rfind(".nolika-partial-", 0) == 0) return it->path();
  return std::nullopt;
}

TEST(InterruptedImport, SigkillMidFileLeavesNoPartialMediaAndTheNextRunCompletes) {
  TempFolder temp;
  const fs::path source = temp / "src", archive = temp / "archive";
  write_file(source / "a.jpg", nolika_test::fixture("engine/day-red.jpg"));
  write_random_file(source / "b-large.mov", kLarge);
  write_file(source / "c.jpg", nolika_test::fixture("engine/march.jpg"));
  // The video has no metadata: its modification time gives its day.
  const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ::utimensat(AT_FDCWD, (source / "b-large.mov").c_str(), times, 0);
  pid_t pid = start_import(source, archive);
  ASSERT_GT(pid, 0);

  // Kill as soon as the large file's temporary copy exists and holds some bytes.
  bool seen_partial = false;
  int64_t partial_size = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG makes this a poll. Getting the pid back means that the import has ended and is
    // reaped, so the pid is set to 0 for the ASSERT_NE below. That check must stay ahead of the
    // kill, since kill(0, ...) would signal this test's own process group.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = 0;
      break;
    }
    // The archive may not exist yet, and entries can vanish during the walk. An error just ends
    // this scan, and the next round tries again.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(archive, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(".nolika-partial-", 0) == 0 && name.find("b-large.mov") != std::string::npos) {
        struct stat st {};
        // An empty temporary file does not count: the kill should land after copying has begun.
        if (::stat(it->path().c_str(), &st) == 0 && st.st_size > 0) {
          seen_partial = true;
          partial_size = st.st_size;
        }
      }
    }
    if (seen_partial) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_NE(pid, 0) << "the import finished before its large file could be caught";
  ASSERT_TRUE(seen_partial);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Proves that the signal ended the import. Had it finished between the last poll and the kill,
  // it would show a normal exit here.
  ASSERT_TRUE(WIFSIGNALED(status));
  RecordProperty("partial_bytes_at_kill", std::to_string(partial_size));

  // Nothing under the media name; the leftover is only the hidden temporary file.
  for (const std::string& file : nolika_test::files_below(archive)) {
    const std::string name = fs::path(file).filename().string();
    EXPECT_NE(name, "b-large.mov") << "a partial file under its media name";
  }

  auto run = nolika_test::run_backend({"import", "--source", source.string(), "--dest", archive.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const std::vector<std::string> files = nolika_test::files_below(archive);
  EXPECT_EQ(std::count_if(files.begin(), files.end(),
                          [](const std::string& f) { return f.find("a.jpg") != std::string::npos; }),
            1);
  EXPECT_EQ(std::count_if(files.begin(), files.end(),
                          [](const std::string& f) { return f.find("c.jpg") != std::string::npos; }),
            1);
  const auto large = std::find_if(files.begin(), files.end(), [](const std::string& f) {
    return fs::path(f).filename() == "b-large.mov";
  });
  ASSERT_NE(large, files.end());
  // The name searches would miss a double under a changed name, but it would raise this count to
  // 4.
  EXPECT_EQ(files.size(), 3u) << testing::PrintToString(files);
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(archive / *large)), kLarge);
  EXPECT_EQ(nolika_test::read_file(archive / *large), nolika_test::read_file(source / "b-large.mov"));
  // The killed run's temporary file must be gone as well, at least from the folder where the
  // finished video lies.
  EXPECT_FALSE(partial_in((archive / *large).parent_path()).has_value());

  // And a third run finds everything already there.
  run = nolika_test::run_backend({"import", "--source", source.string(), "--dest", archive.string()});
  EXPECT_THAT(run.out, testing::HasSubstr("  new_files: 0\n  duplicates: 3\n  imported: 0\n"));
}

}  // namespace

namespace {

// Every regular file below the archive (".plimber" left out) by its content.
std::multiset<std::string> archive_contents(const fs::path& archive, bool* partial_seen) {
  // A multiset keeps equal contents apart, so a file stored twice counts twice.
  std::multiset<std::string> contents;
  // partial_seen is only ever set to true, never cleared, so the caller has to start it at false.
  if (!fs::exists(archive)) return contents;  // killed before it made the archive
  for (const std::string& file : nolika_test::files_below(archive)) {
    if (fs::path(file).filename().string().rfind(".nolika-partial-", 0) == 0) {
      *partial_seen = true;
      continue;
    }
    contents.insert(nolika_test::read_file(archive / file));
  }
  return contents;
}

TEST(InterruptedImport, RandomKillsNeverLeaveAPartialMediaFileOrADouble) {
  TempFolder temp;
  const fs::path source = temp / "src", archive = temp / "archive";
  const std::string photo = nolika_test::fixture("engine/day-red.jpg");
  std::set<std::string> wanted;
  // The fixed seed repeats the same delays, though how far an import gets in that time depends on
  // the machine.
  std::mt19937 random(20240501);
  for (int i = 0; i < 40; ++i) {
    // Bytes after the picture's end make each content different and big enough to take a while.
    std::string content = photo + std::string(150000 + i, static_cast<char>('a' + i % 26));
    // Two folders with the same twenty names: twenty collisions on the same day.
    write_file(source / ("dir" + std::to_string(i / 20)) / ("IMG_" + std::to_string(1000 + i % 20) + ".JPG"),
               content);
    wanted.insert(content);
  }
  // If an import ends before its kill, the signal does no harm: the child stays unreaped until
  // waitpid, so its pid cannot have passed to another process.
  for (int kill = 0; kill < 5; ++kill) {
    const pid_t pid = start_import(source, archive);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 120000)(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    // Filled in but not checked in this loop: a temporary file may remain after a kill, and only
    // the last import has to leave none.
    bool partial_seen = false;
    for (const std::string& content : archive_contents(archive, &partial_seen))
      EXPECT_EQ(wanted.count(content), 1u) << "a file under a media name that is no source's whole content";
  }

  auto run = nolika_test::run_backend({"import", "--source", source.string(), "--dest", archive.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  bool partial_seen = false;
  const std::multiset<std::string> contents = archive_contents(archive, &partial_seen);
  EXPECT_FALSE(partial_seen) << "a temporary file was left";
  EXPECT_EQ(contents.size(), wanted.size()) << "some content is missing or doubled";
  // Size and set are both needed: 39 contents with one of them doubled also make 40 files, but
  // only 39 distinct ones. Comparing inside EXPECT_TRUE keeps the file contents out of a failure's
  // output.
  EXPECT_TRUE(std::set<std::string>(contents.begin(), contents.end()) == wanted) << "a content is missing";
}

}  // namespace
