// Real archives for the end-to-end tests of verify and undo: fixture photos in a source folder,
// imported by the built backend, and a look at what lies where afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace nolika_test {

namespace fs = std::filesystem;

inline std::string fixture(const std::string& name) {
  return read_file(fs::path(NOLIKA_FIXTURES_DIR) / name);
}

// `count` distinct photos, all taken 2024-05-01 (bytes after a JPEG's end are ignored by readers
// but change the content), plus one from 2023-03-15 in a subfolder.
inline void write_photos(const fs::path& source, int count) {
  for (int i = 0; i < count; ++i)
    write_file(source / ("IMG_" + std::to_string(1000 + i) + ".JPG"),
               fixture("engine/day-red.jpg") + std::to_string(i));
  write_file(source / "trip" / "march.jpg", fixture("engine/march.jpg"));
}

// The relative paths, sorted, of the entries below the folder that `keep` takes, ".plimber" left
// out at any depth.
template <typename Keep>
std::vector<std::string> paths_below(const fs::path& folder, Keep keep) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".plimber") {
      it.disable_recursion_pending();
      continue;
    }
    if (keep(*it)) out.push_back(it->path().lexically_relative(folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every regular file below the folder, ".plimber" left out, by relative path, sorted.
inline std::vector<std::string> files_below(const fs::path& folder) {
  return paths_below(folder, [](const fs::directory_entry& entry) { return entry.is_regular_file(); });
}

// Every regular file below the folder with its content, ".plimber" left out, by relative path.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const std::string& file : files_below(folder)) files[file] = read_file(folder / file);
  return files;
}

// Every folder below the folder, ".plimber" left out.
inline std::vector<std::string> folders_below(const fs::path& folder) {
  return paths_below(folder, [](const fs::directory_entry& entry) { return entry.is_directory(); });
}

inline ProgramRun import_folder(const fs::path& source, const fs::path& archive,
                                std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"import", "--source", source.string(), "--dest", archive.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  ProgramRun run = run_backend(args);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run;
}

// One column of every row a query gives, on a plain connection to the archive's journal.
inline std::vector<std::string> journal_rows(const fs::path& archive, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open((archive / ".plimber" / "imports.sqlite3").c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      out.push_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

inline void journal_exec(const fs::path& archive, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((archive / ".plimber" / "imports.sqlite3").c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

}  // namespace nolika_test
