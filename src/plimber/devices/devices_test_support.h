// What the phone-source tests share: a temporary project root with bin/ and tools/, a folder of
// stand-in programs first on PATH, a log of every stand-in call, a "phone" folder the stand-in
// helpers download from, a Host for any system built over all of it, and macOS helpers that are
// current.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plimber/common/host.h"
#include "plimber/devices/helper_tools.h"
#include "plimber/staging/device_import_run.h"
#include "plimber/store/import_store.h"
#include "support/temp_folder.h"

namespace plimber {

namespace fs = std::filesystem;

inline const fs::path kDeviceHelpers = fs::path(NOLIKA_TEST_HELPERS_DIR) / "devices";
inline const fs::path kMediaFixtures = fs::path(NOLIKA_FIXTURES_DIR) / "media";

class DeviceSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::canonical(temp_.path());
    root_ = dir_ / "root";
    path_dir_ = dir_ / "path";
    phone_ = dir_ / "phone";
    archive_ = dir_ / "Archive";
    log_ = dir_ / "calls.log";
    for (const auto& d : {root_ / "bin", root_ / "tools", path_dir_, phone_, dir_ / "tmp"})
      fs::create_directories(d);
    host_ = host_for(Os::linux);
  }

  Host host_for(Os os) {
    Host host;
    host.os = os;
    host.project_root = root_;
    host.temp_dir = dir_ / "tmp";
    host.env = process_environment();
    host.env["PATH"] = path_dir_.string() + ":/usr/bin:/bin";
    host.env["STANDIN_LOG"] = log_.string();
    host.env["FAKE_PHONE_DIR"] = phone_.string();
    host.env.erase("PLIMBER_ALLOW_HELPER_BUILD");
    return host;
  }
  // Sets a variable for the stand-ins of the current host.
  void set(const std::string& name, const std::string& value) { host_.env[name] = value; }

  // The stand-in helper copied to root/bin/<name> (a copy, so its own time can be set).
  fs::path install_helper(const std::string& name) {
    const fs::path program = root_ / "bin" / name;
    fs::copy_file(kDeviceHelpers / "fake-phone-helper", program, fs::copy_options::overwrite_existing);
    return program;
  }
  // A stand-in program on PATH: clang, fake-tool as osascript or pkexec, the phone helper as
  // powershell.exe, or the media tests' swiftc.
  void install_tool(const std::string& name, const fs::path& script) {
    fs::create_symlink(script, path_dir_ / name);
  }
  fs::path write(const fs::path& path, const std::string& text = "source") {
    return nolika_test::write_file(path, text);
  }
  void phone_has(const std::string& name, const std::string& fixture) {
    fs::copy_file(kMediaFixtures / fixture, phone_ / name);
  }

  // The helpers of a macOS development tree made current: every helper's source written, and
  // every executable already in bin/ made newer than its source. Linux looks at the executables
  // only, so this changes nothing there.
  void make_helpers_current(const Host& host) {
    const std::pair<fs::path, fs::path> helpers[] = {{afc_helper_program(host), afc_helper_source(host)},
                                                     {mtp_helper_program(host), mtp_helper_source(host)},
                                                     {phone_helper_program(host), phone_helper_source(host)}};
    for (const auto& [program, source] : helpers) {
      write(source);
      if (fs::exists(program))
        fs::last_write_time(program, fs::file_time_type::clock::now() + std::chrono::hours(1));
    }
  }
  // A macOS host over the test's tree and environment (what set() put there), helpers current.
  Host mac_with_current_helpers() {
    Host mac = host_for(Os::macos);
    mac.env = host_.env;
    make_helpers_current(mac);
    return mac;
  }
  // The staging folder named by the first progress line ("Временная папка: <folder>").
  static std::string staging_of(const std::vector<std::string>& lines) {
    return lines.front().substr(lines.front().find(": ") + 2);
  }

  // Every stand-in call so far: the program as called, then each argument in brackets.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string call(const std::string& program, const std::vector<std::string>& args) {
    std::string text = program;
    for (const auto& arg : args) text += " [" + arg + "]";
    return text;
  }

  // An import into the test's archive whose progress lines land in `lines`.
  DeviceImportRequest request(std::vector<std::string>* lines) const {
    DeviceImportRequest r;
    r.archive = archive_;
    r.progress = [lines](const std::string& line) { lines->push_back(line); };
    return r;
  }
  // The text of the Failure that `operation` throws (a test failure when it throws none).
  template <class Failure, class Operation>
  static std::string failure_of(Operation&& operation) {
    try {
      operation();
    } catch (const Failure& e) {
      return e.what();
    }
    ADD_FAILURE() << "no failure";
    return "";
  }

  std::vector<ImportSession> sessions() {
    ImportStore store(archive_);
    return store.list_sessions(-1);
  }

  nolika_test::TempFolder temp_;
  fs::path dir_, root_, path_dir_, phone_, archive_, log_;
  Host host_;
};

}  // namespace plimber
