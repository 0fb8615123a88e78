/*
 * Compares a published version with the installed one and swaps the executable on disk for a
 * signed download. check() turns the manifest into an Update; the caller hands that to
 * download_and_install(), which repeats the package-manager and https tests because its settings
 * may differ from those check() saw. No state is kept between the two calls. The old executable
 * stays untouched until the final rename, so an earlier failure leaves it as it was.
 */
#include "native/updater/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "native/base/config.h"
#include "native/base/detailed_error.h"
#include "native/base/running_executable.h"
#include "native/updater/https_fetch.h"
#include "native/updater/minisign.h"
#include "plimber/common/errors.h"
#include "plimber/common/text.h"

namespace sorvena::updater {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kMaxManifestBytes = 1 << 20;

// The manifest's key for the builds this program can replace itself with.
constexpr const char* kPlatform = config::kUpdatePlatform;

[[noreturn]] void check_failed(const std::string& reason) {
  throw std::runtime_error("Не удалось проверить обновления: " + reason);
}

[[noreturn]] void install_failed(const std::string& detail) {
  throw std::runtime_error("Не удалось установить обновление: " + detail);
}

// An empty pre marks a full release. parse_version fills core with exactly three numbers, so
// comparing the vectors compares major, then minor, then patch.
struct Version {
  std::vector<unsigned long> core;  // major, minor, patch
  std::vector<std::string> pre;     // pre-release identifiers
};

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    // On the last part end is npos, and the huge count makes substr take the rest. Empty parts are
    // kept, so "1..0" gives "1", "" and "0", and the caller can reject the middle one.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// "v1.0.0-beta.2+b5" becomes core 1, 0, 0 and pre "beta", "2". The part after '+' is cut before
// the search for '-', since build metadata may hold a hyphen of its own. Malformed text throws
// std::invalid_argument with the raw string.
Version parse_version(const std::string& raw) {
  std::string text = plimber::trim(raw);
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.erase(0, 1);
  text = text.substr(0, text.find('+'));  // build metadata does not order versions
  Version version;
  size_t dash = text.find('-');
  auto core = split(text.substr(0, dash), '.');
  if (core.size() != 3) throw std::invalid_argument(raw);
  for (const auto& part : core) {
    // Nine digits fit even a 32-bit unsigned long, so std::stoul cannot throw std::out_of_range,
    // which check() does not catch.
    if (!all_digits(part) || part.size() > 9) throw std::invalid_argument(raw);
    version.core.push_back(std::stoul(part));
  }
  if (dash != std::string::npos) {
    version.pre = split(text.substr(dash + 1), '.');
    for (const auto& id : version.pre) {
      if (id.empty()) throw std::invalid_argument(raw);
    }
  }
  return version;
}

// Semantic-version precedence: -1, 0, 1.
int compare(const Version& a, const Version& b) {
  if (a.core != b.core) return a.core < b.core ? -1 : 1;
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    if (x == y) continue;
    bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Length first, then text, orders numbers without leading zeros and never has to convert
      // them: "11" is longer than "2" and so larger.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      return x < y ? -1 : 1;
    }
    // A numeric identifier ranks below any other, so 1.0.0-1 is older than 1.0.0-alpha.
    if (xn != yn) return xn ? -1 : 1;
    return x < y ? -1 : 1;
  }
  if (a.pre.size() == b.pre.size()) return 0;
  return a.pre.size() < b.pre.size() ? -1 : 1;
}

std::string text_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) check_failed(std::string("в latest.json поле \"") + key + "\" должно быть текстом.");
  return it->get<std::string>();
}

// The executable an update would replace; empty when it cannot be found.
std::string target_path(const UpdaterSettings& settings) {
  if (!settings.target_executable.empty()) return settings.target_executable;
  return running_executable_path();
}

// A temporary file beside the target, removed again unless it was renamed into place.
struct TempFile {
  // An empty path or a negative fd means the destructor has nothing to do for it;
  // download_and_install resets each one once it is finished with.
  std::string path;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by n; a call interrupted by a
    // signal is simply retried.
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) install_failed(plimber::os_error_text(errno));
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

bool installed_by_package_manager(const std::string& executable_path) {
  fs::path path = fs::path(executable_path).lexically_normal();
  auto below = [&](const fs::path& folder) {
    // Whole path components are compared, so /usrlocal is not below /usr; the second test asks for
    // at least one component more, so /usr itself is not either.
    auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && rest != path.end();
  };
  return below("/usr") && !below("/usr/local");
}

bool is_newer_version(const std::string& a, const std::string& b) {
  return compare(parse_version(a), parse_version(b)) > 0;
}

