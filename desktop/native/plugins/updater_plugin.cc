/*
 * Carries an update from the check to the download through one slot shared by the three handlers:
 * the check fills it, the download copies it, close empties it. The handlers run on pool threads
 * and the main thread, so a mutex guards the slot. It is held only to read or change the slot,
 * never during network work.
 */
#include "native/plugins/updater_plugin.h"

#include <memory>
#include <mutex>
#include <optional>

#include "native/updater/updater.h"

namespace sorvena {

namespace {

// The update found by the last check; the download installs it.
struct FoundUpdate {
  std::mutex mutex;
  std::optional<updater::Update> update;
};

}  // namespace

void register_updater_plugin(CommandTable& table, const PluginContext& context) {
  auto found = std::make_shared<FoundUpdate>();
  auto emit = context.emit;

  table.add_pool("plugin:updater|check", [found](const Arguments&) {
    return value_job([found]() -> Json {
      std::optional<updater::Update> update = updater::check();
      std::lock_guard<std::mutex> lock(found->mutex);
      // Stored even when empty, so a check that finds nothing also drops an earlier offer. If the
      // check throws, the earlier offer stays.
      found->update = update;
      if (!update) return nullptr;
      Json answer = Json::object();
      answer["version"] = update->version;
      answer["currentVersion"] = update->current_version;
      answer["date"] = update->pub_date;
      answer["body"] = update->notes;
      answer["throughPackageManager"] = update->through_package_manager;
      return answer;
    });
  });

  // The page is done with the update it was offered: forget it.
  table.add_main("plugin:updater|close", [found](const Arguments&) {
    return value_job([found]() -> Json {
      std::lock_guard<std::mutex> lock(found->mutex);
      found->update.reset();
      return nullptr;
    });
  });

  table.add_pool("plugin:updater|download_and_install", [found, emit](const Arguments& args) {
    std::string channel = args.text("channel");
    return value_job([found, emit, channel]() -> Json {
      std::optional<updater::Update> update;
      {
        std::lock_guard<std::mutex> lock(found->mutex);
        // A copy, so a close or a new check during the download cannot change what is being
        // installed. The slot stays filled afterwards.
        update = found->update;
      }
      if (!update) throw std::runtime_error("Нет найденного обновления: сначала проверьте обновления.");
      updater::download_and_install(*update, [emit, channel](const Json& message) {
        Json payload = Json::object();
        payload["channel"] = channel;
        payload["message"] = message;
        // Without an event sink progress is dropped and the installation goes on.
        if (emit) emit(kUpdaterDownloadEvent, payload);
      });
      return nullptr;
    });
  });
}

}  // namespace sorvena
