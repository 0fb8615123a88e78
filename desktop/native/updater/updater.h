// Application updates: a release manifest (latest.json, format in README.md "## Updates") fetched
// over HTTPS, the package downloaded over HTTPS, its minisign signature checked against the
// built-in public key, and the running executable replaced atomically. A program installed by
// the system's package manager (below /usr) only hears of a newer version: the package manager
// owns its file, so nothing is downloaded or replaced. Blocking calls: run them off the main
// thread. Failures throw std::runtime_error with Russian text.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sorvena::updater {

struct UpdaterSettings {
  std::string endpoint = SORVENA_UPDATE_ENDPOINT;  // https:// address of latest.json
  std::string pubkey = SORVENA_UPDATE_PUBKEY;      // minisign public key (see README.md)
  std::string current_version = SORVENA_VERSION;
  // The executable to replace; when empty, the running one's path.
  std::string target_executable;
  // PEM file of certificate authorities to trust instead of the system's (tests). Certificates
  // are always checked.
  std::string ca_file;
};

struct Update {
  std::string version;
  std::string current_version;
  std::string notes;      // may be empty
  std::string pub_date;   // as written in the manifest, may be empty
  std::string url;        // https:// address of the new executable
  std::string signature;  // minisign signature text of that file
  // The program belongs to the package manager: url and signature are not read (they may be
  // empty) and download_and_install refuses with kPackageManagerNotice.
  bool through_package_manager = false;
};

// What the user is told instead of an installation when the package manager owns the program.
inline constexpr const char* kPackageManagerNotice =
    "Обновления приходят через менеджер пакетов системы: эта копия НОЛИКА установлена из пакета, "
    "и программа сама её не заменяет.";

// True when the executable at path belongs to the system's package manager: it lies below /usr,
// but not below /usr/local, which is the administrator's own.
bool installed_by_package_manager(const std::string& executable_path);

// The update the manifest offers when its version is newer than the running one, else nothing.
// For a program of the package manager, the version and notes are enough.
std::optional<Update> check(const UpdaterSettings& settings = {});

// Progress of a download, in the updater's channel form:
// {"event": "Started", "data": {"contentLength": N or null}},
// {"event": "Progress", "data": {"chunkLength": N}}, {"event": "Finished"}.
using DownloadProgress = std::function<void(const nlohmann::ordered_json& message)>;

// Downloads the update, checks its signature and replaces the executable. Nothing is replaced
// unless the signature holds, and nothing is even fetched for a program of the package manager. "Finished" is sent when the download is complete.
void download_and_install(const Update& update, const DownloadProgress& progress,
                          const UpdaterSettings& settings = {});

// True when version a is newer than b (semantic versions, a leading "v" allowed).
bool is_newer_version(const std::string& a, const std::string& b);

}  // namespace sorvena::updater