std::optional<Update> check(const UpdaterSettings& settings) {
  if (!is_https_url(settings.endpoint)) check_failed("адрес обновлений должен начинаться с https://.");
  std::string body;
  try {
    body = fetch_text(settings.endpoint, FetchOptions{settings.ca_file}, kMaxManifestBytes);
  } catch (const DetailedError& error) {
    throw DetailedError(std::string("Не удалось проверить обновления: ") + error.what(), error.detail());
  }
  Json manifest = Json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object())
    check_failed("latest.json не является объектом JSON.");

  Update update;
  update.version = text_field(manifest, "version");
  update.current_version = settings.current_version;
  update.notes = text_field(manifest, "notes");
  update.pub_date = text_field(manifest, "pub_date");
  bool newer = false;
  try {
    newer = is_newer_version(update.version, settings.current_version);
  } catch (const std::invalid_argument&) {
    check_failed("неверная версия в latest.json: \"" + update.version + "\".");
  }
  // Decided before the download fields are read, so a manifest with no newer version raises no
  // complaint about a missing build or signature.
  if (!newer) return std::nullopt;
  if (installed_by_package_manager(target_path(settings))) {
    update.through_package_manager = true;
    return update;
  }

  // Without "platforms" the url and signature are read from the top level of the manifest. entry
  // points into manifest and is valid only while that lives.
  const Json* entry = &manifest;
  auto platforms = manifest.find("platforms");
  if (platforms != manifest.end()) {
    if (!platforms->is_object() || !platforms->contains(kPlatform)) {
      check_failed(std::string("в latest.json нет сборки для ") + kPlatform + ".");
    }
    entry = &(*platforms)[kPlatform];
    if (!entry->is_object()) check_failed(std::string("в latest.json нет сборки для ") + kPlatform + ".");
  }
  update.url = text_field(*entry, "url");
  update.signature = text_field(*entry, "signature");
  if (!is_https_url(update.url)) check_failed("адрес обновления должен начинаться с https://.");
  if (update.signature.empty()) check_failed("в latest.json нет подписи обновления.");
  return update;
}

void download_and_install(const Update& update, const DownloadProgress& progress,
                          const UpdaterSettings& settings) {
  std::string target = target_path(settings);
  if (update.through_package_manager || installed_by_package_manager(target)) {
    throw std::runtime_error(kPackageManagerNotice);
  }
  if (target.empty()) install_failed("не удалось определить путь к программе.");
  if (!is_https_url(update.url)) install_failed("адрес обновления должен начинаться с https://.");
  MinisignKey key;
  try {
    key = parse_minisign_key(settings.pubkey);
  } catch (const std::invalid_argument&) {
    install_failed("в этой сборке нет верного ключа для проверки подписи.");
  }
  MinisignSignature signature;
  try {
    signature = parse_minisign_signature(update.signature);
  } catch (const std::invalid_argument&) {
    install_failed("подпись обновления повреждена.");
  }
  // Compared before the download, so a package signed with another key costs no transfer; the
  // signature itself is verified further down.
  if (signature.key_id != key.key_id) install_failed("обновление подписано чужим ключом.");

  // Checked before the download: the new file is written beside the old one and renamed over it.
  std::string folder = fs::path(target).parent_path().string();
  if (folder.empty()) folder = ".";
  TempFile temp;
  std::string pattern =
      (fs::path(folder) / ("." + fs::path(target).filename().string() + ".update-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  temp.fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (temp.fd < 0) {
    int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS) {
      install_failed("нет прав на запись в папку программы " + folder +
                     ". Установите новую версию вручную или попросите администратора.");
    }
    install_failed(plimber::os_error_text(error));
  }
  temp.path = name.data();

  auto send = [&](const Json& message) {
    if (progress) progress(message);
  };
  try {
    fetch_stream(
        update.url, FetchOptions{settings.ca_file},
        [&](std::optional<uint64_t> length) {
          send(Json{{"event", "Started"},
                    {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
        },
        [&](const char* data, size_t size) {
          write_all(temp.fd, data, size);
          send(Json{{"event", "Progress"}, {"data", {{"chunkLength", size}}}});
        });
  } catch (const DetailedError& error) {
    throw DetailedError(std::string("Не удалось скачать обновление: ") + error.what(), error.detail());
  }
  send(Json{{"event", "Finished"}});
  // The data must reach the disk before the rename, or a power cut could leave the program's name
  // on an incomplete file.
  if (::fsync(temp.fd) != 0) install_failed(plimber::os_error_text(errno));

  if (!verify_minisign_file(key, signature, temp.path)) {
    throw std::runtime_error("Подпись обновления не прошла проверку. Обновление не установлено.");
  }

  struct stat old_info;
  // mkostemp creates the file as 0600, so the old file's mode is copied, or 0755 used when it
  // cannot be read. Owner read and execute are added regardless: 0644 becomes 0744.
  mode_t mode = ::stat(target.c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : 0755;
  if (::fchmod(temp.fd, mode | S_IRUSR | S_IXUSR) != 0) install_failed(plimber::os_error_text(errno));
  ::close(temp.fd);
  // Keeps the destructor from closing a descriptor number that may already belong to another file.
  temp.fd = -1;
  // The name changes over in one step, and a process still running the old executable keeps that
  // file until it exits.
  if (::rename(temp.path.c_str(), target.c_str()) != 0) install_failed(plimber::os_error_text(errno));
  temp.path.clear();
  // Best effort: the new executable is already in place, so a folder that cannot be opened is not
  // an error.
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);  // the rename itself survives a power cut
    ::close(dir_fd);
  }
}

}  // namespace sorvena::updater
