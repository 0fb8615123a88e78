// Two writers of one archive at once, with the built backend: each pair of commands is started
// together ten times. The second either waits for the first or is refused with the Russian busy
// text; afterwards nothing is lost or doubled, the journal is whole and every row of it names a
// file that is there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "engine/real_archive.h"

namespace nolika_test {
namespace {

using testing::HasSubstr;

constexpr int kRounds = 10;
constexpr int kPhotos = 40;

const std::string kBusy = "Архив занят: сейчас идёт ";

// `count` photos named <prefix><first>..., each content its own (bytes after a JPEG's end change the content).
void write_set(const fs::path& folder, const std::string& prefix, int first, int count) {
  for (int i = first; i < first + count; ++i)
    write_file(folder / (prefix + std::to_string(i) + ".JPG"), fixture("engine/day-red.jpg") + "#" + prefix + std::to_string(i));
}

std::vector<std::string> import_args(const fs::path& source, const fs::path& archive) {
  return {"import", "--source", source.string(), "--dest", archive.string()};
}

// What a round leaves to look at.
struct Round {
  fs::path temp;
  fs::path archive;
  ProgramRun first, second;
};

struct PairCase {
  const char* name;
  // Makes the sources and, where the case needs one, an archive with a history.
  std::function<void(const fs::path& temp, const fs::path& archive)> prepare;
  std::function<std::vector<std::string>(const fs::path& temp, const fs::path& archive)> first, second;
  // The archive after both runs, as the case expects it.
  std::function<void(const Round& round)> check;
};

int64_t counter(const std::string& out, const std::string& name) {
  const size_t at = out.find("  " + name + ": ");
  if (at == std::string::npos) return -1;
  return std::stoll(out.substr(at + name.size() + 4));
}

// Finished, or refused because the other one holds the archive: nothing else.
void expect_finished_or_busy(const ProgramRun& run, const char* which) {
  if (run.exit_code == 0) return;
  EXPECT_EQ(run.exit_code, 1) << which << "\n" << run.out << run.err;
  EXPECT_THAT(run.err + run.out, HasSubstr(kBusy)) << which << " failed for another reason";
  EXPECT_THAT(run.err + run.out, HasSubstr("Дождитесь его окончания.")) << which;
}

// The journal is whole, every row of it names a file that is there with the row's size, and no
// content lies in the archive twice.
void expect_consistent(const fs::path& archive) {
  const std::map<std::string, std::string> files = snapshot(archive);
  std::set<std::string> contents;
  for (const auto& [path, content] : files) EXPECT_TRUE(contents.insert(content).second) << "doubled: " << path;
  if (!fs::exists(archive / ".plimber" / "imports.sqlite3")) return;
  EXPECT_THAT(journal_rows(archive, "PRAGMA integrity_check"), testing::ElementsAre("ok"));
  const std::vector<std::string> tables = journal_rows(archive, "SELECT name FROM sqlite_master WHERE type = 'table'");
  std::vector<std::string> queries = {
      "SELECT dest_path || '|' || size FROM imported_files",
      "SELECT dest_path || '|' || size FROM import_session_files WHERE status = 'imported'"};
  if (std::find(tables.begin(), tables.end(), "adopted_files") != tables.end())
    queries.push_back("SELECT dest_path || '|' || size FROM adopted_files");
  for (const std::string& sql : queries) {
    for (const std::string& row : journal_rows(archive, sql)) {
      const size_t bar = row.rfind('|');
      const fs::path path = row.substr(0, bar);
      std::error_code ec;
      EXPECT_TRUE(fs::is_regular_file(path, ec)) << sql << ": no file at " << path;
      if (fs::is_regular_file(path, ec)) {
        EXPECT_EQ(std::to_string(fs::file_size(path)), row.substr(bar + 1)) << path;
      }
    }
  }
}

int64_t journal_count(const fs::path& archive, const std::string& sql) {
  if (!fs::exists(archive / ".plimber" / "imports.sqlite3")) return 0;
  const auto rows = journal_rows(archive, sql);
  return rows.empty() ? 0 : std::stoll(rows[0]);
}

const std::vector<PairCase>& cases() {
  static const std::vector<PairCase> all = {
      {"ImportAndImportOfTheSameFolder",
       [](const fs::path& temp, const fs::path&) { write_set(temp / "src", "IMG_", 1000, kPhotos); },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "src", archive); },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "src", archive); },
       [](const Round& r) {
         EXPECT_EQ(files_below(r.archive).size(), size_t{kPhotos});
         // The two runs together copied each photo once.
         int64_t imported = 0;
         for (const ProgramRun* run : {&r.first, &r.second})
           if (run->exit_code == 0) imported += counter(run->out, "imported");
         EXPECT_EQ(imported, kPhotos);
         EXPECT_EQ(journal_count(r.archive, "SELECT count(*) FROM imported_files"), kPhotos);
       }},
      {"ImportAndImportOfTheSameContentUnderOtherNames",
       [](const fs::path& temp, const fs::path&) {
         write_set(temp / "src", "IMG_", 1000, kPhotos);
         fs::create_directories(temp / "copies");
         for (int i = 1000; i < 1000 + kPhotos; ++i)
           fs::copy_file(temp / "src" / ("IMG_" + std::to_string(i) + ".JPG"),
                         temp / "copies" / ("copy of " + std::to_string(i) + ".JPG"));
       },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "src", archive); },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "copies", archive); },
       [](const Round& r) {
         EXPECT_EQ(files_below(r.archive).size(), size_t{kPhotos});
         EXPECT_EQ(journal_count(r.archive, "SELECT count(*) FROM imported_files"), kPhotos);
       }},
      {"ImportAndResort",
       [](const fs::path& temp, const fs::path& archive) {
         write_set(temp / "old", "OLD_", 0, kPhotos);
         ASSERT_EQ(run_backend(import_args(temp / "old", archive)).exit_code, 0);
         // Half of them put in the wrong folder by hand: the re-sort has work to do.
         const fs::path day = archive / "2024" / "Май" / "2024-05-01";
         for (int i = 0; i < kPhotos; i += 2) {
           const std::string name = "OLD_" + std::to_string(i) + ".JPG";
           fs::create_directories(archive / "unsorted");
           fs::rename(day / name, archive / "unsorted" / name);
         }
         // The journal follows moves the program makes itself, not these.
         journal_exec(archive, "UPDATE imported_files SET dest_path = replace(dest_path, '2024/Май/2024-05-01', 'unsorted') "
                               "WHERE CAST(substr(dest_path, instr(dest_path, 'OLD_') + 4) AS INTEGER) % 2 = 0");
         journal_exec(archive, "UPDATE import_session_files SET dest_path = replace(dest_path, '2024/Май/2024-05-01', 'unsorted') "
                               "WHERE CAST(substr(dest_path, instr(dest_path, 'OLD_') + 4) AS INTEGER) % 2 = 0");
         write_set(temp / "src", "IMG_", 1000, kPhotos);
       },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "src", archive); },
       [](const fs::path&, const fs::path& archive) {
         return std::vector<std::string>{"resort", "--archive", archive.string()};
       },
       [](const Round& r) {
         EXPECT_EQ(files_below(r.archive).size(), size_t{2 * kPhotos});
         if (r.second.exit_code == 0) {
           EXPECT_FALSE(fs::exists(r.archive / "unsorted" / "OLD_0.JPG"));
         }
       }},
      {"ImportAndUndoOfTheSameFolder",
       [](const fs::path& temp, const fs::path& archive) {
         write_set(temp / "src", "IMG_", 1000, kPhotos);
         ASSERT_EQ(run_backend(import_args(temp / "src", archive)).exit_code, 0);
       },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "src", archive); },
       [](const fs::path&, const fs::path& archive) {
         return std::vector<std::string>{"undo", "--archive", archive.string(), "--session", "1"};
       },
       [](const Round& r) {
         // Either order, never a mix: all there and known, or all gone (the import found only
         // duplicates, then the undo took them back) and the journal knowing none.
         const size_t left = files_below(r.archive).size();
         EXPECT_TRUE(left == 0 || left == size_t{kPhotos}) << left << " photos left";
         EXPECT_EQ(journal_count(r.archive, "SELECT count(*) FROM imported_files"), static_cast<int64_t>(left));
         EXPECT_EQ(fs::exists(r.temp / "src" / "IMG_1000.JPG"), true);
       }},
      {"ImportAndAdoption",
       [](const fs::path& temp, const fs::path& archive) {
         write_set(temp / "old", "OLD_", 0, 4);
         ASSERT_EQ(run_backend(import_args(temp / "old", archive)).exit_code, 0);
         write_set(archive / "2024" / "Май" / "2024-05-01", "BYHAND_", 0, kPhotos / 2);
         write_set(temp / "src", "IMG_", 1000, kPhotos);
       },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "src", archive); },
       [](const fs::path&, const fs::path& archive) {
         return std::vector<std::string>{"verify", "--archive", archive.string(), "--adopt-untracked", "--json"};
       },
       [](const Round& r) {
         EXPECT_EQ(files_below(r.archive).size(), size_t{4 + kPhotos / 2 + kPhotos});
         // After an adoption the check finds nothing; without one, the files put in by hand.
         const ProgramRun check = run_backend({"verify", "--archive", r.archive.string(), "--json"});
         if (r.second.exit_code == 0) {
           EXPECT_EQ(check.exit_code, 0) << check.out;
           EXPECT_THAT(r.second.out, HasSubstr("\"adopted\": " + std::to_string(kPhotos / 2) + ","));
         } else {
           EXPECT_THAT(check.out, HasSubstr("\"untracked\": " + std::to_string(kPhotos / 2) + ","));
         }
       }},
      {"ImportAndJournalReset",
       [](const fs::path& temp, const fs::path& archive) {
         write_set(temp / "src", "IMG_", 1000, kPhotos);
         fs::create_directories(archive);
       },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "src", archive); },
       [](const fs::path&, const fs::path& archive) {
         return std::vector<std::string>{"reset-journal", "--archive", archive.string()};
       },
       [](const Round& r) {
         EXPECT_EQ(files_below(r.archive).size(), size_t{kPhotos});
         // Reset before the import: the import's rows are all there; after it: none are.
         const int64_t rows = journal_count(r.archive, "SELECT count(*) FROM imported_files");
         EXPECT_TRUE(rows == 0 || rows == kPhotos) << rows << " rows";
         EXPECT_EQ(journal_count(r.archive, "SELECT count(*) FROM import_session_files"), rows);
       }},
      {"TwoFirstImportsIntoANewArchive",
       [](const fs::path& temp, const fs::path&) {
         write_set(temp / "a", "A_", 0, kPhotos);
         write_set(temp / "b", "B_", 0, kPhotos);
       },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "a", archive); },
       [](const fs::path& temp, const fs::path& archive) { return import_args(temp / "b", archive); },
       [](const Round& r) {
         size_t expected = 0;
         for (const ProgramRun* run : {&r.first, &r.second})
           if (run->exit_code == 0) expected += kPhotos;
         EXPECT_EQ(files_below(r.archive).size(), expected);
         EXPECT_EQ(journal_count(r.archive, "SELECT count(*) FROM imported_files"), static_cast<int64_t>(expected));
       }},
  };
  return all;
}

class ConcurrentWriters : public testing::TestWithParam<size_t> {};

TEST_P(ConcurrentWriters, SecondWaitsOrIsRefusedAndNothingIsLostOrDoubled) {
  const PairCase& c = cases()[GetParam()];
  int both_finished = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round + 1));
    TempFolder temp;
    Round r{temp.path(), temp / "archive", {}, {}};
    c.prepare(r.temp, r.archive);
    if (testing::Test::HasFatalFailure()) return;
    const auto first_args = c.first(r.temp, r.archive);
    const auto second_args = c.second(r.temp, r.archive);
    // Every other round the second one starts a moment later, so each can be the one waiting.
    std::thread first([&] { r.first = run_backend(first_args); });
    if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::thread second([&] { r.second = run_backend(second_args); });
    first.join();
    second.join();
    expect_finished_or_busy(r.first, "the first");
    expect_finished_or_busy(r.second, "the second");
    if (r.first.exit_code == 0 && r.second.exit_code == 0) ++both_finished;
    expect_consistent(r.archive);
    c.check(r);
  }
  RecordProperty("both_finished", both_finished);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentWriters, testing::Range(size_t{0}, cases().size()),
                         [](const testing::TestParamInfo<size_t>& pair) { return cases()[pair.param].name; });

}  // namespace
}  // namespace nolika_test
